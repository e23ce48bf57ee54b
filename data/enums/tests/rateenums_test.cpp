// The rate interpolators behind a channel's tick-rate reads: step and linear runs at whole and
// fractional ticks per sample, the end tick, skips and clones, over blocks discarded between
// calls.
#include <gtest/gtest.h>

#include <vector>

#include "data/enums/tests/enum_fixtures.h"

namespace {

using namespace enumtest;

constexpr DWORD kLinear = ZELData::kTickPositions | 0x100;
constexpr DWORD kStep = ZELData::kTickPositions;

Ref<IEnumFloatEx> PerTick(TestChannel *channel, DWORD flags, LONG start = 0,
                          LONG end = 0x7FFFFFFF) {
  IEnumFloatEx *e = nullptr;
  EXPECT_EQ(channel->MakeFloatEnum(flags, start, end, nullptr, &e), S_OK);
  return Ref<IEnumFloatEx>(e);
}
std::vector<float> Values(IEnumFloatEx *e, ULONG count, HRESULT *hr = nullptr) {
  std::vector<float> out(count);
  ULONG written = 0;
  const HRESULT r = e->Next(count, out.data(), &written);
  if (hr) *hr = r;
  out.resize(written);
  return out;
}
// All values, a few at a time with the blocks discarded in between.
std::vector<float> Drain(TestChannel *channel, IEnumFloatEx *e, HRESULT *hr) {
  std::vector<float> all;
  *hr = S_OK;
  for (int i = 0; i < 100 && *hr == S_OK; ++i) {
    for (float v : Values(e, 3, hr)) all.push_back(v);
    channel->DiscardAll();
  }
  return all;
}

class RateByFormat : public ::testing::TestWithParam<Format> {};

TEST_P(RateByFormat, StepAndLinearRuns) {
  const DWORD code = GetParam().code;
  const float k = code == ZELData::kFormat12Bit ? 16 : 1;
  struct Case {
    LONGLONG rn, rd;  // samples per tick
    DWORD flags;
    std::vector<float> values;  // in 12-bit units times k
  };
  const Case cases[] = {
      {1, 4, kStep, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}},
      {1, 4, kLinear, {1, 1.25f, 1.5f, 1.75f, 2, 2.25f, 2.5f, 2.75f, 3, 3, 3, 3}},
      {2, 5, kStep, {1, 1, 1, 2, 2, 3, 3, 3}},  // runs of 3 and 2 ticks
      {2, 5, kLinear, {1, 1 + 1 / 3.0f, 1 + 2 / 3.0f, 2, 2.5f, 3, 3, 3}},
  };
  for (const Case &c : cases) {
    auto channel = MakeChannel(code, {{1}, {2}, {3}}, RateRecord{c.rn, c.rd, 0});
    auto e = PerTick(channel.get(), c.flags);
    HRESULT hr = 0;
    const auto got = Drain(channel.get(), e.get(), &hr);
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(got.size(), c.values.size()) << c.rd << " " << c.flags;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_FLOAT_EQ(got[i], c.values[i] * k) << c.rd << " " << c.flags << " tick " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RateByFormat, ::testing::ValuesIn(kFormats),
                         [](const auto &info) {
                           std::string n = info.param.name;
                           return n == "12-bit"   ? std::string("Bits12")
                                  : n == "16-bit" ? std::string("Bits16")
                                                  : n;
                         });

// End tick 10 from tick 8: two values and S_FALSE.
TEST(RateInterpolator, EndTickCutsTheRequest) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({4, 4}), RateRecord{1, 4, 0});
  auto e = PerTick(channel.get(), kStep, 8, 10);
  HRESULT hr = 0;
  EXPECT_EQ(Values(e.get(), 5, &hr), (std::vector<float>{2, 2}));
  EXPECT_EQ(hr, S_FALSE);
  EnumRate rate{};
  e->GetRate(&rate);
  EXPECT_EQ(rate.numerator, 1);
  EXPECT_EQ(rate.denominator, 1);
}

// Skips: 0 is S_OK; below 0 clamps and answers S_FALSE; into the middle of an interval the
// linear ramp starts from that sample's value; a clone mid-run goes on alike.
TEST(RateInterpolator, SkipsAndClones) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, {{10, 20}, {40, 80}}, RateRecord{1, 4, 0});
  auto e = PerTick(channel.get(), kLinear);
  LONG skipped = 9;
  EXPECT_EQ(e->Skip(0, &skipped), S_OK);
  EXPECT_EQ(skipped, 0);
  EXPECT_EQ(e->Skip(6, &skipped), S_OK);
  EXPECT_EQ(Values(e.get(), 3), (std::vector<float>{20, 30, 40}));  // tick 6 of sample 1
  EXPECT_EQ(e->Skip(-20, &skipped), S_FALSE);
  EXPECT_EQ(skipped, -9);
  EXPECT_EQ(Values(e.get(), 2), (std::vector<float>{10, 12.5f}));
  IEnumExBase *c = nullptr;
  ASSERT_EQ(e->Clone(&c), S_OK);
  Ref<IEnumFloatEx> clone(static_cast<IEnumFloatEx *>(c));
  channel->DiscardAll();
  EXPECT_EQ(Values(clone.get(), 20), Values(e.get(), 20));
  EXPECT_EQ(e->Skip(5, &skipped), S_FALSE);  // past the data
}

}  // namespace
