// What the document tests share: a fake application and document manager, a document class
// whose documents make stream or storage parts, views that record what they hear, and a
// trace capture.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "framework/application.h"
#include "framework/documents/docclass.h"
#include "framework/documents/document.h"
#include "framework/documents/documentagg.h"
#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/com/objbase.h"
#include "platform/com/stg_api.h"
#include "utility/diagnostics/trace_groups.h"
#include "utility/xzel.h"

namespace doctest {

#define DOC_NOT_HERE \
  override { return E_NOTIMPL; }

// The manager: records activation and the documents that went; a subject of its own.
class Manager final : public qv::ImmortalObject<IDocManager, VEKSubject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!withSubject && iid == IID_ISubject) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return qv::QueryInterfaceList<IDocManager, ISubject>(this, iid, out);
  }
  STDMETHODIMP GetApplication(IVEKApplication **) DOC_NOT_HERE;
  STDMETHODIMP Reserved4() DOC_NOT_HERE;
  STDMETHODIMP GetActiveDocument(IDocument **) DOC_NOT_HERE;
  STDMETHODIMP Reserved6() DOC_NOT_HERE;
  STDMETHODIMP Reserved7() DOC_NOT_HERE;
  STDMETHODIMP Reserved8() DOC_NOT_HERE;
  STDMETHODIMP Reserved9() DOC_NOT_HERE;
  STDMETHODIMP Reserved10() DOC_NOT_HERE;
  STDMETHODIMP Reserved11() DOC_NOT_HERE;
  STDMETHODIMP EnumFileKinds(DWORD, IUnknown **) DOC_NOT_HERE;
  STDMETHODIMP CreateNewDocument(IUnknown *, IDocument **) DOC_NOT_HERE;
  STDMETHODIMP OpenDocumentByPath(IZELString *, DWORD, DWORD, IDocument **) DOC_NOT_HERE;
  STDMETHODIMP Reserved15() DOC_NOT_HERE;
  STDMETHODIMP Reserved16() DOC_NOT_HERE;
  STDMETHODIMP Reserved17() DOC_NOT_HERE;
  STDMETHODIMP Reserved18() DOC_NOT_HERE;
  STDMETHODIMP GetDocumentCount(DWORD *) DOC_NOT_HERE;
  STDMETHODIMP EnumDocuments(IEnumDocuments **) DOC_NOT_HERE;
  STDMETHODIMP Reserved21() DOC_NOT_HERE;
  STDMETHODIMP FindDocument(IZELString *, IDocument **) DOC_NOT_HERE;
  STDMETHODIMP SetActiveDocument(IDocument *document) override {
    active = document;
    return S_OK;
  }
  STDMETHODIMP DocumentGone(IDocument *document) override {
    gone.push_back(document);
    if (active == document) active = nullptr;
    return S_OK;
  }
  STDMETHODIMP CloseDocument(IUnknown *) DOC_NOT_HERE;
  STDMETHODIMP IsShuttingDown(VARIANT_BOOL *) DOC_NOT_HERE;
  STDMETHODIMP CreateNewDocumentWithMode(DWORD, IUnknown *, IDocument **) DOC_NOT_HERE;
  STDMETHODIMP QuerySaveAsPath(IDocument *, LONG, DWORD, IZELString **, IDocFileDescr **,
                               DWORD *) DOC_NOT_HERE;
  STDMETHODIMP CreateNewDocumentFromSettings(DWORD, IUnknown *, IDocument **,
                                             IZELString *) DOC_NOT_HERE;
  STDMETHODIMP OpenDocument(IZELString *, DWORD, DWORD, IDocument **, HWND) DOC_NOT_HERE;
  STDMETHODIMP QueryAppendFileKind(IUnknown *, IDocFileDescr **) DOC_NOT_HERE;
  STDMETHODIMP QueryOpenPath(IUnknown *, HWND, IZELString *, IZELString **) DOC_NOT_HERE;
  STDMETHODIMP IsDocumentFile(IZELString *, VARIANT_BOOL *) DOC_NOT_HERE;
  STDMETHODIMP OpenWithImporter(IUnknown *, IZELString *, IUnknown *, VARIANT_BOOL) DOC_NOT_HERE;
  STDMETHODIMP_(LONG) OpenMasterDiskBuffer(bool) override { return -1; }
  STDMETHODIMP GetDiskBufferSettings(DiskBufferSettings *) DOC_NOT_HERE;
  STDMETHODIMP_(bool) QueryRecover() override { return false; }
  STDMETHODIMP_(bool) QueryRecoverDocument(const ZEL::String &) override { return false; }
  STDMETHODIMP_(IUnknown *) CreateRecoveryDocument(const ZEL::Path &) override { return nullptr; }
  STDMETHODIMP_(ZEL::WOStream &) FormatUntitledName(ZEL::WOStream &stream) override {
    return stream;
  }
  STDMETHODIMP SaveDocument(IUnknown *) DOC_NOT_HERE;
  IDocument *active = nullptr;
  std::vector<IDocument *> gone;
  bool withSubject = true;
};

