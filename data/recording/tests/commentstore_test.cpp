// Comment storage of the data object: order, sameness, numbering, the last position of the
// data, moving, re-texting and deleting comments, the container's search, taking a channel's
// comments out and the log records of comment changes.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/testing/data_fixtures.h"
#include "storage/binstream.h"
#include "utility/xzel.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;

constexpr DWORD kOrdinary = CommentFlags::kOrdinary;
constexpr DWORD kNumbered = CommentFlags::kOrdinary | CommentFlags::kNumbered;
constexpr DWORD kStored = CommentFlags::kOrdinary | CommentFlags::kStored;

// A detached ordinary comment (one reference held by the handle).
CComPtr<ITrevoComment> Make(const char *text, DWORD block, LONG tick, INT32 channel = -1,
                            DWORD flags = kOrdinary) {
  return CComPtr<ITrevoComment>(
      new ZELTrevoComment(ZEL::String::FromUtf8(text), channel, BlockPos(block, tick), 0, flags));
}

// A null comment gives an empty string, which lets the search test compare a miss without a
// separate branch.
std::string TextOf(ITrevoComment *c) {
  ZEL::String text;
  if (c) c->GetComment(nullptr, nullptr, nullptr, ZEL::String::OutParam(text));
  return text.ToUtf8();
}

// The texts of a block's comments in stored order.
std::string Texts(const Data &d, DWORD block) {
  std::string all;
  const CommentArray *list = d.data->BlockAt(block)->Comments();
  // Comments() may give null for a block, which is read here as an empty list.
  for (ULONG i = 0; list && i < list->GetCount(); ++i)
    all += (i ? "," : "") + TextOf(list->GetAt(i));
  return all;
}

// Starts at 0, the value the tests expect of a comment that carries no number.
INT32 NumberOf(ITrevoComment *c) {
  INT32 n = 0;
  c->GetNumber(&n);
  return n;
}

// One notification as the observer saw it. The tests expect change 0 for added comments, 1 for
// deleted and 2 for moved ones. On adding, arrayCount is the length of the array passed in; on
// deleting it is 0 and count holds how many went.
struct Change {
  DWORD change;
  LONG count, arrayCount;
};

// Keeps the notifications in arrival order, so a test can check both how many calls were made and
// what each reported. The comment pointers themselves are not kept.
class Observer final : public datatest::SinkWith<ICommentsObserver> {
 public:
  STDMETHODIMP OnCommentsChanged(DWORD, DWORD change, IRecordData *, LONG count, LONG arrayCount,
                                 ITrevoComment **) override {
    changes.push_back({change, count, arrayCount});
    return S_OK;
  }
  std::vector<Change> changes;
};

// A data object with the observer already registered, so that even the first change a test makes
// is recorded.
struct Watched : Data {
  explicit Watched(const Lengths &lengths) : Data(lengths) {
    // Attach takes over the reference that new created; a plain assignment would add a second one
    // and leak the observer.
    observer.Attach(new Observer);
    Rd()->AddDataSink(0, static_cast<IOnlineDataSink *>(observer.p));
  }
  CComPtr<Observer> observer;
};

// Adds a batch that holds a null, an unnumbered comment and one whose block does not exist.
// Numbers follow the order of the batch and go only to comments with the numbered flag: a, b, c
// and far get 1 to 4, while early stays at 0.
TEST(CommentStore, NewCommentsKeepTickThenInsertionOrderAndAreNumbered) {
  Watched d(Lengths{{100, 50}});
  CComPtr<ITrevoComment> a = Make("a", 0, 30, -1, kNumbered), b = Make("b", 0, 30, -1, kNumbered),
                         c = Make("c", 0, 30, -1, kNumbered), early = Make("early", 0, 5),
                         far = Make("far", 3, 7, -1, kNumbered);
  ITrevoComment *batch[] = {a, b, nullptr, c, early, far};
  // The error reports the null element only; the five real comments are stored all the same, as
  // the checks below show.
  EXPECT_EQ(d.data->AddNewComments(6, batch), E_FAIL);  // the null is skipped
  EXPECT_EQ(Texts(d, 0), "early,a,b,c");
  // Two blocks past the end: the last block, tick kept.
  EXPECT_EQ(Texts(d, 1), "far");
  INT32 tick = 0;
  far->GetTick(&tick);
  EXPECT_EQ(tick, 7);
  EXPECT_EQ(NumberOf(a), 1);
  EXPECT_EQ(NumberOf(c), 3);
  EXPECT_EQ(NumberOf(far), 4);
  EXPECT_EQ(NumberOf(early), 0);
  LONG highest = 0;
  d.data->GetLastCommentNumber(&highest);
  EXPECT_EQ(highest, 4);
  // The whole batch makes one notification, and its arrayCount of 6 includes the null element.
  ASSERT_EQ(d.observer->changes.size(), 1u);
  EXPECT_EQ(d.observer->changes[0].change, 0u);
  EXPECT_EQ(d.observer->changes[0].arrayCount, 6);
}

