/*
 * Checks window geometry with exact numbers: rectangles, frame parts, monitors, regions, show
 * states and the messages sent along the way. Each test builds its windows with Make, calls the
 * API or injects mouse and keyboard events, and compares the result with literal coordinates.
 * Recorder logs messages per window and lets a test watch or answer them through handlers.
 * Injected input takes effect when PumpUntilIdle runs, so a whole gesture is queued before the
 * pump. Monitors, the presenter and the cursor clip are state outside the windows, and several
 * tests put it back themselves.
 */
#include "platform/gdi/objects.h"
#include "platform/gdi/region.h"
#include "platform/win/presenter.h"
#include "test_util.h"

using namespace wintest;
using qv::testing::PumpUntilIdle;
using qv::win::MouseEvent;

namespace {

class Geometry : public WinTest {};

// The filter given to Recorder::Log. A message type outside this set does not show up in the
// compared sequences, so it must be added here before a test can expect it.
const std::set<UINT> kPos = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE,         WM_SIZE,
                             WM_NCCALCSIZE,        WM_GETMINMAXINFO,    WM_CHILDACTIVATE};

// One SetWindowPos call on a child that starts at (10, 10) with size 100 x 50, and what it must
// cause. Zeros stand in for coordinates that the row's flags tell the call to ignore.
struct SwpCase {
  const char *name;
  bool visible;
  int x, y, cx, cy;
  UINT flags;
  // The exact order, counting only the child's own messages.
  std::vector<UINT> messages;
  UINT changedFlags;  // flags seen in WM_WINDOWPOSCHANGED (0: not sent)
};

// The messages follow from what really changes. "move" goes from (10, 10) to (20, 30) at the same
// size, so it gets WM_MOVE but no WM_SIZE, and its flags gain SWP_NOCLIENTSIZE. "same rectangle"
// stops after WM_WINDOWPOSCHANGING. "frame changed" recalculates the client area, finds it
// unchanged and sends neither WM_MOVE nor WM_SIZE.
TEST_F(Geometry, SetWindowPosFlagCombinations) {
  // Keeps z-order and activation out of a row. "activating a child" leaves out SWP_NOACTIVATE, and
  // that is what brings in WM_CHILDACTIVATE.
  const UINT NZNA = SWP_NOZORDER | SWP_NOACTIVATE;
  const std::vector<SwpCase> cases = {
      {"move",
       true,
       20,
       30,
       0,
       0,
       SWP_NOSIZE | NZNA,
       {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE},
       SWP_NOSIZE | NZNA | SWP_NOCLIENTSIZE},
      {"0x214 move and size",
       true,
       20,
       30,
       120,
       60,
       0x214,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE},
       0x214},
      {"size only",
       true,
       10,
       10,
       120,
       60,
       SWP_NOMOVE | NZNA,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE},
       SWP_NOMOVE | NZNA | SWP_NOCLIENTMOVE},
      {"same rectangle", true, 10, 10, 100, 50, NZNA, {WM_WINDOWPOSCHANGING}, 0},
      {"19 at the top already", true, 0, 0, 0, 0, 19, {WM_WINDOWPOSCHANGING}, 0},
      {"frame changed",
       true,
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | NZNA | SWP_FRAMECHANGED,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED},
       SWP_NOMOVE | SWP_NOSIZE | NZNA | SWP_FRAMECHANGED | SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE},
      {"no changing message",
       true,
       20,
       30,
       0,
       0,
       SWP_NOSIZE | NZNA | SWP_NOSENDCHANGING,
       {WM_WINDOWPOSCHANGED, WM_MOVE},
       SWP_NOSIZE | NZNA | SWP_NOSENDCHANGING | SWP_NOCLIENTSIZE},
      {"show",
       false,
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | NZNA | SWP_SHOWWINDOW,
       {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED},
       SWP_NOMOVE | SWP_NOSIZE | NZNA | SWP_SHOWWINDOW | SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE},
      {"hide",
       true,
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | NZNA | SWP_HIDEWINDOW,
       {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED},
       SWP_NOMOVE | SWP_NOSIZE | NZNA | SWP_HIDEWINDOW | SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE},
      {"activating a child",
       true,
       20,
       30,
       0,
       0,
       SWP_NOSIZE | SWP_NOZORDER,
       {WM_WINDOWPOSCHANGING, WM_CHILDACTIVATE, WM_WINDOWPOSCHANGED, WM_MOVE},
       SWP_NOSIZE | SWP_NOZORDER | SWP_NOCLIENTSIZE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder &r = Recorder::Get();
    HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400);
    // The starting rectangle must stay equal to the one in the "same rectangle" row, or that row
    // would become a real change.
    HWND w = Make("W", WS_CHILD | (c.visible ? WS_VISIBLE : 0), 10, 10, 100, 50, p);
    UINT changed = 0;
    // The handler only watches. Returning false leaves WM_WINDOWPOSCHANGED to the default
    // handling, which in Win32 is what sends WM_MOVE and WM_SIZE.
    r.handlers[w] = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT *) {
      // The WINDOWPOS belongs to the sender and is good only during the message, so the flags are
      // copied out.
      if (m == WM_WINDOWPOSCHANGED) changed = reinterpret_cast<WINDOWPOS *>(l)->flags;
      return false;
    };
    // Drops the messages of creating the windows, so the log holds just those of the call below.
    r.Clear();
    // A null second argument is HWND_TOP. The child is the only one in its parent, so a row that
    // lets the z-order through finds it at the top already.
    ASSERT_TRUE(SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, c.flags));
    std::vector<UINT> got;
    for (auto &e : r.Log(kPos))
      if (e.window == "W") got.push_back(e.msg);
    EXPECT_EQ(got, c.messages);
    EXPECT_EQ(changed, c.changedFlags) << std::hex << changed;
    // Destroying the parent takes the child with it, while the local that the handler refers to is
    // still in scope.
    DestroyWindow(p);
  }
}

