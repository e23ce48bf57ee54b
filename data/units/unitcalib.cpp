// Two-point calibration: four calibration texts checked, read and turned into a user gain
// and offset.
#include <cmath>
#include <map>
#include <mutex>

#include "data/units/units_res.h"
#include "data/units/unitsconv.h"
#include "data/units/unitsinternal.h"
#include "utility/locale/localesetup.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"
#include "utility/text/widestream.h"

using ZEL::String;

namespace UnitsInternal {

// Turns two pairs of calibration texts into a linear user scale. ParseCalibration checks and reads
// the texts using the prefixes and units already in the object, ComputeGain derives gain and
// offset, and SetCalibration runs the two in that order. The calibrating constructor fills in
// everything they depend on first and throws when the result cannot be accepted. Failures travel
// as a code, a set of bits and two resource texts, which ResText loads once and keeps.
const String &ResText(UINT id) {
  static std::mutex lock;
  // The map is never destroyed and nothing is erased from it. Its nodes do not move on insertion,
  // so a returned reference stays valid after the lock is released.
  static std::map<UINT, String> *texts = new std::map<UINT, String>;
  std::lock_guard guard(lock);
  auto it = texts->find(id);
  if (it == texts->end()) it = texts->emplace(id, ZEL::GetResString(nullptr, id, false)).first;
  return it->second;
}

}  // namespace UnitsInternal

using namespace UnitsInternal;

namespace {

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// The start of a number: a digit, or a sign or decimal separator before a digit.
bool PassesNumberCheck(const String &text, DWORD flags) {
  // Blanks are dropped for the check only, so "- 5" passes as "-5".
  std::u16string s;
  for (ULONG i = 0; i < text.length(); ++i) {
    WCHAR c = text.c_str()[i];
    if (c != u' ' && c != u'\u00A0') s.push_back(c);
  }
  if (s.empty()) return false;
  if (IsDigit(s[0])) return true;
  WCHAR dec = UserDecimal();
  bool lead = s[0] == u'+' || s[0] == u'-' || s[0] == dec ||
              (s[0] == u'.' && !(flags & kUnitsConvClassicLocale));
  // Only the start is judged: "-5" and "5 x" pass, while a lone sign does not.
  return lead && s.size() >= 2 && IsDigit(s[1]);
}

String StripLeadingDelta(const String &text) {
  ULONG i = 0;
  while (i < text.length() && (ZEL::IsWideSpace(text.c_str()[i]) || text.c_str()[i] == kDelta)) ++i;
  return i ? String(text.c_str() + i) : text;
}

WCHAR DefaultPrefix(int index) {
  return (index == 0 || index == 1 || index == 8) ? 0 : ZEL::SIPrefixIndexChar(index);
}

double ReadValue(const String &text, int prefixIndex, const String &unit, DWORD flags) {
  String t = UnitConvNumbers::ForClassicReading(text, flags);
  ZEL::EngineeringValue v = ZEL::ParseValueWithUnit(t.ToStdWString(), DefaultPrefix(prefixIndex),
                                                    unit.ToStdWString(), true);
  // A mantissa of 5 with exponent -3 gives 0.005. A huge exponent gives infinity, which the
  // caller's range check reports.
  return v.mantissa * std::pow(10.0, v.exponent);
}

}  // namespace

namespace UnitConvNumbers {

String ForClassicReading(const String &text, DWORD flags) {
  WCHAR dec = UserDecimal();
  // A user separator that is already a dot, or a text in classic form, needs no change; otherwise
  // "1,5" becomes "1.5".
  if ((flags & kUnitsConvClassicLocale) || dec == u'.') return text;
  std::u16string s = text.ToStdWString();
  for (char16_t &c : s)
    if (c == dec) c = u'.';
  return String::FromStdWString(s);
}

}  // namespace UnitConvNumbers

