#include "utility/locale/zeltime.h"

#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>

#include "platform/base/wcrt.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/localeinfo.h"
#include "platform/kernel/systime.h"
#include "utility/locale/localesetup.h"
#include "utility/text/stringstream.h"

namespace ZEL {

namespace {

constexpr double kSecondsPerDay = 86400;

// The seconds of a SYSTEMTIME as the first field of a TimeDate.
double SecondsOf(const SYSTEMTIME &st) {
  double s = st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond + st.wMilliseconds / 1000.0;
  if (st.wYear >= 100)
    s += (JulianDay(st.wMonth, st.wDay, st.wYear) - kJulianDay1970) * kSecondsPerDay;
  return s;
}

LONGLONG ReadCounter(bool ticks) {
  if (ticks) return GetTickCount();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

double WithOffset(const TimeDate &time, bool add) {
  return add && time.HasOffset() ? time.seconds + time.utcOffset : time.seconds;
}

// The calendar date of a seconds value counted from 1970 (days truncated); false for a
// value beyond any calendar the date formats know.
bool DateOf(double t, SYSTEMTIME &st) {
  if (!std::isfinite(t) || std::fabs(t) > 1e12) return false;
  long jd = static_cast<long>(std::trunc(t / kSecondsPerDay)) + kJulianDay1970;
  unsigned m = 1, d = 1, y = 1970;
  DateFromJulianDay(jd, &m, &d, &y);
  st = SYSTEMTIME{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  return true;
}

// Largest number of decimals whose seconds text fits the 32-character buffer.
constexpr int kMaxDecimals = 28;

}  // namespace

bool IsValidDate(unsigned month, unsigned day, unsigned year) {
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= qv::DaysInMonth(year, month);
}

long JulianDay(unsigned month, unsigned day, unsigned year) {
  if (!IsValidDate(month, day, year)) return 0;
  long y = static_cast<long>(month < 3 ? year - 1 : year);
  long m = static_cast<long>(month);
  return (y / 100) * 146097 / 4 + static_cast<long>(day) + ((y % 100) * 1461) / 4 +
         ((m < 3 ? m * 153 + 1836 : m * 153) - 457) / 5 + 1721119;
}

void DateFromJulianDay(long julianDay, unsigned *month, unsigned *day, unsigned *year) {
  long long l = julianDay + 68569;
  long long n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  long long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  long long j = 80 * l / 2447;
  long long d = l - 2447 * j / 80;
  l = j / 11;
  long long m = j + 2 - 12 * l;
  long long y = 100 * (n - 49) + i + l;
  *month = static_cast<unsigned>(m);
  *day = static_cast<unsigned>(d);
  *year = static_cast<unsigned>(y);
}

LONGLONG GetLocalTimeAndCounter(double *seconds) {
  LARGE_INTEGER f;
  bool ticks = !QueryPerformanceFrequency(&f) || f.QuadPart == 1000;
  LONGLONG before = ReadCounter(ticks);
  SYSTEMTIME st;
  GetLocalTime(&st);
  LONGLONG after = ReadCounter(ticks);
  *seconds = SecondsOf(st);
  return (before + after) / 2;
}

LONGLONG GetLocalTimeAndZone(TimeDate *time) {
  LONGLONG counter = 0;
  double local = 0;
  long long minutes = 0, previous = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    counter = GetLocalTimeAndCounter(&local);
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    minutes = static_cast<long long>(std::floor((SecondsOf(utc) - local) / 60 + 0.5));
    if (attempt > 0 && minutes == previous) break;
    previous = minutes;
  }
  time->seconds = local;
  time->utcOffset = static_cast<double>(minutes * 60);
  return counter;
}

double RoundingHalfUnit(int decimals) {
  return decimals >= 0 ? 0.51 * std::pow(10.0, -decimals) : 0;
}

double RoundedSeconds(double &t, int decimals) {
  double s = std::fmod(t, 60.0);
  if (s - std::floor(s) + RoundingHalfUnit(decimals) >= 1) {
    t += 0.75;
    s = std::floor(s + 0.75);
    if (s >= 60) s = 0;
  }
  return s;
}

void FormatDate(const TimeDate &time, String &text, bool withOffset, bool longForm, int decimals) {
  double t = WithOffset(time, withOffset) + RoundingHalfUnit(decimals);
  SYSTEMTIME st;
  if (!DateOf(t, st) || st.wYear <= 1970 || t < 0) {
    text = String();
    return;
  }
  WCHAR buf[256];
  if (GetDateFormatW(LOCALE_USER_DEFAULT, longForm ? DATE_LONGDATE : DATE_SHORTDATE, &st, nullptr,
                     buf, 256) <= 0) {
    GetLastError();
    buf[0] = 0;
  }
  text = buf;
}

void WriteDate(const TimeDate &time, WOStream &out, bool withOffset, int decimals) {
  double t = WithOffset(time, withOffset) + RoundingHalfUnit(decimals);
  SYSTEMTIME st;
  if (!DateOf(t, st) || st.wYear <= 1970 || t < 0) return;
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  try {
    const time_put &facet = UseTimePut(out.getloc());
    std::ostreambuf_iterator<char16_t> it(out);
    it = facet.put(it, out, out.fill(), &tm, 'x');
    if (it.failed()) out.setstate(std::ios_base::failbit);
  } catch (...) {
    // The stream keeps its state; a failing facet writes nothing more.
  }
}

void FormatTimeOfDay(const TimeDate &time, String &text, int decimals, bool withOffset, int mode) {
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  if (!std::isfinite(time.seconds) || std::fabs(time.seconds) > 1e15) {
    text = String();
    return;
  }
  bool negative = time.seconds < 0;
  double a = std::fabs(time.seconds);
  double t = withOffset && time.HasOffset() ? a + time.utcOffset : a;
  // An offset that takes the time before midnight gives the time of the day before.
  if (t < 0) t += 86400 * std::ceil(-t / 86400);
  double before = t;
  double s = RoundedSeconds(t, decimals);
  double carry = t - before;
  long long minutes = static_cast<long long>(std::trunc(std::fmod(t / 60, 60.0)));
  long long hours = static_cast<long long>(std::trunc(std::fmod(t / 3600, 24.0)));
  // Unwrapped hours come from the magnitude without the offset, but with the carry of the
  // rounded seconds, so that 3599.996 s shows one hour.
  long long shown =
      mode == kTimeOfDayUnwrapped ? static_cast<long long>(std::floor((a + carry) / 3600)) : hours;
  const LocaleInfo *info = GetLocaleInfo();
  bool twelve = mode == kTimeOfDay12Hour || (mode == kTimeOfDayUser && !info->is24Hour);
  bool pm = false;
  if (twelve) {
    pm = hours >= 12;
    shown = hours % 12 == 0 ? 12 : hours % 12;
  }
  char secs[32];
  std::snprintf(secs, sizeof secs, "%0*.*lf", decimals > 0 ? decimals + 3 : 2, decimals, s);
  char head[48];
  std::snprintf(head, sizeof head, "%s%lld", negative ? "-" : "", shown);
  char mins[8];
  std::snprintf(mins, sizeof mins, "%02lld", minutes);
  String out = String::FromUtf8(head);
  out += info->timeSep;
  out += String::FromUtf8(mins);
  out += info->timeSep;
  out += String::FromMultiByte(ApplyRuntimeDecimalPoint(secs).c_str(), CP_ACP);
  if (twelve) {
    out += u" ";
    out += pm ? info->pmDesignator : info->amDesignator;
  }
  text = out;
}

void FormatDateTime(const TimeDate &time, String &text, bool withOffset, int decimals,
                    bool longForm) {
  String date, clock;
  FormatDate(time, date, withOffset, longForm, decimals);
  FormatTimeOfDay(time, clock, decimals, withOffset, kTimeOfDayUser);
  date += u" ";
  date += clock;
  text = date;
}

void FormatISO8601(const TimeDate &time, String &text, bool utc) {
  double t = WithOffset(time, utc);
  if (!std::isfinite(t) || std::fabs(t) > 1e12) {
    text = String();
    return;
  }
  double s = RoundedSeconds(t, 6);
  double day = std::floor(t / kSecondsPerDay);
  double ofDay = t - day * kSecondsPerDay;
  int minutes = static_cast<int>(std::fmod(ofDay / 60, 60.0));
  int hours = static_cast<int>(std::fmod(ofDay / 3600, 24.0));
  if (s < 0) s = 0;

  std::u16string out;
  unsigned m = 1, d = 1, y = 1970;
  DateFromJulianDay(static_cast<long>(day) + kJulianDay1970, &m, &d, &y);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  WCHAR date[64];
  if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, u"yyyyMMdd", date, 64) > 0) out = date;
  char buf[64];
  std::snprintf(buf, sizeof buf, "T%02d%02d%s", hours, minutes, s < 9.9999999999 ? "0" : "");
  out += qv::Widen(buf);
  Automation::ClassicOStringStream fixed;
  fixed.setf(std::ios_base::fixed, std::ios_base::floatfield);
  fixed.precision(6);
  fixed << s;
  out += fixed.str().ToStdWString();
  size_t last = out.find_last_not_of(u'0');
  out.resize(last == std::u16string::npos ? 0 : last + 1);
  if (!out.empty() && out.back() == u'.') out.pop_back();

