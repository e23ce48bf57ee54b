/*
 * Tests the calendar, rounding, time-of-day, date and ISO 8601 functions, and the capture of local
 * time from a clock. Times travel in a TimeDate: seconds are local time counted from 1970, and
 * utcOffset is what must be added to reach UTC, so a zone ten hours ahead has -36000. LocalSeconds
 * and At build the inputs from calendar fields. Tests that format for a locale hold a PinnedLocale
 * meanwhile; the capture test fixes the time zone and the clock.
 */
#include "utility/locale/zeltime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/systime.h"
#include "utility/text/stringstream.h"
#include "utility/tests/locale_pin.h"
#include "utility/tests/print_string.h"

using ZEL::String;
using ZEL::testing::PinnedLocale;

namespace {

// Takes year, month, day, while JulianDay takes month, day, year. JulianDay answers 0 for an
// invalid date and nothing checks for that here, so pass real dates only.
double LocalSeconds(unsigned y, unsigned mo, unsigned d, int h, int mi, double s) {
  return (ZEL::JulianDay(mo, d, y) - ZEL::kJulianDay1970) * 86400.0 + h * 3600.0 + mi * 60.0 + s;
}

// Without the second argument the value has no offset, which differs from an offset of 0: ISO text
// then gets no zone at all.
TimeDate At(double seconds, double offset = TimeDate::NoOffset()) {
  TimeDate t;
  t.seconds = seconds;
  t.utcOffset = offset;
  return t;
}

TEST(Calendar, JulianDaysAndBack) {
  EXPECT_EQ(ZEL::JulianDay(1, 1, 1970), 2440588);
  // An invalid date has Julian day 0; 1900 is divisible by 100 but not by 400, so it has no
  // February 29.
  EXPECT_EQ(ZEL::JulianDay(2, 29, 1900), 0);
  EXPECT_EQ(ZEL::JulianDay(2, 29, 2000), ZEL::JulianDay(2, 28, 2000) + 1);
  EXPECT_EQ(ZEL::JulianDay(3, 1, 2000), ZEL::JulianDay(2, 29, 2000) + 1);
  EXPECT_EQ(ZEL::JulianDay(13, 1, 2000), 0);
  EXPECT_EQ(ZEL::JulianDay(4, 31, 2000), 0);
  EXPECT_EQ(ZEL::JulianDay(1, 0, 2000), 0);
  EXPECT_TRUE(ZEL::IsValidDate(2, 29, 2024));
  EXPECT_FALSE(ZEL::IsValidDate(2, 29, 2023));
  EXPECT_FALSE(ZEL::IsValidDate(0, 1, 2024));
  // Round trip over centuries, leap days included.
  for (long jd = ZEL::JulianDay(1, 1, 1600); jd < ZEL::JulianDay(1, 1, 2401); jd += 37) {
    unsigned m, d, y;
    ZEL::DateFromJulianDay(jd, &m, &d, &y);
    ASSERT_TRUE(ZEL::IsValidDate(m, d, y)) << jd;
    ASSERT_EQ(ZEL::JulianDay(m, d, y), jd);
  }
}

TEST(Rounding, HalfUnitDecidesTheRollOver) {
  // The half unit is slightly more than 0.005, so a value just under the half still rolls over:
  // 0.99491 + 0.0051 passes 1, while 0.9948 + 0.0051 is 0.9999 and does not.
  EXPECT_DOUBLE_EQ(ZEL::RoundingHalfUnit(2), 0.0051);
  EXPECT_EQ(ZEL::RoundingHalfUnit(-1), 0);
  struct Row {
    double t;
    int decimals;
    double seconds;
    double grownBy;
  };
  // A roll-over also moves t itself on by 0.75, well into the next second, so minutes taken from t
  // agree with the rounded seconds: 59.996 becomes 60.746. Negative decimals turn rounding off.
  const Row rows[] = {{59.996, 2, 0, 0.75}, {0.99491, 2, 1, 0.75}, {0.9948, 2, 0.9948, 0},
                      {119.5, 0, 0, 0.75},  {30.5, 0, 31, 0.75},   {30.48, 0, 30.48, 0},
                      {12.25, -1, 12.25, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.t);
    double t = r.t;
    EXPECT_NEAR(ZEL::RoundedSeconds(t, r.decimals), r.seconds, 1e-9);
    EXPECT_NEAR(t, r.t + r.grownBy, 1e-9);
  }
}

// Times of day for each mode and number of decimals, under two locales.
struct ClockRow {
  double seconds;
  int decimals;
  int mode;
  const char16_t *us;  // en_US: 12-hour clock, ":" separator
  const char16_t *de;  // de_DE: 24-hour clock
};

const ClockRow kClockRows[] = {
    {-3725.25, 2, 0, u"-1:02:05.25", u"-1:02:05,25"},
    {59.996, 2, 0, u"0:01:00.00", u"0:01:00,00"},
    {86399.996, 2, 0, u"0:00:00.00", u"0:00:00,00"},
    {0.99491, 2, 0, u"0:00:01.00", u"0:00:01,00"},
    {0.9948, 2, 0, u"0:00:00.99", u"0:00:00,99"},
    {47109.5, 1, 0, u"13:05:09.5", u"13:05:09,5"},
    {47109.5, 1, ZEL::kTimeOfDay12Hour, u"1:05:09.5 PM", u"1:05:09,5 "},
    {47109.5, 1, ZEL::kTimeOfDayUser, u"1:05:09.5 PM", u"13:05:09,5"},
    {300, 0, ZEL::kTimeOfDayUser, u"12:05:00 AM", u"0:05:00"},
    {43200, 3, ZEL::kTimeOfDayUser, u"12:00:00.000 PM", u"12:00:00,000"},
    {9.996, 2, 0, u"0:00:10.00", u"0:00:10,00"},
    {5, -1, 0, u"0:00:5.000000", u"0:00:5,000000"},
    {90000, 0, 0, u"1:00:00", u"1:00:00"},
    {90000, 0, ZEL::kTimeOfDayUnwrapped, u"25:00:00", u"25:00:00"},
    {3599.996, 2, ZEL::kTimeOfDayUnwrapped, u"1:00:00.00", u"1:00:00,00"},
    {-3599.996, 2, ZEL::kTimeOfDayUnwrapped, u"-1:00:00.00", u"-1:00:00,00"},
};

// The flag only picks the expected column; the caller must have pinned the matching locale before.
void CheckClockRows(bool german) {
  for (const ClockRow &r : kClockRows) {
    SCOPED_TRACE(r.seconds);
    SCOPED_TRACE(r.mode);
    String text;
    ZEL::FormatTimeOfDay(At(r.seconds), text, r.decimals, false, r.mode);
    EXPECT_EQ(text, german ? r.de : r.us);
  }
}

TEST(TimeOfDay, TableUnderUnitedStatesSettings) {
  PinnedLocale us("en_US");
  CheckClockRows(false);
}

TEST(TimeOfDay, TableUnderGermanSettings) {
  PinnedLocale de("de_DE");
  CheckClockRows(true);
}

// The offset is added and the result wrapped into a day: 11045 - 36000 = -24955, and 86400 more
// gives 61445, or 17:04:05.
TEST(TimeOfDay, OffsetTurnsTheTimeIntoUtc) {
  PinnedLocale gb("en_GB");
  String text;
  // 03:04:05 local, ten hours ahead: 17:04:05 UTC the day before.
  ZEL::FormatTimeOfDay(At(3 * 3600 + 4 * 60 + 5, -36000), text, 0, true, ZEL::kTimeOfDayUser);
  EXPECT_EQ(text, u"17:04:05");
  ZEL::FormatTimeOfDay(At(3 * 3600 + 4 * 60 + 5, -36000), text, 0, false, ZEL::kTimeOfDayUser);
  EXPECT_EQ(text, u"3:04:05");
  // A missing offset is never added.
  ZEL::FormatTimeOfDay(At(3 * 3600 + 4 * 60 + 5), text, 0, true, ZEL::kTimeOfDayUser);
  EXPECT_EQ(text, u"3:04:05");
}

TEST(TimeOfDay, LargeDecimalsAndNonFiniteValuesStayBounded) {
  PinnedLocale us("en_US");
  String text;
  ZEL::FormatTimeOfDay(At(1.5), text, 100, false, 0);
  EXPECT_LT(text.length(), 40u);
  EXPECT_EQ(std::u16string(text.c_str()).substr(0, 10), u"0:00:01.50");
  // The text still holds the previous result, so this also shows that NaN clears it.
  ZEL::FormatTimeOfDay(At(std::nan("")), text, 2, false, 0);
  EXPECT_TRUE(text.IsEmpty());
}

// The number of decimals matters although a date shows no fraction: the date must roll over
// together with a time rounded to the same decimals, or the two would disagree by a day.
TEST(Dates, ShortAndLongFormsWithNoDateBefore1971) {
  PinnedLocale us("en_US");
  double t = LocalSeconds(2024, 1, 2, 3, 4, 5.5);
  String text;
  ZEL::FormatDate(At(t), text, false, false, 2);
  EXPECT_EQ(text, u"1/2/2024");
  ZEL::FormatDate(At(t), text, false, true, 2);
  EXPECT_EQ(text, u"Tuesday, January 2, 2024");
  // 23:59:59.996 with two decimals is the next day.
  ZEL::FormatDate(At(LocalSeconds(2024, 1, 2, 23, 59, 59.996)), text, false, false, 2);
  EXPECT_EQ(text, u"1/3/2024");
  ZEL::FormatDate(At(LocalSeconds(2024, 1, 2, 23, 59, 59.996)), text, false, false, 3);
  EXPECT_EQ(text, u"1/2/2024");
  // The offset moves the date into UTC.
  ZEL::FormatDate(At(LocalSeconds(2024, 1, 2, 3, 0, 0), -36000), text, true, false, 0);
  EXPECT_EQ(text, u"1/1/2024");
  // 1970 and before stand for no date.
  text = u"old";
  ZEL::FormatDate(At(0), text, false, false, 2);
  EXPECT_TRUE(text.IsEmpty());
  ZEL::FormatDate(At(LocalSeconds(1970, 12, 31, 12, 0, 0)), text, false, false, 2);
  EXPECT_TRUE(text.IsEmpty());
  ZEL::FormatDate(At(-1e6), text, false, false, 2);
  EXPECT_TRUE(text.IsEmpty());
  ZEL::FormatDate(At(1e300), text, false, false, 2);
  EXPECT_TRUE(text.IsEmpty());
  ZEL::FormatDate(At(LocalSeconds(1971, 1, 1, 0, 0, 0)), text, false, false, 2);
  EXPECT_EQ(text, u"1/1/1971");
}

TEST(Dates, DateTimeInTwoLocales) {
  double t = LocalSeconds(2024, 1, 2, 15, 4, 5.25);
  String text;
  {
    PinnedLocale us("en_US");
    // Here the decimals come before the long-form flag, the reverse of FormatDate; swapped
    // arguments would still compile, since bool and int convert to each other.
    ZEL::FormatDateTime(At(t), text, false, 2, false);
    EXPECT_EQ(text, u"1/2/2024 3:04:05.25 PM");
    // Without a date the separating blank stays, and the time part is midnight.
    ZEL::FormatDateTime(At(0), text, false, 2, false);
    EXPECT_EQ(text, u" 12:00:00.00 AM");
  }
  {
    PinnedLocale de("de_DE");
    ZEL::FormatDateTime(At(t), text, false, 2, true);
    EXPECT_EQ(text, u"Dienstag, 2. Januar 2024 15:04:05,25");
  }
  {
    PinnedLocale gb("en_GB");
    ZEL::FormatDateTime(At(t), text, false, 3, false);
    EXPECT_EQ(text, u"02/01/2024 15:04:05.250");
  }
}

TEST(Dates, WriteDateUsesTheStreamLocale) {
  double t = LocalSeconds(2024, 1, 2, 3, 4, 5);
  {
    PinnedLocale de("de_DE");
    ZEL::GetLocaleInfo();  // builds the stream locale
    ZEL::OStringStream out;
    ZEL::WriteDate(At(t), out, false, 0);
    EXPECT_EQ(out.str(), u"02.01.2024");
    ZEL::OStringStream none;
    // Ten seconds after the start of 1970 is no date: nothing is written, and the stream must not
    // be left in a failed state.
    ZEL::WriteDate(At(10), none, false, 0);
    EXPECT_TRUE(none.str().IsEmpty());
    EXPECT_TRUE(none.good());
  }
  // A classic stream has the classic date representation.
  ZEL::Automation::ClassicOStringStream classic;
  ZEL::WriteDate(At(t), classic, false, 0);
  EXPECT_EQ(classic.str(), u"01/02/24");
}

TEST(ISO8601, FormatsWithTrimmedSecondsAndZone) {
  PinnedLocale us("en_US");
  double t = LocalSeconds(2024, 1, 2, 3, 4, 5.5);
  struct Row {
    double seconds, offset;
    bool utc;
    const char16_t *text;
  };
  // The sign in the text is opposite to utcOffset: 19800 gives -0530. Zero minutes are dropped,
  // and an offset of 0 is written -00. At this size a double steps by 2^-22 s, about 2.4e-7, so
  // the sum with 59.9999999 already is the full minute 03:05:00.
  const Row rows[] = {
      {t, -36000, false, u"20240102T030405.5+10"},
      {t, -36000, true, u"20240101T170405.5Z"},
      {t, 19800 + 0 * 60, false, u"20240102T030405.5-0530"},
      {t - 5.5 + 7, TimeDate::NoOffset(), false, u"20240102T030407"},
      {t - 5.5 + 10.25, 0, false, u"20240102T030410.25-00"},
      {t - 5.5, -5400, false, u"20240102T030400+0130"},
      {t - 5.5 + 59.9999999, TimeDate::NoOffset(), false, u"20240102T030500"},
      {t - 5.5 + 9.123456, TimeDate::NoOffset(), false, u"20240102T030409.123456"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(String(r.text).ToUtf8());
    String text;
    ZEL::FormatISO8601(At(r.seconds, r.offset), text, r.utc);
    EXPECT_EQ(text, r.text);
  }
  // The UTC flag without an offset leaves the local time, without claiming UTC.
  String text;
  ZEL::FormatISO8601(At(t), text, true);
  EXPECT_EQ(text, u"20240102T030405.5");
}

TEST(ISO8601, ParsesTheCompactForm) {
  TimeDate t;
  EXPECT_EQ(ZEL::ParseISO8601(&t, u"20240102T030405.5+1000"), S_OK);
  EXPECT_DOUBLE_EQ(t.seconds, LocalSeconds(2024, 1, 2, 3, 4, 5.5));
  EXPECT_EQ(t.utcOffset, -36000);
  EXPECT_EQ(ZEL::ParseISO8601(&t, u"20240102T030405.5-0530"), S_OK);
  EXPECT_EQ(t.utcOffset, 19800);
  EXPECT_EQ(ZEL::ParseISO8601(&t, u"20240102T030405Z"), S_OK);
  // Z is a known zone, hence S_OK, yet it leaves no offset: only the return value tells it apart
  // from text without a zone.
  EXPECT_FALSE(t.HasOffset());
  EXPECT_DOUBLE_EQ(t.seconds, LocalSeconds(2024, 1, 2, 3, 4, 5));
  EXPECT_EQ(ZEL::ParseISO8601(&t, u"20240102T030405"), S_FALSE);
  EXPECT_FALSE(t.HasOffset());
  EXPECT_EQ(ZEL::ParseISO8601(&t, u"20240102T030405X"), S_FALSE);
  // A year below 100 has no day part.
  EXPECT_EQ(ZEL::ParseISO8601(&t, u"00500102T030405"), S_FALSE);
  EXPECT_DOUBLE_EQ(t.seconds, 3 * 3600 + 4 * 60 + 5);

  const char16_t *bad[] = {u"2024010T030405", u"20240102X030405", u"2024-01-02T03:04:05",
                           u"20240102T0304",  u"20241302T030405", u"20240231T030405",
                           u"20240102T0304xx"};
  for (const char16_t *text : bad) {
    // Set to something other than 0, so the 0 checked below must come from the failing call.
    t.seconds = 99;
    EXPECT_EQ(ZEL::ParseISO8601(&t, text), E_INVALIDARG) << String(text).ToUtf8();
    EXPECT_EQ(t.seconds, 0);
  }
  EXPECT_EQ(ZEL::ParseISO8601(&t, nullptr), E_INVALIDARG);
}

TEST(ISO8601, RoundTrips) {
  PinnedLocale gb("en_GB");
  // An offset of 0 must come back as 0 with S_OK, not as a missing one; the form -00 keeps that
  // difference, which Z would lose.
  const double offsets[] = {-36000, 0, 19800, TimeDate::NoOffset()};
  for (double offset : offsets) {
    for (double s : {LocalSeconds(1999, 12, 31, 23, 59, 59.25), LocalSeconds(2024, 2, 29, 0, 0, 0),
                     LocalSeconds(2030, 6, 15, 12, 30, 1.000125)}) {
      String text;
      ZEL::FormatISO8601(At(s, offset), text, false);
      TimeDate back;
      EXPECT_EQ(ZEL::ParseISO8601(&back, text), std::isfinite(offset) ? S_OK : S_FALSE);
      EXPECT_NEAR(back.seconds, s, 1e-6) << text.ToUtf8();
      if (std::isfinite(offset)) EXPECT_EQ(back.utcOffset, offset);
    }
  }
}

// Sets TZ for its lifetime and then puts the old state back. The environment belongs to the whole
// process, so objects of this type must nest.
class FixedZone {
 public:
  explicit FixedZone(const char *tz) {
    const char *old = std::getenv("TZ");
    m_had = old != nullptr;
    // Copied, because setenv may overwrite or move the string getenv returned.
    if (old) m_old = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~FixedZone() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Tells an unset TZ from an empty one; the first must be removed again, not set to an empty
  // string.
  bool m_had;
  std::string m_old;
};

TEST(Capture, LocalTimeWithZoneAndCounter) {
  // POSIX zone text counts hours west as positive, so -10 lies east of UTC, the same sign as
  // utcOffset.
  FixedZone zone("QVT-10");   // ten hours ahead of UTC
  qv::FakeClock clock(5000);  // 2024-01-01 00:00:00 UTC
  qv::ScopedClock use(&clock);
  TimeDate now;
  LONGLONG counter = ZEL::GetLocalTimeAndZone(&now);
  EXPECT_EQ(now.utcOffset, -36000);
  EXPECT_DOUBLE_EQ(now.seconds, LocalSeconds(2024, 1, 1, 10, 0, 0));
  LARGE_INTEGER pc;
  QueryPerformanceCounter(&pc);
  // The two readings are equal only because the fake clock stands still between the calls.
  EXPECT_EQ(counter, pc.QuadPart);

  clock.Advance(1500);
  double seconds = 0;
  LONGLONG later = ZEL::GetLocalTimeAndCounter(&seconds);
  EXPECT_DOUBLE_EQ(seconds, LocalSeconds(2024, 1, 1, 10, 0, 1.5));
  EXPECT_EQ(later - counter, 1500 * (qv::kPerformanceFrequency / 1000));
}

}  // namespace

// Uses the return codes of ParseISO8601: S_OK with a zone, S_FALSE without one, E_INVALIDARG for
// malformed or null text.
TEST(Timestamp, ItemTimestampsReadBackDownToWholeSecondsWithoutAZone) {
  PinnedLocale us("en_US");
  const double t = LocalSeconds(2024, 1, 2, 3, 4, 0);
  struct Row {
    double seconds;
    const char16_t *text;
  };
  const Row rows[] = {{t + 5, u"20240102T030405+10"},
                      {t + 5.25, u"20240102T030405.25+10"},
                      {t + 12.5, u"20240102T030412.5+10"}};
  for (const Row &r : rows) {
    String text;
    ZEL::FormatTimestamp(At(r.seconds, -36000), false, text);
    EXPECT_EQ(text, r.text);
    TimeDate back;
    EXPECT_EQ(ZEL::ParseTimestamp(text.c_str(), &back), S_OK);
    EXPECT_DOUBLE_EQ(back.seconds, r.seconds);
    EXPECT_EQ(back.utcOffset, -36000);
  }
  TimeDate back;
  String whole;
  ZEL::FormatTimestamp(At(t + 5), false, whole);
  EXPECT_EQ(whole, u"20240102T030405");
  EXPECT_EQ(ZEL::ParseTimestamp(whole.c_str(), &back), S_FALSE);
  EXPECT_DOUBLE_EQ(back.seconds, t + 5);
  EXPECT_EQ(ZEL::ParseTimestamp(u"20240102T03040", &back), E_INVALIDARG);
  EXPECT_EQ(ZEL::ParseTimestamp(u"20240102T030405Z", &back), S_OK);
  EXPECT_FALSE(back.HasOffset());
  EXPECT_EQ(ZEL::ParseTimestamp(u"20240102T030405X", &back), S_FALSE);
  EXPECT_EQ(ZEL::ParseTimestamp(nullptr, &back), E_INVALIDARG);
}
