// Menus: items, templates, the menu bar and the modal menu loop driven by injected input.
#include <functional>
#include <set>
#include <vector>

#include "platform/gdi/gdi.h"
#include "test_util.h"

using namespace wintest;

namespace {

// Calls the menu functions directly for items, item information and templates, then runs the modal
// menu loop on injected keys and mouse events. Since that loop blocks the caller, a test puts its
// actions into a Loop beforehand: the owner window's handler runs one step each time the menu goes
// idle and ends the menu when none is left. Results are read from the returned command, the logged
// messages or the painted pixels. A command that is posted instead of returned shows up only after
// the queue is pumped.
constexpr UINT kOpen = 201, kSave = 202, kExit = 203, kZoomIn = 211, kZoomOut = 212, kAbout = 221;

// Presses and releases a key. The input is only queued: a step that calls this sees its effect at
// the next step, once the menu has worked through it.
void Key(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// Script and record of a menu run. next is the index of the step to come and so also counts the
// steps done; a test that uses the same Loop for another menu run sets it back to 0.
struct Loop {
  std::vector<std::function<void(HWND menuWindow)>> steps;
  size_t next = 0;
  std::vector<std::pair<UINT, WPARAM>> log;
  std::vector<LPARAM> selects;
};

// A window that logs the menu messages and runs one step per WM_ENTERIDLE.
HWND MenuOwner(Loop &l, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
  HWND w = Make("owner", style, 100, 100, 500, 300);
  // Holds the Loop by reference, so the Loop must live as long as messages may reach the window.
  Recorder::Get().handlers[w] = [&l](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT *) {
    switch (msg) {
      case WM_ENTERMENULOOP:
      case WM_EXITMENULOOP:
      case WM_INITMENU:
      case WM_INITMENUPOPUP:
      case WM_UNINITMENUPOPUP:
      case WM_COMMAND:
      case WM_SYSCOMMAND:
        l.log.push_back({msg, wp});
        return false;
      case WM_MENUSELECT:
        l.log.push_back({msg, wp});
        return false;
      case WM_ENTERIDLE:
        // WM_ENTERIDLE is sent for dialogs as well, and only a menu's idle takes a step. lParam is
        // the menu's window, which the step receives.
        if (wp == static_cast<WPARAM>(MSGF_MENU)) {
          l.log.push_back({msg, wp});
          // next moves on before the step runs. When the script is used up the menu is ended, so a
          // choice that did not come about gives a failed expectation instead of a hang.
          if (l.next < l.steps.size())
            l.steps[l.next++](reinterpret_cast<HWND>(lp));
          else
            EndMenu();
        }
        return true;
      default:
        return false;
    }
  };
  return w;
}

std::vector<UINT> Messages(const Loop &l, std::initializer_list<UINT> keep) {
  std::vector<UINT> v;
  for (auto &e : l.log)
    if (std::find(keep.begin(), keep.end(), e.first) != keep.end()) v.push_back(e.first);
  return v;
}

class MenuTest : public WinTest {};

TEST_F(MenuTest, ItemsEditsAndQueries) {
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(m, MF_STRING, 10, u"&First"));
  ASSERT_TRUE(AppendMenuW(m, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"&More"));
  ASSERT_TRUE(AppendMenuW(sub, MF_STRING | MF_CHECKED, 15202, u"Deep"));
  // Inserted at the front, it moves the others down: Zero 0, First 1, the separator 2, More 3.
  ASSERT_TRUE(InsertMenuW(m, 0, MF_BYPOSITION | MF_STRING | MF_GRAYED, 9, u"Zero"));
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 0), 9u);
  EXPECT_EQ(GetMenuItemID(m, 3), static_cast<UINT>(-1));  // a submenu
  EXPECT_EQ(GetSubMenu(m, 3), sub);
  EXPECT_EQ(GetMenuState(m, 9, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION), MF_SEPARATOR);
  // For a popup the high byte holds the number of items inside, here 1, and the low byte the
  // flags.
  EXPECT_EQ(GetMenuState(m, 3, MF_BYPOSITION), (1u << 8) | MF_POPUP);
  // By command the search reaches into submenus.
  EXPECT_EQ(GetMenuState(m, 15202, MF_BYCOMMAND), MF_CHECKED);
  // CheckMenuItem and EnableMenuItem answer with the state before the change, so the call that
  // clears the check still returns MF_CHECKED; an unknown id gives -1.
  EXPECT_EQ(CheckMenuItem(m, 15202, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(m, 999, MF_BYCOMMAND), static_cast<DWORD>(-1));
  EXPECT_EQ(EnableMenuItem(m, 9, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(m, 9, MF_BYCOMMAND), MF_ENABLED);
  WCHAR buf[32];
  EXPECT_EQ(GetMenuStringW(m, 10, buf, 32, MF_BYCOMMAND), 6);
  EXPECT_EQ(std::u16string(buf), u"&First");
  // Room for 3 includes the terminator, so 2 characters are copied and counted.
  EXPECT_EQ(GetMenuStringW(m, 10, buf, 3, MF_BYCOMMAND), 2);
  EXPECT_EQ(std::u16string(buf), u"&F");
  ASSERT_TRUE(ModifyMenuW(m, 10, MF_BYCOMMAND | MF_STRING, 11, u"Renamed"));
  EXPECT_EQ(GetMenuItemID(m, 1), 11u);
  // Radio checks within a range.
  HMENU r = CreatePopupMenu();
  // All four start checked, so the radio call must clear three and not merely set one.
  for (UINT id = 100; id < 104; ++id) AppendMenuW(r, MF_STRING | MF_CHECKED, id, u"r");
  ASSERT_TRUE(CheckMenuRadioItem(r, 100, 103, 102, MF_BYCOMMAND));
  for (UINT id = 100; id < 104; ++id)
    EXPECT_EQ((GetMenuState(r, id, MF_BYCOMMAND) & MF_CHECKED) != 0, id == 102) << id;
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE;
  GetMenuItemInfoW(r, 102, FALSE, &mii);
  EXPECT_TRUE(mii.fType & MFT_RADIOCHECK);
  EXPECT_FALSE(CheckMenuRadioItem(r, 100, 103, 50, MF_BYCOMMAND));
  // Default item.
  EXPECT_TRUE(SetMenuDefaultItem(r, 101, FALSE));
  EXPECT_EQ(GetMenuDefaultItem(r, FALSE, 0), 101u);
  EXPECT_EQ(GetMenuDefaultItem(r, TRUE, 0), 1u);
  // Remove keeps a submenu alive; delete destroys it.
  ASSERT_TRUE(RemoveMenu(m, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  ASSERT_TRUE(AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Again"));
  // The same removal by DeleteMenu, which also destroys the submenu that RemoveMenu had only
  // detached.
  ASSERT_TRUE(DeleteMenu(m, 3, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_FALSE(DeleteMenu(m, 77, MF_BYCOMMAND));
  EXPECT_FALSE(AppendMenuW(reinterpret_cast<HMENU>(0x1234), MF_STRING, 1, u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  DestroyMenu(r);
  DestroyMenu(m);
  EXPECT_FALSE(IsMenu(m));
}

TEST_F(MenuTest, ItemInfoMasks) {
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  HBITMAP bmp = CreateBitmap(8, 8, 1, 32, nullptr);
  char16_t text[] = u"&Text";
  MENUITEMINFOW in{};
  in.cbSize = sizeof in;
  // The mask decides which fields count. The same mask is used to read back, so each field set
  // here is compared below.
  in.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA | MIIM_FTYPE | MIIM_SUBMENU |
             MIIM_BITMAP | MIIM_CHECKMARKS;
  in.fType = MFT_RADIOCHECK | MFT_MENUBREAK;
  in.fState = MFS_CHECKED | MFS_DEFAULT | MFS_GRAYED;
  in.wID = 42;
  in.hSubMenu = sub;
  in.dwItemData = 0xABCD;
  in.dwTypeData = text;
  in.hbmpItem = bmp;
  in.hbmpChecked = bmp;
  ASSERT_TRUE(InsertMenuItemW(m, 0, TRUE, &in));
  MENUITEMINFOW out{};
  out.cbSize = sizeof out;
  out.fMask = in.fMask;
  WCHAR buf[16];
  out.dwTypeData = buf;
  // cch goes in as the buffer's size and comes back as the text's length without the terminator, 5
  // for &Text.
  out.cch = 16;
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &out));
  EXPECT_EQ(out.fType, in.fType);
  EXPECT_EQ(out.fState, in.fState);
  EXPECT_EQ(out.wID, 42u);
  EXPECT_EQ(out.hSubMenu, sub);
  EXPECT_EQ(out.dwItemData, 0xABCDu);
  EXPECT_EQ(std::u16string(buf), u"&Text");
  EXPECT_EQ(out.cch, 5u);
  EXPECT_EQ(out.hbmpItem, bmp);
  EXPECT_EQ(out.hbmpChecked, bmp);
  // A null buffer asks for the length.
  MENUITEMINFOW len{};
  len.cbSize = sizeof len;
  len.fMask = MIIM_STRING;
  // dwTypeData is null here, so only the length is reported; a buffer for the text would need one
  // character more.
  GetMenuItemInfoW(m, 42, FALSE, &len);
  EXPECT_EQ(len.cch, 5u);
  // The old MIIM_TYPE form: a separator, then a string again.
  MENUITEMINFOW t{};
  t.cbSize = sizeof t;
  // MIIM_TYPE sets type and content in one go, so turning the separator back into a string needs
  // the text again.
  t.fMask = MIIM_TYPE;
  t.fType = MFT_SEPARATOR;
  ASSERT_TRUE(SetMenuItemInfoW(m, 0, TRUE, &t));
  MENUITEMINFOW ft{};
  ft.cbSize = sizeof ft;
  ft.fMask = MIIM_FTYPE;
  GetMenuItemInfoW(m, 0, TRUE, &ft);
  EXPECT_TRUE(ft.fType & MFT_SEPARATOR);
  t.fType = MFT_STRING;
  t.dwTypeData = text;
  ASSERT_TRUE(SetMenuItemInfoW(m, 0, TRUE, &t));
  GetMenuStringW(m, 0, buf, 16, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(buf), u"&Text");
  // MIIM_TYPE cannot be mixed with its replacements; sizes are checked.
  MENUITEMINFOW mixed{};
  mixed.cbSize = sizeof mixed;
  mixed.fMask = MIIM_TYPE | MIIM_FTYPE;
  EXPECT_FALSE(SetMenuItemInfoW(m, 0, TRUE, &mixed));
  MENUITEMINFOW small{};
  small.cbSize = 12;
  small.fMask = MIIM_ID;
  EXPECT_FALSE(GetMenuItemInfoW(m, 0, TRUE, &small));
  // Menu information, down into submenus.
  MENUINFO mi{
      sizeof mi, MIM_STYLE | MIM_MENUDATA | MIM_APPLYTOSUBMENUS, MNS_NOTIFYBYPOS, 0, nullptr, 0, 7};
  ASSERT_TRUE(SetMenuInfo(m, &mi));
  MENUINFO got{};
  got.cbSize = sizeof got;
  got.fMask = MIM_STYLE | MIM_MENUDATA;
  // Read from the submenu though it was set on m: MIM_APPLYTOSUBMENUS carried it down.
  GetMenuInfo(sub, &got);
  EXPECT_EQ(got.dwStyle, MNS_NOTIFYBYPOS);
  EXPECT_EQ(got.dwMenuData, 7u);
  DestroyMenu(m);
  DeleteObject(bmp);
}

TEST_F(MenuTest, TemplatesAndTheSystemMenu) {
  HMENU m = LoadMenuW(nullptr, u"MAINMENU");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMenuItemCount(m), 3);
  HMENU file = GetSubMenu(m, 0);
  ASSERT_EQ(GetMenuItemCount(file), 4);
  WCHAR buf[32];
  GetMenuStringW(file, 0, buf, 32, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(buf), u"&Open...\tCtrl+O");
  EXPECT_EQ(GetMenuState(file, kSave, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(m, kAbout, MF_BYCOMMAND), MF_HELP);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(GetSubMenu(m, 1), 0), 1), kZoomOut);
  HMENU ex = LoadMenuW(nullptr, u"EXMENU");
  ASSERT_NE(ex, nullptr);
  HMENU tools = GetSubMenu(ex, 0);
  EXPECT_EQ(GetMenuContextHelpId(tools), 77u);
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
  GetMenuItemInfoW(tools, 0, TRUE, &mii);
  EXPECT_EQ(mii.fType, MFT_RADIOCHECK);
  EXPECT_EQ(mii.fState, MFS_CHECKED);
  EXPECT_EQ(mii.wID, 301u);
  EXPECT_EQ(GetMenuState(tools, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(LoadMenuW(nullptr, u"NOSUCHMENU"), nullptr);
  // A template of another format is refused.
  const BYTE broken[] = {5, 0, 0, 0};  // an unknown version
  EXPECT_EQ(LoadMenuIndirectW(broken), nullptr);
  DestroyMenu(ex);

  HWND w = Make("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300);
  RECT before;
  GetClientRect(w, &before);
  ASSERT_TRUE(SetMenu(w, m));
  EXPECT_EQ(GetMenu(w), m);
  RECT after;
  GetClientRect(w, &after);
  // The bar takes its height from the client area; the outer window keeps its size.
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  // The bar is drawn in the frame: the items' rectangles lie in it.
  RECT item;
  // Item rectangles are in screen coordinates, as are the window rectangle and the converted
  // client origin they are compared with.
  ASSERT_TRUE(GetMenuItemRect(w, m, 0, &item));
  RECT wr;
  GetWindowRect(w, &wr);
  POINT client{0, 0};
  ClientToScreen(w, &client);
  EXPECT_LT(item.top, client.y);
  EXPECT_GE(item.top, wr.top);
  EXPECT_EQ(
      MenuItemFromPoint(w, m, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}),
      0);
  // The help item sits at the right end.
  RECT about;
  GetMenuItemRect(w, m, 2, &about);
  EXPECT_GT(about.left, (wr.left + wr.right) / 2);
  UpdateWindow(w);
  // In window coordinates, as the surface covers the frame as well. Two pixels above the item's
  // lower edge the point lies below the text, on plain background.
  POINT barPoint{(item.left + item.right) / 2 - wr.left, item.bottom - 2 - wr.top};
  auto surface = qv::win::GetSurface(w);
  ASSERT_NE(surface.pixels, nullptr);
  // stride is in bytes and a pixel takes four, hence the division; the mask drops the top byte.
  uint32_t px = surface.pixels[barPoint.y * surface.stride / 4 + barPoint.x] & 0xFFFFFF;
  // A COLORREF keeps red in the low byte, the surface keeps blue there. RGB(1, 2, 3) is 0x030201
  // as a COLORREF and 0x010203 in the surface.
  COLORREF bar = GetSysColor(COLOR_MENUBAR);
  EXPECT_EQ(px,
            static_cast<uint32_t>(GetBValue(bar) | (GetGValue(bar) << 8) | (GetRValue(bar) << 16)));
  // Detached, the menu is the test's again and has to be destroyed by hand at the end.
  ASSERT_TRUE(SetMenu(w, nullptr));
  GetClientRect(w, &after);
  EXPECT_EQ(after.bottom, before.bottom);

  HMENU sys = GetSystemMenu(w, FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(GetSystemMenu(w, FALSE), sys);
  EXPECT_EQ(GetMenuItemID(sys, GetMenuItemCount(sys) - 1), static_cast<UINT>(SC_CLOSE));
  // Changes the window's own copy, which had 7 items until now. The reset with TRUE destroys that
  // copy, and the next call makes a new one with 7.
  AppendMenuW(sys, MF_STRING, 0x10, u"Float");
  EXPECT_EQ(GetMenuItemCount(sys), 8);
  EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(sys));
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(w, FALSE)), 7);
  DestroyMenu(m);
}

TEST_F(MenuTest, ModalLoopByKeysReturnsTheCommand) {
  Loop l;
  HWND owner = MenuOwner(l);
  HMENU m = LoadMenuW(nullptr, u"MAINMENU");
  HMENU file = GetSubMenu(m, 0);
  // The popup opens with nothing selected. Down selects Open at 0, two more pass Save at 1 and
  // reach Exit at 3, and Return chooses it.
  l.steps = {
      [&](HWND menuWnd) {
        EXPECT_TRUE(IsWindowVisible(menuWnd));
        EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(menuWnd, MN_GETHMENU, 0, 0)), file);
        Key(VK_DOWN);  // Open
      },
      [&](HWND) {
        EXPECT_EQ(GetMenuState(file, 0, MF_BYPOSITION) & MF_HILITE, MF_HILITE);
        Key(VK_DOWN);  // Save (grayed, still selectable)
        Key(VK_DOWN);  // the separator is skipped: Exit
      },
      [&](HWND) {
        EXPECT_EQ(GetMenuState(file, 3, MF_BYPOSITION) & MF_HILITE, MF_HILITE);
        Key(VK_RETURN);
      },
  };
  // Blocks until the loop ends; the steps run inside this call.
  UINT r = static_cast<UINT>(
      TrackPopupMenuEx(file, TPM_RETURNCMD | TPM_LEFTALIGN, 200, 200, owner, nullptr));
  EXPECT_EQ(r, kExit);
  EXPECT_EQ(Messages(l, {WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP}),
            (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP}));
  auto ends = Messages(l, {WM_UNINITMENUPOPUP, WM_EXITMENULOOP});
  EXPECT_EQ(ends, (std::vector<UINT>{WM_UNINITMENUPOPUP, WM_EXITMENULOOP}));
  // The last selection notice says the menu closed.
  WPARAM lastSelect = 0;
  for (auto &e : l.log)
    if (e.first == WM_MENUSELECT) lastSelect = e.second;
  EXPECT_EQ(lastSelect, MAKEWPARAM(0, 0xFFFF));
  // One idle per step: keys injected together are used up before the menu goes idle again.
  EXPECT_EQ(
      std::count_if(l.log.begin(), l.log.end(), [](auto &e) { return e.first == WM_ENTERIDLE; }),
      3);
  // No command is posted with TPM_RETURNCMD; the popup window is gone.
  l.log.clear();
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(Messages(l, {WM_COMMAND}).empty());
  EXPECT_EQ(qv::testing::FindWindowByText(nullptr, u"#32768", nullptr), nullptr);

  // Escape: nothing chosen. Grayed items are not chosen either.
  Loop l2;
  HWND owner2 = MenuOwner(l2);
  // Two Downs stop at Save, which is grayed, so Return leaves the menu open and a second idle
  // follows, in which Escape ends it.
  l2.steps = {[](HWND) {
                Key(VK_DOWN);
                Key(VK_DOWN);
                Key(VK_RETURN);
              },
              [](HWND) { Key(VK_ESCAPE); }};
  EXPECT_EQ(TrackPopupMenuEx(file, TPM_RETURNCMD, 200, 200, owner2, nullptr), 0);
  DestroyMenu(m);
}

TEST_F(MenuTest, ClicksSubmenusMnemonicsAndPostedCommands) {
  Loop l;
  HWND owner = MenuOwner(l);
  HMENU m = LoadMenuW(nullptr, u"MAINMENU");
  HMENU view = GetSubMenu(m, 1);
  HMENU zoom = GetSubMenu(view, 0);
  // The screen position of an item's middle. The menu must be showing when this is called, so it
  // is called from within the steps.
  auto centre = [&](HMENU menu, UINT index) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(owner, menu, index, &r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  l.steps = {
      [&](HWND) {
        // Hovering over the popup item opens its submenu.
        qv::win::InjectMouse(qv::win::MouseEvent::Move, centre(view, 0));
      },
      [&](HWND menuWnd) {
        // The idle message now names the submenu's window: the hover alone has opened it.
        EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(menuWnd, MN_GETHMENU, 0, 0)), zoom);
        POINT p = centre(zoom, 1);
        qv::win::InjectMouse(qv::win::MouseEvent::Move, p);
        qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, p);
        qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, p);
      },
  };
  // Without TPM_RETURNCMD the result only tells success and the command is posted to the owner, to
  // be found after pumping.
  EXPECT_TRUE(TrackPopupMenu(view, TPM_LEFTALIGN, 150, 150, 0, owner, nullptr));
  // Two popups were initialised: the view menu (index 0) and the zoom submenu (index 0).
  auto inits = Messages(l, {WM_INITMENUPOPUP});
  EXPECT_EQ(inits.size(), 2u);
  l.log.clear();
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(Messages(l, {WM_COMMAND}).size(), 1u);
  EXPECT_EQ(l.log.back().second, MAKEWPARAM(kZoomOut, 0));

  // Mnemonics: 'z' opens Zoom, 'i' chooses Zoom In.
  Loop l2;
  HWND owner2 = MenuOwner(l2);
  l2.steps = {[](HWND) { qv::win::InjectChar(u'z'); }, [](HWND) { qv::win::InjectChar(u'I'); }};
  EXPECT_EQ(TrackPopupMenuEx(view, TPM_RETURNCMD, 150, 150, owner2, nullptr),
            static_cast<BOOL>(kZoomIn));

  // A click outside every menu ends the loop without a command.
  Loop l3;
  HWND owner3 = MenuOwner(l3);
  l3.steps = {[](HWND) {
    qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, POINT{1500, 900});
    qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, POINT{1500, 900});
  }};
  EXPECT_EQ(TrackPopupMenuEx(view, TPM_RETURNCMD, 150, 150, owner3, nullptr), 0);
  DestroyMenu(m);
}

