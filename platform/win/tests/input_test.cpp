/*
 * Feeds synthetic mouse, keyboard and activation changes to small test windows and checks which
 * window messages come out, in what order and with what parameters. Windows made with Make carry a
 * short name, and the shared Recorder logs their messages under it. A function stored in
 * Recorder's handlers map sees a window's messages first: returning true supplies the result,
 * returning false only observes. The usual order is create, pump until idle, clear the log,
 * inject, pump again, then compare a filtered log, so that creation traffic stays out of the
 * comparison.
 */
#include "test_util.h"

using namespace wintest;
using qv::testing::FakeTime;
using qv::testing::MouseAt;
using qv::testing::PumpUntilIdle;
using qv::win::MouseEvent;

namespace {

class Input : public WinTest {};

// WM_NCHITTEST and WM_SETCURSOR also accompany mouse input, but are left out so the exact
// sequences below list only activation, button, move and capture traffic.
const std::set<UINT> kMouse = {WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                               WM_MOUSEMOVE, WM_CAPTURECHANGED, WM_NCLBUTTONDOWN};

TEST_F(Input, ClicksDoubleClicksAndCapture) {
  FakeTime time;
  Recorder &r = Recorder::Get();
  // These popups have no border, so client and screen points differ only by the window origin:
  // {10, 10} in A is screen (110, 110).
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  HWND b = Make("B", WS_POPUP | WS_VISIBLE, 400, 100, 200, 200);
  PumpUntilIdle();
  r.Clear();
  // Two clicks within the double-click time on a CS_DBLCLKS class.
  MouseAt(MouseEvent::LeftDown, a, {10, 10});
  MouseAt(MouseEvent::LeftUp, a, {10, 10});
  time.Advance(100);
  // One pixel to the right still counts as the same spot for a double-click, yet it is a new
  // position, so another WM_MOUSEMOVE is expected before the press.
  MouseAt(MouseEvent::LeftDown, a, {11, 10});
  MouseAt(MouseEvent::LeftUp, a, {11, 10});
  PumpUntilIdle();
  const auto top = reinterpret_cast<WPARAM>(a);
  // WM_MOUSEACTIVATE packs the hit-test code in the low word and the triggering mouse message in
  // the high word; its wParam is the top-level window.
  const LPARAM press = MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN);
  // The second press brings no WM_MOUSEACTIVATE because A is active by then, and WM_LBUTTONDBLCLK
  // takes the place of the second WM_LBUTTONDOWN.
  EXPECT_TRUE(Matches(r.Log(kMouse), Seq({{"A", WM_MOUSEMOVE, 0, MAKELPARAM(10, 10)},
                                          {"A", WM_MOUSEACTIVATE, top, press},
                                          {"A", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)},
                                          {"A", WM_LBUTTONUP, 0, MAKELPARAM(10, 10)},
                                          {"A", WM_MOUSEMOVE, 0, MAKELPARAM(11, 10)},
                                          {"A", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(11, 10)},
                                          {"A", WM_LBUTTONUP, 0, MAKELPARAM(11, 10)}})));
  EXPECT_EQ(GetActiveWindow(), a);
  // Too slow: two single clicks.
  r.Clear();
  // Without this gap the next press, at the same point as the last one, could pair with it as a
  // double-click.
  time.Advance(1000);
  // Unlike MouseAt, ClickAt is not followed by a pump here: the log is read straight after it.
  qv::testing::ClickAt(a, {11, 10});
  // One millisecond past the limit is the smallest gap that must give two single clicks.
  time.Advance(GetDoubleClickTime() + 1);
  qv::testing::ClickAt(a, {11, 10});
  EXPECT_TRUE(Matches(r.Log({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
                      Seq({{"A", WM_LBUTTONDOWN}, {"A", WM_LBUTTONDOWN}})));

  // With capture, the move and the release over B still go to A, in A's coordinates.
  r.Clear();
  LPARAM upAt = 0;
  // Returning false lets normal processing continue. ReleaseCapture runs inside the button-up
  // message, which is why WM_CAPTURECHANGED comes last in the expected sequence.
  r.handlers[a] = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT *) {
    if (m == WM_LBUTTONDOWN) SetCapture(h);
    if (m == WM_LBUTTONUP) {
      upAt = l;
      ReleaseCapture();
    }
    return false;
  };
  time.Advance(1000);
  MouseAt(MouseEvent::LeftDown, a, {20, 20});
  // {5, 5} in B is screen (405, 105). Less A's origin (100, 100) that is (305, 5), beyond A's
  // width of 200, so only capture can bring it to A.
  MouseAt(MouseEvent::Move, b, {5, 5});
  MouseAt(MouseEvent::LeftUp, b, {5, 5});
  PumpUntilIdle();
  // A is active already: no WM_MOUSEACTIVATE this time.
  EXPECT_TRUE(Matches(r.Log(kMouse), Seq({{"A", WM_MOUSEMOVE, 0, MAKELPARAM(20, 20)},
                                          {"A", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20)},
                                          {"A", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(305, 5)},
                                          {"A", WM_LBUTTONUP, 0, MAKELPARAM(305, 5)},
                                          {"A", WM_CAPTURECHANGED, 0, 0}})));
  EXPECT_EQ(GET_X_LPARAM(upAt), 305);  // 400 + 5 - 100
  EXPECT_EQ(GET_Y_LPARAM(upAt), 5);
  EXPECT_EQ(GetCapture(), nullptr);
}

