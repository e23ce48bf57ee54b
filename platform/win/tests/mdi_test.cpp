// The MDI client, frame and child procedures: activation order, maximised children,
// destruction, the Window menu, the keyboard interface and arranging.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "platform/win/tests/test_util.h"

using namespace wintest;

namespace {

// Runs an MDI client inside a frame window and checks which child is active, maximised or alive,
// what the Window menu holds and which messages were exchanged. The fixture builds frame, menu and
// client for each test, and most children are made through WM_MDICREATE. The children's procedure
// and the subclassed client both write to the one Recorder, so a single log gives the order across
// windows. A test clears that log, acts on the client or the frame, then compares. Children are
// named from inside their own procedure, so that even the messages of their creation are logged
// under a name.
constexpr UINT kFirstChild = 100;

// Names a new child on its first message, then records the message and leaves the work to
// DefMDIChildProcW. The hook's return value is not looked at, so the message that triggers the
// naming is still recorded and handled.
LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Recorder &r = Recorder::Get();
  // The Named test limits the hook to the window being made. While B is created its sibling A gets
  // deactivation messages through this same procedure, and without the test A would be renamed to
  // B.
  if (r.creating && !r.Named(hwnd)) {
    LRESULT res;
    r.creating(hwnd, msg, wp, lp, &res);
  }
  r.Record(hwnd, msg, wp, lp);
  return DefMDIChildProcW(hwnd, msg, wp, lp);
}

const char16_t *ChildClass() {
  // A second registration of the same class name would fail, so only the first call registers and
  // later calls just return the name.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ChildProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = u"QvMdiChild";
    RegisterClassExW(&wc);
  });
  return u"QvMdiChild";
}

WNDPROC g_clientProc = nullptr;

// Records before forwarding, so the client's entry stands ahead of the messages its handling sends
// out. A request such as WM_MDIACTIVATE thus comes first in the log, followed by the children's
// notices.
LRESULT RecordingClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Recorder::Get().Record(hwnd, msg, wp, lp);
  return CallWindowProcW(g_clientProc, hwnd, msg, wp, lp);
}

