/*
 * Lays a range of recording blocks out along x and converts between pixels and block positions.
 * SetRange, SetTicksPerPixel and FitToWidth change the range or the scale, and Layout then
 * rebuilds m_table, the pixel sum before each segment's gap, and m_origin, which puts the start at
 * x = 0. XOf and PixelToPosition read these two in opposite directions, so both must match the
 * current scale. Block facts are fetched from the data under its lock on each query and copied out
 * before the unlock.
 */
#include "views/drawing/viewpos.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/base/saturate.h"
#include "controls/scales/scale.h"
#include "data/recording/trevomemdata.h"
#include "platform/win/paint.h"

namespace TrevoDraw {

namespace {

// The negated comparison also sends NaN to 0, so the cast sees only values an int can hold.
int ClampWidth(double x) { return x < 0 || !(x <= 2147483647.0) ? 0 : int(x); }

}  // namespace

// m_screen is declared before m_dc and so is initialised first; m_dc reads it, so the members must
// keep that order.
MeasureDC::MeasureDC(HDC dc) : m_screen(dc ? nullptr : GetDC(nullptr)), m_dc(dc ? dc : m_screen) {}

MeasureDC::~MeasureDC() {
  if (m_screen) ReleaseDC(nullptr, m_screen);
}

int WideGapOf(HDC dc) {
  TrevoScale scale;
  if (!scale.vertical) return 0;
  scale.CreateFonts(dc);
  return TextExtent(dc, scale.GetFont(Scale::kNormalFont), u"0000000000").cx +
         scale.majorTickLength + 4;
}

int DeviceMillimetre(HDC dc) {
  MeasureDC use(dc);
  return int(GetDeviceCaps(use, LOGPIXELSX) / 25.4);
}

FloatingViewPos::FloatingViewPos(ZELData::TrevoMemData *data, HDC dc) : m_data(data) {
  MeasureDC use(dc);
  const int mm = DeviceMillimetre(use);
  boundaryLineWidth = mm;
  narrowInset = mm;
  wideInset = mm;
  narrowGap = 3 * mm;
  wideGap = WideGapOf(use);
  // Start and end are equal here, so this leaves the table empty and needs no blocks.
  SetRange(m_start, m_end, false);
}

LONG FloatingViewPos::SegmentCount() const { return m_data ? LONG(m_data->BlockCount()) : 0; }

SegmentInfo FloatingViewPos::Segment(LONG segment) const {
  SegmentInfo info;
  if (!m_data || segment < 0) return info;
  m_data->LockRecords();
  // An index without a block leaves info at its defaults, so callers get a usable answer instead
  // of an error.
  if (const ZELData::AllChan *b = m_data->BlockAt(DWORD(segment))) {
    info.length = LONG(b->length);
    info.record = b->recordIndex;
    info.startsRecord = (b->flags & ZELData::kBlockStartsRecord) != 0;
    // A nonzero fill word already counts as having channels; the words are scanned only when it is
    // zero.
    bool any = b->channels.Fill() != 0;
    for (ULONG w = 0; !any && w < b->channels.WordCount(); ++w) any = b->channels.Word(w) != 0;
    info.hasChannels = any;
    if (b->rate.denominator() != 0)
      info.secondsPerTick = double(b->rate.numerator()) / double(b->rate.denominator());
  }
  m_data->UnlockRecords();
  return info;
}

int FloatingViewPos::GapBefore(LONG segment) const {
  const SegmentInfo s = Segment(segment);
  // Blocks that continue a record, and the first record, get no gap.
  if (!s.startsRecord || s.record <= 0) return 0;
  return s.hasChannels ? wideGap : narrowGap;
}

bool FloatingViewPos::TimeOf(LONG segment, SegmentTime &time) const {
  if (!m_data) return false;
  m_data->LockRecords();
  const DWORD count = m_data->BlockCount();
  // The segment is clamped to the existing blocks, so this fails only when there is no data or no
  // block. Block 0 can be read below because b is set only for a nonzero count.
  const ZELData::AllChan *b =
      count == 0 ? nullptr
                 : m_data->BlockAt(std::min<DWORD>(DWORD(std::max<LONG>(segment, 0)), count - 1));
  if (b) {
    time.record = ZELData::TimeBaseOf(*b);
    time.first = ZELData::TimeBaseOf(*m_data->BlockAt(0));
    time.startInRecord = b->startTickInRecord;
    time.secondsPerTick = time.record.interval[1] != 0
                              ? double(time.record.interval[0]) / double(time.record.interval[1])
                              : 0;
  }
  m_data->UnlockRecords();
  return b != nullptr;
}

double FloatingViewPos::TableEntry(LONG segment) const {
  // The table starts at the range's first segment, so segment 5 of a range from 3 is entry 2.
  const LONG i = segment - m_start.segment;
  return i >= 0 && size_t(i) < m_table.size() ? m_table[size_t(i)] : 0;
}

HRESULT FloatingViewPos::SetRange(SegPos start, SegPos end, bool fit) {
  if (!start.Valid() || !end.Valid()) {
    // An equal start and end skips the bounds test, so an empty range is accepted even without
    // data.
    start = end = SegPos{};
  } else if (!(start == end) && (end.segment < start.segment || end.segment >= SegmentCount() ||
                                 (end.segment == start.segment && end.tick < start.tick))) {
    return E_INVALIDARG;
  }
  m_start = start;
  m_end = end;
  m_table.clear();
  if (start == end) return S_OK;
  // The table gets its size before the fit, because FitToWidth refuses an empty table and Layout
  // fills only the entries present.
  m_table.assign(size_t(end.segment - start.segment + 1), 0.0);
  if (fit)
    FitToWidth(m_width);
  else
    Layout();
  return S_OK;
}

void FloatingViewPos::Layout() {
  double sum = 0;
  for (size_t i = 0; i < m_table.size(); ++i) {
    const LONG seg = m_start.segment + LONG(i);
    // The sum is stored before the segment's own gap is added, so readers add GapBefore
    // themselves.
    m_table[i] = sum;
    sum += Segment(seg).length / m_ticksPerPixel + GapBefore(seg);
  }
  // With start tick 100, 10 ticks per pixel and a gap of 9, the origin is 19 and XOf(start) is 0 +
  // 9 + 10 - 19 = 0.
  m_origin = m_table.empty()
                 ? 0
                 : m_table[0] + GapBefore(m_start.segment) + m_start.tick / m_ticksPerPixel;
}

HRESULT FloatingViewPos::SetTicksPerPixel(double ticksPerPixel) {
  if (!(ticksPerPixel > 0) || !std::isfinite(ticksPerPixel)) return E_INVALIDARG;
  m_ticksPerPixel = ticksPerPixel;
  Layout();
  m_width = GetWidth();
  return S_OK;
}

HRESULT FloatingViewPos::FitToWidth(int width) {
  // The width is kept even when the fit fails, so that a later SetRange with fit can use it.
  m_width = width;
  if (width <= 0 || m_table.empty()) return E_FAIL;
  double ticks = double(m_end.tick) - m_start.tick;
  double fixed = 0;
  if (m_start.segment != m_end.segment) {
    ticks += Segment(m_start.segment).length;
    // The start segment's gap is left out because the origin hides it. For 1000 ticks, a gap of 9,
    // 500 more ticks and width 160, fixed is 10 and the scale 1500 / 150 = 10; the end then lands
    // at 100 + 9 + 50 = 159.
    fixed = GapBefore(m_end.segment) + 1;
    for (LONG s = m_start.segment + 1; s < m_end.segment; ++s) {
      ticks += Segment(s).length;
      fixed += GapBefore(s);
    }
  }
  // A fit to no ticks would give no scaling at all.
  if (fixed >= width || !(ticks > 0)) return E_FAIL;
  m_ticksPerPixel = ticks / (width - fixed);
  Layout();
  m_width = GetWidth();
  return S_OK;
}

double FloatingViewPos::XOf(SegPos p) const {
  // Makes no range check: a segment outside the table would count as entry 0. PositionToPixel
  // tests the range first, and SnapPixel passes only positions found through the table.
  return TableEntry(p.segment) + GapBefore(p.segment) + p.tick / m_ticksPerPixel - m_origin;
}

double FloatingViewPos::PositionToPixel(SegPos p) const {
  if (m_table.empty() || p.segment < m_start.segment || p.segment > m_end.segment) return 0;
  return XOf(p);
}

int FloatingViewPos::GetWidth() const { return m_table.empty() ? 0 : ClampWidth(XOf(m_end)); }

PixelPlace FloatingViewPos::PixelToPosition(double x) const {
  PixelPlace place;
  if (m_table.empty() || !std::isfinite(x)) return place;
  const double u = x + m_origin;
  // The last entry not above u; u at or below the first takes entry 0.
  size_t entry = size_t(std::upper_bound(m_table.begin(), m_table.end(), u) - m_table.begin());
  // Where segments share an entry, such as an empty one followed by no gap, the last of them is
  // taken.
  entry = entry == 0 ? 0 : entry - 1;
  const LONG seg = m_start.segment + LONG(entry);
  if (seg >= SegmentCount()) return place;
  const double d = u - m_table[entry] - GapBefore(seg);
  // d is the distance past the gap. The limit is applied before the cast because a far x would
  // overflow a LONG.
  LONG tick = d > 0 ? LONG(std::min(d * m_ticksPerPixel + 0.5, 2147483647.0)) : 0;
  // A segment without ticks still answers tick 0.
  tick = std::max<LONG>(0, std::min(tick, Segment(seg).length - 1));
  place.position = SegPos{seg, tick};
  place.gap = d <= 0 ? -d : 0;
  return place;
}

SegPos FloatingViewPos::SnapPixel(int &x) const {
  if (x <= 0) {
    x = 0;
    return m_start;
  }
  const PixelPlace place = PixelToPosition(x);
  SegPos p = place.position;
  if (!p.Valid()) return p;
  if (place.gap > 0) {
    const int gap = GapBefore(p.segment);
    // place.gap is the distance left to the data. With a narrow gap of 9, 4 pixels or fewer move x
    // forward; at 6 left, x goes back 3 to where the gap begins. The first segment of the range
    // has nothing to go back to and always moves forward.
    if (place.gap <= narrowGap / 2 || p.segment <= m_start.segment) {
      x = qv::SaturatingCast<int>(std::round(x + place.gap), 0);
    } else {
      p = SegPos{p.segment - 1, std::max<LONG>(0, Segment(p.segment - 1).length - 1)};
      x = qv::SaturatingCast<int>(std::round(x - (gap - place.gap)), 0);
    }
  } else if (m_ticksPerPixel < 1) {
    // Below one tick per pixel a tick spans several pixels, so x moves to the tick's own.
    x = qv::SaturatingCast<int>(std::round(XOf(p)), 0);
  }
  return p;
}

double FloatingViewPos::RecordEndPixel(LONG segment) const {
  if (m_table.empty()) return 0;
  const LONG count = SegmentCount();
  LONG last = segment;
  while (last + 1 < count && !Segment(last + 1).startsRecord) ++last;
  // The end is one past the record's last tick, cut to the end of the range if that comes first.
  SegPos end{last, Segment(last).length};
  if (last > m_end.segment || (last == m_end.segment && end.tick > m_end.tick)) end = m_end;
  return PositionToPixel(end);
}

bool FloatingViewPos::ToDataPosition(SegPos p, ULONGLONG &dataPosition) const {
  return m_data && SUCCEEDED(static_cast<ITrevoData2 *>(m_data)->BlockPositionToDataPosition(
                       PackSegPos(p), &dataPosition));
}

SegPos FloatingViewPos::FromDataPosition(ULONGLONG dataPosition) const {
  ULONGLONG block = 0;
  if (!m_data ||
      FAILED(static_cast<ITrevoData2 *>(m_data)->DataPositionToBlockPosition(dataPosition, &block)))
    return {};
  // Failure above returns the same default position that SetRange stores for an invalid range.
  return UnpackSegPos(block);
}

LONG FloatingViewPos::FirstSegmentOfRecord(DWORD record) const {
  DWORD block = 0;
  if (m_data) static_cast<ITrevoData2 *>(m_data)->GetRecordFirstBlock(record, &block);
  return LONG(block);
}

}  // namespace TrevoDraw
