// The page data base over the in-test recording, with an in-test block strategy standing in
// for the real ones: the lazy rebuild and its flags, the pass with its events, cancel and
// saved layout, names and the filter, acceptance and re-run rejection, positions and the
// settings setters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "data/pages/pagedatabase.h"
#include "data/pages/tests/page_recording.h"
#include "storage/testing/memory_streams.h"
#include "utility/xzel.h"

namespace {

using namespace ZELData;
using memstreams::Bytes;
using memstreams::InStream;
using memstreams::OutStream;
using pagetest::kTick;
using pagetest::TestRecording;

// One closed sub-page per record from its start to its end; a page takes as many as the
// page data gives it. Optionally asks the progress first and stops when it answers cancel.
class BlockStrategy final : public PagifyStrategy {
 public:
  // The strategy borrows its three arguments and frees none of them. The counter belongs to the
  // page data because ChoosePagify makes a new strategy at each call, and a count kept here would
  // be lost with it.
  BlockStrategy(IPagifyCallbacks &callbacks, IRecordData *source, int *calls)
      : m_callbacks(callbacks), m_source(source), m_calls(calls) {}
  HRESULT BeginRecord(ULONGLONG, bool) override { return 0; }
  bool HasTriggerSource() override { return true; }
  // The open page travels between records through current: null means that this record must open a
  // page, and a page left in it takes the next record's sub-page too. With three sub-pages per
  // page, records 0 to 2 share the first page and record 3 opens the second.
  HRESULT PagifyRecord(DWORD, LONG record, LONG, double period, Page **current, IProgress *progress,
                       PageSizeFeeder *feeder, LONG *perPage) override {
    // Counted before the progress is asked, so a pass that is cancelled at once still shows up in
    // the count.
    ++*m_calls;
    // Leaving before NewPage means that a cancelled record adds no page and no sub-page.
    if (progress && progress->SetPosition(0) != 0) return E_FAIL;
    if (!*current) {
      m_callbacks.NewPage(false, PackPosition(record, 0), current);
      *perPage = m_callbacks.GetSubPagesForNewPage(feeder);
    }
    // Starts at 0 because the result of GetRecordLength is not looked at.
    LONG length = 0;
    m_source->GetRecordLength(0, DWORD(record), &length);
    (*current)->AddClosedSubPage(PackPosition(record, 0), 0.0f, period, 0, length, ZEL::String(),
                                 -1);
    // Clearing the pointer closes the page for further records. A last page that never fills up
    // stays open with fewer sub-pages, as the single one of record 6 in a run of 7 records by
    // threes.
    if ((*current)->Info().NumSubPages() >= *perPage) *current = nullptr;
    return 1;
  }
  HRESULT EndRecord(Page **) override { return 0; }

 private:
  IPagifyCallbacks &m_callbacks;
  IRecordData *m_source;
  int *m_calls;
};

// Replaces just the choice of strategy, so the passes, events and queries under test are those of
// PageDataBase itself.
class TestPageData final : public PageDataBase {
 public:
  using PageDataBase::PageDataBase;
  // Must be set before the rebuild it is meant for, as it is read when the strategy is chosen.
  // False hands the choice to the base class.
  bool withStrategy = true;
  int calls = 0;

 protected:
  std::unique_ptr<PagifyStrategy> ChoosePagify() override {
    if (!withStrategy) return PageDataBase::ChoosePagify();
    // The page data is itself the callbacks object, so the strategy's NewPage calls come straight
    // back to it.
    return std::make_unique<BlockStrategy>(*this, Source(), &calls);
  }
};

// Records every page event in order.
class EventSink final : public IOnlineDataSinkBase {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == __uuidof(IOnlineDataSinkBase)) {
      *out = static_cast<IOnlineDataSinkBase *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the sinks live on the stack and must not delete themselves. A
  // sink therefore has to outlive the page data or be removed from it first.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR) override {
    events.push_back(DWORD(code));
    return S_OK;
  }
  std::vector<DWORD> events;
};

// Static storage keeps the pointer that MakeCancelling hands out valid for however long a pass
// holds it.
pagetest::CancellingProgress g_cancel;
IProgress *MakeCancelling(LONG, const ZEL::String &, const ZEL::String &) { return &g_cancel; }

// Both trigger times are -1.0. The last test of the file relies on this: when a load refuses its
// times, -1.0 must still be there.
PageTriggerSettings Blocks(LONG averageSize) {
  return PageTriggerSettings(kTriggerBlocks, kDefaultKindWord, -1.0, -1.0, averageSize,
                             SweepRejectionSettings{});
}

