// Event comments of the data object and the merged walk over event comments and events.
#include "data/recording/mergediter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "data/recording/allchan.h"
#include "data/recording/blockposition.h"
#include "data/recording/commentarray.h"
#include "data/recording/eventcomments.h"
#include "data/recording/recordchannel.h"
#include "data/testing/data_fixtures.h"
#include "data/testing/event_channel_fixture.h"
#include "data/testing/event_fixtures.h"

namespace {

using namespace ZELData;
using eventtest::EventList;

using recordtest::TestEventChannel;

// The comments of the blocks of a record as one list in time order.
class CommentList final : public qv::HeapObject<IEnumTrevoCommentEx> {
 public:
  explicit CommentList(std::vector<CComPtr<ITrevoComment>> comments)
      : m_comments(std::move(comments)) {}
  // Answers just its own interface and IUnknown. The reference added here belongs to the caller,
  // and a refused request leaves a null pointer behind so that nothing stale gets released.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (iid == IID_IUnknown || iid == IID_IEnumTrevoCommentEx) {
      *object = static_cast<IEnumTrevoCommentEx *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
    STDMETHODIMP Clone(IEnumTrevoCommentEx **) override { return E_NOTIMPL; }
  STDMETHODIMP Seek(BOOL, LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetCursor(LONG *) override { return E_NOTIMPL; }
  // Hands out at most one comment per call, however many are asked for, and reports the end with
  // S_FALSE and a fetched count of 0. The two tick arguments are ignored because the list was
  // already cut to its range when it was made.
  STDMETHODIMP Next(ULONG, LONG, ITrevoComment **comments, ULONG *fetched) override {
    *fetched = 0;
    if (m_at >= m_comments.size()) return S_FALSE;
    comments[0] = m_comments[m_at++];
    // The list keeps its own reference in m_comments, so the caller needs a second one that it can
    // release.
    comments[0]->AddRef();
    *fetched = 1;
    return S_OK;
  }

 private:
  std::vector<CComPtr<ITrevoComment>> m_comments;
  size_t m_at = 0;
};

// Data whose channels' event record channels are test channels.
class MergeData final : public TrevoMemData {
 public:
  using TrevoMemData::GetNumChannels;
  std::vector<CComPtr<TestEventChannel>> eventChannels;
  std::vector<DWORD> virtualIndexes;  // of each event channel

  // The fixed answer of 2 has to match the number of entries SetUp puts in eventChannels.
  STDMETHODIMP GetNumChannels(DWORD, LONG *count) override {
    *count = 2;
    return S_OK;
  }
  // Looks at the channel index alone; the first two arguments play no part. An index past the list
  // fails with a null result, and a hit carries a reference for the caller.
  STDMETHODIMP GetRecordChannel(DWORD, DWORD, DWORD channel, IZELRecordChannel **out) override {
    *out = nullptr;
    if (channel >= eventChannels.size()) return E_FAIL;
    *out =
        static_cast<IZELRecordChannel *>(static_cast<RecordChannelBase *>(eventChannels[channel]));
    (*out)->AddRef();
    return S_OK;
  }
  // A rate of 1/1 with offset 0 leaves event positions unscaled, so the ticks expected in the
  // tests are the very numbers given to the event lists.
  STDMETHODIMP GetSampleRateAndOffset(DWORD, DWORD, DWORD, LONGLONG rate[2],
                                      double *offset) override {
    rate[0] = rate[1] = 1;
    *offset = 0;
    return S_OK;
  }
  STDMETHODIMP MakeCommentEnum(DWORD, LONG, ULONGLONG start, LONG endTick, LONG,
                               IUnknown **out) override {
    // The cast keeps the low 32 bits of the start position as the tick and drops the upper half.
    // That is enough here because the fixture has a single record.
    return Comments(LONG(DWORD(start)), endTick, false, out);
  }
  STDMETHODIMP MakeCommentEnumReverse(DWORD, LONG, ULONGLONG start, LONG endTick, LONG,
                                      IUnknown **out) override {
    // A backward walk starts at its upper end, so the bounds are swapped to give the filter its
    // lower tick first.
    return Comments(endTick, LONG(DWORD(start)), true, out);
  }

