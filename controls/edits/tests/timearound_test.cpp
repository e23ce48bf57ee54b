// The time-around control: side texts by kind, signs of the two rows, the width check,
// the range of each row and its notifications.
#include "controls/edits/timearound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/edits/tests/pinnedlocale.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

using editstest::PinnedLocale;
using ZELControls::TimeAroundControl;

// Parent dialog that stands in for a real user of the control and records the notifications it
// receives.
class Host : public owl::TDialog {
 public:
  Host() : owl::TDialog(nullptr, owl::TResId(u"AroundHost")) {}
  // Stores each notification in order and answers 0 without calling the base class.
  owl::TResult EvNotify(uint id, owl::TNotify &info) override {
    notes.push_back({id, info.idFrom, info.code});
    return 0;
  }
  // The control id reaches the parent twice, as the message parameter and inside the header; both
  // are kept.
  struct Note {
    uint wparam;
    UINT_PTR id;
    UINT code;
  };
  std::vector<Note> notes;
};

// Fixture that builds the control inside a real host dialog.
class TimeAround : public ::testing::Test {
 protected:
  void TearDown() override {
    // The windows are destroyed before the window system beneath them is reset.
    host.Destroy();
    qv::testing::ResetWindowSystem();
  }
  // Creates the host first, because the control's window needs an existing parent. The two values
  // are the initial before and after times.
  TimeAroundControl &Make(int kind, double before, double after) {
    EXPECT_TRUE(host.Create());
    control = new TimeAroundControl(&host, TimeAroundControl::FromResource, kind, before, after);
    EXPECT_TRUE(control->Create());
    return *control;
  }
  static owl::tstring Str(const ZEL::String &s) { return s.c_str(); }
  // Declared ahead of host, so the locale is pinned before the dialog is constructed and until
  // after it is destroyed.
  PinnedLocale us{"en_US"};
  Host host;
  TimeAroundControl *control = nullptr;
};

TEST_F(TimeAround, SideTextsByKind) {
  // Kinds 0 and 2 have texts of their own; 1 and the unknown 7 share the Event wording.
  struct Case {
    int kind;
    const char16_t *before, *after;
  } cases[] = {{0, u"Before Trigger", u"After Trigger"},
               {2, u"Before Comment", u"After Comment"},
               {1, u"Before Event", u"After Event"},
               {7, u"Before Event", u"After Event"}};
  for (const Case &c : cases) {
    // No window is created here, so the side texts must depend on the kind alone.
    TimeAroundControl t(nullptr, TimeAroundControl::FromResource, c.kind, 1, 1);
    EXPECT_EQ(Str(t.BeforeText()), c.before) << c.kind;
    EXPECT_EQ(Str(t.AfterText()), c.after) << c.kind;
  }
  TimeAroundControl &t = Make(2, 1, 1);
  for (owl::TComboBox *side : {t.firstSide, t.secondSide}) {
    ASSERT_EQ(side->GetCount(), 2);
    EXPECT_EQ(side->GetString(0), u"Before Comment");
    EXPECT_EQ(side->GetString(1), u"After Comment");
  }
  EXPECT_EQ(t.firstLabel->GetText(), u"&From:");
  EXPECT_TRUE(host.notes.empty()) << "nothing reported before ready";
}

