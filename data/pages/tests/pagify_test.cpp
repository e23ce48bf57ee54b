// The pagify strategies driven by the page data's own pass over the in-test recording: which
// source picks which strategy, blocks filling pages, event pages with and without averaging,
// records without a trigger source, and a cancel from the progress.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/comments/comment.h"
#include "data/pages/pagify.h"
#include "data/pages/tests/page_recording.h"
#include "data/recording/eventinterfaces.h"
#include "storage/testing/memory_streams.h"
#include "utility/xzel.h"

namespace {

using namespace ZELData;
using pagetest::kTick;
using pagetest::TestRecording;

using pagetest::Ev;
using pagetest::EventList;

// The trigger channel's events by record, and what the maker was asked for.
std::map<LONG, std::vector<Ev>> g_events;
DWORD g_eventSize = 24;
std::vector<LONG> g_askedChannels;

HRESULT MakeEvents(IRecordData *, DWORD, LONG channel, ULONGLONG position, IEnumEventEx **out) {
  g_askedChannels.push_back(channel);
  *out = nullptr;
  auto it = g_events.find(LONG(position >> 32));
  if (it == g_events.end()) return E_FAIL;
  ++EventList::s_live;
  *out = new EventList(it->second, g_eventSize);
  return S_OK;
}

// The comments of the selected channels by record: (tick, text).
struct Comment {
  LONG tick;
  const char16_t *text;
};
std::map<LONG, std::vector<Comment>> g_comments;

class CommentList final : public CommentTriggers {
 public:
  explicit CommentList(std::vector<Comment> c) : m_comments(std::move(c)) {}
  HRESULT Next(LONG endTick, LONG *tick, ZEL::String *text) override {
    if (m_next >= m_comments.size() || m_comments[m_next].tick >= endTick) return S_FALSE;
    *tick = m_comments[m_next].tick;
    *text = ZEL::String::FromStdWString(m_comments[m_next].text);
    ++m_next;
    return S_OK;
  }

 private:
  std::vector<Comment> m_comments;
  size_t m_next = 0;
};

std::unique_ptr<CommentTriggers> MakeComments(IRecordData *, const ZEL::Bitset &, LONG record) {
  auto it = g_comments.find(record);
  if (it == g_comments.end()) return nullptr;
  return std::make_unique<CommentList>(it->second);
}

class Recording final : public TestRecording {
 public:
  std::vector<LONG> offsets;
  STDMETHODIMP GetRecordTimeInfo(DWORD, DWORD record, DWORD, RecordTimeInfo *info) override {
    *info = RecordTimeInfo{kTick, 0, 0, 0, 0, record < offsets.size() ? offsets[record] : 0};
    return S_OK;
  }
};

// Every event strategy test starts from a clean maker and event table.
class PagifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = SetTriggerEventMaker(&MakeEvents);
    m_previousComments = SetCommentTriggerMaker(&MakeComments);
    g_comments.clear();
    g_events.clear();
    g_askedChannels.clear();
    g_eventSize = 24;
  }
  void TearDown() override {
    SetTriggerEventMaker(m_previous);
    SetCommentTriggerMaker(m_previousComments);
    EXPECT_EQ(EventList::s_live, 0);
  }
  std::unique_ptr<PageDataBase> Pages(LONG source, LONG averageSize, double pre, double post) {
    return std::make_unique<PageDataBase>(
        &data, PageTriggerSettings(source, kDefaultKindWord, pre, post, averageSize,
                                   SweepRejectionSettings{}));
  }
  // Per page: (record, trigger tick, actual ticks after trigger) of each sub-page.
  static std::vector<std::vector<std::vector<LONG>>> Shape(PageDataBase &pages) {
    std::vector<std::vector<std::vector<LONG>>> v;
    for (LONG p = 0; p < pages.NumPresented(); ++p) {
      const PageInfo &info = pages.GetPresentedPage(p)->Info();
      v.emplace_back();
      for (int k = 0; k < info.NumSubPages(); ++k)
        v.back().push_back({info.GetSubPageRecord(k), info.GetTriggerPosition(k).tick,
                            info.GetPostTriggerTicks(k, true)});
    }
    return v;
  }
  Recording data;
  TriggerEventMaker m_previous = nullptr;
  CommentTriggerMaker m_previousComments = nullptr;
};

