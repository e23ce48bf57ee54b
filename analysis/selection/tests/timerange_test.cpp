// The time view's rules on two records at different rates, the first crossing midnight (UTC),
// both with a UTC offset of one hour: calendar conversions, shown fields, reading typed
// fields, the lock rule, moving, the active point and the control states.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/selection/timerange.h"
#include "data/testing/recording_builder.h"

namespace {

using namespace ZELTimeGUI;

constexpr double kT0 = 1709337590;  // 2024-03-01 23:59:50 UTC

TEST(TimeViewCalendar, DayNumbersAndDatesAgreeWithHandValues) {
  struct Case {
    double seconds;
    LONG day;
    CalendarDate date;
  };
  const Case cases[] = {
      {0, 2440588, {1970, 1, 1}},
      {-1, 2440587, {1969, 12, 31}},
      {86399.999, 2440588, {1970, 1, 1}},
      {946684800, 2451545, {2000, 1, 1}},
      {1709164800, 2460370, {2024, 2, 29}},
      {kT0 + 10, 2460372, {2024, 3, 2}},
      {(2305508.0 - 2440588) * 86400, 2305508, {1600, 3, 1}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DayNumberOfSeconds(c.seconds), c.day) << c.seconds;
    EXPECT_EQ(DateOfDayNumber(c.day), c.date) << c.day;
    EXPECT_EQ(DayNumberOfDate(c.date), c.day) << c.day;
  }
  for (LONG j = 1721426; j < 2500000; j += 97) ASSERT_EQ(DayNumberOfDate(DateOfDayNumber(j)), j);
}

class TimeView : public ::testing::Test {
 protected:
  void SetUp() override {
    datatesting::RecordingBuilder builder;
    datatesting::RecordShape first, second;
    first.units = {3000};  // 30 s at 100 Hz
    first.tickInterval = {1, 100};
    first.startTime = kT0;
    first.utcOffset = 3600;
    second.units = {200};  // 20 s at 10 Hz, 100 s after the start of the file
    second.tickInterval = {1, 10};
    second.startTime = kT0 + 100;
    second.utcOffset = 3600;
    builder.Add(first).Add(second);
    data.Attach(builder.Make());
  }
  TimeRangeEditor Editor(Mode mode, bool seconds = true, bool clock = false) {
    TimeRangeEditor e(data.p, mode, seconds, clock);
    e.range = {Position(0, 1000), Position(0, 1200), true};  // 10 s to 12 s
    return e;
  }
  // The fields of the editor's range with the start and end times replaced.
  static Fields Typed(const TimeRangeEditor &e, double start, double end) {
    Fields f = e.Shown();
    f.startTime = start;
    f.endTime = end;
    return f;
  }
  CComPtr<ZELData::TrevoMemData> data;
};

TEST_F(TimeView, ShowsTheBasesAndFormats) {
  TimeRangeEditor file = Editor(FromStartOfFile, false);
  file.range = {Position(1, 10), Position(1, 21), true};
  Fields f = file.Shown();
  EXPECT_DOUBLE_EQ(f.startTime, 101);
  EXPECT_DOUBLE_EQ(f.endTime, 102);  // one tick back from the end
  EXPECT_NEAR(f.durationTime, 1.1, 1e-9);
  EXPECT_DOUBLE_EQ(f.resolution, 0.1);

  TimeRangeEditor block = Editor(FromStartOfBlock);
  block.range = {Position(1, 10), Position(1, 21), true};
  f = block.Shown();
  EXPECT_EQ(f.startBlock, 2);
  EXPECT_DOUBLE_EQ(f.startTime, 1);
  EXPECT_DOUBLE_EQ(f.endTime, 2);

  // Across midnight; the clock flag adds the record's offset.
  TimeRangeEditor day = Editor(TimeOfDay);
  day.range = {Position(0, 0), Position(0, 3000), true};
  f = day.Shown();
  EXPECT_EQ(f.startDate, (CalendarDate{2024, 3, 1}));
  EXPECT_DOUBLE_EQ(f.startTime, 86390);
  EXPECT_EQ(f.endDate, (CalendarDate{2024, 3, 2}));
  EXPECT_NEAR(f.endTime, 19.99, 1e-6);
  EXPECT_DOUBLE_EQ(f.resolution, 0.01);
  day.clock = true;
  f = day.Shown();
  EXPECT_EQ(f.startDate, (CalendarDate{2024, 3, 2}));
  EXPECT_DOUBLE_EQ(f.startTime, 3590);

  // Across records: no duration.
  file.range = {Position(0, 1000), Position(1, 50), true};
  EXPECT_FALSE(file.Shown().durationShown);

  // Not valid: every field 0, no dates.
  day.range.valid = false;
  f = day.Shown();
  EXPECT_EQ(f.startTime, 0);
  EXPECT_FALSE(f.startDate.has_value());
}

TEST_F(TimeView, NinetyThousandSecondsShowAsOneDayAndOneHour) {
  datatesting::RecordingBuilder builder;
  datatesting::RecordShape longRecord;
  longRecord.units = {100000};
  longRecord.tickInterval = {1, 1};
  longRecord.startTime = 0;
  builder.Add(longRecord);
  CComPtr<ZELData::TrevoMemData> day;
  day.Attach(builder.Make());
  TimeRangeEditor e(day.p, FromStartOfFile, false, false);
  e.range = {Position(0, 0), Position(0, 90000), true};
  Fields f = e.Shown();
  EXPECT_EQ(f.durationDays, 1);
  EXPECT_DOUBLE_EQ(f.durationTime, 3600);
  EXPECT_EQ(f.endDays, 1);
  EXPECT_DOUBLE_EQ(f.endTime, 3599);
}

TEST_F(TimeView, TheLockKeepsTheDuration) {
  TimeRangeEditor e = Editor(FromStartOfFile);
  e.locked = true;
  // A new start moves the end by as much, even from the start field's timer.
  auto applied = e.Apply(StartGroup, Typed(e, 15, 11.99), nullptr, StartTime);
  EXPECT_TRUE(applied.applied);
  EXPECT_TRUE(applied.startChanged && applied.endChanged);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 1500), Position(0, 1700), true}));
  // An end past its record is no exact time: its timer applies nothing ...
  EXPECT_FALSE(e.Apply(EndGroup, Typed(e, 15, 40), nullptr, EndTime).applied);
  EXPECT_EQ(e.range.start, Position(0, 1500));
  // ... and leaving the field snaps it to the record's end and moves the start back.
  EXPECT_TRUE(e.Apply(EndGroup, Typed(e, 15, 40), nullptr, 0).applied);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 2800), Position(0, 3000), true}));
  // A locked duration longer than the record would reach past it: not applied from the timer.
  Fields longer = e.Shown();
  longer.durationTime = 50;
  EXPECT_FALSE(e.Apply(DurationGroup, longer, nullptr, DurationTime).applied);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 2800), Position(0, 3000), true}));
}