// A child answering HTTRANSPARENT, also as the unsigned 32-bit value a handler returning an
// unsigned hit code gives, lets the press through to the window beneath, with that window's
// own hit code; an HTERROR answer as unsigned is an error too.
TEST_F(Input, APressGoesThroughAWindowThatAnswersTransparentInAnyWidth) {
  struct Case {
    const char *what;
    // Where LRESULT is 64 bits wide, the second answer is 4294967295 and not -1; it equals
    // HTTRANSPARENT only when its low 32 bits are read as signed.
    LRESULT answer;
  } cases[] = {{"signed", HTTRANSPARENT}, {"unsigned 32-bit", LRESULT(0xFFFFFFFFu)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Recorder &r = Recorder::Get();
    HWND f = Make("F", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
    // Band covers the top 40 rows of F, so the press at {150, 20} hits Band first.
    HWND band = Make("Band", WS_CHILD | WS_VISIBLE, 0, 0, 300, 40, f);
    r.handlers[band] = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT *res) {
      if (m != WM_NCHITTEST) return false;
      *res = c.answer;
      return true;
    };
    // Answering HTCAPTION for every point turns the press into WM_NCLBUTTONDOWN, which shows that
    // F was asked for its own hit code.
    r.handlers[f] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT *res) {
      if (m != WM_NCHITTEST) return false;
      *res = HTCAPTION;
      return true;
    };
    PumpUntilIdle();
    r.Clear();
    MouseAt(MouseEvent::LeftDown, band, {150, 20});
    MouseAt(MouseEvent::LeftUp, band, {150, 20});
    PumpUntilIdle();
    const auto downs = r.Log({WM_NCLBUTTONDOWN, WM_LBUTTONDOWN});
    ASSERT_FALSE(downs.empty());
    EXPECT_TRUE(Matches(downs, Seq({{"F", WM_NCLBUTTONDOWN, HTCAPTION}})));
    // Handlers are keyed by window handle and Band's refers to this iteration's case, so both go
    // before the windows are destroyed and the next pair is made.
    r.handlers.erase(band);
    r.handlers.erase(f);
    DestroyWindow(f);
    PumpUntilIdle();
  }
}

