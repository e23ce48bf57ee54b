/*
 * Keeps a document's selection, a tick range plus per-channel state, and works out values, lengths
 * and times from the record data that Bind attaches. The base class holds and edits the state;
 * methods here such as Reset and SelectAllChannels wrap its edits between AboutToChange and
 * Changed, so observers hear of them. BeginUpdate and EndUpdate nest and fold the notifications of
 * several edits into one pair. Positions travel as a TickPosition or packed into 64 bits, and the
 * packed overloads unpack and forward to the others. m_data is null after a failed Bind, so code
 * that reads the data tests it first.
 */
#include "analysis/selection/documentselection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "data/blocks/enuminterfaces.h"
#include "data/units/unitname.h"
#include "data/units/unitsconv.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/com/com_error.h"

namespace {

// Largest LONG, used both for "no record" and for "no tick"; as an upper limit of a sample run it
// means "to the end of the record".
constexpr LONG kNone = 0x7FFFFFFF;
// Sample enumerators and sample positions in user units; values at tick positions.
constexpr DWORD kSampleKind = 0x40001000;
constexpr DWORD kValueKind = 0xC0000000;

// Record in the high half, tick in the low half: record 2, tick 5 gives 0x0000000200000005. The
// DWORD casts stop a negative tick from sign-extending over the record. For non-negative parts,
// comparing packed values orders them by record and then by tick.
ULONGLONG Packed(const TickPosition &p) { return ULONGLONG(DWORD(p.block)) << 32 | DWORD(p.offset); }
TickPosition Unpacked(ULONGLONG v) { return TickPosition{LONG(DWORD(v)), LONG(DWORD(v >> 32))}; }
DWORD RecordOf(ULONGLONG v) { return DWORD(v >> 32); }
LONG TickOf(ULONGLONG v) { return LONG(DWORD(v)); }

// The same object behind two references.
bool SameObject(IUnknown *a, IUnknown *b) {
  // Null never matches, not even another null. Interface pointers of one COM object can differ, so
  // only the IUnknown pointers obtained below are comparable.
  if (!a || !b) return false;
  CComPtr<IUnknown> x, y;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&x.p));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&y.p));
  return x && x == y;
}

}  // namespace

DWORD COMTrevoDocumentSelection::AboutToChangeEvent() {
  return VEKDynamicId<GUID_VEKDocumentSpace, 45>();
}
DWORD COMTrevoDocumentSelection::ChangedEvent() { return VEKDynamicId<GUID_VEKDocumentSpace, 0>(); }

// With owner true the document holds this selection, so the pointer back to it is not counted; two
// counted links would keep both alive forever. The reference count ends at 0, so the creator must
// take the first reference.
COMTrevoDocumentSelection::COMTrevoDocumentSelection(IAutoTrevoDoc *document, bool owner)
    : m_document(document), m_countsDocument(!owner) {
  if (m_document && m_countsDocument) m_document->AddRef();
  m_refs.Set(1);  // the lookup may take and drop references on this object
  Bind(m_state.dataSpace);
  m_refs.Set(0);
}

// The copy counts both links even when the source does not, because the document does not hold the
// copy. The update depth is copied too: a copy taken between BeginUpdate and EndUpdate holds back
// its change notifications until EndUpdate is called on it.
COMTrevoDocumentSelection::COMTrevoDocumentSelection(const COMTrevoDocumentSelection &other)
    : COMTrevoSelectionBase(other),
      ITrevoDataSelection(),
      IRecordDataSelection(),
      VEKSubject(),
      m_document(other.m_document),
      m_data(other.m_data),
      m_countsDocument(true),
      m_countsData(true),
      m_depth(other.m_depth),
      m_changePending(other.m_changePending),
      m_aboutSent(other.m_aboutSent) {
  if (m_document) m_document->AddRef();
  if (m_data) m_data->AddRef();
}

COMTrevoDocumentSelection::~COMTrevoDocumentSelection() {
  SetBinding(nullptr);
  if (m_document && m_countsDocument) m_document->Release();
}

STDMETHODIMP COMTrevoDocumentSelection::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IAutoTrevoSelection, ITrevoDataSelection, IRecordDataSelection,
                                ISubject>(this, iid, out);
}

