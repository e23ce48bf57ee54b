// The application object and its COM face.
//
// TrevoApp is the process's one GUI-framework application. Its construction creates the COM
// face TrevoCOMApp (which aggregates the framework application VEKApplication and is
// registered as the application class object), the print options, the command groups, the
// framework class objects of documents, data objects and contexts, and the document
// manager; destruction releases them in the reverse order. The object lives in OwlMain's
// frame: its AddRef and Release only count.
//
// Seams that do nothing yet: the comments view class, the Welcome Center and the
// configuration, about and help windows.
//
// Threads: GUI thread.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "config/vekapplication.h"
#include "framework/settings/configsection.h"
#include "framework/documents/docclass.h"
#include "framework/messaging/eventtable.h"
#include "framework/owlapp.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/gdi/printer.h"
#include "trevo/app/configdocuments.h"
#include "trevo/app/prnsetup.h"
#include "utility/system/paths.h"

namespace Layout {
class LayoutManager;
}

// The WH_GETMESSAGE hook of the starting thread (installed before main, removed at exit): a
// wheel message goes to the window of this process under its screen point when that is not
// its window and no window has the capture. Answers the next hook's result.
LRESULT MouseWheelHookProc(int code, WPARAM wParam, LPARAM lParam);
// The handle of that hook; null when it could not be installed.
HHOOK MouseWheelHook();

class RegistrySettings;
class ShowConfigDlg;
class TrevoApp;
class TrevoDocMan;
class DTrevoDocument;
class TrevoSplashWin;
namespace owl {
class TMDIClient;
class TTextGadget;
class TGadgetWindow;
class TGadget;
}  // namespace owl
class ProgressGadget;

// A component's pre-translation of queued messages (registered with AddMessageFilter).
class TrevoMessageFilter {
 public:
  virtual ~TrevoMessageFilter() = default;
  virtual bool PreTranslate(MSG &msg) = 0;
};
// A component's idle work; a filter that is one too is run by IdleAction.
class TrevoIdleHandler {
 public:
  virtual ~TrevoIdleHandler() = default;
  virtual void OnIdle() = 0;
};

// A growable array of pointers: capacity doubles (1 from empty); an addition needing a
// capacity of 0x10000000 or more, or whose allocation fails, is refused.
template <class T>
class PointerArray {
 public:
  static constexpr uint32_t kCapacityLimit = 0x10000000;
  ~PointerArray() { delete[] m_items; }
  bool Add(T *item) {
    if (m_count == m_capacity) {
      uint32_t grown = m_capacity ? m_capacity * 2 : 1;
      if (grown >= kCapacityLimit || grown <= m_capacity) return false;
      T **items = new (std::nothrow) T *[grown];
      if (!items) return false;
      for (uint32_t i = 0; i < m_count; ++i) items[i] = m_items[i];
      delete[] m_items;
      m_items = items;
      m_capacity = grown;
    }
    m_items[m_count++] = item;
    return true;
  }
  uint32_t Count() const { return m_count; }
  uint32_t Capacity() const { return m_capacity; }
  T *operator[](uint32_t i) const { return m_items[i]; }
  // Removes the first entry that is item; false when there is none.
  bool Remove(T *item) {
    for (uint32_t i = 0; i < m_count; ++i)
      if (m_items[i] == item) {
        for (uint32_t j = i + 1; j < m_count; ++j) m_items[j - 1] = m_items[j];
        --m_count;
        return true;
      }
    return false;
  }
  // For tests of the limit: the state of an array that is full at capacity.
  void AssumeFull(uint32_t capacity) { m_count = m_capacity = capacity; }

 private:
  T **m_items = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
};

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
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  TrevoApp *m_application;
  ATL::CComAggObject<VEKApplication> *m_aggregate = nullptr;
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

namespace Trevo {
// Makes the Channel Settings command run the Channel Settings dialog.
void InstallChannelSettingsDialog();
}  // namespace Trevo

