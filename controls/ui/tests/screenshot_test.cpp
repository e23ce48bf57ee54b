// Bars, gadgets and the progress dialog rendered offscreen and compared with reference
// images. QV_UPDATE_REFERENCES=1 writes the references instead (check them by eye).
#include "controls/ui/flashbitmap.h"
#include "controls/ui/gdiplusbitmaps.h"
#include "controls/ui/progress.h"
#include "controls/ui/ribbon.h"
#include "controls/ui/statusgadgets.h"
#include "controls/ui/toolbargadgets.h"
#include "fixture.h"
#include "platform/testing/win_testing.h"
#include "utility/guards.h"

namespace {

using owl::TButtonGadget;
using owl::TButtonTextGadget;
using owl::TSize;

// Each window made through Make() is kept in windows and destroyed and deleted in TearDown, so a
// test may stop at a failed assertion without cleaning up.
class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    // Two monitors, at 96 and 144 dpi; the x given to Make() decides which one a window opens on.
    uitest::UseMonitors({96, 144});
  }
  void TearDown() override {
    for (owl::TWindow *w : windows) {
      w->Destroy();
      delete w;
    }
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // Takes over w, which must come from new and must not be deleted by the test. It returns the
  // window under its own type, so callers can go on using the derived class.
  template <class W>
  W &Make(W *w, int x, int width, int height) {
    w->Attr.Style = WS_POPUP | WS_VISIBLE;
    w->Attr.X = x;
    w->Attr.Y = 20;
    w->Attr.W = width;
    w->Attr.H = height;
    EXPECT_TRUE(w->Create());
    windows.push_back(w);
    return *w;
  }
  // Invalidates the window with its children and paints at once, then empties the queue, so that
  // nothing is left unpainted when the surface is compared with the reference called name.
  void Shot(owl::TWindow &w, const std::string &name) {
    RedrawWindow(w.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    uitest::CompareSurface(w.GetHandle(), name);
  }
  std::vector<owl::TWindow *> windows;
};

// Normal, hot, pressed, down, indeterminate and disabled, each with text below its image.
void FaceStates(owl::TGadgetWindow &bar) {
  for (int i = 0; i < 6; ++i) {
    auto *g = new UxCustomButtonGadget(500 + i, 35, TButtonTextGadget::sBitmapText,
                                       TButtonGadget::NonExclusive, true, TButtonGadget::Up, 0,
                                       TSize(22, 14));
    g->SetText(u"Face", false);
    g->SetShrinkWrap(true, true);
    bar.Insert(*g);
  }
  // Layout comes before the states, so the gadgets have their places when the mouse handlers are
  // called.
  bar.LayoutSession();
  // The unchecked cast holds because the bar contains nothing but the buttons inserted above, and
  // the index follows the order of insertion.
  auto gadget = [&](int i) { return static_cast<UxCustomButtonGadget *>(bar[i]); };
  // The handlers are called directly instead of moving a real cursor, so several gadgets can be
  // hot or pressed at once. Gadget 0 is left alone as the normal face.
  gadget(1)->MouseEnter(0, owl::TPoint(1, 1));
  gadget(2)->LButtonDown(0, owl::TPoint(1, 1));
  gadget(3)->SetButtonState(TButtonGadget::Down);
  gadget(4)->SetButtonState(TButtonGadget::Indeterminate);
  gadget(5)->SetEnabled(false);
}

TEST_F(Screens, FaceStatesAtTwoDpis) {
  FaceStates(Make(new owl::TGadgetWindow, 20, 360, 60));
  Shot(*windows.back(), "faces-96");
  // At x 1020 the bar lies on the 144 dpi monitor. It is larger than the first one because
  // contents scaled by 1.5 need more room.
  FaceStates(Make(new owl::TGadgetWindow, 1020, 520, 80));
  Shot(*windows.back(), "faces-144");
}

TEST_F(Screens, StatusBarWithItsGadgets) {
  auto &bar = Make(new owl::TStatusBar, 20, 400, 28);
  auto *animated = new AnimatedBmpTextGadget(900, 38, 9);
  animated->Animating = true;
  bar.Insert(*animated);
  bar.Insert(*new UxStatusBarSeparator(TSize(4, 22)));
  auto *progress = new ProgressGadget(bar);
  bar.Insert(*progress);
  bar.Insert(*new UxSizeGripGadget);
  bar.LayoutSession();
  progress->SetValue(60);
  // Stepping by hand moves the animation on two frames without waiting for a timer.
  animated->NextFrame();
  animated->NextFrame();
  Shot(bar, "statusbar");
}

struct Flash : ZELControls::FlashingBitmapControl {
  // Takes the arguments in the order in which CustomGadget is given them below: parent, id,
  // resource.
  Flash(owl::TWindow *parent, int id, int res) : FlashingBitmapControl(parent, id, res) {}
  // Does nothing, so a call from the base class causes no repaint; Shot() does the painting.
  void Refresh() override {}
};

TEST_F(Screens, FadeFramesZeroAndEighteen) {
  auto &bar = Make(new owl::TGadgetWindow, 20, 100, 30);
  auto *g = new ZELControls::CustomGadget<Flash>(&bar, 32765, 40);
  bar.Insert(*g);
  bar.LayoutSession();
  g->GetControl().SetFrameIndex(0);
  Shot(bar, "fade-0");
  // The same gadget goes on to the second frame, so the second image also depends on the first
  // being painted over.
  g->GetControl().SetFrameIndex(18);
  Shot(bar, "fade-18");
}

TEST_F(Screens, SplitAndMenuGadgets) {
  auto &bar = Make(new ZELControls::UxGadgetWindow, 20, 260, 40);
  // One menu serves all three gadgets. It belongs to no window, so the test has to destroy it.
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"Recent");
  // Renders a new bitmap for each gadget. Detach() hands it out of the local svg object, so it is
  // still there after the lambda returns.
  auto image = [] {
    TGdiPlusBitmapSVGResource svg;
    svg.Load(35, TSize(22, 14), u"SVG", GetModuleHandleW(nullptr));
    return svg.Detach();
  };
  auto *split = new ZEL::SplitGadget(menu, &bar, 301, u"Open", image(), TSize(22, 14));
  auto *disabled = new ZEL::SplitGadget(menu, &bar, 302, u"Save", image(), TSize(22, 14));
  // Has no text of its own and takes that of the menu's first item, "Recent".
  auto *m = new ZEL::UxMenuGadget(menu, &bar, 303, nullptr, image(), TSize(22, 14));
  bar.Insert(*split);
  bar.Insert(*disabled);
  bar.Insert(*m);
  bar.LayoutSession();
  disabled->SetEnabled(false);
  // The menu goes before the shot, so painting has to manage without it.
  DestroyMenu(menu);
  Shot(bar, "split-menu");
}

