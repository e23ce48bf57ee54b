// Status-bar gadgets: animation strips and their frames, the timer registration, the
// separator's border and the progress gadget's repaint rule.
#include "controls/ui/statusgadgets.h"

#include <map>

#include "fixture.h"
#include "platform/testing/win_testing.h"
#include "utility/guards.h"

namespace {

using owl::TSize;

// A gadget window that offers the gadgets' timer.
class TimerBar : public owl::TGadgetWindow, public IGadgetWinTimer {
 public:
  // Slots count up from 0 and are not reused, so a gadget can use -1 for no slot, and an old slot
  // number cannot hit a newer callback.
  int AddTimerCallback(std::function<void()> callback) override {
    callbacks[next] = std::move(callback);
    return next++;
  }
  void RemoveTimerCallback(int slot) override { callbacks.erase(slot); }
  // Runs the callbacks in slot order. None of them may remove its own slot, because erasing the
  // current entry would break the loop.
  void Tick() {
    for (auto &[slot, cb] : callbacks) cb();
  }
  std::map<int, std::function<void()>> callbacks;
  int next = 0;
};

class Status : public ::testing::Test {
 protected:
  void SetUp() override { GdiplusStarter::Instance(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

TEST_F(Status, StripFramesAndCount) {
  // 38 is 90 x 10 with frame i filled with green i x 25.
  const struct {
    // Count 0 takes square frames: 90 / 10 = 9. Count 3 gives 90 / 3 = 30 pixels each. A negative
    // count, or one above the 90 pixels of width, leaves no frames, though the height is still
    // known.
    int count, frames, width;
  } cases[] = {{0, 9, 10}, {3, 3, 30}, {1, 1, 90}, {-2, 0, 0}, {200, 0, 0}};
  for (const auto &c : cases) {
    AnimationStrip s(38, c.count);
    EXPECT_EQ(s.FrameCount, c.frames) << c.count;
    EXPECT_EQ(s.FrameWidth, c.width) << c.count;
    EXPECT_EQ(s.FrameHeight, 10);
  }
  AnimationStrip s(38, 0);
  s.CurrentFrame = 4;
  // Frames count from 1. Both 0 and 10, which is past the ninth, fall back to the current frame.
  // Frame 4 has index 3, hence green 3 x 25 = 75.
  for (int asked : {0, 4, 10}) {
    // The caller owns the returned bitmap.
    std::unique_ptr<Gdiplus::Bitmap> f(s.GetFrame(asked));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetWidth(), 10u);
    Gdiplus::Color c;
    f->GetPixel(5, 5, &c);
    EXPECT_EQ(c.GetG(), 75) << "frame 4 for " << asked;
  }
  std::unique_ptr<Gdiplus::Bitmap> second(s.GetFrame(2));
  Gdiplus::Color c;
  // The corner pixel shows that the copy starts exactly at the frame's left edge, column 10 of the
  // strip, and takes nothing from frame 1.
  second->GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetG(), 25);
  EXPECT_EQ(second->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
  AnimationStrip missing(99, 0);
  EXPECT_EQ(missing.GetFrame(1), nullptr);
}

TEST_F(Status, SquareFramesOfAPlainImage) {
  // 48 is a multiple of 16, so the frames are square; 20 is not, so the image is one frame. A
  // height of 0 must come back unchanged rather than be divided by.
  EXPECT_EQ(AnimatedBmpTextGadget::GetStripFrameSize(TSize(48, 16)), TSize(16, 16));
  EXPECT_EQ(AnimatedBmpTextGadget::GetStripFrameSize(TSize(20, 16)), TSize(20, 16));
  EXPECT_EQ(AnimatedBmpTextGadget::GetStripFrameSize(TSize(20, 0)), TSize(20, 0));
}

TEST_F(Status, AnimationStepsOnTheWindowTimerAndWraps) {
  TimerBar bar;
  bar.Attr.Style = WS_POPUP | WS_VISIBLE;
  bar.Attr.W = 300;
  bar.Attr.H = 30;
  ASSERT_TRUE(bar.Create());
  // With one frame the image is the whole 90 x 10 strip; SetAnimation then cuts it into nine and
  // returns 0 for success.
  auto *g = new AnimatedBmpTextGadget(900, 38, 1);
  EXPECT_EQ(g->GetImageSize(), TSize(90, 10));
  EXPECT_EQ(g->SetAnimation(38, 9), 0);
  g->Animating = true;
  bar.Insert(*g);
  bar.LayoutSession();
  // The slot shows that the gadget found the bar's timer and registered with it.
  EXPECT_NE(g->GetTimerSlot(), -1);
  EXPECT_EQ(g->GetImageSize(), TSize(10, 10));
  // The animation starts at frame 1, so eight ticks lead to frame 9, the last.
  for (int i = 0; i < 8; ++i) bar.Tick();
  EXPECT_EQ(g->GetStrip()->CurrentFrame, 9);
  bar.Tick();
  EXPECT_EQ(g->GetStrip()->CurrentFrame, 1) << "after the last frame the first";
  g->Animating = false;
  // The callback stays registered while the animation is off; a tick then leaves the frame as it
  // is.
  bar.Tick();
  EXPECT_EQ(g->GetStrip()->CurrentFrame, 1);
  // A resource without frames leaves the old image and clears animating.
  g->Animating = true;
  Gdiplus::Bitmap *old = g->GetNormalImage();
  EXPECT_EQ(g->SetAnimation(99, 3), 1);
  EXPECT_FALSE(g->Animating);
  EXPECT_EQ(g->GetNormalImage(), old);
  // Remove gives the gadget back to the test, hence the delete below. It also takes the callback
  // off the timer, which would otherwise still call a deleted gadget.
  bar.Remove(*g);
  EXPECT_TRUE(bar.callbacks.empty());
  EXPECT_EQ(g->GetTimerSlot(), -1);
  delete g;
  bar.Destroy();
}

TEST_F(Status, SeparatorKeepsNoBorderAndProgressRepaints) {
  owl::TStatusBar bar;
  bar.Attr.Style = WS_POPUP | WS_VISIBLE;
  bar.Attr.W = 400;
  bar.Attr.H = 30;
  ASSERT_TRUE(bar.Create());
  auto *sep = new UxStatusBarSeparator(TSize(4, 22));
  bar.Insert(*sep);
  // Checked after Insert, so a border set by the bar on insertion would show.
  EXPECT_EQ(sep->GetBorderStyle(), owl::TGadget::None);
  EXPECT_FALSE(sep->GetEnabled());
  EXPECT_EQ(sep->GetBounds().Width(), 4);

  auto *progress = new ProgressGadget(bar);
  bar.Insert(*progress);
  bar.LayoutSession();
  // Clears the paints left over from creation and layout, or the update-region checks below would
  // see those instead of the effect of SetValue.
  qv::testing::PumpUntilIdle();
  HWND gauge = progress->GetBar().GetHandle();
  ASSERT_NE(gauge, nullptr);
  EXPECT_TRUE(progress->Parameters(0).Fourth);
  EXPECT_EQ(progress->Parameters(0).Maximum, 100);
  progress->SetValue(0);  // the same value: a new record counts as changed
  // FALSE asks for no erasing, and the call does not validate the region, so the paint stays
  // pending for the pump.
  EXPECT_TRUE(GetUpdateRect(gauge, nullptr, FALSE));
  qv::testing::PumpUntilIdle();
  progress->Hold = true;
  progress->SetValue(40);
  EXPECT_FALSE(GetUpdateRect(gauge, nullptr, FALSE)) << "held";
  // Holding stops the repaint, not the storing of the value.
  EXPECT_EQ(progress->Parameters(0).Value, 40);
  progress->Hold = false;
  // The record already holds 40 from the held call, yet the gauge has not shown it, so the same
  // value must still cause a repaint.
  progress->SetValue(40);
  EXPECT_TRUE(GetUpdateRect(gauge, nullptr, FALSE));
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(progress->GetBar().GetValue(), 40) << "painted from the record";
  EXPECT_EQ(progress->Parameters(3).Maximum, 100) << "made on access";
  bar.Destroy();
}

}  // namespace
