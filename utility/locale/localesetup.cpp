/*
 * Builds the program's stream locale out of the user's regional settings and keeps one shared
 * record of them. GetLocaleInfo makes the record on first use: its constructor reads the settings,
 * puts number and time facets into a locale, installs that as the global and the stream locale,
 * and notes the decimal separator for the text functions at the end. Times are parsed and
 * formatted through facets found in a locale, with fixed English forms when it lacks them.
 * RebuildLocaleInfo takes this down, so that the next GetLocaleInfo starts afresh from the
 * settings then in force.
 */
#include "utility/locale/localesetup.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "platform/base/utf16.h"
#include "platform/kernel/systime.h"
#include "platform/win/msgbox.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"
#include "utility/utility_res.h"

namespace {

constexpr LCID kEnglish = 0x0409;

// The locale id of a name of the regional settings.
LCID LocaleIdOf(const char16_t *name) {
  // Null and empty names both mean the user's default. "English" is answered without a look-up, so
  // the fallback to it cannot fail here.
  if (!name || !*name) return LOCALE_USER_DEFAULT;
  if (std::u16string(name) == u"English") return kEnglish;
  LCID id = LocaleNameToLCID(name, 0);
  if (id == 0) throw std::runtime_error("bad locale name");
  return id;
}

std::u16string Setting(LCID lcid, LCTYPE type) {
  WCHAR buf[128];
  int n = GetLocaleInfoW(lcid, type, buf, 128);
  return n > 0 ? std::u16string(buf) : std::u16string();
}

char NarrowSetting(LCID lcid, LCTYPE type, char dflt) {
  char buf[16];
  int n = GetLocaleInfoA(lcid, type, buf, sizeof buf);
  // The count includes the closing zero, so 2 means exactly one byte; an empty or multi-byte
  // separator gives dflt.
  return n == 2 ? buf[0] : dflt;
}

template <class CharT>
CharT FirstChar(LCID lcid, LCTYPE type, CharT dflt) {
  if constexpr (sizeof(CharT) == 1) {
    return NarrowSetting(lcid, type, dflt);  // a separator of one byte, else dflt
  } else {
    std::u16string s = Setting(lcid, type);
    return s.empty() ? dflt : static_cast<CharT>(s[0]);
  }
}

// "3;0" gives "\3", "3;2;0" gives "\3\2"; "0" or nothing gives no grouping.
std::string Grouping(const std::u16string &g) {
  std::string out;
  int v = 0;
  bool any = false;
  // The extra pass at g.size() closes the last number. In "3;2;0" the first semicolon stores 3,
  // the second 2, and the end finds 0, which is dropped because numpunct repeats its last group
  // anyway.
  for (size_t i = 0; i <= g.size(); ++i) {
    if (i < g.size() && g[i] >= u'0' && g[i] <= u'9') {
      v = v * 10 + (g[i] - u'0');
      any = true;
    } else if (i == g.size() || g[i] == u';') {
      if (any && v > 0) out.push_back(static_cast<char>(v));
      v = 0;
      any = false;
    }
  }
  return out;
}

// The run-time numeric category set by the locale set-up.
std::mutex g_runtimeMu;
std::string g_runtimeName;  // empty: not set
std::string g_runtimeDecimal = ".";

// Both values change under one lock, so RuntimeDecimalPoint cannot pair a new name with an old
// separator. The C run time's own locale is not touched.
void SetRuntimeNumeric(const std::string &name, const std::string &decimal) {
  std::lock_guard lk(g_runtimeMu);
  g_runtimeName = name;
  g_runtimeDecimal = decimal;
}

void ShowLocaleMessage(const ZEL::String &text) {
  ZEL::String caption = ZEL::GetResString(nullptr, IDS_LOCALE_CAPTION, false);
  MessageBoxW(nullptr, text, caption, MB_TASKMODAL);
}

// Each step copies the locale with one facet replaced. Facets made with a reference count of 0
// belong to the locale and go with the last copy that holds them.
std::locale WithTimeFacets(std::locale loc, const char16_t *name, ZEL::time_get *get) {
  loc = std::locale(loc, get);
  return std::locale(loc, new ZEL::time_put(name));
}

// The stream locale of a name: its punctuation, made to answer no grouping when asked.
std::locale BuildLocale(const char16_t *name, bool noGrouping) {
  LocaleIdOf(name);  // throws for an unknown name
  std::locale loc = ZEL::WideLocale();
  if (noGrouping) {
    loc = std::locale(loc, new NoThousandsSep<char>(name));
    loc = std::locale(loc, new NoThousandsSep<char16_t>(name));
  } else {
    loc = std::locale(loc, new RegionalNumpunct<char>(name));
    loc = std::locale(loc, new RegionalNumpunct<char16_t>(name));
  }
  return WithTimeFacets(loc, name, new ZEL::time_getEx(name));
}

bool IsCName(const char *name) {
  return name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
}

}  // namespace

