/*
 * Checks that tick counts, system time, local time and the C run-time time functions all read one
 * replaceable clock. A fake clock is installed for a scope and moved by hand, so exact values can
 * be expected; leaving the scope puts the real clock back. Conversions between calendar time and
 * file time are checked apart from the clock, against fixed values. The time zone test changes a
 * process-wide variable and has to restore it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/kernel/kernel.h"

TEST(Clock, FakeClockDrivesTickCountsAndTime) {
  qv::FakeClock fake(1000);
  int calls = 0;
  int id = qv::AddClockListener([&] { ++calls; });
  {
    qv::ScopedClock use(&fake);
    EXPECT_EQ(GetTickCount(), 1000u);
    EXPECT_EQ(GetTickCount64(), 1000u);
    uint64_t gen = qv::ClockGeneration();
    fake.Advance(250);
    EXPECT_EQ(GetTickCount(), 1250u);
    EXPECT_GT(qv::ClockGeneration(), gen);
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    // The counter runs in units of the reported frequency, so 1250 ms is 1250 * f / 1000;
    // multiplying first avoids losing a fraction to integer division.
    EXPECT_EQ(c.QuadPart, 1250 * f.QuadPart / 1000);

    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wMilliseconds, 250);
    fake.Advance(3600 * 1000);
    GetSystemTime(&st);
    EXPECT_EQ(st.wHour, 1);

    // The 32-bit count wraps; unsigned differences stay right across the wrap.
    fake.Set(0xFFFFFFFFull - 10);
    // The count is now 0xFFFFFFF5. Twenty ms later the full count is 0x100000009, of which 32 bits
    // keep 9, and 9 - 0xFFFFFFF5 modulo 2^32 is 20.
    DWORD before = GetTickCount();
    fake.Advance(20);
    DWORD after = GetTickCount();
    EXPECT_LT(after, before);
    EXPECT_EQ(after - before, 20u);
    EXPECT_EQ(GetTickCount64(), 0xFFFFFFFFull + 10);
  }
  EXPECT_EQ(calls, 6);  // install, advance, advance, set, advance, restore
  // The listener holds a reference to a local, so it must go before this test returns.
  qv::RemoveClockListener(id);
  // The real clock is back.
  EXPECT_NE(&qv::Clock(), static_cast<qv::IClock *>(&fake));
  ULONGLONG a = GetTickCount64();
  EXPECT_GE(GetTickCount64(), a);
}

TEST(Clock, FileTimeSystemTimeRoundTrip) {
  struct Case {
    SYSTEMTIME st;
    uint64_t ft;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},  // a Thursday
      {{2000, 2, 2, 29, 12, 30, 15, 500}, 125963010155000000ull},
  };
  // File times count 100 ns steps from the start of 1601, so the half second in the last row adds
  // 5000000.
  for (const auto &c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(qv::FileTimeToU64(ft), c.ft);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
  }
  // Not leap years (2023, the century 1900), a month past 12, the 31st of a short month.
  const SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0},
                            {1900, 2, 0, 29, 0, 0, 0, 0},
                            {2024, 13, 0, 1, 0, 0, 0, 0},
                            {2024, 4, 0, 31, 0, 0, 0, 0}};
  for (const auto &st : bad) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  SYSTEMTIME leapCentury{2000, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&leapCentury, &ft));
}

TEST(Clock, LocalTimeFollowsTheTimeZone) {
  const char *old = getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  SYSTEMTIME winter{2024, 1, 0, 15, 12, 0, 0, 0}, summer{2024, 7, 0, 15, 12, 0, 0, 0}, local;
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &winter, &local));
  EXPECT_EQ(local.wHour, 13);
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &summer, &local));
  EXPECT_EQ(local.wHour, 14);
  SYSTEMTIME utc;
  // local still holds the summer result, 14:00, so the way back must take off two hours.
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  EXPECT_EQ(utc.wHour, 12);

  qv::FakeClock fake;
  {
    qv::ScopedClock use(&fake);
    GetLocalTime(&local);
    EXPECT_EQ(local.wHour, 1);  // 2024-01-01 00:00 UTC is 01:00 in winter
  }
  TIME_ZONE_INFORMATION tzi;
  GetTimeZoneInformation(&tzi);
  // Bias is the minutes to add to local time to get UTC, hence negative east of Greenwich.
  EXPECT_EQ(tzi.Bias, -60);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Clock, RunTimeTimeFollowsTheClock) {
  qv::FakeClock fake;
  qv::ScopedClock use(&fake);
  __time64_t t = 0;
  EXPECT_EQ(_time64(&t), 1704067200);
  EXPECT_EQ(t, 1704067200);
  fake.Advance(2500);
  // 2500 ms is two whole seconds; the rest is dropped.
  EXPECT_EQ(_time64(nullptr), 1704067202);
  // t still holds the first reading, since the second call was given null. tm_year counts from
  // 1900, so 124 is 2024.
  struct tm *g = _gmtime64(&t);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->tm_year, 124);
  struct tm out;
  __time64_t negative = -5;
  EXPECT_EQ(_localtime64_s(&out, &negative), EINVAL);
  EXPECT_EQ(_localtime64(&negative), nullptr);
}
