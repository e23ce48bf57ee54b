// The document site: a document's list of child documents, the names of their saved parts,
// the relays to every child and the closing of the children; and the enumerators over a
// document's views and children.
//
// Enumerators work on a copy of the items, each held with a reference, so that views or
// children attached or closed while one is in use, or the document closing, harm nothing.
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/documents/documentinterfaces.h"
#include "framework/refcount.h"
#include "platform/com/atlbase.h"
#include "utility/arrays/arrays.h"

// One part of a child: the part object (counted), its kind (kPartStorage, kPartStream) and
// its flags as given.
struct DocumentPart {
  CComPtr<IUnknown> object;
  DWORD kind = 0;
  DWORD flags = 0;
};

// One child document: its document (counted), class id, the name of its saved parts in the
// parent's "ChildDocuments" storage (empty until the first part is added), and a part per
// part index.
struct DocumentHandle {
  CComPtr<IDocument> document;
  DWORD classId = 0;
  std::u16string name;
  DocumentPart parts[2];
};

inline constexpr DWORD kPartIndexCount = 2;
inline bool IsPartIndex(DWORD part) { return part < kPartIndexCount; }

// An enumerator over a shared copy of counted items. Clones share the copy.
template <class E, class I>
class DocItemEnum final : public E {
 public:
  using Items = std::vector<CComPtr<I>>;

  static HRESULT Make(std::shared_ptr<const Items> items, size_t position, E **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto *e = new (std::nothrow) DocItemEnum(std::move(items), position);
    if (!e) return E_OUTOFMEMORY;
    e->AddRef();
    *out = e;
    return S_OK;
  }
  static HRESULT Make(Items items, E **out) {
    return Make(std::make_shared<const Items>(std::move(items)), 0, out);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<E>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP Next(ULONG count, I **items, ULONG *fetched) override {
    if (!items || (count != 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && m_position < m_items->size()) {
      I *item = (*m_items)[m_position++].p;
      if (item) item->AddRef();
      items[n++] = item;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    size_t left = m_items->size() - m_position;
    if (count > left) {
      m_position = m_items->size();
      return S_FALSE;
    }
    m_position += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    m_position = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(E **copy) override { return Make(m_items, m_position, copy); }

 private:
  DocItemEnum(std::shared_ptr<const Items> items, size_t position)
      : m_items(std::move(items)), m_position(position) {
    ATL::_pAtlModule->Lock();
  }
  ~DocItemEnum() { ATL::_pAtlModule->Unlock(); }
  friend struct qv::DeleteOnce<>;

  std::shared_ptr<const Items> m_items;
  size_t m_position;
  VEKObjectCount m_refs;
};

using ViewEnum = DocItemEnum<IEnumViews, IDocView>;
using DocumentEnum = DocItemEnum<IEnumDocuments, IDocument>;

// The list part of the document aggregate. No IUnknown of its own.
class DocumentSite : public IDocumentSite {
 public:
  DocumentSite() = default;
  DocumentSite(const DocumentSite &) = delete;
  DocumentSite &operator=(const DocumentSite &) = delete;
  virtual ~DocumentSite() = default;

  // E_FAIL when already listed.
  STDMETHODIMP AddChildDocument(IDocument *document) override;
  // The child's handler leaves first, listed or not; E_FAIL when not listed.
  STDMETHODIMP RemoveChildDocument(IDocument *document) override;
  STDMETHODIMP EnumChildDocuments(IEnumDocuments **items) override;
  STDMETHODIMP SetContainer(void *container) override;
  // Relays to the children that answer ICustomDocument2, in list order; S_OK.
  STDMETHODIMP RelayToChildren8(DWORD a) override;
  STDMETHODIMP RelayToChildren9(DWORD a, const WCHAR *path, DWORD c, void *d, void *e) override;
  STDMETHODIMP RelayToChildren10(DWORD a, void *b) override;
  STDMETHODIMP RelayToChildren11(DWORD a, void *b) override;
  STDMETHODIMP AddChildHandler(IUnknown *child) override;
  STDMETHODIMP RemoveChildHandler(IUnknown *child) override;

  // Closes every child; a child still listed after its close is taken out of the list.
  void CloseChildren();

  ULONG ChildDocumentCount() const { return m_childDocs.GetCount(); }
  void *Container() const { return m_container; }
  const std::set<std::u16string> &ExcludedNames() const { return m_excluded; }

 protected:
  // The controlling object, whose IMessageHandler the children's handlers join.
  virtual IUnknown *SiteControllingUnknown() = 0;

  DocumentHandle *FindHandle(IDocument *document);
  // The listed child documents, each with a reference.
  std::vector<CComPtr<IDocument>> ChildSnapshot() const;
  template <class F>
  void ForEachCustomChild(F &&call);

  CArrayCtor<DocumentHandle, 0, 8> m_childDocs;
  void *m_container = nullptr;
  // Ordered by unsigned 16-bit units.
  std::set<std::u16string> m_excluded;
};
