// Channel list text: the grammar, the all-channels word and the formatting of runs.
#include "controls/edits/channellist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinnedlocale.h"

namespace {

using editstest::PinnedLocale;
using ZEL::Bitset;
using ZEL::String;
using ZELControls::FormatChannelList;
using ZELControls::ParseChannelList;

// The channels (1-based) of a set without fill.
std::vector<ULONG> Channels(const Bitset &set) {
  std::vector<ULONG> out;
  // Bit p stands for channel p + 1. Only the stored words are looked at, so the channels that a
  // fill adds beyond them would be missed.
  for (ULONG p = 0; p < set.WordCount() * 32; ++p)
    if (set.GetBit(p)) out.push_back(p + 1);
  return out;
}

// Takes bit positions from 0, while texts and Channels count from 1: Of({0, 2}) is the text "1,3".
Bitset Of(std::initializer_list<ULONG> bits) {
  Bitset set;
  for (ULONG b : bits) set.SetBit(b, true);
  return set;
}

// The fill covers only what lies beyond the stored words, so those must be full as well; a filled
// set with one cleared bit does not mean all.
bool MeansAll(const Bitset &set) {
  if (!set.Fill()) return false;
  for (ULONG w = 0; w < set.WordCount(); ++w)
    if (set.Word(w) != 0xFFFFFFFFu) return false;
  return true;
}

struct ParseCase {
  const char16_t *text;
  std::vector<ULONG> channels;
};

class ChannelList : public ::testing::Test {
 protected:
  PinnedLocale us{"en_US"};
};

TEST_F(ChannelList, GrammarReadsUpToTheFirstCharacterThatDoesNotFit) {
  // Reading stops for good at the first misfit but keeps what came before: "1, 3" ends at the
  // space and gives 1. 4294967296 does not fit 32 bits and ends the list, so its 3 is lost, while
  // 4294967295 can be read but names no usable channel.
  const ParseCase cases[] = {
      {u"", {}},
      {u"1-3,5", {1, 2, 3, 5}},
      {u"1, 3", {1}},
      {u" 1", {}},
      {u"1,,2", {1}},
      {u"1,", {1}},
      {u"1;2", {1}},
      {u"2-", {2}},
      {u"-2", {}},
      {u"3-3", {3}},
      {u"007", {7}},
      {u"x1", {}},
      {u"1x,2", {1}},
      {u"1,4294967296,3", {1}},
      {u"2,4294967295", {2}},
      // 0 names no channel; a reversed range fills between its ends.
      {u"0", {}},
      {u"0,4", {4}},
      {u"0-3", {1, 2, 3}},
      {u"5-3", {3, 4, 5}},
      {u"3-0", {1, 2, 3}},
  };
  for (const ParseCase &c : cases) {
    const Bitset set = ParseChannelList(c.text, u"All");
    EXPECT_EQ(set.Fill(), 0u) << String(c.text).ToUtf8();
    EXPECT_EQ(Channels(set), c.channels) << String(c.text).ToUtf8();
  }
}

TEST_F(ChannelList, HighPositionsAreIgnoredSoASetCannotGrowWithoutBound) {
  // Channel 65536 is the highest one kept. It is bit 65535, in the last of 65536 / 32 = 2048
  // words, and the larger numbers must not add a word.
  const Bitset top = ParseChannelList(u"65536,65537,4000000000", u"All");
  EXPECT_EQ(Channels(top), std::vector<ULONG>{65536});
  EXPECT_EQ(top.WordCount(), 65536u / 32);
  // A range reaching past the limit stops there.
  const Bitset range = ParseChannelList(u"65535-4294967295", u"All");
  EXPECT_EQ(Channels(range), (std::vector<ULONG>{65535, 65536}));
  EXPECT_EQ(range.WordCount(), 65536u / 32);
}

TEST_F(ChannelList, ListSeparatorFollowsTheLocale) {
  // Replaces the fixture's en_US for this test: the separator becomes ";", and a comma now ends
  // the list after the 1.
  PinnedLocale de("de_DE");
  EXPECT_EQ(Channels(ParseChannelList(u"1;2-3", u"All")), (std::vector<ULONG>{1, 2, 3}));
  EXPECT_EQ(Channels(ParseChannelList(u"1,2", u"All")), std::vector<ULONG>{1});
  EXPECT_EQ(FormatChannelList(Of({0, 2, 3}), u"All"), u"1;3-4");
}

TEST_F(ChannelList, AllChannelsWordAnywhereInAnyCase) {
  for (const char16_t *text : {u"all", u"ALL", u"All channels", u"1,all", u"some ALL text"})
    EXPECT_TRUE(MeansAll(ParseChannelList(text, u"All"))) << String(text).ToUtf8();
  EXPECT_FALSE(MeansAll(ParseChannelList(u"Al", u"All")));
  // An empty word stands for the loaded one.
  EXPECT_EQ(ZELControls::AllChannelsWord(), u"All");
  EXPECT_TRUE(MeansAll(ParseChannelList(u"aLl", String())));
  // With an empty word a plain list must still be read as a list; searching for the empty text
  // itself would find it everywhere.
  EXPECT_EQ(Channels(ParseChannelList(u"2", String())), std::vector<ULONG>{2});
}

TEST_F(ChannelList, FormatWritesRunsAndRoundTrips) {
  EXPECT_EQ(FormatChannelList(Bitset(), u"All"), u"");
  EXPECT_EQ(FormatChannelList(Of({0, 1}), u"All"), u"1-2");
  EXPECT_EQ(FormatChannelList(Of({3}), u"All"), u"4");
  EXPECT_EQ(FormatChannelList(Of({0, 2}), u"All"), u"1,3");
  // Bits 31 and 32 lie in different words and must still join into one run, 32-33.
  EXPECT_EQ(FormatChannelList(Of({31, 32, 1000}), u"All"), u"32-33,1001");
  const Bitset set = Of({0, 1, 2, 4, 7, 8});
  const String text = FormatChannelList(set, u"All");
  EXPECT_EQ(text, u"1-3,5,8-9");
  EXPECT_TRUE(ParseChannelList(text, u"All") == set);

  Bitset all = ParseChannelList(u"all", u"All");
  EXPECT_EQ(FormatChannelList(all, u"Every one"), u"Every one");
  // A filled set with a clear bit is written up to its words, not as all channels.
  all.SetBit(1, false);
  // The parsed set stores two words, so its text ends at 2 x 32 = 64, and the cleared bit 1 leaves
  // out channel 2.
  EXPECT_EQ(FormatChannelList(all, u"All"), u"1,3-64");
}

TEST_F(ChannelList, ParserObjectWritesItsTargetAndReportsNumbers) {
  Bitset set;
  // The parser writes into the set it was given, and both its separator and its range mark may be
  // longer than one character. The x ends the list after 7.
  ZEL::bitsetparser<Bitset> parser(set, u" / ", u"..");
  parser.Parse(u"1..3 / 7 / x");
  EXPECT_EQ(Channels(set), (std::vector<ULONG>{1, 2, 3, 7}));
  // A null text is accepted and leaves the target as it was.
  parser.Parse(nullptr);
  EXPECT_EQ(Channels(set), (std::vector<ULONG>{1, 2, 3, 7}));

  // Starts at 99 so that a reported 0 can be told from no report. The number 0 is reported but
  // sets no bit; 40 sets bit 39.
  ULONG number = 99;
  Bitset other;
  ZEL::bitsetparser<Bitset>::set_bitpos{other, &number}(0);
  EXPECT_EQ(number, 0u);
  EXPECT_TRUE(Channels(other).empty());
  ZEL::bitsetparser<Bitset>::set_bitpos{other, &number}(40);
  EXPECT_EQ(number, 40u);
  EXPECT_EQ(Channels(other), std::vector<ULONG>{40});
}

}  // namespace
