// The time edit of the unit pair: its grammar, its reading by unit, its range and its
// rewriting when it loses the focus.
#include "controls/edits/timeedit.h"

#include <gtest/gtest.h>

#include <vector>

#include "controls/edits/tests/pinnedlocale.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

using editstest::PinnedLocale;
using ZELTimeUnitCtrl::STimeEdit;

// Code 0 accepts, 1 is for no text and 2 is for a malformed one. A lone sign or separator passes,
// so half-typed input is not refused. A sign goes with hours, or with a fraction, but not with
// both at once: -1:00:00 and -1:30.5 pass while -1:00:00.5 does not.
TEST(TimeEditGrammar, AcceptedForms) {
  struct Case {
    const char16_t *text;
    int code;
  } cases[] = {
      {u"", 1},        {u"1:02:03.5", 0}, {u"1:02:03", 0},  {u"2:03.25", 0}, {u"2:03", 0},
      {u"3.25", 0},    {u"12", 0},        {u"-1:00:00", 0}, {u"-1:30.5", 0}, {u"-1:30", 0},
      {u"-2.5", 0},    {u"-12", 0},       {u"-", 0},        {u":", 0},       {u"-1:00:00.5", 2},
      {u"1:2:3:4", 2}, {u"1.2.3", 2},     {u"1a", 2},       {u"1-2", 2},     {u"1\\2", 2},
      {u"--1", 2},     {u"1:", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(STimeEdit::CheckText(c.text, u'.', u':'), c.code) << static_cast<int>(&c - cases);
  // The second argument is the decimal separator and the third divides the fields. With a comma
  // and a dot the colon is neither, so a text using it is refused.
  EXPECT_EQ(STimeEdit::CheckText(u"1,5", u',', u'.'), 0) << "the separators are the user's";
  EXPECT_EQ(STimeEdit::CheckText(u"1.5", u',', u'.'), 0) << "read as m.ss";
  EXPECT_EQ(STimeEdit::CheckText(u"1:5", u',', u'.'), 2);
}

// A text with separators is read as a clock even in a plain unit, so 1:40 in Seconds gives 60 + 40
// = 100. A single number is scaled by its unit: 1.5 minutes is 90 s. Reading is looser than the
// grammar, since four fields give a value here but are refused by CheckText.
TEST(TimeEditGrammar, SecondsByUnit) {
  using namespace ZELTimeUnitCtrl;
  struct Case {
    const char16_t *text;
    int unit;
    double seconds;
  } cases[] = {
      {u"1:40", Seconds, 100},
      {u"1.5", Minutes, 90},
      {u"1500", Milliseconds, 1.5},
      {u"2", Hours, 7200},
      {u"250", Microseconds, 0.00025},
      {u"-1:30", Seconds, -90},
      {u"-", Seconds, 0},
      {u"1:00:00:00", Seconds, 216000},
      {u"0:90", MinSec, 90},
      {u"1:02:03.5", HourMinSec, 3723.5},
  };
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(STimeEdit::SecondsOf(c.text, c.unit, u':'), c.seconds)
        << static_cast<int>(&c - cases);
}

// Clock units count in seconds. Between two plain units the number is kept and so the time
// changes; as soon as one side is a clock unit the time is kept and the number converted. For
// example 20000 hours become 20000 * 3600 = 7.2e7 seconds.
TEST(TimeUnits, SwitchingKeepsTheTimeAcrossClockUnits) {
  using namespace ZELTimeUnitCtrl;
  struct Case {
    double shown;
    int from, to;
    double after;
  } cases[] = {
      {1.5, Minutes, Seconds, 1.5},  // plain to plain: the number stays
      {1.5, Minutes, MinSec, 90},    // 1.5 minutes is 1:30
      {90, MinSec, Minutes, 1.5},
      {5, HourMinSec, Microseconds, 5e6},  // not a fixed 10000
      {3700, HourMinSec, Milliseconds, 3.7e6},
      {0.5, HourMinSec, Microseconds, 5e5},
      {20000, Hours, HourMinSec, 7.2e7},  // not a fixed 3.6e7
      {2, Hours, MinSec, 7200},
      {250, Microseconds, MinSec, 0.00025},
      {42, MinSec, HourMinSec, 42},
      {42, MinSec, Seconds, 42},
      {7, Seconds, HourMinSec, 7},
  };
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(SwitchUnit(c.shown, c.from, c.to), c.after) << static_cast<int>(&c - cases);
  // Runs over every unit from 0 up to HourMinSec, so a factor changed in only one of the two
  // directions is caught.
  for (int unit = 0; unit <= HourMinSec; ++unit)
    EXPECT_DOUBLE_EQ(FromUnit(ToUnit(123.25, unit), unit), 123.25) << unit;
}

// Creates the edit without an error provider, so these tests see only codes, texts and
// notifications. Here the notifications do carry the edit's own window handle.
class EditDialog : public owl::TDialog {
 public:
  EditDialog() : owl::TDialog(nullptr, owl::TResId(u"TimeControls")) {
    edit = new STimeEdit(this, 301);
  }
  owl::TResult EvNotify(uint, owl::TNotify &info) override {
    EXPECT_EQ(info.hwndFrom, edit->GetHandle());
    codes.push_back(info.code);
    return 0;
  }
  STimeEdit *edit;
  std::vector<UINT> codes;
};

class TimeEdit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dialog.Create()); }
  void TearDown() override {
    dialog.Destroy();
    qv::testing::ResetWindowSystem();
  }
  int Range(const char16_t *text) {
    dialog.edit->SetText(text);
    // Starts at a number no caller expects, so a validation that fails to write its code shows up.
    int code = -1;
    dialog.edit->ValidateWithRange(code);
    return code;
  }
  PinnedLocale us{"en_US"};
  EditDialog dialog;
};

