// The framework application object in its least form: its name and interface map, the
// application events (ISubject), the program's identity from its version resource, the
// help file it is given, and the application's own state reached through its host. The
// extension manager is made on first request and lives as long as this object. The user,
// machine and run-time settings stores are made on first request and kept until this object
// goes, when each writes its file if it changed. The configuration report is made of the
// sections added to it: from the set-up on, the system, application and extension manager
// sections. No printer object; every other operation
// answers E_NOTIMPL with its outputs cleared. It lives aggregated inside the application's COM face (TrevoCOMApp).
//
// Threads: GUI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>
#include "config/browserwindows.h"
#include "config/printaccess.h"
#include "data/units/unitname.h"
#include "framework/application.h"
#include "framework/settings/configsection.h"
#include "framework/printinterfaces.h"
#include "framework/messaging/subject.h"
#include "messages/colourserver.h"
#include "platform/com/atlbase.h"

#include "utility/text/zelstring.h"

// The main frame's modal state: the levels entered and the owner of the first one.
struct ModalFrameState {
  LONG count = 0;
  HWND owner = nullptr;
};

namespace ZEL {
class IAppMessageWin;
}
namespace VEK {
class HtmlWindowFactory;
}

// The start-up warning dialogs: the texts, the owner, the application module. The
// application shows StartupWarningDialogs (config/startupdialogs.h) unless given others.
class IStartupWarningDialogs {
 public:
  virtual void ShowMilestoneWarnings(const std::vector<ZEL::String> &texts, HWND owner,
                                     HINSTANCE module) = 0;
  virtual void ShowPreviewWarnings(const std::vector<ZEL::String> &texts, HWND owner,
                                   HINSTANCE module) = 0;

 protected:
  ~IStartupWarningDialogs() = default;
};

// The face of the service class whose answer QueryServiceFlag gives: its eleventh
// operation writes the flag; the others are not used here.
QV_DEFINE_IID(IVEKServiceFlagSource, "{2D2FF180-95F7-11D2-B7EF-008048C36FE8}");
struct IVEKServiceFlagSource : IUnknown {
  STDMETHOD(Unused3)() PURE;
  STDMETHOD(Unused4)() PURE;
  STDMETHOD(Unused5)() PURE;
  STDMETHOD(Unused6)() PURE;
  STDMETHOD(Unused7)() PURE;
  STDMETHOD(Unused8)() PURE;
  STDMETHOD(Unused9)() PURE;
  STDMETHOD(Unused10)() PURE;
  STDMETHOD(Unused11)() PURE;
  STDMETHOD(Unused12)() PURE;
  STDMETHOD(GetFlag)(VARIANT_BOOL *flag) PURE;  // 13
};
// The type whose id space << 16 is the service class's id.
inline constexpr GUID kServiceFlagClassType = {
    0x4EC14960, 0x9464, 0x11D2, {0xB7, 0xE7, 0x00, 0x80, 0x48, 0xC3, 0x6F, 0xE8}};

// The application's help events: before a help file opens, observers get
// kEventHelpFileOpening with a HelpFileOpening (setting *cancel keeps it closed), then
// kEventHelpFileOpened with a HelpFileOpened.
inline constexpr DWORD kEventHelpFileOpening = 0x8001000E;
inline constexpr DWORD kEventHelpFileOpened = 0x8001000F;
struct HelpFileOpening {
  IZELString *file;
  DWORD flags;
  bool *cancel;
};
struct HelpFileOpened {
  IZELString *file;
  DWORD flags;
};
// Flags of ShowHelpFile and ShowDocumentation.
inline constexpr DWORD kHelpInEssentialFiles = 0x80000000;
inline constexpr DWORD kHelpNoFolder = 0x20000000;
inline constexpr DWORD kHelpInDocumentation = 0x10000000;

// One row of the help language table: the primary language id, the three-letter code, the
// name stored in the settings, the display name's string id.
struct HelpLanguage {
  WORD id;
  const char *code;
  const char *name;
  UINT displayString;
};
// The 65 rows in their fixed order.
extern const HelpLanguage HelpLanguageTable[65];

