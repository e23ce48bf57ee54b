/*
 * Exercises the char16_t streams: one that builds a string, one that reads a string, one that
 * fills numbered placeholders, and a buffer over dynamic or caller-owned memory. Most tests write
 * through the usual stream operators and then take the text with str(). Taking the text has
 * effects of its own, such as ending the block with a NUL or freezing the buffer, so the order of
 * writes and str() calls matters.
 */
#include <gtest/gtest.h>

#include "utility/tests/print_string.h"

#include <iomanip>

#include "utility/text/formatstream.h"
#include "utility/text/stringstream.h"
#include "utility/text/strstreambuf.h"

using ZEL::OFormatStringStream;
using ZEL::OStringStream;
using ZEL::String;

namespace {

String Format(const char16_t *format, std::initializer_list<const char16_t *> args) {
  // Braces are needed here: with parentheses this line would declare a function taking a String.
  OFormatStringStream f{String(format)};
  for (const char16_t *a : args) f << a;
  return f.str();
}

}  // namespace

TEST(StringStreams, TakenTextNeverChanges) {
  OStringStream out;
  out << u"abc";
  String first = out.str();
  EXPECT_EQ(first.length(), 3u);
  EXPECT_EQ(first, u"abc");
  out << u'd';
  String second = out.str();
  // The first str() left a NUL behind "abc" and the next write goes after it: 3 + 1 + 1 = 5
  // characters. The comparison below passes lengths, since a plain C string would stop at that
  // NUL.
  EXPECT_EQ(second.length(), 5u);
  EXPECT_EQ(std::u16string(second.c_str(), 5), std::u16string(u"abc\0d", 5));
  EXPECT_EQ(first, u"abc");
  EXPECT_EQ(first.length(), 3u);
}

TEST(StringStreams, NumbersAndGrowth) {
  OStringStream out;
  // The 2.5 is written before std::fixed and keeps its short form. setw applies to the next item
  // alone, so just the 7 is padded.
  out << 1234567 << u' ' << -42 << u' ' << 2.5 << u' ' << std::fixed << std::setprecision(2) << 3.14159
      << u' ' << std::setw(5) << std::setfill(u'*') << 7 << std::endl;
  EXPECT_EQ(out.str(), u"1234567 -42 2.5 3.14 ****7\n");  // no thousands separators
  OStringStream big;
  std::u16string expected;
  // Yields 2890 digits and 1000 commas, enough to make the buffer grow repeatedly.
  for (int i = 0; i < 1000; ++i) {
    big << i << u',';
    expected += std::u16string(qv::Widen(std::to_string(i))) + u',';
  }
  EXPECT_EQ(big.str().ToStdWString(), expected);
}

TEST(StringStreams, SeeksInsideTheWrittenBlock) {
  OStringStream out;
  EXPECT_EQ(out.rdbuf()->pubseekoff(0, std::ios_base::beg, std::ios_base::out), 0);
  out << u"hello";
  // Seeking from the end is refused, as are targets outside the block; a failed seek leaves the
  // write position where it was.
  EXPECT_EQ(out.rdbuf()->pubseekoff(0, std::ios_base::end, std::ios_base::out), -1);
  EXPECT_EQ(out.rdbuf()->pubseekoff(-10, std::ios_base::cur, std::ios_base::out), -1);
  EXPECT_EQ(out.rdbuf()->pubseekoff(1000, std::ios_base::beg, std::ios_base::out), -1);
  EXPECT_EQ(out.rdbuf()->pubseekpos(1, std::ios_base::out), 1);
  out << u"E";
  EXPECT_EQ(out.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in | std::ios_base::out), -1);
  String s = out.str();
  // The text ends at the write position: after the seek to 1 and one more character that is 2, so
  // the old "llo" is dropped.
  EXPECT_EQ(s, u"hE");
}

TEST(StringStreams, ReadingAString) {
  ZEL::IStringStream empty{String()};
  EXPECT_EQ(empty.get(), std::char_traits<char16_t>::eof());
  EXPECT_TRUE(empty.eof());

  String text(u"12 3.5 word");
  ZEL::IStringStream in(text);
  int i = 0;
  double d = 0;
  String w;
  in >> i >> d >> w;
  EXPECT_EQ(i, 12);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(w, u"word");
  EXPECT_EQ(text, u"12 3.5 word");
  ZEL::IStringStream back(text);
  EXPECT_EQ(back.get(), u'1');
  EXPECT_FALSE(back.putback(u'x').good());  // the text is never changed
}