HRESULT UnitConvData::ParseCalibration(bool delta, const String &r1, const String &r2,
                                       const String &u1, const String &u2, double *v1, double *v2,
                                       double *w1, double *w2, String *message, String *caption,
                                       DWORD *failure, DWORD flags) const {
  const String texts[4] = {r1, StripLeadingDelta(r2), u1, StripLeadingDelta(u2)};
  static const UINT kInvalid[4] = {IDS_UNITS_FIRST_BASE_INVALID, IDS_UNITS_SECOND_BASE_INVALID,
                                   IDS_UNITS_FIRST_UNITS_INVALID, IDS_UNITS_SECOND_UNITS_INVALID};
  // Values are stored as soon as they are read, so a caller may find some of them set although the
  // call fails.
  double *outs[4] = {v1, v2, w1, w2};
  HRESULT code = 0;
  DWORD bits = 0;
  // With keepFirst the code of the first failure stands, otherwise the latest one wins; the bits
  // add up either way. If the first and third texts are unreadable, the bits are 1 | 4 = 5.
  auto fail = [&](DWORD bit, HRESULT c, UINT msg, UINT cap, bool keepFirst) {
    bits |= bit;
    if (!keepFirst || code == 0) code = c;
    if (message) *message = ResText(msg);
    if (caption) *caption = ResText(cap);
  };
  double values[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!PassesNumberCheck(texts[i], flags)) {
      // The code is found by adding the index, so the four codes must be consecutive and in the
      // order of the texts.
      fail(DWORD(1) << i, kCalFirstBaseInvalid + i, kInvalid[i], IDS_UNITS_CAPTION, true);
      continue;
    }
    bool isBase = i == 0 || i == 1;
    values[i] = ReadValue(texts[i], isBase ? base.prefixIndex : userPrefixIndex,
                          isBase ? base.unit.unit : userUnit.unit, flags);
    if (outs[i]) *outs[i] = values[i];
  }
  // Unread values are still 0, and going on would report them as equal or as a zero delta.
  if (bits) {
    if (failure) *failure = bits;
    return code;
  }
  static const UINT kRange[4] = {IDS_UNITS_FIRST_BASE_RANGE, IDS_UNITS_SECOND_BASE_RANGE,
                                 IDS_UNITS_FIRST_UNITS_RANGE, IDS_UNITS_SECOND_UNITS_RANGE};
  for (int i = 0; i < 4; ++i)
    if (std::isinf(values[i]))
      fail(DWORD(0x10) << i, kCalFirstBaseRange + i, kRange[i], IDS_UNITS_INVALID_SETTINGS, false);
  if (delta) {
    // In delta mode the second base value is the divisor. A user delta of 0 is allowed and gives a
    // gain of 0.
    if (values[1] == 0)
      fail(0x200, kCalZeroDelta, IDS_UNITS_ZERO_DELTA, IDS_UNITS_INVALID_SETTINGS, false);
  } else {
    // Two equal infinities subtract to NaN, so they are reported as out of range but not as equal
    // too.
    if (values[1] - values[0] == 0)
      fail(0x100, kCalBaseEqual, IDS_UNITS_BASE_EQUAL, IDS_UNITS_INVALID_SETTINGS, false);
    if (values[2] == values[3])
      fail(0x400, kCalConvertEqual, IDS_UNITS_CONVERT_EQUAL, IDS_UNITS_INVALID_SETTINGS, false);
  }
  // Also stores 0 on success, which ComputeGain relies on when it ORs in its own bit.
  if (failure) *failure = bits;
  return code;
}

HRESULT UnitConvData::ComputeGain(bool delta, double v1, double v2, double w1, double w2,
                                  String *message, String *caption, DWORD *failure) {
  // For the points 0 to 5 and 1 to 105 the gain is (105 - 5) / (1 - 0) = 100 and the offset 5 -
  // 100 * 0 = 5. With delta, v2 and w2 are already differences.
  double gain = delta ? w2 / v2 : (w2 - w1) / (v2 - v1);
  double offset = w1 - gain * v1;
  // Tested before anything is stored, so a failure leaves the old gain and offset in place. It
  // also catches a NaN, which the earlier range check lets through.
  if (!std::isfinite(gain) || !std::isfinite(offset)) {
    if (message) *message = ResText(IDS_UNITS_SCALING_RANGE);
    if (caption) *caption = ResText(IDS_UNITS_INVALID_SETTINGS);
    if (failure) *failure |= 0x800;
    return kCalScaling;
  }
  userGain = gain;
  userOffset = offset;
  UpdatePrefixedGain();
  return 0;
}

HRESULT UnitConvData::SetCalibration(bool delta, const String &r1, const String &r2,
                                     const String &u1, const String &u2, String *message,
                                     String *caption, DWORD *failure, DWORD flags) {
  double v1 = 0, v2 = 0, w1 = 0, w2 = 0;
  HRESULT hr =
      ParseCalibration(delta, r1, r2, u1, u2, &v1, &v2, &w1, &w2, message, caption, failure, flags);
  // Zero means success here. On an error the gain and offset stay untouched.
  if (hr != 0) return hr;
  return ComputeGain(delta, v1, v2, w1, w2, message, caption, failure);
}

UnitConvData::UnitConvData(DWORD flags, const UnitScaleInfo &baseInfo, const String &baseUnit,
                           const String &r1, const String &r2, const String &u1, const String &u2,
                           const String &userUnitName, int userPrefix, int userDecimalCount,
                           bool delta)
    : base(baseInfo, baseUnit) {
  // These neutral values remain when a failed calibration is tolerated.
  userGain = 1;
  userOffset = 0;
  userDecimals = userDecimalCount;
  userPrefixIndex = userPrefix;
  userUnitFlag = (flags & kUnitsConvUserUnitFlag) ? -1 : 0;
  userEnabled = (flags & kUnitsConvCreateDisabled) ? 0 : -1;
  tag = 0;
  // Must be set before SetCalibration, which reads the user texts with this unit and prefix.
  userUnit = ZEL::PrefixedUnit(userUnitName, ZEL::SIPrefixIndexChar(userPrefix));
  raw1 = r1;
  raw2 = r2;
  user1 = u1;
  user2 = u2;
  deltaMode = delta ? 1 : 0;
  UpdatePrefixedGain();
  String message, caption;
  DWORD failure = 0;
  HRESULT hr = SetCalibration(delta, r1, r2, u1, u2, &message, &caption, &failure, flags);
  // An error is tolerated only for a disabled conversion, so both flags are needed: the object
  // then keeps its texts with gain 1 and offset 0. CreateFromCalibration turns the exception into
  // its result code and messages.
  if (hr != 0 && (userEnabled || !(flags & kUnitsConvTolerateErrors)))
    throw UnitConvert::XUnitsErr(message, caption, hr, failure);
}
