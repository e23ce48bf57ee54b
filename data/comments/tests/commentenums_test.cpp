// The comment enumerators of the data: filters, ends and tick limits, both directions, the
// cursor and resuming from it, the IZELComment face and the block enumerator.
#include "data/comments/commentenums.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/testing/data_fixtures.h"
#include "platform/testing/com_faces.h"

namespace {

using datatest::Data;
using datatest::Lengths;
using ZELData::DataPosition;

// Add stores ordinary comments unless told otherwise. kEvent drops just the ordinary bit, so a
// comment made with it is still numbered but counts as an event for the selection bits below.
constexpr DWORD kOrdinary = CommentFlags::kOrdinary | CommentFlags::kNumbered;
constexpr DWORD kEvent = CommentFlags::kNumbered;
// The low value picks the channel mode: 0 takes the asked channel alone, 1 adds comments on
// channel -1, 2 takes every channel. The high bits are independent of it: one admits event
// comments, one shuts out ordinary ones, one restricts events to the kind passed in.
constexpr DWORD kAny = 2, kWithEvents = 0x80000000, kNoOrdinary = 0x40000000,
                kOnlyKind = 0x20000000;

std::string TextOf(ITrevoComment *c) {
  ZEL::String text;
  c->GetComment(nullptr, nullptr, nullptr, ZEL::String::OutParam(text));
  return text.ToUtf8();
}

struct Commented : Data {
  explicit Commented(const Lengths &lengths) : Data(lengths) {}
  // block counts through the whole data and tick is relative to that block: with 100-tick blocks,
  // block 1 and tick 50 is record tick 150. The returned pointer is borrowed. The local reference
  // ends with the call, so it stays good only while the data holds the comment.
  ITrevoComment *Add(const char *text, DWORD block, LONG tick, INT32 channel = 0,
                     DWORD flags = kOrdinary, DWORD kind = 0) {
    CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String::FromUtf8(text), channel,
                                                 ZELData::BlockPos(block, tick), kind, flags));
    ITrevoComment *list[1] = {c};
    data->AddNewComments(1, list);
    return c;
  }
  ICommentContainer *Container() const { return static_cast<ICommentContainer *>(data); }
  // start packs record and tick, while end is a bare tick in that same record and is exclusive: an
  // end of 150 leaves out a comment at 150.
  CComPtr<IEnumTrevoCommentEx> Forward(DWORD flags, LONG channel, ULONGLONG start, LONG end,
                                       LONG kind = 0) const {
    return Face([&](IUnknown **out) {
      return Container()->MakeCommentEnum(flags, channel, start, end, kind, out);
    });
  }
  // Walks down from start to low, both inclusive. The channel is fixed at 0, so comments on other
  // channels turn up only if the flags select them, as kAny does.
  CComPtr<IEnumTrevoCommentEx> Reverse(DWORD flags, ULONGLONG start, LONG low) const {
    return Face([&](IUnknown **out) {
      return Container()->MakeCommentEnumReverse(flags, 0, start, low, 0, out);
    });
  }
  CComPtr<IEnumTrevoCommentEx> Resumed(DWORD record, LONG tick, LONG counted, DWORD flags = kAny,
                                       LONG channel = 0) const {
    // The cursor carries the count of comments already passed at the tick in its high half and the
    // tick in its low half: tick 40 with 2 passed is 0x0000000200000028. Going through DWORD keeps
    // a negative value from spreading its sign bits into the other half.
    const ULONGLONG cursor = ULONGLONG(DWORD(counted)) << 32 | DWORD(tick);
    return Face([&](IUnknown **out) {
      return Container()->MakeCommentEnumAt(flags, channel, LONG(record), cursor, 0x7FFFFFFF, 0,
                                            out);
    });
  }

 private:
  // Runs one of the container's Make calls and asks the result for the Trevo face. made owns the
  // creation reference and drops it on return, leaving e as the holder. If the call gives no
  // object, the result is a null pointer, which the caller has to expect.
  template <class Make>
  static CComPtr<IEnumTrevoCommentEx> Face(Make make) {
    CComPtr<IUnknown> made;
    EXPECT_EQ(make(&made.p), S_OK);
    CComPtr<IEnumTrevoCommentEx> e;
    if (made) made->QueryInterface(IID_IEnumTrevoCommentEx, reinterpret_cast<void **>(&e.p));
    return e;
  }
};

