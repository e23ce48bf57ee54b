#include "extensions/traceview/tracerender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace TraceView;

// Runs of every kind (empty, cut at either edge, long and short, columns off either side)
// paint exactly the pixels a pixel-by-pixel reading of them gives, and no pixel of the
// row padding beyond the width.
TEST(TraceRender, WriteRunsPaintsExactlyTheRunPixels) {
  std::mt19937 rng(4711);
  constexpr uint32_t kPaper = 0xFFFFFFFF, kInk = 0xFF000080;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const int width = 1 + int(rng() % 70), height = 1 + int(rng() % 90);
    const int stride = width + int(rng() % 5);
    std::vector<uint32_t> pixels(size_t(stride) * height, kPaper), expected = pixels;
    const Surface surface{pixels.data(), width, height, stride};
    const int count = int(rng() % 90), x0 = int(rng() % 40) - 20;
    std::vector<TraceView::Run> runs{size_t(count)};
    for (TraceView::Run &r : runs) {
      const int a = int(rng() % (height + 40)) - 20;
      const int b = rng() % 4 == 0 ? a - 1 - int(rng() % 3) : a + int(rng() % (height + 20));
      r = {int16_t(a), int16_t(b)};
    }
    for (int i = 0; i < count; ++i) {
      const int x = x0 + i;
      if (x < 0 || x >= width) continue;
      for (int y = runs[size_t(i)].top; y <= runs[size_t(i)].bottom; ++y)
        if (y >= 0 && y < height) expected[size_t(y) * stride + x] = kInk;
    }
    WriteRuns(surface, x0, runs.data(), count, kInk);
    ASSERT_EQ(pixels, expected);
  }
}

// A thick pen widens each run by its half to either side and above and below (the odd pixel
// after), never past the runs' columns or the band's rows; a pen of 1 is the plain run.
TEST(TraceRender, ThickRunsWidenEachRunWithinTheBandAndTheColumns) {
  constexpr uint32_t kPaper = 0xFFFFFFFF, kInk = 0xFF000080;
  constexpr int kW = 16, kH = 30;
  struct Case {
    int thickness, rowTop, rowBottom;
    RECT inked;  // the pixels expected: columns [left, right), rows [top, bottom)
  } cases[] = {
      {1, 0, kH - 1, {5, 10, 6, 13}},   {3, 0, kH - 1, {4, 9, 7, 14}},
      {4, 0, kH - 1, {4, 9, 8, 15}},    {3, 11, 12, 4, 11, 7, 13},
      {9, 0, kH - 1, {2, 6, 10, 17}},   // cut to the runs' columns [2, 10)
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.thickness);
    std::vector<uint32_t> pixels(size_t(kW) * kH, kPaper), expected = pixels;
    for (int y = c.inked.top; y < c.inked.bottom; ++y)
      for (int x = c.inked.left; x < c.inked.right; ++x) expected[size_t(y) * kW + x] = kInk;
    // Columns 2 to 9; only column 5 holds a run, rows 10 to 12.
    std::vector<TraceView::Run> runs(8, TraceView::Run{1, 0});
    runs[3] = {10, 12};
    WriteThickRuns(Surface{pixels.data(), kW, kH, kW}, 2, runs.data(), 8, kInk, c.thickness,
                   c.rowTop, c.rowBottom);
    EXPECT_EQ(pixels, expected);
  }
}

// FillAround writes every pixel outside the box, whether it lies inside the surface, past its
// edges or is empty, and none inside it or in the row padding.
TEST(TraceRender, FillAroundWritesExactlyThePixelsOutsideTheBox) {
  constexpr uint32_t kOld = 0x11111111, kPanel = 0xFFC0C0C0;
  constexpr int kW = 9, kH = 7, kStride = 11;
  const RECT boxes[] = {{2, 1, 6, 5}, {-3, -2, 4, 3}, {5, 4, 20, 30}, {0, 0, kW, kH},
                        {3, 3, 3, 6}, {6, 2, 4, 5},   {-9, 0, -1, kH}};
  for (const RECT &box : boxes) {
    SCOPED_TRACE(testing::Message() << box.left << "," << box.top << "," << box.right << ","
                                    << box.bottom);
    std::vector<uint32_t> pixels(size_t(kStride) * kH, kOld), expected = pixels;
    const bool empty = box.left >= box.right || box.top >= box.bottom;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (empty || x < box.left || x >= box.right || y < box.top || y >= box.bottom)
          expected[size_t(y) * kStride + x] = kPanel;
    FillAround(Surface{pixels.data(), kW, kH, kStride}, box, kPanel);
    EXPECT_EQ(pixels, expected);
  }
}

