// Drag scales rendered offscreen and compared with reference images: both orientations and
// sides, rotated titles with the exponent, the colour key, a transparent scale over a
// gradient parent, and a disabled one. QV_UPDATE_REFERENCES=1 writes the references instead
// (check them by eye).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/scales/dragscale.h"
#include "platform/testing/win_testing.h"

namespace {

// A parent whose background is a horizontal gradient, also drawn for WM_PRINTCLIENT.
class GradientParent : public owl::TWindow {
 public:
  // Built with no owner window; the Attr fields set before Create decide its style, place and
  // size.
  GradientParent() : owl::TWindow(static_cast<owl::TWindow *>(nullptr), u"Scales") {}
  // Both messages carry the device context in p1, so one cast serves them. Returning 1 reports the
  // background as done, which keeps the default erase from painting over the gradient.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    if (msg == WM_ERASEBKGND || msg == WM_PRINTCLIENT) {
      Gradient(reinterpret_cast<HDC>(p1));
      return 1;
    }
    return owl::TWindow::WindowProc(msg, p1, p2);
  }
  void Paint(owl::TDC &dc, bool, owl::TRect &) override { Gradient(dc); }
  // Fills bands 4 pixels wide whose colour depends on x alone, so a background copied from the
  // wrong horizontal place shows up. At x = 0 the colour is (255, 200, 120), at x = 300 it is
  // (155, 225, 180). The channels stay within 0 to 255 for the 300 and 420 pixel widths used here;
  // a window wider than 672 would push green past 255.
  void Gradient(HDC dc) {
    RECT c{};
    ::GetClientRect(GetHandle(), &c);
    for (int x = 0; x < c.right; x += 4) {
      HBRUSH b = CreateSolidBrush(RGB(255 - x / 3, 200 + x / 12, 120 + x / 5));
      RECT band{x, 0, x + 4, c.bottom};
      FillRect(dc, &band, b);
      DeleteObject(b);
    }
  }
};

// A gradient parent that, asked for its background, also paints another drag scale into a
// scratch bitmap: one scale's paint inside another's.
class NestingParent : public GradientParent {
 public:
  // The nested paint runs before the gradient is drawn for the caller, so the outer scale is
  // interrupted in the middle of its own paint and still receives the same background. The scale
  // nested here is transparent and may ask this parent for a background in turn; inside answers
  // that request with the gradient alone, which stops the recursion at one level.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    if (msg == WM_PRINTCLIENT && nested && !inside) {
      inside = true;
      ++nestedPaints;
      HDC scratch = CreateCompatibleDC(reinterpret_cast<HDC>(p1));
      HBITMAP bitmap = CreateCompatibleBitmap(reinterpret_cast<HDC>(p1), 300, 330);
      HGDIOBJ old = SelectObject(scratch, bitmap);
      {
        // The wrapper lives in its own block so that it is gone before the bitmap is selected out
        // and the scratch context deleted.
        owl::TDC dc(scratch);
        owl::TRect all(0, 0, 300, 330);
        nested->Paint(dc, false, all);
      }
      // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
      // back first.
      SelectObject(scratch, old);
      DeleteObject(bitmap);
      DeleteDC(scratch);
      inside = false;
    }
    return GradientParent::WindowProc(msg, p1, p2);
  }
  // Not owned; null turns nesting off. Whoever sets it must clear it before deleting the scale.
  DragScale *nested = nullptr;
  bool inside = false;
  int nestedPaints = 0;
};

// Both notifications are overridden to do nothing, so range and unit changes in the tests act on
// the scale alone.
struct Shown : TrevoDragScale {
  Shown(owl::TWindow *parent, int style, bool vertical)
      : TrevoDragScale(parent, 1, 0, 0, style, 2, vertical, 1e35) {}
  void OnScaleChanged() override {}
  void OnUnitsTextChanged() override {}
};

