/*
 * Converts time between counts of 100 ns ticks since 1601, calendar fields, Unix seconds and local
 * readings. Calendar conversions pass through a day number relative to 1970: DaysFromCivil and
 * CivilFromDays do the date arithmetic, and the tick functions shift the result to 1601. Local
 * conversions take their offset from the C library for the instant being converted. The current
 * time comes from Clock(), except in GetTimeZoneInformation, which calls time().
 */
#include "platform/kernel/systime.h"

#include <time.h>

#include <cerrno>
#include <cstring>

#include "platform/base/utf16.h"
#include "platform/kernel/error.h"

namespace qv {
namespace {
// 86,400 seconds of 10,000,000 ticks.
constexpr int64_t kTicksPerDay = 864000000000;
// Times kTicksPerDay this equals kFileTimeUnixEpoch, so the two must agree.
constexpr int64_t kDays1601To1970 = 134774;
}  // namespace

// Counts years from March, so that the leap day falls at the end and month lengths follow one
// formula. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306; 584388 + 135080
// - 719468 gives 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are biased first to round down: -1 gives era
  // -1 and year of era 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // an era: for 146096 it gives 145999 / 365 = 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year.
  y += m <= 2;
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Returns 0 for a month out of range, so no day passes a check against it.
unsigned DaysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

unsigned DayOfWeekFromDays(int64_t days) {
  // The added 7 keeps the remainder of negative days from going below zero: -1 gives 10 % 7 = 3,
  // Wednesday.
  return static_cast<unsigned>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

FILETIME FileTimeFromUnix(int64_t sec, int64_t nsec) {
  // A negative `sec` wraps when cast, and the unsigned addition wraps back to the right tick
  // before 1970.
  return U64ToFileTime(kFileTimeUnixEpoch + static_cast<uint64_t>(sec * 10000000 + nsec / 100));
}

int64_t UnixFromFileTime(const FILETIME &ft) {
  int64_t v = static_cast<int64_t>(FileTimeToU64(ft)) - static_cast<int64_t>(kFileTimeUnixEpoch);
  // Rounds down before 1970 as well: -1 tick gives -1, and -10000000 ticks also give -1.
  return v >= 0 ? v / 10000000 : -((-v + 9999999) / 10000000);
}

int LocalUtcOffsetMinutes(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm lt;
  localtime_r(&t, &lt);
  return static_cast<int>(lt.tm_gmtoff / 60);
}

}  // namespace qv

using namespace qv;

DWORD GetTickCount() { return static_cast<DWORD>(Clock().TickCount64()); }
ULONGLONG GetTickCount64() { return Clock().TickCount64(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
  if (!count) return FALSE;
  count->QuadPart = Clock().PerformanceCounter();
  return TRUE;
}

// The frequency is a constant, not asked of the clock, so any clock put in place must count in
// this unit.
BOOL QueryPerformanceFrequency(LARGE_INTEGER *freq) {
  if (!freq) return FALSE;
  freq->QuadPart = kPerformanceFrequency;
  return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME ft) { Clock().SystemTimeAsFileTime(ft); }

void GetSystemTime(LPSYSTEMTIME st) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(LPSYSTEMTIME st) {
  FILETIME ft, local;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, st);
}

BOOL FileTimeToSystemTime(const FILETIME *ft, LPSYSTEMTIME st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t v = FileTimeToU64(*ft);
  // Counts with the top bit set are refused; the largest accepted one falls in year 30828, which
  // fits a WORD.
  if (v >= 0x8000000000000000ull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = static_cast<int64_t>(v / kTicksPerDay);
  int64_t rem = static_cast<int64_t>(v % kTicksPerDay);
  int64_t y;
  unsigned m, d;
  CivilFromDays(days - kDays1601To1970, y, m, d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>(DayOfWeekFromDays(days - kDays1601To1970));
  st->wHour = static_cast<WORD>(rem / 36000000000);
  st->wMinute = static_cast<WORD>(rem / 600000000 % 60);
  st->wSecond = static_cast<WORD>(rem / 10000000 % 60);
  // Ticks below a millisecond are dropped, so a round trip through SYSTEMTIME can lose up to 9999
  // of them.
  st->wMilliseconds = static_cast<WORD>(rem / 10000 % 1000);
  return TRUE;
}

// Ignores wDayOfWeek and leaves `ft` untouched on failure.
BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft) {
  if (!st || !ft) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970;
  uint64_t v = static_cast<uint64_t>(days) * kTicksPerDay +
               ((st->wHour * 60ull + st->wMinute) * 60 + st->wSecond) * 10000000ull +
               st->wMilliseconds * 10000ull;
  *ft = U64ToFileTime(v);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME *utc, LPFILETIME local) {
  if (!utc || !local) return FALSE;
  // Minutes east of UTC, 600,000,000 ticks each. A negative offset wraps in the cast and so
  // subtracts: -300 moves the reading back five hours.
  int64_t off = LocalUtcOffsetMinutes(UnixFromFileTime(*utc));
  *local = U64ToFileTime(FileTimeToU64(*utc) + static_cast<uint64_t>(off * 600000000));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME *local, LPFILETIME utc) {
  if (!local || !utc) return FALSE;
  // The offset at the local reading taken as UTC, corrected once for a change between.
  int64_t lsec = UnixFromFileTime(*local);
  int64_t off = LocalUtcOffsetMinutes(lsec);
  // Suppose the zone goes from UTC-5 to UTC-4 at 07:00 UTC. Local 03:30 read as UTC gives -300,
  // which points to 08:30 UTC; the offset there is -240, so the result is 07:30 UTC.
  int64_t off2 = LocalUtcOffsetMinutes(lsec - off * 60);
  *utc = U64ToFileTime(FileTimeToU64(*local) - static_cast<uint64_t>(off2 * 600000000));
  return TRUE;
}

// Both pointers must be valid; they are read unchecked.
LONG CompareFileTime(const FILETIME *a, const FILETIME *b) {
  uint64_t x = FileTimeToU64(*a), y = FileTimeToU64(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi) {
  if (!tzi) return TIME_ZONE_ID_INVALID;
  std::memset(tzi, 0, sizeof(*tzi));
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  tzset();
  // Bias is the standard offset; DaylightBias the extra during summer time.
  long stdOff = -timezone / 60;
  tzi->Bias = static_cast<LONG>(-stdOff);
  // Outside summer time the extra is not known from `lt`, so an hour is assumed; zones without
  // summer time reset it to 0 below.
  tzi->DaylightBias = lt.tm_isdst > 0 ? static_cast<LONG>(-(lt.tm_gmtoff / 60 - stdOff)) : -60;
  auto put = [](WCHAR *dst, const char *src) {
    std::u16string w = Utf8ToUtf16(src ? src : "");
    // At most 31 units, which leaves room for the terminator in the 32-unit names.
    size_t n = w.size() < 31 ? w.size() : 31;
    for (size_t i = 0; i < n; ++i) dst[i] = w[i];
    dst[n] = 0;
  };
  put(tzi->StandardName, tzname[0]);
  put(tzi->DaylightName, tzname[1]);
  if (!daylight) {
    tzi->DaylightBias = 0;
    return TIME_ZONE_ID_UNKNOWN;
  }
  return lt.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *tzi, const SYSTEMTIME *utc,
                                     LPSYSTEMTIME local) {
  FILETIME f, l;
  if (!SystemTimeToFileTime(utc, &f)) return FALSE;
  // Of a given `tzi` only Bias is used: 300 turns 12:00 UTC into 07:00. A result before 1601 wraps
  // to a huge count, which FileTimeToSystemTime refuses.
  if (tzi) {
    l = U64ToFileTime(FileTimeToU64(f) -
                      static_cast<uint64_t>(static_cast<int64_t>(tzi->Bias) * 600000000));
  } else {
    FileTimeToLocalFileTime(&f, &l);
  }
  return FileTimeToSystemTime(&l, local);
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *tzi, const SYSTEMTIME *local,
                                     LPSYSTEMTIME utc) {
  FILETIME f, u;
  if (!SystemTimeToFileTime(local, &f)) return FALSE;
  if (tzi) {
    u = U64ToFileTime(FileTimeToU64(f) +
                      static_cast<uint64_t>(static_cast<int64_t>(tzi->Bias) * 600000000));
  } else {
    LocalFileTimeToFileTime(&f, &u);
  }
  return FileTimeToSystemTime(&u, utc);
}

__time64_t _time64(__time64_t *out) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  __time64_t t = UnixFromFileTime(ft);
  if (out) *out = t;
  return t;
}

// The result is overwritten by the thread's next call; _gmtime64 has its own buffer.
struct tm *_localtime64(const __time64_t *t) {
  thread_local struct tm result;
  if (!t || *t < 0) return nullptr;
  time_t v = static_cast<time_t>(*t);
  return localtime_r(&v, &result);
}

struct tm *_gmtime64(const __time64_t *t) {
  thread_local struct tm result;
  if (!t || *t < 0) return nullptr;
  time_t v = static_cast<time_t>(*t);
  return gmtime_r(&v, &result);
}

int _localtime64_s(struct tm *out, const __time64_t *t) {
  if (!out || !t || *t < 0) {
    // Sets every int field to -1, so a caller that ignores EINVAL does not read stale values.
    if (out) std::memset(out, 0xFF, sizeof *out);
    return EINVAL;
  }
  time_t v = static_cast<time_t>(*t);
  return localtime_r(&v, out) ? 0 : EINVAL;
}

// mktime reads the fields as local time and normalises them in place. -1 reports failure but is
// also the value for one second before 1970.
__time64_t _mktime64(struct tm *t) { return t ? static_cast<__time64_t>(mktime(t)) : -1; }
