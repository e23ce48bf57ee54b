/*
 * Runs whole applications through their life: start-up, the message loop, modal loops, idle work,
 * deferred window deletion and queue flushing. Each test derives a small application or window
 * whose overrides count calls or post messages, then drives it with Run, Start or direct calls and
 * checks the results. The fixture resets the window system before and after each test, so handles
 * and queued messages don't carry over. Static counters are not covered by that reset, so the
 * tests that use them clear them first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/sync.h"
#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::testing::ResetWindowSystem(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

// A main window whose children ask for idle time three times in a row.
class TBusyChild : public TWindow {
 public:
  using TWindow::TWindow;
  // Answers true for counts 0, 1 and 2 and false for 3, so one uninterrupted idle run records 0,
  // 1, 2, 3 and then stops.
  bool IdleAction(long idleCount) override {
    std::lock_guard<std::mutex> lock(Mutex);
    Counts.push_back(idleCount);
    ++Calls;
    return idleCount < 3;
  }
  static std::mutex Mutex;
  static std::vector<long> Counts;
  // Atomic because the poster thread polls it without taking Mutex, while the loop thread
  // increments it.
  static std::atomic<int> Calls;
};
std::mutex TBusyChild::Mutex;
std::vector<long> TBusyChild::Counts;
std::atomic<int> TBusyChild::Calls{0};

class TIdleApp : public TApplication {
 public:
  TIdleApp() : TApplication(u"Idle") {}
  void InitMainWindow() override {
    auto *main = new TWindow(nullptr, u"Main");
    new TBusyChild(main, u"Busy");
    SetMainWindow(main);
  }
};

TEST_F(AppTest, IdleActionsRunUntilNoMoreWorkThenTheLoopWaits) {
  TBusyChild::Counts.clear();
  TBusyChild::Calls = 0;
  TIdleApp app;
  // Read before the poster starts, since the messages must go to this thread's queue and not to
  // that of the poster.
  DWORD loopThread = ::GetCurrentThreadId();
  // Gives up after 5000 sleeps of a millisecond, so a loop that stops giving idle time fails the
  // expectations below instead of hanging the test.
  auto waitFor = [](int calls) {
    for (int i = 0; i < 5000 && TBusyChild::Calls < calls; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::thread poster([&] {
    waitFor(4);  // the fourth call answered "no more work"
    ::PostThreadMessageW(loopThread, WM_USER + 1, 0, 0);
    waitFor(8);
    ::PostThreadMessageW(loopThread, WM_QUIT, 7, 0);
  });
  int status = app.Run();
  // The thread holds references to locals of this test, so it must end before they do.
  poster.join();
  EXPECT_EQ(status, 7);
  // Had the loop gone on without waiting, the count would have gone past 3 before the
  // message came; a message starts the count again.
  std::lock_guard<std::mutex> lock(TBusyChild::Mutex);
  // Guards the line below, where begin() + 8 would run past the end of a shorter vector.
  ASSERT_GE(TBusyChild::Counts.size(), 8u);
  std::vector<long> first(TBusyChild::Counts.begin(), TBusyChild::Counts.begin() + 8);
  EXPECT_EQ(first, (std::vector<long>{0, 1, 2, 3, 0, 1, 2, 3}));
}

TEST_F(AppTest, ClosingTheMainWindowEndsTheLoop) {
  struct TApp : TApplication {
    TApp() : TApplication(u"Close") {}
    void InitMainWindow() override { SetMainWindow(new TWindow(nullptr, u"Main")); }
    void InitInstance() override {
      // The base call comes first because it brings in the main window that the next line posts
      // to. The posted WM_CLOSE then waits for the loop.
      TApplication::InitInstance();
      GetMainWindow()->PostMessage(WM_CLOSE);
    }
    int TermInstance(int status) override {
      Terminated = true;
      return TApplication::TermInstance(status);
    }
    bool Terminated = false;
  } app;
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(app.Terminated);
  ASSERT_TRUE(app.GetMainWindow());
  // Closing ends the window's handle, while the TWindow object stays with the application.
  EXPECT_FALSE(app.GetMainWindow()->GetHandle());
}

TEST_F(AppTest, AMainWindowThatRefusesKeepsTheApplicationRunning) {
  struct TStubborn : TWindow {
    using TWindow::TWindow;
    // The first request makes Asked 1 and is refused; the second makes it 2 and is granted.
    bool CanClose() override { return ++Asked > 1; }
    int Asked = 0;
  };
  TApplication app(u"Stubborn");
  auto *w = new TStubborn(nullptr, u"Main");
  app.SetMainWindow(w);
  w->Create();
  // Sent, not posted, so the answer is known on return and no loop has to run.
  w->SendMessage(WM_CLOSE);
  EXPECT_TRUE(w->IsWindow());
  w->SendMessage(WM_CLOSE);
  EXPECT_FALSE(w->IsWindow());
  MSG msg;
  // Closing the main window for good must leave a quit message in the queue, which is what would
  // end Run.
  EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(AppTest, ModalLoopsDisableTheOwnerAndReturnEndModalsResult) {
  TApplication app(u"Modal");
  auto *main = new TWindow(nullptr, u"Main");
  app.SetMainWindow(main);
  main->Create();
  struct TPopup : TWindow {
    TPopup(TWindow *owner) : TWindow(owner, u"Popup") { Attr.Style = WS_POPUP | WS_VISIBLE; }
    void SetupWindow() override {
      TWindow::SetupWindow();
      // Posted so that it is handled inside BeginModal's loop. Create runs this method before the
      // owner is disabled, so a direct check here would come too early.
      PostMessage(WM_USER + 2);
    }
    TResult WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) override {
      if (msg == WM_USER + 2) {
        OwnerWasDisabled = !::IsWindowEnabled(GetParentO()->GetHandle());
        GetApplication()->EndModal(42);
        return 0;
      }
      return TWindow::WindowProc(msg, p1, p2);
    }
    bool OwnerWasDisabled = false;
  };
  auto *popup = new TPopup(main);
  popup->Create();
  EXPECT_EQ(app.BeginModal(popup), 42);
  EXPECT_TRUE(popup->OwnerWasDisabled);
  EXPECT_TRUE(::IsWindowEnabled(main->GetHandle()));
}

TEST_F(AppTest, CondemnedWindowsAreDeletedAtIdleTime) {
  // Static because a local class can't use an automatic variable of its function; set to zero
  // again in case the test is repeated in one process.
  static int deleted = 0;
  deleted = 0;
  struct TCounted : TWindow {
    using TWindow::TWindow;
    ~TCounted() override { ++deleted; }
  };
  TApplication app(u"Condemn");
  auto *main = new TWindow(nullptr, u"Main");
  app.SetMainWindow(main);
  main->Create();
  auto *child = new TCounted(main, u"Child");
  child->Create();
  // The child leaves its parent's list at once, but its destructor waits for the application's
  // idle action.
  child->ShutDownWindow();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(main->NumChildren(), 0u);
  app.IdleAction(0);
  EXPECT_EQ(deleted, 1);
}

// A condemned child belongs to the application: its parent may end before it is deleted,
// whether it was shut down or deleted itself when its parent's handle went.
TEST_F(AppTest, ACondemnedChildLeavesItsParentWhichMayEndFirst) {
  for (bool shutDown : {true, false}) {
    SCOPED_TRACE(shutDown ? "shut down" : "deleted on close");
    TApplication app(u"Condemn");
    auto *parent = new TWindow(nullptr, u"Parent");
    ASSERT_TRUE(parent->Create());
    auto *child = new TWindow(parent, u"Child");
    ASSERT_TRUE(child->Create());
    if (shutDown) {
      child->ShutDownWindow();
    } else {
      child->SetFlag(wfDeleteOnClose);
      // Destroying the parent's handle takes the child's window with it, and the flag then
      // condemns the child object.
      parent->Destroy();
    }
    EXPECT_EQ(parent->NumChildren(), 0u);
    EXPECT_EQ(child->GetParentO(), nullptr);
    // This order is the point of the test: a child still linked to the parent would be deleted
    // later with a dangling pointer to it.
    delete parent;
    app.DeleteCondemned();
  }
}

TEST_F(AppTest, StartInitialisesAndRunSkipsItOnceAMainWindowExists) {
  struct TApp : TApplication {
    TApp() : TApplication(u"Twice") {}
    void InitApplication() override { ++Applications; }
    void InitInstance() override {
      ++Instances;
      TApplication::InitInstance();
    }
    int Applications = 0, Instances = 0;
  } app;
  EXPECT_EQ(app.Start(), 0);
  ASSERT_TRUE(app.GetMainWindow());
  EXPECT_EQ(app.Applications, 1);
  EXPECT_EQ(app.Instances, 1);
  ::PostQuitMessage(3);
  // The quit is already queued, so the loop ends at its first wait and hands back 3.
  EXPECT_EQ(app.Run(), 3);
  EXPECT_EQ(app.Instances, 1);
}

TEST_F(AppTest, StartReportsAnExceptionAsAFailure) {
  struct TFails : TApplication {
    TFails() : TApplication(u"Fails") {}
    void InitMainWindow() override { throw TXOwl(u"cannot start"); }
  } app;
  EXPECT_EQ(app.Start(), -1);
  // A failed start leaves the application object registered as the current one.
  EXPECT_EQ(GetApplicationObject(), &app);
}

TEST_F(AppTest, FlushingTheQueueDropsPostedMessagesAndEndsAtAPendingPaint) {
  TApplication app(u"Flush");
  TWindow window(nullptr, u"unpainted");
  window.Attr.Style |= WS_VISIBLE;
  ASSERT_TRUE(window.Create());
  ::InvalidateRect(window.GetHandle(), nullptr, TRUE);
  ::PostMessageW(window.GetHandle(), WM_USER + 5, 0, 0);
  app.FlushQueue();  // a paint never validated by the flush must not keep it going
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));
  // A quit is kept for the loop.
  ::PostQuitMessage(4);
  app.FlushQueue();
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 4u);
}

}  // namespace