TEST_F(MenuTest, PopupPlacementFlagsAndExclusion) {
  Loop l;
  HWND owner = MenuOwner(l);
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 1, u"One");
  AppendMenuW(m, MF_STRING, 2, u"Two");
  RECT shown{};
  l.steps = {[&](HWND w) {
    GetWindowRect(w, &shown);
    Key(VK_ESCAPE);
  }};
  struct Case {
    UINT flags;
    POINT pt;
    bool exclude;
    const char *what;
  } cases[] = {
      {TPM_LEFTALIGN | TPM_TOPALIGN, {300, 300}, false, "left top"},
      {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {300, 300}, false, "right bottom"},
      {TPM_CENTERALIGN | TPM_VCENTERALIGN, {300, 300}, false, "centre"},
      {TPM_LEFTALIGN, {1915, 1075}, false, "flipped at the screen corner"},
      {TPM_LEFTALIGN | TPM_VERTICAL, {300, 300}, true, "below the excluded rectangle"},
      {TPM_LEFTALIGN, {300, 300}, true, "right of the excluded rectangle"},
  };
  for (const Case &c : cases) {
    // The same single step serves each case, so the script is rewound.
    l.next = 0;
    // The excluded rectangle, 250,280 to 400,330, contains the anchor 300,300, so the popup has to
    // give way: down to 330 with TPM_VERTICAL, otherwise right to 400.
    TPMPARAMS p{sizeof p, {250, 280, 400, 330}};
    TrackPopupMenuEx(m, c.flags | TPM_RETURNCMD, c.pt.x, c.pt.y, owner, c.exclude ? &p : nullptr);
    int w = shown.right - shown.left, h = shown.bottom - shown.top;
    ASSERT_GT(w, 0) << c.what;
    if (!c.exclude) {
      if (c.flags & TPM_RIGHTALIGN) {
        EXPECT_EQ(shown.right, c.pt.x) << c.what;
        EXPECT_EQ(shown.bottom, c.pt.y) << c.what;
      } else if (c.flags & TPM_CENTERALIGN) {
        EXPECT_EQ(shown.left, c.pt.x - w / 2) << c.what;
        EXPECT_EQ(shown.top, c.pt.y - h / 2) << c.what;
      } else if (c.pt.x > 1000) {
        // The corner case: there is no room to the right of and below 1915,1075, so the popup's
        // opposite corner is put on the point.
        EXPECT_EQ(shown.right, c.pt.x) << c.what;
        EXPECT_EQ(shown.bottom, c.pt.y) << c.what;
      } else {
        EXPECT_EQ(shown.left, c.pt.x) << c.what;
        EXPECT_EQ(shown.top, c.pt.y) << c.what;
      }
    } else if (c.flags & TPM_VERTICAL) {
      EXPECT_EQ(shown.top, 330) << c.what;
    } else {
      EXPECT_EQ(shown.left, 400) << c.what;
    }
  }
  DestroyMenu(m);
}