// Takes its own reference where one is due and remembers in m_countsData whether it did, so that
// the next call or the destructor releases exactly what was taken. The old data is released before
// the new is counted, so the caller must hold data during the call, as Bind does.
void COMTrevoDocumentSelection::SetBinding(IRecordData *data) {
  if (m_data && m_countsData) m_data->Release();
  m_data = data;
  m_countsData = false;
  if (!m_data) return;
  // The document's own records hold this selection: that link stays uncounted.
  m_countsData = m_countsDocument || !SameObject(m_data, m_document);
  if (m_countsData) m_data->AddRef();
}

// Looks up the document's record data for the space and binds to it. Any failure also drops the
// previous binding, so the selection never goes on reading data of another space. A lookup that
// succeeds but yields no data counts as E_FAIL.
HRESULT COMTrevoDocumentSelection::Bind(const DataSpaceId &space) {
  if (!m_document) {
    SetBinding(nullptr);
    return E_FAIL;
  }
  const DataKindRecord kind{space.id, space.word};
  CComPtr<IRecordData> data;
  HRESULT hr = qv::ComBoundary([&] { return m_document->GetRecordDataOfKind(0, &kind, &data.p); });
  if (FAILED(hr) || !data) {
    SetBinding(nullptr);
    return FAILED(hr) ? hr : E_FAIL;
  }
  SetBinding(data);
  return hr;
}

// Outside an update, each call notifies. Inside one, only the first does.
void COMTrevoDocumentSelection::AboutToChange() {
  if (m_depth > 0) {
    if (m_aboutSent) return;
    // Set before Notify, so an observer that edits the selection from its handler does not trigger
    // a second announcement.
    m_aboutSent = -1;
  }
  Notify(AboutToChangeEvent(), nullptr);
}

// Inside an update the change is only noted; the outermost EndUpdate sends it.
void COMTrevoDocumentSelection::Changed() {
  if (m_depth > 0) {
    m_changePending = 1;
    return;
  }
  Notify(ChangedEvent(), nullptr);
}

bool COMTrevoDocumentSelection::Selected() {
  VARIANT_BOOL has = VARIANT_FALSE;
  COMTrevoSelectionBase::HasSelection(&has);
  return has != VARIANT_FALSE;
}

// ---- IAutoTrevoSelection

STDMETHODIMP COMTrevoDocumentSelection::HasSelection(VARIANT_BOOL *has) {
  return COMTrevoSelectionBase::HasSelection(has);
}
STDMETHODIMP COMTrevoDocumentSelection::IsChannelSelected(LONG channel, VARIANT_BOOL *selected) {
  return COMTrevoSelectionBase::IsChannelSelected(channel, selected);
}
STDMETHODIMP COMTrevoDocumentSelection::IsRangeSelection(VARIANT_BOOL *range) {
  return COMTrevoSelectionBase::IsRangeSelection(range);
}
STDMETHODIMP COMTrevoDocumentSelection::IsPointSelection(VARIANT_BOOL *point) {
  return COMTrevoSelectionBase::IsPointSelection(point);
}
STDMETHODIMP COMTrevoDocumentSelection::HasPosition(VARIANT_BOOL *has) {
  return COMTrevoSelectionBase::HasPosition(has);
}
STDMETHODIMP COMTrevoDocumentSelection::QueryChannelSet(IZELBitset **set) {
  return COMTrevoSelectionBase::QueryChannelSet(set);
}

STDMETHODIMP COMTrevoDocumentSelection::Clone(IAutoTrevoSelection **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return qv::ComBoundary([&] {
    std::lock_guard lock(m_lock);
    // Copied under the lock, so the range and channels belong to the same moment. The AddRef below
    // is the reference handed to the caller.
    auto *clone = new COMTrevoDocumentSelection(*this);
    clone->AddRef();
    *copy = clone->AsSelection();
    return S_OK;
  });
}

STDMETHODIMP COMTrevoDocumentSelection::Reset() {
  AboutToChange();
  COMTrevoSelectionBase::Reset();
  Changed();
  return S_OK;
}

STDMETHODIMP COMTrevoDocumentSelection::DeselectChannel(LONG channel) {
  AboutToChange();
  const HRESULT hr = COMTrevoSelectionBase::DeselectChannel(channel);
  Changed();
  return hr;
}

STDMETHODIMP COMTrevoDocumentSelection::CopyFrom(IAutoTrevoSelection *other) {
  return COMTrevoSelectionBase::CopyFrom(other);
}

