/*
 * Wraps a selection and lets calls through only while its data space is the records space; at
 * other times it answers as an empty selection or with a failure code, depending on the method.
 * Open makes that test afresh at each gated call, so the wrapper opens and shuts as the wrapped
 * selection changes space. Two inner objects present the IRecordDataSelection and
 * ITrevoDataSelection interfaces and share the wrapper's reference count and QueryInterface, so
 * clients see one COM object. The plain methods at the end go through the second of these.
 */
#include "analysis/selection/selectionshim.h"
#include "framework/vekids.h"

#include <cfloat>

namespace Trevo {

namespace {

// 0x7FFFFFFF in both halves is the packed form of what NoPosition writes, so both interfaces
// report a missing position alike.
constexpr ULONGLONG kNoPositionValue = 0x7FFFFFFF7FFFFFFFull;

bool IsRecordsSpace(const DataSpaceId &space) {
  return space.id == VEKIds::DataSpaceRecords && space.word == 0;
}

void NoPosition(TickPosition *p) {
  if (p) *p = TickPosition{0x7FFFFFFF, 0x7FFFFFFF};
}

// The low bound lies above the high one, which marks an empty range and suits a min and max
// search: taking in the value 3 gives 3 for both bounds. The result is S_OK, so callers must look
// at the bounds, not the return code.
HRESULT EmptyBand(double band[2]) {
  if (band) {
    band[0] = DBL_MAX;
    band[1] = -DBL_MAX;
  }
  return S_OK;
}

HRESULT False(VARIANT_BOOL *flag) {
  if (flag) *flag = VARIANT_FALSE;
  return S_OK;
}

}  // namespace

// The IRecordDataSelection face: forwarded to the selection's own face of that interface.
class SelectionShim::RecordFace final : public IRecordDataSelection {
 public:
  // The owner pointer is not counted: the owner creates and deletes this object, and a reference
  // back would keep the pair alive for ever.
  explicit RecordFace(SelectionShim *owner) : m_owner(owner) {}
  // Interface queries and reference counts go to the owner, as COM requires of one object with
  // several interface pointers. A reference held on this face therefore keeps the whole wrapper
  // alive.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return m_owner->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

  STDMETHODIMP GetPositions(ULONGLONG *start, ULONGLONG *end) override {
    // A shut wrapper and a selection without this interface give the same answer here, no position
    // with S_OK. SetRange below tells the two apart: shut, it does nothing and returns S_OK;
    // without the interface it fails.
    if (!m_owner->Open() || !Face()) {
      if (start) *start = kNoPositionValue;
      if (end) *end = kNoPositionValue;
      return S_OK;
    }
    return Face()->GetPositions(start, end);
  }
  STDMETHODIMP SetRange(const ULONGLONG *start, const ULONGLONG *end) override {
    if (!m_owner->Open()) return S_OK;
    return Face() ? Face()->SetRange(start, end) : E_FAIL;
  }
  // Goes through the owner's own method, so it works even when the wrapped selection lacks
  // IRecordDataSelection. The same holds for the other methods here that only call m_owner.
  STDMETHODIMP IsRangeSelection(VARIANT_BOOL *range) override {
    return m_owner->IsRangeSelection(range);
  }
  STDMETHODIMP IsPointSelection(VARIANT_BOOL *point) override {
    return m_owner->IsPointSelection(point);
  }
  STDMETHODIMP HasPosition(VARIANT_BOOL *has) override { return m_owner->HasPosition(has); }
  STDMETHODIMP QueryChannelSet(IZELBitset **set) override {
    if (!m_owner->Open() || !Face()) {
      if (set) *set = nullptr;
      return S_OK;
    }
    return Face()->QueryChannelSet(set);
  }
  STDMETHODIMP GetSelectedChannelSpan(LONG *first, LONG *end) override {
    if (!m_owner->Open()) {
      if (first) *first = -1;
      if (end) *end = -1;
      return S_OK;
    }
    return Face() ? Face()->GetSelectedChannelSpan(first, end) : E_FAIL;
  }
  STDMETHODIMP HasSelection(VARIANT_BOOL *has) override { return m_owner->HasSelection(has); }
  STDMETHODIMP IsChannelSelected(LONG channel, VARIANT_BOOL *selected) override {
    return m_owner->IsChannelSelected(channel, selected);
  }
  STDMETHODIMP Reset() override { return m_owner->Reset(); }
  STDMETHODIMP DeselectChannel(LONG channel) override { return m_owner->DeselectChannel(channel); }
  STDMETHODIMP IsSameAs(IRecordDataSelection *other, VARIANT_BOOL *same) override {
    if (!m_owner->Open()) return False(same);
    return Face() ? Face()->IsSameAs(other, same) : E_FAIL;
  }
  STDMETHODIMP CopyFrom(IUnknown *object) override {
    // Copying and the two assignments after it fail when shut, so the caller can tell that nothing
    // was written. SetRange and DeselectChannel report S_OK in that state.
    if (!m_owner->Open() || !Face()) return E_FAIL;
    return Face()->CopyFrom(object);
  }
  STDMETHODIMP AssignChannelRange(LONG channel, const double *band) override {
    if (!m_owner->Open() || !Face()) return E_FAIL;
    return Face()->AssignChannelRange(channel, band);
  }
  STDMETHODIMP SelectAllAndSetRange(LONG n, const ULONGLONG *start,
                                    const ULONGLONG *end) override {
    if (!m_owner->Open() || !Face()) return E_FAIL;
    return Face()->SelectAllAndSetRange(n, start, end);
  }

