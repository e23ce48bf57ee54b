// The application message window: boxes that worker threads ask for, shown on the GUI thread
// one at a time and answered by real input, and the waits that end without an answer.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/appmessagewin.h"
#include "config/vekapplication.h"
#include "platform/kernel/sync.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace {

using namespace std::chrono_literals;

// Has worker threads ask the application for message boxes while the test's own thread plays the
// GUI thread. Ask starts a worker that blocks in MessageBox, PumpUntil dispatches messages so that
// the box can come up on the GUI thread, and a CBT hook records the box's caption and thread and
// sets a timer on it. The timer then runs g_onBox, which answers with injected keys or clicks. The
// callback and the records are globals, so the fixture resets them and sets the hook before each
// test.
CComPtr<IVEKApplication> NewApplication() {
  ATL::CComObject<VEKApplication> *made = nullptr;
  EXPECT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
  CComPtr<IVEKApplication> app;
  made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&app.p));
  made->SetUp(nullptr);
  return app;
}

// What a box does once it is up and has painted: the box, its caption and the thread it
// runs on.
std::function<void(HWND)> g_onBox;
std::vector<std::u16string> g_captions;
std::vector<DWORD> g_boxThreads;

// The timer is killed first because SetTimer repeats until told otherwise, and a callback may pump
// messages for longer than 50 ms; a live timer would then run the callback again inside itself.
void RunOnBox(HWND box, UINT, UINT_PTR id, DWORD) {
  KillTimer(box, id);
  if (g_onBox) g_onBox(box);
}

// HCBT_ACTIVATE arrives before the activation is carried out, too early to answer a box that has
// not painted. The hook only takes notes and leaves the answer to a timer 50 ms later, which the
// box's own message loop delivers.
LRESULT WatchBoxes(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wp);
    WCHAR cls[16] = {}, caption[64] = {};
    GetClassNameW(box, cls, 16);
    // #32770 is the window class of system dialogs, message boxes included, so other windows
    // activated on this thread leave no record and get no timer.
    if (std::u16string(cls) == u"#32770") {
      GetWindowTextW(box, caption, 64);
      g_captions.push_back(caption);
      g_boxThreads.push_back(GetWindowThreadProcessId(box, nullptr));
      SetTimer(box, 1, 50, &RunOnBox);
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

void Key(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// The click goes to the middle of the button's client area. A missing button fails the test but
// returns from this helper only, so the box then stays unanswered.
void ClickButton(HWND box, int id) {
  HWND button = GetDlgItem(box, id);
  ASSERT_NE(button, nullptr);
  RECT r{};
  GetClientRect(button, &r);
  qv::testing::ClickAt(button, POINT{r.right / 2, r.bottom / 2});
}

// Runs the GUI thread's messages until done holds.
void PumpUntil(const std::function<bool()> &done) {
  // The limit is looked at only between rounds of messages, and running out of it is not reported
  // here; callers check their condition again afterwards.
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (!done() && std::chrono::steady_clock::now() < limit) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(1ms);
  }
}

// One worker's box: its answer and the application's result.
struct Ask {
  // No button has the id -5, so a result still at -5 means that the call left the caller's preset
  // alone.
  LONG result = -5, status = 0;
  HRESULT hr = E_UNEXPECTED;
  std::atomic<bool> done{false};
  std::thread thread;
  Ask(IVEKApplication *app, const char16_t *caption, UINT style) {
    thread = std::thread([this, app, caption, style] {
      hr = app->MessageBox(nullptr, u"A message from a worker.", caption, style, 0, &result, 0,
                           &status, 0);
      // Set last, after hr and result are written, so a GUI thread that sees done as true may read
      // both without joining the worker.
      done = true;
    });
  }
  ~Ask() {
    // The worker writes to this object's members, so it has to finish before they go; destroying a
    // std::thread that is still joinable would also end the program.
    if (thread.joinable()) thread.join();
  }
};

class AppMessageWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_onBox = nullptr;
    g_captions.clear();
    g_boxThreads.clear();
    // The hook covers the calling thread alone, so a box raised on a worker's thread would leave
    // no caption and get no answer.
    hook = SetWindowsHookExW(WH_CBT, &WatchBoxes, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    UnhookWindowsHookEx(hook);
    g_onBox = nullptr;
  }
  qv::testing::ScopedKernelFolders folders;
  HHOOK hook = nullptr;
};