 private:
  // Collects by block and then by place in the block's array, keeping ticks from both ends of the
  // range inclusive. Nothing is sorted: time order rests on the blocks' arrays being in time
  // order, and the reverse list is the same list turned round. A block without a comment array is
  // skipped.
  HRESULT Comments(LONG from, LONG to, bool reverse, IUnknown **out) {
    std::vector<CComPtr<ITrevoComment>> found;
    for (DWORD b = 0; b < BlockCount(); ++b) {
      const CommentArray *list = BlockAt(b)->Comments();
      for (DWORD i = 0; list && i < list->GetCount(); ++i) {
        INT32 tick = 0;
        list->GetAt(i)->GetRecordTick(&tick);
        if (tick >= from && tick <= to) found.emplace_back(list->GetAt(i));
      }
    }
    if (reverse) std::reverse(found.begin(), found.end());
    *out = static_cast<IEnumTrevoCommentEx *>(new CommentList(std::move(found)));  // one reference
    return S_OK;
  }
};

struct Walk {
  LONG tick;
  LONG source;  // -1 for a comment
};

// Walks to the end and records where each item came from. It ends on either sign, HasNext saying
// no or Next returning something other than 0.
std::vector<Walk> WalkAll(MergedEventCommentIter &it) {
  std::vector<Walk> out;
  MergedEventCommentIter::Item item;
  while (it.HasNext() && it.Next(&item) == 0) {
    LONG tick;
    // Relies on an item's bytes beginning with its 32-bit tick, for comments and events alike.
    // Copying avoids any demand on the alignment of the data.
    std::memcpy(&tick, item->data(), 4);
    LONG index = -1;
    // The index is set back to -1 on every answer other than S_OK, so a comment is told apart from
    // source 0 whatever the call left in the variable.
    if (it.GetCurrentSource(nullptr, &index) != S_OK) index = -1;
    out.push_back({tick, index});
  }
  return out;
}

// One record with one block of 1000 ticks, two event channels and a comment. Tick 20 holds the
// comment and an event of both channels, which is what makes the order of ties visible.
class Merged : public ::testing::Test {
 protected:
  void SetUp() override {
    data = new MergeData;  // one reference
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
    auto *block = new AllChan(0);
    block->length = 1000;
    block->flags = 0;
    record->TakeBlock(block);
    block->Release();
    record->length = 1000;
    data->AppendRecord(record);
    data->RebuildBlockIndex(false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto a = std::make_shared<EventList>();
    // The NaN at 20 and the infinity at 35 must vanish from every walk. The event at 900 lies
    // outside the range 0 to 100 but inside 15 to 1000, so it shows whether the range is kept.
    for (auto [p, v] : std::vector<std::pair<LONG, double>>{
             {10, 1}, {20, nan}, {20, 2}, {30, 3}, {35, inf}, {900, 4}})
      a->Add(p, v);
    auto b = std::make_shared<EventList>();
    // A size unlike that of the first list, so that asking a source for its event size tells which
    // list it stands for.
    b->eventSize = 40;
    b->Add(20, 5);
    b->Add(25, 6);
    data->eventChannels.emplace_back(new TestEventChannel(a, 1000));
    data->eventChannels.emplace_back(new TestEventChannel(b, 1000));
    // Channel i maps to a virtual channel whose record channel is event channel i.
    for (ULONGLONG v : {0ull, 1ull}) {
      ULONGLONG id = 0;
      IZELString *name = nullptr;
      ASSERT_EQ(data->AddVirtualChannel(0, 0, nullptr, &name, &id), S_OK);
      name->Release();
      data->virtualIndexes.push_back(DWORD(id));
      const VChanMapping mapping{id, MergedEventCommentIter::kEventMapping, 0};
      // The key has 0xC0000000 in its upper half and the channel index in its lower half. The
      // tests build the same keys to name the channels, so both must change together.
      ASSERT_EQ(data->AddChannelMapping(0xC0000000ull << 32 | v, &mapping), S_OK);
    }
    CComPtr<ITrevoComment> comment =
        new Trevo::EventCommentStd(ZEL::String::FromUtf8("beat"), 0, BlockPos(0, 20), 1, 0, 0);
    // The call takes an array of plain pointers; this one is borrowed from the smart pointer
    // above, which has to live until the call is done.
    ITrevoComment *one = comment;
    ASSERT_EQ(data->AddNewComments(1, &one), S_OK);
  }
  // Googletest runs this even when an assertion in SetUp failed, so the reference from new is
  // given back in that case too.
  void TearDown() override { data->Release(); }
  MergeData *data = nullptr;
};

TEST_F(Merged, CommentsComeBeforeEventsAndSourcesInTheOrderMade) {
  const ULONGLONG channel = 0xC0000000ull << 32;
  MergedEventCommentIter forward(
      MergedEventCommentIter::kWithComments | MergedEventCommentIter::kWithEvents, data, 0, channel,
      2, true, 0, 100);
  EXPECT_EQ(forward.EventSourceCount(), 2u);
  // Six items are left: 10, 20 and 30 from source 0, 20 and 25 from source 1, and the comment at
  // 20.
  const std::vector<std::pair<LONG, LONG>> expectForward = {{10, 0}, {20, -1}, {20, 0},
                                                            {20, 1}, {25, 1},  {30, 0}};
  std::vector<Walk> got = WalkAll(forward);
  ASSERT_EQ(got.size(), expectForward.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].tick, expectForward[i].first) << i;
    EXPECT_EQ(got[i].source, expectForward[i].second) << i;
  }
  MergedEventCommentIter::Item item;
  // An exhausted walk keeps answering 1 instead of failing.
  EXPECT_EQ(forward.Next(&item), 1);

