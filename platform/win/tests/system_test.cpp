// System metrics, colours and parameters; themes and composition; hooks; accelerators.
#include <vector>

#include "platform/gdi/gdi.h"
#include "test_util.h"

using namespace wintest;

namespace {

class SystemTest : public WinTest {
 protected:
  void TearDown() override {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
    qv::win::ResetMonitors();
    qv::win::ResetSystemParameters();
    WinTest::TearDown();
  }
};

TEST_F(SystemTest, MetricsAt96And144Dpi) {
  struct Case {
    int index;
    int at96;
    int at144;
  } cases[] = {
      {SM_CXVSCROLL, 17, 26},    {SM_CYHSCROLL, 17, 26},   {SM_CYCAPTION, 23, 34},
      {SM_CXBORDER, 1, 1},       {SM_CYDLGFRAME, 3, 5},    {SM_CYFRAME, 4, 6},
      {SM_CXPADDEDBORDER, 4, 6}, {SM_CXEDGE, 2, 3},        {SM_CXSIZE, 36, 54},
      {SM_CYMENU, 20, 30},       {SM_CXMENUCHECK, 15, 23}, {SM_CXSMICON, 16, 24},
      {SM_CXICON, 32, 48},       {SM_CYSMCAPTION, 23, 34}, {SM_CXMINTRACK, 136, 204},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetSystemMetrics(c.index), c.at96) << c.index;
    EXPECT_EQ(GetSystemMetricsForDpi(c.index, 96), c.at96) << c.index;
    EXPECT_EQ(GetSystemMetricsForDpi(c.index, 144), c.at144) << c.index;
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  EXPECT_EQ(GetSystemMetricsForDpi(SM_CYCAPTION, 0), 0);
  // The part of the frame the window system draws agrees with the metrics.
  RECT r{0, 0, 100, 100};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(-r.left, GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER));
  EXPECT_EQ(-r.top, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) +
                        GetSystemMetrics(SM_CXPADDEDBORDER));

  // A DPI-aware process on a 144-DPI primary monitor.
  qv::win::MonitorConfig m[] = {{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 144},
                                {{2880, 0, 4800, 1080}, {2880, 0, 4800, 1040}, 96}};
  qv::win::SetMonitors(m, 2);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  for (const Case &c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.at144) << c.index;
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2880);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 4800);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  NONCLIENTMETRICSW nc{};
  nc.cbSize = sizeof nc;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &nc, 0));
  EXPECT_EQ(nc.iCaptionHeight, 33);
  EXPECT_EQ(nc.lfMenuFont.lfHeight, -18);
  ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, 0, &nc, 0, 96));
  EXPECT_EQ(nc.iCaptionHeight, 22);
  EXPECT_EQ(nc.iScrollWidth, 17);
  EXPECT_EQ(nc.iMenuHeight, 19);
  EXPECT_EQ(nc.iPaddedBorderWidth, 4);
  EXPECT_EQ(nc.lfMessageFont.lfHeight, -12);
  EXPECT_EQ(std::u16string(nc.lfCaptionFont.lfFaceName), u"Segoe UI");
  nc.cbSize = 100;
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &nc, 0));
}

// The metrics follow a change of the non-client sizes at once, at every DPI, and go back with
// the defaults.
TEST_F(SystemTest, MetricsFollowNonClientChanges) {
  NONCLIENTMETRICSW nc{};
  nc.cbSize = sizeof nc;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &nc, 0));
  nc.iScrollWidth = 30;
  nc.iCaptionHeight = 40;
  nc.iMenuHeight = 24;
  nc.iPaddedBorderWidth = 8;
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, 0, &nc, 0));
  struct Case {
    int index;
    int at96;
    int at144;
  } changed[] = {{SM_CXVSCROLL, 30, 45},      {SM_CYHSCROLL, 30, 45}, {SM_CYCAPTION, 41, 61},
                 {SM_CYMENU, 25, 37},         {SM_CYSIZE, 40, 60},    {SM_CXPADDEDBORDER, 8, 12},
                 {SM_CXMENUCHECK, 15, 23}};
  for (const Case &c : changed) {
    EXPECT_EQ(GetSystemMetrics(c.index), c.at96) << c.index;
    EXPECT_EQ(GetSystemMetricsForDpi(c.index, 144), c.at144) << c.index;
  }
  qv::win::ResetSystemParameters();
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  EXPECT_EQ(GetSystemMetricsForDpi(SM_CYCAPTION, 144), 34);
}

