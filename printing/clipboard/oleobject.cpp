/*
 * Holds the names under which a link source can be found and passes changes of them to whoever
 * subscribed. SetMoniker and Rename both end in the full moniker, which GetMoniker hands out and
 * the advise holder announces. That holder comes into being with the first Advise, so until then a
 * rename or a close notifies nobody.
 */
#include "printing/clipboard/oleobject.h"

#include "platform/com/objidl_moniker.h"

namespace TrevoLib {

STDMETHODIMP OleObject::Close(DWORD) {
  SendOnClose();
  return S_OK;
}

void OleObject::SendOnClose() {
  if (m_oleAdviseHolder) m_oleAdviseHolder->SendOnClose();
}

STDMETHODIMP OleObject::SetMoniker(DWORD which, IMoniker *moniker) {
  if (which == OLEWHICHMK_CONTAINER || which == OLEWHICHMK_OBJREL) {
    (which == OLEWHICHMK_CONTAINER ? m_containerMoniker : m_relativeMoniker) = moniker;
    // Emptied before composing, because ComposeWith writes straight into the raw pointer and would
    // leak the old reference. While either part is null the full moniker stays null, and the sinks
    // are told of that null.
    m_fullMoniker.Release();
    if (m_containerMoniker && m_relativeMoniker &&
        FAILED(m_containerMoniker->ComposeWith(m_relativeMoniker, FALSE, &m_fullMoniker.p)))
      m_fullMoniker.Release();
  } else if (which == OLEWHICHMK_OBJFULL) {
    // The two parts stay as they were, so setting either of them later replaces this moniker by
    // their composition, or by null.
    m_fullMoniker = moniker;
  } else {
    return E_INVALIDARG;
  }
  if (m_oleAdviseHolder) m_oleAdviseHolder->SendOnRename(m_fullMoniker);
  return S_OK;
}

STDMETHODIMP OleObject::GetMoniker(DWORD, DWORD which, IMoniker **moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  IMoniker *asked = nullptr;
  if (which == OLEWHICHMK_CONTAINER)
    asked = m_containerMoniker;
  else if (which == OLEWHICHMK_OBJREL)
    asked = m_relativeMoniker;
  else if (which == OLEWHICHMK_OBJFULL)
    asked = m_fullMoniker;
  else
    return E_INVALIDARG;
  if (!asked) return E_FAIL;
  asked->AddRef();
  *moniker = asked;
  return S_OK;
}

STDMETHODIMP OleObject::GetUserClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_TrevoDocumentFile;
  return S_OK;
}

STDMETHODIMP OleObject::GetUserType(DWORD form, LPOLESTR *type) {
  if (!type) return E_POINTER;
  return FAILED(OleRegGetUserType(CLSID_TrevoDocumentFile, form, type)) ? E_FAIL : S_OK;
}

STDMETHODIMP OleObject::Advise(IAdviseSink *sink, DWORD *connection) {
  if (!m_oleAdviseHolder) {
    const HRESULT hr = CreateOleAdviseHolder(&m_oleAdviseHolder.p);
    if (FAILED(hr)) return hr;
  }
  return m_oleAdviseHolder->Advise(sink, connection);
}

STDMETHODIMP OleObject::Unadvise(DWORD connection) {
  return m_oleAdviseHolder ? m_oleAdviseHolder->Unadvise(connection) : E_UNEXPECTED;
}

void OleObject::Rename(IMoniker *full) {
  m_fullMoniker = full;
  if (m_oleAdviseHolder) m_oleAdviseHolder->SendOnRename(m_fullMoniker);
}

}  // namespace TrevoLib