STDMETHODIMP COMTrevoDocumentSelection::AssignChannelRange(LONG channel, const double *band) {
  // A band of zero height deselects the channel: {5, 5} deselects, {10, -10} selects. No band at
  // all selects too.
  const bool select = !band || band[0] - band[1] != 0;
  AboutToChange();
  // Goes straight to the base, since the override below would announce the change a second time.
  const HRESULT hr = COMTrevoSelectionBase::AssignChannelRangeAndSelect(
      channel, band, select ? VARIANT_TRUE : VARIANT_FALSE);
  Changed();
  return hr;
}

STDMETHODIMP COMTrevoDocumentSelection::AssignChannelRangeAndSelect(LONG channel,
                                                                    const double *band,
                                                                    VARIANT_BOOL select) {
  AboutToChange();
  const HRESULT hr = COMTrevoSelectionBase::AssignChannelRangeAndSelect(channel, band, select);
  Changed();
  return hr;
}

// Orders, completes, clamps and checks the range before storing it. Notifications start only after
// the check, so a rejected range changes nothing and raises nothing.
STDMETHODIMP COMTrevoDocumentSelection::SetRange(const TickPosition *start,
                                                 const TickPosition *end) {
  if (!start || !end) return E_INVALIDARG;
  if (!m_data) return E_FAIL;
  return qv::ComBoundary([&] {
    // Ordered by record, then tick (both signed).
    TickPosition s = *start, e = *end;
    if (s.block > e.block || (s.block == e.block && s.offset > e.offset)) std::swap(s, e);
    ULONGLONG from = Packed(s), to = Packed(e);
    // The end completed: the end of the data, or the end of its record.
    if (e.IsUnset()) {
      m_data->GetEndPosition(0, &to);
    } else if (e.block != kNone && e.offset == kNone) {
      DWORD records = 0;
      LONG length = 0;
      // A record length of 1000 turns the end {record 2, no tick} into record 2, tick 1000. If the
      // record does not exist, the end keeps its missing tick and the check further down decides.
      if (SUCCEEDED(m_data->GetNumRecords(0, &records)) && DWORD(e.block) < records &&
          SUCCEEDED(m_data->GetRecordLength(0, DWORD(e.block), &length)))
        to = ULONGLONG(DWORD(e.block)) << 32 | DWORD(length);
    }
    // Clamped unless the range ends at a record's tick 0, or the point lies at its record's
    // end; not at all when the start has no record.
    if (start->block != kNone) {
      LONG length = 0;
      // A length that cannot be read is treated as 0, which leaves clamping on.
      if (FAILED(m_data->GetRecordLength(0, DWORD(start->block), &length))) length = 0;
      bool clamp = true;
      if (length != 0) {
        if (!(*start == *end))
          clamp = end->offset != 0;
        else
          clamp = start->offset != length && start->offset != kNone;
      }
      // With a record length of 1000, a point at tick 1000 is kept as it is, while one at tick
      // 1200 goes through the clamp.
      if (clamp) m_data->ClampRange(&from, &to);
    }
    SHORT inside = 0;
    if (FAILED(m_data->IsRangeInData(from, to, &inside)) || !inside) return E_FAIL;
    AboutToChange();
    {
      // The lock covers only the store; Changed runs after it is released, so observers are not
      // called from inside this block.
      std::lock_guard lock(m_lock);
      m_state.range.Set(Unpacked(from), Unpacked(to));
    }
    Changed();
    return S_OK;
  });
}

// Selects the channels and sets the range as one change. The announcement goes out before the
// channels change, and the one inside SetRange is then suppressed. If SetRange fails, its error is
// returned, but the channels stay selected and the change is still reported.
STDMETHODIMP COMTrevoDocumentSelection::SelectAllAndSetRange(LONG n, const TickPosition *start,
                                                             const TickPosition *end) {
  BeginUpdate();
  AboutToChange();
  COMTrevoSelectionBase::SelectAllChannels(n);
  const HRESULT hr = SetRange(start, end);
  Changed();
  EndUpdate(1);
  return hr;
}

STDMETHODIMP COMTrevoDocumentSelection::BeginUpdate() {
  // Only the outermost level resets the flag; nested levels share the announcement already sent.
  if (m_depth == 0) m_aboutSent = 0;
  ++m_depth;
  return S_OK;
}