TEST_F(SystemTest, ColoursParametersAndBroadcasts) {
  struct Case {
    int index;
    COLORREF color;
  } cases[] = {{COLOR_BTNFACE, RGB(240, 240, 240)},      {COLOR_BTNTEXT, RGB(0, 0, 0)},
               {COLOR_BTNSHADOW, RGB(160, 160, 160)},    {COLOR_3DHILIGHT, RGB(255, 255, 255)},
               {COLOR_GRAYTEXT, RGB(109, 109, 109)},     {COLOR_WINDOW, RGB(255, 255, 255)},
               {COLOR_HIGHLIGHT, RGB(0, 120, 215)},      {COLOR_INFOBK, RGB(255, 255, 225)},
               {COLOR_APPWORKSPACE, RGB(171, 171, 171)}, {COLOR_WINDOWFRAME, RGB(100, 100, 100)}};
  for (const Case &c : cases) {
    EXPECT_EQ(GetSysColor(c.index), c.color) << c.index;
    LOGBRUSH lb{};
    GetObjectW(GetSysColorBrush(c.index), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, c.color) << c.index;
  }
  EXPECT_EQ(GetSysColorBrush(99), nullptr);
  Make("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  Recorder::Get().Clear();
  INT idx = COLOR_BTNFACE;
  COLORREF red = RGB(255, 0, 0);
  ASSERT_TRUE(SetSysColors(1, &idx, &red));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), red);
  EXPECT_EQ(qv::gdi::SysColor(COLOR_BTNFACE), red);  // drawing follows
  LOGBRUSH lb{};
  GetObjectW(GetSysColorBrush(COLOR_BTNFACE), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, red);
  auto log = Recorder::Get().Log({WM_SYSCOLORCHANGE, WM_SETTINGCHANGE, WM_THEMECHANGED});
  EXPECT_TRUE(Matches(log, Seq({{"top", WM_SYSCOLORCHANGE, 0, 0}})));

  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 1040);
  UINT v = 0;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &v, 0);
  EXPECT_EQ(v, 3u);
  SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &v, 0);
  EXPECT_EQ(v, 1u);
  SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &v, 0);
  EXPECT_EQ(v, 31u);
  SystemParametersInfoW(SPI_GETMENUSHOWDELAY, 0, &v, 0);
  EXPECT_EQ(v, 400u);
  BOOL b = FALSE;
  SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &b, 0);
  EXPECT_TRUE(b);
  SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &b, 0);
  EXPECT_TRUE(b);
  LOGFONTW lf{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Segoe UI");
  EXPECT_FALSE(SystemParametersInfoW(0x7777, 0, &v, 0));
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, nullptr, 0));

  Recorder::Get().Clear();
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 5, nullptr, SPIF_SENDCHANGE));
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &v, 0);
  EXPECT_EQ(v, 5u);
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETMENUSHOWDELAY, 100, nullptr, 0));  // silently
  qv::win::BroadcastThemeChanged();
  EXPECT_TRUE(Matches(
      Recorder::Get().Log({WM_SETTINGCHANGE, WM_THEMECHANGED}),
      Seq({{"top", WM_SETTINGCHANGE, SPI_SETWHEELSCROLLLINES}, {"top", WM_THEMECHANGED, 0, 0}})));
}

