/*
 * Checks that the class registry getter returns a non-null registry.
 */
#include <gtest/gtest.h>

#include "framework/vekcore.h"

TEST(FrameworkCore, GettersReachTheLibrary) { EXPECT_NE(VEK::GetClassRegistry(), nullptr); }
