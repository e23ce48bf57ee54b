/*
 * Lines traces up at their triggers on one time axis and finds the record and tick under a column.
 * m_set turns a display index into a page id and SourceOfId turns that into a record; the id's
 * trigger and extent, asked of the page data, then link ticks, seconds and columns. Many record
 * methods pass their calls on to that record, with the record number exchanged. Changes to the
 * shown traces or the scale mark the extent stale and it is recomputed at the next use, so code
 * that reads it must call EnsureExtent first.
 */
#include "data/pages/tracepixmap.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "data/enums/polyline.h"
#include "data/enums/rateenums.h"
#include "data/pages/columnrange.h"
#include "data/pages/pagechannel.h"
#include "data/pages/pagedatabase.h"
#include "data/pages/pageenums.h"
#include "data/pages/pagefill.h"
#include "framework/vekids.h"
#include "utility/arrays/bitset.h"
#include "platform/base/saturate.h"

namespace VimbeData {

namespace {

// Either of these two bits in a kind makes SourceOfId take sub-page 0 in place of a page that has
// two or more sub-pages. The same bits are handed to the page data as flags when an extent is
// asked for.
constexpr DWORD kFirstSubPageKinds = 0xC0000000u;
// As a record number this names the continuous data and not a display index. It is one below
// kCurrentTraceIndex and has to be tested before the number reaches SourceOf, which would look it
// up among the shown traces.
constexpr LONG kSampledRecord = 0x7FFFFFFE;
// This bit is not kept in m_flags. Nop2 adds it from the set's own changed state, and SetFlags
// strips it after using it as a command to clear that state.
constexpr DWORD kSetChanged = 0x80000000u;

// A sub-page id has both halves at zero or above. kNoTrace, being all ones, also counts as a page
// here, so callers rule it out beforehand.
bool IsPageId(TraceId id) { return PageOf(id) < 0 || SubPageOf(id) < 0; }
LONG RecordHalf(ULONGLONG position) { return LONG(DWORD(position >> 32)); }
LONG TickHalf(ULONGLONG position) { return LONG(DWORD(position)); }
// The tick goes through DWORD so that a negative one does not extend its sign into the record
// half: Pack(3, -1) is 0x00000003FFFFFFFF, and TickHalf gives -1 back.
ULONGLONG Pack(LONG record, LONG tick) { return ULONGLONG(DWORD(record)) << 32 | DWORD(tick); }
// The result is a NaN with a fixed bit pattern, which bit_cast keeps. It compares unequal to
// everything, itself included, so a receiver has to test it with isnan or by its bits.
double FailedTime() { return std::bit_cast<double>(0x7FF8700000000000ull); }

// Lets methods treat an out parameter as optional: a null pointer is passed over.
template <class T>
void Put(T *out, T value) {
  if (out) *out = value;
}

// The new object is counted before the old one is released, so storing the object a slot already
// holds cannot destroy it in between. With a null value the slot is released and cleared.
template <class T>
void SetCounted(T *&slot, T *value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

}  // namespace

HRESULT PixMap::Make(IUnknown *data, IRecordDataPixMap **out) {
  if (!out) return E_POINTER;
  auto *map = new PixMap();
  // The result of Attach is not passed on. Data without IZELPageData still yields S_OK and a map,
  // whose methods then find no source for a trace.
  if (data) map->Attach(0, data);
  *out = static_cast<IRecordDataPixMap *>(map);
  return S_OK;
}

PixMap::PixMap() : m_set(this) {}

PixMap::~PixMap() { Release3(); }

// Each slot is null afterwards, so the call can be repeated, as happens when Attach is followed by
// the destructor.
void PixMap::Release3() {
  SetCounted<IZELPageData>(m_pageData, nullptr);
  SetCounted<IRecordData>(m_pageRecords, nullptr);
  SetCounted<IRecordData>(m_continuous, nullptr);
}

STDMETHODIMP PixMap::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IRecordDataPixMap, IZELVimbeDataPixMap, IRecordData,
                                ICommentContainer, IZELSetVimbeTraces>(this, iid, out);
}

STDMETHODIMP_(ULONG) PixMap::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) PixMap::Release() { return m_refs.Release(this); }

// ---- Binding and the page data's answers

HRESULT PixMap::Attach(DWORD options, IUnknown *data) {
  // The old interfaces go first, because the queries below write straight into the three slots and
  // would otherwise drop counted pointers.
  Release3();
  if (data) {
    data->QueryInterface(__uuidof(IZELPageData), reinterpret_cast<void **>(&m_pageData));
    data->QueryInterface(__uuidof(IRecordData), reinterpret_cast<void **>(&m_pageRecords));
    if (m_pageData) m_pageData->GetSourceData(&m_continuous);
  }
  // Option bit 0x8000 keeps the shown traces across a change of data; without it the set starts
  // empty. Null data is a way to unbind: the map is fully detached even though the result is then
  // E_INVALIDARG.
  if (!(options & 0x8000)) m_set.Shown().Empty();
  Changed();
  return m_pageData ? S_OK : E_INVALIDARG;
}

LONG PixMap::NumPages() {
  DWORD n = 0;
  if (!m_pageRecords || FAILED(m_pageRecords->GetNumRecords(0, &n))) return 0;
  return LONG(n);
}

LONG PixMap::NumSubPages(LONG page) {
  LONG count = 0;
  SHORT several = 0;
  if (!m_pageData || FAILED(m_pageData->GetNumSubPages(0, page, &count, &several))) return 0;
  return count;
}

// S_OK from GetSourceRecord marks an averaged page, while S_FALSE means a stretch of the
// continuous data. The record is written in either case and is 0xFFFFFFFF when no page data is
// bound, so the returned bool does not tell whether it is usable.
bool PixMap::IsAveraged(TraceId id, DWORD *record) {
  LONG r = -1;
  const HRESULT hr = m_pageData ? m_pageData->GetSourceRecord(id, &r) : E_FAIL;
  if (record) *record = DWORD(r);
  return hr == S_OK;
}

LONG PixMap::PagifyKind() {
  LONG kind = 2;
  if (m_pageData) m_pageData->GetPagifyKind(&kind);
  return kind;
}

void PixMap::DataExtent(double *before, double *after) {
  *before = *after = 0.0;
  if (m_pageData) m_pageData->GetPrePostTimes(0, kNoTrace, before, after, nullptr);
}

void PixMap::LargestExtent(double *before, double *after) {
  *before = *after = 0.0;
  if (m_pageData) m_pageData->GetPageExtents(before, after);
}

// Finds the record behind an id. S_FALSE from the page data means the continuous data with the
// record it gave, S_OK an averaged record among the page records, and a failure the page record
// numbered like the page itself. The data pointer is borrowed, not counted: it holds while the map
// stays bound, and a caller that hands it out must AddRef it.
bool PixMap::SourceOfId(DWORD kind, TraceId id, Source *source) {
  *source = Source{};
  if (id == kNoTrace || !m_pageData) return false;
  // With either kind bit, page 3 of four sub-pages becomes the id of sub-page 0 of page 3. With
  // kind 0 it stays the whole page. source->id carries the changed id, so a trigger asked with it
  // belongs to the same record.
  if ((kind & kFirstSubPageKinds) && IsPageId(id) && NumSubPages(PageOf(id)) >= 2)
    id = MakePageId(PageOf(id), 0);
  LONG record = -1;
  const HRESULT hr = m_pageData->GetSourceRecord(id, &record);
  source->id = id;
  if (hr == S_FALSE) {
    source->data = m_continuous;
    source->record = record;
  } else {
    source->data = m_pageRecords;
    source->record = hr == S_OK ? record : PageOf(id);
    source->averaged = hr == S_OK;
  }
  return source->data != nullptr;
}

// The current trace goes by two names, kCurrentTraceIndex and -2. With 2 neighbours before, 1
// after and stored trace 4 current, both give 2 + 1 + 4 = 7; without a current trace they give -1.
// Other indices pass through without a range check.
LONG PixMap::ResolveIndex(LONG index) const {
  if (index == kCurrentTraceIndex || index == -2) {
    const TracesInfosWithAv &s = m_set.Shown();
    return s.current >= 0 ? s.before + s.after + s.current : -1;
  }
  return index;
}

bool PixMap::SourceOf(DWORD kind, LONG index, Source *source) {
  return SourceOfId(kind, m_set.Shown().IdAt(ResolveIndex(index)), source);
}

// The low half of the position is the whole tick and the high half holds the bits of a float, the
// fraction of a tick. Tick 1000 with fraction 0.25 puts the trigger at 1000.25. The test !(p >
// 0.0) also turns away a NaN period, and on failure the outputs stay as the caller set them.
bool PixMap::Trigger(TraceId id, LONG *tick, double *fraction, double *period) {
  ULONGLONG position = 0;
  double p = 0.0;
  if (!m_pageData || FAILED(m_pageData->GetTriggerPosition(id, &position, &p)) || !(p > 0.0))
    return false;
  Put(tick, LONG(DWORD(position)));
  Put(fraction, double(std::bit_cast<float>(DWORD(position >> 32))));
  Put(period, p);
  return true;
}

// Gives the seconds before and after the trigger in a form that can be calculated with: a failure
// gives 0 for both, and an infinite or NaN side becomes 0, since callers divide by the period and
// cast the result to LONG.
void PixMap::Extent(DWORD flags, TraceId id, double *before, double *after) {
  *before = *after = 0.0;
  if (m_pageData && FAILED(m_pageData->GetPrePostTimes(flags, id, before, after, nullptr)))
    *before = *after = 0.0;
  if (!std::isfinite(*before)) *before = 0.0;
  if (!std::isfinite(*after)) *after = 0.0;
}

