// The view position: a recording's segments from a start to an end position laid out along x
// at a number of ticks per pixel, with gaps where records begin, and the conversions between
// pixels and positions that every drawing object along time shares.
//
// Threads: GUI thread only; the data object's locks guard its lists during each query.
// Ownership: the data is held without a count; its owner keeps it alive.
#pragma once

#include <vector>

#include "views/drawing/spanlayout.h"

namespace ZELData {
class TrevoMemData;
}

namespace TrevoDraw {

// The channel-kind word of the value queries: the sampled value, automatically chosen.
inline constexpr DWORD kChannelKindAuto = 0xC0000000;

class FloatingViewPos : public SpanLayout {
 public:
  // Measures the millimetre and the wide gap on dc (the screen when null); range (0,0)-(0,0).
  FloatingViewPos(ZELData::TrevoMemData *data, HDC dc);

  // A position with segment -1 makes both invalid. E_INVALIDARG, nothing changed, for an end
  // before the start or a segment beyond the data. Rebuilds the table, fitting it to the
  // current width when fit is set.
  HRESULT SetRange(SegPos start, SegPos end, bool fit);
  // E_INVALIDARG, nothing changed, for zero, a negative or a non-finite value.
  HRESULT SetTicksPerPixel(double ticksPerPixel);
  // E_FAIL, the old scaling kept, when the width is not positive, the range is empty or the
  // gaps alone fill the width.
  HRESULT FitToWidth(int width);
  // x(end) as an int; 0 when negative or beyond the int range.
  int GetWidth() const;

  // In/out x: the position at x; x moves onto data (forward within half a narrow gap, else
  // back to the end of the previous segment) and, below one tick per pixel, onto the tick.
  SegPos SnapPixel(int &x) const;

  // SpanLayout
  bool HasTable() const override { return !m_table.empty(); }
  SegPos Start() const override { return m_start; }
  SegPos End() const override { return m_end; }
  double TicksPerPixel() const override { return m_ticksPerPixel; }
  double Origin() const override { return m_origin; }
  double TableEntry(LONG segment) const override;
  LONG SegmentCount() const override;
  SegmentInfo Segment(LONG segment) const override;
  int GapBefore(LONG segment) const override;
  bool TimeOf(LONG segment, SegmentTime &time) const override;
  double PositionToPixel(SegPos position) const override;
  PixelPlace PixelToPosition(double x) const override;
  double RecordEndPixel(LONG segment) const override;
  bool ToDataPosition(SegPos position, ULONGLONG &dataPosition) const override;
  SegPos FromDataPosition(ULONGLONG dataPosition) const override;
  LONG FirstSegmentOfRecord(DWORD record) const override;

  ZELData::TrevoMemData *Data() const { return m_data; }

  // Device measures, fixed at creation.
  int boundaryLineWidth;  // one millimetre
  int narrowInset;        // one millimetre
  int wideInset;          // one millimetre
  int narrowGap;          // three millimetres
  int wideGap;            // ten digits of the scale font + its major tick + 4

 private:
  void Layout();
  double XOf(SegPos position) const;

  ZELData::TrevoMemData *m_data;
  SegPos m_start{0, 0};
  SegPos m_end{0, 0};
  std::vector<double> m_table;
  double m_ticksPerPixel = 1;
  double m_origin = 0;
  int m_width = 0;
};

// One millimetre on dc in whole device pixels: int(LOGPIXELSX / 25.4).
int DeviceMillimetre(HDC dc);
// The gap before a record whose units changed: ten digits of the scale font on dc, the
// scale's label spacing and 4; 0 when the scale shows no labels.
int WideGapOf(HDC dc);

// The DC to measure on: dc, or the screen's when it is null (released on destruction).
class MeasureDC {
 public:
  explicit MeasureDC(HDC dc);
  ~MeasureDC();
  MeasureDC(const MeasureDC &) = delete;
  MeasureDC &operator=(const MeasureDC &) = delete;
  operator HDC() const { return m_dc; }

 private:
  HDC m_screen;
  HDC m_dc;
};

}  // namespace TrevoDraw