TEST_F(Screens, RibbonGroup) {
  auto *group = new ZELRibbonToolbar::ToolbarRibbonGroup(nullptr, u"Navigate", u"nav");
  for (int i = 0; i < 3; ++i) {
    TGdiPlusBitmapSVGResource svg;
    svg.Load(35, TSize(22, 14), u"SVG", GetModuleHandleW(nullptr));
    auto *g = new UxCustomButtonGadget(310 + i, svg.Detach(), 1, TButtonTextGadget::sBitmap,
                                       TButtonGadget::Command, true, 0, TSize(22, 14));
    g->SetShrinkWrap(true, true);
    // Here the buttons are inserted before Make() creates the window, so creation has to cope with
    // gadgets that are already present.
    group->Insert(*g);
  }
  Make(group, 20, 120, 50);
  Shot(*group, "ribbon-group");
}

TEST_F(Screens, ProgressDialogDeterminateAndMarquee) {
  // The clock moves only by Advance(), so whether the dialog has appeared does not depend on the
  // speed of the machine.
  qv::testing::FakeTime time;
  uitest::App().store.visible = true;
  {
    // Ten steps are announced and three are taken, the last one 700 ms after the start, by which
    // time the dialog must exist.
    ShowProgress p(10, u"Loading", u"Reading the recording", false);
    time.Advance(400, false);
    p.Step();
    p.Step();
    time.Advance(300, false);
    p.Step();
    // Has to be an assertion that stops the test, because the next line dereferences the pointer.
    ASSERT_NE(p.GetDialog(), nullptr);
    Shot(*p.GetDialog(), "progress-determinate");
  }
  {
    // A count of -1 means the number of steps is unknown, which gives the marquee. The block above
    // has ended, so the first dialog's object is gone before this one starts.
    ShowProgress p(-1, u"Searching", u"Looking for events", true);
    time.Advance(700, false);
    p.Step();
    ASSERT_NE(p.GetDialog(), nullptr);
    Shot(*p.GetDialog(), "progress-marquee");
  }
}

}  // namespace
