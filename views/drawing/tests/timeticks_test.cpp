/*
 * Checks the arithmetic that picks time steps and finds the first tick, without drawing an axis.
 * ComputeSpacingFor turns seconds per pixel and pixels per millimetre into a major step and its
 * subdivisions. Start does the same for a layout and also places the first tick at or after a
 * given position. The last test covers tick lengths and label distances, which depend on the
 * device's resolution.
 */
#include "views/drawing/timeticks.h"

#include <gtest/gtest.h>

#include "controls/ui/metricfont.h"
#include "views/testing/recording_fixture.h"
#include "views/drawing/viewpos.h"

namespace {

using TrevoDraw::TimeTicks;

// Pixels in a millimetre at 96 dpi, about 3.78.
constexpr float k96 = 96 / 25.4f;

TEST(TimeTicks, SpacingSuitsSecondsMinutesHoursAndDays) {
  struct Row {
    const char *what;
    double secondsPerPixel;
    double majorSeconds;
    unsigned minors;
    double minorPixels;
  };
  // At 96 dpi 15 mm are 56 pixels and minor ticks stay 18 pixels apart.
  const Row rows[] = {
      {"1 ms/px", 0.001, 0.1, 5, 20},
      {"1 s/px", 1, 60, 2, 30},  // sixfold would give 10-pixel ticks
      {"20 min on 1000 px", 1.2, 120, 4, 25},
      {"20 min on 2000 px", 0.6, 60, 2, 50},
      {"an hour in six", 20, 3600, 6, 30},
      {"an hour in two", 60, 3600, 2, 30},
      {"hours", 200, 6 * 3600, 6, 18},               // c = 11200 s: 3.1 h on the ladder 6
      {"two days on 150 px", 1152, 86400, 2, 37.5},  // 17.9 h: stopped at 24 h
      {"two days on 100 px", 1728, 2 * 86400, 4, 25},
      {"a day", 1500, 86400, 2, 28.8},
      {"months", 86400, 100 * 86400, 5, 20},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TimeTicks t;
    ASSERT_TRUE(t.ComputeSpacingFor(r.secondsPerPixel, k96));
    EXPECT_DOUBLE_EQ(t.majorSeconds, r.majorSeconds);
    EXPECT_EQ(t.subdivisions, r.minors);
    // Pixel distances are not rounded: 86400 s at 1152 s a pixel is 75 pixels, and its half stays
    // 37.5.
    EXPECT_DOUBLE_EQ(t.majorPixels, r.majorSeconds / r.secondsPerPixel);
    EXPECT_DOUBLE_EQ(t.minorSeconds, r.majorSeconds / r.minors);
    EXPECT_NEAR(t.minorPixels, t.majorPixels / r.minors, 1e-9);
  }
}

TEST(TimeTicks, HourStepsNeverExceedADay) {
  // Every reference span of hours gets a step of at most a day, and the steps grow with it.
  double last = 0;
  // The reference length is 56 pixels, so the loop runs from 896 s up to 18 hours in steps of five
  // percent, close enough together to meet each step size on the way.
  for (double spp = 16; spp < 64800 / 56.0; spp *= 1.05) {
    TimeTicks t;
    ASSERT_TRUE(t.ComputeSpacingFor(spp, k96));
    ASSERT_LE(t.majorSeconds, 86400) << spp;
    ASSERT_GE(t.majorSeconds, last) << spp;
    last = t.majorSeconds;
  }
}

TEST(TimeTicks, RefusesAScaleThatIsNotPositive) {
  TimeTicks t;
  // NaN fails every comparison, so a plain test for zero or less would let it through.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(t.ComputeSpacingFor(bad, k96)) << bad;
  // The refused calls left the spacing at its initial value.
  EXPECT_EQ(t.majorSeconds, 0);
}

TEST(TimeTicks, FirstTickIsTheFirstStepAtOrAfterTheStart) {
  HDC dc = qv::gdi::CreateRecordingDC(100, 100);
  struct Row {
    LONG preTrigger, tick;
    int startPixel;
    int ticksToNextMajor;
    double firstPixel, nextMajor;
  };
  // At 1 ms a pixel the major step is 0.1 s and the minor step 0.02 s. The start is rounded up to
  // a minor step, also below zero: -0.115 s is -5.75 steps, which goes up to -5, or -0.1 s, 15
  // pixels on.
  const Row rows[] = {
      {0, 130, 0, 3, 10, 0.2},     // 0.13 s: minor ticks at 0.14, 0.16, 0.18
      {250, 135, 0, 0, 15, -0.1},  // -0.115 s: the major tick at -0.1 comes first
      {250, 175, 40, 3, 55, 0.0},  // -0.075 s: minor ticks at -0.06, -0.04, -0.02
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.preTrigger << " " << r.tick);
    drawtest::Recording rec({{{drawtest::Flat(1000)}}});
    rec.data->RecordAt(0)->timeZeroTick = r.preTrigger;
    rec.data->RebuildBlockIndex(false);
    TrevoDraw::FloatingViewPos vp(rec.data, dc);
    ASSERT_EQ(vp.SetRange({0, 0}, {0, 999}, false), S_OK);
    TimeTicks t;
    const DWORD format = ZEL::TimeHMS::kModeRecord;
    ASSERT_TRUE(t.Start(vp, dc, format, 1, {0, r.tick}, r.startPixel, 0));
    EXPECT_DOUBLE_EQ(t.majorSeconds, 0.1);
    EXPECT_EQ(t.ticksToNextMajor, r.ticksToNextMajor);
    EXPECT_NEAR(t.firstTickX, r.firstPixel, 1e-6);
    // The time held is that of the next major tick, even when minor ticks come before it.
    EXPECT_NEAR(t.ShownSeconds(), r.nextMajor, 1e-9);
  }
  DeleteDC(dc);
}

TEST(TimeScaleMetrics, FollowTheDeviceMillimetre) {
  HDC screen = qv::gdi::CreateRecordingDC(100, 100);
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 600;
  HDC printer = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  struct Row {
    HDC dc;
    int major, minor, labelTop, gap;
  };
  // A millimetre is 3 whole pixels on the screen and 23 on the printer. Labels begin one and a
  // half millimetres down, cut to whole pixels (4 and 34), and the gap is two millimetres (6 and
  // 46).
  const Row rows[] = {{screen, 3, 2, 4, 6}, {printer, 23, 8, 34, 46}};
  for (const Row &r : rows) {
    TrevoDraw::TimeScaleMetrics m;
    m.Measure(r.dc);
    EXPECT_EQ(m.majorTickLength, r.major);
    EXPECT_EQ(m.minorTickLength, r.minor);
    EXPECT_EQ(m.labelTop, r.labelTop);
    EXPECT_EQ(m.labelGap, r.gap);
    EXPECT_EQ(m.textHeight, MetricFont(r.dc, 10).TextHeight());
    EXPECT_EQ(m.totalHeight, r.major + r.gap + m.textHeight);
  }
  DeleteDC(printer);
  DeleteDC(screen);
}

}  // namespace
