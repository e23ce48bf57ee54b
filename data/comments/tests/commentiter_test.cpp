// The comment walks over a data: the range iterator's channel set, ordinary comments only,
// both ends inclusive, a record's enumerator per record, the references it holds, and the
// search by number.
#include "data/comments/commentiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/pages/triggersettings.h"
#include "data/recording/blockposition.h"
#include "data/recording/eventinterfaces.h"
#include "data/testing/data_fixtures.h"

namespace {

using datatest::Data;
using datatest::Lengths;

constexpr DWORD kNumbered = CommentFlags::kOrdinary | CommentFlags::kNumbered;

ULONGLONG At(DWORD record, LONG tick) { return (ULONGLONG(record) << 32) | DWORD(tick); }

std::string TextOf(ITrevoComment *c) {
  ZEL::String text;
  c->GetComment(nullptr, nullptr, nullptr, ZEL::String::OutParam(text));
  return text.ToUtf8();
}

std::string Walk(IUnknown *data, ULONGLONG start, ULONGLONG end, const ZEL::Bitset &channels) {
  std::string all;
  CommentRangeIter walk(data, start, end, channels);
  while (ITrevoComment *c = walk.Next()) all += (all.empty() ? "" : ",") + TextOf(c);
  return all;
}

// Three records of one block of 100 ticks, with comments (block, tick, channel, text).
struct Commented : Data {
  Commented() : Data(Lengths{{100}, {100}, {100}}) {
    Add("early", 0, 10, 0);
    Add("a0", 0, 20, 0);
    Add("a1", 0, 30, 1);
    Add("all", 1, 40, -1);
    Add("b3", 1, 50, 3);
    Add("c0", 2, 50, 0);
    Add("late", 2, 51, 0);
    Add("event", 1, 60, 0, CommentFlags::kNumbered);  // not an ordinary comment
  }
  void Add(const char *text, DWORD block, LONG tick, INT32 channel, DWORD flags = kNumbered) {
    CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String::FromUtf8(text), channel,
                                                 ZELData::BlockPos(block, tick), 0, flags));
    ITrevoComment *list[1] = {c};
    data->AddNewComments(1, list);
  }
};

ZEL::Bitset Channels(std::initializer_list<ULONG> bits) {
  ZEL::Bitset set;
  for (ULONG b : bits) set.SetBit(b, true);
  return set;
}

TEST(CommentRangeIter, TakesTheSetsChannelsAndAllChannelsWithinTheRangeInclusive) {
  Commented d;
  EXPECT_EQ(Walk(d.Unknown(), At(0, 20), At(2, 50), Channels({0, 3})), "a0,all,b3,c0");
  EXPECT_EQ(Walk(d.Unknown(), At(0, 0), At(2, 99), Channels({1})), "a1,all");
  EXPECT_EQ(Walk(d.Unknown(), At(0, 0), At(2, 99), Channels({})), "all");
  // An end beyond the records stops at the last one.
  const ZEL::Bitset every = ZELData::AllChannels();
  EXPECT_EQ(Walk(d.Unknown(), At(1, 0), At(0x7FFFFFFF, 0), every), "all,b3,c0,late");
  EXPECT_EQ(Walk(nullptr, At(0, 0), At(2, 99), every), "");
}

TEST(FindCommentByNumber, FindsOrdinaryCommentsOnly) {
  Commented d;
  ITrevoComment *found = nullptr;
  for (const char *text : {"a0", "b3", "late"}) {
    CommentRangeIter walk(d.Unknown(), 0, At(2, 99), Channels({0, 3}));
    ITrevoComment *c = nullptr;
    while ((c = walk.Next()) && TextOf(c) != text) {
    }
    ASSERT_NE(c, nullptr) << text;
    INT32 number = -1;
    c->GetNumber(&number);
    found = FindCommentByNumber(d.Unknown(), number);
    EXPECT_EQ(found, c) << text;
  }
  EXPECT_EQ(FindCommentByNumber(d.Unknown(), 999), nullptr);
  EXPECT_EQ(FindCommentByNumber(nullptr, 1), nullptr);
}

