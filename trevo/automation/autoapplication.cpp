// The automation Application object, the class factories and their registration.
#include "trevo/automation/autoapplication.h"

#include <atomic>

#include "framework/application.h"
#include "messages/selection/automationselection.h"
#include "platform/com/objbase.h"
#include "platform/com/objidl_moniker.h"
#include "platform/kernel/kernel.h"
#include "platform/ole/ole2.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/win/window.h"
#include "trevo/app/trevoapp.h"
#include "trevo/automation/automation.h"
#include "trevo/automation/automation_internal.h"
#include "trevo/document/docservices.h"
#include "trevo/document/trevodocument.h"
#include "trevodoccore/corequorvanedocument.h"
#include "utility/system/userpaths.h"

namespace ZEL {

using namespace auto_detail;

namespace {

std::atomic<TrevoDocClassFactory *> g_held{nullptr};
std::atomic<LONG> g_serverLocks{0};
ApplicationHost g_defaultHost;

LibraryTypeInfo &ApplicationTypeInfo() {
  static LibraryTypeInfo cache(IID_IZELTrevoApplication);
  return cache;
}

}  // namespace

// The automation object of a framework document, counted; null when it has none.
IZELTrevoDocument *AutomationOfDocument(IDocument *document) {
  if (!document) return nullptr;
  CComPtr<IAutoTrevoDoc> face;
  document->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&face.p));
  CComPtr<IUnknown> automation;
  if (!face || FAILED(face->GetAutomationDocument(&automation.p)) || !automation) return nullptr;
  IZELTrevoDocument *doc = nullptr;
  automation->QueryInterface(IID_IZELTrevoDocument, reinterpret_cast<void **>(&doc));
  return doc;
}

// ---- The running program

HWND ApplicationHost::MainWindow() {
  HWND window = nullptr;
  if (IVEKApplication *app = VEK::GetApplication()) app->GetMainWindow(&window);
  return window;
}

IDocManager *ApplicationHost::DocManager() { return auto_detail::DocManager(); }

bool ApplicationHost::ExecutablePath(std::u16string *path) {
  WCHAR buffer[1024] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 1024);
  if (n == 0 || n >= 1024) return false;
  path->assign(buffer, n);
  return true;
}

bool ApplicationHost::Visible() { return VEK::IsApplicationVisible(); }

std::u16string ApplicationHost::Folder(int which) {
  // The installer library's getting-started, data and gallery folders.
  switch (which) {
    case 0: return Util::GetSystemGettingStartedPath().ToStdWString();
    case 1: return Util::GetUserDataPath().ToStdWString();
    case 2: return Util::GetGalleryDataPath().ToStdWString();
    default: return {};
  }
}

HRESULT ApplicationHost::ConfigTabText(const std::u16string &tab, std::u16string *text) {
  IVEKApplication *app = VEK::GetApplication();
  if (!app) return E_FAIL;
  ZEL::String out;
  const HRESULT hr =
      app->GetConfigTabText(ZEL::String::FromStdWString(tab).AsInterface(), out.Out());
  *text = out.ToStdWString();
  return hr;
}

HRESULT ApplicationHost::AppExeFolder(std::u16string *folder) {
  IVEKApplication *app = VEK::GetApplication();
  if (!app) return E_FAIL;
  BSTR text = nullptr;
  const HRESULT hr = app->GetProgramFolder(&text);
  folder->assign(text ? text : u"", text ? SysStringLen(text) : 0);
  SysFreeString(text);
  return hr;
}

// ---- The Application object

TrevoDocClassFactory::TrevoDocClassFactory(ApplicationHost *host)
    : m_host(host ? host : &g_defaultHost) {}

TrevoDocClassFactory::~TrevoDocClassFactory() {
  TrevoDocClassFactory *self = this;
  g_held.compare_exchange_strong(self, nullptr);
}

STDMETHODIMP TrevoDocClassFactory::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IZELTrevoApplication, qv::Via<IDispatch, IZELTrevoApplication>,
                                IClassFactory>(this, iid, out);
}

STDMETHODIMP TrevoDocClassFactory::GetTypeInfoCount(UINT *count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP TrevoDocClassFactory::GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) {
  if (index != 0) return DISP_E_BADINDEX;
  return ApplicationTypeInfo().GetTI(lcid, info);
}

