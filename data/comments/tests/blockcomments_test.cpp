// Comments owned by all-channel blocks: adding, whole copies and range copies.
#include <gtest/gtest.h>

#include "data/comments/tests/comments_fixtures.h"
#include "data/recording/record.h"

using namespace commentstest;
using ZELData::AllChan;

namespace {

// The defaulted comparison lets the tests compare whole lists of marks at once.
struct Mark {
  INT32 tick;
  INT32 channel;
  bool operator==(const Mark &) const = default;
};

// Lists the marks in array order, so a comparison with an expected list checks the order too. A
// block without an array gives an empty list. Ownership is checked on the way: every comment must
// name this block.
std::vector<Mark> MarksOf(const AllChan *block) {
  std::vector<Mark> marks;
  const CommentArray *comments = block->Comments();
  for (ULONG i = 0; comments && i < comments->GetCount(); ++i) {
    Mark m{0, 0};
    comments->GetAt(i)->GetTick(&m.tick);
    comments->GetAt(i)->QueryChannel(&m.channel);
    marks.push_back(m);
    IAllChan *owner = nullptr;
    comments->GetAt(i)->GetBlock(&owner);
    EXPECT_EQ(owner, static_cast<const IAllChan *>(block));
    // GetBlock hands out a reference; keeping it would hold the block alive beyond the test's own
    // Ref.
    if (owner) owner->Release();
  }
  return marks;
}

// A span of 100 ticks without channel entries, with comments at (tick, channel).
Ref<AllChan> SpanWith(const std::vector<Mark> &marks) {
  Ref<AllChan> block(new AllChan(0), false);
  block->length = 100;
  // The temporary Ref ends with the statement, so from then on the block's reference keeps the
  // comment.
  for (const Mark &m : marks) block->AddComment(Ordinary(u"c", m.channel, m.tick).get());
  return block;
}

}  // namespace

TEST(BlockComments, AddingOrdersByTickAndTheBlockDetachesWhenItEnds) {
  Ref<ZELTrevoComment> late = Ordinary(u"late", 0, 30);
  Ref<AllChan> block = SpanWith({{20, 1}});
  // The answer is the index of insertion: tick 30 goes behind tick 20, at 1, and tick 10 then goes
  // in front, at 0.
  EXPECT_EQ(block->AddComment(late.get()), 1u);
  EXPECT_EQ(block->AddComment(Ordinary(u"early", 2, 10).get()), 0u);
  EXPECT_EQ(block->AddComment(nullptr), CommentArray::kNotFound);
  EXPECT_EQ(MarksOf(block.get()), (std::vector<Mark>{{10, 2}, {20, 1}, {30, 0}}));

  // Drops the last reference while late is still held here, so the comment outlives its block.
  block = Ref<AllChan>();
  IAllChan *owner = reinterpret_cast<IAllChan *>(1);
  EXPECT_EQ(late->GetBlock(&owner), S_FALSE);
  EXPECT_EQ(owner, nullptr);
}

TEST(BlockComments, WholeCopyClonesCommentsOnlyWhenAsked) {
  Ref<AllChan> source = SpanWith({{5, -1}, {70, 3}});
  Ref<AllChan> plain(new AllChan(*source.get(), false), false);
  EXPECT_EQ(plain->Comments(), nullptr);

  Ref<AllChan> copy(new AllChan(*source.get(), false, true), false);
  EXPECT_EQ(MarksOf(copy.get()), (std::vector<Mark>{{5, -1}, {70, 3}}));
  // A comment has one owner, so a copy needs objects of its own.
  EXPECT_NE(copy->Comments()->GetAt(0), source->Comments()->GetAt(0));
  // The source keeps its own comments.
  EXPECT_EQ(MarksOf(source.get()), (std::vector<Mark>{{5, -1}, {70, 3}}));
}

// Ticks in a copy count from its start: in the range 10 to 60, tick 10 becomes 0 and tick 50
// becomes 40. A mask drops comments of channels it lacks, here channel 2, but only with its flag
// set and at least one bit in it.
TEST(BlockComments, RangeCopiesMoveCommentsAndFilterByFlagsAndMask) {
  Ref<AllChan> source = SpanWith({{0, -1}, {10, 1}, {50, 2}, {100, 1}});
  ZEL::Bitset one;
  one.SetBit(1, true);
  ZEL::Bitset none;
  struct Case {
    const char *name;
    LONG start, end;
    DWORD flags;
    const ZEL::Bitset *mask;
    std::vector<Mark> expected;
  } cases[] = {
      {"inner range", 10, 60, 0, nullptr, {{0, 1}, {40, 2}}},
      {"to the length takes the end tick", 50, 100, 0, nullptr, {{0, 2}, {50, 1}}},
      {"without comments", 0, 100, ZELData::kCopyNoComments, nullptr, {}},
      {"mask keeps all-channel comments",
       0,
       100,
       ZELData::kCopyMaskedChannels,
       &one,
       {{0, -1}, {10, 1}, {100, 1}}},
      {"mask without its flag", 0, 90, 0, &one, {{0, -1}, {10, 1}, {50, 2}}},
      {"empty mask does not filter",
       0,
       90,
       ZELData::kCopyMaskedChannels,
       &none,
       {{0, -1}, {10, 1}, {50, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<AllChan> copy(
        ZELData::CopyAllChanRange(*source.get(), c.start, c.end, nullptr, c.flags, c.mask), false);
    EXPECT_EQ(MarksOf(copy.get()), c.expected);
    EXPECT_EQ(copy->length, DWORD(c.end - c.start));
  }
}

// An end of 0xFFFF stands for the block's length: from 20 that makes 100 - 20 = 80 ticks. An empty
// or reversed range, or an end beyond 100, makes no copy.
TEST(BlockComments, ShortRangeCopyBounds) {
  Ref<AllChan> source = SpanWith({{60, 0}});
  struct Case {
    WORD start, end;
    bool made;
    DWORD length;
  } cases[] = {{20, 0xFFFF, true, 80},
               {0, 100, true, 100},
               {30, 30, false, 0},
               {40, 20, false, 0},
               {0, 101, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.end);
    // Starts as a non-null pointer, so the refused cases show that the call itself writes null.
    AllChan *out = reinterpret_cast<AllChan *>(1);
    const bool empty =
        ZELData::CopyAllChanShortRange(*source.get(), 0, c.start, c.end, nullptr, &out);
    EXPECT_EQ(empty, !c.made);
    EXPECT_EQ(out != nullptr, c.made);
    if (!out) continue;
    EXPECT_EQ(out->length, c.length);
    // The comment moves with the start: 60 - 20 = 40 in the first case, 60 in the second.
    EXPECT_EQ(MarksOf(out), (std::vector<Mark>{{INT32(60 - c.start), 0}}));
    out->Release();
  }
}