// What the application object gives the framework application.
class VEKApplicationHost {
 public:
  virtual HINSTANCE Instance() = 0;
  virtual HWND MainWindow() = 0;
  virtual void SetMacroStatus(DWORD state) = 0;
  virtual DWORD StartFlags() = 0;
  virtual void RequestDotNetHost() = 0;
  // 1 in a normal run, 0 in the unit-test or version-check run.
  virtual int IsNormalRun() = 0;
  // 0x80000000 unit-test run, 0x20000000 version check, else 0.
  virtual DWORD RunModeFlags() = 0;
  virtual ITrevoAppPrintDialogData *PrintDialogData() = 0;
  // The application's document manager (not counted); null when it has none.
  virtual IDocManager *DocManager() { return nullptr; }
  // The main frame's client window; null when there is none.
  virtual HWND MainClientWindow() { return nullptr; }
  // Adds the object to the message filters (and the idle handlers when it is one); false
  // when it is no filter or was refused.
  virtual bool AddMessageFilterObject(IUnknown *) { return false; }
  // Removes the first entry that is the object from both lists; nothing when it is in none.
  virtual void RemoveMessageFilterObject(IUnknown *) {}
  // The main frame's modal count and owner; null when there is no main frame.
  virtual struct ModalFrameState *ModalState() { return nullptr; }
  // Enables or disables the main frame's other top-level windows.
  virtual void EnableFrameWindows(bool) {}

 protected:
  ~VEKApplicationHost() = default;
};

QV_DEFINE_IID(IVEKApplicationMin, "{234E0380-DA01-4111-A26B-F7A51B61BCEC}");
// The least application face: the product name and the run mode.
struct IVEKApplicationMin : IUnknown {
  STDMETHOD(GetProductName)(IZELString **name) PURE;                             // 3
  STDMETHOD(GetRunModeFlags)(DWORD reserved, DWORD *flags, DWORD *second) PURE;  // 4
};

class TrevoAppCore : public VEKSubject, public IVEKApplication, public ITrevoApplication {
 public:
  virtual ~TrevoAppCore() = default;
  virtual ZEL::String ProductName() = 0;
  // Records this run's version in the user settings and keeps the last-run answers.
  virtual void CheckLastRunVersion() = 0;
};