  MergedEventCommentIter backward(
      MergedEventCommentIter::kWithComments | MergedEventCommentIter::kWithEvents, data, 0, channel,
      2, false, 0, 100);
  // Only the ticks run backward. At tick 20 the order is still comment, source 0, source 1, so
  // this list is not the forward one reversed.
  const std::vector<std::pair<LONG, LONG>> expectBackward = {{30, 0}, {25, 1}, {20, -1},
                                                             {20, 0}, {20, 1}, {10, 0}};
  got = WalkAll(backward);
  ASSERT_EQ(got.size(), expectBackward.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].tick, expectBackward[i].first) << i;
    EXPECT_EQ(got[i].source, expectBackward[i].second) << i;
  }

  EXPECT_EQ(forward.EventChannels(), (std::vector<ULONGLONG>{channel, channel | 1}));

  // Events only, of channel 0: one source, NaN and infinite values left out.
  MergedEventCommentIter events(MergedEventCommentIter::kWithEvents, data, 0, channel, 0, true, 15,
                                1000);
  got = WalkAll(events);
  // From 15 on, channel 0 has finite values at 20, 30 and 900. The event at 10 is before the
  // range.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].tick, 20);
  EXPECT_EQ(got[1].tick, 30);
  EXPECT_EQ(got[2].tick, 900);
  IEnumEventEx *source = nullptr;
  // The current source can still be asked for after the walk has ended, and it comes with a
  // reference that the test releases below.
  EXPECT_EQ(events.GetCurrentSource(&source, nullptr), S_OK);
  DWORD size = 0;
  source->GetEventSize(&size);
  EXPECT_EQ(size, 24u);
  source->Release();
}