// Records of 100 ticks over which block pages are cut. Construction builds no pages; a test has to
// call Update or make a query that rebuilds.
struct Fixture {
  TestRecording data;
  explicit Fixture(int records = 3, LONG averageSize = 1) {
    data.lengths.assign(size_t(records), 100);
    data.periods.assign(size_t(records), kTick);
    data.samplePeriods.assign(size_t(records), kTick);
    pages = std::make_unique<TestPageData>(&data, Blocks(averageSize));
  }
  std::vector<LONG> SubPageCounts() {
    std::vector<LONG> v;
    for (LONG i = 0; i < pages->NumPresented(); ++i)
      v.push_back(pages->GetPresentedPage(i)->Info().NumSubPages());
    return v;
  }
  // Drops the result code, so tests that must tell a stored name from a default one call
  // GetPageName themselves.
  ZEL::String Name(LONG flags, LONG page, LONG sub) {
    ZEL::String s;
    pages->GetPageName(flags, MakePageId(page, sub), &s);
    return s;
  }
  // Declared after data so that it is destroyed first, since it holds a pointer to the recording.
  std::unique_ptr<TestPageData> pages;
};

TEST(PageDataBase, BlockModePagesAndTheEventsOfARebuild) {
  // Seven records by threes give pages of 3, 3 and 1 sub-pages, so the short last page is covered
  // as well.
  Fixture f(7, 3);
  EventSink sink;
  ASSERT_EQ(f.pages->AddDataSink(&sink), S_OK);
  EXPECT_EQ(f.pages->Update(kUpdateNow), S_OK);
  EXPECT_EQ(f.SubPageCounts(), (std::vector<LONG>{3, 3, 1}));
  EXPECT_FALSE(f.pages->RebuildPending());
  // Invalidate drops the pages, the rebuild drops them again, the pass reports its pages.
  EXPECT_EQ(sink.events,
            (std::vector<DWORD>{kEventPagesDropped, kEventPagesDropped, kEventPagifyDone}));
  // Each page starts where the previous ones end in the time line; a block page is as long
  // as its shortest sub-page.
  EXPECT_EQ(f.pages->GetPresentedPage(1)->Sequence(), 100);
  // Pages 0 and 1 count 100 ticks each, not the 300 that their three sub-pages add up to, hence
  // 200.
  EXPECT_EQ(f.pages->GetPageStartTick(2), 200);
  EXPECT_EQ(f.pages->RemoveDataSink(&sink), S_OK);
  // The second removal no longer finds the sink and says so with S_FALSE, not with an error.
  EXPECT_EQ(f.pages->RemoveDataSink(&sink), S_FALSE);
}

TEST(PageDataBase, NoRecordsOrNoStrategyGiveNoPages) {
  // Declared before the fixture so that it is destroyed after it; the sink is never removed in
  // this test.
  EventSink sink;
  Fixture none(0);
  none.pages->AddDataSink(&sink);
  EXPECT_EQ(none.pages->Update(kUpdateNow), S_OK);
  EXPECT_EQ(none.pages->NumPresented(), 0);
  // An empty recording makes Update succeed, yet the event that ends a pass is not sent.
  EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), kEventPagifyDone), 0);

  // A trigger source no strategy serves: no pages and a result of 0, nothing called.
  Fixture f(3);
  f.pages->withStrategy = false;
  // The upper half holds the kind and the lower half the source. The cast to DWORD matters: a
  // negative LONG would be sign-extended and overwrite the kind with ones.
  f.pages->SetTriggerSource(0, ULONGLONG(kDefaultKindWord) << 32 | DWORD(-1));
  EXPECT_EQ(f.pages->Pagify(nullptr), 0);
  EXPECT_EQ(f.pages->NumPresented(), 0);
}

TEST(PageDataBase, CancelAtTheFirstProgressIsNotRestartedByQueries) {
  EventSink sink;
  Fixture f(3);
  f.pages->SetTriggerSource(0, ULONGLONG(kDefaultKindWord) << 32 | 0);
  f.pages->SetTriggerWindow(0.01, 0.02, -1);
  // The maker is shared by the whole process, so the previous one is put back right after the
  // cancelled pass. Otherwise the second Update below would be cancelled too.
  const PagifyProgressMaker previous = SetPagifyProgressMaker(&MakeCancelling);
  f.pages->AddDataSink(&sink);
  EXPECT_EQ(f.pages->Update(kUpdateNow), E_FAIL);
  SetPagifyProgressMaker(previous);
  EXPECT_EQ(f.pages->NumPresented(), 0);
  EXPECT_TRUE(f.pages->PagifyCancelled());
  EXPECT_TRUE(f.pages->RebuildPending());
  EXPECT_EQ(sink.events.back(), kEventPagesRemoved);
  // The failing query alone would not show whether another pass ran and was cancelled again; the
  // unchanged count does. The rebuild stays pending all the while, so the cancelled state must be
  // what holds the query back.
  const int calls = f.pages->calls;
  LONG n = 0;
  EXPECT_EQ(f.pages->GetNumSubPages(0, 0, &n, nullptr), E_FAIL);
  EXPECT_EQ(f.pages->calls, calls);
  // A rebuild asked for now runs again.
  EXPECT_EQ(f.pages->Update(kUpdateNow), S_OK);
  EXPECT_EQ(f.pages->NumPresented(), 3);
}

