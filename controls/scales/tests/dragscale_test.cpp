// The drag scale window: hit zones over the recorded ticks, drags by injected mouse with the
// modifier keys through the keyboard hook, snapping on release, the presets of a double-click,
// and a seeded run of random ranges, sizes and drags.
#include "controls/scales/dragscale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/win_testing.h"
#include "platform/win/input.h"

namespace {

using qv::win::MouseEvent;

// Records what the scale tells its owner.
struct Probe : TrevoDragScale {
  Probe(owl::TWindow *parent, int style, bool vertical, double maxMagnification = 1e35)
      : TrevoDragScale(parent, 7, 0, 0, style, 5, vertical, maxMagnification) {}
  void OnScaleChanged() override { events.push_back("changed"); }
  void OnUnitsTextChanged() override { events.push_back("units"); }
  void OnUserRescale(int code) override { events.push_back("rescale " + std::to_string(code)); }
  void OnDragStart(int z) override { events.push_back("start " + std::to_string(z)); }
  HRESULT GetDataRange(double *hi, double *lo, bool *converted, void *) override {
    if (!hasData) return S_FALSE;
    *hi = 4;
    *lo = -2;
    *converted = true;
    return S_OK;
  }
  int Count(const std::string &what) const {
    int n = 0;
    for (const std::string &e : events) n += e == what;
    return n;
  }
  std::vector<std::string> events;
  bool hasData = false;
};

class DragScaleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    delete scale;
    frame.Destroy();
    qv::win::InjectKey(VK_SHIFT, false);
    qv::testing::ResetWindowSystem();
  }
  // A frame with a scale of the given size as its child at (10, 10).
  Probe &Make(int style, bool vertical, int width, int height, double maxMagnification = 1e35) {
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr.X = 20;
    frame.Attr.Y = 20;
    frame.Attr.W = 700;
    frame.Attr.H = 700;
    EXPECT_TRUE(frame.Create());
    scale = new Probe(&frame, style, vertical, maxMagnification);
    scale->Attr.Style |= WS_VISIBLE;
    scale->Attr.X = 10;
    scale->Attr.Y = 10;
    scale->Attr.W = width;
    scale->Attr.H = height;
    EXPECT_TRUE(scale->Create());
    scale->SetRange(vertical ? 10 : -10, vertical ? -10 : 10);
    Paint();
    scale->events.clear();
    return *scale;
  }
  void Paint() {
    RedrawWindow(scale->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
  }
  void Mouse(MouseEvent e, int along, int across = 5) {
    POINT p = scale->vertical ? POINT{across, along} : POINT{along, across};
    qv::testing::MouseAt(e, scale->GetHandle(), p);
    qv::testing::PumpUntilIdle();
  }
  const std::vector<int> &Ticks() const {
    return scale->labelEveryTick ? scale->allTicks : scale->majorTicks;
  }
  owl::TWindow frame{static_cast<owl::TWindow *>(nullptr), u"Frame"};
  Probe *scale = nullptr;
};

TEST_F(DragScaleTest, GeometryFollowsTheWindowSize) {
  Probe &s = Make(0, true, 40, 400);
  EXPECT_EQ(s.clientRect.right, 40);
  EXPECT_EQ(s.clientRect.bottom, 400);
  EXPECT_EQ(s.titleBand, s.labelHeight + 2);
  EXPECT_EQ(s.dragBand, 40 - s.titleBand);
  EXPECT_EQ(s.scaleRect.right, s.dragBand);
  EXPECT_EQ(s.pixelLength, 400);
  EXPECT_FALSE(Ticks().empty()) << "painting records the ticks";
  EXPECT_EQ(std::u16string(s.GetClassName()), u"ZEL:DragScale");
}

TEST_F(DragScaleTest, FarSideBandAtTheRight) {
  Probe &s = Make(DragScale::kFarSideStyle, true, 40, 400);
  EXPECT_EQ(s.scaleRect.left, 40 - s.dragBand);
  EXPECT_EQ(s.scaleRect.right, 40);
  EXPECT_EQ(s.x, 40);
  RECT strip = s.TitleStrip();
  EXPECT_EQ(strip.left, 0);
  EXPECT_EQ(strip.right, s.scaleRect.left);
}

