// The time edit's error display and its unit list: texts of the codes, the icon while
// typing and leaving, unit labels, unit switches, the unit check and the list's own error.
#include "controls/edits/timeunits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/edits/tests/dpiguard.h"
#include "controls/edits/tests/pinnedlocale.h"
#include "controls/ui/controltables.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

using editstest::PinnedLocale;
using namespace ZELTimeUnitCtrl;

// Copies into a string type that compares by content and that the test library can print when a
// check fails.
owl::tstring Str(const ZEL::String &s) { return s.c_str(); }

// Both range codes share one text that quotes the two limits, whichever was passed. A code without
// an entry must give neither title nor text, so callers can pass any number.
TEST(TimeEditErrors, TitleAndTextOfEachCode) {
  PinnedLocale us{"en_US"};
  struct Case {
    int code;
    const char16_t *title, *text;
  } cases[] = {
      {Empty, u"No Time Value Supplied", u"Enter an appropriate time value."},
      {Invalid, u"Invalid Time Value", u"Verify that the time value is in the correct format."},
      {WrongUnit, u"Value Not Compatible With Selected Format",
       u"Select an appropriate format type from the list."},
      {BelowMinimum, u"Time Value Is Out Of Range",
       u"Enter a time in the range 0.5 - 999.25\nseconds, or select a different unit."},
      {AboveMaximum, u"Time Value Is Out Of Range",
       u"Enter a time in the range 0.5 - 999.25\nseconds, or select a different unit."},
      {0, u"", u""},
      {6, u"", u""},
      {-1, u"", u""},
  };
  for (const Case &c : cases) {
    // Fresh strings in each round, so a code that writes nothing cannot pass on the texts of the
    // case before.
    ZEL::String title, text;
    STimeEdit::ErrorTexts(c.code, 0.5, 999.25, title, text);
    EXPECT_EQ(Str(title), c.title) << c.code;
    EXPECT_EQ(Str(text), c.text) << c.code;
  }
  ZEL::String title, text;
  // Made while the first pin still lives. Locals are destroyed in reverse order, so this one ends
  // first.
  PinnedLocale de{"de_DE"};
  STimeEdit::ErrorTexts(AboveMaximum, 0.5, 1e6, title, text);
  // The first 31 characters end just after the lower limit. The upper one is checked apart: 1e6
  // needs seven digits, one more than the format gives, so it appears with an exponent.
  EXPECT_EQ(Str(text).substr(0, 31), u"Enter a time in the range 0,5 -") << "the user's locale";
  EXPECT_NE(Str(text).find(u"1e+06"), owl::tstring::npos) << "six significant digits";
}

// Records where a balloon would open instead of opening a window, so a test can count the calls
// and check the place.
class BalloonList : public TimeUnitsCtrl {
 public:
  using TimeUnitsCtrl::TimeUnitsCtrl;
  void OpenBalloon(const owl::TPoint &anchor) override { anchors.push_back(anchor); }
  std::vector<owl::TPoint> anchors;
};

// Builds the three controls in the order they depend on each other: the edit is given the error
// provider, and the list is given the edit whose text it reads and rewrites.
class UnitsDialog : public owl::TDialog {
 public:
  explicit UnitsDialog(bool balloon = false) : owl::TDialog(nullptr, owl::TResId(u"TimeUnits")) {
    provider = new ZELControls::ErrorProvider(this, 302);
    edit = new STimeEdit(this, 301, provider);
    // The value is in seconds whatever the unit, so 90 with Minutes is first shown as 1.5. The
    // limits 0 and 10000 passed to the list are seconds too.
    TimeValue initial;
    initial.value = 90;
    initial.unit = Minutes;
    if (balloon)
      units = new BalloonList(this, 303, edit, initial, 0, 10000);
    else
      units = new TimeUnitsCtrl(this, 303, edit, initial, 0, 10000);
  }
  owl::TResult EvNotify(uint, owl::TNotify &info) override {
    // The edit notifies this dialog as well. Only the list's codes are kept, so the tests can
    // count one per unit switch.
    if (info.hwndFrom == units->GetHandle()) listCodes.push_back(info.code);
    return 0;
  }
  ZELControls::ErrorProvider *provider;
  STimeEdit *edit;
  TimeUnitsCtrl *units;
  std::vector<UINT> listCodes;
};

