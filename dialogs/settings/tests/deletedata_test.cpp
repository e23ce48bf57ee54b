// The delete data confirmation and "Set Scale" over real drag scales: the flag OK sets, the
// values shown, the ordered-range rule, the scale's own range check and what reaches the
// scale.
#include "dialogs/settings/deletedata.h"

#include "controls/scales/dragscalecontrol.h"
#include "fixture.h"
#include "platform/controls/stdctrl.h"

namespace {

using namespace settingstest;
using ZELDialogs::ScaleRange;

// Each case builds its own dialog and a modal loop that ends inside Execute, so the only clean-up
// shared by the tests is the reset of the window system.
class DeleteData : public ::testing::Test {
 protected:
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

// The dialog gets the address of the caller's flag and may only ever set it. In the last case the
// flag starts true, so the box opens checked; the click unchecks it and OK still leaves the flag
// true. Cancel leaves the flag as it was, whatever the box shows.
TEST_F(DeleteData, OkSetsTheFlagOnlyWhenChecked) {
  struct Case {
    bool before;
    bool click;
    int close;
    bool after;
    // clang-format off
  } cases[] = {
      {false, false, IDOK, false}, {false, true, IDOK, true},        {false, true, IDCANCEL, false},
      {true, false, IDCANCEL, true}, {true, true, IDOK, true},  // unchecked: never cleared
  };
  // clang-format on
  for (const Case &c : cases) {
    // These locals live outside the dialog because the script fills them during set-up, inside
    // Execute, while the expectations run after Execute has returned.
    bool flag = c.before;
    std::u16string question;
    bool shownChecked = false;
    LRESULT icon = 0;
    Scripted<DeleteDataDialog> dialog(
        [&](DeleteDataDialog &d) {
          question = ItemText(d.GetHandle(), DeleteDataDialog::kQuestion);
          shownChecked = IsChecked(d.GetHandle(), DeleteDataDialog::kResetBox);
          icon = ::SendDlgItemMessageW(d.GetHandle(), DeleteDataDialog::kIcon, STM_GETICON, 0, 0);
          // Queued clicks are handled by the modal loop in the order they were queued. The box has
          // to come before the closing button, since that button ends the loop.
          if (c.click) QueueClick(d.GetHandle(), DeleteDataDialog::kResetBox);
          QueueClick(d.GetHandle(), c.close);
        },
        &flag);
    EXPECT_EQ(dialog.Execute(), c.close);
    EXPECT_EQ(flag, c.after) << c.before << c.click << c.close;
    EXPECT_EQ(shownChecked, c.before);
    EXPECT_EQ(question, u"Do you wish to delete the selected data for all channels?");
    EXPECT_NE(icon, 0);
  }
}

// A real scale whose two notifications do nothing, so that the tests see only the range the dialog
// leaves in top and bottom.
struct Control : DragScaleControl {
  Control(owl::TWindow *parent, int style, bool vertical)
      : DragScaleControl(parent, 3, 0, 0, style, 5, vertical, 1e35) {}
  void OnScaleChanged() override {}
  void OnUnitsTextChanged() override {}
};

class SetScale : public ::testing::Test {
 protected:
  // The control's window is a child of the frame, so the control goes first. Deleting null does
  // nothing, which covers a test that has already deleted its control.
  void TearDown() override {
    delete control;
    frame.Destroy();
    qv::testing::ResetWindowSystem();
  }
  // Builds a visible frame with one scale in it and sets the scale's range. The pointer in control
  // is overwritten without a delete, so a test that calls this again must first delete the control
  // and destroy the frame.
  Control &Make(int style, bool vertical, double first, double second) {
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr.W = 500;
    frame.Attr.H = 500;
    EXPECT_TRUE(frame.Create());
    control = new Control(&frame, style, vertical);
    control->Attr.Style |= WS_VISIBLE;
    control->Attr.W = vertical ? 50 : 400;
    control->Attr.H = vertical ? 400 : 50;
    EXPECT_TRUE(control->Create());
    // The dialog's two unit labels, 106 and 105, are expected to repeat this text.
    control->conversion.unitText = u"mV";
    control->SetRange(first, second);
    return *control;
  }
  owl::TWindow frame{static_cast<owl::TWindow *>(nullptr), u"Frame"};
  Control *control = nullptr;
};

TEST_F(SetScale, EditsTheRangeOfEitherOrientation) {
  struct Case {
    const char *what;
    bool vertical;
    int style;
    // A horizontal scale keeps its left end in top and its right end in bottom, while field 101
    // shows the right end. So 0 to 60 is shown as 60 and 0, and typing 20 and 10 leaves top at 10
    // and bottom at 20.
    double first, second;           // the scale's range: (top, bottom) or (left, right)
    std::u16string shown1, shown2;  // 101 and 102 at set-up
    std::u16string labels[2];       // 104 and 103
    // With nothing typed, OK still writes back what the fields show: in the "8 digits" case 1/3 is
    // shown as 0.33333333, and that rounded value becomes the scale's end.
    std::u16string typed1, typed2;  // empty: left as shown
    std::u16string box;             // the warning's start; empty: none, and OK closes
    double after1, after2;
    // clang-format off
  } cases[] = {
      {"vertical", true, 0, 5, -5, u"5", u"-5", {u"&Top:", u"&Bottom:"}, u"2", u"10", u"", 2, 10},
      {"ordered", true, ScaleRange::kOrderedRange, 5, -5, u"5", u"-5", {u"&Top:", u"&Bottom:"},
       u"2", u"10", u"This scale requires that Top be greater than Bottom.", 5, -5},
      {"horizontal", false, 0, 0, 60, u"60", u"0", {u"&Right:", u"&Left:"}, u"20", u"10", u"", 10,
       20},
      {"horizontal ordered", false, ScaleRange::kOrderedRange, 0, 60, u"60", u"0",
       {u"&Right:", u"&Left:"}, u"10", u"20",
       u"This scale requires that Right be greater than Left.", 0, 60},
      {"8 digits", true, 0, 1.0 / 3, -2.0 / 3, u"0.33333333", u"-0.66666667",
       {u"&Top:", u"&Bottom:"}, u"", u"", u"", 0.33333333, -0.66666667},
      // Outside the limits: the edits' validators are not asked; the scale's check is.
      {"beyond the limits", true, 0, 5, -5, u"5", u"-5", {u"&Top:", u"&Bottom:"}, u"500", u"",
       u"Scale range must lie between", 5, -5},
  };
  // clang-format on
  for (const Case &c : cases) {
    Control &scale = Make(c.style, c.vertical, c.first, c.second);
    // The limits are set before the dialog opens. They let every typed value through except 500,
    // which is refused with the range left at 5 and -5.
    scale.minimum = -100;
    scale.maximum = 100;
    BoxRecorder boxes;
    std::u16string shown1, shown2, label1, label2, units1, units2;
    {
      Scripted<ScaleRange> dialog(
          [&](ScaleRange &d) {
            HWND h = d.GetHandle();
            shown1 = ItemText(h, 101);
            shown2 = ItemText(h, 102);
            label1 = ItemText(h, 104);
            label2 = ItemText(h, 103);
            units1 = ItemText(h, 106);
            units2 = ItemText(h, 105);
            // Typing is pumped at once, whereas the clicks below wait for the modal loop, so both
            // fields hold their new text before OK is handled.
            if (!c.typed1.empty()) TypeInto(h, 101, c.typed1);
            if (!c.typed2.empty()) TypeInto(h, 102, c.typed2);
            QueueClick(h, IDOK);
            // A refused OK does not end Execute. Without this second click the modal loop would go
            // on waiting for input.
            if (!c.box.empty()) QueueClick(h, IDCANCEL);  // OK keeps the dialog open
          },
          WithParent{&scale}, owl::TResId(c.vertical ? u"SCALERANGE" : u"SCALERANGE_HORIZ"));
      EXPECT_EQ(dialog.Execute(), c.box.empty() ? IDOK : IDCANCEL) << c.what;
    }  // the dialog goes before its parent scale
    EXPECT_EQ(shown1, c.shown1) << c.what;
    EXPECT_EQ(shown2, c.shown2) << c.what;
    EXPECT_EQ(label1, c.labels[0]) << c.what;
    EXPECT_EQ(label2, c.labels[1]) << c.what;
    EXPECT_EQ(units1, u"mV");
    EXPECT_EQ(units2, u"mV");
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.boxes.empty()) << c.what;
    } else {
      EXPECT_EQ(boxes.boxes.size(), 1u) << c.what;
      // EXPECT_EQ lets the test go on after a wrong count, so the first box is read only if there
      // is one.
      if (!boxes.boxes.empty())
        EXPECT_EQ(boxes.boxes[0].text.substr(0, c.box.size()), c.box) << c.what;
    }
    // The comparison allows only a few units in the last place, so it tells 0.33333333 from the
    // 1/3 the scale started with.
    EXPECT_DOUBLE_EQ(scale.top, c.after1) << c.what;
    EXPECT_DOUBLE_EQ(scale.bottom, c.after2) << c.what;
    // Readies the fixture for the next case's Make. The pointer is cleared so that TearDown does
    // not delete the same control again.
    delete control;
    control = nullptr;
    frame.Destroy();
  }
}

