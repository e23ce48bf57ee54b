// Record time formats by display mode.
#include "data/recording/timeorigin.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace ZELData;

RecordTimeBase Base(double start, double offset, LONG preTrigger) {
  RecordTimeBase base;
  base.interval[0] = 1;
  base.interval[1] = 100;  // 10 ms ticks
  base.startTime = start;
  base.offset = offset;
  base.preTrigger = preTrigger;
  return base;
}

TEST(RecordTimeFormat, ValuesByMode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RecordTimeBase first = Base(1000, 3600, 50);  // tick 0 is 0.5 s before its start
  const RecordTimeBase later = Base(1060, 3600, 0);
  struct Case {
    ULONG flagWord;
    RecordTimeBase record;
    double want;
    bool elapsed;
  } cases[] = {
      {2, later, 1.5, true},
      {1, first, 2.0, true},  // the time within the record plus the pre-trigger time
      {1, later, 62.0, true},
      {3, later, 1061.5, false},
      {3 | 0x40000000, later, 4661.5, false},
      {3 | 0x40000000, Base(1060, nan, 0), 1061.5, false},
  };
  for (const Case &c : cases) {
    ZEL::TimeHMS formatter;
    formatter.flags = ZEL::TimeHMS::kNever12Hour | (c.elapsed ? 0 : ZEL::TimeHMS::kElapsed);
    SetRecordTimeFormat(formatter, &c.flagWord, 1.5, c.record, first);
    EXPECT_EQ(formatter.format, c.flagWord);
    EXPECT_NEAR(formatter.TotalSeconds(0), c.want, 1e-6) << c.flagWord;
    EXPECT_EQ((formatter.flags & ZEL::TimeHMS::kElapsed) != 0, c.elapsed) << c.flagWord;
    EXPECT_EQ(formatter.flags & ZEL::TimeHMS::k12Hour, 0u);
  }
  // Modes 0 and 4 take the flag word and keep the value.
  for (ULONG mode : {0ul, 4ul}) {
    ZEL::TimeHMS formatter;
    formatter.Split(42);
    SetRecordTimeFormat(formatter, &mode, 1.5, later, first);
    EXPECT_EQ(formatter.format, mode);
    EXPECT_NEAR(formatter.TotalSeconds(0), 42, 1e-6);
  }
}

}  // namespace
