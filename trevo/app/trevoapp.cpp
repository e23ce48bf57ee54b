/*
 * Brings the TREVO application object up and takes it down again. The constructor makes the COM
 * face first and takes m_framework from it. Command groups, runtime settings, class objects, the
 * document manager and the extensions then follow in an order where later steps use what earlier
 * ones left in the members. Two small holders pair a COM registration's cookie with a counted
 * object, so that a single Revoke undoes both. The destructor traces the commands still held,
 * stops the services, drops the documents before the classes they use, and lets go of the
 * framework and its COM face near the end.
 */
#include "trevo/app/trevoapp.h"

#include "analysis/comments/commenteditdlg.h"
#include "analysis/find/findkinds.h"
#include "config/showconfigdlg.h"
#include "framework/vekids.h"
#include "trevo/app/macroplayerlink.h"
#include "trevo/docmanager/docbuttons.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/frames/mdiclient.h"

#include "vekexe/extensionmanager.h"
#include "vekexe/packageinstaller.h"

#include <string>

#include "analysis/comments/commentpainter.h"
#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/datapadview.h"
#include "analysis/selection/setselectiondoc.h"
#include "analysis/units/unitdialogs.h"
#include "catalogue/catalogue.h"
#include "config/cmdline.h"
#include "config/startupdialogs.h"
#include "data/pages/pagedata.h"
#include "data/recording/trevomemdata.h"
#include "framework/application.h"
#include "framework/commands/commands.h"
#include "framework/uiservices/contextclass.h"
#include "framework/documents/dataobjectclass.h"
#include "framework/documents/documentagg.h"
#include "framework/messaging/messages.h"
#include "framework/vekcore.h"
#include "messages/classobjectroot.h"
#include "messages/selection/selectionscript.h"
#include "platform/base/utf16.h"
#include "platform/com/objbase.h"
#include "platform/com/objidl_moniker.h"
#include "platform/kernel/module.h"
#include "platform/kernel/systime.h"
#include "platform/owl/gadgets/gadget.h"
#include "platform/win/accel.h"
#include "printing/printout/decorators.h"
#include "storage/persistheap.h"
#include "platform/owl/app/registry.h"
#include "trevo/app/registrysettings.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/frames/preview.h"
#include "trevo/layouts/layouts.h"
#include "trevo/startup/splash.h"
#include "trevo/startup/startup.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/trace.h"
#include "utility/diagnostics/trace_groups.h"
#include "utility/diagnostics/unittest_runner.h"
#include "views/comments/commentsviewclass.h"
#include "zoomview/trevozoomview.h"
#include "zoomview/zoomviewclass.h"

namespace g = utl::trace::groups;

namespace {

// Only stored in m_appClassId by the constructor; RegisterAppObject registers the framework under
// CLSID_VEKApplication, not under this id.
constexpr CLSID kApplicationRegistrationClsid =
    qv::MakeGuid("{10240F57-E39C-4e2b-BF80-02615B9EE5D3}");

// Not owning. Set part of the way through the constructor and cleared by the destructor, so
// TheApp() answers null before and after that span.
TrevoApp *g_app = nullptr;

// A missing or empty resource string gives the fallback, so a caller with a non-empty fallback
// gets a text even when the resource cannot be read.
ZEL::String ResText(UINT id, const char16_t *fallback) {
  ZEL::String s = ZEL::GetResString(nullptr, id, true);
  return s.IsEmpty() ? ZEL::String(fallback) : s;
}

// The first argument after the program's name, when it is a switch of that prefix.
bool FirstArgumentIs(const char16_t *prefix) {
  // Position matters: "/unit" given after a file name is g_argv[2] and does not select the test
  // mode.
  return g_argc >= 2 && g_argv && g_argv[1] && IsSwitchWithPrefix(g_argv[1], prefix);
}

}  // namespace

// ---- Registrations