STDMETHODIMP TrevoDocClassFactory::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID lcid,
                                                 DISPID *ids) {
  CComPtr<ITypeInfo> info;
  const HRESULT hr = ApplicationTypeInfo().GetTI(lcid, &info.p);
  if (FAILED(hr)) return hr;
  return info->GetIDsOfNames(names, count, ids);
}

STDMETHODIMP TrevoDocClassFactory::Invoke(DISPID id, REFIID, LCID lcid, WORD flags,
                                          DISPPARAMS *params, VARIANT *result, EXCEPINFO *error,
                                          UINT *badArgument) {
  CComPtr<ITypeInfo> info;
  const HRESULT hr = ApplicationTypeInfo().GetTI(lcid, &info.p);
  if (FAILED(hr)) return hr;
  DISPPARAMS none{};
  return info->Invoke(static_cast<IZELTrevoApplication *>(this), id, flags, params ? params : &none,
                      result, error, badArgument);
}

STDMETHODIMP TrevoDocClassFactory::get_Name(BSTR *name) {
  if (!name) return E_INVALIDARG;
  return GiveText(u"Morvelanthics Quorvane Application", name);
}

STDMETHODIMP TrevoDocClassFactory::get_FullName(BSTR *name) {
  if (!name) return E_INVALIDARG;
  std::u16string path;
  if (!m_host->ExecutablePath(&path)) return S_FALSE;
  return GiveText(path, name);
}

STDMETHODIMP TrevoDocClassFactory::get_Parent(IZELTrevoApplication **parent) {
  return get_Application(parent);
}

STDMETHODIMP TrevoDocClassFactory::get_Application(IZELTrevoApplication **application) {
  if (!application) return E_INVALIDARG;
  *application = this;
  AddRef();
  return S_OK;
}