// Deletes three comments one call at a time and follows the highest number in use. It is worked
// out from what remains: 3 while three is stored, 1 once only one is left, and 0 for an empty
// data.
TEST(CommentStore, DeletionTakesThatVeryCommentAndRenumbers) {
  Watched d(Lengths{{100}});
  CComPtr<ITrevoComment> one = Make("x", 0, 10, 1, kNumbered), two = Make("x", 0, 10, 1, kNumbered),
                         three = Make("y", 0, 20, 1, kNumbered);
  ITrevoComment *all[] = {one, two, three};
  d.data->AddNewComments(3, all);
  // Numbers differ, so the two "x" are not the same comment; a copy of the second is.
  two->SetNumber(1);
  EXPECT_TRUE(CommentsAreEqual<ITrevoComment>(one, two));
  // Comment two sits behind its equal, so a deletion that searched by content would remove one
  // instead.
  ITrevoComment *first[] = {two};
  d.data->DeleteComments(1, first, true);
  // The equal comment one, found first in the block, stays.
  CComPtr<IAllChan> owner;
  // GetBlock tells the two apart: S_FALSE for a comment that is no longer in a block, S_OK for one
  // that still is.
  EXPECT_EQ(two->GetBlock(&owner), S_FALSE);
  EXPECT_EQ(one->GetBlock(&owner), S_OK);
  EXPECT_EQ(Texts(d, 0), "x,y");
  LONG highest = 0;
  d.data->GetLastCommentNumber(&highest);
  // Still 3, because three keeps its number; the gap left by two does not pull the others down.
  EXPECT_EQ(highest, 3);
  ITrevoComment *last[] = {three};
  d.data->DeleteComments(1, last, true);
  d.data->GetLastCommentNumber(&highest);
  EXPECT_EQ(highest, 1);
  ITrevoComment *rest[] = {one};
  d.data->DeleteComments(1, rest, false);
  d.data->GetLastCommentNumber(&highest);
  EXPECT_EQ(highest, 0);
  EXPECT_EQ(Texts(d, 0), "");
  // One notification for the batch that was added and one for each of the three deletions.
  ASSERT_EQ(d.observer->changes.size(), 4u);
  EXPECT_EQ(d.observer->changes[1].change, 1u);
  EXPECT_EQ(d.observer->changes[1].count, 1);
  EXPECT_EQ(d.observer->changes[1].arrayCount, 0);
}

// Twins equal in every compared field are still two comments: each one passed is the one
// deleted or moved, and its twin keeps its place.
TEST(CommentStore, EqualTwinsAreDeletedAndMovedAsThemselves) {
  Watched d(Lengths{{100, 50}});
  CComPtr<ITrevoComment> a = Make("x", 0, 10), b = Make("x", 0, 10), c = Make("x", 0, 10);
  ITrevoComment *all[] = {a, b, c};
  d.data->AddNewComments(3, all);
  ASSERT_TRUE(CommentsAreEqual<ITrevoComment>(a, c));
  CComPtr<IAllChan> owner;

  // The first block holds 100 ticks, so tick 120 of the record is tick 20 of block 1. The comment
  // moved is the last of the three twins, which a search for the first match would miss.
  EXPECT_TRUE(d.data->InsertComment(c, DataPosition(0, 120)));
  EXPECT_EQ(Texts(d, 0), "x,x");
  EXPECT_EQ(Texts(d, 1), "x");
  // The texts are identical, so only the pointers can show which twin stayed and which one moved.
  EXPECT_EQ(d.data->BlockAt(0)->Comments()->GetAt(0), a.p);
  EXPECT_EQ(d.data->BlockAt(0)->Comments()->GetAt(1), b.p);
  EXPECT_EQ(d.data->BlockAt(1)->Comments()->GetAt(0), c.p);

  ITrevoComment *twins[] = {a, b};
  d.data->DeleteComments(2, twins, true);
  EXPECT_EQ(Texts(d, 0), "");
  EXPECT_EQ(a->GetBlock(&owner), S_FALSE);
  EXPECT_EQ(b->GetBlock(&owner), S_FALSE);
  EXPECT_EQ(c->GetBlock(&owner), S_OK);
  EXPECT_EQ(d.observer->changes.back().change, 1u);
  // Two deletions in one call are reported together, with count 2.
  EXPECT_EQ(d.observer->changes.back().count, 2);
}

