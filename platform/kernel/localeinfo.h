// Locale information and date/time formatting from the process's regional settings.
// The user locale is taken from the POSIX locale environment (LC_ALL, LC_NUMERIC, LANG)
// and served from our own table (en_US, en_GB, de_DE, de_AT, de_CH, fr_FR, it_IT, es_ES,
// nl_NL), English (United States) for any other; tests pin it with qv::SetUserLocale.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/langid.h"

using LCTYPE = DWORD;

inline constexpr LCID LOCALE_NEUTRAL = 0x0000;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_CUSTOM_DEFAULT = 0x0C00;

inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;
inline constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000;
inline constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;

inline constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;
inline constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;
inline constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
inline constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x0004;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
inline constexpr LCTYPE LOCALE_SCOUNTRY = 0x0006;
inline constexpr LCTYPE LOCALE_SABBREVCTRYNAME = 0x0007;
inline constexpr LCTYPE LOCALE_SNATIVECTRYNAME = 0x0008;
inline constexpr LCTYPE LOCALE_IDEFAULTLANGUAGE = 0x0009;
inline constexpr LCTYPE LOCALE_IDEFAULTCOUNTRY = 0x000A;
inline constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x000B;
inline constexpr LCTYPE LOCALE_SLIST = 0x000C;
inline constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
inline constexpr LCTYPE LOCALE_SGROUPING = 0x0010;
inline constexpr LCTYPE LOCALE_IDIGITS = 0x0011;
inline constexpr LCTYPE LOCALE_ILZERO = 0x0012;
inline constexpr LCTYPE LOCALE_SNATIVEDIGITS = 0x0013;
inline constexpr LCTYPE LOCALE_SCURRENCY = 0x0014;
inline constexpr LCTYPE LOCALE_SINTLSYMBOL = 0x0015;
inline constexpr LCTYPE LOCALE_SMONDECIMALSEP = 0x0016;
inline constexpr LCTYPE LOCALE_SMONTHOUSANDSEP = 0x0017;
inline constexpr LCTYPE LOCALE_SMONGROUPING = 0x0018;
inline constexpr LCTYPE LOCALE_ICURRDIGITS = 0x0019;
inline constexpr LCTYPE LOCALE_ICURRENCY = 0x001B;
inline constexpr LCTYPE LOCALE_INEGCURR = 0x001C;
inline constexpr LCTYPE LOCALE_SDATE = 0x001D;
inline constexpr LCTYPE LOCALE_STIME = 0x001E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
inline constexpr LCTYPE LOCALE_IDATE = 0x0021;
inline constexpr LCTYPE LOCALE_ILDATE = 0x0022;
inline constexpr LCTYPE LOCALE_ITIME = 0x0023;
inline constexpr LCTYPE LOCALE_ICENTURY = 0x0024;
inline constexpr LCTYPE LOCALE_ITLZERO = 0x0025;
inline constexpr LCTYPE LOCALE_IDAYLZERO = 0x0026;
inline constexpr LCTYPE LOCALE_IMONLZERO = 0x0027;
inline constexpr LCTYPE LOCALE_S1159 = 0x0028;
inline constexpr LCTYPE LOCALE_S2359 = 0x0029;
inline constexpr LCTYPE LOCALE_SDAYNAME1 = 0x002A;  // Monday; ..7 = Sunday
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x0031;
inline constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x0038;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x0044;
inline constexpr LCTYPE LOCALE_SPOSITIVESIGN = 0x0050;
inline constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x0051;
inline constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
inline constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;
inline constexpr LCTYPE LOCALE_SNAME = 0x005C;
inline constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
inline constexpr LCTYPE LOCALE_SENGLISHLANGUAGENAME = 0x1001;
inline constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
inline constexpr LCTYPE LOCALE_SENGLISHCOUNTRYNAME = 0x1002;
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
inline constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
inline constexpr LCTYPE LOCALE_ITIMEMARKPOSN = 0x1005;
inline constexpr LCTYPE LOCALE_SYEARMONTH = 0x1006;
inline constexpr LCTYPE LOCALE_IFIRSTDAYOFWEEK = 0x100C;
inline constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;

// Characters written including the NUL (bytes for the A form); with size 0, the size
// needed. ERROR_INSUFFICIENT_BUFFER when too small, ERROR_INVALID_PARAMETER for an
// unknown locale, ERROR_INVALID_FLAGS for an unknown field.
int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buf, int size);
int GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR buf, int size);
inline int GetLocaleInfo(LCID l, LCTYPE t, LPWSTR b, int s) { return GetLocaleInfoW(l, t, b, s); }

inline constexpr DWORD DATE_SHORTDATE = 0x1;
inline constexpr DWORD DATE_LONGDATE = 0x2;
inline constexpr DWORD DATE_USE_ALT_CALENDAR = 0x4;
inline constexpr DWORD DATE_YEARMONTH = 0x8;
inline constexpr DWORD TIME_NOMINUTESORSECONDS = 0x1;
inline constexpr DWORD TIME_NOSECONDS = 0x2;
inline constexpr DWORD TIME_NOTIMEMARKER = 0x4;
inline constexpr DWORD TIME_FORCE24HOURFORMAT = 0x8;

// A null time formats the current local time. Pictures: d dd ddd dddd M MM MMM MMMM y yy
// yyyy, 'quoted text'; h hh H HH m mm s ss t tt.
int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME *st, LPCWSTR picture, LPWSTR buf,
                   int size);
int GetDateFormatA(LCID lcid, DWORD flags, const SYSTEMTIME *st, LPCSTR picture, LPSTR buf,
                   int size);
int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME *st, LPCWSTR picture, LPWSTR buf,
                   int size);
int GetTimeFormatA(LCID lcid, DWORD flags, const SYSTEMTIME *st, LPCSTR picture, LPSTR buf,
                   int size);

LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
BOOL IsValidLocale(LCID lcid, DWORD flags);
inline constexpr int LOCALE_NAME_MAX_LENGTH = 85;
int GetUserDefaultLocaleName(LPWSTR name, int size);
int LCIDToLocaleName(LCID lcid, LPWSTR name, int size, DWORD flags);
LCID LocaleNameToLCID(LPCWSTR name, DWORD flags);

namespace qv {
// Pins the user locale by POSIX name ("de_DE", "en_US.UTF-8"); null returns to the
// environment's. Returns whether the name is in the table.
bool SetUserLocale(const char *name);
// The POSIX name of the user locale in use ("en_US").
const char *UserLocaleName();
// Replaces one field of the user locale as GetLocaleInfo answers it (tests of unusual
// regional settings); a null value removes the replacement.
void SetUserLocaleField(LCTYPE type, const char16_t *value);
void ClearUserLocaleFields();
}  // namespace qv
