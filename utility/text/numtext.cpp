/*
 * Converts between numbers and short texts with SI prefixes, and turns ratios into fractions.
 * EngineeringValue::Set splits a value into mantissa and power of ten; Parse reads text and ends
 * in Set, and Format writes the value at a chosen power. Prefixes can be looked up by power of
 * ten, by factor or by table index.
 */
#include "utility/text/numtext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base/wcrt.h"
#include "platform/kernel/codepage.h"
#include "utility/locale/localesetup.h"
#include "utility/text/stringstream.h"

namespace ZEL {

// From index 2 on, the power of ten is 3 x (index - 8): 7 is m for -3, 9 is k for 3. Stored
// indexes depend on this order.
const WCHAR SIPrefixTable[16] = {u'?', 0,    u'a', u'f', u'p', u'n', u'\u00b5', u'm',
                                 0,    u'k', u'M', u'G', u'T', u'P', u'E',      0};

namespace {

struct Prefix {
  WCHAR c;
  int exponent;
};

// "u" and "µ" share a power; Format skips "u" and so writes "µ".
constexpr Prefix kPrefixes[] = {{u'y', -24}, {u'z', -21}, {u'a', -18},     {u'f', -15}, {u'p', -12},
                                {u'n', -9},  {u'u', -6},  {u'\u00b5', -6}, {u'm', -3},  {u'k', 3},
                                {u'M', 6},   {u'G', 9},   {u'T', 12},      {u'P', 15},  {u'E', 18},
                                {u'Z', 21},  {u'Y', 24}};

// Letters with a factor: atto to kilo in lower case, mega to exa in upper case.
struct Factor {
  WCHAR c;
  double factor;
};
// Reciprocals of the powers, since they turn base units into prefixed ones. y, z, Z and Y are
// absent, so SIPrefixFactor gives 0 for them although SIPrefixExponent knows them.
constexpr Factor kFactors[] = {{u'a', 1e18}, {u'f', 1e15},  {u'p', 1e12},  {u'n', 1e9},
                               {u'u', 1e6},  {u'm', 1e3},   {u'k', 1e-3},  {u'M', 1e-6},
                               {u'G', 1e-9}, {u'T', 1e-12}, {u'P', 1e-15}, {u'E', 1e-18}};

}  // namespace

int SIPrefixExponent(WCHAR c) {
  for (const Prefix &p : kPrefixes)
    if (p.c == c) return p.exponent;
  return 0;
}

double SIPrefixFactor(WCHAR c) {
  if (c == 0 || c == u'\u00a0') return 1;
  // Must come before the ASCII test below, which would reject it.
  if (c == u'\u00b5') return 1e6;
  // Letters as the C run time classifies them: ASCII only.
  if (c >= 128 || !std::isalpha(static_cast<int>(c))) return 0;
  for (const Factor &f : kFactors)
    if (f.c == c) return f.factor;
  return 0;
}

int SIPrefixIndex(WCHAR c) {
  if (c == u'u') c = u'\u00b5';
  for (int i = 0; i < kSIPrefixCount; ++i)
    if (SIPrefixTable[i] == c) return i;
  return 1;
}

WCHAR SIPrefixIndexChar(int index) {
  return index >= 0 && index < kSIPrefixCount ? SIPrefixTable[index] : 0;
}

double SIPrefixIndexFactor(int index) {
  static const double kFactors[kSIPrefixCount] = {1, 1,    1e18, 1e15, 1e12,  1e9,   1e6,  1e3,
                                                  1, 1e-3, 1e-6, 1e-9, 1e-12, 1e-15, 1e-18};
  return index >= 1 && index < kSIPrefixCount ? kFactors[index] : 1;
}

void EngineeringValue::Set(double value, const std::u16string &unitText) {
  unit = unitText;
  if (value == 0 || !std::isfinite(value)) {
    // Infinities and NaN have no power of ten; they stay whole.
    mantissa = value;
    exponent = 0;
    return;
  }
  int p = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  exponent = (p / 3) * 3;
  mantissa = value / std::pow(10.0, p) * std::pow(10.0, p % 3);
  // Division and remainder truncate toward zero, so a negative power not divisible by 3 leaves the
  // exponent too high: for 0.05, p is -2, the exponent 0 and the mantissa 0.05, corrected here to
  // -3 and 50.
  if (std::fabs(mantissa) < 1) {
    exponent -= 3;
    mantissa *= 1000;
  }
}

std::u16string EngineeringValue::Format(int power, int decimals, bool fixed,
                                        const std::u16string &unitText) const {
  power = std::clamp(power, -24, 24);
  decimals = std::clamp(decimals, 0, 17);
  const double v = mantissa * std::pow(10.0, exponent - power);
  // Holds the longest fixed text: a sign, 309 digits before the point, the point and 17 decimals.
  char buffer[400];
  if (fixed)
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  else
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
  std::u16string text(buffer, buffer + std::strlen(buffer));
  if (!unitText.empty()) {
    text += u' ';
    for (const Prefix &p : kPrefixes)
      if (p.exponent == power && p.c != u'u') {
        text += p.c;
        break;
      }
    text += unitText;
  }
  return text;
}

void EngineeringValue::Parse(const std::u16string &text, WCHAR defaultPrefix,
                             const std::u16string &baseUnit, bool classic) {
  IStringStream in(String::FromStdWString(text));
  if (classic) in.imbue(WideLocale());
  double x = 0;
  if (!(in >> x)) {
    Set(0, std::u16string());
    return;
  }
  String word;
  word.Extract(in);
  if (word.IsEmpty()) {
    Set(x * std::pow(10.0, SIPrefixExponent(defaultPrefix)), baseUnit);
    return;
  }
  std::u16string w = word.ToStdWString();
  // A single character is taken as a unit, never as a prefix: "5 m" stays 5 with the unit m.
  if (w.size() <= 1 || w == baseUnit) {
    Set(x, w);
    return;
  }
  std::u16string rest = w.substr(1);
  int e = SIPrefixExponent(w[0]);
  // "5 mV" with base unit V becomes 0.005 V; "5 kHz" keeps the value 5 and the unit kHz, because
  // what follows the k is not the base unit.
  if (rest == baseUnit && e != 0)
    Set(x * std::pow(10.0, e), rest);
  else
    Set(x, w);
}

EngineeringValue ParseValueWithUnit(const std::u16string &text, WCHAR defaultPrefix,
                                    const std::u16string &baseUnit, bool classic) {
  EngineeringValue v;
  v.Parse(text, defaultPrefix, baseUnit, classic);
  return v;
}

String FormatByteSize(double bytes) {
  static const char kLetters[] = {'K', 'M', 'G', 'T'};
  double x = bytes / 1024;
  int unit = 0;
  while (x >= 1024 && unit < 3) {
    x /= 1024;
    ++unit;
  }
  GetLocaleInfo();  // the locale set-up gives the run time the user's decimal separator
  char buf[64];
  // 1000 to 1023 KB need the fourth digit; with three, _gcvt would switch to exponent form.
  _gcvt(x, unit == 0 && x < 1000 ? 3 : 4, buf);
  std::string number = ApplyRuntimeDecimalPoint(buf);
  std::string dec = RuntimeDecimalPoint();
  // _gcvt leaves a point after a whole number, as in "512."; by now it is the run-time decimal
  // point, which may be longer than one byte.
  if (number.size() >= dec.size() &&
      number.compare(number.size() - dec.size(), dec.size(), dec) == 0)
    number.resize(number.size() - dec.size());
  String text = String::FromMultiByte(number.c_str(), CP_ACP);
  text += u" ";
  text += static_cast<WCHAR>(kLetters[unit]);
  text += u"B";
  return text;
}

String SampleIntervalText(double x) {
  OStringStream out;
  // Rounding comes into the choice of unit: 59.5 s is already 1 min, 0.5 s is still 2 /s, and
  // 0.000025 s gives 40k /s. NaN fails each test and ends as 0 /s.
  if (x + 0.5 >= 60) {
    out << static_cast<long long>(std::trunc(x / 60 + 0.5)) << u" min/sample";
  } else if (x + 0.5 > 1) {
    out << static_cast<long long>(std::trunc(x + 0.5)) << u" s/sample";
  } else if (x > 0) {
    double r = std::trunc(1 / x + 0.5);
    if (r < 1000)
      out << static_cast<long long>(r);
    else
      out << static_cast<long long>(std::trunc(r / 1000 + 0.5)) << u"k";
    out << u" /s";
  } else {
    // No rate for an interval of zero or below.
    out << u"0 /s";
  }
  return out.str();
}

// Expands a continued fraction: h/k is the current convergent, h1/k1 the one before. For 2.5, 2/1
// is followed by (2*2+1)/(2*1+0) = 5/2, and the remainder 0 ends the loop.
void ApproximateFraction(double value, LONG *numerator, LONG *denominator) {
  constexpr double kLimit = 2147483646;
  constexpr double kTiny = 4.656612877414201e-10;
  double ax = std::fabs(value);
  if (!std::isfinite(ax) || ax > kLimit) {
    // Nothing representable: the nearest whole number that fits.
    double h = std::isnan(ax) ? 0 : kLimit;
    *numerator = static_cast<LONG>(value < 0 ? -h : h);
    *denominator = 1;
    return;
  }
  double a0 = std::trunc(ax);
  double h = a0, k = 1, h1 = 1, k1 = 0;
  double frac = ax - a0;
  for (int i = 0; i < 20 && frac >= kTiny; ++i) {
    double r = 1 / frac;
    double a = std::trunc(r);
    frac = r - a;
    double hn = a * h + h1, kn = a * k + k1;
    // Stopping before h and k are updated keeps the last pair within the limit.
    if (hn > kLimit || kn > kLimit) break;
    h1 = h;
    k1 = k;
    h = hn;
    k = kn;
  }
  LONG n = static_cast<LONG>(h);
  *numerator = value < 0 ? -n : n;
  *denominator = static_cast<LONG>(k);
}

}  // namespace ZEL