// Everything the enumerator gives below the limit, two at a time.
std::string Drain(IEnumTrevoCommentEx *e, LONG limit = kNoForwardTickLimit) {
  std::string all;
  for (;;) {
    ITrevoComment *got[2] = {};
    ULONG n = 0;
    const HRESULT hr = e->Next(2, limit, got, &n);
    // The batch is used before hr is looked at, because the call that runs out may still deliver
    // one comment. With three comments the second call gives n = 1 and a result other than S_OK;
    // breaking first would lose the third comment and leak its reference.
    for (ULONG i = 0; i < n; ++i) {
      all += (all.empty() ? "" : ",") + TextOf(got[i]);
      got[i]->Release();
    }
    if (hr != S_OK) return all;
  }
}

TEST(RecordCommentEnum, FiltersBySortKindAndChannelMode) {
  Commented d(Lengths{{100}});
  d.Add("a", 0, 10, 3);
  d.Add("all", 0, 20, -1);
  d.Add("b", 0, 30, 5);
  d.Add("e7", 0, 40, 3, kEvent, 7);
  d.Add("e8", 0, 50, 3, kEvent, 8);
  // Kind 0 is passed in most rows and yet e7 and e8 both come through, so the kind has no effect
  // until kOnlyKind is set. The last row excludes ordinary comments without admitting events,
  // which leaves nothing.
  struct Case {
    DWORD flags;
    LONG kind;
    const char *want;
  } cases[] = {
      {0, 0, "a"},
      {1, 0, "a,all"},
      {kAny, 0, "a,all,b"},
      {kWithEvents | kAny, 0, "a,all,b,e7,e8"},
      {kWithEvents | kNoOrdinary | kAny, 0, "e7,e8"},
      {kWithEvents | kNoOrdinary | kOnlyKind, 7, "e7"},
      {kNoOrdinary | kAny, 0, ""},
  };
  for (const Case &c : cases) {
    CComPtr<IEnumTrevoCommentEx> e = d.Forward(c.flags, 3, DataPosition(0, 0), 0x7FFFFFFF, c.kind);
    ASSERT_TRUE(e);
    EXPECT_EQ(Drain(e), c.want) << std::hex << c.flags;
  }
  // Starting at 45 cuts off e8 at tick 50, while e7 at 40 is the first one met on the way down.
  EXPECT_EQ(Drain(d.Reverse(kWithEvents | kAny, DataPosition(0, 45), 0), kNoReverseTickLimit),
            "e7,b,all,a");
}

// Record 0: three blocks of 100 ticks, a comment at its very end; record 1 after it.
struct ThreeBlocks : Commented {
  // Blocks 0 to 2 form record 0 and block 3 opens record 1. Tick 100 of block 2 is record tick
  // 300, one past the last tick inside the record, which makes "end" the edge case for the range
  // tests.
  ThreeBlocks() : Commented(Lengths{{100, 100, 100}, {100}}) {
    Add("p", 0, 10);
    Add("q", 1, 0);
    Add("r", 1, 50);
    Add("end", 2, 100);
    Add("other", 3, 0);
  }
};

TEST(RecordCommentEnum, EndsStayInTheRecordAndTheRecordEndIsAlwaysTaken) {
  ThreeBlocks d;
  // An end inside an earlier block is a plain exclusive bound, so 0 to 150 gives neither r at 150
  // nor "end". An end of 299 falls in the last block, and there "end" at 300 is given although it
  // lies beyond the bound. "other" must not appear in any row, not even with the largest end.
  struct Case {
    LONG start, end;
    const char *want;
  } forward[] = {
      {0, 150, "p,q"},   {0, 0x7FFFFFFF, "p,q,r,end"}, {0, 300, "p,q,r,end"}, {100, 151, "q,r"},
      {151, 299, "end"},  // the end block holds the record's end
      {300, 0x7FFFFFFF, "end"},
  };
  for (const Case &c : forward)
    EXPECT_EQ(Drain(d.Forward(kAny, 0, DataPosition(0, DWORD(c.start)), c.end)), c.want)
        << c.start << " " << c.end;
  // Both bounds are inclusive here: a low of 100 still gives q at 100. A start far beyond the
  // record begins at its end and does not spill into record 1, and a start of 9 lies below p at
  // 10, so the walk is empty.
  struct Back {
    LONG start, low;
    const char *want;
  } reverse[] = {{300, 100, "end,r,q"}, {0x7FFFFFFF, 0, "end,r,q,p"}, {149, 0, "q,p"}, {9, 0, ""}};
  for (const Back &c : reverse)
    EXPECT_EQ(Drain(d.Reverse(kAny, DataPosition(0, DWORD(c.start)), c.low), kNoReverseTickLimit),
              c.want)
        << c.start << " " << c.low;
}