TEST_F(SystemTest, NoThemeAndQuietComposition) {
  HWND w = Make("w", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  EXPECT_EQ(OpenThemeData(w, u"BUTTON"), nullptr);
  EXPECT_FALSE(IsThemeActive());
  EXPECT_FALSE(IsAppThemed());
  RECT r{0, 0, 10, 10};
  HDC dc = GetDC(w);
  EXPECT_TRUE(FAILED(DrawThemeBackground(nullptr, dc, 1, 1, &r, nullptr)));
  SIZE sz;
  EXPECT_TRUE(FAILED(GetThemePartSize(nullptr, dc, 1, 1, &r, TS_DRAW, &sz)));
  ReleaseDC(w, dc);
  LOGFONTW lf{};
  ASSERT_EQ(GetThemeSysFont(nullptr, TMT_CAPTIONFONT, &lf), S_OK);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Segoe UI");
  MARGINS m{0, 0, 1, 0};
  EXPECT_EQ(DwmExtendFrameIntoClientArea(w, &m), S_OK);
  DWORD corner = DWMWCP_ROUND, got = 0;
  EXPECT_EQ(DwmSetWindowAttribute(w, DWMWA_WINDOW_CORNER_PREFERENCE, &corner, sizeof corner), S_OK);
  EXPECT_EQ(DwmGetWindowAttribute(w, DWMWA_WINDOW_CORNER_PREFERENCE, &got, sizeof got), S_OK);
  EXPECT_EQ(got, DWMWCP_ROUND);
  LRESULT res = 5;
  EXPECT_FALSE(DwmDefWindowProc(w, WM_NCHITTEST, 0, 0, &res));
  EXPECT_EQ(DwmSetWindowAttribute(reinterpret_cast<HWND>(0x99), DWMWA_BORDER_COLOR, &corner, 4),
            E_HANDLE);
}

std::vector<std::pair<int, WPARAM>> g_cbt;
std::vector<UINT> g_calls;
std::vector<LRESULT> g_rets;
std::vector<WPARAM> g_keys;
bool g_vetoDestroy = false;

LRESULT CbtHook(int code, WPARAM wp, LPARAM lp) {
  g_cbt.push_back({code, wp});
  if (code == HCBT_DESTROYWND && g_vetoDestroy) return 1;
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(SystemTest, HooksOnTheThread) {
  g_cbt.clear();
  HHOOK cbt = SetWindowsHookExW(WH_CBT, &CbtHook, nullptr, GetCurrentThreadId());
  HWND a = Make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  HWND child = Make("child", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, a);
  SetFocus(child);
  g_vetoDestroy = true;
  EXPECT_FALSE(DestroyWindow(child));
  EXPECT_TRUE(IsWindow(child));
  g_vetoDestroy = false;
  EXPECT_TRUE(DestroyWindow(child));
  auto has = [](int code, HWND h) {
    return std::find(g_cbt.begin(), g_cbt.end(),
                     std::make_pair(code, reinterpret_cast<WPARAM>(h))) != g_cbt.end();
  };
  EXPECT_TRUE(has(HCBT_CREATEWND, a));
  EXPECT_TRUE(has(HCBT_CREATEWND, child));
  EXPECT_TRUE(has(HCBT_ACTIVATE, a));
  EXPECT_TRUE(has(HCBT_SETFOCUS, child));
  EXPECT_TRUE(has(HCBT_DESTROYWND, child));

  // A hook that refuses creation: no window, nothing for its procedure.
  HHOOK refuse = SetWindowsHookExW(
      WH_CBT,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (code == HCBT_CREATEWND) return 1;
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, 0);
  Recorder::Get().Clear();
  EXPECT_EQ(Make("refused", WS_POPUP, 0, 0, 10, 10), nullptr);
  EXPECT_TRUE(Recorder::Get().Raw().empty());
  UnhookWindowsHookEx(refuse);
  UnhookWindowsHookEx(cbt);
  EXPECT_FALSE(UnhookWindowsHookEx(cbt));

  // Sent messages pass the call hooks; posted ones pass the get-message hook; keys pass
  // the keyboard hook, which may throw them away.
  g_calls.clear();
  g_rets.clear();
  g_keys.clear();
  HHOOK cwp = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int c, WPARAM w, LPARAM l) -> LRESULT {
        auto *s = reinterpret_cast<CWPSTRUCT *>(l);
        if (s->message >= WM_USER) g_calls.push_back(s->message);
        return CallNextHookEx(nullptr, c, w, l);
      },
      nullptr, GetCurrentThreadId());
  HHOOK ret = SetWindowsHookExW(
      WH_CALLWNDPROCRET,
      [](int c, WPARAM w, LPARAM l) -> LRESULT {
        auto *s = reinterpret_cast<CWPRETSTRUCT *>(l);
        if (s->message >= WM_USER) g_rets.push_back(s->lResult);
        return CallNextHookEx(nullptr, c, w, l);
      },
      nullptr, GetCurrentThreadId());
  HHOOK get = SetWindowsHookExW(
      WH_GETMESSAGE,
      [](int c, WPARAM w, LPARAM l) -> LRESULT {
        auto *m = reinterpret_cast<MSG *>(l);
        if (m->message == WM_USER + 9 && w == PM_REMOVE)
          m->message = WM_USER + 10;  // hooks may edit
        return CallNextHookEx(nullptr, c, w, l);
      },
      nullptr, GetCurrentThreadId());
  HHOOK kbd = SetWindowsHookExW(
      WH_KEYBOARD,
      [](int c, WPARAM w, LPARAM l) -> LRESULT {
        if (c == HC_ACTION) g_keys.push_back(w);
        if (w == static_cast<WPARAM>('X')) return 1;
        return CallNextHookEx(nullptr, c, w, l);
      },
      nullptr, GetCurrentThreadId());
  Recorder::Get().handlers[a] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT *r) {
    if (m == WM_USER + 1) {
      *r = 77;
      return true;
    }
    return false;
  };
  EXPECT_EQ(SendMessageW(a, WM_USER + 1, 0, 0), 77);
  EXPECT_EQ(g_calls, std::vector<UINT>{WM_USER + 1});
  EXPECT_EQ(g_rets, std::vector<LRESULT>{77});
  PostMessageW(a, WM_USER + 9, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 10);
  SetFocus(a);
  Recorder::Get().Clear();
  qv::testing::PressKey('X');
  qv::testing::PressKey('Y');
  auto keys = Recorder::Get().Log({WM_KEYDOWN});
  EXPECT_EQ(keys.size(), 1u);  // X was thrown away
  EXPECT_EQ((std::vector<WPARAM>(g_keys.begin(), g_keys.end())),
            (std::vector<WPARAM>{'X', 'X', 'Y', 'Y'}));
  for (HHOOK h : {cwp, ret, get, kbd}) UnhookWindowsHookEx(h);
  EXPECT_EQ(SetWindowsHookExW(WH_JOURNALRECORD, &CbtHook, nullptr, 0), nullptr);
  EXPECT_EQ(SetWindowsHookExW(WH_CBT, nullptr, nullptr, 0), nullptr);
}

