// The definition of a units conversion: construction, arithmetic, texts, sharing
// equality and hash, and the body of the stream form.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>

#include "data/units/units_res.h"
#include "data/units/unitsconv.h"
#include "data/units/unitsinternal.h"
#include "utility/locale/localesetup.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"
#include "utility/text/stringstream.h"

using ZEL::String;

namespace UnitsInternal {

// The text is loaded on the first call and kept in the static, so the returned reference stays
// valid and later calls do no lookup.
const String &OutOfRangeText() {
  static const String text = ZEL::GetResString(nullptr, IDS_UNITS_OUT_OF_RANGE, false);
  return text;
}

// Decimals can come straight from a stream and are not checked on reading, so the limit is applied
// here, at formatting: -3 gives 0.
int FormatDigits(int decimals) { return std::clamp(decimals, 0, kMaxDigits); }

// Only the first character of the locale's separator counts; a missing locale or an empty
// separator falls back to '.'.
WCHAR UserDecimal() {
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  return info && info->decimalSep[0] ? info->decimalSep[0] : u'.';
}

}  // namespace UnitsInternal

using namespace UnitsInternal;

namespace {

WCHAR UserList() {
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  return info && info->listSep[0] ? info->listSep[0] : u',';
}

// Texts are stored with '.' for decimals and ',' for lists so that they don't depend on the locale
// of the user who saved them. With decimal ',' and list ';', "1,5;2" becomes "1.5,2". Each
// character is mapped once, so the new '.' is not touched again.
String ToNeutral(const String &text) {
  WCHAR dec = UserDecimal(), list = UserList();
  bool changed = false;
  std::u16string s = text.ToStdWString();
  for (char16_t &c : s) {
    if (c == dec && c != u'.') {
      c = u'.';
      changed = true;
    } else if (c == list && c != u',') {
      c = u',';
      changed = true;
    }
  }
  return changed ? String::FromStdWString(s) : text;
}

// Both '.' and ',' become the user's decimal character, so "2.5" reads as "2,5" where that
// character is a comma. If nothing changes, the text passed in is returned.
String FromNeutral(const String &text) {
  WCHAR dec = UserDecimal();
  std::u16string s = text.ToStdWString();
  bool changed = false;
  for (char16_t &c : s)
    if ((c == u'.' || c == u',') && c != dec) {
      c = dec;
      changed = true;
    }
  return changed ? String::FromStdWString(s) : text;
}

String NumberText(double v) {
  ZEL::OStringStream s;
  s << v;
  return s.str();
}

// The fixed flag and the precision stay set on the stream after this call, so a later number
// written to it is affected too.
void WriteFixed(ZEL::WOStream &out, double v, int decimals) {
  out << std::fixed << std::setprecision(FormatDigits(decimals)) << v;
}

// 32 bytes of 8-bit text: a prefix character, then the unit name up to a NUL.
void ReadOldUnitText(ZEL::BinIStream &in, INT32 &prefixIndex, ZEL::PrefixedUnit &unit) {
  // Zeroed first, so bytes that a short read leaves unfilled act as the end of the name.
  char buf[32] = {};
  in.GetBytes(buf, sizeof buf);
  // The cast through unsigned char stops sign extension: byte 0xB5 must widen to 0x00B5, not
  // 0xFFB5, or the prefix lookup would miss it.
  WCHAR c = WCHAR(static_cast<unsigned char>(buf[0]));
  prefixIndex = ZEL::SIPrefixIndex(c);
  // Scanning starts after the prefix and stops at the buffer's end, so a name filling all 31 bytes
  // needs no NUL. For "kPa" n ends at 3 and the name is the 2 characters "Pa".
  size_t n = 1;
  while (n < sizeof buf && buf[n]) ++n;
  std::string name(buf + 1, n - 1);
  // The prefix character is taken back from the index, not from the byte read, so unit and
  // prefixIndex agree.
  unit = ZEL::PrefixedUnit(String::FromMultiByte(name.c_str(), String::kAnsi),
                           ZEL::SIPrefixIndexChar(prefixIndex));
}

INT16 Flag(WORD v) { return v ? -1 : 0; }

// Continues from the given h, so several texts chain into one hash and their order matters; an
// empty text leaves h as it is. The top four bits are folded into the low byte and cleared at each
// character. From 0, "mV" gives 0x6D, then 0x6D0 + 0x56 = 0x726.
void ElfStep(DWORD &h, const String &text) {
  for (ULONG i = 0; i < text.length(); ++i) {
    h = (h << 4) + text.c_str()[i];
    DWORD g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
}

// The tolerance grows with the operands: around 1 it is about 2.4e-6. Two zeros match, but zero
// never matches a nonzero value, and NaN matches nothing.
bool Near(double a, double b) {
  return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 1.1920928955078125e-6;
}

// Compares the representation, so a NaN equals an identical NaN while +0 and -0 differ.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// --- construction -------------------------------------------------------------------------

UnitConvData::UnitConvData() {
  ZEL::UnitScale::SetDefaultVolts(base, 1.0);
  // Set after SetDefaultVolts so that these values hold whatever that call stored.
  base.offset = 0;
  base.unitFlag = -1;
}

UnitConvData::UnitConvData(const UnitScaleInfo &baseInfo, const String &baseUnit,
                           const UserScaleInfo *user, const String &userUnitName)
    : base(baseInfo, baseUnit) {
  // Without a user scale the user fields keep the class defaults, and the four calibration texts
  // further down stay empty.
  if (user) {
    userGain = user->gain;
    userOffset = user->offset;
    userDecimals = user->decimals;
    userPrefixIndex = user->prefixIndex;
    userUnitFlag = user->unitFlag ? -1 : 0;
    userEnabled = user->enabled ? -1 : 0;
  }
  // Clamping comes before UpdatePrefixedGain so that the derived gain is built from the value that
  // is kept.
  userGain = ZEL::ClampToFloatRange(userGain);
  userOffset = ZEL::ClampToFloatRange(userOffset);
  userUnit = ZEL::PrefixedUnit(userUnitName, ZEL::SIPrefixIndexChar(userPrefixIndex));
  UpdatePrefixedGain();
  if (user) {
    // Two calibration points that describe the line: raw 0 maps to the offset and raw 1 to offset
    // plus prefixed gain. Offset 5 and prefixed gain 2 give "0 V" to 5 and "1 V" to 7.
    raw1 = String(u"0 ");
    raw1 += baseUnit;
    raw2 = String(u"1 ");
    raw2 += baseUnit;
    user1 = NumberText(userOffset);
    user2 = NumberText(userOffset + userPrefixedGain);
  }
}

// Has to run after each change of userGain or userPrefixIndex, since Convert and GetScaleAndOffset
// read the stored product when the prefix flag is set.
void UnitConvData::UpdatePrefixedGain() {
  userPrefixedGain = ZEL::SIPrefixIndexFactor(userPrefixIndex) * userGain;
}

// Replaces the base half only; the user scale and the calibration texts stay as they were.
void UnitConvData::SetBase(const UnitScaleInfo &info, const String &unitName) {
  base = ZEL::UnitScale(info, unitName);
}

// Either pointer may be null to skip that half. Flags leave as -1 or 0, whatever nonzero value is
// held.
void UnitConvData::GetDefinition(UnitScaleInfo *b, UserScaleInfo *u) const {
  if (b) {
    b->scale = base.scale;
    b->offset = base.offset;
    b->rangeMax = base.rangeMax;
    b->rangeMin = base.rangeMin;
    b->decimals = base.decimals;
    b->prefixIndex = base.prefixIndex;
    b->unitFlag = base.unitFlag ? -1 : 0;
  }
  if (u) {
    u->gain = userGain;
    u->offset = userOffset;
    u->decimals = userDecimals;
    u->prefixIndex = userPrefixIndex;
    u->unitFlag = userUnitFlag ? -1 : 0;
    u->enabled = userEnabled ? -1 : 0;
  }
}

HRESULT UnitConvData::CreateConversion(IUnitsConversion **out) const {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  IUnitsConversionClass *cls = UnitConvert::GetClassObject();
  if (!cls) return E_FAIL;
  UnitScaleInfo b;
  UserScaleInfo u;
  GetDefinition(&b, &u);
  HRESULT hr = cls->CreateExact(tag, &b, base.unit.unit.AsInterface(), &u,
                                userUnit.unit.AsInterface(), raw1.AsInterface(), raw2.AsInterface(),
                                user1.AsInterface(), user2.AsInterface(), deltaMode, out);
  // Success is the object size, not S_OK, so a class object built with a different layout is
  // noticed. Any other result drops the object; a non-failing one is reported as a size mismatch.
  if (hr != kUnitConvRepSize) {
    if (*out) (*out)->Release();
    *out = nullptr;
    return FAILED(hr) ? hr : kErrUnitsSizeMismatch;
  }
  return S_OK;
}

// --- arithmetic ---------------------------------------------------------------------------

void UnitConvData::GetScaleAndOffset(DWORD flags, double out[2]) const {
  bool prefixed = flags & kUnitsConvPrefixed;
  // The pair is meant for value = (raw + out[1]) * out[0], so the offset is in raw units and is
  // added before scaling.
  if (!UserInForce(flags)) {
    out[0] = prefixed ? base.prefixedScale : base.scale;
    out[1] = base.offset;
  } else {
    // The user offset is in user units; dividing it by gs brings it to raw units. With scale 0.5,
    // gain 4, base offset 1 and user offset 6, gs is 2 and out[1] is 4, so raw 1 gives (1 + 4) * 2
    // = 10, the same as (1 + 1) * 0.5 * 4 + 6.
    double gs = userGain * base.scale;
    out[0] = prefixed ? userPrefixedGain * base.scale : gs;
    // A zero slope has no raw offset that reaches the user offset; the base offset stays.
    out[1] = gs != 0 ? base.offset + userOffset / gs : base.offset;
  }
  if (flags & kUnitsConvNoOffset) out[1] = 0;
}

double UnitConvData::Convert(DWORD flags, double raw) const {
  // Narrowed to float so that a double argument gives the same result as the float sample it
  // stands for.
  double r = static_cast<float>(raw);
  bool prefixed = flags & kUnitsConvPrefixed;
  if (!UserInForce(flags)) {
    double s = prefixed ? base.prefixedScale : base.scale;
    // The one path that uses raw at full double precision; the round member of UnitConvBlock
    // mirrors this, so change both together.
    if (flags & kUnitsConvNoOffset) return raw * s;
    return (r + base.offset) * s;
  }
  double gs = userGain * base.scale;
  double s = prefixed ? userPrefixedGain * base.scale : gs;
  if (flags & kUnitsConvNoOffset) return r * s;
  // With a zero slope the division below is impossible and raw has no influence: the result is the
  // user offset, scaled by the prefix if asked.
  if (gs == 0) return userOffset * (prefixed ? ZEL::SIPrefixIndexFactor(userPrefixIndex) : 1.0);
  return (r + base.offset + userOffset / gs) * s;
}

// Reduces Convert for one set of flags to a scale, an offset and a constant, so that Apply can run
// over arrays without testing flags for each element. Its results must keep matching Convert.
UnitConvBlock::UnitConvBlock(const UnitConvData &d, DWORD flags) {
  double so[2];
  d.GetScaleAndOffset(flags, so);
  scale = so[0];
  offset = so[1];
  // False only for the base scale without offset, where Convert does not narrow raw to float.
  round = !(flags & kUnitsConvNoOffset) || d.UserInForce(flags);
  if (d.UserInForce(flags) && !(flags & kUnitsConvNoOffset) && d.userGain * d.base.scale == 0) {
    // Convert gives the user offset alone; so does (r + 0) * 0 + o, written as scale 0.
    scale = 0;
    offset = 0;
    // Convert ignores raw in this case, so 0 serves as the argument.
    constant = d.Convert(flags, 0);
  }
}

void UnitConvBlock::Apply(const float *raw, double *out, size_t n) const {
  const double s = scale, o = offset, c = constant;
  if (c == 0)
    for (size_t i = 0; i < n; ++i) out[i] = (double(raw[i]) + o) * s;
  else
    for (size_t i = 0; i < n; ++i) out[i] = (double(raw[i]) + o) * s + c;
}

void UnitConvBlock::Apply(const double *raw, double *out, size_t n) const {
  const double s = scale, o = offset, c = constant;
  // Tested once outside the loops; the float overload needs no such test because its input is
  // already narrowed.
  if (round)
    for (size_t i = 0; i < n; ++i) out[i] = (double(float(raw[i])) + o) * s + c;
  else
    for (size_t i = 0; i < n; ++i) out[i] = (raw[i] + o) * s + c;
}

// --- texts --------------------------------------------------------------------------------

const String &UnitConvData::UnitText(DWORD flags) const {
  // Returns a reference into this object, so it must not outlive the definition.
  const ZEL::PrefixedUnit &u = UserInForce(flags) ? userUnit : base.unit;
  return (flags & kUnitsConvPrefixed) ? u.text : u.unit;
}

void UnitConvData::FormatNumber(DWORD flags, float x, ZEL::WOStream &out,
                                const String *outOfRange) const {
  // A null outOfRange skips the range test, for callers that have already made it.
  if (outOfRange && !InRange(x)) {
    out << *outOfRange;
    return;
  }
  double v = Convert(flags, x);
  int d = Decimals(flags);
  if (flags & kUnitsConvGeneralFormat) {
    // Clears a fixed format left by an earlier write. Precision now counts significant digits, not
    // decimals, and is at least 7: 3 decimals give max(4, 7) = 7.
    out.unsetf(std::ios_base::floatfield);
    out << std::setprecision(std::max(FormatDigits(d) + 1, 7)) << v;
  } else {
    WriteFixed(out, v, d);
  }
}

String UnitConvData::FormatValue(DWORD flags, double raw) const {
  ZEL::OStringStream s;
  FormatNumber(flags, float(raw), s, &OutOfRangeText());
  return s.str();
}

String UnitConvData::FormatValueWithUnit(DWORD flags, double raw) const {
  float x = float(raw);
  // Tested on the narrowed value, the one that is converted, and returned without a unit.
  if (!InRange(x)) return OutOfRangeText();
  ZEL::OStringStream s;
  FormatNumber(flags, x, s, nullptr);
  s << u' ' << UnitText(flags);
  return s.str();
}

String UnitConvData::FormatValueWithUnitFixed(DWORD flags, double raw, int decimals) const {
  float x = float(raw);
  if (!InRange(x)) return OutOfRangeText();
  ZEL::OStringStream s;
  WriteFixed(s, Convert(flags, x), decimals);
  s << u' ' << UnitText(flags);
  return s.str();
}

namespace {

// "Δ" and the converted difference, or "Δ" and the out-of-range text; with the unit.
String Difference(const UnitConvData &d, DWORD flags, double a, double b, int decimals,
                  bool withUnit) {
  float fa = float(a), fb = float(b);
  ZEL::OStringStream s;
  s << kDelta;
  if (!d.InRange(fa) || !d.InRange(fb)) {
    s << OutOfRangeText();
    return s.str();
  }
  // Offsets cancel in a difference, so they are switched off: with offset 4 and scale 2, raw 3 and
  // 1 give 14 - 10 = 4, which is (3 - 1) * 2. The caller's prefix choice is kept.
  DWORD f = (flags & kUnitsConvPrefixed) ? (flags | kUnitsConvPrefixed | kUnitsConvNoOffset)
                                         : ((flags | kUnitsConvNoOffset) & ~kUnitsConvPrefixed);
  WriteFixed(s, d.Convert(f, double(fa) - double(fb)), decimals);
  if (withUnit) s << u' ' << d.UnitText(flags);
  return s.str();
}

}  // namespace

String UnitConvData::FormatDifference(DWORD flags, double a, double b) const {
  return Difference(*this, flags, a, b, Decimals(flags), false);
}

String UnitConvData::FormatDifferenceWithUnit(DWORD flags, double a, double b) const {
  return Difference(*this, flags, a, b, Decimals(flags), true);
}

String UnitConvData::FormatDifferenceWithUnitFixed(DWORD flags, double a, double b,
                                                   int decimals) const {
  return Difference(*this, flags, a, b, decimals, true);
}

// Makes no range test; FormatToBuffer does that before calling.
void UnitConvData::FormatFixed(float x, ZEL::WOStream &out) const {
  WriteFixed(out, ConvertPrefixed(0, x), Decimals(0));
}

void UnitConvData::FormatToBuffer(float x, WCHAR (&buffer)[32]) const {
  ZEL::OStringStream s;
  if (!InRange(x)) {
    s << OutOfRangeText();
  } else {
    FormatFixed(x, s);
    s << u' ' << UnitText(kUnitsConvPrefixed);
  }
  String t = s.str();
  // Longer texts are cut at 31 characters, which leaves room for the terminating NUL.
  ULONG n = std::min<ULONG>(t.length(), 31);
  std::memcpy(buffer, t.c_str(), n * sizeof(WCHAR));
  buffer[n] = 0;
}

// --- sharing ------------------------------------------------------------------------------

bool UnitConvData::IsEqual(const UnitConvData &o) const {
  // Scales, offsets and gains compare with a relative tolerance, range ends bit for bit, flags by
  // truth value only, and texts exactly.
  return Near(base.scale, o.base.scale) && Near(base.offset, o.base.offset) &&
         Near(userOffset, o.userOffset) && Near(userGain, o.userGain) &&
         SameBits(base.rangeMax, o.base.rangeMax) && SameBits(base.rangeMin, o.base.rangeMin) &&
         base.unit == o.base.unit && userUnit == o.userUnit &&
         base.prefixIndex == o.base.prefixIndex && base.decimals == o.base.decimals &&
         userDecimals == o.userDecimals && tag == o.tag &&
         (base.unitFlag != 0) == (o.base.unitFlag != 0) &&
         (userEnabled != 0) == (o.userEnabled != 0) &&
         (userUnitFlag != 0) == (o.userUnitFlag != 0) && raw1 == o.raw1 && raw2 == o.raw2 &&
         user1 == o.user1 && user2 == o.user2 && deltaMode == o.deltaMode;
}

DWORD UnitConvData::Hash() const {
  DWORD h = 0;
  ElfStep(h, base.unit.text);
  // Puts the scale into steps of a thousandth of a decade: 10 gives 1000, and the 0.005 keeps a
  // value just under 1000 from being cut to 999. The 1e-10 keeps the logarithm finite for a zero
  // scale.
  h += DWORD(
      static_cast<INT32>(std::trunc(std::log10(std::fabs(base.scale) + 1e-10) * 1000 + 0.005)));
  ElfStep(h, userUnit.text);
  ElfStep(h, user2);
  ElfStep(h, user1);
  ElfStep(h, raw2);
  ElfStep(h, raw1);
  return h;
}

// Takes over the user half, the calibration texts and the tag; the base of this object stays.
bool UnitConvData::CopyUserFrom(const UnitConvData &s) {
  userGain = s.userGain;
  userOffset = s.userOffset;
  userDecimals = s.userDecimals;
  userPrefixIndex = s.userPrefixIndex;
  userUnitFlag = s.userUnitFlag ? -1 : 0;
  userUnit = s.userUnit;
  userPrefixedGain = s.userPrefixedGain;
  raw1 = s.raw1;
  raw2 = s.raw2;
  user1 = s.user1;
  user2 = s.user2;
  deltaMode = s.deltaMode;
  tag = s.tag;
  // A user scale is tied to the unit it was defined on, so it stays off when the base units
  // differ. Their prefixes are not compared.
  userEnabled = (s.userEnabled && base.unit.unit == s.base.unit.unit) ? -1 : 0;
  return userEnabled != 0;
}

// --- stream form --------------------------------------------------------------------------

void UnitConvData::Write(ZEL::BinOStream &out) const {
  // The first number is the version of the whole body, the second that of the base part. The
  // fields that follow must keep the order in which Read takes them; the prefixed scale and gain
  // are not written because Read derives them again.
  out.PutLong(5);
  out.PutLong(2);
  out.WriteDouble(base.scale);
  out.WriteDouble(base.offset);
  out.WriteFloat(base.rangeMax);
  out.WriteFloat(base.rangeMin);
  out.PutLong(DWORD(base.decimals));
  out.PutLong(DWORD(base.prefixIndex));
  out.PutShort(base.unitFlag ? 1 : 0);
  out.WriteString(base.unit.unit);
  out.WriteDouble(userGain);
  out.WriteDouble(userOffset);
  out.PutLong(DWORD(userDecimals));
  out.PutLong(DWORD(userPrefixIndex));
  out.PutShort(userUnitFlag ? 1 : 0);
  out.PutShort(userEnabled ? 1 : 0);
  out.PutLong(tag);
  out.WriteString(userUnit.unit);
  out.WriteString(ToNeutral(raw1));
  out.WriteString(ToNeutral(raw2));
  out.WriteString(ToNeutral(user1));
  out.WriteString(ToNeutral(user2));
  out.WriteByte(deltaMode ? 1 : 0);
}

namespace {

// A failed read yields 0 and does not throw.
double GetDouble(ZEL::BinIStream &in) {
  double v = 0;
  if (FAILED(in.ReadDouble(&v))) v = 0;
  return v;
}

float GetFloat(ZEL::BinIStream &in) {
  float v = 0;
  if (FAILED(in.ReadFloat(&v))) v = 0;
  return v;
}

// Rejects an index outside the prefix table before it is used; a stored value above the INT32
// range turns negative and is caught too.
INT32 GetPrefixIndex(ZEL::BinIStream &in) {
  INT32 v = static_cast<INT32>(in.GetLong());
  if (v < 0 || v >= ZEL::kSIPrefixCount) throw XZEL(kErrUnitsBadIndex);
  return v;
}

}  // namespace

void UnitConvData::Read(ZEL::BinIStream &in) {
  DWORD fv = in.FormatVersion();
  // Streams before format 3 carry neither version number, so both count as 0 and the oldest
  // layouts are read.
  DWORD v = fv >= 3 ? in.GetLong() : 0;
  if (v > 5) throw XZEL(kErrUnitsNewerVersion);

  DWORD b = 0;
  if (fv > 2) {
    b = in.GetLong();
    if (b > 2) throw XZEL(kErrUnitsNewerVersion);
  }
  if (b == 2) {
    base.scale = GetDouble(in);
    base.offset = GetDouble(in);
    base.rangeMax = GetFloat(in);
    base.rangeMin = GetFloat(in);
    // Only this exact stored pair is widened to ±32767; other ranges are kept as read.
    if (base.rangeMax == 32000.0f && base.rangeMin == -32000.0f) {
      base.rangeMax = 32767.0f;
      base.rangeMin = -32767.0f;
    }
    base.decimals = static_cast<INT32>(in.GetLong());
    base.prefixIndex = GetPrefixIndex(in);
    base.unitFlag = Flag(in.GetShort());
    String name;
    in.ReadString(name);
    base.unit = ZEL::PrefixedUnit(name, ZEL::SIPrefixIndexChar(base.prefixIndex));
    base.scale = ZEL::ClampToFloatRange(base.scale);
    base.offset = ZEL::ClampToFloatRange(base.offset);
    base.prefixedScale = ZEL::SIPrefixIndexFactor(base.prefixIndex) * base.scale;
  } else {
    // The old form counts raw values in steps 16 times as large. Since (r + o) * s equals (16r +
    // 16o) * s / 16, the offset is multiplied by 16 and the scale divided by it.
    base.scale = ZEL::ClampToFloatRange(GetDouble(in) * 0.0625);
    base.offset = ZEL::ClampToFloatRange(GetDouble(in) * 16);
    base.prefixedScale = GetDouble(in) * 0.0625;
    ReadOldUnitText(in, base.prefixIndex, base.unit);
    base.decimals = in.GetShort();
    // These two values are not kept, but must be consumed so that the next field is read from the
    // right place.
    in.GetShort();
    in.GetByte();
    base.rangeMax = 32752.0f;
    base.rangeMin = -32752.0f;
    base.unitFlag = -1;
  }

  // In this older layout the offset comes before the gain, the reverse of the newer one.
  if (v < 2) {
    userOffset = GetDouble(in);
    userGain = GetDouble(in);
    userDecimals = in.GetShort();
    userEnabled = Flag(in.GetShort());
    ReadOldUnitText(in, userPrefixIndex, userUnit);
    userUnitFlag = 0;
    tag = 0;
  } else {
    userGain = GetDouble(in);
    userOffset = GetDouble(in);
    userDecimals = static_cast<INT32>(in.GetLong());
    userPrefixIndex = GetPrefixIndex(in);
    userUnitFlag = Flag(in.GetShort());
    userEnabled = Flag(in.GetShort());
    tag = v > 3 ? in.GetLong() : 0;
    String name;
    in.ReadString(name);
    // The flag was read above to keep the position, but before version 5 its value is dropped.
    if (v < 5) userUnitFlag = 0;
    userUnit = ZEL::PrefixedUnit(name, ZEL::SIPrefixIndexChar(userPrefixIndex));
  }
  userGain = ZEL::ClampToFloatRange(userGain);
  userOffset = ZEL::ClampToFloatRange(userOffset);
  // Registers the user unit even when the user scale is disabled.
  ZEL::AddKnownUnit(ZEL::UnitInfo(userUnitFlag, userPrefixIndex, userUnit.unit));

  String t;
  in.ReadString(t);
  raw1 = FromNeutral(t);
  in.ReadString(t);
  raw2 = FromNeutral(t);
  in.ReadString(t);
  user1 = FromNeutral(t);
  in.ReadString(t);
  user2 = FromNeutral(t);
  deltaMode = 0;
  // Version 0 has no delta byte, so nothing may be read for it.
  if (v != 0) {
    int d = in.GetByte();
    deltaMode = d > 0 ? 1 : 0;
  }
  // Comes after both layouts have set and clamped the gain and the prefix index.
  UpdatePrefixedGain();
}
