// Menu combos: arrows and clicks skip headings and separators; the check-box combo ticks
// items in a list that stays open, joins the ticked texts and notifies its parent.
#include "controls/edits/menucombo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/edits/tests/dpiguard.h"
#include "controls/edits/tests/pinnedlocale.h"
#include "controls/ui/uxtheme.h"
#include "platform/controls/stdctrl.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

using ZELControls::CheckBoxCombo;
using ZELControls::MenuCombo;

// Hosts one combo of each kind: menu wraps control 501 of the template, and ticks is made in code
// under its fixed id. A tick change reaches the dialog as a command with that id and the code
// kTicksChanged; it is counted and then passed on to the base class.
class ComboDialog : public owl::TDialog {
 public:
  ComboDialog() : owl::TDialog(nullptr, owl::TResId(u"MenuCombos")) {
    menu = new MenuCombo(this, 501);
    ticks = new CheckBoxCombo(this);
  }
  owl::TResult EvCommand(uint id, HWND control, uint code) override {
    if (id == CheckBoxCombo::kControlId && code == CheckBoxCombo::kTicksChanged) ++tickNotes;
    return owl::TDialog::EvCommand(id, control, code);
  }
  MenuCombo *menu;
  CheckBoxCombo *ticks;
  int tickNotes = 0;
};

