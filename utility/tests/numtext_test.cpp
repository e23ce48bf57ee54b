/*
 * Checks the number and unit helpers against tables of literal results: SI prefix lookups,
 * engineering values, byte sizes, sample intervals, fractions and unit scales. One prefix mapping
 * runs through the tests: a letter gives an exponent, a factor and a table index, and the parsing,
 * formatting and scale cases expect the same letters and powers. The tests that expect a decimal
 * comma hold a German PinnedLocale for their whole body, while the main parse table asks for
 * classic parsing. Edge inputs such as NaN, zero, negative and huge values have their own expected
 * results.
 */
#include "utility/text/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utility/tests/locale_pin.h"
#include "utility/tests/print_string.h"
#include "utility/unitscale.h"

using ZEL::String;
using ZEL::testing::PinnedLocale;

namespace {

TEST(SIPrefix, ExponentsFactorsAndIndicesAgreeAcrossTheTable) {
  // Every letter of the table: its exponent, its factor (10 to the minus exponent) and
  // its index back.
  struct Row {
    WCHAR c;
    int exponent;
    int index;
  };
  // The micro sign and the plain u share index 6, so an index does not lead back to a single
  // letter. Index 8, between m and k, is left out because that slot holds no letter.
  const Row rows[] = {{u'a', -18, 2},     {u'f', -15, 3}, {u'p', -12, 4}, {u'n', -9, 5},
                      {u'\u00b5', -6, 6}, {u'u', -6, 6},  {u'm', -3, 7},  {u'k', 3, 9},
                      {u'M', 6, 10},      {u'G', 9, 11},  {u'T', 12, 12}, {u'P', 15, 13},
                      {u'E', 18, 14}};
  for (const Row &r : rows) {
    SCOPED_TRACE(static_cast<int>(r.c));
    EXPECT_EQ(ZEL::SIPrefixExponent(r.c), r.exponent);
    // The factor turns a plain value into prefixed units: for k it is 10 to the power -3, so 2500
    // becomes 2.5.
    EXPECT_DOUBLE_EQ(ZEL::SIPrefixFactor(r.c), std::pow(10.0, -r.exponent));
    EXPECT_EQ(ZEL::SIPrefixIndex(r.c), r.index);
    EXPECT_DOUBLE_EQ(ZEL::SIPrefixIndexFactor(r.index), std::pow(10.0, -r.exponent));
  }
  // Beyond the table: exponents only.
  EXPECT_EQ(ZEL::SIPrefixExponent(u'y'), -24);
  EXPECT_EQ(ZEL::SIPrefixExponent(u'z'), -21);
  EXPECT_EQ(ZEL::SIPrefixExponent(u'Z'), 21);
  EXPECT_EQ(ZEL::SIPrefixExponent(u'Y'), 24);
  EXPECT_EQ(ZEL::SIPrefixExponent(u'x'), 0);
  // Y has an exponent but no place in the table, so its factor is 0. Multiplying by that result
  // would wipe out the value, so a caller has to check for it first.
  EXPECT_EQ(ZEL::SIPrefixFactor(u'Y'), 0);
}

// A zero character and a no-break space count as "no prefix" and give the neutral factor 1. Any
// other character outside the table gives 0.
TEST(SIPrefix, SpecialCharacters) {
  EXPECT_EQ(ZEL::SIPrefixFactor(u'K'), 0);  // upper-case k is no prefix
  EXPECT_EQ(ZEL::SIPrefixFactor(0), 1);
  EXPECT_EQ(ZEL::SIPrefixFactor(u'\u00a0'), 1);
  EXPECT_EQ(ZEL::SIPrefixFactor(u'1'), 0);
  EXPECT_EQ(ZEL::SIPrefixFactor(u'\u00e9'), 0);
  // The index makes a different split from the factor: x gets the same index 1 as the zero
  // character, while an unknown character such as ? gets 0.
  EXPECT_EQ(ZEL::SIPrefixIndex(u'x'), 1);
  EXPECT_EQ(ZEL::SIPrefixIndex(0), 1);
  EXPECT_EQ(ZEL::SIPrefixIndex(u'?'), 0);
  // Indices 0, 8 and 15 name no prefix, and their factor of 1 leaves a value unchanged when it is
  // scaled.
  EXPECT_EQ(ZEL::SIPrefixIndexFactor(0), 1);
  EXPECT_EQ(ZEL::SIPrefixIndexFactor(8), 1);
  EXPECT_EQ(ZEL::SIPrefixIndexFactor(15), 1);
  EXPECT_EQ(ZEL::SIPrefixTable[8], 0);
  EXPECT_EQ(ZEL::SIPrefixTable[15], 0);
}

// Set picks the power of three that leaves one to three digits before the point. For example
// 4.7e-7 becomes 470 with exponent -9, not 0.47 with -6.
TEST(EngineeringValue, SplitsIntoMantissaAndMultipleOfThree) {
  struct Row {
    double value, mantissa;
    int exponent;
  };
  const Row rows[] = {{2500, 2.5, 3},   {250, 250, 0},   {0.05, 50, -3},    {0.005, 5, -3},
                      {-2500, -2.5, 3}, {0, 0, 0},       {1, 1, 0},         {999, 999, 0},
                      {1000, 1, 3},     {1e-18, 1, -18}, {4.7e-7, 470, -9}, {-0.000123, -123, -6},
                      {1.5e21, 1.5, 21}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.value);
    ZEL::EngineeringValue v;
    v.Set(r.value, u"V");
    // The tolerance is relative to the mantissa, so for the row with value 0 it is 0 and the
    // mantissa has to match exactly.
    EXPECT_NEAR(v.mantissa, r.mantissa, 1e-9 * std::fabs(r.mantissa));
    EXPECT_EQ(v.exponent, r.exponent);
    EXPECT_EQ(v.unit, u"V");
    // Zero can't be scaled into the range from 1 up to 1000, so it is left out of the range check;
    // its row expects mantissa 0 and exponent 0.
    if (r.value != 0) {
      EXPECT_GE(std::fabs(v.mantissa), 1);
      EXPECT_LT(std::fabs(v.mantissa), 1000);
    }
  }
  ZEL::EngineeringValue nan;
  nan.Set(std::numeric_limits<double>::quiet_NaN(), u"");
  EXPECT_TRUE(std::isnan(nan.mantissa));
}

