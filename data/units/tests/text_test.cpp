// The settings text of a user conversion.
#include "data/units/tests/units_fixtures.h"

using namespace unitstest;

namespace {

// Checks the one-line settings text in both directions: Format joins four calibration texts and a
// unit, and Parse turns such a line into a registered conversion or an error code. The Parse
// helper passes the prefixes separately and drops the messages, so the tests look at the result
// code and the conversion.
class SettingsText : public UnitsTest {};

struct Parsed {
  HRESULT hr;
  Conv conv;
};

Parsed Parse(const char16_t *text, const char16_t *basePrefix = u"",
             const char16_t *userPrefix = u"", int enabled = 1, DWORD flags = 0) {
  Parsed p;
  String message, caption;
  int failure = 0;
  p.hr = UnitConvText::Parse(enabled, String(text), String(basePrefix), String(userPrefix), 2,
                             p.conv.put(), &message, &caption, &failure, flags);
  return p;
}

TEST_F(SettingsText, FormatWritesTheFormWithOneBlankBeforeTheUnit) {
  EXPECT_EQ(UnitConvText::Format(String(u"0 V"), String(u"0"), String(u"1 V"), String(u"100"),
                                 String(u"mmHg")),
            String(u"0 V->0;1 V->100 mmHg"));
  // The blank stays even without a unit, and ParseBuildsTheUserConversion reads that same form
  // back.
  EXPECT_EQ(
      UnitConvText::Format(String(u"0 V"), String(u"0"), String(u"1 V"), String(u"100"), String()),
      String(u"0 V->0;1 V->100 "));
}

TEST_F(SettingsText, ParseBuildsTheUserConversion) {
  Parsed p = Parse(u"0 V->0;1 V->100 mmHg");
  ASSERT_EQ(p.hr, S_OK);
  const UnitConvData &d = p.conv.data();
  EXPECT_EQ(d.base.unit.unit, String(u"V"));
  EXPECT_EQ(d.userUnit.unit, String(u"mmHg"));
  EXPECT_EQ(d.userGain, 100);
  EXPECT_EQ(d.userOffset, 0);
  EXPECT_EQ(d.userEnabled, -1);
  EXPECT_EQ(d.base.scale, 1);
  EXPECT_EQ(Parse(u"0 V->0;1 V->100 mmHg", u"", u"", 0).conv.data().userEnabled, 0);

  // The assignment releases the old conversion, so d must not be used from here on.
  p = Parse(u"0 mV->0;1 mV->100 kPa", u"m", u"k");
  ASSERT_EQ(p.hr, S_OK);
  EXPECT_EQ(p.conv.data().base.prefixIndex, 7);
  EXPECT_EQ(p.conv.data().base.unit.unit, String(u"V"));
  EXPECT_EQ(p.conv.data().userPrefixIndex, 9);
  EXPECT_EQ(p.conv.data().userUnit.unit, String(u"Pa"));
  double raw1 = -1, raw2 = -1;
  p.conv->GetCalibrationValues(0, &raw1, nullptr, &raw2, nullptr, nullptr);
  EXPECT_EQ(raw1, 0);
  // Calibration values come back without the prefix: 1 mV is 0.001 V.
  EXPECT_DOUBLE_EQ(raw2, 0.001);

  p = Parse(u"0 V->0;\u03941 V->\u039410 mmHg");
  ASSERT_EQ(p.hr, S_OK);
  EXPECT_EQ(p.conv.data().deltaMode, 1);
  EXPECT_EQ(p.conv.data().user2, String(u"\u039410"));
  // A delta in the second pair marks differences, so the gain is 10 / 1.
  EXPECT_EQ(p.conv.data().userGain, 10);

  p = Parse(u"0 V->0;1 V->100 ");
  ASSERT_EQ(p.hr, S_OK);
  EXPECT_TRUE(p.conv.data().userUnit.unit.IsEmpty());
}

TEST_F(SettingsText, RefusesOtherForms) {
  // In turn: no semicolon, no first number, a missing first arrow, a missing second arrow, and
  // nothing at all.
  for (const char16_t *t : {u"0 V->0 1 V->100 mmHg", u"V->0;1 V->100 mmHg", u"0 V 0;1 V->1 x",
                            u"0 V->0;1 V 100 x", u""}) {
    Parsed p = Parse(t);
    EXPECT_EQ(p.hr, E_INVALIDARG) << ZEL::String(t).ToUtf8();
    EXPECT_EQ(p.conv.get(), nullptr);
  }
  // The form fits here but a value cannot be read, so the calibration's own code comes back
  // instead of E_INVALIDARG.
  Parsed bad = Parse(u"0 V->x;1 V->100 mmHg");
  EXPECT_EQ(bad.hr, kCalFirstUnitsInvalid);
  EXPECT_EQ(bad.conv.get(), nullptr);
}

TEST(SettingsTextLocale, ReadsTheUsersDecimalSeparator) {
  PinnedLocale de("de_DE");
  Parsed p = Parse(u"0,5 V->0;1,5 V->2,5 mmHg");
  ASSERT_EQ(p.hr, S_OK);
  EXPECT_DOUBLE_EQ(p.conv.data().userGain, 2.5);
  // The gain is 2.5 / (1.5 - 0.5) = 2.5, and the offset 0 - 2.5 * 0.5 = -1.25.
  EXPECT_DOUBLE_EQ(p.conv.data().userOffset, -1.25);
}

}  // namespace