TEST_F(PagifyTest, EachSourceChoosesItsStrategy) {
  struct Case {
    LONG source;
    int kind;  // 0 none, 1 blocks, 2 events, 3 comments, 4 comments of one kind
  };
  const Case cases[] = {
      {kTriggerBlocks, 1}, {0, 2}, {5, 2}, {-2, 2}, {-1, 0}, {-3, 3}, {-4, 4}, {-5, 4}, {-6, 0}};
  for (const Case &c : cases) {
    auto pages = Pages(c.source, 1, -1.0, -1.0);
    auto s = MakePagifyStrategy(pages->Settings(), &data, *pages);
    const int kind = !s                                            ? 0
                     : dynamic_cast<PagifyBlock *>(s.get())        ? 1
                     : dynamic_cast<PagifyEventComment *>(s.get()) ? 4
                     : dynamic_cast<PagifyEvent *>(s.get())        ? 2
                                                                   : 3;
    EXPECT_EQ(kind, c.kind) << c.source;
  }
}

TEST_F(PagifyTest, BlocksFillPagesOfTheAverageSizeFromEachTriggerTick) {
  data.lengths = {100, 200, 300, 400, 500, 600, 700};
  data.periods.assign(7, kTick);
  data.samplePeriods.assign(7, kTick);
  data.offsets = {0, 10, 20, 30, 40, 50, 60};
  auto pages = Pages(kTriggerBlocks, 3, -1.0, -1.0);
  EXPECT_EQ(pages->Update(kUpdateNow), S_OK);
  using S = std::vector<std::vector<LONG>>;
  const std::vector<S> want = {S{{0, 0, 100}, {1, 10, 190}, {2, 20, 280}},
                               S{{3, 30, 370}, {4, 40, 460}, {5, 50, 550}}, S{{6, 60, 640}}};
  EXPECT_EQ(Shape(*pages), want);

  // A first record to pagify leaves the records before it out.
  pages->SetFirstRecord(5);
  EXPECT_EQ(pages->Update(kUpdateNow), S_OK);
  EXPECT_EQ(Shape(*pages), (std::vector<S>{S{{5, 50, 550}, {6, 60, 640}}}));
}

TEST_F(PagifyTest, EventPagesWithAndWithoutAveraging) {
  // Post-trigger 50 ticks; record 0 holds six events, record 1 one, record 2 none.
  data.lengths = {1000, 600, 2000};
  g_events[0] = {{100, 0.25f}, {130, 0}, {200, 0}, {400, 0}, {420, 0}, {600, 0}};
  g_events[1] = {{10, 0}};
  g_events[2] = {};
  using S = std::vector<std::vector<LONG>>;
  struct Case {
    LONG average;
    std::vector<S> want;
  };
  const Case cases[] = {
      // Without averaging every event is a page keeping the full post-trigger time, even
      // where the next event comes sooner; the last of a record runs to the record's end.
      {1,
       {S{{0, 100, 50}}, S{{0, 130, 50}}, S{{0, 200, 50}}, S{{0, 400, 50}}, S{{0, 420, 50}},
        S{{0, 600, 400}}, S{{1, 10, 590}}}},
      // With four per page a sweep ends at the next event or after the duration, and a page
      // ends with its record.
      {4,
       {S{{0, 100, 30}, {0, 130, 50}, {0, 200, 50}, {0, 400, 20}}, S{{0, 420, 50}, {0, 600, 400}},
        S{{1, 10, 590}}}},
  };
  for (const Case &c : cases) {
    auto pages = Pages(0, c.average, 10 * kTick, 50 * kTick);
    EXPECT_EQ(pages->Update(kUpdateNow), S_OK) << c.average;
    EXPECT_EQ(Shape(*pages), c.want) << c.average;
    EXPECT_FLOAT_EQ(pages->GetPresentedPage(0)->Info().GetTriggerPosition(0).fraction, 0.25f);
  }
  EXPECT_EQ(g_askedChannels.front(), 0);
}

