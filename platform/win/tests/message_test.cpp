/*
 * Checks the Win32 message queue as one thread and several threads see it: retrieval order and
 * filters, sends between threads, timers, waits and character translation. Work enters through
 * posted messages, injected keys or SetTimer, and the outcome is read from the retrieved MSG or
 * from the Recorder singleton, which also holds per-window handlers. Tests with a running worker
 * spin on an atomic until it has published its window or flag, and join it before reading the
 * final state. Timer tests declare a FakeTime before arming anything, so periods elapse through
 * Advance and not through waiting.
 */
#include <atomic>
#include <thread>

#include "platform/kernel/handle.h"
#include "platform/kernel/sync.h"
#include "test_util.h"

using namespace wintest;
using qv::testing::FakeTime;
using qv::testing::PumpUntilIdle;

namespace {

class Messages : public WinTest {};

TEST_F(Messages, RetrievalFollowsWindowsPriorities) {
  FakeTime time;
  HWND h = Make("W", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  // Drains what creating and showing the window queued, so that the list below holds just what
  // this test adds.
  PumpUntilIdle();
  SetFocus(h);
  SetTimer(h, 1, 10, nullptr);
  // Passes the 10 ms period, so the timer is due before the paint, the key and the posts exist.
  // Everything is made ready in roughly the reverse of the expected order, which shows that
  // priority and not arrival decides.
  time.Advance(20, false);
  InvalidateRect(h, nullptr, FALSE);
  qv::win::InjectKey('A', true);
  PostMessageW(h, WM_USER + 1, 0, 0);
  PostMessageW(h, WM_USER + 2, 0, 0);
  std::vector<UINT> order;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    DispatchMessageW(&m);
    // A window that stays invalid yields WM_PAINT again and again, so the loop gives up after 11
    // messages instead of hanging.
    if (order.size() > 10) break;
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
  // Releases the key so that later tests do not start with A held down.
  qv::win::InjectKey('A', false);
  PumpUntilIdle();
}

TEST_F(Messages, PeekFiltersAndQuit) {
  HWND a = Make("A", WS_POPUP, 0, 0, 10, 10);
  HWND b = Make("B", WS_POPUP, 0, 0, 10, 10);
  PostMessageW(a, WM_USER + 1, 1, 0);
  PostMessageW(b, WM_USER + 2, 2, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 3, 0);
  MSG m;
  // Window filter, then message range, then thread messages only.
  ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE));
  // PM_NOREMOVE left this message in the queue; the second GetMessageW below retrieves it again.
  EXPECT_EQ(m.message, WM_USER + 2u);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  // A window of -1 selects thread messages only. The one posted was just removed, so this fails
  // although messages for a and b are still queued.
  EXPECT_FALSE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
  PostQuitMessage(7);
  // WM_QUIT comes after the posted messages.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 2u);
  // GetMessageW returns 0 for WM_QUIT, with the exit code in wParam. The peek that follows shows
  // that the quit is reported once.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // Bad arguments.
  EXPECT_EQ(GetMessageW(&m, reinterpret_cast<HWND>(0x4444), 0, 0), -1);
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x4444), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // A destroyed window's posted messages go with it.
  PostMessageW(a, WM_USER, 0, 0);
  DestroyWindow(a);
  // Filters by range and not by window, so a message that outlived its window would still be
  // found.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
}