// Format divides by the requested power, not by the one Set chose: 4.7e-7 at power -6 prints as
// 0.47, though its own exponent is -9. With an empty unit the prefix letter is dropped too, so
// 2500 at power 3 prints as 2.5.
TEST(EngineeringValue, FormatsAtAGivenPowerWithThePrefixLetter) {
  struct Row {
    double value;
    int power, decimals;
    bool fixed;
    const char16_t *unit, *text;
  };
  const Row rows[] = {
      {0.0015, -3, 2, true, u"V", u"1.50 mV"},
      {0.0015, 0, 4, true, u"V", u"0.0015 V"},
      {2500, 3, 1, true, u"Hz", u"2.5 kHz"},
      {2500, 3, 1, true, u"", u"2.5"},
      {4.7e-7, -6, 2, true, u"F", u"0.47 \u00b5F"},
      {2e-27, -30, 0, true, u"g", u"0 yg"},  // the power is clamped to -24
      {1.25e30, 99, 3, true, u"W", u"1250000.000 YW"},
      {-12.5, 0, 0, false, u"", u"-12.5"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.value);
    ZEL::EngineeringValue v;
    // The unit stored here is empty, so the unit in the result can only come from the argument to
    // Format.
    v.Set(r.value, u"");
    EXPECT_EQ(v.Format(r.power, r.decimals, r.fixed, r.unit), std::u16string(r.text));
  }
}