TEST(RecordCommentEnum, TickLimitLeavesTheNextCommentForALaterCallAndItsCursor) {
  ThreeBlocks d;
  CComPtr<IEnumTrevoCommentEx> e = d.Forward(kAny, 0, DataPosition(0, 0), 0x7FFFFFFF);
  // r at 150 lies over the limit of 120, so this drain stops short without using r up. The
  // enumerator is not finished, and a later call with a higher limit goes on from r.
  EXPECT_EQ(Drain(e, 120), "p,q");
  LONG cursor[2] = {};
  e->GetCursor(cursor);
  // The cursor names the held-back comment's own tick, not the limit of 120, and the zero says
  // that none of the comments at 150 has gone by yet.
  EXPECT_EQ(cursor[0], 150);
  EXPECT_EQ(cursor[1], 0);
  // Resumed from that cursor it starts with the held-back comment, as the first does.
  EXPECT_EQ(Drain(d.Resumed(0, cursor[0], cursor[1])), "r,end");
  // Reading the cursor and draining a second enumerator from it leaves the first one's position
  // untouched.
  EXPECT_EQ(Drain(e), "r,end");
  // In reverse the limit is a low bound.
  CComPtr<IEnumTrevoCommentEx> back = d.Reverse(kAny, DataPosition(0, 300), 0);
  // The limit is inclusive: q at tick 100 is still delivered, and p at 10 waits for the next
  // drain.
  EXPECT_EQ(Drain(back, 100), "end,r,q");
  EXPECT_EQ(Drain(back, kNoReverseTickLimit), "p");
}

// Several comments at one tick, one per call, each enumerator resumed from the cursor of the
// one before: every comment once, in order, passed-over ones counted too.
TEST(RecordCommentEnum, ResumingFromEachCursorGivesEveryCommentOnce) {
  struct Case {
    bool trailing;
    DWORD flags;
    const char *want;
  } cases[] = {
      {true, kAny, "x1,x2,x3,y"},
      {false, kAny, "x1,x2,x3"},  // the last cursor lies past the block's array
      {false, 0, "x1,x3"},        // x2 is on another channel
  };
  for (const Case &c : cases) {
    Commented d(Lengths{{100}, {100}});
    d.Add("x1", 0, 40, 3);
    d.Add("x2", 0, 40, 5);
    d.Add("x3", 0, 40, 3);
    if (c.trailing) d.Add("y", 0, 60, 3);
    // Sits in the following record, so it must stay out of every result, even when block 0's
    // comments are used up and the cursor points past them.
    d.Add("next record", 1, 0, 3);
    std::string all;
    // Tick 40 with nothing passed is the position of x1. The tick alone could not tell x1, x2 and
    // x3 apart, so the count is what moves each resumed enumerator forward.
    LONG cursor[2] = {40, 0};
    // At most four comments are expected, so six steps are enough to see the end. A cursor that
    // failed to advance would show up as repeated names instead of an endless loop.
    for (int step = 0; step < 6; ++step) {
      CComPtr<IEnumTrevoCommentEx> e = d.Resumed(0, cursor[0], cursor[1], c.flags, 3);
      ITrevoComment *got = nullptr;
      ULONG n = 0;
      if (e->Next(1, kNoForwardTickLimit, &got, &n) != S_OK) break;
      all += (all.empty() ? "" : ",") + TextOf(got);
      got->Release();
      e->GetCursor(cursor);
    }
    EXPECT_EQ(all, c.want) << c.trailing << " " << c.flags;
  }
}

TEST(RecordCommentEnum, AnswersItsFaceTable) {
  ThreeBlocks d;
  CComPtr<IEnumTrevoCommentEx> e = d.Forward(kAny, 0, DataPosition(0, 0), 0x7FFFFFFF);
  ASSERT_NE(e, nullptr);
  // e.p points at the IEnumTrevoCommentEx base. The address of the IEnumZELComment base has to be
  // reached through the implementing type, so that the compiler applies the right offset.
  auto *impl = static_cast<TrevoComment::EnumImp *>(e.p);
  qv::testing::ExpectFaces(e,
                           {QV_FACE(IUnknown, e.p), QV_FACE(IEnumTrevoCommentEx, e.p),
                            QV_FACE(IEnumZELComment, static_cast<IEnumZELComment *>(impl))},
                           {&IID_IEnumTrevoComment, &IID_ITrevoComment});
}

