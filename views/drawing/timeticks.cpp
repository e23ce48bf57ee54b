/*
 * Turns a zoom into round major and minor time steps and finds where the first tick of a span
 * falls. Start runs the whole path: ComputeSpacing takes the segment's seconds per tick from the
 * layout, ComputeSpacingFor picks the steps, and Start aligns them to the time the label shows.
 * The alignment reads the spacing fields, so it runs only once they are set.
 */
#include "views/drawing/timeticks.h"

#include <cmath>

#include "controls/ui/metricfont.h"
#include "platform/win/paint.h"

namespace TrevoDraw {

namespace {

constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

// x rounded to 1, 2, 5 or 10 times a power of ten; digit tells which.
double RoundToLadder(double x, int *digit) {
  // x must be positive for the logarithm. For x = 0.56, p is 0.1 and q is 6.1, so digit is 10 and
  // the result 1.
  const double p = std::pow(10.0, std::floor(std::log10(x)));
  const double q = x / p + 0.5;
  *digit = q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10;
  return *digit * p;
}

}  // namespace

void TimeScaleMetrics::Measure(HDC dc) {
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC use = dc ? dc : screen;
  const int mm = int(float(GetDeviceCaps(use, LOGPIXELSY)) / 25.4f);
  majorTickLength = std::max(mm, 3);
  minorTickLength = std::max(int(mm * 0.75 * 0.5), 2);
  labelTop = int(mm * 0.5 + majorTickLength);
  textHeight = MetricFont(use, 10).TextHeight();
  labelGap = int(2 * mm);
  totalHeight = majorTickLength + labelGap + textHeight;
  if (screen) ReleaseDC(nullptr, screen);
}

bool TimeTicks::ComputeSpacingFor(double spp, float pixelsPerMm) {
  if (!(spp > 0) || !std::isfinite(spp) || !(pixelsPerMm > 0)) return false;
  const double c = int(pixelsPerMm * 15) * spp;  // the time 15 mm cover
  const int minSpacing = int(pixelsPerMm * 5);
  double step;
  int digit;
  bool sixfold = false;
  if (c < 15) {
    step = RoundToLadder(c, &digit);
  } else if (c < 900) {
    step = RoundToLadder(c / kMinute, &digit) * kMinute;
    // Steps of 30 s and 1 min split into six parts of 5 s and 10 s.
    sixfold = step <= kMinute;
  } else if (c < 64800) {
    if (c < 3601) {
      step = kHour;
      digit = 1;
      sixfold = true;
    } else {
      const double h = c / kHour;
      const double p = std::pow(10.0, std::floor(std::log10(h)));
      const double q = h / p + 0.5;
      digit = q <= 1 ? 1 : q <= 2 ? 2 : q <= 6 ? 6 : q <= 12 ? 12 : 24;
      // The ladder stops at a day: past ten hours the power of ten would give 60 hours.
      double hours = digit * p;
      if (hours > 24) {
        hours = 24;
        digit = 24;
      }
      step = hours * kHour;
      sixfold = digit >= 6;
    }
  } else if (c < 86401) {
    step = kDay;
    digit = 1;
    sixfold = true;
  } else {
    step = RoundToLadder(c / kDay, &digit) * kDay;
  }
  const int divisions = sixfold ? 6 : digit == 2 ? 4 : 5;
  secondsPerPixel = spp;
  majorSeconds = step;
  majorPixels = step / spp;
  // Minor ticks that would stand closer than about 5 mm give way to a single one halfway.
  subdivisions = majorPixels / divisions >= minSpacing ? divisions : 2;
  minorSeconds = majorSeconds / subdivisions;
  minorPixels = majorPixels / subdivisions;
  return true;
}

bool TimeTicks::ComputeSpacing(const SpanLayout &layout, HDC dc, LONG segment,
                              double ticksPerPixel) {
  SegmentTime time;
  if (!layout.TimeOf(segment, time)) return false;
  HDC screen = dc ? nullptr : GetDC(nullptr);
  const float mm = float(GetDeviceCaps(dc ? dc : screen, LOGPIXELSX)) / 25.4f;
  if (screen) ReleaseDC(nullptr, screen);
  // A layout that reports 0 seconds per tick is refused by ComputeSpacingFor.
  return ComputeSpacingFor(time.secondsPerTick * ticksPerPixel, mm);
}

double TimeTicks::ShownSeconds() const {
  const bool clock = labelTime.Mode() == ZEL::TimeHMS::kModeTimeOfDay;
  return labelTime.TotalSeconds(clock ? ZEL::TimeHMS::kHoursMod24 : 0);
}

bool TimeTicks::Start(const SpanLayout &layout, HDC dc, const DWORD &timeFormat,
                      double ticksPerPixel, SegPos position, int startPixel, double timeOffset) {
  if (!ComputeSpacing(layout, dc, position.segment, ticksPerPixel)) return false;
  SegmentTime time;
  layout.TimeOf(position.segment, time);
  const double inRecord =
      double(time.startInRecord + position.tick - time.record.preTrigger) * time.secondsPerTick +
      timeOffset;
  const ULONG format = timeFormat;
  ZELData::SetRecordTimeFormat(labelTime, &format, inRecord, time.record, time.first);
  const double t = ShownSeconds();
  // g is the time since the last major tick, also below zero: t = -3 with 10 s steps gives 7,
  // counted from -10. A negative exact multiple gives g = majorSeconds, which the test below
  // treats as on the tick.
  const double g = t >= 0 ? std::fmod(t, majorSeconds) : majorSeconds - std::fmod(-t, majorSeconds);
  const double h = g / secondsPerPixel;
  if (h != 0 && g != majorSeconds) {
    labelTime.AddSeconds(majorSeconds - g);
    // With t = 13, 10 s steps and 5 subdivisions, g is 3 and the label moves to 20. Three minor
    // ticks remain, at 14, 16 and 18, and the first lies one second's width right of startPixel.
    ticksToNextMajor = int(subdivisions - g / minorSeconds);
    firstTickX = startPixel - h + (double(subdivisions) - ticksToNextMajor) * minorPixels;
  } else {
    ticksToNextMajor = 0;
    firstTickX = startPixel;
  }
  return true;
}

}  // namespace TrevoDraw
