// Page geometry: extents, trigger positions and lengths from settings and sub-pages, and the
// rejection test run as sub-pages are added, extended, closed and rechecked.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/pages/pageinfo.h"
#include "data/pages/tests/page_fixtures.h"

namespace {

using namespace ZELData;

// Checks the geometry that PageInfo works out from the trigger settings and its sub-pages, and the
// accept or reject decision for each sub-page. A sub-page is added at a packed record and tick,
// may be extended while it is open, and is then closed; extents, tick counts and trigger positions
// are queried along the way. Adding may ask Services for a rejection check, closing settles its
// result, and RecheckSubPages runs the checks again. PageInfo reads the caller's settings object
// and does not copy it, so settings have to outlive the page.
constexpr double kP = 1.0 / 1024;  // exact in binary, so extents come out whole

// Three records of known lengths; the rejection channel's values per record.
struct Services : PageInfoServices {
  std::vector<LONG> lengths{2048, 1024, 512};
  std::vector<std::vector<float>> values{std::vector<float>(2048, 0.0f),
                                         std::vector<float>(1024, 0.0f),
                                         std::vector<float>(512, 0.0f)};
  bool reference = false;
  // Each start position a check was made for, in order, so tests can count the checks and see
  // where they begin.
  std::vector<ULONGLONG> starts;