HRESULT ClassObjectRegistration::Register(IUnknown *classObject, const CLSID *clsid) {
  if (!classObject || !clsid) return E_INVALIDARG;
  // The new reference is taken before the old one is dropped, so registering the object already
  // held cannot destroy it in between.
  classObject->AddRef();
  if (object) object->Release();
  object = classObject;
  return CoRegisterClassObject(*clsid, object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

// The registration goes while the object is still held. Both fields are cleared, so a second call,
// or one on a holder that never registered, does nothing.
void ClassObjectRegistration::Revoke() {
  if (cookie) CoRevokeClassObject(cookie);
  cookie = 0;
  if (object) object->Release();
  object = nullptr;
}

// Takes a reference of its own; null is accepted and empties the holder. The cookie starts at 0,
// so Revoke only releases the object unless a cookie has been stored in the meantime.
void ActiveObjectRegistration::Assign(IUnknown *automationObject) {
  if (automationObject) automationObject->AddRef();
  if (object) object->Release();
  object = automationObject;
  cookie = 0;
}

void ActiveObjectRegistration::Revoke() {
  if (cookie) {
    // Must come before the Release below, because the call needs the live object. FALSE drops the
    // external lock, and TRUE lets COM release the object if that was the last such lock.
    CoLockObjectExternal(object, FALSE, TRUE);
    RevokeActiveObject(cookie, nullptr);
    cookie = 0;
  }
  if (object) object->Release();
  object = nullptr;
}

// ---- TrevoCOMApp

TrevoCOMApp::TrevoCOMApp(TrevoApp *application, VEKApplicationHost *host)
    : m_application(application) {
  // This object is passed as the controlling unknown, so the framework application's interfaces
  // count and query through it. CreateInstance returns the aggregate with no reference yet; the
  // AddRef at the end makes it ours.
  HRESULT hr = ATL::CComAggObject<VEKApplication>::CreateInstance(this, &m_aggregate);
  if (FAILED(hr) || !m_aggregate) throw XZEL(FAILED(hr) ? hr : E_OUTOFMEMORY);
  // The module lock is taken only after the check that can throw. A failed constructor never runs
  // the destructor, so the Unlock there stays paired with this Lock.
  ATL::_pAtlModule->Lock();
  m_aggregate->m_contained.SetUp(host);
  m_aggregate->AddRef();
}

TrevoCOMApp::~TrevoCOMApp() {
  if (m_aggregate) m_aggregate->Release();
  ATL::_pAtlModule->Unlock();
}

// ICustomApplication and IUnknown come from this object; an interface not found here is asked of
// the aggregate. During construction m_aggregate is still null until CreateInstance has stored it.
STDMETHODIMP TrevoCOMApp::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ICustomApplication, qv::ThenAsk<&TrevoCOMApp::m_aggregate>>(
      this, iid, out);
}

STDMETHODIMP_(ULONG) TrevoCOMApp::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) TrevoCOMApp::Release() { return m_refs.Release(this); }

STDMETHODIMP TrevoCOMApp::AddConfigSections(IConfigSectionList *sections) {
  // The interface is reached through this object's own QueryInterface, which passes the request on
  // to the aggregate. The pointer is released at the end of the method.
  CComPtr<IVEKApplication> app;
  if (SUCCEEDED(QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&app.p))) && app)
    app->AddConfigSections(sections);
  if (sections) {
    // Made with no counted owner, so a reference is held across Add: if the list keeps none, the
    // Release below deletes the object instead of leaving it behind. Without an application or a
    // TrevoDocMan it is given null.
    auto *documents = new ConfigDocuments(
        m_application ? dynamic_cast<TrevoDocMan *>(m_application->GetDocManager()) : nullptr,
        m_application ? HMODULE(m_application->GetHandle()) : nullptr);
    documents->AddRef();
    sections->Add(documents);
    documents->Release();
  }
  CComPtr<ISubject> sink;
  // Sent last, so observers receive a collection that already holds the framework's and the
  // documents' sections. The event goes out even when sections is null, and its result is ignored.
  if (SUCCEEDED(QueryInterface(IID_ISubject, reinterpret_cast<void **>(&sink.p))) && sink)
    sink->Notify(kConfigSectionsEvent, sections);
  return S_OK;
}

// ---- The set-selection document class