class Mdi : public WinTest {
 protected:
  // The order matters: the popup must exist before the client, whose creation data names it, and
  // the client must exist before it can be subclassed and before the frame passes messages on to
  // it.
  void SetUp() override {
    WinTest::SetUp();
    menu = CreateMenu();
    windowMenu = CreatePopupMenu();
    // The one item that is not a child's. It stays first, so the popup counts 1 item with no
    // children and 1 + 1 + 3 = 5 with three, the second being the separator.
    AppendMenuW(windowMenu, MF_STRING, 900, u"&Tile");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(windowMenu), u"&Window");
    frame = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480);
    SetMenu(frame, menu);
    CLIENTCREATESTRUCT ccs{windowMenu, kFirstChild};
    client = CreateWindowExW(0, MDICLIENT_CLASS, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                             0, 0, 600, 400, frame, nullptr, nullptr, &ccs);
    ASSERT_TRUE(client);
    Recorder::Get().Name(client, "M");
    g_clientProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(client, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingClientProc)));
    // The frame passes what it does not handle to DefFrameProc.
    Recorder::Get().handlers[frame] = [this](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT *res) {
      *res = DefFrameProcW(h, client, m, w, l);
      return true;
    };
  }

  // Makes a child by WM_MDICREATE and uses the name as its title too. With the hook in place the
  // window is known to the Recorder from its first message, before its handle comes back.
  // CW_USEDEFAULT leaves place and size to the client.
  HWND Child(const std::string &name, DWORD style = 0, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT,
             int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT) {
    Recorder &r = Recorder::Get();
    r.creating = [&](HWND hwnd, UINT, WPARAM, LPARAM, LRESULT *) {
      r.Name(hwnd, name);
      return false;
    };
    std::u16string title(name.begin(), name.end());
    MDICREATESTRUCTW cs{ChildClass(), title.c_str(), nullptr, x, y, cx, cy, style, 0};
    auto h = reinterpret_cast<HWND>(
        SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
    // The hook refers to name, which need not outlive this call, so it must not stay installed.
    r.creating = nullptr;
    return h;
  }

  HWND Active(BOOL *maximized = nullptr) {
    return reinterpret_cast<HWND>(
        SendMessageW(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
  }

  // Narrows the log to four messages, so sizing and painting do not disturb the sequences compared
  // below. It does not clear the log; a test must do so before the action it looks at.
  static std::vector<Entry> Activation() {
    return Recorder::Get().Log({WM_NCACTIVATE, WM_MDIACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
  }

  RECT ChildRect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, client, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }

  HMENU menu = nullptr, windowMenu = nullptr;
  HWND frame = nullptr, client = nullptr;
};

LPARAM L(HWND h) { return reinterpret_cast<LPARAM>(h); }
WPARAM W(HWND h) { return reinterpret_cast<WPARAM>(h); }

TEST_F(Mdi, ThreeChildrenActivateInWindowsOrder) {
  Recorder &r = Recorder::Get();
  r.Clear();
  HWND a = Child("A");
  ASSERT_TRUE(a);
  EXPECT_TRUE(Matches(Activation(), Seq({{"A", WM_NCACTIVATE, TRUE},
                                         {"A", WM_MDIACTIVATE, 0, L(a)},
                                         // The focus goes to the client, which hands it on.
                                         {"F", WM_KILLFOCUS},
                                         {"M", WM_SETFOCUS},
                                         {"M", WM_KILLFOCUS},
                                         {"A", WM_SETFOCUS}})));
  r.Clear();
  HWND b = Child("B");
  // Both children get WM_MDIACTIVATE with the same pair, old child then new, and the old one hears
  // of it first. The focus moves only after both have been told.
  EXPECT_TRUE(Matches(Activation(), Seq({{"A", WM_NCACTIVATE, FALSE},
                                         {"A", WM_MDIACTIVATE, W(a), L(b)},
                                         {"B", WM_NCACTIVATE, TRUE},
                                         {"B", WM_MDIACTIVATE, W(a), L(b)},
                                         {"A", WM_KILLFOCUS},
                                         {"M", WM_SETFOCUS},
                                         {"M", WM_KILLFOCUS},
                                         {"B", WM_SETFOCUS}})));
  HWND c = Child("C");
  EXPECT_EQ(Active(), c);
  // Ids follow creation order; the active child is on top of the Z order.
  EXPECT_EQ(GetDlgCtrlID(a), int(kFirstChild));
  EXPECT_EQ(GetDlgCtrlID(c), int(kFirstChild + 2));
  EXPECT_EQ(GetWindow(client, GW_CHILD), c);

  // Activating an older child, through the client.
  r.Clear();
  // Sent to the client, this message is a request naming the child in wParam; sent to a child, it
  // is a notice with both handles. The log below holds both forms.
  SendMessageW(client, WM_MDIACTIVATE, W(a), 0);
  EXPECT_TRUE(Matches(Activation(), Seq({{"M", WM_MDIACTIVATE, W(a)},  // the request
                                         {"C", WM_NCACTIVATE, FALSE},
                                         {"C", WM_MDIACTIVATE, W(c), L(a)},
                                         {"A", WM_NCACTIVATE, TRUE},
                                         {"A", WM_MDIACTIVATE, W(c), L(a)},
                                         {"C", WM_KILLFOCUS},
                                         {"M", WM_SETFOCUS},
                                         {"M", WM_KILLFOCUS},
                                         {"A", WM_SETFOCUS}})));
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(GetWindow(client, GW_CHILD), a);

  // The Window menu lists the children, the active one checked.
  ASSERT_EQ(GetMenuItemCount(windowMenu), 5);  // Tile, separator, three children
  WCHAR text[64];
  // Position 2 is the first child's line, after Tile at 0 and the separator at 1. The line is the
  // child's number with a mnemonic mark, then its title.
  GetMenuStringW(windowMenu, 2, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"&1 A");
  EXPECT_TRUE(GetMenuState(windowMenu, kFirstChild, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(windowMenu, kFirstChild + 1, MF_BYCOMMAND) & MF_CHECKED);
  // Choosing a line activates its child.
  SendMessageW(frame, WM_COMMAND, kFirstChild + 1, 0);
  // 101 falls in the range of child ids, so DefFrameProcW, called from the frame's handler, turns
  // the command into an activation of the second child, B.
  EXPECT_EQ(Active(), b);
}

TEST_F(Mdi, AMaximisedChildHandsItsStateToTheNextAndDestroyingActivatesTheNextInZOrder) {
  HWND a = Child("A");
  HWND b = Child("B");
  HWND c = Child("C");
  SendMessageW(client, WM_MDIMAXIMIZE, W(c), 0);
  BOOL maximized = FALSE;
  EXPECT_EQ(Active(&maximized), c);
  EXPECT_TRUE(maximized);
  RECT cl;
  GetClientRect(client, &cl);
  RECT inside;
  // The client area is compared, not the window rectangle, because a maximised child's borders lie
  // outside the MDI client.
  GetClientRect(c, &inside);
  MapWindowPoints(c, client, reinterpret_cast<POINT *>(&inside), 2);
  EXPECT_EQ(RectText(inside), RectText(cl));  // the client area fills the MDI client

  // Activating another child: it is maximised, the old one restored.
  SendMessageW(client, WM_MDIACTIVATE, W(a), 0);
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_FALSE(IsZoomed(c));
  EXPECT_EQ(Active(), a);
  // A child made now is maximised too.
  HWND d = Child("D");
  EXPECT_TRUE(IsZoomed(d));
  EXPECT_FALSE(IsZoomed(a));

  // Destroying the active child activates the next in Z order (A, under D), still maximised.
  Recorder::Get().Clear();
  // The Z order now, from the top, is D, A, C, B. A was restored when D was made, so it has to be
  // maximised afresh here.
  SendMessageW(client, WM_MDIDESTROY, W(d), 0);
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(Active(), a);
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_TRUE(Matches(Activation(), Seq({{"D", WM_NCACTIVATE, FALSE},
                                         {"D", WM_MDIACTIVATE, W(d), L(a)},
                                         {"A", WM_NCACTIVATE, TRUE},
                                         {"A", WM_MDIACTIVATE, W(d), L(a)},
                                         {"D", WM_KILLFOCUS},
                                         {"M", WM_SETFOCUS},
                                         {"M", WM_KILLFOCUS},
                                         {"A", WM_SETFOCUS}})));
  // Ids close up.
  EXPECT_EQ(GetDlgCtrlID(a), int(kFirstChild));
  EXPECT_EQ(GetDlgCtrlID(b), int(kFirstChild + 1));
  EXPECT_EQ(GetDlgCtrlID(c), int(kFirstChild + 2));
  EXPECT_EQ(GetMenuItemCount(windowMenu), 5);

  // Destroying the rest one by one leaves nothing active.
  SendMessageW(client, WM_MDIDESTROY, W(a), 0);
  // Active() is evaluated before the message is sent, so each of these two calls destroys the
  // child that has just taken over.
  SendMessageW(client, WM_MDIDESTROY, W(Active()), 0);
  SendMessageW(client, WM_MDIDESTROY, W(Active()), 0);
  EXPECT_EQ(Active(), nullptr);
  EXPECT_EQ(GetMenuItemCount(windowMenu), 1);
}

TEST_F(Mdi, KeyboardInterfaceClosesAndCyclesChildren) {
  HWND a = Child("A");
  HWND b = Child("B");
  HWND c = Child("C");
  BYTE keys[256] = {};
  // TranslateMDISysAccel looks up Ctrl in the thread's key state, not in the message; the high bit
  // marks the key as down.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  MSG next{c, WM_KEYDOWN, VK_F6, 0, 0, {0, 0}};
  MSG other{c, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMDISysAccel(client, &other));
  // Ctrl+F6 walks the Z order: C goes to the bottom each time.
  EXPECT_TRUE(TranslateMDISysAccel(client, &next));
  // From the top, the order goes C B A, B A C, A C B and back to C B A. The message names C
  // throughout: the client's active child counts, not the window the key was meant for.
  EXPECT_EQ(Active(), b);
  EXPECT_TRUE(TranslateMDISysAccel(client, &next));
  EXPECT_EQ(Active(), a);
  EXPECT_TRUE(TranslateMDISysAccel(client, &next));
  EXPECT_EQ(Active(), c);
  // Ctrl+F4 closes the active child.
  MSG close{c, WM_KEYDOWN, VK_F4, 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateMDISysAccel(client, &close));
  EXPECT_FALSE(IsWindow(c));
  EXPECT_TRUE(Active() == a || Active() == b);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_FALSE(TranslateMDISysAccel(client, &next));
}

TEST_F(Mdi, TileAndCascadeRectanglesForClientSizes) {
  struct Case {
    int width, height, children;
    UINT how;
    std::vector<std::string> tiles;  // topmost child first
  };
  // The expected grids follow the whole part of the square root. Vertically, 3 children give 1 row
  // and 3 / 1 = 3 columns of 200; 5 give 2 rows and 5 / 2 = 2 columns, the child left over making
  // the last column three high. Horizontally, rows and columns change places. Odd pixels stay
  // unused: 601 by 401 still gives cells of 300 by 200.
  const std::vector<Case> cases = {
      {600, 400, 1, MDITILE_VERTICAL, {"0,0,600,400"}},
      {600, 400, 2, MDITILE_VERTICAL, {"0,0,300,400", "300,0,600,400"}},
      {600, 400, 2, MDITILE_HORIZONTAL, {"0,0,600,200", "0,200,600,400"}},
      {600, 400, 3, MDITILE_VERTICAL, {"0,0,200,400", "200,0,400,400", "400,0,600,400"}},
      // Four: two columns of two; five: two, then three in the last column.
      {601,
       401,
       4,
       MDITILE_VERTICAL,
       {"0,0,300,200", "0,200,300,400", "300,0,600,200", "300,200,600,400"}},
      {600,
       300,
       5,
       MDITILE_VERTICAL,
       {"0,0,300,150", "0,150,300,300", "300,0,600,100", "300,100,600,200", "300,200,600,300"}},
      {600,
       300,
       5,
       MDITILE_HORIZONTAL,
       {"0,0,300,150", "300,0,600,150", "0,150,200,300", "200,150,400,300", "400,150,600,300"}},
  };
  for (const Case &c : cases) {
    SetWindowPos(client, nullptr, 0, 0, c.width, c.height, SWP_NOZORDER | SWP_NOMOVE);
    std::vector<HWND> kids;
    for (int i = 0; i < c.children; ++i) kids.push_back(Child("K" + std::to_string(i)));
    SendMessageW(client, WM_MDITILE, c.how, 0);
    std::vector<std::string> got;
    // Walks from the topmost child down, the order in which tiles lists its rectangles. The child
    // made last is on top and so takes the first tile.
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
      got.push_back(RectText(ChildRect(h)));
    EXPECT_EQ(got, c.tiles) << c.width << "x" << c.height << " " << c.children;
    // The next case counts on an empty client; a child left here would get a tile of its own.
    for (HWND h : kids) SendMessageW(client, WM_MDIDESTROY, W(h), 0);
  }

  // Cascading: offsets of caption plus frame, the topmost child last and lowest.
  SetWindowPos(client, nullptr, 0, 0, 600, 400, SWP_NOZORDER | SWP_NOMOVE);
  HWND a = Child("A"), b = Child("B"), c = Child("C");
  SendMessageW(client, WM_MDICASCADE, 0, 0);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  // The size gives up the room the offsets need. With a step of 27, say, 400 / 81 = 4, so each
  // child is 600 - 108 = 492 by 400 - 108 = 292, and the third, at 54,54, ends at 546,346.
  int stagger = 400 / (3 * step);
  int w = 600 - stagger * step, h = 400 - stagger * step;
  EXPECT_EQ(RectText(ChildRect(a)), RectText(RECT{0, 0, w, h}));
  EXPECT_EQ(RectText(ChildRect(b)), RectText(RECT{step, step, step + w, step + h}));
  EXPECT_EQ(RectText(ChildRect(c)), RectText(RECT{2 * step, 2 * step, 2 * step + w, 2 * step + h}));
  EXPECT_EQ(Active(), c);
  // Tiling with nothing to tile answers 0.
  EXPECT_EQ(TileWindows(c, MDITILE_VERTICAL, nullptr, 0, nullptr), 0);
}

TEST_F(Mdi, ArrangeIconsLinesMinimisedChildrenAlongTheBottom) {
  HWND a = Child("A"), b = Child("B"), c = Child("C");
  ShowWindow(a, SW_MINIMIZE);
  ShowWindow(c, SW_MINIMIZE);
  SetWindowPos(client, nullptr, 0, 0, 600, 400, SWP_NOZORDER | SWP_NOMOVE);
  UINT row = static_cast<UINT>(SendMessageW(client, WM_MDIICONARRANGE, 0, 0));
  int sx = GetSystemMetrics(SM_CXMINSPACING), mw = GetSystemMetrics(SM_CXMINIMIZED),
      mh = GetSystemMetrics(SM_CYMINIMIZED);
  EXPECT_EQ(row, UINT(GetSystemMetrics(SM_CYMINSPACING)));
  EXPECT_EQ(RectText(ChildRect(a)), RectText(RECT{0, 400 - mh, mw, 400}));
  // C takes the second slot, one horizontal spacing along: B is not minimised and leaves no gap.
  EXPECT_EQ(RectText(ChildRect(c)), RectText(RECT{sx, 400 - mh, sx + mw, 400}));
  EXPECT_FALSE(IsIconic(b));
  // Tiling leaves the icons' row free.
  SendMessageW(client, WM_MDITILE, MDITILE_VERTICAL, 0);
  EXPECT_EQ(RectText(ChildRect(b)),
            RectText(RECT{0, 0, 600, 400 - GetSystemMetrics(SM_CYMINSPACING)}));
  EXPECT_EQ(ArrangeIconicWindows(b), 0u);
}

TEST_F(Mdi, SetMenuMovesTheChildListAndRestoreAndSystemCommandsReachTheChild) {
  HWND a = Child("A");
  Child("B");
  HMENU bar = CreateMenu(), other = CreatePopupMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(other), u"&Windows");
  EXPECT_EQ(SendMessageW(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar),
                         reinterpret_cast<LPARAM>(other)),
            reinterpret_cast<LRESULT>(menu));
  EXPECT_EQ(GetMenu(frame), bar);
  EXPECT_EQ(GetMenuItemCount(windowMenu), 1);  // only "Tile" is left in the old one
  EXPECT_EQ(GetMenuItemCount(other), 3);       // separator, A, B
  EXPECT_EQ(SendMessageW(client, WM_MDIREFRESHMENU, 0, 0), reinterpret_cast<LRESULT>(bar));

  // B was active until now. Maximising A also activates it, which is why the system commands below
  // go to A.
  SendMessageW(client, WM_MDIMAXIMIZE, W(a), 0);
  EXPECT_TRUE(IsZoomed(a));
  SendMessageW(client, WM_MDIRESTORE, W(a), 0);
  EXPECT_FALSE(IsZoomed(a));
  // A system command chosen from the frame's menu goes to the active child.
  SendMessageW(frame, WM_COMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(a));
  SendMessageW(frame, WM_COMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(GetMenuItemCount(other), 2);
  SetMenu(frame, nullptr);
  DestroyMenu(bar);
}

// The frame's menu bar in words: a child's system menu as "sys:<child>", its buttons by
// name, a bar "|" where the right-justified items begin.
std::string BarText(HMENU bar, const std::vector<std::pair<HWND, std::string>> &kids) {
  std::string out;
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    UINT state = GetMenuState(bar, static_cast<UINT>(i), MF_BYPOSITION);
    UINT id = GetMenuItemID(bar, i);
    std::string item;
    if (HMENU sub = GetSubMenu(bar, i)) {
      // A system menu has no mark of its own, so it is recognised by its handle. The list may hold
      // children already destroyed, hence the IsWindow test before their menu is asked for.
      for (auto &[h, name] : kids)
        if (IsWindow(h) && sub == GetSystemMenu(h, FALSE)) item = "sys:" + name;
    }
    if (item.empty() && (state & MF_BITMAP))
      item = id == SC_MINIMIZE  ? "min"
             : id == SC_RESTORE ? "restore"
             : id == SC_CLOSE   ? "close"
                                : "?";
    if (item.empty()) {
      WCHAR text[64] = {};
      GetMenuStringW(bar, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      std::u16string t(text);
      item.assign(t.begin(), t.end());
    }
    if (!out.empty()) out += ' ';
    if (state & MF_RIGHTJUSTIFY) out += "| ";
    out += item;
  }
  return out;
}

std::string TitleOf(HWND h) {
  WCHAR text[128] = {};
  GetWindowTextW(h, text, 128);
  std::u16string t(text);
  return std::string(t.begin(), t.end());
}

TEST_F(Mdi, AMaximisedChildPutsItsSystemMenuAndButtonsIntoTheFramesMenuBarAndTitle) {
  SetWindowTextW(frame, u"F");
  HWND a = Child("A");
  HWND b = Child("B");
  HMENU other = CreateMenu(), windows = CreatePopupMenu();
  AppendMenuW(other, MF_POPUP, reinterpret_cast<UINT_PTR>(windows), u"&Windows");
  auto kids = [&] { return std::vector<std::pair<HWND, std::string>>{{a, "A"}, {b, "B"}}; };
  // Steps build on one another: each starts from the state the one before has left, so their order
  // is part of the test. title and bar are what must hold once act has run.
  struct Step {
    const char *what;
    std::function<void()> act;
    std::string title, bar;
  };
  const Step steps[] = {
      {"created", [] {}, "F", "&Window"},
      {"B maximised", [&] { SendMessageW(client, WM_MDIMAXIMIZE, W(b), 0); }, "F - [B]",
       "sys:B &Window | min restore close"},
      {"again", [&] { SendMessageW(client, WM_MDIMAXIMIZE, W(b), 0); }, "F - [B]",
       "sys:B &Window | min restore close"},
      {"B renamed", [&] { SetWindowTextW(b, u"B2"); }, "F - [B2]",
       "sys:B &Window | min restore close"},
      {"frame renamed", [&] { SetWindowTextW(frame, u"G"); }, "G - [B2]",
       "sys:B &Window | min restore close"},
      // Activating another child hands the maximised state, and the items, to it.
      {"A activated", [&] { SendMessageW(client, WM_MDIACTIVATE, W(a), 0); }, "G - [A]",
       "sys:A &Window | min restore close"},
      // A new bar takes the items; the old one is left as it was.
      {"new bar",
       [&] {
         SendMessageW(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(other),
                      reinterpret_cast<LPARAM>(windows));
       },
       "G - [A]", "sys:A &Windows | min restore close"},
      // The buttons' commands reach the child through DefFrameProc.
      {"restore button", [&] { SendMessageW(frame, WM_COMMAND, SC_RESTORE, 0); }, "G", "&Windows"},
      {"maximised, then minimise button",
       [&] {
         SendMessageW(client, WM_MDIMAXIMIZE, W(a), 0);
         SendMessageW(frame, WM_COMMAND, SC_MINIMIZE, 0);
       },
       "G", "&Windows"},
      // Closing the maximised child maximises the next one.
      {"B maximised and closed",
       [&] {
         // A is still minimised from the step before. It is restored first, then B is maximised
         // and thereby active, so SC_CLOSE reaches B and A is next in line.
         SendMessageW(client, WM_MDIRESTORE, W(a), 0);
         SendMessageW(client, WM_MDIMAXIMIZE, W(b), 0);
         SendMessageW(frame, WM_COMMAND, SC_CLOSE, 0);
       },
       "G - [A]", "sys:A &Windows | min restore close"},
      {"A destroyed", [&] { SendMessageW(client, WM_MDIDESTROY, W(a), 0); }, "G", "&Windows"},
  };
  for (const Step &st : steps) {
    st.act();
    EXPECT_EQ(TitleOf(frame), st.title) << st.what;
    EXPECT_EQ(BarText(GetMenu(frame), kids()), st.bar) << st.what;
    if (std::string(st.what) == "new bar") {
      EXPECT_EQ(BarText(menu, kids()), "&Window");
      // The old bar can go: the child's system menu is not in it.
      SetMenu(frame, other);
      DestroyMenu(menu);
      menu = nullptr;
      // DestroyMenu also destroys submenus, so if A's system menu still hung in the old bar it
      // would be gone now.
      EXPECT_TRUE(IsMenu(GetSystemMenu(a, FALSE)));
    }
  }
  EXPECT_FALSE(IsWindow(b));
}

TEST_F(Mdi, ChildrenMadeWithCreateWindowJoinAndBadInputIsRefused) {
  Recorder &r = Recorder::Get();
  r.creating = [&](HWND hwnd, UINT, WPARAM, LPARAM, LRESULT *) {
    r.Name(hwnd, "X");
    return false;
  };
  // WS_EX_MDICHILD is what enrols the window: no id is passed, yet it ends up with the first child
  // id.
  HWND x = CreateWindowExW(WS_EX_MDICHILD, ChildClass(), u"X",
                           WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, 10, 10, 100, 80,
                           client, nullptr, nullptr, nullptr);
  r.creating = nullptr;
  ASSERT_TRUE(x);
  EXPECT_EQ(GetDlgCtrlID(x), int(kFirstChild));
  SendMessageW(client, WM_MDIACTIVATE, W(x), 0);
  EXPECT_EQ(Active(), x);
  // Messages about windows that are not its children change nothing.
  SendMessageW(client, WM_MDIDESTROY, W(frame), 0);
  SendMessageW(client, WM_MDIACTIVATE, W(frame), 0);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(Active(), x);
  EXPECT_EQ(SendMessageW(client, WM_MDICREATE, 0, 0), 0);
  EXPECT_FALSE(TranslateMDISysAccel(client, nullptr));
  // Destroying the child directly still hands activation on.
  DestroyWindow(x);
  EXPECT_EQ(Active(), nullptr);
  EXPECT_EQ(GetMenuItemCount(windowMenu), 1);
}

}  // namespace