// The check, the bullet and the submenu arrow are drawn in the item's text colour over the
// item's own background, plain and highlighted: no pixel of another colour in their boxes.
TEST_F(MenuTest, GlyphsTakeTheItemsColours) {
  Loop l;
  HWND owner = MenuOwner(l);
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 610, u"Inner");
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING | MF_CHECKED, 600, u"Checked");
  MENUITEMINFOW radio{};
  radio.cbSize = sizeof radio;
  radio.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
  radio.fType = MFT_RADIOCHECK;
  radio.fState = MFS_CHECKED;
  radio.wID = 601;
  radio.dwTypeData = const_cast<LPWSTR>(u"Radio");
  InsertMenuItemW(m, 1, TRUE, &radio);
  AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
  const int c = GetSystemMetrics(SM_CXMENUCHECK);
  // The colours in item index's glyph box (at its left, or for the arrow at its right),
  // and the item's background beside it.
  struct Seen {
    COLORREF background = 0;
    std::set<COLORREF> colours;
  };
  // Reads the glyph box of one item from the popup's surface. The item's rectangle comes in screen
  // coordinates and is shifted to the popup's client area; the box is a square of side c, 4 pixels
  // in from the left or right edge and centred in height.
  auto look = [&](HWND w, UINT index, bool right) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(owner, m, index, &r));
    POINT at{r.left, r.top};
    ScreenToClient(w, &at);
    OffsetRect(&r, at.x - r.left, at.y - r.top);
    const int left = right ? r.right - 4 - c : r.left + 4, top = (r.top + r.bottom - c) / 2;
    Seen seen;
    // One pixel in from the item's corner, outside the glyph box, so it shows background alone.
    seen.background = qv::testing::SurfacePixel(w, POINT{r.left + 1, r.top + 1});
    for (int y = top; y < top + c; ++y)
      for (int x = left; x < left + c; ++x)
        seen.colours.insert(qv::testing::SurfacePixel(w, POINT{x, y}));
    return seen;
  };
  const COLORREF text = GetSysColor(COLOR_MENUTEXT), hiText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  std::vector<std::pair<Seen, COLORREF>> plain, lit;
  l.steps = {
      [&](HWND w) {
        // Nothing is selected yet at the first idle, so all three are plain. After Down only the
        // first is highlighted, and only that one is read.
        plain = {{look(w, 0, false), text}, {look(w, 1, false), text}, {look(w, 2, true), text}};
        Key(VK_DOWN);
      },
      [&](HWND w) {
        lit = {{look(w, 0, false), hiText}};
        Key(VK_ESCAPE);
      },
  };
  TrackPopupMenuEx(m, TPM_RETURNCMD, 100, 100, owner, nullptr);
  // Stops here if a step did not run, since the indexing below needs the entries.
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_NE(lit[0].first.background, plain[0].first.background);
  for (const auto *list : {&plain, &lit})
    for (size_t i = 0; i < list->size(); ++i) {
      SCOPED_TRACE(testing::Message() << (list == &plain ? "plain " : "highlighted ") << i);
      const auto &[seen, ink] = (*list)[i];
      // Exactly two colours: a missing glyph would lack the ink, while a blended edge or a box of
      // another colour would add a third.
      EXPECT_EQ(seen.colours, (std::set<COLORREF>{seen.background, ink}));
    }
  DestroyMenu(m);
}

