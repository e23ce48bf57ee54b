// Toolbar gadgets: the rendered image size for the monitor's DPI, rendering only when that
// size changes, the stored bitmap without vector artwork, and the down image.
#include "vekexe/svggadgets.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "bars_fixture.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "utility/guards.h"

namespace {

using barstest::FakeCommand;
using VEKToolBar::ButtonGadget;
using VEKToolBar::ButtonInfo;

// The design size is scaled by DPI / 96 and rounded, then two pixels are taken off, with one pixel
// as the least result. For 15 at 144 DPI, 22.5 rounds to 23 and gives 21; for 2 at 96 DPI, the 0
// that is left becomes 1.
TEST(SvgTargetSize, RoundsScalesAndKeepsOnePixel) {
  struct Case {
    int design, dpi, want;
  } cases[] = {{16, 96, 14}, {16, 144, 22}, {2, 96, 1},    {1, 96, 1},
               {0, 96, 1},   {24, 120, 28}, {15, 144, 21}, {32, 192, 62}};
  for (const Case &c : cases) {
    const owl::TSize s = VEKToolBar::SvgTargetSize(owl::TSize(c.design, c.design), c.dpi, c.dpi);
    EXPECT_EQ(s.cx, c.want) << c.design << " at " << c.dpi;
    EXPECT_EQ(s.cy, c.want) << c.design << " at " << c.dpi;
  }
  // Width and height are scaled by their own DPI: 16 - 2 = 14 across and 24 - 2 = 22 down.
  EXPECT_EQ(VEKToolBar::SvgTargetSize(owl::TSize(16, 16), 96, 144), owl::TSize(14, 22));
}

// Puts one gadget into a popup window and reads back, from the FakeCommand behind it, which images
// it asked for and at what size. Fields of the command such as vector and imageSide must be set
// before Insert, since the first rendering happens while the window is created.
class SvgGadgetTest : public barstest::BarsTest {
 protected:
  template <class G>
  G &Insert(G *gadget) {
    window = new owl::TGadgetWindow(nullptr);
    window->Attr.Style = WS_POPUP | WS_VISIBLE;
    window->Attr.X = window->Attr.Y = 10;
    window->Attr.W = 300;
    window->Attr.H = 60;
    // The gadget goes in before Create, so creation itself lays it out and renders it.
    window->Insert(*gadget);
    top = window;
    EXPECT_TRUE(window->Create());
    return *gadget;
  }
  static ButtonInfo Info(FakeCommand &c) {
    ButtonInfo info;
    info.command = &c;
    info.flags = static_cast<int>(c.v.flags);
    return info;
  }
  FakeCommand &Command(DWORD flags) { return commands.emplace_back(ZEL::String(u"G_1"), flags); }
  std::deque<FakeCommand> commands;  // outlive the gadgets that hold them
  owl::TGadgetWindow *window = nullptr;
};

TEST_F(SvgGadgetTest, RendersOnceForEachDpi) {
  FakeCommand &command = Command(0x08);
  // The counter is shared by all instances in the process, so only the difference is compared.
  const int before = VEKToolBar::SvgToolbarInstanceCounter::Count();
  ButtonGadget &g = Insert(new ButtonGadget(Info(command)));
  EXPECT_EQ(VEKToolBar::SvgToolbarInstanceCounter::Count(), before + 1);
  ASSERT_EQ(command.renders.size(), 1u) << "rendered when created";
  EXPECT_EQ(command.renders[0].width, 14);
  EXPECT_EQ(command.renders[0].height, 14);
  EXPECT_EQ(g.designSize, owl::TSize(16, 16));
  ASSERT_NE(g.GetNormalImage(), nullptr);
  EXPECT_EQ(g.GetNormalImage()->GetWidth(), 14u);
  // Layout works with 16 while the bitmap is 14 wide, so the two sizes must not be taken for one
  // another.
  EXPECT_EQ(g.GetImageSize(), owl::TSize(16, 16)) << "the nominal size stays the design size";

  window->Invalidate();
  UpdateWindow(window->GetHandle());
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(command.renders.size(), 1u) << "no rendering at an unchanged DPI";
  EXPECT_FALSE(g.UpdateSvgImages());

  barstest::SetMonitorDpi(144);
  window->Invalidate();
  // The DPI change by itself renders nothing; the paint notices that the target size went from 14
  // to 16 * 1.5 - 2 = 22.
  UpdateWindow(window->GetHandle());
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(command.renders.size(), 2u) << "the next paint renders at the new DPI";
  EXPECT_EQ(command.renders[1].width, 22);
  EXPECT_EQ(g.renderedSize, owl::TSize(22, 22));
  EXPECT_EQ(g.GetNormalImage()->GetWidth(), 22u);
  // The ButtonInfo passed to the constructor is gone by now, so rendering twice has left no extra
  // reference behind.
  EXPECT_EQ(command.RefCount(), 1u) << "the gadget holds the command once";
}

TEST_F(SvgGadgetTest, WithoutArtworkTheStoredBitmapIsShown) {
  FakeCommand &command = Command(0x08);
  command.vector = false;
  ButtonGadget &g = Insert(new ButtonGadget(Info(command)));
  ASSERT_NE(g.GetNormalImage(), nullptr);
  EXPECT_EQ(g.GetNormalImage()->GetWidth(), 16u) << "a copy at the stored size";
  EXPECT_EQ(g.GetNormalImage()->Pixels()[0], 0xFF00FF00u);
  ASSERT_NE(g.savedImage, nullptr);
  // The shown image gets replaced on updates, so it must be a separate object from the one kept as
  // the source.
  EXPECT_NE(g.savedImage, g.GetNormalImage()) << "a fresh copy, not the saved one";
  barstest::SetMonitorDpi(144);
  // The target size changed, so the update reports true, yet the stored bitmap is copied again
  // without scaling and stays 16 wide.
  EXPECT_TRUE(g.UpdateSvgImages());
  EXPECT_EQ(g.GetNormalImage()->GetWidth(), 16u);
}

TEST_F(SvgGadgetTest, TinyDesignsRenderAtOnePixel) {
  FakeCommand &command = Command(0x08);
  command.imageSide = 2;
  Insert(new ButtonGadget(Info(command)));
  ASSERT_EQ(command.renders.size(), 1u);
  // A side of 2 less the two pixels would be 0, an empty bitmap, so 1 is asked for instead.
  EXPECT_EQ(command.renders[0].width, 1);
  EXPECT_EQ(command.renders[0].height, 1);
}

TEST_F(SvgGadgetTest, ToggleWithDownImage) {
  FakeCommand &command = Command(0x08 | 0x100 | 0x400);
  ButtonGadget &g = Insert(new ButtonGadget(Info(command)));
  EXPECT_EQ(g.GetButtonType(), owl::TButtonGadget::NonExclusive);
  EXPECT_TRUE(g.hasDownImage);
  // The normal image is rendered first and the down image second, both at the same target size.
  ASSERT_EQ(command.renders.size(), 2u);
  EXPECT_EQ(command.renders[1].kind, kCommandSecondImage);
  EXPECT_EQ(command.renders[1].width, 14);
  ASSERT_NE(g.savedDownImage, nullptr) << "the stored down image was taken first";
  EXPECT_EQ(g.savedDownImage->Pixels()[0], 0xFF0000FFu);
}

TEST_F(SvgGadgetTest, TextModeAndDropDowns) {
  FakeCommand &text = Command(0x08 | 0x80);
  ButtonInfo info = Info(text);
  info.text = ZEL::String(u"Run");
  auto *b = new ButtonGadget(info);
  EXPECT_EQ(b->GetStyle(), owl::TButtonTextGadget::sBitmapText);
  EXPECT_EQ(b->GetLayoutStyle(), owl::TButtonTextGadget::lTextRight);
  EXPECT_EQ(std::u16string(b->GetText()), u"Run");
  // This gadget was not inserted into a window, which would have taken ownership, so the test
  // deletes it.
  delete b;

  FakeCommand &menu = Command(0x08 | 0x20000);
  // Creates the window that the next two gadgets need in their constructors.
  Insert(new ButtonGadget(Info(text)));
  auto *m = new VEKToolBar::MenuGadget(Info(menu), window);
  EXPECT_TRUE(m->ButtonMode) << "right-click mode";
  EXPECT_FALSE(m->GetEnabled());
  EXPECT_STREQ(m->GetTypeName(), "UxMenuGadget");
  EXPECT_FALSE(m->IsMenuOpen());
  window->Insert(*m);
  // The window already exists, so this layout, not creation, brings the new gadget's one
  // rendering.
  window->LayoutSession();
  EXPECT_EQ(menu.renders.size(), 1u);

  FakeCommand &split = Command(0x08 | 0x80000);
  auto *s = new VEKToolBar::TBSplitGadget(Info(split), window);
  window->Insert(*s);
  window->LayoutSession();
  owl::TSize natural;
  // Shrink wrapping in both directions makes GetDesiredSize measure the contents, the base to
  // which the 12 pixels of the arrow are added.
  s->SetShrinkWrap(true, true);
  s->GetDesiredSize(natural);
  EXPECT_EQ(s->GetBounds().Width(), natural.cx + 12) << "room for the arrow";
}

}  // namespace