 private:
  IRecordDataSelection *Face() const { return m_owner->m_records; }
  SelectionShim *m_owner;
};

// The ITrevoDataSelection face: forwarded to the selection's own; shut without it.
class SelectionShim::DataFace final : public ITrevoDataSelection {
 public:
  explicit DataFace(SelectionShim *owner) : m_owner(owner) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return m_owner->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

  STDMETHODIMP GetValueAtSelection(DWORD kind, LONG channel, ULONGLONG *position,
                                   double *value) override {
    // Shut, this method returns S_FALSE while the others of this face return E_FAIL. Outputs are
    // set to a neutral value either way, and null output pointers are skipped.
    if (Open()) return Face()->GetValueAtSelection(kind, channel, position, value);
    if (position) *position = kNoPositionValue;
    if (value) *value = 0;
    return S_FALSE;
  }
  STDMETHODIMP Reserved4() override { return Open() ? Face()->Reserved4() : E_FAIL; }
  STDMETHODIMP GetMidPosition(ULONGLONG *position) override {
    if (Open()) return Face()->GetMidPosition(position);
    if (position) *position = kNoPositionValue;
    return E_FAIL;
  }
  STDMETHODIMP IsWithinOneRecord(VARIANT_BOOL *one) override {
    if (Open()) return Face()->IsWithinOneRecord(one);
    False(one);
    return E_FAIL;
  }
  STDMETHODIMP GetAbsoluteTicks32(LONG *start, LONG *end) override {
    if (Open()) return Face()->GetAbsoluteTicks32(start, end);
    if (start) *start = 0;
    if (end) *end = 0;
    return E_FAIL;
  }
  STDMETHODIMP GetLengthTicks32(LONG *length) override {
    if (Open()) return Face()->GetLengthTicks32(length);
    if (length) *length = 0;
    return E_FAIL;
  }
  STDMETHODIMP GetFirstChannelWithData(LONG *channel) override {
    if (Open()) return Face()->GetFirstChannelWithData(channel);
    if (channel) *channel = -1;
    return E_FAIL;
  }
  STDMETHODIMP GetAbsoluteTicks(LONGLONG *start, LONGLONG *end) override {
    if (Open()) return Face()->GetAbsoluteTicks(start, end);
    if (start) *start = 0;
    if (end) *end = 0;
    return E_FAIL;
  }
  STDMETHODIMP GetRecordData(IRecordData **data) override {
    if (Open()) return Face()->GetRecordData(data);
    if (data) *data = nullptr;
    return E_FAIL;
  }
  STDMETHODIMP GetLengthTicks(LONGLONG *length) override {
    if (Open()) return Face()->GetLengthTicks(length);
    if (length) *length = 0;
    return E_FAIL;
  }