TEST_F(MenuTest, OwnerDrawnItems) {
  Loop l;
  HWND owner = MenuOwner(l);
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  // Copied before the slot is overwritten: the new handler passes on what it does not measure or
  // draw, and MenuOwner's handler must still run the steps.
  auto base = Recorder::Get().handlers[owner];
  Recorder::Get().handlers[owner] = [&, base](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT *r) {
    if (msg == WM_MEASUREITEM) {
      auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
      mis->itemWidth = 80;
      mis->itemHeight = 30;
      measured.push_back(*mis);
      *r = TRUE;
      return true;
    }
    if (msg == WM_DRAWITEM) {
      auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
      drawn.push_back(*dis);
      // The fill colour tells the states apart for the pixels read in the steps: blue when
      // selected, red otherwise.
      HBRUSH b =
          CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(0, 0, 255) : RGB(255, 0, 0));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      *r = TRUE;
      return true;
    }
    return base(h, msg, wp, lp, r);
  };
  HMENU m = CreatePopupMenu();
  // With MF_OWNERDRAW the last argument is a value for the application, not a text. It comes back
  // as itemData in both messages.
  AppendMenuW(m, MF_OWNERDRAW, 500, reinterpret_cast<LPCWSTR>(0x1234));
  AppendMenuW(m, MF_STRING, 501, u"Plain");
  HWND popup = nullptr;
  COLORREF before = 0, after = 0;
  l.steps = {
      [&](HWND w) {
        popup = w;
        RECT r;
        GetMenuItemRect(owner, m, 0, &r);
        EXPECT_EQ(r.bottom - r.top, 30);
        POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(w, &c);
        before = qv::testing::SurfacePixel(w, c);
        Key(VK_DOWN);
      },
      [&](HWND w) {
        RECT r;
        GetMenuItemRect(owner, m, 0, &r);
        POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(w, &c);
        after = qv::testing::SurfacePixel(w, c);
        Key(VK_RETURN);
      },
  };
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_RETURNCMD, 100, 100, owner, nullptr), 500);
  // Measured once for the whole run, but drawn again when the selection changes.
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_EQ(measured[0].CtlType, ODT_MENU);
  EXPECT_EQ(measured[0].itemID, 500u);
  EXPECT_EQ(measured[0].itemData, 0x1234u);
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].CtlType, ODT_MENU);
  EXPECT_EQ(drawn[0].hwndItem, reinterpret_cast<HWND>(m));
  EXPECT_EQ(drawn[0].itemData, 0x1234u);
  EXPECT_FALSE(drawn[0].itemState & ODS_SELECTED);
  EXPECT_TRUE(drawn.back().itemState & ODS_SELECTED);
  EXPECT_EQ(before, RGB(255, 0, 0));
  EXPECT_EQ(after, RGB(0, 0, 255));
  DestroyMenu(m);
}

