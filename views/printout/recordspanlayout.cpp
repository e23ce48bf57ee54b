/*
 * Turns record positions into pixels and back through a table that holds, for each record of the
 * span, the pixel where its gap begins. SetSpan stores the ends, sizes the table, caches lengths
 * and gaps and then fills in the offsets; FitToWidth picks the scale and fills the offsets again.
 * Table and caches are indexed from the start record, so they are rebuilt together when the span,
 * the data or the changed-units query is replaced. PositionToPixel and PixelToPosition are the two
 * directions, on which the snapping and record end methods build. An empty table stands for an
 * empty span.
 */
#include "views/printout/recordspanlayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "views/drawing/viewpos.h"

namespace TrevoLib {

namespace {

constexpr LONG kNoRecord = 0x7FFFFFFF;

// The result code is not needed: the set is cleared before the query, so data without the
// interface reads as unchanged.
bool DefaultChangedAt(IRecordData *data, DWORD record) {
  ZEL::Bitset set;
  ChangedChannelsAt(data, record, set);
  if (set.Fill()) return true;
  for (ULONG w = 0; w < set.WordCount(); ++w)
    if (set.Word(w)) return true;
  return false;
}

bool Empty(SegPos a, SegPos b) { return a.segment == kNoRecord || a == b; }

}  // namespace

HRESULT ChangedChannelsAt(IRecordData *data, DWORD record, ZEL::Bitset &set) {
  set = ZEL::Bitset();
  if (!data) return E_POINTER;
  CComPtr<ITrevoData2> blocks;
  if (FAILED(data->QueryInterface(IID_ITrevoData2, reinterpret_cast<void **>(&blocks))) || !blocks)
    return E_NOINTERFACE;
  // The changed-units query goes by block, so the record is first translated to its first block.
  DWORD block = 0;
  const HRESULT found = blocks->GetRecordFirstBlock(record, &block);
  if (FAILED(found)) return found;
  return blocks->QueryChangedUnitsMask(kRecordLengthKind, block, &set);
}

RecordSpanLayout::RecordSpanLayout(IRecordData *data, SegPos start, SegPos end, HDC dc)
    : m_data(data), m_changed(DefaultChangedAt) {
  if (m_data) m_data->AddRef();
  TrevoDraw::MeasureDC use(dc);
  // Truncated to whole units: 96 dpi gives 3, and so a narrow gap of 9; 600 dpi gives 23 and 69.
  const int mm = int(float(GetDeviceCaps(use, LOGPIXELSX)) / 25.4f);
  separatorWidth = separatorInsetLeft = separatorInsetRight = mm;
  narrowGap = 3 * mm;
  wideGap = TrevoDraw::WideGapOf(use);
  // Must come last, since laying out the span reads the gap widths set above.
  SetSpan(start, end);
}

RecordSpanLayout::~RecordSpanLayout() {
  if (m_data) m_data->Release();
}

void RecordSpanLayout::SetChangedQuery(ChangedAt query) {
  // An empty query brings the default back. The gaps are cached, so the span has to be laid out
  // again.
  m_changed = query ? std::move(query) : ChangedAt(DefaultChangedAt);
  SetSpan(m_start, m_end);
}

void RecordSpanLayout::SetRecordData(IRecordData *data) {
  // The new reference is taken before the old one is dropped, so passing the object already held
  // is harmless.
  if (data) data->AddRef();
  if (m_data) m_data->Release();
  m_data = data;
  SetSpan(m_start, m_end);
}

LONG RecordSpanLayout::RecordLength(LONG record) const {
  // Records outside the cached span are asked from the data; without data, or for a negative
  // record, the length is 0.
  const LONG i = record - m_start.segment;
  if (i >= 0 && size_t(i) < m_lengths.size()) return m_lengths[size_t(i)];
  LONG ticks = 0;
  if (m_data && record >= 0) m_data->GetRecordLength(kRecordLengthKind, DWORD(record), &ticks);
  return ticks;
}

int RecordSpanLayout::GapBefore(LONG record) const {
  // Only record 0 is without a gap. A span that starts at a later record still has that record's
  // gap in its table, and m_origin moves it left of x 0.
  if (record <= 0) return 0;
  const LONG i = record - m_start.segment;
  if (i >= 0 && size_t(i) < m_gaps.size()) return m_gaps[size_t(i)];
  return m_changed && m_changed(m_data, DWORD(record)) ? wideGap : narrowGap;
}

void RecordSpanLayout::CacheRecords() {
  m_lengths.clear();
  m_gaps.clear();
  if (m_offsets.empty()) return;
  const size_t n = m_offsets.size();
  // Filled in locals and moved in at the end: RecordLength and GapBefore answer from the members
  // as soon as an index fits, so half-filled members would yield zeros.
  std::vector<LONG> lengths(n);
  std::vector<int> gaps(n);
  for (size_t i = 0; i < n; ++i) {
    const LONG r = m_start.segment + LONG(i);
    lengths[i] = RecordLength(r);
    gaps[i] = GapBefore(r);
  }
  m_lengths = std::move(lengths);
  m_gaps = std::move(gaps);
}

void RecordSpanLayout::SetSpan(SegPos start, SegPos end) {
  // The old caches go first, because their indexes count from the old start record and would
  // answer for the wrong records.
  m_offsets.clear();
  m_lengths.clear();
  m_gaps.clear();
  if (start.segment == kNoRecord || end.segment == kNoRecord) {
    m_start.segment = m_end.segment = kNoRecord;
    return;
  }
  m_start = start;
  m_end = end;
  // An end before the start has no entries to lay out.
  if (Empty(start, end) || end.segment < start.segment || start.segment < 0) return;
  // The table's size tells CacheRecords how many records to read, and the offsets then need the
  // cached values, so this order matters.
  m_offsets.assign(size_t(end.segment - start.segment + 1), 0.0);
  CacheRecords();
  ComputeRecordOffsets();
}

void RecordSpanLayout::ComputeRecordOffsets() {
  if (m_offsets.empty()) return;
  double sum = 0;
  for (size_t i = 0; i < m_offsets.size(); ++i) {
    const LONG r = m_start.segment + LONG(i);
    // The entry is where the record's gap begins; its data follows GapBefore pixels later. Two
    // records of 100 ticks at 2 ticks per pixel have entries 0 and 50.
    m_offsets[i] = sum;
    sum += RecordLength(r) / m_ticksPerPixel + GapBefore(r);
  }
  // The table pixel of the start position; subtracting it puts m_start at x 0.
  m_origin = m_offsets[0] + GapBefore(m_start.segment) + m_start.tick / m_ticksPerPixel;
}

bool RecordSpanLayout::FitToWidth(int width) {
  m_width = width;
  if (m_offsets.empty()) return false;
  double ticks = 0;
  ULONGLONG gaps = 0;
  if (m_start.segment == m_end.segment) {
    ticks = double(m_end.tick) - m_start.tick;
  } else {
    ticks = double(RecordLength(m_start.segment)) - m_start.tick + m_end.tick;
    for (LONG r = m_start.segment + 1; r < m_end.segment; ++r) ticks += RecordLength(r);
    // The first record's gap lies left of x 0 and takes no width, so counting begins with the
    // second record.
    for (LONG r = m_start.segment + 1; r <= m_end.segment; ++r) gaps += ULONGLONG(GapBefore(r));
    gaps += 1;
  }
  if (ULONGLONG(DWORD(width)) <= gaps || !(ticks > 0)) return false;
  // Example: two whole records of 100 ticks, a gap of 9 and a width of 110 give 200 / (110 - 10) =
  // 2 ticks per pixel.
  m_ticksPerPixel = ticks / double(ULONGLONG(DWORD(width)) - gaps);
  ComputeRecordOffsets();
  // The width kept is where the end really falls: in the example 100 / 2 + 50 + 9 = 109, not 110.
  const double x = PositionToPixel(m_end);
  m_width = x < 0 || x > 2147483647.0 ? 0 : int(x);
  return true;
}

double RecordSpanLayout::TableEntry(LONG record) const {
  const LONG i = record - m_start.segment;
  return i >= 0 && size_t(i) < m_offsets.size() ? m_offsets[size_t(i)] : 0;
}

LONG RecordSpanLayout::SegmentCount() const {
  DWORD n = 0;
  if (m_data) m_data->GetNumRecords(kRecordLengthKind, &n);
  // Capped because segments are signed; a larger count would turn negative.
  return LONG(std::min<DWORD>(n, DWORD(LONG_MAX)));
}

TrevoDraw::SegmentInfo RecordSpanLayout::Segment(LONG record) const {
  TrevoDraw::SegmentInfo info;
  if (!m_data || record < 0) return info;
  info.length = RecordLength(record);
  info.record = record;
  info.startsRecord = true;
  // A wide gap is the sign of a units change. Were both gap widths equal, it would tell nothing,
  // so the flag stays false.
  info.hasChannels = record > 0 && GapBefore(record) == wideGap && wideGap != narrowGap;
  double seconds = 0;
  if (SUCCEEDED(m_data->GetTickInterval(kRecordLengthKind, DWORD(record), &seconds)))
    info.secondsPerTick = seconds;
  return info;
}

bool RecordSpanLayout::TimeOf(LONG record, TrevoDraw::SegmentTime &time) const {
  const LONG count = SegmentCount();
  if (!m_data || count == 0) return false;
  // Records outside the recording get the time of the nearest existing one.
  const DWORD r = DWORD(std::clamp<LONG>(record, 0, count - 1));
  RecordTimeInfo info{};
  RecordTimeInfo first{};
  if (FAILED(m_data->GetRecordTimeInfo(kRecordLengthKind, r, 0, &info))) return false;
  m_data->GetRecordTimeInfo(kRecordLengthKind, 0, 0, &first);
  auto base = [&](DWORD rec, const RecordTimeInfo &ti) {
    ZELData::RecordTimeBase b;
    LONGLONG ratio[2] = {0, 1};
    // A failed query or a zero denominator leaves the interval at its default.
    if (SUCCEEDED(m_data->GetTickIntervalRatio(kRecordLengthKind, rec, ratio)) && ratio[1] != 0) {
      b.interval[0] = ratio[0];
      b.interval[1] = ratio[1];
    }
    b.startTime = ti.startTime;
    b.offset = ti.startTimeSecond;
    b.preTrigger = ti.timeZeroTick;
    return b;
  };
  time.record = base(r, info);
  time.first = base(0, first);
  time.startInRecord = 0;
  time.secondsPerTick = info.tickInterval;
  return true;
}

double RecordSpanLayout::PositionToPixel(SegPos p) const {
  // Positions in records outside the span also give 0, the same value as the start, so callers
  // must check the record themselves.
  if (m_offsets.empty() || p.segment < m_start.segment || p.segment > m_end.segment) return 0;
  return p.tick / m_ticksPerPixel + TableEntry(p.segment) + GapBefore(p.segment) - m_origin;
}

TrevoDraw::PixelPlace RecordSpanLayout::PixelToPosition(double x) const {
  TrevoDraw::PixelPlace place;
  if (m_offsets.empty() || !std::isfinite(x)) return place;
  const double u = x + m_origin;
  size_t i = 0;
  if (u > m_offsets[0]) {
    // Finds the last record whose gap begins at or before u. The middle is rounded up, otherwise
    // lo = mid would not advance once two entries are left.
    size_t lo = 0, hi = m_offsets.size() - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (m_offsets[mid] <= u)
        lo = mid;
      else
        hi = mid - 1;
    }
    i = lo;
  }
  const LONG record = m_start.segment + LONG(i);
  // Negative inside the gap. With entries 0 and 50 and a gap of 9, x 55 gives -4: tick 0 of record
  // 1 with 4 pixels still to go.
  const double d = u - m_offsets[i] - GapBefore(record);
  const LONG length = RecordLength(record);
  // Rounded to the nearest tick and capped before the conversion, which would otherwise overflow
  // LONG.
  LONG tick = d > 0 ? LONG(std::min(d * m_ticksPerPixel + 0.5, 2147483647.0)) : 0;
  // A record without ticks answers tick 0, never -1.
  if (tick >= length) tick = std::max<LONG>(0, length - 1);
  place.position = SegPos{record, tick};
  place.gap = d > 0 ? 0 : -d;
  return place;
}