struct Box {
  std::u16string text, caption;
  UINT style;
  LONG code;
};

class App final : public fwtest::AppStub {
 public:
  STDMETHODIMP GetProductName(BSTR *name) override {
    *name = SysAllocString(u"Quorvane");
    return S_OK;
  }
  STDMETHODIMP GetDocManager(IDocManager **out) override {
    manager.AddRef();
    *out = &manager;
    return S_OK;
  }
  STDMETHODIMP MessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT style, LONG code, LONG *result,
                          ULONGLONG, LONG *, DWORD) override {
    boxes.push_back({text, caption, style, code});
    if (whileShown) whileShown();
    *result = answer;
    return S_OK;
  }

  Manager manager;
  std::vector<Box> boxes;
  LONG answer = 1;
  std::function<void()> whileShown;  // runs while a box is asked for
};

// One application for the process, registered as the application class.
App &TheApp();

// A stream part: a 32-bit length and a text; a short stream fails its load, and so does
// every load when asked to.
class StreamPart final
    : public qv::RefCounted<ATL::CComMultiThreadModel, qv::DeleteAtZero<0>, IPersistStream> {
 public:
  explicit StreamPart(const GUID &classId) : classId(classId) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistStream, IPersist>(this, iid, out);
  }
  STDMETHODIMP GetClassID(CLSID *id) override {
    *id = classId;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return dirty ? S_OK : S_FALSE; }
  STDMETHODIMP Load(IStream *stream) override;
  STDMETHODIMP Save(IStream *stream, BOOL) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER *) override { return E_NOTIMPL; }
  GUID classId;
  std::string text;
  bool dirty = false;
  HRESULT loadAnswer = S_OK;
};

// A storage part: a stream "data" with a text inside its storage.
class StoragePart final
    : public qv::RefCounted<ATL::CComMultiThreadModel, qv::DeleteAtZero<0>, IPersistStorage> {
 public:
  explicit StoragePart(const GUID &classId) : classId(classId) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistStorage, IPersist>(this, iid, out);
  }
  STDMETHODIMP GetClassID(CLSID *id) override {
    *id = classId;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP InitNew(IStorage *) override { return S_OK; }
  STDMETHODIMP Load(IStorage *storage) override;
  STDMETHODIMP Save(IStorage *storage, BOOL) override;
  STDMETHODIMP SaveCompleted(IStorage *) override {
    ++completed;
    return S_OK;
  }
  STDMETHODIMP HandsOffStorage() override { return S_OK; }
  GUID classId;
  std::string text;
  int completed = 0;
};

