/*
 * Keeps a document's child list, joins each child's message handler to the controlling object's,
 * relays calls to the children and closes them. Relays and enumerators walk a counted snapshot,
 * because a child may attach or remove documents while it is being called. Closing instead rereads
 * the head of the live list on each pass, since a child's Close may shorten it. Adding and
 * removing keep the handler and the list entry in step.
 */
#include "framework/documents/docsite.h"

#include <string>

#include "utility/diagnostics/trace.h"
#include "utility/diagnostics/trace_groups.h"
#include "utility/text/zelstring.h"

namespace {

constexpr int kInfo = utl::trace::kLevelInfo;

// Goes from the document to its class's IDocumentClass and from there to ICustomDocClass, which
// the controlling class object answers. Any failure gives an empty string, which suits its use in
// trace text.
std::string ClassNameOf(IDocument *document) {
  CComPtr<IDocumentClass> documentClass;
  if (FAILED(document->GetDocumentClass(&documentClass.p)) || !documentClass) return {};
  CComPtr<ICustomDocClass> custom;
  if (FAILED(documentClass->QueryInterface(&custom.p)) || !custom) return {};
  BSTR name = nullptr;
  if (FAILED(custom->GetDocumentClassName(&name)) || !name) return {};
  std::string text = ZEL::String(name).ToUtf8();
  SysFreeString(name);
  return text;
}

}  // namespace

DocumentHandle *DocumentSite::FindHandle(IDocument *document) {
  // Compares interface pointers without querying for identity, so callers must pass the same
  // IDocument pointer that was added. The result points into the array and does not survive an Add
  // or RemoveAt.
  for (DocumentHandle &h : m_childDocs)
    if (h.document.p == document) return &h;
  return nullptr;
}

std::vector<CComPtr<IDocument>> DocumentSite::ChildSnapshot() const {
  std::vector<CComPtr<IDocument>> items;
  items.reserve(m_childDocs.GetCount());
  for (const DocumentHandle &h : m_childDocs) items.push_back(h.document);
  return items;
}

STDMETHODIMP DocumentSite::AddChildDocument(IDocument *document) {
  if (!document) return E_POINTER;
  DocumentHandle handle;
  handle.document = document;
  document->GetDocumentClassId(&handle.classId);
  // Tested before the handler is added, so a second add of the same document does not register its
  // handler twice.
  if (FindHandle(document)) return E_FAIL;
  AddChildHandler(document);
  m_childDocs.Add(handle);
  return S_OK;
}

STDMETHODIMP DocumentSite::RemoveChildDocument(IDocument *document) {
  // Null passes through here without effect, and the search then ends in E_FAIL, as
  // AddChildDocument lets no null into the list.
  RemoveChildHandler(document);
  for (ULONG i = 0; i < m_childDocs.GetCount(); ++i) {
    if (m_childDocs[i].document.p == document) {
      DocumentHandle gone = std::move(m_childDocs[i]);
      m_childDocs.RemoveAt(i);
      return S_OK;  // the handle's references go only now, after the list is consistent
    }
  }
  return E_FAIL;
}

STDMETHODIMP DocumentSite::EnumChildDocuments(IEnumDocuments **items) {
  if (!items) return E_POINTER;
  return DocumentEnum::Make(ChildSnapshot(), items);
}

STDMETHODIMP DocumentSite::SetContainer(void *container) {
  m_container = container;
  return S_OK;
}

template <class F>
void DocumentSite::ForEachCustomChild(F &&call) {
  // With children A, B and C, a call on A that removes C still reaches C, kept alive by the
  // snapshot; a child D added meanwhile is not called.
  for (const CComPtr<IDocument> &child : ChildSnapshot()) {
    CComPtr<ICustomDocument2> custom;
    if (SUCCEEDED(child->QueryInterface(&custom.p)) && custom) call(custom.p);
  }
}

STDMETHODIMP DocumentSite::RelayToChildren8(DWORD a) {
  // The relay numbers here map to the child's by adding six: 8 to 14, up to 11 to 17. The child's
  // result is dropped, so one failure does not stop the rest.
  ForEachCustomChild([&](ICustomDocument2 *c) { c->Relayed14(a); });
  return S_OK;
}

STDMETHODIMP DocumentSite::RelayToChildren9(DWORD a, const WCHAR *path, DWORD c, void *d, void *e) {
  ForEachCustomChild([&](ICustomDocument2 *child) { child->Relayed15(a, path, c, d, e); });
  return S_OK;
}

STDMETHODIMP DocumentSite::RelayToChildren10(DWORD a, void *b) {
  ForEachCustomChild([&](ICustomDocument2 *c) { c->Relayed16(a, b); });
  return S_OK;
}

STDMETHODIMP DocumentSite::RelayToChildren11(DWORD a, void *b) {
  ForEachCustomChild([&](ICustomDocument2 *c) { c->Relayed17(a, b); });
  return S_OK;
}

namespace {

template <class Op>
HRESULT WithHandlers(IUnknown *own, IUnknown *child, Op op) {
  // A missing object or handler is not an error: op is skipped and S_OK returned, so callers
  // cannot tell whether anything was joined.
  if (!own || !child) return S_OK;
  CComPtr<IMessageHandler> parent, handler;
  if (SUCCEEDED(own->QueryInterface(&parent.p)) && parent &&
      SUCCEEDED(child->QueryInterface(&handler.p)) && handler)
    op(parent.p, handler.p);
  return S_OK;
}

}  // namespace

STDMETHODIMP DocumentSite::AddChildHandler(IUnknown *child) {
  return WithHandlers(SiteControllingUnknown(), child,
                      [](IMessageHandler *p, IMessageHandler *c) { p->AddHandler(c); });
}

STDMETHODIMP DocumentSite::RemoveChildHandler(IUnknown *child) {
  return WithHandlers(SiteControllingUnknown(), child,
                      [](IMessageHandler *p, IMessageHandler *c) { p->RemoveHandler(c); });
}

void DocumentSite::CloseChildren() {
  using utl::trace::groups::TrevoDocClose;
  UTL_TRACE(TrevoDocClose, kInfo,
            "DocumentSite::Close"
                << ": "
                << " enter");
  UTL_TRACE(TrevoDocClose, kInfo,
            "DocumentSite::Close"
                << ": "
                << " Child document count " << m_childDocs.GetCount());
  while (m_childDocs.GetCount() != 0) {
    // Holds the child through its own Close, which may remove it from the list and drop the list's
    // reference.
    CComPtr<IDocument> child = m_childDocs[0].document;
    // With three children, a Close that unlists the first leaves 2, below 3, and the loop goes on.
    // If the count is still 3 and the same child is at the head, it is removed below.
    ULONG before = m_childDocs.GetCount();
    UTL_TRACE(TrevoDocClose, kInfo,
              "DocumentSite::Close"
                  << ": "
                  << "Closing child document :" << ClassNameOf(child));
    child->Close();
    // A child that stays listed after its close is taken out, so the loop ends.
    if (m_childDocs.GetCount() != 0 && m_childDocs.GetCount() >= before &&
        m_childDocs[0].document.p == child.p)
      RemoveChildDocument(child);
  }
  UTL_TRACE(TrevoDocClose, kInfo,
            "DocumentSite::Close"
                << ": "
                << " exit");
}
