// The poly-line kinds over float enumerators and their 128-value reader: joined strokes per
// pixel, pixels cut by growing data, invalid values, skips and clones; steps from a start x;
// the factory's choice; the reader's skips and its hold on the source.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "data/enums/enumbuffer.h"
#include "data/enums/polyline.h"
#include "data/enums/tests/enum_fixtures.h"

namespace {

using namespace enumtest;

using Segments = std::vector<Segment>;

struct Drawn {
  Segments segments;
  ULONG consumed = 0;
  HRESULT hr = E_UNEXPECTED;
};
Drawn Draw(IPolyLineEnum *e, LONG first, ULONG count, ULONG capacity = 200) {
  std::vector<POINT> points(capacity);
  ULONG written = 0;
  Drawn d;
  d.hr = e->Next(first, count, capacity, points.data(), &written, &d.consumed);
  for (ULONG i = 0; i + 1 < written; i += 2)
    d.segments.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
  return d;
}

Ref<IEnumFloatEx> Samples(TestChannel *channel) {
  IEnumFloatEx *e = nullptr;
  EXPECT_EQ(channel->MakeFloatEnum(0, 0, 0x7FFFFFFF, nullptr, &e), S_OK);
  return Ref<IEnumFloatEx>(e);
}

Ref<IPolyLineEnum> Make(HRESULT (*make)(IEnumFloatEx *, double, LONG, const double *,
                                        IPolyLineEnum **),
                        TestChannel *channel, double spp, LONG startX = 0,
                        const double *scale = nullptr) {
  IPolyLineEnum *e = nullptr;
  EXPECT_EQ(make(Samples(channel).get(), spp, startX, scale, &e), S_OK);
  return Ref<IPolyLineEnum>(e);
}

// Formats whose samples read as the values written: 12-bit values are given in 16-bit units
// (multiples of 16) and read back as written.
class FloatPolyLineByFormat : public ::testing::TestWithParam<Format> {
 protected:
  Ref<TestChannel> Channel(const std::vector<std::vector<double>> &blocks, bool growing = false) {
    std::vector<std::vector<double>> raw = blocks;
    if (GetParam().code == ZELData::kFormat12Bit)
      for (auto &b : raw)
        for (double &v : b) v /= 16;
    return MakeChannel(GetParam().code, raw, RateRecord{1, 1, 0}, growing);
  }
  // Values as the format stores them.
  double V(double v) const { return GetParam().code == ZELData::kFormat12Bit ? v * 16 : v; }
};

// Three samples per pixel, a block border inside the first pixel, blocks discarded between
// calls: each stroke starts from the previous pixel's extremes; both scale signs.
TEST_P(FloatPolyLineByFormat, RangeStrokesJoin) {
  const double s = V(1);
  auto channel = Channel({{0, 10 * s}, {5 * s, 20 * s, 22 * s, 21 * s, -5 * s, 7 * s, 1 * s}});
  const LONG k = LONG(s);
  auto e = Make(EnumPolyLine::MakeRangeEnum, channel.get(), 3);
  Drawn d = Draw(e.get(), 0, 1);
  EXPECT_EQ(d.segments, (Segments{{0, 0, 0, 10 * k + 1}}));
  channel->DiscardAll();
  d = Draw(e.get(), 1, 5);
  EXPECT_EQ(d.segments, (Segments{{1, 10 * k, 1, 22 * k + 1}, {2, -5 * k, 2, 10 * k + 1}}));
  EXPECT_EQ(d.consumed, 2u);
  EXPECT_EQ(d.hr, S_FALSE);
  double last = 0;
  EXPECT_EQ(e->GetLastValue(0, &last), S_OK);
  EXPECT_EQ(last, 2.5 * s);  // middle of the last stroke's ends, -5 and 10

  const double flip[2] = {-1.0 / s, 0};
  auto negative = Make(EnumPolyLine::MakeRangeEnum, channel.get(), 3, 2, flip);
  EXPECT_EQ(Draw(negative.get(), 0, 1).segments, (Segments{{0, -7, 0, 6}}));  // (-5, 7, 1)
}

// Four pixels per sample over 10 and 20 across a block border: strokes until the first
// join, then one-pixel verticals; from start x 3 at two pixels per sample, the steps of
// samples 1 and 2; a skip drops the join.
TEST_P(FloatPolyLineByFormat, StepsFromAStartX) {
  const double s = V(1);
  const LONG k = LONG(s);
  auto channel = Channel({{10 * s}, {20 * s}});
  auto e = Make(EnumPolyLine::MakeStepEnum, channel.get(), 0.25);
  channel->DiscardAll();
  Drawn d = Draw(e.get(), 0, 10);
  Segments want;
  for (LONG x = 0; x < 4; ++x) want.push_back({x, 10 * k, x + 1, 10 * k});
  want.push_back({4, 10 * k, 4, 20 * k + 1});
  for (LONG x = 5; x < 8; ++x) want.push_back({x, 20 * k, x, 20 * k + 1});
  EXPECT_EQ(d.segments, want);
  EXPECT_EQ(d.consumed, 8u);
  EXPECT_EQ(d.hr, S_FALSE);

  auto ramp = Channel({{0, 10 * s, 20 * s}, {30 * s, 40 * s, 50 * s}});
  auto from3 = Make(EnumPolyLine::MakeStepEnum, ramp.get(), 0.5, 3);
  EXPECT_EQ(
      Draw(from3.get(), 3, 3).segments,
      (Segments{{3, 10 * k, 4, 10 * k}, {4, 10 * k, 4, 20 * k + 1}, {5, 20 * k, 5, 20 * k + 1}}));
  LONG moved = 0;
  EXPECT_EQ(from3->Skip(2, &moved), S_OK);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(Draw(from3.get(), 8, 1).segments, (Segments{{8, 40 * k, 9, 40 * k}}));
}

INSTANTIATE_TEST_SUITE_P(Formats, FloatPolyLineByFormat,
                         ::testing::Values(kFormats[0], kFormats[1], kFormats[2]),
                         [](const auto &info) {
                           const std::string n = info.param.name;
                           return n == "12-bit"   ? std::string("Bits12")
                                  : n == "16-bit" ? std::string("Bits16")
                                                  : std::string("Float");
                         });

// A pixel ending in NaN draws nothing and the next starts afresh; a partial pixel of growing
// data is withdrawn until its samples come, and stays once the data has ended.
TEST(FloatPolyLine, RangeInvalidValuesAndGrowingData) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto channel = MakeChannel(ZELData::kFormatFloat, {{1, 3, nan, 4, 5, 6, 0, nan, 2}});
  auto e = Make(EnumPolyLine::MakeRangeEnum, channel.get(), 3);
  Drawn d = Draw(e.get(), 0, 3);
  EXPECT_EQ(d.segments, (Segments{{1, 4, 1, 7}, {2, 2, 2, 5}}));  // 0, NaN, 2 joined to 4
  EXPECT_EQ(d.consumed, 3u);

