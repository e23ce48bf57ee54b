// Spin edits: the spinner's window and place, steps by keys and arrows with their limits,
// wrap and notifications, the held arrow's repeat on a fake clock, reading and writing
// values, the value menus, the validated edit's corrections and the list edit.
#include "controls/edits/spinedit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/edits/tests/dialogfixture.h"
#include "controls/edits/tests/dpiguard.h"
#include "controls/edits/tests/pinnedlocale.h"
#include "platform/kernel/registry.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"

namespace {

using qv::win::MouseEvent;

// A range edit that, while its value menu is open, clicks the item pickIndex.
class PickingRangeEdit : public TRangeSpinEdit {
 public:
  using TRangeSpinEdit::TRangeSpinEdit;
  // An open popup menu runs its own message loop inside the call that opened it, so the test body
  // cannot act until the menu closes. That loop sends WM_ENTERIDLE to the owner window when it
  // runs out of messages, and this override uses that moment to drive the menu from inside. The
  // first idle clicks the wanted item, a later one gives up with Escape.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    if (msg == WM_ENTERIDLE && p1 == static_cast<WPARAM>(MSGF_MENU) && pickIndex >= 0) {
      // For MSGF_MENU the second parameter is the menu's own window, and MN_GETHMENU turns that
      // window into the menu handle.
      HWND menuWindow = reinterpret_cast<HWND>(p2);
      HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
      shownItems = GetMenuItemCount(menu);
      RECT r{};
      if (GetMenuItemRect(GetHandle(), menu, static_cast<UINT>(pickIndex), &r)) {
        // The item rectangle is in screen coordinates, so its centre goes to the injected mouse
        // without conversion.
        const POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        qv::win::InjectMouse(MouseEvent::Move, p);
        qv::win::InjectMouse(MouseEvent::LeftDown, p);
        qv::win::InjectMouse(MouseEvent::LeftUp, p);
      }
      // The pick is spent after one try, whether or not the rectangle was found. If the click
      // fails to close the menu, the next idle takes the Escape branch below instead of clicking
      // forever.
      pickIndex = -1;
      return 0;
    }
    if (msg == WM_ENTERIDLE && p1 == static_cast<WPARAM>(MSGF_MENU)) {
      // Nothing was chosen: close the menu rather than wait.
      ++idleAfterPick;
      qv::win::InjectKey(VK_ESCAPE, true);
      qv::win::InjectKey(VK_ESCAPE, false);
      return 0;
    }
    return TRangeSpinEdit::WindowProc(msg, p1, p2);
  }
  // Zero-based position of the item to click; a negative value means no pick is pending.
  int pickIndex = -1;
  // Stays 0 until a menu has really opened with a pick pending, so a test can also use it to prove
  // that no menu appeared.
  int shownItems = 0;
  // Counts the idles that had to be ended with Escape; 0 means the click alone closed the menu.
  int idleAfterPick = 0;
};

// Hosts the four edits under test and records what they report to their parent. The edits are
// created with this dialog as their parent, which deletes its child windows in OWL, so the raw
// pointers below need no cleanup here.
class SpinDialog : public owl::TDialog {
 public:
  SpinDialog() : owl::TDialog(nullptr, owl::TResId(u"SpinEdits")) {
    range = new PickingRangeEdit(this, 601, 10);
    whole = new TValidatedRangeSpinEdit(this, 602, 10);
    whole->SetRange(10, 100);
    list = new TListSpinEdit(this, 603, 100);
    for (const char16_t *t : {u"Low", u"Medium", u"High"})
      list->AddItem(ZEL::String::FromStdWString(t));
    signedWhole = new TValidatedRangeSpinEdit(this, 604, 10);
    signedWhole->SetRange(-50, -10);
  }
  // Messages are recorded first and then passed on unchanged, so watching them does not alter the
  // dialog's behaviour. Range edits report through WM_VSCROLL with their own handle as the second
  // parameter; the list edit is watched through EN_CHANGE from control 603.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    if (msg == WM_VSCROLL) scrolls.push_back({LOWORD(p1), reinterpret_cast<HWND>(p2)});
    if (msg == WM_COMMAND && HIWORD(p1) == EN_CHANGE && LOWORD(p1) == 603) ++listChanges;
    return owl::TDialog::WindowProc(msg, p1, p2);
  }
  PickingRangeEdit *range;
  TValidatedRangeSpinEdit *whole;
  TListSpinEdit *list;
  TValidatedRangeSpinEdit *signedWhole;
  // Each entry holds the scroll code and the window that sent it, in order of arrival. Tests clear
  // it just before the action they measure.
  std::vector<std::pair<int, HWND>> scrolls;
  int listChanges = 0;
};