DWORD SetSelectionDocumentClass::ClassIdOfType() {
  // Worked out on the first call and kept for the process. An id space of 0x0012 gives 0x00120000;
  // the cast comes before the shift so that the high bits are kept. If the message factory is not
  // there on that first call, the id stays 0 for good, so the factory has to exist before this
  // class is constructed.
  static const DWORD id = [] {
    WORD space = 0;
    IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
    if (factory) factory->GetIdSpace(GUID_VEKSpaceCC67F537, &space);
    return DWORD(space) << 16;
  }();
  return id;
}

SetSelectionDocumentClass::SetSelectionDocumentClass()
    : VEKDocumentClassBase(u"SelectionTag Document", &GUID_VEKSpaceCC67F537, &Trevo::kDocClassCategory,
                           ClassIdOfType(), 1, 0) {}

STDMETHODIMP SetSelectionDocumentClass::CreateDocument(IDocManager *, IDocumentSite *site,
                                                       DWORD flags, IUnknown **document,
                                                       IUnknown *) {
  if (!document) return E_POINTER;
  *document = nullptr;
  // On success the caller owns the one reference taken here. The out pointer was set to null
  // beforehand, so a failure while making the document leaves no stale pointer in it.
  return qv::ComBoundary([&] {
    auto *made = new SetSelection::Document(site, static_cast<ICustomDocClass *>(this), flags);
    made->AddRef();
    *document = static_cast<ICustomDocument2 *>(made);
    return S_OK;
  });
}

// ---- TrevoApp

TrevoApp *TrevoApp::TheApp() { return g_app; }