// Every test starts with the same six items in the menu combo, of which 1, 3 and 5 cannot be
// picked; the check-box combo starts empty.
class MenuCombos : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    MenuCombo &m = *dialog.menu;
    m.AddString(u"First");                        // 0
    m.AddSeparator();                             // 1
    m.AddString(u"Second");                       // 2
    // headings holds item indexes, and AddString returns the new item's index, so item 3 becomes a
    // heading that keeps its text.
    m.headings.push_back(m.AddString(u"Group"));  // 3, a heading with text
    m.AddString(u"Third");                        // 4
    m.AddSeparator();                             // 5
  }
  void TearDown() override {
    dialog.Destroy();
    qv::testing::ResetWindowSystem();
  }
  HWND List(MenuCombo &c) { return c.GetListHandle(); }
  int Selected(MenuCombo &c) { return static_cast<int>(SendMessageW(List(c), LB_GETCURSEL, 0, 0)); }
  // The key pressed in the list with the selection at from; the selection afterwards.
  int Key(int from, int vk) {
    // Selecting by message skips the key handling, so each case starts from its own item whatever
    // the case before it did.
    SendMessageW(List(*dialog.menu), LB_SETCURSEL, static_cast<WPARAM>(from), 0);
    SendMessageW(List(*dialog.menu), WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
    return Selected(*dialog.menu);
  }
  LPARAM ItemPoint(MenuCombo &c, int index) {
    RECT r{};
    SendMessageW(List(c), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    // Client coordinates of the list: 20 pixels in from the item's left edge, halfway down its
    // height.
    return MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
  }
  editstest::DpiGuard dpi{96};
  editstest::PinnedLocale locale{"en_US"};
  ComboDialog dialog;
};

TEST_F(MenuCombos, StylesAndItemHeight) {
  const DWORD made = static_cast<DWORD>(GetWindowLongW(dialog.ticks->GetHandle(), GWL_STYLE));
  // The two low bits hold the combo's type, so equality also rules out CBS_DROPDOWNLIST, which is
  // 3.
  EXPECT_EQ(made & 0x3, static_cast<DWORD>(CBS_DROPDOWN));
  EXPECT_TRUE(made & CBS_HASSTRINGS);
  WCHAR name[32] = {};
  GetClassNameW(dialog.ticks->GetHandle(), name, 32);
  // The check-box combo shares the window class of the plain menu combo.
  EXPECT_EQ(std::u16string(name), u"MenuCombo");
  EXPECT_EQ(dialog.ticks->GetId(), 106);
  struct Case {
    int height, leading, item;
  } cases[] = {{13, 0, 16}, {14, 1, 19}, {16, 0, 20}, {15, 2, 21}};
  // The cases agree with (height + leading) * 5 / 4 rounded to the nearest whole number: 14 + 1 =
  // 15 gives 18.75, so 19.
  for (const Case &c : cases) EXPECT_EQ(MenuCombo::ItemHeight(c.height, c.leading), c.item);
  EXPECT_NE(List(*dialog.menu), nullptr);
}

// An arrow moves to the next item in its direction that is not a heading; if there is none, the
// selection stays where it was.
TEST_F(MenuCombos, ArrowsSkipHeadingsAndSeparators) {
  struct Case {
    int from, vk, to;
  } cases[] = {
      {0, VK_DOWN, 2},   // over the separator
      {0, VK_RIGHT, 2},  // right moves down too
      {2, VK_DOWN, 4},   // over the heading with text
      {4, VK_DOWN, 4},   // only a separator below: nothing
      {2, VK_UP, 0},     // back over the separator
      {4, VK_LEFT, 2},   // left moves up
      {0, VK_UP, 0},     // the first item stays
  };
  for (const Case &c : cases) EXPECT_EQ(Key(c.from, c.vk), c.to) << c.from << " " << c.vk;
}

TEST_F(MenuCombos, ClickingASeparatorNeitherSelectsNorCloses) {
  MenuCombo &m = *dialog.menu;
  m.ShowList(true);
  ASSERT_TRUE(SendMessageW(m.GetHandle(), CB_GETDROPPEDSTATE, 0, 0));
  // The separator is selected by message first, so the click arrives with it as the list's current
  // item.
  SendMessageW(List(m), LB_SETCURSEL, 1, 0);
  const LPARAM at = ItemPoint(m, 1);
  SendMessageW(List(m), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(List(m), WM_LBUTTONUP, 0, at);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(SendMessageW(m.GetHandle(), CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(m.GetText(), u"") << "nothing was picked";
  // Inserting before a separator leaves its recorded index on the item that moved there.
  m.InsertString(u"New", 1);
  EXPECT_TRUE(m.IsHeading(1));
  EXPECT_EQ(m.GetString(1), u"New");
  // Clearing the list must drop the recorded headings too, or items added later at those indexes
  // would count as headings.
  m.ClearList();
  EXPECT_TRUE(m.headings.empty());
}

// SetTick takes the index, the new state and whether to notify the parent. Its result is negative
// for an index past the end.
TEST_F(MenuCombos, CheckBoxComboTextAndNotifications) {
  CheckBoxCombo &c = *dialog.ticks;
  c.AddString(u"A");
  c.AddString(u"B");
  c.AddString(u"C");
  c.SetTick(0, true, true);
  c.SetTick(2, true, false);
  // Only the first of the two calls asked for a notification.
  EXPECT_EQ(dialog.tickNotes, 1);
  EXPECT_EQ(c.GetText(), u"A, C");
  // The window itself reports the joined text: "A, C" has four characters.
  EXPECT_EQ(GetWindowTextLengthW(c.GetHandle()), 4);
  c.SetTick(0, true, true);
  EXPECT_EQ(dialog.tickNotes, 1) << "no change, no notification";
  EXPECT_LT(c.SetTick(7, true, true), 0);
  // With false the separator comes before All and None; with true, as in the click test, it
  // follows them.
  c.AddAllNone(false);  // separator 3, All 4, None 5
  EXPECT_TRUE(c.IsHeading(3));
  EXPECT_EQ(c.allItem, 4);
  EXPECT_EQ(c.noneItem, 5);
  EXPECT_EQ(c.GetString(4), u"All");
  dialog.tickNotes = 0;
  c.SetAllTicks(true);
  EXPECT_EQ(dialog.tickNotes, 1) << "one notification for every change";
  // All and None are items like the others and get ticked too, so they appear in the text; the
  // separator does not.
  EXPECT_EQ(c.GetText(), u"A, B, C, All, None");
  editstest::PinnedLocale de{"de_DE"};
  c.SetAllTicks(false);
  c.SetTick(1, true, false);
  c.SetTick(2, true, false);
  EXPECT_EQ(c.GetText(), u"B; C") << "the user's list separator";
}

TEST_F(MenuCombos, ClicksTickAndTheListStaysOpen) {
  CheckBoxCombo &c = *dialog.ticks;
  for (const char16_t *s : {u"A", u"B", u"C"}) c.AddString(s);
  c.AddAllNone(true);  // All 3, None 4, separator 5
  // Made in code with no size: room for the list below the field.
  SetWindowPos(c.GetHandle(), nullptr, 10, 40, 150, 120, SWP_NOZORDER);
  c.ShowList(true);
  ASSERT_NE(List(c), nullptr);
  // Windows delivers the second press of a double click as WM_LBUTTONDBLCLK instead of another
  // WM_LBUTTONDOWN, so the list has to tick on both messages.
  auto press = [&](int index, bool twice) {
    SendMessageW(List(c), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const LPARAM at = ItemPoint(c, index);
    SendMessageW(List(c), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(List(c), WM_LBUTTONUP, 0, at);
    if (twice) {
      SendMessageW(List(c), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      SendMessageW(List(c), WM_LBUTTONUP, 0, at);
    }
    qv::testing::PumpUntilIdle();
  };
  press(1, false);
  EXPECT_TRUE(c.IsTicked(1));
  EXPECT_TRUE(SendMessageW(c.GetHandle(), CB_GETDROPPEDSTATE, 0, 0)) << "still open";
  press(0, true);
  EXPECT_FALSE(c.IsTicked(0)) << "a double click ticks, then unticks";
  // Item 1 is still ticked from the press before.
  EXPECT_EQ(c.GetText(), u"B");
  // Items 3 and 4 act on the whole list: All ticks A, B and C, and None unticks them again.
  press(3, false);
  EXPECT_TRUE(c.IsTicked(0) && c.IsTicked(1) && c.IsTicked(2));
  press(4, false);
  EXPECT_FALSE(c.IsTicked(0) || c.IsTicked(1) || c.IsTicked(2));
  press(5, false);
  EXPECT_FALSE(c.IsTicked(5)) << "the separator takes no tick";
  // Arrow keys do nothing in the check-box list.
  SendMessageW(List(c), LB_SETCURSEL, 1, 0);
  SendMessageW(List(c), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(Selected(c), 1);
}

}  // namespace

namespace {

// The open list is a window of its own, so it is redrawn and compared apart from the dialog, whose
// image shows the two combo fields.
TEST_F(MenuCombos, Screenshots) {
  MenuCombo &m = *dialog.menu;
  m.ShowList(true);
  // Puts the selection on "Second", so the image includes a selected item.
  SendMessageW(List(m), LB_SETCURSEL, 2, 0);
  RedrawWindow(List(m), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                List(m), std::string(QV_CONTROLS_edits_DATA) + "/menucombo.png",
                "qv-controls-edits-menucombo"),
            "");
  // Closed before the other combo opens its list, so the first list is not left over the dialog.
  m.ShowList(false);
  CheckBoxCombo &c = *dialog.ticks;
  SetWindowPos(c.GetHandle(), nullptr, 10, 40, 150, 120, SWP_NOZORDER);
  for (const char16_t *s : {u"Left", u"Right", u"Both"}) c.AddString(s);
  c.AddAllNone(false);
  c.SetTick(0, true, false);
  c.SetTick(2, true, false);
  c.ShowList(true);
  RedrawWindow(List(c), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RedrawWindow(dialog.GetHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                List(c), std::string(QV_CONTROLS_edits_DATA) + "/checkboxcombo.png",
                "qv-controls-edits-checkboxcombo"),
            "");
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                dialog.GetHandle(), std::string(QV_CONTROLS_edits_DATA) + "/combos.png",
                "qv-controls-edits-combos"),
            "");
}

}  // namespace

namespace {

// Globals, because the replacements below must convert to plain function pointers, which a lambda
// with captures cannot do.
std::vector<int> g_checkStates;
int g_opens = 0, g_closes = 0;

TEST_F(MenuCombos, ThemedCheckBoxesAndThemeChange) {
  using ZELLinkingUtils::UxThemeDLL;
  // Starts from the platform's table, so the functions that are not replaced below keep working.
  ZELLinkingUtils::UxThemeFunctions f = UxThemeDLL::PlatformFunctions();
  f.OpenThemeData = [](HWND, LPCWSTR cls) -> HTHEME {
    ++g_opens;
    // Only the Button class gets a theme; the handle is a made-up non-null value that the fakes
    // never look into.
    return std::u16string(cls) == u"Button" ? reinterpret_cast<HTHEME>(0x4321) : nullptr;
  };
  f.CloseThemeData = [](HTHEME) -> HRESULT {
    ++g_closes;
    return S_OK;
  };
  f.DrawThemeBackground = [](HTHEME, HDC, int part, int state, LPCRECT, LPCRECT) -> HRESULT {
    // Part 3 of the Button class is the check box; other parts are drawn by nobody and not
    // recorded.
    if (part == 3) g_checkStates.push_back(state);
    return S_OK;
  };
  const ZELLinkingUtils::UxThemeFunctions previous = UxThemeDLL::SetFunctions(f);
  g_opens = g_closes = 0;
  SendMessageW(dialog.ticks->GetHandle(), WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(g_closes, 0) << "no theme was open before";
  EXPECT_EQ(g_opens, 1);
  ASSERT_NE(dialog.ticks->GetTheme(), nullptr);
  // A theme is open by now, so this change closes it once and opens it again: one close and two
  // opens in total.
  SendMessageW(dialog.ticks->GetHandle(), WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(g_closes, 1);
  EXPECT_EQ(g_opens, 2);
  CheckBoxCombo &c = *dialog.ticks;
  c.AddString(u"A");
  c.AddString(u"B");
  c.SetTick(1, true, false);
  // Drops whatever was painted while the items were added and ticked.
  g_checkStates.clear();
  for (int i = 0; i < 2; ++i) {
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_COMBOBOX;
    d.itemID = static_cast<UINT>(i);
    d.hDC = GetDC(c.GetHandle());
    d.rcItem = RECT{0, 0, 100, 18};
    // Called directly with a hand-filled structure, so each item is drawn exactly once and in
    // order.
    c.DrawItem(d);
    ReleaseDC(c.GetHandle(), d.hDC);
  }
  // Item 0 is unticked and draws state 1; item 1 is ticked and draws state 5.
  EXPECT_EQ(g_checkStates, (std::vector<int>{1, 5}));
  // The previous functions return first, so that the last theme change opens its theme through
  // them.
  UxThemeDLL::SetFunctions(previous);
  SendMessageW(dialog.ticks->GetHandle(), WM_THEMECHANGED, 0, 0);
}

}  // namespace