class TimeUnitList : public ::testing::Test {
 protected:
  void TearDown() override {
    dialog.Destroy();
    qv::testing::ResetWindowSystem();
  }
  // Not done in a SetUp, because several tests must change fields of the list before its window
  // exists.
  void Create() { ASSERT_TRUE(dialog.Create()); }
  void Pick(int unit) {
    // List positions count from the first unit offered, not from unit zero. Selecting by program
    // does not make Windows send CBN_SELCHANGE, so the command a user's choice would cause is sent
    // by hand.
    dialog.units->SetSelIndex(unit - dialog.units->firstUnit);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(303, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(dialog.units->GetHandle()));
  }
  owl::tstring Text() { return dialog.edit->GetText(); }
  PinnedLocale us{"en_US"};
  UnitsDialog dialog;
};

// The grammar is checked at each change of the text, the range only when the focus leaves. A
// number that is too large halfway through typing therefore brings up no error.
TEST_F(TimeUnitList, EditShowsErrorsWhileTypingAndOnLeaving) {
  Create();
  STimeEdit &edit = *dialog.edit;
  ZELControls::ErrorProvider &icon = *dialog.provider;
  EXPECT_FALSE(icon.IsShown());
  edit.SetText(u"1x");
  EXPECT_TRUE(icon.IsShown());
  EXPECT_EQ(Str(icon.title), u"Invalid Time Value");
  edit.SetText(u"");
  EXPECT_EQ(Str(icon.title), u"No Time Value Supplied");
  edit.SetText(u"2");
  EXPECT_FALSE(icon.IsShown());
  EXPECT_EQ(Str(icon.title), u"");
  // Out of range shows on leaving only.
  edit.SetFocus();
  // Well formed, but 10800 seconds against a maximum of 10000.
  edit.SetText(u"3:00:00");
  EXPECT_FALSE(icon.IsShown());
  ::SetFocus(dialog.GetHandle());
  EXPECT_TRUE(icon.IsShown());
  EXPECT_EQ(Str(icon.title), u"Time Value Is Out Of Range");
  // A disabled edit shows nothing.
  icon.SetError(ZEL::String(), ZEL::String(), false);
  // The range error was cleared just before, so an icon shown after this could only come from the
  // call to ShowError.
  edit.EnableWindow(false);
  edit.ShowError(Invalid);
  EXPECT_FALSE(icon.IsShown());
}

// Both ends of the unit range are listed, so Seconds to Minutes gives two entries. The stored unit
// Hours lies past the end and is pulled back to Minutes, at position 1. The fields are set before
// Create because the list is filled from them.
TEST_F(TimeUnitList, ListLabelsAndClampedUnit) {
  dialog.units->firstUnit = Seconds;
  dialog.units->lastUnit = Minutes;
  dialog.units->stored.unit = Hours;
  Create();
  TimeUnitsCtrl &units = *dialog.units;
  ASSERT_EQ(units.GetCount(), 2);
  EXPECT_EQ(units.GetString(0), u"s");
  EXPECT_EQ(units.GetString(1), u"minutes");
  EXPECT_EQ(units.GetSelIndex(), 1);
  EXPECT_EQ(units.previousUnit, Minutes);
  const char16_t *labels[] = {u"\u00B5s", u"ms", u"s", u"minutes", u"hours", u"m.ss", u"h.mm.ss"};
  // The labels follow the numeric order of the unit constants. The separator passed in appears
  // only in the two clock labels.
  for (int u = 0; u <= HourMinSec; ++u)
    EXPECT_EQ(Str(TimeUnitsCtrl::UnitLabel(u, u'.')), labels[u]) << u;
}

