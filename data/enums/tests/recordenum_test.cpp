// The sample enumerators over blocks: reading across block borders with blocks discarded and
// reloaded between calls, the end of data, growing data, scaling, skipping and aggregation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/enums/enumfamily.h"
#include "data/enums/tests/enum_fixtures.h"

namespace {

using namespace enumtest;

Ref<IEnumFloatEx> FloatEnum(TestChannel *channel, LONG start = 0, LONG end = 0x7FFFFFFF,
                            const double *scale = nullptr) {
  IEnumFloatEx *e = nullptr;
  EXPECT_EQ(channel->MakeFloatEnum(0, start, end, scale, &e), S_OK);
  return Ref<IEnumFloatEx>(e);
}
Ref<IEnumShortEx> ShortEnum(TestChannel *channel, const double *scale = nullptr) {
  IUnknown *e = nullptr;
  EXPECT_EQ(channel->MakeTypedEnum(0, 0x800000, 0, 0x7FFFFFFF, scale, &e), S_OK);
  return Ref<IEnumShortEx>(static_cast<IEnumShortEx *>(e));
}

// What the channel's samples read as (12-bit in 16-bit units).
double Read(DWORD code, double v) { return code == ZELData::kFormat12Bit ? 16 * v : v; }

class SampleEnumByFormat : public ::testing::TestWithParam<Format> {};

// Chunks that end inside and on block borders, blocks discarded between every call: the
// values come back in order, exactly to the end with S_OK, then S_FALSE with nothing.
TEST_P(SampleEnumByFormat, ReadsAcrossBlocksWhileTheyAreDiscarded) {
  const DWORD code = GetParam().code;
  auto channel = MakeChannel(code, Ramp({5, 7, 7, 3}));
  auto e = FloatEnum(channel.get());
  std::vector<float> got;
  const ULONG chunks[] = {0, 3, 4, 1, 9, 5};  // 22 samples in all
  for (ULONG n : chunks) {
    std::vector<float> buffer(n + 1);
    ULONG delivered = 99;
    EXPECT_EQ(e->Next(n, buffer.data(), &delivered), S_OK) << n;
    EXPECT_EQ(delivered, n);
    got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
    channel->DiscardAll();
  }
  ASSERT_EQ(got.size(), 22u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], Read(code, double(i))) << i;
  EXPECT_GT(channel->reloads, 3);
  float rest[4];
  ULONG delivered = 99;
  EXPECT_EQ(e->Next(4, rest, &delivered), S_FALSE);
  EXPECT_EQ(delivered, 0u);
  VARIANT_BOOL has = -1;
  EXPECT_EQ(e->HasData(&has), S_FALSE);
  EXPECT_EQ(has, VARIANT_FALSE);
}

// Past the end: the rest and S_FALSE. An end position: only up to it.
TEST_P(SampleEnumByFormat, StopsAtTheEndOfDataAndAtAnEndPosition) {
  const DWORD code = GetParam().code;
  auto channel = MakeChannel(code, Ramp({5, 7, 7, 3}));
  auto e = FloatEnum(channel.get(), 18);
  float buffer[100];
  ULONG delivered = 0;
  EXPECT_EQ(e->Next(100, buffer, &delivered), S_FALSE);
  ASSERT_EQ(delivered, 4u);
  EXPECT_EQ(buffer[3], Read(code, 21));

  auto limited = FloatEnum(channel.get(), 2, 12);
  EXPECT_EQ(limited->Next(100, buffer, &delivered), S_FALSE);
  ASSERT_EQ(delivered, 10u);
  EXPECT_EQ(buffer[0], Read(code, 2));
  EXPECT_EQ(buffer[9], Read(code, 11));
  LONG position = 0;
  limited->GetPosition(&position);
  EXPECT_EQ(position, 12);
}

// Skips inside a block, across blocks, before 0 and past the end, with the values after
// each skip.
TEST_P(SampleEnumByFormat, Skips) {
  const DWORD code = GetParam().code;
  auto channel = MakeChannel(code, Ramp({5, 7, 7, 3}));
  auto e = FloatEnum(channel.get());
  struct Step {
    LONG count;
    LONG skipped;
    HRESULT result;
    LONG position;
  };
  const Step steps[] = {
      {0, 0, S_OK, 0},        {3, 3, S_OK, 3},    {9, 9, S_OK, 12},    {-2, -2, S_OK, 10},
      {-20, -10, S_FALSE, 0}, {21, 21, S_OK, 21}, {5, 1, S_FALSE, 22}, {-4, -4, S_OK, 18},
  };
  for (const Step &s : steps) {
    LONG skipped = 99;
    EXPECT_EQ(e->Skip(s.count, &skipped), s.result) << s.count;
    EXPECT_EQ(skipped, s.skipped) << s.count;
    LONG position = -1;
    e->GetPosition(&position);
    EXPECT_EQ(position, s.position);
    channel->DiscardAll();
    if (position < 22) {
      Ref<IEnumExBase> clone;
      IEnumExBase *c = nullptr;
      ASSERT_EQ(e->Clone(&c), S_OK);
      clone.reset(c);
      float v = -1;
      ULONG delivered = 0;
      static_cast<IEnumFloatEx *>(c)->Next(1, &v, &delivered);
      EXPECT_EQ(v, Read(code, position)) << s.count;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SampleEnumByFormat, ::testing::ValuesIn(kFormats),
                         [](const auto &info) {
                           std::string n = info.param.name;
                           return n == "12-bit"   ? std::string("Bits12")
                                  : n == "16-bit" ? std::string("Bits16")
                                                  : n;
                         });

// A recording: the open block ends a call with S_OK; the same enumerator continues once
// more samples arrive, and ends with S_FALSE once the block is closed and the channel stops.
TEST(SampleEnum, ContinuesWhenDataGrows) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({4, 4, 2}), RateRecord{1, 1, 0}, true);
  auto e = FloatEnum(channel.get());
  float buffer[20];
  ULONG delivered = 0;
  EXPECT_EQ(e->Next(20, buffer, &delivered), S_OK);
  EXPECT_EQ(delivered, 10u);
  channel->Grow({10, 11});
  channel->DiscardAll();
  EXPECT_EQ(e->Next(20, buffer, &delivered), S_OK);
  ASSERT_EQ(delivered, 2u);
  EXPECT_EQ(buffer[0], 10);
  EXPECT_EQ(buffer[1], 11);
  // With an end position 1 ahead of a growing block: S_OK.
  auto limited = FloatEnum(channel.get(), 9, 10);
  EXPECT_EQ(limited->Next(20, buffer, &delivered), S_OK);
  EXPECT_EQ(delivered, 1u);
  channel->Close();
  channel->SetSampling(false);
  EXPECT_EQ(e->Next(20, buffer, &delivered), S_FALSE);
  EXPECT_EQ(delivered, 0u);
}

