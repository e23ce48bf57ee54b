// The minimal IOleObject that lets a data object act as a link source: it keeps the
// container, relative and full monikers and the OLE advise sinks; everything else is
// E_NOTIMPL or does nothing. The user class is the document class.
//
// IUnknown is left to the object that derives from it. Threads: GUI thread.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/atlbase.h"
#include "platform/com/oleidl.h"

// The class a recording file reports, which link sources and descriptors carry; a file
// moniker of a recording binds to a Document.
inline constexpr CLSID CLSID_TrevoDocumentFile =
    qv::MakeGuid("{1B2662FA-C9B5-431C-9EB2-C403DB27FD8D}");

namespace TrevoLib {

class OleObject : public IOleObject {
 public:
  STDMETHODIMP SetClientSite(IOleClientSite *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClientSite(IOleClientSite **) override { return E_NOTIMPL; }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
  // Tells the sinks the object closed.
  STDMETHODIMP Close(DWORD) override;
  // The container or relative moniker, the full one then their composition; or the full one.
  // The sinks hear OnRename with the full moniker. E_INVALIDARG for another kind.
  STDMETHODIMP SetMoniker(DWORD which, IMoniker *moniker) override;
  // E_FAIL when the moniker asked for is null.
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker **moniker) override;
  STDMETHODIMP InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject **) override { return E_NOTIMPL; }
  STDMETHODIMP DoVerb(LONG, MSG *, IOleClientSite *, LONG, HWND, LPCRECT) override { return S_OK; }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB **) override { return E_NOTIMPL; }
  STDMETHODIMP Update() override { return E_NOTIMPL; }
  STDMETHODIMP IsUpToDate() override { return E_NOTIMPL; }
  STDMETHODIMP GetUserClassID(CLSID *clsid) override;
  // The registered user type of the document class; E_FAIL without one.
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR *type) override;
  STDMETHODIMP SetExtent(DWORD, SIZEL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, SIZEL *) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink *sink, DWORD *connection) override;
  // E_UNEXPECTED before any Advise.
  STDMETHODIMP Unadvise(DWORD connection) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
  // OLE_S_USEREG; writes nothing.
  STDMETHODIMP GetMiscStatus(DWORD, DWORD *) override { return OLE_S_USEREG; }
  STDMETHODIMP SetColorScheme(LOGPALETTE *) override { return E_NOTIMPL; }

 protected:
  OleObject() = default;
  virtual ~OleObject() = default;
  // The full moniker taken as given, and OnRename with it to the sinks.
  void Rename(IMoniker *full);
  void SendOnClose();

 private:
  CComPtr<IMoniker> m_relativeMoniker;
  CComPtr<IMoniker> m_containerMoniker;
  CComPtr<IMoniker> m_fullMoniker;
  CComPtr<IOleAdviseHolder> m_oleAdviseHolder;
};

}  // namespace TrevoLib