  auto growing = MakeChannel(ZELData::kFormatFloat, {{0, 1, 2, 3, 4}}, RateRecord{1, 1, 0}, true);
  auto g = Make(EnumPolyLine::MakeRangeEnum, growing.get(), 3);
  d = Draw(g.get(), 0, 5);
  EXPECT_EQ(d.segments, (Segments{{0, 0, 0, 3}}));
  EXPECT_EQ(d.consumed, 1u);
  EXPECT_EQ(d.hr, S_OK);
  growing->Grow({9, 7});
  d = Draw(g.get(), 1, 4);
  EXPECT_EQ(d.segments, (Segments{{1, 2, 1, 10}}));
  EXPECT_EQ(d.consumed, 1u);
  growing->Close();
  growing->SetSampling(false);
  d = Draw(g.get(), 2, 4);
  EXPECT_EQ(d.segments, (Segments{{2, 7, 2, 8}}));  // the cut last pixel, once the data ends
  EXPECT_EQ(d.consumed, 1u);
  EXPECT_EQ(d.hr, S_FALSE);
}

// Skips restart the extremes; a skip past the data moves the whole pixels it found; a clone
// draws what its original draws; the last value is the middle of the held extremes.
TEST(FloatPolyLine, RangeSkipCloneAndLastValue) {
  auto channel = MakeChannel(ZELData::kFormatFloat, Ramp({5, 6}, 2));  // 0, 2, ..., 20
  auto e = Make(EnumPolyLine::MakeRangeEnum, channel.get(), 3);
  double last = 0;
  EXPECT_EQ(e->GetLastValue(0, &last), E_FAIL);
  EXPECT_EQ(std::bit_cast<uint64_t>(last), 0x7FF8600000000000ull);
  LONG moved = 5;
  EXPECT_EQ(e->Skip(-1, &moved), E_FAIL);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(e->Skip(1, &moved), S_OK);
  EXPECT_EQ(moved, 1);
  IPolyLineEnum *raw = nullptr;
  ASSERT_EQ(e->Clone(&raw), S_OK);
  Ref<IPolyLineEnum> copy(raw);
  const Segments want{{1, 6, 1, 11}, {2, 10, 2, 17}};
  EXPECT_EQ(Draw(e.get(), 1, 2).segments, want);
  EXPECT_EQ(Draw(copy.get(), 1, 2).segments, want);
  EXPECT_EQ(e->GetLastValue(0, &last), S_OK);
  EXPECT_EQ(last, 13);

  EXPECT_EQ(e->Skip(0, &moved), S_OK);  // extremes restart: no join back
  EXPECT_EQ(Draw(e.get(), 3, 1).segments, (Segments{{3, 18, 3, 21}}));
  EXPECT_EQ(copy->Skip(9, &moved), S_FALSE);  // 2 samples beyond pixel 3 remain
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(Draw(copy.get(), 3, 1).segments, (Segments{{3, 18, 3, 21}}));
}

