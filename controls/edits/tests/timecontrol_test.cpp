// The time edit: its forms, its reading from the last field, its notifications.
#include "controls/edits/timecontrol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls/edits/tests/pinnedlocale.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

using editstest::PinnedLocale;
using ZELTimeGUI::TSSTimeControl;

// Hosts the edit under id 301 and keeps each notification code in order of arrival, so the tests
// can check what was sent as well as what the edit shows.
class TimeDialog : public owl::TDialog {
 public:
  TimeDialog() : owl::TDialog(nullptr, owl::TResId(u"TimeControls")) {
    time = new TSSTimeControl(this, 301, true);
  }
  owl::TResult EvNotify(uint id, owl::TNotify &info) override {
    codes.push_back(info.code);
    // The edit sends its notifications without a window handle, so a receiver can tell the sender
    // by the id alone. Code that looks at hwndFrom would miss them.
    EXPECT_EQ(info.hwndFrom, nullptr);
    EXPECT_EQ(id, 301u);
    return 0;
  }
  TSSTimeControl *time;
  std::vector<UINT> codes;
};

class TimeControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    // SetValue writes no text until this flag is set, so without it every text the tests read back
    // would be stale.
    dialog.time->ready = true;
  }
  void TearDown() override {
    dialog.Destroy();
    qv::testing::ResetWindowSystem();
  }
  // Sets the form before the value, because SetValue formats the text at once in the form it
  // finds. Changing displayForm afterwards would not show in the returned text.
  std::u16string Show(int form, double value, double step) {
    dialog.time->displayForm = form;
    dialog.time->SetValue(value, step);
    return dialog.time->GetText();
  }
  PinnedLocale us{"en_US"};
  TimeDialog dialog;
};