TEST_F(DragScaleTest, HitZones) {
  Probe &s = Make(0, true, 40, 400);
  const std::vector<int> &t = Ticks();
  ASSERT_GE(t.size(), 6u);
  // A pair of neighbouring ticks near each end, and one in the middle.
  const int n = int(t.size());
  const int lowR = t[n - 3], lowT = t[n - 2];  // near the top (small pixels)
  const int highR = t[1], highT = t[2];        // near the bottom
  struct Case {
    int style, mode, key, along, across, zone;
    const char *what;
  } cases[] = {
      {0, 0, 0, lowT + 1, 5, 1, "beside a tick near the first end"},
      {0, 0, 0, highR - 1, 5, 2, "beside a tick near the second end"},
      {0, 0, 0, (lowR + lowT) / 2, 5, 3, "between two ticks: shift"},
      {DragScale::kFixedEnds, 0, 0, (lowR + lowT) / 2, 5, 1, "between ticks, no shifting"},
      {DragScale::kFixedEnds, 0, 0, (highR + highT) / 2, 5, 2, "between ticks, no shifting"},
      {0, 0, 0, lowT + 1, s.dragBand + 1, 4, "beyond the drag band"},
      {0, 0, 0, t.front() + 1, 5, 4, "past the last tick"},
      {0, 0, VK_SHIFT, lowT + 1, 5, 3, "Shift shifts"},
      {0, 0, VK_CONTROL, highR - 1, 5, 1, "Ctrl: first end"},
      {0, 0, VK_MENU, lowT + 1, 5, 2, "Alt: second end"},
      {0, 2, 0, lowT + 1, 5, 2, "mode 2"},
      {DragScale::kFixedEnds, 1, VK_MENU, highR - 1, 5, 1, "fixed ends in mode 1"},
  };
  for (const Case &c : cases) {
    s.windowStyle = c.style;
    s.dragMode = c.mode;
    s.modifierKey = c.key;
    EXPECT_EQ(s.HitTest({c.across, c.along}), c.zone) << c.what << " at " << c.along;
  }
  s.windowStyle = 0;
  s.dragMode = 0;
  s.modifierKey = 0;
  int tick = -1;
  const int centre = t[n / 2];
  EXPECT_EQ(s.HitTest({5, centre}, &tick), 0) << "beside a tick in the middle";
  EXPECT_EQ(tick, centre);
}

TEST_F(DragScaleTest, ModifiersSwapBetweenOrientations) {
  Probe &s = Make(0, false, 400, 40);
  const std::vector<int> &t = Ticks();
  ASSERT_GE(t.size(), 4u);
  const int along = t[t.size() / 2];
  s.modifierKey = VK_CONTROL;
  EXPECT_EQ(s.HitTest({along, 5}), 2);
  s.modifierKey = VK_MENU;
  EXPECT_EQ(s.HitTest({along, 5}), 1);
  s.modifierKey = VK_SHIFT;
  EXPECT_EQ(s.HitTest({along, 5}), 3);
}

TEST_F(DragScaleTest, FirstEndDragStopsNearTheFixedEnd) {
  Probe &s = Make(0, true, 40, 400);
  const std::vector<int> &t = Ticks();
  const int start = t[t.size() - 2] + 1;
  ASSERT_EQ(s.HitTest({5, start}), 1);
  Mouse(MouseEvent::LeftDown, start);
  EXPECT_TRUE(s.dragging);
  Mouse(MouseEvent::Move, start + 40);
  EXPECT_EQ(s.bottom, -10) << "the second end stays";
  EXPECT_GT(s.top, 10) << "moving the first end towards the fixed end widens the range";
  Mouse(MouseEvent::Move, 380);
  const double limited = s.top;
  Mouse(MouseEvent::Move, 399);
  EXPECT_EQ(s.top, limited) << "within length / 8 + 1 of the fixed end nothing changes";
  Mouse(MouseEvent::LeftUp, 399);
  EXPECT_FALSE(s.dragging);
  ASSERT_GE(s.events.size(), 4u);
  EXPECT_EQ(s.events.front(), "start 1");
  EXPECT_EQ(s.events.back(), "rescale 1");
  EXPECT_GE(s.Count("changed"), 3) << "one change per move";
  // At the limit (length / 8 + 1) pixels hold what (length - start) held.
  EXPECT_NEAR(s.top, -10 + 20 * (400.0 - start) / (400 / 8 + 1), 1e-9);
}