// Above one sample per pixel strokes, else steps; unusable ratios are refused.
TEST(FloatPolyLine, FactoryChoosesByRatio) {
  auto channel = MakeChannel(ZELData::kFormatFloat, {{0, 10, 20, 30}});
  const auto draw = [&](double spp) {
    return Draw(Make(EnumPolyLine::MakeFloatPolyLineEnum, channel.get(), spp).get(), 0, 2).segments;
  };
  EXPECT_EQ(draw(1), (Segments{{0, 0, 1, 0}, {1, 0, 1, 11}}));
  EXPECT_EQ(draw(2), (Segments{{0, 0, 0, 11}, {1, 10, 1, 31}}));
  for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    IPolyLineEnum *e = reinterpret_cast<IPolyLineEnum *>(1);
    EXPECT_EQ(
        EnumPolyLine::MakeFloatPolyLineEnum(Samples(channel.get()).get(), bad, 0, nullptr, &e),
        E_INVALIDARG)
        << bad;
    EXPECT_EQ(e, nullptr);
  }
  IPolyLineEnum *e = nullptr;
  EXPECT_EQ(EnumPolyLine::MakeStepEnum(nullptr, 1, 0, nullptr, &e), E_INVALIDARG);
  auto step = Make(EnumPolyLine::MakeStepEnum, channel.get(), 1);
  LONGLONG position = 0;
  VARIANT_BOOL has = 0;
  EXPECT_EQ(step->GetPosition(&position), E_NOTIMPL);
  EXPECT_EQ(step->HasData(&has), E_NOTIMPL);
  double last = 0;
  Draw(step.get(), 0, 1);
  EXPECT_EQ(step->GetLastValue(0, &last), S_OK);  // the value at the reader's cursor
  EXPECT_EQ(last, 10);
}

// A source of n values that counts its companion face's references.
class CountingSource final : public IEnumFloatEx {
 public:
  explicit CountingSource(LONG n) : m_n(n) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != EnumBuffer<4>::kCompanionIid && iid != IID_IUnknown && iid != IID_IEnumFloatEx)
      return E_NOINTERFACE;
    if (iid == EnumBuffer<4>::kCompanionIid) ++companions;
    *out = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const int left = --refs;
    if (left == 0 && owned) delete this;
    return ULONG(left);
  }
  STDMETHODIMP Clone(IEnumExBase **out) override {
    auto *c = new CountingSource(m_n);
    c->m_at = m_at;
    c->refs = 1;
    c->owned = true;
    *out = c;
    return S_OK;
  }
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    const LONG to = std::clamp<LONG>(m_at + count, 0, m_n);
    *skipped = to - m_at;
    m_at = to;
    return *skipped == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    *position = m_at;
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    ULONG n = 0;
    for (; n < count && m_at < m_n; ++n) values[n] = float(m_at++);
    *delivered = n;
    return n == count ? S_OK : S_FALSE;
  }

  int refs = 1;
  int companions = 0;
  bool owned = false;

 private:
  LONG m_n;
  LONG m_at = 0;
};

// Skips inside, past and before the window; the first skip of a source with nothing left;
// the source and its companion face held for the reader's life, not carried into a copy.
TEST(EnumBuffer, SkipsAndHoldsItsSource) {
  CountingSource source(10);
  {
    EnumBuffer<4> buffer;
    buffer.Attach(&source);
    EXPECT_EQ(source.refs, 3);
    EXPECT_EQ(source.companions, 1);
    struct Step {
      LONG n;
      HRESULT hr;
      LONG moved, position;
    };
    const Step steps[] = {
        {0, S_OK, 0, 0},      {2, S_OK, 2, 2},      // first skip reads 0..3, then inside
        {3, S_OK, 3, 5},      {-4, S_OK, -4, 1},    // beyond the window; back before it
        {20, S_FALSE, 9, 10}, {-10, S_OK, -10, 0},  // past the end; back to the start
    };
    for (const Step &s : steps) {
      LONG moved = 99;
      EXPECT_EQ(buffer.Skip(s.n, &moved), s.hr) << s.n;
      EXPECT_EQ(moved, s.moved) << s.n;
      EXPECT_EQ(buffer.SamplePosition(), s.position) << s.n;
    }
    EXPECT_EQ(buffer.Take(), 0);
    EnumBuffer<4> copy(buffer);
    EXPECT_EQ(copy.Take(), 1);
    EXPECT_EQ(source.companions, 1);
  }
  EXPECT_EQ(source.refs, 1);

  CountingSource spent(3);
  LONG skipped = 0;
  spent.Skip(3, &skipped);
  EnumBuffer<4> late;
  late.Attach(&spent);
  LONG moved = 5;
  EXPECT_EQ(late.Skip(1, &moved), E_FAIL);
  EXPECT_EQ(moved, 0);
}

}  // namespace