// Closes one level; a call without a matching BeginUpdate does nothing. With notify false a
// pending change stays noted, and a later outermost EndUpdate with notify true sends it.
STDMETHODIMP COMTrevoDocumentSelection::EndUpdate(AutoBoolBase notify) {
  if (m_depth <= 0) return S_OK;
  if (--m_depth > 0) return S_OK;
  if (notify && m_changePending) {
    // Cleared before Notify, so that an update opened and closed by an observer does not send the
    // same change again.
    m_changePending = 0;
    Notify(ChangedEvent(), nullptr);
  }
  m_aboutSent = 0;
  return S_OK;
}

STDMETHODIMP COMTrevoDocumentSelection::GetDurationSeconds(double *seconds) {
  if (!seconds) return E_POINTER;
  *seconds = 0;
  if (!m_data) return E_FAIL;
  TickPosition s, e;
  COMTrevoSelectionBase::GetRange(&s, &e);
  double a[2] = {0, 0}, b[2] = {0, 0};
  m_data->GetPositionTime(0, 1, Packed(s), a);
  const HRESULT hr = m_data->GetPositionTime(0, 1, Packed(e), b);
  // Times come in two parts that add up: {10, 0.5} to {12, 0.25} gives 12.25 - 10.5 = 1.75 s. If
  // either second part is not finite, both are left out, giving 2 s here, so the result does not
  // become NaN because of them.
  if (std::isfinite(a[1]) && std::isfinite(b[1]))
    *seconds = (b[0] + b[1]) - (a[0] + a[1]);
  else
    *seconds = b[0] - a[0];
  return hr;
}

// Rebinds first, because SetRange completes and checks the range against the newly bound data. If
// the range is then refused, the new space and binding remain with the old range.
STDMETHODIMP COMTrevoDocumentSelection::SetDataSpaceAndRange(const DataSpaceId *space,
                                                             const TickPosition *start,
                                                             const TickPosition *end) {
  if (!space) return E_POINTER;
  AboutToChange();
  m_state.dataSpace = *space;
  const HRESULT bound = Bind(*space);
  const HRESULT set = SetRange(start, end);
  Changed();
  // The binding error comes first: without data SetRange can only report a failure that follows
  // from it.
  return FAILED(bound) ? bound : set;
}

STDMETHODIMP COMTrevoDocumentSelection::AssignChannelValueRange(DWORD flags, LONG channel,
                                                                const double *band,
                                                                VARIANT_BOOL select,
                                                                IUnknown *conversion) {
  std::lock_guard lock(m_lock);
  AboutToChange();
  const HRESULT hr =
      COMTrevoSelectionBase::AssignChannelValueRange(flags, channel, band, select, conversion);
  Changed();
  return hr;
}

STDMETHODIMP COMTrevoDocumentSelection::SelectAllChannels(LONG n) {
  AboutToChange();
  const HRESULT hr = COMTrevoSelectionBase::SelectAllChannels(n);
  Changed();
  return hr;
}

// Notifies only on a real difference, after the lock is released, and sends no advance
// announcement.
STDMETHODIMP COMTrevoDocumentSelection::SetFlags(LONG flags) {
  bool differs;
  {
    std::lock_guard lock(m_lock);
    differs = m_state.flags != flags;
    m_state.flags = flags;
  }
  if (differs) Changed();
  return S_OK;
}