// The order of the steps is part of the contract: the class objects need m_framework, the registry
// settings need the product name the framework supplies, and extensions load only once the classes
// and the document manager exist.
TrevoApp::TrevoApp() : owl::TApplication(ResText(10448, u"TREVO").ToStdWString()) {
  m_gaugeDue = GetTickCount();
  m_appClassId = kApplicationRegistrationClsid;

  // Held by a counted reference that the destructor releases; PrintDialogData() hands out this
  // pointer without adding one.
  m_printSetup = new TrvoPrnSetupDlgData;
  m_printSetup->AddRef();

  // Read before the splash and the extensions, since both these flags and m_normalRun decide what
  // may appear on screen.
  m_unitTestMode = FirstArgumentIs(u"/unit");
  m_versionCheckMode = FirstArgumentIs(u"/version");
  // The units control's Define Unit and Delete Unit items run the unit library's dialogs.
  ZELUnits::InstallUnitDialogs();

  // The COM face starts at count 0, so this AddRef is the application's own reference. It must
  // precede RegisterAppObject, whose QueryInterface would otherwise hold the only one.
  m_comApp = new TrevoCOMApp(this, this);
  m_comApp->AddRef();
  // Fills in m_framework. It stays null if the interface is refused, which is why many of the
  // steps below test it.
  RegisterAppObject(m_comApp);

  VEK::CreateCommandGroup(&m_menuGroup.group.p, nullptr, static_cast<IVEKCommandHandler *>(this),
                          m_framework);
  VEK::CreateCommandGroup(&m_appGroup.group.p, &kTrevoAppCommandSpace,
                          static_cast<IVEKCommandHandler *>(this), m_framework);
  {
    auto *tests = new UTF::UnitTestFramework;
    CComPtr<IUnitTestFramework> face;
    // The counted interface lives in face only for this block; the registration takes its own
    // reference, which keeps the framework object alive until the destructor revokes it.
    tests->QueryInterface(IID_IUnitTestFramework, reinterpret_cast<void **>(&face.p));
    if (face) m_unitTestRegistration.Register(face, &CLSID_UnitTestFramework);
  }
  BootLogMilestone("Member construction complete\r\n");

  // A conversion opens no window either, the splash included.
  m_normalRun = !m_unitTestMode && !m_versionCheckMode && !FirstArgumentIs(u"/conv");
  // From here on TheApp() works; code called earlier in this constructor still gets null from it.
  g_app = this;

  CComPtr<IXMLSettings> memory;
  if (m_framework && SUCCEEDED(m_framework->GetRuntimeSettings(&memory.p)) && memory) {
    // These three values are written on every start, so whatever the settings held for them before
    // does not carry over.
    memory->SetBoolean(ZEL::String(u"zel\\application\\visible").AsInterface(), true);
    memory->SetBoolean(ZEL::String(u"zel\\application\\notifyicon").AsInterface(), false);
    memory->SetBoolean(ZEL::String(u"zel\\application\\nomonitormode").AsInterface(), false);
    memory->Save();
  }

  m_accelerators = LoadAcceleratorsW(HINSTANCE(GetHandle()), u"TrevoAppAccels");

  CComPtr<IUnknown> extensions;
  if (m_framework) m_framework->GetExtensionManager(&extensions.p);
  BootLogMilestone("Extension manager created");

  {
    WCHAR buffer[260] = {};
    DWORD n = GetModuleFileNameW(nullptr, buffer, 260);
    // A path that does not fit makes GetModuleFileNameW answer the full buffer size, 260. Such a
    // path is cut short, so it is treated as empty, and m_appFolder then becomes empty as well.
    std::u16string path(buffer, n < 260 ? n : 0);
    size_t slash = path.rfind(u'/');
    m_appFolder = ZEL::String::FromStdWString(
        slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1));
  }

  RegisterClassObjects();
  BootLogMilestone("Class objects registered");

  AddMenuEntries();
  BootLogMilestone("Added Menu entries");

  SetDocManager(new TrevoDocMan(owl::dmMDI, m_framework));
  BootLogMilestone("Document manager created");
  m_registrySettings =
      std::make_unique<RegistrySettings>(GetAppName(), SplashVersionText(GetHandle()));
  // The disk-buffering preferences as read, and the open key their changes are written to.
  if (auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager())) {
    // A reference into the manager, so the assignments below change its own preferences and not a
    // copy.
    DiskBufferSettings &prefs = manager->DiskBufferPreferences();
    prefs.mostFreeDrive = m_registrySettings->DiskBufDialogText;
    prefs.chosenDrive = m_registrySettings->DiskBufDrive;
    prefs.regularUpdate = m_registrySettings->DiskBufUpdate;
    // Only the handle is passed. The key belongs to m_registrySettings, which as a member outlives
    // the destructor's body, where the document manager is let go.
    manager->SetPreferencesKey(m_registrySettings->Key().GetHandle());
  }

  if (m_framework)
    m_framework->RegisterHelpFile(ZEL::String(u"QuorvaneHelpTop.chm").AsInterface(),
                                  ResText(18587, u"TREVO Help").AsInterface());

  // Test and check runs show no splash.
  if (m_normalRun) {
    ShowSplash();
    // The workspace picture the main window's first paint shows is decoded off this thread
    // while the extensions load.
    if (VEK::IsApplicationVisible())
      TrevoMDIClient::DecodePicturesAhead(GetHandle() ? HINSTANCE(GetHandle())
                                                      : ::GetModuleHandleW(nullptr));
  }
  StartupTrace("Splash shown");

  BootLogMilestone("SplashText: Loading TREVO for Windows Extensions");
  ShowStartupMessage(ZEL::GetResString(GetHandle(), 18525, true));
  LoadExtensions();
  StartupTrace("Extensions loaded");
  // Tested only after LoadExtensions, because the flag is raised through RequestDotNetHost. A
  // request made after construction sets the flag but adds no warning here.
  if (m_dotNetRequested && m_framework)
    m_framework->AddStartupWarning(
        0, ZEL::String(u"An extension asked for the .NET runtime, which is not available on "
                       u"this platform.")
               .AsInterface());
  // The virtual-machine notice is about hardware sampling; it shows only while a sampling
  // device exists, and none does here yet.
}

// The reference that QueryInterface stores in m_framework belongs to the application, and the
// destructor releases it after revoking m_appCookie. The registration is in-process, so other
// processes cannot reach the object through it.
void TrevoApp::RegisterAppObject(TrevoCOMApp *comApp) {
  if (!comApp) return;
  comApp->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&m_framework));
  if (m_framework)
    CoRegisterClassObject(CLSID_VEKApplication, m_framework, CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &m_appCookie);
}

