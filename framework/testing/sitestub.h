// A document site for tests: every slot answers E_NOTIMPL and leaves its outputs alone, so
// that a test overrides only the slots it asks for.
#pragma once

#include "framework/documents/documentinterfaces.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"

namespace fwtest {

// The site's slots over Base, which derives from IDocumentSite and settles IUnknown: a
// document that is its own site is SiteSlots<DocumentStubOf<IDocumentSite>>.
template <class Base>
class SiteSlots : public Base {
 public:
  using Base::Base;
  STDMETHODIMP AddChildDocument(IDocument *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveChildDocument(IDocument *) override { return E_NOTIMPL; }
  STDMETHODIMP EnumChildDocuments(IEnumDocuments **) override { return E_NOTIMPL; }
  STDMETHODIMP SetContainer(void *) override { return E_NOTIMPL; }
  STDMETHODIMP AddPart(IDocument *, DWORD, IUnknown *, DWORD, IZELString *,
                       IZELString **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP RelayToChildren8(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP RelayToChildren9(DWORD, const WCHAR *, DWORD, void *, void *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP RelayToChildren10(DWORD, void *) override { return E_NOTIMPL; }
  STDMETHODIMP RelayToChildren11(DWORD, void *) override { return E_NOTIMPL; }
  STDMETHODIMP CreateChildDocument(DWORD, IStorage *, IZELString *, DWORD, DWORD,
                                   IDocument **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ExcludeName(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPersistStorageDocument(DWORD, IPersistStorageDocument **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AddChildHandler(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveChildHandler(IUnknown *) override { return E_NOTIMPL; }
};

// Counted, never deleted.
class SiteStub : public SiteSlots<qv::ImmortalObject<IDocumentSite>> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocumentSite>(this, iid, out);
  }
};

}  // namespace fwtest