TEST_F(MenuTest, MenuBarByKeyboardAndMenuChar) {
  Loop l;
  HWND frame = MenuOwner(l);
  HMENU m = LoadMenuW(nullptr, u"MAINMENU");
  SetMenu(frame, m);
  SetFocus(frame);
  UINT menuChar = 0;
  auto base = Recorder::Get().handlers[frame];
  Recorder::Get().handlers[frame] = [&, base](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT *r) {
    if (msg == WM_MENUCHAR) {
      // Reached when a typed character matches no item. The answer MNC_CLOSE ends the menu.
      menuChar = LOWORD(wp);
      *r = MAKELRESULT(0, MNC_CLOSE);
      return true;
    }
    return base(h, msg, wp, lp, r);
  };
  l.steps = {
      [&](HWND w) {
        // Alt+V opened the View popup with its first item selected.
        EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(w, MN_GETHMENU, 0, 0)), GetSubMenu(m, 1));
        Key(VK_RIGHT);  // into Zoom
      },
      [&](HWND w) {
        EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(w, MN_GETHMENU, 0, 0)),
                  GetSubMenu(GetSubMenu(m, 1), 0));
        Key(VK_DOWN);  // Zoom In was selected on opening
        Key(VK_RETURN);
      },
  };
  // Alt must be down while V is pressed. Nothing happens until the pump: the bar's whole loop,
  // with both steps, runs inside it.
  qv::win::InjectKey(VK_MENU, true);
  qv::win::InjectKey('V', true);
  qv::win::InjectKey('V', false);
  qv::win::InjectKey(VK_MENU, false);
  qv::testing::PumpUntilIdle();
  auto cmds = Messages(l, {WM_COMMAND});
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(l.log.back().second, MAKEWPARAM(kZoomOut, 0));
  EXPECT_EQ(Messages(l, {WM_ENTERMENULOOP}).size(), 1u);
  EXPECT_EQ(l.log.front(), std::make_pair(WM_SYSCOMMAND, SC_KEYMENU));
  // FALSE says that the loop was not started by TrackPopupMenu.
  EXPECT_EQ(l.log[1],
            std::make_pair(WM_ENTERMENULOOP, static_cast<WPARAM>(FALSE)));  // the bar's loop

  // F10 selects the bar; Left wraps to Help; an unknown character asks WM_MENUCHAR.
  l.log.clear();
  // Both the script and its index are renewed; with next left at 2 the loop would end at its first
  // idle.
  l.next = 0;
  l.steps = {[&](HWND) { qv::win::InjectChar(u'q'); }};
  // F10 enters the bar without opening; the first idle step types.
  Key(VK_F10);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(menuChar, u'q');
  EXPECT_TRUE(Messages(l, {WM_COMMAND}).empty());
  EXPECT_EQ(Messages(l, {WM_EXITMENULOOP}).size(), 1u);
  // The menu is still attached, so no DestroyMenu is needed.
  DestroyWindow(frame);
  EXPECT_FALSE(IsMenu(m));  // a window's menu goes with it
}

