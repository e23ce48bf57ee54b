// Injected mouse and keys: a themed gadget's hot and pressed looks in the themed gadget
// window, its command and its enabler's text and check; Enter on the progress dialog.
#include "platform/win/input.h"
#include "controls/ui/progress.h"
#include "controls/ui/toolbargadgets.h"
#include "fixture.h"
#include "platform/testing/win_testing.h"
#include "utility/guards.h"

namespace {

using owl::TPoint;
using qv::win::MouseEvent;

// The frame: answers the gadget's command enabling and records its commands.
class Frame : public owl::TWindow {
 public:
  // The cast gives the null pointer a type, which selects the constructor that takes a parent
  // window.
  Frame() : owl::TWindow(static_cast<owl::TWindow *>(nullptr), u"Frame") {}
  // Only command 900 is answered here. The check of 1 is what puts the gadget in the Down state,
  // and the text replaces its caption.
  void EvCommandEnable(owl::TCommandEnabler &ce) override {
    if (ce.GetId() != 900) return owl::TWindow::EvCommandEnable(ce);
    ce.Enable(true);
    ce.SetText(u"Go");
    ce.SetCheck(1);
  }
  owl::TResult EvCommand(uint id, HWND control, uint code) override {
    // Recorded before the base class handles it, so the list holds commands in the order of
    // arrival.
    commands.push_back(id);
    return owl::TWindow::EvCommand(id, control, code);
  }
  std::vector<uint> commands;
};

TEST(Input, HotPressedCommandAndEnabler) {
  GdiplusStarter::Instance();
  Frame frame;
  frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  frame.Attr.X = 10;
  frame.Attr.Y = 10;
  frame.Attr.W = 400;
  frame.Attr.H = 200;
  ASSERT_TRUE(frame.Create());
  auto *bar = new ZELControls::UxGadgetWindow(&frame);
  bar->Attr.Style = WS_CHILD | WS_VISIBLE;
  bar->Attr.W = 300;
  bar->Attr.H = 40;
  ASSERT_TRUE(bar->Create());
  auto *g = new UxSizableButtonGadget(
      900, new Gdiplus::Bitmap(16, 16, Gdiplus::PixelFormat32bppPARGB), 1,
      owl::TButtonTextGadget::sBitmapText, owl::TButtonGadget::Command, false, 0);
  g->SetShrinkWrap(true, true);
  bar->Insert(*g);
  // Layout gives the gadget its bounds, which the mouse position below is computed from.
  bar->LayoutSession();
  bar->IdleAction(0);  // command enabling through the frame
  EXPECT_TRUE(g->GetEnabled());
  EXPECT_EQ(std::u16string(g->GetText()), u"Go");
  EXPECT_EQ(g->GetButtonState(), owl::TButtonGadget::Down);
  // The enabler left the button down. It is raised here so that the mouse steps start from a
  // released button.
  g->SetButtonState(owl::TButtonGadget::Up);
  qv::testing::PumpUntilIdle();

  const RECT b = g->GetBounds();
  // The centre of the gadget in the bar's client coordinates, which is why the bar's handle goes
  // with it.
  const POINT in{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  qv::testing::MouseAt(MouseEvent::Move, bar->GetHandle(), in);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(g->GetInteractionFlags(), UxSizableButtonGadget::HotBit);
  qv::testing::MouseAt(MouseEvent::LeftDown, bar->GetHandle(), in);
  qv::testing::PumpUntilIdle();
  // An exact comparison: pressing replaces the hot bit instead of adding to it.
  EXPECT_EQ(g->GetInteractionFlags(), UxSizableButtonGadget::PressedBit);
  qv::testing::MouseAt(MouseEvent::LeftUp, bar->GetHandle(), in);
  qv::testing::PumpUntilIdle();
  // Only the pressed bit is tested, because the mouse is still over the gadget and the hot bit may
  // be set again.
  EXPECT_EQ(g->GetInteractionFlags() & UxSizableButtonGadget::PressedBit, 0u);
  EXPECT_EQ(frame.commands, (std::vector<uint>{900}));
  // With a null window the point is not relative to the bar. (900, 700) lies outside the frame,
  // which ends at (410, 210).
  qv::testing::MouseAt(MouseEvent::Move, nullptr, {900, 700});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(g->GetInteractionFlags() & UxSizableButtonGadget::HotBit, 0u) << "the mouse left";
  frame.Destroy();
  qv::testing::ResetWindowSystem();
}

TEST(Input, EnterOnTheProgressDialogCancels) {
  // The fake clock must exist before the progress object, whose dialog depends on elapsed time.
  qv::testing::FakeTime time;
  uitest::App().store.visible = true;
  ShowProgress p(10, u"Job", u"", false);
  time.Advance(400, false);
  p.Step();
  ASSERT_NE(p.GetDialog(), nullptr);
  // Injected keys go to the window with the focus, so the dialog needs it before Enter is sent.
  SetFocus(p.GetDialog()->GetHandle());
  qv::win::InjectKey(VK_RETURN, true);
  qv::win::InjectKey(VK_RETURN, false);
  time.Advance(300, false);
  // The test pumps no messages itself. Step has to process the waiting Enter and report the cancel
  // as S_FALSE.
  EXPECT_EQ(p.Step(), S_FALSE) << "Enter reached the dialog inside the progress call";
  qv::testing::ResetWindowSystem();
}

}  // namespace
