// The caption bar: button layout in its three modes and with the custom size at 96 and 144
// DPI, hit codes, the press-and-release protocol and the window commands it posts, glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ui/monitordpi.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/metrics.h"
#include "utility/guards.h"
#include "vekexe/tests/bars_fixture.h"
#include "vekexe/captionbar.h"

namespace {

// Rectangles compared and printed as text.
std::string R(const RECT &r) {
  // The order is left, top, right, bottom: {0, 0, 600, 40} gives "0,0,600,40". RECT has no
  // comparison of its own, and a failed check shows the numbers.
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

class CaptionBarTest : public ::testing::Test {
 protected:
  // Registers the window class that Host creates its windows from, so it has to come first.
  void SetUp() override { barstest::SetTwoMonitors(u"CaptionBarTestWindow"); }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // A window without a title bar on the monitor of that DPI.
  HWND Host(UINT dpi) {
    // The second monitor begins at x = 1000, so 1100 puts the window at 144 DPI and 100 at 96.
    int x = dpi == 144 ? 1100 : 100;
    return CreateWindowExW(0, u"CaptionBarTestWindow", u"Caption", WS_POPUP | WS_VISIBLE, x, 100,
                           600, 300, nullptr, nullptr, nullptr, nullptr);
  }
  // The system command posted to the window, or 0.
  static WPARAM PostedCommand(HWND w) {
    // Empties the queue of system commands and returns the last one. The filter leaves other
    // messages queued, and since the commands are removed and not dispatched, the window never
    // acts on them: after SC_CLOSE it is still there for the next step.
    MSG msg{};
    WPARAM command = 0;
    while (PeekMessageW(&msg, w, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE)) command = msg.wParam;
    return command;
  }
  static POINT Centre(const RECT &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

TEST_F(CaptionBarTest, LayoutModesAndCustomSize) {
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    HWND w = Host(dpi);
    int l = GetMenuBarHeight(w);
    HDC screen = GetDC(nullptr);
    // The menu bar's height depends on this font, so its height is measured here; the old font
    // goes back in before the DC is released.
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // The fixed part grows with the DPI: 16 + 2 × 4 = 24 pixels at 96, 24 + 2 × 6 = 36 at 144,
    // each plus the font's height.
    EXPECT_EQ(l, int(16 * dpi / 96) + tm.tmHeight + 2 * int(4 * dpi / 96));
    int cx = GetSystemMetricsForDpi(SM_CXSIZE, dpi);
    const RECT bar{0, 0, 600, 40};
    // Buttons are as high as the menu bar but no higher than the bar they lie in, here 40.
    int h = std::min(l, 40);

    // Mode 0 without system rectangles falls back to the system button width.
    for (int mode : {0, 1}) {
      CaptionBar b(w, true, false, false, false, true);
      b.layoutMode = mode;
      // Buttons are placed from the right edge inwards, and the result is the left edge of the
      // last one placed. Were cx 30, close would span 570 to 600 and the result would be 510.
      int left = b.Layout(bar);
      EXPECT_EQ(R(b.CloseButtonWidget()->rect), R(RECT{600 - cx, 0, 600, h}));
      EXPECT_EQ(R(b.MaximiseButton()->rect), R(RECT{600 - 2 * cx, 0, 600 - cx, h}));
      EXPECT_EQ(R(b.MinimiseButton()->rect), R(RECT{600 - 3 * cx, 0, 600 - 2 * cx, h}));
      EXPECT_EQ(left, 600 - 3 * cx);
    }

    // Mode 2: touching squares of side l - 4, 2 below the top and 1 in from the right.
    {
      CaptionBar b(w, true, false, true, true, true);
      b.layoutMode = 2;
      // With h = 40 the side is 36: close spans 563 to 599 across and 2 to 38 down, and four
      // buttons end at 599 - 144 = 455.
      int s = h - 4;
      int left = b.Layout(bar);
      EXPECT_EQ(R(b.CloseButtonWidget()->rect), R(RECT{599 - s, 2, 599, 2 + s}));
      EXPECT_EQ(R(b.MinimiseButton()->rect), R(RECT{599 - 3 * s, 2, 599 - 2 * s, 2 + s}));
      EXPECT_EQ(R(b.DockOrFloatButton()->rect), R(RECT{599 - 4 * s, 2, 599 - 3 * s, 2 + s}));
      EXPECT_EQ(left, 599 - 4 * s);
    }

    // Custom size: 4/5 of the close button (at least 12 × d), gap 2 × d, margin d.
    {
      CaptionBar b(w, true, false, false, false, true);
      b.layoutMode = 1;
      b.customButtonSize = true;
      b.Layout(bar);
      // The margin uses the scale cut to a whole number, the other sizes the exact one: at 144 DPI
      // d is 1 while dd is 1.5, which gives a least size of 18 and a gap of 3.
      int d = int(dpi / 96.0);
      double dd = dpi / 96.0;
      // Multiplied before dividing, so whole numbers lose little: 36 gives 28. With h = 40 the
      // height is 32 and the button starts 4 below the top.
      int bw = std::max(int(12 * dd), cx * 4 / 5), bh = std::max(int(12 * dd), h * 4 / 5);
      int top = (h - bh) / 2, gap = int(2 * dd);
      EXPECT_EQ(R(b.CloseButtonWidget()->rect), R(RECT{600 - d - bw, top, 600 - d, top + bh}));
      EXPECT_EQ(R(b.MaximiseButton()->rect),
                R(RECT{600 - d - bw - gap - bw, top, 600 - d - bw - gap, top + bh}));
      EXPECT_EQ(b.MinimiseButton()->rect.left, 600 - d - bw - 2 * gap - 2 * bw);
    }
  }
}

TEST_F(CaptionBarTest, DockButtonPlaces) {
  HWND w = Host(96);
  int cx = GetSystemMetricsForDpi(SM_CXSIZE, 96);
  // The fourth argument gives the bar its dock button and the last one its minimise button, as the
  // three bars here show by leaving them out in turn.
  CaptionBar shown(w, true, false, true, true, true);
  shown.layoutMode = 1;
  EXPECT_EQ(shown.Layout({0, 0, 600, 30}), 600 - 4 * cx);
  EXPECT_EQ(shown.DockOrFloatButton()->rect.left, 600 - 4 * cx);
  // With the minimise button hidden the dock button takes its place.
  CaptionBar hidden(w, true, false, true, true, false);
  hidden.layoutMode = 1;
  // Three buttons are left, so the dock button moves one width to the right and the free room of
  // the caption grows by as much.
  EXPECT_EQ(hidden.Layout({0, 0, 600, 30}), 600 - 3 * cx);
  EXPECT_EQ(R(hidden.DockOrFloatButton()->rect), R(RECT{600 - 3 * cx, 0, 600 - 2 * cx, 30}));
  EXPECT_EQ(hidden.buttonContext.HitTest(Centre(hidden.DockOrFloatButton()->rect)),
            CaptionHit::DockFloat);
  // Neither: the maximise button's edge.
  CaptionBar none(w, true, false, false, false, false);
  none.layoutMode = 1;
  EXPECT_EQ(none.Layout({0, 0, 600, 30}), 600 - 2 * cx);
}

TEST_F(CaptionBarTest, HitCodes) {
  HWND w = Host(96);
  CaptionBar b(w, true, false, true, false, true);
  b.layoutMode = 1;
  b.Layout({0, 0, 600, 30});
  // The icon's zone is the small icon's width plus 10. Its right edge is exclusive: icon - 1 is
  // still the icon, icon already the caption.
  int icon = GetSystemMetricsForDpi(SM_CXSMICON, 96) + 10;
  // The second row lies below the 30 pixel bar and is still the icon, as that zone is judged by x
  // alone. The last row shows that the bar's bottom edge is outside it.
  struct Case {
    POINT p;
    int code;
  } cases[] = {
      {{icon - 1, 10}, CaptionHit::Icon},
      {{icon - 1, 100}, CaptionHit::Icon},
      {{icon, 10}, CaptionHit::Caption},
      {Centre(b.CloseButtonWidget()->rect), CaptionHit::Close},
      {Centre(b.MaximiseButton()->rect), CaptionHit::MaxRestore},
      {Centre(b.MinimiseButton()->rect), CaptionHit::Minimise},
      {Centre(b.DockOrFloatButton()->rect), CaptionHit::DockFloat},
      {{300, 30}, CaptionHit::Nothing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(b.HitTest(c.p), c.code);
  }
  // 7 is no code of the bar's and maps to HTNOWHERE, just like 0.
  struct Code {
    int code;
    LRESULT nc;
  } codes[] = {{0, HTNOWHERE},   {1, HTSYSMENU}, {2, HTMENU},      {3, HTCAPTION}, {4, HTMAXBUTTON},
               {5, HTMINBUTTON}, {6, HTCLOSE},   {8192, HTBORDER}, {7, HTNOWHERE}};
  for (const Code &c : codes) EXPECT_EQ(CaptionBar::ToNonClientCode(c.code), c.nc) << c.code;

  // An inactive bar has no buttons and answers nothing.
  CaptionBar inert(w, false, true, false, false, true);
  EXPECT_TRUE(inert.buttonList.empty());
  EXPECT_EQ(inert.HitTest({1, 1}), CaptionHit::Nothing);
  EXPECT_FALSE(inert.OnLButtonDown({1, 1}));
  // Checks nothing about the picture; painting merely has to get through with an empty button
  // list.
  HDC dc = GetDC(w);
  inert.Paint(dc);
  ReleaseDC(w, dc);
}

TEST_F(CaptionBarTest, PressAndReleasePostWindowCommands) {
  HWND w = Host(96);
  CaptionBar b(w, true, false, false, false, true);
  b.layoutMode = 1;
  b.Layout({0, 0, 600, 30});
  POINT close = Centre(b.CloseButtonWidget()->rect);
  POINT max = Centre(b.MaximiseButton()->rect);
  POINT min = Centre(b.MinimiseButton()->rect);
  // Drops any system command left from creating the window, so the first check sees what the bar
  // posts.
  PostedCommand(w);

  // A press on the bare caption is not taken, which leaves it to the window.
  EXPECT_FALSE(b.OnLButtonDown({300, 10}));
  EXPECT_TRUE(b.OnLButtonDown(close));
  EXPECT_EQ(b.buttonContext.pressed, CaptionHit::Close);
  b.OnLButtonUp(close);
  // The command is posted on release, not on press, and only when both fall on the same button.
  EXPECT_EQ(PostedCommand(w), WPARAM(SC_CLOSE));
  EXPECT_EQ(b.buttonContext.pressed, -1);

  // A release over another button posts and clicks nothing.
  b.OnLButtonDown(close);
  // Both the pressed state and the remembered button must be cleared here, or the next press would
  // start from a stale one.
  b.OnLButtonUp(max);
  EXPECT_EQ(PostedCommand(w), WPARAM(0));
  EXPECT_EQ(b.buttonContext.pressed, -1);
  EXPECT_EQ(b.pressedAtButtonDown, -1);

  b.OnLButtonDown(max);
  b.OnLButtonUp(max);
  EXPECT_EQ(PostedCommand(w), WPARAM(SC_MAXIMIZE));
  b.OnLButtonDown(min);
  b.OnLButtonUp(min);
  EXPECT_EQ(PostedCommand(w), WPARAM(SC_MINIMIZE));

  // Sizing-border codes are left to the window.
  EXPECT_FALSE(b.OnNcLButtonDown(close, HTTOP));
  // The point is on the close button in both calls, so it is the hit code that decides whether the
  // press is taken.
  EXPECT_TRUE(b.OnNcLButtonDown(close, HTCLOSE));
  b.OnLButtonUp(close);
  // Takes away what this release posted, so that it cannot be mistaken for a later command.
  PostedCommand(w);

  // Maximised: the restore glyph, and SC_RESTORE.
  ShowWindow(w, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(w));
  // Laid out again now that the window is maximised; the glyph checks and the new centre rely on
  // it.
  b.Layout({0, 0, 600, 30});
  EXPECT_FALSE(b.MaximiseButton()->primaryGlyph);
  EXPECT_TRUE(b.MinimiseButton()->primaryGlyph);
  // Nine points are the restore form, as many as the second table in PointTables; the bar's
  // minimise button keeps its first form.
  EXPECT_EQ(b.MaximiseButton()->Glyph().size(), 9u);
  max = Centre(b.MaximiseButton()->rect);
  b.OnLButtonDown(max);
  b.OnLButtonUp(max);
  EXPECT_EQ(PostedCommand(w), WPARAM(SC_RESTORE));

  // The command window takes the commands when set.
  HWND other = Host(96);
  b.commandWindow = other;
  // The command is still SC_RESTORE although the other window is not maximised: the state comes
  // from the bar's own window, and just the target of the post changes.
  b.OnLButtonDown(max);
  b.OnLButtonUp(max);
  EXPECT_EQ(PostedCommand(w), WPARAM(0));
  EXPECT_EQ(PostedCommand(other), WPARAM(SC_RESTORE));
}

TEST_F(CaptionBarTest, HotTrackingAndPaint) {
  HWND w = Host(96);
  CaptionBar b(w, true, false, false, false, true);
  b.layoutMode = 1;
  b.SetRect({0, 0, 600, 30});
  b.Layout({0, 0, 600, 30});
  RECT close = b.CloseButtonWidget()->rect;
  b.OnMouseMove(Centre(close));
  EXPECT_EQ(b.buttonContext.hot, CaptionHit::Close);
  // The flag is set while the bar waits to be told that the mouse has left, and OnMouseLeave
  // clears it together with the hot button.
  EXPECT_TRUE(b.leaveTracking);
  b.OnMouseMove({300, 10});
  EXPECT_EQ(b.buttonContext.hot, -1);
  b.OnMouseMove(Centre(close));
  b.OnMouseLeave();
  EXPECT_EQ(b.buttonContext.hot, -1);
  EXPECT_FALSE(b.leaveTracking);
  // With the buttons disabled a move over one of them makes nothing hot. They are enabled again
  // for the painting below.
  b.buttonsEnabled = false;
  b.OnMouseMove(Centre(close));
  EXPECT_EQ(b.buttonContext.hot, -1);
  b.buttonsEnabled = true;

  // A hot button is filled with the caption table's button colour; a normal one is not.
  b.OnMouseMove(Centre(close));
  HDC dc = GetDC(w);
  RECT all{0, 0, 600, 300};
  // The window is painted white first, so a button that does not fill its background shows white
  // and can be told from the hot one.
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  b.Paint(dc);
  ReleaseDC(w, dc);
  // Two pixels in from the corner lies on the button's background, clear of the glyph in the
  // middle.
  EXPECT_EQ(qv::testing::SurfacePixel(w, {close.left + 2, close.top + 2}), RGB(229, 229, 229));
  RECT max = b.MaximiseButton()->rect;
  EXPECT_EQ(qv::testing::SurfacePixel(w, {max.left + 2, max.top + 2}), RGB(255, 255, 255));
}

// Needs no window and no fixture: a button is built from a context alone, and its points do not
// depend on the DPI.
TEST(CaptionGlyphs, PointTables) {
  owlwidgets::ButtonContext context;
  owlwidgets::MinButton min(&context);
  owlwidgets::CloseButton close(&context);
  owlwidgets::FloatButton floating(&context);
  auto text = [](const std::vector<owlwidgets::GlyphPoint> &points) {
    std::string s;
    for (auto p : points) s += std::to_string(p.x) + " " + std::to_string(p.y) + ";";
    return s;
  };
  EXPECT_EQ(text(min.Glyph()), "-100 0;100 0;");
  // The flag chooses between two point tables: the single line of minimise, and the two
  // overlapping squares of restore.
  min.primaryGlyph = false;
  EXPECT_EQ(text(min.Glyph()),
            "-50 -100;100 -100;100 50;-1000 -1000;-80 -80;80 -80;80 80;-80 80;-80 -80;");
  // The pair -1000 -1000 stands between the two diagonals and lies outside the -100 to 100 range
  // of the drawn points, which is the extent of 200 checked below.
  EXPECT_EQ(text(close.Glyph()), "-100 -100;100 100;-1000 -1000;-100 100;100 -100;");
  EXPECT_EQ(text(floating.Glyph()),
            "0 -100;100 -100;100 0;-1000 -1000;-100 100;100 -100;-1000 -1000;");
  EXPECT_EQ(min.extent, 200);
  EXPECT_EQ(min.penWidth, 10.0f);
  EXPECT_EQ(min.scaleDivisor, 4.0);
  // The same colour that HotTrackingAndPaint finds on the hot close button, so a change to the
  // table has to be made in both tests.
  EXPECT_EQ(min.background[2], RGB(229, 229, 229));
}

}  // namespace
