// The application object and its COM face.
//
// TrevoApp is the process's one GUI-framework application. Its construction creates the COM
// face TrevoCOMApp (which aggregates the framework application VEKApplication and is
// registered as the application class object), the print options, the command groups, the
// framework class objects of documents, data objects and contexts, and the document
// manager; destruction releases them in the reverse order. The object lives in OwlMain's
// frame: its AddRef and Release only count.
//
// Seams that do nothing yet: the splash window, the registry settings (the document
// manager's stand-in stays), the layout manager, the zoom and comments view classes, the
// menus and the run (Run answers 0).
//
// Threads: GUI thread.
#pragma once

#include <atomic>
#include <memory>

#include "config/vekapplication.h"
#include "framework/configsection.h"
#include "framework/docclass.h"
#include "framework/eventtable.h"
#include "framework/owlapp.h"
#include "platform/com/atlbase.h"
#include "platform/owl/applicat.h"
#include "platform/owl/printer.h"
#include "trevo/prnsetup.h"

class TrevoApp;
class TrevoDocMan;

// The holder of a class object's CoRegisterClassObject registration (in process only).
struct ClassObjectRegistration {
  IUnknown *object = nullptr;
  DWORD cookie = 0;

  // E_INVALIDARG when either is null; otherwise keeps the object (releasing a previous one)
  // and answers CoRegisterClassObject's result.
  HRESULT Register(IUnknown *classObject, const CLSID *clsid);
  // Revokes a registration (cookie not 0), then releases the object.
  void Revoke();
};

// The holder of the automation application object's running-object-table registration.
struct ActiveObjectRegistration {
  IUnknown *object = nullptr;
  DWORD cookie = 0;

  void Assign(IUnknown *automationObject);
  // With a cookie: the external lock dropped, RevokeActiveObject, cookie 0; then the
  // object is released.
  void Revoke();
};

// {bool: a command with an id was added, the group}.
struct CommandGroupHolder {
  bool hasCommand = false;
  CComPtr<IVEKCommandGroup> group;
};

// The sections of a configuration report, as TrevoCOMApp::AddConfigSections fills them.
QV_DEFINE_IID(IConfigSectionList, "{39A6DD99-81EA-40AA-B698-EDB6EFC51BBB}");
struct IConfigSectionList : IUnknown {
  STDMETHOD(Add)(IVEKConfigInfo *section) PURE;  // 3
};

QV_DEFINE_IID(ICustomApplication, "{D8366D70-ED7A-11D2-B846-008048C36FE8}");
struct ICustomApplication : IUnknown {
  STDMETHOD(Reserved3)() PURE;                                      // 3: E_NOTIMPL
  STDMETHOD(AddConfigSections)(IConfigSectionList *sections) PURE;  // 4
};

inline constexpr DWORD kConfigSectionsEvent = 0x80010007;

// The application's COM face: ICustomApplication itself, every other interface from the
// aggregated VEKApplication (blind aggregation), so the framework application's faces
// answer IUnknown with this object.
class TrevoCOMApp final : public ICustomApplication {
 public:
  // Creates the aggregate for the application (host of the framework application) and runs
  // its set-up. Count 0.
  TrevoCOMApp(TrevoApp *application, VEKApplicationHost *host);
  ~TrevoCOMApp();
  TrevoCOMApp(const TrevoCOMApp &) = delete;
  TrevoCOMApp &operator=(const TrevoCOMApp &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  // The framework application's sections, a ConfigDocuments for the document manager, then
  // event 0x80010007 with the collection to the application's observers. S_OK.
  STDMETHODIMP AddConfigSections(IConfigSectionList *sections) override;

  VEKApplication *Framework() { return &m_aggregate->m_contained; }

 private:
  std::atomic<LONG> m_refs{0};
  TrevoApp *m_application;
  ATL::CComAggObject<VEKApplication> *m_aggregate = nullptr;
};

// The "Documents" section: order 60, title string 18521; the description blocks of the
// open documents that have a data object, separated by "\r\n", or string 18554.
class ConfigDocuments final : public ConfigInfo {
 public:
  ConfigDocuments(TrevoDocMan *manager, HMODULE module) : m_manager(manager), m_module(module) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override;