// Fixture for all spin edit tests. The locale is pinned to en_US, so expected texts use the full
// stop unless a test pins another locale itself.
class SpinEdits : public editstest::DialogTest<SpinDialog> {
 protected:
  // A key pressed in the focused edit with Ctrl and/or Shift held.
  void Key(int vk, bool control = false, bool shift = false) {
    // The modifiers go down before the key and come up after it in reverse order, so the edit sees
    // them held while it handles the key.
    if (control) qv::win::InjectKey(VK_CONTROL, true);
    if (shift) qv::win::InjectKey(VK_SHIFT, true);
    qv::testing::PressKey(vk);
    if (shift) qv::win::InjectKey(VK_SHIFT, false);
    if (control) qv::win::InjectKey(VK_CONTROL, false);
    qv::testing::PumpUntilIdle();
  }
  // Gives a point in the spinner's client coordinates. The arrows split the height in two, so
  // their centres lie at one and three quarters of it: a spinner 20 pixels high gives 5 for the
  // upper arrow and 15 for the lower.
  POINT ArrowCentre(TSpinEdit &edit, int arrow) {
    RECT c{};
    GetClientRect(edit.GetSpinner()->GetHandle(), &c);
    return POINT{c.right / 2, arrow == TSpinner::Upper ? c.bottom / 4 : c.bottom * 3 / 4};
  }
  qv::testing::ScopedKernelFolders folders;
  editstest::DpiGuard dpi{96};
  editstest::PinnedLocale locale{"en_US"};
};

TEST_F(SpinEdits, SpinnerWindowTakesTheEditsRightStrip) {
  TSpinner *spinner = dialog.range->GetSpinner();
  HWND h = spinner->GetHandle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetDlgCtrlID(h), TSpinner::kControlId);
  WCHAR name[32] = {};
  GetClassNameW(h, name, 32);
  EXPECT_EQ(std::u16string(name), u"ss.TSpinner");
  // Without CS_DBLCLKS the second of two quick presses arrives as an ordinary button press. The
  // two quick clicks tested further down depend on this to count as two steps.
  EXPECT_EQ(GetClassLongW(h, GCL_STYLE) & CS_DBLCLKS, 0u);
  // With no tab stop, the Tab key moves from edit to edit and skips the spinners.
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP, 0);
  RECT s = spinner->GetWindowRect(), e = dialog.range->GetWindowRect();
  EXPECT_EQ(s.right - s.left, 15);
  // A window rectangle excludes its right edge, so equal values mean that the two windows touch
  // without gap or overlap.
  EXPECT_EQ(e.right, s.left) << "the edit ends where the spinner begins";
  // An even height lets both arrows have the same size.
  EXPECT_EQ((s.bottom - s.top) % 2, 0);
  EXPECT_EQ(s.top, e.top);
}

