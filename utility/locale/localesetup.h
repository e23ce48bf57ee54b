// The user's regional settings, read once per process, and the stream locale built from
// them: the user's numeric punctuation without digit grouping, so that numbers are never
// written with thousands separators, and the time-parsing and time-formatting facets.
// Locale names are those of the regional settings: "" for the user's default, "English",
// or a name such as "de-DE".
#pragma once

#include <ctime>
#include <locale>
#include <string>

#include "platform/kernel/localeinfo.h"
#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

// The regional settings' numeric punctuation of a named locale, digit grouping included.
// Throws std::runtime_error ("bad locale name") for a name the settings do not know.
template <class CharT>
class RegionalNumpunct : public std::numpunct<CharT> {
 public:
  using string_type = std::basic_string<CharT>;
  explicit RegionalNumpunct(const char16_t *localeName, size_t refs = 0);

 protected:
  CharT do_decimal_point() const override { return m_decimal; }
  CharT do_thousands_sep() const override { return m_thousands; }
  std::string do_grouping() const override { return m_grouping; }

  CharT m_decimal;
  CharT m_thousands;
  std::string m_grouping;
};

// The numeric punctuation of a named locale with an empty grouping: no thousands
// separator is ever written or accepted.
template <class CharT>
class NoThousandsSep : public RegionalNumpunct<CharT> {
 public:
  explicit NoThousandsSep(const char16_t *localeName, size_t refs = 0)
      : RegionalNumpunct<CharT>(localeName, refs) {}

 protected:
  std::string do_grouping() const override { return std::string(); }
};

// NoThousandsSep with a decimal point and thousands separator of its own, to carry the
// user's decimal separator into another locale.
template <class CharT>
class CRTBug_UserRadix_NoThousandsSep : public NoThousandsSep<CharT> {
 public:
  CRTBug_UserRadix_NoThousandsSep(const char16_t *localeName, CharT decimal, CharT thousands,
                                  size_t refs = 0)
      : NoThousandsSep<CharT>(localeName, refs),
        m_userDecimal(decimal),
        m_userThousands(thousands) {}

 protected:
  CharT do_decimal_point() const override { return m_userDecimal; }
  CharT do_thousands_sep() const override { return m_userThousands; }

 private:
  CharT m_userDecimal;
  CharT m_userThousands;
};

namespace ZEL {

// Time parsing on wide text. Differs from the standard facet in these points: times
// accept minutes:seconds followed by a fraction; hours are unlimited while the target's
// day of the month is 0; date fields may be separated by blanks and one of ":", ",", "/"
// or the user's date separator; years run from 0 to 2035 (0 to 34 mean 2000 to 2034, 35
// to 99 and 1900 on the twentieth century). Registered under its own facet id.
class time_get : public std::locale::facet, public std::time_base {
 public:
  using char_type = char16_t;
  using iter_type = std::istreambuf_iterator<char16_t>;
  using string_type = std::u16string;
  static std::locale::id id;

  struct Names {
    string_type days[7];  // Sunday first, as tm_wday
    string_type abbrevDays[7];
    string_type months[12];
    string_type abbrevMonths[12];
  };

  time_get(dateorder order, const Names &names, size_t refs = 0);

  dateorder date_order() const { return m_order; }
  iter_type get_time(iter_type beg, iter_type end, std::ios_base &io, std::ios_base::iostate &err,
                     std::tm *t) const {
    return do_get_time(beg, end, io, err, t);
  }
  iter_type get_date(iter_type beg, iter_type end, std::ios_base &io, std::ios_base::iostate &err,
                     std::tm *t) const {
    return do_get_date(beg, end, io, err, t);
  }
  iter_type get_weekday(iter_type beg, iter_type end, std::ios_base &io,
                        std::ios_base::iostate &err, std::tm *t) const {
    return do_get_weekday(beg, end, io, err, t);
  }
  iter_type get_monthname(iter_type beg, iter_type end, std::ios_base &io,
                          std::ios_base::iostate &err, std::tm *t) const {
    return do_get_monthname(beg, end, io, err, t);
  }
  iter_type get_year(iter_type beg, iter_type end, std::ios_base &io, std::ios_base::iostate &err,
                     std::tm *t) const {
    return do_get_year(beg, end, io, err, t);
  }