TEST_F(Merged, EventCommentsHeldInAnUpdateAreAddedAtOnce) {
  Trevo::EventComments comments(*data);
  // An end without a begin answers S_FALSE and must not push the nesting below 0.
  EXPECT_EQ(comments.EndEventComments(0), S_FALSE);
  EXPECT_EQ(comments.Nesting(), 0);
  const CommentArray *list = data->BlockAt(0)->Comments();
  const DWORD before = list->GetCount();
  ZEL::String text = ZEL::String::FromUtf8("e");
  EXPECT_EQ(comments.BeginEventComments(0), S_OK);
  EXPECT_EQ(comments.BeginEventComments(0), S_OK);
  // Adds 31999 comments, one short of a full batch. The remainder by 1000 keeps each tick between
  // 0 and 999, inside the fixture's block.
  for (DWORD i = 1; i < Trevo::EventComments::kBatch; ++i)
    ASSERT_EQ(comments.AddEventComment(0, LONG(i % 1000), 2, 0, 0, text.AsInterface()), S_OK);
  EXPECT_EQ(data->BlockAt(0)->Comments()->GetCount(), before);
  EXPECT_EQ(comments.HeldCount(), Trevo::EventComments::kBatch - 1);
  // The 32000th goes in with the 31999 held before it.
  EXPECT_EQ(comments.AddEventComment(0, 5, 2, 0, 0, text.AsInterface()), S_OK);
  EXPECT_EQ(data->BlockAt(0)->Comments()->GetCount(), before + Trevo::EventComments::kBatch);
  EXPECT_EQ(comments.HeldCount(), 0u);
  EXPECT_EQ(comments.AddEventComment(0, 6, 3, 0, 0, text.AsInterface()), S_OK);
  // Two begins need two ends: the inner one answers S_FALSE and leaves the comment at tick 6 held,
  // the outer one answers S_OK and adds it.
  EXPECT_EQ(comments.EndEventComments(0), S_FALSE);
  EXPECT_EQ(comments.EndEventComments(0), S_OK);
  EXPECT_EQ(data->BlockAt(0)->Comments()->GetCount(), before + Trevo::EventComments::kBatch + 1);

  // Deleting by kind keeps other kinds and ordinary comments.
  CComPtr<ITrevoComment> ordinary = new ZELTrevoComment(
      ZEL::String::FromUtf8("note"), 0, BlockPos(0, 40), 2, CommentFlags::kOrdinary);
  ITrevoComment *one = ordinary;
  data->AddNewComments(1, &one);
  EXPECT_EQ(comments.DeleteEventCommentsOfKind(2), S_OK);
  // Of the 32000 comments of kind 2 none is left. What remains is the fixture's comment, the one
  // of kind 3 and the note.
  EXPECT_EQ(data->BlockAt(0)->Comments()->GetCount(), before + 2);
  EXPECT_EQ(comments.DeleteChannelEventComments(1, 3), S_OK);  // another channel: kept
  EXPECT_EQ(data->BlockAt(0)->Comments()->GetCount(), before + 2);
  // The range 0 to 1 takes the comment at tick 6, so its bounds do not count ticks.
  EXPECT_EQ(comments.DeleteEventCommentsInRange(0, 1, Trevo::EventComments::kAnyChannel, 3), S_OK);
  EXPECT_EQ(data->BlockAt(0)->Comments()->GetCount(), before + 1);
}

TEST_F(Merged, DeletedNumberedEventCommentsDoNotKeepTheHighestNumber) {
  Trevo::EventComments comments(*data);
  ZEL::String text = ZEL::String::FromUtf8("n");
  for (LONG t : {50, 60})
    EXPECT_EQ(comments.AddEventComment(0, ULONGLONG(t), 9, CommentFlags::kNumbered, 0,
                                       text.AsInterface()),
              S_OK);
  LONG highest = 0;
  data->GetLastCommentNumber(&highest);
  // Added outside any begin, both comments go in directly and take the numbers 1 and 2.
  EXPECT_EQ(highest, 2);
  comments.DeleteEventCommentsInRange(0, 1, 0, 9);
  data->GetLastCommentNumber(&highest);
  EXPECT_EQ(highest, 0);
}

}  // namespace