// Registers the program's built-in classes, keeping most of them in members as well. The classes
// built inside try blocks fail one by one: a std::exception leaves that member null and the rest
// still register. An exception of another type leaves the method.
void TrevoApp::RegisterClassObjects() {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  TrevoComment::InstallCommentPainter();
  VEK::RegisterDocumentAggregateClasses(m_framework);
  VEK::RegisterPrintoutDecorators(registry);
  Trevo::RegisterFindClasses(registry);
  CComPtr<IVEKDataObjectClass> dataObjects;
  if (SUCCEEDED(VEK::CreateDataObjectClass(&dataObjects.p)) && dataObjects) {
    if (registry) registry->RegisterClassObject(dataObjects);
    // Assigning to the smart pointer takes a second reference, so the object outlives the local
    // one.
    m_dataObjectClass = static_cast<IUnknown *>(dataObjects.p);
  }
  CComPtr<IVEKContextClass> context;
  if (SUCCEEDED(VEK::CreateContextClass(m_framework, &context.p)) && context) {
    if (registry) registry->RegisterClassObject(context);
    m_contextClass = static_cast<IUnknown *>(context.p);
  }
  // The zoom view edits a comment's text in the comment edit dialog.
  TrevoZoomView::SetDefaultCommentEditor([](HWND parent, std::u16string &text) {
    // The dialog works on a copy, so a cancelled edit leaves the caller's text untouched. The
    // explicit lengths carry the text over without relying on its terminator.
    ZEL::String edited(text.c_str(), int(text.size()));
    if (!CommentEdit::RunCommentEdit(parent, edited)) return false;
    text.assign(edited.c_str(), edited.Length());
    return true;
  });
  try {
    std::shared_ptr<ZoomView::TrevoZoomViewClass> zoom = ZoomView::MakeZoomViewClass(this);
    IViewClass *viewClass = zoom.get();
    if (registry && viewClass) registry->Register(viewClass, CATID_VEKViewClasses, 0);
    // Shares ownership with zoom but points at its IUnknown side, so releasing the last share
    // deletes the concrete class object. The registry was given a plain pointer, so this member
    // has to outlive its use there.
    m_zoomViewClass = std::shared_ptr<IUnknown>(zoom, viewClass);
  } catch (const std::exception &) {
    m_zoomViewClass.reset();
  }
  try {
    std::shared_ptr<comments::CommentsViewClass> list = comments::MakeCommentsViewClass(this);
    IViewClass *viewClass = list.get();
    if (registry && viewClass) registry->Register(viewClass, CATID_VEKViewClasses, 0);
    m_commentsViewClass = std::shared_ptr<IUnknown>(list, viewClass);
  } catch (const std::exception &) {
    m_commentsViewClass.reset();
  }
  ZELData::PageDataClass::Register();
  // The data pad functions' class ids are asked once here, with the id spaces known.
  datapad::MeanClass().ClassId();
  // The script commands, the selection's last: it heads the list.
  ZEL::BuildScriptCommands();
  ZEL::RegisterMessageClassObjects();
  try {
    // Owned by the unique_ptr and not by its COM count; the registry receives the raw pointer
    // only.
    m_selectionClass = std::make_unique<SetSelectionDocumentClass>();
    if (registry) registry->RegisterClassObject(m_selectionClass.get());
  } catch (const std::exception &) {
    m_selectionClass.reset();
  }
  // The data pad: one component per document.
  try {
    m_dataPadClass = std::make_unique<datapad::DataPadDocClass>();
    if (registry) registry->Register(m_dataPadClass.get(), Trevo::kAddOnClassCategory, 0);
  } catch (const std::exception &) {
    m_dataPadClass.reset();
  }
  try {
    std::shared_ptr<datapad::DataPadViewClass> pad =
        datapad::MakeDataPadViewClass(this, &CATID_VEKViewClasses);
    IViewClass *viewClass = pad.get();
    if (registry && viewClass) registry->Register(viewClass, CATID_VEKViewClasses, 0);
    m_dataPadViewClass = std::shared_ptr<IUnknown>(pad, viewClass);
  } catch (const std::exception &) {
    m_dataPadViewClass.reset();
  }
}