// A prefix is split off only when the rest is the expected unit. "5 mV" becomes 5 with exponent
// -3, but "5 mA" keeps the whole "mA" as its unit with exponent 0. The default prefix applies to
// the bare number "5", and the result is normalised, so "1500 V" gives 1.5 with exponent 3.
TEST(EngineeringValue, ParsesValuesWithPrefixedUnits) {
  struct Row {
    const char16_t *text;
    WCHAR defaultPrefix;
    double mantissa;
    int exponent;
    const char16_t *unit;
  };
  const Row rows[] = {
      {u"5 mV", 0, 5, -3, u"V"},    {u"5 V", 0, 5, 0, u"V"},     {u"5", u'm', 5, -3, u"V"},
      {u"5 mA", 0, 5, 0, u"mA"},    {u"abc", 0, 0, 0, u""},      {u"2.5 kV", 0, 2.5, 3, u"V"},
      {u"7 x", 0, 7, 0, u"x"},      {u"3 xV", 0, 3, 0, u"xV"},   {u"12 \u00b5V", 0, 12, -6, u"V"},
      {u"1500 V", 0, 1.5, 3, u"V"}, {u"-4 nV", 0, -4, -9, u"V"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(String(r.text).ToUtf8());
    ZEL::EngineeringValue v = ZEL::ParseValueWithUnit(r.text, r.defaultPrefix, u"V", true);
    EXPECT_NEAR(v.mantissa, r.mantissa, 1e-9);
    EXPECT_EQ(v.exponent, r.exponent);
    EXPECT_EQ(v.unit, r.unit);
  }
}

// The last argument chooses the decimal separator: false reads the comma of the pinned German
// locale, true reads a point whatever the locale is.
TEST(EngineeringValue, ParsesInTheStreamLocaleUnlessClassic) {
  PinnedLocale de("de_DE");
  ZEL::GetLocaleInfo();
  ZEL::EngineeringValue user = ZEL::ParseValueWithUnit(u"2,5 mV", 0, u"V", false);
  EXPECT_DOUBLE_EQ(user.mantissa, 2.5);
  EXPECT_EQ(user.exponent, -3);
  ZEL::EngineeringValue classic = ZEL::ParseValueWithUnit(u"2.5 mV", 0, u"V", true);
  EXPECT_DOUBLE_EQ(classic.mantissa, 2.5);
  EXPECT_EQ(classic.exponent, -3);
}

TEST(ByteSize, KilobytesUpToTerabytes) {
  PinnedLocale us("en_US");
  struct Row {
    double bytes;
    const char16_t *text;
  };
  // The unit changes at a full 1024, so 1023 * 1024 bytes is still "1023 KB". KB is the smallest
  // unit, which makes 512 bytes "0.5 KB", and TB is the largest, so 2048 TB is not carried
  // further.
  const Row rows[] = {{0, u"0 KB"},
                      {512, u"0.5 KB"},
                      {524288, u"512 KB"},
                      {1572864, u"1.5 MB"},
                      {1023 * 1024.0, u"1023 KB"},
                      {1024 * 1024.0, u"1 MB"},
                      {1099511627776.0, u"1 TB"},
                      {1099511627776.0 * 2048, u"2048 TB"},
                      {123456789, u"117.7 MB"},
                      {1000, u"0.977 KB"}};
  for (const Row &r : rows) EXPECT_EQ(ZEL::FormatByteSize(r.bytes), r.text) << r.bytes;
}

TEST(ByteSize, UsesTheUserDecimalSeparator) {
  PinnedLocale de("de_DE");
  ZEL::GetLocaleInfo();
  EXPECT_EQ(ZEL::FormatByteSize(1572864), u"1,5 MB");
  EXPECT_EQ(ZEL::FormatByteSize(524288), u"512 KB");
}

TEST(SampleInterval, MinutesSecondsAndRates) {
  struct Row {
    double seconds;
    const char16_t *text;
  };
  // Rounding comes before the choice of unit: 59.5 rounds to 60 seconds and so reads as 1 minute.
  // Below a second the interval is inverted, as in 1 / 0.0011 = 909.09, shown as 909. Zero and
  // negative intervals give a rate of 0.
  const Row rows[] = {{120, u"2 min/sample"}, {59.4, u"59 s/sample"}, {59.5, u"1 min/sample"},
                      {1, u"1 s/sample"},     {0.5, u"2 /s"},         {0.01, u"100 /s"},
                      {0.001, u"1k /s"},      {0.0000251, u"40k /s"}, {0.0011, u"909 /s"},
                      {0, u"0 /s"},           {-1, u"0 /s"}};
  for (const Row &r : rows) EXPECT_EQ(ZEL::SampleIntervalText(r.seconds), r.text) << r.seconds;
}

TEST(ApproximateFraction, ContinuedFractionConvergents) {
  struct Row {
    double value;
    LONG num, den;
  };
  // 0.333333 must keep its exact 333333/1000000 and not collapse to 1/3, while the double nearest
  // to 1/3 gives 1/3. The sign is carried by the numerator.
  const Row rows[] = {{0.5, 1, 2},         {1.0 / 3, 1, 3}, {0.333333, 333333, 1000000},
                      {0.91875, 147, 160}, {-0.75, -3, 4},  {0, 0, 1},
                      {7, 7, 1},           {2.5, 5, 2},     {0.1, 1, 10}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.value);
    LONG n = 0, d = 0;
    ZEL::ApproximateFraction(r.value, &n, &d);
    EXPECT_EQ(n, r.num);
    EXPECT_EQ(d, r.den);
  }
  LONG n = 0, d = 0;
  // NaN gives 0/1, so the denominator can still be divided by. The huge negative value below is
  // held to a numerator that fits a LONG.
  ZEL::ApproximateFraction(std::numeric_limits<double>::quiet_NaN(), &n, &d);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(d, 1);
  ZEL::ApproximateFraction(-1e300, &n, &d);
  EXPECT_EQ(n, -2147483646);
  EXPECT_EQ(d, 1);
}

