// The run of the application: preparation, the run modes, the main window and its status
// bar, the message loop with its idle work and error box, and the frames of new views.
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>

#include "config/cmdline.h"
#include "config/vekapplication.h"
#include "controls/ui/flashbitmap.h"
#include "data/blocks/blockdata.h"
#include "controls/ui/statusgadgets.h"
#include "controls/ui/uxgadget.h"
#include "framework/application.h"
#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/controls/commctrl.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/systime.h"
#include "platform/owl/controls/commctrl.h"
#include "platform/owl/app/except.h"
#include "platform/owl/windows/mdi.h"
#include "platform/owl/app/registrar.h"
#include "platform/win/accel.h"
#include "platform/win/message.h"
#include "platform/win/msgbox.h"
#include "platform/win/shell.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/textoptionsdialog.h"
#include "storage/persistheap.h"
#include "storage/savetemps.h"
#include "trevo/app/macroplayerlink.h"
#include "trevo/app/owlmain.h"
#include "trevo/app/trevoapp.h"
#include "trevo/automation/autoapplication.h"
#include "trevo/automation/autotypelib.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/frames/mainwin.h"
#include "trevo/frames/mdichild.h"
#include "trevo/frames/mdiclient.h"
#include "trevo/frames/preview.h"
#include "trevo/startup/desktopreg.h"
#include "trevo/startup/singleinstance.h"
#include "trevo/startup/startup.h"
#include "trevo/views/appcontext.h"
#include "trevo/views/viewprintout.h"
#include "utility/system/crash.h"
#include "utility/text/numtext.h"
#include "utility/system/paths.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/unittest_runner.h"
#include "utility/xzel.h"
#include "vekexe/extensionmanager.h"
#include "vekexe/statusbar.h"

namespace {

// The application's start-up events, sent to its observers in this order.
constexpr DWORD kEventRunStarting = 0x80010000;     // the first thing of every run
constexpr DWORD kEventPreparing = 0x80010008;       // before the command line is examined
constexpr DWORD kEventConfiguring = 0x80010009;     // after "Configuring" shows on the splash
constexpr DWORD kEventDocumentsOpened = 0x80010004; // the count of documents opened at start
constexpr DWORD kEventNoDocumentOpen = 0x80010002;  // normal mode, nothing open after that
constexpr DWORD kEventPreparationDone = 0x80010001; // open documents and the new-document flag
constexpr DWORD kEventStatusBarMade = 0x80010003;   // the status bar holds its panes
// Sent when a view is made, before its window gets a frame.
constexpr DWORD kEventViewCreated = 0x80000003;

// The largest free space of the temporary disk seen by the process; it never decreases.
ULONGLONG g_largestFreeSpace = 0;

ZEL::String Text(HMODULE module, UINT id) { return ZEL::GetResString(module, id, true); }

// The 32-bit event argument records.
struct CountRecord {
  DWORD count;
};
struct OpenDocumentsRecord {
  DWORD count;
  DWORD *flags;
};

bool IsRegularFile(const ZEL::String &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

using MacroIndicatorGadget = ZELControls::CustomGadget<ZELControls::FlashingBitmapControl>;

// The Welcome Center's object: its class in the framework registry, looked up once.
IUnknown *WelcomeCenterObject() {
  static std::mutex lock;
  static CComPtr<IUnknown> object;
  static bool looked = false;
  std::lock_guard<std::mutex> hold(lock);
  if (looked) return object;
  looked = true;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) return nullptr;
  const DWORD id = DWORD(VEK::IdSpaceOf(qv::MakeGuid("{713B1329-DCB2-4260-8AE8-8B80230019F1}")))
                   << 16;
  const GUID face = qv::MakeGuid("{4B65A9B0-D67E-42DB-A267-55AC0D108ABB}");
  registry->GetClassObject(id, face, reinterpret_cast<void **>(&object.p));
  return object;
}

}  // namespace

// ---- Seams

DWORD TrevoApp::TickCount() { return GetTickCount(); }

bool TrevoApp::TempDiskFree(ULONGLONG &freeBytes) {
  WCHAR folder[260] = {};
  if (!GetTempPathW(260, folder)) return false;
  ULARGE_INTEGER available{}, total{};
  if (!GetDiskFreeSpaceExW(folder, &available, &total, nullptr)) return false;
  freeBytes = available.QuadPart;
  return true;
}

int TrevoApp::AppBox(const ZEL::String &text, const ZEL::String &caption, UINT style) {
  return VEK::AppMessageBox(nullptr, text.c_str(), caption.c_str(), style, 0);
}

void TrevoApp::SendEvent(DWORD id, void *args) {
  if (!m_framework) return;
  CComPtr<ISubject> sink;
  if (SUCCEEDED(m_framework->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&sink.p))) &&
      sink)
    sink->Notify(id, args);
}

int TrevoApp::OpenedDocumentCount() {
  auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager());
  return manager ? manager->GetDocumentCount() : 0;
}

// ---- The run

