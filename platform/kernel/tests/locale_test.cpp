/*
 * Checks the Windows locale calls against fixed English and German results: single texts, number
 * and narrow forms, date and time pictures, error codes, and how the user's locale is chosen. The
 * tests share one process-wide setting, the user locale, which LocaleScope sets for a block and
 * then hands back to the environment. The environment test changes the variables themselves and
 * puts them back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"

namespace {
// The returned length includes the NUL, hence n - 1. An empty text, such as the German
// LOCALE_S1159, has length 1 and gives "", which stays distinct from the "<fail>" for 0.
std::u16string Info(LCTYPE t) {
  WCHAR buf[128];
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, t, buf, 128);
  return n > 0 ? std::u16string(buf, static_cast<size_t>(n - 1)) : u"<fail>";
}

// The destructor clears the setting and does not bring back an earlier one, so scopes must not be
// nested.
class LocaleScope {
 public:
  explicit LocaleScope(const char *name) { qv::SetUserLocale(name); }
  ~LocaleScope() { qv::SetUserLocale(nullptr); }
};
}  // namespace

struct LocaleCase {
  const char *locale;
  LCTYPE type;
  const char16_t *value;
};

class LocaleTexts : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTexts, FromTheTable) {
  LocaleScope scope(GetParam().locale);
  EXPECT_EQ(Info(GetParam().type), GetParam().value);
}

// Numeric settings come back as text too: LOCALE_ITIME is "0" for a 12-hour clock and "1" for a
// 24-hour one. The month constants are consecutive, so LOCALE_SMONTHNAME1 + 2 is March.
INSTANTIATE_TEST_SUITE_P(
    EnglishAndGerman, LocaleTexts,
    ::testing::Values(
        LocaleCase{"en_US", LOCALE_SDECIMAL, u"."}, LocaleCase{"en_US", LOCALE_STHOUSAND, u","},
        LocaleCase{"en_US", LOCALE_SLIST, u","}, LocaleCase{"en_US", LOCALE_STIME, u":"},
        LocaleCase{"en_US", LOCALE_SDATE, u"/"}, LocaleCase{"en_US", LOCALE_S1159, u"AM"},
        LocaleCase{"en_US", LOCALE_S2359, u"PM"}, LocaleCase{"en_US", LOCALE_ITIME, u"0"},
        LocaleCase{"en_US", LOCALE_ITIMEMARKPOSN, u"0"},
        LocaleCase{"en_US", LOCALE_IDEFAULTCODEPAGE, u"437"},
        LocaleCase{"en_US", LOCALE_STIMEFORMAT, u"h:mm:ss tt"},
        LocaleCase{"en_US", LOCALE_SSHORTDATE, u"M/d/yyyy"},
        LocaleCase{"en_US", LOCALE_SLONGDATE, u"dddd, MMMM d, yyyy"},
        LocaleCase{"de_DE", LOCALE_SDECIMAL, u","}, LocaleCase{"de_DE", LOCALE_STHOUSAND, u"."},
        LocaleCase{"de_DE", LOCALE_SLIST, u";"}, LocaleCase{"de_DE", LOCALE_SDATE, u"."},
        LocaleCase{"de_DE", LOCALE_S1159, u""}, LocaleCase{"de_DE", LOCALE_ITIME, u"1"},
        LocaleCase{"de_DE", LOCALE_IDEFAULTCODEPAGE, u"850"},
        LocaleCase{"de_DE", LOCALE_STIMEFORMAT, u"HH:mm:ss"},
        LocaleCase{"de_DE", LOCALE_SSHORTDATE, u"dd.MM.yyyy"},
        LocaleCase{"de_DE", LOCALE_SLONGDATE, u"dddd, d. MMMM yyyy"},
        LocaleCase{"de_DE", LOCALE_SMONTHNAME1 + 2, u"M\u00e4rz"}));

TEST(Locale, BufferSizesNumbersAndNarrowForm) {
  LocaleScope scope("de_DE");
  // With no buffer the call returns the size needed: "dddd, d. MMMM yyyy" has 18 characters, and
  // the NUL makes 19.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLONGDATE, nullptr, 0), 19);
  WCHAR small[4];
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLONGDATE, small, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  DWORD cp = 0;
  // LOCALE_RETURN_NUMBER writes a DWORD into the buffer instead of text. Sizes still count in
  // WCHARs, so its four bytes are given, and returned, as 2.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&cp), 2),
            2);
  EXPECT_EQ(cp, 850u);
  char narrow[8];
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_USE_CP_ACP, narrow, 8), 2);
  EXPECT_STREQ(narrow, ",");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, small, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_SDECIMAL, small, 4), 0);  // not in the table
  EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
  // The primary language is the low ten bits of the id: 0x0407 gives 0x07, German.
  EXPECT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), LANG_GERMAN);
  // An explicit id is served whatever the user's locale.
  WCHAR buf[8];
  ASSERT_GT(GetLocaleInfoW(0x0409, LOCALE_SDECIMAL, buf, 8), 0);
  EXPECT_EQ(std::u16string(buf), u".");
}

TEST(Locale, DatesAndTimes) {
  // The weekday field is 0, which would be a Sunday; the expected "Tuesday" shows that the weekday
  // is worked out from the date.
  SYSTEMTIME st{2024, 3, 0, 5, 14, 7, 9, 0};  // a Tuesday
  WCHAR buf[128];
  auto date = [&](DWORD flags, const char16_t *pic) {
    int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &st, pic, buf, 128);
    return n ? std::u16string(buf, static_cast<size_t>(n - 1)) : u"<fail>";
  };
  auto time = [&](DWORD flags, const char16_t *pic) {
    int n = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &st, pic, buf, 128);
    return n ? std::u16string(buf, static_cast<size_t>(n - 1)) : u"<fail>";
  };
  {
    LocaleScope scope("en_US");
    EXPECT_EQ(date(DATE_SHORTDATE, nullptr), u"3/5/2024");
    EXPECT_EQ(date(DATE_LONGDATE, nullptr), u"Tuesday, March 5, 2024");
    EXPECT_EQ(date(0, u"yyyyMMdd"), u"20240305");
    // Quoted text is copied as it is, and a doubled quote inside it stands for one apostrophe.
    EXPECT_EQ(date(0, u"ddd d MMM yy 'o''clock'"), u"Tue 5 Mar 24 o'clock");
    EXPECT_EQ(time(0, nullptr), u"2:07:09 PM");
    // Leaving out the seconds must also remove the separator before them.
    EXPECT_EQ(time(TIME_NOSECONDS, nullptr), u"2:07 PM");
    // The 24-hour flag changes the hour and drops the AM/PM mark, though the en_US picture has
    // one.
    EXPECT_EQ(time(TIME_FORCE24HOURFORMAT, nullptr), u"14:07:09");
  }
  {
    LocaleScope scope("de_DE");
    EXPECT_EQ(date(DATE_SHORTDATE, nullptr), u"05.03.2024");
    EXPECT_EQ(date(DATE_LONGDATE, nullptr), u"Dienstag, 5. M\u00e4rz 2024");
    EXPECT_EQ(time(0, nullptr), u"14:07:09");
    EXPECT_EQ(time(TIME_NOSECONDS, nullptr), u"14:07");
    char narrow[64];
    int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, narrow, 64);
    EXPECT_EQ(std::string(narrow, static_cast<size_t>(n - 1)), "05.03.2024");
  }
  // Both scopes have ended, so the locale comes from the environment again; the checks from here
  // on look at errors and not at locale texts.
  SYSTEMTIME bad{2024, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, buf, 128), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A picture and a format flag such as DATE_SHORTDATE exclude each other.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, u"yyyy", buf, 128), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Locale, ChosenFromTheEnvironment) {
  const char *vars[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};
  std::string saved[4];
  bool had[4];
  for (int i = 0; i < 4; ++i) {
    const char *v = getenv(vars[i]);
    // An unset variable and an empty one must be told apart to be restored as they were. The value
    // is copied before unsetenv, which may invalidate the pointer from getenv.
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
    unsetenv(vars[i]);
  }
  qv::SetUserLocale(nullptr);
  EXPECT_STREQ(qv::UserLocaleName(), "en_US");
  // The name follows each setenv without another SetUserLocale call, so it must be read from the
  // environment anew. LC_NUMERIC outranks LANG, and LC_ALL outranks both; whatever follows "." or
  // "@" is cut off.
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_STREQ(qv::UserLocaleName(), "de_DE");
  setenv("LC_NUMERIC", "en_GB.UTF-8", 1);
  EXPECT_STREQ(qv::UserLocaleName(), "en_GB");
  setenv("LC_ALL", "fr_FR@euro", 1);
  EXPECT_STREQ(qv::UserLocaleName(), "fr_FR");
  // "C" means en_US here and does not fall through to LC_NUMERIC, which still holds en_GB.
  setenv("LC_ALL", "C", 1);
  EXPECT_STREQ(qv::UserLocaleName(), "en_US");
  // An explicit choice wins over LC_ALL until it is cleared with null; an unknown name is reported
  // with false.
  EXPECT_TRUE(qv::SetUserLocale("de_DE"));
  EXPECT_STREQ(qv::UserLocaleName(), "de_DE");
  EXPECT_FALSE(qv::SetUserLocale("xx_YY"));
  qv::SetUserLocale(nullptr);
  for (int i = 0; i < 4; ++i) {
    if (had[i])
      setenv(vars[i], saved[i].c_str(), 1);
    else
      unsetenv(vars[i]);
  }
}