// Takes no lock although it may fill the channel's cached units, so the caller must hold m_lock. A
// channel that Counts rejects gives S_FALSE and leaves band untouched.
STDMETHODIMP COMTrevoDocumentSelection::QueryChannelValueRangeUnlocked(DWORD flags, LONG channel,
                                                                       double band[2]) {
  if (!band) return E_POINTER;
  if (!Counts(DWORD(channel))) return S_FALSE;
  ChannelInfo &e = m_state.channels[DWORD(channel)];
  // NaN marks units not yet looked up. If neither record below yields a conversion it stays NaN,
  // and the next call tries again.
  if (std::isnan(e.unitsScale) && m_data) {
    // The start's record, then the default record.
    const DWORD records[2] = {DWORD(m_state.range.start.block), 0x7FFFFFFE};
    for (DWORD record : records) {
      UnitConvRep *conversion = nullptr;
      if (FAILED(m_data->GetUnitsConversion(kValueKind, record, DWORD(channel), &conversion)) ||
          !conversion)
        continue;
      // Starts as the identity, scale 1 and offset 0.
      double so[2] = {1, 0};
      conversion->GetScaleAndOffset(kUnitsConvUnits, so);
      e.unitsScale = so[0];
      e.unitsOffset = so[1];
      CComPtr<IUnitName> name;
      if (SUCCEEDED(conversion->GetUnitName(0, &name.p)) && name) {
        ZEL::UnitInfo unit;
        unit.Assign(name);
        e.unitFlag = DWORD(unit.unitFlag);
        e.prefixIndex = DWORD(unit.prefixIndex);
        e.unitName = unit.name;
      }
      // The offset is added before scaling: scale 0.5 and offset 100 give (100 - 32000) * 0.5 =
      // -15950 at the bottom and (100 + 32000) * 0.5 = 16050 at the top.
      e.fullRangeBottom = (e.unitsOffset - 32000.0) * e.unitsScale;
      e.fullRangeTop = (e.unitsOffset + 32000.0) * e.unitsScale;
      conversion->Release();
      break;
    }
  }
  // With bit 0 set the stored limits are returned as they are, top first.
  if (flags & 1) {
    band[0] = e.rangeTop;
    band[1] = e.rangeBottom;
    return S_OK;
  }
  return COMTrevoSelectionBase::QueryChannelValueRangeUnlocked(flags, channel, band);
}

// ---- ITrevoDataSelection

STDMETHODIMP COMTrevoDocumentSelection::GetValueAtSelection(DWORD kind, LONG channel,
                                                            ULONGLONG *position, double *value) {
  if (!position || !value) return E_POINTER;
  *position = kNoPosition;
  if (!Selected()) {
    *value = 0;
    return S_FALSE;
  }
  if (!m_data) return E_FAIL;
  return qv::ComBoundary([&] {
    ULONGLONG start = 0, end = 0;
    GetPositions(&start, &end);
    ULONGLONG at = kNoPosition;
    if (start == end || kind == 2) {
      at = start;
    } else if (kind == 3) {
      at = end;
    } else if (kind == 0 || kind == 1) {
      ULONGLONG first = 0, last = 0;
      m_data->PositionToSamplePosition(kSampleKind, DWORD(channel), start, &first);
      m_data->PositionToSamplePosition(kSampleKind, DWORD(channel), end, &last);
      // Both ends can fall into the same sample, and the end is exclusive, so it moves up by one
      // to let that sample be read. The test keeps the tick from overflowing to a negative LONG.
      if (first == last && TickOf(last) < kNone) ++last;
      const bool lowest = kind == 0;
      double best = lowest ? DBL_MAX : -DBL_MAX;
      ULONGLONG bestAt = kNoPosition;
      float values[16];
      // Each record is read separately. From record 1, sample 900, to record 3, sample 50, this
      // reads record 1 from 900 to its end, all of record 2, and samples 0 to 49 of record 3.
      for (DWORD r = RecordOf(first); r <= RecordOf(last) && r != DWORD(kNone); ++r) {
        const LONG from = r == RecordOf(first) ? TickOf(first) : 0;
        const LONG to = r == RecordOf(last) ? TickOf(last) : kNone;
        if (to <= from) continue;
        CComPtr<IEnumFloatEx> samples;
        if (FAILED(m_data->MakeFloatEnum(kSampleKind, DWORD(channel),
                                         ULONGLONG(r) << 32 | DWORD(from), to, nullptr,
                                         &samples.p)) ||
            !samples)
          continue;
        LONGLONG index = from;
        for (;;) {
          // Reads at most 16 samples at a time: 40 samples take runs of 16, 16 and 8. The 64-bit
          // arithmetic leaves room for kNone as the limit.
          const LONGLONG wanted = std::min<LONGLONG>(16, LONGLONG(to) - index);
          if (wanted <= 0) break;
          ULONG got = 0;
          const HRESULT hr = samples->Next(ULONG(wanted), values, &got);
          for (ULONG i = 0; i < got; ++i) {
            const double v = values[i];
            // The strict comparison keeps the first of equal samples, and NaN samples never win.
            if (lowest ? v < best : v > best) {
              best = v;
              bestAt = ULONGLONG(r) << 32 | DWORD(index + i);
            }
          }
          index += got;
          // Tested after the scan, so the samples of a last, shorter run still count.
          if (hr != S_OK || got == 0) break;
        }
      }
      if (bestAt != kNoPosition) {
        m_data->SamplePositionToPosition(kSampleKind, DWORD(channel), bestAt, &at);
        // A sample can cover several ticks, so its tick position may lie just outside the
        // selection; it is pulled back to the nearer end.
        if (at < start) at = start;
        if (at > end) at = end;
      }
    }
    *position = at;
    // The result is read afresh at the tick position found; the sample compared in the loop serves
    // only to locate it.
    return m_data->GetValueAt(kValueKind, at, DWORD(channel), nullptr, value);
  });
}

