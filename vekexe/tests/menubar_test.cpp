// The menu bar: titles taken from a menu tree, laid out until they no longer fit, their hit
// code, and Windows menus built from a tree.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "controls/ui/monitordpi.h"
#include "framework/commands/commandpath.h"
#include "framework/fuzz/menupath_check.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/keys.h"
#include "utility/guards.h"
#include "vekexe/menubar.h"

namespace {

using fwfuzz::FakeMenuCommand;

// Gives each test a visible 600 by 300 window on a single simulated monitor. The monitor is fixed
// at 96 dpi, so the pixel distances the tests check do not depend on scaling.
class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    EnablePerMonitorDpiAwareness();
    std::vector<qv::win::MonitorConfig> monitors = {{{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96}};
    qv::win::SetMonitors(monitors.data(), int(monitors.size()));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MenuBarTestWindow";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"MenuBarTestWindow", u"", WS_POPUP | WS_VISIBLE, 100, 100, 600,
                             300, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // Adds one command to the tree. A path ending in '|' makes a title or submenu, "-" as last part
  // a separator, and a part starting with '^' a group placeholder. Flag 0x10 hides the entry.
  // `handle` comes back as the item's ID in the built Windows menu.
  void Add(Menu &menu, const char16_t *path, const char16_t *text, DWORD flags = 2,
           DWORD handle = 0x1000) {
    FakeMenuCommand &c = commands.emplace_back(FakeMenuCommand::Values{
        .path = VEK::NormaliseMenuPath(path), .text = text, .flags = flags, .handle = handle});
    menu.AddCommand(&c);
  }
  // A deque, because the menu is given the address of each command: adding at the end of a deque
  // does not move the earlier elements, as a growing vector would.
  std::deque<FakeMenuCommand> commands;
  HWND window = nullptr;
};

TEST_F(MenuBarTest, TitlesKeepTheirSubmenuPositions) {
  Menu tree;
  Add(tree, u"File|", u"&File");
  Add(tree, u"File|Open", u"&Open", 2, 0x1001);
  Add(tree, u"Hidden|", u"");
  Add(tree, u"^VIEW", u"");  // a group placeholder between titles, as the program's menus have
  Add(tree, u"Secret|", u"&Secret", 0x10);
  Add(tree, u"Edit|", u"&Edit");
  Add(tree, u"Edit|Copy", u"&Copy", 2, 0x1002);
  Add(tree, u"^OBJECT", u"");
  Add(tree, u"Help|", u"&Help");
  Add(tree, u"Help|About", u"&About", 2, 0x1003);
  HMENU handle = CreateMenu();
  // BuildWindowsMenu appends one entry of the tree to the given menu, so the top level has to be
  // walked here.
  for (MenuItem *c = tree.First(); c; c = Menu::Next(c)) MenuBar::BuildWindowsMenu(handle, *c);
  MenuBar bar(window, true, true, false, false, false, true);
  bar.SetMenu(tree, handle, window);
  // File, Edit and Help. The entry without text, the two placeholders and the hidden entry give no
  // title.
  ASSERT_EQ(bar.titles.size(), 3u);
  // Each title's position is its own drop-down in the built menu.
  for (const MenuTitle &t : bar.titles) {
    WCHAR text[64] = {};
    GetMenuStringW(handle, UINT(t.position), text, 64, MF_BYPOSITION);
    EXPECT_EQ(ZEL::String(text), t.text) << t.text.ToUtf8();
    EXPECT_NE(GetSubMenu(handle, t.position), nullptr) << t.text.ToUtf8();
  }
  EXPECT_EQ(bar.titles[1].text.ToUtf8(), "&Edit");
  // Position 2 although Edit is the second title. The placeholder and the hidden entry add nothing
  // to the Windows menu, but the entry with empty text still takes position 1. Counting titles
  // instead of menu positions would open the wrong drop-down.
  EXPECT_EQ(bar.titles[1].position, 2);
  EXPECT_EQ(bar.titles[2].position, 3);
  DestroyMenu(handle);
  bar.ClearTitles();
  EXPECT_TRUE(bar.titles.empty());
  EXPECT_EQ(bar.hotTitle, -1);
}

TEST_F(MenuBarTest, TitlesThatDoNotFitAreEmptied) {
  Menu tree;
  Add(tree, u"A|", u"Short");
  Add(tree, u"B|", u"A very very long title that cannot fit in the space left");
  Add(tree, u"C|", u"Next");
  MenuBar bar(window, true, true, false, false, false, true);
  bar.SetMenu(tree, nullptr, window);
  bar.layoutMode = 1;
  bar.SetRect({0, 0, 300, 30});
  HDC dc = GetDC(window);
  // The title rectangles are read only after painting, since fitting the titles needs a device
  // context to measure their text.
  bar.Paint(dc);
  const RECT &a = bar.titles[0].rect, &b = bar.titles[1].rect, &c = bar.titles[2].rect;
  EXPECT_GT(a.right, a.left);
  // Zero width marks a title that did not fit. It keeps its place in the list, so the indexes of
  // later titles still match.
  EXPECT_EQ(b.right - b.left, 0);
  // The later, shorter title is placed where the long one would have started.
  EXPECT_EQ(c.left, a.right + 2);
  EXPECT_LE(c.right, bar.buttonsLeft);
  POINT onC{(c.left + c.right) / 2, (c.top + c.bottom) / 2};
  EXPECT_EQ(bar.TitleAt(onC), 2);
  EXPECT_EQ(bar.HitTest(onC), CaptionHit::MenuTitle);
  // One pixel left of the buttons and past the last title, the bar counts as plain caption.
  EXPECT_EQ(bar.HitTest({bar.buttonsLeft - 1, 5}), CaptionHit::Caption);

  // Without caption buttons laid out the titles stop 135 pixels before the right edge.
  bar.buttonsLeft = 0;
  bar.DrawMenuTitles(dc, 30);
  for (const MenuTitle &t : bar.titles) EXPECT_LE(t.rect.right, 300 - 135);
  ReleaseDC(window, dc);
}

TEST_F(MenuBarTest, BuildWindowsMenuFromTree) {
  Menu tree;
  Add(tree, u"File|", u"&File", 2, 0x1001);
  Add(tree, u"File|Open", u"&Open", 2, 0x1002);
  Add(tree, u"File|-", u"");
  Add(tree, u"File|^G", u"");
  Add(tree, u"File|Secret", u"Secret", 0x10, 0x1003);
  Add(tree, u"File|Save", u"&Save", 2, 0x1004);
  // Runs before the menu is built. The separator survives because visible entries, Open and Save,
  // stand on both sides of it.
  tree.TidySeparators();
  HMENU bar = CreateMenu();
  for (MenuItem *c = tree.First(); c; c = Menu::Next(c)) MenuBar::BuildWindowsMenu(bar, *c);
  ASSERT_EQ(GetMenuItemCount(bar), 1);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, nullptr);
  // Open, separator, Save: the hidden entry is skipped, the placeholder adds nothing.
  ASSERT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 0x1002u);
  EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(file, 2), 0x1004u);
  WCHAR text[64] = {};
  GetMenuStringW(file, 0, text, 64, MF_BYPOSITION);
  // The tab divides the text from the shortcut; it is there even when, as here, no shortcut
  // follows.
  EXPECT_EQ(ZEL::String(text).ToUtf8(), "&Open\t");
  DestroyMenu(bar);
}