// A request below the minimum is raised before the client area is worked out, so WM_GETMINMAXINFO
// comes ahead of WM_NCCALCSIZE. The 50 x 10 asked for becomes 136 x 39. The frame takes 8 + 8
// across and 31 + 8 down, which leaves the 120 x 0 client that WM_SIZE reports.
TEST_F(Geometry, ResizingAFramedTopLevelAsksForLimits) {
  Recorder &r = Recorder::Get();
  HWND f = Make("F", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  r.Clear();
  SetWindowPos(f, nullptr, 0, 0, 50, 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(Matches(r.Log(kPos), Seq({{"F", WM_WINDOWPOSCHANGING},
                                        {"F", WM_GETMINMAXINFO},
                                        {"F", WM_NCCALCSIZE, TRUE},
                                        {"F", WM_WINDOWPOSCHANGED},
                                        {"F", WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 0)}})));
  RECT wr;
  GetWindowRect(f, &wr);
  EXPECT_EQ(wr.right - wr.left, 136);  // SM_CXMINTRACK
  EXPECT_EQ(wr.bottom - wr.top, 39);
}

// First the frame sizes by style without a window, then the same sizes seen on a real one, then
// the coordinate conversions that rest on them.
TEST_F(Geometry, FrameMetricsAndClientArea) {
  struct Case {
    DWORD style, ex;
    BOOL menu;
    // The window rectangle around a client of (0, 0, 100, 50). In the second row the client edge
    // adds 2 on each side and the menu 20 at the top: -8 - 2 = -10 on the left, -31 - 20 - 2 = -53
    // at the top and 58 + 2 = 60 at the bottom.
    RECT expect;
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, FALSE, {-8, -31, 108, 58}},
      {WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE, TRUE, {-10, -53, 110, 60}},
      {WS_POPUP | WS_BORDER, 0, FALSE, {-1, -1, 101, 51}},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, FALSE, {-3, -26, 103, 53}},
      {WS_CHILD, 0, FALSE, {0, 0, 100, 50}},
  };
  for (auto &c : cases) {
    RECT r{0, 0, 100, 50};
    AdjustWindowRectEx(&r, c.style, c.menu, c.ex);
    EXPECT_TRUE(EqualRect(&r, &c.expect)) << std::hex << c.style << " " << std::dec << r.left << ","
                                          << r.top << "," << r.right << "," << r.bottom;
  }
  HWND f = Make("F", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  RECT cr;
  GetClientRect(f, &cr);
  // 300 less two 8-pixel sides; the height below is 200 - 31 - 8 = 161.
  EXPECT_EQ(cr.right, 284);
  EXPECT_EQ(cr.bottom, 161);
  POINT p{0, 0};
  ClientToScreen(f, &p);
  // The client origin on the screen: 100 + 8 across and 100 + 31 down.
  EXPECT_EQ(p.x, 108);
  EXPECT_EQ(p.y, 131);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 10, 20, 30, 30, f);
  POINT q{1, 2};
  MapWindowPoints(c, f, &q, 1);
  // The child sits at (10, 20) in the client area, so its point (1, 2) is (11, 22) there.
  EXPECT_EQ(q.x, 11);
  EXPECT_EQ(q.y, 22);
  // The point still holds the frame's client origin in screen coordinates, so seen from the child
  // it lies 10 to the left.
  ScreenToClient(c, &p);
  EXPECT_EQ(p.x, -10);
}

