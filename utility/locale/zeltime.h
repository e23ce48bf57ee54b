// Absolute times on the local wall clock with their UTC offset, the calendar, and the
// texts made from them: dates in the user's formats, times of day with decimal seconds,
// and compact ISO 8601.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/base/hresult.h"
#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

// Seconds since 1970-01-01 00:00:00 of the local wall clock, and the UTC offset in seconds
// (UTC minus local: a zone ten hours ahead of UTC has -36000), or a NaN when absent.
struct TimeDate {
  double seconds = 0;
  double utcOffset = NoOffset();

  // The quiet NaN that marks an absent offset.
  static double NoOffset() {
    const uint64_t bits = 0x7FF8700000000000ull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  bool HasOffset() const { return std::isfinite(utcOffset); }
};

namespace ZEL {

inline constexpr long kJulianDay1970 = 2440588;

bool IsValidDate(unsigned month, unsigned day, unsigned year);
// The Julian day number of a Gregorian date; 0 for an invalid date.
long JulianDay(unsigned month, unsigned day, unsigned year);
// The Gregorian date of a Julian day number (proleptic calendar), for day numbers above 0.
void DateFromJulianDay(long julianDay, unsigned *month, unsigned *day, unsigned *year);

// Reads the local time (seconds field of a TimeDate) between two counter readings and
// returns their mean: the performance counter, or GetTickCount when it is missing or runs
// at 1000 Hz.
LONGLONG GetLocalTimeAndCounter(double *seconds);
// The same with the UTC offset in whole minutes, read until two tries agree (at most 4).
LONGLONG GetLocalTimeAndZone(TimeDate *time);

// 0.51 * 10^-N for N >= 0, else 0: seconds shown with N decimals whose fraction plus this
// reaches 1 roll over to the next whole second.
double RoundingHalfUnit(int decimals);
// The seconds within the minute of t as shown with N decimals; when they roll over, t
// grows by 0.75 so that minutes and hours computed from it afterwards carry.
double RoundedSeconds(double &t, int decimals);

// The date in the user's short or long format; empty for a year of 1970 or earlier (no
// date). withOffset adds the UTC offset (when there is one), turning the time into UTC.
void FormatDate(const TimeDate &time, String &text, bool withOffset, bool longForm, int decimals);
// The date by the stream locale's date representation; nothing for 1970 or earlier.
void WriteDate(const TimeDate &time, WOStream &out, bool withOffset, int decimals);

// Modes of FormatTimeOfDay.
inline constexpr int kTimeOfDay12Hour = 1;     // always the 12-hour clock
inline constexpr int kTimeOfDayUnwrapped = 4;  // hours without the 24-hour wrap
inline constexpr int kTimeOfDayUser = 8;       // the user's 12/24-hour choice

// "-1:02:05.25", "1:05:09.50 PM": hours, the user's time separator, two-digit minutes and
// seconds with N decimals; 24-hour unless the mode says otherwise.
void FormatTimeOfDay(const TimeDate &time, String &text, int decimals, bool withOffset, int mode);
// The date, a blank and the time of day in the user's clock.
void FormatDateTime(const TimeDate &time, String &text, bool withOffset, int decimals,
                    bool longForm);

// "20240102T030405.5+10": seconds with at most six decimals, trailing zeros dropped; "Z"
// with utc (the offset added), else the zone when the time has one.
void FormatISO8601(const TimeDate &time, String &text, bool utc);
// Reads FormatISO8601's form. S_OK with a zone ("+", "-" or "Z"), S_FALSE without one,
// E_INVALIDARG for text that is not of that form or names an impossible date.
HRESULT ParseISO8601(TimeDate *time, const WCHAR *text);

// The timestamps of item monikers: FormatISO8601's text and its reader. The shortest
// timestamp written, whole seconds without a zone, has 15 characters and reads back;
// shorter texts and null give E_INVALIDARG.
void FormatTimestamp(const TimeDate &time, bool utc, String &text);
HRESULT ParseTimestamp(const WCHAR *text, TimeDate *time);

}  // namespace ZEL
