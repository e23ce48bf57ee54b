// The error icon: its flags, size and paint, the balloon on hover and press, the popup on a
// fake clock, the label that places its icon, and the validators that report into an icon.
#include "controls/edits/errorprovider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "controls/edits/balloonhelp.h"
#include "controls/edits/tests/dpiguard.h"
#include "controls/edits/tests/pinnedlocale.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

using ZELControls::ErrorProvider;
using ZELControls::StaticTextErrorProvider;

// Gives EXPECT_EQ an owning string to compare by content with a u"..." literal; two raw c_str()
// pointers would be compared by address.
owl::tstring Str(const ZEL::String &s) { return s.c_str(); }

// The flags hold two groups, each reduced to one bit: hover (0x01 balloon, 0x02 popup, 0x04 none)
// and severity (0x10 warning, 0x08 error, 0x20 information), in that order of precedence. An empty
// group gets its default, 0x01 or 0x08. So 0x38 keeps 0x10 of its severities and gains 0x01 for
// the missing hover mode, which makes 0x11.
TEST(ErrorIconFlags, EachGroupIsMadeExclusiveInItsOrder) {
  struct Case {
    int in, out;
  } cases[] = {
      {0x09, 0x09},  // the default: error, balloon
      {0x18, 0x11},  // error and warning: warning comes first
      {0x38, 0x11},  // all three severities
      {0x28, 0x09},  // error before information
      {0x20, 0x21},  // information alone
      {0x00, 0x09},  // none: error and balloon
      {0x0E, 0x0A},  // popup before no hover
      {0x0C, 0x0C},  // no hover display alone
      {0x4F, 0x49},  // the link bit is kept
  };
  for (const Case &c : cases)
    EXPECT_EQ(ErrorProvider::ExclusiveFlags(c.in), c.out) << std::hex << c.in;
}

// The members wrap the template's controls 402 to 404. Each gets this dialog as its parent, and
// the tests delete only the dialog, not the controls.
class IconDialog : public owl::TDialog {
 public:
  IconDialog() : owl::TDialog(nullptr, owl::TResId(u"ErrorIcons")) {
    icon = new ErrorProvider(this, 402);
    label = new StaticTextErrorProvider(this, 403);
    emptyLabel = new StaticTextErrorProvider(this, 404);
  }
  ErrorProvider *icon;
  StaticTextErrorProvider *label;
  StaticTextErrorProvider *emptyLabel;
};