int TrevoApp::Run() {
  int status = Prepare();
  if (status != 0) return status;
  if (m_unitTestMode) {
    RunUnitTests();
    return 0;
  }
  if (m_versionCheckMode) {
    RunComponentVersionChecks();
    return 0;
  }
  if (m_conversionMode) {
    SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
    return RunFileConversion();
  }
  return RunNormally();
}

void TrevoApp::EnableSampling() {
  if (m_samplingEnabled) return;
  IKeyFactory *keys = VEK::GetKeyFactory();
  IVEKFrameworkCore *core = VEK::GetFrameworkCore();
  CComPtr<ISettingsRegistrarKey> key;
  CComPtr<ISettingsRegistrar> registrar;
  if (keys && core &&
      SUCCEEDED(keys->CreateKeyFromName(ZEL::String(u"EnableSampling").AsInterface(), &key.p)) &&
      key &&
      SUCCEEDED(core->QueryInterface(IID_ISettingsRegistrar,
                                     reinterpret_cast<void **>(&registrar.p))) &&
      registrar)
    registrar->SetInt32(key, 1);
  m_samplingEnabled = true;
}

int TrevoApp::Prepare() {
  m_conversionMode = g_argc >= 2 && g_argv && g_argv[1] && IsSwitchWithPrefix(g_argv[1], u"/conv");
  if (m_conversionMode) {
    m_normalRun = false;
    // A conversion opens no window: its messages go to standard error.
    CComPtr<IXMLSettings> memory;
    if (m_framework && SUCCEEDED(m_framework->GetRuntimeSettings(&memory.p)) && memory)
      memory->SetBoolean(ZEL::String(u"zel\\application\\visible").AsInterface(), false);
  }
  // Started for automation ("Embedding"): no new document at the end.
  if (StartupRegistrarOptions() & owl::amEmbedding) m_startFlags |= 1;
  if (!m_conversionMode) SendEvent(kEventPreparing, nullptr);
  if (!m_conversionMode) {
    if (g_commandLine.HasSwitch(u"/startsampling")) m_startSampling = true;
    if (g_commandLine.HasSwitch(u"/analysis")) m_analysis = true;
  }
  if (!m_analysis) {
    EnableSampling();
    BootLogMilestone("SplashText: Searching for devices.");
    ShowStartupMessage(ZEL::GetResString(GetHandle(), 4004, true));
  }
  BootLogMilestone("SplashText: Configuring TREVO");
  ShowStartupMessage(ZEL::GetResString(GetHandle(), 18526, true));
  {
    CountRecord zero{0};
    SendEvent(kEventConfiguring, &zero);
  }
  if (m_framework) {
    auto *section =
        new ConfigDocuments(dynamic_cast<TrevoDocMan *>(GetDocManager()), HMODULE(GetHandle()));
    section->AddRef();
    m_framework->AddConfigSection(section);
    section->Release();
  }

  // The document class with its default settings, and its commands and menus.
  Trevo::ProgramDocumentClass().RegisterCommands();
  RegisterProgramDocumentTypes();
  StartupTrace("Document types registered");
  int status = owl::TApplication::Start();
  StartupTrace("Application started");
  if (status != 0) return status;
  if (BreakMessageLoop) return 0;
  // The automation class factories and the held Application object.
  if (m_normalRun)
    ZEL::RegisterAutomationObjects(m_classRegistrations, std::size(m_classRegistrations),
                                   m_automationApp);

  if (owl::TWindow *main = GetMainWindow()) {
    main->EnableWindow(false);
    PumpWaitingMessages();
    main->EnableWindow(true);
  }
  StartupTrace("Waiting messages pumped");

  // Temporaries that saves stopped part-way left beside their targets.
  if (m_normalRun) ZEL::RemoveRecordedSaveTemporaries();
  // The master disk buffer: a left-over one brings back what a crash left. Not for a
  // conversion run.
  int opened = m_normalRun ? OpenMasterDiskBuffer() : 0;
  StartupTrace("Master disk buffer opened");
  if (opened == 0 && m_normalRun) opened = LoadFilesOnCommandLine(g_commandLine.files);
  CountRecord count{DWORD(opened)};
  SendEvent(kEventDocumentsOpened, &count);
  int open = OpenedDocumentCount();
  if (m_normalRun && open == 0) {
    CountRecord zero{0};
    SendEvent(kEventNoDocumentOpen, &zero);
  }
  // With no chosen default application for the document type, the program becomes it.
  if (m_normalRun)
    desktopreg::SetDefaultIfNone(desktopreg::Folders::FromEnvironment(),
                                 desktopreg::ToolWait::Start);
  DWORD flags = (m_unitTestMode || m_versionCheckMode) ? 0x80000000 : 0;
  OpenDocumentsRecord record{DWORD(open), &flags};
  SendEvent(kEventPreparationDone, &record);
  if (!(m_startFlags & 1) && (flags & 0x80000000) && GetDocManager()) {
    GetDocManager()->FileNew();
    // Without default settings the new document's windows are tiled.
    if (Trevo::ProgramDocumentClass().DefaultsLoadFailed() && m_mdiClient &&
        m_mdiClient->GetHandle())
      m_mdiClient->CmTileChildren();
  }
  // A machine that cannot go to standby while the program runs is kept awake for the run.
  if (!VEKApplication::GetCapability(0, 2))
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  return 0;
}

