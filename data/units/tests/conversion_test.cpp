// Conversion arithmetic and texts of the conversion object, with its interface faces.
#include <cmath>
#include <limits>

#include "data/units/tests/units_fixtures.h"

using namespace unitstest;

namespace {

// Raw samples run through three stages here: scaling to base units, the optional user gain and
// offset, then text with prefix, decimals and unit. The tests build a conversion with Default,
// Pressure or Make and compare what its interface returns with values worked out by hand; the last
// one holds the block form against Convert.
class Conversion : public UnitsTest {};

// A conversion to mmHg: gain 100, offset 5, user decimals 1, enabled.
Conv Pressure(bool enabled = true) {
  // With the default scale, raw 3200 is 1 V and so 100 * 1 + 5 = 105 mmHg. Passing false keeps the
  // user scale in place but turns it off.
  UserScaleInfo u = UserScale(100, 5, 1, 1, enabled);
  return Make(DefaultScale(), String(u"V"), &u, String(u"mmHg"));
}

// Uses EXPECT_EQ because the ASSERT macros work only in functions returning void; after a failed
// call the result is whatever v holds, initially 0.
double ConvertOf(IUnitsConversion *c, DWORD flags, double raw) {
  double v = 0;
  EXPECT_EQ(c->Convert(flags, raw, &v), S_OK);
  return v;
}

// The limits themselves count as outside: 32766 prints as 32766 * 0.0003125 = 10.239 V, while
// 32767 and -32767 give the text without a unit, and so does NaN. The general format drops
// trailing zeros, "10 V" instead of "10.000 V".
TEST_F(Conversion, DefaultConvertsAndFormats) {
  Conv d = Default();
  EXPECT_DOUBLE_EQ(ConvertOf(d.get(), 0, 32000), 10.0);
  EXPECT_DOUBLE_EQ(ConvertOf(d.get(), 0, -32000), -10.0);
  struct Case {
    DWORD flags;
    double raw;
    const char16_t *withUnit;
  } cases[] = {
      {0, 32766, u"10.239 V"},
      {0, 32767, u"Out of Range"},
      {0, -32767, u"Out of Range"},
      {0, std::nan(""), u"Out of Range"},
      {kUnitsConvPrefixed, 0, u"0.000 V"},
      {kUnitsConvGeneralFormat, 32000, u"10 V"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TextOf([&](IZELString **s) { d->FormatValueWithUnit(c.flags, c.raw, s); }),
              c.withUnit)
        << c.raw;
  EXPECT_EQ(TextOf([&](IZELString **s) { d->FormatValue(0, 32767, s); }), u"Out of Range");
  EXPECT_EQ(TextOf([&](IZELString **s) { d->FormatValueWithUnitFixed(0, 32000, 1, s); }),
            u"10.0 V");
}

// 0.1 is not exact as a float, so rounding shows: 0.1f widens to about 0.1000000015. The
// comparisons are exact, so the expected products must keep the same order of operations as the
// conversion. In the last row the offset is added in raw counts, 5 / (100 * 0.0003125) = 160,
// before the scaling.
TEST_F(Conversion, RoundsToFloatExceptBaseUnitsWithoutOffset) {
  Conv p = Pressure();
  const double scale = 0.0003125;
  const double r = double(0.1f);
  struct Case {
    DWORD flags;
    double expected;
  } cases[] = {
      {kUnitsConvBaseOnly | kUnitsConvNoOffset, 0.1 * scale},
      {kUnitsConvBaseOnly, r * scale},
      {kUnitsConvNoOffset, r * 100 * scale},
      {0, (r + 5 / (100 * scale)) * 100 * scale},
  };
  for (const Case &c : cases) EXPECT_EQ(ConvertOf(p.get(), c.flags, 0.1), c.expected) << c.flags;
  // With the user side off the base path runs, unrounded without the offset as well.
  Conv off = Pressure(false);
  EXPECT_EQ(ConvertOf(off.get(), kUnitsConvNoOffset, 0.1), 0.1 * scale);
}

TEST_F(Conversion, UserUnitsAndBaseOnly) {
  Conv p = Pressure();
  EXPECT_NEAR(ConvertOf(p.get(), 0, 3200), 105, 1e-9);
  EXPECT_NEAR(ConvertOf(p.get(), kUnitsConvBaseOnly, 3200), 1, 1e-12);
  EXPECT_EQ(TextOf([&](IZELString **s) { p->FormatValueWithUnit(0, 3200, s); }), u"105.0 mmHg");
  EXPECT_EQ(TextOf([&](IZELString **s) { p->FormatValueWithUnit(kUnitsConvBaseOnly, 3200, s); }),
            u"1.000 V");
  INT32 d = 0;
  p->GetDecimals(&d);
  EXPECT_EQ(d, 1);
  double so[2];
  // The pair is applied as (raw + so[1]) * so[0], offset first: (3200 + 160) * 0.03125 = 105.
  ASSERT_EQ(p->GetScaleAndOffset(0, so), S_OK);
  EXPECT_NEAR((3200 + so[1]) * so[0], 105, 1e-9);
  EXPECT_EQ(p->GetScaleAndOffset(0, nullptr), E_FAIL);
  p->GetScaleAndOffset(kUnitsConvNoOffset, so);
  EXPECT_EQ(so[1], 0);
  double hi = 0, lo = 0;
  // Without kUnitsConvUnits the limits are raw counts; with it they pass through the same line as
  // a sample.
  p->GetRange(0, &hi, &lo);
  EXPECT_EQ(hi, 32767);
  p->GetRange(kUnitsConvUnits, &hi, &lo);
  EXPECT_NEAR(hi, ConvertOf(p.get(), 0, 32767), 1e-9);
  EXPECT_EQ(p->IsUserEnabled(nullptr), S_OK);
}

TEST_F(Conversion, UnitLabelIsThePrefixedLabelElseTheName) {
  UserScaleInfo u = UserScale(100, 0, 2, 7, false);
  // The user side is off, so the label comes from the base unit, V with prefix index 7, and "Pa"
  // is not used.
  Conv milli = Make({0.001, 0, 1000, -1000, 2, 7, 0}, String(u"V"), &u, String(u"Pa"));
  EXPECT_EQ(ZEL::GetUnitLabel(milli.get()).ToStdWString(), u"mV");
  Conv pressure = Pressure();
  EXPECT_EQ(ZEL::GetUnitLabel(pressure.get()).ToStdWString(), u"mmHg");
  EXPECT_TRUE(ZEL::GetUnitLabel(nullptr).IsEmpty());
}

TEST_F(Conversion, UserSideOffWorksInBaseUnits) {
  UserScaleInfo u = UserScale(100, 0, 2, 7, false);
  Conv c = Make({0.001, 0, 1000, -1000, 2, 7, 0}, String(u"V"), &u, String(u"Pa"));
  EXPECT_EQ(TextOf([&](IZELString **s) { c->GetUnitText(kUnitsConvPrefixed, s); }), u"mV");
  // S_FALSE is a success code, so a caller must compare with S_OK; SUCCEEDED would take a disabled
  // user side for an enabled one.
  EXPECT_EQ(c->GetCalibrationTexts(nullptr, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(c->IsUserEnabled(nullptr), S_FALSE);
  double f[2];
  // f[0] multiplies a value in volts to give the prefixed unit: 1 V * 1000 = 1000 mV.
  c->GetPrefixFactor(f);
  EXPECT_EQ(f[0], 1e3);
  EXPECT_EQ(f[1], 0);
}

// One operand at a limit is enough to spoil the difference, whichever side it is on. The text then
// keeps the delta sign but loses the unit, and a fixed number of decimals does not change it.
TEST_F(Conversion, DifferencesAndTheirOutOfRangeText) {
  Conv d = Default();
  struct Case {
    double a, b;
    const char16_t *plain, *withUnit;
  } cases[] = {
      {32000, 0, u"\u039410.000", u"\u039410.000 V"},
      {32767, 0, u"\u0394Out of Range", u"\u0394Out of Range"},
      {0, -32767, u"\u0394Out of Range", u"\u0394Out of Range"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TextOf([&](IZELString **s) { d->FormatDifference(0, c.a, c.b, s); }), c.plain);
    EXPECT_EQ(TextOf([&](IZELString **s) { d->FormatDifferenceWithUnit(0, c.a, c.b, s); }),
              c.withUnit);
    EXPECT_EQ(TextOf([&](IZELString **s) { d->FormatDifferenceWithUnitFixed(0, c.a, c.b, 1, s); }),
              std::u16string(c.withUnit) == u"\u039410.000 V" ? u"\u039410.0 V" : c.withUnit);
  }
}

// Scales and offsets are held within the range of a float: 1e300 becomes 3.4028234663852886e38,
// -1e300 its negative, and a NaN offset lands on the positive limit. Prefix 15 lies past the table
// and 0 is its "?" entry; both have factor one, so the prefixed scale and gain equal the plain
// ones.
TEST_F(Conversion, ClampsAndTreatsPrefixesOutsideTheTableAsOne) {
  UserScaleInfo u = UserScale(1e300, -1e300, 2, 15);
  Conv c = Make({1e39, std::nan(""), 10, -10, 2, 0, 0}, String(u"V"), &u, String(u"x"));
  const UnitConvData &d = c.data();
  EXPECT_EQ(d.userGain, 3.4028234663852886e38);
  EXPECT_EQ(d.userOffset, -3.4028234663852886e38);
  EXPECT_EQ(d.base.scale, 3.4028234663852886e38);
  EXPECT_EQ(d.base.offset, 3.4028234663852886e38);
  EXPECT_EQ(d.base.prefixedScale, d.base.scale);
  EXPECT_EQ(d.userPrefixedGain, d.userGain);
  EXPECT_EQ(d.base.unit.text, String(u"?V"));  // index 0 is the "?" of the table
  EXPECT_EQ(d.userUnit.text, String(u"x"));
}

// A conversion made from scales still answers with two points, taken at 0 and 1 base unit. Milli
// turns the gain of 100 into 100000 but leaves the offset, so the second user value is 2.5 +
// 100000 = 100002.5, printed as 100002.
TEST_F(Conversion, ScalesDescribeTheirLineInCalibrationTexts) {
  UserScaleInfo u = UserScale(100, 2.5, 2, 7);
  Conv c = Make(DefaultScale(), String(u"V"), &u, String(u"Pa"));
  IZELString *t[4] = {};
  // Starts at 5 so that the final 0 must have been written by the call.
  INT16 delta = 5;
  EXPECT_EQ(c->GetCalibrationTexts(&t[0], &t[1], &t[2], &t[3], &delta), S_OK);
  EXPECT_EQ(Str(t[0]), u"0 V");
  EXPECT_EQ(Str(t[1]), u"2.5");
  EXPECT_EQ(Str(t[2]), u"1 V");
  EXPECT_EQ(Str(t[3]), u"100002");  // offset + prefixed gain, six digits
  EXPECT_EQ(delta, 0);
}

TEST_F(Conversion, InterfacesAndUnitName) {
  Conv d = Default();
  void *p = nullptr;
  // This query hands out the object without counting a reference, so p must not be released here,
  // unlike after the next one.
  EXPECT_EQ(d->QueryInterface(IID_UnitConvRepIdentity, &p), S_OK);
  EXPECT_EQ(p, UnitConvRep::Of(d.get()));
  LONG before = d.count();
  ASSERT_EQ(d->QueryInterface(IID_IUnitsConversion, &p), S_OK);
  EXPECT_EQ(d.count(), before + 1);
  static_cast<IUnitsConversion *>(p)->Release();
  // p still holds the pointer of the previous query, so the null below shows that a refused query
  // clears it.
  EXPECT_EQ(d->QueryInterface(IID_IUnitName, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(d->GetUnitName(0, nullptr), E_INVALIDARG);
  IUnitName *n = nullptr;
  ASSERT_EQ(d->GetUnitName(0, &n), S_OK);
  INT32 flag = 0, prefix = 0;
  n->GetFlag(&flag);
  n->GetPrefix(&prefix);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(prefix, 1);
  EXPECT_EQ(TextOf([&](IZELString **s) { n->GetText(false, s); }), u"V");
  n->Release();
}

TEST_F(Conversion, BlockFormMatchesConvertValueByValue) {
  Conv p = Pressure();
  std::vector<float> raw = {-32767, -1, 0, 0.1f, 3200, 32766};
  std::vector<double> wide(raw.begin(), raw.end());
  // A double that is not exactly a float, so the block must round as Convert does. In user units
  // skipping that would shift the result by about 1.5e-9 * 0.03125 = 4.7e-11, more than the
  // tolerance of about 6e-12 at 5 mmHg.
  wide.push_back(0.1);
  std::vector<double> out(wide.size());
  for (DWORD flags : {DWORD(0), kUnitsConvPrefixed, kUnitsConvBaseOnly,
                      kUnitsConvBaseOnly | kUnitsConvNoOffset, kUnitsConvNoOffset}) {
    // The flags are fixed when the block is built, so each combination needs its own; Apply then
    // writes as many results as it is given samples, and out must have that size.
    UnitConvBlock block(p.data(), flags);
    block.Apply(wide.data(), out.data(), wide.size());
    for (size_t i = 0; i < wide.size(); ++i)
      EXPECT_NEAR(out[i], ConvertOf(p.get(), flags, wide[i]), 1e-12 * (1 + std::fabs(out[i])))
          << flags << " " << wide[i];
  }
}

}  // namespace
