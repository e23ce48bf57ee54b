/*
 * Tests the standard controls: data transfer through a dialog, a validator filtering typed text,
 * and state held by controls built in code. The transfer test is the longest path: the buffer
 * fills the controls at set-up, a posted message makes the dialog act as its own user, and an
 * accepted OK writes the controls back to the buffer. The expectations run after Execute returns,
 * on values the dialog saved while it was open and on the buffer.
 */
#include <gtest/gtest.h>

#include "platform/controls/controls.h"
#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

constexpr int IDC_NAME = 201, IDC_CHECK = 202, IDC_COMBO = 203, IDC_LIST = 204, IDC_COUNT = 205;
constexpr TMsgId WM_ACT = WM_USER + 90;

// All four classes must be known; otherwise the controls could not be created and the tests would
// fail for unclear reasons.
bool ControlsRegistered() {
  WNDCLASSW wc{};
  return ::GetClassInfoW(nullptr, u"Edit", &wc) && ::GetClassInfoW(nullptr, u"ComboBox", &wc) &&
         ::GetClassInfoW(nullptr, u"ListBox", &wc) && ::GetClassInfoW(nullptr, u"Button", &wc);
}

// The fields follow the order in which TTransferDialog constructs its controls, and Name has the
// 16 characters given to its edit. Transfer steps through the buffer control by control, so a
// change to one side needs the same change to the other.
struct TTransferBuffer {
  tchar Name[16];
  uint16 Check;
  TComboBoxData Combo;
  TListBoxData List;
  int32 Count;
};

// A validator whose refusals are counted instead of shown.
class TQuietRange : public TRangeValidator {
 public:
  using TRangeValidator::TRangeValidator;
  void Error(TWindow *) override { ++Errors; }
  int Errors = 0;
};

class TTransferDialog : public TDialog {
 public:
  // The controls get ids but no positions, because they attach to those in the dialog's template.
  explicit TTransferDialog(TWindow *parent) : TDialog(parent, TResId(u"XFERDLG")) {
    Name = new TEdit(this, IDC_NAME, 16);
    Check = new TCheckBox(this, IDC_CHECK);
    Combo = new TComboBox(this, IDC_COMBO, 16);
    List = new TListBox(this, IDC_LIST);
    Count = new TEdit(this, IDC_COUNT, 8);
    Range = new TQuietRange(1, 99);
    // Makes the count travel as a number; without this option the edit would transfer text and not
    // fit the buffer's int32.
    Range->SetOption(voTransfer);
    Count->SetValidator(Range);
  }
  void SetupWindow() override {
    TDialog::SetupWindow();
    // Posted so that Act runs from the modal loop, after set-up has finished and the controls hold
    // their data.
    PostMessage(WM_ACT);
  }
  // Reads what set-up put into the controls, changes them as a user would, and presses
  // OK twice: first with a count the validator refuses, then with a good one.
  TResult Act(TParam1 step, TParam2) {
    if (step == 0) {
      SeenName = Name->GetText();
      SeenCheck = Check->GetCheck();
      SeenCombo = Combo->GetText();
      SeenList = List->GetSelString();
      SeenListCount = List->GetCount();
      Name->SetText(u"Changed");
      Check->Uncheck();
      Combo->SetSelIndex(0);
      List->SetSelIndex(2);
      Count->SetText(u"500");
      // Sent, so the refusal of 500 (the range is 1 to 99) is complete before the next line looks
      // at the window.
      SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      StillOpenAfterRefusal = ::IsWindowVisible(GetHandle());
      Count->SetText(u"12");
      // Posted, so that Act returns before the accepted OK ends the dialog.
      PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    }
    return 0;
  }
  TEdit *Name, *Count;
  TCheckBox *Check;
  TComboBox *Combo;
  TListBox *List;
  TQuietRange *Range;
  tstring SeenName, SeenCombo, SeenList;
  // 9 is no check state, so a run in which Act never read the box can't pass by chance.
  uint SeenCheck = 9;
  int SeenListCount = 0;
  bool StillOpenAfterRefusal = false;

  DECLARE_RESPONSE_TABLE(TTransferDialog);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TTransferDialog, TDialog)
  EV_MESSAGE(WM_ACT, Act),
END_RESPONSE_TABLE;
// clang-format on

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::testing::ResetWindowSystem();
    // A fatal failure here keeps the test body from running at all.
    ASSERT_TRUE(ControlsRegistered()) << "the standard control classes are not registered";
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  TApplication app{u"Controls"};
};