TEST_F(PagifyTest, CommentPagesTakeMatchingTextsAndSpanRecords) {
  data.lengths = {1000, 600, 2000};
  g_comments[0] = {{100, u"Stim ON"}, {130, u"noise"}, {990, u"stim off"}};
  g_comments[1] = {{5, u"STIMULUS"}};
  using S = std::vector<std::vector<LONG>>;
  struct Case {
    const char16_t *text;
    LONG average;
    std::vector<S> want;
  };
  const Case cases[] = {
      // Any letter case matches; a comment at the end of record 0 and one at the start of
      // record 1 are sub-pages of one page, the first closed at its record's end.
      {u"stim", 2, {S{{0, 100, 50}, {0, 990, 10}}, S{{1, 5, 595}}}},
      {u"STIM", 3, {S{{0, 100, 50}, {0, 990, 10}, {1, 5, 595}}}},
      // An empty text takes every comment; without averaging each keeps its post-trigger
      // time.
      {u"", 1, {S{{0, 100, 50}}, S{{0, 130, 50}}, S{{0, 990, 10}}, S{{1, 5, 595}}}},
      // With averaging a sweep ends at the next comment.
      {u"", 2, {S{{0, 100, 30}, {0, 130, 50}}, S{{0, 990, 10}, {1, 5, 595}}}},
  };
  for (const Case &c : cases) {
    auto pages = Pages(-3, c.average, 10 * kTick, 50 * kTick);
    PageTriggerSettings s;
    pages->GetSettings(&s);
    pages->SetCommentTrigger(10 * kTick, 50 * kTick, c.average, s.commentChannels,
                             ZEL::String::FromStdWString(c.text));
    pages->Update(kUpdateNow);
    EXPECT_EQ(Shape(*pages), c.want) << c.average;
  }
}

TEST_F(PagifyTest, RecordsWithoutUsableEventsAreSkipped) {
  data.lengths = {1000, 600, 2000};
  g_events[1] = {{10, 0}};
  auto pages = Pages(-2, 1, 10 * kTick, 50 * kTick);
  pages->Update(kUpdateNow);
  ASSERT_EQ(pages->NumPresented(), 1);
  EXPECT_EQ(pages->GetPresentedPage(0)->Info().GetSubPageRecord(0), 1);
  EXPECT_EQ(g_askedChannels, (std::vector<LONG>{-2, -2, -2}));

  // An enumerator reporting an event size below the fixed fields gives no trigger source.
  g_eventSize = 8;
  pages->Update(kUpdateNow);
  EXPECT_EQ(pages->NumPresented(), 0);
}

pagetest::CancellingProgress g_cancelling;
IProgress *MakeCancelling(LONG, const ZEL::String &, const ZEL::String &) { return &g_cancelling; }

TEST_F(PagifyTest, CancelAtTheFirstEventDropsThePagesAndIsNotRestarted) {
  data.lengths = {1000, 600, 2000};
  g_events[0] = {{100, 0}, {200, 0}};
  g_events[1] = {{10, 0}};
  const PagifyProgressMaker previous = SetPagifyProgressMaker(&MakeCancelling);
  auto pages = Pages(0, 1, 10 * kTick, 50 * kTick);
  EXPECT_EQ(pages->Update(kUpdateNow), E_FAIL);
  EXPECT_EQ(g_cancelling.calls, 1);
  EXPECT_EQ(pages->NumPresented(), 0);
  EXPECT_TRUE(pages->PagifyCancelled());
  EXPECT_TRUE(pages->RebuildPending());
  SHORT accepted = 0;
  pages->IsSubPageAccepted(MakePageId(0, 0), &accepted);
  EXPECT_EQ(g_cancelling.calls, 1);
  SetPagifyProgressMaker(previous);
}