TEST_F(SpinEdits, KeysStepWithinLimitsWrapAndNotify) {
  TRangeSpinEdit &edit = *dialog.range;
  edit.SetRange(0, 100);
  edit.SetFocus();
  // A plain key steps by 1 and Ctrl by 10; Ctrl with Shift steps far enough to take 3 to the
  // limit. A step past a limit stops on it and still notifies, as 5 less 10 gives 0, but a step
  // that changes nothing sends no notice. With wrap, a step from one limit lands on the other, and
  // both arrows stay enabled at the limits.
  struct Case {
    bool wrap;
    double start;
    int vk;
    bool control, shift;
    const char16_t *shows;
    size_t notices;
    bool upEnabled, downEnabled;
  } cases[] = {
      {false, 50, VK_UP, false, false, u"51", 1, true, true},
      {false, 100, VK_UP, false, false, u"100", 0, false, true},
      {true, 100, VK_UP, false, false, u"0", 1, true, true},
      {true, 0, VK_DOWN, false, false, u"100", 1, true, true},
      {false, 0, VK_DOWN, false, false, u"0", 0, true, false},
      {false, 3, VK_UP, true, true, u"100", 1, false, true},
      {false, 50, VK_DOWN, true, false, u"40", 1, true, true},
      {false, 5, VK_DOWN, true, false, u"0", 1, true, false},
      {false, 95, VK_UP, true, false, u"100", 1, false, true},
  };
  for (const Case &c : cases) {
    edit.Wrap = c.wrap;
    // The start value is set without a notification and the list is cleared, so what is counted
    // afterwards comes from the key alone.
    edit.SetValue(c.start, false);
    dialog.scrolls.clear();
    Key(c.vk, c.control, c.shift);
    const std::string what = std::to_string(c.start) + (c.vk == VK_UP ? " up" : " down");
    EXPECT_EQ(edit.GetText(), c.shows) << what;
    // This has to be an ASSERT, because the lines below read the first entry.
    ASSERT_EQ(dialog.scrolls.size(), c.notices) << what;
    if (c.notices) {
      EXPECT_EQ(dialog.scrolls[0].first, SB_THUMBPOSITION);
      EXPECT_EQ(dialog.scrolls[0].second, edit.GetHandle());
    }
    EXPECT_EQ(edit.GetSpinner()->IsArrowEnabled(TSpinner::Upper), c.upEnabled) << what;
    EXPECT_EQ(edit.GetSpinner()->IsArrowEnabled(TSpinner::Lower), c.downEnabled) << what;
  }
  // Disabling the edit disables its spinner and both arrows.
  edit.EnableWindow(false);
  EXPECT_FALSE(IsWindowEnabled(edit.GetSpinner()->GetHandle()));
  EXPECT_FALSE(edit.GetSpinner()->IsArrowEnabled(TSpinner::Upper));
  EXPECT_FALSE(edit.GetSpinner()->IsArrowEnabled(TSpinner::Lower));
  edit.EnableWindow(true);
  // Only the lower arrow is checked here: the last case left the edit at 100 without wrap, where
  // the upper arrow stays disabled.
  EXPECT_TRUE(edit.GetSpinner()->IsArrowEnabled(TSpinner::Lower));
}

TEST_F(SpinEdits, HeldArrowRepeatsAtTheKeyboardSettingsAndStepsOnRelease) {
  TRangeSpinEdit &edit = *dialog.range;
  TSpinner &spinner = *edit.GetSpinner();
  HWND h = spinner.GetHandle();
  // Delay and period are in milliseconds. The expected delays fit 250 + 250 * KeyboardDelay (0
  // gives 250, 3 gives 1000), and the periods fit 500 - 15 * KeyboardSpeed (0 gives 500, 20 gives
  // 200). The first case has neither key and expects 750 and 35.
  struct Case {
    const char16_t *delay, *speed;  // null: not in the profile
    uint64_t first, every;
  } cases[] = {{nullptr, nullptr, 750, 35}, {u"0", u"0", 250, 500}, {u"3", u"20", 1000, 200}};
  for (const Case &c : cases) {
    // A null value deletes the key, which is how the first case gets a profile without the
    // setting. The settings are written before the press, since that is what starts the timing.
    WritePrivateProfileStringW(u"Windows", u"KeyboardDelay", c.delay, nullptr);
    WritePrivateProfileStringW(u"Windows", u"KeyboardSpeed", c.speed, nullptr);
    // The fake clock lives for one case and is in place before the press, so the repeat timers run
    // on it and not on real time.
    qv::testing::FakeTime time;
    edit.SetValue(0, false);
    const POINT up = ArrowCentre(edit, TSpinner::Upper);
    qv::testing::MouseAt(MouseEvent::Move, h, up);
    qv::testing::MouseAt(MouseEvent::LeftDown, h, up);
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(GetFocus(), edit.GetHandle()) << "the press focuses the edit";
    EXPECT_EQ(edit.GetText(), u"0") << "nothing on the press";
    // Stopping one millisecond short and then adding one pins the exact moment. In the first case
    // the text is still 0 at 749 ms and becomes 1 at 750 ms; the next step comes at 785 ms.
    time.Advance(c.first - 1);
    EXPECT_EQ(edit.GetText(), u"0") << c.first;
    time.Advance(1);
    EXPECT_EQ(edit.GetText(), u"1") << "the first repeat at the delay " << c.first;
    time.Advance(c.every - 1);
    EXPECT_EQ(edit.GetText(), u"1");
    time.Advance(1);
    EXPECT_EQ(edit.GetText(), u"2") << "then at the period " << c.every;
    // Off the arrow it waits; the release there does not step.
    qv::testing::MouseAt(MouseEvent::Move, h, {up.x, -20});
    // Three full periods would add three steps if the repeat still ran while the pointer is off
    // the arrow.
    time.Advance(3 * c.every);
    EXPECT_EQ(edit.GetText(), u"2");
    qv::testing::MouseAt(MouseEvent::LeftUp, h, {up.x, -20});
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(edit.GetText(), u"2");
    EXPECT_EQ(spinner.GetPressedArrow(), TSpinner::None);
    // A release away from the arrow ends the press but does not count as a click; the clicks at
    // the end of this test do set the flag.
    EXPECT_FALSE(spinner.ClickCompleted);
    // Long enough for either timer, the first delay or the repeat, to fire if it had survived the
    // release.
    time.Advance(c.first + c.every);
    EXPECT_EQ(edit.GetText(), u"2") << "the timers stop with the release";
  }
  // A click steps once, on release; two quick clicks are two steps.
  const POINT down = ArrowCentre(edit, TSpinner::Lower);
  edit.SetValue(10, false);
  qv::testing::ClickAt(h, down);
  EXPECT_EQ(edit.GetText(), u"9");
  EXPECT_TRUE(spinner.ClickCompleted);
  qv::testing::ClickAt(h, down);
  EXPECT_EQ(edit.GetText(), u"8");
}