// Holds the dialog by pointer so that a test can set flags between construction and Create, and
// can build it again at another DPI or in another hover mode.
class ErrorIcon : public ::testing::Test {
 protected:
  void TearDown() override {
    // The window goes before its object, and both before the window system is reset. The pointer
    // is null when a test has already cleaned up after itself.
    if (dialog) dialog->Destroy();
    delete dialog;
    qv::testing::ResetWindowSystem();
  }
  void Create(int flags = ErrorProvider::SeverityError | ErrorProvider::HoverBalloon) {
    dialog = new IconDialog();
    // Set before Create, so the control's window is made with the flags under test already in
    // place.
    dialog->icon->flags = flags;
    ASSERT_TRUE(dialog->Create());
  }
  HWND Icon() { return dialog->icon->GetHandle(); }
  // The cursor is put there too, or tracking the mouse would report it gone at once.
  void Move(int x, int y) {
    POINT screen{x, y};
    ClientToScreen(Icon(), &screen);
    SetCursorPos(screen.x, screen.y);
    qv::testing::PumpUntilIdle();  // the move the cursor's change makes
    // Sent directly, so the handler has run with exactly these client coordinates by the time Move
    // returns.
    SendMessageW(Icon(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }
  RECT ChildRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // A null source window means screen coordinates; the RECT goes in as its two corner points.
    MapWindowPoints(nullptr, dialog->GetHandle(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  // Constructed before any dialog and destroyed after TearDown, so no window of a test outlives
  // the DPI and locale it was made under.
  editstest::DpiGuard dpi{96};
  editstest::PinnedLocale locale{"en_US"};
  IconDialog *dialog = nullptr;
};

TEST_F(ErrorIcon, SizedByDpiKeepingLeftAndBottomAndStartsHidden) {
  for (UINT d : {96u, 144u}) {
    dpi.Use(d);
    Create();
    const RECT r = ChildRect(Icon());
    // 12 pixels at 96 DPI, so 144 DPI gives 144 * 12 / 96 = 18.
    const int side = static_cast<int>(d) * 12 / 96;
    EXPECT_EQ(r.right - r.left, side) << d;
    EXPECT_EQ(r.bottom - r.top, side) << d;
    EXPECT_FALSE(dialog->icon->IsShown());
    // Without SS_NOTIFY a static control lets mouse messages fall through to its parent, and
    // neither hover nor press would reach the icon.
    EXPECT_TRUE(GetWindowLongW(Icon(), GWL_STYLE) & SS_NOTIFY);
    EXPECT_TRUE(GetWindowLongW(Icon(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    ASSERT_NE(dialog->icon->GetIcons(), nullptr);
    EXPECT_EQ(dialog->icon->GetIcons()->GetImageCount(), 3);
    EXPECT_EQ(dialog->icon->GetIcons()->GetImageSize().cx, side);
    // The static of the template: 8 x 8 dialog units at (68, 5); left and bottom kept.
    RECT units{68, 5, 76, 13};
    // Converts dialog units with this dialog's own font, so the expected corner holds at both
    // DPIs. Only left and bottom are compared, since resizing the square moves the other two
    // edges.
    MapDialogRect(dialog->GetHandle(), &units);
    EXPECT_EQ(r.left, units.left) << d;
    EXPECT_EQ(r.bottom, units.bottom) << d;
    dialog->Destroy();
    delete dialog;
    // Cleared so that TearDown does not delete the dialog a second time.
    dialog = nullptr;
  }
}

TEST_F(ErrorIcon, SetErrorShowsAndPaintsTheSeverity) {
  Create();
  dialog->icon->SetError(u"Title", u"Text", true);
  EXPECT_TRUE(dialog->icon->IsShown());
  EXPECT_EQ(Str(dialog->icon->text), u"Text");
  const RECT r = ChildRect(Icon());
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2 + 2};
  // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN includes the icon, so the
  // pixel read next is current.
  RedrawWindow(dialog->GetHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const COLORREF error = qv::testing::SurfacePixel(dialog->GetHandle(), centre);
  EXPECT_GT(GetRValue(error), 150);
  // Green tells the two icons apart: it is low in the error's red and high in the warning's
  // yellow.
  EXPECT_LT(GetGValue(error), 80);
  dialog->icon->SetWarning();
  // 0x38 covers all three severity bits, so equality also proves that SetWarning removed the error
  // bit.
  EXPECT_EQ(dialog->icon->flags & 0x38, ErrorProvider::SeverityWarning);
  RedrawWindow(dialog->GetHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const COLORREF warning = qv::testing::SurfacePixel(dialog->GetHandle(), centre);
  EXPECT_GT(GetGValue(warning), 150) << "yellow";
  dialog->icon->SetError(u"", u"", false);
  EXPECT_FALSE(dialog->icon->IsShown());
}

// Distance is measured from where the last balloon was shown, (0, 0) at first, and not from the
// previous move: (3, 0) to (3, 1) is only 1 pixel, yet it opens the balloon. Afterwards (4, 3)
// opens none, although it lies 5 from (0, 0), so the reference point has moved.
TEST_F(ErrorIcon, BalloonBeyondThreePixelsAndOnEveryPress) {
  Create();
  dialog->icon->SetError(u"Invalid Value", u"Value must be in range 0 to 10.", true);
  Move(2, 2);  // 2.83 from (0, 0)
  Move(3, 0);  // exactly 3
  EXPECT_EQ(dialog->icon->BalloonCount(), 0);
  Move(3, 1);  // 3.16
  EXPECT_EQ(dialog->icon->BalloonCount(), 1);
  WTL::CBalloonHelp *balloon = dialog->icon->GetLastBalloon();
  ASSERT_NE(balloon, nullptr);
  RECT icon{};
  GetWindowRect(Icon(), &icon);
  // The anchor is the icon's centre in screen coordinates, while the first window rectangle is
  // checked against its left and bottom edges.
  EXPECT_EQ(balloon->anchor.x, (icon.left + icon.right) / 2);
  EXPECT_EQ(balloon->anchor.y, (icon.top + icon.bottom) / 2);
  EXPECT_EQ(balloon->options, 0x87E00u);
  EXPECT_EQ(balloon->bodyText, u"Value must be in range 0 to 10.");
  EXPECT_TRUE(balloon->HasIcon());
  EXPECT_EQ(balloon->firstWindowRect.left, icon.left);
  EXPECT_EQ(balloon->firstWindowRect.bottom, icon.bottom);
  Move(4, 3);  // 2.0 from (3, 1)
  EXPECT_EQ(dialog->icon->BalloonCount(), 1);
  int clicks = 0;
  dialog->icon->clickHandler = [&] { ++clicks; };
  SendMessageW(Icon(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
  SendMessageW(Icon(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 3));
  SendMessageW(Icon(), WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(4, 3));
  // One balloon from the hover plus one for each of the three presses, all at a point where the
  // move alone opened none.
  EXPECT_EQ(dialog->icon->BalloonCount(), 4) << "a press always shows the balloon";
  EXPECT_EQ(clicks, 1) << "only the left press runs the click handler";
}

// The flag comes with Create and the text is set before the first press, so the handler is the one
// condition that changes between the two presses.
TEST_F(ErrorIcon, LinkOnlyWithTheFlagATextAndAHandler) {
  Create(ErrorProvider::SeverityInfo | ErrorProvider::HoverBalloon | ErrorProvider::ShowLink);
  dialog->icon->SetError(u"T", u"X", true);
  dialog->icon->linkText = u"Details";
  SendMessageW(Icon(), WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(dialog->icon->GetLastBalloon()->options, 0x87E00u) << "no handler";
  dialog->icon->linkHandler = [] {};
  SendMessageW(Icon(), WM_LBUTTONDOWN, 0, 0);
  // The link adds 0x60000 to the 0x87E00 of a plain balloon; the other options stay as they were.
  EXPECT_EQ(dialog->icon->GetLastBalloon()->options, 0xE7E00u);
  EXPECT_EQ(dialog->icon->GetLastBalloon()->linkText, u"Details");
}

// hoverTime grows by 50 with each timer step: the popup appears at 50 and goes once the total
// passes 5000. Leaving the icon keeps the total, so 2050 before leaving becomes 2100 after one
// more step, and 2900 ms later it stands at exactly 5000 with the popup still up. The next step
// destroys it and sets the total back to 0.
TEST_F(ErrorIcon, PopupAfterFiftyMillisecondsForFiveSeconds) {
  // Put in place before the dialog exists, so that every timer of the icon runs on the fake clock.
  qv::testing::FakeTime time;
  Create(ErrorProvider::SeverityError | ErrorProvider::HoverPopup);
  ErrorProvider &icon = *dialog->icon;
  // A timer fires once however far the clock jumps: time passes in 50 ms steps.
  auto pass = [&](int ms) {
    for (; ms >= 50; ms -= 50) time.Advance(50);
    if (ms) time.Advance(static_cast<uint64_t>(ms));
  };
  icon.SetError(u"T", u"Value must be in range 0 to 10.", true);
  Move(5, 5);
  EXPECT_TRUE(icon.mouseTracked);
  time.Advance(49);
  EXPECT_EQ(icon.GetPopup(), nullptr);
  time.Advance(1);
  EXPECT_EQ(icon.hoverTime, 50);
  ASSERT_NE(icon.GetPopup(), nullptr);
  EXPECT_EQ(Str(icon.GetPopup()->GetText()), u"Value must be in range 0 to 10.");
  EXPECT_EQ(icon.BalloonCount(), 0);
  ZEL::Popup *first = icon.GetPopup();
  Move(6, 6);  // no second popup in this hover
  pass(2000);
  EXPECT_EQ(icon.GetPopup(), first);
  EXPECT_NE(icon.GetPopup(), nullptr);
  // Leaving destroys it; coming back shows one for the rest of the 5000 ms only.
  SendMessageW(Icon(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(icon.GetPopup(), nullptr);
  EXPECT_FALSE(icon.mouseTracked);
  EXPECT_EQ(icon.hoverTime, 2050);
  Move(5, 5);
  pass(50);
  ASSERT_NE(icon.GetPopup(), nullptr);
  EXPECT_EQ(icon.hoverTime, 2100);
  pass(2900);
  EXPECT_NE(icon.GetPopup(), nullptr);  // 5000: not past it yet
  pass(50);
  EXPECT_EQ(icon.GetPopup(), nullptr);
  EXPECT_EQ(icon.hoverTime, 0);
}

TEST_F(ErrorIcon, EmptyTextStartsNoTimerButStillShowsTheBalloon) {
  qv::testing::FakeTime time;
  Create(ErrorProvider::SeverityError | ErrorProvider::HoverPopup);
  Move(5, 5);
  time.Advance(500);
  EXPECT_EQ(dialog->icon->GetPopup(), nullptr);
  EXPECT_EQ(dialog->icon->hoverTime, 0);
  // The hover mode is chosen at creation, so the balloon half needs a new dialog; TearDown deletes
  // that second one.
  dialog->Destroy();
  delete dialog;
  Create();
  Move(5, 5);
  EXPECT_EQ(dialog->icon->BalloonCount(), 1);
  EXPECT_EQ(dialog->icon->GetLastBalloon()->bodyText, u"");
}

TEST_F(ErrorIcon, LabelPlacesItsIconAfterItsText) {
  Create();
  const RECT empty = ChildRect(dialog->emptyLabel->GetHandle());
  const RECT emptyIcon = ChildRect(dialog->emptyLabel->GetIcon()->GetHandle());
  EXPECT_EQ(emptyIcon.left, empty.left);
  EXPECT_EQ(emptyIcon.top, empty.top);
  const RECT label = ChildRect(dialog->label->GetHandle());
  const RECT icon = ChildRect(dialog->label->GetIcon()->GetHandle());
  EXPECT_GT(icon.left, label.left + 20);
  // The icon is 12 pixels high at 96 DPI and sits one pixel below the middle: in a label 20 high
  // it would start (20 - 12) / 2 + 1 = 5 below the top.
  EXPECT_EQ(icon.top, label.top + ((label.bottom - label.top) - 12) / 2 + 1);
  EXPECT_EQ(GetDlgCtrlID(dialog->label->GetIcon()->GetHandle()), 1);
  const int before = icon.left;
  dialog->label->SetText(u"Label text that is longer");
  EXPECT_GT(ChildRect(dialog->label->GetIcon()->GetHandle()).left, before);
  // The label takes the show flag first, whereas the icon's own SetError takes it last.
  dialog->label->SetError(true, u"T", u"X");
  EXPECT_TRUE(dialog->label->GetIcon()->IsShown());
  EXPECT_EQ(Str(dialog->label->GetIcon()->text), u"X");
}

TEST_F(ErrorIcon, RangeValidatorsReportIntoTheProvider) {
  Create();
  // The upper bound is passed first here, while the long validator below is given its lower bound
  // first; both messages name the lower bound first.
  ZELControls::FltRangeValidatorErrProv real(2.5, 0.5);
  real.errorProvider = dialog->icon;
  real.Error(nullptr);
  EXPECT_TRUE(dialog->icon->IsShown());
  EXPECT_EQ(Str(dialog->icon->title), u"Invalid Value");
  EXPECT_EQ(Str(dialog->icon->text), u"Value must be in range 0.5 to 2.5.");
  // Hidden again, so that IsShown below can only come from the second validator.
  dialog->icon->SetError(u"", u"", false);
  ZELControls::LongRangeValidatorErrProv whole(-3, 12);
  whole.errorProvider = dialog->icon;
  whole.Error(nullptr);
  EXPECT_TRUE(dialog->icon->IsShown());
  EXPECT_EQ(Str(dialog->icon->text), u"Value must be in range -3 to 12.");
  // The validator was built under en_US, so the decimal comma shows that the text is formatted
  // when Error runs.
  editstest::PinnedLocale de{"de_DE"};
  real.Error(nullptr);
  EXPECT_EQ(Str(dialog->icon->text), u"Value must be in range 0,5 to 2,5.");
}

}  // namespace
