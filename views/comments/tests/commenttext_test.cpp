// The comment list's texts: channel and number cells, the filter, copy lines, the cell copy
// into a short buffer, page starts and the decimal anchor of times.
#include <gtest/gtest.h>

#include "views/comments/commenttext.h"

namespace {

using namespace comments;

// Stored channels count from 0 and are shown from 1, so 15 reads "16". The three functions differ
// just for the two special values: a comment without a channel is blank in the cell and the mark
// but "-1" as a number, and one on all channels takes the caller's word in the cell and "*"
// elsewhere.
TEST(CommentText, ChannelAndNumberCells) {
  struct Case {
    LONG value;
    const char16_t *cell, *mark, *number;
  } cases[] = {
      {kNoChannel, u"", u"", u"-1"}, {kAllChannels, u"All", u"*", u"*"}, {0, u"1", u"1", u"1"},
      {15, u"16", u"16", u"16"},     {63, u"64", u"64", u"64"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ChannelCell(c.value, u"All"), c.cell) << c.value;
    EXPECT_EQ(ChannelMark(c.value), c.mark) << c.value;
    EXPECT_EQ(NumberMark(c.value), c.number) << c.value;
  }
}

// The filter is a plain substring, compared without regard to case. A null text behaves like an
// empty one: an empty filter accepts it, any other filter turns it down.
TEST(CommentText, TheFilterMatchesAnywhereInAnyCase) {
  struct Case {
    const char16_t *text;
    const char16_t *filter;
    bool matches;
  } cases[] = {
      {u"xabcx", u"ABC", true},
      {u"XABCX", u"abc", true},
      {u"ab c", u"abc", false},
      {u"anything", u"", true},
      {nullptr, u"", true},
      {nullptr, u"a", false},
      {u"", u"a", false},
      {u"\u00c9tude", u"\u00e9t", true},  // beyond ASCII
      {u"Stimulus on", u"ON", true},
      {u"abc", u"abcd", false},
      {u"aaab", u"AAB", true},            // a start that fails, then one that fits
      {u"ababc", u"abc", true},
      {u"drug ", u"drug b", false},       // the text ends inside the filter
      {u"x\u00c4Bc", u"\u00e4b", true},  // lowered beyond ASCII inside the text
      {u"\u00c4", u"a", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FilterMatches(c.text, c.filter), c.matches)
        << (c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
                   : std::string("(null)"));
}

// The order of fields is channel, number, time, date, text, parted by tabs. A hidden field takes
// its tab with it, so no empty column stays behind.
TEST(CommentText, CopyLinesCarryTimesAndDatesOnlyWhenShown) {
  const CopyRow row{kAllChannels, 7, u"12:03:28.433994", u"24/08/2015", u"Eyes closed"};
  struct Case {
    bool times, dates;
    const char16_t *line;
  } cases[] = {
      {false, false, u"*\t7\tEyes closed\r\n"},
      {true, false, u"*\t7\t12:03:28.433994\tEyes closed\r\n"},
      {false, true, u"*\t7\t24/08/2015\tEyes closed\r\n"},
      {true, true, u"*\t7\t12:03:28.433994\t24/08/2015\tEyes closed\r\n"},
  };
  for (const Case &c : cases) {
    // AppendCopyLine adds to what the string holds, so each case needs a fresh one.
    std::u16string out;
    AppendCopyLine(out, row, c.times, c.dates);
    EXPECT_EQ(out, c.line) << c.times << c.dates;
  }
  // Lines follow one another; channel 0 copies as 1.
  std::u16string out;
  AppendCopyLine(out, {0, 1, {}, {}, u"a"}, false, false);
  // Channel 2 copies as 3, and an empty text still keeps the tab in front of it.
  AppendCopyLine(out, {2, 2, {}, {}, u""}, false, false);
  EXPECT_EQ(out, u"1\t1\ta\r\n3\t2\t\r\n");
}

// The size counts the terminator and the result does not: size 3 holds "He" and returns 2.
TEST(CommentText, ACellCopyNeverWritesPastItsBuffer) {
  char16_t buffer[6];
  struct Case {
    int size;
    const char16_t *text;
    int written;
    const char16_t *result;
  } cases[] = {
      {6, u"Hello", 5, u"Hello"}, {6, u"Hello!", 5, u"Hello"}, {3, u"Hello", 2, u"He"},
      {1, u"Hello", 0, u""},      {6, nullptr, 0, u""},
  };
  for (const Case &c : cases) {
    // The filler shows which elements were touched, since none of the texts contains it.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(CopyCell(buffer, c.size, c.text), c.written) << c.size;
    EXPECT_EQ(std::u16string(buffer), c.result) << c.size;
    for (int i = c.size; i < 6; ++i) EXPECT_EQ(buffer[i], u'#') << c.size << " at " << i;
  }
  // Size 0 (or no buffer) gets nothing at all.
  buffer[0] = u'#';
  // With size 0 there is no room even for the terminator, so the first element must keep its
  // filler.
  EXPECT_EQ(CopyCell(buffer, 0, u"x"), 0);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(CopyCell(nullptr, 6, u"x"), 0);
}

// Each start is the index of a page's first row, and -1 stands for a first page that holds no row.
// With an offset of 30 the first page has 70 left, which is 7 rows of 10, so the second page
// starts at row 7.
TEST(CommentText, PagesNeverSplitARow) {
  struct Case {
    const char *what;
    size_t rows;
    int rowHeight, pageLength, firstOffset;
    std::vector<long> starts;
  } cases[] = {
      {"no rows", 0, 10, 100, 0, {}},
      {"exactly one page", 10, 10, 100, 0, {0}},
      {"one row more", 11, 10, 100, 0, {0, 10}},
      {"a page one row short", 10, 10, 95, 0, {0, 9}},
      {"first page offset", 12, 10, 100, 30, {0, 7}},
      {"first row does not fit", 3, 10, 100, 95, {-1, 0}},
      {"rows taller than a page: each alone", 3, 150, 100, 0, {-1, 0, 1, 2}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PageStarts(c.rows, c.rowHeight, c.pageLength, c.firstOffset), c.starts) << c.what;
}

// The anchor is the separator's index, or the end of the leading digits when there is none: "42 s"
// gives 2. Colons do not end the search, so "12:03:28.4" gives 8.
TEST(CommentText, TimesLineUpOnTheirDecimalPoints) {
  struct Case {
    const char16_t *text;
    char16_t separator;
    size_t anchor;
  } cases[] = {
      {u"1.5", u'.', 1},  {u"123.25", u'.', 3}, {u"123,25", u',', 3}, {u"12:03:28.4", u'.', 8},
      {u"42 s", u'.', 2}, {u"s", u'.', 0},      {u"", u'.', 0},
  };
  for (const Case &c : cases) EXPECT_EQ(DecimalAnchor(c.text, c.separator), c.anchor);
}

}  // namespace