// The main thread sends 4 to the worker, whose procedure sends WM_USER + 11 back before it
// answers. The main thread's handler returns 4 * 10 and the worker adds 1, giving 41. If a thread
// blocked in SendMessageW did not serve incoming sends, each would wait for the other forever.
TEST_F(Messages, CrossThreadSendDispatchesIncomingSendsWhileWaiting) {
  Recorder &r = Recorder::Get();
  HWND mine = Make("Main", WS_POPUP, 0, 0, 10, 10);
  std::atomic<HWND> theirs{nullptr};
  std::atomic<bool> stop{false};
  // Starts at -1 so that a procedure that did not run differs from one that saw InSendMessage
  // return false.
  std::atomic<int> inSend{-1};
  std::thread worker([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"QvWorker";
    // A window procedure is a plain function pointer, so this lambda cannot capture inSend and
    // gets its address from the window's user data.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_USER + 10) {
        auto *flag = reinterpret_cast<std::atomic<int> *>(GetWindowLongPtrW(h, GWLP_USERDATA));
        flag->store(InSendMessage() ? 1 : 0);
        // Calls back into the waiting thread before answering.
        LRESULT back = SendMessageW(reinterpret_cast<HWND>(l), WM_USER + 11, w, 0);
        return back + 1;
      }
      return DefWindowProcW(h, m, w, l);
    };
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, u"QvWorker", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Must come before the handle is published: the main thread sends as soon as it sees the
    // handle, and the procedure dereferences this pointer.
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&inSend));
    theirs = h;
    MSG m;
    while (!stop) {
      // Setting stop does not wake the queue, so the 20 ms timeout bounds how long the loop takes
      // to notice it.
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0)
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    // A window can be destroyed only by the thread that created it.
    DestroyWindow(h);
  });
  while (!theirs) std::this_thread::yield();
  r.Clear();
  r.handlers[mine] = [](HWND, UINT m, WPARAM w, LPARAM, LRESULT *res) {
    if (m != WM_USER + 11) return false;
    *res = static_cast<LRESULT>(w) * 10;
    return true;
  };
  EXPECT_EQ(GetWindowThreadProcessId(theirs, nullptr) == GetCurrentThreadId(), false);
  LRESULT res = SendMessageW(theirs, WM_USER + 10, 4, reinterpret_cast<LPARAM>(mine));
  EXPECT_EQ(res, 41);
  EXPECT_EQ(inSend.load(), 1);
  EXPECT_TRUE(Matches(r.Log(), Seq({{"Main", WM_USER + 11, 4, 0}})));
  EXPECT_FALSE(InSendMessage());
  DWORD_PTR out = 0;
  EXPECT_TRUE(SendMessageTimeoutW(theirs, WM_USER + 10, 2, reinterpret_cast<LPARAM>(mine), SMTO_NORMAL, 5000, &out));
  EXPECT_EQ(out, 21u);
  stop = true;
  worker.join();
  EXPECT_FALSE(IsWindow(theirs));
}

