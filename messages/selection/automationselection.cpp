/*
 * Gives a selection its COM face: a block and offset range plus a value band per channel, open to
 * scripts through IDispatch. Names and calls from scripts are resolved by the registered type
 * library, which leads Invoke back to the methods of IZELTrevoSelection. Those read and change
 * m_state, directly or through helpers such as SetRange and AssignChannelRangeAndSelect. Band
 * edges cross the interface as fractions and are held multiplied by 32000. The end of the file
 * ties the class to persistence.
 */
#include "messages/selection/automationselection.h"

#include <cfloat>

#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/com/dispatch_table.h"

namespace {

// Adds the reference the caller will own. The out pointer is not tested, so the caller must have
// done that.
template <class I>
HRESULT Hand(I *face, void **out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

}  // namespace

// The interface bases are started afresh; what a copy takes over comes through
// COMTrevoSelectionBase. Clone relies on this.
COMTrevoSelection::COMTrevoSelection(const COMTrevoSelection &other)
    : IZELTrevoSelection(), IPersistObject(), COMTrevoSelectionBase(other) {}

STDMETHODIMP COMTrevoSelection::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IZELTrevoSelection, qv::Via<IDispatch, IZELTrevoSelection>,
                                IAutoTrevoSelection, IPersistObject>(this, iid, out);
}

STDMETHODIMP COMTrevoSelection::GetTypeInfoCount(UINT *count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

namespace {

// IZELTrevoSelection's type information from the registered library.
HRESULT SelectionTypeInfo(LCID lcid, ITypeInfo **info) {
  *info = nullptr;
  CComPtr<ITypeLib> lib;
  // Looks the library up in the registry on each call, so without a registered library
  // GetTypeInfo, GetIDsOfNames and Invoke all return this failure.
  HRESULT hr = LoadRegTypeLib(ZEL::LIBID_ZELTrevo, ZEL::kTypeLibMajor, ZEL::kTypeLibMinor, lcid,
                              &lib.p);
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(IID_IZELTrevoSelection, info);
}

}  // namespace

STDMETHODIMP COMTrevoSelection::GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // Index 0 is the only one, in line with the count of 1 from GetTypeInfoCount.
  if (index != 0) return DISP_E_BADINDEX;
  return SelectionTypeInfo(lcid, info);
}

STDMETHODIMP COMTrevoSelection::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID lcid,
                                              DISPID *ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  CComPtr<ITypeInfo> info;
  const HRESULT hr = SelectionTypeInfo(lcid, &info.p);
  if (FAILED(hr)) return hr;
  return info->GetIDsOfNames(names, count, ids);
}

STDMETHODIMP COMTrevoSelection::Invoke(DISPID id, REFIID, LCID lcid, WORD flags,
                                       DISPPARAMS *params, VARIANT *result, EXCEPINFO *error,
                                       UINT *badArgument) {
  CComPtr<ITypeInfo> info;
  const HRESULT hr = SelectionTypeInfo(lcid, &info.p);
  if (FAILED(hr)) return hr;
  DISPPARAMS none{};
  // The type information calls through the vtable it describes, so it must get exactly the
  // IZELTrevoSelection face; a pointer to another base would reach the wrong methods.
  return info->Invoke(static_cast<IZELTrevoSelection *>(this), id, flags, params ? params : &none,
                      result, error, badArgument);
}

// Makes a getter and setter for one number of the range: which picks the start or end position,
// half its block or offset. The setter stores the number without going through SetRange.
#define QV_POSITION_HALF(Name, which, half)                 \
  STDMETHODIMP COMTrevoSelection::get_##Name(LONG *value) { \
    if (!value) return E_INVALIDARG;                        \
    *value = m_state.range.which.half;                      \
    return S_OK;                                            \
  }                                                         \
  STDMETHODIMP COMTrevoSelection::put_##Name(LONG value) {  \
    m_state.range.which.half = value;                       \
    return S_OK;                                            \
  }
QV_POSITION_HALF(SelectionStartRecord, start, block)
QV_POSITION_HALF(SelectionStartOffset, start, offset)
QV_POSITION_HALF(SelectionEndRecord, end, block)
QV_POSITION_HALF(SelectionEndOffset, end, offset)
#undef QV_POSITION_HALF

STDMETHODIMP COMTrevoSelection::SetSelectionRange(LONG startBlock, LONG startOffset, LONG endBlock,
                                                  LONG endOffset) {
  // TickPosition takes the offset first, the reverse of the parameter order. All four are LONG, so
  // a swap would compile unnoticed.
  const TickPosition start{startOffset, startBlock}, end{endOffset, endBlock};
  return SetRange(&start, &end);
}

// Channel -1 stands for all 64 channels. Selecting gives a channel the full band, the same one
// SetChannelRange makes from 1 and -1.
STDMETHODIMP COMTrevoSelection::SelectChannel(LONG channel, VARIANT_BOOL select) {
  static constexpr double kFull[2] = {32000.0, -32000.0};
  if (channel != -1)
    return select ? AssignChannelRangeAndSelect(channel, kFull, VARIANT_TRUE)
                  : DeselectChannel(channel);
  std::lock_guard lock(m_lock);
  m_state.channels.Truncate(64);
  // Sizes the channel list before the loop, so running out of memory is reported before any
  // channel is assigned.
  if (!m_state.channels.SetCount(64)) return E_OUTOFMEMORY;
  for (LONG i = 0; i < 64; ++i)
    select ? AssignChannelRangeAndSelect(i, kFull, VARIANT_TRUE) : DeselectChannel(i);
  return S_OK;
}

// Edge 0 is the top and 1 the bottom; a held 16000 reads as 0.5. *value is written even when the
// query fails, so a caller must go by the HRESULT.
HRESULT COMTrevoSelection::RangeEdge(LONG channel, int edge, double *value) {
  if (!value) return E_INVALIDARG;
  double band[2] = {DBL_MAX, -DBL_MAX};
  HRESULT hr = QueryChannelRange(channel, band);
  *value = band[edge] / 32000.0;
  return hr;
}

STDMETHODIMP COMTrevoSelection::GetChannelRangeTop(LONG channel, double *top) {
  return RangeEdge(channel, 0, top);
}

STDMETHODIMP COMTrevoSelection::GetChannelRangeBottom(LONG channel, double *bottom) {
  return RangeEdge(channel, 1, bottom);
}

STDMETHODIMP COMTrevoSelection::SetChannelRange(LONG channel, double top, double bottom,
                                                VARIANT_BOOL select) {
  const double band[2] = {top * 32000.0, bottom * 32000.0};
  return AssignChannelRangeAndSelect(channel, band, select);
}

STDMETHODIMP COMTrevoSelection::Clone(IAutoTrevoSelection **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return qv::ComBoundary([&] {
    auto *c = new COMTrevoSelection(*this);
    // The static_cast must come first: it moves the pointer to the IAutoTrevoSelection face, which
    // the reinterpret_cast then passes on unchanged.
    return Hand(static_cast<IAutoTrevoSelection *>(c), reinterpret_cast<void **>(copy));
  });
}

STDMETHODIMP COMTrevoSelection::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = ClassId();
  return S_OK;
}

DWORD COMTrevoSelection::ClassId() const { return VEKDynamicId<GUID_VEKFrameworkSpace, 7>(); }

namespace {
VEKPersistClass<COMTrevoSelection> g_selection("COMTrevoSelection");
}  // namespace

// Points to a static object, so the caller must not delete it.
IPersistClassObject *COMTrevoSelectionPersistClass() { return &g_selection; }