// A container that answers one enumerator per record and records what it was asked.
class Enum final : public qv::HeapObject<IEnumTrevoCommentEx> {
 public:
  // handOver: each comment's only reference goes to the caller with it.
  explicit Enum(std::vector<CComPtr<ITrevoComment>> items, bool handOver = false)
      : m_items(std::move(items)), m_handOver(handOver) {
    ++live;
  }
  ~Enum() override { --live; }
  static inline int live = 0;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEnumTrevoCommentEx>(this, iid, out);
  }
    STDMETHODIMP Clone(IEnumTrevoCommentEx **) override { return E_NOTIMPL; }
  STDMETHODIMP Seek(BOOL, LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetCursor(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Next(ULONG count, LONG, ITrevoComment **out, ULONG *fetched) override {
    ULONG n = 0;
    for (; n < count && m_next < m_items.size(); ++n) {
      CComPtr<ITrevoComment> &item = m_items[m_next++];
      out[n] = m_handOver ? item.Detach() : (item->AddRef(), item.p);
    }
    *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<CComPtr<ITrevoComment>> m_items;
  bool m_handOver;
  size_t m_next = 0;
};

// A comment that counts the living ones.
class Tracked final : public ZELTrevoComment {
 public:
  explicit Tracked(INT32 channel) : ZELTrevoComment(ZEL::String(u"x"), channel, 0, 0, kNumbered) {
    ++live;
  }
  ~Tracked() override { --live; }
  static inline int live = 0;
};

class Container final : public qv::ImmortalObject<ICommentContainer> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICommentContainer>(this, iid, out);
  }
  STDMETHODIMP MakeCommentEnum(DWORD selection, LONG, ULONGLONG start, LONG endTick, LONG,
                               IUnknown **out) override {
    calls.push_back({selection, start, endTick});
    std::vector<CComPtr<ITrevoComment>> items;
    // Twenty comments in record 1, so that a record takes more than one batch.
    const int n = (start >> 32) == 1 ? 20 : 1;
    for (int i = 0; i < n; ++i) items.emplace_back(new Tracked(i % 2));
    *out = static_cast<IEnumTrevoCommentEx *>(new Enum(std::move(items), handOver));
    return S_OK;
  }
  STDMETHODIMP MakeCommentEnumAt(DWORD, LONG, LONG, ULONGLONG, LONG, LONG, IUnknown **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeCommentEnumReverse(DWORD, LONG, ULONGLONG, LONG, LONG, IUnknown **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetLastCommentNumber(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP FindLastComment(DWORD, ULONGLONG, ULONGLONG, LONG, LONG, ITrevoComment **) override {
    return E_NOTIMPL;
  }
  struct Call {
    DWORD selection;
    ULONGLONG start;
    LONG endTick;
  };
  std::vector<Call> calls;
  bool handOver = false;
};

TEST(CommentRangeIter, OpensOneEnumeratorPerRecordFromTheStartTickToTheEndTick) {
  Container container;
  int taken = 0;
  {
    CommentRangeIter walk(&container, At(0, 20), At(2, 50), Channels({0}));
    while (walk.Next()) ++taken;
  }
  EXPECT_EQ(Enum::live, 0);      // every record's enumerator released
  EXPECT_EQ(taken, 1 + 10 + 1);  // channel 0 of each record's comments
  ASSERT_EQ(container.calls.size(), 3u);
  EXPECT_EQ(container.calls[0].start, At(0, 20));
  EXPECT_EQ(container.calls[0].endTick, 0x7FFFFFFF);
  EXPECT_EQ(container.calls[1].start, At(1, 0));
  EXPECT_EQ(container.calls[1].endTick, 0x7FFFFFFF);
  EXPECT_EQ(container.calls[2].start, At(2, 0));
  EXPECT_EQ(container.calls[2].endTick, 51);  // the enumerator's end is exclusive
  for (const auto &call : container.calls) EXPECT_EQ(call.selection, 2u);
}

TEST(CommentRangeIter, HoldsTheCommentHandedOutUntilTheNextCallAndNoneItPassed) {
  Container container;
  container.handOver = true;  // the walk holds the only references
  int taken = 0;
  {
    CommentRangeIter walk(&container, At(0, 0), At(2, 99), Channels({1}));
    while (ITrevoComment *c = walk.Next()) {
      ++taken;
      c->AddRef();
      EXPECT_EQ(c->Release(), 1u);  // alive, held once by the walk
      INT32 channel = -9;
      EXPECT_EQ(c->QueryChannel(&channel), S_OK);
      EXPECT_EQ(channel, 1);
    }
    EXPECT_EQ(Tracked::live, 0);  // the finished walk keeps no comment
  }
  EXPECT_EQ(taken, 10);
  EXPECT_EQ(Enum::live, 0);
}

}  // namespace

namespace {

TEST(CommentListIter, TakesBothEndsOfABlockInclusiveAndTheEndTickUnsigned) {
  Commented d;
  auto walk = [&](DWORD b0, INT32 t0, DWORD b1, INT32 t1, const ZEL::Bitset &set, bool all) {
    std::string seen;
    TrevoComment::CommentListIter it(d.data, b0, t0, b1, t1, set, all);
    for (; it.Next(); it.MoveOn()) seen += (seen.empty() ? "" : ",") + TextOf(it.Current());
    return seen;
  };
  const ZEL::Bitset every = ZELData::AllChannels();
  EXPECT_EQ(walk(0, 10, 0, 20, every, true), "early,a0");
  EXPECT_EQ(walk(0, 11, 0, 30, Channels({1}), true), "a1");
  // The arrays' comments as they are, event markers among them.
  EXPECT_EQ(walk(0, 0, 2, 50, Channels({0}), true), "early,a0,all,event,c0");
  EXPECT_EQ(walk(0, 0, 2, 50, Channels({0}), false), "early,a0,event,c0");
  // -1 as an end tick compares as the largest: the whole end block.
  EXPECT_EQ(walk(1, 0, 2, -1, Channels({0, 3}), true), "all,b3,event,c0,late");
  EXPECT_EQ(walk(2, 52, 2, 99, every, true), "");
}

// One record of one block: (tick, channel, text).
struct OneRecord : Data {
  OneRecord() : Data(Lengths{{100}}) {
    Add("all", 10, -1);
    Add("c1", 20, 1);
    Add("c2", 20, 2);
    Add("c3", 40, 3);
    Add("event", 30, 1, CommentFlags::kNumbered);
  }
  void Add(const char *text, LONG tick, INT32 channel, DWORD flags = kNumbered) {
    CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String::FromUtf8(text), channel,
                                                 ZELData::BlockPos(0, tick), 0, flags));
    ITrevoComment *list[1] = {c};
    data->AddNewComments(1, list);
  }
};

std::string Drain(ICommentChansIter &it, LONG limitTick = 0x7FFFFFFF) {
  std::string seen;
  for (;;) {
    CComPtr<ITrevoCommentEx> c;
    if (it.Next(&c.p, At(0, limitTick)) != S_OK) return seen;
    seen += (seen.empty() ? "" : ",") + TextOf(c);
  }
}

TEST(CommentChansIter, MergesTheSetsChannelsInPositionOrder) {
  OneRecord d;
  struct Case {
    ZEL::Bitset set;
    int enumerators;
    const char *seen;
  } cases[] = {
      {Channels({1, 2}), 2, "c1,c2"},              // one tick: the lower channel first
      {Channels({0, 2}), 2, "all,c2"},             // channel 0 brings the all-channel ones
      {Channels({3}), 1, "c3"},                    // without channel 0, none for all channels
      {ZELData::AllChannels(), 1, "all,c1,c3"},    // one enumerator: one comment a tick
  };
  for (const Case &k : cases) {
    CommentChansIter it(d.Unknown(), k.set);
    it.Setup(0);
    EXPECT_EQ(it.Enumerators(), k.enumerators) << k.seen;
    EXPECT_EQ(Drain(it), k.seen);
  }
  // A set with its fill bit but without channel 2: every other channel below 64 is served.
  ZEL::Bitset most = ZELData::AllChannels();
  most.SetBit(2, false);
  CommentChansIter it(d.Unknown(), most);
  it.Setup(0);
  EXPECT_EQ(it.Enumerators(), 63);
  EXPECT_EQ(Drain(it), "all,c1,c3");
}

TEST(CommentChansIter, StopsAtTheLimitAndGoesOnFromSeekToAndSkip) {
  OneRecord d;
  {
    CommentChansIter it(d.Unknown(), Channels({0, 1, 2, 3}));
    it.Setup(0);
    EXPECT_EQ(Drain(it, 19), "all");
    EXPECT_EQ(Drain(it, 20), "c1,c2");
    EXPECT_EQ(Drain(it), "c3");
  }
  {
    CommentChansIter it(d.Unknown(), Channels({1, 2, 3}));
    it.Setup(0);
    EXPECT_EQ(Drain(it, 5), "");
    EXPECT_EQ(it.SeekTo(At(0, 15)), S_FALSE);  // nothing pends that early
    // c1 and c2 pend at 20: a seek to 25 drops the earlier one.
    EXPECT_EQ(it.SeekTo(At(0, 25)), S_OK);
    EXPECT_EQ(it.CurrentPosition(), At(0, 26));
    EXPECT_EQ(Drain(it), "c2,c3");
  }
  {
    CommentChansIter it(d.Unknown(), Channels({1, 2}));
    it.Setup(0);
    EXPECT_EQ(Drain(it, 5), "");
    CComPtr<ITrevoCommentEx> dropped;
    ULONGLONG position = At(0, 20);
    EXPECT_EQ(it.Skip(&dropped.p, &position), S_OK);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(TextOf(dropped), "c1");
    EXPECT_EQ(position, At(0, 21));
    CComPtr<ITrevoCommentEx> none;
    position = At(0, 10);
    EXPECT_EQ(it.Skip(&none.p, &position), S_FALSE);
    EXPECT_FALSE(none);
    EXPECT_EQ(Drain(it), "c2");
  }
}

}  // namespace
