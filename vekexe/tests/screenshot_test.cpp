// Caption bars of the three hosts as they are drawn: hot and pressed buttons and the restore
// glyph of a maximised frame, compared with reference images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ui/monitordpi.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "utility/guards.h"
#include "vekexe/tests/bars_fixture.h"
#include "vekexe/captionbar.h"
#include "vekexe/captioncolours.h"

namespace {

// A bar that shows the maximised state of another frame.
class FramedBar : public CaptionBar {
 public:
  using CaptionBar::CaptionBar;
  HWND GetFrame() const override { return frame ? frame : window; }
  HWND frame = nullptr;
};

class CaptionScreenshots : public ::testing::TestWithParam<UINT> {
 protected:
  void SetUp() override { barstest::SetTwoMonitors(u"CaptionShotWindow"); }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  HWND Window(int y, int height) {
    int x = GetParam() == 144 ? 1100 : 100;
    return CreateWindowExW(0, u"CaptionShotWindow", u"Recording 1", WS_POPUP | WS_VISIBLE, x, y,
                           420, height, nullptr, nullptr, nullptr, nullptr);
  }
  void Draw(CaptionBar &bar, HWND w, int height) {
    HDC dc = GetDC(w);
    RECT all{0, 0, 420, height};
    HBRUSH strip = CreateSolidBrush(COLORREF(FindCaptionColour(CaptionColours::FrameStrip)));
    FillRect(dc, &all, strip);
    DeleteObject(strip);
    bar.Paint(dc);
    ReleaseDC(w, dc);
  }
  static POINT Centre(const RECT &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  void Compare(HWND w, const std::string &name) {
    std::string full = name + "-" + std::to_string(GetParam());
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  w, std::string(QV_VEKEXE_DATA) + "/" + full + ".png", "qv-vekexe-" + full),
              "");
  }
};

TEST_P(CaptionScreenshots, BarsOfTheThreeHosts) {
  int height = GetMenuBarHeight(Window(0, 10));

  // MDI child: float button, close hot.
  HWND child = Window(100, height);
  FramedBar childBar(child, true, false, true, false, true);
  childBar.SetRect({0, 0, 420, height});
  childBar.Layout({0, 0, 420, height});
  childBar.OnMouseMove(Centre(childBar.CloseButtonWidget()->rect));
  Draw(childBar, child, height);
  Compare(child, "caption-child");

  // Floating view frame: dock button, no minimise button, maximise pressed.
  HWND floating = Window(200, height);
  FramedBar floatBar(floating, true, false, true, true, false);
  floatBar.SetRect({0, 0, 420, height});
  floatBar.Layout({0, 0, 420, height});
  floatBar.OnLButtonDown(Centre(floatBar.MaximiseButton()->rect));
  Draw(floatBar, floating, height);
  Compare(floating, "caption-floating");

  // Toolbar band strip of a maximised main frame: restore glyph, system button width.
  HWND strip = Window(300, height);
  HWND frame = Window(400, 40);
  ShowWindow(frame, SW_MAXIMIZE);
  FramedBar stripBar(strip, true, false, false, false, true);
  stripBar.frame = frame;
  stripBar.layoutMode = 1;
  stripBar.SetRect({0, 0, 420, height});
  Draw(stripBar, strip, height);
  EXPECT_FALSE(stripBar.MaximiseButton()->primaryGlyph);
  Compare(strip, "caption-strip");
}

INSTANTIATE_TEST_SUITE_P(Dpi, CaptionScreenshots, ::testing::Values(96u, 144u));

}  // namespace