// A live enumerator made with a start beyond the recorded data starts at the data's end.
TEST(SampleEnum, LiveStartBeyondTheDataStartsAtItsEnd) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({4, 4, 2}), RateRecord{1, 1, 0}, true);
  auto e = FloatEnum(channel.get(), 50);
  LONG position = 0;
  e->GetPosition(&position);
  EXPECT_EQ(position, 10);
  VARIANT_BOOL has = 0;
  EXPECT_EQ(e->HasData(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
}

// 12-bit samples come out in 16-bit units; 16-bit output of scaled values truncates toward
// zero and saturates.
TEST(SampleEnum, ScalesAndSaturates) {
  const double half[2] = {0.5, 16};
  struct Case {
    DWORD code;
    double sample;
    const double *scale;
    float asFloat;
    SHORT asShort;
  };
  const double big[2] = {1, 39990};
  const double low[2] = {-1, 39990};
  const double frac[2] = {-0.9, 0};
  const Case cases[] = {
      {ZELData::kFormat12Bit, 100, nullptr, 1600, 1600},
      {ZELData::kFormat12Bit, 100, half, 808, 808},
      {ZELData::kFormat16Bit, 10, big, 40000, 32767},
      {ZELData::kFormat16Bit, 10, low, -40000, -32768},
      {ZELData::kFormat16Bit, 3, frac, -2.7f, -2},
      {ZELData::kFormat16Bit, -5, nullptr, -5, -5},
  };
  for (const Case &c : cases) {
    auto channel = MakeChannel(c.code, {{c.sample, c.sample}});
    auto floats = FloatEnum(channel.get(), 0, 0x7FFFFFFF, c.scale);
    float f = 0;
    ULONG delivered = 0;
    floats->Next(1, &f, &delivered);
    EXPECT_FLOAT_EQ(f, c.asFloat) << c.sample;
    auto shorts = ShortEnum(channel.get(), c.scale);
    SHORT s[2] = {};
    EXPECT_EQ(shorts->Next(2, s, &delivered), S_OK);
    EXPECT_EQ(s[0], c.asShort) << c.sample;
    EXPECT_EQ(s[1], c.asShort);
  }
}

// Float blocks give no 16-bit enumerator.
TEST(SampleEnum, FloatBlocksRefuseShortOutput) {
  auto channel = MakeChannel(ZELData::kFormatFloat, {{1, 2}});
  IUnknown *e = nullptr;
  EXPECT_EQ(channel->MakeTypedEnum(0, 0x800000, 0, 0x7FFFFFFF, nullptr, &e), E_INVALIDARG);
  EXPECT_EQ(e, nullptr);
}

// An outer object aggregating a 64-bit enumerator.
class Outer : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    ++queries;
    if (iid == IID_IUnknown) {
      *object = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  IUnknown *inner = nullptr;
  ULONG refs = 1;
  int queries = 0;
};

TEST(SampleEnum, AggregatedEnumeratorForwardsAndItsCloneStandsAlone) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({5, 7}));
  IZELBlockDataCpp *first = channel->Blocks().GetAt(0);
  Outer outer;
  ASSERT_EQ(first->MakeFloatEnum64(&outer, 0, static_cast<IUnknown *>(channel.get()), 3, INT64_MAX,
                                   nullptr, VARIANT_FALSE, &outer.inner),
            S_OK);
  IEnumFloatEx64 *face = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IEnumFloatEx64, reinterpret_cast<void **>(&face)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the face's reference is the outer object's
  IUnknown *viaFace = nullptr;
  face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&viaFace));
  EXPECT_EQ(viaFace, &outer);
  viaFace->Release();
  face->Release();

  IEnumEx64Base *c = nullptr;
  ASSERT_EQ(face->Clone(&c), S_OK);
  Ref<IEnumFloatEx64> clone(static_cast<IEnumFloatEx64 *>(c));
  const int queries = outer.queries;
  IUnknown *own = nullptr;
  ASSERT_EQ(clone->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&own)), S_OK);
  EXPECT_NE(own, &outer);
  own->Release();
  IEnumFloatEx64 *again = nullptr;
  ASSERT_EQ(clone->QueryInterface(IID_IEnumFloatEx64, reinterpret_cast<void **>(&again)), S_OK);
  again->Release();
  EXPECT_EQ(outer.queries, queries);
  EXPECT_EQ(outer.refs, 1u);
  float v[2];
  ULONG delivered = 0;
  EXPECT_EQ(clone->Next(2, v, &delivered), S_OK);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 4);
  outer.inner->Release();  // the inner unknown ends the enumerator
}

}  // namespace