// A deletion is all or nothing: one bad element makes the call throw, and the valid one beside it
// stays in its block.
TEST(CommentStore, DeletionWithANullOrDetachedCommentDeletesNothing) {
  Watched d(Lengths{{100}});
  CComPtr<ITrevoComment> kept = Make("kept", 0, 10), loose = Make("loose", 0, 20);
  ITrevoComment *one[] = {kept};
  d.data->AddNewComments(1, one);
  for (ITrevoComment *bad : {static_cast<ITrevoComment *>(nullptr), loose.p}) {
    // Elements are handled last first: kept would go before the bad one is reached.
    ITrevoComment *batch[] = {bad, kept};
    try {
      d.data->DeleteComments(2, batch, true);
      // Reached only when DeleteComments returns normally; without it a missing exception would
      // pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const XZEL &e) {
      EXPECT_EQ(e.GetCode(), HRESULT(0xA0048210));
      EXPECT_STREQ(e.what(), "Failed to delete comments");
    }
    EXPECT_EQ(Texts(d, 0), "kept");
  }
  // The single entry is from adding kept; the two failed deletions notified nobody.
  EXPECT_EQ(d.observer->changes.size(), 1u);
}

// Covers the end of the data and moves that aim beyond it. A data that ends in a filled block of
// 40 ticks answers 39, its last tick. With an empty block behind a block of 50, the answer is tick
// 50 of that block, one past its last tick. A data without blocks answers block 0, tick 0.
TEST(CommentStore, LastPositionAndMovesPastTheEnd) {
  Watched d(Lengths{{100, 50, 0}});
  EXPECT_EQ(d.data->LastDataPosition(), BlockPos(1, 50));  // the empty block is skipped
  Data one(Lengths{{40}});
  EXPECT_EQ(one.data->LastDataPosition(), BlockPos(0, 39));
  Data none(Lengths{});
  EXPECT_EQ(none.data->LastDataPosition(), BlockPos(0, 0));

  CComPtr<ITrevoComment> c = Make("m", 0, 10);
  ITrevoComment *batch[] = {c};
  d.data->AddNewComments(1, batch);
  // Past the 100 ticks of block 0, so the comment changes blocks and lands at tick 20 of block 1.
  EXPECT_TRUE(d.data->InsertComment(c, DataPosition(0, 120)));
  EXPECT_EQ(Texts(d, 0), "");
  EXPECT_EQ(Texts(d, 1), "m");
  ULONGLONG position = 0;
  c->GetBlockPosition(&position);
  EXPECT_EQ(position, BlockPos(1, 20));
  // Far beyond the 150 ticks of the record, so the move still succeeds but stops at tick 50 of
  // block 1.
  EXPECT_TRUE(d.data->InsertComment(c, DataPosition(0, 9000)));
  c->GetBlockPosition(&position);
  EXPECT_EQ(position, BlockPos(1, 50));
  EXPECT_EQ(d.observer->changes.back().change, 2u);
  EXPECT_EQ(d.observer->changes.back().arrayCount, 1);

  CComPtr<ITrevoComment> loose = Make("loose", 0, 1);
  // Only a comment already stored in the data can be moved; a detached one or a null gives false.
  EXPECT_FALSE(d.data->InsertComment(loose, DataPosition(0, 5)));
  EXPECT_FALSE(d.data->InsertComment(nullptr, DataPosition(0, 5)));
}

