// The record span layout of the printout objects: the records of a span, from a start to an
// end position, laid out along x at one number of ticks per pixel, a gap before every record
// but the first (narrow for a separator, wide where a channel's units conversion changed).
// Its segments are the records themselves: SegPos{record, tick}.
//
// Threads: GUI thread only. Ownership: a reference on the record data for its lifetime.
#pragma once

#include <functional>
#include <vector>

#include "data/recording/datainterfaces.h"
#include "utility/arrays/bitset.h"
#include "views/drawing/spanlayout.h"

namespace TrevoLib {

using TrevoDraw::SegPos;

// The channel-kind word of the record length queries.
inline constexpr DWORD kRecordLengthKind = 0xC0000000;

// The record's set of channels whose units conversion changed there, from the changed-units
// set of its first block; S_OK when the data answered one (a missing set is empty).
HRESULT ChangedChannelsAt(IRecordData *data, DWORD record, ZEL::Bitset &set);

class RecordSpanLayout : public TrevoDraw::SpanLayout {
 public:
  // Whether some channel's units conversion changed at a record; the default asks the data's
  // changed-units set of the record's first block.
  using ChangedAt = std::function<bool(IRecordData *data, DWORD record)>;

  // Measures on dc (the screen when null); start or end with record INT_MAX: empty.
  RecordSpanLayout(IRecordData *data, SegPos start, SegPos end, HDC dc);
  ~RecordSpanLayout() override;
  RecordSpanLayout(const RecordSpanLayout &) = delete;
  RecordSpanLayout &operator=(const RecordSpanLayout &) = delete;

  // Replaces the changed-units query and lays the span out again.
  void SetChangedQuery(ChangedAt query);
  void SetRecordData(IRecordData *data);
  IRecordData *RecordData() const { return m_data; }

  // A record of INT_MAX in either end empties the span (both records INT_MAX); equal ends
  // empty it too.
  void SetSpan(SegPos start, SegPos end);
  void ComputeRecordOffsets();
  // Stores width; false, the scaling kept, for an empty span or a width not above the gaps.
  bool FitToWidth(int width);
  double PositionToX(SegPos position) const { return PositionToPixel(position); }
  double RecordEndToX(LONG record) const { return RecordEndPixel(record); }
  // The position at x (untouched when empty) and the distance on to the record's data when x
  // lies in its gap.
  double XToPosition(double x, SegPos &position) const;
  // In/out x: moved out of a gap onto data, below one tick per pixel onto the tick.
  SegPos SnapX(double &x) const;
  int Width() const { return m_width; }
  LONG RecordLength(LONG record) const;

  // SpanLayout
  bool HasTable() const override { return !m_offsets.empty(); }
  SegPos Start() const override { return m_start; }
  SegPos End() const override { return m_end; }
  double TicksPerPixel() const override { return m_ticksPerPixel; }
  double Origin() const override { return m_origin; }
  double TableEntry(LONG record) const override;
  LONG SegmentCount() const override;
  TrevoDraw::SegmentInfo Segment(LONG record) const override;
  int GapBefore(LONG record) const override;
  bool TimeOf(LONG record, TrevoDraw::SegmentTime &time) const override;
  double PositionToPixel(SegPos position) const override;
  TrevoDraw::PixelPlace PixelToPosition(double x) const override;
  double RecordEndPixel(LONG record) const override;
  bool ToDataPosition(SegPos position, ULONGLONG &dataPosition) const override;
  SegPos FromDataPosition(ULONGLONG dataPosition) const override {
    return SegPos{LONG(DWORD(dataPosition >> 32)), LONG(DWORD(dataPosition))};
  }
  LONG FirstSegmentOfRecord(DWORD record) const override { return LONG(record); }

  // Device measures, fixed at creation.
  int separatorWidth;       // one millimetre
  int separatorInsetLeft;   // one millimetre
  int separatorInsetRight;  // one millimetre
  int narrowGap;            // three millimetres
  int wideGap;              // ten digits of the scale font + its label spacing + 4

 private:
  // Lengths and gaps of the span's records, read once per span.
  void CacheRecords();

  IRecordData *m_data = nullptr;
  ChangedAt m_changed;
  std::vector<double> m_offsets;
  std::vector<LONG> m_lengths;
  std::vector<int> m_gaps;
  SegPos m_start{0x7FFFFFFF, 0x7FFFFFFF};
  SegPos m_end{0x7FFFFFFF, 0x7FFFFFFF};
  double m_ticksPerPixel = 1;
  double m_origin = 0;
  int m_width = 0;
};

// The span layout by the name its users know it under.
using FloatingViewPosTP = RecordSpanLayout;

}  // namespace TrevoLib
