/*
 * Converts between calendar dates and Julian day numbers, and writes dates as text. Constructors
 * check the date and store one day number, leaving 0 for a date that does not exist; the accessors
 * work day, month and year out again through Split on each call. The print option is shared by the
 * whole process and read when AsString runs.
 */
#include "platform/owl/controls/date.h"

#include <atomic>
#include <string>

#include "platform/kernel/systime.h"

namespace owl {

namespace {

std::atomic<TDate::HowToPrint> g_print{TDate::Normal};

constexpr const char16_t *kMonths[12] = {u"January",   u"February", u"March",    u"April",
                                         u"May",       u"June",     u"July",     u"August",
                                         u"September", u"October",  u"November", u"December"};
constexpr const char16_t *kDays[7] = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                      u"Friday", u"Saturday", u"Sunday"};
constexpr unsigned kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The Julian day number of a Gregorian date (valid input).
TDate::JulTy ToJulian(long y, long m, long d) {
  // The year is counted from March, so the leap day falls at its end: a is 1 for January and
  // February, which become months 10 and 11 of the year before. 14 January 1992 gives yy 6791 and
  // mm 10, and the result 2448636.
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return static_cast<TDate::JulTy>(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 +
                                   yy / 400 - 32045);
}

tstring Number(unsigned n) {
  std::string s = std::to_string(n);
  return tstring(s.begin(), s.end());
}

}  // namespace

bool TDate::IsLeapYear(YearTy y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool TDate::DayWithinMonth(MonthTy m, DayTy d, YearTy y) {
  // The month must be checked before it indexes the table.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  unsigned last = kMonthDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
  return d <= last;
}

TDate::TDate() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  *this = TDate(st);
}

TDate::TDate(const SYSTEMTIME &st) : TDate(st.wDay, st.wMonth, st.wYear) {}

TDate::TDate(DayTy d, MonthTy m, YearTy y) {
  if (DayWithinMonth(m, d, y)) m_julian = ToJulian(y, m, d);
}

TDate::TDate(DayTy day, YearTy y) {
  // Day 366 is accepted in leap years only, where it gives 31 December.
  if (y >= 1 && y <= 9999 && day >= 1 && day <= DaysInYear(y))
    m_julian = ToJulian(y, 1, 1) + day - 1;
}

TDate::Parts TDate::Split() const {
  if (!IsValid()) return {};
  // Reverses ToJulian by peeling off centuries (b), years (dd) and March-based months (mm). For
  // 2448636, b is 67, dd 91, e 319 and mm 10, which gives day 14, month 1, year 1992.
  long a = static_cast<long>(m_julian) + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long dd = (4 * c + 3) / 1461;
  long e = c - 1461 * dd / 4;
  long mm = (5 * e + 2) / 153;
  Parts p;
  p.day = static_cast<DayTy>(e - (153 * mm + 2) / 5 + 1);
  p.month = static_cast<MonthTy>(mm + 3 - 12 * (mm / 10));
  p.year = static_cast<YearTy>(100 * b + dd - 4800 + mm / 10);
  return p;
}

TDate::DayTy TDate::Day() const {
  if (!IsValid()) return 0;
  return static_cast<DayTy>(m_julian - ToJulian(Year(), 1, 1) + 1);
}

TDate::DayTy TDate::DayOfMonth() const { return Split().day; }
TDate::MonthTy TDate::Month() const { return Split().month; }
TDate::YearTy TDate::Year() const { return Split().year; }

TDate::DayTy TDate::WeekDay() const {
  if (!IsValid()) return 0;
  // Day numbers divisible by 7 are Mondays; 2448636 leaves 1, so it is 2, Tuesday.
  return static_cast<DayTy>(m_julian % 7 + 1);
}

tstring TDate::MonthName(MonthTy m) { return m >= 1 && m <= 12 ? kMonths[m - 1] : u""; }
tstring TDate::DayName(DayTy d) { return d >= 1 && d <= 7 ? kDays[d - 1] : u""; }

// Swaps in one atomic step; pass the result back to restore the earlier format.
TDate::HowToPrint TDate::SetPrintOption(HowToPrint how) { return g_print.exchange(how); }

tstring TDate::AsString() const {
  if (!IsValid()) return {};
  // The names bind by position, so they must follow the member order of Parts.
  auto [y, m, d] = Split();
  switch (g_print.load()) {
    case Terse:
      return Number(d) + u"-" + MonthName(m).substr(0, 3) + u"-" + Number(y);
    case Numbers:
      return Number(m) + u"/" + Number(d) + u"/" + Number(y);
    case EuropeanNumbers:
      return Number(d) + u"/" + Number(m) + u"/" + Number(y);
    case European:
      return Number(d) + u" " + MonthName(m) + u" " + Number(y);
    case Normal:
    default:
      return MonthName(m) + u" " + Number(d) + u", " + Number(y);
  }
}

}  // namespace owl
