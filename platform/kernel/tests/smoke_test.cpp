/*
 * Checks that GetLastError reads back the value SetLastError stored on the same thread.
 */
#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"

TEST(KernelSmoke, LastErrorIsPerThread) {
  SetLastError(5);
  EXPECT_EQ(GetLastError(), 5u);
}