// Walks the frame of a 400 x 300 window: client, caption, four edges, four corners, the caption
// buttons and a point just outside.
TEST_F(Geometry, HitTestCodesOfTheSystemFrame) {
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
  PumpUntilIdle();
  RECT w;
  GetWindowRect(f, &w);
  struct Case {
    // Screen coordinates, as WM_NCHITTEST takes them, built from the window rectangle.
    int x, y;
    LRESULT hit;
  } cases[] = {
      {w.left + 200, w.top + 150, HTCLIENT},   {w.left + 200, w.top + 20, HTCAPTION},
      {w.left + 2, w.top + 150, HTLEFT},       {w.right - 2, w.top + 150, HTRIGHT},
      {w.left + 200, w.top + 2, HTTOP},        {w.left + 200, w.bottom - 2, HTBOTTOM},
      {w.left + 2, w.top + 2, HTTOPLEFT},      {w.right - 2, w.bottom - 2, HTBOTTOMRIGHT},
      {w.right - 2, w.top + 2, HTTOPRIGHT},    {w.left + 2, w.bottom - 2, HTBOTTOMLEFT},
      {w.right - 20, w.top + 20, HTCLOSE},     {w.right - 50, w.top + 20, HTMAXBUTTON},
      {w.right - 90, w.top + 20, HTMINBUTTON}, {w.left + 15, w.top + 20, HTSYSMENU},
      {w.left - 5, w.top + 20, HTNOWHERE},
  };
  for (auto &c : cases)
    EXPECT_EQ(SendMessageW(f, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit)
        << c.x - w.left << "," << c.y - w.top;
  // With a caption but no sizing frame, the edge answers HTBORDER where the window above gives
  // HTLEFT, since there is nothing to drag.
  HWND d = Make("D", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 100, 200, 100);
  GetWindowRect(d, &w);
  EXPECT_EQ(SendMessageW(d, WM_NCHITTEST, 0, MAKELPARAM(w.left + 1, w.top + 50)), HTBORDER);
}

// Goes normal, maximised, minimised, maximised, normal, and checks that the normal rectangle
// survives the whole trip. The order matters: the first restore returns to maximised only because
// the window was maximised when it was minimised.
TEST_F(Geometry, MinimiseMaximiseRestoreAndPlacement) {
  Recorder &r = Recorder::Get();
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  PumpUntilIdle();
  std::vector<WPARAM> sizes;
  // Collects the WM_SIZE kinds from here on, so one comparison near the end covers all four state
  // changes.
  r.handlers[f] = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT *) {
    if (m == WM_SIZE) sizes.push_back(w);
    return false;
  };
  ShowWindow(f, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(f));
  RECT wr;
  GetWindowRect(f, &wr);
  RECT maxR{-8, -8, 1928, 1048};  // the work area with the sizing frame outside it
  EXPECT_TRUE(EqualRect(&wr, &maxR))
      << wr.left << "," << wr.top << "," << wr.right << "," << wr.bottom;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(f, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // The placement keeps the rectangle from before maximising: position (100, 100) plus size 300 x
  // 200 gives right 400 and bottom 300.
  RECT normal{100, 100, 400, 300};
  EXPECT_TRUE(EqualRect(&wp.rcNormalPosition, &normal));

  ShowWindow(f, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(f));
  EXPECT_FALSE(IsZoomed(f));
  GetWindowRect(f, &wr);
  // A minimised window is parked far off the screen rather than hidden.
  EXPECT_EQ(wr.left, -32000);
  GetWindowPlacement(f, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  // This flag records that the next restore leads to maximised, not to normal.
  EXPECT_TRUE(wp.flags & WPF_RESTORETOMAXIMIZED);
  ShowWindow(f, SW_RESTORE);  // back to maximised, as it was before
  EXPECT_TRUE(IsZoomed(f));
  ShowWindow(f, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(f));
  GetWindowRect(f, &wr);
  EXPECT_TRUE(EqualRect(&wr, &normal));
  EXPECT_EQ(sizes,
            (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_MAXIMIZED, SIZE_RESTORED}));

  // SetWindowPlacement restores a saved state.
  wp.showCmd = SW_SHOWNORMAL;
  // The placement was last read while the window was minimised from maximised, so its flags still
  // hold WPF_RESTORETOMAXIMIZED. They are cleared to ask for a plain normal window.
  wp.flags = 0;
  SetRect(&wp.rcNormalPosition, 50, 60, 250, 260);
  SetWindowPlacement(f, &wp);
  GetWindowRect(f, &wr);
  RECT want{50, 60, 250, 260};
  EXPECT_TRUE(EqualRect(&wr, &want));
  EXPECT_FALSE(ShowWindow(f, SW_HIDE) == FALSE);  // it was visible
  EXPECT_FALSE(IsWindowVisible(f));
}

// WindowFromPoint looks past hidden and disabled children to the parent. ChildWindowFromPointEx
// counts both unless a CWP_SKIP flag leaves them out, so the same two points give different
// answers.
TEST_F(Geometry, WindowFromPointSkipsHiddenAndPassesDisabledChildren) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND hidden = Make("H", WS_CHILD, 0, 0, 50, 50, p);
  HWND dis = Make("D", WS_CHILD | WS_VISIBLE | WS_DISABLED, 60, 0, 50, 50, p);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 0, 100, 50, 50, p);
  EXPECT_EQ(WindowFromPoint({10, 10}), p);
  // The disabled child covers x from 60 to 109, so the point is over it and the parent still
  // answers.
  EXPECT_EQ(WindowFromPoint({70, 10}), p);
  EXPECT_EQ(WindowFromPoint({10, 110}), c);
  EXPECT_EQ(ChildWindowFromPointEx(p, {10, 10}, CWP_ALL), hidden);
  EXPECT_EQ(ChildWindowFromPointEx(p, {10, 10}, CWP_SKIPINVISIBLE), p);
  EXPECT_EQ(ChildWindowFromPointEx(p, {70, 10}, CWP_SKIPDISABLED), p);
  EXPECT_EQ(ChildWindowFromPointEx(p, {70, 10}, CWP_ALL), dis);
  // Outside the parent's 200-pixel width the answer is null, not the parent.
  EXPECT_EQ(ChildWindowFromPointEx(p, {300, 10}, CWP_ALL), nullptr);
}

