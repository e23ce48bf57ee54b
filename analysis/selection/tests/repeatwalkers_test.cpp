/*
 * Runs the two interval walkers over a recording and compares the ranges they hand to the
 * document, in order, with written lists. The helpers Period, Times and Comments fill the
 * settings, and Walk calls the walker until it says there is nothing more. The expected numbers
 * rest on three records: 10000 ticks, 35000 ticks, both at 1 kHz, and 40000 ticks at 2 kHz. Tests
 * that select something first clear the document's list of given ranges, so that just the walker's
 * own selections are compared.
 */
#include "analysis/selection/repeatwalkers.h"

#include "analysis/selection/tests/walker_fixtures.h"
#include "platform/kernel/clock.h"

namespace {

using seltest::AddComment;
using seltest::P;
using seltest::WalkDocument;
using Ranges = std::vector<std::string>;

// Every interval the walker selects, run as the macro player runs it.
template <class W>
Ranges Walk(WalkDocument &doc, W &walker, size_t most = 100) {
  VARIANT_BOOL again = VARIANT_TRUE;
  // The first call carries the high bit to begin the walk; later calls pass 0 and move on. The cap
  // on steps keeps a walker that never clears the flag from hanging the test.
  walker.Test(0x80000000, &again);
  for (size_t n = 0; again && n < most; ++n) walker.Test(0, &again);
  return doc.Ranges();
}

RepeatSelectData Period(double seconds, LONG through, bool partial) {
  RepeatSelectData s;
  s.SelectionPeriod.first = seconds;
  s.StepThrough = through;
  s.AllowPartial = partial;
  return s;
}

TEST(RepeatSelectInterval, StepsThroughTheBlockOfTheSelectionWithTheFinalFlag) {
  const struct {
    double period;
    bool partial;
    Ranges want;
  } cases[] = {
      {3.0, true, {"0:0-0:3000", "0:3000-0:6000", "0:6000-0:9000", "0:9000-0:10000"}},
      {3.0, false, {"0:0-0:3000", "0:3000-0:6000", "0:6000-0:9000"}},
      // An exact last step is no shorter interval: kept either way.
      {2.5, false, {"0:0-0:2500", "0:2500-0:5000", "0:5000-0:7500", "0:7500-0:10000"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.period);
    WalkDocument doc;
    // The selection merely names record 0: with StepThrough 1 the walk begins at the record's tick
    // 0, not at 100. Steps of 3000 leave 9000 to 10000 as a partial one, kept or dropped by the
    // flag.
    doc.Select(P(0, 100), P(0, 200));
    doc.given.clear();
    RepeatSelectInterval walker(&doc, Period(c.period, 1, c.partial));
    EXPECT_EQ(Walk(doc, walker), c.want);
    for (const auto &g : doc.given) {
      EXPECT_EQ(g.space, VEKIds::DataSpaceRecords);
      EXPECT_EQ(g.tag, 0u);
    }
  }
}

TEST(RepeatSelectInterval, StepsCrossRecordsAndTakeTheTickPeriodWhereTheyStart) {
  WalkDocument doc;
  // StepThrough 0 walks the whole recording, without a selection. The second step takes the last
  // 3000 ticks of record 0 and 4000 of record 1.
  RepeatSelectInterval walker(&doc, Period(7.0, 0, true));
  const Ranges got = Walk(doc, walker);
  // Record 1 ends 3000 ticks into the sixth step, which goes on 4000 ticks into record 2;
  // the steps that start in record 2 are 14000 ticks (2 kHz).
  const Ranges want{"0:0-0:7000",        "0:7000-1:4000",     "1:4000-1:11000",
                    "1:11000-1:18000",   "1:18000-1:25000",   "1:25000-1:32000",
                    "1:32000-2:4000",    "2:4000-2:18000",    "2:18000-2:32000",
                    "2:32000-2:40000"};
  EXPECT_EQ(got, want);
}

TEST(RepeatSelectInterval, ATinyPeriodStepsOneTickAndTheCurrentSelectionComesBack) {
  WalkDocument doc;
  doc.Select(P(1, 10), P(1, 13));
  doc.given.clear();
  // 0.0001 s is a tenth of a tick and becomes one. StepThrough 2 stays within the current
  // selection, and after its three ticks selects the original range again as a final step.
  RepeatSelectInterval walker(&doc, Period(0.0001, 2, true));
  EXPECT_EQ(Walk(doc, walker), (Ranges{"1:10-1:11", "1:11-1:12", "1:12-1:13", "1:10-1:13"}));
  EXPECT_EQ(walker.StepTicks(), 1);
}

TEST(RepeatSelectInterval, NoRecordsSelectsNothing) {
  WalkDocument doc(new ZELData::TrevoMemData());
  RepeatSelectInterval walker(&doc, Period(1.0, 0, true));
  VARIANT_BOOL again = VARIANT_TRUE;
  // An empty recording is no error: the call succeeds and just clears the flag.
  EXPECT_EQ(walker.Test(0x80000000, &again), S_OK);
  EXPECT_EQ(again, VARIANT_FALSE);
  EXPECT_TRUE(doc.given.empty());
}

// Intervals of duration seconds in the selected record. With every at 0 they follow each other
// directly; otherwise every is the distance between their starts.
RepeatSelectData Times(double duration, bool partial, double every = 0) {
  RepeatSelectData s;
  s.StepThrough = 1;
  s.AllowPartial = partial;
  s.SelectTime.time.seconds = duration;
  s.EveryChecked = every > 0;
  s.EveryTime.time.seconds = every;
  return s;
}

// Record 1 holds 3.5 intervals of 10 s, so three are listed, or four with partial ones allowed. At
// 2 s every 10 s the fourth, 30000 to 32000, still fits. In record 2, 15 s are 30000 ticks, which
// leaves a partial 10000.
TEST(MultiAddInterval, TimeListsInTheSelectedRecord) {
  const struct {
    const char *name;
    LONG record;
    RepeatSelectData settings;
    LONG limit;
    Ranges want;
  } cases[] = {
      {"10 s in 35 s, flag clear", 1, Times(10, false), Trevo::kMultiAddLimit,
       {"1:0-1:10000", "1:10000-1:20000", "1:20000-1:30000"}},
      {"10 s in 35 s, flag set", 1, Times(10, true), Trevo::kMultiAddLimit,
       {"1:0-1:10000", "1:10000-1:20000", "1:20000-1:30000", "1:30000-1:35000"}},
      {"2 s every 10 s", 1, Times(2, false, 10), Trevo::kMultiAddLimit,
       {"1:0-1:2000", "1:10000-1:12000", "1:20000-1:22000", "1:30000-1:32000"}},
      {"a limit of 5 of 12 lists 6", 1, Times(3, true), 5,
       {"1:0-1:3000", "1:3000-1:6000", "1:6000-1:9000", "1:9000-1:12000", "1:12000-1:15000",
        "1:15000-1:18000"}},
      {"2 kHz", 2, Times(15, true), Trevo::kMultiAddLimit,
       {"2:0-2:30000", "2:30000-2:40000"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WalkDocument doc;
    doc.Select(P(c.record, 5), P(c.record, 6));
    doc.given.clear();
    MultiAddInterval walker(&doc, c.settings, c.limit);
    // The size is known before the walk starts and must equal the number of steps it then makes.
    EXPECT_EQ(walker.Size(), LONG(c.want.size()));
    EXPECT_EQ(Walk(doc, walker), c.want);
  }
}

// Intervals begin anew at each record: 12 s do not fit the 10000 ticks of record 0, so it gives
// one short interval, and record 1 starts again at 0. With StepThrough 2, the 3000 selected ticks
// give 2000, then 1000, then the original selection.
TEST(MultiAddInterval, WholeFileTimesNeverCrossARecordAndStepThroughTwoRestores) {
  WalkDocument doc;
  RepeatSelectData s = Times(12, true);
  s.StepThrough = 0;
  MultiAddInterval whole(&doc, s, Trevo::kMultiAddLimit);
  EXPECT_EQ(Walk(doc, whole), (Ranges{"0:0-0:10000", "1:0-1:12000", "1:12000-1:24000",
                                      "1:24000-1:35000", "2:0-2:24000", "2:24000-2:40000"}));

  WalkDocument current;
  current.Select(P(1, 1000), P(1, 4000));
  current.given.clear();
  s.StepThrough = 2;
  s.SelectTime.time.seconds = 2;
  MultiAddInterval walker(&current, s, Trevo::kMultiAddLimit);
  EXPECT_EQ(Walk(current, walker), (Ranges{"1:1000-1:3000", "1:3000-1:4000", "1:1000-1:4000"}));
}

// FindUsing 1 steps by comments. The direction places the duration after the comment (0), around
// it (1) or before it (2).
RepeatSelectData Comments(LONG kind, double duration = 0, LONG direction = 1) {
  RepeatSelectData s;
  s.FindUsing = 1;
  s.CommentSelect = kind;
  s.CommentForTime.time.seconds = duration;
  s.CommentPlacement = direction;
  return s;
}

// With 4 s around, 2000 ticks go to each side and the result is cut at the record's ends: 9000 in
// record 0 gives 7000 to 10000, and 1000 in record 1 gives 0 to 3000. In record 2, 2 s are 4000
// ticks, so 100 gives 0 to 4100.
TEST(MultiAddInterval, CommentSteps) {
  const struct {
    const char *name;
    RepeatSelectData settings;
    Ranges want;
  } cases[] = {
      {"kind 0: the points, one of two at one tick", Comments(0),
       {"0:9000-0:9000", "1:1000-1:1000", "1:5000-1:5000", "1:6000-1:6000", "1:10000-1:10000",
        "2:100-2:100"}},
      {"kind 1, 4 s around", Comments(1, 4.0, 1),
       {"0:7000-0:10000", "1:0-1:3000", "1:3000-1:7000", "1:4000-1:8000", "1:8000-1:12000",
        "2:0-2:4100"}},
      {"kind 1, 1 s after", Comments(1, 1.0, 0),
       {"0:9000-0:10000", "1:1000-1:2000", "1:5000-1:6000", "1:6000-1:7000", "1:10000-1:11000",
        "2:100-2:2100"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WalkDocument doc;
    AddComment(doc.Data(), 0, 9000, -1, "start");
    AddComment(doc.Data(), 1, 1000, -1, "end");
    AddComment(doc.Data(), 1, 1000, -1, "same tick");
    AddComment(doc.Data(), 1, 5000, -1, "start");
    AddComment(doc.Data(), 1, 6000, -1, "end");
    AddComment(doc.Data(), 1, 10000, -1, "ten");
    AddComment(doc.Data(), 2, 100, -1, "late");
    MultiAddInterval walker(&doc, c.settings, Trevo::kMultiAddLimit);
    EXPECT_EQ(walker.Size(), 6) << "two comments at one tick count once";
    EXPECT_EQ(Walk(doc, walker), c.want);
  }
}

TEST(MultiAddInterval, CommentsUpToAClosingOneInTheSameRecord) {
  WalkDocument doc;
  AddComment(doc.Data(), 0, 9000, -1, "start");
  AddComment(doc.Data(), 1, 1000, -1, "end");
  AddComment(doc.Data(), 1, 5000, 0, "Start here");
  AddComment(doc.Data(), 1, 6000, 1, "the END");
  RepeatSelectData s = Comments(2);
  // The texts match without regard to case and within a longer comment: "Start here" opens and
  // "the END" closes.
  s.CommentText = u"start";
  s.NextCommentText = u"end";
  MultiAddInterval walker(&doc, s, Trevo::kMultiAddLimit);
  // The opening comment whose closing one lies in the next record is skipped.
  EXPECT_EQ(Walk(doc, walker), (Ranges{"1:5000-1:6000"}));
}

// A duration of 0.0005 s is less than a tick and is widened to 1000 to 1001. At 2 kHz, 0.3 s are
// 600 ticks, 300 on each side of 1000. A direction of 3 is none of the known ones and leaves both
// ends at the largest position, 2147483647 in each half.
TEST(MultiAddInterval, AroundAComment) {
  WalkDocument doc;
  MultiAddInterval walker(&doc, Comments(1), Trevo::kMultiAddLimit);
  const struct {
    ULONGLONG anchor;
    double seconds;
    LONG direction;
    const char *want;
  } cases[] = {
      {P(1, 10000), 4.0, 1, "1:8000-1:12000"},  {P(1, 1000), 4.0, 1, "1:0-1:3000"},
      {P(1, 1000), 0.0005, 1, "1:1000-1:1001"}, {P(1, 34000), 4.0, 0, "1:34000-1:35000"},
      {P(1, 2000), 4.0, 2, "1:0-1:2000"},       {P(2, 1000), 1.0, 2, "2:0-2:1000"},
      {P(2, 1000), 0.3, 1, "2:700-2:1300"},     {P(1, 5), 1.0, 3, "2147483647:2147483647-2147483647:2147483647"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.want);
    ULONGLONG from = 0, to = 0;
    walker.IntervalAround(c.anchor, c.seconds, c.direction, &from, &to);
    EXPECT_EQ((seltest::Given{0, from, to, 0, 0}.Range()), c.want);
  }
}

TEST(MultiAddInterval, MarkerSteps) {
  WalkDocument doc;
  AddComment(doc.Data(), 0, 500, 1, "", false);
  AddComment(doc.Data(), 1, 700, 0, "", false);
  AddComment(doc.Data(), 1, 900, 1, "a comment, not a marker");
  RepeatSelectData s;
  // FindUsing 2 steps by markers. The entry at tick 900 is a comment, so two points remain.
  s.FindUsing = 2;
  MultiAddInterval points(&doc, s, Trevo::kMultiAddLimit);
  EXPECT_EQ(points.Size(), 2);
  EXPECT_EQ(Walk(doc, points), (Ranges{"0:500-0:500", "1:700-1:700"}));

  WalkDocument again;
  AddComment(again.Data(), 0, 500, 1, "", false);
  AddComment(again.Data(), 1, 700, 0, "", false);
  // Now an interval runs from a marker to the next one and may cross into another record. The last
  // marker has no successor, so two markers give one interval.
  s.MarkerSelect = 2;
  MultiAddInterval toNext(&again, s, Trevo::kMultiAddLimit);
  EXPECT_EQ(Walk(again, toNext), (Ranges{"0:500-1:700"}));
}

// A clock that moves on by a second at every reading.
class RushingClock final : public qv::IClock {
 public:
  // Reading the tick count is what moves the time; PerformanceCounter reports the same moment,
  // scaled by 10000, without advancing it.
  uint64_t TickCount64() override { return now += 1000; }
  int64_t PerformanceCounter() override { return int64_t(now) * 10000; }
  void SystemTimeAsFileTime(FILETIME *ft) override { *ft = FILETIME{}; }
  uint64_t now = 0;
};

TEST(MultiAddInterval, CountsGiveUpAfterTheirBudget) {
  WalkDocument doc;
  for (LONG t = 0; t < 10; ++t) AddComment(doc.Data(), 1, 100 * t, -1, "c");
  RushingClock clock;
  qv::IClock *before = qv::SetClock(&clock);
  // The counting happens in the constructor, so the clock is needed just for this line. There are
  // 10 distinct comments, yet the size comes out as the limit of 50.
  MultiAddInterval counted(&doc, Comments(0), 50);
  // The previous clock is put back before the second walker is made, which then has time to count
  // all 10.
  qv::SetClock(before);
  EXPECT_EQ(counted.Size(), 50) << "the limit itself once the budget is spent";
  MultiAddInterval full(&doc, Comments(0), 50);
  EXPECT_EQ(full.Size(), 10);
}

TEST(MultiAddInterval, PagesInModeTwo) {
  for (LONG parts : {1, 3}) {
    SCOPED_TRACE(parts);
    seltest::PageShape shape;
    shape.parts = parts;
    shape.firstPageBefore = 0.05;
    WalkDocument doc;
    doc.UsePages(&shape);
    RepeatSelectData s;
    s.FindUsing = 3;
    s.VimbeSelect = 2;
    s.VimbeFrom.time.seconds = 0.1;
    s.VimbeTo.time.seconds = 0.5;
    MultiAddInterval walker(&doc, s, Trevo::kMultiAddLimit);
    ASSERT_EQ(walker.Size(), 3);
    // One part: in the records; several: in the page data, from the page's first tick.
    const Ranges want = parts == 1 ? Ranges{"0:50-0:600", "1:0-1:600", "2:0-2:600"}
                                   : Ranges{"0:0-0:550", "1:100-1:700", "2:100-2:700"};
    EXPECT_EQ(Walk(doc, walker), want);
    for (const auto &g : doc.given) {
      EXPECT_EQ(g.space, parts == 1 ? VEKIds::DataSpaceRecords : VEKIds::DataSpacePages);
      EXPECT_EQ(g.tag, MultiAddInterval::PageTag());
    }
  }
}

// Asking for pages on a document without page data is no error: the list is empty and the walk
// ends at once.
TEST(MultiAddInterval, NoPageDataSelectsNothing) {
  WalkDocument doc;
  RepeatSelectData s;
  s.FindUsing = 3;
  MultiAddInterval walker(&doc, s, Trevo::kMultiAddLimit);
  EXPECT_EQ(walker.Size(), 0);
  EXPECT_TRUE(Walk(doc, walker).empty());
}

}  // namespace
