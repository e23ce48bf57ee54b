// Time ticks: the spacing of minor and major time steps for a zoom, in steps that suit
// seconds, minutes, hours and days, and the first tick of a record's span. The time scale
// and the data graticule place their marks with them.
#pragma once

#include "utility/locale/hmsdisplay.h"
#include "views/drawing/spanlayout.h"

namespace TrevoDraw {

// The time-scale measures of a device, all int: the caller's size, a reserved field, then the
// measures.
struct TimeScaleMetrics {
  int size = sizeof(TimeScaleMetrics);
  int reserved = 0;
  int majorTickLength = 0;
  int minorTickLength = 0;
  int labelTop = 0;
  int textHeight = 0;
  int labelGap = 0;
  int totalHeight = 0;

  // From int(LOGPIXELSY / 25.4) and the 10-point metric font on dc (the screen when null).
  void Measure(HDC dc);
};
static_assert(sizeof(TimeScaleMetrics) == 32);

struct TimeTicks {
  double majorSeconds = 0;  // seconds
  double minorSeconds = 0;
  double majorPixels = 0;
  double minorPixels = 0;
  double secondsPerPixel = 0;
  unsigned subdivisions = 0;
  double firstTickX = 0;
  int ticksToNextMajor = 0;       // minor ticks before the next major one
  ZEL::TimeHMS labelTime;  // the time of the next major tick

  // The spacing for secondsPerPixel on a device of pixelsPerMm (LOGPIXELSX / 25.4); false,
  // nothing changed, for a scale that is not positive and finite.
  bool ComputeSpacingFor(double secondsPerPixel, float pixelsPerMm);
  // The spacing for a segment at ticksPerPixel on dc.
  bool ComputeSpacing(const SpanLayout &layout, HDC dc, LONG segment, double ticksPerPixel);
  // Spacing and first tick of the span that starts at position, drawn from startPixel: the
  // first minor tick at or after it, labelTime at the next major tick.
  bool Start(const SpanLayout &layout, HDC dc, const DWORD &timeFormat, double ticksPerPixel,
             SegPos position, int startPixel, double timeOffset);
  // The time labelTime shows, in seconds (negative times negative).
  double ShownSeconds() const;
};

}  // namespace TrevoDraw