TEST_F(TimeView, UnlockedEdits) {
  TimeRangeEditor e = Editor(FromStartOfFile);
  // An end before the start: the one tick ending at the typed end.
  EXPECT_TRUE(e.Apply(EndGroup, Typed(e, 10, 5), nullptr, EndTime).applied);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 500), Position(0, 501), true}));
  // A start after the end: the one tick from the typed start.
  e.range = {Position(0, 1000), Position(0, 1200), true};
  EXPECT_TRUE(e.Apply(StartGroup, Typed(e, 20, 11.99), nullptr, 0).applied);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 2000), Position(0, 2001), true}));
  // A typed duration moves the end.
  e.range = {Position(0, 1000), Position(0, 1200), true};
  Fields d = e.Shown();
  d.durationTime = 5;
  EXPECT_TRUE(e.Apply(DurationGroup, d, nullptr, DurationTime).applied);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 1000), Position(0, 1500), true}));
  // Times in the second record read at its own rate.
  EXPECT_TRUE(e.Apply(StartGroup, Typed(e, 101.5, 110), nullptr, StartTime).applied);
  EXPECT_EQ(e.range, (TimeRange{Position(1, 15), Position(1, 101), true}));
}

TEST_F(TimeView, ReadsBlocksAndTimesOfDay) {
  TimeRangeEditor block = Editor(FromStartOfBlock);
  Fields f = block.Shown();
  f.startBlock = 0;
  auto r = block.Read(f);
  EXPECT_EQ(r.range.start, Position(0, 0));
  EXPECT_FALSE(r.exact);
  EXPECT_FALSE(block.Apply(StartGroup, f, nullptr, StartBlock).applied);
  EXPECT_TRUE(block.Apply(StartGroup, f, nullptr, 0).applied);
  EXPECT_EQ(block.range.start, Position(0, 0));
  // Past the last block: its last tick, not exact.
  f = block.Shown();
  f.endBlock = 7;
  r = block.Read(f);
  EXPECT_EQ(r.range.end, Position(1, 200));
  EXPECT_FALSE(r.exact);
  // Block 2 at 1.5 s (halves of block numbers round away from zero).
  f.startBlock = 1.5;
  f.startTime = 1.5;
  f.endBlock = 2;
  f.endTime = 3;
  r = block.Read(f);
  EXPECT_TRUE(r.exact);
  EXPECT_EQ(r.range.start, Position(1, 15));
  EXPECT_EQ(r.range.end, Position(1, 31));

  // With the clock flag and records that carry their own offset, the offset counts as 0.
  TimeRangeEditor day = Editor(TimeOfDay, true, true);
  EXPECT_TRUE(std::isnan(day.DefaultUtcOffset()));
  f = day.Shown();
  f.startDate = CalendarDate{2024, 3, 2};
  f.startTime = 5;
  f.endDate = CalendarDate{2024, 3, 2};
  f.endTime = 10;
  r = day.Read(f);
  EXPECT_TRUE(r.exact);
  EXPECT_EQ(r.range.start, Position(0, 1500));
  EXPECT_EQ(r.range.end, Position(0, 2001));
  // A picked year below 100 reads as day 0: far before every record.
  f.startDate = CalendarDate{99, 1, 1};
  r = day.Read(f);
  EXPECT_EQ(r.range.start, Position(0, 0));
  EXPECT_FALSE(r.exact);
  // Between records: the nearer record's edge, not exact.
  TimeRangeEditor file = Editor(FromStartOfFile);
  bool exact = true;
  EXPECT_EQ(file.PositionOfTime(80, 1, &exact), Position(1, 0));
  EXPECT_FALSE(exact);
  EXPECT_EQ(file.PositionOfTime(50, 1, &exact), Position(0, 2999));
}