int TrevoApp::OpenMasterDiskBuffer() {
  auto *manager = dynamic_cast<Trevo::DocManBase *>(GetDocManager());
  if (!manager) return 0;
  try {
    if (manager->OpenMasterDiskBuffer(m_startSampling) != 0) {
      BootLogMilestone("Disk buffer heap could not be initialised");
    } else if (auto *documents = dynamic_cast<TrevoDocMan *>(manager)) {
      // Documents a crash left in the master are offered back over the main window.
      if (documents->RecoverLeftOverDocuments() > 0) BootLogMilestone("Documents recovered");
    }
  } catch (const XZEL &x) {
    // The program runs on without disk buffers.
    BootLogMilestone(("Master disk buffer not opened: " + x.GetDescription().ToUtf8()).c_str());
  }
  return 0;
}

int TrevoApp::RunNormally() {
  CountRecord zero{0};
  SendEvent(kEventRunStarting, &zero);
  int status = 0;
  try {
    if (!GetMainWindow()) {
      if (!PrevInstance) InitApplication();
      InitInstance();
    }
    LoopRunning = true;
    status = MessageLoop();
  } catch (owl::TXEndSession &) {
    TerminateRun(status);
    throw;
  } catch (owl::TXOwl &x) {
    status = x.Unhandled(this, 0);
    TerminateRun(status);
    if (status != 0) throw;
    return 0;
  } catch (owl::TXBase &x) {
    status = Error(x, 0, 0);
    TerminateRun(status);
    if (status != 0) throw;
    return 0;
  } catch (std::bad_alloc &) {
    throw;
  } catch (std::exception &e) {
    owl::TXOwl x(ZEL::String::FromUtf8(e.what()).ToStdWString());
    status = Error(x, 0, 0);
    TerminateRun(status);
    if (status != 0) throw;
    return 0;
  }
  return TerminateRun(status != 0 ? 1 : 0) ? 1 : 0;
}

bool TrevoApp::TerminateRun(int status) {
  if (status != 0) {
    BootLogMilestone(("TrevoApp::TerminateRun() status=" + std::to_string(status)).c_str());
    if (auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager())) manager->SetNoCancel(true);
    if (ZELUtil::PersistentHeap *heap = FaultPersistentHeap()) heap->CloseBackingFile();
  }
  FlushQueue();
  LoopRunning = false;
  return TermInstance(status) != 0;
}

unsigned char TrevoApp::RunUnitTests() {
  CountRecord zero{0};
  SendEvent(kEventRunStarting, &zero);
  MessageLoopResult = 0;
  LoopRunning = true;
  IdleAction(0);
  PumpWaitingMessages();
  auto arg = [](int i) { return ZEL::String(g_argv && i < g_argc && g_argv[i] ? g_argv[i] : u""); };
  unsigned char result = 0;
  IUnknown *object = m_unitTestRegistration.object;
  CComPtr<IUnitTestFramework> tests;
  if (object &&
      SUCCEEDED(
          object->QueryInterface(IID_IUnitTestFramework, reinterpret_cast<void **>(&tests.p))) &&
      tests) {
    ZEL::String a = arg(2), b = arg(3), c = arg(4), d = arg(5);
    result =
        tests->RunTests(a.AsInterface(), b.AsInterface(), c.AsInterface(), d.AsInterface()) == S_OK
            ? 1
            : 0;
  }
  if (GetDocManager()) {
    if (owl::TDocument *doc = GetDocManager()->GetCurrentDoc()) doc->Close();
  }
  if (owl::TWindow *main = GetMainWindow())
    if (main->GetHandle()) ::SendMessageW(main->GetHandle(), WM_CLOSE, 0, 0);
  PumpWaitingMessages();
  TerminateRun(0);
  return result;
}

std::vector<TrevoApp::ComponentVersion> TrevoApp::CheckedComponents() {
  // The extension manager lands with the extensions; until then no component is checked.
  return {};
}

void TrevoApp::ProgramVersion(DWORD &ms, DWORD &ls) {
  ms = ls = 0;
  if (m_framework) m_framework->GetFileVersion(&ms, &ls);
}

ZEL::Path TrevoApp::ComponentVersionCheckResultsPath() {
  ZEL::Path path;
  if (g_argc >= 3 && g_argv && g_argv[2]) {
    path = ZEL::Path(ZEL::String(g_argv[2]));
  } else {
    path = ZEL::Path::ModuleFolder();
    path.AppendText(u"ComponentVersionCheckResults.txt");
  }
  DeleteFileW(path.c_str());
  return path;
}