// Comments in tick order from a tick on, handed out one by one.
class CommentWalk final : public qv::HeapObject<IEnumTrevoCommentEx> {
 public:
  explicit CommentWalk(std::vector<LONG> ticks) : m_ticks(std::move(ticks)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEnumTrevoCommentEx>(this, iid, out);
  }
    STDMETHODIMP Clone(IEnumTrevoCommentEx **) override { return E_NOTIMPL; }
  STDMETHODIMP Seek(BOOL, LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetCursor(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Next(ULONG count, LONG, ITrevoComment **comments, ULONG *fetched) override {
    *fetched = 0;
    if (count == 0 || m_next >= m_ticks.size()) return S_FALSE;
    const ULONGLONG position = ULONGLONG(DWORD(m_ticks[m_next++])) << 32;
    comments[0] = new ZELTrevoComment(ZEL::String(u"mark"), -1, position, 0, 0xF7F40000u);
    comments[0]->AddRef();  // comments count from zero
    *fetched = 1;
    return count == 1 ? S_OK : S_FALSE;
  }

 private:
  std::vector<LONG> m_ticks;
  size_t m_next = 0;
};

// A recording with comments of one kind by record, and one virtual channel "v1" whose flag
// the test sets.
class FacedRecording final : public TestRecording,
                             public ICommentContainer,
                             public ISetVirtualChans {
 public:
  std::map<LONG, std::vector<LONG>> comments;
  SHORT listed = -1;
  std::vector<std::pair<DWORD, LONG>> asked;  // selection, channel
  std::map<std::u16string, ULONGLONG> ids;    // virtual channels by lower-cased name

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == __uuidof(ICommentContainer)) {
      *out = static_cast<ICommentContainer *>(this);
    } else if (iid == __uuidof(ISetVirtualChans)) {
      *out = static_cast<ISetVirtualChans *>(this);
    } else {
      return TestRecording::QueryInterface(iid, out);
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return TestRecording::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TestRecording::Release(); }

  STDMETHODIMP MakeCommentEnum(DWORD selection, LONG channel, ULONGLONG start, LONG, LONG,
                               IUnknown **out) override {
    asked.emplace_back(selection, channel);
    std::vector<LONG> ticks;
    for (LONG t : comments[RecordOf(start)])
      if (t >= TickOf(start)) ticks.push_back(t);
    *out = static_cast<IEnumTrevoCommentEx *>(new CommentWalk(ticks));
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

  STDMETHODIMP AddVirtualChannel(LONG, WORD, IZELString *, IZELString **, ULONGLONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP RemoveVirtualChannel(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP FindVirtualChannel(IZELString *name, ULONGLONG *id) override {
    const ZEL::String text = ZEL::String::FromInterface(name);
    std::u16string key(text.c_str() ? text.c_str() : u"");
    for (char16_t &c : key) c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    auto it = ids.find(key);
    *id = it == ids.end() ? kNoChannelId : it->second;
    return it == ids.end() ? E_INVALIDARG : S_OK;
  }
  STDMETHODIMP GetVirtualChannelName(ULONGLONG, IZELString **name) override {
    ZEL::String(u"v1").GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP AddChannelMapping(ULONGLONG, const VChanMapping *) override { return E_NOTIMPL; }
  STDMETHODIMP FindChannelMapping(LONG, LONG, VChanMapping *, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveChannelMapping(ULONGLONG, const VChanMapping *) override { return E_NOTIMPL; }
  STDMETHODIMP SetListed(IZELString *, WORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetListed(IZELString *, SHORT *out) override {
    *out = listed;
    return S_OK;
  }
  STDMETHODIMP EnumNames(LONG, IEnumVChanName **) override { return E_NOTIMPL; }
  STDMETHODIMP SetTitle(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTitle(IZELString *, IZELString **) override { return E_NOTIMPL; }
};

TEST_F(PagifyTest, CommentsOfOneKindTriggerAsEventsDo) {
  FacedRecording faced;
  faced.lengths = {1000, 600};
  faced.comments[0] = {100, 130, 700};
  faced.comments[1] = {10};
  using S = std::vector<std::vector<LONG>>;
  for (LONG source : {kTriggerEventCommentsA, kTriggerEventCommentsB}) {
    faced.asked.clear();
    PageDataBase pages(&faced, PageTriggerSettings(source, kDefaultKindWord, 10 * kTick, 50 * kTick,
                                                   2, SweepRejectionSettings{}));
    EXPECT_EQ(pages.Update(kUpdateNow), S_OK);
    // Two per page: the first sweep ends at the next comment, a page ends with its record.
    EXPECT_EQ(Shape(pages),
              (std::vector<S>{S{{0, 100, 30}, {0, 130, 50}}, S{{0, 700, 300}}, S{{1, 10, 590}}}))
        << source;
    ASSERT_FALSE(faced.asked.empty());
    // Event comments only, of the one kind, on any channel.
    EXPECT_EQ(faced.asked.front(), (std::pair<DWORD, LONG>{0xe0000002u, -2}));
  }
}

TEST_F(PagifyTest, AVirtualTriggerChannelWhoseFlagIsOffMakesNoPages) {
  g_events[0] = {{100, 0}};
  g_events[1] = {{10, 0}};
  FacedRecording faced;
  faced.lengths = {1000, 600};
  for (SHORT listed : {SHORT(0), SHORT(-1)}) {
    faced.listed = listed;
    g_askedChannels.clear();
    // Kind word with 4 in its low byte: a virtual channel.
    PageDataBase pages(&faced, PageTriggerSettings(3, 0xc0000004u, 10 * kTick, 50 * kTick, 1,
                                                   SweepRejectionSettings{}));
    pages.Update(kUpdateNow);
    EXPECT_EQ(pages.NumPresented(), listed ? 2 : 0) << listed;
    EXPECT_EQ(g_askedChannels.size(), listed ? 2u : 0u) << listed;
  }
}

// Page data whose settings carry a trigger channel name, as a load leaves them.
class NamedTriggerPages final : public PageDataBase {
 public:
  NamedTriggerPages(IRecordData *source, const PageTriggerSettings &settings, const char16_t *name)
      : PageDataBase(source, settings) {
    MutableSettings().triggerChannelName = name;
  }
};

TEST_F(PagifyTest, ASavedTriggerChannelNameBecomesItsChannel) {
  g_events[0] = {{100, 0}};
  g_events[1] = {{10, 0}};
  FacedRecording faced;
  faced.lengths = {1000, 600};
  faced.ids[u"trig"] = 0xc000000400000003ull;  // kind 4, index 3
  const PageTriggerSettings settings(7, kDefaultKindWord, 10 * kTick, 50 * kTick, 1,
                                     SweepRejectionSettings{});
  struct Case {
    const char *label;
    const char16_t *name;
    HRESULT lookup;
    LONG source;
  };
  for (const Case &c : {Case{"found", u"Trig", S_OK, 3}, Case{"missing", u"gone", S_FALSE, 7},
                        Case{"empty", u"", S_OK, 7}}) {
    NamedTriggerPages pages(&faced, settings, c.name);
    EXPECT_EQ(pages.Update(kUpdateChannelName), c.lookup) << c.label;
    EXPECT_EQ(pages.Settings().triggerSource, c.source) << c.label;
    // A found name is emptied; a missing one is kept for a later look-up.
    EXPECT_EQ(pages.Settings().triggerChannelName.IsEmpty(), c.lookup == S_OK) << c.label;
  }
  // The pass looks the name up itself: a known channel triggers the pages, an unknown one
  // builds nothing.
  NamedTriggerPages found(&faced, settings, u"TRIG");
  found.Update(kUpdateNow);
  EXPECT_EQ(found.Settings().triggerKind, 0xc0000004u);
  EXPECT_EQ(found.NumPresented(), 2);
  NamedTriggerPages missing(&faced, settings, u"gone");
  missing.Update(kUpdateNow);
  EXPECT_EQ(missing.NumPresented(), 0);
}

// Page data while sampling as the strategies see it: the ticks it is told to append and the
// pages it completes; the available ticks are the test's.
class OnlinePages final : public PageDataBase {
 public:
  using PageDataBase::PageDataBase;
  void Sample() {
    m_sampling = std::make_shared<SamplingState>();
    m_sampling->averaging = Settings().averageSize > 1;
  }
  void Stop() { m_sampling.reset(); }
  LONG GetAvailableTicks(bool) override { return available; }
  void AppendOnlineTicks(LONG ticks, bool gap) override { appended.emplace_back(ticks, gap); }
  HRESULT OnlinePageComplete() override {
    ++completed;
    return S_OK;
  }
  LONG available = 0;
  std::vector<std::pair<LONG, bool>> appended;
  int completed = 0;
};

TEST_F(PagifyTest, EventsWhileSamplingAppendTheirTicksChunkByChunk) {
  data.lengths = {1000};
  g_events[0] = {{100, 0}, {130, 0}};
  OnlinePages pages(&data, PageTriggerSettings(0, kDefaultKindWord, 10 * kTick, 50 * kTick, 2,
                                               SweepRejectionSettings{}));
  pages.Sample();
  auto strategy = MakePagifyStrategy(pages.Settings(), &data, pages, pages.Sampling().get());
  strategy->BeginRecord(0, true);
  // The state keeps the record's event walk.
  EXPECT_NE(pages.Sampling()->events, nullptr);
  Page *current = nullptr;
  LONG perPage = 0;
  using A = std::vector<std::pair<LONG, bool>>;
  struct Chunk {
    LONG available;
    A appended;
  };
  const Chunk chunks[] = {
      // The first event: its pre-trigger ticks, then what arrived after it.
      {120, A{{10, false}, {19, false}}},
      // The second event ends the first sweep there, the rest of its window a gap; the new
      // sweep gets its pre-trigger ticks and, the walk at its end, the full window.
      {200, A{{11, false}, {20, true}, {10, false}, {50, false}, {0, true}}},
  };
  for (const Chunk &c : chunks) {
    pages.available = c.available;
    pages.appended.clear();
    EXPECT_NE(strategy->PagifyRecord(8, 0, 0, kTick, &current, nullptr, nullptr, &perPage), E_FAIL);
    EXPECT_EQ(pages.appended, c.appended) << c.available;
  }
  using S = std::vector<std::vector<LONG>>;
  EXPECT_EQ(Shape(pages), (std::vector<S>{S{{0, 100, 30}, {0, 130, 50}}}));
  EXPECT_EQ(pages.completed, 0);
  EXPECT_EQ(current, pages.GetPresentedPage(0));
  strategy.reset();
  pages.Stop();
}

TEST_F(PagifyTest, ABlockWhileSamplingGrowsOneOpenSubPage) {
  OnlinePages pages(&data, PageTriggerSettings(kTriggerBlocks, kDefaultKindWord, -1.0, -1.0, 2,
                                               SweepRejectionSettings{}));
  pages.Sample();
  auto strategy = MakePagifyStrategy(pages.Settings(), &data, pages, pages.Sampling().get());
  Page *current = nullptr;
  LONG perPage = 0;
  for (LONG length : {300, 500}) {
    data.lengths = {length};
    EXPECT_EQ(strategy->PagifyRecord(8, 0, 0, kTick, &current, nullptr, nullptr, &perPage), 1);
  }
  ASSERT_EQ(pages.NumPresented(), 1);
  const PageInfo &info = pages.GetPresentedPage(0)->Info();
  ASSERT_EQ(info.NumSubPages(), 1);
  EXPECT_EQ(info.GetPostTriggerTicks(0, true), 500);
  EXPECT_EQ(perPage, 2);
  strategy.reset();
  pages.Stop();
}

}  // namespace

namespace {

std::vector<BYTE> FuzzFile(const char *name) {
  std::ifstream in(std::string(QV_SOURCE_DIR "/data/pages/tests/data/fuzz/") + name,
                   std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Page data found by fuzzing, read over a recording with comments as the page display reads
// it: a flags byte (1: settings, 2: layout), the settings' length (u16), the settings, the
// layout. Comment pages with a pre-trigger time of 1.26e58 s in a window, and with a NaN
// post-trigger time: the times become ticks in range (a NaN time is none), and every page
// reads as numbers.
TEST_F(PagifyTest, TriggerTimesBeyondTheTicksRangeSaturate) {
  data.lengths = {1000, 600, 2000};
  g_comments[0] = {{100, u"Stim ON"}, {130, u"noise"}, {990, u"stim off"}};
  g_comments[1] = {{5, u"STIMULUS"}};
  g_comments[2] = {{1500, u"end"}};
  for (const char *name : {"ub-float-to-int-PagifyRecord-windowed-pretrigger.bin",
                           "ub-float-to-int-FullTicksAfter-nan-posttrigger.bin"}) {
    SCOPED_TRACE(name);
    const std::vector<BYTE> file = FuzzFile(name);
    ASSERT_GT(file.size(), 3u);
    ASSERT_EQ(file[0], 3);
    const size_t length = size_t(file[1]) | size_t(file[2]) << 8;
    ASSERT_LE(3 + length, file.size());
    auto pages = Pages(-3, 1, 10 * kTick, 50 * kTick);
    memstreams::InStream settings(memstreams::Bytes(file.begin() + 3, file.begin() + 3 + long(length)));
    memstreams::InStream layout(memstreams::Bytes(file.begin() + 3 + long(length), file.end()));
    try {
      pages->Load(&settings.in);
      pages->LoadPageLayout(&layout.in);
    } catch (const XZEL &) {
      ADD_FAILURE() << "the settings and the layout were readable when found";
    }
    EXPECT_GE(pages->Update(kUpdateNow), 0);
    ASSERT_GT(pages->NumPresented(), 0);
    for (LONG p = 0; p < pages->NumPresented(); ++p) {
      const PageInfo &info = pages->GetPresentedPage(p)->Info();
      EXPECT_GE(info.GetPageLengthTicks(false, false), 0);
      for (int k = 0; k < info.NumSubPages(); ++k) {
        EXPECT_GE(info.GetPostTriggerTicks(k, true), 0) << p << " " << k;
        EXPECT_GE(info.GetTriggerPosition(k).tick, 0) << p << " " << k;
        (void)info.GetPreTriggerTicks(k);
      }
    }
  }
}
