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

#include <vector>
#include "config/printaccess.h"
#include "data/units/unitname.h"
#include "framework/application.h"
#include "framework/configsection.h"
#include "framework/printinterfaces.h"
#include "framework/subject.h"
#include "messages/colourserver.h"
#include "platform/com/atlbase.h"

#include "utility/zelstring.h"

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
  ~VEKApplication() override = default;

  // Reads the version resource of the host's module (names and versions; all bits set and
  // empty names when it has none) and keeps the host.
  void SetUp(VEKApplicationHost *host);

  ZEL::String ProductName() override { return m_productName; }
  const ZEL::String &HelpFile() const { return m_helpFile; }
  const ZEL::String &HelpTitle() const { return m_helpTitle; }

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
  STDMETHODIMP ShowHelpTopic(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowHelpPage(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterHelpFile(IZELString *file, IZELString *title) override;
  STDMETHODIMP SelectHelpLanguages(DWORD) override { return E_NOTIMPL; }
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
  STDMETHODIMP SetModalState(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP EndModalState() override { return E_NOTIMPL; }
  STDMETHODIMP QueryAlwaysTrue(VARIANT_BOOL *flag) override;
  STDMETHODIMP SetMacroStatus(DWORD state) override;
  STDMETHODIMP AddMessageFilter(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMessageFilter(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP IsNormalRun() override;
  STDMETHODIMP Reserved41() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved42() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved43() override { return E_NOTIMPL; }
  STDMETHODIMP GetStartFlags(DWORD *flags) override;
  STDMETHODIMP GetUserSettingsPath(DWORD, IZELString **folder) override;
  STDMETHODIMP RequestDotNetRuntime() override;
  STDMETHODIMP ShowHelpFile(DWORD, DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRunModeFlags(DWORD reserved, DWORD *flags, DWORD *second) override;
  STDMETHODIMP GetLastRunVersionState(DWORD, VARIANT_BOOL *answer) override;
  STDMETHODIMP GetConfigurationDTD(IZELString **text) override;
  STDMETHODIMP ShowDocumentation(DWORD, DWORD, IZELString *) override { return E_NOTIMPL; }
  // No .NET here: the answer is false.
  STDMETHODIMP QueryDotNetFramework(LONG selector, LONG level, VARIANT_BOOL *answer) override;
  STDMETHODIMP ShowBrowserWindow(IZELString *, IZELString *, const RECT *, const GUID *,
                                 DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AddStartupWarning(DWORD kind, IZELString *text) override;
  STDMETHODIMP ShowStartupWarnings() override { return E_NOTIMPL; }
  STDMETHODIMP GetVersionText(IZELString **text) override;
  STDMETHODIMP GetMachineSettings(IXMLSettings **settings) override;
  STDMETHODIMP GetMachineSettingsPath(DWORD, IZELString **folder) override;
  STDMETHODIMP SetBrowserWindowContent(IZELString *, IZELString *, const GUID *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP IsBrowserWindowOpen(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetBrowserWindowRect(const GUID *, RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP CloseBrowserWindow(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP SetThreadExecutionState(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP RefreshBrowserWindow(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved65() override { return E_NOTIMPL; }

  // ---- ITrevoApplication
  STDMETHODIMP GetUnitLibrary(DWORD, IUnitLibrary **library) override;
  STDMETHODIMP GetPrinterAccess(DWORD, ITrevoAppPrinterAccess **access) override;
  STDMETHODIMP ShowUnitsConversionDialog(HWND window, UnitsConversionRequest *request,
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

 private:
  VEKApplicationHost *m_host = nullptr;
  CComPtr<IVEKPrinter> m_printer;
  ZEL::String m_productName;
  ZEL::String m_companyName;
  ZEL::String m_registryRoot;
  ULONGLONG m_fileVersion = ~0ull;
  ULONGLONG m_internalVersion = ~0ull;
  WORD m_languageId = 0;
  bool m_appFlag = false;
  ZEL::String m_helpFile;
  ZEL::String m_helpTitle;
  std::vector<ZEL::String> m_warnings[2];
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