class VEKApplication : public TrevoAppCore,
                       public IVEKApplicationMin,
                       public TrevoColourServer,
                       public ITrevoAppPrinterAccess,
                       public ATL::CComObjectRootEx<ATL::CComSingleThreadModel> {
 public:
  BEGIN_COM_MAP(VEKApplication)
  COM_INTERFACE_ENTRY(IVEKApplication)
  COM_INTERFACE_ENTRY(IVEKApplicationMin)
  COM_INTERFACE_ENTRY(ISubject)
  COM_INTERFACE_ENTRY(ITrevoApplication)
  COM_INTERFACE_ENTRY(IColourLibrary)
  COM_INTERFACE_ENTRY(ITrevoAppPrinterAccess)
  END_COM_MAP()

  // Makes the system section and writes it, and the program's section, to the start-up log.
  VEKApplication();
  ~VEKApplication() override;

  // Reads the version resource of the host's module (names and versions; all bits set and
  // empty names when it has none) and keeps the host.
  void SetUp(VEKApplicationHost *host);

  ZEL::String ProductName() override { return m_productName; }
  void CheckLastRunVersion() override;
  // The maker of browser windows and page loaders, not owned; null: none is made.
  void SetBrowserWindowFactory(ZEL::IBrowserWindowFactory *factory) { m_browserFactory = factory; }
  // The warning dialogs, not owned; null: the application's own.
  void SetStartupWarningDialogs(IStartupWarningDialogs *dialogs) { m_warningDialogs = dialogs; }
  // The table row of *id (name and code); otherwise *id becomes 9 with "english", "enu".
  static bool LookupLanguage(WORD *id, ZEL::String *name, ZEL::String *code);
  // Enters base -> (name, id) unless base has a choice, and stores it in the user settings.
  void SetHelpLanguage(const ZEL::String &base, const ZEL::String &name, WORD id);
  // Forgets the choice for base.
  void ForgetHelpLanguage(const ZEL::String &base) { m_helpLanguages.erase(base.ToStdWString()); }
  // Display title -> help file base name; base name -> (language name, id).
  const std::map<std::u16string, std::u16string> &HelpFiles() const { return m_helpFiles; }
  const std::map<std::u16string, std::pair<std::u16string, WORD>> &HelpLanguages() const {
    return m_helpLanguages;
  }
  const ZEL::String &LastHelpFile() const { return m_lastHelpFile; }

  // ---- IVEKApplication (slot order)
  STDMETHODIMP GetProductName(BSTR *name) override;
  STDMETHODIMP GetFileVersion(DWORD *high, DWORD *low) override;
  STDMETHODIMP GetInternalVersion(DWORD *high, DWORD *low) override;
  STDMETHODIMP GetCompanyName(BSTR *name) override;
  STDMETHODIMP GetRegistryRoot(BSTR *root) override;
  STDMETHODIMP GetProgramFolder(BSTR *folder) override;
  STDMETHODIMP GetInstance(HINSTANCE *instance) override;
  STDMETHODIMP GetMainWindow(HWND *window) override;
  STDMETHODIMP GetMainClientWindow(HWND *window) override;
  STDMETHODIMP GetClassRegistry(IVEKClassRegistry **registry) override;
  STDMETHODIMP GetMessageFactory(IMessageFactory **factory) override;
  STDMETHODIMP GetDocManager(IDocManager **manager) override;
  STDMETHODIMP Reserved15(IUnknown **out) override;
  STDMETHODIMP GetExtensionManager(IUnknown **manager) override;
  STDMETHODIMP AddConfigSections(IUnknown *sections) override;
  STDMETHODIMP GetUserSettings(IXMLSettings **settings) override;
  STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
  STDMETHODIMP GetPrinter(IVEKPrinter **printer) override;
  STDMETHODIMP ShowHelpTopic(IZELString *topic, IZELString *file) override;
  STDMETHODIMP ShowHelpPage(IZELString *path) override;
  STDMETHODIMP RegisterHelpFile(IZELString *file, IZELString *title) override;
  STDMETHODIMP SelectHelpLanguages(DWORD) override;
  STDMETHODIMP WriteConfigurationReport(IZELString **text) override;
  STDMETHODIMP GetAppFlag(VARIANT_BOOL *flag) override;
  STDMETHODIMP SetAppFlag(VARIANT_BOOL flag) override;
  STDMETHODIMP AddConfigSection(IVEKConfigInfo *section) override;
  STDMETHODIMP QueryServiceFlag(VARIANT_BOOL *flag) override;
  STDMETHODIMP GetConfigTabText(IZELString *title, IZELString **text) override;
  STDMETHODIMP GetLanguageId(WORD *language) override;
  STDMETHODIMP GetRuntimeSettings(IXMLSettings **settings) override;
  STDMETHODIMP MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG code,
                          LONG *result, ULONGLONG argument, LONG *status, DWORD argument2) override;
  STDMETHODIMP SetModalState(HWND owner) override;
  STDMETHODIMP EndModalState() override;
  STDMETHODIMP QueryAlwaysTrue(VARIANT_BOOL *flag) override;
  STDMETHODIMP SetMacroStatus(DWORD state) override;
  STDMETHODIMP AddMessageFilter(IUnknown *filter) override;
  STDMETHODIMP RemoveMessageFilter(IUnknown *filter) override;
  STDMETHODIMP IsNormalRun() override;
  STDMETHODIMP Reserved41() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved42() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved43() override { return E_NOTIMPL; }
  STDMETHODIMP GetStartFlags(DWORD *flags) override;
  STDMETHODIMP GetUserSettingsPath(DWORD, IZELString **folder) override;
  STDMETHODIMP RequestDotNetRuntime() override;
  // A relative file may not leave its folder, an absolute one needs kHelpNoFolder, and an
  // executable is never opened: E_ACCESSDENIED.
  STDMETHODIMP ShowHelpFile(DWORD, DWORD flags, IZELString *file) override;
  STDMETHODIMP GetRunModeFlags(DWORD reserved, DWORD *flags, DWORD *second) override;
  STDMETHODIMP GetLastRunVersionState(DWORD, VARIANT_BOOL *answer) override;
  STDMETHODIMP GetConfigurationDTD(IZELString **text) override;
  // S_OK, or E_ACCESSDENIED for a path ShowHelpFile refuses.
  STDMETHODIMP ShowDocumentation(DWORD, DWORD flags, IZELString *file) override;
  // No .NET here: the installed level is 0 and no level-7 framework.
  STDMETHODIMP QueryDotNetFramework(LONG selector, LONG level, VARIANT_BOOL *answer) override;
  // Frames and dialogs showing a page, made through the browser window factory (E_FAIL
  // while there is none).
  STDMETHODIMP ShowBrowserWindow(IZELString *page, IZELString *title, const RECT *rect,
                                 const GUID *key, DWORD flags) override;
  STDMETHODIMP AddStartupWarning(DWORD kind, IZELString *text) override;
  STDMETHODIMP ShowStartupWarnings() override;
  STDMETHODIMP GetVersionText(IZELString **text) override;
  STDMETHODIMP GetMachineSettings(IXMLSettings **settings) override;
  STDMETHODIMP GetMachineSettingsPath(DWORD, IZELString **folder) override;
  STDMETHODIMP SetBrowserWindowContent(IZELString *page, IZELString *title,
                                       const GUID *key) override;
  STDMETHODIMP IsBrowserWindowOpen(const GUID *key) override;
  STDMETHODIMP GetBrowserWindowRect(const GUID *key, RECT *rect) override;
  STDMETHODIMP CloseBrowserWindow(const GUID *key) override;
  STDMETHODIMP SetThreadExecutionState(VARIANT_BOOL required) override;
  STDMETHODIMP RefreshBrowserWindow(const GUID *key) override;
  STDMETHODIMP Reserved65() override { return E_NOTIMPL; }

  // ---- ITrevoApplication
  STDMETHODIMP GetUnitLibrary(DWORD, IUnitLibrary **library) override;
  STDMETHODIMP GetPrinterAccess(DWORD, ITrevoAppPrinterAccess **access) override;
  STDMETHODIMP RunUnitsConversionDialog(HWND window, UnitsConversionRequest *request,
                                         IMessageHandler *handler, IUnknown *document) override;

  // ---- ITrevoAppPrinterAccess
  STDMETHODIMP RunPrintSetupDialog(HWND, DWORD, ITrevoAppPrintDialogData *, IZELString *,
                                   IZELString *, DWORD, DWORD, LONG *result) override;
  STDMETHODIMP_(ITrevoAppPrintDialogData *) GetPrintDialogData() override;

  // ---- IVEKApplicationMin
  STDMETHODIMP GetProductName(IZELString **name) override;

  // The start-up warnings of a kind (0 milestones, 1 previews), in the order added.
  const std::vector<ZEL::String> &StartupWarnings(DWORD kind) const {
    return m_warnings[kind ? 1 : 0];
  }

  // The capability delegate's default: numbers 0 to 3 are true.
  static bool GetCapability(DWORD kind, DWORD number);
  // The product folder under an application-data folder; a language code other than "En" is
  // put before its last separator (the machine folder is asked with an empty code).
  static std::u16string UserSettingsSubPath(const std::u16string &languageCode);

 private:
  VEKApplicationHost *m_host = nullptr;
  // Browser windows. The remembered rectangles outlive the links, whose release at
  // destruction closes the windows still open.
  struct BrowserRecord {
    RECT rect{};
  };
  ZEL::IBrowserWindowFactory *m_browserFactory = nullptr;
  std::unique_ptr<VEK::HtmlWindowFactory> m_htmlWindows;
  std::map<GUID, BrowserRecord> m_browserRects;
  std::map<GUID, OwnerLinkHandle> m_browserFramesByKey;
  std::vector<OwnerLinkHandle> m_browserFrames;
  std::map<GUID, OwnerLinkHandle> m_browserDialogsByKey;
  std::vector<OwnerLinkHandle> m_browserDialogs;
  // Releases the links whose window has gone.
  void TidyBrowserLinks();
  // The open window of the key's dialog entry, else of its frame entry; null when none.
  ZEL::BrowserWindow *OpenBrowserWindow(const GUID &key);
  CComPtr<IVEKPrinter> m_printer;
  ZEL::String m_productName;
  ZEL::String m_companyName;
  ZEL::String m_registryRoot;
  ULONGLONG m_fileVersion = ~0ull;
  ULONGLONG m_internalVersion = ~0ull;
  WORD m_languageId = 0;
  bool m_appFlag = false;
  DWORD m_guiThread = 0;
  // Made on the GUI thread with the application; shows the boxes other threads ask for.
  std::unique_ptr<ZEL::IAppMessageWin> m_messageWindow;
  IStartupWarningDialogs *m_warningDialogs = nullptr;
  // The service object of QueryServiceFlag, looked up under a lock until one is found.
  CComPtr<IVEKServiceFlagSource> m_serviceFlag;
  std::map<std::u16string, std::u16string> m_helpFiles;
  std::map<std::u16string, std::pair<std::u16string, WORD>> m_helpLanguages;
  ZEL::String m_lastHelpFile;
  // The program folder, or empty with kHelpNoFolder, then the flagged sub-folders.
  std::u16string HelpFolder(DWORD flags, bool documentation);
  std::vector<ZEL::String> m_warnings[2];
  // The help-language choices of the settings and the "Essential Files" folder.
  void LoadHelpLanguages();
  // New system and application sections and the extension manager's.
  std::vector<CComPtr<IVEKConfigInfo>> OwnSections();
  CComPtr<IVEKConfigInfo> m_systemConfig;
  CComPtr<IUnitLibrary> m_unitLibrary;

  CComPtr<IUnknown> m_extensions;
  // The configuration report's sections, ascending by order number (equal numbers in the
  // order added).
  std::vector<CComPtr<IVEKConfigInfo>> m_sections;
  CComPtr<IXMLSettings> m_userSettings;
  CComPtr<IXMLSettings> m_machineSettings;
  CComPtr<IXMLSettings> m_runtimeSettings;
};