std::vector<ZEL::String> TrevoApp::VersionFailures(const std::vector<ComponentVersion> &items,
                                                   DWORD ms, DWORD ls) {
  std::vector<ZEL::String> failures;
  auto triple = [](DWORD high, DWORD low) {
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
           std::to_string(low >> 16);
  };
  for (const ComponentVersion &c : items) {
    if (c.kind != 3) continue;
    if (c.ms == ms && (c.ls >> 16) == (ls >> 16)) continue;
    failures.push_back(
        ZEL::String::FromUtf8("FAIL: " + c.name.ToUtf8() + " version (" + triple(c.ms, c.ls) +
                              ") does not match Quorvane version (" + triple(ms, ls) + ")"));
  }
  return failures;
}

unsigned char TrevoApp::RunComponentVersionChecks() {
  CountRecord zero{0};
  SendEvent(kEventRunStarting, &zero);
  MessageLoopResult = 0;
  LoopRunning = true;
  IdleAction(0);
  PumpWaitingMessages();
  DWORD ms = 0, ls = 0;
  ProgramVersion(ms, ls);
  std::vector<ZEL::String> failures = VersionFailures(CheckedComponents(), ms, ls);
  ZEL::Path path = ComponentVersionCheckResultsPath();
  std::FILE *file = std::fopen(path.Text().ToUtf8().c_str(), "wb");
  if (!file) {
    BootLogMilestone(
        ("TrevoApp::RunComponentVersionChecks() failed to write output to: " + path.Text().ToUtf8())
            .c_str());
  } else {
    auto write = [file](const ZEL::String &line) {
      std::u16string text = line.ToStdWString() + u"\r\n";
      for (char16_t c : text) {
        unsigned char bytes[2] = {static_cast<unsigned char>(c & 0xFF),
                                  static_cast<unsigned char>(c >> 8)};
        std::fwrite(bytes, 1, 2, file);
      }
    };
    if (failures.empty()) write(ZEL::String(u"OK"));
    for (const ZEL::String &line : failures) write(line);
    std::fflush(file);
    BootLogMilestone(
        ("TrevoApp::RunComponentVersionChecks() wrote output to: " + path.Text().ToUtf8()).c_str());
    std::fclose(file);
  }
  if (GetDocManager()) {
    if (owl::TDocument *doc = GetDocManager()->GetCurrentDoc()) doc->Close();
  }
  if (owl::TWindow *main = GetMainWindow())
    if (main->GetHandle()) ::SendMessageW(main->GetHandle(), WM_CLOSE, 0, 0);
  PumpWaitingMessages();
  TerminateRun(0);
  return failures.empty() ? 1 : 0;
}

unsigned char TrevoApp::RunFileConversion() {
  // "/conv [/option] source target": the source opened and saved through its automation
  // object. No option is read yet; "/dN" (a text copy's down-sampling) is passed over.
  CountRecord zero{0};
  SendEvent(kEventRunStarting, &zero);
  MessageLoopResult = 0;
  LoopRunning = true;
  IdleAction(0);
  PumpWaitingMessages();
  // An option is a switch ("/d4"); a path, which also begins with "/" here, has another "/".
  int first = 2;
  if (g_argc > 2 && g_argv[2] && g_argv[2][0] == u'/' && g_argv[2][1] &&
      std::u16string_view(g_argv[2] + 1).find(u'/') == std::u16string_view::npos)
    first = 3;
  HRESULT hr = S_FALSE;
  CComPtr<IDocument> document;
  if (g_argc > first + 1 && g_argv[first] && g_argv[first + 1]) {
    const ZEL::String source(g_argv[first]);
    if (OpenDocumentByPath(source, &document.p) && document) {
      CComPtr<ZEL::IZELTrevoDocument> automation(ZEL::AutomationOfDocument(document));
      if (automation) {
        CComBSTR target(g_argv[first + 1]);
        hr = automation->SaveAs(target, VARIANT_FALSE, 3);
      }
    }
  }
  // A source whose own stored data cannot be read back is no document to convert (its
  // damage was named when the save reported it), as a source that does not open.
  bool damaged = false;
  if (hr < 0)
    if (owl::TDocManager *manager = GetDocManager())
      for (owl::TDocument *doc : manager->GetDocList())
        if (auto *trevo = dynamic_cast<DTrevoDocument *>(doc))
          if (DocDataInfo *info = trevo->DataInfo())
            damaged = damaged || info->LastCommitFailure() == ZELData::kErrStoredBlockUnreadable;
  int status = 1;
  if (hr < 0 && damaged) {
    BootLogMilestone(("TrevoApp::RunFileConversion() source damaged, no conversion performed hr=" +
                      std::to_string(long(hr)))
                         .c_str());
  } else if (hr < 0) {
    BootLogMilestone(
        ("TrevoApp::RunFileConversion() failed hr=" + std::to_string(long(hr))).c_str());
    status = 2;
  } else if (hr == S_OK) {
    status = 0;
  } else {
    BootLogMilestone(
        ("TrevoApp::RunFileConversion() no conversion performed hr=" + std::to_string(long(hr)))
            .c_str());
  }
  document.Release();
  // A run without a window asks nothing: whatever the open or the save left changed is
  // dropped before the close.
  if (owl::TDocManager *manager = GetDocManager())
    for (owl::TDocument *doc : manager->GetDocList())
      if (auto *trevo = dynamic_cast<DTrevoDocument *>(doc))
        if (DocDataInfo *info = trevo->DataInfo()) info->SetDirty(false);
  CanClose();
  ::PostQuitMessage(MessageLoopResult);
  PumpWaitingMessages();
  TerminateRun(status);
  return static_cast<unsigned char>(status);
}