  ZEL::String Title() override;
  void WriteText(ZEL::WOStream &out, DWORD format) override;
  DWORD Order() override { return 60; }
  ZEL::String Key() override { return ZEL::String(u"Documents"); }

 private:
  std::atomic<LONG> m_refs{0};
  TrevoDocMan *m_manager;
  HMODULE m_module;
};

// The document class of the set-selection document ("SelectionTag Document"): registered,
// making no documents yet (E_NOTIMPL).
class SetSelectionDocumentClass final : public VEKDocumentClassBase {
 public:
  SetSelectionDocumentClass();
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **document,
                              IUnknown *) override;
  // The type-id index of the class GUID << 16, worked out once per process.
  static DWORD ClassIdOfType();
};

class TrevoApp : public owl::TApplication,
                 public OwlApp,
                 public VEKEventHandlerT<1>,
                 public VEKApplicationHost {
 public:
  TrevoApp();
  ~TrevoApp() override;

  // IVEKCommandHandler, also for IUnknown; nothing else. The counts delete nothing.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_refs); }

  // The run: 0 until the menus and the main window land.
  int Run() override;

  // ---- OwlApp
  owl::TPrinter *GetPrinter() override;

  // ---- VEKApplicationHost
  HINSTANCE Instance() override { return GetHandle(); }
  HWND MainWindow() override;
  void SetMacroStatus(DWORD state) override { m_macroState = state; }
  DWORD StartFlags() override { return m_startFlags; }
  void RequestDotNetHost() override;
  int IsNormalRun() override { return m_normalRun ? 1 : 0; }
  DWORD RunModeFlags() override;
  ITrevoAppPrintDialogData *PrintDialogData() override { return m_printSetup; }

  // The framework application's name, asked once.
  const ZEL::String &GetAppName();

  bool ConstructionFailed() const { return m_constructionFailed; }
  bool UnitTestMode() const { return m_unitTestMode; }
  bool VersionCheckMode() const { return m_versionCheckMode; }
  bool DotNetRequested() const { return m_dotNetRequested; }
  const ZEL::String &AppFolder() const { return m_appFolder; }
  IVEKApplication *Framework() const { return m_framework; }
  TrevoCOMApp *COMApp() const { return m_comApp; }
  DWORD AppRegistrationCookie() const { return m_appCookie; }

  // The process's application object (set during construction), or null.
  static TrevoApp *TheApp();

  VEK_DECLARE_EVENT_TABLE();

 protected:
  // The printer the application makes on first use.
  virtual owl::TPrinter *MakePrinter();
  // Marks the construction failed (the start-up ends with -1).
  void SetConstructionFailed() { m_constructionFailed = true; }

 private:
  void RegisterAppObject(TrevoCOMApp *comApp);
  void RegisterClassObjects();
  void LoadExtensions();

  std::atomic<LONG> m_refs{0};
  DWORD m_gaugeDue = 0;
  DWORD m_gaugePeriod = 10000;
  DWORD m_macroState = 0;
  CLSID m_appClassId{};
  ZEL::String m_appName;
  bool m_appNameRead = false;
  ZEL::String m_settingsKey;
  ZEL::String m_appFolder;
  TrvoPrnSetupDlgData *m_printSetup = nullptr;
  bool m_unitTestMode = false;
  bool m_versionCheckMode = false;
  bool m_normalRun = true;
  TrevoCOMApp *m_comApp = nullptr;
  IVEKApplication *m_framework = nullptr;
  DWORD m_appCookie = 0;
  std::unique_ptr<owl::TPrinter> m_printer;
  CommandGroupHolder m_menuGroup;
  CommandGroupHolder m_appGroup;
  ActiveObjectRegistration m_automationApp;
  ClassObjectRegistration m_classRegistrations[4];
  ClassObjectRegistration m_unitTestRegistration;
  DWORD m_startFlags = 0;
  bool m_dotNetRequested = false;
  bool m_constructionFailed = false;
  std::unique_ptr<SetSelectionDocumentClass> m_selectionClass;
  CComPtr<IUnknown> m_contextClass;
  CComPtr<IUnknown> m_dataObjectClass;
};