TEST_F(SystemTest, MouseHookSeesAndDiscardsClicks) {
  static std::vector<std::pair<WPARAM, UINT>> seen;
  static std::vector<int> skipped;
  seen.clear();
  skipped.clear();
  HHOOK mouse = SetWindowsHookExW(
      WH_MOUSE,
      [](int c, WPARAM w, LPARAM l) -> LRESULT {
        auto *mh = reinterpret_cast<MOUSEHOOKSTRUCT *>(l);
        if (c == HC_ACTION && w != WM_MOUSEMOVE) seen.push_back({w, mh->wHitTestCode});
        if (w == WM_RBUTTONDOWN) return 1;
        return CallNextHookEx(nullptr, c, w, l);
      },
      nullptr, GetCurrentThreadId());
  HHOOK cbt = SetWindowsHookExW(
      WH_CBT,
      [](int c, WPARAM w, LPARAM l) -> LRESULT {
        if (c == HCBT_CLICKSKIPPED && w != WM_MOUSEMOVE) skipped.push_back(static_cast<int>(w));
        return CallNextHookEx(nullptr, c, w, l);
      },
      nullptr, GetCurrentThreadId());
  HWND w = Make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  Recorder::Get().Clear();
  qv::testing::ClickAt(w, POINT{10, 10});
  qv::testing::MouseAt(qv::win::MouseEvent::RightDown, w, POINT{10, 10});
  qv::testing::MouseAt(qv::win::MouseEvent::RightUp, w, POINT{10, 10});
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(
      Matches(Recorder::Get().Log({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}),
              Seq({{"w", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)},
                   {"w", WM_LBUTTONUP, 0, MAKELPARAM(10, 10)},
                   {"w", WM_RBUTTONUP, 0, MAKELPARAM(10, 10)}})));
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0],
            std::make_pair(static_cast<WPARAM>(WM_LBUTTONDOWN), static_cast<UINT>(HTCLIENT)));
  EXPECT_EQ(skipped.size(), seen.size());
  UnhookWindowsHookEx(mouse);
  UnhookWindowsHookEx(cbt);
}

TEST_F(SystemTest, HookChainsRunNewestFirst) {
  static std::vector<int> order;
  order.clear();
  static HHOOK h1, h2;
  h1 = SetWindowsHookExW(
      WH_MSGFILTER,
      [](int c, WPARAM w, LPARAM l) -> LRESULT {
        order.push_back(1);
        return CallNextHookEx(h1, c, w, l);
      },
      nullptr, GetCurrentThreadId());
  h2 = SetWindowsHookExW(
      WH_MSGFILTER,
      [](int c, WPARAM w, LPARAM l) -> LRESULT {
        order.push_back(2);
        return CallNextHookEx(h2, c, w, l);
      },
      nullptr, GetCurrentThreadId());
  MSG m{};
  EXPECT_FALSE(CallMsgFilterW(&m, 77));
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  UnhookWindowsHookEx(h1);
  UnhookWindowsHookEx(h2);
}

