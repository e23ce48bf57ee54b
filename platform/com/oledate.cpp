// OLE dates: SYSTEMTIME conversions and the US-English date texts.
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "platform/com/oledate.h"
#include "platform/kernel/systime.h"

namespace {

// Converts OLE dates (doubles holding a day number, with the time of day as the fraction) to and
// from SYSTEMTIME and US-English text. On the way out, Split breaks the double into a day and
// seconds, from which calendar fields or text are made. On the way in, the fields are checked
// first and Compose joins them into a double again. ParseOleDate works on the token list from
// Tokenize: it takes out the time and the month name, then reads the remaining numbers by their
// count, size and digits.
constexpr double kMinDate = -657434.0;  // 0100-01-01
constexpr double kMaxDate = 2958466.0;  // 10000-01-01, exclusive

using qv::CivilFromDays;
using qv::DaysFromCivil;
using qv::DaysInMonth;

// Day 0 of an OLE date in the numbering of DaysFromCivil: added before CivilFromDays, subtracted
// after DaysFromCivil.
const int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

// The pivot is 30: 29 gives 2029 and 30 gives 1930.
int TwoDigitYear(int y) { return y < 30 ? 2000 + y : 1900 + y; }

// Days and seconds of a valid date, rounded to the nearest second.
bool Split(double v, int64_t &day, int64_t &secs) {
  // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
  if (!(v >= kMinDate && v < kMaxDate)) return false;
  double whole = std::trunc(v);
  // The fraction counts forward from midnight even when the day is negative: -1.25 is day -1 at
  // 06:00, not 18:00 of the day before.
  double frac = std::fabs(v - whole);
  day = static_cast<int64_t>(whole);
  secs = std::llround(frac * 86400.0);
  // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes day 2 at 0 seconds.
  if (secs >= 86400) {
    secs -= 86400;
    ++day;
  }
  return true;
}

// The inverse of Split: the time is moved away from zero, so day -1 with 21600 seconds gives
// -1.25.
double Compose(int64_t days, int64_t secs) {
  double frac = static_cast<double>(secs) / 86400.0;
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

// ---- Date texts

struct Token {
  enum Kind { Number, Word, Sep } kind = Number;
  int value = 0;        // a number's value
  // Kept beside the value because leading zeros matter: "26" is a two-digit year, "0026" is not.
  int digits = 0;       // a number's digit count
  std::u16string word;  // a word, lower case
  char16_t sep = 0;     // a separator
};

const char16_t *const kMonths[12] = {u"january",   u"february", u"march",    u"april",
                                     u"may",       u"june",     u"july",     u"august",
                                     u"september", u"october",  u"november", u"december"};
const char16_t *const kDays[7] = {u"sunday",   u"monday", u"tuesday", u"wednesday",
                                  u"thursday", u"friday", u"saturday"};

// Gives 1 to 12, or 0 when the word is no month. Expects lower case, as Tokenize delivers it, and
// takes the full name, its first three letters or "sept".
int MonthOfWord(const std::u16string &w) {
  for (int i = 0; i < 12; ++i) {
    std::u16string_view full(kMonths[i]);
    if (w == full || (w.size() == 3 && full.substr(0, 3) == w) || (w == u"sept" && i == 8))
      return i + 1;
  }
  return 0;
}

bool IsDayName(const std::u16string &w) {
  for (const char16_t *d : kDays) {
    std::u16string_view full(d);
    if (w == full || (w.size() == 3 && full.substr(0, 3) == w)) return true;
  }
  return false;
}

bool Tokenize(const OLECHAR *s, std::vector<Token> &out) {
  for (const OLECHAR *p = s; *p;) {
    char16_t c = *p;
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++p;
      continue;
    }
    if (c >= u'0' && c <= u'9') {
      Token t;
      t.kind = Token::Number;
      while (*p >= u'0' && *p <= u'9') {
        // Stops adding after nine digits so that the int cannot overflow; the digits are still
        // counted, and a longer number is rejected below.
        if (t.digits < 9) t.value = t.value * 10 + (*p - u'0');
        ++t.digits;
        ++p;
      }
      if (t.digits > 9) return false;
      out.push_back(t);
      continue;
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      Token t;
      t.kind = Token::Word;
      while ((*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z'))
        t.word += qv::ToLowerAscii(*p++);
      // "a.m." and "p.m."
      out.push_back(t);
      continue;
    }
    if (c == u'/' || c == u'-' || c == u',' || c == u':' || c == u'.') {
      Token t;
      t.kind = Token::Sep;
      t.sep = c;
      out.push_back(t);
      ++p;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return FALSE;
  int64_t day, secs;
  if (!Split(vtime, day, secs)) return FALSE;
  int64_t y;
  unsigned m, d;
  CivilFromDays(day + kOleEpoch, y, m, d);
  // The range test in Split comes before its rounding, so 2958465.999999 passes there and is
  // carried into year 10000 here.
  if (y < 100 || y > 9999) return FALSE;
  lpSystemTime->wYear = static_cast<WORD>(y);
  lpSystemTime->wMonth = static_cast<WORD>(m);
  lpSystemTime->wDay = static_cast<WORD>(d);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(qv::DayOfWeekFromDays(day + kOleEpoch));
  lpSystemTime->wHour = static_cast<WORD>(secs / 3600);
  lpSystemTime->wMinute = static_cast<WORD>(secs / 60 % 60);
  lpSystemTime->wSecond = static_cast<WORD>(secs % 60);
  lpSystemTime->wMilliseconds = 0;
  return TRUE;
}

INT SystemTimeToVariantTime(LPSYSTEMTIME st, DOUBLE *pvtime) {
  if (!st || !pvtime) return FALSE;
  int y = st->wYear;
  if (y < 100) y = TwoDigitYear(y);
  // The month must be checked before DaysInMonth is asked about it. wDayOfWeek and wMilliseconds
  // are not read.
  if (y > 9999 || st->wMonth < 1 || st->wMonth > 12) return FALSE;
  if (st->wDay < 1 || st->wDay > DaysInMonth(y, st->wMonth)) return FALSE;
  if (st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59) return FALSE;
  int64_t days = DaysFromCivil(y, st->wMonth, st->wDay) - kOleEpoch;
  *pvtime = Compose(days, st->wHour * 3600 + st->wMinute * 60 + st->wSecond);
  return TRUE;
}

namespace qv {

bool OleDateValid(double d) { return d >= kMinDate && d < kMaxDate; }

std::u16string FormatOleDate(double date, ULONG flags, bool &ok) {
  // Set before the first return, since a caller may pass an uninitialized variable, as
  // VarBstrFromDate does.
  ok = false;
  int64_t day, secs;
  if (!Split(date, day, secs)) return {};
  int64_t y;
  unsigned m, d;
  CivilFromDays(day + kOleEpoch, y, m, d);
  // Day 0 stands for "no date", so its date is shown only when VAR_DATEVALUEONLY asks for it.
  bool showDate = !(flags & VAR_TIMEVALUEONLY) && (day != 0 || (flags & VAR_DATEVALUEONLY));
  // Midnight is left out beside a date but shown when there is none: 36526.0 gives "1/1/2000", 0.0
  // gives "12:00:00 AM".
  bool showTime = !(flags & VAR_DATEVALUEONLY) && (secs != 0 || !showDate);
  std::string out;
  if (showDate) out = std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
  if (showTime) {
    int h = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60),
        s = static_cast<int>(secs % 60);
    // Hours 0 and 12 both show as 12; 13 shows as 1.
    int h12 = h % 12 == 0 ? 12 : h % 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, mi, s, h < 12 ? "AM" : "PM");
    if (!out.empty()) out += ' ';
    out += buf;
  }
  ok = true;
  return qv::Widen(out);
}

HRESULT ParseOleDate(const OLECHAR *text, double &result) {
  std::vector<Token> toks;
  if (!text || !Tokenize(text, toks) || toks.empty()) return DISP_E_TYPEMISMATCH;
  // Time: a number followed by ':'.
  int hour = -1, minute = 0, second = 0;
  int ampm = 0;  // 1 AM, 2 PM
  std::vector<Token> dateNums;
  int month = 0;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token &t = toks[i];
    if (t.kind == Token::Number && i + 1 < toks.size() && toks[i + 1].kind == Token::Sep &&
        toks[i + 1].sep == u':') {
      // hour stays -1 until a time is found, so a second time in the text is an error.
      if (hour >= 0) return DISP_E_TYPEMISMATCH;
      hour = t.value;
      if (i + 2 >= toks.size() || toks[i + 2].kind != Token::Number) return DISP_E_TYPEMISMATCH;
      minute = toks[i + 2].value;
      // Leaves i on the minutes; the loop's own step then moves past them. For "3:04:05" i goes
      // from 0 to 2 to 4.
      i += 2;
      if (i + 2 < toks.size() && toks[i + 1].kind == Token::Sep && toks[i + 1].sep == u':' &&
          toks[i + 2].kind == Token::Number) {
        second = toks[i + 2].value;
        i += 2;
      }
      continue;
    }
    if (t.kind == Token::Number) {
      dateNums.push_back(t);
      continue;
    }
    if (t.kind == Token::Word) {
      if (t.word == u"am" || t.word == u"a") {
        ampm = 1;
      } else if (t.word == u"pm" || t.word == u"p") {
        ampm = 2;
      } else if (int mo = MonthOfWord(t.word)) {
        if (month) return DISP_E_TYPEMISMATCH;
        month = mo;
      } else if (!IsDayName(t.word)) {
        return DISP_E_TYPEMISMATCH;
      }
      continue;
    }
    // Separators between date parts; ':' only within a time.
    if (t.sep == u':') return DISP_E_TYPEMISMATCH;
  }
  // A number followed by AM/PM alone is an hour ("3 PM").
  if (hour < 0 && ampm && !dateNums.empty() && !month && dateNums.size() == 1) {
    hour = dateNums.back().value;
    dateNums.clear();
  }
  if (ampm) {
    // Also catches AM or PM without any hour, as hour is then -1. After it 12 AM becomes 0, 12 PM
    // stays 12 and 3 PM becomes 15.
    if (hour < 1 || hour > 12) return DISP_E_TYPEMISMATCH;
    if (ampm == 1 && hour == 12) hour = 0;
    if (ampm == 2 && hour != 12) hour += 12;
  }
  if (hour < 0) hour = 0;
  if (hour > 23 || minute > 59 || second > 59) return DISP_E_TYPEMISMATCH;

  int year = 0, day = 0;
  bool haveDate = true;
  // Only one or two written digits are expanded to a century; "026" stays 26 and fails the year
  // check below.
  auto yearOf = [](const Token &t) { return t.digits <= 2 ? TwoDigitYear(t.value) : t.value; };
  if (month) {
    if (dateNums.size() == 2) {
      // "December 19, 2026" or "19 December 2026" or "2026 December 19"
      if (dateNums[0].digits >= 3 || dateNums[0].value > 31) {
        year = yearOf(dateNums[0]);
        day = dateNums[1].value;
      } else {
        day = dateNums[0].value;
        year = yearOf(dateNums[1]);
      }
    } else if (dateNums.size() == 1) {
      const Token &t = dateNums[0];
      // "December 2026" means the first of that month; "December 19" means that day in the current
      // year.
      if (t.digits >= 3 || t.value > 31) {
        year = yearOf(t);
        day = 1;
      } else {
        day = t.value;
        // The year comes from the local clock, so the same text gives another date next year.
        time_t now = std::time(nullptr);
        tm parts{};
        localtime_r(&now, &parts);
        year = parts.tm_year + 1900;
      }
    } else {
      return DISP_E_TYPEMISMATCH;
    }
  } else if (dateNums.size() == 3) {
    if (dateNums[0].digits >= 3) {  // yyyy-mm-dd
      year = dateNums[0].value;
      month = dateNums[1].value;
      day = dateNums[2].value;
    } else {  // m/d/y
      month = dateNums[0].value;
      day = dateNums[1].value;
      year = yearOf(dateNums[2]);
    }
  } else if (dateNums.size() == 2) {
    // "3/45" is March 1, 1945, but "3/31" is March 31 of the current year.
    if (dateNums[1].digits >= 3 || dateNums[1].value > 31) {  // m/yyyy
      month = dateNums[0].value;
      day = 1;
      year = yearOf(dateNums[1]);
    } else {  // m/d of the current year
      month = dateNums[0].value;
      day = dateNums[1].value;
      time_t now = std::time(nullptr);
      tm parts{};
      localtime_r(&now, &parts);
      year = parts.tm_year + 1900;
    }
  } else if (dateNums.empty()) {
    haveDate = false;
  } else {
    // A lone number with neither a month name nor AM or PM is ambiguous and is refused.
    return DISP_E_TYPEMISMATCH;
  }
  int64_t days = 0;
  if (haveDate) {
    // The order matters: the month is known to be 1 to 12 before it is cast and passed to
    // DaysInMonth.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > static_cast<int>(DaysInMonth(year, static_cast<unsigned>(month))))
      return DISP_E_TYPEMISMATCH;
    days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch;
  }
  // Without a date days is 0, so "3:30 PM" gives 55800 / 86400, about 0.6458. result is written
  // only on success.
  result = Compose(days, hour * 3600 + minute * 60 + second);
  return S_OK;
}

}  // namespace qv

HRESULT VarBstrFromDate(DATE dateIn, LCID, ULONG dwFlags, BSTR *pbstrOut) {
  // The output is cleared next, so later failures leave it null. On success the caller owns the
  // BSTR and frees it with SysFreeString.
  if (!pbstrOut) return E_INVALIDARG;
  *pbstrOut = nullptr;
  bool ok;
  std::u16string s = qv::FormatOleDate(dateIn, dwFlags, ok);
  if (!ok) return E_INVALIDARG;
  *pbstrOut = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}

HRESULT VarDateFromStr(const OLECHAR *strIn, LCID, ULONG, DATE *pdateOut) {
  if (!strIn || !pdateOut) return E_INVALIDARG;
  double d;
  HRESULT hr = qv::ParseOleDate(strIn, d);
  // On failure the caller's date keeps its old value.
  if (SUCCEEDED(hr)) *pdateOut = d;
  return hr;
}