TEST_F(MenuTest, SystemMenuByAltSpaceAndTheRightButton) {
  Loop l;
  HWND w = MenuOwner(l);
  SetFocus(w);
  // Runs once Alt+Space has opened the menu. The letter c is the mnemonic of Close; the owner's
  // handler lets WM_SYSCOMMAND through, so the default handling goes on to destroy the window.
  l.steps = {[&](HWND menuWnd) {
    HMENU sys = reinterpret_cast<HMENU>(SendMessageW(menuWnd, MN_GETHMENU, 0, 0));
    EXPECT_EQ(sys, GetSystemMenu(w, FALSE));
    // The items follow the window's state: a normal window cannot be restored.
    EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    qv::win::InjectChar(u'c');
  }};
  qv::win::InjectKey(VK_MENU, true);
  qv::win::InjectKey(VK_SPACE, true);
  qv::win::InjectKey(VK_SPACE, false);
  qv::win::InjectKey(VK_MENU, false);
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(w));  // "&Close" posted SC_CLOSE

  // Without TPM_RIGHTBUTTON a right click does not choose; with it, it does.
  Loop l2;
  HWND owner = MenuOwner(l2);
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 3, u"Three");
  auto rightClick = [&](HWND) {
    RECT r;
    GetMenuItemRect(owner, m, 0, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    qv::win::InjectMouse(qv::win::MouseEvent::RightDown, p);
    qv::win::InjectMouse(qv::win::MouseEvent::RightUp, p);
  };
  // The click is ignored, the menu stays open and goes idle again, and Escape ends it with 0. With
  // the flag, below, one step is enough.
  l2.steps = {rightClick, [](HWND) { Key(VK_ESCAPE); }};
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_RETURNCMD, 50, 50, owner, nullptr), 0);
  l2.next = 0;
  l2.steps = {rightClick};
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 50, owner, nullptr), 3);
  DestroyMenu(m);
}