TEST_F(AppMessageWindow, AWorkersBoxIsShownOnTheGuiThreadAndAnsweredByEnterOrAClick) {
  CComPtr<IVEKApplication> app = NewApplication();
  std::string shot = "not taken";
  g_onBox = [&](HWND box) {
    // The picture is taken before the key, because Enter presses the default button, here OK, and
    // closes the box.
    shot = qv::testing::CompareSurfaceWithReference(
        box, std::string(QV_SOURCE_DIR) + "/config/tests/data/workerbox.png", "workerbox");
    Key(VK_RETURN);
  };
  {
    Ask ask(app, u"Worker", MB_OKCANCEL | MB_ICONINFORMATION);
    PumpUntil([&] { return ask.done.load(); });
    ASSERT_TRUE(ask.done);
    EXPECT_EQ(ask.hr, S_OK);
    EXPECT_EQ(ask.result, IDOK);
  }
  EXPECT_EQ(shot, "");
  g_onBox = [](HWND box) { ClickButton(box, IDCANCEL); };
  {
    Ask ask(app, u"Worker", MB_OKCANCEL | MB_ICONINFORMATION);
    PumpUntil([&] { return ask.done.load(); });
    ASSERT_TRUE(ask.done);
    EXPECT_EQ(ask.result, IDCANCEL);
  }
  EXPECT_EQ(g_boxThreads, std::vector<DWORD>(2, GetCurrentThreadId()));
}

TEST_F(AppMessageWindow, OverlappingWorkersAreAnsweredOneAtATimeInOrder) {
  CComPtr<IVEKApplication> app = NewApplication();
  std::unique_ptr<Ask> second;
  std::vector<bool> secondDoneAtBox;
  g_onBox = [&](HWND box) {
    WCHAR caption[64] = {};
    GetWindowTextW(box, caption, 64);
    if (std::u16string(caption) == u"First") {
      // The second worker asks while the first box is open; it waits its turn.
      second = std::make_unique<Ask>(app, u"Second", MB_YESNO);
      // Twenty rounds of 5 ms, each followed by pumping, give the second request about 100 ms in
      // which it could be served while the first box is still up.
      for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(5ms);
        qv::testing::PumpUntilIdle();
      }
      secondDoneAtBox.push_back(second->done);
      ClickButton(box, IDYES);
    } else {
      ClickButton(box, IDNO);
    }
  };
  Ask first(app, u"First", MB_YESNO);
  // The callback creates second only once the first box is up, so the pointer is tested before it
  // is followed.
  PumpUntil([&] { return first.done && second && second->done; });
  ASSERT_TRUE(first.done);
  ASSERT_TRUE(second && second->done);
  EXPECT_EQ(g_captions, (std::vector<std::u16string>{u"First", u"Second"}));
  EXPECT_EQ(secondDoneAtBox, std::vector<bool>{false});
  EXPECT_EQ(first.result, IDYES);
  EXPECT_EQ(second->result, IDNO);
}

TEST_F(AppMessageWindow, TheWaitEndsWithThePresetWhenTheApplicationGoes) {
  CComPtr<IVEKApplication> app = NewApplication();
  Ask ask(app, u"Never shown", MB_OK);
  // The request is posted; the GUI thread does not take it before the application goes.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ask.done);
  // Ask was given a raw pointer, so this drops the one reference the test holds. The join below
  // then needs no pumping, as the wait must end by itself.
  app.Release();
  ask.thread.join();
  EXPECT_TRUE(ask.done);
  EXPECT_TRUE(FAILED(ask.hr));
  EXPECT_EQ(ask.result, -5);
  EXPECT_TRUE(g_captions.empty());
  // Its message, handled later, shows nothing.
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(g_captions.empty());
}

TEST_F(AppMessageWindow, AGuiThreadRequestOrOneNotTakenInTimeDoesNotWaitForItself) {
  CComPtr<IVEKApplication> app = NewApplication();
  ZEL::AppMessageWin window(app, 100ms);
  g_onBox = [](HWND) { Key(VK_RETURN); };
  LONG result = -5;
  // The caller is the very thread that shows boxes, so waiting for it to take a posted request
  // would only run into the 100 ms limit; IDOK shows that the box was run from within the call.
  EXPECT_EQ(
      window.PostAndWait(nullptr, u"Here", u"On the GUI thread", MB_OK, 0, &result, 0, nullptr, 0),
      S_OK);
  EXPECT_EQ(result, IDOK);
  // A GUI thread that does not take the request in time: the preset stays.
  result = -5;
  HRESULT hr = S_OK;
  std::thread worker([&] {
    hr = window.PostAndWait(nullptr, u"Late", u"Late", MB_OK, 0, &result, 0, nullptr, 0);
  });
  // Joining keeps the GUI thread from pumping, so the request runs out of its 100 ms. The pumping
  // further down then handles what was posted, and no second caption may turn up.
  worker.join();
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT));
  EXPECT_EQ(result, -5);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(g_captions, std::vector<std::u16string>{u"On the GUI thread"});
}

}  // namespace
