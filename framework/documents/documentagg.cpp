/*
 * Implements the inner object that gives a document its place in the tree: parent, views, children
 * and closing. The class object at the end creates it, then calls Initialise to take the parent
 * from the site and the manager from the application. Requests it can't answer climb from parent
 * to parent, and closing a view climbs the same way to undo what attaching did on each level.
 * Parent, top, own, site, application and active view are borrowed pointers; the views, manager
 * and document class are owned. Close takes the links apart in a fixed order.
 */
#include "framework/documents/documentagg.h"

#include <cstdio>
#include <string>

#include "framework/application.h"
#include "framework/documents/docclass.h"
#include "utility/diagnostics/trace_groups.h"
#include "utility/text/zelstring.h"

namespace {

namespace groups = utl::trace::groups;
constexpr int kInfo = utl::trace::kLevelInfo;

std::string Hex(const void *p) {
  char text[32];
  std::snprintf(text, sizeof text, "%llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

std::string Narrow(const std::u16string &text) {
  return ZEL::String::FromStdWString(text).ToUtf8();
}

// The argument block of the manager's document events: two pointers, no references.
struct DocumentPair {
  IDocument *document;
  IDocument *top;
};

// Used for trace text, so a view without a class or a name gives an empty string and no error.
std::string ViewClassName(IDocView *view) {
  CComPtr<IViewClass> viewClass;
  if (FAILED(view->GetViewClass(&viewClass.p)) || !viewClass) return {};
  BSTR name = nullptr;
  if (FAILED(viewClass->GetInternalName(&name)) || !name) return {};
  std::string text = ZEL::String(name).ToUtf8();
  SysFreeString(name);
  return text;
}

}  // namespace

utl::diagtrace::ObjectCounter &DocumentAggBaseCounter() {
  // Built on first use, so the counter exists before the first aggregate reports its construction
  // to it.
  static utl::diagtrace::ObjectCounter counter("DocumentAggBase");
  return counter;
}

DocumentAggBase::DocumentAggBase() : ClassInstanceCount(DocumentAggBaseCounter()) {
  UTL_TRACE(groups::TrevoCtors, kInfo, "DocumentAggBase::DocumentAggBase");
  UTL_TRACE(groups::TrevoDocView, kInfo, "DocumentAggBase::DocumentAggBase: 0x" << Hex(this));
}

DocumentAggBase::~DocumentAggBase() {
  UTL_TRACE(groups::TrevoDtors, kInfo, "DocumentAggBase::~DocumentAggBase");
  UTL_TRACE(groups::TrevoDocView, kInfo,
            "DocumentAggBase::~DocumentAggBase: 0x" << Hex(this)
                                                    << " (DocClass = " << ClassNameText() << ")");
  // What is released here is what the aggregate owns. The parent, site, application and active
  // view are borrowed and must not be released.
  for (auto &storage : m_partStorages) storage.Release();
  m_views.clear();
  m_manager.Release();
  m_documentClass.Release();
  // The handler part: nobody can hold this node any more; its children go.
  RemoveAllHandlers();
}

std::string DocumentAggBase::ClassNameText() const { return Narrow(m_className); }

void DocumentAggBase::Initialise(IUnknown *documentClass, IUnknown *site,
                                 IVEKApplication *application) {
  m_nextStdPart = 0;
  if (documentClass) {
    CComPtr<IDocumentClass> face;
    if (SUCCEEDED(documentClass->QueryInterface(&face.p))) m_documentClass = face;
    CComPtr<ICustomDocClass> custom;
    BSTR name = nullptr;
    // The name is optional. A class without ICustomDocClass leaves it empty, and the traces then
    // show no class name.
    if (SUCCEEDED(documentClass->QueryInterface(&custom.p)) && custom &&
        SUCCEEDED(custom->GetDocumentClassName(&name)) && name) {
      m_className = ZEL::String(name).ToStdWString();
      SysFreeString(name);
    }
  }
  if (site) {
    IDocument *parent = nullptr;
    if (SUCCEEDED(site->QueryInterface(&parent)) && parent) {
      // The reference is given back at once: a child must not keep its parent alive. Close clears
      // the pointer before the parent can go away unnoticed.
      parent->Release();
      m_parent = parent;
    }
    m_top = m_parent;
  }
  m_site = site;
  m_application = application;
  // Without an application there is no manager. Activate then answers E_FAIL, and Close skips its
  // notices to the manager.
  if (application) application->GetDocManager(&m_manager.p);
}

// Finds the document's IDocument by asking the controlling object, so others are handed the
// pointer that outside callers would get. The lookup waits until first use because the controlling
// object may still be under construction during Initialise. The result is kept without a
// reference, which would count on the controlling object and keep it alive.
IDocument *DocumentAggBase::OwnDocument() {
  if (!m_own && m_pOuterUnknown) {
    IDocument *own = nullptr;
    if (SUCCEEDED(m_pOuterUnknown->QueryInterface(&own)) && own) {
      m_own = own;
      own->Release();
    }
  }
  return m_own;
}

IDocument *DocumentAggBase::TopDocument() {
  // A document without a parent is its own top document.
  if (!m_top) m_top = OwnDocument();
  return m_top;
}

// ---------------------------------------------------------------------------------------
// IDocument

STDMETHODIMP DocumentAggBase::GetDocumentClass(IDocumentClass **documentClass) {
  // S_OK says nothing about whether a class exists, so callers have to check the pointer they
  // receive.
  if (documentClass) m_documentClass.CopyTo(documentClass);
  return S_OK;
}

STDMETHODIMP DocumentAggBase::GetDocManager(IDocManager **manager) {
  if (manager) m_manager.CopyTo(manager);
  return S_OK;
}

STDMETHODIMP DocumentAggBase::GetApplication(IVEKApplication **application) {
  if (!application) return S_OK;
  *application = m_application;
  if (m_application) m_application->AddRef();
  return S_OK;
}

STDMETHODIMP DocumentAggBase::GetParentDocument(IDocument **parent) {
  if (!parent) return S_OK;
  *parent = m_parent;
  if (m_parent) m_parent->AddRef();
  return S_OK;
}

STDMETHODIMP DocumentAggBase::GetTopDocument(IDocument **top) {
  if (!top) return E_POINTER;
  *top = TopDocument();
  if (*top) (*top)->AddRef();
  return S_OK;
}

STDMETHODIMP DocumentAggBase::RelayToParent9(DWORD a, void *b, void *c) {
  // The request climbs one level at a time. S_FALSE comes from the aggregate that has no parent
  // left to ask.
  return m_parent ? m_parent->RelayToParent9(a, b, c) : S_FALSE;
}

STDMETHODIMP DocumentAggBase::RelayToParent11(DWORD a, void *b, void *c) {
  return m_parent ? m_parent->RelayToParent11(a, b, c) : S_FALSE;
}

STDMETHODIMP DocumentAggBase::CanCloseView(IDocView *, VARIANT_BOOL *ok) {
  if (ok) *ok = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP DocumentAggBase::AttachView(IDocView *view) {
  if (!view) return E_POINTER;
  UTL_TRACE(groups::TrevoDocView, kInfo,
            "DocumentAggBase::AttachView IDocView = 0x" << Hex(view) << " for document "
                                                        << ClassNameText());
  // Each call adds one entry, and CloseView takes out one, so the two calls have to be paired.
  m_views.emplace_back(view);
  UTL_TRACE(groups::TrevoDocView, kInfo, "View count = " << m_views.size());
  CComPtr<IObserver> observer;
  if (SUCCEEDED(view->QueryInterface(&observer.p)) && observer) {
    CComPtr<IDocument> document = OwnDocument();
    // Subscribes the view to this document and to each ancestor: for a view in a child of a root
    // document, first the child's subject, then the root's. A document without a subject is passed
    // over and the climb continues.
    while (document) {
      CComPtr<ISubject> subject;
      if (SUCCEEDED(document->QueryInterface(&subject.p)) && subject) subject->Attach(observer);
      CComPtr<IDocument> parent;
      document->GetParentDocument(&parent.p);
      document = parent;
    }
  }
  return S_OK;
}

STDMETHODIMP DocumentAggBase::CloseView(IDocView *view) {
  if (!view) return E_POINTER;
  // The list may hold the last reference to the view, and the view is still queried after its
  // entry is erased.
  CComPtr<IDocView> hold(view);
  UTL_TRACE(groups::TrevoDocView, kInfo,
            "DocumentAggBase::CloseView IDocView = 0x" << Hex(view) << " for document "
                                                       << ClassNameText());
  // When the call has climbed from a child, the view is normally not in this list. The steps below
  // still matter then, because the active view and the subscriptions exist on this level too.
  for (auto it = m_views.begin(); it != m_views.end(); ++it) {
    if (it->p == view) {
      m_views.erase(it);
      break;
    }
  }
  UTL_TRACE(groups::TrevoDocView, kInfo, "View count = " << m_views.size());
  // Replaces a borrowed pointer that is about to go stale. With views A and B and A active,
  // closing A makes B active; closing the last view leaves none.
  if (m_activeView == view) m_activeView = m_views.empty() ? nullptr : m_views.front().p;
  CComPtr<IObserver> observer;
  if (SUCCEEDED(view->QueryInterface(&observer.p)) && observer)
    static_cast<ISubject *>(this)->Detach(observer);
  CComPtr<IMessageHandler> handler;
  // The handler is removed through the controlling object, because its message handler face may be
  // a different one from the aggregate's own.
  if (SUCCEEDED(view->QueryInterface(&handler.p)) && handler && m_pOuterUnknown) {
    CComPtr<IMessageHandler> own;
    if (SUCCEEDED(m_pOuterUnknown->QueryInterface(&own.p)) && own) own->RemoveHandler(handler);
  }
  // Repeats the cleanup in each ancestor, matching the climb in AttachView. The result comes from
  // the topmost document.
  return m_parent ? m_parent->CloseView(view) : S_OK;
}

STDMETHODIMP DocumentAggBase::EnumDocuments(IEnumDocuments **items) {
  return EnumChildDocuments(items);
}

STDMETHODIMP DocumentAggBase::EnumViews(IEnumViews **items) {
  if (!items) return E_POINTER;
  // The enumerator gets its own copy of the list, so views may be attached or closed while it is
  // in use.
  return ViewEnum::Make(ViewEnum::Items(m_views.begin(), m_views.end()), items);
}

STDMETHODIMP DocumentAggBase::HasClassHandler(DWORD viewClassId, VARIANT_BOOL *has, void *c) {
  // Without a parent *has is not written, so the caller must check for S_FALSE before reading it.
  return m_parent ? m_parent->HasClassHandler(viewClassId, has, c) : S_FALSE;
}

STDMETHODIMP DocumentAggBase::GetClassHandler(DWORD viewClassId, IUnknown **handler, void *c) {
  return m_parent ? m_parent->GetClassHandler(viewClassId, handler, c) : S_FALSE;
}

STDMETHODIMP DocumentAggBase::Close() {
  const char *kName = "DocumentAggBase::Close";
  UTL_TRACE(groups::TrevoDocClose, kInfo,
            kName << ": "
                  << " - enter ");
  UTL_TRACE(groups::TrevoDocClose, kInfo,
            kName << ": "
                  << " called for document: " << ClassNameText() << " with " << m_views.size()
                  << " Views");
  // A repeated close succeeds and does nothing.
  if (m_closed) return S_OK;
  // The controlling object lives until the close is over, whoever lets it go meanwhile.
  IUnknown *outer = m_pOuterUnknown;
  if (outer) outer->AddRef();
  IDocument *own = OwnDocument();
  // A controlling object without ICustomDocument leaves the flags at 0, which means the manager's
  // subject is notified.
  DWORD flags = 0;
  if (outer) {
    CComPtr<ICustomDocument> custom;
    if (SUCCEEDED(outer->QueryInterface(&custom.p)) && custom) custom->GetFlags(&flags);
  }
  // The bit 0x4000000 silences the closing event but not DocumentGone further down, so the manager
  // still learns that the document has left.
  if (m_manager && !(flags & 0x4000000)) {
    CComPtr<ISubject> subject;
    if (SUCCEEDED(m_manager->QueryInterface(&subject.p)) && subject) {
      DocumentPair pair{own, TopDocument()};
      subject->Notify(VEKEVENT_DOC_CLOSING, &pair);
    }
  }
  if (m_documentClass) m_documentClass->OnCloseDoc(own);
  // Set before the views and children are closed, so a Close that comes back from one of them
  // returns at once.
  m_closed = true;
  // Views and children go while m_parent is still set. CloseView needs it to climb and drop each
  // view's subscriptions in the ancestors.
  CloseMyViews();
  CloseChildren();
  if (outer) {
    CComPtr<ICustomDocument> custom;
    if (SUCCEEDED(outer->QueryInterface(&custom.p)) && custom) custom->Disconnect();
  }
  if (m_manager) m_manager->DocumentGone(own);
  // From here on the document answers like one without a parent. The borrowed pointers are dropped
  // because their objects may not outlive this call.
  m_parent = nullptr;
  m_top = nullptr;
  m_manager.Release();
  m_application = nullptr;
  if (m_site) {
    CComPtr<IDocumentSite> site;
    // Comes after the document's own cleanup, since the parent may drop its reference to the child
    // here. The reference taken at the start keeps the object valid until the end.
    if (SUCCEEDED(m_site->QueryInterface(&site.p)) && site) site->RemoveChildDocument(own);
  }
  UTL_TRACE(groups::TrevoDocClose, kInfo,
            kName << ": "
                  << " - exit ");
  // This can delete the controlling object and the aggregate with it, so no member may be touched
  // afterwards.
  if (outer) outer->Release();
  return S_OK;
}

void DocumentAggBase::CloseMyViews() {
  const char *kName = "DocumentAggBase::CloseMyViews";
  // Takes the front view each time and does not iterate, because closing a view changes the list.
  while (!m_views.empty()) {
    CComPtr<IDocView> view = m_views.front();
    // With two views, a Close that removes its own view leaves 1, which is below the 2 noted here,
    // and the fallback is skipped. If the list still has 2 and the same view in front, CloseView
    // removes it.
    size_t before = m_views.size();
    UTL_TRACE(groups::TrevoDocClose, kInfo,
              kName << ": "
                    << " About to call close on view of type: " << ViewClassName(view));
    view->Close();
    // A view that stays listed after its close is closed here, so the loop ends and the view
    // leaves the subjects and handlers it joined.
    if (!m_views.empty() && m_views.size() >= before && m_views.front().p == view.p)
      CloseView(view);
    UTL_TRACE(groups::TrevoDocClose, kInfo,
              kName << ": "
                    << "Releaseing com reference on view");
    view.Release();
    UTL_TRACE(groups::TrevoDocClose, kInfo,
              kName << ": "
                    << "Com reference on view released");
  }
}

STDMETHODIMP DocumentAggBase::SetActiveView(IDocView *view, DWORD a, DWORD b) {
  // Stored on each level without a reference; CloseView replaces it when that view goes.
  m_activeView = view;
  if (m_parent) {
    m_parent->SetActiveView(view, a, b);
    return S_OK;
  }
  // Reached in the document without a parent. Its Activate then runs down through the children, so
  // a call on a nested document activates the whole tree.
  if (IDocument *own = OwnDocument()) own->Activate();
  return S_OK;
}

STDMETHODIMP DocumentAggBase::GetViewCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = DWORD(m_views.size());
  return S_OK;
}

STDMETHODIMP DocumentAggBase::Activate() {
  IDocument *own = OwnDocument();
  if (m_documentClass) m_documentClass->OnActivateDocument(own);
  // After Close the manager is gone, so this answers E_FAIL and the children are not activated.
  // The document class has been told by then.
  if (!m_manager) return E_FAIL;
  // Just the root registers as the manager's active document; nested documents leave that entry
  // alone.
  if (!m_parent) m_manager->SetActiveDocument(own);
  // Works on a copy, since activating a child can run code that changes the list of children.
  for (const CComPtr<IDocument> &child : ChildSnapshot()) child->Activate();
  return S_OK;
}

STDMETHODIMP DocumentAggBase::GetChildDocument(DWORD classId, DWORD, IDocument **child) {
  for (const DocumentHandle &h : m_childDocs) {
    // The first child of the class wins if there are several. A null child pointer makes this a
    // plain test for existence.
    if (h.classId == classId) {
      if (child) h.document.CopyTo(child);
      return S_OK;
    }
  }
  return S_FALSE;
}

STDMETHODIMP DocumentAggBase::GetDocumentClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  if (!m_documentClass) return E_FAIL;
  CComPtr<IVEKClassObject> classObject;
  if (FAILED(m_documentClass->QueryInterface(&classObject.p)) || !classObject) return E_FAIL;
  return classObject->GetClassId(classId);
}

STDMETHODIMP DocumentAggBase::GetActiveView(IDocView **view) {
  if (!view) return E_POINTER;
  *view = m_activeView;
  if (m_activeView) m_activeView->AddRef();
  return S_OK;
}

STDMETHODIMP DocumentAggBase::CloseAllViews() {
  UTL_TRACE(groups::TrevoDocView, kInfo, "DocumentAggBase::CloseAllViews");
  // Goes children first, then own views. Unlike Close it leaves the documents open and linked to
  // their parents.
  for (const CComPtr<IDocument> &child : ChildSnapshot()) child->CloseAllViews();
  CloseMyViews();
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// IDocumentSite: parts, names, creating children

STDMETHODIMP DocumentAggBase::AddPart(IDocument *child, DWORD part, IUnknown *object, DWORD flags,
                                      IZELString *name, IZELString **givenName) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  DocumentHandle *handle = FindHandle(child);
  if (!handle) return E_FAIL;
  if (!object) return E_POINTER;
  std::u16string given = ZEL::String::FromInterface(name).ToStdWString();
  // A name is fixed once given. Later parts may repeat it or pass none; a different one is
  // refused.
  if (!handle->name.empty() && !given.empty() && given != handle->name) return E_FAIL;
  DocumentPart entry;
  CComPtr<IPersistStream> stream;
  CComPtr<IPersistStreamInit> streamInit;
  CComPtr<IPersistStorage> storage;
  // Streams are tried before storage, so an object that supports both is recorded as a stream.
  if ((SUCCEEDED(object->QueryInterface(&stream.p)) && stream) ||
      (SUCCEEDED(object->QueryInterface(&streamInit.p)) && streamInit)) {
    entry.object = object;
    entry.kind = kPartStream;
  } else if (SUCCEEDED(object->QueryInterface(&storage.p)) && storage) {
    entry.object = storage.p;
    entry.kind = kPartStorage;
  } else {
    return E_FAIL;
  }
  // A name is unavailable if it was excluded or if another child carries it.
  auto taken = [&](const std::u16string &candidate) {
    if (m_excluded.count(candidate)) return true;
    for (const DocumentHandle &h : m_childDocs)
      if (h.name == candidate) return true;
    return false;
  };
  // The first part names the child, and the second part reuses that name.
  if (handle->name.empty()) {
    const bool standard = given.empty();
    const std::u16string base = standard ? u"ZELStdPart" : given;
    auto numbered = [&](long n) {
      return base + ZEL::String::FromUtf8(std::to_string(n)).ToStdWString();
    };
    // Without a given name the first child gets ZELStdPart0 and the next ZELStdPart1, skipping
    // numbers already taken. A given name is tried unchanged first: if Map is taken, Map1 and then
    // Map2 follow. The standard counter moves on with each try, so a skipped number is not offered
    // again.
    std::u16string candidate = standard ? numbered(m_nextStdPart++) : given;
    long retry = 1;
    while (taken(candidate)) candidate = standard ? numbered(m_nextStdPart++) : numbered(retry++);
    handle->name = candidate;
  }
  entry.flags = flags;
  if (givenName) ZEL::String::FromStdWString(handle->name).GetInterface(givenName);
  // Replaces whatever was recorded for this part index before.
  handle->parts[part] = std::move(entry);
  return S_OK;
}

STDMETHODIMP DocumentAggBase::ExcludeName(IZELString *name) {
  std::u16string text = ZEL::String::FromInterface(name).ToStdWString();
  for (const DocumentHandle &h : m_childDocs) {
    // Accepts just names that a child carries at the moment. The name goes into a separate set, so
    // AddPart keeps avoiding it even after that child is gone.
    if (!h.name.empty() && h.name == text) {
      m_excluded.insert(text);
      return S_OK;
    }
  }
  return S_FALSE;
}

STDMETHODIMP DocumentAggBase::GetPersistStorageDocument(DWORD, IPersistStorageDocument **out) {
  if (!out) return E_POINTER;
  *out = this;
  // The face delegates its counting, so this reference is held on the controlling object.
  AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// The class object and the registration

DocumentAggBaseClass::DocumentAggBaseClass()
    : VEKClassObjectBase(nullptr, "DocumentAggBaseClass", VEKClassIds::DocumentAggregate) {}

STDMETHODIMP DocumentAggBaseClass::CreateInstance(IUnknown *documentClass, IUnknown *site,
                                                  IUnknown *outer, BOOL, IUnknown **inner) {
  if (!inner) return E_POINTER;
  *inner = nullptr;
  if (!outer) return E_POINTER;
  return qv::ComBoundary([&] {
    ATL::CComAggObject<DocumentAggBase> *object = nullptr;
    HRESULT hr = ATL::CComAggObject<DocumentAggBase>::CreateInstance(outer, &object);
    if (FAILED(hr)) return hr;
    // ATL creates the object with a count of 0. This makes it 1, which is the reference handed to
    // the caller through inner.
    object->AddRef();
    // The controlling object is not queried here. It is typically still in its constructor and has
    // no inner pointer yet, so it couldn't answer for IDocument.
    object->m_contained.Initialise(documentClass, site, m_application);
    *inner = object;
    return S_OK;
  });
}

HRESULT VEK::RegisterDocumentAggregateClasses(IVEKApplication *application) {
  // Both class objects are static and outlive the call, as the registry is given their addresses.
  static DocumentAggBaseClass documents;
  static DocumentClassAggBaseClass classes;
  documents.SetApplication(application);
  classes.SetApplication(application);
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) return E_FAIL;
  HRESULT hr = registry->RegisterClassObject(&documents);
  // Attempted even if the first registration failed. If both fail, the caller sees the first
  // error; if one fails, the other class stays registered.
  HRESULT hr2 = registry->RegisterClassObject(&classes);
  if (FAILED(hr)) return hr;
  return FAILED(hr2) ? hr2 : S_OK;
}