// Turns a record and tick into a block and tick. Record 0 owns blocks 0 and 1, record 1 owns block
// 2. Tick 400 of record 0 lies 300 into block 1; with adjust it is cut to that block's length of
// 50, without it the 300 is kept. Tick 0 of the record just past the end is accepted as block 3,
// but tick 4 there is an error.
TEST(CommentStore, DataPositionsToBlockPositions) {
  Data d(Lengths{{100, 50}, {30}});
  struct Case {
    ULONGLONG data;
    bool adjust;
    HRESULT hr;
    ULONGLONG want;
  } cases[] = {
      {DataPosition(0, 120), true, S_OK, BlockPos(1, 20)},
      {DataPosition(0, 400), true, S_OK, BlockPos(1, 50)},
      {DataPosition(0, 400), false, S_OK, BlockPos(1, 300)},
      {DataPosition(1, 0), false, S_OK, BlockPos(2, 0)},
      {DataPosition(2, 0), true, S_OK, BlockPos(3, 0)},
      {DataPosition(0x7FFFFFFF, 4), true, S_OK, kNoBlockPosition},
      {DataPosition(2, 4), true, E_INVALIDARG, kNoBlockPosition},
  };
  for (const Case &c : cases) {
    // Starts at a value no case expects, so a call that left it unwritten would be noticed.
    ULONGLONG out = 1;
    EXPECT_EQ(d.data->ToBlockPosition(c.data, &out, c.adjust), c.hr) << std::hex << c.data;
    EXPECT_EQ(out, c.want) << std::hex << c.data;
  }
  ULONGLONG out = 1;
  // This failure leaves the output alone, unlike the E_INVALIDARG case above, which writes
  // kNoBlockPosition.
  EXPECT_EQ(d.data->ToBlockPosition(DataPosition(0x80000000, 0), &out, true), E_FAIL);
  EXPECT_EQ(out, 1u);
  // The interface call has no adjust argument and gives the cut position, 50 rather than 300.
  EXPECT_EQ(d.Td()->DataPositionToBlockPosition(DataPosition(0, 400), &out), S_OK);
  EXPECT_EQ(out, BlockPos(1, 50));
}

// Only sampling hides the record being sampled (see the online input's tests): a record open
// for a writer is asked like any other.
TEST(CommentStore, ARecordOpenForAWriterIsNotTheRecordBeingSampled) {
  Data d(Lengths{{100}});
  CComPtr<Record> open = new Record(d.Unknown());
  d.data->SetOpenRecord(open);
  ICommentContainer *container = d.data;
  IUnknown *e = nullptr;
  // Record 1 is one past the only record; its tick 0 is a valid end for the range even while a
  // record is open.
  EXPECT_EQ(container->MakeCommentEnum(0, 0, DataPosition(1, 0), -1, 0, &e), S_OK);
  ASSERT_TRUE(e);
  e->Release();
  ULONGLONG out = 0;
  // Tick 3 beyond the last record is refused, because the open record does not count as record 1.
  EXPECT_EQ(d.data->ToBlockPosition(DataPosition(1, 3), &out, true), E_INVALIDARG);
  EXPECT_EQ(out, kNoBlockPosition);
  d.data->SetOpenRecord(nullptr);
}

// Searches backwards for a comment that has the mark and fits the channel. Mode 0 takes the given
// channel only, mode 1 also takes comments on channel -1, and mode 2 takes any channel. The start
// tick belongs to the range and the end tick does not. In ticks of the record, a is at 10, all at
// 40, b at 105 and end at 130, so a range that stops at 130 misses end. The comment at 45 lacks
// the mark and never matches.
TEST(CommentStore, FindLastCommentByMaskChannelAndRange) {
  Data d(Lengths{{100, 50}});
  constexpr DWORD kMark = 0x10;
  CComPtr<ITrevoComment> list[] = {
      Make("a", 0, 10, 2, kOrdinary | kMark), Make("all", 0, 40, -1, kOrdinary | kMark),
      Make("unmarked", 0, 45, 2, kOrdinary), Make("b", 1, 5, 3, kOrdinary | kMark),
      Make("end", 1, 30, 2, kOrdinary | kMark)};
  ITrevoComment *batch[] = {list[0], list[1], list[2], list[3], list[4]};
  d.data->AddNewComments(5, batch);
  struct Case {
    ULONGLONG start, end;
    LONG channel, mode;
    const char *want;
  } cases[] = {
      {DataPosition(0, 0), DataPosition(0, 150), 2, 0, "end"},
      {DataPosition(0, 0), DataPosition(0, 130), 2, 0, "a"},  // never at the end tick
      {DataPosition(0, 0), DataPosition(0, 130), 2, 1, "all"},
      {DataPosition(0, 0), DataPosition(0, 130), 9, 2, "b"},
      {DataPosition(0, 11), DataPosition(0, 100), 2, 0, nullptr},  // the last one is before
      {DataPosition(0, 10), DataPosition(0, 100), 2, 0, "a"},
      {DataPosition(0, 120), DataPosition(0, 20), 2, 2, nullptr},  // end before start
      {DataPosition(0, 0), DataPosition(1, 0), 2, 0, "end"},       // the whole data
  };
  ICommentContainer *container = d.data;
  for (const Case &c : cases) {
    CComPtr<ITrevoComment> found;
    EXPECT_EQ(container->FindLastComment(kMark, c.start, c.end, c.channel, c.mode, &found),
              c.want ? S_OK : S_FALSE);
    EXPECT_EQ(TextOf(found), c.want ? c.want : "") << std::hex << c.start << " " << c.end;
  }
}

