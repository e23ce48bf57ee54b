// Screenshots: an error icon with its balloon in each quadrant of the work area, opened by
// typing a value out of range and moving the mouse onto the icon.
#include <gtest/gtest.h>

#include <string>

#include "controls/edits/balloonhelp.h"
#include "controls/edits/tests/dpiguard.h"
#include "controls/edits/tests/pinnedlocale.h"
#include "controls/edits/validatededits.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"
#include "platform/win/keys.h"

namespace {

using ZELControls::ErrorProvider;

// Carries a typed value to the balloon: the edit accepts 0 to 10 and reports a value outside that
// range to the icon, which then becomes visible and opens its balloon when the mouse moves over
// it. Changes of the edit's text are counted on the way through EvCommand.
class RangeDialog : public owl::TDialog {
 public:
  RangeDialog() : owl::TDialog(nullptr, owl::TResId(u"ErrorIcons")) {
    edit = new DoubleEdit(this, 401, 0, 10);
    icon = new ErrorProvider(this, 402);
  }
  void SetupWindow() override {
    owl::TDialog::SetupWindow();
    // Connected after the base class has set up the window.
    edit->SetErrorProvider(icon);
  }
  owl::TResult EvCommand(uint id, HWND control, uint code) override {
    // Only counted; the command still goes on to the base class.
    if (id == 401 && code == EN_CHANGE) ++changes;
    return owl::TDialog::EvCommand(id, control, code);
  }
  DoubleEdit *edit;
  ErrorProvider *icon;
  int changes = 0;
};

class ErrorScreens : public ::testing::Test {
 protected:
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  editstest::DpiGuard dpi{96};
  editstest::PinnedLocale locale{"en_US"};
};

TEST_F(ErrorScreens, IconAndBalloonInEachQuadrant) {
  // The dialog's place in the 1000 x 760 work area decides the quadrant: 0 is top right, 1 top
  // left, 2 bottom left and 3 bottom right.
  struct Case {
    POINT dialogAt;
    int quadrant;
  } cases[] = {{{700, 60}, 0}, {{40, 60}, 1}, {{40, 600}, 2}, {{700, 600}, 3}};
  for (const Case &c : cases) {
    RangeDialog dialog;
    ASSERT_TRUE(dialog.Create());
    SetWindowPos(dialog.GetHandle(), nullptr, c.dialogAt.x, c.dialogAt.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    dialog.edit->SetFocus();
    qv::testing::PressKey('1');
    qv::testing::PressKey('2');
    // 1 alone would be in range; the second digit makes 12, which is above 10.
    ASSERT_EQ(dialog.edit->GetText(), u"12");
    EXPECT_EQ(dialog.changes, 2) << "each typed character changes the text";
    ASSERT_TRUE(dialog.icon->IsShown());
    // (5, 5) is about 7.07 from the corner, beyond the three pixels that a hover must exceed to
    // open the balloon.
    qv::testing::MouseAt(qv::win::MouseEvent::Move, dialog.icon->GetHandle(), {5, 5});
    qv::testing::PumpUntilIdle();
    WTL::CBalloonHelp *balloon = dialog.icon->GetLastBalloon();
    ASSERT_NE(balloon, nullptr) << c.quadrant;
    EXPECT_EQ(balloon->GetQuadrant(), c.quadrant);
    RedrawWindow(dialog.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The balloon has a window of its own, so redrawing the dialog does not paint it; RDW_FRAME
    // adds its non-client area.
    RedrawWindow(balloon->m_hWnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    const std::string name = "errorballoon" + std::to_string(c.quadrant);
    // An empty result means that the surface matches the reference; otherwise the text appears in
    // the failure message.
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  balloon->m_hWnd, std::string(QV_CONTROLS_edits_DATA) + "/" + name + ".png",
                  "qv-controls-edits-" + name),
              "");
    // The dialog needs only one reference image, so the first case supplies it.
    if (c.quadrant == 0) {
      EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                    dialog.GetHandle(), std::string(QV_CONTROLS_edits_DATA) + "/erroricon.png",
                    "qv-controls-edits-erroricon"),
                "");
    }
    dialog.Destroy();
  }
}

}  // namespace