 private:
  // Needs the wrapped selection's interface as well as the records space, so once it returns true
  // Face() can be used without a null check.
  bool Open() const { return Face() && m_owner->Open(); }
  ITrevoDataSelection *Face() const { return m_owner->m_values; }
  SelectionShim *m_owner;
};

// With a null selection the wrapper is still complete, and each gated call gives its shut answer.
// Either interface query may fail; the pointer then stays null, and the inner objects test for
// that. They only store this pointer when created, so they don't depend on the constructor body
// having run.
SelectionShim::SelectionShim(IAutoTrevoSelection *selection)
    : m_selection(selection), m_recordFace(new RecordFace(this)), m_dataFace(new DataFace(this)) {
  if (!selection) return;
  selection->QueryInterface(IID_IRecordDataSelection, reinterpret_cast<void **>(&m_records.p));
  selection->QueryInterface(IID_ITrevoDataSelection, reinterpret_cast<void **>(&m_values.p));
}

// Lets go of the wrapped interfaces before the inner objects are deleted. CComPtr's Release also
// clears the pointer, so the members' own destructors do not release a second time.
SelectionShim::~SelectionShim() {
  m_values.Release();
  m_records.Release();
  m_selection.Release();
  delete m_dataFace;
  delete m_recordFace;
}

// Offers the wrapper itself and the two inner objects. Because those send their queries back here,
// a client can get from any of the three interfaces to the others, as COM's rules demand.
STDMETHODIMP SelectionShim::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IAutoTrevoSelection,
                                qv::Member<&SelectionShim::m_recordFace, IRecordDataSelection>,
                                qv::Member<&SelectionShim::m_dataFace, ITrevoDataSelection>>(
      this, iid, out);
}

// A failed GetDataSpace counts as shut, as does the records space with a word other than 0. The
// answer is not cached because the wrapped selection can move to another space between calls,
// through SetDataSpaceAndRange for one.
bool SelectionShim::Open() const {
  if (!m_selection) return false;
  DataSpaceId space;
  if (FAILED(m_selection->GetDataSpace(&space))) return false;
  return IsRecordsSpace(space);
}

// Forwarded while open; otherwise the shut answer of the statement that follows.
#define QV_SHIM_FORWARD(call) \
  if (Open()) return m_selection->call