// Addresses a comment by block and index. The block holds one comment, so index 1 fails, as does
// block 5; neither failure may touch the text already stored.
TEST(CommentStore, SetCommentTextNamesAnExistingComment) {
  Data d(Lengths{{100}});
  CComPtr<ITrevoComment> c = Make("old", 0, 10);
  ITrevoComment *batch[] = {c};
  d.data->AddNewComments(1, batch);
  ZEL::String text = ZEL::String::FromUtf8("new");
  EXPECT_EQ(d.data->SetCommentText(0, 0, text.AsInterface()), S_OK);
  EXPECT_EQ(TextOf(c), "new");
  ZEL::String other = ZEL::String::FromUtf8("other");
  EXPECT_EQ(d.data->SetCommentText(0, 1, other.AsInterface()), E_INVALIDARG);
  EXPECT_EQ(d.data->SetCommentText(5, 0, other.AsInterface()), E_INVALIDARG);
  EXPECT_EQ(TextOf(c), "new");
}

// NewComment takes the position by pointer and writes back the one it used. A null result does not
// by itself mean failure: during sampling the comment may have been put aside as pending.
TEST(CommentStore, NewCommentsOrdinaryEventAndPending) {
  Watched d(Lengths{{100, 50}});
  ULONGLONG position = BlockPos(0, 20);
  CComPtr<ITrevoComment> c =
      d.data->NewComment(ZEL::String::FromUtf8("n"), 1, &position, 0, kNumbered);
  ASSERT_TRUE(c);
  EXPECT_EQ(NumberOf(c), 1);
  // Block 9 does not exist. Unlike AddNewComments, which keeps the tick and changes only the
  // block, this call falls back to the last position, tick 49 of block 1.
  position = BlockPos(9, 3);
  CComPtr<ITrevoComment> event =
      d.data->NewComment(ZEL::String::FromUtf8("e"), -1, &position, 7, 0);
  ASSERT_TRUE(event);
  EXPECT_EQ(position, BlockPos(1, 49));  // past the end: the last position
  DWORD flags = 0;
  event->GetFlags(&flags);
  EXPECT_FALSE(flags & kOrdinary);
  EXPECT_EQ(Texts(d, 1), "e");

  // While sampling a comment at the live end waits for its block.
  d.data->online.sampling = 1;
  position = kLivePosition;
  EXPECT_FALSE(d.data->NewComment(ZEL::String::FromUtf8("p"), 0, &position, 0, kNumbered));
  // Points at the start of the block that would follow the two existing ones.
  EXPECT_EQ(position, BlockPos(2, 0));
  ASSERT_EQ(d.data->PendingComments().size(), 1u);
  // A pending comment has no number yet, although it was made with the numbered flag.
  EXPECT_EQ(NumberOf(d.data->PendingComments()[0]), 0);
  // Still the two notifications of the stored comments; the pending one is not announced.
  EXPECT_EQ(d.observer->changes.size(), 2u);

  Data none(Lengths{});
  position = BlockPos(0, 0);
  EXPECT_FALSE(none.data->NewComment(ZEL::String(), 0, &position, 0, kOrdinary));
  // With receiving set as well, a comment at the live end is neither stored nor kept as pending.
  none.data->online.sampling = 1;
  none.data->online.receiving = true;
  position = kLivePosition;
  EXPECT_FALSE(none.data->NewComment(ZEL::String(), 0, &position, 0, kOrdinary));
  EXPECT_TRUE(none.data->PendingComments().empty());
}

