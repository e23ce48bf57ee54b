/*
 * Two walkers turn repeat settings into a series of selections, one for each Step call, applied
 * through ApplyRange. RepeatSelectInterval works out an interval only when asked, starting where
 * the last one ended. MultiAddInterval lists time and page intervals in its constructor and hands
 * them out by index, while comment and marker intervals are searched for at each step from a
 * moving cursor. StepThrough sets the span: 0 the whole data, 1 one record, 2 the current
 * selection, which is cloned and put back when the walk runs out. Positions compare as plain
 * integers, record first, then tick.
 */
#include "analysis/selection/repeatwalkers.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/base/saturate.h"
#include "analysis/find/commentsearch.h"
#include "data/pages/pageinterfaces.h"
#include "framework/vekids.h"
#include "platform/kernel/systime.h"

using Trevo::PackPosition;
using Trevo::RecordHalf;
using Trevo::TickHalf;

namespace {

constexpr DWORD kFirstFlag = 0x80000000;
constexpr LONG kNoRecord = 0x7FFFFFFF;

bool Negative(DWORD state) { return LONG(state) < 0; }

// A null data object, a negative record and a failed call all read as length 0, so NextStep and
// ListTimes treat such a record as empty and move past it.
LONG LengthOf(IRecordData *data, LONG record) {
  LONG ticks = 0;
  if (!data || record < 0 || FAILED(data->GetRecordLength(0, DWORD(record), &ticks))) return 0;
  return ticks;
}

// Seconds per tick of the record; 0.001 when the data gives none that is usable.
double TickPeriod(IRecordData *data, DWORD kind, LONG record) {
  double T = 0;
  // !(T > 0) also rejects NaN, which T <= 0 would let through. Callers divide by the result, so it
  // must be positive and finite.
  if (!data || FAILED(data->GetTickInterval(kind, DWORD(record), &T)) || !(T > 0) ||
      !std::isfinite(T))
    T = 0.001;
  return T;
}

ULONGLONG EndOfData(IRecordData *data) {
  ULONGLONG end = 0;
  if (!data || FAILED(data->GetEndPosition(0, &end))) end = 0;
  return end;
}

bool SelectionRange(IAutoTrevoSelection *selection, ULONGLONG *from, ULONGLONG *to) {
  TickPosition a, b;
  if (!selection || selection->GetRange(&a, &b) != S_OK) return false;
  *from = PackPosition(a.block, a.offset);
  *to = PackPosition(b.block, b.offset);
  return true;
}

// The record that holds the selection's start, whole; the last record when the selection
// has no position.
void RecordOfSelection(IAutoTrevoSelection *selection, IRecordData *data, LONG records,
                       ULONGLONG *from, ULONGLONG *to) {
  ULONGLONG a = 0, b = 0;
  LONG record = records - 1;
  if (SelectionRange(selection, &a, &b) && RecordHalf(a) != kNoRecord &&
      RecordHalf(b) != kNoRecord)
    record = RecordHalf(a);
  if (record < 0) record = 0;
  *from = PackPosition(record, 0);
  *to = PackPosition(record, LengthOf(data, record));
}

CComPtr<IAutoTrevoSelection> CloneOf(IAutoTrevoSelection *selection) {
  CComPtr<IAutoTrevoSelection> copy;
  if (selection) selection->Clone(&copy.p);
  return copy;
}

}  // namespace

// ---- RepeatSelectInterval

RepeatSelectInterval::RepeatSelectInterval(IAutoTrevoDoc *document,
                                           const RepeatSelectData &settings)
    : RepeatSelect(document, DataSpaceId{settings.FindUsing == 3 ? VEKIds::DataSpacePages : VEKIds::DataSpaceRecords,
                                         0, 0}),
      RepeatSelectData(settings) {
  // For StepThrough 2 the span stays unset here: Step reads it on the first call, so the walk
  // follows the selection as it is when the walk begins, not when the object was built.
  if (StepThrough == 0) {
    m_spanStart = 0;
    m_spanEnd = EndOfData(m_recordData);
  } else if (StepThrough == 1 && m_recordCount > 0) {
    RecordOfSelection(m_selection, m_recordData, m_recordCount, &m_spanStart, &m_spanEnd);
  }
}