TEST(PageDataBase, LazyRebuildAndUpdateFlags) {
  Fixture f(3);
  // A new object has no rebuild pending: a query finds no pages.
  EXPECT_EQ(f.pages->NumPresented(), 0);
  LONG n = 0;
  EXPECT_EQ(f.pages->GetNumSubPages(0, 0, &n, nullptr), E_FAIL);
  // Only marks the pages as out of date, where kUpdateNow builds them within the call.
  EXPECT_EQ(f.pages->Update(kUpdateClear), S_OK);
  EXPECT_TRUE(f.pages->RebuildPending());
  // The next query builds the pages.
  EXPECT_EQ(f.pages->GetNumSubPages(0, 0, &n, nullptr), S_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(f.pages->NumPresented(), 3);
  // Nothing pending, pages there: nothing to do.
  EXPECT_EQ(f.pages->Update(0), S_OK);
  EXPECT_EQ(f.pages->Update(kUpdateIfEmpty), S_OK);
}

TEST(PageDataBase, RecheckReleasesTheChannelsOfTheRangeOnly) {
  Fixture f(10);
  f.pages->Update(kUpdateNow);
  // Drops the caller's own reference at once. The page keeps its channel nevertheless, which is
  // what lets released() tell the pages that were rechecked from the others.
  const auto obtainAll = [&] {
    for (LONG i = 0; i < 10; ++i) {
      IZELPageChannel *c = nullptr;
      f.pages->GetPresentedPage(i)->ObtainChannel(0, f.pages->Settings(), true, &c);
      if (c) c->Release();
    }
  };
  // Lists the presented pages that hold no channel 0 any more, by index.
  const auto released = [&] {
    std::vector<LONG> v;
    for (LONG i = 0; i < 10; ++i)
      if (!f.pages->GetPresentedPage(i)->ChannelAt(0)) v.push_back(i);
    return v;
  };
  obtainAll();
  // The arguments 5 and 2 release page 2 alone, neither pages 2 to 5 nor nothing, while 0 and -1
  // below release all ten.
  EXPECT_EQ(f.pages->RecheckPages(5, 2, nullptr), S_OK);
  EXPECT_EQ(released(), (std::vector<LONG>{2}));
  obtainAll();
  EXPECT_EQ(f.pages->RecheckPages(0, -1, nullptr), S_OK);
  EXPECT_EQ(released().size(), 10u);
  obtainAll();
  // A cancel stops after the first page.
  EXPECT_EQ(f.pages->RecheckPages(0, -1, &g_cancel), E_FAIL);
  // Page 0 is already released when the cancel takes effect, so a cancelled recheck leaves the
  // pages partly done.
  EXPECT_EQ(released(), (std::vector<LONG>{0}));
}

TEST(PageDataBase, Acceptance) {
  Fixture f(2, 2);
  f.pages->Update(kUpdateNow);
  // A value that is neither kTrue nor kFalse, so that the failing call can be seen to leave it
  // alone.
  SHORT accepted = 7;
  // Two records at two per page make a single page, so page 3 does not exist.
  EXPECT_EQ(f.pages->IsSubPageAccepted(MakePageId(3, 0), &accepted), E_FAIL);
  EXPECT_EQ(accepted, 7);
  EXPECT_EQ(f.pages->SetSubPageAccepted(MakePageId(0, 1), kFalse), S_OK);
  EXPECT_EQ(f.pages->GetChangeFlags(), kAcceptanceChanged);
  EXPECT_EQ(f.pages->IsSubPageAccepted(MakePageId(0, 1), &accepted), S_OK);
  EXPECT_EQ(accepted, kFalse);
  // Sub-page -1 addresses the page as a whole, which still counts as accepted while one of its two
  // sub-pages is.
  EXPECT_EQ(f.pages->IsSubPageAccepted(MakePageId(0, -1), &accepted), S_OK);
  EXPECT_EQ(accepted, kTrue);
  LONG n = 0;
  // The leading 1 leaves rejected sub-pages out of the count: one of two remains. The name below
  // shows the same pair as (1/2).
  f.pages->GetNumSubPages(1, 0, &n, nullptr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(f.Name(0, 0, -1), ZEL::String(u"page 1 (1/2)"));
}

TEST(PageDataBase, ClampPositionRange) {
  // Without pages there is nothing to clamp to, so both ends are set to 0 and S_FALSE is returned.
  Fixture empty(0);
  ULONGLONG a = PackPosition(2, 5), b = PackPosition(1, 3);
  EXPECT_EQ(empty.pages->ClampPositionRange(&a, &b), S_FALSE);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);

  Fixture f(6);  // six pages of 100 ticks
  f.pages->Update(kUpdateNow);
  // Reversed ends are swapped first. A start at a record's end moves to the next record, (1, 100)
  // to (2, 0), and an end at tick 0 moves back, (4, 0) to (3, 100). An end past the data stops at
  // (5, 100). A start at (5, 100) has no next record and stays, and an empty range is kept as it
  // is.
  struct Case {
    ULONGLONG a, b, wantA, wantB;
  } cases[] = {
      {PackPosition(2, 50), PackPosition(1, 10), PackPosition(1, 10), PackPosition(2, 50)},
      {PackPosition(1, 10), PackPosition(4, 0), PackPosition(1, 10), PackPosition(3, 100)},
      {PackPosition(1, 100), PackPosition(3, 5), PackPosition(2, 0), PackPosition(3, 5)},
      {PackPosition(1, 10), PackPosition(9, 5), PackPosition(1, 10), PackPosition(5, 100)},
      {PackPosition(5, 100), PackPosition(7, 0), PackPosition(5, 100), PackPosition(5, 100)},
      {PackPosition(2, 20), PackPosition(2, 20), PackPosition(2, 20), PackPosition(2, 20)},
  };
  for (const Case &c : cases) {
    // The call rewrites both ends in place, so it gets copies and the failure text can still print
    // the inputs.
    ULONGLONG x = c.a, y = c.b;
    EXPECT_EQ(f.pages->ClampPositionRange(&x, &y), S_OK);
    EXPECT_EQ(x, c.wantA) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(y, c.wantB) << std::hex << c.a << " " << c.b;
  }
}

TEST(PageDataBase, NamesUniqueNamesSearchAndFilter) {
  EventSink sink;
  Fixture f(10);
  f.pages->Update(kUpdateNow);
  EXPECT_EQ(f.pages->GetPageName(0, MakePageId(2, -1), nullptr), E_POINTER);
  ZEL::String s;
  // S_FALSE marks a name made up from the index, counted from one: index 2 is "page 3". A stored
  // name gives S_OK.
  EXPECT_EQ(f.pages->GetPageName(0, MakePageId(2, -1), &s), S_FALSE);
  EXPECT_EQ(s, ZEL::String(u"page 3"));
  EXPECT_EQ(f.pages->GetPageName(0, MakePageId(2, 0), &s), S_FALSE);
  EXPECT_EQ(s, ZEL::String(u"subpage 1"));
  // A page that does not exist also gives S_OK, with an empty name, so the code alone does not
  // prove that there is a page.
  EXPECT_EQ(f.pages->GetPageName(0, MakePageId(40, -1), &s), S_OK);
  EXPECT_TRUE(s.IsEmpty());

  // Naming with the default name stores nothing but counts as a change.
  f.pages->SetPageName(MakePageId(2, -1), ZEL::String(u"page 3"));
  EXPECT_EQ(f.pages->GetPageName(0, MakePageId(2, -1), &s), S_FALSE);
  EXPECT_EQ(f.pages->GetChangeFlags(), kNamesChanged);

  f.pages->SetPageName(MakePageId(0, -1), ZEL::String(u"Trial"));
  f.pages->SetPageName(MakePageId(1, -1), ZEL::String(u"Trial"));
  // A taken name has its trailing number counted up and does not get a second one. Page 1 already
  // became "Trial 2" when page 0 took "Trial", so this page ends as "Trial 3".
  f.pages->SetPageName(MakePageId(3, -1), ZEL::String(u"Trial 2"));
  EXPECT_EQ(f.Name(0, 1, -1), ZEL::String(u"Trial 2"));
  EXPECT_EQ(f.Name(0, 3, -1), ZEL::String(u"Trial 3"));
  EXPECT_EQ(f.pages->GetPageName(0, MakePageId(0, -1), &s), S_OK);

  PageId found = 0;
  // The search ignores case and, as the next one shows, finds default names that were never
  // stored.
  EXPECT_EQ(f.pages->FindPageByName(ZEL::String(u"TRIAL 3"), kNoPage, &found), S_OK);
  EXPECT_EQ(found, MakePageId(3, -1));
  EXPECT_EQ(f.pages->FindPageByName(ZEL::String(u"PAGE 5"), kNoPage, &found), S_OK);
  EXPECT_EQ(found, MakePageId(4, -1));
  // Given a page, the search finds one of its sub-pages, and part of the name is enough: "subpage"
  // matches "subpage 1".
  EXPECT_EQ(f.pages->FindPageByName(ZEL::String(u"subpage"), MakePageId(5, -1), &found), S_OK);
  EXPECT_EQ(found, MakePageId(5, 0));
  EXPECT_EQ(f.pages->FindPageByName(ZEL::String(u"nothing"), kNoPage, &found), S_FALSE);
  // A failed search overwrites the earlier result, so no old id is left behind.
  EXPECT_EQ(found, kNoPage);

  // Only page index 7 matches: filtered page 0 keeps its number.
  f.pages->AddDataSink(&sink);
  EXPECT_EQ(f.pages->SetNameFilter(ZEL::String(u"page 8")), S_OK);
  EXPECT_EQ(f.pages->NumPresented(), 1);
  // Page ids count the presented pages, so under the filter index 0 means the page that had index
  // 7 before.
  EXPECT_EQ(f.Name(0, 0, -1), ZEL::String(u"page 8"));
  EXPECT_EQ(sink.events, (std::vector<DWORD>{kEventFilterBegin, kEventFilterCleared,
                                             kEventFilterAdded, kEventFilterEnd}));
  sink.events.clear();
  EXPECT_EQ(f.pages->SetNameFilter(ZEL::String()), S_OK);
  EXPECT_EQ(f.pages->NumPresented(), 10);
  EXPECT_EQ(sink.events,
            (std::vector<DWORD>{kEventFilterBegin, kEventFilterRemoved, kEventFilterCleared,
                                kEventFilterEnd, kEventFilterOff}));
}

TEST(PageDataBase, LayoutSavedAndLoadedRebuildsNamesRejectionsAndSizes) {
  Fixture f(5, 2);
  f.pages->Update(kUpdateNow);
  f.pages->SetPageName(MakePageId(1, -1), ZEL::String(u"Second"));
  f.pages->SetPageName(MakePageId(0, 1), ZEL::String(u"Sweep"));
  f.pages->SetSubPageAccepted(MakePageId(0, 0), kFalse);
  OutStream out;
  EXPECT_EQ(f.pages->SavePageLayout(&out.out), S_OK);
  // Set to one sub-page per page on purpose: the sizes 2, 2 and 1 found below can then come from
  // the saved layout alone. It reads the same recording, so the layout fits its data.
  TestPageData again(&f.data, Blocks(1));
  InStream in(out.Contents());
  EXPECT_EQ(again.LoadPageLayout(&in.in), S_OK);
  EXPECT_TRUE(again.LayoutLoaded());
  // Loading a layout sets both change flags, although nothing has been edited in this object.
  EXPECT_EQ(again.GetChangeFlags(), kNamesChanged | kAcceptanceChanged);
  // The first query rebuilds with the saved sizes, names and rejections.
  LONG n = 0;
  EXPECT_EQ(again.GetNumSubPages(0, 0, &n, nullptr), S_OK);
  std::vector<LONG> sizes;
  for (LONG i = 0; i < again.NumPresented(); ++i)
    sizes.push_back(again.GetPresentedPage(i)->Info().NumSubPages());
  EXPECT_EQ(sizes, (std::vector<LONG>{2, 2, 1}));
  ZEL::String s;
  // The stored name gets the sub-page count appended for a page of several. Nothing is rejected
  // here, so it is (2) and not a pair such as (1/2).
  again.GetPageName(0, MakePageId(1, -1), &s);
  EXPECT_EQ(s, ZEL::String(u"Second (2)"));
  again.GetPageName(0, MakePageId(0, 1), &s);
  EXPECT_EQ(s, ZEL::String(u"Sweep"));
  SHORT accepted = 0;
  again.IsSubPageAccepted(MakePageId(0, 0), &accepted);
  EXPECT_EQ(accepted, kFalse);
  // Only when no layout was loaded.
  EXPECT_EQ(again.Update(kUpdateUnlessLoaded), S_FALSE);
}

int g_warnings = 0;
// Takes the place of the real warning, so a test can count the calls and no box appears.
void CountWarning() { ++g_warnings; }

// A layout of four records is loaded over a recording of three. The load fails and the saved part
// is discarded, yet the object still counts as having loaded a layout, and the pages come from its
// own settings.
TEST(PageDataBase, LayoutOfOtherDataWarnsAndCutsBlockPagesAnew) {
  Fixture f(4);
  f.pages->Update(kUpdateNow);
  OutStream out;
  f.pages->SavePageLayout(&out.out);
  Fixture other(3);
  const LayoutWarning previous = SetLayoutWarning(&CountWarning);
  g_warnings = 0;
  InStream in(out.Contents());
  EXPECT_EQ(other.pages->LoadPageLayout(&in.in), E_FAIL);
  SetLayoutWarning(previous);
  EXPECT_EQ(g_warnings, 1);
  EXPECT_TRUE(other.pages->LayoutLoaded());
  EXPECT_TRUE(other.pages->Saved().empty());
  EXPECT_EQ(other.pages->NumPresented(), 3);
}

TEST(PageDataBase, SettingsSetters) {
  Fixture f(3);
  f.pages->Update(kUpdateNow);
  // Block mode: an infinite post-trigger time makes the average size 1.
  f.pages->OnTriggerSettings(0.1, std::numeric_limits<double>::infinity(), 5);
  EXPECT_EQ(f.pages->Settings().averageSize, 1);
  f.pages->OnTriggerSettings(0.1, 0.2, 5);
  EXPECT_EQ(f.pages->Settings().averageSize, 5);
  EXPECT_EQ(f.pages->NumPresented(), 3);  // pages kept
  f.pages->SetAverageSize(2);
  EXPECT_EQ(f.pages->Settings().averageSize, 2);
  // Negative flags store the source and keep the pages.
  f.pages->SetTriggerSource(-1, ULONGLONG(kDefaultKindWord) << 32 | DWORD(kTriggerEvents));
  EXPECT_EQ(f.pages->NumPresented(), 3);
  // The events source is -2, which reads 0xFFFFFFFE in the lower half, with the kind word above it
  // unharmed.
  EXPECT_EQ(f.pages->GetTriggerSource(), ULONGLONG(kDefaultKindWord) << 32 | 0xFFFFFFFEu);
  // Event mode ignores the block-mode setters.
  f.pages->SetAverageSize(9);
  EXPECT_EQ(f.pages->Settings().averageSize, 2);
  f.pages->OnTriggerSettings(0.5, 0.5, 3);
  // The 0.1 was stored by the earlier calls in block mode; the 0.5 just passed is dropped.
  EXPECT_EQ(f.pages->Settings().preTrigger, 0.1);
  f.pages->SetTriggerSource(0, ULONGLONG(kDefaultKindWord) << 32 | DWORD(kTriggerBlocks));
  // Unlike the negative flags above, flags of 0 drop the pages when the source is set.
  EXPECT_EQ(f.pages->NumPresented(), 0);

  // Blocks are kind 0. Sources 0 and up are kind 1 together with -2, -4 and -5, while -1 and -3
  // are kind 2, so the sign alone does not decide.
  struct Kind {
    LONG source, kind;
  } kinds[] = {{kTriggerBlocks, 0}, {0, 1}, {5, 1}, {-2, 1}, {-4, 1}, {-5, 1}, {-1, 2}, {-3, 2}};
  for (const Kind &k : kinds) {
    f.pages->SetTriggerSource(-1, ULONGLONG(kDefaultKindWord) << 32 | DWORD(k.source));
    EXPECT_EQ(f.pages->GetPagifyKind(), k.kind) << k.source;
  }

  EXPECT_EQ(f.pages->SetSettings(nullptr), E_INVALIDARG);
  EXPECT_EQ(f.pages->GetSettings(nullptr), E_INVALIDARG);
  EXPECT_EQ(f.pages->GetRejectionSettings(nullptr), E_INVALIDARG);
  EXPECT_EQ(f.pages->SetRejectionSettings(nullptr, kFalse, nullptr), E_INVALIDARG);
  SweepRejectionSettings r;
  r.rejectShortSweeps = 1;
  EXPECT_EQ(f.pages->SetRejectionSettings(&r, kFalse, nullptr), S_OK);
  SweepRejectionSettings back;
  f.pages->GetRejectionSettings(&back);
  EXPECT_EQ(back.rejectShortSweeps, kTrue);
}

TEST(PageDataBase, SettingsStreamLeadsWithItsVersion) {
  Fixture f(1);
  f.pages->SetTriggerWindow(0.25, 0.5, 4);
  OutStream out;
  EXPECT_EQ(f.pages->Save(&out.out), S_OK);
  const Bytes saved = out.Contents();
  ASSERT_GE(saved.size(), 4u);
  // The version is the first 32-bit word, so a reader can refuse a stream before it takes in
  // anything else.
  EXPECT_EQ(memstreams::U32At(saved, 0), 6u);
  Fixture g(1);
  InStream in(saved);
  EXPECT_EQ(g.pages->Load(&in.in), S_OK);
  EXPECT_EQ(g.pages->Settings().preTrigger, 0.25);
  EXPECT_EQ(g.pages->Settings().averageSize, 4);

  InStream newer(memstreams::Words({7}));
  try {
    g.pages->Load(&newer.in);
    // Reached when Load returns normally. Without it the test would pass with the check in the
    // handler never run.
    ADD_FAILURE() << "no exception";
  } catch (const XZEL &e) {
    EXPECT_EQ(DWORD(e.GetCode()), 0xA0048205u);
  }
}

TEST(PageDataBase, ExtentsOfBlockPages) {
  Fixture f(3);
  // Changed before the first Update, so the pages are cut from these lengths at once.
  f.data.lengths = {100, 300, 200};
  f.pages->Update(kUpdateNow);
  double pre = -1, post = -1;
  EXPECT_EQ(f.pages->GetPageExtents(&pre, &post), S_OK);
  EXPECT_EQ(pre, 0.0);
  // Block pages have no time before a trigger, and the extent after it is that of the longest
  // page, 300 ticks. The total below adds them all up: 100 + 300 + 200 = 600.
  EXPECT_EQ(post, 300 * kTick);
  EXPECT_EQ(f.pages->TickTotal(), 600);
}

}  // namespace