// ---- Main window

void TrevoApp::InitMainWindow() {
  StartupTrace("InitMainWindow entered");
  SetCmdShow(GetCmdShow() == SW_SHOWMINNOACTIVE ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
  m_mdiClient = new TrevoMDIClient(this);
  auto *frame = new ZELTrevoMainWin(this, GetAppName().IsEmpty() ? GetName() : GetAppName().c_str(),
                                    *m_mdiClient);
  if (!VEK::IsApplicationVisible()) {
    SetCmdShow(SW_HIDE);
    frame->Attr.Style &= ~WS_VISIBLE;
  } else {
    // The workspace picture the first paint shows is decoded off this thread meanwhile.
    TrevoMDIClient::DecodePicturesAhead(GetHandle() ? HINSTANCE(GetHandle())
                                                    : ::GetModuleHandleW(nullptr));
  }
  Trevo::StartMacroPlayer(frame);
  auto *bar = new ZELControls::ZELDocStatusBar(frame);
  // The frame answers the gadgets' tooltips.
  bar->EnableTooltip(true);
  bar->Attr.Style &= ~WS_CLIPCHILDREN;
  frame->Insert(*bar, owl::TDecoratedFrame::Bottom);
  SetMainWindow(frame);
  SetPreviewRunner(&::RunPrintPreview);
  TrevoLib::SetTextOptionsRunner(&RunClipboardTextOptions);
  m_statusBar = bar;
  if (auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager())) manager->SetButtonBar(bar);

  m_blankGadget =
      new owl::TTextGadget(32764, owl::TGadget::Recessed, owl::TTextGadget::Center, 8, u" ");
  m_blankGadget->SetShrinkWrap(true, true);
  auto *indicator = new MacroIndicatorGadget(bar, 32765, 84);
  m_macroIndicator = indicator;
  m_statusText = new owl::TTextGadget(32761, owl::TGadget::Recessed, owl::TTextGadget::Left, 5);
  m_progress = new ProgressGadget(*bar);
  ProgressParameters &p = m_progress->Parameters(0);
  p.Step = 0.1;
  p.Mode = 0;
  p.Maximum = 1000;

  m_welcomeCenterAvailable = IsWelcomeCenterAvailable();
  if (m_welcomeCenterAvailable) {
    // Its command, a button for it and a separator before the button, at the bar's start.
    CComPtr<IVEKCommand> command;
    const DWORD stringId = 12735;
    if (SUCCEEDED(VEK::CreateCommand(&command.p, 28, nullptr, &stringId,
                                     ZEL::String(u"File|OpenGallery^FILEFIRST_2"), 0x12)) &&
        command && m_appGroup.group) {
      m_appGroup.group->AddCommand(command);
      m_appGroup.hasCommand = true;
    }
    VEK::FireCommandEvent(FALSE);
    DWORD handle = 0;
    if (command) command->GetHandle(&handle);
    auto *button =
        new UxSizableButtonGadget(int(handle), owl::TResId(35), UxSizableButtonGadget::sBitmap,
                                  UxSizableButtonGadget::NonExclusive, false,
                                  UxSizableButtonGadget::Up, 4, owl::TSize(22, 14));
    button->SetMargins(owl::TMargins(owl::TMargins::Pixels, 3, 3, 4, 4));
    button->SetShrinkWrap(true, true);
    bar->Insert(*button, owl::TGadgetList::Before, bar->FirstGadget());
    bar->Insert(*new UxStatusBarSeparator(owl::TSize(4, 22)), owl::TGadgetList::Before, button);
    m_welcomeCenter = WelcomeCenterObject();
  }
  bar->Insert(*new UxStatusBarSeparator(owl::TSize(4, 22)));
  bar->Insert(*indicator);
  bar->Insert(*m_statusText);
  bar->Insert(*new UxStatusBarSeparator(owl::TSize(4, 22)));
  bar->Insert(*new UxStatusBarSeparator(owl::TSize(4, 22)));
  bar->Insert(*m_progress);
  bar->Insert(*new UxStatusBarSeparator(owl::TSize(4, 22)));
  SendEvent(kEventStatusBarMade, nullptr);
  StartupTrace("InitMainWindow done");
}

