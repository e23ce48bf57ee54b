// The sweep-rejection counters and verdicts over an in-test value source.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include "data/pages/sweeprejection.h"
#include "data/pages/tests/page_fixtures.h"

namespace {

using ZELData::PageTriggerSettings;
using ZELData::SweepPageExtent;
using ZELData::SweepRejectionCheck;

// Pairs a value source with the check that reads it. Members are built in declaration order, so
// source must stay declared before check, whose constructor uses it. Releasing the creator's
// reference in the body leaves the check as sole owner, so source stays valid only for settings
// with a rejection channel; without one the check takes no reference.
struct Check {
  Check(const PageTriggerSettings &settings, std::vector<float> values, double top = 1000.0,
        double bottom = -1000.0)
      : source(new pagetest::VectorSource(std::move(values))),
        check(settings, source, top, bottom, 1.0, 0.0) {
    source->Release();
  }
  pagetest::VectorSource *source;
  SweepRejectionCheck check;
};

// Channel 0 with only an upper limit of 5.0 set here; -1 switches a flag on.
PageTriggerSettings Limited(double allowed) {
  PageTriggerSettings s;
  s.rejection.rejectionChannel = 0;
  s.rejection.upperLimit = 5.0;
  s.rejection.upperLimitOn = -1;
  s.rejection.allowedOutOfRangePercent = allowed;
  return s;
}

TEST(SweepRejection, OutOfRangeShareAgainstTheAllowedPercentage) {
  struct Case {
    int out;
    // The allowed share is inclusive: 10 of 100 samples is exactly 10 percent and passes, 11 is
    // rejected.
    bool rejected;
  } cases[] = {{0, false}, {10, false}, {11, true}, {100, true}};
  const PageTriggerSettings s = Limited(10.0);
  for (const Case &c : cases) {
    std::vector<float> v(100, 1.0f);
    // Spreads the outliers over the sweep. With at most 100 of them the step is at least one, so
    // no index repeats and exactly c.out samples change: 11 gives 0, 9, 18 up to 90.
    for (int i = 0; i < c.out; ++i) v[i * 100 / std::max(c.out, 1)] = 9.0f;
    Check k(s, v);
    // Asks for more than the source holds; counting stops at its 100 values.
    k.check.Feed(1000);
    EXPECT_EQ(k.check.Seen(), 100);
    EXPECT_EQ(k.check.Above(), c.out);
    EXPECT_EQ(k.check.IsRejected(SweepPageExtent{}), c.rejected) << c.out;
  }
}

TEST(SweepRejection, FeedCountsOnlyWhatItIsGivenAndReadsAcrossRefills) {
  PageTriggerSettings s = Limited(0.0);
  s.rejection.lowerLimit = -1.0;
  s.rejection.lowerLimitOn = -1;
  std::vector<float> v(40, 0.0f);
  v[3] = -2.0f;
  v[20] = 6.0f;
  v[35] = -5.0f;
  Check k(s, v);
  k.check.Feed(30);
  EXPECT_EQ(k.check.Seen(), 30);
  EXPECT_EQ(k.check.Below(), 1);
  EXPECT_EQ(k.check.Above(), 1);
  // The first call covered indices 0 to 29, so -5.0 at index 35 is still uncounted. This one finds
  // just 10 values left, and the counters add up across calls.
  k.check.Feed(30);
  EXPECT_EQ(k.check.Seen(), 40);
  EXPECT_EQ(k.check.Below(), 2);
}

TEST(SweepRejection, ClippedSamplesAtTheRawEndsOrNotFinite) {
  PageTriggerSettings s;
  s.rejection.rejectionChannel = 2;
  s.rejection.rejectClippedSweeps = -1;
  s.rejection.allowedOutOfRangePercent = 10.0;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // All exponent bits set, a nonzero mantissa and a clear quiet bit: a signalling NaN, unlike the
  // quiet one above.
  const float unset = std::bit_cast<float>(0x7F887000u);
  // Raw range [-100, 100]: samples within half a step of either end are clipped.
  Check k(s,
          {0.0f, 99.6f, -99.5f, 99.4f, nan, unset, std::numeric_limits<float>::infinity(), 1.0f,
           2.0f, 3.0f},
          100.0, -100.0);
  k.check.Feed(10);
  // These are 99.6, -99.5 (exactly half a step from the end, so the bound is inclusive), both NaNs
  // and the infinity; 99.4 is not. Five of ten is 50 percent, above the allowed 10.
  EXPECT_EQ(k.check.Clipped(), 5);
  EXPECT_TRUE(k.check.IsRejected(SweepPageExtent{}));

  // A NaN is clipped whatever the raw range; limits off count nothing out of range.
  Check wide(s, {nan, 1.0f}, 1e30, -1e30);
  wide.check.Feed(2);
  EXPECT_EQ(wide.check.Clipped(), 1);
  EXPECT_EQ(wide.check.Above() + wide.check.Below(), 0);
}

TEST(SweepRejection, ShortSweeps) {
  // Block mode, minimum length 100 percent: shorter than the page's longest is rejected.
  PageTriggerSettings blocks;
  blocks.rejection.rejectShortSweeps = -1;
  // A null source works here because no rejection channel is set: Feed counts nothing and SetSeen
  // supplies the length.
  SweepRejectionCheck k(blocks, nullptr, 0, 0, 1, 0);
  k.Feed(100);
  EXPECT_EQ(k.Seen(), 0);
  k.SetSeen(499);
  EXPECT_TRUE(k.IsRejected(SweepPageExtent{0.001, 500}));
  k.SetSeen(500);
  EXPECT_FALSE(k.IsRejected(SweepPageExtent{0.001, 500}));

  // Triggered sources (comments included here) compare with the configured window.
  for (LONG source : {0, -2, -3, -4, -5}) {
    // The window is 0.1 + 0.4 = 0.5 s, or 500 samples at 0.001 s each, so 50 percent requires 250.
    // The longest length of 10 passed below must not matter.
    PageTriggerSettings t(source, 0xc0000000u, 0.1, 0.4, 1, ZELData::SweepRejectionSettings{});
    t.rejection.rejectShortSweeps = -1;
    t.rejection.minimumLengthPercent = 50.0;
    SweepRejectionCheck c(t, nullptr, 0, 0, 1, 0);
    c.SetSeen(249);
    EXPECT_TRUE(c.IsRejected(SweepPageExtent{0.001, 10})) << source;
    c.SetSeen(250);
    EXPECT_FALSE(c.IsRejected(SweepPageExtent{0.001, 10})) << source;
  }
  // Off: nothing is rejected without a rejection channel.
  PageTriggerSettings off;
  SweepRejectionCheck none(off, nullptr, 0, 0, 1, 0);
  EXPECT_FALSE(none.IsRejected(SweepPageExtent{0.001, 500}));
}

TEST(SweepRejection, HoldsItsSourceUntilDestroyed) {
  auto *source = pagetest::VectorSource::Ramp(5);
  {
    const PageTriggerSettings s = Limited(0.0);
    SweepRejectionCheck k(s, source, 0, 0, 1, 0);
    EXPECT_EQ(source->Refs(), 2u);
    // A channel-less record reads nothing and takes no reference.
    PageTriggerSettings off;
    SweepRejectionCheck n(off, source, 0, 0, 1, 0);
    EXPECT_EQ(source->Refs(), 2u);
  }
  // Leaving the block destroyed both checks; the test's own reference keeps the source readable
  // here.
  EXPECT_EQ(source->Refs(), 1u);
  source->Release();
}

}  // namespace