TEST_F(MenuBarTest, OutlineListsEachDropDownAsTheKeyboardWalksIt) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 1, u"&Open...\tCtrl+O");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  HMENU recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING | MF_GRAYED, 2, u"&1 a.zeltvo");
  // Appending a popup hands it over to the parent menu, so destroying the bar at the end frees all
  // the menus made here.
  AppendMenuW(file, MF_POPUP, UINT_PTR(recent), u"&Recent");
  AppendMenuW(file, MF_STRING, 3, u"E&xit");
  AppendMenuW(bar, MF_POPUP, UINT_PTR(file), u"&File");
  // A plain item on the bar opens nothing: it is not outlined.
  AppendMenuW(bar, MF_STRING, 4, u"&Now");
  HMENU empty = CreatePopupMenu();
  AppendMenuW(bar, MF_POPUP, UINT_PTR(empty), u"&Help");
  const std::vector<std::u16string> lines = MenuBar::Outline(bar);
  // One line per drop-down: the title, then each item followed by '|'. A separator is written as
  // '-', and a submenu as '>' with its own items in brackets. A greyed item is listed like the
  // others, and an empty drop-down leaves only its title.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ZEL::String(lines[0].c_str()).ToUtf8(),
            "&File: &Open...\tCtrl+O|-|>&Recent[&1 a.zeltvo|]|E&xit|");
  EXPECT_EQ(ZEL::String(lines[1].c_str()).ToUtf8(), "&Help: ");
  EXPECT_TRUE(MenuBar::Outline(nullptr).empty());
  DestroyMenu(bar);
}