// Installs packages first, then adds extensions from the system folder, the standard folder and
// the two open ones, and finally saves. Without an extension manager those steps are skipped,
// while the package installer's set-up and the log milestones still run.
void TrevoApp::LoadExtensions() {
  CComPtr<IUnknown> object;
  CComPtr<IExtensionManager> manager;
  if (m_framework && SUCCEEDED(m_framework->GetExtensionManager(&object.p)) && object)
    object->QueryInterface(IID_IExtensionManager, reinterpret_cast<void **>(&manager.p));
  // Both words stay 0 if the framework is missing or does not fill them in; the extension folders
  // below are then added with version 0.0.
  DWORD high = 0, low = 0;
  if (m_framework) m_framework->GetInternalVersion(&high, &low);
  auto add = [&](const char16_t *pattern, DWORD h, DWORD l, DWORD flags) {
    if (manager) manager->AddExtensionsFromFolder(ZEL::String(pattern).AsInterface(), h, l, flags);
  };
  BootLogMilestone("Installing System Extensions");
  BSTR program = nullptr;
  if (m_framework && SUCCEEDED(m_framework->GetProgramFolder(&program)))
    SetUpPackageInstaller(ZEL::String::FromBSTR(&program).ToStdWString());
  if (manager) manager->InstallPackages();
  // System extensions are added with this fixed version, while the other folders get the program's
  // internal version.
  add(u"Essential Files\\*.zelsys", 0x00050000, 0, kExtensionHidden);
  BootLogMilestone("Finished Installing System Extensions");
  BootLogMilestone("Installing Extensions");
  // Standard extensions carry the hidden flag like the system ones; those from the Extensions and
  // Modules folders are added with no flags.
  add(u"Essential Files\\Standard Extensions\\*.vlxext", high, low, kExtensionHidden);
  add(u"Extensions\\*.vlxext", high, low, 0);
  add(u"Modules\\*.vlxext", high, low, 0);
  BootLogMilestone("Finished Adding Extensions");
  // Has to follow the last add, since it closes the round for all folders together.
  if (manager) manager->SaveSettingsAndPostLoad();
  BootLogMilestone("Finished Installing Extensions");
  // No dialog in a test or check run.
  if (RunModeFlags() == 0) StartupDialogs::ShowLoadFailures(manager);
}

void TrevoApp::RequestDotNetHost() { m_dotNetRequested = true; }

// A "/conv" run answers 0 just like a normal one; IsNormalRun() is what tells those two apart.
DWORD TrevoApp::RunModeFlags() {
  if (m_unitTestMode) return 0x80000000;
  if (m_versionCheckMode) return 0x20000000;
  return 0;
}

// Null before the main window exists. ModalState() relies on this to answer null as well.
HWND TrevoApp::MainWindow() {
  owl::TWindow *w = GetMainWindow();
  return w ? w->GetHandle() : nullptr;
}

// While there is no framework nothing is remembered, so a later call asks again. Once asked, the
// answer stands: a failed query leaves the name empty for the rest of the run.
const ZEL::String &TrevoApp::GetAppName() {
  if (!m_appNameRead && m_framework) {
    BSTR name = nullptr;
    if (SUCCEEDED(m_framework->GetProductName(&name)) && name)
      m_appName = ZEL::String::FromWide(name);
    // The name was copied above, so the string is freed here; SysFreeString accepts the null left
    // by a failed call.
    SysFreeString(name);
    m_appNameRead = true;
  }
  return m_appName;
}

owl::TPrinter *TrevoApp::MakePrinter() { return new owl::TPrinter(nullptr); }

// The leading :: picks the free function; without it the member would call itself without end.
void TrevoApp::RunPrintPreview(owl::TPrinter &printer, owl::TPrintout &printout) {
  ::RunPrintPreview(printer, printout);
}

// Made on the first request and owned by m_printer. Callers must not delete it or use it after the
// destructor has reset it.
owl::TPrinter *TrevoApp::GetPrinter() {
  if (!m_printer) m_printer.reset(MakePrinter());
  return m_printer.get();
}

STDMETHODIMP TrevoApp::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKCommandHandler>(this, iid, out);
}

