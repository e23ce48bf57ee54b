// What the window system offers the desktop presenter: the wait hook, the notifications,
// activation from the desktop, and input as the desktop delivers it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/win/tests/test_util.h"

using namespace wintest;

namespace {

// A desktop loop stand-in: waits on its own condition until woken or timed out.
struct FakeDesktop {
  // Guards signalled, which wake sets from other threads. The counters are atomic, so the test can
  // read them without the lock.
  std::mutex m;
  std::condition_variable cv;
  bool signalled = false;
  std::atomic<int> waits{0}, wakes{0}, polls{0};
  std::atomic<DWORD> lastTimeout{0};

  // The callbacks hold a pointer to this object, so it has to live for as long as the hook is
  // installed.
  qv::win::WaitHook Hook() {
    qv::win::WaitHook h;
    h.wait = [this](DWORD timeout, const std::function<bool()> &woken) {
      ++waits;
      lastTimeout = timeout;
      std::unique_lock<std::mutex> lock(m);
      // An endless wait is cut to 5 seconds, so a wake that does not come cannot hang the test.
      auto until = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(timeout == INFINITE ? 5000 : timeout);
      // Sleeps in slices of at most 5 ms, because woken() can turn true without a notify on this
      // condition.
      while (!woken() && !signalled && std::chrono::steady_clock::now() < until)
        cv.wait_until(
            lock, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
      // Used up here, so one wake ends one wait. A wake that arrives before the wait stays set and
      // ends the next one at once.
      signalled = false;
    };
    h.wake = [this] {
      ++wakes;
      std::lock_guard<std::mutex> lock(m);
      signalled = true;
      cv.notify_all();
    };
    h.poll = [this] { ++polls; };
    return h;
  }
};

class DesktopTest : public WinTest {
 protected:
  void TearDown() override {
    // Hook, presenter and text mode are global and would carry over into the next test. They are
    // removed before the base tears down.
    qv::win::SetWaitHook({});
    qv::win::SetPresenter(nullptr);
    qv::win::SetDesktopText(false);
    WinTest::TearDown();
  }
};

TEST_F(DesktopTest, BlockingWaitsRunTheHookUntilATimerOrAPostWakesIt) {
  FakeDesktop desk;
  qv::win::SetWaitHook(desk.Hook());
  HWND w = Make("w", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  qv::testing::PumpUntilIdle();
  // A timer: the hook waits no longer than the time to it.
  SetTimer(w, 1, 30, nullptr);
  MSG m;
  // Other messages may come first, so the loop takes them until the timer's arrives.
  do {
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  } while (m.message != WM_TIMER);
  EXPECT_GT(desk.waits.load(), 0);
  // The timer is due in 30 ms; the bound leaves some slack but still rules out an endless wait.
  EXPECT_LE(desk.lastTimeout.load(), 50u);
  // The timer would repeat and end the later waits in place of the post.
  KillTimer(w, 1);
  // A post from another thread wakes the hook's wait.
  int wakesBefore = desk.wakes;
  std::thread t([w] {
    // The delay gives this thread time to be blocked in the hook before the post comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessageW(w, WM_APP, 0, 0);
  });
  auto start = std::chrono::steady_clock::now();
  do {
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  } while (m.message != WM_APP);
  t.join();
  EXPECT_GT(desk.wakes.load(), wakesBefore);
  // Well under the 5 second cut-off in the hook, so a wait that merely ran out does not pass.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // An empty peek lets the desktop run once; a removed hook is not called.
  int polls = desk.polls;
  // The queue is empty, so the peek returns FALSE after one poll. The same peek without the hook
  // leaves the count as it was.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(desk.polls.load(), polls + 1);
  qv::win::SetWaitHook({});
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(desk.polls.load(), polls + 1);
}

// Writes a short word for each notification the test may look for; the empty ones are not
// compared. Where a null handle means the opposite event, it picks the other word.
struct Notes : qv::win::IPresenter {
  std::vector<std::string> log;
  void WindowCreated(HWND) override {}
  void WindowShown(HWND, bool) override {}
  void WindowMoved(HWND, const RECT &) override {}
  void WindowDestroyed(HWND) override {}
  void SurfaceUpdated(HWND, const RECT &) override {}
  void TextChanged(HWND) override {}
  void CursorChanged(HCURSOR) override { log.push_back("cursor"); }
  void CaptureChanged(HWND h) override { log.push_back(h ? "capture" : "release"); }
  void WindowActivated(HWND h) override { log.push_back(h ? "active" : "inactive"); }
  void ZOrderChanged(HWND, HWND) override { log.push_back("zorder"); }
  // The command is part of the word: SW_MINIMIZE is 6, so minimising logs \"show6\".
  void ShowStateChanged(HWND, int cmd) override { log.push_back("show" + std::to_string(cmd)); }
  void OwnerChanged(HWND, HWND o) override { log.push_back(o ? "owner" : "unowned"); }
  void RegionChanged(HWND) override { log.push_back("region"); }
  void IconChanged(HWND) override { log.push_back("icon"); }
  void Flash(HWND, DWORD, UINT n) override { log.push_back("flash" + std::to_string(n)); }
  void Animated(HWND, DWORD flags, DWORD) override {
    log.push_back(flags & AW_BLEND ? "blend" : "animate");
  }
};

TEST_F(DesktopTest, ThePresenterHearsOfEachChangeItShows) {
  HWND a = Make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 100, 100);
  qv::testing::PumpUntilIdle();
  Notes notes;
  // Set only after both windows exist and the queue is empty, so their creation does not reach the
  // log.
  qv::win::SetPresenter(&notes);
  // The cases run in this order on the same two windows and build on each other: the release needs
  // the capture before it.
  struct Case {
    const char *what;
    std::function<void()> act;
    std::vector<std::string> want;
  } cases[] = {
      {"cursor", [] { SetCursor(LoadCursorW(nullptr, IDC_IBEAM)); }, {"cursor"}},
      {"capture", [a] { SetCapture(a); }, {"capture"}},
      {"release", [] { ReleaseCapture(); }, {"release"}},
      {"owner",
       [a, b] { SetWindowLongPtrW(b, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(a)); },
       {"owner"}},
      {"region", [a] { SetWindowRgn(a, CreateRectRgn(0, 0, 50, 50), TRUE); }, {"region"}},
      {"icon",
       [a] {
         SendMessageW(a, WM_SETICON, ICON_BIG,
                      reinterpret_cast<LPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(32512))));
       },
       {"icon"}},
      {"flash",
       [a] {
         // Six flashes, 80 ms apart; the count comes back in \"flash6\".
         FLASHWINFO fi{sizeof fi, a, FLASHW_CAPTION, 6, 80};
         FlashWindowEx(&fi);
       },
       {"flash6"}},
      {"minimise", [a] { ShowWindow(a, SW_MINIMIZE); }, {"show6"}},
      {"blend", [a] { AnimateWindow(a, 200, AW_BLEND | AW_ACTIVATE); }, {"blend"}},
  };
  for (auto &c : cases) {
    // Cleared for each case, so a notice from an earlier one cannot satisfy it.
    notes.log.clear();
    c.act();
    qv::testing::PumpUntilIdle();
    // Other notices may come along (activation, Z order); the one asked for is there.
    for (auto &w : c.want)
      EXPECT_NE(std::find(notes.log.begin(), notes.log.end(), w), notes.log.end())
          << c.what << ": " << ::testing::PrintToString(notes.log);
  }
  // With no window active, activating b is a real change. The log is cleared afterwards, so the
  // loss of activation is not in it.
  qv::win::DesktopActivate(nullptr);
  notes.log.clear();
  SetActiveWindow(b);
  EXPECT_NE(std::find(notes.log.begin(), notes.log.end(), "active"), notes.log.end());
  // The presenter is a local object and must not be called once the test returns.
  qv::win::SetPresenter(nullptr);
}

