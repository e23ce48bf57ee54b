// Files found damaged by fuzzing: each opens to a clean error in bounded time and memory.
#include <gtest/gtest.h>

#include "platform/testing/bounded.h"
#include "storage/tests/fuzz_walk.h"

TEST(CompoundDamaged, OldHeaderCountOfTopBitOnlyIsRefused) {
  // An old-format header whose cluster count is 0x80000000: its check word is its negation.
  const auto bytes = qv::testing::ReadFileBytes(
      QV_SOURCE_DIR "/storage/tests/data/fuzz/ub-negate-INT_MIN-ReadFile.min");
  ASSERT_EQ(bytes.size(), 264u);
  auto run = qv::testing::RunBounded(
      [&] { return zeltest::FuzzOpenAndWalk(bytes.data(), bytes.size()) == 0 ? 0 : 1; });
  EXPECT_TRUE(run.Clean({})) << run.Describe();
}