// Two monitors side by side, at 96 and 144 DPI. Covers finding a monitor by point, rectangle and
// window, then a DPI change under a living window.
TEST_F(Geometry, MonitorsWorkAreasAndDpi) {
  qv::win::MonitorConfig mons[] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
                                   {{1920, 0, 3840, 1440}, {1920, 0, 3840, 1400}, 144}};
  qv::win::SetMonitors(mons, 2);
  // Needed for the real DPI to show. At the end of the test the same window reports 96 once the
  // process is made unaware.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  HMONITOR m1 = MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONULL);
  HMONITOR m2 = MonitorFromPoint({2000, 10}, MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(m1 && m2 && m1 != m2);
  EXPECT_EQ(MonitorFromPoint({-50, 10}, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromPoint({-50, 10}, MONITOR_DEFAULTTONEAREST), m1);
  // 120 pixels of its width lie on the first monitor and 580 on the second, and the larger share
  // wins.
  RECT mostly2{1800, 0, 2500, 100};
  EXPECT_EQ(MonitorFromRect(&mostly2, MONITOR_DEFAULTTONULL), m2);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(m2, &mi));
  EXPECT_EQ(mi.rcWork.bottom, 1400);
  // No MONITORINFOF_PRIMARY: the monitor with its origin at (0, 0) is the primary.
  EXPECT_EQ(mi.dwFlags, 0u);
  int count = 0;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR, HDC, LPRECT, LPARAM lp) {
        // The callback is a plain function pointer and so cannot capture; the counter's address
        // travels in the LPARAM.
        ++*reinterpret_cast<int *>(lp);
        // TRUE goes on to the next monitor; FALSE would end the enumeration at one.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, 2);
  HWND w = Make("W", WS_POPUP, 2000, 100, 200, 100);
  EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), m2);
  EXPECT_EQ(GetDpiForWindow(w), 144u);
  // The monitor's DPI changes: the window hears of it with a suggested rectangle.
  Recorder &r = Recorder::Get();
  RECT suggested{};
  r.handlers[w] = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT *) {
    // The rectangle is copied because the pointer is good only during the message.
    if (m == WM_DPICHANGED) suggested = *reinterpret_cast<RECT *>(l);
    return false;
  };
  mons[1].dpi = 192;
  qv::win::SetMonitors(mons, 2);
  EXPECT_EQ(GetDpiForWindow(w), 192u);
  // The width scales with the DPI: 200 * 192 / 144 = 266.7, rounded to 267.
  EXPECT_EQ(suggested.right - suggested.left, 267);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
  EXPECT_EQ(GetDpiForWindow(w), 96u);
}

// Each window created with CW_USEDEFAULT takes the next cascade position, 26 pixels further right
// and down. Creation order is therefore part of the test: one more defaulted window in between
// would shift all that follow.
TEST_F(Geometry, DefaultRectsCascadeOverThePrimaryWorkArea) {
  struct Setup {
    std::vector<qv::win::MonitorConfig> monitors;  // the first is the primary
    SIZE size;                                     // three quarters of the primary's work area
    // The tighter direction decides. In the first setup the height leaves 560 - 420 = 140, which
    // holds 5 steps of 26; in the second it leaves 860 - 645 = 215, which holds 8.
    int steps;  // cascade steps that fit before the cascade returns to the corner
  } setups[] = {
      {{{{0, 0, 800, 600}, {0, 0, 800, 560}, 96}}, {600, 420}, 5},
      // Task bar at the top; a second monitor to the left of the primary.
      {{{{0, 0, 1600, 900}, {0, 40, 1600, 900}, 96},
        {{-1920, 0, 0, 1080}, {-1920, 0, 0, 1040}, 96}},
       {1200, 645},
       8},
  };
  for (const Setup &s : setups) {
    qv::win::SetMonitors(s.monitors.data(), static_cast<int>(s.monitors.size()));
    const RECT &work = s.monitors[0].work;
    // Offsets count from the work area's corner, not the monitor's, so in the second setup they
    // start below the task bar at y = 40.
    auto expectAt = [&](HWND h, int offset, SIZE size, int step) {
      RECT r;
      GetWindowRect(h, &r);
      EXPECT_EQ(RectText(r), RectText({work.left + offset, work.top + offset,
                                       work.left + offset + size.cx, work.top + offset + size.cy}))
          << "window " << step << " on a " << work.right - work.left << "-wide work area";
    };
    for (int k = 1; k <= s.steps + 2; ++k) {
      HWND h = CreateWindowExW(0, TestClass(), nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                               CW_USEDEFAULT, 0, nullptr, nullptr, nullptr, nullptr);
      ASSERT_TRUE(h);
      // With 5 steps the sixth window has step 0, the corner itself, and the seventh step 1.
      int step = k <= s.steps ? k : k - s.steps - 1;  // back to the corner, then on again
      expectAt(h, 26 * step, s.size, k);
    }
    // A given size keeps its size at the next cascade position; a given position keeps its
    // place with the default size.
    HWND sized = CreateWindowExW(0, TestClass(), nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                                 300, 200, nullptr, nullptr, nullptr, nullptr);
    // The loop ended on step 1, so this window gets step 2, which is 2 * 26 = 52.
    expectAt(sized, 52, {300, 200}, 0);
    HWND placed = CreateWindowExW(0, TestClass(), nullptr, WS_OVERLAPPEDWINDOW, 5, 7, CW_USEDEFAULT,
                                  0, nullptr, nullptr, nullptr, nullptr);
    RECT r;
    GetWindowRect(placed, &r);
    EXPECT_EQ(RectText(r), RectText({5, 7, 5 + s.size.cx, 7 + s.size.cy}));
    // The next setup expects its first window at step 1 again, so the cascade must not carry over.
    qv::testing::ResetWindowSystem();
  }
  // A popup has no default: CW_USEDEFAULT is the origin and an empty size.
  HWND popup = CreateWindowExW(0, TestClass(), nullptr, WS_POPUP, CW_USEDEFAULT, 0, CW_USEDEFAULT,
                               0, nullptr, nullptr, nullptr, nullptr);
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(RectText(r), RectText({0, 0, 0, 0}));
}

