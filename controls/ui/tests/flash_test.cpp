// The flashing bitmap: its fade, the 36-frame cycle and the timer.
#include "controls/ui/flashbitmap.h"

#include "fixture.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/win_testing.h"

namespace {

using ZELControls::FadePercentTable;
using ZELControls::FlashingBitmapControl;

TEST(FlashingBitmap, FadeTableAndChannelFade) {
  EXPECT_EQ(FadePercentTable[0], 0);
  EXPECT_EQ(FadePercentTable[18], 90);
  // The table mirrors around entry 18: 1 pairs with 35 and 17 with 19. Entry 0 has no partner and
  // is checked separately.
  for (int i = 1; i <= 17; ++i) EXPECT_EQ(FadePercentTable[i], FadePercentTable[36 - i]) << i;
  const struct {
    int c, ref, f, out;
  } cases[] = {
      {0, 255, 90, 229}, {77, 77, 90, 77}, {255, 0, 90, 25}, {10, 20, 0, 10}, {200, 100, 5, 195}};
  // Fade moves a channel toward its reference by a percentage and drops the fraction: 0 toward 255
  // at 90 % is 229.5, giving 229, and 255 toward 0 is 25.5, giving 25.
  for (const auto &c : cases) EXPECT_EQ(FlashingBitmapControl::Fade(c.c, c.ref, c.f), c.out);
}

struct Flasher : FlashingBitmapControl {
  Flasher(owl::TWindow *parent = nullptr, int id = 32765, int resId = 40)
      : FlashingBitmapControl(parent, id, resId) {}
  // Counts the request without passing it to the base class.
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};

TEST(FlashingBitmap, ThirtySixFramesCycleOverTheBackground) {
  Flasher f;
  EXPECT_EQ(f.GetCelSize(), owl::TSize(8, 4));
  qv::testing::GdiCanvas canvas(8, 4, RGB(255, 255, 255));
  owl::TDC dc(canvas.dc());
  owl::TRect at(0, 0, 8, 4);
  f.PaintFrame(dc, at);
  EXPECT_EQ(f.CelCount(), 1) << "not flashing: nothing built or drawn";
  f.SetFrameIndex(0);
  std::vector<COLORREF> black;  // the black pixel at (1, 1) in each frame
  // One paint more than the cycle has frames: paint 0 shows frame 0, paint 36 shows frame 0 again
  // and leaves the index at 1.
  for (int i = 0; i < 37; ++i) {
    f.PaintFrame(dc, at);
    black.push_back(canvas.At(1, 1));
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 255)) << "transparent corner shows the background";
  }
  // The first flashing paint adds the 36 faded cels to the one that was there before.
  EXPECT_EQ(f.CelCount(), 37);
  EXPECT_EQ(black[0], RGB(0, 0, 0));
  EXPECT_EQ(black[18], RGB(229, 229, 229)) << "90 % toward the white reference";
  // A 5 % step toward 255 is 12.75, cut to 12.
  EXPECT_EQ(black[1], RGB(12, 12, 12));
  EXPECT_EQ(black[17], black[19]);
  EXPECT_EQ(black[36], black[0]) << "back to the first frame";
  EXPECT_EQ(f.GetFrameIndex(), 1);
}

// Counts the paints and still calls the base, because painting is what keeps the timer going or
// stops it.
struct CountingGadget : ZELControls::CustomGadget<Flasher> {
  using CustomGadget::CustomGadget;
  void Paint(owl::TDC &dc) override {
    ++paints;
    CustomGadget::Paint(dc);
  }
  int paints = 0;
};

TEST(FlashingBitmap, GadgetTimerRunsWhileFlashingAndStopsAtMinusOne) {
  qv::testing::FakeTime time;
  owl::TGadgetWindow bar;
  bar.Attr.Style = WS_POPUP | WS_VISIBLE;
  bar.Attr.W = 200;
  bar.Attr.H = 30;
  ASSERT_TRUE(bar.Create());
  auto *g = new CountingGadget(&bar, 32765, 40);
  bar.Insert(*g);
  bar.LayoutSession();
  Flasher &f = g->GetControl();
  ASSERT_NE(f.GetHandle(), nullptr);
  owl::TSize desired;
  g->GetDesiredSize(desired);
  owl::TSize border;
  g->owl::TGadget::GetDesiredSize(border);
  EXPECT_EQ(desired.cx, border.cx + 8);
  f.SetFrameIndex(0);
  g->Invalidate(false);
  qv::testing::PumpUntilIdle();
  // Read after the pending paint has been drained, so the comparison below counts only what the
  // two ticks cause.
  int before = g->paints;
  time.Advance(30);
  time.Advance(30);
  EXPECT_GE(g->paints, before + 2) << "each tick repaints the gadget";
  f.SetFrameIndex(-1);
  // Setting -1 is not enough by itself: a paint has to see that index, so one is forced and
  // completed before the count is taken.
  g->Invalidate(false);
  qv::testing::PumpUntilIdle();
  int stopped = g->paints;
  for (int i = 0; i < 5; ++i) time.Advance(30);
  EXPECT_EQ(g->paints, stopped) << "a paint at -1 stops the ticks";
  bar.Destroy();
  qv::testing::ResetWindowSystem();
}

}  // namespace