void TrevoApp::RegisterProgramDocumentTypes() {
  Trevo::DocumentTypesContext context;
  context.registry = VEK::GetClassRegistry();
  context.applicationCore = m_framework;
  CComPtr<ISubject> applicationSubject;
  if (m_framework)
    m_framework->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&applicationSubject.p));
  context.applicationSubject = applicationSubject;
  if (auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager()))
    context.managerSubject = static_cast<ISubject *>(manager);
  Trevo::RegisterDocumentTypes(context);
}

void TrevoApp::InitInstance() {
  Trevo::InstallChannelSettingsDialog();
  owl::TApplication::InitInstance();
  StartupTrace("Main window created");
  CloseSplash();
  if (owl::TWindow *main = GetMainWindow())
    if (main->GetHandle()) DragAcceptFiles(main->GetHandle(), TRUE);
  if (m_framework) m_framework->ShowStartupWarnings();
}

bool TrevoApp::IsWelcomeCenterAvailable() {
  m_welcomeCenterAvailable = false;
  CComPtr<IUnknown> extensions;
  CComPtr<IExtensionManager> manager;
  if (!m_framework || FAILED(m_framework->GetExtensionManager(&extensions.p)) || !extensions ||
      FAILED(
          extensions->QueryInterface(IID_IExtensionManager, reinterpret_cast<void **>(&manager.p))))
    return false;
  CComPtr<IEnumExtensionInfo> items;
  if (FAILED(manager->EnumExtensions(&items.p)) || !items) return false;
  const GUID welcome = qv::MakeGuid("{D76190A3-4374-435F-80C9-CF9E2BF6632D}");
  CComPtr<IExtensionInfo> info;
  ULONG fetched = 0;
  while (items->Next(1, &info.p, &fetched) == S_OK && fetched == 1 && info) {
    const GUID *id = nullptr;
    if (SUCCEEDED(info->GetClassId(&id)) && id && *id == welcome) {
      DWORD flags = 0;
      info->GetFlags(&flags);
      m_welcomeCenterAvailable = !(flags & 0x4);
      break;
    }
    info.Release();
  }
  return m_welcomeCenterAvailable;
}

void TrevoApp::SetMacroStatus(DWORD state) {
  m_macroState = state;
  ZEL::String text = state ? Text(HMODULE(GetHandle()), 10416 + state) : ZEL::String();
  if (m_statusText) m_statusText->SetText(text.c_str());
  if (auto *indicator = static_cast<MacroIndicatorGadget *>(m_macroIndicator)) {
    indicator->GetControl().SetFrameIndex(state == 3 ? 0 : -1);
    indicator->Refresh();
  }
  if (m_statusBar && m_statusBar->GetHandle()) ::UpdateWindow(m_statusBar->GetHandle());
}

// ---- Filters

bool TrevoApp::AddMessageFilter(TrevoMessageFilter *filter) {
  if (!filter || !m_filters.Add(filter)) return false;
  if (auto *idle = dynamic_cast<TrevoIdleHandler *>(filter)) m_idleHandlers.Add(idle);
  return true;
}

void TrevoApp::RemoveMessageFilter(TrevoMessageFilter *filter) {
  if (!filter) return;
  m_filters.Remove(filter);
  if (auto *idle = dynamic_cast<TrevoIdleHandler *>(filter)) m_idleHandlers.Remove(idle);
}

bool TrevoApp::AddMessageFilterObject(IUnknown *filter) {
  return AddMessageFilter(dynamic_cast<TrevoMessageFilter *>(filter));
}

void TrevoApp::RemoveMessageFilterObject(IUnknown *filter) {
  RemoveMessageFilter(dynamic_cast<TrevoMessageFilter *>(filter));
}

IDocManager *TrevoApp::DocManager() {
  return static_cast<Trevo::DocManBase *>(dynamic_cast<TrevoDocMan *>(GetDocManager()));
}

HWND TrevoApp::MainClientWindow() { return m_mdiClient ? m_mdiClient->GetHandle() : nullptr; }

namespace {

struct FrameWindows {
  HWND main;
  std::vector<HWND> others;
};

BOOL CollectFrameWindow(HWND window, LPARAM data) {
  auto *windows = reinterpret_cast<FrameWindows *>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (window != windows->main && process == GetCurrentProcessId() &&
      GetWindow(window, GW_OWNER) == windows->main)
    windows->others.push_back(window);
  return TRUE;
}

}  // namespace

void TrevoApp::EnableFrameWindows(bool enable) {
  FrameWindows windows{MainWindow(), {}};
  if (!windows.main) return;
  EnumWindows(CollectFrameWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows.others) EnableWindow(window, enable);
}

bool TrevoApp::PreTranslateFilters(MSG &msg) {
  for (uint32_t i = m_filters.Count(); i-- > 0;)
    if (m_filters[i]->PreTranslate(msg)) return true;
  return false;
}