TEST(RecordCommentEnum, ZelFaceClonesAndTheDataKeptAlive) {
  // Declared outside the inner scope so that they outlive the fixture, whose own reference to the
  // data goes at the closing brace.
  CComPtr<IEnumTrevoCommentEx> e;
  CComPtr<ITrevoComment> q;
  ULONG baseline = 0;
  {
    ThreeBlocks d;
    e = d.Forward(kAny, 0, DataPosition(0, 0), 0x7FFFFFFF);
    CComPtr<IUnknown> made;
    ASSERT_EQ(d.Container()->MakeCommentEnumReverse(kAny, 0, DataPosition(0, 300), 0, 0, &made.p),
              S_OK);
    CComPtr<IEnumZELComment> zel;
    ASSERT_EQ(made->QueryInterface(IID_IEnumZELComment, reinterpret_cast<void **>(&zel.p)), S_OK);
    IZELComment *got[2] = {};
    ULONG n = 0;
    ASSERT_EQ(zel->Next(2, kNoReverseTickLimit, got, &n), S_OK);
    ASSERT_EQ(n, 2u);
    INT32 tick = 0;
    got[1]->GetRecordTick(&tick);
    EXPECT_EQ(tick, 150);  // "end" at 300, then "r"
    for (IZELComment *c : got) c->Release();
    // A clone goes on from where its original stands, in the same direction.
    CComPtr<IEnumZELComment> copy;
    ASSERT_EQ(zel->Clone(&copy.p), S_OK);
    IZELComment *next = nullptr;
    ASSERT_EQ(copy->Next(1, kNoReverseTickLimit, &next, &n), S_OK);
    next->GetRecordTick(&tick);
    // The original has given "end" and r, so the clone's first comment is q, at block 1 tick 0,
    // which is record tick 100.
    EXPECT_EQ(tick, 100);
    next->Release();

    ITrevoComment *first = nullptr;
    ASSERT_EQ(e->Next(1, kNoForwardTickLimit, &first, &n), S_OK);
    first->Release();
    q = static_cast<ITrevoComment *>(d.data->BlockAt(1)->Comments()->GetAt(0));
    // Counted while the data's array and q both hold the comment. Had the data gone with the
    // scope, the array's reference would be missing, and the count after the next read would fall
    // short of baseline + 1.
    baseline = static_cast<ZELTrevoComment *>(q.p)->RefCount();
  }
  // The data went with its fixture's reference, but the enumerator holds its own.
  ITrevoComment *got = nullptr;
  ULONG n = 0;
  ASSERT_EQ(e->Next(1, kNoForwardTickLimit, &got, &n), S_OK);
  EXPECT_EQ(got, q.p);
  EXPECT_EQ(static_cast<ZELTrevoComment *>(q.p)->RefCount(), baseline + 1);
  got->Release();
  EXPECT_EQ(Drain(e), "r,end");
}

// ---- Generated comments

// A calculated record channel that says which blocks still need their generated comments.
class PendingChannel final : public ZELData::RecordChannelBase {
 public:
  PendingChannel()
      : RecordChannelBase(nullptr, 2ull << 32, 0, nullptr, nullptr, ZELData::kFormatFloat,
                          ZELData::RateRecord{1, 1, 0}, kTickRate) {}
  // Turns the tick range into block numbers and answers S_FALSE as soon as one of them is not
  // done. The end is exclusive, hence the end - 1 in the division: 100 to 200 gives block 1 alone,
  // where 200 / 100 would draw in block 2.
  HRESULT NeedsRecalculation(DWORD flags, LONG start, LONG end, LONG *first,
                             LONG *last) override {
    if (!(flags & 0x80000000)) return E_INVALIDARG;  // only ticks are asked
    asked.push_back(start);
    *first = start / 100;
    *last = (end - 1) / 100;
    for (LONG b = *first; b <= *last; ++b)
      if (!done.count(b)) return S_FALSE;
    return S_OK;
  }
  // Marks the blocks as done, so NeedsRecalculation answers S_OK for them from then on and they
  // are not offered to the generators again.
  HRESULT Recalculate(DWORD, LONG first, LONG last) override {
    for (LONG b = first; b <= last; ++b) done.insert(b);
    return S_OK;
  }
  std::vector<LONG> asked;
  std::set<LONG> done;

