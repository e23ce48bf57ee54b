// Tick-step rounding, snapping to a grid, and the colour map.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controls/scales/colourmap.h"
#include "controls/scales/tickstep.h"
#include "platform/gdi/recording.h"

// The limits lie half a unit below the factors. 4.4 counts as 4.9 and stays within 5 and 6, while
// 5.6 counts as 6.1, beyond both, and goes to 10 and 12. For 300 the power is 100, so 3.5 picks 5
// or 6 and gives 500 or 600.
TEST(TickStep, RoundDecimalAndClock) {
  struct {
    double in;
    int decimal;
    double decimalStep;
    int clock;
    double clockStep;
  } cases[] = {
      {1, 2, 2, 2, 2},       {1.4, 2, 2, 2, 2},   {1.6, 5, 5, 6, 6},        {4.4, 5, 5, 6, 6},
      {5.6, 10, 10, 12, 12}, {9, 10, 10, 12, 12}, {0.01, 2, 0.02, 2, 0.02}, {300, 5, 500, 6, 600},
  };
  for (auto c : cases) {
    // Each function rewrites its argument, so each needs its own copy.
    double d = c.in, k = c.in;
    EXPECT_EQ(TickStep::RoundDecimal(d), c.decimal) << c.in;
    EXPECT_DOUBLE_EQ(d, c.decimalStep) << c.in;
    EXPECT_EQ(TickStep::RoundClock(k), c.clock) << c.in;
    EXPECT_DOUBLE_EQ(k, c.clockStep) << c.in;
    EXPECT_GE(d, c.in);
  }
  for (double bad : {0.0, -1.0, std::nan("")}) {
    double step = bad;
    EXPECT_EQ(TickStep::RoundDecimal(step), 0);
    // NaN never equals itself, so the test checks only that it is still NaN.
    EXPECT_EQ(std::isnan(step), std::isnan(bad));
  }
}

// With step 1 and base 0, 0.2 and 0.4 both round to 0. The second moved further, so the first
// stays at 0 and the second becomes 1. Without rounding neither end moves, and the tie keeps the
// second: 3.2 and 3.4 give 2.4 and 3.4.
TEST(SnapGridTest, RangeRoundsAndCollapses) {
  SnapGrid grid{1, 0};
  struct {
    double first, second;
    bool rounding;
    double wantFirst, wantSecond;
  } cases[] = {
      {10.3, -0.6, true, 10, -1},
      {0.2, 0.4, true, 0, 1},       // the second moved more: kept one step after the first
      {0.45, 0.1, true, 1, 0},      // the first moved more
      {3.2, 3.4, false, 2.4, 3.4},  // keeping: only the collapse rule, order kept
      {5, 2, false, 5, 2},
  };
  for (auto c : cases) {
    double a = c.first, b = c.second;
    grid.SnapRange(a, b, c.rounding);
    EXPECT_DOUBLE_EQ(a, c.wantFirst) << c.first << " " << c.second;
    EXPECT_DOUBLE_EQ(b, c.wantSecond) << c.first << " " << c.second;
  }
  // A default grid has step 0 and is off, so even ends this close together are left alone.
  SnapGrid off;
  double a = 0.3, b = 0.31;
  off.SnapRange(a, b, true);
  EXPECT_EQ(a, 0.3);
}

