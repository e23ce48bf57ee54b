// The application: its message loop with idle processing, the main window, modal loops,
// condemned windows, and the program's entry through OwlMain.
#pragma once

#include <vector>

#include "platform/owl/app/cmdline.h"
#include "platform/owl/app/module.h"
#include "platform/owl/windows/window.h"

namespace owl {

class TTooltip;
class TDocManager;
class TView;

// A thread's message loop.
class TMsgThread {
 public:
  virtual ~TMsgThread() = default;
  // Runs until a WM_QUIT or EndModal breaks it; answers the loop's result.
  virtual int MessageLoop();
  // Dispatches every waiting message; true when there was at least one.
  virtual bool PumpWaitingMessages();
  // Removes every waiting message without dispatching it.
  void FlushQueue();
  // Idle work between messages; true asks for more idle calls before waiting.
  virtual bool IdleAction(long idleCount);
  // Pre-processing, translation and dispatch of one message.
  virtual bool ProcessMsg(MSG &msg);
  virtual bool ProcessAppMsg(MSG &msg);

  bool BreakMessageLoop = false;
  int MessageLoopResult = 0;
  bool LoopRunning = false;
  // Loops running on this object now (modal loops run inside the main one).
  int NestingDepth = 0;
};

class TApplication : virtual public TEventHandler, public TModule, public TMsgThread {
 public:
  explicit TApplication(const tstring &name = tstring(), TModule *&gModule = GlobalModuleRef(),
                        void *appDictionary = nullptr);
  TApplication(const tstring &name, HINSTANCE instance, HINSTANCE prevInstance,
               const tstring &cmdLine, int cmdShow, TModule *&gModule = GlobalModuleRef());
  ~TApplication() override;

  // Runs the application: Start unless a main window exists, the message loop, TermInstance.
  virtual int Run();
  // The framework's start: InitApplication (without a previous instance) and InitInstance,
  // with exceptions reported through Error; answers the status (0, or -1 after a failure).
  virtual int Start() noexcept;

  virtual void InitApplication() {}
  virtual void InitInstance();
  virtual void InitMainWindow();
  virtual int TermInstance(int status);
  virtual bool CanClose();
  virtual void PreProcessMenu(HMENU menu) { (void)menu; }

  bool IdleAction(long idleCount) override;
  bool ProcessAppMsg(MSG &msg) override;

  // The main window, owned by the application.
  TWindow *GetMainWindow() const { return MainWindow; }
  TWindow *SetMainWindow(TWindow *window);
  void ClearMainWindow() { MainWindow = nullptr; }

  // Runs a modal loop for window; flags MB_TASKMODAL disables every other top-level window
  // of the thread, otherwise the window's parent. Answers EndModal's result.
  int BeginModal(TWindow *window, int flags = 0);
  void EndModal(int result);

  // Windows to delete once the current message is done.
  void Condemn(TWindow *window);
  void Uncondemn(TWindow *window);
  void DeleteCondemned();

  const tstring &GetCmdLine() const { return CmdLine; }
  int GetCmdShow() const { return CmdShow; }
  void SetCmdShow(int cmdShow) { CmdShow = cmdShow; }
  HINSTANCE GetPrevInstance() const { return PrevInstance; }
  LANGID GetLangId() const { return LangId; }
  void SetLangId(LANGID id) { LangId = id; }
  TTooltip *GetTooltip() const { return Tooltip; }
  void SetTooltip(TTooltip *tooltip) { Tooltip = tooltip; }

  int Error(TXBase &x, uint captionResId, uint promptResId = 0) override;

  // The document manager, owned by the application (the previous one is deleted).
  TDocManager *GetDocManager() const { return DocManager; }
  void SetDocManager(TDocManager *manager);
  // A view was made or is closing (the manager's dnCreate and dnClose events): the
  // application gives a new view its frame.
  virtual void EvNewView(TView &view) { (void)view; }
  virtual void EvCloseView(TView &view) { (void)view; }

  static TModule *&GlobalModuleRef();

  // The exit status of the last Run.
  int Status = 0;

 protected:
  TWindow *MainWindow = nullptr;
  int CmdShow = SW_SHOWDEFAULT;
  HINSTANCE PrevInstance = nullptr;
  LANGID LangId = 0;
  TTooltip *Tooltip = nullptr;
  TDocManager *DocManager = nullptr;

 private:
  void Register(TModule *&gModule);
  std::vector<TWindow *> Condemned;
};

// The application of this process (application 0 of the dictionary), or nullptr.
TApplication *GetApplicationObject();

// The program's entry: the program defines OwlMain and calls OwlMainEntry from main
// (platform/owl/app/owlmain.h does both).
int OwlMainEntry(int argc, char **argv, int (*owlMain)(int, tchar **));
// The command line of this process as one text (arguments quoted where needed).
const tstring &GetProcessCmdLine();

}  // namespace owl
