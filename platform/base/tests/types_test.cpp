/*
 * Pins down the integer widths, handle typing, color and word packing and MulDiv results that the
 * platform layer promises. The width checks are static_asserts, so a mismatch stops the build
 * instead of failing a run.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/base/base.h"

namespace {

TEST(Types, WidthsMatchWindows) {
  static_assert(sizeof(WCHAR) == 2 && std::is_same_v<WCHAR, char16_t>);
  static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(LONGLONG) == 8);
  static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8 && sizeof(LRESULT) == 8);
  static_assert(!std::is_convertible_v<HWND, HMENU>);
  SUCCEED();
}

TEST(Types, ColorAndWordHelpers) {
  COLORREF c = RGB(0x12, 0x34, 0x56);
  EXPECT_EQ(c, 0x00563412u);
  EXPECT_EQ(GetRValue(c), 0x12);
  EXPECT_EQ(GetGValue(c), 0x34);
  EXPECT_EQ(GetBValue(c), 0x56);
  // Both halves have their top bit set, so sign extension from the signed LONG would show up here.
  LONG l = MAKELONG(0xFFFE, 0x8001);
  EXPECT_EQ(LOWORD(l), 0xFFFE);
  EXPECT_EQ(HIWORD(l), 0x8001);
  EXPECT_EQ(MAKEWORD(0x34, 0x12), 0x1234);
}

TEST(Types, MulDivRoundsAndReportsOverflow) {
  struct Case {
    int a, b, c, expected;
  };
  // The last row's product is 2^60, so it needs a wider intermediate although the quotient fits.
  const Case cases[] = {
      {10, 3, 4, 8},  // 7.5 rounds away from zero
      {-10, 3, 4, -8},
      {10, -3, -4, 8},
      {96, 72, 96, 72},
      {1, 1, 0, -1},           // division by zero
      {0x7FFFFFFF, 2, 1, -1},  // overflow
      {0x40000000, 0x40000000, 0x40000000, 0x40000000},
  };
  for (const Case &t : cases)
    EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << "*" << t.b << "/" << t.c;
}

}  // namespace
