// The framework's document aggregate: the inner object that every program document (the
// controlling outer object, framework/documents/document.h) creates by class id 0x80000011. It gives the
// document its framework identity: document class, manager, application, parent and top
// document, the attached views and the active view, activation and closing, the child
// documents (framework/documents/docsite.h) and their persistence inside the parent's storage.
//
// The aggregate's faces delegate IUnknown to the controlling object; its inner unknown
// (ATL::CComAggObject) owns its count. Interfaces in QueryInterface order: IDocument,
// IMessageHandler, IObserver, ISubject, IDocumentSite, IVEKCommandHandler,
// IPersistStorageDocument. It has no event table: commands answer S_FALSE, observer events
// do nothing, messages go to the child handlers.
//
// Part indexes other than 0 and 1 answer E_INVALIDARG wherever a part is stored or read by
// index. Threads: GUI thread only. Nothing here throws to its callers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/classobject.h"
#include "framework/documents/docsite.h"
#include "framework/messaging/subject.h"
#include "utility/diagnostics/trace.h"

// Counts the constructions and destructions of a class in its process-wide record.
class ClassInstanceCount {
 public:
  explicit ClassInstanceCount(utl::diagtrace::ObjectCounter &counter) : m_counter(&counter) {
    ++m_counter->created;
  }
  ~ClassInstanceCount() { ++m_counter->destroyed; }
  ClassInstanceCount(const ClassInstanceCount &) = delete;
  ClassInstanceCount &operator=(const ClassInstanceCount &) = delete;

 private:
  utl::diagtrace::ObjectCounter *m_counter;
};

// "DocumentAggBase": the instance count of document aggregates.
utl::diagtrace::ObjectCounter &DocumentAggBaseCounter();

// A product that loading found missing: the text listed in the box and, for the two add-on
// classes, the class identity handed to the product installer.
struct MissingProduct {
  std::u16string name;
  GUID classId;
};

// The type GUIDs of the two add-on module classes whose missing children are offered for
// installation.
extern const GUID kAddonModuleClassA;
extern const GUID kAddonModuleClassB;

