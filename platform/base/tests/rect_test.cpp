/*
 * Checks the rectangle functions on small hand-worked cases, comparing both the returned BOOL and
 * the stored rectangle, since a FALSE result must still store zeros.
 */
#include <gtest/gtest.h>

#include "platform/base/base.h"

namespace {

bool Same(const RECT &a, const RECT &b) { return EqualRect(&a, &b); }

TEST(Rect, IntersectUnionAndEmptiness) {
  RECT a = {0, 0, 10, 10}, b = {5, 5, 20, 20}, r;
  EXPECT_TRUE(IntersectRect(&r, &a, &b));
  EXPECT_TRUE(Same(r, {5, 5, 10, 10}));
  RECT touching = {10, 0, 20, 10};  // right edge is exclusive
  EXPECT_FALSE(IntersectRect(&r, &a, &touching));
  EXPECT_TRUE(Same(r, {0, 0, 0, 0}));
  EXPECT_TRUE(UnionRect(&r, &a, &b));
  EXPECT_TRUE(Same(r, {0, 0, 20, 20}));
  // Zero wide though 10 high, so empty; counting it would stretch the union to {0, 0, 50, 60}.
  RECT empty = {50, 50, 50, 60};
  EXPECT_TRUE(UnionRect(&r, &a, &empty));  // empty inputs do not stretch the union
  EXPECT_TRUE(Same(r, a));
  EXPECT_TRUE(PtInRect(&a, {0, 0}));
  EXPECT_FALSE(PtInRect(&a, {10, 5}));
}

TEST(Rect, SubtractOnlyWhenASideIsCovered) {
  struct Case {
    RECT a, b, expected;
    BOOL result;
  };
  // In the top strip, b spans x 0 to 10 and covers y 0 to 4, so a keeps y 4 to 10; the hole
  // reaches no side, so a stays whole.
  const Case cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 4}, {0, 4, 10, 10}, TRUE},    // top strip
      {{0, 0, 10, 10}, {-5, 6, 15, 20}, {0, 0, 10, 6}, TRUE},   // bottom strip
      {{0, 0, 10, 10}, {0, 0, 3, 10}, {3, 0, 10, 10}, TRUE},    // left strip
      {{0, 0, 10, 10}, {2, 2, 8, 8}, {0, 0, 10, 10}, TRUE},     // hole: unchanged
      {{0, 0, 10, 10}, {-1, -1, 11, 11}, {0, 0, 0, 0}, FALSE},  // covered
  };
  for (const Case &c : cases) {
    RECT r;
    EXPECT_EQ(SubtractRect(&r, &c.a, &c.b), c.result);
    EXPECT_TRUE(Same(r, c.expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

}  // namespace