STDMETHODIMP TrevoDocClassFactory::get_ActiveDocument(IZELTrevoDocument **doc) {
  if (!doc) return E_INVALIDARG;
  *doc = nullptr;
  IDocManager *manager = m_host->DocManager();
  if (!manager) return S_FALSE;
  CComPtr<IDocument> current;
  manager->GetActiveDocument(&current.p);
  *doc = AutomationOfDocument(current);
  return *doc ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoDocClassFactory::get_Visible(VARIANT_BOOL *visible) {
  if (!visible) return E_INVALIDARG;
  *visible = m_host->Visible() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP TrevoDocClassFactory::Quit(VARIANT_BOOL discardUnsavedDocs) {
  const HWND main = m_host->MainWindow();
  if (!main) return S_FALSE;
  if (discardUnsavedDocs == VARIANT_FALSE)
    return PostMessageW(main, WM_CLOSE, 0, 0) ? S_OK : S_FALSE;
  OleSetClipboard(nullptr);
  if (owl::TDocManager *manager = Trevo::Host::Get().ProgramDocManager(m_host->DocManager()))
    for (owl::TDocument *doc : manager->GetDocList()) doc->SetDiscarded(true);
  return SendMessageW(main, WM_CLOSE, 0, 0) == 0 ? S_FALSE : S_OK;
}

STDMETHODIMP TrevoDocClassFactory::get_Busy(VARIANT_BOOL *busy) {
  if (!busy) return E_INVALIDARG;
  *busy = VARIANT_FALSE;
  const HWND main = m_host->MainWindow();
  if (!main) return S_FALSE;
  if (IsWindowEnabled(main)) return S_FALSE;
  *busy = VARIANT_TRUE;
  return S_OK;
}

HRESULT TrevoDocClassFactory::GiveFolder(int which, BSTR *path) {
  if (!path) return E_POINTER;
  const std::u16string folder = m_host->Folder(which);
  if (folder.empty()) return S_FALSE;
  return GiveText(folder, path);
}

STDMETHODIMP TrevoDocClassFactory::get_GettingStartedFolder(BSTR *path) {
  return GiveFolder(0, path);
}
STDMETHODIMP TrevoDocClassFactory::get_MyDataFolder(BSTR *path) { return GiveFolder(1, path); }
STDMETHODIMP TrevoDocClassFactory::get_MyWelcomeCenterFolder(BSTR *path) {
  return GiveFolder(2, path);
}

STDMETHODIMP TrevoDocClassFactory::ShowHtmlFrame(BSTR, VARIANT_BOOL, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

STDMETHODIMP TrevoDocClassFactory::Open(BSTR path, LONG, IZELTrevoDocument **doc) {
  if (!doc) return E_INVALIDARG;
  *doc = nullptr;
  IDocManager *manager = m_host->DocManager();
  if (!manager) return S_FALSE;
  CComPtr<IDocument> opened;
  manager->OpenDocument(Text(path).AsInterface(), 0, 0x08000000, &opened.p, nullptr);
  *doc = AutomationOfDocument(opened);
  return *doc ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoDocClassFactory::GetConfigTabText(BSTR tabName, BSTR *text) {
  if (!text) return E_POINTER;
  std::u16string out;
  const HRESULT hr = m_host->ConfigTabText(Text(tabName).ToStdWString(), &out);
  GiveText(out, text);
  return hr;
}

STDMETHODIMP TrevoDocClassFactory::CloseActiveDocument(VARIANT_BOOL discardUnsavedDoc,
                                                       BSTR *closedDocName) {
  if (closedDocName) *closedDocName = SysAllocString(u"");
  CComPtr<IZELTrevoDocument> active;
  const HRESULT hr = get_ActiveDocument(&active.p);
  if (hr != S_OK) return hr;
  if (closedDocName) {
    SysFreeString(*closedDocName);
    *closedDocName = nullptr;
    if (FAILED(active->get_Name(closedDocName)) || !*closedDocName)
      *closedDocName = SysAllocString(u"");
  }
  return active->Close(discardUnsavedDoc);
}

STDMETHODIMP TrevoDocClassFactory::get_AppExeFolder(BSTR *path) {
  if (!path) return E_INVALIDARG;
  std::u16string folder;
  const HRESULT hr = m_host->AppExeFolder(&folder);
  if (FAILED(hr)) return E_FAIL;
  return GiveText(folder, path);
}

STDMETHODIMP TrevoDocClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto *doc = new (std::nothrow) DTrevoDocumentWrapper();
  if (!doc) return E_OUTOFMEMORY;
  doc->AddRef();
  const HRESULT hr = doc->QueryInterface(iid, object);
  doc->Release();
  return hr;
}

STDMETHODIMP TrevoDocClassFactory::LockServer(BOOL) { return S_OK; }

// ---- The Selection factory

STDMETHODIMP SelectionClassFactory::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IClassFactory>(this, iid, out);
}

STDMETHODIMP SelectionClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto *selection = new (std::nothrow) COMTrevoSelection();
  if (!selection) return E_OUTOFMEMORY;
  selection->AddRef();
  const HRESULT hr = selection->QueryInterface(iid, object);
  selection->Release();
  return hr;
}

STDMETHODIMP SelectionClassFactory::LockServer(BOOL lock) {
  if (lock)
    ++g_serverLocks;
  else
    --g_serverLocks;
  return S_OK;
}

LONG SelectionClassFactory::ServerLocks() { return g_serverLocks.load(); }

// ---- Registration

TrevoDocClassFactory *HeldApplicationObject() { return g_held.load(); }

HRESULT RegisterAutomationObjects(ClassObjectRegistration *registrations, size_t count,
                                  ActiveObjectRegistration &active, ApplicationHost *host) {
  if (!registrations || count < 3) return E_INVALIDARG;
  HRESULT first = RegisterTypeLibrary();
  auto note = [&first](HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  };
  CComPtr<IClassFactory> selection;
  selection.p = new (std::nothrow) SelectionClassFactory();
  if (selection.p) selection.p->AddRef();
  note(selection ? registrations[0].Register(selection, &CLSID_Selection) : E_OUTOFMEMORY);

  auto *app = new (std::nothrow) TrevoDocClassFactory(host);
  if (!app) return E_OUTOFMEMORY;
  app->AddRef();
  IUnknown *factory = static_cast<IClassFactory *>(app);
  note(registrations[1].Register(factory, &TrevoDocCore::kDocumentClassId));
  // The held object replaces an earlier one.
  active.Revoke();
  IUnknown *identity = static_cast<IZELTrevoApplication *>(app);
  active.Assign(identity);
  g_held.store(app);
  note(RegisterActiveObject(identity, CLSID_Application, ACTIVEOBJECT_WEAK, &active.cookie));
  note(CoLockObjectExternal(identity, TRUE, TRUE));
  note(registrations[2].Register(factory, &CLSID_TrevoDocumentFile));
  app->Release();
  return first;
}

}  // namespace ZEL
