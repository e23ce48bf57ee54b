/*
 * Runs dialogs both modally and modelessly without a user, and checks the transfer buffer, the
 * result and the life of the windows. The dialog's setup posts a message whose handler changes the
 * child field and posts the closing command. OK then copies the field back to the buffer, while
 * Cancel leaves the buffer alone. The fixture resets the window system before and after each test.
 */
#include <gtest/gtest.h>

#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

constexpr TMsgId WM_ACT = WM_USER + 77;

// A child that transfers one int, standing in for a control.
class TIntField : public TWindow {
 public:
  explicit TIntField(TWindow *parent) : TWindow(parent) { EnableTransfer(); }
  // The size is returned for every direction, and the buffer is touched only for the two copying
  // ones.
  uint Transfer(void *buffer, TTransferDirection direction) override {
    if (direction == tdGetData) *static_cast<int *>(buffer) = Value;
    if (direction == tdSetData) Value = *static_cast<int *>(buffer);
    return sizeof(int);
  }
  int Value = 0;
};

// Once set up, changes its field and then closes with the given command.
class TScriptedDialog : public TDialog {
 public:
  TScriptedDialog(TWindow *parent, uint closeWith)
      : TDialog(parent, TResId(u"EMPTYDLG")), CloseWith(closeWith) {
    Field = new TIntField(this);
  }
  void SetupWindow() override {
    TDialog::SetupWindow();
    // Posted, not sent, so that the handler runs from the message loop, once setup is over and the
    // field holds the buffer's value.
    PostMessage(WM_ACT);
  }
  TResult Act(TParam1, TParam2) {
    SeenAtSetup = Field->Value;
    Field->Value = 55;
    PostMessage(WM_COMMAND, MAKEWPARAM(CloseWith, BN_CLICKED_CODE), 0);
    return 0;
  }
  void CmOk() override {
    // The base handler runs first, so the flag tells whether the dialog and its field still have
    // windows after OK has been handled.
    TDialog::CmOk();
    ReadableAfterOk = ::IsWindow(GetHandle()) && Field->IsWindow();
  }
  static constexpr WORD BN_CLICKED_CODE = 0;
  uint CloseWith;
  TIntField *Field;
  // Neither 12 nor 3 nor 55, so a handler that never ran shows up.
  int SeenAtSetup = -1;
  bool ReadableAfterOk = false;

  DECLARE_RESPONSE_TABLE(TScriptedDialog);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TScriptedDialog, TDialog)
  EV_MESSAGE(WM_ACT, Act),
END_RESPONSE_TABLE;
// clang-format on

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::testing::ResetWindowSystem(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  TApplication app{u"Dialogs"};
};

TEST_F(DialogTest, ModalOkTransfersOutAndCancelDoesNot) {
  TWindow owner(nullptr, u"Owner");
  owner.Create();
  struct {
    uint closeWith;
    int expectResult;
    int expectBuffer;
  } cases[] = {{IDOK, IDOK, 55}, {IDCANCEL, IDCANCEL, 12}};
  for (const auto &c : cases) {
    // The field receives 12 and is changed to 55 by the script. OK brings 55 back; after Cancel
    // the buffer still has 12.
    int buffer = 12;
    TScriptedDialog dlg(&owner, c.closeWith);
    dlg.SetTransferBuffer(&buffer);
    EXPECT_EQ(dlg.Execute(), c.expectResult);
    EXPECT_EQ(dlg.SeenAtSetup, 12);
    EXPECT_EQ(buffer, c.expectBuffer);
    EXPECT_FALSE(dlg.GetHandle());
    if (c.closeWith == IDOK) EXPECT_TRUE(dlg.ReadableAfterOk);
    EXPECT_TRUE(::IsWindowEnabled(owner.GetHandle()));
  }
}

TEST_F(DialogTest, ModelessDialogsCloseThroughTheirOwnCommands) {
  TWindow owner(nullptr, u"Owner");
  owner.Create();
  int buffer = 3;
  auto *dlg = new TScriptedDialog(&owner, IDOK);
  dlg->SetTransferBuffer(&buffer);
  dlg->Create();
  EXPECT_FALSE(dlg->IsModal());
  EXPECT_EQ(::GetWindow(dlg->GetHandle(), GW_OWNER), owner.GetHandle());
  EXPECT_EQ(dlg->Field->Value, 3);
  EXPECT_EQ(dlg->GetWindowText(), u"Empty");
  // Create returns at once with the scripted message still queued, which is why the field could be
  // seen holding 3 above.
  app.PumpWaitingMessages();  // the scripted change and OK
  EXPECT_EQ(buffer, 55);
  EXPECT_FALSE(dlg->GetHandle());
  // Closing destroyed the window only; the object is still the test's to delete.
  delete dlg;
}

TEST_F(DialogTest, AMissingTemplateIsAnError) {
  TDialog dlg(nullptr, TResId(u"NOSUCHDLG"));
  EXPECT_THROW(dlg.Execute(), TXWindow);
  EXPECT_THROW(dlg.Create(), TXWindow);
}

}  // namespace