TEST_F(MenuTest, MessageFilterHookSeesTheLoop) {
  // A hook procedure gets no context argument and a lambda with captures would not convert to one,
  // so the state is static and reset at each run.
  static std::vector<int> codes;
  static bool ate;
  codes.clear();
  ate = false;
  HHOOK hook = SetWindowsHookExW(
      WH_MSGFILTER,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        codes.push_back(code);
        auto *msg = reinterpret_cast<MSG *>(lp);
        // The hook swallows the first Return.
        if (msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_RETURN) && !ate) {
          ate = true;
          // Nonzero tells the loop that the message is dealt with, so the menu does not act on it.
          return TRUE;
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  Loop l;
  HWND owner = MenuOwner(l);
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 7, u"Seven");
  // Down selects Seven, the hook eats the Return, and the menu goes idle with the item still
  // selected; the second step's Return then chooses it.
  l.steps = {[](HWND) {
               Key(VK_DOWN);
               Key(VK_RETURN);
             },
             [](HWND) { Key(VK_RETURN); }};
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_RETURNCMD, 10, 10, owner, nullptr), 7);
  EXPECT_EQ(l.next, 2u);  // the first Return was eaten
  ASSERT_FALSE(codes.empty());
  EXPECT_TRUE(std::all_of(codes.begin(), codes.end(), [](int c) { return c == MSGF_MENU; }));
  // Removed so that the hook does not act on the menus of later tests.
  UnhookWindowsHookEx(hook);
  DestroyMenu(m);
}

