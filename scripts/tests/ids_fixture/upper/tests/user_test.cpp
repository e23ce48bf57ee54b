#include "lower/ids.h"

// A test may write the values it checks.
TEST(User, Sends) { EXPECT_EQ(Sent(), 0x80010001u); }
