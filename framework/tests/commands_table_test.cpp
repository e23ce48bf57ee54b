// Command table slots: quarantine of released slots and the handle limit.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/commands/commandtable.h"

namespace {

struct Fake {
  int n;
};

// A slot's handle is 0x1000 plus its index, so slot 3 answers to 0x1003. After a removal that
// handle must find nothing rather than another command, which is why the slot is held back until
// Announce.
TEST(CommandTable, ReleasedSlotAnswersNoCommandUntilAnnounced) {
  VEK::CommandSlots<Fake> table;
  Fake a{0}, b{1}, c{2}, d{3}, e{4}, f{5};
  EXPECT_EQ(table.Insert(&a), 0u);
  EXPECT_EQ(table.Insert(&b), 1u);
  EXPECT_EQ(table.Insert(&c), 2u);
  EXPECT_EQ(table.Insert(&d), 3u);
  EXPECT_TRUE(table.Remove(3));
  EXPECT_FALSE(table.Remove(3));
  EXPECT_EQ(table.ByHandle(0x1003), nullptr);
  // Never-used slots first: the freed slot 3 is not handed out.
  EXPECT_EQ(table.Insert(&e), 4u);
  EXPECT_EQ(table.ByHandle(0x1004), &e);
  EXPECT_EQ(table.ByHandle(0x1003), nullptr);
  EXPECT_EQ(table.Occupied(), 4u);
  table.Announce();
  EXPECT_EQ(table.Insert(&f), 5u);
  EXPECT_EQ(table.ByHandle(0x0FFF), nullptr);
  EXPECT_EQ(table.ByHandle(0), nullptr);
  EXPECT_EQ(table.Insert(nullptr), VEK::kNoCommandSlot);
  // The value for "no slot" maps to 0x0FFF, one below the first handle, and ByHandle finds nothing
  // there.
  EXPECT_EQ(VEK::CommandHandleOf(VEK::kNoCommandSlot), 0x0FFFu);
}

TEST(CommandTable, AtMost4096SlotsAndQuarantineHoldsAtTheLimit) {
  VEK::CommandSlots<Fake> table;
  // One object more than the table holds, so that the last is never part of the fill and can take
  // a freed slot later.
  std::vector<Fake> fakes(VEK::kMaxCommandSlots + 1);
  for (DWORD i = 0; i < VEK::kMaxCommandSlots; ++i) ASSERT_EQ(table.Insert(&fakes[i]), i);
  EXPECT_EQ(VEK::CommandHandleOf(VEK::kMaxCommandSlots - 1), 0x1FFFu);
  Fake extra{0};
  EXPECT_EQ(table.Insert(&extra), VEK::kNoCommandSlot);
  EXPECT_TRUE(table.Remove(7));
  EXPECT_TRUE(table.Remove(5));
  EXPECT_EQ(table.Insert(&extra), VEK::kNoCommandSlot);  // released, not yet announced
  table.Announce();
  EXPECT_EQ(table.Insert(&extra), 5u);  // lowest announced slot first
  EXPECT_EQ(table.Insert(&fakes.back()), 7u);
  EXPECT_EQ(table.Insert(&extra), VEK::kNoCommandSlot);
  EXPECT_EQ(table.Count(), VEK::kMaxCommandSlots);
  EXPECT_EQ(table.ByHandle(0x2000), nullptr);
}

// An order of 0 means none was given and sorts behind all given ones, while -5 comes before 10.
// Among equal orders the smaller depth wins, then the smaller sequence: 4 and 7 share order 10 and
// depth 1. The sequence leaves no ties, so the unstable std::sort still has one possible result.
TEST(CommandTable, EnumerationOrderIsOrderThenDepthThenSequence) {
  // (given order, depth, sequence) in creation order.
  std::vector<VEK::CommandRank> ranks = {
      {VEK::CommandOrderOf(0), 0, 0},  {VEK::CommandOrderOf(20), 0, 1},
      {VEK::CommandOrderOf(10), 2, 2}, {VEK::CommandOrderOf(0), 1, 3},
      {VEK::CommandOrderOf(10), 1, 4}, {VEK::CommandOrderOf(-5), 3, 5},
      {VEK::CommandOrderOf(0), 0, 6},  {VEK::CommandOrderOf(10), 1, 7},
  };
  std::sort(ranks.begin(), ranks.end(), VEK::CommandRankLess);
  std::vector<DWORD> sequences;
  for (const VEK::CommandRank &r : ranks) sequences.push_back(r.sequence);
  EXPECT_EQ(sequences, (std::vector<DWORD>{5, 4, 7, 2, 1, 0, 6, 3}));
}

}  // namespace