// Two marks call for a recompute, the map's own and the set's. The follow mode lives in the map
// and is handed to the set just before, so that the recompute uses its present value.
void PixMap::EnsureExtent() {
  if (m_stale || m_set.ExtentStale()) {
    m_set.SetFollowLatest(m_followLatest);
    m_set.RecomputeExtent();
    m_stale = false;
  }
}

double PixMap::SecondsBefore() {
  EnsureExtent();
  return m_set.SecondsBefore();
}

double PixMap::SecondsAfter() {
  EnsureExtent();
  return m_set.SecondsAfter();
}

void PixMap::Changed() {
  m_set.Touch();
  m_stale = true;
}

// A partial column is dropped on the left and kept on the right. With 0.25 s before, 1.01 s after
// and 0.1 s per column the result is 2 + 11 = 13. The 1e-8 absorbs division error: 0.3 / 0.1 comes
// out just below 3 and would otherwise lose a column. An unset scale gives 0.
LONG PixMap::ColumnsOf(double before, double after) const {
  if (!(m_spc > 0.0)) return 0;
  return LONG(std::floor(before / m_spc + 1e-8) + std::ceil(after / m_spc - 1e-8));
}

// The trigger of each trace lies SecondsBefore from the left end, so a column's time less that,
// divided by the period, is its distance from the trigger in ticks. With the trigger at tick 1000,
// 1 ms ticks, 0.5 s before and 0.01 s per column, column 60 is 0.1 s after the trigger, tick 1100.
// A column outside the data still succeeds: it yields the nearest end and sets *clamped. The tick
// keeps its fraction.
bool PixMap::ColumnToTick(DWORD kind, LONG index, double column, Source *source, double *tick,
                          bool *clamped) {
  *clamped = false;
  // The first lookup uses kind 0 so that the id stays the page's own, which the sub-page test
  // below needs.
  if (!SourceOf(0, index, source) || !(m_spc > 0.0)) return false;
  TraceId id = source->id;
  // A page of several sub-pages taken as its first sub-page: the tick is one of that
  // sub-page's record, with the page's trigger at the same column as every other trigger.
  if (kind >= 0x40000000u && IsPageId(id) && NumSubPages(PageOf(id)) >= 2) {
    if (!SourceOf(kind, index, source)) return false;
    id = source->id;
  }
  LONG t = 0;
  double f = 0.0, p = 0.0, b = 0.0, a = 0.0;
  if (!Trigger(id, &t, &f, &p)) return false;
  Extent(kFirstSubPageKinds, id, &b, &a);
  double k = t + f + (column * m_spc - SecondsBefore()) / p;
  if (k < 0.0) {
    k = 0.0;
    *clamped = true;
  }
  // The last tick is the extent's first tick plus its length less one. With trigger 1000, 0.5 s
  // before, 1.5 s after and 1 ms ticks this is 1000 - 500 + 2000 - 1 = 2499. A length of 0 means
  // that no extent is known, and then no upper limit applies.
  const double length = std::floor((b + a) / p + 0.5);
  const double last = t - std::floor(b / p + 0.5) + length - 1.0;
  if (length > 0.0 && k > last) {
    k = last;
    *clamped = true;
  }
  *tick = k;
  return true;
}

// ---- IRecordDataPixMap

