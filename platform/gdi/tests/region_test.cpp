#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"

namespace {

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