TEST_F(ControlsTest, ADialogTransfersItsControlsInAndOut) {
  TTransferBuffer buffer{};
  // Seven letters and the terminator make 8.
  std::char_traits<tchar>::copy(buffer.Name, u"Initial", 8);
  buffer.Check = TCheckBox::BF_CHECKED;
  buffer.Combo.AddString(u"Alpha");
  // The second argument marks the string as the selected one.
  buffer.Combo.AddString(u"Beta", true);
  buffer.List.AddString(u"One");
  buffer.List.AddString(u"Two", true);
  buffer.List.AddString(u"Three");
  buffer.Count = 7;

  TWindow owner(nullptr, u"Owner");
  owner.Create();
  TTransferDialog dlg(&owner);
  dlg.SetTransferBuffer(&buffer);
  EXPECT_EQ(dlg.Execute(), IDOK);

  EXPECT_EQ(dlg.SeenName, u"Initial");
  EXPECT_EQ(dlg.SeenCheck, static_cast<uint>(TCheckBox::BF_CHECKED));
  EXPECT_EQ(dlg.SeenCombo, u"Beta");
  EXPECT_EQ(dlg.SeenList, u"Two");
  EXPECT_EQ(dlg.SeenListCount, 3);
  // The refused count kept the dialog open and changed nothing in the buffer then.
  EXPECT_EQ(dlg.Range->Errors, 1);
  EXPECT_TRUE(dlg.StillOpenAfterRefusal);

  EXPECT_EQ(tstring(buffer.Name), u"Changed");
  EXPECT_EQ(buffer.Check, TCheckBox::BF_UNCHECKED);
  EXPECT_EQ(buffer.Combo.GetSelIndex(), 0);
  EXPECT_EQ(buffer.Combo.GetSelection(), u"Alpha");
  ASSERT_EQ(buffer.List.GetSelCount(), 1);
  EXPECT_EQ(buffer.List.GetSelString(), u"Three");
  // The typed text "12" comes back as an integer through the validator.
  EXPECT_EQ(buffer.Count, 12);
}

TEST_F(ControlsTest, AnEditsValidatorRefusesTypedCharacters) {
  TWindow parent(nullptr, u"Parent");
  auto *edit = new TEdit(&parent, 1, u"", 0, 0, 100, 20, 10);
  edit->SetValidator(new TPXPictureValidator(u"###-##", true));
  parent.Create();
  parent.ShowWindow(SW_SHOW);
  edit->SetFocus();
  // Trace: 1 and 2 are taken, a is refused, 3 completes the group and brings the dash, x is
  // refused, then 4 and 5 follow.
  for (char16_t c : std::u16string(u"12a3x45")) edit->SendMessage(WM_CHAR, c, 1);
  // Letters are refused; the dash is filled in after the third digit.
  EXPECT_EQ(edit->GetText(), u"123-45");
  EXPECT_TRUE(edit->IsValid());
  // SetText isn't filtered as typing is, so the unfinished "12" gets in and only IsValid reports
  // it.
  edit->SetText(u"12");
  EXPECT_FALSE(edit->IsValid());
}

TEST_F(ControlsTest, ControlsMadeByTheFrameworkCarryTheirState) {
  TWindow parent(nullptr, u"Parent");
  auto *check = new TCheckBox(&parent, 3, u"Check", 0, 0, 80, 20);
  auto *list = new TListBox(&parent, 4, 0, 30, 80, 80);
  auto *combo = new TComboBox(&parent, 5, 0, 120, 80, 100, CBS_DROPDOWNLIST, 0);
  auto *bar = new TScrollBar(&parent, 6, 0, 230, 100, 16, true);
  parent.Create();
  check->Toggle();
  EXPECT_TRUE(check->IsChecked());
  list->AddString(u"b");
  list->AddString(u"a");
  EXPECT_EQ(list->GetCount(), 2);
  // "a" is found at 1, behind "b": this list keeps the order of insertion.
  EXPECT_EQ(list->FindExactString(u"a"), 1);
  combo->AddString(u"x");
  combo->SetSelIndex(0);
  EXPECT_EQ(combo->GetSelIndex(), 0);
  EXPECT_EQ(combo->GetString(0), u"x");
  bar->SetRange(0, 50);
  bar->SetPosition(80);
  // 80 is beyond the range and is cut to 50.
  EXPECT_EQ(bar->GetPosition(), 50);
  // Returns the distance moved, not the new position; from 50 the full -10 is possible.
  EXPECT_EQ(bar->DeltaPos(-10), -10);
  EXPECT_EQ(TWindow::GetWindowPtr(check->GetHandle()), check);
}

}  // namespace
