// The layout face the drawing loops read: segments laid out along x at a number of ticks per
// pixel, with gaps where records begin. The view position implements it for the screen; a
// printout twin lays records out the same way.
//
// Threads: GUI thread only.
#pragma once

#include "data/recording/timeorigin.h"
#include "platform/base/base.h"

namespace TrevoDraw {

// (segment, tick); (-1, -1) is no position.
struct SegPos {
  LONG segment = -1;
  LONG tick = -1;
  bool Valid() const { return segment >= 0; }
  bool operator==(const SegPos &) const = default;
};

// The packed form the data's block positions take, tick << 32 | segment, and back.
constexpr ULONGLONG PackSegPos(SegPos p) {
  return (ULONGLONG(DWORD(p.tick)) << 32) | DWORD(p.segment);
}
constexpr SegPos UnpackSegPos(ULONGLONG v) { return {LONG(DWORD(v)), LONG(DWORD(v >> 32))}; }

// One segment as the layout sees it.
struct SegmentInfo {
  LONG length = 0;
  LONG record = 0;
  bool startsRecord = false;  // the first segment of a record
  bool hasChannels = false;   // its channel set has a member
  double secondsPerTick = 0;
};

// The time base of a segment: its record's and the data's first record's, and where the
// segment starts within its record.
struct SegmentTime {
  ZELData::RecordTimeBase record;
  ZELData::RecordTimeBase first;
  LONGLONG startInRecord = 0;
  double secondsPerTick = 0;
};

// A pixel's place: the position and how far x lies before its segment's data (0 on data).
struct PixelPlace {
  SegPos position;
  double gap = 0;
};

class SpanLayout {
 public:
  virtual ~SpanLayout() = default;
  // Without a table (an empty or invalid range) nothing is drawn.
  virtual bool HasTable() const = 0;
  virtual SegPos Start() const = 0;
  virtual SegPos End() const = 0;
  virtual double TicksPerPixel() const = 0;
  virtual double Origin() const = 0;
  // Where segment's gap begins, unscrolled; 0 outside the table.
  virtual double TableEntry(LONG segment) const = 0;
  virtual LONG SegmentCount() const = 0;
  virtual SegmentInfo Segment(LONG segment) const = 0;
  virtual int GapBefore(LONG segment) const = 0;
  // A segment beyond the last answers the last one's; false without segments.
  virtual bool TimeOf(LONG segment, SegmentTime &time) const = 0;
  // x of a position: table + gap + tick / ticks per pixel - origin; 0 outside the table.
  virtual double PositionToPixel(SegPos position) const = 0;
  virtual PixelPlace PixelToPosition(double x) const = 0;
  // x one tick past the last segment of segment's record, or of the end position.
  virtual double RecordEndPixel(LONG segment) const = 0;
  // The data position (record << 32 | tick) of a position, false when it has none; and the
  // segment that begins a record.
  virtual bool ToDataPosition(SegPos position, ULONGLONG &dataPosition) const = 0;
  // The position of a data position; invalid when it has none.
  virtual SegPos FromDataPosition(ULONGLONG dataPosition) const = 0;
  virtual LONG FirstSegmentOfRecord(DWORD record) const = 0;
};

}  // namespace TrevoDraw