// Drags an edge or corner of the frame with the mouse and checks the resulting rectangle, the
// messages in order and that capture is given up at the end.
TEST_F(Geometry, ModalSizeLoopFromInjectedMouse) {
  struct Case {
    const char *name;
    int x, y;  // press point relative to the window rectangle (negative: from the far edge)
    WPARAM edge;
    // The frame part WM_NCLBUTTONDOWN must name; the edge above is the same place in WMSZ_ terms.
    WPARAM hit;
    RECT expect;  // window rectangle after dragging by (+40, +30)
  } cases[] = {
      {"right", -3, 100, WMSZ_RIGHT, HTRIGHT, {100, 100, 440, 300}},
      {"bottom", 150, -3, WMSZ_BOTTOM, HTBOTTOM, {100, 100, 400, 330}},
      {"top left", 3, 3, WMSZ_TOPLEFT, HTTOPLEFT, {140, 130, 400, 300}},
      {"bottom left", 3, -3, WMSZ_BOTTOMLEFT, HTBOTTOMLEFT, {140, 100, 400, 330}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder &r = Recorder::Get();
    HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    PumpUntilIdle();
    std::vector<WPARAM> edges;
    r.handlers[f] = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT *) {
      if (m == WM_SIZING) edges.push_back(w);
      return false;
    };
    r.Clear();
    // 400 and 300 are the window's right and bottom edges, so x = -3 presses at 397 and x = 3 at
    // 103.
    POINT at{c.x < 0 ? 400 + c.x : 100 + c.x, c.y < 0 ? 300 + c.y : 100 + c.y};
    // The whole gesture is queued before the pump. The press starts a modal loop inside
    // PumpUntilIdle, and that loop takes the moves and the release from the queue.
    qv::win::InjectMouse(MouseEvent::LeftDown, at);
    qv::win::InjectMouse(MouseEvent::Move, {at.x + 20, at.y + 15});
    qv::win::InjectMouse(MouseEvent::Move, {at.x + 40, at.y + 30});
    qv::win::InjectMouse(MouseEvent::LeftUp, {at.x + 40, at.y + 30});
    PumpUntilIdle();
    EXPECT_EQ(edges, std::vector<WPARAM>{c.edge});  // the two moves merged in the queue
    RECT wr;
    GetWindowRect(f, &wr);
    // Only the dragged edges move. For "bottom left" the left goes from 100 to 140 and the bottom
    // from 300 to 330, while the top and right stay.
    EXPECT_TRUE(EqualRect(&wr, &c.expect))
        << wr.left << "," << wr.top << "," << wr.right << "," << wr.bottom;
    auto log = r.Log({WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_SIZING,
                      WM_CAPTURECHANGED, WM_EXITSIZEMOVE});
    // The press names the frame part; the command is SC_SIZE plus the WMSZ_ edge.
    EXPECT_TRUE(Matches(log, Seq({{"F", WM_NCLBUTTONDOWN, c.hit, MAKELPARAM(at.x, at.y)},
                                  {"F", WM_SYSCOMMAND, SC_SIZE + c.edge, MAKELPARAM(at.x, at.y)},
                                  {"F", WM_ENTERSIZEMOVE},
                                  {"F", WM_SIZING, c.edge},
                                  {"F", WM_CAPTURECHANGED, 0, 0},
                                  {"F", WM_EXITSIZEMOVE}})));
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(f);
  }
}

// The desktop moves and sizes the window itself (a Wayland compositor): the loop follows the
// sizes it proposes instead of the mouse, through WM_SIZING held within the tracking sizes.
class DesktopSizing : public qv::win::IPresenter {
 public:
  void WindowCreated(HWND) override {}
  void WindowShown(HWND, bool) override {}
  void WindowMoved(HWND, const RECT &) override {}
  void WindowDestroyed(HWND) override {}
  void SurfaceUpdated(HWND, const RECT &) override {}
  void TextChanged(HWND) override {}
  // Notes the hit code, then either refuses or takes over. When it takes over, it reports the
  // first proposed size, or the end if there is none, before it returns.
  bool StartSystemSizeMove(HWND hwnd, LRESULT hit) override {
    // Recorded before the refusal check, because the refusing test also expects to see that it was
    // asked.
    hits.push_back(hit);
    if (!take) return false;
    if (proposals.empty())
      qv::win::SystemSizeMoveEnded(hwnd);
    else
      qv::win::SystemSizeMoveResize(hwnd, proposals[0]);
    return true;
  }
  // False makes StartSystemSizeMove refuse, which leaves the window system to its own mouse loop.
  bool take = true;
  std::vector<SIZE> proposals;  // the first at the start, each next after a WM_SIZING
  std::vector<LRESULT> hits;
};

