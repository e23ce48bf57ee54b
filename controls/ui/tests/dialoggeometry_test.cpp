// The dialog geometry helpers: a control's client rectangle, the inverted band after a move,
// a rectangle pulled onto its work area, and the last significant digit's power.
#include "controls/ui/dialoggeometry.h"

#include <cmath>
#include <limits>

#include "fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/win_testing.h"
#include "platform/win/paint.h"

namespace {

using ZELControls::LastSignificantDigitPower;

TEST(DialogGeometry, LastSignificantDigitPower) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    int power;
  } cases[] = {{12.5, -1},    {0.001234, -6}, {1000, 3},     {12340, 1},
               {-12.5, -1},   {1, 0},         {0.1, -1},     {12345678, 4},
               {99999, 5},    {0, 0},         {std::nan(""), 0}, {inf, 0}, {-inf, 0}};
  // 99999 at four digits is 1.000e5: one digit kept at 10^5.
  for (const Case &c : cases) EXPECT_EQ(LastSignificantDigitPower(c.v), c.power) << c.v;
}

class Geometry : public ::testing::Test {
 protected:
  void SetUp() override { uitest::UseMonitors({96, 96}); }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
};

TEST_F(Geometry, KeepRectOnWorkArea) {
  // The first monitor's work area is (0, 0)-(1000, 760).
  struct Case {
    RECT in, out;
  } cases[] = {
      {{100, 730, 300, 810}, {100, 680, 300, 760}},     // 50 below: up by 50, x kept
      {{-30, 10, 1070, 110}, {0, 10, 1100, 110}},        // wider: at the left edge
      {{100, -20, 200, 900}, {100, 0, 200, 920}},        // taller: at the top edge
      {{900, 100, 990, 200}, {900, 100, 990, 200}},      // inside: untouched
      {{1950, 10, 2100, 60}, {1850, 10, 2000, 60}},      // the second monitor's right edge
  };
  for (const Case &c : cases) {
    RECT r = c.in;
    ZELControls::KeepRectOnWorkArea(r);
    EXPECT_EQ(r.left, c.out.left) << c.in.left << "," << c.in.top;
    EXPECT_EQ(r.top, c.out.top) << c.in.left << "," << c.in.top;
    EXPECT_EQ(r.right, c.out.right) << c.in.left << "," << c.in.top;
    EXPECT_EQ(r.bottom, c.out.bottom) << c.in.left << "," << c.in.top;
  }
}

// A white popup with a child; the band is drawn over the popup's surface.
class Canvas : public owl::TWindow {
 public:
  Canvas() : owl::TWindow(nullptr, u"") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = 10;
    Attr.Y = 10;
    Attr.W = 120;
    Attr.H = 80;
  }
  bool EvEraseBkgnd(HDC dc) override {
    RECT r{};
    ::GetClientRect(GetHandle(), &r);
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    return true;
  }
};

TEST_F(Geometry, BandMovesByInvertingOnlyWhatDiffers) {
  Canvas canvas;
  ASSERT_TRUE(canvas.Create());
  auto *child = new owl::TWindow(&canvas, u"");
  child->Attr.Style = WS_CHILD | WS_VISIBLE;
  child->Attr.Id = 77;
  child->Attr.X = 15;
  child->Attr.Y = 25;
  child->Attr.W = 30;
  child->Attr.H = 20;
  child->Create();
  qv::testing::PumpUntilIdle();
  const RECT item = ZELControls::DialogControlRect(&canvas, 77).rect;
  EXPECT_EQ(item.left, 15);
  EXPECT_EQ(item.top, 25);
  EXPECT_EQ(item.right, 45);
  EXPECT_EQ(item.bottom, 45);
  EXPECT_EQ(ZELControls::DialogControlRect(&canvas, 78).rect.right, 0) << "no such item";

  ZELControls::InvertedBandRect band(&canvas);
  band.MoveTo(owl::TRect(50, 10, 20, 40));  // normalised
  EXPECT_TRUE(band.shown);
  EXPECT_EQ(band.rect, owl::TRect(20, 10, 50, 40));
  band.MoveTo(owl::TRect(25, 10, 55, 40));
  auto dark = [&](int x, int y) {
    return qv::testing::SurfacePixel(canvas.GetHandle(), POINT{x, y}) == RGB(0, 0, 0);
  };
  // Inverted now: 25..55 only; 20..25 restored, the shared 25..50 inverted once.
  for (int x : {21, 24, 56}) EXPECT_FALSE(dark(x, 20)) << x;
  for (int x : {25, 30, 49, 50, 54}) EXPECT_TRUE(dark(x, 20)) << x;
  band.MoveTo(owl::TRect(25, 10, 55, 40));
  EXPECT_TRUE(dark(30, 20)) << "the same rectangle again changes nothing";
}

}  // namespace