// The edit is changed before Escape is queued, so an unchanged range shows that typing alone does
// not reach the scale.
TEST_F(SetScale, CancelAfterEditingLeavesTheScale) {
  Control &scale = Make(0, true, 5, -5);
  Scripted<ScaleRange> dialog(
      [&](ScaleRange &d) {
        TypeInto(d.GetHandle(), 101, u"3");
        QueueKey(VK_ESCAPE);
      },
      WithParent{&scale}, owl::TResId(u"SCALERANGE"));
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  EXPECT_EQ(scale.top, 5);
  EXPECT_EQ(scale.bottom, -5);
}

TEST_F(SetScale, LookAsReferenced) {
  bool flag = false;
  DeleteDataDialog remove(nullptr, &flag);
  Show(remove);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                remove.GetHandle(), QV_DIALOGS_settings_DATA "/deletedata.png", "deletedata"),
            "");
  Control &scale = Make(0, false, 0, 60);
  // As a local, the range dialog is destroyed at the end of the test body, before TearDown deletes
  // the scale that is its parent.
  ScaleRange range(&scale, owl::TResId(u"SCALERANGE_HORIZ"));
  Show(range);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                range.GetHandle(), QV_DIALOGS_settings_DATA "/scalerange.png", "scalerange"),
            "");
}

}  // namespace
