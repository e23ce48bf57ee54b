// The caption colour table and the frame's top-border test.
#include <gtest/gtest.h>

#include "platform/win/metrics.h"
#include "vekexe/captioncolours.h"
#include "vekexe/topborder.h"

namespace {

// Runs two table-driven checks, one over colour ids and one over points near a window's top edge.
// Each row runs under its own trace, and a mismatch does not stop the rows after it. An id without
// a colour of its own, such as 8, 14 or -1, must give pure red.
TEST(CaptionColours, LookUpFirstColourAndRedWhenMissing) {
  struct Case {
    int id;
    int r, g, b;
  } cases[] = {
      {0, 20, 105, 177},  {1, 255, 255, 255}, {3, 170, 96, 27},    {6, 79, 11, 16},
      {9, 140, 140, 140}, {10, 85, 116, 181}, {11, 229, 229, 229}, {12, 240, 240, 240},
      {13, 0, 0, 0},      {8, 255, 0, 0},     {14, 255, 0, 0},     {-1, 255, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(COLORREF(FindCaptionColour(c.id)), RGB(c.r, c.g, c.b));
  }
}

TEST(TopBorder, CornersAndTopBorderScaleWithDpi) {
  // The rows below are worked out from these sums, so other metrics stop the test here. With 8 at
  // 96 dpi, y 7 is still border and y 8 is not; at 144 dpi the same step lies between 11 and 12.
  ASSERT_EQ(GetSystemMetricsForDpi(SM_CXPADDEDBORDER, 96) + GetSystemMetricsForDpi(SM_CYFRAME, 96),
            8);
  ASSERT_EQ(
      GetSystemMetricsForDpi(SM_CXPADDEDBORDER, 144) + GetSystemMetricsForDpi(SM_CYFRAME, 144), 12);
  // The corners are 14 pixels square at 96 dpi and 21 at 144. In a width of 400 the right one
  // therefore starts at x 386 or 379. In the last row, width 10, both corners cover x 5 and the
  // left one wins.
  struct Case {
    int x, y, width;
    bool maximised;
    UINT dpi;
    LRESULT code;
  } cases[] = {
      {0, 0, 400, false, 96, HTTOPLEFT},
      {13, 13, 400, false, 96, HTTOPLEFT},
      {14, 0, 400, false, 96, HTTOP},
      {14, 7, 400, false, 96, HTTOP},
      {14, 8, 400, false, 96, 0},
      {13, 14, 400, false, 96, 0},
      {385, 0, 400, false, 96, HTTOP},
      {386, 13, 400, false, 96, HTTOPRIGHT},
      {385, 13, 400, false, 96, 0},
      {384, 7, 400, false, 96, HTTOP},
      {20, 20, 400, false, 144, HTTOPLEFT},
      {21, 11, 400, false, 144, HTTOP},
      {21, 12, 400, false, 144, 0},
      {379, 20, 400, false, 144, HTTOPRIGHT},
      {0, 0, 400, true, 96, 0},
      {200, 0, 400, true, 144, 0},
      {5, 5, 10, false, 96, HTTOPLEFT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " dpi " << c.dpi);
    EXPECT_EQ(TopBorderHitTest(c.x, c.y, c.width, c.maximised, c.dpi), c.code);
  }
}

}  // namespace
