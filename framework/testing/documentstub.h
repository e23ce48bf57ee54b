// A document for tests: every slot answers E_NOTIMPL and leaves its outputs alone, so that a
// test overrides only the slots it asks for. Counted, never deleted.
#pragma once

#include "framework/documents/documentinterfaces.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"

namespace fwtest {

// The IDocument slots over Base, a class deriving from IDocument whose IUnknown is Base's or
// the test's: DocumentSlots<qv::HeapObject<IView, IDocument>> is a counted, deleted one.
template <class Base>
class DocumentSlots : public Base {
 public:
  STDMETHODIMP GetDocumentClass(IDocumentClass **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocManager(IDocManager **) override { return E_NOTIMPL; }
  STDMETHODIMP GetApplication(IVEKApplication **) override { return E_NOTIMPL; }
  STDMETHODIMP GetParentDocument(IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP GetTopDocument(IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP IsModified(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP RelayToParent9(DWORD, void *, void *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowViewById(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  STDMETHODIMP RelayToParent11(DWORD, void *, void *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP CanCloseView(IDocView *, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP AttachView(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP CloseView(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDocuments(IEnumDocuments **) override { return E_NOTIMPL; }
  STDMETHODIMP EnumViews(IEnumViews **) override { return E_NOTIMPL; }
  STDMETHODIMP HasClassHandler(DWORD, VARIANT_BOOL *, void *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassHandler(DWORD, IUnknown **, void *) override { return E_NOTIMPL; }
  STDMETHODIMP Close() override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveView(IDocView *, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewCount(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved23() override { return E_NOTIMPL; }
  STDMETHODIMP Activate() override { return E_NOTIMPL; }
  STDMETHODIMP GetChildDocument(DWORD, DWORD, IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocumentClassId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetActiveView(IDocView **) override { return E_NOTIMPL; }
  STDMETHODIMP CloseAllViews() override { return E_NOTIMPL; }
};

// More: further faces the object answers; their slots are the test's.
template <class... More>
class DocumentStubOf : public DocumentSlots<qv::ImmortalObject<IDocument, More...>> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocument, More...>(this, iid, out);
  }
};

using DocumentStub = DocumentStubOf<>;

}  // namespace fwtest