TEST_F(Input, ActivatingASecondTopLevelWindow) {
  Recorder &r = Recorder::Get();
  // B is made first so that A, made later, ends up active and directly above it, as the two
  // assertions below require.
  HWND b = Make("B", WS_POPUP | WS_VISIBLE, 400, 100, 200, 200);
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  HWND ac = Make("AC", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, a);
  // With focus on the child, the log can show that WM_KILLFOCUS goes to the focused window and not
  // to the top-level one losing activation.
  SetFocus(ac);
  ASSERT_EQ(GetActiveWindow(), a);
  ASSERT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  r.Clear();
  // SetActiveWindow returns the previously active window and sends its messages before returning,
  // so the log needs no pump.
  EXPECT_EQ(SetActiveWindow(b), a);
  const std::set<UINT> keep = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE,
                               WM_ACTIVATEAPP, WM_KILLFOCUS, WM_SETFOCUS};
  auto W = [](HWND h) { return reinterpret_cast<WPARAM>(h); };
  auto L = [](HWND h) { return reinterpret_cast<LPARAM>(h); };
  // Each side of WM_ACTIVATE names the other; focus messages name where focus goes or was.
  EXPECT_TRUE(Matches(r.Log(keep), Seq({{"B", WM_WINDOWPOSCHANGING},
                                        {"B", WM_WINDOWPOSCHANGED},
                                        {"A", WM_NCACTIVATE, FALSE},
                                        {"A", WM_ACTIVATE, WA_INACTIVE, L(b)},
                                        {"B", WM_NCACTIVATE, TRUE},
                                        {"B", WM_ACTIVATE, WA_ACTIVE, L(a)},
                                        {"AC", WM_KILLFOCUS, W(b)},
                                        {"B", WM_SETFOCUS, W(ac)}})));
  EXPECT_EQ(GetFocus(), b);
  // The desktop's first child is the top of the Z order, so activation must also have raised B.
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), b);

  // A click on the inactive window activates it as WA_CLICKACTIVE before the button.
  r.Clear();
  qv::testing::ClickAt(ac, {5, 5});
  auto log = r.Log({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN, WM_SETFOCUS, WM_KILLFOCUS});
  const LPARAM press = MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN);
  // Focus ends on A itself, not on the clicked child: default activation handling focuses the
  // top-level window, and a click alone does not move focus to AC.
  EXPECT_TRUE(Matches(log, Seq({{"AC", WM_MOUSEACTIVATE, W(a), press},
                                {"A", WM_MOUSEACTIVATE, W(a), press},  // a child asks its parent
                                {"B", WM_ACTIVATE, WA_INACTIVE, L(a)},
                                {"A", WM_ACTIVATE, WA_CLICKACTIVE, L(b)},
                                {"B", WM_KILLFOCUS, W(a)},
                                {"A", WM_SETFOCUS, W(b)},
                                {"AC", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)}})));
  // An answer of MA_NOACTIVATE leaves activation alone.
  r.handlers[b] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT *res) {
    if (m != WM_MOUSEACTIVATE) return false;
    *res = MA_NOACTIVATE;
    return true;
  };
  qv::testing::ClickAt(b, {5, 5});
  EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(Input, KeyboardMessagesCarryWindowsBits) {
  Recorder &r = Recorder::Get();
  HWND h = Make("W", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  PumpUntilIdle();
  std::vector<std::pair<UINT, LPARAM>> keys;
  // Collects message and lParam pairs in arrival order; the checks below index into that list.
  r.handlers[h] = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT *) {
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) {
      keys.push_back({m, l});
      // All keys are injected before the pump, so A is already up by now. GetKeyState must still
      // report it down, because it follows the messages this thread has taken from its queue.
      if (w == 'A' && m == WM_KEYDOWN) {
        EXPECT_LT(GetKeyState('A'), 0);
      }
    }
    return false;
  };
  qv::win::InjectKey('A', true);
  qv::win::InjectKey('A', true);  // auto-repeat
  qv::win::InjectKey('A', false);
  qv::win::InjectKey(VK_DELETE, true);
  qv::win::InjectKey(VK_DELETE, false);
  qv::win::InjectKey(VK_MENU, true);
  qv::win::InjectKey(VK_MENU, false);
  // The asynchronous state follows injection, not the queue, so it is read before pumping. Reading
  // clears the low "pressed since" bit, hence 0 from the second call.
  EXPECT_EQ(GetAsyncKeyState('A') & 0x8001, 0x0001);  // up now, pressed since last asked
  EXPECT_EQ(GetAsyncKeyState('A'), 0);
  PumpUntilIdle();
  // Three messages for A, two for Delete and two for Alt. This must hold before the list is
  // indexed.
  ASSERT_EQ(keys.size(), 7u);
  // The low word is the repeat count and the next byte the scan code, 0x1E for A. Bit 30 means the
  // key was already down and bit 31 that it is being released, giving 0x401E0001 for the repeat
  // and 0xC01E0001 for the release.
  EXPECT_EQ(keys[0], (std::pair<UINT, LPARAM>{WM_KEYDOWN, 0x001E0001}));
  EXPECT_EQ(keys[1], (std::pair<UINT, LPARAM>{WM_KEYDOWN, 0x401E0001}));
  EXPECT_EQ(keys[2], (std::pair<UINT, LPARAM>{WM_KEYUP, static_cast<LPARAM>(0xC01E0001u)}));
  EXPECT_EQ(keys[3], (std::pair<UINT, LPARAM>{WM_KEYDOWN, 0x01530001}));  // extended
  // Bit 29 says Alt is held. It is set on Alt's own press, 0x20380001, and clear on its release,
  // 0xC0380001.
  EXPECT_EQ(keys[5], (std::pair<UINT, LPARAM>{WM_SYSKEYDOWN, 0x20380001}));
  EXPECT_EQ(keys[6], (std::pair<UINT, LPARAM>{WM_SYSKEYUP, static_cast<LPARAM>(0xC0380001u)}));
  EXPECT_GE(GetKeyState('A'), 0);
  BYTE state[256];
  GetKeyboardState(state);
  EXPECT_EQ(state['A'] & 0x80, 0);
}