 private:
  static constexpr LONGLONG kTickRate[2] = {1000, 1};
};

// Child data that marks channels and, when offered a range, adds the event comment "g<tick>"
// 20 ticks into it, answering take.
class Generator final : public qv::HeapObject<ITrevoDataChildData, IDynamicCommentGenerator> {
 public:
  // m_data is a plain pointer. The data keeps its child objects, so a counted reference back would
  // make a cycle that neither side could end.
  Generator(ZELData::TrevoMemData *data, HRESULT take) : m_data(data), m_take(take) {}
  // Both bases derive from IUnknown, so a bare cast to it would be ambiguous. IUnknown is answered
  // through the ITrevoDataChildData base each time, which gives the object the single identity
  // that COM asks for.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_ITrevoDataChildData)
      *out = static_cast<ITrevoDataChildData *>(this);
    else if (iid == IID_IDynamicCommentGenerator)
      *out = static_cast<IDynamicCommentGenerator *>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetId(LONG *id) override {
    *id = 7;
    return S_OK;
  }
  STDMETHODIMP OnDataChanged(ULONGLONG, ULONGLONG, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnRecordsChanged(IUnknown *, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnChannelRecalculated(IUnknown *, DWORD, ULONGLONG, DWORD, ULONGLONG, ULONGLONG,
                                     DWORD, DWORD) override {
    return S_OK;
  }
  STDMETHODIMP OnCalculationChanged(ULONGLONG, ULONGLONG) override { return S_OK; }
  // Adds bits to the caller's sets and clears none, so the marks of several generators pile up in
  // the same two sets.
  STDMETHODIMP GetNeededChannels(LONG mode, LONG channel, ZEL::Bitset *calculated,
                                 ZEL::Bitset *virtuals) override {
    asked.push_back(std::to_string(mode) + "/" + std::to_string(channel));
    for (DWORD i : marks) calculated->SetBit(i, true);
    for (DWORD i : virtualMarks) virtuals->SetBit(i, true);
    if (markAllVirtuals) virtuals->SetFill(~0u);
    return S_OK;
  }
  STDMETHODIMP MakeComments(LONG mode, LONG channel, ULONGLONG id, DWORD record, LONG start,
                            LONG end) override {
    // Logged before the decision to take, so a generator that declines or fails leaves a trace
    // too. The id is written as its two halves: 2ull << 32 | 3 becomes "2:3".
    offers.push_back(std::to_string(mode) + "/" + std::to_string(channel) + " " +
                     std::to_string(id >> 32) + ":" + std::to_string(DWORD(id)) + " " +
                     std::to_string(record) + " " + std::to_string(start) + "-" +
                     std::to_string(end));
    if (m_take != S_OK) return m_take;
    ULONGLONG position = 0;
    // Comments are stored by block position, so the record tick is converted first: the range
    // 100-200 gives record tick 120, which is tick 20 of block 1.
    m_data->ToBlockPosition(DataPosition(record, DWORD(start + 20)), &position, false);
    const std::string text = "g" + std::to_string(start + 20);
    CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String::FromUtf8(text.c_str()), 3,
                                                 position, 0, kEvent));
    ITrevoComment *list[1] = {c};
    m_data->AddNewComments(1, list);
    return S_OK;
  }
  std::vector<DWORD> marks, virtualMarks;
  bool markAllVirtuals = false;
  std::vector<std::string> asked, offers;

 private:
  ZELData::TrevoMemData *m_data;
  HRESULT m_take;
};

// Record 0 of three blocks with stored comments, its calculated channel 3 a pending channel.
struct Generated : Commented {
  Generated() : Commented(Lengths{{100, 100, 100}}) {
    Add("p", 0, 10, 3);
    Add("q", 1, 0, 3);
    Add("r", 1, 50, 3);
    // The channel member already exists here, although it is declared below, because default
    // member initialisers run before the constructor's body. The pair 2 and 3 comes back as the
    // "2:3" in the offers.
    data->RecordAt(0)->PutChannel(2, 3, channel);
  }
  Generator *AddGenerator(HRESULT take, std::vector<DWORD> marks = {3}) {
    CComPtr<Generator> g;
    g.Attach(new Generator(data, take));  // made with one reference
    g->marks = std::move(marks);
    data->AddChildData(g);
    return g;  // the data keeps it
  }
  CComPtr<PendingChannel> channel{new PendingChannel};
};