// Dotted lines put a dot every period pixels counted from their start, also where the start
// lies before the surface's edge, only over the colour asked for, and none past either end.
TEST(TraceRender, DottedLinesKeepTheirPhaseAndBounds) {
  constexpr uint32_t kOld = 0x11111111, kUnder = 0x22222222, kDot = 0xFF00FF00;
  constexpr int kW = 13, kH = 11, kStride = 15;
  struct Case {
    int at, from, to, period;
    uint32_t under;
  };
  const Case cases[] = {{3, 0, 12, 2, 0},  {4, -5, 9, 3, 0},    {0, -7, 30, 4, 0}, {10, 2, 2, 1, 0},
                        {5, 8, 3, 2, 0},   {6, 1, 12, 1, kUnder}, {12, -1, 5, 5, 0}, {-1, 0, 9, 1, 0},
                        {13, 0, 9, 1, 0},  {2, 0, 9, 0, 0}};
  for (const Case &c : cases)
    for (bool row : {true, false}) {
      SCOPED_TRACE(testing::Message() << (row ? "row " : "column ") << c.at << " " << c.from
                                      << ".." << c.to << " every " << c.period);
      std::vector<uint32_t> pixels(size_t(kStride) * kH, kOld), expected;
      for (size_t i = 0; i < pixels.size(); i += 2) pixels[i] = kUnder;
      expected = pixels;
      const int length = row ? kW : kH, across = row ? kH : kW;
      for (int i = std::max(c.from, 0); i <= std::min(c.to, length - 1); ++i) {
        if (c.period < 1 || c.at < 0 || c.at >= across || (i - c.from) % c.period) continue;
        uint32_t &p = expected[row ? size_t(c.at) * kStride + i : size_t(i) * kStride + c.at];
        if (!c.under || p == c.under) p = kDot;
      }
      const Surface surface{pixels.data(), kW, kH, kStride};
      if (row)
        DotRow(surface, c.at, c.from, c.to, c.period, kDot, c.under);
      else
        DotColumn(surface, c.at, c.from, c.to, c.period, kDot, c.under);
      EXPECT_EQ(pixels, expected);
    }
}

// Columns as lines: each column a stroke from its end nearer the line to its other end, a
// gap ending the line, a lone column a dot, values beyond the band held at its edge, and the
// columns spread by their step.
TEST(TraceRender, ColumnsBecomeLinesBrokenAtGaps) {
  const Column<double> gap = EmptyColumn<double>();
  // Rows 0 to 100 for the values 100 down to 0.
  const Band band{0, 100, 100.0, 0.0};
  const Column<double> columns[] = {{50, 60}, {20, 30}, {25, 70}, gap, {10, 10}, gap, {-5, 200}};
  const auto lines = ColumnsToPolylines(columns, 7, band, 10, 3, 2);
  ASSERT_EQ(lines.size(), 3u);
  auto points = [](const std::vector<POINT> &line) {
    std::vector<std::pair<LONG, LONG>> out;
    for (const POINT &p : line) out.emplace_back(p.x, p.y);
    return out;
  };
  using P = std::vector<std::pair<LONG, LONG>>;
  // Down from 60 to 50, on from 30 down to 20, then up from 25 to 70.
  EXPECT_EQ(points(lines[0]), (P{{10, 40}, {10, 50}, {11, 70}, {11, 80}, {13, 75}, {13, 30}}));
  EXPECT_EQ(points(lines[1]), (P{{16, 90}, {16, 90}}));
  EXPECT_EQ(points(lines[2]), (P{{19, 0}, {19, 100}}));
}

}  // namespace
