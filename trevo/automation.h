// The document's automation object, as far as this layer needs it: a COM object bound to
// its document. The automation faces come with the document data later.
//
// Counted from 0; the last release deletes. Threads: GUI thread only.
#pragma once

#include "framework/refcount.h"
#include "platform/com/unknown_impl.h"

class DTrevoDocument;

namespace ZEL {

class DTrevoDocumentWrapper final : public IUnknown {
 public:
  DTrevoDocumentWrapper() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IUnknown>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  void BindDocument(DTrevoDocument *document) { m_document = document; }
  DTrevoDocument *Document() const { return m_document; }

 private:
  DTrevoDocument *m_document = nullptr;
  VEKObjectCount m_refs;
};

}  // namespace ZEL
