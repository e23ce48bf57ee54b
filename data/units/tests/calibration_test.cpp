// Two-point calibration: codes, messages, captions and failure flags; the gain and offset
// of the line; the creating operation's tolerance flags; the user's decimal separator.
#include "data/units/tests/units_fixtures.h"

using namespace unitstest;

namespace {

// The tests feed pairs of texts to the calibration and check the line through the two points: its
// gain is the difference of the user values over that of the base values. Some go through
// Calibrate, which works on a bare UnitConvData, others through CreateFromCalibration, which
// either returns a finished conversion or reports why there is none.
class Calibration : public UnitsTest {};

struct Result {
  HRESULT code;
  String message, caption;
  // Bits of the failed checks joined together, so it can tell more than code, which names a single
  // check.
  DWORD failure;
  double gain, offset;
};

// Runs one calibration on a fresh object, so no result depends on an earlier call. r1 and r2 are
// the base values, u1 and u2 the user values they map to. basePrefix sets the unit of a base
// number written without one; index 1 leaves it in volts.
Result Calibrate(const char16_t *r1, const char16_t *r2, const char16_t *u1, const char16_t *u2,
                 bool delta = false, DWORD flags = 0, int basePrefix = 1) {
  UnitScaleInfo base = DefaultScale();
  base.prefixIndex = basePrefix;
  UnitConvData d(base, String(u"V"), nullptr, String(u"mmHg"));
  Result r{};
  r.code = d.SetCalibration(delta, String(r1), String(r2), String(u1), String(u2), &r.message,
                            &r.caption, &r.failure, flags);
  r.gain = d.userGain;
  r.offset = d.userOffset;
  return r;
}

constexpr const char16_t *kInvalid1 =
    u"First base value is invalid.\nInsufficient information to calculate units conversion.";
constexpr const char16_t *kInvalid2 =
    u"Second base value is invalid.\nInsufficient information to calculate units conversion.";

// When both base values fail, the outputs come from different ones: an empty r1 with "x" as r2
// gives the code of the first, the message of the second and both bits, 0x1 | 0x2 = 0x3. Both
// equality checks run as well: 0 V, 0 V, 5, 5 sets 0x100 | 0x400 = 0x500 and ends with the code of
// the convert values.
TEST_F(Calibration, CodesMessagesCaptionsAndFlags) {
  struct Case {
    // The rows also pin the number syntax: "5 abc" reads as 5 and "+1" as 1, but a sign followed
    // straight by the point, as in "-.5", is refused.
    const char16_t *r1, *r2, *u1, *u2;
    bool delta;
    HRESULT code;
    const char16_t *message, *caption;
    DWORD failure;
  } cases[] = {
      {u"0 V", u"1 V", u"0", u"100", false, 0, u"", u"", 0},
      {u"0 V", u"0 V", u"0", u"100", false, kCalBaseEqual, u"The base values cannot be equal.",
       u"Invalid Settings", 0x100},
      {u"", u"x", u"0", u"100", false, kCalFirstBaseInvalid, kInvalid2, u"Units Conversion", 0x3},
      {u"0 V", u"\u0394 0 V", u"0", u"\u03944", true, kCalZeroDelta,
       u"Cannot have a delta of zero volts.", u"Invalid Settings", 0x200},
      {u"0 V", u"1 V", u"5", u"5", false, kCalConvertEqual, u"The convert values cannot be equal.",
       u"Invalid Settings", 0x400},
      {u"0 V", u"0 V", u"5", u"5", false, kCalConvertEqual, u"The convert values cannot be equal.",
       u"Invalid Settings", 0x500},
      {u"-.5", u"1", u"0", u"1", false, kCalFirstBaseInvalid, kInvalid1, u"Units Conversion", 0x1},
      {u"5 abc", u"+1", u"0", u"1", false, 0, u"", u"", 0},
      {u"1e300 EV", u"1 V", u"0", u"1", false, kCalFirstBaseRange,
       u"First base value is out of range.", u"Invalid Settings", 0x10},
      {u"0", u"1e-300", u"0", u"1e300", false, kCalScaling, u"Scaling parameters are out of range.",
       u"Invalid Settings", 0x800},
  };
  // Two rows read well and fail on size. 1e300 EV is 1e318 V, above the largest double of about
  // 1.8e308. 1e-300 and 1e300 fit on their own, but their gain would be 1e600.
  for (const Case &c : cases) {
    Result r = Calibrate(c.r1, c.r2, c.u1, c.u2, c.delta);
    EXPECT_EQ(r.code, c.code) << std::hex << c.code;
    EXPECT_EQ(r.message, String(c.message)) << std::hex << c.code;
    EXPECT_EQ(r.caption, String(c.caption));
    EXPECT_EQ(r.failure, c.failure) << std::hex << c.code;
  }
}

TEST_F(Calibration, GainAndOffsetOfTheLine) {
  Result r = Calibrate(u"0 V", u"1 V", u"0", u"100");
  EXPECT_EQ(r.gain, 100);
  EXPECT_EQ(r.offset, 0);
  // In delta mode the second values are distances from the first: base 1 and 1 + 2 = 3, user 10
  // and 10 + 4 = 14. The gain is 4 / 2 = 2 and the offset 10 - 2 * 1 = 8.
  r = Calibrate(u"1 V", u"\u03942 V", u"10", u"\u03944", true);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.gain, 2);
  EXPECT_EQ(r.offset, 8);
  // A number alone is in the prefixed base unit: 2 with milli is 0.002 V.
  UnitScaleInfo base = DefaultScale();
  base.prefixIndex = 7;
  UnitConvData d(base, String(u"V"), nullptr, String());
  double v1 = 0, v2 = 0, w1 = 0, w2 = 0;
  // "1.5 V" names its own unit, so the milli of the base does not scale it.
  EXPECT_EQ(d.ParseCalibration(false, String(u"2"), String(u"1.5 V"), String(u"0"), String(u"1"),
                               &v1, &v2, &w1, &w2, nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_DOUBLE_EQ(v1, 0.002);
  EXPECT_DOUBLE_EQ(v2, 1.5);
}

TEST_F(Calibration, CreatedConversionConvertsThroughTheLine) {
  String r1(u"0 V"), r2(u"1 V"), u1(u"0"), u2(u"100"), mm(u"mmHg"), v(u"V");
  UnitScaleInfo base = DefaultScale();
  Conv c;
  ASSERT_EQ(Class().CreateFromCalibration(
                0, &base, v.AsInterface(), r1.AsInterface(), r2.AsInterface(), u1.AsInterface(),
                u2.AsInterface(), mm.AsInterface(), 1, 2, 0, c.put(), nullptr, nullptr, nullptr),
            S_OK);
  double out = 0;
  // Raw 3200 is 3200 * 0.0003125 = 1 V, which the line takes to 100.
  c->Convert(0, 3200, &out);
  EXPECT_NEAR(out, 100, 1e-9);
  double cal[4] = {};
  // The values come back point by point, base before user, so indexes 2 and 3 are the second
  // point.
  EXPECT_EQ(c->GetCalibrationValues(0, &cal[0], &cal[1], &cal[2], &cal[3], nullptr), 0);
  EXPECT_EQ(cal[2], 1);
  EXPECT_EQ(cal[3], 100);
}

TEST_F(Calibration, FailedCreationReportsOrToleratesByFlags) {
  String bad(u""), r2(u"1 V"), u1(u"0"), u2(u"100"), v(u"V");
  UnitScaleInfo base = DefaultScale();
  // Starts as a non-null dummy so that the null check below proves the failing call writes the
  // pointer.
  IUnitsConversion *c = reinterpret_cast<IUnitsConversion *>(1);
  IZELString *message = nullptr, *caption = nullptr;
  int failure = -1;
  EXPECT_EQ(Class().CreateFromCalibration(0, &base, v.AsInterface(), bad.AsInterface(),
                                          r2.AsInterface(), u1.AsInterface(), u2.AsInterface(),
                                          nullptr, 1, 2, 0, &c, &message, &caption, &failure),
            kCalFirstBaseInvalid);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(Str(message), kInvalid1);
  EXPECT_EQ(Str(caption), u"Units Conversion");
  EXPECT_EQ(failure, 1);
  // Disabled and tolerant: a conversion with gain 1 and offset 0.
  Conv made;
  EXPECT_EQ(Class().CreateFromCalibration(int(kUnitsConvCreateDisabled | kUnitsConvTolerateErrors),
                                          &base, v.AsInterface(), bad.AsInterface(),
                                          r2.AsInterface(), u1.AsInterface(), u2.AsInterface(),
                                          nullptr, 1, 2, 0, made.put(), nullptr, nullptr, nullptr),
            S_OK);
  ASSERT_NE(made.get(), nullptr);
  EXPECT_EQ(made.data().userGain, 1);
  EXPECT_EQ(made.data().userOffset, 0);
  EXPECT_EQ(made.data().userEnabled, 0);
  // Tolerance alone is not enough while the user side is on.
  Conv none;
  // The same bad text without kUnitsConvCreateDisabled gives the error code again, so a caller
  // that wants the fallback line must pass both flags.
  EXPECT_EQ(Class().CreateFromCalibration(int(kUnitsConvTolerateErrors), &base, v.AsInterface(),
                                          bad.AsInterface(), r2.AsInterface(), u1.AsInterface(),
                                          u2.AsInterface(), nullptr, 1, 2, 0, none.put(), nullptr,
                                          nullptr, nullptr),
            kCalFirstBaseInvalid);
  EXPECT_EQ(none.get(), nullptr);
}

// Each gain is 3 over the second base value, so it shows how the text was read: 3 / 1.5 = 2 when
// the separator counts, 3 / 1 = 3 when reading stops at it.
TEST(CalibrationLocale, ReadsTheUsersSeparatorAndThePointAlike) {
  PinnedLocale de("de_DE");
  Result r = Calibrate(u"0 V", u"1,5 V", u"0", u"3");
  EXPECT_EQ(r.code, 0);
  EXPECT_DOUBLE_EQ(r.gain, 2);
  r = Calibrate(u"0 V", u"1.5 V", u"0", u"3");
  EXPECT_DOUBLE_EQ(r.gain, 2);
  // A leading separator without a sign is a valid number.
  EXPECT_EQ(Calibrate(u"0 V", u",5 V", u"0", u"3").code, 0);
  // The classic reading takes the comma for the end of the number: 1 V.
  r = Calibrate(u"0 V", u"1,5 V", u"0", u"3", false, kUnitsConvClassicLocale);
  EXPECT_DOUBLE_EQ(r.gain, 3);
}

}  // namespace