TrevoApp::~TrevoApp() {
  // The configuration window may outlive this object. Cutting its link back keeps it from writing
  // to m_configDlg once the application is gone.
  if (m_configDlg) m_configDlg->SetOwnerLink(nullptr);
  UTL_TRACE(g::TrevoShutdown, utl::trace::kLevelInfo,
            "TrevoApp::~TrevoApp: TrevoApp::~TrevoApp - enter");
  DWORD count = 0, refs = 0;
  if (IVEKCommandClass *commands = VEK::GetCommandClass()) {
    CComPtr<IVEKEnumCommand> items;
    if (SUCCEEDED(commands->EnumCommands(nullptr, &items.p)) && items) {
      IVEKCommand *command = nullptr;
      ULONG fetched = 0;
      while (items->Next(1, &command, &fetched) == S_OK && fetched == 1 && command) {
        ++count;
        command->AddRef();
        // The pair of calls reads the count, since Release answers what remains. A command with 2
        // outside references has 3 with the one from Next: AddRef makes 4, Release answers 3, and
        // 2 is added. The test for more than 1 keeps the unsigned subtraction from wrapping. The
        // total is used for the trace alone.
        ULONG held = command->Release();
        refs += held > 1 ? held - 1 : 0;
        // Gives back the reference Next handed out; the pointer is then cleared so that the loop's
        // test cannot see the previous command.
        command->Release();
        command = nullptr;
      }
    }
  }
  DWORD live = VEK::LiveCommandCount();
  UTL_TRACE(g::TrevoShutdown, utl::trace::kLevelInfo,
            "TrevoApp::~TrevoApp: Command Count = " << count);
  UTL_TRACE(g::TrevoShutdown, utl::trace::kLevelInfo,
            "TrevoApp::~TrevoApp: Command RefCount (total) = " << refs);
  UTL_TRACE(g::TrevoShutdown, utl::trace::kLevelInfo,
            "TrevoApp::~TrevoApp: Command InstanceCount = " << live);

  // Windows waiting for deletion go first, while the document manager and the framework they may
  // still use exist.
  DeleteCondemned();
  if (ZELUtil::PersistentHeap *heap = FaultPersistentHeap()) heap->CloseBackingFile();
  Trevo::RegisteredDocumentTypes().Clear();
  Trevo::ReleaseProgramDocumentClass();
  Trevo::StopMacroPlayer();
  m_layouts.reset();
  CloseSplash();
  m_splashImage.reset();
  // The core is stopped while m_framework and the COM face are still held; those references are
  // dropped further down.
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Stop();
  m_printer.reset();
  if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
  m_accelerators = nullptr;
  UTL_TRACE(g::TrevoShutdown, utl::trace::kLevelInfo,
            "TrevoApp::~TrevoApp: TrevoApp::~TrevoApp - exit");

  // The documents and their views go before the view classes the views hold.
  SetDocManager(nullptr);
  // These drop the application's shares of the classes, which is why the document manager had to
  // go first.
  m_selectionClass.reset();
  m_zoomViewClass.reset();
  m_commentsViewClass.reset();
  m_dataPadViewClass.reset();
  m_contextClass.Release();
  m_dataObjectClass.Release();
  m_unitTestRegistration.Revoke();
  // Last slot first. Revoking a holder that was never filled does nothing, so unused slots need no
  // test.
  for (int i = 3; i >= 0; --i) m_classRegistrations[i].Revoke();
  m_automationApp.Revoke();
  m_appGroup.group.Release();
  m_menuGroup.group.Release();
  // The class object is withdrawn before the references below go, so no new client can obtain the
  // framework while it is being released.
  if (m_appCookie) CoRevokeClassObject(m_appCookie);
  m_appCookie = 0;
  // An interface of the aggregate, so its count is kept by the COM face. It is therefore released
  // before m_comApp, whose Release may delete both.
  if (m_framework) m_framework->Release();
  m_framework = nullptr;
  if (m_comApp) m_comApp->Release();
  m_comApp = nullptr;
  if (m_printSetup) m_printSetup->Release();
  m_printSetup = nullptr;
  // The free-space gadget belongs to no bar until one takes it.
  if (m_blankGadget && !m_blankGadget->GetGadgetWindow()) delete m_blankGadget;
  m_blankGadget = nullptr;
  // The comparison protects a newer application object that has since put itself into g_app.
  if (g_app == this) g_app = nullptr;
}