// Follows one value through four switches. 90 s is 1.5 minutes, then 1:30.0 and 0:01:30.0, then 90
// * 1000000 microseconds. The last switch is between plain units and does not convert, so the same
// number now means 90000000 seconds.
TEST_F(TimeUnitList, SwitchingUnitsAndReadingSeconds) {
  Create();
  TimeUnitsCtrl &units = *dialog.units;
  EXPECT_EQ(Text(), u"1.5") << "90 s in minutes";
  TimeValue v = units.GetTimeValue();
  EXPECT_DOUBLE_EQ(v.value, 90);
  EXPECT_EQ(v.unit, Minutes);
  EXPECT_EQ(v.error, 0);
  EXPECT_EQ(Str(v.text), u"1.5");
  Pick(MinSec);
  EXPECT_EQ(Text(), u"1:30.0");
  EXPECT_DOUBLE_EQ(units.GetTimeValue().value, 90);
  // The first switch is the only thing reported so far: neither creating the list nor reading its
  // value notifies.
  ASSERT_EQ(dialog.listCodes.size(), 1u);
  EXPECT_EQ(dialog.listCodes[0], STimeEdit::Changed);
  Pick(HourMinSec);
  EXPECT_EQ(Text(), u"0:01:30.0");
  Pick(Microseconds);
  EXPECT_EQ(Text(), u"90000000.0") << "converted, not a fixed 10000";
  Pick(Seconds);
  EXPECT_EQ(Text(), u"90000000.0") << "between plain units the number stays";
  EXPECT_EQ(units.GetTimeValue().error, AboveMaximum);
  EXPECT_TRUE(dialog.provider->IsShown());
  EXPECT_EQ(dialog.listCodes.size(), 4u) << "one notification per switch";
}

// A text can be well formed and still not suit the unit. A clock text under a plain unit and a
// plain number under a clock unit both give WrongUnit, although SecondsOf could read either one.
TEST_F(TimeUnitList, TextThatDoesNotFitTheUnit) {
  dialog.units->options = TimeUnitsCtrl::UnderlineError;
  Create();
  TimeUnitsCtrl &units = *dialog.units;
  // Asks the window each time, because validation swaps the font. The checks compare handles, so
  // they rely on the font functions giving the same font object again.
  auto font = [&] { return reinterpret_cast<HFONT>(units.SendMessage(WM_GETFONT)); };
  Pick(Seconds);
  dialog.edit->SetText(u"1:40");
  int code = 0;
  EXPECT_FALSE(units.Validate(code));
  EXPECT_EQ(code, WrongUnit);
  EXPECT_EQ(Str(dialog.provider->title), u"Value Not Compatible With Selected Format");
  EXPECT_EQ(font(), ZELControls::DialogGuiFontUnderlined().GetHandle());
  EXPECT_EQ(units.GetTimeValue().error, WrongUnit);
  // The text still reads 1:40 and only the unit changes. The switch validates again by itself,
  // which clears the icon and the underline.
  Pick(MinSec);
  EXPECT_TRUE(units.valid);
  EXPECT_FALSE(dialog.provider->IsShown());
  EXPECT_EQ(font(), ZELControls::DialogGuiFont().GetHandle());
  dialog.edit->SetText(u"100");
  EXPECT_FALSE(units.Validate(code));
  EXPECT_EQ(code, WrongUnit) << "a clock unit needs the separator";
}