STDMETHODIMP RepeatSelectInterval::Test(DWORD state, VARIANT_BOOL *again) {
  return Step(Negative(state) ? kFirstFlag : 0, again);
}

HRESULT RepeatSelectInterval::Step(DWORD first, VARIANT_BOOL *found) {
  if (!found) return E_POINTER;
  *found = VARIANT_TRUE;
  if (Negative(first)) {
    m_restored = false;
    if (m_recordCount <= 0) {
      *found = VARIANT_FALSE;
      return S_OK;
    }
    if (StepThrough == 2) {
      if (!SelectionRange(m_selection, &m_spanStart, &m_spanEnd)) {
        *found = VARIANT_FALSE;
        return S_OK;
      }
      m_saved = CloneOf(m_selection);
    }
    // Setting end to the span's start primes the walk: copying end into start below makes the
    // first interval begin there, just as later ones begin at the previous end.
    start = {TickHalf(m_spanStart), RecordHalf(m_spanStart)};
    end = start;
  }
  start = end;
  *found = NextStep() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Rounds the period to the nearest tick: 0.25 s at 0.001 s per tick gives 250. NaN, infinity and
// anything that rounds below one tick become 1, so a step is never 0. The cap of 9.0e18 keeps the
// conversion under the largest LONGLONG, about 9.22e18.
LONGLONG RepeatSelectInterval::ComputeStepLength() {
  const double T = TickPeriod(m_recordData, 0, start.record);
  const double ticks = std::floor(SelectionPeriod.first / T + 0.5);
  m_stepLength = ticks >= 1 && std::isfinite(ticks) ? LONGLONG(std::min(ticks, 9.0e18)) : 1;
  return m_stepLength;
}

// Returns false in every case so that NextStep can end with it. m_restored keeps the saved
// selection from being applied again when Step is called after the end; a first call clears it.
bool RepeatSelectInterval::Stop() {
  if (StepThrough == 2 && m_saved && !m_restored && m_document) {
    m_restored = true;
    m_document->ApplySelectionMessageMarked(m_saved);
  }
  return false;
}

bool RepeatSelectInterval::NextStep() {
  const ULONGLONG from = PackPosition(start.record, start.tick);
  if (from >= m_spanEnd) return Stop();
  // The step is the period in the ticks of the record where this interval starts.
  LONGLONG remaining = ComputeStepLength();
  Position at = start;
  // Spends the step across record boundaries. From tick 900 of a 1000-tick record with a step of
  // 300, 100 ticks are taken there and 200 in the next record, ending at its tick 200. A step that
  // runs out exactly at a record's end stays there, because the first break comes before the move
  // to the next record.
  while (at.record < m_recordCount && remaining > 0) {
    const LONG length = LengthOf(m_recordData, at.record);
    const LONGLONG take = std::min<LONGLONG>(std::max(0, length - at.tick), remaining);
    at.tick += LONG(take);
    remaining -= take;
    if (remaining <= 0) break;
    if (at.record + 1 >= m_recordCount) break;
    at = {0, at.record + 1};
  }
  ULONGLONG to = PackPosition(at.record, at.tick);
  // With a span ending at tick 1000, a step of 300 from tick 900 is cut to 100 ticks and selected
  // only if AllowPartial is set. A step from 700 lands exactly on 1000 with nothing remaining, so
  // it counts as whole.
  if (to >= m_spanEnd) {
    // Shorter than a step when the advance was cut by the span's or the data's end.
    const bool shorter = to > m_spanEnd || remaining > 0;
    to = m_spanEnd;
    if (to <= from) return Stop();
    if (shorter && !AllowPartial) return Stop();
  }
  end = {TickHalf(to), RecordHalf(to)};
  ApplyRange(DataSpaceId{VEKIds::DataSpaceRecords, 0, 0}, 0);
  return true;
}

// ---- MultiAddInterval

MultiAddInterval::MultiAddInterval(IAutoTrevoDoc *document, const RepeatSelectData &settings,
                                   LONG limit)
    : RepeatSelect(document, DataSpaceId{settings.FindUsing == 3 ? VEKIds::DataSpacePages : VEKIds::DataSpaceRecords,
                                         0, 0}),
      RepeatSelectData(settings) {
  if (limit < 0) limit = 0;
  if (StepThrough == 0) {
    m_spanStart = 0;
    m_spanEnd = EndOfData(m_recordData);
  } else if (StepThrough == 1) {
    ULONGLONG a = 0, b = 0;
    const ULONGLONG dataEnd = EndOfData(m_recordData);
    if (!SelectionRange(m_selection, &a, &b) || RecordHalf(a) == kNoRecord ||
        RecordHalf(b) == kNoRecord)
      a = dataEnd;
    m_spanStart = PackPosition(RecordHalf(a), 0);
    m_spanEnd = PackPosition(RecordHalf(a), LengthOf(m_recordData, RecordHalf(a)));
  } else if (StepThrough == 2) {
    if (SelectionRange(m_selection, &m_spanStart, &m_spanEnd)) m_saved = CloneOf(m_selection);
  }
  m_cursor = m_spanStart;
  m_index = 0;
  // When StepThrough is 2, a failed range read leaves m_spanStart at kNoDataPosition, and a
  // selection whose record and tick are both 0x7FFFFFFF packs to the same value. Both cases stop
  // here with m_size 0.
  if (m_recordCount <= 0 || m_spanStart == Trevo::kNoDataPosition) return;
  // m_size bounds the steps only for time and page intervals. For comments and markers it is just
  // a count over the span, since Step searches afresh with channel and text settings that Count
  // does not pass on.
  switch (FindUsing) {
    case 0: m_size = ListTimes(limit); break;
    case 1: m_size = Count(false, limit); break;
    case 2: m_size = Count(true, limit); break;
    case 3: m_size = ListPages(limit); break;
    default: break;
  }
}

ULONGLONG MultiAddInterval::PageTag() {
  return ULONGLONG(VEKIds::SpaceE5FDDFDD_0()) | (ULONGLONG(1) << 32);
}

// Fills m_starts and m_ends record by record, starting the spacing anew in each record, so no
// interval crosses a record boundary. Period and duration are rounded up to whole ticks. Without
// EveryChecked the period equals the duration and the intervals lie end to end.
LONG MultiAddInterval::ListTimes(LONG limit) {
  constexpr double kLeast = 1e-6;
  double duration = SelectTime.time.seconds;
  double period = EveryChecked ? EveryTime.time.seconds : duration;
  if (!(duration > 0)) duration = kLeast;
  if (!(period > 0)) period = kLeast;
  const LONG first = RecordHalf(m_spanStart);
  const LONG last = std::min(RecordHalf(m_spanEnd), m_recordCount - 1);
  for (LONG r = first; r <= last; ++r) {
    const LONGLONG f = r == first ? TickHalf(m_spanStart) : 0;
    const LONGLONG h = r == RecordHalf(m_spanEnd) ? TickHalf(m_spanEnd) : LengthOf(m_recordData, r);
    if (h <= f) continue;
    const double T = TickPeriod(m_recordData, 0x80000000, r);
    const double P = std::ceil(period / T), D = std::ceil(duration / T);
    // Converting a non-finite or huge double to LONGLONG is undefined, so a record with such tick
    // counts is skipped before the casts below.
    if (!std::isfinite(P) || !std::isfinite(D) || P > 4.0e9 || D > 4.0e9) continue;
    const double W = double(h - f) * T;
    double n = AllowPartial ? std::ceil(W / (P * T)) : std::floor(W / (P * T));
    // A last interval may fit although its full period does not. For 10 s with a 3 s period and a
    // 0.5 s duration, floor gives 3 and 1 s is left over, so n becomes 4, with starts at 0, 3, 6
    // and 9 s.
    if (!AllowPartial && EveryChecked && W - n * P * T - D * T > kLeast) n += 1;
    const LONGLONG step = LONGLONG(P), length = LONGLONG(D);
    // The list stops once it holds more than the limit, as the counts do.
    const LONGLONG room = LONGLONG(limit) + 1 - LONGLONG(m_starts.size());
    const LONGLONG count = std::min<LONGLONG>(qv::SaturatingCast<LONGLONG>(n, 0), room);
    if (count <= 0) break;
    m_starts.reserve(m_starts.size() + size_t(count));
    m_ends.reserve(m_ends.size() + size_t(count));
    const ULONGLONG high = ULONGLONG(DWORD(r)) << 32;
    LONGLONG at = f;
    for (LONGLONG k = 0; k < count && at <= h; ++k, at += step) {
      m_starts.push_back(high | DWORD(at));
      m_ends.push_back(high | DWORD(std::min(h, at + length)));
    }
    if (LONGLONG(m_starts.size()) > limit) break;
  }
  return LONG(m_starts.size());
}

// Counts one search at a time and stops at limit + 1, which tells the caller that there are more
// than limit. Once kCountBudgetMs has passed it returns limit itself, whatever was counted so far.
// The DWORD subtraction stays right when GetTickCount wraps round to 0.
LONG MultiAddInterval::Count(bool markers, LONG limit) {
  CComPtr<IRecordData> data;
  if (markers)
    data = m_recordData;
  else
    GetSelectionRecordData(&data.p);
  if (!data) return 0;
  const DWORD began = GetTickCount();
  LONG count = 0;
  ULONGLONG from = m_spanStart;
  while (count <= limit) {
    if (DWORD(GetTickCount() - began) > Trevo::kCountBudgetMs) return limit;
    ULONGLONG found = 0;
    const HRESULT hr =
        markers ? Trevo::SearchCommentsOrMarkers(data, Trevo::kEventMarkerMask, -2, 0, from,
                                                 m_spanEnd, &found, std::u16string())
                : Trevo::SearchCommentsOrMarkers(data, 0, -2, 0, from, m_spanEnd, &found,
                                                 std::u16string());
    if (hr != S_OK) break;
    ++count;
    const ULONGLONG next = PastPosition(found, data);
    if (next <= from) break;
    from = next;
  }
  return count;
}

// Builds one interval per page around its trigger tick g, from B seconds before to A seconds
// after. Each entry also gets its own data space, and Step reads the three vectors with one index,
// so they must grow together.
LONG MultiAddInterval::ListPages(LONG limit) {
  IZELPageData *pages = static_cast<IZELPageData *>(m_pageData.p);
  if (!pages) return 0;
  const LONG first = RecordHalf(m_spanStart);
  const LONG last = std::min(RecordHalf(m_spanEnd), m_recordCount - 1);
  if (last < first) return 0;
  auto wholePage = [](LONG page) { return 0xFFFFFFFF00000000ull | DWORD(page); };
  auto trigger = [&](LONG page, LONG *g, double *T) {
    ULONGLONG position = 0;
    double period = 0;
    pages->GetTriggerPosition(wholePage(page), &position, &period);
    *g = LONG(DWORD(position));
    *T = period > 0 && std::isfinite(period) ? period : 0.001;
  };
  auto times = [&](LONG page, double *before, double *after) {
    LONG extra = 0;
    *before = 0;
    *after = 0;
    pages->GetPrePostTimes(0xC0000000, wholePage(page), before, after, &extra);
  };
  double pageFrom = VimbeFrom.time.seconds, pageTo = VimbeTo.time.seconds;
  if (VimbeSelect == 1) {
    // The current selection's part of its page.
    LONG page = 0;
    ULONGLONG a = 0, b = 0;
    DataSpaceId space;
    if (m_selection) m_selection->GetDataSpace(&space);
    const bool inRecords = space.id == VEKIds::DataSpaceRecords && space.word == 0;
    if (inRecords && SelectionRange(m_selection, &a, &b) && RecordHalf(a) != kNoRecord) {
      ULONGLONG id = 0;
      if (SUCCEEDED(pages->FindPage(a, b, &id))) page = LONG(DWORD(id));
    }
    LONG g = 0;
    double T = 0.001, before = 0, after = 0;
    trigger(page, &g, &T);
    times(page, &before, &after);
    // The selection's ends become seconds before and after the trigger, so that the same part can
    // be cut from other pages. With the trigger at tick 200, T 0.001 and a selection from 150 to
    // 300, this gives 0.05 s before and 0.1 s after, if the page reaches that far.
    pageFrom = std::min(double(g - TickHalf(a)) * T, before);
    pageTo = std::min(double(TickHalf(b) - g) * T, after);
  }
  for (LONG p = first; p <= last && LONG(m_starts.size()) < limit; ++p) {
    LONG g = 0;
    double T = 0.001, B = 0, A = 0;
    trigger(p, &g, &T);
    times(p, &B, &A);
    // A NaN time reads as none.
    const LONG pageFirst = g - qv::SaturatingRound<LONG>(B / T, 0);
    if (VimbeSelect == 1 || VimbeSelect == 2) {
      B = std::min(B, pageFrom);
      A = std::min(A, pageTo);
    }
    LONG from = g - qv::SaturatingRound<LONG>(B / T, 0);
    LONG to = g + qv::SaturatingRound<LONG>(A / T, 0);
    LONG parts = 0;
    SHORT several = 0;
    pages->GetNumSubPages(0, p, &parts, &several);
    // A page with one part is selected in its source record by record ticks; otherwise the ticks
    // count from pageFirst. With g 1000, T 0.001, B 0.2 and cuts of 0.05 and 0.1 s, pageFirst is
    // 800 and the range 950 to 1100, which becomes 150 to 300 in page space.
    if (parts == 1) {
      LONG record = 0;
      pages->GetSourceRecord(wholePage(p), &record);
      m_spaces.push_back(DataSpaceId{VEKIds::DataSpaceRecords, 0, 0});
      m_starts.push_back(PackPosition(record, from));
      m_ends.push_back(PackPosition(record, to));
    } else {
      m_spaces.push_back(DataSpaceId{VEKIds::DataSpacePages, 0, 0});
      m_starts.push_back(PackPosition(p, from - pageFirst));
      m_ends.push_back(PackPosition(p, to - pageFirst));
    }
  }
  return LONG(m_starts.size());
}

STDMETHODIMP MultiAddInterval::Test(DWORD state, VARIANT_BOOL *again) {
  return Step(Negative(state) ? kFirstFlag : 0, again);
}

HRESULT MultiAddInterval::Step(DWORD first, VARIANT_BOOL *found) {
  if (!found) return E_POINTER;
  *found = VARIANT_TRUE;
  if (Negative(first) && m_recordCount <= 0) {
    *found = VARIANT_FALSE;
    return S_OK;
  }
  bool applied = false;
  switch (FindUsing) {
    case 0:
    case 3:
      if (m_index < m_size && size_t(m_index) < m_starts.size()) {
        const size_t i = size_t(m_index++);
        if (FindUsing == 3)
          Apply(m_starts[i], m_ends[i], m_spaces[i], PageTag());
        else
          Apply(m_starts[i], m_ends[i], DataSpaceId{VEKIds::DataSpaceRecords, 0, 0}, 0);
        applied = true;
      }
      break;
    case 1: applied = CommentStep(); break;
    case 2: applied = MarkerStep(); break;
    default: break;
  }
  if (!applied) {
    Finish();
    *found = VARIANT_FALSE;
  }
  return S_OK;
}

bool MultiAddInterval::Finish() {
  if (StepThrough == 2 && m_saved && !m_restored && m_document) {
    m_restored = true;
    m_document->ApplySelectionMessageMarked(m_saved);
  }
  return false;
}

void MultiAddInterval::Apply(ULONGLONG from, ULONGLONG to, const DataSpaceId &space,
                             ULONGLONG tag) {
  start = {TickHalf(from), RecordHalf(from)};
  end = {TickHalf(to), RecordHalf(to)};
  ApplyRange(space, tag);
}

// One tick past the position; at a record's end, tick 0 of the next record when there is one.
ULONGLONG MultiAddInterval::PastPosition(ULONGLONG at, IRecordData *data) const {
  // In a 1000-tick record, tick 999 leads to 1000, and tick 1000 to tick 0 of the next record. At
  // the last record's end it still adds one, so that the cursor leaves the hit behind.
  const LONG record = RecordHalf(at), tick = TickHalf(at);
  if (tick < LengthOf(data, record)) return at + 1;
  if (record + 1 < m_recordCount) return PackPosition(record + 1, 0);
  return at + 1;
}

// Moves m_cursor past the comment before deciding on an interval, so a comment that gives none is
// passed over and not found again. For a pair the cursor stays just after the opening comment, so
// the closing one can open the next interval. A pair split across two records is skipped.
bool MultiAddInterval::CommentStep() {
  CComPtr<IRecordData> data;
  if (m_document) m_document->GetSelectionRecordData(&data.p, 0);
  if (!data) return false;
  while (m_cursor <= m_spanEnd) {
    ULONGLONG c = 0;
    if (Trevo::FindCommentFrom(data, CommentChannel, 0, m_cursor, m_spanEnd, &c, CommentText) !=
        S_OK)
      return false;
    m_cursor = PastPosition(c, data);
    ULONGLONG from = c, to = c;
    if (CommentSelect == 0) {
    } else if (CommentSelect == 1) {
      IntervalAround(CommentPlacement == 2 ? m_cursor : c, CommentForTime.time.seconds,
                     CommentPlacement, &from, &to);
    } else if (CommentSelect == 2) {
      ULONGLONG closing = 0;
      if (Trevo::FindCommentFrom(data, CommentChannel, 0, m_cursor, m_spanEnd, &closing,
                                 NextCommentText) != S_OK ||
          RecordHalf(closing) != RecordHalf(c))
        continue;
      to = closing;
    } else {
      continue;
    }
    Apply(from, to, DataSpaceId{VEKIds::DataSpaceRecords, 0, 0}, 0);
    return true;
  }
  return false;
}

// With MarkerSelect 2, markers at 100, 200 and 300 give 100 to 200, then 200 to 300, as the cursor
// passes only the first marker of a pair. Unlike comments, the two may lie in different records.
bool MultiAddInterval::MarkerStep() {
  if (!m_recordData) return false;
  for (;;) {
    ULONGLONG m = 0;
    if (Trevo::SearchCommentsOrMarkers(m_recordData, Trevo::kEventMarkerMask, MarkerChannel, 0,
                                       m_cursor, m_spanEnd, &m, std::u16string()) != S_OK)
      return false;
    m_cursor = PastPosition(m, m_recordData);
    ULONGLONG from = m, to = m;
    if (MarkerSelect == 0) {
    } else if (MarkerSelect == 1) {
      IntervalAround(MarkerPlacement == 2 ? m_cursor : m, MarkerForTime.time.seconds,
                     MarkerPlacement, &from, &to);
    } else if (MarkerSelect == 2) {
      ULONGLONG next = 0;
      if (Trevo::SearchCommentsOrMarkers(m_recordData, Trevo::kEventMarkerMask, MarkerChannel, 0,
                                         m_cursor, m_spanEnd, &next, std::u16string()) != S_OK)
        continue;
      to = next;
    } else {
      continue;
    }
    Apply(from, to, DataSpaceId{VEKIds::DataSpaceRecords, 0, 0}, 0);
    return true;
  }
}

// Converts the duration to N ticks, rounded up, and clips the result at tick 0 and at the record's
// length L. Around tick 1000 with N 5, the floor and ceil of 2.5 give 998 to 1003, so the two
// sides still add up to 5 ticks.
void MultiAddInterval::IntervalAround(ULONGLONG anchor, double duration, LONG direction,
                                      ULONGLONG *from, ULONGLONG *to) {
  *from = *to = Trevo::kNoDataPosition;
  const LONG record = RecordHalf(anchor);
  const double tick = TickHalf(anchor);
  const double T = TickPeriod(m_recordData, 0, record);
  double d = std::isfinite(duration) ? duration : 0;
  if (d != 0) d = std::ceil(d / T) * T;
  const double N = std::ceil(d / T);
  CComPtr<IRecordData> selectionData;
  GetSelectionRecordData(&selectionData.p);
  const double L = LengthOf(selectionData ? selectionData.p : m_recordData.p, record);
  switch (direction) {
    case 0:
      *from = anchor;
      *to = PackPosition(record, qv::SaturatingCast<LONG>(std::min(L, tick + N) + 0.5, LONG(tick)));
      break;
    case 1:
      *from = PackPosition(
          record, qv::SaturatingCast<LONG>(std::max(0.0, tick - std::floor(N / 2)) + 0.5, LONG(tick)));
      *to = PackPosition(
          record, qv::SaturatingCast<LONG>(std::min(L, tick + std::ceil(N / 2)) + 0.5, LONG(tick)));
      break;
    case 2:
      *from = PackPosition(record, qv::SaturatingCast<LONG>(std::max(0.0, tick - N) + 0.5, LONG(tick)));
      *to = anchor;
      break;
    default: break;
  }
}