TEST(GeneratedComments, OfferedBlockByBlockAndWalkedInOrderWithStoredOnes) {
  Generated d;
  Generator *declines = d.AddGenerator(S_FALSE);
  Generator *takes = d.AddGenerator(S_OK);
  const DWORD flags = kWithEvents | 1;
  // Generated comments must land between stored ones: g120 falls between q at 100 and r at 150. A
  // walk that read a block's comments before offering its range would miss them.
  EXPECT_EQ(Drain(d.Forward(flags, 3, DataPosition(0, 0), 0x7FFFFFFF)), "p,g20,q,g120,r,g220");
  // The channels are asked for once per enumerator, not once per block. The text is the channel
  // mode from the flags, 1, and then the channel, 3.
  EXPECT_EQ(declines->asked, std::vector<std::string>{"1/3"});
  // Each block's range goes to the first generator, then to the one that takes it.
  const std::vector<std::string> offers = {"1/3 2:3 0 0-100", "1/3 2:3 0 100-200",
                                           "1/3 2:3 0 200-300"};
  EXPECT_EQ(declines->offers, offers);
  EXPECT_EQ(takes->offers, offers);
  EXPECT_EQ(d.channel->done, (std::set<LONG>{0, 1, 2}));
  // Done ranges are not offered again: a second walk, forward or reverse, finds the same.
  EXPECT_EQ(Drain(d.Forward(flags, 3, DataPosition(0, 0), 0x7FFFFFFF)), "p,g20,q,g120,r,g220");
  EXPECT_EQ(Drain(d.Reverse(kWithEvents | kAny, DataPosition(0, 299), 0), kNoReverseTickLimit),
            "g220,r,g120,q,g20,p");
  // Still three after three walks, one for each block.
  EXPECT_EQ(takes->offers.size(), 3u);
}

TEST(GeneratedComments, EventCommentWalkMakesThemForItsChannelBlockByBlock) {
  Generated d;
  Generator *g = d.AddGenerator(S_OK);
  CComPtr<IEnumEventComment> e;
  const ULONGLONG start = DataPosition(0, 0);
  // The end of 250 cuts into the last block, yet that block is still offered and g220 is found,
  // being below the end.
  ASSERT_EQ(static_cast<IEventCommentContainer *>(d.data)->MakeEventCommentEnum(0, 3, &start, 250,
                                                                                0, &e.p),
            S_OK);
  std::string all;
  for (;;) {
    ITrevoComment *got[2] = {};
    ULONG n = 0;
    const HRESULT hr = e->Next(2, got, &n);
    for (ULONG i = 0; i < n; ++i) {
      all += (all.empty() ? "" : ",") + TextOf(got[i]);
      got[i]->Release();
    }
    if (hr != S_OK) break;
  }
  EXPECT_EQ(all, "p,g20,q,g120,r,g220");
  EXPECT_EQ(g->asked, std::vector<std::string>{"0/3"});
  EXPECT_EQ(g->offers.size(), 3u);  // each block once, however often it is read
}

TEST(GeneratedComments, ReverseWalkMakesThemBeforeReadingEachBlock) {
  Generated d;
  d.AddGenerator(S_OK);
  EXPECT_EQ(Drain(d.Reverse(kWithEvents | kAny, DataPosition(0, 299), 0), kNoReverseTickLimit),
            "g220,r,g120,q,g20,p");
}

TEST(GeneratedComments, FailingSilentOrUnaskedGeneratorsLeaveTheStoredComments) {
  // offers is the number of MakeComments calls expected. A failing generator is still asked for
  // all three blocks, so an error neither ends the walk nor stops later offers. In the other rows
  // the generator is not called at all.
  struct Case {
    const char *name;
    HRESULT take;
    std::vector<DWORD> marks;
    DWORD flags;
    size_t offers;
  } cases[] = {
      {"fails", E_FAIL, {3}, kWithEvents | kAny, 3},
      {"marks nothing", S_OK, {}, kWithEvents | kAny, 0},
      {"marks a channel without a record channel", S_OK, {9}, kWithEvents | kAny, 0},
      {"no event comments asked", S_OK, {3}, kAny, 0},
  };
  for (const Case &c : cases) {
    Generated d;
    Generator *g = d.AddGenerator(c.take, c.marks);
    EXPECT_EQ(Drain(d.Forward(c.flags, 3, DataPosition(0, 0), 0x7FFFFFFF)), "p,q,r") << c.name;
    EXPECT_EQ(g->offers.size(), c.offers) << c.name;
    EXPECT_TRUE(d.channel->done.empty()) << c.name;  // a range nobody took stays pending
  }
}