bool TrevoApp::ProcessAppMsg(MSG &msg) {
  switch (msg.message) {
    case WM_NCLBUTTONDOWN:
      OutputDebugStringW(u"TrevoApp::ProcessAppMsg WM_NCLBUTTONDOWN\r\n");
      break;
    case WM_NCLBUTTONUP:
      OutputDebugStringW(u"TrevoApp::ProcessAppMsg WM_NCLBUTTONUP\r\n");
      break;
    case WM_LBUTTONDOWN:
      OutputDebugStringW(u"TrevoApp::ProcessAppMsg WM_LBUTTONDOWN\r\n");
      break;
    case WM_LBUTTONUP:
      OutputDebugStringW(u"TrevoApp::ProcessAppMsg WM_LBUTTONUP\r\n");
      break;
    default:
      break;
  }
  HWND main = MainWindow();
  // The application's tooltip sees the mouse over the main window and its descendants.
  if (owl::TTooltip *tip = GetTooltip(); tip && tip->GetHandle() && main &&
                                         msg.message >= 0x0200 && msg.message <= 0x020E &&
                                         (msg.hwnd == main || ::IsChild(main, msg.hwnd)))
    ::SendMessageW(tip->GetHandle(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  if (PreTranslateFilters(msg)) return true;
  for (HWND h = msg.hwnd; h && h != GetDesktopWindow();) {
    if (owl::TWindow *w = owl::TWindow::GetWindowPtr(h))
      if (w->PreProcessMsg(msg)) return true;
    HWND parent = ::GetParent(h);
    if (!parent) {
      HWND owner = ::GetWindow(h, GW_OWNER);
      parent = owner && owner == main ? owner : nullptr;
    }
    h = parent;
  }
  if (m_accelerators && main) return TranslateAcceleratorW(main, m_accelerators, &msg) != 0;
  return false;
}

// ---- Loop and idle work

namespace {

// The id of the loop's OLE error box: number 12 of its id space, the space asked for once.
DWORD OleErrorMessageId() {
  static const DWORD id =
      DWORD(VEK::IdSpaceOf(GUID_VEKSpaceDB873D41)) << 16 | 12u;
  return id;
}

}  // namespace

int TrevoApp::MessageLoop() {
  MessageLoopResult = 0;
  DWORD idleCount = 0;
  while (!BreakMessageLoop) {
    int answer = 0;
    bool reported = false;
    try {
      if (!IdleAction(long(idleCount++))) {
        MSG peek;
        if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) ::WaitMessage();
      }
      if (PumpWaitingMessages()) idleCount = 0;
    } catch (owl::TXEndSession &) {
      throw;
    } catch (owl::TXOle &x) {
      VEK::AppMessageBox(nullptr, x.Why().c_str(), ZEL::GetApplicationName().c_str(),
                         MB_ICONEXCLAMATION, OleErrorMessageId());
    } catch (owl::xmsg &x) {
      answer = Error(*std::make_unique<owl::TXBase>(ZEL::String::FromUtf8(x.what()).ToStdWString()),
                     0, 32765);
      reported = true;
    } catch (std::bad_cast &x) {
      owl::TXBase copy(ZEL::String::FromUtf8(x.what()).ToStdWString());
      answer = Error(copy, 0, 32765);
      reported = true;
    } catch (std::bad_typeid &x) {
      owl::TXBase copy(ZEL::String::FromUtf8(x.what()).ToStdWString());
      answer = Error(copy, 0, 32765);
      reported = true;
    } catch (XZEL &x) {
      owl::TXBase copy(ZEL::String::FromUtf8(x.what()).ToStdWString());
      answer = Error(copy, 0, 32765);
      reported = true;
    }
    if (!reported) continue;
    MessageLoopResult = answer;
    if (answer != 0) {
      QuitAfterError();
      break;
    }
  }
  BreakMessageLoop = false;
  return MessageLoopResult;
}

void TrevoApp::QuitAfterError() {
  if (auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager())) manager->SetNoCancel(true);
  if (owl::TWindow *main = GetMainWindow())
    if (main->GetHandle()) ::SendMessageW(main->GetHandle(), WM_CLOSE, 0, 0);
}

int TrevoApp::Error(owl::TXBase &x, uint captionResId, uint promptResId) {
  HMODULE module = HMODULE(GetHandle());
  ZEL::String prompt;
  if (promptResId) {
    prompt = Text(module, promptResId);
    if (prompt.IsEmpty()) prompt = Text(module, 32765);
  }
  ZEL::String caption = Text(module, captionResId ? captionResId : 32764);
  ZEL::String text = ZEL::String::FromUtf8(x.what());
  if (text.IsEmpty()) text = Text(module, 32767);
  UINT buttons = MB_OK;
  if (promptResId) {
    text = ZEL::String::FromStdWString(text.ToStdWString() + u"\n" + prompt.ToStdWString());
    buttons = MB_YESNO;
  }
  BootLogMilestone(("TrevoApp::Error(): " + text.ToUtf8()).c_str());
  int answer = AppBox(text, caption, MB_ICONEXCLAMATION | buttons);
  return answer == IDYES ? 0 : -1;
}

bool TrevoApp::ProcessMsg(MSG &msg) {
  if (ZEL::FloatingPointFaultSeen.exchange(0) != 0) {
    unsigned int word = _control87(0, 0);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", word);
    BootLogMilestone((std::string("FPU exceptions unmasked: ") + hex).c_str());
    _control87(0x1C, 0x1C);
  }
  return owl::TApplication::ProcessMsg(msg);
}