  LONG RecordLength(LONG r) override {
    // An unknown record has length zero, so any position in it lies past its end.
    return r >= 0 && size_t(r) < lengths.size() ? lengths[size_t(r)] : 0;
  }
  bool HasReferencePage() override { return reference; }
  std::unique_ptr<SweepRejectionCheck> MakeCheck(const PageTriggerSettings &s,
                                                 ULONGLONG start) override {
    starts.push_back(start);
    const auto &v = values[size_t(RecordOf(start))];
    // The check reads from the start tick on, not from the start of the record. The start must lie
    // inside the record, or the iterator would pass the end of the values.
    auto *e = new pagetest::VectorSource(std::vector<float>(v.begin() + TickOf(start), v.end()));
    auto check = std::make_unique<SweepRejectionCheck>(s, e, 1e9, -1e9, 1.0, 0.0);
    e->Release();
    return check;
  }
};

// Pre and post are times, not ticks. Rejection starts from its defaults; tests that need it change
// the settings afterwards.
PageTriggerSettings Windowed(LONG source, double pre, double post) {
  return PageTriggerSettings(source, 0xc0000000u, pre, post, 4, SweepRejectionSettings{});
}

TEST(PageInfo, TriggeredExtentsFollowTheWindow) {
  Services sv;
  // Comments count as triggered here.
  for (LONG source : {0, -2, -3, -4, -5}) {
    SCOPED_TRACE(source);
    // The window is 128 ticks before and 256 after at period kP. The second sub-page runs at kP /
    // 2, where the same window takes 256 and 512 ticks.
    const PageTriggerSettings s = Windowed(source, 128 * kP, 256 * kP);
    PageInfo info(s, &sv, PackPosition(0, 40), false, u"");
    info.AddSubPage(PackPosition(0, 40), 0.25f, kP, u"a");  // closer to the start than pre
    info.ExtendLastSubPage(1000);                           // limited to the post window
    EXPECT_EQ(info.SubPage(0).ticksAfter, 256);
    // Only this sub-page is closed. The second stays open on purpose, for the queries that stop at
    // an open one.
    info.CloseLastSubPage(-1, -1);
    info.AddSubPage(PackPosition(1, 500), 0.0f, kP / 2, u"b");
    info.ExtendLastSubPage(100);
    double before = -7, after = -7;
    // With the flag false the extent is the window from the settings; with it true it is what the
    // data covers, here 40 ticks before the trigger because the record starts there.
    info.GetSubPageExtent(0, false, false, &before, &after);
    EXPECT_EQ(before, 128 * kP);
    EXPECT_EQ(after, 256 * kP);
    info.GetSubPageExtent(0, true, false, &before, &after);
    EXPECT_EQ(before, 40 * kP);
    EXPECT_EQ(after, 256 * kP);
    info.GetSubPageExtent(1, true, false, &before, &after);
    EXPECT_EQ(before, 128 * kP);  // clamped to the window
    // 100 ticks at half the period, so 50 * kP, which is also the page's actual post-trigger time
    // below, as the shortest.
    EXPECT_EQ(after, 100 * kP / 2);
    EXPECT_EQ(info.GetPreTriggerTime(false), 40 * kP);
    EXPECT_EQ(info.GetPreTriggerTime(true), 40 * kP);  // stops at the open sub-page
    EXPECT_EQ(info.GetPostTriggerTime(false, false), 256 * kP);
    EXPECT_EQ(info.GetPostTriggerTime(true, false), 50 * kP);
    // Whole-page tick counts use the finest period of the sub-pages: 128 * kP is 256 ticks of kP /
    // 2, 256 * kP is 512, and together they make the length of 768.
    EXPECT_EQ(info.GetMinTickPeriod(), kP / 2);
    EXPECT_EQ(info.GetPreTriggerTicks(0), 40);
    EXPECT_EQ(info.GetPreTriggerTicks(1), 256);  // 500 limited to the window at kP / 2
    EXPECT_EQ(info.GetPreTriggerTicks(PageInfo::kWholePage), 256);
    EXPECT_EQ(info.GetPostTriggerTicks(1, true), 100);
    EXPECT_EQ(info.GetPostTriggerTicks(PageInfo::kWholePage, false), 512);
    EXPECT_EQ(info.GetPageLengthTicks(false, false), 768);
    const TriggerPosition whole = info.GetTriggerPosition(PageInfo::kWholePage);
    EXPECT_EQ(whole.tick, 256);
    EXPECT_EQ(whole.period, kP / 2);
    const TriggerPosition first = info.GetTriggerPosition(0);
    EXPECT_EQ(first.tick, 40);
    EXPECT_EQ(first.fraction, 0.25f);
    LONG start = 0, record = 0;
    info.GetStartPosition(1, &start, &record);
    // The start is the trigger tick less the pre-trigger ticks, in the sub-page's own period.
    EXPECT_EQ(start, 500 - 256);
    EXPECT_EQ(record, 1);
  }
}

// For these two sources the half-second windows in the settings are ignored. The lengths given at
// closing, 2048 and 1024 ticks, are 2 s and 1 s, and the page as a whole is as long as the
// shortest.
TEST(PageInfo, UntriggeredExtentsComeFromTheSubPages) {
  Services sv;
  for (LONG source : {LONG(0x80000000u), -1}) {
    const PageTriggerSettings s = Windowed(source, 0.5, 0.5);
    PageInfo info(s, &sv, PackPosition(0, 0), false, u"page");
    info.AddSubPage(PackPosition(0, 0), 0.0f, kP, u"");
    info.CloseLastSubPage(2048, -1);
    info.AddSubPage(PackPosition(1, 0), 0.0f, kP, u"");
    info.CloseLastSubPage(1024, -1);
    EXPECT_EQ(info.GetPreTriggerTime(false), 0.0);
    EXPECT_EQ(info.GetPostTriggerTime(false, false), 1.0);  // the shortest
    EXPECT_EQ(info.GetPageLengthTicks(false, false), 1024);
    // A single sub-page still reports its own full length, not the shortest one.
    EXPECT_EQ(info.GetPostTriggerTicks(0, true), 2048);
    EXPECT_EQ(info.GetPostTriggerTicks(PageInfo::kWholePage, false), 1024);
    EXPECT_EQ(info.GetTriggerPosition(PageInfo::kWholePage).tick, 0);
    EXPECT_EQ(info.GetNumCompleteSubPages(), 2);
  }
}

// With one sub-page, index -1, the same as kWholePage, has to answer as index 0 does, for a
// triggered and an untriggered source.
TEST(PageInfo, OneSubPageAnswersWholePageQueriesAsThatSubPage) {
  Services sv;
  for (LONG source : {0, LONG(0x80000000u)}) {
    const PageTriggerSettings s = Windowed(source, 64 * kP, 256 * kP);
    PageInfo info(s, &sv, PackPosition(2, 100), false, u"page");
    info.AddSubPage(PackPosition(2, 100), 0.5f, kP, u"only");
    info.ExtendLastSubPage(200);
    for (bool actual : {false, true}) {
      // The two pairs start out different, so outputs that were never written would not compare
      // equal.
      double b0 = 0, a0 = 0, b1 = 1, a1 = 1;
      info.GetSubPageExtent(0, actual, false, &b0, &a0);
      info.GetSubPageExtent(PageInfo::kWholePage, actual, false, &b1, &a1);
      EXPECT_EQ(b0, b1);
      EXPECT_EQ(a0, a1);
      EXPECT_EQ(info.GetPostTriggerTicks(0, actual),
                info.GetPostTriggerTicks(PageInfo::kWholePage, actual));
    }
    EXPECT_EQ(info.GetPreTriggerTicks(0), info.GetPreTriggerTicks(PageInfo::kWholePage));
    EXPECT_EQ(info.GetTriggerPosition(0).tick, info.GetTriggerPosition(-1).tick);
    EXPECT_EQ(info.GetTriggerPosition(0).fraction, info.GetTriggerPosition(-1).fraction);
    EXPECT_EQ(info.GetTickPeriod(-1), kP);
    EXPECT_EQ(info.GetSubPageRecord(-1), 2);
    // The sub-page was extended but not closed, so it does not count as complete.
    EXPECT_EQ(info.GetNumCompleteSubPages(), 0);
  }
}

// Before a sub-page is added, lengths and times are 0 and the tick period is -1. Bad indices
// afterwards give harmless answers, which differ by query: outputs left alone, a period of -1 or
// 0, or the page's name.
TEST(PageInfo, OutOfRangeIndices) {
  Services sv;
  const PageTriggerSettings s = Windowed(0, 0.1, 0.1);
  PageInfo info(s, &sv, PackPosition(1, 0), true, u"page");
  EXPECT_EQ(info.OnlineRecord(), 1);
  EXPECT_EQ(info.GetPageLengthTicks(false, false), 0);
  EXPECT_EQ(info.GetPreTriggerTime(false), 0.0);
  EXPECT_EQ(info.GetMinTickPeriod(), -1.0);
  EXPECT_EQ(info.GetPreTriggerTicks(-1), 0);
  info.AddSubPage(PackPosition(1, 500), 0.0f, kP, u"sub");
  double before = 9, after = 9;
  info.GetSubPageExtent(3, true, false, &before, &after);
  EXPECT_EQ(before, 9);
  EXPECT_EQ(after, 9);
  EXPECT_EQ(info.GetSubPageRecord(5), 1);
  EXPECT_EQ(info.GetTickPeriod(5), -1.0);
  EXPECT_EQ(info.GetTriggerPosition(5).period, 0.0);
  EXPECT_TRUE(info.GetSubPageName(5) == u"page");
  // Names are an exception to the single sub-page rule: -1 gives the page's name, not that of its
  // one sub-page.
  EXPECT_TRUE(info.GetSubPageName(-1) == u"page");
  EXPECT_TRUE(info.GetSubPageName(0) == u"sub");
  EXPECT_FALSE(info.IsSubPageRejected(-1));
  EXPECT_FALSE(info.IsSubPageRejected(5));
}

// Tick counts are LONG, so times divided by a tiny period have to be capped before they are
// converted.
TEST(PageInfo, ExtentsAndLengthsAreCapped) {
  Services sv;
  const double tiny = 1e-9;
  const PageTriggerSettings s = Windowed(LONG(0x80000000u), 0, 0);
  PageInfo info(s, &sv, 0, false, u"");
  info.AddSubPage(0, 0.0f, tiny, u"");
  info.CloseLastSubPage(2000000000, -1);
  // The time stops at 5e8 ticks, 0.5 s here, while the sub-page's actual tick count below keeps
  // the full 2000000000.
  EXPECT_EQ(info.GetPostTriggerTime(true, false), tiny * 5e8);
  EXPECT_EQ(info.GetPostTriggerTicks(0, true), 2000000000);
  EXPECT_LE(info.GetPageLengthTicks(false, false), 1000000000);

  // A window of 1e6 s at 1e-9 s per tick is 1e15 ticks, far beyond a LONG; the lengths come out as
  // 1000000000.
  const PageTriggerSettings w = Windowed(0, 1e6, 1e6);
  PageInfo big(w, &sv, 0, false, u"");
  big.AddSubPage(PackPosition(0, 10), 0.0f, tiny, u"");
  EXPECT_EQ(big.GetPageLengthTicks(false, false), 1000000000);
  EXPECT_EQ(big.GetPostTriggerTicks(-1, false), 1000000000);
  big.ExtendLastSubPage(2000000000);
  // Extending is capped on its own, at 500000000 ticks after the trigger.
  EXPECT_EQ(big.SubPage(0).ticksAfter, 500000000);
}

TEST(PageInfo, RejectionTestFollowsTheSubPage) {
  Services sv;
  // Record 0 is out of range from tick 100 to 149.
  for (int i = 100; i < 150; ++i) sv.values[0][size_t(i)] = 9.0f;
  PageTriggerSettings s = Windowed(0, 100 * kP, 200 * kP);
  s.rejection.rejectionChannel = 0;
  s.rejection.upperLimit = 5.0;
  s.rejection.upperLimitOn = -1;
  // The sub-page covers 300 ticks and 50 are out of range, 16.7 percent: over this limit, under
  // the 20 percent set further down.
  s.rejection.allowedOutOfRangePercent = 15.0;
  PageInfo info(s, &sv, 0, false, u"");
  // [50, 350): 50 of 300 out of range.
  info.AddSubPage(PackPosition(0, 150), 0.0f, kP, u"");
  ASSERT_EQ(sv.starts.size(), 1u);
  // The check starts where the window does, at 150 - 100, not at the trigger.
  EXPECT_EQ(sv.starts[0], PackPosition(0, 50));
  EXPECT_TRUE(info.HasCheck());
  info.ExtendLastSubPage(200);
  info.CloseLastSubPage(-1, -1);
  // Closing settles the result and lets the check go.
  EXPECT_FALSE(info.HasCheck());
  EXPECT_TRUE(info.IsSubPageRejected(0));
  // [300, 600): none.
  info.AddSubPage(PackPosition(0, 400), 0.0f, kP, u"");
  // Closed with a length of 200 and never extended, so the close alone must bring the check up to
  // tick 600.
  info.CloseLastSubPage(200, 700);
  EXPECT_FALSE(info.IsSubPageRejected(1));
  EXPECT_EQ(info.SubPage(1).endLimit, 700);
  EXPECT_EQ(info.GetNumAcceptedSubPages(), 1);
  // A sub-page that starts past its record's end gets no test.
  info.AddSubPage(PackPosition(2, 700), 0.0f, kP, u"");
  // The window would start at 700 - 100 = 600, past the 512 ticks of record 2, so no check is
  // asked for and the count stays at two.
  EXPECT_FALSE(info.HasCheck());
  EXPECT_EQ(sv.starts.size(), 2u);

  // Changed in the caller's object after the page was built; the recheck picks it up from there.
  s.rejection.allowedOutOfRangePercent = 20.0;
  info.RecheckSubPages();
  EXPECT_FALSE(info.IsSubPageRejected(0));
  // The recheck made new checks for the first two sub-pages and again none for the third.
  EXPECT_EQ(sv.starts.size(), 4u);

  // Offline with a reference page set, the test waits for the recheck.
  sv.reference = true;
  PageInfo later(s, &sv, 0, false, u"");
  later.AddSubPage(PackPosition(0, 150), 0.0f, kP, u"");
  later.ExtendLastSubPage(200);
  EXPECT_FALSE(later.HasCheck());
  // The fourth argument marks the page as being recorded; then the check starts at once, reference
  // page or not.
  PageInfo recording(s, &sv, 0, true, u"");
  recording.AddSubPage(PackPosition(0, 150), 0.0f, kP, u"");
  EXPECT_TRUE(recording.HasCheck());
}

// A pre-trigger time of -10 ticks puts the window's start at 110. The out-of-range ticks 100 to
// 109 lie before it, so they are not tested and the sub-page is accepted.
TEST(PageInfo, NegativePreTriggerSkipsTheFirstTicksAfterTheTrigger) {
  Services sv;
  for (int i = 100; i < 110; ++i) sv.values[0][size_t(i)] = 9.0f;
  PageTriggerSettings s = Windowed(0, -10 * kP, 100 * kP);
  s.rejection.rejectionChannel = 0;
  s.rejection.upperLimit = 5.0;
  s.rejection.upperLimitOn = -1;
  PageInfo info(s, &sv, 0, false, u"");
  info.AddSubPage(PackPosition(0, 100), 0.0f, kP, u"");
  EXPECT_EQ(sv.starts[0], PackPosition(0, 110));
  info.ExtendLastSubPage(100);
  info.CloseLastSubPage(-1, -1);
  EXPECT_FALSE(info.IsSubPageRejected(0));
}

TEST(PageInfo, ShortSweepsInBlockMode) {
  Services sv;
  PageTriggerSettings s;
  s.rejection.rejectShortSweeps = -1;
  PageInfo info(s, &sv, 0, false, u"");
  for (LONG record : {0, 1, 2}) {
    info.AddSubPage(PackPosition(record, 0), 0.0f, kP, u"");
    // Record 1 is one tick shorter than the others; 499 is rejected where 500 passes.
    info.CloseLastSubPage(record == 1 ? 499 : 500, -1);
  }
  EXPECT_FALSE(info.IsSubPageRejected(0));
  EXPECT_TRUE(info.IsSubPageRejected(1));
  EXPECT_FALSE(info.IsSubPageRejected(2));
  // A recheck has to reach the same verdicts as closing did.
  info.RecheckSubPages();
  EXPECT_TRUE(info.IsSubPageRejected(1));
  EXPECT_EQ(info.GetNumAcceptedSubPages(), 2);

  // Without a test (nothing to test: the sub-page lies past its record), a closed sub-page
  // is rejected when short sweeps are rejected.
  PageInfo outside(s, &sv, 0, false, u"");
  // Record 5 does not exist and has length zero, so no check is made and the close decides by the
  // short-sweep setting alone.
  outside.AddSubPage(PackPosition(5, 0), 0.0f, kP, u"");
  outside.CloseLastSubPage(10, -1);
  EXPECT_TRUE(outside.IsSubPageRejected(0));
}

TEST(PageInfo, RemovingSubPages) {
  Services sv;
  const PageTriggerSettings blocks;
  PageInfo info(blocks, &sv, PackPosition(0, 0), false, u"");
  // Each sub-page gets a different tick, so the page position shows which one it was taken from.
  for (LONG r : {0, 1, 2}) info.AddSubPage(PackPosition(r, 5 * r), 0.0f, kP, u"");
  // In block mode the records of the later sub-pages move down by one, as if the record itself
  // were gone, and the page takes the position of its new first sub-page, tick 5.
  info.RemoveSubPage(0);
  EXPECT_EQ(info.NumSubPages(), 2);
  EXPECT_EQ(info.SubPage(0).record, 0);  // was 1
  EXPECT_EQ(info.SubPage(1).record, 1);
  EXPECT_EQ(info.Position(), PackPosition(0, 5));
  // An index out of range changes nothing.
  info.RemoveSubPage(7);
  EXPECT_EQ(info.NumSubPages(), 2);

  const PageTriggerSettings events = Windowed(-2, 0.1, 0.1);
  PageInfo triggered(events, &sv, PackPosition(0, 3), false, u"");
  for (LONG r : {0, 1, 2}) triggered.AddSubPage(PackPosition(r, 3 + r), 0.0f, kP, u"");
  // With an event source the records keep their numbers: the last sub-page moves to index 1 but
  // still belongs to record 2.
  triggered.RemoveSubPage(1);
  EXPECT_EQ(triggered.SubPage(1).record, 2);
  EXPECT_EQ(triggered.Position(), PackPosition(0, 3));
}

}  // namespace