TEST_F(DragScaleTest, DragsNeverPassTheMagnification) {
  // 1 pixel per data unit at most: a 400-pixel scale cannot show less than 400 units.
  Probe &s = Make(0, true, 40, 400, 1.0);
  s.SetRange(222, -222);
  Paint();
  const std::vector<int> &t = Ticks();
  const int start = t[t.size() - 2] + 1;
  ASSERT_EQ(s.HitTest({5, start}), 1);
  Mouse(MouseEvent::LeftDown, start);
  for (int pos = start; pos > -300; pos -= 25) {
    Mouse(MouseEvent::Move, pos);
    EXPECT_LE(std::fabs(s.pixelsPerDataUnit), 1.0 + 1e-12) << pos;
  }
  Mouse(MouseEvent::LeftUp, -300);
  EXPECT_NEAR(std::fabs(s.pixelsPerDataUnit), 1.0, 1e-9) << "held at the limit";
}

TEST_F(DragScaleTest, ShiftThroughTheHookMovesTheWholeRange) {
  Probe &s = Make(0, true, 40, 400);
  const std::vector<int> &t = Ticks();
  const int at = t[t.size() / 2];
  SetFocus(frame.GetHandle());
  Mouse(MouseEvent::Move, at);
  ASSERT_EQ(DragScale::UnderMouse(), &s);
  EXPECT_EQ(s.cursorShown, DragScale::kVerticalCursors) << "zone 0 beside a middle tick";
  qv::win::InjectKey(VK_SHIFT, true);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(s.modifierKey, VK_SHIFT);
  EXPECT_EQ(s.cursorShown, DragScale::kVerticalCursors + 3);
  Mouse(MouseEvent::LeftDown, at);
  Mouse(MouseEvent::Move, at + 40);
  EXPECT_NEAR(s.top - s.bottom, 20, 1e-9) << "span kept";
  EXPECT_NEAR(s.top, 12, 1e-9) << "40 of 400 pixels moves by 2 units";
  Mouse(MouseEvent::LeftUp, at + 40);
  qv::win::InjectKey(VK_SHIFT, false);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(s.modifierKey, 0);
  EXPECT_EQ(s.events.back(), "rescale 3");
}

TEST_F(DragScaleTest, ZoneCursors) {
  struct Case {
    int style;
    bool vertical;
    int first;
  } cases[] = {{0, true, 1300}, {DragScale::kFarSideStyle, true, 1308}, {0, false, 1316}};
  for (const Case &c : cases) {
    DragScale::Zone zones[] = {DragScale::kEitherEnd, DragScale::kFirstEnd, DragScale::kSecondEnd,
                               DragScale::kShift, DragScale::kZoom};
    Probe s(nullptr, c.style, c.vertical);
    for (int z : zones) EXPECT_EQ(s.ZoneCursor(z), c.first + (z == DragScale::kZoom ? 0 : z));
    EXPECT_EQ(s.ZoneCursor(DragScale::kNoZone), 0);
  }
}

TEST_F(DragScaleTest, ReleaseSnapsToTheGrid) {
  Probe &s = Make(0, true, 40, 400);
  s.snap = {1, 0};
  struct Case {
    double top, bottom, wantTop, wantBottom;
  } cases[] = {{10.3, -0.6, 10, -1}, {0.4, 0.2, 1, 0}};
  for (const Case &c : cases) {
    s.SetLimits(c.top, c.bottom);
    s.SetSize(40, 400);
    Paint();
    const std::vector<int> &t = Ticks();
    ASSERT_GE(t.size(), 3u);
    const int at = t[t.size() / 2];
    Mouse(MouseEvent::LeftDown, at);
    ASSERT_TRUE(s.dragging) << c.top;
    Mouse(MouseEvent::LeftUp, at);
    EXPECT_DOUBLE_EQ(s.top, c.wantTop);
    EXPECT_DOUBLE_EQ(s.bottom, c.wantBottom);
  }
}