// Plays the desktop's part: the first size comes from StartSystemSizeMove, and the handler answers
// each WM_SIZING with the next size or with the end of the operation.
TEST_F(Geometry, DesktopDrivenSizeLoopFollowsTheProposedSizes) {
  struct Case {
    const char *name;
    WPARAM command;
    LRESULT hit;
    std::vector<SIZE> proposals;
    // The edge opposite the dragged one stays. In "left" the right edge is 400, so a width of 340
    // puts the left at 60 and the proposed height of 999 is ignored. In "bottom right" 20 x 20 is
    // first raised to the 150 x 100 minimum, giving (100, 100, 250, 200).
    std::vector<RECT> sizing;  // the rectangles WM_SIZING carries
    RECT expect;
  } cases[] = {
      // Below the tracking minimum (150 x 100), then larger: the top left corner stays.
      {"bottom right",
       SC_SIZE + WMSZ_BOTTOMRIGHT,
       HTBOTTOMRIGHT,
       {{20, 20}, {360, 260}},
       {{100, 100, 250, 200}, {100, 100, 460, 360}},
       {100, 100, 460, 360}},
      // The left edge moves; the height is not the dragged edge's and stays.
      {"left",
       SC_SIZE + WMSZ_LEFT,
       HTLEFT,
       {{340, 999}},
       {{60, 100, 400, 300}},
       {60, 100, 400, 300}},
      {"top left",
       SC_SIZE + WMSZ_TOPLEFT,
       HTTOPLEFT,
       {{250, 150}},
       {{150, 150, 400, 300}},
       {150, 150, 400, 300}},
      // The same size again is no change; a move sizes nothing.
      {"unchanged", SC_SIZE + WMSZ_RIGHT, HTRIGHT, {{300, 200}}, {}, {100, 100, 400, 300}},
      {"move", SC_MOVE, HTCAPTION, {{500, 500}}, {}, {100, 100, 400, 300}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder &r = Recorder::Get();
    HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    PumpUntilIdle();
    DesktopSizing desktop;
    desktop.proposals = c.proposals;
    std::vector<RECT> sizing;
    // Starts at the second proposal, since the presenter hands out the first.
    size_t next = 1;
    r.handlers[f] = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT *res) {
      if (m == WM_GETMINMAXINFO) {
        // Sets the minimum that the "bottom right" row runs into. Returning true makes this the
        // final answer.
        reinterpret_cast<MINMAXINFO *>(l)->ptMinTrackSize = {150, 100};
        *res = 0;
        return true;
      }
      if (m == WM_SIZING) {
        sizing.push_back(*reinterpret_cast<RECT *>(l));
        // The last WM_SIZING has to end the operation: the SendMessageW that started the loop
        // returns only when the loop is over.
        if (next < desktop.proposals.size())
          qv::win::SystemSizeMoveResize(h, desktop.proposals[next++]);
        else
          qv::win::SystemSizeMoveEnded(h);
      }
      return false;
    };
    // These rows expect no WM_SIZING, so the handler above would never get to end the loop. This
    // one replaces it and ends the loop on WM_ENTERSIZEMOVE.
    if (c.sizing.empty() && !c.proposals.empty()) {
      // Nothing to size: the desktop ends the operation after its one proposal.
      r.handlers[f] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT *) {
        if (m == WM_ENTERSIZEMOVE) qv::win::SystemSizeMoveEnded(h);
        return false;
      };
    }
    qv::win::SetPresenter(&desktop);
    r.Clear();
    // Every row sends the same point, so the hit code the desktop is given comes from the command
    // and not from where the pointer is.
    SendMessageW(f, WM_SYSCOMMAND, c.command, MAKELPARAM(150, 105));
    // Taken out before the checks, so that the failed assertion below, which leaves the test at
    // once, cannot leave a pointer to a local presenter behind.
    qv::win::SetPresenter(nullptr);
    EXPECT_EQ(desktop.hits, std::vector<LRESULT>{c.hit});
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(sizing.size(), c.sizing.size());
    for (size_t i = 0; i < sizing.size(); ++i)
      EXPECT_EQ(RectText(sizing[i]), RectText(c.sizing[i])) << i;
    RECT wr;
    GetWindowRect(f, &wr);
    EXPECT_EQ(RectText(wr), RectText(c.expect));
    auto log = r.Log({WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_CAPTURECHANGED});
    // WM_CAPTURECHANGED is in the filter but not expected: unlike the mouse loop, this one never
    // takes capture.
    EXPECT_TRUE(Matches(log, Seq({{"F", WM_ENTERSIZEMOVE}, {"F", WM_EXITSIZEMOVE}})));
    EXPECT_EQ(GetCapture(), nullptr);  // the desktop holds the pointer, not the window system
    // Reports after the loop are ignored.
    qv::win::SystemSizeMoveResize(f, {10, 10});
    PumpUntilIdle();
    GetWindowRect(f, &wr);
    EXPECT_EQ(RectText(wr), RectText(c.expect));
    DestroyWindow(f);
  }
}