class DocumentAggBase : public IDocument,
                        public IPersistStorageDocument,
                        public DocumentSite,
                        public VEKEventHandlerT<1>,
                        public VEKSubject,
                        public ClassInstanceCount,
                        public ATL::CComObjectRootEx<ATL::CComMultiThreadModel> {
 public:
  DocumentAggBase();
  ~DocumentAggBase() override;

  BEGIN_COM_MAP(DocumentAggBase)
  COM_INTERFACE_ENTRY(IDocument)
  COM_INTERFACE_ENTRY(IMessageHandler)
  COM_INTERFACE_ENTRY(IObserver)
  COM_INTERFACE_ENTRY(ISubject)
  COM_INTERFACE_ENTRY(IDocumentSite)
  COM_INTERFACE_ENTRY(IVEKCommandHandler)
  COM_INTERFACE_ENTRY(IPersistStorageDocument)
  END_COM_MAP()

  // After construction, by the class object.
  void Initialise(IUnknown *documentClass, IUnknown *site, IVEKApplication *application);

  // IDocument
  STDMETHODIMP GetDocumentClass(IDocumentClass **documentClass) override;
  STDMETHODIMP GetDocManager(IDocManager **manager) override;
  STDMETHODIMP GetApplication(IVEKApplication **application) override;
  STDMETHODIMP GetParentDocument(IDocument **parent) override;
  STDMETHODIMP GetTopDocument(IDocument **top) override;
  STDMETHODIMP IsModified(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP RelayToParent9(DWORD a, void *b, void *c) override;
  STDMETHODIMP ShowViewById(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  STDMETHODIMP RelayToParent11(DWORD a, void *b, void *c) override;
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP CanCloseView(IDocView *view, VARIANT_BOOL *ok) override;
  STDMETHODIMP AttachView(IDocView *view) override;
  STDMETHODIMP CloseView(IDocView *view) override;
  STDMETHODIMP EnumDocuments(IEnumDocuments **items) override;
  STDMETHODIMP EnumViews(IEnumViews **items) override;
  STDMETHODIMP HasClassHandler(DWORD viewClassId, VARIANT_BOOL *has, void *c) override;
  STDMETHODIMP GetClassHandler(DWORD viewClassId, IUnknown **handler, void *c) override;
  STDMETHODIMP Close() override;
  STDMETHODIMP SetActiveView(IDocView *view, DWORD a, DWORD b) override;
  STDMETHODIMP GetViewCount(DWORD *count) override;
  STDMETHODIMP Reserved23() override { return E_NOTIMPL; }
  STDMETHODIMP Activate() override;
  STDMETHODIMP GetChildDocument(DWORD classId, DWORD reserved, IDocument **child) override;
  STDMETHODIMP GetDocumentClassId(DWORD *classId) override;
  STDMETHODIMP GetActiveView(IDocView **view) override;
  STDMETHODIMP CloseAllViews() override;

  // IPersistStorageDocument
  STDMETHODIMP GetClassID(CLSID *classId) override;
  STDMETHODIMP IsDirty(DWORD part) override;
  STDMETHODIMP InitNew(IStorage *storage, DWORD part) override;
  STDMETHODIMP Load(IStorage *storage, DWORD part, DWORD flags) override;
  STDMETHODIMP Save(IStorage *storage, BOOL sameAsLoad, DWORD part, BOOL clearDirty) override;
  STDMETHODIMP SaveCompleted(IStorage *newStorage, DWORD part, DWORD flag) override;
  STDMETHODIMP HandsOffStorage(DWORD part) override;

  // IDocumentSite operations that need the aggregate's fields
  STDMETHODIMP AddPart(IDocument *child, DWORD part, IUnknown *object, DWORD flags,
                       IZELString *name, IZELString **givenName) override;
  STDMETHODIMP CreateChildDocument(DWORD reserved, IStorage *storage, IZELString *elementName,
                                   DWORD part, DWORD flags, IDocument **document) override;
  STDMETHODIMP ExcludeName(IZELString *name) override;
  STDMETHODIMP GetPersistStorageDocument(DWORD reserved, IPersistStorageDocument **out) override;

  // Closes the attached views; a view still listed after its close is taken out.
  void CloseMyViews();

  LONG NextStandardPartNumber() const { return m_nextStdPart; }
  bool IsClosed() const { return m_closed; }

 protected:
  IUnknown *SiteControllingUnknown() override { return m_pOuterUnknown; }

 private:
  struct Context;
  IDocument *OwnDocument();
  IDocument *TopDocument();
  std::string ClassNameText() const;
  void MakeContext(Context &context);
  void Announce(Context &context, IDocument *child);
  // The child loader; throws XZEL (0xA0048210) for a child that fails to load.
  HRESULT LoadChild(IStorage *storage, const std::u16string &element, DWORD part, DWORD flags,
                    Context &context, IDocument **document, bool creating,
                    std::optional<MissingProduct> *missing);
  void OfferMissingProducts(const std::vector<MissingProduct> &missing);

  std::u16string m_className;
  CComPtr<IDocumentClass> m_documentClass;
  IDocument *m_parent = nullptr;
  IDocument *m_top = nullptr;
  IDocument *m_own = nullptr;
  IUnknown *m_site = nullptr;
  IDocView *m_activeView = nullptr;
  IVEKApplication *m_application = nullptr;
  CComPtr<IDocManager> m_manager;
  std::vector<CComPtr<IDocView>> m_views;
  LONG m_nextStdPart = 0;
  CComPtr<IStorage> m_partStorages[kPartIndexCount];
  bool m_closed = false;
};

// Class 0x80000011: makes document aggregates for the application it was given.
class DocumentAggBaseClass : public VEKClassObjectBase<IDocumentBaseClass> {
 public:
  DocumentAggBaseClass();
  void SetApplication(IVEKApplication *application) { m_application = application; }
  // E_POINTER without an outer object or out.
  STDMETHODIMP CreateInstance(IUnknown *documentClass, IUnknown *site, IUnknown *outer, BOOL flag,
                              IUnknown **inner) override;

 private:
  IVEKApplication *m_application = nullptr;
};

namespace VEK {

// Registers the document and document-class aggregate classes (0x80000011, 0x80000012) for
// the application with the class registry: the application's start-up calls it once. S_OK,
// or the first failure (E_FAIL without a class registry).
HRESULT RegisterDocumentAggregateClasses(IVEKApplication *application);

// The texts of the framework's string table that loading children uses.
ZEL::String DocumentString(UINT id);

}  // namespace VEK