TEST_F(SpinEdits, ValuesAreReadAndWrittenInTheUsersLocale) {
  TRangeSpinEdit &edit = *dialog.range;
  struct Case {
    const char16_t *spec;
    int decimals;
    double value;
    const char16_t *format, *shows;
  } cases[] = {
      {u"", 0, 1.9, u"%ld", u"1"},
      {u"", 0, -1.9, u"%ld", u"-1"},
      {u"", 0, -0.5, u"%ld", u"0"},
      {u".2", 2, 1.5, u"%.2f", u"1.50"},
      {u".0", 0, 1.9, u"%.0f", u"2"},  // fixed notation with no decimals rounds
      {u".2 mV", 2, 0.126, u"%.2f mV", u"0.13"},
      {u" s", 0, 7, u"%ld s", u"7"},
  };
  // An empty spec or one with only a unit uses %ld, which cuts the fraction off: 1.9 gives 1 and
  // -0.5 gives 0. A spec with a precision uses %f, which rounds: 1.9 with .0 gives 2 and 0.126
  // with .2 gives 0.13. The unit is part of the built format but does not appear in the shown
  // text.
  for (const Case &c : cases) {
    edit.FormatSpec = c.spec;
    edit.Decimals = c.decimals;
    EXPECT_EQ(edit.BuildFormat(), c.format);
    EXPECT_EQ(edit.FormatValue(c.value), c.shows) << c.value;
  }
  // Long text is cut before it is read: 1234567890 loses its tenth digit and reads as 123456789.
  // Text that is no number reads as 0, which counts as in range here only because the range starts
  // at 0.
  struct Read {
    const char16_t *text;
    double value;
    bool inRange;
  } reads[] = {{u"1234567890", 123456789, false},
               {u"abc", 0, true},
               {u"", 0, true},
               {u"2.5", 2.5, true},
               {u"-3", -3, false},
               {u"1e3", 1000, false}};
  edit.SetRange(0, 100);
  for (const Read &r : reads) {
    edit.SetText(r.text);
    // Starts as the opposite of the expected answer, so the check can pass only if GetValue writes
    // the flag.
    bool inRange = !r.inRange;
    EXPECT_DOUBLE_EQ(edit.GetValue(&inRange), r.value);
    EXPECT_EQ(inRange, r.inRange);
  }
  // Focus loss clamps into the range; text that is no number becomes the minimum.
  edit.FormatSpec = u".2";
  edit.Decimals = 2;
  edit.SetFocus();
  edit.SetText(u"250");
  // Moving the focus to another edit triggers the correction; SetText alone leaves 250 standing.
  dialog.whole->SetFocus();
  EXPECT_EQ(edit.GetText(), u"100.00");
  edit.SetFocus();
  edit.SetText(u"x");
  dialog.whole->SetFocus();
  EXPECT_EQ(edit.GetText(), u"0.00");

  // This pin stays last in the test: its destructor resets the locale to the default and does not
  // bring back the fixture's en_US.
  editstest::PinnedLocale de{"de_DE"};
  edit.FormatSpec = u".2";
  edit.BuildFormat();
  edit.SetValue(1.5, false);
  EXPECT_EQ(edit.GetText(), u"1,50");
  EXPECT_DOUBLE_EQ(edit.GetValue(), 1.5) << "a written value reads back";
  edit.SetText(u"2.25");
  EXPECT_DOUBLE_EQ(edit.GetValue(), 2.25) << "the full stop is read too";
  // Transfer moves 8 bytes of double both ways.
  double v = 0;
  // The direction is seen from the edit: tdGetData copies its value into v, tdSetData puts v into
  // the edit.
  EXPECT_EQ(edit.Transfer(&v, owl::tdGetData), 8u);
  EXPECT_DOUBLE_EQ(v, 2.25);
  v = 42.5;
  dialog.scrolls.clear();
  EXPECT_EQ(edit.Transfer(&v, owl::tdSetData), 8u);
  EXPECT_EQ(edit.GetText(), u"42,50");
}