 protected:
  time_get(size_t refs) : std::locale::facet(refs) {}
  virtual iter_type do_get_time(iter_type beg, iter_type end, std::ios_base &io,
                                std::ios_base::iostate &err, std::tm *t) const;
  virtual iter_type do_get_date(iter_type beg, iter_type end, std::ios_base &io,
                                std::ios_base::iostate &err, std::tm *t) const;
  virtual iter_type do_get_weekday(iter_type beg, iter_type end, std::ios_base &io,
                                   std::ios_base::iostate &err, std::tm *t) const;
  virtual iter_type do_get_monthname(iter_type beg, iter_type end, std::ios_base &io,
                                     std::ios_base::iostate &err, std::tm *t) const;
  virtual iter_type do_get_year(iter_type beg, iter_type end, std::ios_base &io,
                                std::ios_base::iostate &err, std::tm *t) const;

  dateorder m_order = no_order;
  Names m_names;
};

// time_get with the date order and names of a named locale.
class time_getEx : public time_get {
 public:
  explicit time_getEx(const char16_t *localeName, size_t refs = 0);
};

// Time formatting on wide text with the conversions of a named locale: 'x' the short date,
// 'X' the time, 'c' both, 'p' the AM or PM designator. Registered under its own id.
class time_put : public std::locale::facet {
 public:
  using iter_type = std::ostreambuf_iterator<char16_t>;
  static std::locale::id id;

  // Null: the classic forms ("01/02/24", "AM").
  explicit time_put(const char16_t *localeName, size_t refs = 0);

  iter_type put(iter_type out, std::ios_base &io, char16_t fill, const std::tm *t,
                char format) const;
  // The text of one conversion; false when it cannot be made (an invalid date).
  bool Format(const std::tm &t, char format, std::u16string &text) const;

 private:
  LCID m_lcid = 0;  // 0: classic
};

// The facets of a locale, or the classic ones when it has none.
const time_get &UseTimeGet(const std::locale &loc);
const time_put &UseTimePut(const std::locale &loc);

}  // namespace ZEL

// The process's regional settings.
class LocaleInfo {
 public:
  // Reads the settings and builds the stream locale (see the source).
  LocaleInfo();
  virtual ~LocaleInfo();
  LocaleInfo(const LocaleInfo &) = delete;
  LocaleInfo &operator=(const LocaleInfo &) = delete;

  char decimalSepA[8] = {};  // in the ANSI code page
  WCHAR decimalSep[8] = {};
  WCHAR thousandSep[8] = {};
  WCHAR timeSep[8] = {};
  WCHAR dateSep[8] = {};
  WCHAR listSep[8] = {};
  WCHAR amDesignator[16] = {};
  WCHAR pmDesignator[16] = {};
  ZEL::String timeFormat;
  ZEL::String shortDateFormat;
  ZEL::String longDateFormat;
  std::locale locale;   // the built locale, else the stream locale at construction
  USHORT codePage = 0;  // LOCALE_IDEFAULTCODEPAGE
  bool is24Hour = false;
  bool amPmFirst = false;
  bool localeBuilt = false;

 private:
  bool ReadSettings();
};

namespace ZEL {

// The process's record, built at the first call.
const LocaleInfo *GetLocaleInfo();
// The plain user locale (with digit grouping), built at the first call.
std::locale GetUserLocale();
// Forgets the record and the user locale so that the next use reads the settings again;
// the global locale returns to the classic one (which also sets the C library's locale to
// "C") and the run-time numeric category to "C". For tests that pin other regional
// settings.
void RebuildLocaleInfo();

// The run-time library's numeric category as the locale set-up sets it: its name and its
// decimal point (the user's narrow decimal separator, whole), or the C library's own
// until the set-up has set it.
std::string RuntimeNumericLocaleName();
std::string RuntimeDecimalPoint();
// Text that printf or _gcvt made, with the run-time decimal point in place of the C
// library's.
std::string ApplyRuntimeDecimalPoint(const char *text);

}  // namespace ZEL