// WM_CANCELMODE's default handling ends the menu loop the thread runs, as a frame that opens
// another title while a drop-down is up expects; a Left or Right the loop's message filter
// takes moves on as WM_KEYDOWN with the menu key released.
TEST_F(MenuTest, CancelModeEndsTheLoopAndArrowsReachTheFilter) {
  Loop l;
  HWND owner = MenuOwner(l);
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 7, u"Seven");
  AppendMenuW(m, MF_STRING, 8, u"Eight");
  // The second step is only a guard: should the loop survive the cancel, its Return would choose
  // Seven and next would reach 2.
  l.steps = {[&](HWND) {
               Key(VK_DOWN);
               PostMessageW(owner, WM_CANCELMODE, 0, 0);
             },
             [](HWND) { Key(VK_RETURN); }};
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_RETURNCMD, 10, 10, owner, nullptr), 0);
  EXPECT_EQ(l.next, 1u);

  static std::vector<UINT> arrows;
  arrows.clear();
  HHOOK hook = SetWindowsHookExW(
      WH_MSGFILTER,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto *msg = reinterpret_cast<MSG *>(lp);
        // Both key messages are taken, so the list shows which of them the arrow came as.
        if (code == MSGF_MENU && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
            (msg->wParam == static_cast<WPARAM>(VK_LEFT) ||
             msg->wParam == static_cast<WPARAM>(VK_RIGHT))) {
          arrows.push_back(msg->message);
          EndMenu();
          return TRUE;
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  Loop l2;
  HWND owner2 = MenuOwner(l2);
  // Alt+letter opened it: the menu key goes up inside the loop, then Right.
  l2.steps = {[](HWND) {
                // Alt was pressed before the menu opened. Released first, it lets Right arrive as
                // WM_KEYDOWN; with Alt still held it would be WM_SYSKEYDOWN.
                qv::win::InjectKey(VK_MENU, false);
                Key(VK_DOWN);
                Key(VK_RIGHT);
              },
              [](HWND) { Key(VK_RETURN); }};
  qv::win::InjectKey(VK_MENU, true);
  EXPECT_EQ(TrackPopupMenuEx(m, TPM_RETURNCMD, 10, 10, owner2, nullptr), 0);
  EXPECT_EQ(arrows, (std::vector<UINT>{WM_KEYDOWN}));
  UnhookWindowsHookEx(hook);
  DestroyMenu(m);
}

}  // namespace