// Reads a menu by position into text and command id pairs, so one comparison covers the number of
// items, their order, their texts and their ids. Texts are cut at 63 characters.
std::vector<std::pair<std::u16string, UINT>> MenuItems(HMENU menu) {
  std::vector<std::pair<std::u16string, UINT>> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    WCHAR text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    items.push_back({text, GetMenuItemID(menu, i)});
  }
  return items;
}

TEST_F(SpinEdits, RangeValueMenuListsEveryStepAndChoosesOne) {
  TRangeSpinEdit &edit = *dialog.range;
  edit.FormatSpec = u".2";
  edit.Decimals = 2;
  edit.SmallStep = 0.25;
  edit.SetRange(0, 1);
  edit.SetValue(0.6, false);
  // The caller owns the returned menu and must destroy it. The range 0 to 1 in steps of 0.25 gives
  // five items, with ids counting up from 10000.
  HMENU menu = edit.BuildValueMenu();
  ASSERT_NE(menu, nullptr);
  const std::vector<std::pair<std::u16string, UINT>> want = {
      {u"0.00", 10000}, {u"0.25", 10001}, {u"0.50", 10002}, {u"0.75", 10003}, {u"1.00", 10004}};
  EXPECT_EQ(MenuItems(menu), want);
  // Half a step is 0.125. The item 0.50 is 0.10 away from 0.6 and gets the check mark; 0.75 is
  // 0.15 away and does not.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0, i == 2)
        << "only 0.5 lies within half a step of 0.6: " << i;
  DestroyMenu(menu);
  // A chosen item sets its value; an id past the range falls through.
  SendMessageW(edit.GetHandle(), WM_COMMAND, 10003, 0);
  EXPECT_EQ(edit.GetText(), u"0.75");
  // Id 10005 would stand for 1.25, which lies above the maximum of 1.
  SendMessageW(edit.GetHandle(), WM_COMMAND, 10005, 0);
  EXPECT_EQ(edit.GetText(), u"0.75");
  // A right press opens the menu only with the value-menu flag; a clicked item is set.
  dialog.range->pickIndex = 1;
  qv::testing::MouseAt(MouseEvent::Move, edit.GetHandle(), {5, 5});
  SendMessageW(edit.GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  qv::testing::PumpUntilIdle();
  // No menu opened, so the pick set above is still pending and serves the second press below.
  EXPECT_EQ(dialog.range->shownItems, 0);
  edit.ValueMenu = true;
  // This call returns only after the menu has closed, so it relies on PickingRangeEdit to click an
  // item from within. Item 1 is 0.25.
  SendMessageW(edit.GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(dialog.range->shownItems, 5);
  EXPECT_EQ(dialog.range->idleAfterPick, 0);
  EXPECT_EQ(edit.GetText(), u"0.25");
  // 1,000 items are built, more are not; nor is a menu for a step that never ends.
  edit.SmallStep = 1;
  // Both ends count as items: 0 to 999 makes exactly 1,000, while 0 to 1000 below makes 1,001 and
  // gets no menu.
  edit.SetRange(0, 999);
  menu = edit.BuildValueMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 1000);
  // A column holds as many items as caption heights fit on the screen. With a height of 600 and
  // captions of 20 that is 30, so the item at position 30 starts the second column.
  const int perColumn = GetSystemMetrics(SM_CYSCREEN) / GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_MENUBARBREAK, 0u);
  EXPECT_NE(GetMenuState(menu, static_cast<UINT>(perColumn), MF_BYPOSITION) & MF_MENUBARBREAK, 0u);
  DestroyMenu(menu);
  edit.SetRange(0, 1000);
  EXPECT_EQ(edit.BuildValueMenu(), nullptr);
  // A step of 0 would never reach the maximum, so the builder must refuse it rather than loop.
  edit.SmallStep = 0;
  edit.SetRange(0, 1);
  EXPECT_EQ(edit.BuildValueMenu(), nullptr);
}