STDMETHODIMP SelectionShim::HasSelection(VARIANT_BOOL *has) {
  QV_SHIM_FORWARD(HasSelection(has));
  return False(has);
}
STDMETHODIMP SelectionShim::IsChannelSelected(LONG channel, VARIANT_BOOL *selected) {
  QV_SHIM_FORWARD(IsChannelSelected(channel, selected));
  return False(selected);
}
STDMETHODIMP SelectionShim::GetFirstSelectedChannel(DWORD *channel) {
  QV_SHIM_FORWARD(GetFirstSelectedChannel(channel));
  // Shut, 0 comes back with S_OK and looks like channel 0; HasSelection or GetSelectedChannelCount
  // tells the difference.
  if (channel) *channel = 0;
  return S_OK;
}
STDMETHODIMP SelectionShim::GetLastSelectedChannel(LONG *channel) {
  QV_SHIM_FORWARD(GetLastSelectedChannel(channel));
  if (channel) *channel = 0;
  return S_OK;
}
STDMETHODIMP SelectionShim::GetRange(TickPosition *start, TickPosition *end) {
  QV_SHIM_FORWARD(GetRange(start, end));
  NoPosition(start);
  NoPosition(end);
  return S_OK;
}
STDMETHODIMP SelectionShim::IsRangeSelection(VARIANT_BOOL *range) {
  QV_SHIM_FORWARD(IsRangeSelection(range));
  return False(range);
}
STDMETHODIMP SelectionShim::IsPointSelection(VARIANT_BOOL *point) {
  QV_SHIM_FORWARD(IsPointSelection(point));
  return False(point);
}
STDMETHODIMP SelectionShim::HasPosition(VARIANT_BOOL *has) {
  QV_SHIM_FORWARD(HasPosition(has));
  return False(has);
}
STDMETHODIMP SelectionShim::EnumChannels(IEnumSelectedChannels **items) {
  QV_SHIM_FORWARD(EnumChannels(items));
  if (items) *items = nullptr;
  return S_OK;
}
STDMETHODIMP SelectionShim::QueryChannelRange(LONG channel, double band[2]) {
  QV_SHIM_FORWARD(QueryChannelRange(channel, band));
  return EmptyBand(band);
}
// Works while shut too: the copy wraps its own clone of the selection and tests that clone's data
// space by itself. The output is set to null first, so a later failure leaves no stale pointer.
STDMETHODIMP SelectionShim::Clone(IAutoTrevoSelection **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  if (!m_selection) return E_FAIL;
  CComPtr<IAutoTrevoSelection> clone;
  const HRESULT hr = m_selection->Clone(&clone.p);
  if (FAILED(hr)) return hr;
  auto *shim = new (std::nothrow) SelectionShim(clone);
  if (!shim) return E_OUTOFMEMORY;
  shim->AddRef();
  *copy = shim;
  return S_OK;
}
STDMETHODIMP SelectionShim::QueryChannelSet(IZELBitset **set) {
  QV_SHIM_FORWARD(QueryChannelSet(set));
  if (set) *set = nullptr;
  return S_OK;
}
STDMETHODIMP SelectionShim::GetSelectedChannelCount(LONG *count) {
  QV_SHIM_FORWARD(GetSelectedChannelCount(count));
  if (count) *count = 0;
  return S_OK;
}
// The gate is the other selection's space, not this one's: with other in the records space, the
// wrapped selection decides even if this wrapper is shut. other may be a wrapper too, since its
// GetDataSpace passes straight through. A null other gives false with S_OK.
STDMETHODIMP SelectionShim::IsEqual(IAutoTrevoSelection *other, VARIANT_BOOL *equal) {
  DataSpaceId theirs;
  if (m_selection && other && SUCCEEDED(other->GetDataSpace(&theirs)) && IsRecordsSpace(theirs))
    return m_selection->IsEqual(other, equal);
  return False(equal);
}
// Shut, the change is dropped and S_OK returned, so the caller gets no sign that nothing happened.
// SetFlags and SetTag further down fail instead.
STDMETHODIMP SelectionShim::Reset() {
  QV_SHIM_FORWARD(Reset());
  return S_OK;
}
STDMETHODIMP SelectionShim::DeselectChannel(LONG channel) {
  QV_SHIM_FORWARD(DeselectChannel(channel));
  return S_OK;
}
STDMETHODIMP SelectionShim::CopyFrom(IAutoTrevoSelection *other) {
  QV_SHIM_FORWARD(CopyFrom(other));
  return S_OK;
}
STDMETHODIMP SelectionShim::AssignChannelRange(LONG channel, const double *band) {
  QV_SHIM_FORWARD(AssignChannelRange(channel, band));
  return S_OK;
}
STDMETHODIMP SelectionShim::SetRange(const TickPosition *start, const TickPosition *end) {
  QV_SHIM_FORWARD(SetRange(start, end));
  return S_OK;
}
STDMETHODIMP SelectionShim::SelectAllAndSetRange(LONG n, const TickPosition *start,
                                                 const TickPosition *end) {
  QV_SHIM_FORWARD(SelectAllAndSetRange(n, start, end));
  return S_OK;
}
STDMETHODIMP SelectionShim::BeginUpdate() {
  QV_SHIM_FORWARD(BeginUpdate());
  return S_OK;
}
STDMETHODIMP SelectionShim::EndUpdate(AutoBoolBase notify) {
  QV_SHIM_FORWARD(EndUpdate(notify));
  return S_OK;
}
STDMETHODIMP SelectionShim::GetDurationSeconds(double *seconds) {
  QV_SHIM_FORWARD(GetDurationSeconds(seconds));
  if (seconds) *seconds = 0.0;
  return S_OK;
}
STDMETHODIMP SelectionShim::MarkChannelSelected(LONG channel, VARIANT_BOOL select) {
  QV_SHIM_FORWARD(MarkChannelSelected(channel, select));
  return S_OK;
}
STDMETHODIMP SelectionShim::AssignChannelRangeAndSelect(LONG channel, const double *band,
                                                        VARIANT_BOOL select) {
  QV_SHIM_FORWARD(AssignChannelRangeAndSelect(channel, band, select));
  return S_OK;
}
// Not gated, so a client of a shut wrapper can still learn which space the selection is in.
STDMETHODIMP SelectionShim::GetDataSpace(DataSpaceId *space) {
  return m_selection ? m_selection->GetDataSpace(space) : E_FAIL;
}
// Not gated either: a shut wrapper opens again once this moves the selection to the records space.
STDMETHODIMP SelectionShim::SetDataSpaceAndRange(const DataSpaceId *space,
                                                 const TickPosition *start,
                                                 const TickPosition *end) {
  return m_selection ? m_selection->SetDataSpaceAndRange(space, start, end) : E_FAIL;
}
STDMETHODIMP SelectionShim::QueryChannelValueRange(DWORD flags, LONG channel, double band[2]) {
  QV_SHIM_FORWARD(QueryChannelValueRange(flags, channel, band));
  return EmptyBand(band);
}
STDMETHODIMP SelectionShim::AssignChannelValueRange(DWORD flags, LONG channel, const double *band,
                                                    VARIANT_BOOL select, IUnknown *conversion) {
  QV_SHIM_FORWARD(AssignChannelValueRange(flags, channel, band, select, conversion));
  return S_OK;
}
STDMETHODIMP SelectionShim::QueryChannelEntry(LONG channel, ChannelSelectionInfo *item,
                                              double scaleOffset[2], DWORD unitAndPrefix[2],
                                              IZELString **unitText) {
  QV_SHIM_FORWARD(QueryChannelEntry(channel, item, scaleOffset, unitAndPrefix, unitText));
  // The output arguments are left as they were, so a caller must not rely on them after this
  // S_FALSE.
  return S_FALSE;
}
STDMETHODIMP SelectionShim::SelectAllChannels(LONG n) {
  QV_SHIM_FORWARD(SelectAllChannels(n));
  return S_OK;
}
STDMETHODIMP SelectionShim::SetFlags(LONG flags) {
  QV_SHIM_FORWARD(SetFlags(flags));
  return E_FAIL;
}
STDMETHODIMP SelectionShim::SetTag(ULONGLONG tag) {
  QV_SHIM_FORWARD(SetTag(tag));
  return E_FAIL;
}
STDMETHODIMP SelectionShim::GetTag(ULONGLONG *tag) {
  QV_SHIM_FORWARD(GetTag(tag));
  if (tag) *tag = 0;
  return S_FALSE;
}
STDMETHODIMP SelectionShim::QueryChannelValueRangeIn(DWORD flags, LONG channel, IUnknown *target,
                                                     double band[2]) {
  QV_SHIM_FORWARD(QueryChannelValueRangeIn(flags, channel, target, band));
  // band is not written here, whereas QueryChannelValueRange gives an empty range with S_OK when
  // shut, so the return code has to be checked before the bounds are used.
  return E_FAIL;
}
STDMETHODIMP SelectionShim::GetFlags(LONG *flags) {
  QV_SHIM_FORWARD(GetFlags(flags));
  return E_FAIL;
}
STDMETHODIMP SelectionShim::QueryChannelValueRangeUnlocked(DWORD flags, LONG channel,
                                                           double band[2]) {
  QV_SHIM_FORWARD(QueryChannelValueRangeUnlocked(flags, channel, band));
  return EmptyBand(band);
}