// The desktop is asked once and declines, and the same drag then runs as an ordinary mouse loop.
TEST_F(Geometry, DesktopRefusingTheSizeLoopLeavesItToTheMouse) {
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  PumpUntilIdle();
  DesktopSizing desktop;
  desktop.take = false;
  qv::win::SetPresenter(&desktop);
  // 3 pixels inside the right edge at 400. Moving by (+40, +30) widens the window to 440, and the
  // vertical part has no effect on a right-edge drag.
  qv::win::InjectMouse(MouseEvent::LeftDown, {397, 200});
  qv::win::InjectMouse(MouseEvent::Move, {437, 230});
  qv::win::InjectMouse(MouseEvent::LeftUp, {437, 230});
  PumpUntilIdle();
  qv::win::SetPresenter(nullptr);
  EXPECT_EQ(desktop.hits, std::vector<LRESULT>{HTRIGHT});
  RECT wr;
  GetWindowRect(f, &wr);
  EXPECT_EQ(RectText(wr), RectText({100, 100, 440, 300}));
  DestroyWindow(f);
}

TEST_F(Geometry, SystemCommandsMinimiseMaximiseAndClose) {
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  PumpUntilIdle();
  SendMessageW(f, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(f));
  SendMessageW(f, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(f));
  SendMessageW(f, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(f));
  // Brings the window back on the screen, so that its close button has a place that can be
  // clicked.
  SendMessageW(f, WM_SYSCOMMAND, SC_RESTORE, 0);
  // A click on the close button closes through WM_SYSCOMMAND and WM_CLOSE.
  RECT w;
  GetWindowRect(f, &w);
  qv::win::InjectMouse(MouseEvent::LeftDown, {w.right - 20, w.top + 15});
  qv::win::InjectMouse(MouseEvent::LeftUp, {w.right - 20, w.top + 15});
  PumpUntilIdle();
  // Nothing here answers WM_CLOSE, so its default handling destroys the window.
  EXPECT_FALSE(IsWindow(f));
}

}  // namespace

namespace {

// A window region limits where a window can be hit as well as its rectangle does: points of the
// child outside the region fall through to the parent.
TEST_F(Geometry, WindowRegionsShapeHitTesting) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, p);
  EXPECT_EQ(WindowFromPoint({90, 90}), c);
  // Only the top-left quarter of the child remains.
  EXPECT_EQ(SetWindowRgn(c, CreateRectRgn(0, 0, 50, 50), TRUE), 1);
  EXPECT_EQ(WindowFromPoint({90, 90}), p);
  EXPECT_EQ(WindowFromPoint({10, 10}), c);
  // GetWindowRgn copies into a region that must already exist, hence the empty one.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(c, copy), SIMPLEREGION);
  RECT box;
  GetRgnBox(copy, &box);
  EXPECT_EQ(box.right, 50);
  // The copy is the caller's to delete. The region given to SetWindowRgn is not, since in Win32
  // the system owns it after a successful call.
  DeleteObject(copy);
}

// A position outside the clip is moved to the nearest point within it. Right and bottom are
// exclusive, so x = 500 becomes 199, and y = 50 becomes 100.
TEST_F(Geometry, CursorPositionAndClipping) {
  RECT clip{100, 100, 200, 200};
  ClipCursor(&clip);
  SetCursorPos(500, 50);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 199);
  EXPECT_EQ(p.y, 100);
  // The clip holds for the whole system rather than one window, so it is lifted; the same position
  // is then reached unchanged.
  ClipCursor(nullptr);
  SetCursorPos(500, 50);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);
  PumpUntilIdle();
}

