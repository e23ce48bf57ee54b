/*
 * Runs one table of doubles through the cast to signed 32-bit, signed 64-bit and unsigned 32-bit
 * integers, then checks NaN and rounding apart; the table straddles the limits, beyond which a
 * plain cast would be undefined.
 */
#include "platform/base/saturate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SaturatingCast, EveryDoubleHasAnInteger) {
  struct Case {
    double v;
    int32_t i32;
    int64_t i64;
    uint32_t u32;
  };
  // 9223372036854774784 is 2^63 - 1024, the largest double below 2^63, so it converts exactly;
  // 2147483647.9 is still below 2^31 and truncates to INT32_MAX.
  const Case cases[] = {
      {0.0, 0, 0, 0u},
      {-0.9, 0, 0, 0u},
      {2.9, 2, 2, 2u},
      {-2.9, -2, -2, 0u},
      {2147483647.0, INT32_MAX, 2147483647, 2147483647u},
      {2147483647.9, INT32_MAX, 2147483647, 2147483647u},
      {2147483648.0, INT32_MAX, 2147483648, 2147483648u},
      {-2147483648.0, INT32_MIN, -2147483648LL, 0u},
      {-2147483649.0, INT32_MIN, -2147483649LL, 0u},
      {4294967296.0, INT32_MAX, 4294967296LL, UINT32_MAX},
      {9223372036854775808.0, INT32_MAX, INT64_MAX, UINT32_MAX},  // 2^63: first out
      {9223372036854774784.0, INT32_MAX, 9223372036854774784LL, UINT32_MAX},
      {-9223372036854775808.0, INT32_MIN, INT64_MIN, 0u},
      {-2.77e20, INT32_MIN, INT64_MIN, 0u},
      {1.26e58, INT32_MAX, INT64_MAX, UINT32_MAX},
      {kInf, INT32_MAX, INT64_MAX, UINT32_MAX},
      {-kInf, INT32_MIN, INT64_MIN, 0u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.v);
    // The fallback 7 matches no expected value in the table, so a number wrongly taken for NaN
    // shows.
    EXPECT_EQ(qv::SaturatingCast<int32_t>(c.v, 7), c.i32);
    EXPECT_EQ(qv::SaturatingCast<int64_t>(c.v, 7), c.i64);
    EXPECT_EQ(qv::SaturatingCast<uint32_t>(c.v, 7u), c.u32);
  }
  EXPECT_EQ(qv::SaturatingCast<int32_t>(kNaN, -5), -5);
  EXPECT_EQ(qv::SaturatingCast<int64_t>(-kNaN, 9), 9);
  EXPECT_EQ(qv::SaturatingRound<int32_t>(2.5, 0), 3);
  // floor(-2.5 + 0.5) is -2: halves go up, not away from zero.
  EXPECT_EQ(qv::SaturatingRound<int32_t>(-2.5, 0), -2);
  EXPECT_EQ(qv::SaturatingRound<int32_t>(2147483647.4, 0), INT32_MAX);
  EXPECT_EQ(qv::SaturatingRound<int32_t>(kNaN, 1), 1);
}

}  // namespace
