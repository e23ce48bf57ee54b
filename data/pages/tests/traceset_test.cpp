// The traces a page view shows: the neighbour window around the current trace, kept and
// selected traces, the display flags, the page events that renumber stored traces, and the
// x-axis extent.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/pages/traceset.h"
#include "data/pages/pagedatabase.h"

namespace {

using namespace VimbeData;

// Pages with the given sub-page counts; a page of several sub-pages is read averaged.
class FakePages final : public TracePages {
 public:
  explicit FakePages(std::vector<LONG> subPages) : subPages(std::move(subPages)) {}
  LONG NumPages() override { return LONG(subPages.size()); }
  LONG NumSubPages(LONG page) override {
    return page >= 0 && size_t(page) < subPages.size() ? subPages[size_t(page)] : 0;
  }
  bool IsAveraged(TraceId id, DWORD *record) override {
    const LONG page = PageOf(id);
    *record = DWORD(page);
    return SubPageOf(id) < 0 && NumSubPages(page) > 1;
  }
  LONG PagifyKind() override { return kind; }
  void DataExtent(double *b, double *a) override { *b = before, *a = after; }
  void LargestExtent(double *b, double *a) override { *b = largestBefore, *a = largestAfter; }

  std::vector<LONG> subPages;
  LONG kind = 0;
  double before = 0.2, after = 0.3, largestBefore = 0.0, largestAfter = 0.0;
};

TraceId Page(LONG p) { return MakePageId(p, -1); }
TraceId Sub(LONG p, LONG s) { return MakePageId(p, s); }

std::vector<TraceId> Displayed(const TraceSet &set) {
  std::vector<TraceId> v;
  for (LONG i = 0; i < set.Shown().NumDisplayed(); ++i) v.push_back(set.Shown().IdAt(i));
  return v;
}

DWORD Flags(const TraceSet &set, TraceId id) {
  DWORD f = 0;
  set.QueryTraceFlags(id, &f);
  return f;
}

TEST(TraceSet, TheNeighbourWindowFollowsTheCurrentPage) {
  FakePages pages(std::vector<LONG>(10, 1));
  TraceSet set(&pages);
  struct Case {
    LONG window, current, before, after;
  } cases[] = {{5, 0, 0, 4}, {5, 9, 4, 0}, {5, 4, 2, 2}, {1, 4, 0, 0}, {2, 0, 0, 1}};
  for (const Case &c : cases) {
    set.SetOverlayCount(c.window);
    EXPECT_EQ(set.SetCurrentTrace(Page(c.current), 0), S_OK);
    EXPECT_EQ(set.Shown().before, c.before) << c.window << " " << c.current;
    EXPECT_EQ(set.Shown().after, c.after) << c.window << " " << c.current;
  }
  // With three pages the window holds them all.
  FakePages three({1, 1, 1});
  TraceSet small(&three);
  small.SetCurrentTrace(Page(1), 0);
  EXPECT_EQ(Displayed(small), (std::vector<TraceId>{Page(0), Page(2), Page(1)}));
}

TEST(TraceSet, DisplayFlagsOfTheWindow) {
  FakePages pages(std::vector<LONG>(10, 1));
  TraceSet set(&pages);
  set.SetCurrentTrace(Page(4), 0);
  // Pages 2 to 6 shown: the run's ends carry their bits, the current its own.
  EXPECT_EQ(Flags(set, Page(2)), kTraceRunFirst);
  EXPECT_EQ(Flags(set, Page(3)), kTraceInWindow);
  EXPECT_EQ(Flags(set, Page(4)), 0x109u);
  EXPECT_EQ(Flags(set, Page(6)), kTraceRunLast);
  DWORD f = 7;
  EXPECT_EQ(set.QueryTraceFlags(Page(8), &f), E_INVALIDARG);
  EXPECT_EQ(f, 0u);
  // A window of one: no neighbour bits.
  set.SetOverlayCount(1);
  EXPECT_EQ(Flags(set, Page(3)), 0u);
  EXPECT_EQ(Flags(set, Page(4)) & kTraceInWindow, 0u);
}

TEST(TraceSet, NoTraceEmptiesWithOptionFourElseTakesTheLastPage) {
  FakePages pages({1, 1, 1, 1});
  TraceSet set(&pages);
  EXPECT_EQ(set.SetCurrentTrace(kNoTrace, 0), S_OK);
  EXPECT_EQ(set.Shown().CurrentId(), Page(3));
  EXPECT_EQ(set.SetCurrentTrace(kNoTrace, 0x4), S_OK);
  EXPECT_EQ(set.Shown().NumDisplayed(), 0);
  EXPECT_EQ(set.Shown().current, -1);
  FakePages none({});
  TraceSet empty(&none);
  EXPECT_EQ(empty.SetCurrentTrace(kNoTrace, 0), S_FALSE);
}

TEST(TraceSet, KeptTracesStayUntilReleased) {
  FakePages pages(std::vector<LONG>(10, 1));
  TraceSet set(&pages);
  set.SetOverlayCount(1);
  set.SetCurrentTrace(Page(2), 0);
  EXPECT_EQ(set.GetKeepState(), 0x40000000u);
  set.KeepAllTraces();
  EXPECT_EQ(set.GetKeepState(), 0x80000000u);
  set.SetCurrentTrace(Page(6), 0);
  EXPECT_EQ(Displayed(set), (std::vector<TraceId>{Page(2), Page(6)}));
  EXPECT_EQ(set.Shown().traces[0].flags & (kTraceKept | kTraceCurrent), kTraceKept);
  set.ReleaseKeptTraces();
  EXPECT_EQ(Displayed(set), (std::vector<TraceId>{Page(6)}));
  // The current trace cannot be hidden without its current flag.
  EXPECT_EQ(set.SetTraceShown(Page(6), false, 0), E_FAIL);
  EXPECT_EQ(set.SetTraceShown(Page(8), true, kTraceAdded), S_OK);
  EXPECT_EQ(Displayed(set), (std::vector<TraceId>{Page(6), Page(8)}));
  EXPECT_EQ(set.SetTraceShown(Page(8), false, 0), S_OK);
  EXPECT_EQ(Displayed(set), (std::vector<TraceId>{Page(6)}));
}

TEST(TraceSet, MovingAmongSubPagesShowsThePageAverageSelected) {
  FakePages pages({1, 1, 3, 1});
  TraceSet set(&pages);
  set.SetOverlayCount(1);
  set.SetCurrentTrace(Sub(2, 0), 0);
  EXPECT_EQ(set.MoveCurrentTrace(3, 0), S_OK);
  EXPECT_EQ(set.Shown().CurrentId(), Sub(2, 1));
  const LONG average = set.Shown().Find(Page(2));
  ASSERT_GE(average, 0);
  EXPECT_EQ(set.Shown().selected, average);
  EXPECT_EQ(Flags(set, Page(2)) & (kTraceSelected | kTraceAveraged),
            kTraceSelected | kTraceAveraged);
  EXPECT_EQ(set.MoveCurrentTrace(4, 0), S_OK);
  EXPECT_EQ(set.Shown().CurrentId(), Sub(2, 2));
  // Already last: nothing moves.
  EXPECT_EQ(set.MoveCurrentTrace(3, 0), S_FALSE);
  EXPECT_EQ(set.MoveCurrentTrace(9, 0), E_INVALIDARG);
  EXPECT_EQ(set.MoveCurrentTrace(0, 0), S_OK);
  EXPECT_EQ(set.Shown().CurrentId(), Sub(2, 0));
}

TEST(TraceSet, MergedAndSplitPagesRenumberTheStoredTraces) {
  FakePages pages(std::vector<LONG>(10, 1));
  TraceSet set(&pages);
  set.SetOverlayCount(1);
  for (LONG p : {3, 4, 7}) set.SetTraceShown(Page(p), true, kTraceKept);
  // Pages 2 to 4 became page 2 of three sub-pages.
  pages.subPages = {1, 1, 3, 1, 1, 1, 1, 1};
  const LONG run[2] = {2, 4};
  set.OnDataEvent(ZELData::kEventPagesMerged, run);
  EXPECT_EQ(Displayed(set), (std::vector<TraceId>{Page(2), Sub(2, 1), Sub(2, 2), Page(5)}));
  EXPECT_EQ(set.Shown().CurrentId(), Page(2));
  // Split again: the sub-pages are pages 3 and 4 once more, page 5 is 7.
  pages.subPages = std::vector<LONG>(10, 1);
  const LONG split[2] = {2, 3};
  set.OnDataEvent(ZELData::kEventPageSplit, split);
  EXPECT_EQ(Displayed(set), (std::vector<TraceId>{Page(3), Page(4), Page(7)}));
  // A page inserted before them moves them on; a removed page moves them back.
  const TraceId inserted = Page(0);
  set.OnDataEvent(ZELData::kEventPageInserted, &inserted);
  EXPECT_EQ(Displayed(set), (std::vector<TraceId>{Page(4), Page(5), Page(8)}));
  const TraceId removed = Page(4);
  set.OnDataEvent(ZELData::kEventSubPagesRemoved, &removed);
  EXPECT_EQ(Displayed(set), (std::vector<TraceId>{Page(4), Page(7)}));
  // The current page removed: the current moves to the page now in its place.
  set.SetCurrentTrace(Page(9), 0x1);
  const TraceId last = Page(9);
  pages.subPages.pop_back();
  set.OnDataEvent(ZELData::kEventSubPagesRemoved, &last);
  EXPECT_EQ(set.Shown().CurrentId(), Page(8));
}

TEST(TraceSet, TheNewestTraceWhileRecording) {
  FakePages pages({1, 1});
  TraceSet set(&pages);
  const TraceId newest = Sub(1, 0);
  set.OnDataEvent(ZELData::kEventSubPageStarted, &newest);
  EXPECT_EQ(set.Shown().latest, newest);
  EXPECT_FALSE(set.ExtentStale());
  set.OnDataEvent(ZELData::kEventSubPageClosed, nullptr);
  EXPECT_EQ(set.Shown().latest, kNoTrace);
}

TEST(TraceSet, ExtentInBlockModeWithoutAnEndAfterTheTrigger) {
  FakePages pages({1, 1});
  pages.after = std::nan("");
  TraceSet set(&pages);
  set.RecomputeExtent();
  EXPECT_DOUBLE_EQ(set.SecondsBefore(), 0.2);
  EXPECT_DOUBLE_EQ(set.SecondsAfter(), 0.8);
  // Other triggers take the data's extent as it is.
  pages.kind = 1;
  pages.after = 0.5;
  set.RecomputeExtent();
  EXPECT_DOUBLE_EQ(set.SecondsAfter(), 0.5);
  // Block mode with traces shown and no end of its own: the largest page extent.
  pages.kind = 0;
  pages.after = std::nan("");
  pages.largestBefore = 0.1;
  pages.largestAfter = 2.0;
  set.SetCurrentTrace(Page(0), 0);
  set.RecomputeExtent();
  EXPECT_DOUBLE_EQ(set.SecondsBefore(), 0.1);
  EXPECT_DOUBLE_EQ(set.SecondsAfter(), 2.0);
}

}  // namespace