TEST_F(SystemTest, AcceleratorTranslation) {
  HACCEL table = LoadAcceleratorsW(nullptr, u"KEYS");
  ASSERT_NE(table, nullptr);
  ACCEL entries[8];
  ASSERT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 3);
  ASSERT_EQ(CopyAcceleratorTableW(table, entries, 8), 3);
  EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL);
  EXPECT_EQ(entries[0].key, 'O');
  EXPECT_EQ(entries[0].cmd, 201);
  EXPECT_EQ(CopyAcceleratorTableW(table, entries, 1), 1);
  ACCEL sys[] = {{FVIRTKEY | FALT, VK_F4, static_cast<WORD>(SC_CLOSE)},
                 {FVIRTKEY | FSHIFT, VK_DELETE, 5}};
  HACCEL own = CreateAcceleratorTableW(sys, 2);

  HWND w = Make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  SetFocus(w);
  std::vector<std::pair<UINT, WPARAM>> got;
  Recorder::Get().handlers[w] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT *) {
    if (m == WM_COMMAND || m == WM_SYSCOMMAND) {
      got.push_back({m, wp});
      return true;
    }
    return false;
  };
  auto pump = [&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (TranslateAcceleratorW(w, table, &msg) || TranslateAcceleratorW(w, own, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  };
  auto chord = [&](std::initializer_list<int> mods, int vk) {
    for (int m : mods) qv::win::InjectKey(m, true);
    qv::win::InjectKey(vk, true);
    qv::win::InjectKey(vk, false);
    for (int m : mods) qv::win::InjectKey(m, false);
    pump();
  };
  chord({VK_CONTROL}, 'O');
  chord({VK_CONTROL, VK_SHIFT}, 'O');  // extra Shift: no match
  chord({}, 'O');
  chord({}, VK_F1);
  chord({VK_MENU}, 'S');  // "s" with ALT: the Alt character
  chord({VK_SHIFT}, VK_DELETE);
  chord({VK_MENU}, VK_F4);
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, MAKEWPARAM(201, 1)},
                                                       {WM_COMMAND, MAKEWPARAM(221, 1)},
                                                       {WM_COMMAND, MAKEWPARAM(202, 1)},
                                                       {WM_COMMAND, MAKEWPARAM(5, 1)},
                                                       {WM_SYSCOMMAND, SC_CLOSE}}));
  EXPECT_TRUE(DestroyAcceleratorTable(own));
  EXPECT_FALSE(DestroyAcceleratorTable(own));
  MSG m{w, WM_KEYDOWN, 'O', 0, 0, {}};
  EXPECT_EQ(TranslateAcceleratorW(w, own, &m), 0);
  EXPECT_EQ(CreateAcceleratorTableW(sys, 0), nullptr);

  // A command on the window's menu initialises it first; a disabled item swallows it.
  HMENU bar = LoadMenuW(nullptr, u"MAINMENU");
  SetMenu(w, bar);
  got.clear();
  std::vector<UINT> inits;
  Recorder::Get().handlers[w] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT *) {
    if (m == WM_INITMENU || m == WM_INITMENUPOPUP) inits.push_back(m);
    if (m == WM_INITMENUPOPUP) EnableMenuItem(bar, 202, MF_BYCOMMAND | MF_ENABLED);  // Save
    if (m == WM_COMMAND) got.push_back({m, wp});
    return m == WM_COMMAND;
  };
  chord({VK_MENU}, 'S');
  EXPECT_EQ(inits, (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP}));
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, MAKEWPARAM(202, 1)}}));
  Recorder::Get().handlers[w] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT *) {
    if (m == WM_COMMAND) got.push_back({m, wp});
    return m == WM_COMMAND;
  };
  EnableMenuItem(bar, 202, MF_BYCOMMAND | MF_GRAYED);
  got.clear();
  chord({VK_MENU}, 'S');
  EXPECT_TRUE(got.empty());
  DestroyAcceleratorTable(table);
}

}  // namespace