TEST_F(Messages, SendTimeoutWhenTheReceiverDoesNotPump) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> theirs{nullptr};
  std::thread worker([&] {
    HWND h = CreateWindowExW(0, TestClass(), nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    theirs = h;
    // This wait does not dispatch sent messages, so the sender's 30 ms run out while the window
    // still exists.
    WaitForSingleObject(release, INFINITE);
    // The abandoned message was withdrawn: nothing is left to handle.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    DestroyWindow(h);
  });
  while (!theirs) std::this_thread::yield();
  DWORD_PTR out = 99;
  EXPECT_EQ(SendMessageTimeoutW(theirs, WM_USER, 0, 0, SMTO_NORMAL, 30, &out), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  // Set only after the send has timed out, so the worker's pump starts once the message has been
  // given up.
  SetEvent(release);
  worker.join();
  CloseHandle(release);
}

// A timer procedure gets no user pointer, so it counts in a global that the test resets before
// arming the timer.
int g_procCalls = 0;
void CALLBACK_TimerProc(HWND, UINT msg, UINT_PTR, DWORD) {
  if (msg == WM_TIMER) ++g_procCalls;
}

TEST_F(Messages, TimersRunOnTheFakeClock) {
  FakeTime time;
  Recorder &r = Recorder::Get();
  HWND h = Make("W", WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(SetTimer(h, 5, 100, nullptr), 5u);
  EXPECT_EQ(SetTimer(h, 0, 1, nullptr), 1u);  // id 0 on a window answers TRUE; 1 ms becomes 10
  g_procCalls = 0;
  UINT_PTR thread = SetTimer(nullptr, 0, 50, CALLBACK_TimerProc);
  EXPECT_NE(thread, 0u);
  r.Clear();
  time.Advance(9);
  EXPECT_TRUE(r.Log({WM_TIMER}).empty());
  time.Advance(1);
  ASSERT_EQ(r.Log({WM_TIMER}).size(), 1u);
  EXPECT_EQ(r.Raw().back().wParam, 0u);
  KillTimer(h, 0);
  r.Clear();
  time.Advance(89);  // at 99 ms: the thread timer only
  EXPECT_TRUE(r.Log({WM_TIMER}).empty());
  EXPECT_EQ(g_procCalls, 1);
  // At 100 ms the first window timer falls due. The thread timer is due again too, but it calls
  // its procedure and adds nothing to the window's log.
  time.Advance(1);
  ASSERT_EQ(r.Log({WM_TIMER}).size(), 1u);
  EXPECT_EQ(r.Raw().back().wParam, 5u);
  // A long stall gives one WM_TIMER, not one per period.
  r.Clear();
  time.Advance(1000);
  EXPECT_EQ(r.Log({WM_TIMER}).size(), 1u);
  EXPECT_TRUE(KillTimer(h, 5));
  EXPECT_FALSE(KillTimer(h, 5));
  EXPECT_TRUE(KillTimer(nullptr, thread));
  r.Clear();
  time.Advance(1000);
  EXPECT_TRUE(r.Log({WM_TIMER}).empty());
  // Destroying the window kills its timers.
  SetTimer(h, 9, 10, nullptr);
  DestroyWindow(h);
  time.Advance(100);
}

TEST_F(Messages, GetMessageWakesWhenFakeTimeReachesATimer) {
  FakeTime time;
  std::atomic<bool> ready{false};
  std::atomic<UINT> got{0};
  std::thread worker([&] {
    SetTimer(nullptr, 0, 500, nullptr);
    // Set after SetTimer, because advancing the clock first would leave the timer 500 ms away and
    // the join below waiting for it.
    ready = true;
    MSG m;
    GetMessageW(&m, nullptr, 0, 0);
    got = m.message;
  });
  while (!ready) std::this_thread::yield();
  time.clock().Advance(500);
  worker.join();
  EXPECT_EQ(got.load(), WM_TIMER);
}

TEST_F(Messages, MsgWaitReturnsForObjectsAndForInput) {
  // Auto-reset and initially signalled: the first wait consumes the signal, so the second one
  // times out at once.
  HANDLE ev = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  // Input is reported as the index after the last handle, here 1 for a single handle.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  CloseHandle(ev);
}

TEST_F(Messages, TranslateMessageMakesCharacters) {
  Recorder &r = Recorder::Get();
  HWND h = Make("W", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  PumpUntilIdle();
  ASSERT_EQ(GetFocus(), h);
  std::vector<WPARAM> chars;
  r.handlers[h] = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT *) {
    // Characters fit in 16 bits, so bit 16 is free to mark those that came as WM_SYSCHAR.
    if (m == WM_CHAR || m == WM_SYSCHAR) chars.push_back(w | (m == WM_SYSCHAR ? 0x10000 : 0));
    return false;
  };
  qv::testing::PressKey('Q');
  qv::win::InjectKey(VK_SHIFT, true);
  qv::testing::PressKey('Q');
  qv::testing::PressKey('1');
  qv::win::InjectKey(VK_SHIFT, false);
  qv::win::InjectKey(VK_CONTROL, true);
  qv::testing::PressKey('C');
  qv::win::InjectKey(VK_CONTROL, false);
  qv::win::InjectKey(VK_MENU, true);
  qv::testing::PressKey('F');
  qv::win::InjectKey(VK_MENU, false);
  qv::testing::PressKey(VK_RETURN);
  PumpUntilIdle();
  // Ctrl+C arrives as control code 3, and Alt+F as a system character. The modifier keys add no
  // entries of their own.
  EXPECT_EQ(chars, (std::vector<WPARAM>{u'q', u'Q', u'!', 3, 0x10000 | u'f', u'\r'}));
}

}  // namespace

namespace {

TEST_F(Messages, WindowsOfAnEndedThreadAreGone) {
  HWND h = nullptr;
  // The thread ends without destroying its window, so the cleanup has to come from the thread's
  // end.
  std::thread([&] {
    h = CreateWindowExW(0, TestClass(), nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }).join();
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
  // No top-level window may remain, so this also relies on earlier tests having removed theirs.
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), nullptr);
}

}  // namespace
