// The validators' regular expressions.
#include "platform/owl/app/regexp.h"

#include <gtest/gtest.h>

namespace {

// A match reports where it starts and how long it is: b+c in abbbcd starts at 1 and covers four
// characters. For ^a*a the star must give one character back to the final a, and the match still
// spans all three.
TEST(Regexp, FindsWithAnchorsClassesAndRepeats) {
  struct Case {
    const char16_t *pattern, *text;
    size_t at, length;
  } cases[] = {
      {u"^[0-9]+$", u"123", 0, 3},
      {u"^[0-9]+$", u"", owl::tstring::npos, 0},
      {u"^[0-9]*$", u"", 0, 0},
      {u"^[\\-][0-9]*[\\:][0-9]*$", u"-1:30", 0, 5},
      {u"^[\\:]$", u"\\", owl::tstring::npos, 0},
      {u"b+c", u"abbbcd", 1, 4},
      {u"a.c", u"xxabcx", 2, 3},
      {u"[^0-9]+", u"12ab3", 2, 2},
      {u"colou?r", u"my color", 3, 5},
      {u"x\\.y$", u"x.y", 0, 3},
      {u"^a*a", u"aaa", 0, 3},
  };
  for (const Case &c : cases) {
    owl::TRegexp re(c.pattern);
    ASSERT_EQ(re.status(), owl::TRegexp::OK) << static_cast<int>(&c - cases);
    // No row expects 99, so a match that leaves the length unset fails.
    size_t length = 99;
    EXPECT_EQ(re.find(c.text, &length), c.at) << static_cast<int>(&c - cases);
    if (c.at != owl::tstring::npos) {
      EXPECT_EQ(length, c.length) << static_cast<int>(&c - cases);
    }
  }
}

TEST(Regexp, BadPatternsAreReportedAndMatchNothing) {
  // An open class, a repeat with nothing before it, a doubled repeat, a reversed range and a
  // trailing backslash.
  for (const char16_t *bad : {u"[0-9", u"*a", u"a**", u"[9-0]", u"a\\"}) {
    owl::TRegexp re(bad);
    EXPECT_EQ(re.status(), owl::TRegexp::ILLEGAL);
    size_t length = 0;
    EXPECT_EQ(re.find(u"a9", &length), owl::tstring::npos);
  }
  EXPECT_EQ(owl::TRegexp(nullptr).status(), owl::TRegexp::ILLEGAL);
}

}  // namespace