// Lifts channel 0 out of the data together with its comments, then puts it back. Comments on
// channel -1 belong to no single channel and stay behind, as do those of channel 3.
TEST(CommentStore, TakeChannelDataAndPutItBack) {
  Data d(Lengths{{100, 50}, {30}});
  CComPtr<ITrevoComment> mine = Make("mine", 1, 5, 0), all = Make("all", 1, 6, -1),
                         other = Make("other", 2, 1, 3), later = Make("later", 2, 2, 0);
  ITrevoComment *batch[] = {mine, all, other, later};
  d.data->AddNewComments(4, batch);
  ASSERT_TRUE(d.data->RecordAt(0)->GetChannel(kSampledKind, 0));

  auto taken = d.data->TakeChannelData(0);
  // One entry for each record. Within an entry there is one comment slot for each block of that
  // record, null where the block had nothing to take, as in block 0.
  ASSERT_EQ(taken->size(), 2u);
  EXPECT_EQ(Texts(d, 1), "all");
  EXPECT_EQ(Texts(d, 2), "other");
  EXPECT_FALSE(d.data->RecordAt(0)->GetChannel(kSampledKind, 0));
  ASSERT_EQ((*taken)[0].comments.size(), 2u);
  EXPECT_FALSE((*taken)[0].comments[0]);
  EXPECT_TRUE((*taken)[0].channel);

  // The taken data is handed over for good. Comments return by tick: mine at 5 goes back in front
  // of all at 6.
  EXPECT_TRUE(d.data->RestoreChannelData(0, std::move(taken)));
  EXPECT_EQ(Texts(d, 1), "mine,all");
  EXPECT_EQ(Texts(d, 2), "other,later");
  EXPECT_TRUE(d.data->RecordAt(1)->GetChannel(kSampledKind, 0));
  CComPtr<IAllChan> owner;
  EXPECT_EQ(later->GetBlock(&owner), S_OK);

  // A data whose records changed meanwhile gets nothing back.
  auto again = d.data->TakeChannelData(0);
  // Leaves one entry for two records, so the shapes no longer match and nothing is put back, not
  // even the part that would fit.
  again->pop_back();
  EXPECT_FALSE(d.data->RestoreChannelData(0, std::move(again)));
  EXPECT_EQ(Texts(d, 1), "all");
}

std::vector<DWORD> Words(const std::string &bytes) {
  std::vector<DWORD> words(bytes.size() / 4);
  // The guard keeps memcpy from being called for an empty vector, whose data pointer may be null.
  // Bytes beyond the last full word are dropped.
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

TEST(CommentStore, LoggedDeletionsRecordTheIndexBeforeRemoval) {
  Data d(Lengths{{100}, {50}});
  CComPtr<ITrevoComment> a = Make("a", 1, 1, 0, kStored), b = Make("b", 1, 2, 0, kStored),
                         plain = Make("plain", 1, 3);
  ITrevoComment *batch[] = {a, b, plain};
  d.data->AddNewComments(3, batch);
  std::stringbuf buffer;
  // The log is attached after the comments were added, so the buffer holds only the deletions.
  ZEL::BinOStream log(&buffer, false);
  d.data->SetLogStream(&log);
  // The comments have indexes 0, 1 and 2 in block 1. Taken from the back, plain goes first without
  // a record, then b is logged with index 1 and a with 0, each index still correct at the moment
  // of its removal.
  ITrevoComment *gone[] = {a, b, plain};
  d.data->DeleteComments(3, gone, true);
  // The stream is a local declared after the data and dies before it, so the data must let go of
  // it here.
  d.data->SetLogStream(nullptr);
  // Last element first; the unlogged comment leaves no record.
  EXPECT_EQ(Words(buffer.str()), (std::vector<DWORD>{5, 1, 1, 5, 1, 0}));
}

TEST(CommentStore, RebuildingTheIndexKeepsTheNumberingOfTheComments) {
  // Every structural change rebuilds the index; numbered comments already in the blocks keep
  // the count going, so the next one does not take a number already in use.
  Watched d(Lengths{{100}, {80}});
  CComPtr<ITrevoComment> a = Make("a", 0, 10, -1, kNumbered), b = Make("b", 1, 20, -1, kNumbered);
  ITrevoComment *both[] = {a, b};
  ASSERT_EQ(d.data->AddNewComments(2, both), S_OK);
  // The highest number must still be 2 afterwards; starting again from 0 would give c the number
  // 1, which a already has.
  d.data->RebuildBlockIndex(false);
  LONG highest = 0;
  d.data->GetLastCommentNumber(&highest);
  EXPECT_EQ(highest, 2);
  CComPtr<ITrevoComment> c = Make("c", 1, 30, -1, kNumbered);
  ITrevoComment *next[] = {c};
  ASSERT_EQ(d.data->AddNewComments(1, next), S_OK);
  EXPECT_EQ(NumberOf(c), 3);
}

}  // namespace