TEST_F(Input, FocusEnableAndDisabledWindows) {
  Recorder &r = Recorder::Get();
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p);
  PumpUntilIdle();
  // SetFocus returns the previous focus owner, here P, which got focus when it was activated.
  EXPECT_EQ(SetFocus(c), p);
  r.Clear();
  // EnableWindow returns whether the window was disabled before the call, so FALSE here and TRUE
  // when C is enabled again below.
  EXPECT_FALSE(EnableWindow(c, FALSE));  // it was enabled
  EXPECT_TRUE(
      Matches(r.Log({WM_CANCELMODE, WM_KILLFOCUS, WM_ENABLE}),
              Seq({{"C", WM_CANCELMODE}, {"C", WM_KILLFOCUS, 0}, {"C", WM_ENABLE, FALSE}})));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SetFocus(c), nullptr);  // a disabled window takes no focus
  // Focus was already null, so the null return above would not tell refusal from success; this
  // check does.
  EXPECT_EQ(GetFocus(), nullptr);
  // Clicks on a disabled child reach its parent.
  r.Clear();
  qv::testing::ClickAt(c, {5, 5});
  EXPECT_TRUE(Matches(r.Log({WM_LBUTTONDOWN}), Seq({{"P", WM_LBUTTONDOWN}})));
  EXPECT_TRUE(EnableWindow(c, TRUE));
  // A disabled top-level window gets WM_SETCURSOR with HTERROR and no button message.
  EnableWindow(p, FALSE);
  r.Clear();
  // {100, 100} lies outside the 50 by 50 child, so P itself is hit.
  qv::testing::ClickAt(p, {100, 100});
  EXPECT_TRUE(r.Log({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
  bool sawError = false;
  r.handlers[p] = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT *) {
    // LOWORD is unsigned, so HTERROR (-2) arrives as 65534; the cast to short restores the sign.
    if (m == WM_SETCURSOR && static_cast<short>(LOWORD(l)) == HTERROR) sawError = true;
    return false;
  };
  qv::testing::ClickAt(p, {100, 100});
  EXPECT_TRUE(sawError);
}

TEST_F(Input, MouseLeaveWheelAndNonClientMessages) {
  Recorder &r = Recorder::Get();
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 300, 200);
  PumpUntilIdle();
  MouseAt(MouseEvent::Move, a, {10, 10});
  PumpUntilIdle();
  // The cursor must already be over A when tracking is requested, otherwise the leave message
  // would come at once; hence the move and pump above.
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, a, 0};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  r.Clear();
  MouseAt(MouseEvent::Move, a, {20, 20});
  PumpUntilIdle();
  EXPECT_TRUE(r.Log({WM_MOUSELEAVE}).empty());
  // With no window given the point is in screen coordinates, and (1000, 900) is outside both
  // windows. Coming back to A does not renew tracking.
  MouseAt(MouseEvent::Move, nullptr, {1000, 900});
  MouseAt(MouseEvent::Move, a, {30, 30});
  PumpUntilIdle();
  EXPECT_TRUE(Matches(r.Log({WM_MOUSELEAVE}), Seq({{"A", WM_MOUSELEAVE}})));  // once: tracking ends

  // The wheel goes to the window under the cursor with screen coordinates.
  r.Clear();
  LPARAM wheelAt = 0;
  WPARAM wheelW = 0;
  r.handlers[f] = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT *) {
    if (m == WM_MOUSEWHEEL) {
      wheelAt = l;
      wheelW = w;
    }
    return false;
  };
  // Screen point (400, 400) lies inside F, which spans 300 to 600 across and 300 to 500 down. The
  // delta of -120 is one notch towards the user.
  MouseAt(MouseEvent::Wheel, nullptr, {400, 400}, -120);
  PumpUntilIdle();
  EXPECT_TRUE(Matches(r.Log({WM_MOUSEWHEEL}), Seq({{"F", WM_MOUSEWHEEL}})));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheelW), -120);
  EXPECT_EQ(GET_X_LPARAM(wheelAt), 400);

  // A press on the caption arrives as WM_NCLBUTTONDOWN with HTCAPTION.
  WPARAM ncHit = 0;
  r.handlers[f] = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT *) {
    if (m == WM_NCLBUTTONDOWN) ncHit = w;
    return false;
  };
  RECT wr;
  GetWindowRect(f, &wr);
  // InjectMouse is given screen points; 15 pixels below the top edge falls in the caption.
  qv::win::InjectMouse(MouseEvent::LeftDown, {wr.left + 100, wr.top + 15});
  qv::win::InjectMouse(MouseEvent::LeftUp, {wr.left + 100, wr.top + 15});
  PumpUntilIdle();
  EXPECT_EQ(ncHit, static_cast<WPARAM>(HTCAPTION));
}

}  // namespace