STDMETHODIMP COMTrevoDocumentSelection::GetMidPosition(ULONGLONG *position) {
  if (!position) return E_POINTER;
  if (!Selected() || !m_data) return E_FAIL;
  ULONGLONG start = 0, end = 0;
  GetPositions(&start, &end);
  LONGLONG a = 0, b = 0;
  m_data->PositionToAbsoluteTick(start, &a);
  m_data->PositionToAbsoluteTick(end, &b);
  // The middle is taken on absolute ticks, because averaging packed positions would mix records
  // with ticks. Ticks 900 and 1101 give 1000, as the division drops the half.
  return m_data->AbsoluteTickToPosition((a + b) / 2, position);
}

STDMETHODIMP COMTrevoDocumentSelection::IsWithinOneRecord(VARIANT_BOOL *one) {
  if (!one) return E_POINTER;
  if (!Selected()) return E_FAIL;
  ULONGLONG start = 0, end = 0;
  GetPositions(&start, &end);
  *one = RecordOf(start) == RecordOf(end) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT COMTrevoDocumentSelection::AbsoluteTicks(LONGLONG *start, LONGLONG *end) {
  *start = *end = 0;
  if (!Selected() || !m_data) return E_FAIL;
  ULONGLONG s = 0, e = 0;
  GetPositions(&s, &e);
  SHORT inside = 0;
  // Checked again here because SetDataSpaceAndRange can switch the data and still keep a range
  // stored for the previous one. Both results are 0 on failure.
  if (FAILED(m_data->IsRangeInData(s, e, &inside)) || !inside) return E_FAIL;
  m_data->PositionToAbsoluteTick(s, start);
  m_data->PositionToAbsoluteTick(e, end);
  return S_OK;
}

STDMETHODIMP COMTrevoDocumentSelection::GetAbsoluteTicks32(LONG *start, LONG *end) {
  if (!start || !end) return E_POINTER;
  LONGLONG a = 0, b = 0;
  const HRESULT hr = AbsoluteTicks(&a, &b);
  *start = LONG(a);
  *end = LONG(b);
  return hr;
}

// Unlike GetLengthTicks, this answers S_OK with length 0 when there is a selection but its ticks
// cannot be determined.
STDMETHODIMP COMTrevoDocumentSelection::GetLengthTicks32(LONG *length) {
  if (!length) return E_POINTER;
  *length = 0;
  if (!Selected()) return E_FAIL;
  LONGLONG a = 0, b = 0;
  if (SUCCEEDED(AbsoluteTicks(&a, &b))) *length = LONG(b - a);
  return S_OK;
}

// If channels 1, 4 and 6 pass Counts and only 4 has data in the selected records, the result is 4
// with S_OK. If none has data it is 6, the last one tried, with S_FALSE; with no data bound it is
// 1 with S_FALSE. When no channel passes, it is -1 with E_FAIL.
STDMETHODIMP COMTrevoDocumentSelection::GetFirstChannelWithData(LONG *channel) {
  if (!channel) return E_POINTER;
  *channel = -1;
  if (m_state.channels.GetCount() == 0) return E_FAIL;
  ULONGLONG start = 0, end = 0;
  GetPositions(&start, &end);
  bool any = false;
  for (DWORD i = 0; i < m_state.channels.GetCount(); ++i) {
    if (!Counts(i)) continue;
    any = true;
    *channel = LONG(i);
    if (!m_data) return S_FALSE;
    SHORT has = 0;
    if (m_data->HasChannelDataInRecords(0, RecordOf(start), RecordOf(end), i, &has) == S_OK && has)
      return S_OK;
  }
  return any ? S_FALSE : E_FAIL;
}

STDMETHODIMP COMTrevoDocumentSelection::GetAbsoluteTicks(LONGLONG *start, LONGLONG *end) {
  if (!start || !end) return E_POINTER;
  return AbsoluteTicks(start, end);
}

// Success does not promise data: an unbound selection returns null with S_OK. The caller gets its
// own reference even when this object's link is uncounted.
STDMETHODIMP COMTrevoDocumentSelection::GetRecordData(IRecordData **data) {
  if (!data) return S_OK;
  *data = m_data;
  if (m_data) m_data->AddRef();
  return S_OK;
}

STDMETHODIMP COMTrevoDocumentSelection::GetLengthTicks(LONGLONG *length) {
  if (!length) return E_POINTER;
  *length = 0;
  if (!Selected()) return E_FAIL;
  LONGLONG a = 0, b = 0;
  const HRESULT hr = AbsoluteTicks(&a, &b);
  if (SUCCEEDED(hr)) *length = b - a;
  return hr;
}

// ---- IRecordDataSelection

STDMETHODIMP COMTrevoDocumentSelection::GetPositions(ULONGLONG *start, ULONGLONG *end) {
  if (!start || !end) return E_INVALIDARG;
  // One lock for both ends, so a concurrent SetRange cannot leave the caller with an old start and
  // a new end.
  std::lock_guard lock(m_lock);
  *start = Packed(m_state.range.start);
  *end = Packed(m_state.range.end);
  return S_OK;
}

STDMETHODIMP COMTrevoDocumentSelection::SetRange(const ULONGLONG *start, const ULONGLONG *end) {
  if (!start || !end) return E_INVALIDARG;
  const TickPosition s = Unpacked(*start), e = Unpacked(*end);
  return SetRange(&s, &e);
}

// The span is half-open: first selected channel 2 and last 5 give 2 and 6. Channels in between
// need not be selected. With none selected both are 0, an empty span.
STDMETHODIMP COMTrevoDocumentSelection::GetSelectedChannelSpan(LONG *first, LONG *end) {
  if (!first || !end) return E_POINTER;
  DWORD low = 0;
  LONG high = -1;
  if (COMTrevoSelectionBase::GetFirstSelectedChannel(&low) != S_OK) {
    *first = *end = 0;
    return S_OK;
  }
  COMTrevoSelectionBase::GetLastSelectedChannel(&high);
  *first = LONG(low);
  *end = high + 1;
  return S_OK;
}

STDMETHODIMP COMTrevoDocumentSelection::IsSameAs(IRecordDataSelection *other, VARIANT_BOOL *same) {
  if (!same) return E_POINTER;
  *same = VARIANT_FALSE;
  auto *theirs = dynamic_cast<COMTrevoDocumentSelection *>(other);
  if (!theirs) return E_FAIL;
  // Tested before locking, so that scoped_lock is never given the same mutex twice. Taking both
  // locks through it also prevents a deadlock when two threads compare the same pair in opposite
  // order.
  if (theirs == this) {
    *same = VARIANT_TRUE;
    return S_OK;
  }
  std::scoped_lock lock(m_lock, theirs->m_lock);
  const SelectionState &a = m_state, &b = theirs->m_state;
  // Equality covers the range, the channel count, and each channel's limits and selected state;
  // flags and data space are left out. A NaN limit makes two selections differ, since NaN equals
  // nothing.
  bool equal = a.range.start == b.range.start && a.range.end == b.range.end &&
               a.channels.GetCount() == b.channels.GetCount();
  for (DWORD i = 0; equal && i < a.channels.GetCount(); ++i)
    equal = a.channels[i].rangeTop == b.channels[i].rangeTop &&
            a.channels[i].rangeBottom == b.channels[i].rangeBottom &&
            (a.channels[i].selected != 0) == (b.channels[i].selected != 0);
  *same = equal ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP COMTrevoDocumentSelection::CopyFrom(IUnknown *object) {
  CComPtr<IAutoTrevoSelection> selection;
  if (!object ||
      FAILED(object->QueryInterface(IID_IAutoTrevoSelection,
                                    reinterpret_cast<void **>(&selection.p))) ||
      !selection)
    return E_FAIL;
  return CopyFrom(selection.p);
}

STDMETHODIMP COMTrevoDocumentSelection::SelectAllAndSetRange(LONG n, const ULONGLONG *start,
                                                             const ULONGLONG *end) {
  // Nulls are refused before anything changes, whereas the overload taking TickPosition selects
  // the channels before SetRange looks at the pointers.
  if (!start || !end) return E_INVALIDARG;
  const TickPosition s = Unpacked(*start), e = Unpacked(*end);
  return SelectAllAndSetRange(n, &s, &e);
}
