/*
 * Answers the Win32 locale queries and formats dates and times from a built-in table of nine
 * locales. An LCID becomes a table row in ForLcid, which hands the default ids to UserLocale; that
 * tries the pinned name, then the environment, then en_US. GetLocaleInfoW reads a field of the row
 * or its replacement, while the date and time calls fill in a picture with Expand. Text results
 * leave through Deliver or DeliverA, which share one size-query rule. The pinned name and the
 * replaced fields are guarded by g_mu, which UserLocale locks itself, so its callers must not hold
 * it.
 */
#include "platform/kernel/localeinfo.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/systime.h"

namespace {

// Day and month names of one language. Rows of the locale table point here, so locales with the
// same names share one object, as en_US and en_GB do.
struct Names {
  const char16_t *days[7];  // Monday first
  const char16_t *abbrevDays[7];
  // Index 0 is January, so a SYSTEMTIME month is looked up as wMonth - 1.
  const char16_t *months[12];
  const char16_t *abbrevMonths[12];
};

// clang-format off
const Names kEnglish = {
    {u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"},
    {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"},
    {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September",
     u"October", u"November", u"December"},
    {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"}};
const Names kGerman = {
    {u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag", u"Sonntag"},
    {u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"},
    {u"Januar", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September",
     u"Oktober", u"November", u"Dezember"},
    {u"Jan", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"}};
// Differs from kGerman only in January, long and abbreviated, which is why de_AT has a set of its
// own while de_CH uses the German one.
const Names kAustrian = {
    {u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag", u"Sonntag"},
    {u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"},
    {u"J\u00e4nner", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September",
     u"Oktober", u"November", u"Dezember"},
    {u"J\u00e4n", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"}};
// The dots belong to the abbreviations, and months without one are stored so; a ddd picture on a
// Monday therefore gives "lun." with no dot added by the code.
const Names kFrench = {
    {u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi", u"dimanche"},
    {u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam.", u"dim."},
    {u"janvier", u"f\u00e9vrier", u"mars", u"avril", u"mai", u"juin", u"juillet", u"ao\u00fbt", u"septembre",
     u"octobre", u"novembre", u"d\u00e9cembre"},
    {u"janv.", u"f\u00e9vr.", u"mars", u"avr.", u"mai", u"juin", u"juil.", u"ao\u00fbt", u"sept.", u"oct.",
     u"nov.", u"d\u00e9c."}};
const Names kItalian = {
    {u"luned\u00ec", u"marted\u00ec", u"mercoled\u00ec", u"gioved\u00ec", u"venerd\u00ec", u"sabato", u"domenica"},
    {u"lun", u"mar", u"mer", u"gio", u"ven", u"sab", u"dom"},
    {u"gennaio", u"febbraio", u"marzo", u"aprile", u"maggio", u"giugno", u"luglio", u"agosto", u"settembre",
     u"ottobre", u"novembre", u"dicembre"},
    {u"gen", u"feb", u"mar", u"apr", u"mag", u"giu", u"lug", u"ago", u"set", u"ott", u"nov", u"dic"}};
const Names kSpanish = {
    {u"lunes", u"martes", u"mi\u00e9rcoles", u"jueves", u"viernes", u"s\u00e1bado", u"domingo"},
    {u"lun.", u"mar.", u"mi\u00e9.", u"jue.", u"vie.", u"s\u00e1b.", u"dom."},
    {u"enero", u"febrero", u"marzo", u"abril", u"mayo", u"junio", u"julio", u"agosto", u"septiembre",
     u"octubre", u"noviembre", u"diciembre"},
    {u"ene.", u"feb.", u"mar.", u"abr.", u"may.", u"jun.", u"jul.", u"ago.", u"sep.", u"oct.", u"nov.", u"dic."}};
const Names kDutch = {
    {u"maandag", u"dinsdag", u"woensdag", u"donderdag", u"vrijdag", u"zaterdag", u"zondag"},
    {u"ma", u"di", u"wo", u"do", u"vr", u"za", u"zo"},
    {u"januari", u"februari", u"maart", u"april", u"mei", u"juni", u"juli", u"augustus", u"september",
     u"oktober", u"november", u"december"},
    {u"jan", u"feb", u"mrt", u"apr", u"mei", u"jun", u"jul", u"aug", u"sep", u"okt", u"nov", u"dec"}};

// One row of the table. Rows are filled by position, and most fields have the same pointer type,
// so a member added or moved here without the same change in every row shifts values silently.
struct Locale {
  const char *posix;
  // Language id without sort bits; ForLcid and IsValidLocale mask the caller's id to 16 bits
  // before comparing.
  LCID lcid;
  // sname is the hyphenated Windows form ("de-DE") that LocaleNameToLCID matches; posix above has
  // the underscore form used for the environment.
  const char16_t *sname, *iso639, *iso3166, *engLang, *engCtry, *nativeLang, *nativeCtry, *abbrevLang,
      *abbrevCtry, *countryCode;
  const char16_t *decimal, *thousand, *grouping, *list, *dateSep, *timeSep;
  const char16_t *shortDate, *longDate, *timeFormat, *yearMonth;
  // Numeric settings are kept as text because GetLocaleInfoW returns text by default; it parses
  // them only for LOCALE_RETURN_NUMBER. Empty am and pm strings make the time marker expand to
  // nothing.
  const char16_t *am, *pm, *itime, *itimemarkposn, *idate, *oemcp, *ansicp, *measure;
  const char16_t *currency, *intlSymbol, *firstDay;
  const Names *names;
};

// Row order matters. The first row is the fallback for unknown environments and for
// LOCALE_INVARIANT, and the first row of a language answers for the bare language: en_US must stay
// ahead of en_GB, and de_DE ahead of de_AT and de_CH.
const Locale kLocales[] = {
    {"en_US", 0x0409, u"en-US", u"en", u"US", u"English", u"United States", u"English", u"United States",
     u"ENU", u"USA", u"1", u".", u",", u"3;0", u",", u"/", u":", u"M/d/yyyy", u"dddd, MMMM d, yyyy",
     u"h:mm:ss tt", u"MMMM yyyy", u"AM", u"PM", u"0", u"0", u"0", u"437", u"1252", u"1", u"$", u"USD", u"6",
     &kEnglish},
    {"en_GB", 0x0809, u"en-GB", u"en", u"GB", u"English", u"United Kingdom", u"English", u"United Kingdom",
     u"ENG", u"GBR", u"44", u".", u",", u"3;0", u",", u"/", u":", u"dd/MM/yyyy", u"dd MMMM yyyy",
     u"HH:mm:ss", u"MMMM yyyy", u"AM", u"PM", u"1", u"0", u"1", u"850", u"1252", u"0", u"\u00a3", u"GBP",
     u"0", &kEnglish},
    {"de_DE", 0x0407, u"de-DE", u"de", u"DE", u"German", u"Germany", u"Deutsch", u"Deutschland", u"DEU",
     u"DEU", u"49", u",", u".", u"3;0", u";", u".", u":", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm:ss",
     u"MMMM yyyy", u"", u"", u"1", u"0", u"1", u"850", u"1252", u"0", u"\u20ac", u"EUR", u"0", &kGerman},
    {"de_AT", 0x0C07, u"de-AT", u"de", u"AT", u"German", u"Austria", u"Deutsch", u"\u00d6sterreich", u"DEA",
     u"AUT", u"43", u",", u".", u"3;0", u";", u".", u":", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm:ss",
     u"MMMM yyyy", u"", u"", u"1", u"0", u"1", u"850", u"1252", u"0", u"\u20ac", u"EUR", u"0", &kAustrian},
    {"de_CH", 0x0807, u"de-CH", u"de", u"CH", u"German", u"Switzerland", u"Deutsch", u"Schweiz", u"DES",
     u"CHE", u"41", u".", u"\u2019", u"3;0", u";", u".", u":", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy",
     u"HH:mm:ss", u"MMMM yyyy", u"", u"", u"1", u"0", u"1", u"850", u"1252", u"0", u"CHF", u"CHF", u"0",
     &kGerman},
    {"fr_FR", 0x040C, u"fr-FR", u"fr", u"FR", u"French", u"France", u"fran\u00e7ais", u"France", u"FRA",
     u"FRA", u"33", u",", u"\u202f", u"3;0", u";", u"/", u":", u"dd/MM/yyyy", u"dddd d MMMM yyyy",
     u"HH:mm:ss", u"MMMM yyyy", u"", u"", u"1", u"0", u"1", u"850", u"1252", u"0", u"\u20ac", u"EUR", u"0",
     &kFrench},
    {"it_IT", 0x0410, u"it-IT", u"it", u"IT", u"Italian", u"Italy", u"italiano", u"Italia", u"ITA", u"ITA",
     u"39", u",", u".", u"3;0", u";", u"/", u":", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss",
     u"MMMM yyyy", u"", u"", u"1", u"0", u"1", u"850", u"1252", u"0", u"\u20ac", u"EUR", u"0", &kItalian},
    {"es_ES", 0x0C0A, u"es-ES", u"es", u"ES", u"Spanish", u"Spain", u"espa\u00f1ol", u"Espa\u00f1a", u"ESN",
     u"ESP", u"34", u",", u".", u"3;0", u";", u"/", u":", u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy",
     u"H:mm:ss", u"MMMM' de 'yyyy", u"", u"", u"1", u"0", u"1", u"850", u"1252", u"0", u"\u20ac", u"EUR",
     u"0", &kSpanish},
    {"nl_NL", 0x0413, u"nl-NL", u"nl", u"NL", u"Dutch", u"Netherlands", u"Nederlands", u"Nederland", u"NLD",
     u"NLD", u"31", u",", u".", u"3;0", u";", u"-", u":", u"d-M-yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss",
     u"MMMM yyyy", u"", u"", u"1", u"0", u"1", u"850", u"1252", u"0", u"\u20ac", u"EUR", u"0", &kDutch},
};
// clang-format on

std::mutex g_mu;
// POSIX name pinned by SetUserLocale; empty means that the environment decides. Guarded by g_mu,
// like g_fields.
std::string g_override;
// Keys are field numbers without the LOCALE_ flag bits, since GetLocaleInfoW strips those before
// it looks here.
std::map<LCTYPE, std::u16string> g_fields;  // replaced fields of the user locale

// Finds the row for a POSIX locale name, or null. Encoding and modifier are cut off first, so
// "de_DE.UTF-8" matches de_DE exactly. Takes no lock, so SetUserLocale can call it while holding
// g_mu.
const Locale *ByPosix(const std::string &name0) {
  std::string name = name0;
  auto cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  for (const auto &l : kLocales)
    if (name == l.posix) return &l;
  // A bare language takes its first row: "de" gives de_DE.
  if (name.size() == 2)
    for (const auto &l : kLocales)
      if (name.compare(0, 2, l.posix, 2) == 0) return &l;
  // A known language with an unlisted country also takes the language's first row, so "de_LU"
  // gives de_DE. Names such as "C" or "POSIX" have no underscore in third place and end as null.
  if (name.size() > 2 && name[2] == '_')
    for (const auto &l : kLocales)
      if (name.compare(0, 2, l.posix, 2) == 0) return &l;
  return nullptr;
}

// Picks the row for the user locale anew on each call, so a changed pin or environment takes
// effect at once. The result refers into the static table, which lets GetLocaleInfoW compare rows
// by address.
const Locale &UserLocale() {
  {
    // The lock covers only the pinned name and is released before the environment is read. A
    // pinned name that matches no row falls through to the environment.
    std::lock_guard lk(g_mu);
    if (!g_override.empty()) {
      if (const Locale *l = ByPosix(g_override)) return *l;
    }
  }
  // Earlier names win. An empty variable counts as unset and the search goes on to the next.
  for (const char *v : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
    const std::string s = qv::EnvValue(v).value_or("");
    if (s.empty()) continue;
    if (const Locale *l = ByPosix(s)) return *l;
    break;  // the first one set decides; unknown ones give the default
  }
  return kLocales[0];
}

// Maps a locale id to its row, or null when the language is unknown. A full id with an unlisted
// sublanguage is not replaced by a relative: 0x0C09 gives null, although 0x0009 gives en_US.
const Locale *ForLcid(LCID lcid) {
  // Drops the sort id in the high word, so ids that differ only in sort order reach the same row.
  lcid &= 0xFFFF;
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_NEUTRAL ||
      lcid == LOCALE_CUSTOM_DEFAULT || lcid == 0x0800)
    return &UserLocale();
  if (lcid == LOCALE_INVARIANT) return &kLocales[0];
  for (const auto &l : kLocales)
    if (l.lcid == lcid) return &l;
  // A language-neutral id of a known language (0x09 English, 0x07 German) picks its first.
  for (const auto &l : kLocales)
    if ((l.lcid & 0x3FF) == lcid) return &l;
  return nullptr;
}

// Writes the table's text for one field and returns false for a field it does not know. The type
// must come without flag bits, as the comparisons are exact. Replaced fields are not seen here;
// GetLocaleInfoW checks them first.
bool Field(const Locale &l, LCTYPE t, std::u16string &out) {
  // Masking to 16 bits keeps the text at four digits, so it fits the buffer with its NUL; 0x0409
  // becomes "0409".
  auto hex4 = [](LCID v) {
    char b[8];
    snprintf(b, sizeof b, "%04X", static_cast<unsigned>(v & 0xFFFF));
    return qv::Widen(b);
  };
  // The name fields are consecutive numbers, so the offset from the first is the array index:
  // 0x002C - 0x002A = 2 is Wednesday. The four ranges adjoin without overlapping, which makes the
  // order of these tests unimportant.
  if (t >= LOCALE_SDAYNAME1 && t < LOCALE_SDAYNAME1 + 7)
    return out = l.names->days[t - LOCALE_SDAYNAME1], true;
  if (t >= LOCALE_SABBREVDAYNAME1 && t < LOCALE_SABBREVDAYNAME1 + 7)
    return out = l.names->abbrevDays[t - LOCALE_SABBREVDAYNAME1], true;
  if (t >= LOCALE_SMONTHNAME1 && t < LOCALE_SMONTHNAME1 + 12)
    return out = l.names->months[t - LOCALE_SMONTHNAME1], true;
  if (t >= LOCALE_SABBREVMONTHNAME1 && t < LOCALE_SABBREVMONTHNAME1 + 12)
    return out = l.names->abbrevMonths[t - LOCALE_SABBREVMONTHNAME1], true;
  switch (t) {
    case LOCALE_ILANGUAGE:
      out = hex4(l.lcid);
      return true;
    case LOCALE_SLANGUAGE:
      // Builds the language with its country, as in "German (Austria)".
      out = std::u16string(l.engLang) + u" (" + l.engCtry + u")";
      return true;
    case LOCALE_SABBREVLANGNAME:
      out = l.abbrevLang;
      return true;
    case LOCALE_SNATIVELANGNAME:
      out = l.nativeLang;
      return true;
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY:
      out = l.countryCode;
      return true;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY:
      out = l.engCtry;
      return true;
    case LOCALE_SABBREVCTRYNAME:
      out = l.abbrevCtry;
      return true;
    case LOCALE_SNATIVECTRYNAME:
      out = l.nativeCtry;
      return true;
    case LOCALE_IDEFAULTLANGUAGE:
      out = hex4(l.lcid);
      return true;
    case LOCALE_IDEFAULTCODEPAGE:
      out = l.oemcp;
      return true;
    case LOCALE_IDEFAULTANSICODEPAGE:
      out = l.ansicp;
      return true;
    case LOCALE_SLIST:
      out = l.list;
      return true;
    case LOCALE_IMEASURE:
      out = l.measure;
      return true;
    case LOCALE_SDECIMAL:
    case LOCALE_SMONDECIMALSEP:
      out = l.decimal;
      return true;
    case LOCALE_STHOUSAND:
    case LOCALE_SMONTHOUSANDSEP:
      out = l.thousand;
      return true;
    case LOCALE_SGROUPING:
    case LOCALE_SMONGROUPING:
      out = l.grouping;
      return true;
    case LOCALE_IDIGITS:
    case LOCALE_ICURRDIGITS:
      out = u"2";
      return true;
    case LOCALE_ILZERO:
      out = u"1";
      return true;
    case LOCALE_SNATIVEDIGITS:
      out = u"0123456789";
      return true;
    case LOCALE_SCURRENCY:
      out = l.currency;
      return true;
    case LOCALE_SINTLSYMBOL:
      out = l.intlSymbol;
      return true;
    case LOCALE_ICURRENCY:
      // The two English rows share one answer and all other rows the second; a new row gets the
      // second unless its id is added here and in the next case.
      out = l.lcid == 0x0409 || l.lcid == 0x0809 ? u"0" : u"3";
      return true;
    case LOCALE_INEGCURR:
      out = l.lcid == 0x0409 || l.lcid == 0x0809 ? u"1" : u"8";
      return true;
    case LOCALE_SDATE:
      out = l.dateSep;
      return true;
    case LOCALE_STIME:
      out = l.timeSep;
      return true;
    case LOCALE_SSHORTDATE:
      out = l.shortDate;
      return true;
    case LOCALE_SLONGDATE:
      out = l.longDate;
      return true;
    case LOCALE_STIMEFORMAT:
      out = l.timeFormat;
      return true;
    case LOCALE_SYEARMONTH:
      out = l.yearMonth;
      return true;
    case LOCALE_IDATE:
    case LOCALE_ILDATE:
      out = l.idate;
      return true;
    case LOCALE_ITIME:
      out = l.itime;
      return true;
    case LOCALE_ITIMEMARKPOSN:
      out = l.itimemarkposn;
      return true;
    case LOCALE_ICENTURY:
      out = u"1";
      return true;
    case LOCALE_ITLZERO:
      // Derived from the start of the time picture: "HH:mm:ss" gives 1, while "h:mm:ss tt" and
      // "H:mm:ss" give 0.
      out = std::u16string(l.timeFormat).compare(0, 2, u"hh") == 0 ||
                    std::u16string(l.timeFormat).compare(0, 2, u"HH") == 0
                ? u"1"
                : u"0";
      return true;
    case LOCALE_IDAYLZERO:
      // Derived from the table's short date, as is the month below: "dd/MM/yyyy" gives 1 for both
      // and "d-M-yyyy" gives 0. Replacing LOCALE_SSHORTDATE does not change these answers.
      out = std::u16string(l.shortDate).find(u"dd") != std::u16string::npos ? u"1" : u"0";
      return true;
    case LOCALE_IMONLZERO:
      out = std::u16string(l.shortDate).find(u"MM") != std::u16string::npos ? u"1" : u"0";
      return true;
    case LOCALE_S1159:
      out = l.am;
      return true;
    case LOCALE_S2359:
      out = l.pm;
      return true;
    case LOCALE_SPOSITIVESIGN:
      out = u"";
      return true;
    case LOCALE_SNEGATIVESIGN:
      out = u"-";
      return true;
    case LOCALE_SISO639LANGNAME:
      out = l.iso639;
      return true;
    case LOCALE_SISO3166CTRYNAME:
      out = l.iso3166;
      return true;
    case LOCALE_SNAME:
      out = l.sname;
      return true;
    case LOCALE_SENGLANGUAGE:
      out = l.engLang;
      return true;
    case LOCALE_IFIRSTDAYOFWEEK:
      out = l.firstDay;
      return true;
    case LOCALE_INEGNUMBER:
      out = u"1";
      return true;
    default:
      return false;
  }
}

// Copies text out under the Win32 size rule. Sizes count characters with the NUL, so "de-DE" needs
// 6. Size 0 only asks for that number; a short buffer is left untouched and gives 0 with
// ERROR_INSUFFICIENT_BUFFER.
int Deliver(const std::u16string &s, LPWSTR buf, int size) {
  int need = static_cast<int>(s.size()) + 1;
  if (size == 0) return need;
  if (!buf || size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return need;
}

// The byte form of Deliver. The number of bytes can differ from the number of characters, so the
// text is converted in full before the caller's size is judged.
int DeliverA(const std::u16string &s, LPSTR buf, int size) {
  std::string n(static_cast<size_t>(
                    WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                '\0');
  // The length -1 makes both calls include the terminator, so n already ends in a NUL and the
  // memcpy below carries it along.
  WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, n.data(), static_cast<int>(n.size()), nullptr,
                      nullptr);
  int need = static_cast<int>(n.size());  // includes the NUL
  if (size == 0) return need;
  if (!buf || size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buf, n.data(), n.size());
  return need;
}

// Leaves the decision to SystemTimeToFileTime, which also sees the time of day. GetDateFormatW
// needs this check before Expand, which indexes the month names with wMonth - 1 and checks no
// range itself.
bool ValidDate(const SYSTEMTIME &st) {
  FILETIME ft;
  return SystemTimeToFileTime(&st, &ft);
}

SYSTEMTIME Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return st;
}

// The weekday of a date (0 = Sunday), from the date itself.
int DayOfWeek(const SYSTEMTIME &st) {
  // Converting to a file time and back makes the library compute the weekday, so a stale or unset
  // wDayOfWeek from the caller does not matter. It is used only if the conversion fails.
  FILETIME ft;
  SYSTEMTIME tmp = st;
  // The time of day has no bearing on the weekday, so it is cleared and cannot make the conversion
  // fail.
  tmp.wHour = tmp.wMinute = tmp.wSecond = tmp.wMilliseconds = 0;
  if (!SystemTimeToFileTime(&tmp, &ft)) return st.wDayOfWeek;
  SYSTEMTIME back;
  FileTimeToSystemTime(&ft, &back);
  return back.wDayOfWeek;
}

// Pads with zeros to at least width characters and never shortens: 5 at width 2 gives "05", but
// 2024 at width 2 stays "2024". Short years are therefore reduced with % 100 by the caller.
std::u16string Num(int v, int width) {
  std::u16string s = qv::Widen(std::to_string(v));
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
  return s;
}

// Expands a picture; `date` chooses the letters that count (d M y g for dates, h H m s t
// for times).
std::u16string Expand(const std::u16string &pic, const SYSTEMTIME &st, const Locale &l, bool date,
                      DWORD tflags) {
  // Each pass consumes either one quoted section or one run of equal characters.
  std::u16string out;
  size_t i = 0;
  while (i < pic.size()) {
    char16_t c = pic[i];
    // Quoted text is copied without its quotes, and a doubled quote inside it gives one:
    // 'o''clock' becomes o'clock. Without a closing quote the text runs to the end of the picture,
    // and i then lies past the end and stops the loop.
    if (c == u'\'') {
      size_t j = i + 1;
      while (j < pic.size()) {
        if (pic[j] == u'\'') {
          if (j + 1 < pic.size() && pic[j + 1] == u'\'') {
            out.push_back(u'\'');
            j += 2;
            continue;
          }
          break;
        }
        out.push_back(pic[j++]);
      }
      i = j + 1;
      continue;
    }
    // The length of the run selects the form: d is 5, dd is 05, ddd the short name and four or
    // more the full name.
    size_t n = 1;
    while (i + n < pic.size() && pic[i + n] == c) ++n;
    bool used = true;
    if (date) {
      // Weekdays count from Sunday = 0 but the name tables start on Monday, hence (wd + 6) % 7
      // below: Sunday 0 becomes 6 and Monday 1 becomes 0.
      int wd = DayOfWeek(st);
      switch (c) {
        case u'd':
          if (n == 1)
            out += Num(st.wDay, 1);
          else if (n == 2)
            out += Num(st.wDay, 2);
          else if (n == 3)
            out += l.names->abbrevDays[(wd + 6) % 7];
          else
            out += l.names->days[(wd + 6) % 7];
          break;
        case u'M':
          if (n == 1)
            out += Num(st.wMonth, 1);
          else if (n == 2)
            out += Num(st.wMonth, 2);
          else if (n == 3)
            out += l.names->abbrevMonths[st.wMonth - 1];
          else
            out += l.names->months[st.wMonth - 1];
          break;
        case u'y':
          // 2005 gives 5 for y and 05 for yy; three or more letters give the year with at least
          // four digits.
          if (n == 1)
            out += Num(st.wYear % 100, 1);
          else if (n == 2)
            out += Num(st.wYear % 100, 2);
          else
            out += Num(st.wYear, 4);
          break;
        case u'g':
          out += u"A.D.";
          break;
        default:
          used = false;
      }
    } else {
      bool h24 = tflags & TIME_FORCE24HOURFORMAT;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      int h12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
      switch (c) {
        case u'h':
          // With TIME_FORCE24HOURFORMAT even an h shows the 24-hour value, so 15:00 under "h" is
          // 15 and not 3.
          out += Num(h24 ? st.wHour : h12, n >= 2 ? 2 : 1);
          break;
        case u'H':
          out += Num(st.wHour, n >= 2 ? 2 : 1);
          break;
        case u'm':
          out += Num(st.wMinute, n >= 2 ? 2 : 1);
          break;
        case u's':
          out += Num(st.wSecond, n >= 2 ? 2 : 1);
          break;
        case u't': {
          if (tflags & TIME_NOTIMEMARKER) break;
          // The marker is empty in locales without AM and PM; substr(0, 1) of an empty string is
          // valid and gives an empty string.
          std::u16string mark = st.wHour < 12 ? l.am : l.pm;
          out += n == 1 ? mark.substr(0, 1) : mark;
          break;
        }
        default:
          used = false;
      }
    }
    // Separators, and letters that belong to the other kind of picture, are copied as they stand
    // for the whole run.
    if (!used) out.append(n, c);
    i += n;
  }
  return out;
}

// Removes the fields a time flag leaves out, with the separator before them.
std::u16string TrimTimePicture(const std::u16string &pic, DWORD flags) {
  // The letters to remove. Dropping the minutes drops the seconds too, so TIME_NOMINUTESORSECONDS
  // is tested first.
  std::u16string drop = (flags & TIME_NOMINUTESORSECONDS) ? u"ms"
                        : (flags & TIME_NOSECONDS)        ? u"s"
                                                          : u"";
  // A forced 24-hour clock makes the AM/PM marker redundant, so it is removed as well.
  bool noMarker = flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT);
  // With nothing to remove, the picture is returned exactly as given, trailing spaces included.
  if (drop.empty() && !noMarker) return pic;
  std::u16string out;
  size_t i = 0;
  while (i < pic.size()) {
    char16_t c = pic[i];
    bool remove = drop.find(c) != std::u16string::npos || (noMarker && c == u't');
    // For "h:mm:ss tt" without seconds, out holds "h:mm:" at the first s; the colon is popped, ss
    // is skipped and " tt" follows, giving "h:mm tt". Popping stops at a field letter, so earlier
    // fields survive.
    if (remove) {
      // Drop the separator text before the field (back to the last field letter).
      while (!out.empty() && std::u16string(u"hHmst").find(out.back()) == std::u16string::npos)
        out.pop_back();
      while (i < pic.size() && pic[i] == c) ++i;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  while (!out.empty() && (out.back() == u' ')) out.pop_back();
  return out;
}

}  // namespace

namespace qv {
// The name is stored even when it matches no row; the call then returns false and UserLocale uses
// the environment. A match by language alone counts as found. Replaced fields are kept and apply
// to whichever locale is now the user's.
bool SetUserLocale(const char *name) {
  std::lock_guard lk(g_mu);
  g_override = name ? name : "";
  return !name || ByPosix(name) != nullptr;
}
// The pointer refers to the static table, so the caller neither frees it nor needs to copy it.
const char *UserLocaleName() { return UserLocale().posix; }
// Pass the field number without flag bits, or the lookup in GetLocaleInfoW will not find it. Only
// GetLocaleInfo answers change: the date and time calls read their default pictures straight from
// the table.
void SetUserLocaleField(LCTYPE type, const char16_t *value) {
  std::lock_guard lk(g_mu);
  if (value)
    g_fields[type] = value;
  else
    g_fields.erase(type);
}
void ClearUserLocaleFields() {
  std::lock_guard lk(g_mu);
  g_fields.clear();
}
}  // namespace qv

// Checks the arguments, resolves the locale, then takes the replaced field or, failing that, the
// table's. Each failure returns 0 with the last error set.
int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buf, int size) {
  if (size < 0 || (size > 0 && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Locale *l = ForLcid(lcid);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool number = type & LOCALE_RETURN_NUMBER;
  LCTYPE t = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  std::u16string v;
  bool replaced = false;
  // Replacements also apply when the caller names the user locale by its own id, since the rows
  // are compared by address. UserLocale locks and releases g_mu before the lock below is taken;
  // calling it under that lock would lock a non-recursive mutex twice.
  if (l == &UserLocale()) {
    std::lock_guard lk(g_mu);
    auto it = g_fields.find(t);
    if (it != g_fields.end()) v = it->second, replaced = true;
  }
  // A replacement is used without consulting Field, so it can also answer a field number that
  // Field does not know.
  if (!replaced && !Field(*l, t, v)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (number) {
    // Numeric fields as a DWORD in the buffer (two characters' room).
    std::string s = qv::Utf16ToUtf8(v);
    // The language ids are stored as hex digits: "0409" must be read in base 16 to give 0x0409,
    // while the other fields are decimal.
    char *end = nullptr;
    unsigned long n =
        strtoul(s.c_str(), &end, (t == LOCALE_ILANGUAGE || t == LOCALE_IDEFAULTLANGUAGE) ? 16 : 10);
    // The whole text has to be a number. The grouping "3;0" stops at the semicolon and is refused,
    // as are names and empty fields.
    if (s.empty() || (end && *end)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // The size counts 16-bit characters, so a 4-byte DWORD takes 2 and there is no NUL.
    if (size == 0) return 2;
    if (size < 2) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DWORD d = static_cast<DWORD>(n);
    std::memcpy(buf, &d, sizeof d);
    return 2;
  }
  return Deliver(v, buf, size);
}

// Wraps the wide form. Sizes here count bytes, so a numeric field that takes 2 wide characters
// takes 4.
int GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR buf, int size) {
  if (type & LOCALE_RETURN_NUMBER) {
    // The number passes through a local buffer as raw bytes; it is not text and must not go
    // through the code page conversion.
    WCHAR w[2];
    int r = GetLocaleInfoW(lcid, type, size ? w : nullptr, size ? 2 : 0);
    if (r == 0) return 0;
    if (size == 0) return 4;
    if (size < 4) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buf, w, 4);
    return 4;
  }
  // The first call asks for the length and reports a bad locale or field; the second fetches the
  // text.
  int n = GetLocaleInfoW(lcid, type, nullptr, 0);
  if (n == 0) return 0;
  std::u16string w(static_cast<size_t>(n), 0);
  GetLocaleInfoW(lcid, type, w.data(), n);
  // Removes the terminator that n counted, because DeliverA adds its own when it converts.
  w.pop_back();
  return DeliverA(w, buf, size);
}

// Formats the date part. With no picture and no format flag the locale's short date is used; if
// several flags are set, the long date wins over year and month, and that over the short date.
int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME *st, LPCWSTR picture, LPWSTR buf,
                   int size) {
  const Locale *l = ForLcid(lcid);
  if (!l || size < 0 || (size > 0 && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A picture and a flag that selects a stock format contradict each other, so the combination is
  // refused.
  if (picture && (flags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME t = st ? *st : Now();
  if (!ValidDate(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string pic = picture                    ? std::u16string(picture)
                       : (flags & DATE_LONGDATE)  ? l->longDate
                       : (flags & DATE_YEARMONTH) ? l->yearMonth
                                                  : l->shortDate;
  return Deliver(Expand(pic, t, *l, true, 0), buf, size);
}

// Formats the time part. The date fields are neither checked nor read, so a SYSTEMTIME with only
// its time filled in is accepted.
int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME *st, LPCWSTR picture, LPWSTR buf,
                   int size) {
  const Locale *l = ForLcid(lcid);
  if (!l || size < 0 || (size > 0 && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME t = st ? *st : Now();
  if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Flags cut the picture down before it is filled in, for the caller's picture as well as the
  // locale's. Expand still needs the flags for the 24-hour clock.
  std::u16string pic =
      TrimTimePicture(picture ? std::u16string(picture) : std::u16string(l->timeFormat), flags);
  return Deliver(Expand(pic, t, *l, false, flags), buf, size);
}

namespace {
// Widens text in the ANSI code page. Null and a failed conversion both give an empty string; the
// size of at least 1 leaves pop_back a character to remove.
std::u16string WidenAcp(LPCSTR s) {
  if (!s) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  std::u16string w(static_cast<size_t>(n > 0 ? n : 1), 0);
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  w.pop_back();
  return w;
}
}  // namespace

int GetDateFormatA(LCID lcid, DWORD flags, const SYSTEMTIME *st, LPCSTR picture, LPSTR buf,
                   int size) {
  // A null picture and an empty one both widen to an empty string, so the calls below test the
  // original pointer: null selects the locale's format, empty yields empty output.
  std::u16string pic = WidenAcp(picture);
  int n = GetDateFormatW(lcid, flags, st, picture ? pic.c_str() : nullptr, nullptr, 0);
  if (n == 0) return 0;
  std::u16string w(static_cast<size_t>(n), 0);
  GetDateFormatW(lcid, flags, st, picture ? pic.c_str() : nullptr, w.data(), n);
  w.pop_back();
  return DeliverA(w, buf, size);
}

int GetTimeFormatA(LCID lcid, DWORD flags, const SYSTEMTIME *st, LPCSTR picture, LPSTR buf,
                   int size) {
  std::u16string pic = WidenAcp(picture);
  // As in GetDateFormatA, the wide form first reports the length with its NUL, then fills the
  // buffer, and DeliverA applies the caller's size in bytes.
  int n = GetTimeFormatW(lcid, flags, st, picture ? pic.c_str() : nullptr, nullptr, 0);
  if (n == 0) return 0;
  std::u16string w(static_cast<size_t>(n), 0);
  GetTimeFormatW(lcid, flags, st, picture ? pic.c_str() : nullptr, w.data(), n);
  w.pop_back();
  return DeliverA(w, buf, size);
}

// User, system, thread and interface language all come from the one user locale, so pinning it
// with SetUserLocale changes all seven answers together.
LCID GetUserDefaultLCID() { return UserLocale().lcid; }
LCID GetSystemDefaultLCID() { return UserLocale().lcid; }
LCID GetThreadLocale() { return UserLocale().lcid; }
// The table's ids have no sort bits, so narrowing to 16 bits loses nothing.
LANGID GetUserDefaultLangID() { return static_cast<LANGID>(UserLocale().lcid); }
LANGID GetSystemDefaultLangID() { return static_cast<LANGID>(UserLocale().lcid); }
LANGID GetUserDefaultUILanguage() { return static_cast<LANGID>(UserLocale().lcid); }
LANGID GetSystemDefaultUILanguage() { return static_cast<LANGID>(UserLocale().lcid); }

// Accepts only the exact ids in the table. Default and language-only ids such as 0x0400 or 0x0007
// give FALSE, although ForLcid resolves them.
BOOL IsValidLocale(LCID lcid, DWORD) {
  for (const auto &l : kLocales)
    if (l.lcid == (lcid & 0xFFFF)) return TRUE;
  return FALSE;
}

int GetUserDefaultLocaleName(LPWSTR name, int size) {
  return Deliver(UserLocale().sname, name, size);
}

// Because ForLcid resolves the id, default and language-only ids get the name of a concrete row:
// 0x0007 gives "de-DE".
int LCIDToLocaleName(LCID lcid, LPWSTR name, int size, DWORD) {
  const Locale *l = ForLcid(lcid);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(l->sname, name, size);
}

// Null stands for the user locale. Other names must match a full hyphenated name, ignoring ASCII
// case, so "DE-de" gives 0x0407 but "de" alone fails with 0.
LCID LocaleNameToLCID(LPCWSTR name, DWORD) {
  if (!name) return GetUserDefaultLCID();
  for (const auto &l : kLocales)
    if (qv::StrICmpAscii(name, l.sname) == 0) return l.lcid;
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}
