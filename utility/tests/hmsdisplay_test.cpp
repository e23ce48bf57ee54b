/*
 * Checks how a time in seconds is split into hours, minutes and seconds and written as text. The
 * helpers build a value as elapsed time or as time of day, then write it to a string stream with
 * chosen flags. Rounding is the main concern: a split depends on the number of decimals and must
 * still give back the exact total. Text also depends on the regional settings, so tests that
 * compare it pin a locale before building their times.
 */
#include "utility/locale/hmsdisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <random>
#include <vector>

#include "utility/text/stringstream.h"
#include "utility/tests/locale_pin.h"
#include "utility/tests/print_string.h"

using ZEL::String;
using ZEL::TimeHMS;
using ZEL::testing::PinnedLocale;

namespace {

TimeDate At(double seconds, double offset = TimeDate::NoOffset()) {
  TimeDate t;
  t.seconds = seconds;
  t.utcOffset = offset;
  return t;
}

// Time within the record: both dates are left at their defaults, so the value alone decides the
// result.
TimeHMS Elapsed(double value, int decimals, ULONG format = TimeHMS::kModeRecord) {
  TimeHMS t;
  t.SetDecimalPlaces(decimals);
  t.SetTime(format, TimeDate(), TimeDate(), value, false);
  return t;
}

// The record starts at zero, so the value counts seconds from midnight: 3661 reads as 1:01:01.
TimeHMS Clock(double value, int decimals, ULONG format = TimeHMS::kModeTimeOfDay) {
  TimeHMS t;
  t.SetDecimalPlaces(decimals);
  t.SetTime(format, At(0), TimeDate(), value, false);
  return t;
}

String Text(const TimeHMS &t, ULONG flags) {
  ZEL::OStringStream out;
  t.Write(out, flags);
  return out.str();
}

String Tagged(const TimeHMS &t, ULONG flags) {
  ZEL::OStringStream out;
  t.WriteTagged(out, flags);
  return out.str();
}

TEST(TimeHMS, DefaultsAndDecimalsForSteps) {
  TimeHMS t;
  EXPECT_EQ(t.format, TimeHMS::kModeRecord);
  EXPECT_EQ(t.decimals, 6);
  // Slightly more than half of the last digit shown, here 0.51 of a millionth.
  EXPECT_DOUBLE_EQ(t.halfUnit, 0.51e-6);
  EXPECT_EQ(t.flags, 0u);
  EXPECT_FALSE(t.negative);

  struct Row {
    double step;
    int decimals;
  };
  // One digit finer than the step seems to need: 0.1 gives 2 and 0.001 gives 4. Steps of one or
  // more give 1, and a step that is zero, negative or not a number gives the default of 6.
  const Row rows[] = {{1, 1}, {0.1, 2}, {0.001, 4}, {0.0025, 4}, {60, 1}, {0, 6}, {-1, 6}};
  for (const Row &r : rows) EXPECT_EQ(ZEL::DecimalPlacesForStep(r.step), r.decimals) << r.step;
  EXPECT_EQ(ZEL::DecimalPlacesForStep(std::nan("")), 6);
}

TEST(TimeHMS, SplitCarriesSecondsThatShowAsSixty) {
  // At two decimals 59.996 would show as 60.00. The split carries it to one minute and zero
  // seconds and keeps the 0.004 it added, so the total is still 60 - 0.004.
  TimeHMS t = Elapsed(59.996, 2);
  EXPECT_EQ(t.seconds, 0);
  EXPECT_EQ(t.minutes, 1);
  EXPECT_NEAR(t.correction, 0.004, 1e-12);
  EXPECT_NEAR(t.TotalSeconds(0), 59.996, 1e-12);

  // The carry passes through the minutes as well: 59 minutes and 59.996 seconds become one full
  // hour.
  TimeHMS hour = Elapsed(3599.996, 2);
  EXPECT_EQ(hour.hours, 1);
  EXPECT_EQ(hour.minutes, 0);
  EXPECT_NEAR(hour.TotalSeconds(0), 3599.996, 1e-9);

  // A negative time keeps its correction as a magnitude: the total comes back.
  TimeHMS neg = Elapsed(-59.996, 2);
  EXPECT_TRUE(neg.negative);
  EXPECT_EQ(neg.minutes, 1);
  EXPECT_NEAR(neg.TotalSeconds(0), -59.996, 1e-12);

  // Days are not wrapped unless asked.
  TimeHMS day = Elapsed(90000 + 61.5, 2);
  EXPECT_EQ(day.hours, 25);
  EXPECT_DOUBLE_EQ(day.TotalSeconds(0), 90061.5);
  // 90061.5 - 86400 = 3661.5, one whole day removed.
  EXPECT_DOUBLE_EQ(day.TotalSeconds(TimeHMS::kHoursMod24), 3661.5);
}

TEST(TimeHMS, ChangingTheDecimalsSplitsAgain) {
  TimeHMS t = Elapsed(59.996, 3);
  // Three decimals can show 59.996 as it is, so nothing is carried.
  EXPECT_NEAR(t.seconds, 59.996, 1e-12);
  t.SetDecimalPlaces(2);
  EXPECT_EQ(t.minutes, 1);
  EXPECT_EQ(t.seconds, 0);
  // The kept correction makes the carry reversible: 60 - 0.004 gives 59.996 again.
  t.SetDecimalPlaces(3);
  EXPECT_EQ(t.minutes, 0);
  EXPECT_NEAR(t.seconds, 59.996, 1e-9);
}

// Texts of elapsed times and times of day for each layout and number of decimals.
struct WriteRow {
  double value;
  int decimals;
  bool clock;  // a time of day, else elapsed within the record
  // Added to the flags that the time already carries.
  ULONG flags;
  const char16_t *us;
  const char16_t *de;
};

// Trailing zeros are dropped unless kept by flag. 47109.5 is 13 * 3600 + 5 * 60 + 9.5, and 90000
// as a clock time wraps by 86400 to 1:00:00. The choice of a 12-hour clock falls when the time is
// set, so kNever12Hour given at writing comes too late and the row still shows PM. A value that
// rounds to zero loses its minus sign.
const WriteRow kWriteRows[] = {
    {75.5, 2, false, 0, u"1:15.5", u"1:15,5"},
    {3725.25, 2, false, 0, u"1:02:05.25", u"1:02:05,25"},
    {5, 2, false, TimeHMS::kUnitSuffix, u"5 s", u"5 s"},
    {3725.25, 2, false, TimeHMS::kUnitLetters, u"1h02m05.25s", u"1h02m05,25s"},
    {65, 2, false, TimeHMS::kUnitLetters, u"1m05s", u"1m05s"},
    {3725.25, 2, false, TimeHMS::kKeepZeros, u"1:02:05.25", u"1:02:05,25"},
    {75.5, 3, false, TimeHMS::kKeepZeros, u"1:15.500", u"1:15,500"},
    {75, 3, false, TimeHMS::kFullLayout, u"0:01:15.0", u"0:01:15,0"},
    {7200, 2, true, 0, u"2:00:00 AM", u"2:00:00"},
    {7200, 2, false, 0, u"2:00:00", u"2:00:00"},
    {90000, 0, true, 0, u"1:00:00 AM", u"1:00:00"},
    {90000, 0, false, 0, u"25:00:00", u"25:00:00"},
    {47109.5, 2, true, 0, u"1:05:09.5 PM", u"13:05:09,5"},
    {47109.5, 2, true, TimeHMS::kNever12Hour, u"1:05:09.5 PM", u"13:05:09,5"},
    {10, 0, false, 0, u"10", u"10"},
    {10, 0, false, TimeHMS::kUnitSuffix, u"10 s", u"10 s"},
    {70, 0, false, 0, u"1:10", u"1:10"},
    {69.996, 2, false, 0, u"1:10", u"1:10"},
    {3609.996, 2, false, 0, u"1:00:10", u"1:00:10"},
    {3599.996, 2, false, 0, u"1:00:00", u"1:00:00"},
    {-3725.25, 2, false, 0, u"-1:02:05.25", u"-1:02:05,25"},
    {-0.0000001, 2, false, 0, u"0", u"0"},
    {0.5, 3, false, 0, u"0.5", u"0,5"},
    {3600, 1, false, TimeHMS::kUnitSuffix, u"1:00:00", u"1:00:00"},
};

void CheckWriteRows(bool german) {
  for (const WriteRow &r : kWriteRows) {
    SCOPED_TRACE(r.value);
    SCOPED_TRACE(r.flags);
    TimeHMS t = r.clock ? Clock(r.value, r.decimals) : Elapsed(r.value, r.decimals);
    EXPECT_EQ(Text(t, t.flags | r.flags), german ? r.de : r.us);
  }
}

TEST(TimeHMS, WriteTableUnitedStates) {
  // Pinned before the rows are built, because setting a clock time already consults the locale.
  PinnedLocale us("en_US");
  CheckWriteRows(false);
}

TEST(TimeHMS, WriteTableGerman) {
  PinnedLocale de("de_DE");
  CheckWriteRows(true);
}

TEST(TimeHMS, TotalSecondsAndMilliseconds) {
  PinnedLocale gb("en_GB");
  TimeHMS total = Elapsed(-12.3, 2, TimeHMS::kModeRecord | TimeHMS::kTotalSeconds);
  EXPECT_EQ(Text(total, total.flags | TimeHMS::kUnitSuffix), u"-12.3 s");
  EXPECT_EQ(Text(total, total.flags), u"-12.3");
  TimeHMS big = Elapsed(3725.25, 2, TimeHMS::kModeRecord | TimeHMS::kTotalSeconds);
  EXPECT_EQ(Text(big, big.flags), u"3725.25");

  TimeHMS ms = Elapsed(1.2345, 1, TimeHMS::kModeRecord | TimeHMS::kMilliseconds);
  // The decimals apply to the milliseconds shown: 1.2345 s with one decimal is 1234.5 ms.
  EXPECT_EQ(Text(ms, ms.flags | TimeHMS::kUnitSuffix), u"1234.5 ms");
  EXPECT_EQ(Text(ms, ms.flags), u"1234.5");
  // Milliseconds do not apply to times of day.
  TimeHMS clock = Clock(3661, 0, TimeHMS::kModeTimeOfDay | TimeHMS::kMilliseconds);
  EXPECT_EQ(Text(clock, clock.flags), u"1:01:01");

  TimeHMS plain = Elapsed(0, 3, TimeHMS::kModeRecord | TimeHMS::kPlainSeconds);
  // Split replaces the value while keeping the format and decimals.
  plain.Split(3725.5);
  EXPECT_EQ(Text(plain, 0), u"3725.5");
  EXPECT_EQ(Text(plain, TimeHMS::kKeepZeros), u"3725.500");
  EXPECT_DOUBLE_EQ(plain.TotalSeconds(0), 3725.5);
  plain.AddSeconds(0.25);
  EXPECT_EQ(Text(plain, 0), u"3725.75");
  // Plain seconds take the stream's width and fill.
  ZEL::OStringStream out;
  out << std::setw(10) << std::setfill(u'*');
  plain.Write(out, 0);
  EXPECT_EQ(out.str(), u"***3725.75");
}

// The digits of every layout come from one fixed-notation writer: at ties, next to them,
// for large and negative values and any decimals they are printf's.
TEST(TimeHMS, FixedDigitsRoundAsPrintfDoes) {
  PinnedLocale gb("en_GB");
  // 0.5, 1.5 and 2.5 are exact ties at zero decimals, which go to the even digit: 0, 2 and 2.
  std::vector<double> values = {0.5,  1.5,  2.5,   0.0000005, 0.0000015, 59.9999995, 1e14,
                                1e20, -0.0, -1e-9, -2.5,      123.4565,  0.1,        1e300};
  // A fixed seed makes a failure repeatable.
  std::mt19937 random(5);
  std::uniform_int_distribution<long long> whole(-100000000000LL, 100000000000LL);
  std::uniform_real_distribution<double> any(-5000.0, 5000.0);
  for (int i = 0; i < 20000; ++i) {
    // Half a unit past a digit is a tie, or as near to one as a double gets: (12 + 0.5) / 10 =
    // 1.25 at one decimal. The next line adds its neighbour towards zero, which may round the
    // other way.
    values.push_back((double(whole(random)) + 0.5) / std::pow(10.0, i % 12));
    values.push_back(std::nextafter(values.back(), 0.0));
    values.push_back(any(random));
  }
  TimeHMS t = Elapsed(0, 6, TimeHMS::kModeRecord | TimeHMS::kPlainSeconds);
  for (const int decimals : {0, 1, 3, 6, 9, 12}) {
    t.SetDecimalPlaces(decimals);
    for (const double v : values) {
      t.Split(v);
      // 1e300 with 12 decimals needs 301 digits, the point and 12 more, well within 400.
      char expected[400];
      std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
      // Plain seconds keep the sign even on a rounded zero: -1e-9 at three decimals is -0.000.
      ASSERT_EQ(Text(t, TimeHMS::kKeepZeros), String::FromUtf8(expected)) << v << " " << decimals;
    }
  }
}

TEST(TimeHMS, TimesOfDayFromRecordStartAndUniversalTime) {
  PinnedLocale us("en_US");
  TimeDate start = At(36000 + 86400 * 19000, -36000);  // 10:00 local, ten hours ahead
  TimeHMS local;
  local.SetDecimalPlaces(0);
  local.SetTime(TimeHMS::kModeTimeOfDay, start, TimeDate(), 90, false);
  EXPECT_EQ(Text(local, local.flags), u"10:01:30 AM");
  TimeHMS ut;
  ut.SetDecimalPlaces(0);
  // Universal time is local time plus the offset: 36000 - 36000 = 0, and 90 seconds later it is
  // 0:01:30.
  ut.SetTime(TimeHMS::kModeTimeOfDay | TimeHMS::kUniversalTime, start, TimeDate(), 90, false);
  EXPECT_EQ(Text(ut, ut.flags | TimeHMS::kUTSuffix), u"0:01:30 UT");
  EXPECT_EQ(Text(ut, ut.flags), u"0:01:30");
  TimeHMS absolute;
  absolute.SetDecimalPlaces(0);
  // With the last argument true the value stands alone, without the record start: 90 seconds after
  // midnight.
  absolute.SetTime(TimeHMS::kModeTimeOfDay, start, TimeDate(), 90, true);
  EXPECT_EQ(Text(absolute, absolute.flags), u"12:01:30 AM");

  // Since the start of the file: the record's distance from the reference, in UTC.
  TimeDate file = At(start.seconds - 36000, -3600);
  TimeHMS sinceFile;
  sinceFile.SetDecimalPlaces(0);
  // The record starts at S - 36000 in universal time and the file at S - 36000 - 3600, where S is
  // the local start. They lie 3600 seconds apart, and 5 more give 1:00:05.
  sinceFile.SetTime(TimeHMS::kModeFile, start, file, 5, false);
  EXPECT_EQ(Text(sinceFile, sinceFile.flags), u"1:00:05");
  sinceFile.SetTime(TimeHMS::kModeFile, start, file, 5, true);
  EXPECT_EQ(Text(sinceFile, sinceFile.flags | TimeHMS::kUnitSuffix), u"5 s");

  TimeHMS clock;
  clock.SetDecimalPlaces(0);
  // Set before SetClockTime, which is when the flag takes effect.
  clock.flags = TimeHMS::kNever12Hour;
  clock.SetClockTime(TimeHMS::kModeTimeOfDay, At(47109));
  EXPECT_EQ(Text(clock, clock.flags), u"13:05:09");
  clock.flags = 0;
  clock.SetClockTime(TimeHMS::kModeTimeOfDay, At(47109));
  EXPECT_EQ(Text(clock, clock.flags), u"1:05:09 PM");
}

TEST(TimeHMS, TwelveHourClockUnderBritishSettingsIsNeverChosen) {
  PinnedLocale gb("en_GB");
  TimeHMS t = Clock(47109.5, 1);
  EXPECT_EQ(Text(t, t.flags), u"13:05:09.5");
}

TEST(TimeHMS, AddSecondsCrossesZeroAndCarries) {
  PinnedLocale us("en_US");
  TimeHMS t = Elapsed(3, 0);
  t.AddSeconds(-5);
  EXPECT_TRUE(t.negative);
  EXPECT_DOUBLE_EQ(t.TotalSeconds(0), -2);
  EXPECT_EQ(Text(t, t.flags | TimeHMS::kFullLayout), u"-0:00:02");
  // -2 + 3605 = 3603, which is one hour and three seconds.
  t.AddSeconds(3605);
  EXPECT_FALSE(t.negative);
  EXPECT_EQ(t.hours, 1);
  EXPECT_EQ(t.minutes, 0);
  EXPECT_DOUBLE_EQ(t.seconds, 3);
  EXPECT_EQ(Text(t, t.flags), u"1:00:03");

  // Stepping a label: carries into minutes and hours, and the roll-over to 60.
  TimeHMS step = Elapsed(3540, 2);
  // Twelve steps add 59.9952 and reach 3599.9952. Two decimals would show sixty seconds, so the
  // display reads one hour while the total stays exact.
  for (int i = 0; i < 12; ++i) step.AddSeconds(4.9996);
  EXPECT_EQ(step.hours, 1);
  EXPECT_EQ(step.minutes, 0);
  EXPECT_NEAR(step.TotalSeconds(0), 3540 + 12 * 4.9996, 1e-9);
  EXPECT_EQ(Text(step, step.flags), u"1:00:00");

  // Matches a fresh split across a range of steps.
  TimeHMS walk = Elapsed(-100, 2);
  for (int i = 0; i < 400; ++i) {
    // 0.75 is exact in binary, so the sum gathers no error of its own. The walk runs from -100 to
    // 200 and passes from -0.25 to 0.5 without touching zero.
    walk.AddSeconds(0.75);
    TimeHMS fresh = Elapsed(-100 + 0.75 * (i + 1), 2);
    ASSERT_EQ(Text(walk, walk.flags), Text(fresh, fresh.flags)) << i;
  }
}

TEST(TimeHMS, TaggedAndStaticText) {
  PinnedLocale us("en_US");
  TimeHMS t = Elapsed(75.5, 2);
  // Elapsed times carry a leading d, which kNoDayMarker removes; the time of day below has none.
  EXPECT_EQ(Tagged(t, 0), u"d1:15.5");
  EXPECT_EQ(Tagged(t, TimeHMS::kTag), u"dt=1:15.5");
  EXPECT_EQ(Tagged(t, TimeHMS::kTag | TimeHMS::kNoDayMarker), u"t=1:15.5");
  TimeHMS clock = Clock(3600, 0);
  EXPECT_EQ(Tagged(clock, TimeHMS::kTag), u"t=1:00:00 AM");

  EXPECT_EQ(String(t.ToStaticText()), u"1:15.5");
  // 277777:46:40 and the point take 13 characters, and 20 decimals follow, so the text is longer
  // than the 31 characters that ToStaticText keeps.
  TimeHMS longOne = Elapsed(1e9 + 0.123456789, 20);
  longOne.flags |= TimeHMS::kKeepZeros;
  String full = Text(longOne, longOne.flags);
  ASSERT_GT(full.length(), 31u);
  EXPECT_EQ(std::u16string(longOne.ToStaticText()), full.ToStdWString().substr(0, 31));
}

}  // namespace