// Both limits start at zero, so only 0 is in range at first. With a maximum of 10000 seconds, 1:40
// is 100 and fits, while 3:00:00 is 10800 and does not. The grammar is judged as well, so x
// reports a bad text and not a range.
TEST_F(TimeEdit, RangeIsZeroToZeroUntilSet) {
  EXPECT_EQ(Range(u"5"), ZELTimeUnitCtrl::AboveMaximum);
  EXPECT_EQ(Range(u"0"), 0);
  dialog.edit->maximum = 10000;
  EXPECT_EQ(Range(u"1:40"), 0);
  EXPECT_EQ(Range(u"3:00:00"), ZELTimeUnitCtrl::AboveMaximum);
  EXPECT_EQ(Range(u"-1"), ZELTimeUnitCtrl::BelowMinimum);
  EXPECT_EQ(Range(u"x"), ZELTimeUnitCtrl::Invalid);
}

TEST_F(TimeEdit, LeavingRewritesAValidClockAndNotifies) {
  STimeEdit &edit = *dialog.edit;
  edit.maximum = 10000;
  edit.ready = true;
  edit.SetFocus();
  // The text must be set while the edit has the focus, since the rewriting below happens when the
  // focus moves on to the dialog.
  edit.SetText(u"1:40");
  ::SetFocus(dialog.GetHandle());
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(edit.GetText(), u"1:40.0");
  // Only the first two codes and the last are fixed. The rewriting changes the text too, so
  // further codes may lie between them.
  ASSERT_GE(dialog.codes.size(), 3u);
  EXPECT_EQ(dialog.codes.front(), STimeEdit::FocusGained);
  EXPECT_EQ(dialog.codes[1], STimeEdit::Changed);
  EXPECT_EQ(dialog.codes.back(), STimeEdit::FocusLost);
  // Out of range: the text stays as typed.
  edit.SetFocus();
  // This is 10800 seconds, above the maximum of 10000 set at the start.
  edit.SetText(u"3:00:00");
  ::SetFocus(dialog.GetHandle());
  EXPECT_EQ(edit.GetText(), u"3:00:00");
}

// The first field is not padded, but those after it keep two digits. The short form has no hours,
// so 3723.5 s is 62 * 60 + 3.5. Rounding -59.999 to two places gives 60.00, which must become a
// full minute with the sign kept.
TEST_F(TimeEdit, ClockFormsWithoutLeadingZeros) {
  STimeEdit &edit = *dialog.edit;
  edit.ready = true;
  edit.displayForm = STimeEdit::Clock;
  edit.SetValue(3723.5, 0.5);
  EXPECT_EQ(edit.GetText(), u"1:02:03.5");
  edit.displayForm = STimeEdit::ShortClock;
  edit.SetValue(3723.5, 0.5);
  EXPECT_EQ(edit.GetText(), u"62:03.5") << "hours counted in the minutes";
  edit.SetValue(-59.999, 0.01);
  EXPECT_EQ(edit.GetText(), u"-1:00.00") << "rounding carries into the minutes";
}

}  // namespace