TEST(FormatStreams, Placeholders) {
  // Arguments fill placeholders by number. A repeated placeholder is filled at its last occurrence
  // and vanishes elsewhere, so "%1%2%1" with x and y gives "yx". A backslash after a number ends
  // it and disappears, which lets a digit follow: %1\2 with 5 gives 52. The pair %% shrinks to %
  // only if the format has a placeholder.
  struct Case {
    const char16_t *format;
    std::initializer_list<const char16_t *> args;
    const char16_t *expected;
  } cases[] = {
      {u"%2 then %1", {u"A", u"B"}, u"B then A"},
      {u"100%% of %1", {u"x"}, u"100% of x"},
      {u"100%%", {}, u"100%%"},  // no placeholder: written unchanged
      {u"%1\\2", {u"5"}, u"52"},
      {u"%0 and %-3 and %1", {u"A"}, u"%0 and %-3 and A"},
      {u"%1 and %1", {u"A"}, u" and A"},
      {u"%1%2%1", {u"x", u"y"}, u"yx"},
      {u"50%% %1 %25 %%", {u"a"}, u"50% a %25 %"},
      {u"%1%", {u"a"}, u"a%"},
      {u"", {}, u""},
  };
  for (const Case &c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << qv::Utf16ToUtf8(c.format);
}

TEST(FormatStreams, ArgumentsOfAnyTypeAndManipulators) {
  OFormatStringStream f{String(u"%3: %1 of %2")};
  // Manipulators use up no argument, so 3, 2.25 and "Total" are numbers 1, 2 and 3. 2.25 is an
  // exact tie and rounds to the even digit, 2.2.
  f << 3 << std::fixed << std::setprecision(1) << 2.25 << String(u"Total");
  EXPECT_EQ(f.str(), u"Total: 3 of 2.2");
}

TEST(FormatStreams, MissingArgumentsAreEmptyWhenTaken) {
  EXPECT_EQ(Format(u"[%1|%2|%3]", {u"a"}), u"[a||]");
  EXPECT_EQ(Format(u"[%2]", {}), u"[]");
  // More arguments than placeholders: the extra ones are ignored.
  EXPECT_EQ(Format(u"%1", {u"a", u"b"}), u"a");
}

TEST(FormatStreams, ResetFillsAgainAndTargetStreams) {
  OFormatStringStream f{String(u"<%1>")};
  f << u"one";
  String first = f.str();
  f.Reset();
  f << u"two";
  EXPECT_EQ(f.str(), u"<two>");
  EXPECT_EQ(first, u"<one>");

  OStringStream target;
  target << u"head ";
  ZEL::OFormatStream g(target, String(u"%2-%1"));
  g << u"x";
  // Still just the five characters of "head ".
  EXPECT_EQ(target.rdbuf()->PutPosition(), 5u);  // waits for the last argument
  g << u"y";
  EXPECT_EQ(target.str(), u"head y-x");
}

TEST(StrStreamBuf, DynamicGrowthAndFreeze) {
  ZEL::basic_strstreambuf<char16_t> buf(10);
  ZEL::WOStream out(&buf);
  out << u"abcdefghij";  // the first block: the minimum growth given
  EXPECT_EQ(buf.pcount(), 10);
  out << u'k';  // 10 + max(5, 32)
  std::u16string text(300, u'z');
  out << text.c_str();
  EXPECT_TRUE(out.good());
  EXPECT_EQ(buf.pcount(), 311);
  // str() freezes the buffer, because growing would move the block away from under the returned
  // pointer.
  char16_t *chars = buf.str();
  EXPECT_EQ(std::u16string(chars, 11), u"abcdefghijk");
  EXPECT_TRUE(buf.Flags() & buf.kFrozen);
  // Long enough to overrun any spare room left in the block; a short text might still fit.
  out << std::u16string(100, u'!').c_str();
  EXPECT_TRUE(out.bad());  // a frozen buffer does not grow
  buf.freeze(false);       // and the buffer frees its block again
}

TEST(StrStreamBuf, CallerArraysAreBounded) {
  char16_t array[4] = {};
  ZEL::basic_strstreambuf<char16_t> buf(array, 4, array);
  ZEL::WOStream out(&buf);
  out << u"abcdef";
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(std::u16string(array, 4), u"abcd");

  const char16_t text[] = u"read me";
  // A count of 0 means the text runs to its NUL, so the end lies at 7. Seeking to 7 is allowed, to
  // 8 is not.
  ZEL::basic_strstreambuf<char16_t> in(text, 0);
  ZEL::WIStream is(&in);
  String word;
  is >> word;
  EXPECT_EQ(word, u"read");
  EXPECT_EQ(in.pubseekoff(0, std::ios_base::beg, std::ios_base::in), 0);
  EXPECT_EQ(is.get(), u'r');
  EXPECT_EQ(in.pubseekoff(-1, std::ios_base::beg, std::ios_base::in), -1);
  EXPECT_EQ(in.pubseekoff(8, std::ios_base::beg, std::ios_base::in), -1);
  EXPECT_EQ(in.pubseekoff(0, std::ios_base::end, std::ios_base::in), 7);
  EXPECT_FALSE(is.putback(u'x').good());  // a constant text is not written
}