// The step decides the decimals: 3723.25 is 1 h, 2 min and 3.25 s, and a step of 0.25 gives two
// places. Rounding comes before the split into fields, so 59.999 at two places becomes 60.00 and
// carries into the minutes, and 3599.9999 carries as far as the hours. The whole form rounds
// halves away from zero.
TEST_F(TimeControl, FormsOfAValue) {
  struct Case {
    int form;
    double value, step;
    const char16_t *text;
  } cases[] = {
      {TSSTimeControl::Clock, 3723.25, 0.25, u"01:02:03.25"},
      {TSSTimeControl::ShortClock, 3723.25, 0.25, u"01:02:03.25"},
      {TSSTimeControl::Decimal, 3723.25, 0.25, u"3723.25"},
      {TSSTimeControl::ShortClock, 59.5, 0, u"0:59.5"},
      {TSSTimeControl::Clock, -90, 1, u"-00:01:30"},
      {TSSTimeControl::Clock, 360000, 1, u"100:00:00"},
      {TSSTimeControl::Clock, 59.999, 0.01, u"00:01:00.00"},
      {TSSTimeControl::ShortClock, 3599.9999, 0.5, u"01:00:00.0"},
      {TSSTimeControl::Decimal, 2.5, 0.5, u"2.5"},
      {TSSTimeControl::Decimal, 2, 0, u"2.0"},
      {TSSTimeControl::Decimal, 1e39, 0.1, u""},
      {TSSTimeControl::Whole, 2.5, 1, u"3"},
      {TSSTimeControl::Whole, -2.5, 1, u"-3"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Show(c.form, c.value, c.step), c.text) << c.value << " in form " << c.form;
  // Past the largest float the clock still shows something.
  EXPECT_FALSE(Show(TSSTimeControl::Clock, 1e39, 0.1).empty());
  EXPECT_FALSE(Show(TSSTimeControl::Clock, 1e300, 0).empty());
  EXPECT_FALSE(Show(TSSTimeControl::ShortClock, HUGE_VAL, 0).empty());
}

// A positive step sets a fixed number of places, such as three for 2.125, and zeros are kept. A
// zero or negative step names no precision, so up to six places are used and trailing zeros are
// trimmed.
TEST_F(TimeControl, StepSetsTheDecimals) {
  struct Case {
    double step;
    int decimals;
    bool trim;
  } cases[] = {{0, 6, true},  {-1, 6, true},     {0.25, 2, false},    {0.5, 1, false},
               {1, 0, false}, {2.125, 3, false}, {0.000001, 0, false}};
  for (const Case &c : cases) {
    dialog.time->SetValue(1, c.step);
    EXPECT_EQ(dialog.time->GetDecimals(), c.decimals) << c.step;
    EXPECT_EQ(dialog.time->GetTrimZeros(), c.trim) << c.step;
  }
}

// The last field is seconds and each field before it weighs 60 times more, so 1:00:00:00 is 60 *
// 60 * 60 = 216000, not one day. The sign covers the whole text: -1:30 is -(60 + 30). Fields may
// pass 59, and a field that does not read as a number counts as zero.
TEST_F(TimeControl, ReadsFieldsFromTheEnd) {
  struct Case {
    int form;
    const char16_t *text;
    double value;
  } cases[] = {
      {TSSTimeControl::Clock, u"1:02:03.5", 3723.5},
      {TSSTimeControl::Clock, u"-1:30", -90},
      {TSSTimeControl::ShortClock, u"0:90", 90},
      {TSSTimeControl::Clock, u"1:00:00:00", 216000},
      {TSSTimeControl::Clock, u"5", 5},
      {TSSTimeControl::Clock, u"-", 0},
      {TSSTimeControl::Clock, u"::", 0},
      {TSSTimeControl::Clock, u"x:1", 1},
      {TSSTimeControl::Decimal, u"12.5s", 12.5},
      {TSSTimeControl::Whole, u"abc", 0},
  };
  for (const Case &c : cases) {
    dialog.time->displayForm = c.form;
    // A value no case expects, so a parse that leaves the field untouched cannot pass by chance.
    dialog.time->value = 777;
    dialog.time->SetText(c.text);
    dialog.time->ParseText();
    EXPECT_DOUBLE_EQ(dialog.time->value, c.value) << static_cast<int>(&c - cases);
  }
  // No form has this number. The edit still holds the last case's text, which would read as 0, so
  // a 4 afterwards proves that nothing was parsed.
  dialog.time->displayForm = 7;
  dialog.time->value = 4;
  dialog.time->ParseText();
  EXPECT_EQ(dialog.time->value, 4) << "an unknown form keeps the value";
}

TEST_F(TimeControl, NothingIsWrittenBeforeReady) {
  dialog.time->ready = false;
  dialog.time->SetText(u"keep");
  // The value is stored even though the text is left alone, so the two may differ until the
  // control is ready.
  dialog.time->SetValue(12, 1);
  EXPECT_EQ(dialog.time->value, 12);
  EXPECT_EQ(dialog.time->GetText(), u"keep");
}

TEST_F(TimeControl, NotifiesUserEditsAndEnterButNotItsOwnText) {
  // Drops whatever arrived earlier, so the next check covers only the text the edit writes itself.
  dialog.codes.clear();
  Show(TSSTimeControl::Clock, 5, 1);
  EXPECT_TRUE(dialog.codes.empty());
  dialog.time->SetText(u"00:00:06");
  EXPECT_EQ(dialog.codes, (std::vector<UINT>{TSSTimeControl::TextChanged}));
  // Key 13 is Enter. A true result means the message is used up here and does not reach the edit,
  // which is also how the letter below is kept out while the digit passes.
  MSG enter{dialog.time->GetHandle(), WM_KEYDOWN, 13, 0, 0, {}};
  EXPECT_TRUE(dialog.time->PreProcessMsg(enter));
  EXPECT_EQ(dialog.codes.back(), TSSTimeControl::EnterPressed);
  MSG letter{dialog.time->GetHandle(), WM_KEYDOWN, 'K', 0, 0, {}};
  EXPECT_TRUE(dialog.time->PreProcessMsg(letter));
  MSG digit{dialog.time->GetHandle(), WM_KEYDOWN, '7', 0, 0, {}};
  EXPECT_FALSE(dialog.time->PreProcessMsg(digit));
}

TEST_F(TimeControl, CaretAtTheEndStaysAtTheEnd) {
  Show(TSSTimeControl::Decimal, 1, 1);
  // Position 1 is the end of the one-character text, so the caret follows to 3 when the text
  // becomes 123. The later selection from 1 to 2 does not touch the end and is kept as it is.
  dialog.time->SetSelection(1, 1);
  Show(TSSTimeControl::Decimal, 123, 1);
  int start = 0, end = 0;
  dialog.time->GetSelection(start, end);
  EXPECT_EQ(start, 3);
  dialog.time->SetSelection(1, 2);
  Show(TSSTimeControl::Decimal, 456, 1);
  dialog.time->GetSelection(start, end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 2);
}

}  // namespace
