// Tick counts, performance counters, system and local time and their conversions.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/clock.h"

// Milliseconds through the replaceable clock; the 32-bit count wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER *freq);

void GetSystemTimeAsFileTime(LPFILETIME ft);
void GetSystemTime(LPSYSTEMTIME st);
void GetLocalTime(LPSYSTEMTIME st);

BOOL FileTimeToSystemTime(const FILETIME *ft, LPSYSTEMTIME st);
BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft);
BOOL FileTimeToLocalFileTime(const FILETIME *utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME *local, LPFILETIME utc);
LONG CompareFileTime(const FILETIME *a, const FILETIME *b);

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes, UTC = local + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION *;
inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;
// The current bias of the process's time zone (TZ); no transition dates.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi);
// Conversion with the process's time zone rules (tzi must be null).
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *tzi, const SYSTEMTIME *utc,
                                     LPSYSTEMTIME local);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *tzi, const SYSTEMTIME *local,
                                     LPSYSTEMTIME utc);

// The run time's 64-bit time, through the replaceable clock.
struct tm;
using __time64_t = int64_t;
__time64_t _time64(__time64_t *out);
// Thread-local results; null for times the C library cannot convert.
struct tm *_localtime64(const __time64_t *t);
struct tm *_gmtime64(const __time64_t *t);
int _localtime64_s(struct tm *out, const __time64_t *t);  // 0 or EINVAL
__time64_t _mktime64(struct tm *t);

namespace qv {
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;  // 1970 in 1601 units
inline uint64_t FileTimeToU64(const FILETIME &ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME U64ToFileTime(uint64_t v) {
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}
// FILETIME from seconds and nanoseconds since 1970 (UTC).
FILETIME FileTimeFromUnix(int64_t sec, int64_t nsec);
// Seconds since 1970 from a FILETIME, rounding down.
int64_t UnixFromFileTime(const FILETIME &ft);
// The local time zone's offset east of UTC in minutes at the given UTC time.
int LocalUtcOffsetMinutes(int64_t unixSeconds);

// The proleptic Gregorian calendar: days since 1970-01-01 of a date, and back.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int64_t &year, unsigned &month, unsigned &day);
bool IsLeapYear(int64_t year);
// Days in a month (1-12) of a year.
unsigned DaysInMonth(int64_t year, unsigned month);
// 0 Sunday to 6 Saturday.
unsigned DayOfWeekFromDays(int64_t days);
}  // namespace qv