TEST_F(Geometry, OwnerThroughTheParentLong) {
  HWND a = Make("A", WS_POPUP, 0, 0, 10, 10);
  HWND b = Make("B", WS_POPUP, 0, 0, 10, 10);
  // On a popup this index sets the owner, not a parent. The 0 returned is the previous value: no
  // owner.
  EXPECT_EQ(SetWindowLongPtrW(b, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(a)), 0);
  EXPECT_EQ(GetWindow(b, GW_OWNER), a);
  EXPECT_EQ(GetWindowLongPtrW(b, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(a));
  HWND c = Make("C", WS_CHILD, 0, 0, 5, 5, a);
  // For a child window the same index reads the parent.
  EXPECT_EQ(GetWindowLongPtrW(c, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(a));
}

}  // namespace

namespace {

// Moves the window by its caption, then starts a second drag and cancels it with Escape.
TEST_F(Geometry, DraggingTheCaptionMovesTheWindow) {
  Recorder &r = Recorder::Get();
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  PumpUntilIdle();
  r.Clear();
  // The press is in the caption and the drag is (+50, +40), which takes the corner from (100, 100)
  // to (150, 140). WM_MOVE reports the client origin, 8 and 31 further in.
  qv::win::InjectMouse(MouseEvent::LeftDown, {200, 110});
  qv::win::InjectMouse(MouseEvent::Move, {250, 150});
  qv::win::InjectMouse(MouseEvent::LeftUp, {250, 150});
  PumpUntilIdle();
  RECT wr;
  GetWindowRect(f, &wr);
  RECT want{150, 140, 450, 340};
  EXPECT_TRUE(EqualRect(&wr, &want));
  EXPECT_TRUE(Matches(r.Log({WM_ENTERSIZEMOVE, WM_MOVING, WM_MOVE, WM_EXITSIZEMOVE}),
                      Seq({{"F", WM_ENTERSIZEMOVE},
                           {"F", WM_MOVING},
                           {"F", WM_MOVE, 0, MAKELPARAM(158, 171)},  // the new client origin
                           {"F", WM_EXITSIZEMOVE}})));
  // Escape puts the window back.
  qv::win::InjectMouse(MouseEvent::LeftDown, {200, 150});
  qv::win::InjectMouse(MouseEvent::Move, {300, 250});
  // Escape is queued ahead of the release, so it arrives while the loop is still running and the
  // move is undone.
  qv::win::InjectKey(VK_ESCAPE, true);
  qv::win::InjectKey(VK_ESCAPE, false);
  qv::win::InjectMouse(MouseEvent::LeftUp, {300, 250});
  PumpUntilIdle();
  GetWindowRect(f, &wr);
  EXPECT_TRUE(EqualRect(&wr, &want));
}

}  // namespace

namespace {

TEST_F(Geometry, ShowWindowCommands) {
  struct Case {
    int cmd;
    // The state right after the command. Minimised windows count as visible, and SW_SHOWMINIMIZED
    // keeps the window active where SW_MINIMIZE does not.
    bool visible, active, iconic, zoomed;
  } cases[] = {
      {SW_HIDE, false, false, false, false},
      {SW_SHOWNORMAL, true, true, false, false},
      {SW_SHOWMINIMIZED, true, true, true, false},
      {SW_SHOWMAXIMIZED, true, true, false, true},
      {SW_SHOWNOACTIVATE, true, false, false, false},
      {SW_SHOW, true, true, false, false},
      {SW_MINIMIZE, true, false, true, false},
      {SW_SHOWMINNOACTIVE, true, false, true, false},
      {SW_SHOWNA, true, false, false, false},
      {SW_RESTORE, true, true, false, false},
      {SW_SHOWDEFAULT, true, true, false, false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    // A second visible window gives the activation somewhere else to be, so the rows that must not
    // activate are tested against a real rival.
    HWND other = Make("O", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200);
    PumpUntilIdle();
    HWND h = Make("H", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200);
    EXPECT_FALSE(ShowWindow(h, c.cmd));  // it was hidden
    PumpUntilIdle();
    EXPECT_EQ(IsWindowVisible(h) != 0, c.visible);
    EXPECT_EQ(GetActiveWindow() == h, c.active);
    EXPECT_EQ(IsIconic(h) != 0, c.iconic);
    EXPECT_EQ(IsZoomed(h) != 0, c.zoomed);
    DestroyWindow(h);
    DestroyWindow(other);
  }
}

// Time and position are those of the moment the event was queued, not of when it is read.
TEST_F(Geometry, MessageTimeAndPositionComeFromTheQueue) {
  qv::testing::FakeTime time(5000);
  HWND h = Make("W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  PumpUntilIdle();
  time.Advance(250, false);
  qv::win::InjectMouse(MouseEvent::LeftDown, {30, 40});
  // The clock moves on between queuing and reading. The message must still say 5000 + 250 = 5250;
  // 5350 would mean the time was taken on reading.
  time.Advance(100, false);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, h, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(GetMessageTime(), 5250);
  EXPECT_EQ(m.time, 5250u);
  DWORD pos = GetMessagePos();
  EXPECT_EQ(GET_X_LPARAM(pos), 30);
  EXPECT_EQ(GET_Y_LPARAM(pos), 40);
  qv::win::InjectMouse(MouseEvent::LeftUp, {30, 40});
  PumpUntilIdle();
}

}  // namespace

namespace {

// Minimising an owner hides its visible popups, and restoring it shows again just the ones hidden
// that way.
TEST_F(Geometry, OwnedPopupsFollowTheirOwnerIntoTheTaskBar) {
  Recorder &r = Recorder::Get();
  HWND owner = Make("O", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
  HWND popup = Make("P", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, owner);
  HWND hidden = Make("H", WS_POPUP, 10, 10, 50, 50, owner);
  PumpUntilIdle();
  // Clears the log so that only notices caused by the minimise are counted for the popup.
  r.Clear();
  ShowWindow(owner, SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(popup));
  std::vector<WPARAM> notices;
  for (auto &e : r.Raw())
    if (e.window == "P" && e.msg == WM_SHOWWINDOW) notices.push_back(e.wParam);
  EXPECT_EQ(notices, (std::vector<WPARAM>{FALSE, FALSE}));  // the owner's notice, then ShowWindow's
  ShowWindow(owner, SW_RESTORE);
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_FALSE(IsWindowVisible(hidden));  // a popup hidden before stays hidden
}

}  // namespace