TEST_F(DesktopTest, DesktopActivationComesInWindowsOrderAndItsLossCancelsModes) {
  HWND a = Make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  qv::testing::PumpUntilIdle();
  // Starts from a desktop where this program is not active, otherwise the activation below would
  // change nothing.
  qv::win::DesktopActivate(nullptr);
  qv::testing::PumpUntilIdle();
  Recorder::Get().Clear();
  qv::win::DesktopActivate(a);
  std::set<UINT> keep{WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
                      WM_SETFOCUS,    WM_KILLFOCUS,  WM_CANCELMODE};
  // Gaining activation runs from the outside in: the application, the frame, the window, then the
  // focus.
  EXPECT_TRUE(Matches(Recorder::Get().Log(keep), Seq({{"a", WM_ACTIVATEAPP, TRUE},
                                                      {"a", WM_NCACTIVATE, TRUE},
                                                      {"a", WM_ACTIVATE, WA_ACTIVE},
                                                      {"a", WM_SETFOCUS}})));
  Recorder::Get().Clear();
  qv::win::DesktopActivate(nullptr);
  // On the way out WM_CANCELMODE comes first, so a menu or drag ends before the window turns
  // inactive; the focus goes last.
  EXPECT_TRUE(Matches(Recorder::Get().Log(keep), Seq({{"a", WM_CANCELMODE},
                                                      {"a", WM_NCACTIVATE},
                                                      {"a", WM_ACTIVATE, WA_INACTIVE},
                                                      {"a", WM_ACTIVATEAPP},
                                                      {"a", WM_KILLFOCUS}})));
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

LRESULT CbtHook(int code, WPARAM wParam, LPARAM lParam);
// The hook is a plain function and cannot capture anything, so what it records and its own handle
// are globals.
std::vector<std::pair<int, HWND>> g_cbt;
HHOOK g_hook;

LRESULT CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  // lParam points to a MOUSEHOOKSTRUCT for this code; other codes give it another meaning, so it
  // is read only here.
  if (code == HCBT_CLICKSKIPPED)
    g_cbt.push_back({code, reinterpret_cast<MOUSEHOOKSTRUCT *>(lParam)->hwnd});
  // Passed on in each case, so the hook only watches and blocks nothing.
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(DesktopTest, ClickOnADisabledWindowIsEatenAndTrainingHooksHearOfIt) {
  HWND a = Make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 200, 200);
  qv::testing::PumpUntilIdle();
  EnableWindow(a, FALSE);
  g_cbt.clear();
  // A hook on this thread alone, which needs no module handle.
  g_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  Recorder::Get().Clear();
  qv::testing::ClickAt(a, {50, 50});
  // Removed before the checks, since a failed ASSERT leaves the test early.
  UnhookWindowsHookEx(g_hook);
  auto log = Recorder::Get().Log({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_NCLBUTTONDOWN});
  EXPECT_TRUE(log.empty());
  // A click is a press and a release, but the hook hears of the eaten click once.
  ASSERT_EQ(g_cbt.size(), 1u);
  EXPECT_EQ(g_cbt[0].second, a);
}