STDMETHODIMP PixMap::SetLayoutMode(LONG mode) {
  m_mode = mode;
  Changed();
  return S_OK;
}
STDMETHODIMP PixMap::SetEndPosition(DWORD, ULONGLONG) {
  m_stale = true;
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::Reserved0() { return E_NOTIMPL; }
STDMETHODIMP PixMap::SetGap(LONG, LONG) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetGap(LONG, LONG *pixels) {
  Put<LONG>(pixels, 0);
  return S_OK;
}
STDMETHODIMP PixMap::SetTicksPerPixel(const LONGLONG[2]) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetTicksPerPixel(LONGLONG[2]) { return E_NOTIMPL; }
STDMETHODIMP PixMap::FitTicksPerPixel(LONG, ULONGLONG, ULONGLONG) { return E_NOTIMPL; }
STDMETHODIMP PixMap::SetData(DWORD options, IUnknown *data) { return Attach(options, data); }
// Recomputes the extent at once, even if nothing was marked stale.
STDMETHODIMP PixMap::Rebuild() {
  m_stale = true;
  EnsureExtent();
  return S_OK;
}

// Fixes the values for an online run. The samples per column are kept as a fraction: 0.01 s per
// column over a 0.0025 s period gives 4/1. Without a sample period the quotient is passed as NaN.
// The extent is brought up to date first, and m_columns is taken from it last.
HRESULT PixMap::Prepare(double samplePeriod) {
  EnsureExtent();
  m_prepared = true;
  m_completeRecords = 0;
  if (m_pageRecords) m_pageRecords->GetNumCompleteRecords(0, &m_completeRecords);
  const ZELData::Rational r = ZELData::NearestRational(
      samplePeriod > 0.0 ? m_spc / samplePeriod : std::numeric_limits<double>::quiet_NaN());
  m_samplesPerColumn[0] = r.numerator();
  m_samplesPerColumn[1] = r.denominator();
  GetEndPixel(&m_columns);
  return S_OK;
}

// The sample period is the current trace's tick period.
STDMETHODIMP PixMap::BeginOnline(DWORD, DWORD, DWORD, DWORD, DWORD, SHORT) {
  // The period stays 0 when there is no current trace or it has no trigger, which leads Prepare to
  // its NaN case.
  double p = 0.0;
  Source s;
  if (SourceOf(0, kCurrentTraceIndex, &s)) Trigger(s.id, nullptr, nullptr, &p);
  return Prepare(p);
}
STDMETHODIMP PixMap::GrowOnline(DWORD, LONG, LONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::EndOnline() {
  m_prepared = false;
  return S_OK;
}
STDMETHODIMP PixMap::GetOnlineEnd(DWORD, LONGLONG *pixel) {
  Put<LONGLONG>(pixel, 0);
  return m_prepared ? S_OK : S_FALSE;
}
// The map is its own record data, so the caller receives a counted reference to this object and
// must release it.
STDMETHODIMP PixMap::GetData(IRecordData **data) {
  if (!data) return E_POINTER;
  *data = static_cast<IRecordData *>(this);
  AddRef();
  return S_OK;
}
STDMETHODIMP PixMap::GetEndPixel(LONGLONG *pixel) {
  if (!pixel) return E_POINTER;
  // The set's seconds are read directly below, so a stale extent has to be recomputed here.
  EnsureExtent();
  *pixel = 0;
  // Unlike ColumnsOf, this counts a partial column on the left as well. For 0.25 s before, 1.01 s
  // after and 0.1 s per column it gives 11 - (-3) = 14, where ColumnsOf gives 13.
  if (m_spc > 0.0)
    *pixel = LONGLONG(std::ceil(m_set.SecondsAfter() / m_spc - 1e-8) -
                      std::floor(-m_set.SecondsBefore() / m_spc + 1e-8));
  return S_OK;
}
STDMETHODIMP PixMap::GetRecordCount(LONG *count) { return GetNumTraces(count); }
// All traces share the same columns, so the pixel does not matter and the answer is the current
// trace. With nothing displayed the result is S_FALSE.
STDMETHODIMP PixMap::PixelToRecord(LONGLONG, LONG *record) {
  LONG index = -1;
  const HRESULT hr = GetCurrentTraceIndex(&index);
  Put(record, index);
  return m_set.Shown().NumDisplayed() == 0 ? S_FALSE : hr;
}
STDMETHODIMP PixMap::PixelToRecordPixel(LONGLONG pixel, PixelPosition *position,
                                        LONGLONG *areaEnd) {
  LONG at[2] = {0, 0}, count = 0;
  const HRESULT hr = GetCurrentTracePixelRange(LONG(pixel), at, &count);
  // The two forms order their parts differently: at holds the index first and then the column,
  // while PixelPosition takes the offset first and then the record.
  if (position) *position = PixelPosition{at[1], at[0]};
  Put<LONGLONG>(areaEnd, count);
  return hr;
}
STDMETHODIMP PixMap::RecordPixelToPixel(PixelPosition position, LONGLONG *pixel) {
  // The offset is the pixel already, because the traces lie over one another and not side by side.
  // The record just decides between S_OK and S_FALSE.
  Put<LONGLONG>(pixel, position.offset);
  return m_set.Shown().IdAt(ResolveIndex(position.record)) == kNoTrace ? S_FALSE : S_OK;
}
STDMETHODIMP PixMap::GetRecordArea(LONG record, LONGLONG *lead, LONGLONG *areaEnd) {
  Put<LONGLONG>(lead, 0);
  Put<LONGLONG>(areaEnd, 0);
  if (m_set.Shown().IdAt(ResolveIndex(record)) == kNoTrace) return S_FALSE;
  LONG columns = 0;
  GetPixelExtent(&columns, nullptr);
  Put<LONGLONG>(areaEnd, columns);
  return S_OK;
}
STDMETHODIMP PixMap::PixelToPosition(LONG rounding, LONGLONG pixel, LONGLONG *offset,
                                     ULONGLONG *position) {
  LONG record = -1;
  double tick = 0.0;
  const HRESULT hr = PixelToTick(rounding, double(pixel), offset, &record, &tick);
  // The tick is floored before packing, so a column at tick 12.7 gives position tick 12. After a
  // failure the position is 0.
  if (position) *position = SUCCEEDED(hr) ? Pack(record, LONG(std::floor(tick))) : 0;
  return hr;
}
// The inverse of ColumnToTick: tick 1100 with trigger 1000, 1 ms ticks, 0.5 s before and 0.01 s
// per column is (0.1 + 0.5) / 0.01 = column 60. It does not clamp, so a tick outside the axis
// gives a column outside it. A tick of INT_MAX is refused, and kinds below 0x40000000 count as 0.
STDMETHODIMP PixMap::TickToPixel(DWORD kind, LONG record, double tick, double *pixel) {
  if (!pixel) return E_POINTER;
  *pixel = 0.0;
  Source s;
  if (tick == double(INT_MAX) || !SourceOf(kind >= 0x40000000u ? kind : 0, record, &s))
    return E_INVALIDARG;
  LONG t = 0;
  double f = 0.0, p = 0.0;
  if (!Trigger(s.id, &t, &f, &p) || !(m_spc > 0.0)) return E_INVALIDARG;
  *pixel = ((tick - (t + f)) * p + SecondsBefore()) / m_spc;
  return S_OK;
}
STDMETHODIMP PixMap::PixelToTick(LONG rounding, double pixel, LONGLONG *offset, LONG *record,
                                 double *tick) {
  Put<LONGLONG>(offset, 0);
  Put<LONG>(record, -1);
  Put(tick, 0.0);
  if (m_set.Shown().current < 0) return E_FAIL;
  Source s;
  double k = 0.0;
  bool clamped = false;
  // rounding serves as the kind that may select the first sub-page; the tick itself is not
  // rounded. The clamped flag is not passed on, so a pixel outside the data gives S_OK with the
  // nearest end of it.
  if (!ColumnToTick(DWORD(rounding), kCurrentTraceIndex, pixel, &s, &k, &clamped)) return E_FAIL;
  Put(record, s.record);
  Put(tick, k);
  return S_OK;
}
STDMETHODIMP PixMap::GetPixelTiming(DWORD, PixelPosition position, DWORD, RecordTimeInfo *info,
                                    double *secondsPerPixel, double *ticks) {
  Source s;
  double p = 0.0;
  if (!SourceOf(0, position.record, &s) ||
      FAILED(s.data->GetTickInterval(0, DWORD(s.record), &p)) || !(p > 0.0))
    return E_INVALIDARG;
  if (info) {
    *info = RecordTimeInfo{};
    info->tickInterval = p;
    // The trigger is time zero here, counted in ticks from the left end of the axis: 0.5 s before
    // at 1 ms per tick gives 500.
    info->timeZeroTick = LONG(SecondsBefore() / p);
  }
  Put(secondsPerPixel, m_spc);
  // This is the span from the left end to the offset in ticks. Offset 60 at 0.01 s per column and
  // 1 ms per tick gives 600; offsets below 1 give 0.
  Put(ticks, position.offset >= 1 ? position.offset * m_spc / p : 0.0);
  return S_OK;
}
STDMETHODIMP PixMap::GetRecordStartPixel(DWORD, LONG, LONGLONG *pixel) {
  Put<LONGLONG>(pixel, 0);
  return S_FALSE;
}
STDMETHODIMP PixMap::GetTicksPerPixelAt(DWORD kind, DWORD record, LONGLONG ticksPerPixel[2]) {
  if (!ticksPerPixel) return E_POINTER;
  double p = 0.0;
  HRESULT hr = E_INVALIDARG;
  // The continuous data is asked without a look at the shown traces, so this works with an empty
  // set too. When it is not bound the result stays E_INVALIDARG.
  if (LONG(record) == kSampledRecord) {
    if (m_continuous) hr = m_continuous->GetTickInterval(kind, record, &p);
  } else if (Source s; SourceOf(0, LONG(record), &s)) {
    hr = s.data->GetTickInterval(kind, DWORD(s.record), &p);
  }
  if (FAILED(hr) || !(p > 0.0)) return FAILED(hr) ? hr : E_FAIL;
  const ZELData::Rational r = ZELData::NearestRational(m_spc / p);
  ticksPerPixel[0] = r.numerator();
  ticksPerPixel[1] = r.denominator();
  return S_OK;
}
STDMETHODIMP PixMap::GetSecondsPerPixel(DWORD, LONG, double *seconds) {
  return GetSecondsPerColumn(seconds);
}
STDMETHODIMP PixMap::GetPixelTimeInfo(DWORD, PixelPosition position, DWORD, PixelTimeRecord *info,
                                      double *secondsPerPixel, double *seconds) {
  TraceStartTime t{};
  const HRESULT hr =
      GetTraceStartTime(position.offset, position.record, &t, secondsPerPixel, seconds);
  // The structure is filled on failure as well: the times are then the NaN of FailedTime, while
  // the largest extent before the trigger is still real.
  if (info)
    *info = PixelTimeRecord{t.startTime, t.startTimeSecond, t.dataOrigin, FailedTime(),
                            t.largestBefore};
  return hr;
}
STDMETHODIMP PixMap::OnDataChanged(HRESULT code, ULONGLONG from, ULONGLONG) {
  // The 64-bit argument carries a pointer to page ids for the events that need them, so the ids
  // have to stay valid until the call returns.
  return OnDataEvent(DWORD(code), reinterpret_cast<const void *>(uintptr_t(from)));
}
STDMETHODIMP PixMap::Nop0() {
  // Despite its name the method turns on following the latest trace, and Nop1 turns it off.
  // Neither marks the extent stale, so the mode reaches the set at the next recompute or the next
  // MoveCurrentTrace.
  m_followLatest = true;
  return S_OK;
}
STDMETHODIMP PixMap::Nop1() {
  m_followLatest = false;
  return S_OK;
}
STDMETHODIMP PixMap::Reserved1() { return E_NOTIMPL; }
STDMETHODIMP PixMap::TickToPixelAt(DWORD kind, DWORD, LONG record, double tick, double *pixel) {
  if (tick == double(INT_MAX)) {
    Put(pixel, 0.0);
    return E_INVALIDARG;
  }
  LONG index = ResolveIndex(kCurrentTraceIndex);
  // For these kinds record and tick are a position in the data and not on a trace. FindPage names
  // the page that holds it, and the first display index showing that id is used. When the page is
  // not found or not shown, the current trace set above remains the answer.
  if (LONG(kind) >= 0 && kind != VEKIds::DataSpacePages && m_pageData) {
    TraceId id = kNoTrace;
    if (m_pageData->FindPage(Pack(record, LONG(tick)), 0x7FFFFFFF7FFFFFFFull, &id) == S_OK)
      for (LONG i = 0; i < m_set.Shown().NumDisplayed(); ++i)
        if (m_set.Shown().IdAt(i) == id) {
          index = i;
          break;
        }
  }
  return TickToPixel(LONG(kind) < 0 ? 0 : kind, index, tick, pixel);
}
STDMETHODIMP PixMap::Nop2(DWORD, LONG *value) {
  // Despite its name the method reports state: the flags kept by the map and, in the top bit,
  // whether the set has changed.
  Put(value, LONG(Flags() | (m_set.Changed() ? kSetChanged : 0)));
  return S_OK;
}
STDMETHODIMP PixMap::Reserved2() { return E_NOTIMPL; }
STDMETHODIMP PixMap::Reserved3() { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetSecondsPerPixelRaw(DWORD, LONG, double *seconds) {
  return GetSecondsPerColumn(seconds);
}
STDMETHODIMP PixMap::Clone(IRecordDataPixMap **) { return E_NOTIMPL; }

// The mask says which old bits are dropped, but bits outside it are still added: flags 5 with bits
// 2 and mask 1 become 6. Naming kSetChanged in the mask and not in bits clears the set's changed
// state; naming it in bits has no effect, since the last line removes it.
void PixMap::SetFlags(DWORD bits, DWORD mask) {
  m_flags = bits | (m_flags & ~mask);
  if ((mask & kSetChanged) && !(bits & kSetChanged)) m_set.ClearChanged();
  m_flags &= ~kSetChanged;
}

// ---- Page events

HRESULT PixMap::OnDataEvent(DWORD code, const void *data) {
  // For the filter events ids[0] is the page's id in m_saved, the set kept from before the filter,
  // and ids[1] its id in the shown set. Events without a case of their own go to the set
  // unchanged.
  const auto *ids = static_cast<const TraceId *>(data);
  TracesInfosWithAv &shown = m_set.Shown();
  switch (code) {
    case ZELData::kEventFilterBegin:
      // A second begin does not overwrite a saved set that still holds traces.
      if (m_saved.NumDisplayed() == 0) m_saved = shown;
      m_set.OnDataEvent(ZELData::kEventFilterCleared, nullptr);
      break;
    case ZELData::kEventFilterAdded: {
      if (!ids) return E_POINTER;
      const LONG a = m_saved.Find(ids[0]);
      if (a >= 0) {
        // The trace is copied and takes on the filtered page numbers. Its averaged flag and record
        // belonged to the old id and are asked for again under the new one.
        TraceInfo t = m_saved.traces[size_t(a)];
        t.page = PageOf(ids[1]);
        t.subPage = SubPageOf(ids[1]);
        t.flags &= ~kTraceAveraged;
        if (IsAveraged(ids[1], &t.record)) t.flags |= kTraceAveraged;
        const LONG at = shown.Insert(t);
        // If the saved trace was the current one, its filtered counterpart becomes current again
        // at the place where Insert put it.
        if (m_saved.current == a) shown.current = at;
      }
      Changed();
      break;
    }
    case ZELData::kEventFilterRemoved: {
      if (!ids) return E_POINTER;
      const LONG b = shown.Find(ids[1]);
      if (b >= 0) {
        // The way back needs a copy, because the trace goes into m_saved before its entry is
        // removed from the shown set. The current mark moves with it, provided m_saved had a
        // current trace at all.
        TraceInfo t = shown.traces[size_t(b)];
        const bool wasCurrent = b == shown.current;
        t.page = PageOf(ids[0]);
        t.subPage = SubPageOf(ids[0]);
        const LONG at = m_saved.Insert(t);
        if (wasCurrent && m_saved.current >= 0) m_saved.current = at;
        shown.RemoveAt(b);
      } else if (const LONG a = m_saved.Find(ids[0]); a >= 0) {
        // A trace that is in m_saved but no longer shown was taken off while the filter was on, so
        // it leaves the saved set as well.
        m_saved.RemoveAt(a);
      }
      Changed();
      break;
    }
    case ZELData::kEventFilterOff:
      // The shown set replaces the saved one, without the neighbour window, so that m_saved holds
      // stored traces alone.
      m_saved = shown;
      m_saved.before = m_saved.after = 0;
      m_saved.Tidy(0);
      Changed();
      break;
    default:
      m_set.OnDataEvent(code, data);
      break;
  }
  m_stale = true;
  return S_OK;
}

// ---- IZELSetVimbeTraces

STDMETHODIMP PixMap::QueryTraceFlags(ULONGLONG id, DWORD *flags) {
  return m_set.QueryTraceFlags(id, flags);
}
STDMETHODIMP PixMap::SetCurrentTrace(ULONGLONG id, DWORD options) {
  const HRESULT hr = m_set.SetCurrentTrace(id, options);
  m_stale = true;
  return hr;
}
STDMETHODIMP PixMap::SetTraceShown(ULONGLONG id, SHORT show, DWORD flags) {
  const HRESULT hr = m_set.SetTraceShown(id, show != 0, flags);
  m_stale = true;
  return hr;
}
STDMETHODIMP PixMap::MoveCurrentTrace(LONG move, DWORD options) {
  // The set's copy of the follow mode is otherwise refreshed when the extent is recomputed, so a
  // mode changed since then has to be handed over before the move.
  m_set.SetFollowLatest(m_followLatest);
  const HRESULT hr = m_set.MoveCurrentTrace(move, options);
  m_stale = true;
  return hr;
}
STDMETHODIMP PixMap::SetOverlayCount(LONG size) {
  m_set.SetOverlayCount(size);
  m_stale = true;
  return S_OK;
}
STDMETHODIMP PixMap::KeepAllTraces() {
  m_set.KeepAllTraces();
  m_stale = true;
  return S_OK;
}
STDMETHODIMP PixMap::ReleaseKeptTraces() {
  m_set.ReleaseKeptTraces();
  m_stale = true;
  return S_OK;
}
STDMETHODIMP PixMap::GetKeepState(DWORD *state) {
  if (!state) return E_POINTER;
  *state = m_set.GetKeepState();
  return S_OK;
}
STDMETHODIMP PixMap::SetShowOverlays(SHORT on) {
  // This switch decides which traces the walk visits. The time axis does not depend on it, so the
  // extent is not marked stale.
  m_showOverlays = on != 0;
  return S_OK;
}

// ---- IZELVimbeDataPixMap

STDMETHODIMP PixMap::SetSecondsPerColumn(double spc) {
  // The value is not checked here. The mapping methods test !(m_spc > 0.0) themselves and answer
  // with a failure or 0 columns for zero, negative or NaN. m_columns is invalid after a change of
  // scale until Prepare fills it again.
  m_spc = spc;
  m_columns = 0;
  m_stale = true;
  return S_OK;
}
STDMETHODIMP PixMap::GetSecondsPerColumn(double *spc) {
  if (!spc) return E_POINTER;
  *spc = m_spc;
  return S_OK;
}

// Gives 1 for the current trace, 0x80000002 for a selected one and 3 for the rest, with the top
// bit added for averaged data. An averaged current trace thus gives 0x80000001. An index that
// names no trace gives 0.
DWORD PixMap::DrawFlags(LONG index) const {
  const TracesInfosWithAv &s = m_set.Shown();
  index = ResolveIndex(index);
  const TraceId id = s.IdAt(index);
  if (index < 0 || id == kNoTrace) return 0;
  const LONG stored = index - s.before - s.after;
  DWORD flags = stored >= 0 ? s.traces[size_t(stored)].flags : 0;
  // Neighbours have no stored entry and so no flags; whether they are averaged is asked of the
  // page data on each call.
  if (stored < 0) {
    DWORD record = 0;
    if (const_cast<PixMap *>(this)->IsAveraged(id, &record)) flags |= kTraceAveraged;
  }
  DWORD draw = 3;
  if (stored >= 0 && stored == s.current)
    draw = 1;
  else if (flags & kTraceSelected)
    draw = 0x80000002u;
  if (flags & kTraceAveraged) draw |= 0x80000000u;
  return draw;
}

// Returns the display index that follows index in the drawing order, or the first one for a
// negative index. The order is rebuilt on each call and nothing is remembered between calls, so
// the index is the whole cursor. If the set changes in the middle of a walk and the index is no
// longer in the order, the walk ends with -1.
LONG PixMap::WalkNext(DWORD kind, LONG index) const {
  const TracesInfosWithAv &s = m_set.Shown();
  const LONG n = s.NumDisplayed();
  const LONG neighbours = s.before + s.after;
  const LONG current = s.current >= 0 ? neighbours + s.current : -1;
  const LONG selected = s.selected >= 0 ? neighbours + s.selected : -1;
  std::vector<LONG> order;
  // With overlays off the walk is just the current trace, unless kind bit 0x20000000 overrides the
  // switch.
  if (!(kind & 0x20000000u) && !m_showOverlays) {
    if (current >= 0) order.push_back(current);
  } else if (kind & 0x80000000u) {
    for (LONG i = 0; i < n; ++i)
      if (i != current && i != selected) order.push_back(i);
  } else if (kind & 0x40000000u) {
    LONG latest = -1;
    if (s.latest != kNoTrace)
      for (LONG i = 0; i < n && latest < 0; ++i)
        if (s.IdAt(i) == s.latest) latest = i;
    // A trace that fills several of these roles is visited once: the latest gives way to current
    // and selected, and the selected one to the current.
    if (latest >= 0 && latest != selected && latest != current) order.push_back(latest);
    if (current >= 0) order.push_back(current);
    if (selected >= 0 && selected != current) order.push_back(selected);
  } else {
    for (LONG i = 0; i < n; ++i) {
      if (i == current || i == selected) continue;
      // A stored trace that also stands in the neighbour window would be drawn twice, so its
      // stored entry is passed over. With one neighbour on each side, three stored traces, stored
      // 1 current and stored 0 equal to neighbour 0, the walk is 0, 1, 4, 3.
      bool covered = false;
      if (i >= neighbours)
        for (LONG k = 0; k < neighbours && !covered; ++k) covered = s.IdAt(k) == s.IdAt(i);
      if (!covered) order.push_back(i);
    }
    if (selected >= 0 && selected != current) order.push_back(selected);
    if (current >= 0) order.push_back(current);
  }
  if (index < 0) return order.empty() ? -1 : order.front();
  const auto at = std::find(order.begin(), order.end(), index);
  return at == order.end() || at + 1 == order.end() ? -1 : *(at + 1);
}

STDMETHODIMP PixMap::GetFirstTrace(DWORD kind, LONG *index, DWORD *drawFlags, LONG *record,
                                   IRecordData **source) {
  if (!index) return E_POINTER;
  *index = -1;
  return GetNextTrace(kind, index, drawFlags, record, source);
}

// *index goes in as the trace last visited and comes out as the next one, so the caller must pass
// it back unchanged. A trace without a source does not end the walk: the result is still S_OK,
// with record -1 and a null source.
STDMETHODIMP PixMap::GetNextTrace(DWORD kind, LONG *index, DWORD *drawFlags, LONG *record,
                                  IRecordData **source) {
  if (!index) return E_POINTER;
  Put<DWORD>(drawFlags, 0);
  Put<LONG>(record, -1);
  if (source) *source = nullptr;
  *index = WalkNext(kind, *index);
  if (*index < 0) return S_FALSE;
  Put(drawFlags, DrawFlags(*index));
  GetTraceSource(0, *index, record, source);
  return S_OK;
}

STDMETHODIMP PixMap::GetTraceSource(DWORD kind, LONG index, LONG *record, IRecordData **source) {
  Put<LONG>(record, -1);
  if (source) *source = nullptr;
  Source s;
  if (!SourceOf(kind >= 0x40000000u ? kind : 0, index, &s)) return E_FAIL;
  Put(record, s.record);
  if (source) {
    *source = s.data;
    s.data->AddRef();
  }
  return S_OK;
}

STDMETHODIMP PixMap::GetCurrentTracePixelRange(LONG column, LONG position[2], LONG *count) {
  return GetTracePixelRange(ResolveIndex(kCurrentTraceIndex), column, position, count);
}

STDMETHODIMP PixMap::GetTraceStartTime(LONG count, LONG index, TraceStartTime *time, double *spc,
                                       double *span) {
  // The NaN times go in first and stay if the record cannot be asked. The scale, the span and the
  // largest extent are delivered on failure too. A count of 60 at 0.01 s per column spans 0.6 s.
  if (time) *time = TraceStartTime{FailedTime(), FailedTime(), FailedTime(), 0.0};
  Put(spc, m_spc);
  Put(span, count >= 1 ? count * m_spc : 0.0);
  double before = 0.0, after = 0.0;
  LargestExtent(&before, &after);
  if (time) time->largestBefore = before;
  Source s;
  RecordTimeInfo info{};
  if (!SourceOf(0, index, &s) || FAILED(s.data->GetRecordTimeInfo(0, DWORD(s.record), 0, &info)))
    return E_INVALIDARG;
  if (time) {
    time->startTime = info.startTime;
    time->startTimeSecond = info.startTimeSecond;
    time->dataOrigin = info.dataOrigin;
  }
  return S_OK;
}

STDMETHODIMP PixMap::GetTraceTriggerPosition(LONG index, ULONGLONG *position) {
  if (!position) return E_POINTER;
  *position = 0;
  const TraceId id = m_set.Shown().IdAt(ResolveIndex(index));
  double p = 0.0;
  if (id == kNoTrace || !m_pageData || FAILED(m_pageData->GetTriggerPosition(id, position, &p)))
    return E_INVALIDARG;
  return S_OK;
}

STDMETHODIMP PixMap::GetCurrentTraceIndex(LONG *index) {
  if (!index) return E_POINTER;
  *index = ResolveIndex(kCurrentTraceIndex);
  return *index >= 0 ? S_OK : S_FALSE;
}

// Looks at the traces flagged current or added and accepts two shapes: whole pages, or sub-pages
// of the current page, whose numbers rise by at most 1. Pages 3, 4, 5 pass and pages 3, 5 do not;
// a mix of pages and sub-pages fails both tests. The check relies on the stored traces being
// sorted. With no flagged trace the answer is true, given as -1.
STDMETHODIMP PixMap::IsTraceRunContiguous(SHORT *contiguous) {
  if (!contiguous) return E_POINTER;
  const TracesInfosWithAv &s = m_set.Shown();
  const TraceId current = s.CurrentId();
  bool pages = true, subs = true, any = false;
  LONG lastPage = 0, lastSub = 0;
  for (const TraceInfo &t : s.traces) {
    if (!(t.flags & (kTraceCurrent | kTraceAdded))) continue;
    const bool whole = t.subPage < 0;
    pages = pages && whole && (!any || t.page - lastPage <= 1);
    subs = subs && !whole && t.page == PageOf(current) && (!any || t.subPage - lastSub <= 1);
    lastPage = t.page;
    lastSub = t.subPage;
    any = true;
  }
  *contiguous = pages || subs ? SHORT(-1) : SHORT(0);
  return S_OK;
}

STDMETHODIMP PixMap::GetTraceInfoAt(LONG index, TraceInfo *info) {
  if (!info) return E_POINTER;
  *info = TraceInfo{};
  index = ResolveIndex(index);
  const TracesInfosWithAv &s = m_set.Shown();
  const TraceId id = s.IdAt(index);
  if (id == kNoTrace) return E_INVALIDARG;
  info->page = PageOf(id);
  info->subPage = SubPageOf(id);
  // The flags are queried by id and not copied from the stored entry, so that the display bits are
  // included and neighbours are covered.
  m_set.QueryTraceFlags(id, &info->flags);
  const LONG stored = index - s.before - s.after;
  if (stored >= 0)
    info->record = s.traces[size_t(stored)].record;
  else
    IsAveraged(id, &info->record);
  return S_OK;
}

STDMETHODIMP PixMap::GetTraceDrawFlags(LONG index, DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = index < 0 && index != -2 ? 0 : DrawFlags(index);
  return S_OK;
}

STDMETHODIMP PixMap::Reserved0(LONG *value) {
  Put<LONG>(value, 0);
  return S_OK;
}

STDMETHODIMP PixMap::GetPixelExtent(LONG *columns, double *seconds) {
  const double before = SecondsBefore(), after = SecondsAfter();
  Put(columns, ColumnsOf(before, after));
  Put(seconds, before + after);
  return S_OK;
}

STDMETHODIMP PixMap::PixelToTracePosition(DWORD kind, LONG index, double column, LONG *truncated,
                                          LONG *record, double *tick, SHORT *clamped) {
  Put<LONG>(truncated, 0);
  Put<LONG>(record, 0);
  Put(tick, 0.0);
  Put<SHORT>(clamped, 0);
  Source s;
  double k = 0.0;
  bool c = false;
  // The kind goes down unchanged, so from 0x40000000 on a page of several sub-pages answers with a
  // record and tick of its first one. Only the separate truncated column loses its fraction.
  if (!ColumnToTick(kind, index, column, &s, &k, &c)) return E_FAIL;
  Put(truncated, LONG(column));
  Put(record, s.record);
  Put(tick, k);
  Put<SHORT>(clamped, c ? -1 : 0);
  return S_OK;
}

STDMETHODIMP PixMap::GetTracePixelRange(LONG index, LONG column, LONG position[2], LONG *count) {
  LONG columns = 0;
  GetPixelExtent(&columns, nullptr);
  const bool named = m_set.Shown().IdAt(ResolveIndex(index)) != kNoTrace;
  // The column right after the last one counts as inside, so an end border can be asked for. The
  // position returns the index as given: -2 stays -2.
  const bool inside = named && column >= 0 && column <= columns;
  if (position) {
    position[0] = index;
    position[1] = inside ? column : 0;
  }
  Put(count, inside ? columns : 0);
  return inside ? S_OK : S_FALSE;
}

STDMETHODIMP PixMap::UpdateCurrentExtent(LONG *columns, LONG *allColumns, DWORD *state) {
  Put<LONG>(columns, 0);
  Put<LONG>(allColumns, 0);
  const TracesInfosWithAv &s = m_set.Shown();
  const TraceId current = s.CurrentId();
  double b = 0.0, a = 0.0;
  // The current trace's own extent is asked for separately, because the common extent may be wider
  // than this trace.
  if (current != kNoTrace) Extent(0x80000000u, current, &b, &a);
  // A pending recompute has to run before the extent is raised; left for the next read, it would
  // work out the extent anew after the raise.
  EnsureExtent();
  m_set.RaiseExtent(b, a);
  // This is the common part before the trigger with the current trace's own part after it, whereas
  // allColumns uses the largest extents of the page data on both sides.
  Put(columns, ColumnsOf(m_set.SecondsBefore(), a));
  double lb = 0.0, la = 0.0;
  LargestExtent(&lb, &la);
  Put(allColumns, ColumnsOf(lb, la));
  // The state is 0xC0000000 with a selected trace. Otherwise it is 0x40000000 when the latest
  // trace is displayed, plus the top bit if that one is averaged, and 0 when neither applies.
  DWORD st = 0;
  if (s.selected >= 0) {
    st = 0xC0000000u;
  } else if (s.latest != kNoTrace) {
    for (LONG i = 0; i < s.NumDisplayed(); ++i)
      if (s.IdAt(i) == s.latest) {
        DWORD record = 0;
        st = 0x40000000u | (IsAveraged(s.latest, &record) ? 0x80000000u : 0u);
        break;
      }
  }
  Put(state, st);
  return S_OK;
}

STDMETHODIMP PixMap::PixelRangeToTicks(DWORD, LONG firstColumn, LONG lastColumn, LONG index,
                                       LONG *firstTick, LONG *lastTick) {
  Put<LONG>(firstTick, 0);
  Put<LONG>(lastTick, 0);
  const LONG resolved = ResolveIndex(index);
  Source s;
  LONG t = 0;
  double p = 0.0;
  if (!SourceOf(0, resolved, &s) || !Trigger(s.id, &t, nullptr, &p)) return E_INVALIDARG;
  double b = 0.0, a = 0.0;
  Extent(s.id == m_set.Shown().latest ? 0u : kFirstSubPageKinds, s.id, &b, &a);
  const double before = SecondsBefore();
  // Both ends are rounded to the nearest tick and held within the trace's extent. With trigger
  // 1000, 1 ms ticks, 0.5 s before and 0.01 s per column, columns 0 to 60 give ticks 500 to 1100
  // if the trace reaches that far. Columns wholly outside the data give a first tick above the
  // last one, so callers must be ready for an empty range.
  const double f = std::max(std::floor((firstColumn * m_spc - before) / p + 0.5) + t,
                            t - std::floor(b / p + 0.5));
  const double l = std::min(std::floor((lastColumn * m_spc - before) / p + 0.5) + t,
                            std::floor(a / p + 0.5) + t);
  Put(firstTick, LONG(f));
  Put(lastTick, LONG(l));
  // S_FALSE does not mean that the ticks are missing, just that they belong to a trace other than
  // the current one.
  return index == -2 || resolved == ResolveIndex(kCurrentTraceIndex) ? S_OK : S_FALSE;
}

STDMETHODIMP PixMap::TickRangeToPixels(DWORD kind, ULONGLONG first, ULONGLONG last, LONG index,
                                       LONG *firstColumn, LONG *lastColumn) {
  Put<LONG>(firstColumn, 0);
  Put<LONG>(lastColumn, 0);
  Source s;
  LONG t = 0;
  double p = 0.0;
  if (index < 0 && index != -2) return E_FAIL;
  if (!SourceOf(0, index, &s) || !Trigger(s.id, &t, nullptr, &p) || !(m_spc > 0.0)) return E_FAIL;
  double b = 0.0, a = 0.0;
  Extent(kFirstSubPageKinds, s.id, &b, &a);
  LONG t1 = TickHalf(first), t2 = TickHalf(last);
  // Unless bit 0x20000000 is set, the ticks are held to the record's length. A last position in a
  // later record than the first means up to the end of the first one's record.
  if (!(kind & 0x20000000u)) {
    LONG length = 0;
    if (SUCCEEDED(s.data->GetRecordLength(0x80000000u, DWORD(s.record), &length))) {
      t1 = std::min(t1, length);
      if (t2 > length || RecordHalf(last) > RecordHalf(first)) t2 = length;
    }
  }
  // The start may lie at most this many ticks before the trigger, which keeps the first column
  // from falling left of the trace's own data.
  const double x = std::ceil(b / p);
  const double c1 = std::floor((SecondsBefore() - std::min(double(t) - t1, x) * p) / m_spc + 0.5);
  Put(firstColumn, LONG(c1));
  // The last column is the first plus the width of the range, so both ends share one rounding.
  // Ticks 500 to 1500 with trigger 1000, 1 ms ticks, 0.5 s before and 0.01 s per column give
  // columns 0 and 100.
  Put(lastColumn, LONG(std::trunc(double(t2 - t1) * p / m_spc + 0.5 + c1)));
  return S_OK;
}

bool PixMap::ReferenceApplies(LONG channel, TraceId *reference) {
  *reference = kNoTrace;
  // A negative channel has to be stopped here, because the cast to ULONG below would turn it into
  // a huge bit number, for which a set with fill 1 answers true.
  if (!m_pageData || channel < 0) return false;
  SHORT on = 0;
  ZEL::Bitset channels;
  TraceId id = kNoTrace;
  if (m_pageData->IsReferenceOn(&on) != S_OK || !on) return false;
  if (FAILED(m_pageData->GetReferencePage(&id, &channels)) || id == kNoTrace) return false;
  if (!channels.GetBit(ULONG(channel))) return false;
  *reference = id;
  return true;
}

STDMETHODIMP PixMap::GetValueAtPixel(DWORD kind, LONG channel, LONG index, double column,
                                     double *value, double *snapped, UnitConvRep **conversion) {
  if (!value) return E_POINTER;
  *value = ZELData::GapValue();
  Put(snapped, column);
  if (conversion) *conversion = nullptr;
  Source s;
  double tick = 0.0;
  bool clamped = false;
  if (!ColumnToTick(kind, index, column, &s, &tick, &clamped)) return E_INVALIDARG;
  // An end tick's value would be misleading for a column outside the data, so the gap value set
  // above stays.
  if (clamped) return S_FALSE;
  // The tick is rounded to a whole number of ticks from the trigger and turned back into a column.
  // With 10 ms ticks, 2 ms per column and nothing before the trigger, column 12 is 2.4 ticks,
  // becomes 2 and snaps to column 10.
  if (snapped) {
    LONG t = 0;
    double f = 0.0, p = 0.0;
    if (Trigger(s.id, &t, &f, &p))
      *snapped = (std::floor(tick - (t + f) + 0.5) * p + SecondsBefore()) / m_spc;
  }
  if (conversion) s.data->GetUnitsConversion(0, DWORD(s.record), DWORD(channel), conversion);
  const DWORD readKind = (kind & 0xFF000000u) | 0x06000000u;
  HRESULT hr =
      s.data->GetValueAt(readKind, Pack(s.record, LONG(tick)), DWORD(channel), nullptr, value);
  TraceId reference = kNoTrace;
  if (SUCCEEDED(hr) && ReferenceApplies(channel, &reference)) {
    // The reference trace's value at the same column.
    const TraceId id = s.id;
    Source r;
    if (!SourceOfId(0, reference, &r)) return hr;
    LONG t = 0, rt = 0;
    double f = 0.0, p = 0.0, rf = 0.0, rp = 0.0;
    if (!Trigger(id, &t, &f, &p) || !Trigger(reference, &rt, &rf, &rp)) return hr;
    // The two traces are matched by seconds from their own triggers, since tick numbers and
    // periods can differ. At 0.1 s, a reference with trigger 200 and 2 ms ticks is read at tick
    // 250. If the reference has no source or trigger, the value is returned unsubtracted.
    const double seconds = (tick - (t + f)) * p;
    double rb = 0.0, ra = 0.0;
    Extent(kFirstSubPageKinds, reference, &rb, &ra);
    // Where the reference has no data there is no difference to show, so the value becomes a gap
    // and not the plain trace value.
    if (seconds < -rb || seconds > ra) {
      *value = ZELData::GapValue();
      return S_FALSE;
    }
    double v = 0.0;
    hr = r.data->GetValueAt(readKind, Pack(r.record, LONG(std::floor(rt + rf + seconds / rp))),
                            DWORD(channel), nullptr, &v);
    *value = SUCCEEDED(hr) ? *value - v : ZELData::GapValue();
  }
  return hr;
}

STDMETHODIMP PixMap::GetStackOffset(LONG index, double spacing, double angle, LONG *distance,
                                    LONG *dx, LONG *dy) {
  Put<LONG>(distance, 0);
  Put<LONG>(dx, 0);
  Put<LONG>(dy, 0);
  const TracesInfosWithAv &s = m_set.Shown();
  const TraceId current = s.CurrentId();
  const TraceId id = s.IdAt(ResolveIndex(index));
  if (current == kNoTrace || id == kNoTrace) return E_FAIL;
  // The distance counts pages when the current trace is a whole page, else sub-pages, and is
  // negative for earlier ones. At angle 0, distance 2 and spacing 10 give dx 0 and dy -12, as the
  // vertical step is 0.6 of the spacing.
  const LONG e =
      IsPageId(current) ? PageOf(id) - PageOf(current) : SubPageOf(id) - SubPageOf(current);
  const double radians = angle / 180.0 * 3.14159265358979;
  Put(distance, e);
  Put(dx, LONG(std::trunc(e * spacing * std::sin(radians))));
  Put(dy, LONG(std::floor(0.5 - e * 0.6 * spacing * std::cos(radians))));
  return S_OK;
}

STDMETHODIMP PixMap::GetNumTraces(LONG *count) {
  if (!count) return E_POINTER;
  *count = m_set.Shown().NumDisplayed();
  return S_OK;
}

STDMETHODIMP PixMap::GetPageData(IZELPageData **out) {
  // The caller receives a counted pointer, or null with E_FAIL while no page data is bound.
  if (!out) return E_POINTER;
  *out = m_pageData;
  if (!m_pageData) return E_FAIL;
  m_pageData->AddRef();
  return S_OK;
}

// ---- IRecordData: the shown traces as records

STDMETHODIMP PixMap::QueryChannelTitle(DWORD kind, DWORD channel, DWORD options,
                                       ZEL::String *text) {
  return m_continuous ? m_continuous->QueryChannelTitle(kind, channel, options, text) : E_FAIL;
}
STDMETHODIMP PixMap::GetNumChannels(DWORD kind, LONG *count) {
  return m_pageRecords ? m_pageRecords->GetNumChannels(kind, count) : E_FAIL;
}
STDMETHODIMP PixMap::GetTotalLength(DWORD, DWORD *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetSamplingNumSamples(DWORD, DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetNumRecords(DWORD, DWORD *count) {
  if (!count) return E_POINTER;
  *count = DWORD(m_set.Shown().NumDisplayed());
  return S_OK;
}
STDMETHODIMP PixMap::GetNumSamples(DWORD, DWORD, DWORD, LONG *) { return E_NOTIMPL; }
// The length comes from the trace's time extent and not from the record behind it: 0.5 s before
// and 1.5 s after at 1 ms per tick give 2000. For a trace out of the continuous data the record
// itself can be far longer.
STDMETHODIMP PixMap::GetRecordLength(DWORD kind, DWORD record, LONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = 0;
  const TraceId id = m_set.Shown().IdAt(ResolveIndex(LONG(record)));
  double p = 0.0, b = 0.0, a = 0.0;
  if (id == kNoTrace || !Trigger(id, nullptr, nullptr, &p)) return E_INVALIDARG;
  Extent(kind & kFirstSubPageKinds, id, &b, &a);
  *ticks = qv::SaturatingRound<LONG>((b + a) / p, 0);
  return S_OK;
}
STDMETHODIMP PixMap::GetEndPosition(DWORD, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetRecordChannelSet(DWORD, DWORD, ZEL::Bitset *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetNumCompleteRecords(DWORD kind, DWORD *count) {
  return m_pageRecords ? m_pageRecords->GetNumCompleteRecords(kind, count) : E_FAIL;
}

// The positions are ticks of the current trace; every trace of the walk gives its range over
// the same times from its trigger.
STDMETHODIMP PixMap::GetDataRange(DWORD kind, DWORD channel, ULONGLONG start, ULONGLONG end,
                                  DWORD option, IZELString *title, IZELString *message,
                                  double range[2]) {
  if (!range) return E_POINTER;
  // range[0] is the highest value and range[1] the lowest. They start inverted so that the first
  // trace replaces both, and they stay inverted when no trace contributes.
  range[0] = -FLT_MAX;
  range[1] = FLT_MAX;
  Source c;
  LONG t = 0;
  double p = 0.0;
  if (!SourceOf(0, kCurrentTraceIndex, &c) || !Trigger(c.id, &t, nullptr, &p)) return S_FALSE;
  // Start and end become seconds from the current trace's trigger, the one scale on which traces
  // with different triggers and periods can be compared.
  const double f = (TickHalf(start) - t) * p, g = (TickHalf(end) - t) * p;
  bool any = false;
  HRESULT currentFailure = S_OK;
  const LONG current = ResolveIndex(kCurrentTraceIndex);
  for (LONG i = WalkNext(0, -1); i >= 0; i = WalkNext(0, i)) {
    Source s;
    LONG ti = 0;
    double pi = 0.0;
    if (!SourceOf(0, i, &s) || !Trigger(s.id, &ti, nullptr, &pi)) continue;
    TraceId reference = kNoTrace;
    if (ReferenceApplies(LONG(channel), &reference)) {
      // What is drawn: the trace less the reference, over the same times from the trigger.
      double r[2] = {0.0, 0.0};
      if (SubtractedRange(kind, LONG(channel), s, i, f, LONG(std::ceil((g - f) / p)), r)) {
        range[0] = std::max(range[0], r[0]);
        range[1] = std::min(range[1], r[1]);
        any = true;
      }
      continue;
    }
    LONG length = 0;
    s.data->GetRecordLength(0x80000000u, DWORD(s.record), &length);
    // The common times become ticks of this trace, held to its record. With 1 ms ticks and trigger
    // 1000 in the current trace, start tick 900 is -0.1 s; a trace with 2 ms ticks and trigger 300
    // starts at 300 - 50 = 250.
    const LONG a = std::max<LONG>(LONG(std::floor(f / pi + 0.5)) + ti, 0);
    const LONG b = std::min<LONG>(std::max<LONG>(LONG(std::floor(g / pi + 0.5)) + ti, 0), length);
    double r[2] = {0.0, 0.0};
    const HRESULT hr = s.data->GetDataRange(kind, channel, Pack(s.record, a), Pack(s.record, b),
                                            option, title, message, r);
    if (hr != S_OK) {
      // A failure of one trace does not spoil the range of the others. The current trace's result
      // is remembered and returned if no trace gave a range.
      if (i == current) currentFailure = hr;
      continue;
    }
    range[0] = std::max(range[0], r[0]);
    range[1] = std::min(range[1], r[1]);
    any = true;
  }
  if (!any && FAILED(currentFailure)) return currentFailure;
  return any ? S_OK : S_FALSE;
}

// Finds the highest and lowest value of the difference by reading it through, since the extremes
// of two traces do not give those of their difference. TraceValues counts from the left end of the
// axis and from is relative to the trigger, so SecondsBefore is added.
bool PixMap::SubtractedRange(DWORD kind, LONG channel, const Source &s, LONG index, double from,
                             LONG count, double range[2]) {
  IEnumFloatEx *values = nullptr;
  if (count <= 0 ||
      FAILED(TraceValues(kind, channel, s, index, from + SecondsBefore(), &values)) || !values)
    return false;
  double hi = -FLT_MAX, lo = FLT_MAX;
  bool any = false;
  float buffer[128];
  for (LONG left = count; left > 0;) {
    ULONG got = 0;
    const HRESULT hr = values->Next(ULONG(std::min<LONG>(left, 128)), buffer, &got);
    for (ULONG k = 0; k < got; ++k) {
      // Padding and gaps arrive as NaN and must not take part in the comparison.
      if (!std::isfinite(buffer[k])) continue;
      hi = std::max(hi, double(buffer[k]));
      lo = std::min(lo, double(buffer[k]));
      any = true;
    }
    left -= LONG(got);
    // Stops at the end of the values even if fewer than count came; the test for 0 keeps the loop
    // from running on without progress.
    if (hr != S_OK || got == 0) break;
  }
  values->Release();
  if (!any) return false;
  range[0] = hi;
  range[1] = lo;
  return true;
}

// Supplies the body of a forwarding method: it needs a parameter called record, declares the s
// that the forwarded call uses, and returns. The record number is a display index and is exchanged
// for the number in the source, except that kSampledRecord goes to the continuous data.
#define QV_FORWARD_TO_TRACE(call)              \
  Source s;                                    \
  if (LONG(record) == kSampledRecord) {        \
    if (!m_continuous) return E_FAIL;          \
    s.data = m_continuous;                     \
    s.record = kSampledRecord;                 \
  } else if (!SourceOf(0, LONG(record), &s)) { \
    return E_INVALIDARG;                       \
  }                                            \
  return s.data->call;

STDMETHODIMP PixMap::HasChannelData(DWORD kind, DWORD record, DWORD channel, SHORT *has){
    QV_FORWARD_TO_TRACE(HasChannelData(kind, DWORD(s.record), channel, has))} STDMETHODIMP
    PixMap::GetUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text){
        QV_FORWARD_TO_TRACE(GetUnitsText(kind, DWORD(s.record), channel, text))} STDMETHODIMP
    PixMap::GetUnitName(DWORD kind, DWORD record, DWORD channel, IUnitName **unit){
        QV_FORWARD_TO_TRACE(GetUnitName(kind, DWORD(s.record), channel, unit))} STDMETHODIMP
    PixMap::GetUnitsConversion(DWORD kind, DWORD record, DWORD channel, UnitConvRep **conversion){
        QV_FORWARD_TO_TRACE(GetUnitsConversion(kind, DWORD(s.record), channel,
                                               conversion))} STDMETHODIMP
    PixMap::GetScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]){
        QV_FORWARD_TO_TRACE(GetScaling(kind, DWORD(s.record), channel, scaling))} STDMETHODIMP
    PixMap::GetTickInterval(DWORD kind, DWORD record, double *seconds){
        QV_FORWARD_TO_TRACE(GetTickInterval(kind, DWORD(s.record), seconds))}
#undef QV_FORWARD_TO_TRACE

STDMETHODIMP PixMap::GetSampleInterval(DWORD, DWORD, DWORD, double *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::GetSampleRateAndOffset(DWORD, DWORD, DWORD, LONGLONG[2], double *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::GetSampleRate(DWORD, DWORD, DWORD, LONGLONG[2]) { return E_NOTIMPL; }
STDMETHODIMP PixMap::SampleToTick(DWORD, DWORD, DWORD, double, double *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::TickToSample(DWORD, DWORD, DWORD, double, double *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::PositionToSamplePosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::SamplePositionToPosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::AddDataSink(DWORD, IUnknown *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::RemoveDataSink(DWORD, IUnknown *) { return E_NOTIMPL; }

STDMETHODIMP PixMap::GetValueAt(DWORD kind, ULONGLONG position, DWORD channel,
                                const double *scaling, double *value) {
  if (value) *value = ZELData::GapValue();
  Source s;
  if (!SourceOf(0, RecordHalf(position), &s)) return E_INVALIDARG;
  // The record half is a display index and is exchanged for the source's record. The tick half
  // passes unchanged, as a trace uses the ticks of its record.
  return s.data->GetValueAt(kind, Pack(s.record, TickHalf(position)), channel, scaling, value);
}
STDMETHODIMP PixMap::GetValueAtFloat(DWORD, ULONGLONG, DWORD, const double *, float *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::MakeTypedEnum(DWORD kind, DWORD channel, DWORD elementType, ULONGLONG start,
                                   LONG endTick, const double *scaling, IUnknown **out) {
  if (out) *out = nullptr;
  Source s;
  // Either of the bits 0x20000000 and 0x40000000 makes a page of several sub-pages answer with its
  // first one.
  if (!SourceOf(kind & 0x60000000u ? 0x40000000u : 0u, RecordHalf(start), &s)) return E_INVALIDARG;
  return s.data->MakeTypedEnum(kind, channel, elementType, Pack(s.record, TickHalf(start)), endTick,
                               scaling, out);
}
STDMETHODIMP PixMap::MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                                   const double *scaling, IEnumFloatEx **out) {
  if (out) *out = nullptr;
  Source s;
  if (!SourceOf(0, RecordHalf(start), &s)) return E_INVALIDARG;
  return s.data->MakeFloatEnum(kind, channel, Pack(s.record, TickHalf(start)), endTick, scaling,
                               out);
}
STDMETHODIMP PixMap::MakePixMap(DWORD, IRecordDataPixMap **) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetNumPixels(DWORD, DWORD, const LONGLONG[2], LONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::PixelsToTicks(DWORD, DWORD, const LONGLONG[2], LONGLONG, LONG *) {
  return E_NOTIMPL;
}

// Produces values whose first element belongs to the time from on the common axis, whatever the
// trace's own start. Where the axis begins before the trace's data, NaNs fill the difference;
// where it begins later, the start tick moves forward.
HRESULT PixMap::AlignedValues(DWORD kind, LONG channel, const Source &source, double from,
                              IEnumFloatEx **out) {
  *out = nullptr;
  LONG trigger = 0;
  double p = 0.0, b = 0.0, a = 0.0;
  if (!Trigger(source.id, &trigger, nullptr, &p)) return E_FAIL;
  Extent(kFirstSubPageKinds, source.id, &b, &a);
  const double t = trigger * p;
  // s is the distance from the trace's first usable time to the requested one. With trigger tick
  // 1000, 1 ms ticks, 0.2 s of own data before it, 0.5 s before on the axis and from 0, s is -0.3:
  // 300 NaNs lead and reading starts at tick 800. With from 0.5, s is 0.2 and reading starts at
  // 1000 without NaNs. The minimum with t covers a trigger nearer to the record's start than b.
  const double s = std::min(t, b) - SecondsBefore() + from;
  const double lead = std::max(-s, 0.0);
  LONG start = qv::SaturatingRound<LONG>(std::max(t - b, 0.0) / p, 0);
  if (lead == 0.0)
    start = LONG(std::clamp<LONGLONG>(LONGLONG(start) + qv::SaturatingCast<LONG>(s / p, 0), INT_MIN, INT_MAX));
  IEnumFloatEx *values = nullptr;
  HRESULT hr = source.data->MakeFloatEnum(kind, DWORD(channel), Pack(source.record, start), INT_MAX,
                                          nullptr, &values);
  if (FAILED(hr) || !values) return FAILED(hr) ? hr : E_FAIL;
  hr = ZELData::MakeNaNsAdder(kind, values, qv::SaturatingCast<LONG>(lead / p, 0), start, out);
  // The local reference is given up whether or not the adder was made.
  values->Release();
  return hr;
}

// The trace's values aligned at its trigger from `from` seconds after the common axis's start,
// less the reference trace's where subtraction applies to the channel; index is the trace's
// display index.
HRESULT PixMap::TraceValues(DWORD kind, LONG channel, const Source &s, LONG index, double from,
                            IEnumFloatEx **out) {
  *out = nullptr;
  IEnumFloatEx *values = nullptr;
  HRESULT hr = AlignedValues(kind, channel, s, from, &values);
  if (FAILED(hr)) return hr;
  TraceId reference = kNoTrace;
  Source r;
  // Trouble with the reference is not an error: if its values, a period or the subtraction cannot
  // be had, the trace is returned without subtraction.
  if (ReferenceApplies(channel, &reference) && SourceOfId(0, reference, &r)) {
    IEnumFloatEx *minus = nullptr;
    double p = 0.0, rp = 0.0;
    // The two periods are asked differently: this map takes the display index, while the
    // reference's data takes its own record number.
    if (SUCCEEDED(AlignedValues(kind, channel, r, from, &minus)) &&
        SUCCEEDED(GetTickInterval(0, DWORD(index), &p)) &&
        SUCCEEDED(r.data->GetTickInterval(0, DWORD(r.record), &rp)) && p > 0.0 && rp > 0.0) {
      // The slower of the two is interpolated up to the faster one's rate.
      if (rp > p)
        RateEnums::MakeLinearInterpolator(&minus, 0, INT_MAX, rp / p, 0.0);
      else if (p > rp)
        RateEnums::MakeLinearInterpolator(&values, 0, INT_MAX, p / rp, 0.0);
      IEnumFloatEx *difference = nullptr;
      if (SUCCEEDED(ZELData::MakeBinarySubtract(values, minus, &difference))) {
        // The difference takes the place of the plain values, so the reference held on them is
        // released before the pointer is overwritten.
        values->Release();
        values = difference;
      }
    }
    if (minus) minus->Release();
  }
  *out = values;
  return S_OK;
}

// Every trace is read aligned at its trigger on the common axis of the map, less the
// reference trace where subtraction applies, and drawn one segment per column from the
// second sample per column on, else as lines, steps or points.
STDMETHODIMP PixMap::MakePolyLineEnum(DWORD kind, DWORD channel, const LONGLONG samplesPerColumn[2],
                                      ULONGLONG start, LONGLONG, const double *transform,
                                      DWORD option, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!samplesPerColumn || samplesPerColumn[1] == 0) return E_INVALIDARG;
  Source s;
  if (!SourceOf(0, RecordHalf(start), &s)) return E_INVALIDARG;
  IEnumFloatEx *values = nullptr;
  HRESULT hr = TraceValues(kind, LONG(channel), s, RecordHalf(start), 0.0, &values);
  if (FAILED(hr)) return hr;
  LONGLONG rate[2] = {1, 1};
  // Negative kinds do not ask for the channel's rate and use 1/1, as does a failed query, which
  // may have left the pair half written.
  if (LONG(kind) >= 0 && FAILED(s.data->GetSampleRate(kind, DWORD(s.record), channel, rate)))
    rate[0] = rate[1] = 1;
  const double ratio = double(samplesPerColumn[0]) * double(rate[0]) /
                       (double(samplesPerColumn[1]) * double(rate[1] ? rate[1] : 1));
  // The ratio is also kept as a pair of integers, so that exactly one sample per column is
  // recognised without rounding.
  const LONGLONG ratioPair[2] = {samplesPerColumn[0] * rate[0], samplesPerColumn[1] * rate[1]};
  IPolyLineEnumEx *line = nullptr;
  // Above one sample per column a segment per column is enough: {5, 2} at rate {1, 1} is 2.5 and
  // takes this way, while {1, 2} is 0.5 and is drawn sample by sample. Options other than 0 and 2
  // are drawn as points at any ratio.
  if (ratioPair[0] != ratioPair[1] && ratio >= 1.0 && (option & ~0x2u) == 0) {
    hr = EnumPolyLineEx::MakeColumnRangeEnum(values, ratio, transform, 0, &line);
  } else {
    const auto form = option == 0   ? EnumPolyLineEx::SampleForm::Linear
                      : option == 2 ? EnumPolyLineEx::SampleForm::Step
                                    : EnumPolyLineEx::SampleForm::Points;
    const LONGLONG perTick[2] = {1, 1};
    hr = EnumPolyLineEx::MakeSampleEnum(form, values, ratioPair, 0.0, perTick, 0.0, 0, transform,
                                        &line);
  }
  values->Release();
  if (FAILED(hr)) return hr;
  const LONG first = TickHalf(start);
  // The values were built from the left end of the axis, so the tick half of start is applied here
  // by skipping and not as a tick of the record.
  if (first > 0) line->Skip(first, nullptr);
  *out = line;
  return S_OK;
}
STDMETHODIMP PixMap::Reserved1(DWORD) { return E_NOTIMPL; }
STDMETHODIMP PixMap::MakePixelEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG,
                                   const double *, DWORD, IEnumFloatPixEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::Reserved2(DWORD) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetRecordTimeInfo(DWORD, DWORD, DWORD, RecordTimeInfo *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::MakeBlockingEnum(DWORD, DWORD, DWORD, DWORD, DWORD, IEnumShortEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::MakePixelRangeEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG,
                                        const double *, DWORD, IEnumTripleFloatPixEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::GetNumChannelsOfKind(DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::PositionToBlockPosition(ULONGLONG, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::BlockPositionToPosition(const ULONGLONG *, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetRecordChannel(DWORD, DWORD, DWORD, IZELRecordChannel **) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::FindChannelMapping(DWORD, DWORD, DWORD, BYTE[16], DWORD *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::GetCompleteDataEnd(DWORD, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetTickIntervalRatio(DWORD, DWORD, LONGLONG[2]) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetTotalLength64(DWORD, LONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::FindChannelSetup(ULONGLONG, IUnknown **) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetDataTypeId(DWORD, BYTE[12]) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetPositionTime(DWORD kind, DWORD timeBase, ULONGLONG position,
                                     double time[2]) {
  Source s;
  if (!SourceOf(0, RecordHalf(position), &s)) return E_INVALIDARG;
  return s.data->GetPositionTime(kind, timeBase, Pack(s.record, TickHalf(position)), time);
}
STDMETHODIMP PixMap::TimesToPositions(DWORD, const double[2], const double[2], ULONGLONG *,
                                      ULONGLONG *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::PositionsToTimes(DWORD, ULONGLONG, ULONGLONG, double *, double *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::FindChannelsWithData(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                          ZEL::Bitset *set) {
  LONG channels = 0;
  GetNumChannels(0, &channels);
  bool any = false;
  // The walk limits the search to traces that are drawn, so with overlays off just the current one
  // is looked at. Bits are added to the caller's set and never cleared. A null set still gets the
  // answer whether a drawn trace lies in the range.
  for (LONG i = WalkNext(0, -1); i >= 0; i = WalkNext(0, i)) {
    if (i < LONG(firstRecord) || i > LONG(lastRecord)) continue;
    any = true;
    for (LONG c = 0; c < channels && set; ++c) {
      SHORT has = 0;
      if (HasChannelData(kind, DWORD(i), DWORD(c), &has) == S_OK && has)
        set->SetBit(ULONG(c), true);
    }
  }
  return any ? S_OK : S_FALSE;
}
STDMETHODIMP PixMap::IsRangeInData(ULONGLONG, ULONGLONG, SHORT *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::ClampRange(ULONGLONG *, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::NormalizeRange(ULONGLONG *, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::HasChannelDataInRecords(DWORD, DWORD, DWORD, DWORD, SHORT *) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::PositionToAbsoluteTick(ULONGLONG, LONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::AbsoluteTickToPosition(LONGLONG, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::GetSamplingCommonLength(DWORD, LONG *) { return E_NOTIMPL; }

// ---- ICommentContainer

STDMETHODIMP PixMap::MakeCommentEnum(DWORD selection, LONG channel, ULONGLONG start, LONG endTick,
                                     LONG kind, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Source s;
  // Kind 0x40000000 reads a page of several sub-pages as its first sub-page, so the comments come
  // from that sub-page's record.
  if (!SourceOf(0x40000000u, RecordHalf(start), &s)) return E_INVALIDARG;
  ICommentContainer *comments = nullptr;
  if (FAILED(s.data->QueryInterface(__uuidof(ICommentContainer),
                                    reinterpret_cast<void **>(&comments))) ||
      !comments)
    return E_INVALIDARG;
  const HRESULT hr = comments->MakeCommentEnum(selection, channel, Pack(s.record, TickHalf(start)),
                                               endTick, kind, out);
  // The container was needed for this one call; the enumerator in *out is the caller's to release.
  comments->Release();
  return hr;
}
STDMETHODIMP PixMap::MakeCommentEnumAt(DWORD, LONG, LONG, ULONGLONG, LONG, LONG, IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::MakeCommentEnumReverse(DWORD, LONG, ULONGLONG, LONG, LONG, IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PixMap::GetLastCommentNumber(LONG *) { return E_NOTIMPL; }
STDMETHODIMP PixMap::FindLastComment(DWORD, ULONGLONG, ULONGLONG, LONG, LONG, ITrevoComment **) {
  return E_NOTIMPL;
}

}  // namespace VimbeData