#undef QV_SHIM_FORWARD

// This and the methods below give C++ callers the inner object's functions without a
// QueryInterface. They share its shut answers: S_FALSE here, with no position and the value 0, and
// E_FAIL for the others.
HRESULT SelectionShim::FindInSelection(DWORD kind, LONG channel, ULONGLONG *position,
                                       double *value) {
  return m_dataFace->GetValueAtSelection(kind, channel, position, value);
}
HRESULT SelectionShim::GetReserved() { return m_dataFace->Reserved4(); }
HRESULT SelectionShim::GetMidpoint(ULONGLONG *position) {
  return m_dataFace->GetMidPosition(position);
}
HRESULT SelectionShim::IsInOneRecord(VARIANT_BOOL *one) {
  return m_dataFace->IsWithinOneRecord(one);
}
HRESULT SelectionShim::GetSampleRange(LONG *first, LONG *last) {
  return m_dataFace->GetAbsoluteTicks32(first, last);
}
HRESULT SelectionShim::GetSelectedTicks(LONG *count) {
  return m_dataFace->GetLengthTicks32(count);
}
HRESULT SelectionShim::GetSampleRange64(LONGLONG *first, LONGLONG *last) {
  return m_dataFace->GetAbsoluteTicks(first, last);
}
HRESULT SelectionShim::GetSelectedTicks64(LONGLONG *count) {
  return m_dataFace->GetLengthTicks(count);
}

}  // namespace Trevo