namespace {

// Event pages of one sub-page each, 16 ticks before and 32 after their triggers.
struct EventPages {
  TestRecording data;
  std::unique_ptr<TestPageData> pages;
  // Adds the pages by hand through the calls a strategy would make. Nothing is pending on a new
  // object, so queries leave these pages alone; an Update that rebuilds would replace them with
  // block pages.
  explicit EventPages(std::initializer_list<std::pair<LONG, LONG>> triggers) {
    pages = std::make_unique<TestPageData>(
        &data, PageTriggerSettings(0, kDefaultKindWord, 16 * kTick, 32 * kTick, 1,
                                   SweepRejectionSettings{}));
    for (auto [record, tick] : triggers) {
      Page *page = nullptr;
      pages->NewPage(false, PackPosition(record, tick), &page);
      page->AddClosedSubPage(PackPosition(record, tick), 0.0f, kTick, 0, 32, ZEL::String(), -1);
    }
  }
};

TEST(PageDataBase, FindPageAndPositionsOnEventPages) {
  EventPages f({{0, 100}, {0, 300}, {1, 50}});
  PageId id = 12345;
  // A negative record gives S_OK without writing the id, so a caller has to preset it.
  EXPECT_EQ(f.pages->FindPage(PackPosition(-1, 5), kNoPage, &id), S_OK);
  EXPECT_EQ(id, 12345u);  // untouched
  // The windows run from 16 ticks before the trigger to 32 after: 84 to 132, 284 to 332 and, in
  // record 1, 34 to 82. Tick 290 lies in the second. Tick 150 lies in none and falls to the page
  // before it, as does tick 900 of record 1. Record 2 has no trigger and gives no page.
  struct Case {
    ULONGLONG position, upper;
    PageId want;
  } cases[] = {
      {PackPosition(0, 290), PackPosition(0x7fffffff, 0), MakePageId(1, -1)},
      {PackPosition(0, 150), PackPosition(0x7fffffff, 0), MakePageId(0, -1)},
      // A trigger inside [position, upper] is taken at once.
      {PackPosition(0, 90), PackPosition(0, 120), MakePageId(0, -1)},
      {PackPosition(1, 900), PackPosition(0x7fffffff, 0), MakePageId(2, -1)},
      {PackPosition(2, 10), PackPosition(0x7fffffff, 0), MakePageId(-1, -1)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(f.pages->FindPage(c.position, c.upper, &id), S_OK);
    EXPECT_EQ(id, c.want) << std::hex << c.position;
  }

  LONG out[2] = {0, 0}, end = 0;
  // Page 1 starts at source tick 300 - 16 = 284, so 310 becomes page tick 26. The 400 is an end
  // position, not a length: 400 - 284 = 116, which is cut to the page's 16 + 32 = 48 ticks.
  EXPECT_EQ(f.pages->SourcePositionToPage(0, PackPosition(0, 310), 400, out, &end), S_OK);
  EXPECT_EQ(out[0], 26);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(end, 48);  // limited to the page's length
  // The way back adds the same 284: 26 gives 310 and the end 30 gives 314. Here out holds the tick
  // and then the record.
  EXPECT_EQ(f.pages->PagePositionToSource(PackPosition(1, 26), 30, out, &end), S_OK);
  EXPECT_EQ(out[0], 310);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(end, 314);

  // Event-based without flags: the configured window, whatever the page.
  double pre = 0, post = 0;
  LONG extra = 9;
  EXPECT_EQ(f.pages->GetPrePostTimes(0, MakePageId(99, -1), &pre, &post, &extra), S_FALSE);
  EXPECT_EQ(pre, 16 * kTick);
  EXPECT_EQ(post, 32 * kTick);
  EXPECT_EQ(extra, 0);
  // With this flag the page itself is consulted, so the missing page 99 now makes the call fail.
  EXPECT_EQ(f.pages->GetPrePostTimes(0x40000000u, MakePageId(99, -1), &pre, &post, nullptr),
            E_FAIL);

  double s = 0;
  EXPECT_EQ(f.pages->TickToSample(0, 0, 0, 10.0, &s), S_OK);
  EXPECT_EQ(s, 10.0);
  EXPECT_EQ(f.pages->TickToSample(0, 0, 1, 10.0, &s), S_FALSE);
  EXPECT_EQ(f.pages->SampleToTick(0, 7, 0, 10.0, &s), S_FALSE);
}

TEST(PageDataBase, AveragedPagesHaveNoSinglePosition) {
  Fixture f(7, 3);
  f.pages->Update(kUpdateNow);
  PageId id = 0;
  f.pages->FindPage(PackPosition(4, 20), kNoPage, &id);
  // Record 4 is the second of records 3 to 5, which make up page 1, hence sub-page 1.
  EXPECT_EQ(id, MakePageId(1, 1));
  LONG out[2] = {-7, -7};
  // Three records share the page, so there is no single answer: S_FALSE, and out keeps its -7. The
  // opposite direction also returns S_FALSE but does fill out.
  EXPECT_EQ(f.pages->SourcePositionToPage(0, PackPosition(4, 20), 30, out, nullptr), S_FALSE);
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(f.pages->PagePositionToSource(PackPosition(1, 20), 30, out, nullptr), S_FALSE);
  EXPECT_EQ(out[1], 3);  // from the first sub-page

  LONG record = 0;
  // A page of several sub-pages gives back its own index, 1, with S_OK. S_FALSE goes with the
  // record of one sub-page: 6 for the single one on page 2, and 3 + 2 = 5 for sub-page 2 of page
  // 1.
  EXPECT_EQ(f.pages->GetSourceRecord(MakePageId(1, -1), &record), S_OK);
  EXPECT_EQ(record, 1);
  EXPECT_EQ(f.pages->GetSourceRecord(MakePageId(2, -1), &record), S_FALSE);
  EXPECT_EQ(record, 6);
  EXPECT_EQ(f.pages->GetSourceRecord(MakePageId(1, 2), &record), S_FALSE);
  EXPECT_EQ(record, 5);
  EXPECT_EQ(f.pages->GetSourceRecord(MakePageId(9, -1), &record), E_FAIL);
  EXPECT_EQ(record, -1);

  ULONGLONG position = 0;
  double period = 0;
  EXPECT_EQ(f.pages->GetTriggerPosition(MakePageId(1, 2), &position, &period), S_OK);
  // A block sub-page has no trigger, so the position is 0 although the sub-page lies in record 5;
  // the period is still filled in.
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(period, kTick);
  EXPECT_EQ(f.pages->GetTriggerPosition(MakePageId(9, -1), &position, &period), E_FAIL);
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check the
// size.
std::vector<uint8_t> FuzzFile(const char *name) {
  std::ifstream in(std::string(QV_SOURCE_DIR "/data/pages/tests/data/fuzz/") + name,
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A page data stream found by fuzzing (after its three lead bytes): block pages whose
// pre-trigger time is -3.1e231 s, a rejection block of a version too new, then a page layout.
// The load is refused, the layout then pages with the times read, and the conversion of the
// pre-trigger time to ticks is checked. With a pre-trigger time that is no number or infinite
// the settings record refuses it and keeps its own.
TEST(PageDataBase, TriggerTimesOutOfRangeAreRefusedOrConvertedChecked) {
  const std::vector<uint8_t> file = FuzzFile("ub-float-to-int-ExtendLastSubPage-pretrigger.bin");
  // Stops the test when the file is missing or short. It also guarantees that the eight bytes
  // patched at offset 20 lie inside the data.
  ASSERT_GT(file.size(), 3u + 36u);
  const Bytes found(file.begin() + 3, file.end());
  // Five 32-bit words come before the time: 5 * 4 = 20 bytes.
  constexpr size_t kPre = 20;  // version, then the record: version, size, source, kind
  auto with = [&](double v) {
    Bytes b = found;
    std::memcpy(b.data() + kPre, &v, 8);
    return b;
  };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *what;
    Bytes bytes;
    HRESULT code;
    double pre;  // the pre-trigger time kept
  } cases[] = {
      {"as found", found, kErrTooNew, -3.105036186499155e+231},
      {"pre NaN", with(std::numeric_limits<double>::quiet_NaN()), kErrBadTriggerTime, -1.0},
      {"pre -inf", with(-inf), kErrBadTriggerTime, -1.0},
      {"pre +inf", with(inf), kErrBadTriggerTime, -1.0},
      {"pre -2e9 s", with(-2e9), kErrTooNew, -2e9},
  };
  // The layout is of other data (3 records of 5000 ticks): no box.
  const LayoutWarning previous = SetLayoutWarning(nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(3);
    // The base class has to choose the strategy here, because BlockStrategy never looks at the
    // trigger times and would not reach their conversion.
    f.pages->withStrategy = false;
    InStream in(c.bytes);
    HRESULT hr = S_OK;
    // A refusal may arrive as an exception or as a returned code; both end up in hr, so one
    // comparison serves either way.
    try {
      hr = f.pages->Load(&in.in);
    } catch (const XZEL &e) {
      hr = e.GetCode();
    }
    EXPECT_EQ(hr, c.code);
    // A time that is a finite number is stored before the rejection block is refused, so it
    // survives the failed load. A refused time leaves the fixture's -1.0.
    EXPECT_EQ(f.pages->Settings().preTrigger, c.pre);
    // The layout read after a refused load: the block pages are cut anew.
    try {
      // Reads on from where the refused load left the stream. Its outcome is ignored, since what
      // counts is that the rebuild below still gives three pages.
      f.pages->LoadPageLayout(&in.in);
    } catch (const XZEL &) {
    }
    EXPECT_GE(f.pages->Update(kUpdateNow), 0);
    EXPECT_EQ(f.pages->NumPresented(), 3);
  }
  SetLayoutWarning(previous);
}
