#include <gtest/gtest.h>

#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

TEST(Window, Smoke) {
  EXPECT_NE(GetDesktopWindow(), nullptr);
}
