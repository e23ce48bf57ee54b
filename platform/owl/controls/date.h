// TDate: a calendar date (Gregorian, years 1 to 9999) kept as its Julian day number, with
// the framework's date texts.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/owl/defs.h"

namespace owl {

class TDate {
 public:
  using DayTy = unsigned;
  using MonthTy = unsigned;
  using YearTy = unsigned;
  using JulTy = unsigned long;

  // How AsString writes a date (14 January 1992 as the example):
  //   Normal "January 14, 1992", Terse "14-Jan-1992", Numbers "1/14/1992",
  //   EuropeanNumbers "14/1/1992", European "14 January 1992".
  enum HowToPrint { Normal, Terse, Numbers, EuropeanNumbers, European };

  // Today, in local time.
  TDate();
  // The day'th day (1-based) of the year.
  TDate(DayTy day, YearTy year);
  // A date that does not exist (31 February, month 13) is invalid: IsValid is false and
  // Julian answers 0.
  TDate(DayTy day, MonthTy month, YearTy year);
  explicit TDate(JulTy julian) : m_julian(julian) {}
  explicit TDate(const SYSTEMTIME &st);

  bool IsValid() const { return m_julian != 0; }
  JulTy Julian() const { return m_julian; }
  DayTy Day() const;  // day of the year, from 1
  DayTy DayOfMonth() const;
  MonthTy Month() const;
  YearTy Year() const;
  DayTy WeekDay() const;  // 1 Monday ... 7 Sunday
  bool Leap() const { return IsLeapYear(Year()); }
  TDate FirstDayOfMonth() const { return TDate(1, Month(), Year()); }
  // Empty for an invalid date.
  tstring AsString() const;

  static bool IsLeapYear(YearTy year);
  static bool DayWithinMonth(MonthTy month, DayTy day, YearTy year);
  static DayTy DaysInYear(YearTy year) { return IsLeapYear(year) ? 366 : 365; }
  // "January" ... "December", "Monday" ... "Sunday"; empty out of range.
  static tstring MonthName(MonthTy month);
  static tstring DayName(DayTy weekDay);
  // The print option for every date; answers the previous one.
  static HowToPrint SetPrintOption(HowToPrint how);

  friend bool operator==(const TDate &a, const TDate &b) { return a.m_julian == b.m_julian; }
  friend auto operator<=>(const TDate &a, const TDate &b) { return a.m_julian <=> b.m_julian; }
  TDate &operator+=(long days) {
    m_julian = static_cast<JulTy>(static_cast<long>(m_julian) + days);
    return *this;
  }
  TDate &operator-=(long days) { return *this += -days; }
  TDate &operator++() { return *this += 1; }
  TDate &operator--() { return *this -= 1; }
  friend TDate operator+(TDate d, long days) { return d += days; }
  friend TDate operator-(TDate d, long days) { return d -= days; }
  friend long operator-(const TDate &a, const TDate &b) {
    return static_cast<long>(a.m_julian) - static_cast<long>(b.m_julian);
  }

 private:
  struct Parts {
    YearTy year = 0;
    MonthTy month = 0;
    DayTy day = 0;
  };
  Parts Split() const;  // zeros for an invalid date
  JulTy m_julian = 0;
};

}  // namespace owl
