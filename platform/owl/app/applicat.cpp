/*
 * Runs a windowed program from its entry to its exit status. The entry turns the arguments into
 * UTF-16 and calls the program's main function; Run then starts the application and enters the
 * message loop, which alternates between pumping messages and idle work. Modal loops run the same
 * loop on the same object, so they share its break flag and result with the loop outside, and
 * BeginModal saves and restores both. Condemned windows are queued and deleted in idle time or by
 * the destructor. File-wide pointers hold the first application and the global module until their
 * destructor clears them.
 */
#include "platform/owl/app/applicat.h"

#include "platform/owl/docview/docmanag.h"

#include <algorithm>

#include "platform/base/utf16.h"
#include "platform/kernel/sync.h"

namespace owl {

namespace {

TApplication *g_application = nullptr;
TModule *g_globalModule = nullptr;
tstring g_cmdLine;

}  // namespace

TApplication *GetApplicationObject() { return g_application; }

TModule *GetGlobalModule() { return g_globalModule; }

TModule *&TApplication::GlobalModuleRef() { return g_globalModule; }

const tstring &GetProcessCmdLine() { return g_cmdLine; }

// ---- Message loop ----

int TMsgThread::MessageLoop() {
  long idleCount = 0;
  MessageLoopResult = 0;
  LoopRunning = true;
  ++NestingDepth;
  // Lowers the depth on every way out, exceptions included. LoopRunning goes false only when the
  // outermost loop ends.
  struct Running {
    TMsgThread *t;
    ~Running() {
      if (--t->NestingDepth == 0) t->LoopRunning = false;
    }
  } running{this};
  while (!BreakMessageLoop) {
    if (PumpWaitingMessages()) idleCount = 0;
    if (BreakMessageLoop) break;
    if (!IdleAction(idleCount++)) {
      // Nothing more to do until the next message arrives.
      MSG peek;
      // Looks without removing, so the thread sleeps only if nothing arrived during the idle work.
      if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) ::WaitMessage();
    }
  }
  // Cleared for the next loop, which would otherwise end before its first pass.
  BreakMessageLoop = false;
  return MessageLoopResult;
}

bool TMsgThread::PumpWaitingMessages() {
  MSG msg;
  bool found = false;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    found = true;
    if (msg.message == WM_QUIT) {
      BreakMessageLoop = true;
      MessageLoopResult = static_cast<int>(msg.wParam);
      // A nested loop leaves the quit for the loops outside it.
      if (NestingDepth > 1) ::PostQuitMessage(MessageLoopResult);
      return true;
    }
    ProcessMsg(msg);
    ResumeThrow();
    // The messages still queued are left for the loop outside.
    if (BreakMessageLoop) break;
  }
  return found;
}

void TMsgThread::FlushQueue() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit is put back so the program still ends. Going on would fetch the same quit again and
    // never finish.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // A paint comes only once nothing is posted, and taking it validates nothing: the
    // queue is flushed.
    if (msg.message == WM_PAINT) break;
  }
}