TEST(GeneratedComments, ChannelListHoldsCalculatedThenVirtualChannelsInOrder) {
  Generated d;
  Generator *a = d.AddGenerator(S_OK, {40, 2});
  a->virtualMarks = {1};
  Generator *b = d.AddGenerator(S_OK, {2, 0});
  // The stale entry shows that the list is replaced, not appended to.
  std::vector<ULONGLONG> list{123};
  d.data->CollectCommentChannels(1, 5, &list);
  // The high half tells the two sorts apart, 2 for calculated and 4 for virtual. Channel 2 is
  // marked by both generators and listed once, and the order is ascending however the marks were
  // made.
  EXPECT_EQ(list, (std::vector<ULONGLONG>{2ull << 32 | 0, 2ull << 32 | 2, 2ull << 32 | 40,
                                          4ull << 32 | 1}));
  EXPECT_EQ(b->asked, std::vector<std::string>{"1/5"});
  // A set that also marks every channel beyond its stored words has no last bit: the bits of
  // its stored words are listed and the walk ends.
  const std::vector<ULONGLONG> before = list;
  b->markAllVirtuals = true;
  d.data->CollectCommentChannels(2, 0, &list);
  EXPECT_EQ(list, before);
}

TEST(BlockCommentEnum, StepsSkipsResetsAndClones) {
  Commented d(Lengths{{100, 100}});
  d.Add("a", 0, 10);
  d.Add("b", 0, 10, 5);  // two comments of one tick, both listed
  d.Add("c", 0, 70);
  ITrevoData2 *blocks = d.Td();
  // A non-null marker shows that a failing call clears the out pointer. It has to stay a raw
  // pointer, since a smart pointer would try to release the address 1.
  IUnknown *none = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(blocks->EnumBlockComments(2, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  // Block 1 exists but has no comments, which is S_FALSE with a null result. Block 2 does not
  // exist, which is the error above.
  EXPECT_EQ(blocks->EnumBlockComments(1, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);

  CComPtr<IUnknown> made;
  ASSERT_EQ(blocks->EnumBlockComments(0, &made.p), S_OK);
  CComPtr<IEnumTrevoComment> e;
  ASSERT_EQ(made->QueryInterface(IID_IEnumTrevoComment, reinterpret_cast<void **>(&e.p)), S_OK);
  const auto take = [](IEnumTrevoComment *from, ULONG count) {
    // The slots start as a marker so that the check on n == 0 means something: a call that
    // delivers nothing must have set the first slot to null itself.
    std::vector<ITrevoComment *> got(count + 1, reinterpret_cast<ITrevoComment *>(1));
    ULONG n = 0;
    const HRESULT hr = from->Next(count, got.data(), &n);
    std::string all = hr == S_OK ? "ok:" : "short:";
    if (n == 0) EXPECT_EQ(got[0], nullptr);
    for (ULONG i = 0; i < n; ++i) {
      all += TextOf(got[i]);
      got[i]->Release();
    }
    return all;
  };
  EXPECT_EQ(take(e, 2), "ok:ab");
  CComPtr<IEnumTrevoComment> copy;
  ASSERT_EQ(e->Clone(&copy.p), S_OK);
  // Asking for two with one left gives that one and a result other than S_OK. The copy, cloned
  // after a and b, keeps its own position and still has c to give.
  EXPECT_EQ(take(e, 2), "short:c");
  EXPECT_EQ(take(e, 1), "short:");
  EXPECT_EQ(take(copy, 1), "ok:c");
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
  // One comment is left and five are to be skipped: the call reports S_FALSE but still moves to
  // the end, so the next take is empty.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(take(e, 1), "short:");
  e->Reset();
  // Reset also works from the end, and a count that matches the block exactly is S_OK, not a short
  // read.
  EXPECT_EQ(take(e, 3), "ok:abc");
}

}  // namespace