TEST_F(SpinEdits, ValidatedEditCorrectsOnlyWhatMoreDigitsCannotMend) {
  TValidatedRangeSpinEdit &edit = *dialog.whole;  // 10 to 100
  edit.SetFocus();
  // A number below the minimum stays while more digits could bring it into range, so 5 and +7 are
  // left alone. Once it passes the maximum it is set to 100, since further digits only make it
  // larger. Characters that cannot belong to the number are dropped: 5a-. leaves 5.
  struct Case {
    const char16_t *typed, *shows;
  } cases[] = {
      {u"5", u"5"},      {u"50", u"50"}, {u"500", u"100"}, {u"5a-.", u"5"},
      {u"1000", u"100"}, {u"+7", u"+7"}, {u"0", u"0"},
  };
  for (const Case &c : cases) {
    // Each case starts from an empty field, so no digits of the previous case are mixed in.
    edit.SetText(u"");
    Type(edit, c.typed);
    EXPECT_EQ(edit.GetText(), c.shows) << std::u16string(c.typed).size();
  }
  // What is left short of the range is corrected when the field is left.
  edit.SetText(u"");
  Type(edit, u"5");
  dialog.range->SetFocus();
  EXPECT_EQ(edit.GetText(), u"10");

  TValidatedRangeSpinEdit &negative = *dialog.signedWhole;  // -50 to -10
  negative.SetFocus();
  // With a negative range the limits change roles: -5 lies above the maximum of -10 but may still
  // grow into -50, so it stays. -300 is below the minimum and becomes -50. 70 can never turn
  // negative by adding digits, so it ends at the maximum, -10.
  struct Case negatives[] = {{u"-5", u"-5"}, {u"-30", u"-30"}, {u"-300", u"-50"}, {u"70", u"-10"}};
  for (const Case &c : negatives) {
    negative.SetText(u"");
    Type(negative, c.typed);
    EXPECT_EQ(negative.GetText(), c.shows) << std::u16string(c.typed).size();
  }
}