// The settings are read once, here; a later change of them reaches streams only through a newly
// built facet.
template <class CharT>
RegionalNumpunct<CharT>::RegionalNumpunct(const char16_t *localeName, size_t refs)
    : std::numpunct<CharT>(refs) {
  LCID id = LocaleIdOf(localeName);
  m_decimal = FirstChar<CharT>(id, LOCALE_SDECIMAL, static_cast<CharT>('.'));
  m_thousands = FirstChar<CharT>(id, LOCALE_STHOUSAND, static_cast<CharT>(','));
  m_grouping = Grouping(Setting(id, LOCALE_SGROUPING));
}

template class RegionalNumpunct<char>;
template class RegionalNumpunct<char16_t>;

namespace ZEL {

// ---- time parsing ----

std::locale::id time_get::id;

time_get::time_get(dateorder order, const Names &names, size_t refs)
    : std::locale::facet(refs), m_order(order), m_names(names) {}

namespace {

using Iter = time_get::iter_type;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Reads up to maxDigits digits into v; false when there is none.
bool ReadInt(Iter &it, Iter end, int maxDigits, int &v) {
  // Digits beyond the limit stay in the input: "12345" with a limit of 4 gives 1234 and leaves the
  // 5. Callers ask for at most 9 digits, which keeps v within an int.
  int n = 0;
  v = 0;
  while (it != end && n < maxDigits && *it >= u'0' && *it <= u'9') {
    v = v * 10 + (*it - u'0');
    ++it;
    ++n;
  }
  return n > 0;
}

// Matches the longest of the names (case-insensitive, ASCII) at the input; -1 for none.
int MatchName(Iter &it, Iter end, const std::u16string *full, const std::u16string *abbrev,
              int count) {
  // Characters are consumed as long as some name still begins with them, and are not given back.
  // With English names "Mar " stops at the blank with March as the match; "Marc " reads on to
  // "marc", which does not end on a whole name, and gives -1.
  std::u16string seen;
  int best = -1;
  size_t bestLen = 0;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  // Candidates still possible while reading.
  while (it != end) {
    std::u16string next = seen + lower(*it);
    bool prefix = false;
    for (int i = 0; i < count; ++i) {
      for (const std::u16string *s : {&full[i], &abbrev[i]}) {
        if (s->size() < next.size()) continue;
        bool eq = true;
        for (size_t k = 0; k < next.size() && eq; ++k) eq = lower((*s)[k]) == next[k];
        if (!eq) continue;
        prefix = true;
        if (s->size() == next.size() && next.size() > bestLen) {
          best = i;
          bestLen = next.size();
        }
      }
    }
    if (!prefix) break;
    seen = next;
    ++it;
  }
  return bestLen == seen.size() ? best : -1;
}

void SkipBlanks(Iter &it, Iter end) {
  while (it != end && IsBlank(*it)) ++it;
}

// Blanks and at most one separator between date fields.
void SkipDateSeparator(Iter &it, Iter end) {
  SkipBlanks(it, end);
  if (it == end) return;
  char16_t c = *it;
  // A dash or full stop passes only where it is the user's own separator. The test for zero keeps
  // an empty separator from matching.
  char16_t user = GetLocaleInfo()->dateSep[0];
  if (c == u':' || c == u',' || c == u'/' || (user && c == user)) {
    ++it;
    SkipBlanks(it, end);
  }
}

// Years 0 to 2035 as years since 1900; false outside.
bool YearSince1900(int y, int &out) {
  // 24 gives 124 (2024), 35 gives 35 (1935), and 124, already counted from 1900, stays 124. Values
  // from 136 to 1899 are refused.
  if (y > 2035) return false;
  if (y >= 1900)
    out = y - 1900;
  else if (y <= 34)
    out = y + 100;
  else if (y <= 99)
    out = y;
  else if (y <= 135)
    out = y;
  else
    return false;
  return true;
}

}  // namespace

Iter time_get::do_get_time(Iter it, Iter end, std::ios_base &io, std::ios_base::iostate &err,
                           std::tm *t) const {
  int h = 0, m = 0, s = 0;
  // A day already set in *t marks a time of day, with hours up to 23; with tm_mday 0 the hours may
  // run on, as in "30:15:00". Every failing path returns without writing to *t.
  bool limited = t->tm_mday != 0;
  if (!ReadInt(it, end, 9, h) || (limited && h > 23) || it == end || *it != u':') {
    err |= std::ios_base::failbit;
    return it;
  }
  ++it;
  if (!ReadInt(it, end, 2, m) || m > 59) {
    err |= std::ios_base::failbit;
    return it;
  }
  if (it == end) {
    if (h > 23)
      err |= std::ios_base::failbit;
    else
      t->tm_hour = h, t->tm_min = m, t->tm_sec = 0;
    err |= std::ios_base::eofbit;
    return it;
  }
  // With tm_mday 0, "30:15.5" turns out to be 30 minutes 15 seconds once the decimal separator
  // shows up, so h moves to the minutes. The separator is the one of the stream's locale.
  char16_t point = std::use_facet<std::numpunct<char16_t>>(io.getloc()).decimal_point();
  if (*it == point) {
    // minutes:seconds with a fraction, which stays in the input
    t->tm_hour = 0;
    t->tm_min = h;
    t->tm_sec = m;
    return it;
  }
  if ((limited && h > 23) || *it != u':') {
    err |= std::ios_base::failbit;
    return it;
  }
  ++it;
  if (!ReadInt(it, end, 2, s) || s > 59) {
    err |= std::ios_base::failbit;
    return it;
  }
  t->tm_hour = h;
  t->tm_min = m;
  t->tm_sec = s;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

Iter time_get::do_get_date(Iter it, Iter end, std::ios_base &, std::ios_base::iostate &err,
                           std::tm *t) const {
  dateorder order = m_order == no_order ? mdy : m_order;
  SkipBlanks(it, end);
  // A month name in front settles the order: in "March 5, 2024" month becomes 2, the first pass of
  // the loop reads no field, and day 5 and year 124 follow, whatever the regional order is.
  int month = -1;
  if (it != end && !(*it >= u'0' && *it <= u'9')) {
    month = MatchName(it, end, m_names.months, m_names.abbrevMonths, 12);
    if (month < 0) {
      err |= std::ios_base::failbit;
      return it;
    }
    order = mdy;
  }
  int day = 0, year = 0;
  const char *fields = order == dmy ? "dmy" : order == ymd ? "ymd" : order == ydm ? "ydm" : "mdy";
  for (int f = 0; f < 3; ++f) {
    // Nothing is skipped before a leading number. Between fields the separator is optional, since
    // the digit limits also split them: "05032024" in dmy order is 5 March 2024.
    if (f > 0 || month >= 0) SkipDateSeparator(it, end);
    if (f == 0 && month >= 0) continue;
    int v = 0;
    char which = fields[f];
    if (which == 'm' && it != end && !(*it >= u'0' && *it <= u'9')) {
      v = MatchName(it, end, m_names.months, m_names.abbrevMonths, 12);
      if (v < 0) {
        err |= std::ios_base::failbit;
        return it;
      }
      month = v;
      continue;
    }
    if (!ReadInt(it, end, which == 'y' ? 4 : 2, v)) {
      err |= std::ios_base::failbit;
      return it;
    }
    if (which == 'd') {
      if (v < 1 || v > 31) {
        err |= std::ios_base::failbit;
        return it;
      }
      day = v;
    } else if (which == 'm') {
      if (v < 1 || v > 12) {
        err |= std::ios_base::failbit;
        return it;
      }
      month = v - 1;
    } else if (!YearSince1900(v, year)) {
      err |= std::ios_base::failbit;
      return it;
    }
  }
  // Stored only after all three fields have passed, so a failure leaves *t as it was. tm_wday is
  // not worked out.
  t->tm_mday = day;
  t->tm_mon = month;
  t->tm_year = year;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

Iter time_get::do_get_weekday(Iter it, Iter end, std::ios_base &, std::ios_base::iostate &err,
                              std::tm *t) const {
  int d = MatchName(it, end, m_names.days, m_names.abbrevDays, 7);
  if (d < 0)
    err |= std::ios_base::failbit;
  else
    t->tm_wday = d;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

Iter time_get::do_get_monthname(Iter it, Iter end, std::ios_base &, std::ios_base::iostate &err,
                                std::tm *t) const {
  int m = MatchName(it, end, m_names.months, m_names.abbrevMonths, 12);
  if (m < 0)
    err |= std::ios_base::failbit;
  else
    t->tm_mon = m;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

Iter time_get::do_get_year(Iter it, Iter end, std::ios_base &, std::ios_base::iostate &err,
                           std::tm *t) const {
  int v = 0, y = 0;
  // Up to 9 digits are taken so that a number such as 20245 is refused as a whole and not cut to
  // 2024.
  if (!ReadInt(it, end, 9, v) || !YearSince1900(v, y))
    err |= std::ios_base::failbit;
  else
    t->tm_year = y;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

namespace {

time_get::Names NamesOf(LCID id) {
  time_get::Names n;
  for (int i = 0; i < 7; ++i) {
    // i = 0, Sunday, gives k = 6 and so the seventh day name; i = 1 gives k = 0.
    int k = (i + 6) % 7;  // the settings start on Monday
    n.days[i] = Setting(id, LOCALE_SDAYNAME1 + k);
    n.abbrevDays[i] = Setting(id, LOCALE_SABBREVDAYNAME1 + k);
  }
  for (int i = 0; i < 12; ++i) {
    n.months[i] = Setting(id, LOCALE_SMONTHNAME1 + i);
    n.abbrevMonths[i] = Setting(id, LOCALE_SABBREVMONTHNAME1 + i);
  }
  return n;
}

std::time_base::dateorder OrderOf(LCID id) {
  // A missing or unexpected value gives no_order, which do_get_date treats as month, day, year.
  std::u16string o = Setting(id, LOCALE_IDATE);
  if (o == u"0") return std::time_base::mdy;
  if (o == u"1") return std::time_base::dmy;
  if (o == u"2") return std::time_base::ymd;
  return std::time_base::no_order;
}

}  // namespace

time_getEx::time_getEx(const char16_t *localeName, size_t refs) : time_get(refs) {
  LCID id = LocaleIdOf(localeName);
  m_order = OrderOf(id);
  m_names = NamesOf(id);
}

// ---- time formatting ----

std::locale::id time_put::id;

time_put::time_put(const char16_t *localeName, size_t refs) : std::locale::facet(refs) {
  if (localeName) m_lcid = LocaleIdOf(localeName);
}

bool time_put::Format(const std::tm &t, char format, std::u16string &text) const {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  auto date = [&](std::u16string &out) {
    if (m_lcid == 0) {
      char b[48];
      std::snprintf(b, sizeof b, "%02d/%02d/%02d", t.tm_mon + 1, t.tm_mday,
                    (t.tm_year + 1900) % 100);
      out = qv::Widen(b);
      return true;
    }
    WCHAR buf[256];
    if (GetDateFormatW(m_lcid, DATE_SHORTDATE, &st, nullptr, buf, 256) <= 0) return false;
    out = buf;
    return true;
  };
  auto time = [&](std::u16string &out) {
    if (m_lcid == 0) {
      char b[48];
      std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
      out = qv::Widen(b);
      return true;
    }
    WCHAR buf[256];
    if (GetTimeFormatW(m_lcid, 0, &st, nullptr, buf, 256) <= 0) return false;
    out = buf;
    return true;
  };
  switch (format) {
    case 'x':
      return date(text);
    case 'X':
      return time(text);
    case 'c': {
      std::u16string d, h;
      if (!date(d) || !time(h)) return false;
      text = d + u" " + h;
      return true;
    }
    case 'p':
      if (m_lcid == 0)
        text = t.tm_hour < 12 ? u"AM" : u"PM";
      else
        text = Setting(m_lcid, t.tm_hour < 12 ? LOCALE_S1159 : LOCALE_S2359);
      return true;
    default:
      return false;
  }
}

time_put::iter_type time_put::put(iter_type out, std::ios_base &io, char16_t fill, const std::tm *t,
                                  char format) const {
  std::u16string text;
  if (!Format(*t, format, text)) {
    // ios_base has no setstate, so the failure can be reported only where the object is a full
    // char16_t stream.
    if (auto *s = dynamic_cast<std::basic_ios<char16_t> *>(&io))
      s->setstate(std::ios_base::failbit);
    return out;
  }
  // The width serves one item and is then reset, as in the standard inserters. At width 10
  // "03/05/24" gets two fill characters, in front unless left adjustment is set.
  std::streamsize w = io.width();
  io.width(0);
  bool left = (io.flags() & std::ios_base::adjustfield) == std::ios_base::left;
  auto pad = [&] {
    for (std::streamsize i = static_cast<std::streamsize>(text.size()); i < w; ++i) *out++ = fill;
  };
  if (!left) pad();
  for (char16_t c : text) *out++ = c;
  if (left) pad();
  return out;
}

const time_get &UseTimeGet(const std::locale &loc) {
  if (std::has_facet<time_get>(loc)) return std::use_facet<time_get>(loc);
  // Built on the first call that needs it. The reference count of 1 keeps locales from deleting
  // it, so the returned reference stays valid until the program ends.
  static const time_get *classic = [] {
    time_get::Names n;
    static const char16_t *days[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                     u"Thursday", u"Friday", u"Saturday"};
    static const char16_t *months[] = {u"January",   u"February", u"March",    u"April",
                                       u"May",       u"June",     u"July",     u"August",
                                       u"September", u"October",  u"November", u"December"};
    for (int i = 0; i < 7; ++i) n.days[i] = days[i], n.abbrevDays[i] = n.days[i].substr(0, 3);
    for (int i = 0; i < 12; ++i)
      n.months[i] = months[i], n.abbrevMonths[i] = n.months[i].substr(0, 3);
    return new time_get(std::time_base::mdy, n, 1);
  }();
  return *classic;
}

const time_put &UseTimePut(const std::locale &loc) {
  if (std::has_facet<time_put>(loc)) return std::use_facet<time_put>(loc);
  static const time_put *classic = new time_put(nullptr, 1);
  return *classic;
}

}  // namespace ZEL

// ---- the record ----

LocaleInfo::LocaleInfo() : locale(ZEL::StreamLocale()) {
  if (!ReadSettings()) {
    ShowLocaleMessage(ZEL::GetResString(nullptr, IDS_LOCALE_READ_FAILED, false));
    return;
  }
  // A numeric locale chosen earlier, by the program or by a former record, is left in place.
  // RebuildLocaleInfo clears the recorded name so that this test can pass again.
  if (!IsCName(ZEL::RuntimeNumericLocaleName().c_str())) return;

  // The user's default locale; English with the user's decimal separator when it cannot
  // be built.
  const char16_t *name = u"";
  std::string runtimeDecimal = decimalSepA[0] ? decimalSepA : ".";
  std::locale built;
  try {
    built = BuildLocale(name, true);
  } catch (const std::runtime_error &) {
    // The non-empty name also tells the code below that the fallback was taken. The wide facet
    // still receives the user's separators, while the run-time decimal separator becomes a point.
    name = u"English";
    runtimeDecimal = ".";
    std::locale loc = ZEL::WideLocale();
    loc = std::locale(loc, new NoThousandsSep<char>(name));
    loc = std::locale(
        loc, new CRTBug_UserRadix_NoThousandsSep<char16_t>(name, decimalSep[0], thousandSep[0]));
    built = WithTimeFacets(loc, name, new ZEL::time_getEx(name));
  }
  locale = built;
  std::locale::global(built);
  ZEL::SetStreamLocale(&built);
  localeBuilt = true;

  ZEL::String warning;
  std::u16string dec(decimalSep);
  // One message at most is shown: each later test overwrites the earlier, so an unusual decimal
  // separator outranks a clash with the list or date separator.
  if (dec == dateSep) warning = ZEL::GetResString(nullptr, IDS_LOCALE_DATE_SEP, false);
  if (dec == listSep) warning = ZEL::GetResString(nullptr, IDS_LOCALE_LIST_SEP, false);
  if (dec.size() > 1 || (dec != u"," && dec != u".")) {
    ZEL::String codes;
    for (char16_t c : dec) {
      char b[16];
      std::snprintf(b, sizeof b, " %x", static_cast<unsigned>(c));
      codes += ZEL::String::FromUtf8(b);
    }
    ZEL::OFormatStringStream f(ZEL::GetResString(nullptr, IDS_LOCALE_BAD_DECIMAL, false));
    f << ZEL::String(decimalSep) << codes;
    warning = f.str();
  }
  SetRuntimeNumeric(name[0] ? "English" : qv::UserLocaleName(), runtimeDecimal);
  if (!warning.IsEmpty()) ShowLocaleMessage(warning);
}

LocaleInfo::~LocaleInfo() = default;

// The first setting that cannot be read ends the reading with false, and members filled before it
// keep their values. A buffer of 8 holds 7 characters and the closing zero; a longer value counts
// as unreadable.
bool LocaleInfo::ReadSettings() {
  auto wide = [](LCTYPE type, WCHAR *buf, int size) {
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, size) > 0;
  };
  WCHAR itime[8] = {}, markPos[8] = {}, codePageText[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimalSepA, 8) <= 0) return false;
  if (!wide(LOCALE_SDECIMAL, decimalSep, 8) || !wide(LOCALE_STHOUSAND, thousandSep, 8) ||
      !wide(LOCALE_STIME, timeSep, 8) || !wide(LOCALE_SDATE, dateSep, 8) ||
      !wide(LOCALE_SLIST, listSep, 8) || !wide(LOCALE_S1159, amDesignator, 16) ||
      !wide(LOCALE_S2359, pmDesignator, 16) || !wide(LOCALE_ITIME, itime, 8) ||
      !wide(LOCALE_ITIMEMARKPOSN, markPos, 8) || !wide(LOCALE_IDEFAULTCODEPAGE, codePageText, 8))
    return false;
  is24Hour = std::u16string(itime) == u"1";
  codePage = static_cast<USHORT>(std::strtoul(qv::Utf16ToUtf8(codePageText).c_str(), nullptr, 10));
  amPmFirst = std::u16string(markPos) != u"0";
  auto text = [](LCTYPE type, ZEL::String &out) {
    // The first call asks for the length with the closing zero, the second fills the buffer. If
    // the second fails, the text is cut to an empty one before the buffer is released.
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, nullptr, 0);
    if (n <= 0) return false;
    WCHAR *buf = out.GetBuffer(static_cast<ULONG>(n));
    int r = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, n);
    if (r <= 0) buf[0] = 0;
    out.ReleaseBuffer();
    return r > 0;
  };
  return text(LOCALE_STIMEFORMAT, timeFormat) && text(LOCALE_SLONGDATE, longDateFormat) &&
         text(LOCALE_SSHORTDATE, shortDateFormat);
}

namespace ZEL {

namespace {

std::mutex g_infoMu;
std::atomic<LocaleInfo *> g_info{nullptr};
std::locale *g_userLocale = nullptr;

struct InfoHolder {
  ~InfoHolder() {
    delete g_info.exchange(nullptr);
    delete g_userLocale;
    g_userLocale = nullptr;
  }
} g_holder;

}  // namespace

const LocaleInfo *GetLocaleInfo() {
  // Acquire pairs with the release store below, so a thread that sees the pointer also sees a
  // finished record.
  if (LocaleInfo *p = g_info.load(std::memory_order_acquire)) return p;
  std::lock_guard lk(g_infoMu);
  if (LocaleInfo *p = g_info.load(std::memory_order_relaxed)) return p;
  // The constructor runs under g_infoMu, which is not recursive: nothing it calls may come back to
  // GetLocaleInfo or RebuildLocaleInfo. If it throws, g_info stays null and the next call tries
  // again.
  auto *p = new LocaleInfo;
  g_info.store(p, std::memory_order_release);
  return p;
}

// Unlike the stream locale, this one keeps the user's digit grouping. It is made on first use and
// returned as a copy, which stays valid after RebuildLocaleInfo.
std::locale GetUserLocale() {
  if (!g_userLocale) {
    std::locale loc;
    try {
      loc = BuildLocale(u"", false);
    } catch (const std::runtime_error &) {
      loc = BuildLocale(u"English", false);
    }
    delete g_userLocale;
    g_userLocale = new std::locale(loc);
  }
  return *g_userLocale;
}

// Pointers handed out by GetLocaleInfo are dead after this call and must be fetched again.
void RebuildLocaleInfo() {
  std::lock_guard lk(g_infoMu);
  delete g_info.exchange(nullptr);
  delete g_userLocale;
  g_userLocale = nullptr;
  // The classic locale has a name, so this also puts the C run time back to "C".
  std::locale::global(std::locale::classic());
  SetStreamLocale(nullptr);
  // Without the empty name the next LocaleInfo would find a numeric locale already chosen and
  // build nothing.
  SetRuntimeNumeric(std::string(), ".");
}

std::string RuntimeNumericLocaleName() {
  {
    std::lock_guard lk(g_runtimeMu);
    if (!g_runtimeName.empty()) return g_runtimeName;
  }
  const char *c = std::setlocale(LC_NUMERIC, nullptr);
  return c ? c : "C";
}

std::string RuntimeDecimalPoint() {
  {
    std::lock_guard lk(g_runtimeMu);
    if (!g_runtimeName.empty()) return g_runtimeDecimal;
  }
  const char *p = std::localeconv()->decimal_point;
  return p && *p ? p : ".";
}

std::string ApplyRuntimeDecimalPoint(const char *text) {
  std::string out(text);
  // The text is taken to carry the C run time's separator: "3.14" becomes "3,14" when a comma is
  // recorded. Only the first one is replaced, so text should hold a single number; it must not be
  // null.
  const char *p = std::localeconv()->decimal_point;
  std::string from = p && *p ? p : ".";
  std::string to = RuntimeDecimalPoint();
  size_t at = out.find(from);
  if (from != to && at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

}  // namespace ZEL
