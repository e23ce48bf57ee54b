#include "messages/messagebases.h"

IMessage *ActiveDocSpecificMessage::NewCopy() const {
  return (new ActiveDocSpecificMessage(m_id))->AsMessage();
}

STDMETHODIMP ViewSpecificMessageBase::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IViewSpecificMessage,
                                qv::ThenBase<ActiveDocSpecificMessageBase>>(this, iid, out);
}

STDMETHODIMP ViewSpecificMessageBase::GetViewId(ULONGLONG *viewId) {
  if (!viewId) return E_POINTER;
  *viewId = (ULONGLONG(m_viewId) << 32) | m_viewTypeId;
  return S_OK;
}

STDMETHODIMP ViewSpecificMessageBase::Load(IBinInStream *in) {
  const DWORD typeId = m_viewTypeId, viewId = m_viewId;
  HRESULT hr = ActiveDocSpecificMessageBase::Load(in);
  if (FAILED(hr)) {
    m_viewTypeId = typeId;
    m_viewId = viewId;
  }
  return hr;
}

void ViewSpecificMessageBase::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  out->WriteClassId(m_viewTypeId);
  out->WriteLong(m_viewId);
}

void ViewSpecificMessageBase::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  DWORD typeId = 0, viewId = 0;
  if (in->GetStatus() != S_OK) return;
  in->ReadClassId(&typeId);
  if (in->GetStatus() != S_OK) return;
  in->ReadLong(&viewId);
  if (in->GetStatus() != S_OK) return;
  m_viewTypeId = typeId;
  m_viewId = viewId;
}

DWORD ViewSpecificMessageBase::CopyFlags() const {
  return m_viewTypeId != 0 ? (m_flags & VEKMSG_VIEWSPECIFIC) : 0;
}

IMessage *ViewSpecificMessage::NewCopy() const {
  return Addressed(new ViewSpecificMessage(m_id))->AsMessage();
}

IMessage *ActiveViewSpecificMessage::NewCopy() const {
  // The copy starts with flags 0, as every copy of the family.
  auto *copy = new ActiveViewSpecificMessage();
  copy->m_id = m_id;
  return copy->AsMessage();
}

// ---------------------------------------------------------------------------------------
// Event records

namespace {
DocRangeRecord Range(DWORD id, ULONGLONG start, ULONGLONG end) { return {id, start, end}; }
}  // namespace

DocRangeRecord MakeDocStructMessage13(ULONGLONG start, ULONGLONG end) {
  return Range(VEKIds::Document_13(), start, end);
}
DocRangeRecord MakeDocStructMessage14(ULONGLONG start, ULONGLONG end) {
  return Range(VEKIds::Document_14(), start, end);
}
DocRangeRecord MakeDocStructMessage15(ULONGLONG start, ULONGLONG end) {
  return Range(VEKIds::Document_15(), start, end);
}
DocRangeRecord MakeDocStructMessage16(ULONGLONG start, ULONGLONG end) {
  return Range(VEKIds::Document_16(), start, end);
}

DocStructRecord11 MakeDocStructMessage11(DWORD value1, void *pointer, DWORD value2) {
  return {VEKIds::Document_11(), value1, pointer, value2};
}

DocStructRecord9 MakeDocStructMessage9(void *pointer1, void *pointer2, DWORD value) {
  return {VEKIds::Document_9(), pointer1, pointer2, value};
}

DWORD GetDocMessageId10() { return VEKIds::Document_10(); }
DWORD GetDocMessageId35() { return VEKIds::Document_35(); }