bool TMsgThread::ProcessMsg(MSG &msg) {
  if (!ProcessAppMsg(msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return true;
}

bool TMsgThread::ProcessAppMsg(MSG &) { return false; }

bool TMsgThread::IdleAction(long) { return false; }

// ---- Application ----

TApplication::TApplication(const tstring &name, TModule *&gModule, void *)
    : TModule(name, static_cast<HINSTANCE>(nullptr)) {
  CmdLine = g_cmdLine;
  Register(gModule);
}

TApplication::TApplication(const tstring &name, HINSTANCE instance, HINSTANCE prevInstance,
                           const tstring &cmdLine, int cmdShow, TModule *&gModule)
    : TModule(name, instance, cmdLine), CmdShow(cmdShow), PrevInstance(prevInstance) {
  Register(gModule);
}

void TApplication::Register(TModule *&gModule) {
  LangId = ::GetThreadUILanguage();
  if (!g_application) g_application = this;
  gModule = this;
  // When gModule is the global pointer itself, the line above has set it. For a program with its
  // own pointer, the global one is filled only if still empty, so a later application does not
  // displace the first.
  if (&gModule != &g_globalModule && !g_globalModule) g_globalModule = this;
}

TApplication::~TApplication() {
  DeleteCondemned();
  SetDocManager(nullptr);
  if (MainWindow) {
    TWindow *w = MainWindow;
    // Cleared before the delete, so code that runs during the window's destruction does not find
    // it through the application.
    MainWindow = nullptr;
    w->ClearFlag(wfMainWindow);
    delete w;
  }
  // Picks up windows condemned while the document manager and the main window were being deleted.
  DeleteCondemned();
  if (g_application == this) g_application = nullptr;
  if (g_globalModule == this) g_globalModule = nullptr;
}

TWindow *TApplication::SetMainWindow(TWindow *window) {
  // The old window is handed back, not deleted; from here on it is the caller's.
  TWindow *old = MainWindow;
  if (old) old->ClearFlag(wfMainWindow);
  MainWindow = window;
  if (window) window->SetFlag(wfMainWindow);
  return old;
}

void TApplication::InitMainWindow() {
  if (!MainWindow) SetMainWindow(new TWindow(nullptr, GetName(), this));
}

void TApplication::InitInstance() {
  InitMainWindow();
  if (!MainWindow) throw TXOwl(u"The application has no main window");
  // Set again because a derived InitMainWindow can assign MainWindow directly, without
  // SetMainWindow.
  MainWindow->SetFlag(wfMainWindow);
  MainWindow->Create();
  MainWindow->ShowWindow(CmdShow);
}

int TApplication::TermInstance(int status) { return status; }

int TApplication::Run() {
  int status = 0;
  if (!MainWindow) {
    status = Start();
    // A failed start returns at once: neither the message loop nor TermInstance runs.
    if (status != 0) return Status = status;
  }
  status = MessageLoop();
  ResumeThrow();
  Status = TermInstance(status);
  return Status;
}

int TApplication::Start() noexcept {
  try {
    if (!PrevInstance) InitApplication();
    InitInstance();
    return 0;
  } catch (TXEndSession &) {
    return 0;
  } catch (TXBase &x) {
    // IDYES means to carry on, so the start counts as successful and Run goes on to the loop.
    return Error(x, 0) == IDYES ? 0 : -1;
  } catch (std::exception &e) {
    TXBase x(qv::Utf8ToUtf16(e.what()));
    Error(x, 0);
    return -1;
  }
}

int TApplication::Error(TXBase &x, uint captionResId, uint promptResId) {
  if (auto *o = dynamic_cast<TXOwl *>(&x)) {
    int answer = o->Unhandled(this, promptResId);
    // The standard report comes only when the exception's own handling was not answered with
    // IDYES; the first answer is returned either way.
    if (answer != IDYES) TModule::Error(x, captionResId, promptResId);
    return answer;
  }
  return TModule::Error(x, captionResId, promptResId);
}

bool TApplication::CanClose() {
  if (MainWindow && !MainWindow->CanClose()) return false;
  if (!DocManager) return true;
  TEventInfo info(WM_OWLDOCUMENT);
  // Without a handler for the event nothing objects. With one, an answer of 0 keeps the
  // application open.
  return !DocManager->Find(info) || DocManager->Dispatch(info, 0, 0) != 0;
}

void TApplication::SetDocManager(TDocManager *manager) {
  // Setting the same manager again must not delete the one in use.
  if (manager == DocManager) return;
  TDocManager *old = DocManager;
  DocManager = manager;
  delete old;
}

bool TApplication::IdleAction(long idleCount) {
  DeleteCondemned();
  bool more = false;
  if (MainWindow && MainWindow->GetHandle()) more = MainWindow->IdleAction(idleCount);
  return more;
}

bool TApplication::ProcessAppMsg(MSG &msg) {
  // Each window from the target up to its top level may take the message first
  // (accelerators, dialog navigation).
  for (HWND h = msg.hwnd; h; h = ::GetParent(h)) {
    // Windows without a TWindow are passed over and the walk goes on. GetParent also answers the
    // owner of a popup, so owners get their turn.
    if (TWindow *w = TWindow::GetWindowPtr(h))
      if (w->PreProcessMsg(msg)) return true;
  }
  return false;
}

int TApplication::BeginModal(TWindow *window, int flags) {
  constexpr int kTaskModal = 0x00002000;  // MB_TASKMODAL
  std::vector<HWND> disabled;
  HWND self = window ? window->GetHandle() : nullptr;
  if (flags & kTaskModal) {
    struct Ctx {
      HWND self;
      std::vector<HWND> *list;
    } ctx{self, &disabled};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND h, LPARAM lp) -> BOOL {
          auto *c = reinterpret_cast<Ctx *>(lp);
          // Only windows enabled now are noted, so one that an outer modal loop disabled is not
          // enabled when this loop ends.
          if (h != c->self && ::IsWindowEnabled(h)) c->list->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
  } else if (self) {
    HWND owner = ::GetParent(self);
    if (!owner) owner = ::GetWindow(self, GW_OWNER);
    if (owner && ::IsWindowEnabled(owner)) disabled.push_back(owner);
  }
  for (HWND h : disabled) ::EnableWindow(h, FALSE);
  bool savedBreak = BreakMessageLoop;
  int savedResult = MessageLoopResult;
  BreakMessageLoop = false;
  int result = MessageLoop();
  // MessageLoop has cleared the flag, so a break already asked of the outer loop is put back here.
  // A quit reaches that loop separately, as it was posted again.
  BreakMessageLoop = savedBreak;
  MessageLoopResult = savedResult;
  for (HWND h : disabled)
    if (::IsWindow(h)) ::EnableWindow(h, TRUE);
  ResumeThrow();
  return result;
}

void TApplication::EndModal(int result) {
  // Only marks the end: the innermost loop stops after the current message has been handled.
  MessageLoopResult = result;
  BreakMessageLoop = true;
}

void TApplication::Condemn(TWindow *window) {
  if (!window) return;
  window->LeaveParent();
  // Each window is listed once, since a second entry would delete it twice.
  if (std::find(Condemned.begin(), Condemned.end(), window) == Condemned.end())
    Condemned.push_back(window);
}

void TApplication::Uncondemn(TWindow *window) {
  Condemned.erase(std::remove(Condemned.begin(), Condemned.end(), window), Condemned.end());
}

void TApplication::DeleteCondemned() {
  // Each window leaves the list before its delete, and the list is read afresh each time, because
  // a destructor may condemn or uncondemn other windows.
  while (!Condemned.empty()) {
    TWindow *w = Condemned.back();
    Condemned.pop_back();
    delete w;
  }
}

// ---- Entry ----

int OwlMainEntry(int argc, char **argv, int (*owlMain)(int, tchar **)) {
  std::vector<tstring> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(qv::Utf8ToUtf16(argv[i] ? argv[i] : ""));
  g_cmdLine.clear();
  // Starts at 1 to leave out the program's name. Arguments that are empty or hold a blank are
  // quoted: a b, an empty one and c give "a b" "" c.
  for (int i = 1; i < argc; ++i) {
    if (!g_cmdLine.empty()) g_cmdLine += u' ';
    const tstring &a = args[static_cast<size_t>(i)];
    if (a.empty() || a.find_first_of(u" \t") != tstring::npos)
      g_cmdLine += u'"' + a + u'"';
    else
      g_cmdLine += a;
  }
  // These point into the strings of args, which must not change or go away while owlMain runs. The
  // null at the end follows the argv convention.
  std::vector<tchar *> ptrs;
  for (auto &a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  try {
    return owlMain(argc, ptrs.data());
  } catch (TXBase &x) {
    TModule m(u"Program", static_cast<HINSTANCE>(nullptr), false);
    m.Error(x, 0);
    return -1;
  }
}

}  // namespace owl
