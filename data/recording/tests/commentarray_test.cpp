/*
 * Checks the tick-sorted comment array with a fake comment that supplies only a tick and a
 * sameness test. Comments enter through InsertSorted, and the tests then read back the order,
 * search by tick, or pass the index from Find to RemoveAt. The fakes live on the stack and merely
 * count references, so refs shows when the array takes and drops its hold on one.
 */
#include "data/recording/commentarray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The two operations the array asks of a comment.
struct FakeComment : public IUnknown {
  FakeComment(INT32 tick, std::string text) : tick(tick), text(std::move(text)) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // Never deletes: the fakes are locals, so a count of zero must not free them.
  ULONG Release() override { return --refs; }
  HRESULT GetTick(INT32 *out) {
    if (failTick) return E_FAIL;
    *out = tick;
    return S_OK;
  }
  HRESULT IsSame(FakeComment *other) {
    return other->tick == tick && other->text == text ? S_OK : S_FALSE;
  }
  INT32 tick;
  std::string text;
  bool failTick = false;
  ULONG refs = 1;
};

using Comments = CommentArrayOf<FakeComment>;

std::vector<std::string> Texts(const Comments &a) {
  std::vector<std::string> texts;
  for (ULONG i = 0; i < a.GetCount(); ++i) texts.push_back(a[i]->text);
  return texts;
}

}  // namespace

TEST(CommentArray, OrdersBySignedTickAndKeepsAddingOrderAtOneTick) {
  FakeComment first(10, "first"), second(10, "second"), third(10, "third"), early(4, "early"),
      negative(-1, "negative"), unknown(7, "unknown");
  // GetTick now fails, so the stored tick 7 plays no part; at 0 the comment lands between -1 and
  // 4.
  unknown.failTick = true;  // orders at 0
  Comments a;
  for (FakeComment *c : {&first, &second, &third, &early, &negative, &unknown}) a.InsertSorted(c);
  EXPECT_EQ(Texts(a),
            (std::vector<std::string>{"negative", "unknown", "early", "first", "second", "third"}));
}

TEST(CommentArray, RemovingEqualCommentsTakesTheFirstMatchEachTime) {
  FakeComment a1(5, "same"), a2(5, "same"), other(5, "other"), probe(5, "same");
  Comments a;
  for (FakeComment *c : {&other, &a1, &a2}) a.InsertSorted(c);
  // One reference is the fake's own starting count, the second is held by the array.
  EXPECT_EQ(a1.refs, 2u);

  // The order is other, a1, a2, all at tick 5. The probe was never inserted, so it can match only
  // by content, and a1 at index 1 comes first.
  ULONG at = a.Find(&probe);
  ASSERT_EQ(at, 1u);
  EXPECT_TRUE(a.RemoveAt(at));
  EXPECT_EQ(a1.refs, 1u);
  EXPECT_EQ(a[1], &a2);

  // After a1 left, a2 moved down to index 1, so the same index now names a different comment.
  at = a.Find(&probe);
  ASSERT_EQ(at, 1u);
  EXPECT_TRUE(a.RemoveAt(at));
  EXPECT_EQ(a2.refs, 1u);
  EXPECT_EQ(a.Find(&probe), Comments::kNotFound);
  // Only index 0 is left, so 1 is out of range and the count must stay at 1.
  EXPECT_FALSE(a.RemoveAt(1));
  EXPECT_EQ(a.GetCount(), 1u);
}

TEST(CommentArray, CommentsAreEqualForTheSameObjectOrWhenTheCommentSaysSo) {
  FakeComment a(1, "x"), b(1, "x"), c(1, "y");
  EXPECT_TRUE(CommentsAreEqual(&a, &a));
  EXPECT_TRUE(CommentsAreEqual(&a, &b));
  EXPECT_FALSE(CommentsAreEqual(&a, &c));
  EXPECT_FALSE(CommentsAreEqual<FakeComment>(&a, nullptr));
}

TEST(CommentArray, SearchesFindTheRunAtATick) {
  Comments empty;
  EXPECT_EQ(empty.LowerBound(3), 0u);
  EXPECT_EQ(empty.LowerBoundByRun(3), 0u);
  EXPECT_EQ(empty.FindLastNotAfter(3), -1);

  FakeComment c1(1, "a"), c2(2, "b"), c3(2, "c"), c4(2, "d"), c5(5, "e");
  Comments a;
  for (FakeComment *c : {&c1, &c2, &c3, &c4, &c5}) a.InsertSorted(c);
  // The stored ticks are 1, 2, 2, 2, 5. For tick 2 the run covers indexes 1 to 3, so lower is 1
  // and lastNotAfter is 3. For the missing tick 3 lower is 4, the place where it would go, and
  // lastNotAfter stays 3.
  const struct {
    INT32 tick;
    ULONG lower;
    LONG lastNotAfter;
  } cases[] = {{0, 0, -1}, {1, 0, 0}, {2, 1, 3}, {3, 4, 3}, {5, 4, 4}, {9, 5, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(a.LowerBound(c.tick), c.lower);
    EXPECT_EQ(a.LowerBoundByRun(c.tick), c.lower);
    EXPECT_EQ(a.FindLastNotAfter(c.tick), c.lastNotAfter);
  }
}