// The grid lines are 0.5, 1.5, 2.5 and so on. 2.6 lies 0.1 from a line: 5 pixels at scale 50, so
// it snaps, but 20 at scale 200, so it stays. A negative scale counts by its size. 3.0 is exactly
// halfway and stays, although it is only 2.5 pixels away.
TEST(SnapGridTest, ValueSnapsWithinTenPixels) {
  SnapGrid grid{1, 0.5};
  struct {
    double v, k, want;
  } cases[] = {{2.6, 50, 2.5}, {2.6, 200, 2.6}, {2.4, -50, 2.5}, {-1.45, 100, -1.5}, {3.0, 5, 3.0}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(grid.SnapValue(c.v, c.k), c.want) << c.v << " " << c.k;
}

TEST(ColourMapTest, SchemesAndCounts) {
  ColourMap map;
  ASSERT_EQ(map.Build(ColourMap::kGrayscale, 31), S_OK);
  ASSERT_EQ(map.colours.size(), 31u);
  for (int i = 0; i < 31; ++i) {
    // Integer division truncates: entry 1 is 8 and entry 15 is 127, with the same level in all
    // three channels.
    DWORD level = DWORD(255 * i / 30);
    EXPECT_EQ(map.colours[size_t(i)], level | (level << 8) | (level << 16)) << i;
  }
  EXPECT_EQ(map.Build(ColourMap::kRed, 1), E_INVALIDARG);
  EXPECT_EQ(map.Build(ColourMap::kRed, -5), E_INVALIDARG);
  // The rejected counts must leave the scheme and count of the last good build in place.
  EXPECT_EQ(map.scheme, ColourMap::kGrayscale);
  EXPECT_EQ(map.count, 31);

  // A COLORREF holds red in its low byte, so 0x0000FF is red and 0xFF0000 is blue. The unknown
  // scheme 99 still builds successfully, with black at both ends.
  struct {
    int scheme;
    COLORREF first, last;
  } ends[] = {
      {ColourMap::kYellow, 0, 0x00FFFF},
      {ColourMap::kGreen, 0, 0x00FF00},
      {ColourMap::kRed, 0, 0x0000FF},
      {ColourMap::kHsvRed, 0xFF0000, 0x00FFFF},
      {ColourMap::kRainbow, 0xFF0000, 0x0000FF},
      {ColourMap::kHeat, 0, 0xFFFFFF},
      {99, 0, 0},
  };
  for (auto e : ends) {
    ASSERT_EQ(map.Build(e.scheme, 8), S_OK);
    EXPECT_EQ(map.colours.front(), e.first) << e.scheme;
    EXPECT_EQ(map.colours.back(), e.last) << e.scheme;
  }

  // Two colours over 0 to 10 split at 5, and 5 itself belongs to the upper one. Values outside the
  // range take the nearest end colour.
  map.top = 10;
  map.bottom = 0;
  map.Build(ColourMap::kGrayscale, 2);
  EXPECT_EQ(map.ColourOf(-3), map.colours.front());
  EXPECT_EQ(map.ColourOf(4.9), map.colours.front());
  EXPECT_EQ(map.ColourOf(5), map.colours.back());
  EXPECT_EQ(map.ColourOf(30), map.colours.back());
}

// Counts without a menu item give 0, as does an item just below the first one.
TEST(ColourMapTest, CountMenuItems) {
  struct {
    int count;
    UINT item;
  } cases[] = {{2, 21216}, {16, 21219}, {128, 21222}, {31, 0}, {1, 0}, {256, 0}, {0, 0}};
  for (auto c : cases) EXPECT_EQ(ColourMap::CountItem(c.count), c.item) << c.count;
  EXPECT_EQ(ColourMap::CountOfItem(21222), 128);
  EXPECT_EQ(ColourMap::CountOfItem(21215), 0);
}

// The bottom edge counts as a row: 10 to 13 gives four lines, starting with the last colour of the
// map because top is the high value. A bottom above the top draws nothing.
TEST(ColourMapTest, PaintRowsTopToBottom) {
  ColourMap map;
  map.top = 1;
  map.bottom = 0;
  map.Build(ColourMap::kRed, 4);
  struct {
    RECT rect;
    std::vector<COLORREF> rows;
  } cases[] = {
      {{0, 10, 5, 13}, {0x0000FF, 0x0000AA, 0x000055, 0}},
      {{0, 10, 5, 10}, {0x0000FF}},  // one row: the top colour
      {{0, 10, 5, 9}, {}},
  };
  for (const auto &c : cases) {
    HDC dc = qv::gdi::CreateRecordingDC(20, 20);
    map.Paint(dc, c.rect);
    std::vector<COLORREF> got;
    // Each row is one LineTo, and the pen colour recorded with that call is the colour of the row.
    // The calls are read before the context is deleted.
    for (const auto &call : qv::gdi::RecordedCalls(dc))
      if (call.name == "LineTo") got.push_back(call.state.penColor);
    DeleteDC(dc);
    EXPECT_EQ(got, c.rows);
  }
}