TEST_F(TimeAround, SignsAndWidth) {
  // Each value is positive on its own side of the event. A before of 2 and an after of -1 both lie
  // before it, and the width is their sum, 2 + -1 = 1. The rows show the amount without sign and
  // leave the side to the combo box.
  TimeAroundControl &t = Make(1, 2, -1);
  EXPECT_EQ(t.firstUnits->GetEdit()->GetText(), u"2.0");
  EXPECT_EQ(t.firstSide->GetSelIndex(), 0);
  EXPECT_EQ(t.secondUnits->GetEdit()->GetText(), u"1.0");
  EXPECT_EQ(t.secondSide->GetSelIndex(), 0) << "a negative after lies before the event";
  EXPECT_TRUE(t.CheckFirst());
  EXPECT_DOUBLE_EQ(t.before, 2);
  EXPECT_DOUBLE_EQ(t.after, -1);
  // Width 0 fails on the icon of the row that changed.
  t.firstUnits->GetEdit()->SetText(u"1");
  // The first row now gives 1 + -1 = 0, so the width check fails.
  EXPECT_TRUE(t.firstIcon->IsShown());
  EXPECT_EQ(Str(t.firstIcon->title), u"Invalid Data Display Width");
  EXPECT_EQ(Str(t.firstIcon->text),
            u"The data display width around the event must be greater than zero.");
  EXPECT_FALSE(t.secondIcon->IsShown());
  // The same zero width, checked from the second row, now marks that row too.
  EXPECT_FALSE(t.CheckSecond());
  EXPECT_TRUE(t.secondIcon->IsShown());
  // Moving the second row after the event clears both icons.
  t.secondSide->SetSelIndex(1);
  // With the second row after the event, the width is 1 + 1 = 2. Selecting an item from code sends
  // no notification, so the check is called directly.
  EXPECT_TRUE(t.CheckSecond());
  EXPECT_FALSE(t.secondIcon->IsShown());
  EXPECT_DOUBLE_EQ(t.after, 1);
  t.before = -3;
  t.after = 5;
  // Counted before ShowValues, since the earlier edits may already have sent notifications.
  const size_t notes = host.notes.size();
  t.ShowValues();
  EXPECT_EQ(t.firstSide->GetSelIndex(), 1);
  EXPECT_EQ(t.firstUnits->GetEdit()->GetText(), u"3.0");
  EXPECT_EQ(t.secondSide->GetSelIndex(), 1);
  EXPECT_EQ(t.secondUnits->GetEdit()->GetText(), u"5.0") << "both rows show the new values";
  // The rows are filled one after the other. A read-back halfway, with the new -3 and the old 1,
  // would give a width of -2, so the stored values must come through unchanged.
  EXPECT_DOUBLE_EQ(t.before, -3);
  EXPECT_DOUBLE_EQ(t.after, 5);
  EXPECT_EQ(host.notes.size(), notes) << "showing values is not a change by the user";
}

TEST_F(TimeAround, RangeAndNotifications) {
  TimeAroundControl &t = Make(0, 1, 1);
  ASSERT_TRUE(host.notes.empty());
  t.firstUnits->GetEdit()->SetText(u"20000");
  EXPECT_FALSE(t.CheckFirst());
  EXPECT_TRUE(t.firstIcon->IsShown());
  EXPECT_EQ(Str(t.firstIcon->title), u"Time Value Is Out Of Range");
  // Without this an empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(host.notes.empty());
  for (const Host::Note &n : host.notes) {
    EXPECT_EQ(n.id, TimeAroundControl::NotifyId);
    EXPECT_EQ(n.code, TimeAroundControl::Changed);
  }
  const size_t count = host.notes.size();
  t.secondUnits->GetEdit()->SetText(u"4");
  // One text change in the second row must send exactly one notification.
  EXPECT_EQ(host.notes.size(), count + 1);
}

TEST_F(TimeAround, Screenshot) {
  TimeAroundControl &t = Make(0, 2.5, 90);
  t.secondUnits->SetSelIndex(ZELTimeUnitCtrl::MinSec);
  // Setting the selection from code does not send CBN_SELCHANGE, so the test sends it to the host
  // as a user's choice would. The 90 seconds are then shown as minutes and seconds, 1:30.0.
  host.SendMessage(WM_COMMAND, MAKEWPARAM(117, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(t.secondUnits->GetHandle()));
  host.ShowWindow(SW_SHOW);
  ::RedrawWindow(host.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(t.secondUnits->GetEdit()->GetText(), u"1:30.0");
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                host.GetHandle(), std::string(QV_CONTROLS_edits_DATA) + "/timearound.png",
                "qv-controls-edits-timearound"),
            "");
}

}  // namespace