class TrevoApp : public owl::TApplication,
                 public OwlApp,
                 public VEKEventHandlerT<1>,
                 public VEKApplicationHost {
 public:
  TrevoApp();
  ~TrevoApp() override;

  // Sent by a later instance to the main frame: wParam a global atom naming the file to open.
  static constexpr UINT OpenFileHandoffMessage = WM_USER + 1;

  // IVEKCommandHandler, also for IUnknown; nothing else. The counts delete nothing.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // Prepare, then the unit tests, the version check, the conversion or the normal run.
  int Run() override;
  // The run preparation (the framework's start inside step 11); 0 for success.
  int Prepare();
  // Opens the document manager's master disk buffer (with the start-sampling flag of the
  // command line); a failure leaves the program without disk buffers and is logged. Answers
  // the number of documents recovered from it (none until recovery is built).
  virtual int OpenMasterDiskBuffer();
  // The switches "/startsampling" and "/analysis" as Prepare found them.
  bool StartSamplingSwitch() const { return m_startSampling; }
  bool AnalysisSwitch() const { return m_analysis; }
  int Start() noexcept override { return Prepare(); }
  int RunNormally();
  virtual unsigned char RunUnitTests();
  virtual unsigned char RunFileConversion();
  virtual unsigned char RunComponentVersionChecks();
  bool TerminateRun(int status);
  static ZEL::Path ComponentVersionCheckResultsPath();
  // A component checked by the version check: kind, name and version words.
  struct ComponentVersion {
    DWORD kind;
    ZEL::String name;
    DWORD ms, ls;
  };
  // The "FAIL: " lines for the components of kind 3 whose major, minor or build differ.
  static std::vector<ZEL::String> VersionFailures(const std::vector<ComponentVersion> &items,
                                                  DWORD ms, DWORD ls);

  // ---- Main window, loop and idle work
  void InitMainWindow() override;
  void InitInstance() override;
  int MessageLoop() override;
  bool IdleAction(long idleCount) override;
  bool ProcessMsg(MSG &msg) override;
  bool ProcessAppMsg(MSG &msg) override;
  int Error(owl::TXBase &x, uint captionResId, uint promptResId = 0) override;
  void QuitAfterError();
  bool PreTranslateFilters(MSG &msg);
  // Appends the filter (and, when it is one, the idle handler); false when refused.
  bool AddMessageFilter(TrevoMessageFilter *filter);
  void OnDropFiles(HDROP drop);
  // Opens a file through the document manager when it names an existing regular file; true
  // when a document opened.
  bool OpenFileByPath(const ZEL::String &path);
  // The same, answering the opened document (counted) for the caller.
  bool OpenDocumentByPath(const ZEL::String &path, IDocument **document);
  // The files of the parsed command line, each opened through OpenFileByPath; the number
  // opened.
  int LoadFilesOnCommandLine(const std::vector<std::u16string> &files);
  // A view was made: its frame (an MDI child in the main window's client).
  void EvNewView(owl::TView &view) override;
  void NewViewCreated(owl::TView &view);

  owl::TMDIClient *MDIClient() const { return m_mdiClient; }
  owl::TTextGadget *BlankGadget() const { return m_blankGadget; }
  owl::TTextGadget *StatusTextGadget() const { return m_statusText; }
  ProgressGadget *Progress() const { return m_progress; }
  owl::TGadgetWindow *StatusBar() const { return m_statusBar; }
  DWORD MacroState() const { return m_macroState; }
  bool WelcomeCenterAvailable() const { return m_welcomeCenterAvailable; }
  // Whether the Welcome Center extension is installed and loaded.
  virtual bool IsWelcomeCenterAvailable();
  owl::TGadget *MacroIndicator() const { return m_macroIndicator; }
  // The application command N: the type-id index of the command space << 16 | N.
  static DWORD AppCommandId(WORD n);

  // ---- Commands
  HRESULT CmExit();
  HRESULT CmTile();
  HRESULT CmCascade();
  HRESULT CmArrangeIcons();
  HRESULT CmCloseAll();
  HRESULT EnableIfMDIChildren(IVEKCommandEnabler *enabler);
  HRESULT EnableCloseAll(IVEKCommandEnabler *enabler);
  HRESULT EnableIfOnline(IVEKCommandEnabler *enabler);
  HRESULT EnableIfFloatingWindows(IVEKCommandEnabler *enabler);
  HRESULT EnableIfDocumentView(IVEKCommandEnabler *enabler);
  // Fires 0x800A0001 with argument 1: the Welcome Center shows or hides itself.
  HRESULT CmWelcomeCenter();
  // Enabled exactly when the Welcome Center is available. The button's pressed state is
  // left as it is: no face to ask the Welcome Center's state through is declared, which is
  // what a failing state query does.
  HRESULT EnableWelcomeCenter(IVEKCommandEnabler *enabler);
  HRESULT StartSmartTile();
  HRESULT CmTileMiniWindows();
  HRESULT CmNewLayout();
  HRESULT CmRestoreLayout(DWORD id);
  // A layout button's context menu: Edit, Delete (after a Yes/No question) and Update (after
  // an OK/Cancel question).
  HRESULT FillLayoutMenu(DWORD id, void *menu);
  HRESULT OnLayoutMenuCommand(DWORD id, void *menu, DWORD item);
  // The window layouts, made with the menus and commands; null before.
  Layout::LayoutManager *Layouts() const { return m_layouts.get(); }
  HRESULT CmNothing() { return S_OK; }
  // Edit|Preferences|Data Buffering and window command 11221: the document manager's
  // disk-buffering preferences.
  HRESULT CmDataBuffering();
  static constexpr UINT kDataBufferingWindowCommand = 11221;
  // Help|Send Feedback: the maker's feedback page (the address is string 18716, a product
  // setting) with the product, the version and the context; nothing while the address is
  // empty or not a web address.
  HRESULT CmSendFeedback();
  static constexpr UINT kFeedbackAddressString = 18716;
  // The feedback page of a base address and the file version: the third number only when the
  // version's low half is above 0xFFFF. Empty unless the base is an http or https address.
  static ZEL::String FeedbackAddress(const ZEL::String &base, DWORD versionMS, DWORD versionLS);
  // Sends DockAll to the current document.
  HRESULT CmReturnAll();
  // Help|About: the splash picture (the custom one when it was found) with its texts.
  HRESULT CmAbout();
  // Help|Configuration: the Configuration Information window with the report's sections, the
  // documents section and those added on event 0x80010007; the open one comes to the top.
  HRESULT CmConfiguration();
  ShowConfigDlg *ConfigWindow() const { return m_configDlg; }
  // Help|Select Help Languages: the framework application's help-language dialog, modal over
  // the main window.
  HRESULT CmSetHelpLanguages();
  // The application's own window commands (14000 Configuration, 14001 About, 14003 the help
  // at its default topic, 14004 the help languages, 11221 the data buffering); false for any
  // other id.
  bool EvAppCommand(UINT id);
  HRESULT CmUserGuide();
  // The help at its default topic; Help|Trevo Help the top help file.
  HRESULT CmHelpDefaultTopic();
  HRESULT CmHelp();
  // The maker's web site, forum and contacts (strings 18713 to 18715) and its hardware manuals
  // page for this version; nothing while the address is empty.
  HRESULT CmWebsite();
  HRESULT CmForum();
  HRESULT CmContacts();
  HRESULT CmHardwareManuals();
  // The "Documentation" folder beside the application folder, shown by the desktop.
  HRESULT CmOtherManuals();
  // The hardware manuals page: base + the string 18717 with %1 the version; empty without base.
  static ZEL::String HardwareManualsAddress(const ZEL::String &base, const ZEL::String &pattern,
                                            DWORD versionMS, DWORD versionLS);
  HRESULT CmNextDocument();
  HRESULT CmPreviousDocument();
  // Sends the current document ActivateNextDocument with the flag, through its own sender.
  void SendToActiveDocument(bool forward);
  void TileMiniWindows();
  // The 10 ms timer of smart tiling; runs one step per tick.
  static void SmartTileTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

  // ---- Close query and system notices (trevoappclose.cpp)
  bool CanClose() override;
  LRESULT OnPowerBroadcast(WPARAM event, LPARAM data);
  void OnSettingChange(WPARAM flags, const WCHAR *section);

  // ---- OwlApp
  owl::TPrinter *GetPrinter() override;
  // The preview frame of the frames in place of the main window.
  void RunPrintPreview(owl::TPrinter &printer, owl::TPrintout &printout) override;

  // ---- VEKApplicationHost
  HINSTANCE Instance() override { return GetHandle(); }
  HWND MainWindow() override;
  void SetMacroStatus(DWORD state) override;
  DWORD StartFlags() override { return m_startFlags; }
  void RequestDotNetHost() override;
  int IsNormalRun() override { return m_normalRun ? 1 : 0; }
  DWORD RunModeFlags() override;
  ITrevoAppPrintDialogData *PrintDialogData() override { return m_printSetup; }
  IDocManager *DocManager() override;
  HWND MainClientWindow() override;
  bool AddMessageFilterObject(IUnknown *filter) override;
  void RemoveMessageFilterObject(IUnknown *filter) override;
  ModalFrameState *ModalState() override { return MainWindow() ? &m_modalState : nullptr; }
  void EnableFrameWindows(bool enable) override;
  // Removes the first entry that is the filter (and its idle handler); the later move up.
  void RemoveMessageFilter(TrevoMessageFilter *filter);

  // The framework application's name, asked once.
  const ZEL::String &GetAppName();
  // Switches the framework's "EnableSampling" key on, once.
  void EnableSampling();
  bool SamplingEnabled() const { return m_samplingEnabled; }

  // The per-user registry values, made during construction.
  RegistrySettings *GetRegistrySettings() const { return m_registrySettings.get(); }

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

  // ---- The splash (a normal run shows it from construction until InitInstance)
  // The picture behind it: the program folder's "Essential Files/splash.zelano" when it
  // reads as a bitmap (a custom splash), else bitmap 28; false when neither can be had.
  bool LoadSplashPicture(owl::TDib &picture);
  // The version line and the pre-release notice worked out and painted into the image, at
  // the screen's depth; alpha, beta and release-candidate builds add a start-up warning.
  void PrepareSplashImage(owl::TDib &image);
  // Paints the version line, the OEM address and the notice into an image on dc.
  void PaintSplashText(HDC dc, const owl::TDib &image);
  // Writes a start-up message over the splash (the cached image first).
  void ShowStartupMessage(const ZEL::String &text);
  // Hides and deletes the splash window.
  void CloseSplash();
  TrevoSplashWin *SplashWindow() const { return m_splash.get(); }
  const ZEL::String &StartupMessage() const { return m_startupMessage; }
  bool CustomSplash() const { return m_customSplash; }
  const std::u16string &SplashVersionLineText() const { return m_versionLine; }

  VEK_DECLARE_EVENT_TABLE();

 protected:
  // The document classes, view classes and file kinds of the program and its extensions,
  // registered once by the run's preparation.
  void RegisterProgramDocumentTypes();
  // The printer the application makes on first use.
  virtual owl::TPrinter *MakePrinter();
  // Marks the construction failed (the start-up ends with -1).
  void SetConstructionFailed() { m_constructionFailed = true; }
  // Seams of the free-space gauge: the tick count and the free bytes of the temporary disk.
  virtual DWORD TickCount();
  virtual bool TempDiskFree(ULONGLONG &freeBytes);
  // The components the version check compares, and the program's version words.
  virtual std::vector<ComponentVersion> CheckedComponents();
  virtual void ProgramVersion(DWORD &ms, DWORD &ls);
  // Whether the system is online (the web commands' enabler).
  virtual bool IsOnline();
  // Opens a file or address with the shell; answers ShellExecuteW's result.
  virtual INT_PTR ShellOpen(const ZEL::String &target, const char16_t *verb);
  // The message box of the application's commands and errors.
  virtual int AppBox(const ZEL::String &text, const ZEL::String &caption, UINT style);

 private:
  void RegisterAppObject(TrevoCOMApp *comApp);
  void RegisterClassObjects();
  void LoadExtensions();
  void AddMenuEntries();
  void SendEvent(DWORD id, void *args);
  int OpenedDocumentCount();
  void ShowSplash();

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>> m_refs;
  DWORD m_gaugeDue = 0;
  // "TrevoAppAccels": the keys the application swallows (command 16400).
  HACCEL m_accelerators = nullptr;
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
  std::unique_ptr<RegistrySettings> m_registrySettings;
  CommandGroupHolder m_menuGroup;
  CommandGroupHolder m_appGroup;
  ActiveObjectRegistration m_automationApp;
  ClassObjectRegistration m_classRegistrations[4];
  ClassObjectRegistration m_unitTestRegistration;
  DWORD m_startFlags = 0;
  bool m_dotNetRequested = false;
  bool m_samplingEnabled = false;
  bool m_constructionFailed = false;
  std::unique_ptr<SetSelectionDocumentClass> m_selectionClass;
  std::unique_ptr<datapad::DataPadDocClass> m_dataPadClass;
  // The zoom view's class object (counted by the registry, never deleted by it).
  std::shared_ptr<IUnknown> m_zoomViewClass;
  std::shared_ptr<IUnknown> m_commentsViewClass;
  std::shared_ptr<IUnknown> m_dataPadViewClass;
  CComPtr<IUnknown> m_contextClass;
  CComPtr<IUnknown> m_dataObjectClass;
  owl::TMDIClient *m_mdiClient = nullptr;
  owl::TGadgetWindow *m_statusBar = nullptr;
  owl::TTextGadget *m_blankGadget = nullptr;
  owl::TTextGadget *m_statusText = nullptr;
  ProgressGadget *m_progress = nullptr;
  owl::TGadget *m_macroIndicator = nullptr;
  CComPtr<IUnknown> m_welcomeCenter;
  PointerArray<TrevoMessageFilter> m_filters;
  PointerArray<TrevoIdleHandler> m_idleHandlers;
  // The main frame's modal levels and owner.
  ModalFrameState m_modalState;
  bool m_welcomeCenterAvailable = false;
  bool m_startSampling = false;
  bool m_analysis = false;
  bool m_conversionMode = false;
  UINT_PTR m_smartTileTimer = 0;
  int m_smartTileSteps = 0;
  std::unique_ptr<Layout::LayoutManager> m_layouts;
  ZEL::String m_splashPath;
  std::unique_ptr<owl::TDib> m_splashImage;
  std::unique_ptr<TrevoSplashWin> m_splash;
  HDC m_splashDC = nullptr;  // the prepared image, cached for the start-up messages
  HBITMAP m_splashBitmap = nullptr;
  HGDIOBJ m_splashOldBitmap = nullptr;
  bool m_customSplash = false;
  ShowConfigDlg *m_configDlg = nullptr;  // cleared by the window's object when it goes
  std::u16string m_versionLine;
  ZEL::String m_preReleaseNotice;
  ZEL::String m_startupMessage;
};
