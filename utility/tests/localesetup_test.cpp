/*
 * Checks the locale record built from pinned regional settings and what depends on it: number
 * streams, the C run-time's numeric category, warning boxes, and the facets that read and write
 * dates and times. All of this is process-wide state, so a test holds a PinnedLocale for as long
 * as it needs the settings, and its destructor puts the defaults back. The record is built by the
 * first GetLocaleInfo call after a pin. Tests that override a single field therefore pass false to
 * the pin, set the field, and only then ask for the record.
 */
#include "utility/locale/localesetup.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>

#include "utility/text/numtext.h"
#include "utility/text/stringstream.h"
#include "utility/tests/locale_pin.h"
#include "utility/tests/print_string.h"
#include "utility/locale/zeltime.h"

using ZEL::String;
using ZEL::testing::LocaleMessages;
using ZEL::testing::PinnedLocale;

namespace {

// A new stream takes the global locale in force at this moment, which makes this a probe for
// whether the record has changed it. Precision is the default of six significant digits.
String Written(double v) {
  ZEL::OStringStream out;
  out << v;
  return out.str();
}

TEST(LocaleSetup, GermanSettingsGiveCommaAndNoThousandsSeparator) {
  PinnedLocale de("de_DE");
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  // A second call returns the same record and does not build another.
  EXPECT_EQ(info, ZEL::GetLocaleInfo());
  EXPECT_STREQ(info->decimalSepA, ",");
  EXPECT_EQ(std::u16string(info->decimalSep), u",");
  // The record keeps the user's thousands separator even though the streams below write no
  // grouping.
  EXPECT_EQ(std::u16string(info->thousandSep), u".");
  EXPECT_EQ(std::u16string(info->timeSep), u":");
  EXPECT_EQ(std::u16string(info->dateSep), u".");
  EXPECT_EQ(std::u16string(info->listSep), u";");
  EXPECT_EQ(std::u16string(info->amDesignator), u"");
  EXPECT_EQ(info->timeFormat, u"HH:mm:ss");
  EXPECT_EQ(info->shortDateFormat, u"dd.MM.yyyy");
  EXPECT_EQ(info->longDateFormat, u"dddd, d. MMMM yyyy");
  // This is the OEM code page used by consoles, not the ANSI one.
  EXPECT_EQ(info->codePage, 850);
  EXPECT_TRUE(info->is24Hour);
  EXPECT_FALSE(info->amPmFirst);
  EXPECT_TRUE(info->localeBuilt);
  EXPECT_TRUE(LocaleMessages::Texts().empty());

  ZEL::OStringStream out;
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out.precision(1);
  out << 1234567.5 << u' ' << 1234567 << u' ' << -9876543210LL;
  EXPECT_EQ(out.str(), u"1234567,5 1234567 -9876543210");
  // Narrow streams made now take the same punctuation.
  std::ostringstream narrow;
  narrow << std::fixed << std::setprecision(1) << 1234567.5 << ' ' << 1234567;
  EXPECT_EQ(narrow.str(), "1234567,5 1234567");
  // Reading takes the comma and refuses grouping.
  ZEL::IStringStream in(u"2,25 1.000");
  // The second number ends at the point, which is neither decimal sign nor grouping here, so b
  // becomes 1 and ".000" stays unread.
  double a = 0, b = 0;
  in >> a >> b;
  EXPECT_DOUBLE_EQ(a, 2.25);
  EXPECT_DOUBLE_EQ(b, 1);
  // Classic streams stay classic.
  ZEL::Automation::ClassicOStringStream classic;
  classic << 2.5;
  EXPECT_EQ(classic.str(), u"2.5");
  // The run-time numeric category follows.
  EXPECT_EQ(ZEL::RuntimeDecimalPoint(), ",");
  EXPECT_EQ(ZEL::RuntimeNumericLocaleName(), "de_DE");
}

TEST(LocaleSetup, UnitedStatesAndBritishClocks) {
  {
    PinnedLocale us("en_US");
    const LocaleInfo *info = ZEL::GetLocaleInfo();
    EXPECT_FALSE(info->is24Hour);
    EXPECT_EQ(std::u16string(info->amDesignator), u"AM");
    EXPECT_EQ(std::u16string(info->pmDesignator), u"PM");
    EXPECT_EQ(info->codePage, 437);
    // Seven digits before the decimal sign exceed the precision of six, so the default format
    // switches to an exponent; 12345 still fits and is written without grouping.
    EXPECT_EQ(Written(1234567.5), u"1.23457e+06");
    EXPECT_EQ(Written(12345), u"12345");
  }
  {
    PinnedLocale gb("en_GB");
    EXPECT_TRUE(ZEL::GetLocaleInfo()->is24Hour);
    EXPECT_EQ(ZEL::GetLocaleInfo()->shortDateFormat, u"dd/MM/yyyy");
  }
  // After the tests the stream locale is the classic one again.
  EXPECT_EQ(Written(2.5), u"2.5");
  EXPECT_EQ(ZEL::RuntimeDecimalPoint(), ".");
}

TEST(LocaleSetup, UserLocaleKeepsGrouping) {
  PinnedLocale de("de_DE");
  ZEL::OStringStream out;
  // The locale has to be imbued explicitly, since new streams get the variant without grouping.
  out.imbue(ZEL::GetUserLocale());
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out.precision(1);
  out << 1234567.5;
  EXPECT_EQ(out.str(), u"1.234.567,5");
  // A copy each time; the stream locale is not changed by it.
  EXPECT_EQ(Written(0.5), u"0,5");
}

TEST(LocaleSetup, SeparatorWarningsShowOnlyTheLast) {
  {
    // Swiss settings: decimal point and date separator are both ".".
    PinnedLocale ch("de_CH", false);
    // The box appears during this first call, because the pin was told not to build.
    ZEL::GetLocaleInfo();
    ASSERT_EQ(LocaleMessages::Texts().size(), 1u);
    EXPECT_EQ(LocaleMessages::Captions()[0], u"TREVO Locale");
    EXPECT_EQ(LocaleMessages::Texts()[0],
              u"Warning: your current Regional Settings specify the same separator for dates\n"
              u"as for the decimal point. This will cause the DataPad to interpret times "
              u"incorrectly.");
    // A separator warning does not stop the build.
    EXPECT_TRUE(ZEL::GetLocaleInfo()->localeBuilt);
  }
  {
    PinnedLocale ch("de_CH", false);
    // Now the list separator clashes with the decimal point as well as the date separator. One box
    // is still expected, with the text about lists, so the later finding replaces the earlier one.
    qv::SetUserLocaleField(LOCALE_SLIST, u".");
    ZEL::GetLocaleInfo();
    ASSERT_EQ(LocaleMessages::Texts().size(), 1u);
    EXPECT_EQ(LocaleMessages::Texts()[0],
              u"Warning: your current Regional Settings specify the same separator for lists\n"
              u"as for the decimal symbol. This may cause problems for the arithmetic "
              u"extension.");
  }
}

TEST(LocaleSetup, UnusualDecimalSeparatorIsShownWithItsCodes) {
  PinnedLocale us("en_US", false);
  // A middle dot is a single character but neither a point nor a comma. The build warns, showing
  // the character and its hexadecimal code, and then uses it all the same in the outputs below.
  qv::SetUserLocaleField(LOCALE_SDECIMAL, u"\u00b7");
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  ASSERT_EQ(LocaleMessages::Texts().size(), 1u);
  EXPECT_EQ(LocaleMessages::Texts()[0],
            u"Warning: your current Regional Settings specify an invalid decimal point separator.\n"
            u"This may cause problems with the DataPad.\nDecimal point separator = \u00b7 < b7 >");
  EXPECT_TRUE(info->localeBuilt);
  EXPECT_EQ(Written(0.5), u"0\u00b75");
  TimeDate t;
  t.seconds = 1.5;
  String clock;
  ZEL::FormatTimeOfDay(t, clock, 1, false, 0);
  EXPECT_EQ(clock, u"0:00:01\u00b75");
  // 1572864 is 1.5 times 1048576, so it shows the separator, while 524288 is below one megabyte
  // and comes out as exactly 512 KB.
  EXPECT_EQ(ZEL::FormatByteSize(1572864), u"1\u00b75 MB");
  EXPECT_EQ(ZEL::FormatByteSize(524288), u"512 KB");

  // Made while the first pin still lives. Its constructor empties the message list, so the single
  // text counted below belongs to this second build.
  PinnedLocale twoChars("en_US", false);
  qv::SetUserLocaleField(LOCALE_SDECIMAL, u",,");
  ZEL::GetLocaleInfo();
  ASSERT_EQ(LocaleMessages::Texts().size(), 1u);
  EXPECT_NE(LocaleMessages::Texts()[0].ToStdWString().find(u"= ,, < 2c 2c >"),
            std::u16string::npos);
}

TEST(LocaleSetup, FailedReadShowsTheErrorAndBuildsNothing) {
  PinnedLocale us("en_US", false);
  // The text is too long for the field of the morning designator, which makes the read fail
  // partway: separators read earlier keep their values, and the run-time numeric locale stays at
  // "C".
  qv::SetUserLocaleField(LOCALE_S1159, u"a designator far too long");
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  ASSERT_EQ(LocaleMessages::Texts().size(), 1u);
  EXPECT_EQ(LocaleMessages::Texts()[0],
            u"Error determining current Regional Settings. This could\ncause the DataPad to "
            u"interpret times incorrectly.");
  EXPECT_FALSE(info->localeBuilt);
  // What was read before the failure stays.
  EXPECT_EQ(std::u16string(info->decimalSep), u".");
  EXPECT_EQ(std::u16string(info->listSep), u",");
  EXPECT_EQ(std::u16string(info->amDesignator), u"");
  EXPECT_EQ(ZEL::RuntimeNumericLocaleName(), "C");
}

TEST(LocaleSetup, ForeignRuntimeNumericLocaleLeavesEverythingAsItIs) {
  // Copied into a string because a later setlocale call may overwrite the text that the returned
  // pointer refers to.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  {
    PinnedLocale de("de_DE", false);
    // Any name other than the plain "C" tells the build that someone else has set this category.
    // The separators are still read, but the record is not marked as built, no box is shown and
    // the streams keep the classic point.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
    const LocaleInfo *info = ZEL::GetLocaleInfo();
    EXPECT_FALSE(info->localeBuilt);
    EXPECT_TRUE(LocaleMessages::Texts().empty());
    EXPECT_EQ(std::u16string(info->decimalSep), u",");
    EXPECT_EQ(Written(0.5), u"0.5");
  }
  // Restores the category for the tests that follow, as it belongs to the whole process.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Parses text with the stream locale's time facet into t.
std::ios_base::iostate Parse(const char16_t *text, char what, std::tm &t) {
  ZEL::IStringStream in(text);
  std::ios_base::iostate err = std::ios_base::goodbit;
  // The facet comes from the stream's own locale, so the pin active in the calling test decides
  // order, separators and names.
  const ZEL::time_get &facet = ZEL::UseTimeGet(in.getloc());
  std::istreambuf_iterator<char16_t> it(in), end;
  switch (what) {
    case 't':
      facet.get_time(it, end, in, err, &t);
      break;
    case 'd':
      facet.get_date(it, end, in, err, &t);
      break;
    case 'y':
      facet.get_year(it, end, in, err, &t);
      break;
    case 'w':
      facet.get_weekday(it, end, in, err, &t);
      break;
    case 'm':
      facet.get_monthname(it, end, in, err, &t);
      break;
  }
  return err;
}

// Only failbit counts: a successful parse that uses up the text may also set eofbit.
bool Failed(std::ios_base::iostate err) { return (err & std::ios_base::failbit) != 0; }

TEST(TimeParsing, TimesWithMinutesSecondsAndUnlimitedHours) {
  PinnedLocale de("de_DE");
  std::tm t{};
  EXPECT_FALSE(Failed(Parse(u"13:05:09", 't', t)));
  EXPECT_EQ(t.tm_hour, 13);
  EXPECT_EQ(t.tm_min, 5);
  EXPECT_EQ(t.tm_sec, 9);
  t = {};
  EXPECT_FALSE(Failed(Parse(u"13:05", 't', t)));
  EXPECT_EQ(t.tm_hour, 13);
  EXPECT_EQ(t.tm_min, 5);
  // minutes:seconds before the decimal point; the fraction stays in the input.
  t = {};
  ZEL::IStringStream in(u"05:30,25");
  std::ios_base::iostate err = std::ios_base::goodbit;
  std::istreambuf_iterator<char16_t> it(in), end;
  // The returned iterator marks where parsing stopped and is kept to look at the unread rest.
  it = ZEL::UseTimeGet(in.getloc()).get_time(it, end, in, err, &t);
  EXPECT_FALSE(Failed(err));
  EXPECT_EQ(t.tm_hour, 0);
  EXPECT_EQ(t.tm_min, 5);
  EXPECT_EQ(t.tm_sec, 30);
  // Must hold before the next line, as an end iterator may not be dereferenced.
  ASSERT_NE(it, end);
  EXPECT_EQ(*it, u',');
  // Hours beyond a day only without a day of the month, and only with seconds.
  t = {};
  EXPECT_FALSE(Failed(Parse(u"25:00:00", 't', t)));
  EXPECT_EQ(t.tm_hour, 25);
  t = {};
  // Without seconds the hour must lie within a day, so 25 is refused here although 25:00:00
  // passed.
  EXPECT_TRUE(Failed(Parse(u"25:00", 't', t)));
  t = {};
  t.tm_mday = 1;
  EXPECT_TRUE(Failed(Parse(u"25:00:00", 't', t)));
  // In turn: minutes and seconds of 60, a lone number, a wrong separator, and no digits at all.
  for (const char16_t *bad : {u"12:60:00", u"12:00:60", u"12", u"12-00", u"x"}) {
    t = {};
    EXPECT_TRUE(Failed(Parse(bad, 't', t))) << String(bad).ToUtf8();
  }
}

TEST(TimeParsing, DatesInTheLocaleOrderAndYears) {
  {
    PinnedLocale de("de_DE");
    std::tm t{};
    EXPECT_FALSE(Failed(Parse(u"02.01.2024", 'd', t)));
    EXPECT_EQ(t.tm_mday, 2);
    // Months count from 0 and years from 1900, so January 2024 is 0 and 124.
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_year, 124);
    t = {};
    // Spaces and separators other than the locale's own point are accepted, and the two-digit 99
    // means 1999.
    EXPECT_FALSE(Failed(Parse(u"2 / 1 , 99", 'd', t)));
    EXPECT_EQ(t.tm_mday, 2);
    EXPECT_EQ(t.tm_year, 99);
    t = {};
    EXPECT_TRUE(Failed(Parse(u"2..1.2024", 'd', t)));  // one separator at most
    t = {};
    EXPECT_FALSE(Failed(Parse(u"M\u00e4rz 5 2024", 'd', t)));  // a month name first: M D Y
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 5);
    t = {};
    EXPECT_FALSE(Failed(Parse(u"Dienstag", 'w', t)));
    // Weekdays count from Sunday as 0, so Tuesday is 2.
    EXPECT_EQ(t.tm_wday, 2);
  }
  {
    PinnedLocale us("en_US");
    std::tm t{};
    // The same two leading numbers as in the German case, now read month first.
    EXPECT_FALSE(Failed(Parse(u"1/2/2024", 'd', t)));
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_mday, 2);
    t = {};
    EXPECT_FALSE(Failed(Parse(u"Jan 2, 2024", 'd', t)));
    EXPECT_EQ(t.tm_mon, 0);
    EXPECT_EQ(t.tm_mday, 2);
    t = {};
    EXPECT_FALSE(Failed(Parse(u"december", 'm', t)));
    EXPECT_EQ(t.tm_mon, 11);
    struct Year {
      const char16_t *text;
      int since1900;  // -1: refused
    };
    // 0 to 34 mean 2000 to 2034, so 34 gives 134. 35 to 135 are taken directly as years since
    // 1900, and 1900 to 2035 have 1900 subtracted. 135, the year 2035, is the upper limit in both
    // forms; 136, 1899 and 2036 fall outside and are refused.
    const Year years[] = {{u"2035", 135}, {u"2036", -1}, {u"1900", 0},  {u"0", 100},
                          {u"34", 134},   {u"35", 35},   {u"99", 99},   {u"100", 100},
                          {u"135", 135},  {u"136", -1},  {u"1899", -1}, {u"1999", 99}};
    for (const Year &y : years) {
      // Cleared for each entry so that a year left by the one before cannot pass for a result.
      t = {};
      std::ios_base::iostate err = Parse(y.text, 'y', t);
      if (y.since1900 < 0) {
        EXPECT_TRUE(Failed(err)) << String(y.text).ToUtf8();
      } else {
        EXPECT_FALSE(Failed(err)) << String(y.text).ToUtf8();
        EXPECT_EQ(t.tm_year, y.since1900) << String(y.text).ToUtf8();
      }
    }
  }
}

TEST(TimeFormatting, ConversionsOfTheLocale) {
  PinnedLocale us("en_US");
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 13;
  t.tm_min = 5;
  std::u16string text;
  const ZEL::time_put &facet = ZEL::UseTimePut(ZEL::GetLocaleInfo()->locale);
  ASSERT_TRUE(facet.Format(t, 'x', text));
  EXPECT_EQ(text, u"1/2/2024");
  ASSERT_TRUE(facet.Format(t, 'p', text));
  EXPECT_EQ(text, u"PM");
  // Hour 13 becomes 1 with the designator, following the 12-hour clock of these settings.
  ASSERT_TRUE(facet.Format(t, 'X', text));
  EXPECT_EQ(text, u"1:05:00 PM");
  t.tm_mon = 1;
  // 31 February is rejected, not carried over into March as mktime would do.
  t.tm_mday = 31;
  EXPECT_FALSE(facet.Format(t, 'x', text));
  EXPECT_FALSE(facet.Format(t, 'q', text));
}

}  // namespace
