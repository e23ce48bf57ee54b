#include "lower/ids.h"

// A test's own value, named at namespace scope.
constexpr DWORD kSample = 0x80040002;

// A line that names the value pins it; a byte of a stream is written as the file holds it.
TEST(User, Pins) {
  EXPECT_EQ(CloseThing, 0x80010001u);
  Expect(Bytes().u32(0x80010000));
}
// A value named in a header this test does not include, and one named inside another test.
TEST(User, Local) {
  constexpr DWORD kLocal = 0x80040001;
  EXPECT_EQ(Late(), 0x80030006u);
}
TEST(User, Sends) {
  EXPECT_EQ(Sent(), 0x80010001u);
  EXPECT_EQ(Sent(), 0x80040001u);
  EXPECT_EQ(Sent(), 0x80040002u);
}
