/*
 * Exercises the UTF-16 comparison helpers and the two conversions between UTF-8 and UTF-16. The
 * comparison tests go partly through the C run-time names and partly through the qv functions
 * beneath them. The conversion tests use tables of ill-formed input and then move each sequence
 * across block boundaries, because the decoder handles ASCII in blocks and other bytes one
 * sequence at a time. Both paths must agree wherever a sequence falls.
 */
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
  // The limit of 6 stops the comparison before the differing X and Y.
  EXPECT_EQ(_wcsnicmp(u"BlocksX", u"blocksY", 6), 0);
  EXPECT_NE(_wcsicmp(u"\u00C4", u"\u00E4"), 0);  // no folding outside ASCII
  // Folding to lower case puts '_' before letters.
  EXPECT_LT(_wcsicmp(u"_", u"A"), 0);
  // The first two units are equal after folding, so the shorter text sorts first.
  EXPECT_LT(qv::StrICmpAscii(std::u16string_view(u"ab"), std::u16string_view(u"ABC")), 0);
  EXPECT_EQ(qv::StrICmpAscii(std::u16string_view(u"ZeL"), std::u16string_view(u"zEl")), 0);
}

TEST(Utf16, Utf8RoundTripIncludingSurrogatePairs) {
  // These 11 bytes hold five characters of 1, 2, 3, 4 and 1 bytes. The four-byte one becomes a
  // surrogate pair, which makes six code units.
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
  // The number of U+FFFD shows where a sequence is given up. In E0 80 AF the 80 is outside the
  // range allowed after E0, so E0 ends alone and both later bytes are stray: three replacements.
  // E2 82 is a correct but unfinished prefix, so it gives one.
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

// ASCII is widened in blocks: every ill-formed or multi-byte sequence is placed at each
// offset around a block's edges, after and before ASCII runs, and at the end of the text.
TEST(Utf16, SequencesAtTheEdgesOfAsciiRuns) {
  struct Case {
    const char *name;
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"lone continuation", "\x80", u"\uFFFD"},
      {"bad lead byte", "\xFF", u"\uFFFD"},
      {"lead byte C1", "\xC1\xBF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"two-byte cut by ASCII", "\xC3", u"\uFFFD"},
      {"three-byte cut by ASCII", "\xE2\x82", u"\uFFFD"},
      {"four-byte cut by ASCII", "\xF0\x9F\x98", u"\uFFFD"},
      {"continuations after a whole sequence", "\xC3\xA9\x80\x80", u"\u00E9\uFFFD\uFFFD"},
      {"two-byte", "\xC3\xA9", u"\u00E9"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"four-byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  // Its 37 characters cover the longest prefix taken below, 33.
  const std::string ascii = "0123456789abcdefghijklmnopqrstuvwxyz!";
  for (const Case &c : cases) {
    // The lengths sit just below, on and just above 8, 16 and 32, so a sequence starts on either
    // side of a block edge.
    for (size_t before : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33}) {
      for (size_t after : {0, 1, 15, 16, 17}) {
        const std::string head = ascii.substr(0, before), tail = ascii.substr(0, after);
        const std::u16string want = qv::Widen(head) + c.out + qv::Widen(tail);
        EXPECT_EQ(qv::Utf8ToUtf16(head + c.in + tail), want)
            << c.name << ", " << before << " bytes before, " << after << " after";
      }
    }
  }
  // Runs of sequences between runs of ASCII, and bytes with the top bit in every place of
  // a block.
  EXPECT_EQ(qv::Utf8ToUtf16(std::string(16, 'a') + "\xFF\xFF" + std::string(16, 'b') + "\xC3"),
            std::u16string(16, u'a') + u"\uFFFD\uFFFD" + std::u16string(16, u'b') + u"\uFFFD");
  // One stray byte in an otherwise ASCII block must stop block widening at any of the 16 positions
  // without disturbing its neighbors.
  for (size_t at = 0; at < 16; ++at) {
    std::string in(16, 'x');
    in[at] = '\x80';
    std::u16string want(16, u'x');
    want[at] = 0xFFFD;
    EXPECT_EQ(qv::Utf8ToUtf16(in), want) << "top bit at " << at;
  }
  // A sequence at every place of runs longer than the widest vectors, on both sides.
  for (size_t at = 0; at <= 200; ++at) {
    // The input is 202 bytes and the result 201 units, since the two-byte sequence gives one unit.
    const std::string in = std::string(at, 'x') + "\xC3\xA9" + std::string(200 - at, 'y');
    const std::u16string want =
        std::u16string(at, u'x') + u"\u00E9" + std::u16string(200 - at, u'y');
    EXPECT_EQ(qv::Utf8ToUtf16(in), want) << "sequence at " << at;
  }
  // 0x7F and 0 are the two ends of the ASCII range. Neither 1000 nor 40 is a multiple of 16, so a
  // tail of 8 bytes remains after the whole blocks.
  EXPECT_EQ(qv::Utf8ToUtf16(std::string(1000, '\x7F')), std::u16string(1000, u'\x7F'));
  EXPECT_EQ(qv::Utf8ToUtf16(std::string(40, '\0')), std::u16string(40, u'\0'));
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacement) {
  const std::u16string lonelyHigh = {u'a', 0xD800, u'b'};
  const std::u16string lonelyLow = {0xDC00};
  // A low half followed by a high half is not a pair, so each is replaced separately.
  const std::u16string reversed = {0xDE00, 0xD83D};
  // The literal is split because the hex escape would otherwise take the "b" as another digit.
  EXPECT_EQ(qv::Utf16ToUtf8(lonelyHigh),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(qv::Utf16ToUtf8(lonelyLow), "\xEF\xBF\xBD");
  EXPECT_EQ(qv::Utf16ToUtf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // A high half as the last unit also checks that the encoder does not look past the end for its
  // partner.
  const std::u16string highAtEnd = {u'x', 0xDBFF};
  EXPECT_EQ(qv::Utf16ToUtf8(highAtEnd), "x\xEF\xBF\xBD");
}

}  // namespace