bool TrevoApp::IdleAction(long idleCount) {
  for (uint32_t i = m_idleHandlers.Count(); i-- > 0;) m_idleHandlers[i]->OnIdle();
  if (owl::TApplication::IdleAction(idleCount)) return true;
  // The frames registered as application contexts, every one of them (the main window had
  // its turn above).
  bool busy = false;
  HWND main = MainWindow();
  for (AbstractTrevoFrameWindow *frame : TrevoAppContext::FrameList()) {
    HWND handle = frame ? frame->GetFrameWindow() : nullptr;
    owl::TWindow *window = handle && handle != main ? owl::TWindow::GetWindowPtr(handle) : nullptr;
    if (window && window->IdleAction(idleCount)) busy = true;
  }
  if (busy) return true;
  if (owl::TDocManager *manager = GetDocManager()) {
    const std::vector<owl::TDocument *> documents = manager->GetDocList();
    for (owl::TDocument *document : documents)
      if (auto *trevo = dynamic_cast<DTrevoDocument *>(document))
        trevo->IdleAction(LONG(idleCount));
  }

  DWORD now = TickCount();
  if (int32_t(now - m_gaugeDue) < 0) return false;
  m_gaugeDue = now + m_gaugePeriod;
  ULONGLONG freeBytes = 0;
  if (!TempDiskFree(freeBytes)) return false;
  if (freeBytes > g_largestFreeSpace) g_largestFreeSpace = freeBytes;
  ZEL::String text = ZEL::FormatByteSize(double(freeBytes));
  if (!m_blankGadget || text == ZEL::String(m_blankGadget->GetText())) return false;
  m_blankGadget->SetText(text.c_str());
  int value = g_largestFreeSpace == 0
                  ? 1000
                  : int((1.0 - double(freeBytes) / double(g_largestFreeSpace)) * 1000.0);
  if (m_progress) m_progress->SetValue(value);
  return false;
}

// ---- Files

bool TrevoApp::OpenFileByPath(const ZEL::String &path) {
  CComPtr<IDocument> document;
  return OpenDocumentByPath(path, &document.p);
}

bool TrevoApp::OpenDocumentByPath(const ZEL::String &path, IDocument **document) {
  *document = nullptr;
  auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager());
  if (!manager || path.IsEmpty() || !IsRegularFile(path)) return false;
  BootLogMilestone(("Loading file >" + path.ToUtf8() + "<").c_str());
  HRESULT hr = manager->OpenDocumentAt(&path, 0, 0, document, MainWindow());
  if (FAILED(hr) && *document) {
    (*document)->Release();
    *document = nullptr;
  }
  return SUCCEEDED(hr) && *document;
}

int TrevoApp::LoadFilesOnCommandLine(const std::vector<std::u16string> &files) {
  ::LoadFilesOnCommandLine loader(*this);
  return int(loader.ProcessFiles(files));
}

void TrevoApp::OnDropFiles(HDROP drop) {
  if (!drop) return;
  std::vector<ZEL::String> files;
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    UINT n = DragQueryFileW(drop, i, nullptr, 0);
    std::u16string name(n + 1, u'\0');
    DragQueryFileW(drop, i, name.data(), n + 1);
    name.resize(n);
    files.push_back(ZEL::String::FromStdWString(name));
  }
  for (const ZEL::String &file : files) {
    owl::TDocManager *manager = GetDocManager();
    owl::TDocTemplate *tpl = manager ? manager->MatchTemplate(file.c_str()) : nullptr;
    if (tpl && !(tpl->GetFlags() & 0x80000)) manager->CreateDoc(tpl, file.c_str(), nullptr, 0);
  }
  DragFinish(drop);
}

// ---- Views

void TrevoApp::EvNewView(owl::TView &view) { NewViewCreated(view); }

void TrevoApp::NewViewCreated(owl::TView &view) {
  owl::TMDIClient *client = m_mdiClient;
  if (!client || !GetMainWindow()) return;
  SendEvent(kEventViewCreated, nullptr);
  // A view window the frames know gets its MDI child with the view's site; every other
  // view with a window a plain one. Floating placement waits for the floating frames.
  HostedView *hosted = dynamic_cast<HostedView *>(&view);
  if (auto *host = hosted ? nullptr : dynamic_cast<TrevoExtensionView *>(&view))
    hosted = host->Hosted();
  if (hosted) {
    if (!hosted->Window()) return;
    auto *child =
        new TrevoMDIChild(*client, nullptr, hosted, (hosted->ViewClassFlags() & 0x08) != 0, false);
    if (client->GetHandle()) child->Create();
    return;
  }
  owl::TWindow *window = view.GetWindow();
  if (!window) return;
  auto *child = new owl::TMDIChild(*client, view.GetViewName(), window);
  if (client->GetHandle()) child->Create();
}