TEST_F(DragScaleTest, DoubleClickCyclesTheOfferedPresets) {
  Probe &s = Make(0, true, 40, 400);
  s.hasData = true;
  struct Case {
    int style;
    std::vector<std::string> rescales;
  } cases[] = {
      {0, {"rescale 7", "rescale 6", "rescale 7"}},
      {DragScale::kAutoPreset, {"rescale 8", "rescale 7", "rescale 6"}},
      {DragScale::kNoPositivePreset | DragScale::kNoFullPreset | DragScale::kAutoPreset,
       {"rescale 8", "rescale 8", "rescale 8"}},
      {DragScale::kNoPositivePreset | DragScale::kNoFullPreset, {}},
  };
  for (Case &c : cases) {
    s.windowStyle = c.style;
    s.presetIndex = 0;
    s.events.clear();
    for (int i = 0; i < 3; ++i) s.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 200));
    std::vector<std::string> got;
    for (const std::string &e : s.events)
      if (e.rfind("rescale", 0) == 0) got.push_back(e);
    EXPECT_EQ(got, c.rescales) << c.style;
  }
  s.windowStyle = 0;
  s.presetIndex = 1;
  s.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 200));
  EXPECT_DOUBLE_EQ(s.top, 32000);
  EXPECT_DOUBLE_EQ(s.bottom, 0) << "positive half after auto";
}

TEST_F(DragScaleTest, UnitsCompareWithinTolerance) {
  Probe &s = Make(0, true, 40, 400);
  ScaleConversion c = s.conversion;
  c.multiplier = 1 + 1e-7;
  s.SetUnits(c);
  EXPECT_EQ(s.conversion.multiplier, 1) << "within the relative tolerance";
  c.unitText = u"mV";
  s.SetUnits(c);
  EXPECT_EQ(s.conversion.unitText, u"mV");
  EXPECT_EQ(s.Count("units"), 1);
  s.showCaption = true;
  s.caption = u"Amplitude";
  EXPECT_EQ(s.TitleText(false), u"Amplitude (mV)");
  s.SetRange(20000, -20000);
  EXPECT_EQ(s.TitleText(true), u"Amplitude (mV) x e3");
}

TEST_F(DragScaleTest, RandomRangesDragsAndSizes) {
  const double maxMagnification = 1e9;
  Probe &s = Make(0, true, 40, 400, maxMagnification);
  std::mt19937 rng(220);
  std::uniform_real_distribution<double> expo(-30, 24), unit(-1, 1);
  std::uniform_int_distribution<int> op(0, 4), pixel(-50, 450), size(0, 600);
  auto value = [&] { return unit(rng) * std::pow(10.0, expo(rng)); };
  for (int i = 0; i < 1500; ++i) {
    const int o = op(rng);
    if (o == 0) {
      s.SetRange(value(), value());
    } else if (o == 1) {
      SetWindowPos(s.GetHandle(), nullptr, 0, 0, 40, size(rng), SWP_NOMOVE | SWP_NOZORDER);
    } else if (o == 2) {
      s.modifierKey = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? VK_SHIFT : 0;
      s.Draw(nullptr, nullptr, true);
      s.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, pixel(rng)));
      for (int k = 0; k < 3; ++k) {
        s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, pixel(rng)));
        if (s.dragging && s.zone != DragScale::kShift && s.zone != DragScale::kEitherEnd) {
          ASSERT_LE(std::fabs(s.pixelsPerDataUnit), maxMagnification * (1 + 1e-9))
              << i << " zone " << s.zone;
        }
      }
      s.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, pixel(rng)));
    } else if (o == 3) {
      s.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 100));
    } else {
      s.Invert();
    }
    ASSERT_FALSE(std::isnan(s.top) || std::isnan(s.bottom) || std::isnan(s.pixelsPerDataUnit)) << i;
    ASSERT_FALSE(s.dragging && o != 2);
  }
}

}  // namespace