double RecordSpanLayout::XToPosition(double x, SegPos &position) const {
  const TrevoDraw::PixelPlace place = PixelToPosition(x);
  if (!place.position.Valid()) return 0;
  position = place.position;
  return place.gap;
}

SegPos RecordSpanLayout::SnapX(double &x) const {
  if (x <= 0) {
    x = 0;
    return m_start;
  }
  SegPos p = m_start;
  const double over = XToPosition(x, p);
  if (over > 0) {
    const LONG r = p.segment;
    // Close to the record, x moves right onto its first tick; farther away it moves left to the
    // previous record's last tick. With a gap of 9 from x 50, x 56 has 3 to go and becomes 59,
    // while x 51 has 8 to go and becomes 50. The limit is half a narrow gap for wide gaps too.
    if (over > narrowGap / 2 && r != 0) {
      p = SegPos{r - 1, RecordLength(r - 1) - 1};
      x -= GapBefore(r) - over;
    } else {
      x += over;
    }
  } else if (m_ticksPerPixel < 1.0) {
    // Ticks are more than a pixel apart here, so x is moved onto the tick found.
    x = PositionToPixel(p);
  }
  return p;
}

double RecordSpanLayout::RecordEndPixel(LONG record) const {
  if (m_offsets.empty()) return 0;
  // One past the last tick, cut back to the span's end when the record runs beyond it.
  SegPos p{record, RecordLength(record)};
  if (record > m_end.segment || (record == m_end.segment && p.tick > m_end.tick)) p = m_end;
  return PositionToPixel(p);
}

bool RecordSpanLayout::ToDataPosition(SegPos p, ULONGLONG &dataPosition) const {
  if (p.segment < 0 || p.segment == kNoRecord) return false;
  // Record 2, tick 5 becomes 0x0000000200000005. The DWORD cast keeps a negative tick from
  // spreading its sign into the record half.
  dataPosition = (ULONGLONG(DWORD(p.segment)) << 32) | DWORD(p.tick);
  return true;
}

}  // namespace TrevoLib