TEST_F(MenuBarTest, KeyboardSelectsMovesAndLeavesTitles) {
  Menu tree;
  Add(tree, u"File|", u"&File");
  Add(tree, u"Edit|", u"&Edit");
  Add(tree, u"View|", u"&&Not &View");
  MenuBar bar(window, true, true, false, false, false, true);
  bar.SetMenu(tree, nullptr, window);
  // One key message, whether the bar takes it, and the title selected afterwards, -1 for none. The
  // steps share one bar, so each starts from the state the previous one left. Alt selects on
  // release and F10 on press. Alt pressed while a title is selected leaves the bar, and its
  // release is then not taken. A key such as X between Alt's press and release cancels the
  // selection.
  struct Step {
    UINT message;
    WPARAM key;
    bool taken;
    int title;
  } steps[] = {
      {WM_SYSKEYDOWN, VK_MENU, true, -1}, {WM_SYSKEYUP, VK_MENU, true, 0},
      {WM_KEYDOWN, VK_RIGHT, true, 1},    {WM_KEYDOWN, VK_RIGHT, true, 2},
      {WM_KEYDOWN, VK_RIGHT, true, 0},    {WM_KEYDOWN, VK_LEFT, true, 2},
      {WM_KEYDOWN, VK_ESCAPE, true, -1},  {WM_KEYDOWN, VK_LEFT, false, -1},
      {WM_SYSKEYDOWN, VK_F10, true, 0},   {WM_SYSKEYDOWN, VK_MENU, true, -1},
      {WM_SYSKEYUP, VK_MENU, false, -1},  {WM_SYSKEYDOWN, VK_MENU, true, -1},
      {WM_SYSKEYDOWN, 'X', false, -1},    {WM_SYSKEYUP, VK_MENU, false, -1},
      {WM_SYSKEYDOWN, VK_F10, true, 0},   {WM_KEYDOWN, VK_DOWN, true, -1},
      {WM_SYSCHAR, 'e', true, -1},        {WM_SYSCHAR, 'q', false, -1},
  };
  int i = 0;
  for (const Step &step : steps) {
    // Names the failing step by its index, counted from 0.
    SCOPED_TRACE(i++);
    EXPECT_EQ(bar.OnMenuKey(step.message, step.key), step.taken);
    EXPECT_EQ(bar.keyboardTitle, step.title);
    EXPECT_EQ(bar.hotTitle, step.title);
  }
  // In "&&Not &View" the doubled ampersand is a literal one, so V is the mnemonic and N is not.
  // Case does not matter, as the lookup of 'f' shows.
  EXPECT_EQ(bar.TitleOfMnemonic(u'V'), 2);
  EXPECT_EQ(bar.TitleOfMnemonic(u'n'), -1);
  EXPECT_EQ(bar.TitleOfMnemonic(u'f'), 0);
  // A bar without titles takes no keys.
  MenuBar plain(window, true, false, false, false, false, true);
  EXPECT_FALSE(plain.OnMenuKey(WM_SYSKEYDOWN, VK_F10));
}

// The drop-downs in the order they opened. It is global because a window procedure is a plain
// function and cannot capture a test's locals.
std::vector<HMENU> g_opened;

// WM_INITMENUPOPUP reaches the owner just before a popup is shown, with the popup's handle in
// wParam.
LRESULT RecordingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITMENUPOPUP) g_opened.push_back(HMENU(wParam));
  return DefWindowProcW(w, message, wParam, lParam);
}

TEST_F(MenuBarTest, LeftAndRightInADropDownOpenTheNeighbouringTitle) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = u"MenuBarOwnerWindow";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"MenuBarOwnerWindow", u"", WS_POPUP | WS_VISIBLE, 100, 500, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
  Menu tree;
  Add(tree, u"File|", u"&File", 2, 0x1001);
  Add(tree, u"File|Open", u"&Open", 2, 0x1002);
  Add(tree, u"Edit|", u"&Edit", 2, 0x1003);
  Add(tree, u"Edit|Copy", u"&Copy", 2, 0x1004);
  HMENU handle = CreateMenu();
  for (MenuItem *c = tree.First(); c; c = Menu::Next(c)) MenuBar::BuildWindowsMenu(handle, *c);
  MenuBar bar(window, true, true, false, false, false, true);
  bar.SetMenu(tree, handle, owner);
  g_opened.clear();
  // Right from File opens Edit, Right again wraps to File, Left wraps to Edit, Esc closes.
  for (WPARAM key : {WPARAM(VK_RIGHT), WPARAM(VK_RIGHT), WPARAM(VK_LEFT), WPARAM(VK_ESCAPE)})
    PostMessageW(owner, WM_KEYDOWN, key, 0);
  // Tracking a menu runs its own message loop and returns only once the menu closes. The keys are
  // therefore queued beforehand, and the Escape at the end is what lets this call return.
  bar.TrackTitle(0);
  HMENU file = GetSubMenu(handle, 0), edit = GetSubMenu(handle, 1);
  // Four openings from three arrow keys: File from the call itself, then Edit, File and Edit
  // again. With two titles, Right from index 1 wraps to 0 and Left from 0 wraps to 1.
  EXPECT_EQ(g_opened, (std::vector<HMENU>{file, edit, file, edit}));
  // Once tracking ends, neither the shared record of the open title nor the bar's highlight may
  // remain.
  EXPECT_EQ(MenuBar::OpenTitle(), -1);
  EXPECT_EQ(bar.hotTitle, -1);
  DestroyMenu(handle);
}

}  // namespace
