// The flat button gadget: its frame looks by state, with or without a theme, and the hot mark
// after a release.
#include "controls/ui/flatbutton.h"

#include <functional>

#include "fixture.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/win_testing.h"
#include "utility/guards.h"

namespace {

using owl::TPoint;

// Puts one flat button on a visible bar on a single 96 DPI monitor, so that sizes in the tests are
// unscaled pixels.
class FlatButton : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    uitest::UseMonitors({96});
    bar = new owl::TGadgetWindow;
    bar->Attr.Style = WS_POPUP | WS_VISIBLE;
    bar->Attr.X = 10;
    bar->Attr.Y = 10;
    bar->Attr.W = 200;
    bar->Attr.H = 40;
    ASSERT_TRUE(bar->Create());
    button = new FlatButtonGadget(610, 36);
    bar->Insert(*button);
    bar->LayoutSession();
  }
  void TearDown() override {
    // The inserted button belongs to the bar and goes with it. The bar is deleted before the
    // window system under it is reset.
    delete bar;
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // Paints the border on a canvas of the gadget's size; answers the frame and the middle.
  std::pair<COLORREF, COLORREF> PaintedColours() {
    const owl::TRect b = button->GetBounds();
    // This green is not among the expected pen or fill colours, so a pixel that PaintBorder leaves
    // out cannot pass for a painted one.
    qv::testing::GdiCanvas canvas(b.Width(), b.Height(), RGB(0, 200, 0));
    owl::TDC dc(canvas.dc());
    button->PaintBorder(dc);
    EXPECT_EQ(canvas.At(b.Width() - 1, b.Height() - 1), canvas.At(0, 0)) << "covers the gadget";
    // The corner lies on the frame and gives the pen colour; the centre lies inside it and gives
    // the fill.
    return {canvas.At(0, 0), canvas.At(b.Width() / 2, b.Height() / 2)};
  }
  owl::TGadgetWindow *bar = nullptr;
  FlatButtonGadget *button = nullptr;
};

TEST_F(FlatButton, BuildsAnEnabledImageOnlyCommandButton) {
  EXPECT_TRUE(button->GetEnabled());
  EXPECT_EQ(button->GetStyle(), owl::TButtonTextGadget::sBitmap);
  EXPECT_EQ(button->GetButtonState(), owl::TButtonGadget::Up);
  ASSERT_NE(button->GetNormalImage(), nullptr);
  EXPECT_EQ(button->GetImageSize(), owl::TSize(20, 12)) << "the glyph's natural size";
}

TEST_F(FlatButton, FrameLooksFollowTheState) {
  const owl::TRect b = button->GetBounds();
  const TPoint inside(b.Width() / 2, b.Height() / 2);
  // The cases are steps of one sequence, not independent set-ups: each acts on the state the
  // previous one left. The release finds the button pressed by the step before it, and the
  // disabling finds it both Down and hot, which shows that the disabled look outranks the others.
  // Reordering them changes what is tested.
  struct Case {
    const char *name;
    std::function<void()> set;
    COLORREF pen, fill;
  } cases[] = {
      {"normal", [] {}, RGB(0, 63, 109), RGB(255, 255, 255)},
      {"hot", [&] { button->MouseEnter(0, inside); }, RGB(40, 106, 197), RGB(193, 210, 238)},
      {"pressed", [&] { button->LButtonDown(0, inside); }, RGB(61, 61, 111), RGB(152, 181, 226)},
      {"released inside is hot again", [&] { button->LButtonUp(0, inside); }, RGB(40, 106, 197),
       RGB(193, 210, 238)},
      {"down", [&] { button->SetButtonState(owl::TButtonGadget::Down); }, RGB(61, 61, 111),
       RGB(152, 181, 226)},
      {"disabled while down and hot", [&] { button->SetEnabled(false); }, RGB(172, 168, 153),
       RGB(255, 255, 255)},
      {"disabled under the mouse",
       [&] {
         // The button is still disabled from the previous step, so mouse input must not bring back
         // the hot or pressed look.
         button->MouseEnter(0, inside);
         button->LButtonDown(0, inside);
       },
       RGB(172, 168, 153), RGB(255, 255, 255)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    const auto [pen, fill] = PaintedColours();
    EXPECT_EQ(pen, c.pen);
    EXPECT_EQ(fill, c.fill);
  }
}

TEST_F(FlatButton, ReleaseOutsideLeavesItNormal) {
  const owl::TRect b = button->GetBounds();
  button->MouseEnter(0, TPoint(2, 2));
  button->LButtonDown(0, TPoint(2, 2));
  // The points lie just past the left, right and bottom edges. Width and height are exclusive
  // bounds, so x = b.Width() is already outside. Only the first release ends a press; the other
  // two arrive with the button up and must still leave both bits clear.
  for (const TPoint &outside : {TPoint(-1, 2), TPoint(b.Width(), 2), TPoint(2, b.Height())}) {
    button->LButtonUp(0, outside);
    EXPECT_EQ(button->GetInteractionFlags() &
                  (UxSizableButtonGadget::PressedBit | UxSizableButtonGadget::HotBit),
              0u);
  }
  EXPECT_EQ(button->CurrentLook(), FlatButtonGadget::LookNormal);
}

TEST_F(FlatButton, DrawsFlatEvenWithATheme) {
  uitest::RecordingTheme theme;
  // The fixture's own button was inserted before the recorder was installed, so a second one is
  // needed to get a theme handle from it.
  auto *themed = new FlatButtonGadget(611, 36);
  bar->Insert(*themed);
  bar->LayoutSession();
  // Without an open theme the empty log below would prove nothing.
  ASSERT_NE(themed->GetTheme(), nullptr);
  // Drops the entries logged while the theme was opened, leaving only what PaintBorder might add.
  uitest::RecordingTheme::Calls().clear();
  const owl::TRect b = themed->GetBounds();
  qv::testing::GdiCanvas canvas(b.Width(), b.Height(), RGB(0, 200, 0));
  owl::TDC dc(canvas.dc());
  themed->PaintBorder(dc);
  EXPECT_TRUE(uitest::RecordingTheme::Calls().empty()) << "no theme part drawn";
  // The same frame colour as the normal look without a theme.
  EXPECT_EQ(canvas.At(0, 0), RGB(0, 63, 109));
  EXPECT_EQ(themed->GetGadgetClassName(), std::u16string(u"FlatButtonGadget"));
}

}  // namespace