// Validating marks the error but opens nothing; the balloon appears only once the mouse moves over
// the list. The title is read from the window itself, so this covers the real OpenBalloon.
TEST(TimeUnitsBalloon, TheListsOwnErrorOpensABalloonWindow) {
  PinnedLocale us{"en_US"};
  UnitsDialog dialog;
  TimeUnitsCtrl *list = dialog.units;
  list->options = TimeUnitsCtrl::OwnBalloon;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  dialog.edit->SetText(u"1:40");
  int code = 0;
  list->Validate(code);
  ASSERT_TRUE(list->errorShown);
  EXPECT_EQ(::FindWindowW(u"XPBalloonHelp", nullptr), nullptr);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, list->GetHandle(), {6, 5});
  qv::testing::PumpUntilIdle();
  HWND balloon = ::FindWindowW(u"XPBalloonHelp", nullptr);
  ASSERT_NE(balloon, nullptr) << "the list's error is shown in a balloon";
  WCHAR title[80] = {};
  ::GetWindowTextW(balloon, title, 80);
  EXPECT_EQ(owl::tstring(title), u"Value Not Compatible With Selected Format");
  ::DestroyWindow(balloon);
  dialog.Destroy();
  qv::testing::ResetWindowSystem();
}

// Each point is at most 2 pixels from the one before on either axis, so the three moves must give
// a single balloon. The recording list stands in for the window.
TEST(TimeUnitsBalloon, OpensWhenTheMouseMovesAway) {
  PinnedLocale us{"en_US"};
  UnitsDialog dialog(true);
  // Valid only because the dialog was built with true, which makes the list a BalloonList.
  auto *list = static_cast<BalloonList *>(dialog.units);
  STimeEdit *edit = dialog.edit;
  list->options = TimeUnitsCtrl::OwnBalloon;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  edit->SetText(u"1:40");
  int code = 0;
  list->Validate(code);
  EXPECT_TRUE(list->errorShown);
  EXPECT_EQ(Str(list->errorText), u"Select an appropriate format type from the list.");
  qv::testing::MouseAt(qv::win::MouseEvent::Move, list->GetHandle(), {2, 2});
  qv::testing::MouseAt(qv::win::MouseEvent::Move, list->GetHandle(), {4, 4});
  qv::testing::MouseAt(qv::win::MouseEvent::Move, list->GetHandle(), {6, 5});
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(list->anchors.size(), 1u) << "within 3 pixels of the last point: no new balloon";
  RECT r{};
  ::GetWindowRect(list->GetHandle(), &r);
  // GetWindowRect gives screen coordinates, so the anchor is on the screen as well, centred across
  // the list.
  EXPECT_EQ(list->anchors[0].x, (r.left + r.right) / 2);
  // The unit is still Minutes, so a plain 40 suits it and is 2400 seconds, within the limits. The
  // mark must go once the text is right again.
  edit->SetText(u"40");
  list->Validate(code);
  EXPECT_FALSE(list->errorShown);
  dialog.Destroy();
  qv::testing::ResetWindowSystem();
}

// Typed keys that do not read as a time show the error icon beside the edit.
TEST_F(TimeUnitList, ErrorIconScreenshot) {
  // Must come before Create, so that the windows are laid out at the resolution of the reference
  // picture.
  editstest::DpiGuard dpi{96};
  Create();
  dialog.ShowWindow(SW_SHOW);
  SetWindowPos(dialog.GetHandle(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Removes the initial 1.5, so the two keys alone make up the text.
  dialog.edit->SetText(u"");
  dialog.edit->SetFocus();
  // Goes through key presses and not SetText, so the path of real typing is covered. These are key
  // codes, and without Shift the second one types a small x.
  for (int key : {'1', 'X'}) qv::testing::PressKey(key);
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(Text(), u"1x");
  ASSERT_TRUE(dialog.provider->IsShown());
  // Paints the dialog and its children at once, so the comparison does not catch a window that is
  // only partly drawn.
  RedrawWindow(dialog.GetHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                dialog.GetHandle(), std::string(QV_CONTROLS_edits_DATA) + "/timeerror.png",
                "qv-controls-edits-timeerror"),
            "");
}

}  // namespace