TEST_F(DesktopTest, WithTheDesktopsTextTranslateMessageMakesNoCharacters) {
  HWND a = Make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  // Keys go to the window with the focus, which is the one whose messages are logged.
  SetFocus(a);
  qv::testing::PumpUntilIdle();
  // Both passes expect exactly one character. In the first TranslateMessage makes it from the key;
  // in the second it comes from InjectChar, and a translated one besides it would make two.
  for (bool desktop : {false, true}) {
    qv::win::SetDesktopText(desktop);
    Recorder::Get().Clear();
    qv::testing::PressKey('Q');
    if (desktop) {
      qv::win::InjectChar(u'q');
      qv::testing::PumpUntilIdle();
    }
    auto chars = Recorder::Get().Log({WM_CHAR});
    ASSERT_EQ(chars.size(), 1u) << desktop;
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(u'q'));
  }
}

// The desktop's character typed with Alt held is a system character (a menu mnemonic), with
// Ctrl and Alt (AltGr) an ordinary one.
TEST_F(DesktopTest, TheDesktopsCharacterWithAltIsASystemCharacter) {
  HWND a = Make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  SetFocus(a);
  qv::testing::PumpUntilIdle();
  qv::win::SetDesktopText(true);
  // The held keys, in the order they are pressed, and the one message they should lead to.
  struct Case {
    std::vector<int> held;
    UINT expected;
  } cases[] = {{{}, WM_CHAR}, {{VK_MENU}, WM_SYSCHAR}, {{VK_CONTROL, VK_MENU}, WM_CHAR}};
  for (const Case &c : cases) {
    Recorder::Get().Clear();
    for (int vk : c.held) qv::win::InjectKey(vk, true);
    qv::win::InjectKey('F', true);
    // Injected between key down and key up, while the modifiers are still held, because they
    // decide which message it becomes.
    qv::win::InjectChar(u'f');
    qv::win::InjectKey('F', false);
    // Released in reverse order, so Ctrl, the first one pressed, is the last one up. No key stays
    // down for the next case.
    for (auto vk = c.held.rbegin(); vk != c.held.rend(); ++vk) qv::win::InjectKey(*vk, false);
    qv::testing::PumpUntilIdle();
    // Both kinds are collected, so a character of the wrong kind, or one of each, is seen as well.
    auto chars = Recorder::Get().Log({WM_CHAR, WM_SYSCHAR});
    // The number of held keys, 0, 1 or 2, tells in a failure which case it was.
    ASSERT_EQ(chars.size(), 1u) << c.held.size();
    EXPECT_EQ(chars[0].msg, c.expected) << c.held.size();
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(u'f'));
  }
  qv::win::SetDesktopText(false);
}

}  // namespace