TEST(UnitScale, DefaultVoltsAndConstructionFromARecord) {
  ZEL::UnitScale s;
  // The scale grows in step with the second argument: 1 gives 0.0003125 and 4 gives 0.00125.
  EXPECT_TRUE(ZEL::UnitScale::SetDefaultVolts(s, 1));
  EXPECT_DOUBLE_EQ(s.scale, 0.0003125);
  EXPECT_DOUBLE_EQ(s.prefixedScale, 0.0003125);
  EXPECT_EQ(s.unit.text, u"V");
  // Without a prefix the text equals the unit, and the two strings share one buffer instead of
  // holding copies.
  EXPECT_TRUE(s.unit.text.SharesWith(s.unit.unit));
  EXPECT_EQ(s.unit.prefixChar, 0);
  EXPECT_EQ(s.prefixIndex, 1);
  EXPECT_EQ(s.decimals, 3);
  EXPECT_EQ(s.rangeMax, 32767.0f);
  EXPECT_EQ(s.rangeMin, -32767.0f);
  ZEL::UnitScale::SetDefaultVolts(s, 4);
  EXPECT_DOUBLE_EQ(s.scale, 0.00125);

  // The scale lies beyond the largest float and the offset is NaN; both come out as the largest
  // float. Prefix index 7 is m, whose factor is 1000, hence the prefixed scale of 3.4e41, which
  // only a double can hold.
  UnitScaleInfo info{1e39, std::numeric_limits<double>::quiet_NaN(), 100, -100, 2, 7, -1};
  ZEL::UnitScale milli(info, u"V");
  EXPECT_EQ(milli.scale, 3.4028234663852886e38);
  EXPECT_EQ(milli.offset, 3.4028234663852886e38);
  EXPECT_DOUBLE_EQ(milli.prefixedScale, 3.4028234663852886e41);
  EXPECT_EQ(milli.unit.text, u"mV");
  EXPECT_EQ(milli.unit.unit, u"V");
  EXPECT_EQ(milli.unitFlag, -1);
  info.scale = -1e39;
  EXPECT_EQ(ZEL::UnitScale(info, u"V").scale, -3.4028234663852886e38);
}

TEST(PrefixedUnit, TextFollowsItsPartsAndEqualityIgnoresIt) {
  ZEL::PrefixedUnit a(u"L/min", u'm');
  EXPECT_EQ(a.text, u"mL/min");
  // Assigning prefixChar is followed by Update, which rebuilds the text from the prefix and the
  // unit.
  a.prefixChar = 0;
  a.Update();
  EXPECT_EQ(a.text, u"L/min");
  ZEL::PrefixedUnit b(u"L/min", 0);
  EXPECT_TRUE(a == b);
  // Update is not called after this change, so the inequality has to come from the prefix itself
  // and not from the text.
  b.prefixChar = u'k';
  EXPECT_TRUE(a != b);
}

}  // namespace
