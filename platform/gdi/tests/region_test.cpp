/*
 * Checks region handles through the GDI calls and then the erosion of RegionData. The handle tests
 * build small shapes, read back their rectangles, boxes or hit tests, compare them with pixel
 * results worked out by hand and delete the handles at the end. The erosion test has no such fixed
 * answers: it compares ErodeSteps with a slow reference that takes one step at a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/rgndata_internal.h"

namespace {

// A first call without a buffer gives the size, a second fills it. The rectangles are copied out
// because buf ends with this function, and they keep the order in which the region lists them.
std::vector<RECT> RectsOf(HRGN r) {
  DWORD n = GetRegionData(r, 0, nullptr);
  std::vector<char> buf(n);
  auto *d = reinterpret_cast<RGNDATA *>(buf.data());
  EXPECT_EQ(GetRegionData(r, n, d), n);
  const RECT *p = reinterpret_cast<const RECT *>(d->Buffer);
  return std::vector<RECT>(p, p + d->rdh.nCount);
}

bool Same(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The expected lists run from top to bottom, then left to right, with a new band wherever the
// covered columns change. For RGN_XOR, rows 5 to 9 are covered in columns 0 to 4 and 10 to 14,
// hence two rectangles in that band. All modes write into the same d, so each call must replace
// what the last one left.
TEST(Region, CombineModesGiveBandsAndKinds) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int kind;
    std::vector<RECT> rects;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {{5, 5, 10, 10}}},
      {RGN_OR, COMPLEXREGION, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
      {RGN_XOR, COMPLEXREGION,
       {{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}},
      {RGN_DIFF, COMPLEXREGION, {{0, 0, 10, 5}, {0, 5, 5, 10}}},
      {RGN_COPY, SIMPLEREGION, {{0, 0, 10, 10}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind);
    auto rects = RectsOf(d);
    ASSERT_EQ(rects.size(), c.rects.size());
    for (size_t i = 0; i < rects.size(); ++i) EXPECT_TRUE(Same(rects[i], c.rects[i])) << i;
  }
  EXPECT_EQ(CombineRgn(d, a, b, 99), ERROR);
  EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);
  // Disjoint AND is empty; a region combined into itself works.
  SetRectRgn(b, 20, 20, 30, 30);
  EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), NULLREGION);
  // Adding the distant b gives two separate rectangles; taking it away again must bring back the
  // single square.
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(CombineRgn(a, a, b, RGN_DIFF), SIMPLEREGION);
  RECT box;
  EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION);
  EXPECT_TRUE(Same(box, {0, 0, 10, 10}));
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(d);
}

TEST(Region, QueriesAndOffsets) {
  HRGN a = CreateRectRgn(10, 10, 0, 0);  // normalised
  EXPECT_TRUE(PtInRegion(a, 0, 0));
  EXPECT_FALSE(PtInRegion(a, 10, 5));  // right edge excluded
  // The first rectangle shares just the pixel (9, 9) with the region; the second begins at column
  // 10 and so touches without overlapping.
  RECT in{9, 9, 20, 20}, out{10, 0, 20, 10};
  EXPECT_TRUE(RectInRegion(a, &in));
  EXPECT_FALSE(RectInRegion(a, &out));
  EXPECT_EQ(OffsetRgn(a, 5, -5), SIMPLEREGION);
  RECT box;
  GetRgnBox(a, &box);
  EXPECT_TRUE(Same(box, {5, -5, 15, 5}));
  HRGN b = CreateRectRgn(5, -5, 15, 5);
  EXPECT_TRUE(EqualRgn(a, b));
  // The same pixel set built two ways is equal (bands are merged).
  HRGN top = CreateRectRgn(5, -5, 15, 0), bottom = CreateRectRgn(5, 0, 15, 5);
  HRGN u = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(u, top, bottom, RGN_OR);
  EXPECT_TRUE(EqualRgn(u, a));
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  for (HRGN r : {a, b, top, bottom, u, empty}) DeleteObject(r);
  EXPECT_FALSE(PtInRegion(nullptr, 0, 0));
  EXPECT_EQ(GetRgnBox(nullptr, &box), ERROR);
}

TEST(Region, ShapesAndRoundTripThroughRegionData) {
  POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(t, 0, 0));
  EXPECT_TRUE(PtInRegion(t, 8, 0));
  EXPECT_FALSE(PtInRegion(t, 9, 9));
  RECT box;
  GetRgnBox(t, &box);  // pixel centres inside: the hypotenuse row ends are cut
  // Row 0 has its centre at y = 0.5, where the hypotenuse is at x = 9.5. Pixel 9 has its centre
  // exactly there and is left out, so the box ends at 9, and likewise downwards.
  EXPECT_TRUE(Same(box, {0, 0, 9, 9}));
  // A square polygon covers the same pixels as the rectangle region.
  POINT sq[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
  HRGN s = CreatePolygonRgn(sq, 4, WINDING), r = CreateRectRgn(2, 2, 8, 8);
  EXPECT_TRUE(EqualRgn(s, r));
  HRGN e = CreateEllipticRgn(0, 0, 20, 10);
  EXPECT_TRUE(PtInRegion(e, 10, 5));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  GetRgnBox(e, &box);
  EXPECT_TRUE(Same(box, {0, 0, 20, 10}));
  HRGN rr = CreateRoundRectRgn(0, 0, 20, 20, 8, 8);
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_TRUE(PtInRegion(rr, 10, 0));
  DWORD n = GetRegionData(e, 0, nullptr);
  std::vector<char> buf(n);
  GetRegionData(e, n, reinterpret_cast<RGNDATA *>(buf.data()));
  HRGN copy = ExtCreateRegion(nullptr, n, reinterpret_cast<RGNDATA *>(buf.data()));
  EXPECT_TRUE(EqualRgn(copy, e));
  EXPECT_EQ(ExtCreateRegion(nullptr, n - 1, reinterpret_cast<RGNDATA *>(buf.data())), nullptr);
  for (HRGN x : {t, s, r, e, rr, copy}) DeleteObject(x);
}

}  // namespace

namespace {

using qv::gdi::RegionData;

// The erosion as its steps define it: one-pixel erosions, horizontal for the first dx steps,
// vertical for the first dy, each kept within the remaining steps (plus 2) of the view.
RegionData ErodeStepByStep(const RegionData &shape, int dx, int dy, const RECT *view) {
  RegionData r = shape;
  const int steps = std::max(dx, dy);
  for (int i = 0; i < steps && !r.Empty(); ++i) {
    if (view) {
      // Cutting to the view makes false edges, which each erosion moves one pixel inwards. The
      // margin shrinks along with them: with dx = 5 it is 7 at first and 3 at the last step, so
      // the false edge ends 2 pixels outside the view. Whole regions are compared, so ErodeSteps
      // has to agree in that fringe too.
      const int mx = std::max(dx - i, 0) + 2, my = std::max(dy - i, 0) + 2;
      r = r.Intersect(RECT{view->left - mx, view->top - my, view->right + mx, view->bottom + my});
    }
    r = r.Erode(i < dx ? 1 : 0, i < dy ? 1 : 0);
  }
  return r;
}

}  // namespace

// The erosion worked row by row gives the pixels of the one worked step by step, for round,
// pointed, holed and banded shapes, equal and unequal steps, with and without a view.
TEST(Region, ErosionGivesThePixelsOfItsSteps) {
  std::vector<std::pair<const char *, RegionData>> shapes;
  shapes.push_back({"ellipse", RegionData::Ellipse(3, 5, 90, 61)});
  shapes.push_back({"big ellipse", RegionData::Ellipse(-700, -500, 900, 800)});
  shapes.push_back({"rect", RegionData::FromRect(0, 0, 40, 25)});
  shapes.push_back({"round rect", RegionData::RoundRect(-10, 2, 70, 50, 30, 18)});
  shapes.push_back({"star", RegionData::FromPolygons(
                                {{{50, 0}, {61, 35}, {98, 35}, {68, 57}, {79, 91}, {50, 70},
                                  {21, 91}, {32, 57}, {2, 35}, {39, 35}}},
                                false)});
  // The hole gives rows with two spans, and the next shape has two empty rows between its bands,
  // so erosion must also work from inner edges.
  shapes.push_back(
      {"ring", RegionData::Combine(RegionData::Ellipse(0, 0, 80, 80),
                                   RegionData::Ellipse(20, 25, 60, 55), qv::gdi::RgnOp::Diff)});
  shapes.push_back(
      {"gap", RegionData::Combine(RegionData::FromRect(0, 0, 30, 10),
                                  RegionData::FromRect(5, 12, 50, 40), qv::gdi::RgnOp::Or)});
  const std::pair<int, int> steps[] = {{1, 1}, {2, 2}, {5, 5}, {7, 3}, {3, 9},
                                       {0, 4}, {6, 0}, {30, 30}, {1024, 1024}, {2000, 5}};
  const RECT views[] = {{0, 0, 48, 48}, {20, 10, 40, 30}, {-30, -30, 5, 5}, {60, 40, 200, 200}};
  for (const auto &[name, shape] : shapes)
    for (const auto &[dx, dy] : steps) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(dx) + "x" + std::to_string(dy));
      // ErodeSteps gets the raw counts and the reference the limited ones, so a pair above the
      // limit matches only if ErodeSteps applies it too.
      const int cx = std::min(dx, RegionData::kMaxErodeSteps);
      const int cy = std::min(dy, RegionData::kMaxErodeSteps);
      // Without a view the reference works on the whole shape at each step, so long runs are left
      // to the small rectangle, which is soon empty and ends the loop.
      if (std::max(cx, cy) <= 60 || std::string(name) == "rect")
        EXPECT_TRUE(shape.ErodeSteps(dx, dy) == ErodeStepByStep(shape, cx, cy, nullptr));
      for (const RECT &v : views)
        EXPECT_TRUE(shape.ErodeSteps(dx, dy, &v) == ErodeStepByStep(shape, cx, cy, &v))
            << v.left << "," << v.top << "," << v.right << "," << v.bottom;
    }
}
