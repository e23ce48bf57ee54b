// The data object's event-comment face: forwarding and the data object's hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/recording/allchan.h"
#include "data/recording/commentarray.h"
#include "data/recording/eventcomments.h"
#include "data/recording/trevomemdata.h"
#include "utility/text/zelstring.h"

namespace {

using namespace ZELData;

// Records every hook call as a short text.
class HookedData final : public TrevoMemData {
 public:
  // Keeps the calls in order, so comparing the whole vector catches a missing, extra or misplaced
  // hook call as well as a wrong argument.
  std::vector<std::string> calls;
  void OnEventCommentsAdded(DWORD count, ITrevoComment *const *) override {
    calls.push_back("added " + std::to_string(count));
  }
  void OnEventCommentsChanged() override { calls.push_back("changed"); }
  void OnEventCommentBatch(LONG begin, LONG value) override {
    calls.push_back("batch " + std::to_string(begin) + " " + std::to_string(value));
  }
};

class EventCommentFace : public ::testing::Test {
 protected:
  // Builds two records with one block of 1000 ticks each, so block index and record index are the
  // same number and CommentsIn(1) speaks of record 1.
  void SetUp() override {
    data = new HookedData;
    for (int r = 0; r < 2; ++r) {
      CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
      auto *block = new AllChan(0);
      block->length = 1000;
      block->flags = 0;
      record->TakeBlock(block);
      // TakeBlock leaves the record holding the block, so the reference from new is given back
      // here. Without this the block would outlive its record.
      block->Release();
      record->length = 1000;
      data->AppendRecord(record);
    }
    // Runs after both records are appended, since the tests look blocks up by their index over the
    // whole data object.
    data->RebuildBlockIndex(false);
    ASSERT_EQ(data->QueryInterface(IID_IEventCommentContainer, reinterpret_cast<void **>(&face)),
              S_OK);
  }
  // Two references end here: the one QueryInterface added for face and the one data has had since
  // new.
  void TearDown() override {
    face->Release();
    data->Release();
  }
  // A block without any comment may have no list at all, which counts as 0 just like an empty
  // list.
  DWORD CommentsIn(DWORD block) const {
    const CommentArray *list = data->BlockAt(block)->Comments();
    return list ? list->GetCount() : 0;
  }
  // Varies only channel, position and kind, the three things the deletions select by; the other
  // arguments stay fixed.
  HRESULT Add(LONG channel, ULONGLONG position, LONG kind) {
    ZEL::String text = ZEL::String::FromUtf8("e");
    return face->AddEventComment(0, channel, position, kind, 0, 7, text.AsInterface());
  }
  HookedData *data = nullptr;
  IEventCommentContainer *face = nullptr;
};

// Checks the two ways in: an addition outside an update reaches its block at once, while those
// between begin and end wait for the outermost end.
TEST_F(EventCommentFace, AdditionsReachTheBlocksAndTheDataObjectsHooks) {
  EXPECT_EQ(Add(0, DataPosition(1, 30), 4), S_OK);
  EXPECT_EQ(CommentsIn(1), 1u);
  EXPECT_EQ(CommentsIn(0), 0u);

  // Held inside a nested update, added once when the outermost update ends.
  EXPECT_EQ(face->BeginEventComments(11), S_OK);
  // Nesting is now 2, so the first end only lowers it to 1 and the comments stay held; the second
  // end lets them through.
  EXPECT_EQ(face->BeginEventComments(12), S_OK);
  EXPECT_EQ(Add(1, DataPosition(0, 10), 4), S_OK);
  EXPECT_EQ(Add(2, DataPosition(0, 20), 5), S_OK);
  EXPECT_EQ(CommentsIn(0), 0u);
  // S_FALSE tells the caller that this end did not close an update, either because an outer one is
  // still open or because none was open.
  EXPECT_EQ(face->EndEventComments(13), S_FALSE);
  EXPECT_EQ(face->EndEventComments(14), S_OK);
  EXPECT_EQ(CommentsIn(0), 2u);
  EXPECT_EQ(face->EndEventComments(15), S_FALSE);  // no begin: nesting stays at 0
  EXPECT_EQ(data->EventCommentStore().Nesting(), 0);

  // Only the outermost pair reports a batch, with the values given to it: 11 at the begin and 14
  // at the end. The inner 12 and 13 and the unmatched 15 leave no trace. The two held additions
  // arrive as one "added 2", ahead of the closing batch call.
  EXPECT_EQ(data->calls,
            (std::vector<std::string>{"added 1", "batch 1 11", "added 2", "batch 0 14"}));

  ITrevoComment *none = nullptr;
  EXPECT_EQ(face->AddEventComments(1, &none), E_FAIL);
  EXPECT_EQ(data->calls.size(), 4u);  // a failed addition is not told
}

// Removes five comments step by step, each step with another selection, and checks after each
// which block lost what. The steps build on one another, so their order matters.
TEST_F(EventCommentFace, DeletionsByKindChannelAndRange) {
  // (channel, record, kind)
  const struct {
    LONG channel;
    DWORD record;
    LONG kind;
  } made[] = {{0, 0, 4}, {1, 0, 4}, {1, 1, 4}, {1, 1, 5}, {2, 1, 4}};
  // Record 0 ends up with two comments and record 1 with three, of which one has kind 5.
  for (const auto &m : made) ASSERT_EQ(Add(m.channel, DataPosition(m.record, 50), m.kind), S_OK);
  // Forgets the "added" calls, so that from here on the list holds only what the deletions report.
  data->calls.clear();

  EXPECT_EQ(face->DeleteEventCommentsInRange(0, 0, -3, 4), S_OK);  // limit 0: nothing
  EXPECT_EQ(CommentsIn(0) + CommentsIn(1), 5u);
  EXPECT_TRUE(data->calls.empty());

  // Takes (1, 0, 4) and (1, 1, 4). The comment (1, 1, 5) is on the same channel but survives
  // because its kind differs.
  EXPECT_EQ(face->DeleteChannelEventComments(1, 4, 0), S_OK);  // both records
  EXPECT_EQ(CommentsIn(0), 1u);
  EXPECT_EQ(CommentsIn(1), 2u);

  // Channel -3 does not narrow the choice: the comment on channel 2 goes too. The kind-4 comment
  // in record 0 stays because the range begins at record 1.
  EXPECT_EQ(face->DeleteEventCommentsInRange(1, 99, -3, 4), S_OK);  // limit past the records
  EXPECT_EQ(CommentsIn(0), 1u);
  EXPECT_EQ(CommentsIn(1), 1u);

  EXPECT_EQ(face->DeleteEventCommentsOfKind(5, 0, 0), S_OK);
  EXPECT_EQ(CommentsIn(1), 0u);

  ITrevoComment *left = data->BlockAt(0)->Comments()->GetAt(0);
  // The valid comment comes first, so a deletion that worked item by item would already have
  // removed it before meeting the null.
  ITrevoComment *withNull[] = {left, nullptr};
  EXPECT_EQ(face->DeleteEventComments(2, withNull), HRESULT(0xA0048210));  // nothing removed
  EXPECT_EQ(CommentsIn(0), 1u);
  EXPECT_EQ(face->DeleteEventComments(1, &left), S_OK);
  EXPECT_EQ(CommentsIn(0), 0u);
  // Four entries for the four deletions that removed something; the empty range and the call
  // refused for its null are not reported.
  EXPECT_EQ(data->calls, (std::vector<std::string>{"changed", "changed", "changed", "changed"}));

  // Nothing is left to enumerate.
  IEnumEventComment *comments = reinterpret_cast<IEnumEventComment *>(1);
  const ULONGLONG start = 0;
  ASSERT_EQ(face->MakeEventCommentEnum(0, 0, &start, 100, 4, &comments), S_OK);
  ITrevoComment *got = reinterpret_cast<ITrevoComment *>(1);
  // Starts at 9, as the pointer above starts at a non-null dummy, so that the 0 and the null must
  // have been written by Next.
  ULONG n = 9;
  EXPECT_EQ(comments->Next(1, &got, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(got, nullptr);
  comments->Release();
}

}  // namespace

namespace {

// The event comments an enumerator delivers, as (tick in the data, channel) pairs.
std::vector<std::pair<LONGLONG, INT32>> Drain(IEnumEventComment *e, ULONG batch) {
  std::vector<std::pair<LONGLONG, INT32>> out;
  std::vector<ITrevoComment *> got(batch);
  // Bounds the loop, so an enumerator that keeps answering S_OK fails the comparison instead of
  // hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    ULONG n = 0;
    const HRESULT hr = e->Next(batch, got.data(), &n);
    // Takes the delivered comments before looking at the result, because the last batch can be
    // short and still carry some. Leaving first would lose them.
    for (ULONG i = 0; i < n; ++i) {
      LONGLONG tick = -1;
      INT32 channel = -9;
      got[i]->GetDataTick(&tick);
      got[i]->QueryChannel(&channel);
      out.emplace_back(tick, channel);
      // Next hands over a counted reference for each comment it delivers.
      got[i]->Release();
    }
    if (hr != S_OK) break;
  }
  return out;
}

// Compares what is delivered for several starts, ends, channels and kinds, with batches smaller
// and larger than the result, then checks that a clone keeps its own place.
TEST(EventCommentEnum, OneChannelAndKindInASpan) {
  // Record 0 has blocks of 100 and 50 ticks, record 1 one of 30.
  auto *data = new TrevoMemData();
  for (const auto &lengths : {std::vector<DWORD>{100, 50}, std::vector<DWORD>{30}}) {
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
    for (DWORD length : lengths) {
      auto *block = new AllChan(0);
      block->length = length;
      block->flags = 0;
      record->TakeBlock(block);
      block->Release();
      // The record's length is the sum of its blocks, 100 + 50 = 150, which is why record 1 begins
      // at tick 150 of the data.
      record->length += LONG(length);
    }
    data->AppendRecord(record);
  }
  data->RebuildBlockIndex(false);
  // A plain base conversion adds no reference, so the single Release of data at the end is enough.
  IEventCommentContainer *face = data;
  // Ticks count from the start of the record, not of the block: tick 120 of record 0 lies 20 ticks
  // into its second block.
  const struct {
    LONG channel;
    DWORD record;
    LONG tick;
    LONG kind;
  } made[] = {{1, 0, 10, 4},  {2, 0, 20, 4},  {1, 0, 30, 5}, {1, 0, 120, 4},
              {1, 0, 140, 4}, {1, 0, 145, 4}, {1, 1, 5, 4}};
  ZEL::String text = ZEL::String::FromUtf8("e");
  for (const auto &m : made)
    ASSERT_EQ(face->AddEventComment(0, m.channel, DataPosition(m.record, DWORD(m.tick)), m.kind, 0,
                                    7, text.AsInterface()),
              S_OK);
  using Seen = std::vector<std::pair<LONGLONG, INT32>>;
  // The end tick is exclusive and counts within the record that start names, while the expected
  // ticks count over the whole data. For record 1 with end 30, the comment at its tick 5 is
  // therefore seen at 150 + 5 = 155.
  struct Case {
    ULONGLONG start;
    LONG endTick;
    LONG channel;
    LONG kind;
    Seen expected;
  } cases[] = {
      {DataPosition(0, 10), 140, 1, 4, {{10, 1}, {120, 1}}},  // stops at the end
      {DataPosition(0, 11), 150, 1, 4, {{120, 1}, {140, 1}, {145, 1}}},
      {DataPosition(0, 0), 150, 2, 4, {{20, 2}}},
      {DataPosition(0, 0), 150, 1, 5, {{30, 1}}},
      {DataPosition(1, 0), 30, 1, 4, {{155, 1}}},  // record 1 starts at tick 150 of the data
      {DataPosition(0, 0), 5, 1, 4, {}},
      {DataPosition(7, 0), 50, 1, 4, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.start << std::dec << " " << c.endTick << " "
                                    << c.channel << " " << c.kind);
    const ULONGLONG start = c.start;
    IEnumEventComment *e = nullptr;
    ASSERT_EQ(face->MakeEventCommentEnum(0, c.channel, &start, c.endTick, c.kind, &e), S_OK);
    // Each pass drains the enumerator, so the Reset at the end of the pass is what lets the next
    // batch size, and later the clone, begin at the first comment again.
    for (ULONG batch : {1u, 3u, 8u}) {
      EXPECT_EQ(Drain(e, batch), c.expected) << batch;
      // S_OK while the span has a block with comments of any kind.
      EXPECT_EQ(e->Reset(), c.start >> 32 < 2 ? S_OK : S_FALSE);
    }
    IEnumEventComment *copy = nullptr;
    ASSERT_EQ(e->Clone(&copy), S_OK);
    // Runs the original to its end before the copy is read; a position shared between the two
    // would leave the copy with nothing.
    Drain(e, 2);
    EXPECT_EQ(Drain(copy, 2), c.expected);
    EXPECT_EQ(e->Skip(1), E_NOTIMPL);
    copy->Release();
    e->Release();
  }
  IEnumEventComment *e = nullptr;
  EXPECT_EQ(face->MakeEventCommentEnum(0, 1, nullptr, 5, 4, &e), E_INVALIDARG);
  data->Release();
}

}  // namespace