TEST_F(TimeView, ActivePointSavesAndRestoresTheRange) {
  TimeRangeEditor e = Editor(FromStartOfFile);
  e.SetActivePoint(true);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 1000), Position(0, 1000), true}));
  e.SetActivePoint(false);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 1000), Position(0, 1200), true}));
  e.SetActivePoint(true);
  auto moved = e.MoveStart(100);
  EXPECT_TRUE(moved.startChanged && moved.endChanged);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 1100), Position(0, 1100), true}));
  e.SetActivePoint(false);
  EXPECT_EQ(e.range, (TimeRange{Position(0, 1100), Position(0, 1101), true}));
  // A point never stays locked.
  e.locked = true;
  e.SetActivePoint(true);
  EXPECT_FALSE(e.locked);
}

TEST_F(TimeView, MovesByTicksAcrossRecordsAndDragsWithTheLock) {
  TimeRangeEditor e = Editor(FromStartOfFile);
  e.MoveEnd(-150);  // the end may not pass the start
  EXPECT_EQ(e.range, (TimeRange{Position(0, 1000), Position(0, 1050), true}));
  e.locked = true;
  e.MoveStart(10);  // the lock drags the start with the end
  EXPECT_EQ(e.range, (TimeRange{Position(0, 1010), Position(0, 1060), true}));
  e.locked = false;
  e.range = {Position(0, 2990), Position(0, 3000), true};
  e.MoveEnd(5);  // ticks run on into the next record
  EXPECT_EQ(e.range.end, Position(1, 5));
  e.MoveStart(-100000);
  EXPECT_EQ(e.range.start, Position(0, 0));
}

TEST_F(TimeView, ControlStatesForAPointARangeAndARangeAcrossRecords) {
  struct Case {
    const char *name;
    TimeRange range;
    std::vector<std::pair<Control, ControlState>> rows;
  };
  const ControlState shownOn{true, true}, shownOff{true, false}, hiddenOn{false, true},
      hiddenOff{false, false};
  const std::vector<Case> cases = {
      {"point",
       {Position(0, 1000), Position(0, 1000), true},
       {{EndBlock, hiddenOn},
        {EndTime, hiddenOn},
        {DurationTime, hiddenOn},
        {LockedBox, hiddenOn},
        {EndSpin, hiddenOn},
        {StartSpin, shownOn},
        {ActivePointBox, shownOn},
        {NoSelectionText, hiddenOn},
        {StartDays, shownOn}}},
      {"range",
       {Position(0, 1000), Position(0, 1200), true},
       {{EndBlock, shownOn},
        {DurationTime, shownOn},
        {DaysLabel, shownOn},
        {DiscDurLabel, hiddenOn},
        {LockedBox, shownOn},
        {EndSpin, shownOn},
        {DurationLabel, shownOn}}},
      {"across records",
       {Position(0, 1000), Position(1, 10), true},
       {{DurationTime, hiddenOn},
        {DurationDays, hiddenOn},
        {DiscDurLabel, shownOn},
        {LockedBox, hiddenOn},
        {DurationLabel, hiddenOn},
        {EndTime, shownOn}}},
      {"not valid",
       {Position(0, 0), Position(0, 1), false},
       {{StartTime, shownOff},
        {ActivePointBox, shownOff},
        {NoSelectionText, shownOn},
        {StartSpin, hiddenOn},
        {LockedBox, hiddenOn},
        {ChannelPickerBox, shownOn}}},
  };
  for (const Case &c : cases) {
    TimeRangeEditor e = Editor(FromStartOfFile, false);
    e.range = c.range;
    ControlStates s = e.States();
    for (const auto &[control, state] : c.rows)
      EXPECT_EQ(s[size_t(control)], state) << c.name << " control " << int(control);
  }
  // Days: the file's data spans two calendar days, the block of record 1 does not.
  TimeRangeEditor block = Editor(FromStartOfBlock, false);
  block.range = {Position(1, 0), Position(1, 10), true};
  EXPECT_EQ(block.States()[StartDays], shownOff);
  (void)hiddenOff;
}

TEST(TimeViewNoData, WithoutRecordsTheRangeIsNotValid) {
  TimeRangeEditor e(nullptr, FromStartOfFile, true, false);
  e.range = {Position(0, 0), Position(0, 1), true};
  e.Normalise();
  EXPECT_FALSE(e.range.valid);
  EXPECT_FALSE(e.States()[ChannelPickerBox].enabled);
  EXPECT_EQ(e.DefaultUtcOffset(), 0);
}

}  // namespace