#include <atomic>
#include <thread>

namespace {

TEST_F(Input, ForegroundMovesBetweenThreadsWithoutWaiting) {
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  PumpUntilIdle();
  ASSERT_EQ(GetForegroundWindow(), a);
  // The worker publishes its window and its own active window through these, since GetActiveWindow
  // reports only on the calling thread.
  std::atomic<HWND> theirs{nullptr};
  std::atomic<HWND> activeThere{nullptr};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    HWND h = CreateWindowExW(0, TestClass(), nullptr, WS_POPUP, 200, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // SW_SHOWNA shows the window without activating it, so A is still foreground when the switch
    // is requested.
    ShowWindow(h, SW_SHOWNA);
    // Stored only after the window is shown, so the wait below covers both creation and showing.
    theirs = h;
    MSG m;
    while (!stop) {
      // The 10 ms timeout lets the loop notice stop, and refresh activeThere, even when no input
      // arrives.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      activeThere = GetActiveWindow();
    }
    // A window can be destroyed only by the thread that created it.
    DestroyWindow(h);
  });
  while (!theirs) std::this_thread::yield();
  // The foreground window changes at once, while the worker becomes active only when it next
  // processes its messages; hence the immediate check here and the spin on activeThere after it.
  EXPECT_TRUE(SetForegroundWindow(theirs));
  EXPECT_EQ(GetForegroundWindow(), theirs.load());
  while (activeThere.load() != theirs.load()) std::this_thread::yield();
  PumpUntilIdle();  // this thread hands its activation back
  EXPECT_EQ(GetActiveWindow(), nullptr);
  stop = true;
  // The worker refers to locals of this test, so it must finish before they go out of scope.
  worker.join();
}

}  // namespace
