#include <gtest/gtest.h>

#include "platform/base/base.h"

namespace {

TEST(Utf16, LengthAndCompare) {
  EXPECT_EQ(wcslen(u"abc"), 3u);
  EXPECT_EQ(wcslen(u""), 0u);
  EXPECT_EQ(qv::StrLen(nullptr), 0u);
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
  EXPECT_GT(wcscmp(u"abcd", u"abc"), 0);
  EXPECT_GT(wcscmp(u"\xFFFF", u"a"), 0);  // unsigned code-unit order
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
}

TEST(Utf16, AsciiCaseInsensitive) {
  EXPECT_EQ(_wcsicmp(u"Map", u"mAP"), 0);
  EXPECT_EQ(_wcsnicmp(u"BlocksX", u"blocksY", 6), 0);
  EXPECT_NE(_wcsicmp(u"\u00C4", u"\u00E4"), 0);  // no folding outside ASCII
  // Folding to lower case puts '_' before letters.
  EXPECT_LT(_wcsicmp(u"_", u"A"), 0);
  EXPECT_LT(qv::StrICmpAscii(std::u16string_view(u"ab"), std::u16string_view(u"ABC")), 0);
  EXPECT_EQ(qv::StrICmpAscii(std::u16string_view(u"ZeL"), std::u16string_view(u"zEl")), 0);
}

TEST(Utf16, Utf8RoundTripIncludingSurrogatePairs) {
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // A é € 😀 z
  std::u16string w = qv::Utf8ToUtf16(utf8);
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[1], 0x00E9);
  EXPECT_EQ(w[2], 0x20AC);
  EXPECT_EQ(w[3], 0xD83D);
  EXPECT_EQ(w[4], 0xDE00);
  EXPECT_EQ(qv::Utf16ToUtf8(w), utf8);
  EXPECT_EQ(qv::Utf16ToUtf8(qv::Utf8ToUtf16("\xF4\x8F\xBF\xBF")), "\xF4\x8F\xBF\xBF");  // U+10FFFF
}

TEST(Utf16, InvalidUtf8BecomesReplacement) {
  struct Case {
    const char *name;
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"bad lead byte", "\xFF", u"\uFFFD"},
      {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at end", "ab\xE2\x82", u"ab\uFFFD"},
      {"truncated before ASCII", "\xF0\x9F\x98z", u"\uFFFDz"},
      {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case &c : cases) EXPECT_EQ(qv::Utf8ToUtf16(c.in), c.out) << c.name;
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacement) {
  const std::u16string lonelyHigh = {u'a', 0xD800, u'b'};
  const std::u16string lonelyLow = {0xDC00};
  const std::u16string reversed = {0xDE00, 0xD83D};
  EXPECT_EQ(qv::Utf16ToUtf8(lonelyHigh),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(qv::Utf16ToUtf8(lonelyLow), "\xEF\xBF\xBD");
  EXPECT_EQ(qv::Utf16ToUtf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
  const std::u16string highAtEnd = {u'x', 0xDBFF};
  EXPECT_EQ(qv::Utf16ToUtf8(highAtEnd), "x\xEF\xBF\xBD");
}

}  // namespace