// A document whose parts are those above, by kind.
class Doc : public VEKFileDocument {
 public:
  Doc(IUnknown *site, IUnknown *documentClass, DWORD flags = 0)
      : VEKFileDocument(site, documentClass, flags) {}
  STDMETHODIMP CreatePart(DWORD part, DWORD kind, DWORD *flags, IUnknown **object) override;
  IDocument *AsDocument() { return GetAggDocument(); }
  STDMETHODIMP Relayed14(DWORD a) override {
    relayed.push_back(a);
    return S_OK;
  }
  STDMETHODIMP Relayed15(DWORD a, const WCHAR *path, DWORD c, void *d, void *e) override {
    relayed.push_back(a + 15);
    relayedPath = path;
    relayedArgs = {c, d, e};
    return S_OK;
  }
  STDMETHODIMP Relayed17(DWORD a, void *) override {
    relayed.push_back(a + 17);
    return S_OK;
  }
  std::vector<DWORD> relayed;
  const WCHAR *relayedPath = nullptr;
  std::tuple<DWORD, void *, void *> relayedArgs{};
  GUID partClass = GUID_NULL;
  HRESULT partLoadAnswer = S_OK;
  std::vector<CComPtr<IUnknown>> parts;
};

// A document class; its class id is the id space of its part class GUID, so that the child
// loader finds it for the parts it writes.
class DocClass final : public VEKDocumentClassBase {
 public:
  DocClass(const char *name, const GUID &partClass, DWORD flags = 0);
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *site, DWORD flags, IUnknown **out,
                              IUnknown *) override;
  STDMETHODIMP MakeCommandGroup(IVEKCommandHandler *, IUnknown *) override { return S_OK; }
  HRESULT OnSave() {
    ++ownRuns;
    return S_OK;
  }
  GUID partClass;
  HRESULT partLoadAnswer = S_OK;
  int ownRuns = 0;
  std::vector<CComPtr<Doc>> made;
  VEK_DECLARE_EVENT_TABLE();
};

// The class id of a GUID's id space.
DWORD ClassIdOf(const GUID &guid);

// A view: counts the events it hears; its close tells the document unless it is stubborn.
class View final
    : public qv::RefCounted<ATL::CComMultiThreadModel, qv::DeleteAtZero<0>, IDocView2, IObserver> {
 public:
  explicit View(IDocument *document) : document(document) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocView2, IDocView, IObserver>(this, iid, out);
  }
  STDMETHODIMP GetTitle(IZELString **) override { return S_FALSE; }
  STDMETHODIMP CanClose(VARIANT_BOOL *) override { return S_OK; }
  STDMETHODIMP Close() override {
    ++closes;
    if (!stubborn && document) return document->CloseView(this);
    return S_OK;
  }
  STDMETHODIMP SetViewNumber(DWORD) override { return S_OK; }
  STDMETHODIMP GetViewNumber(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewId(ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Activate() override { return S_OK; }
  STDMETHODIMP GetViewClass(IViewClass **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDocument(IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12(IUnknown **) override { return S_FALSE; }
  STDMETHODIMP GetSecondNumber(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP SetSecondNumber(DWORD) override { return S_OK; }
  STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD, void *) override {
    ++events;
    return S_OK;
  }
  IDocument *document;
  bool stubborn = false;
  int closes = 0;
  int events = 0;
};

// Trace lines of the enabled document groups.
class TraceCapture final : public utl::trace::AbstractTraceLogger {
 public:
  void Log(uint64_t, uint32_t, int32_t, const char *, int32_t, const char *,
           const char *message) override {
    lines.emplace_back(message);
  }
  std::vector<std::string> lines;
};

class DocumentTest : public fwtest::FrameworkTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  App &app = TheApp();
};

// A new top-level document of the class, with its first reference.
CComPtr<Doc> NewDoc(IUnknown *documentClass, DWORD flags = 0, IUnknown *site = nullptr);
// A child of parent: made with the parent's site and listed there.
CComPtr<Doc> NewChild(Doc *parent, IUnknown *documentClass);

// A fresh compound file in the temporary folder.
CComPtr<IStorage> NewStorage();

}  // namespace doctest