class ScaleScreens : public ::testing::Test {
 protected:
  // The scales were created with parent as their parent window, so they are deleted while it still
  // exists. The window system is reset last, when no window of the test is left.
  void TearDown() override {
    for (Shown *s : scales) delete s;
    parent.Destroy();
    qv::testing::ResetWindowSystem();
  }
  // Call Open first, since the scale is created as a child of parent. r gives edges, not sizes:
  // {10, 10, 60, 310} makes a scale 50 wide and 300 high. The values top and bottom may run either
  // way. The fixture keeps the pointer and deletes it in TearDown, so the returned reference is
  // good until then.
  Shown &Add(int style, bool vertical, RECT r, double top, double bottom,
             const char16_t *unit = u"mV", const char16_t *caption = nullptr) {
    auto *s = new Shown(&parent, style, vertical);
    s->Attr.Style |= WS_VISIBLE;
    s->Attr.X = r.left;
    s->Attr.Y = r.top;
    s->Attr.W = r.right - r.left;
    s->Attr.H = r.bottom - r.top;
    EXPECT_TRUE(s->Create());
    // Changing a copy of the current conversion replaces the unit text and keeps its other fields.
    ScaleConversion c = s->conversion;
    c.unitText = unit;
    s->SetUnits(c);
    if (caption) {
      s->showCaption = true;
      s->SetCaption(caption);
    }
    s->SetRange(top, bottom);
    scales.push_back(s);
    return *s;
  }
  // A popup style without border or title makes the client area exactly width by height, so the
  // image size follows from the arguments.
  void Open(int width, int height) {
    parent.Attr.Style = WS_POPUP | WS_VISIBLE;
    parent.Attr.X = 20;
    parent.Attr.Y = 20;
    parent.Attr.W = width;
    parent.Attr.H = height;
    ASSERT_TRUE(parent.Create());
  }
  // Forces a full repaint of the parent and its children at once, then lets queued messages run
  // before comparing. Flags changed on a scale after Add therefore still reach the picture. The
  // comparison returns an empty string for a match, and any other text appears in the failure.
  void Shot(const std::string &name) {
    RedrawWindow(parent.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    const std::string reference = std::string(QV_CONTROLS_scales_DATA) + "/" + name + ".png";
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(parent.GetHandle(), reference, name), "");
  }
  GradientParent parent;
  std::vector<Shown *> scales;
};

TEST_F(ScaleScreens, SidesTitlesExponentAndKey) {
  Open(420, 330);
  Add(0, true, {10, 10, 60, 310}, 10, -10);
  Add(DragScale::kFarSideStyle, true, {70, 10, 130, 310}, 20000, -5000, u"uV", u"EEG");
  Shown &key = Add(0, true, {140, 10, 200, 310}, 1, 0, u"V", u"Key");
  key.showColourKey = true;
  key.keyColour = owl::TColor(200, 0, 0);
  Add(DragScale::kBorder, false, {210, 10, 410, 60}, -100, 100, u"s");
  Add(DragScale::kFarSideStyle | DragScale::kSeparatorLines, false, {210, 70, 410, 120}, 0, 1);
  Shot("scales-sides");
}

TEST_F(ScaleScreens, TransparentOverAGradientAndDisabled) {
  Open(300, 330);
  Add(DragScale::kTransparent, true, {10, 10, 60, 310}, 5, -5);
  Add(DragScale::kTransparent, false, {70, 10, 290, 60}, 0, 50);
  Shown &off = Add(0, true, {70, 80, 130, 310}, 5, -5);
  off.EnableWindow(false);
  Shot("scales-transparent-disabled");
}

// A scale painted while another scale's paint is under way keeps its own ticks and labels.
TEST(ScaleNesting, APaintInsideAnotherKeepsItsOwnMask) {
  // Builds the same scene from nothing on each call, with nest as the only difference, and returns
  // the 50 by 300 pixels of the outer scale, row by row.
  auto pixels = [](bool nest) {
    NestingParent parent;
    parent.Attr.Style = WS_POPUP | WS_VISIBLE;
    parent.Attr.X = 20;
    parent.Attr.Y = 20;
    parent.Attr.W = 300;
    parent.Attr.H = 330;
    EXPECT_TRUE(parent.Create());
    auto make = [&](bool vertical, RECT r, double top, double bottom) {
      auto *s = new Shown(&parent, DragScale::kTransparent, vertical);
      s->Attr.Style |= WS_VISIBLE;
      s->Attr.X = r.left;
      s->Attr.Y = r.top;
      s->Attr.W = r.right - r.left;
      s->Attr.H = r.bottom - r.top;
      EXPECT_TRUE(s->Create());
      s->SetRange(top, bottom);
      return s;
    };
    Shown *outer = make(true, {10, 10, 60, 310}, 5, -5);
    // Its orientation and range differ from those of the outer scale, so anything carried over
    // from its paint would change the pixels compared.
    Shown *other = make(false, {70, 10, 290, 60}, 0, 50000);
    if (nest) parent.nested = other;
    RedrawWindow(parent.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    // Proves that the nested paint really took place in the second run; otherwise equal pictures
    // would say nothing.
    EXPECT_EQ(parent.nestedPaints > 0, nest);
    std::vector<COLORREF> out;
    HDC dc = GetDC(outer->GetHandle());
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 50; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(outer->GetHandle(), dc);
    // Cleared before the delete so that a later background request cannot reach a deleted scale.
    parent.nested = nullptr;
    delete other;
    delete outer;
    parent.Destroy();
    qv::testing::ResetWindowSystem();
    return out;
  };
  const std::vector<COLORREF> alone = pixels(false), nested = pixels(true);
  ASSERT_EQ(alone.size(), nested.size());
  size_t ink = 0, differ = 0;
  for (size_t i = 0; i < alone.size(); ++i) {
    // Two blank pictures would also be equal, so black pixels are counted to show that something
    // was drawn.
    ink += alone[i] == RGB(0, 0, 0);
    differ += alone[i] != nested[i];
  }
  EXPECT_GT(ink, 0u) << "no ticks or labels painted";
  EXPECT_EQ(differ, 0u);
}

}  // namespace