TEST_F(SpinEdits, ListEditStepsCompletesAndNotifies) {
  TListSpinEdit &list = *dialog.list;
  TSpinner &spinner = *list.GetSpinner();
  list.SetFocus();
  // Typing a beginning and leaving the field completes it.
  list.SetText(u"");
  Type(list, u"me");
  // Typing changes the text as well, so the counter is reset here to count only the completion
  // made on leaving the field. The match ignores case: "me" finds Medium, item 1.
  dialog.listChanges = 0;
  dialog.range->SetFocus();
  EXPECT_EQ(list.GetText(), u"Medium");
  EXPECT_GT(dialog.listChanges, 0);
  EXPECT_EQ(list.LastValue, 1);
  // A text that begins no item is left as it is.
  list.SetText(u"zz");
  dialog.listChanges = 0;
  list.SetFocus();
  dialog.range->SetFocus();
  EXPECT_EQ(list.GetText(), u"zz");
  EXPECT_EQ(dialog.listChanges, 0);
  // The text matches no item, so the position becomes -1; with no position to step from, both
  // arrows are disabled.
  list.UpdateArrows();
  EXPECT_EQ(list.LastValue, -1);
  EXPECT_FALSE(spinner.IsArrowEnabled(TSpinner::Upper));
  EXPECT_FALSE(spinner.IsArrowEnabled(TSpinner::Lower));

  // Up moves towards the start of the list and down towards its end. Steps past an end stop there:
  // 10 down from Low reaches High. A step that cannot move reports no change, and the start text
  // is matched without regard to case.
  struct Case {
    const char16_t *start;
    bool up;
    double step;
    const char16_t *shows;
    bool changes;
    bool upEnabled, downEnabled;
  } cases[] = {
      {u"medium", false, 1, u"High", true, true, false},
      {u"High", false, 1, u"High", false, true, false},
      {u"High", true, 1, u"Medium", true, true, true},
      {u"Low", true, 1, u"Low", false, false, true},
      {u"Low", false, 10, u"High", true, true, false},
      {u"High", true, 10, u"Low", true, false, true},
  };
  for (const Case &c : cases) {
    list.SetText(c.start);
    dialog.listChanges = 0;
    if (c.up)
      list.StepUp(c.step);
    else
      list.StepDown(c.step);
    EXPECT_EQ(list.GetText(), c.shows) << c.up;
    // Only whether a change was reported matters; the number of EN_CHANGE messages per step is
    // left open.
    EXPECT_EQ(dialog.listChanges > 0, c.changes);
    EXPECT_EQ(spinner.IsArrowEnabled(TSpinner::Upper), c.upEnabled);
    EXPECT_EQ(spinner.IsArrowEnabled(TSpinner::Lower), c.downEnabled);
  }
  // The menu checks the current item; its commands put their item.
  list.SetText(u"Medium");
  HMENU menu = list.BuildValueMenu();
  ASSERT_NE(menu, nullptr);
  const std::vector<std::pair<std::u16string, UINT>> want = {
      {u"Low", 10000}, {u"Medium", 10001}, {u"High", 10002}};
  EXPECT_EQ(MenuItems(menu), want);
  EXPECT_NE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
  DestroyMenu(menu);
  dialog.listChanges = 0;
  SendMessageW(list.GetHandle(), WM_COMMAND, 10000, 0);
  EXPECT_EQ(list.GetText(), u"Low");
  EXPECT_GT(dialog.listChanges, 0);
  dialog.listChanges = 0;
  // The three items use the ids 10000 to 10002, so 10003 is the first id beyond them.
  SendMessageW(list.GetHandle(), WM_COMMAND, 10003, 0);
  EXPECT_EQ(list.GetText(), u"Low");
  EXPECT_EQ(dialog.listChanges, 0) << "past the list: not a list command";
}

TEST_F(SpinEdits, Screenshot) {
  // The range edit reaches its maximum by a click on its upper arrow, which then disables.
  dialog.range->SetRange(0, 100);
  // One below the maximum, so a single click reaches it. The value is set without a notice, which
  // is why exactly one is expected after the click.
  dialog.range->SetValue(99, false);
  qv::testing::ClickAt(dialog.range->GetSpinner()->GetHandle(),
                       ArrowCentre(*dialog.range, TSpinner::Upper));
  ASSERT_EQ(dialog.range->GetText(), u"100");
  ASSERT_EQ(dialog.scrolls.size(), 1u);
  EXPECT_EQ(dialog.scrolls[0].first, SB_THUMBPOSITION);
  EXPECT_FALSE(dialog.range->GetSpinner()->IsArrowEnabled(TSpinner::Upper));
  dialog.whole->SetValue(10, false);
  dialog.list->SetText(u"Medium");
  dialog.list->UpdateArrows();
  dialog.signedWhole->SetValue(-30, false);
  // Puts the disabled look of an edit and its spinner into the picture beside the enabled ones.
  dialog.signedWhole->EnableWindow(false);
  SetFocus(dialog.GetHandle());  // no caret in the picture
  // The edits and spinners are child windows, so RDW_ALLCHILDREN is needed to repaint them
  // together with the dialog.
  RedrawWindow(dialog.GetHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                dialog.GetHandle(), std::string(QV_CONTROLS_edits_DATA) + "/spinedits.png",
                "qv-controls-edits-spinedits"),
            "");
}

}  // namespace