  if (utc && time.HasOffset()) {
    out += u"Z";
  } else if (!utc && time.HasOffset()) {
    double off = std::fabs(time.utcOffset);
    long long total = static_cast<long long>(off / 60);
    std::snprintf(buf, sizeof buf, "%c%02lld", time.utcOffset < 0 ? '+' : '-', total / 60);
    out += qv::Widen(buf);
    if (total % 60 != 0) {
      std::snprintf(buf, sizeof buf, "%02lld", total % 60);
      out += qv::Widen(buf);
    }
  }
  text = String::FromStdWString(out);
}

HRESULT ParseISO8601(TimeDate *time, const WCHAR *text) {
  time->seconds = 0;
  if (!text) return E_INVALIDARG;
  std::u16string s(text);
  if (s.size() < 15) return E_INVALIDARG;
  size_t i = 0;
  auto digits = [&](int most, int &value) {
    int n = 0;
    value = 0;
    while (i < s.size() && n < most && s[i] >= u'0' && s[i] <= u'9') {
      value = value * 10 + (s[i++] - u'0');
      ++n;
    }
    return n;
  };
  int year, month, day, hour, minute;
  if (digits(4, year) != 4 || digits(2, month) != 2 || digits(2, day) != 2) return E_INVALIDARG;
  if (i >= s.size() || s[i] != u'T') return E_INVALIDARG;
  ++i;
  if (digits(2, hour) != 2 || digits(2, minute) != 2) return E_INVALIDARG;
  // The seconds as a number in the classic form; a sign would belong to the zone.
  size_t start = i;
  while (i < s.size() && ((s[i] >= u'0' && s[i] <= u'9') || s[i] == u'.')) ++i;
  std::u16string secText = s.substr(start, i - start);
  char16_t *end = nullptr;
  double seconds = secText.empty() ? 0 : wcstod(secText.c_str(), &end);
  if (secText.empty() || !end || *end != 0) return E_INVALIDARG;
  char16_t zone = i < s.size() ? s[i++] : u'U';
  int offHours = 0, offMinutes = 0;
  digits(2, offHours);
  digits(2, offMinutes);

  long jd = 0;
  if (year >= 100) {
    jd = JulianDay(static_cast<unsigned>(month), static_cast<unsigned>(day),
                   static_cast<unsigned>(year));
    if (jd == 0) return E_INVALIDARG;
  } else if (!IsValidDate(static_cast<unsigned>(month), static_cast<unsigned>(day),
                          static_cast<unsigned>(year))) {
    return E_INVALIDARG;
  }
  double offset = offHours * 3600.0 + offMinutes * 60.0;
  if (zone == u'+')
    time->utcOffset = -offset;
  else if (zone == u'-')
    time->utcOffset = offset;
  else
    time->utcOffset = TimeDate::NoOffset();
  double daySeconds = year >= 100 ? (jd - kJulianDay1970) * kSecondsPerDay : 0;
  time->seconds = minute * 60.0 + seconds + hour * 3600.0 + daySeconds;
  return zone == u'+' || zone == u'-' || zone == u'Z' ? S_OK : S_FALSE;
}

void FormatTimestamp(const TimeDate &time, bool utc, String &text) {
  FormatISO8601(time, text, utc);
}

HRESULT ParseTimestamp(const WCHAR *text, TimeDate *time) { return ParseISO8601(time, text); }

}  // namespace ZEL
