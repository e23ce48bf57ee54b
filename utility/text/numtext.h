// SI prefix letters and their powers of ten, values in engineering form with a unit,
// byte sizes, sample intervals and rational approximations of a ratio.
#pragma once

#include <string>

#include "utility/text/zelstring.h"

namespace ZEL {

// The prefix characters by index, 0 to 14, NUL-terminated: "?", none, a f p n µ m, none,
// k M G T P E. Units and scales store the index.
extern const WCHAR SIPrefixTable[16];
inline constexpr int kSIPrefixCount = 15;

// The power of ten of a prefix letter (y -24 ... Y 24; "u" and "µ" -6); 0 for any other.
int SIPrefixExponent(WCHAR c);
// The factor that turns a base-unit value into the prefixed unit (m gives 1000, k 0.001);
// 1 for NUL and the no-break space, 0 for a character that is no prefix.
double SIPrefixFactor(WCHAR c);
// The first table index holding c ("u" counts as "µ", NUL gives 1); 1 when absent.
int SIPrefixIndex(WCHAR c);
// The character of a prefix index (0 for none); 0 outside 0 to 14.
WCHAR SIPrefixIndexChar(int index);
// The factor of a prefix index (1 V is 1000 mV: index 7 gives 1e3); 1 outside 1 to 14.
double SIPrefixIndexFactor(int index);

// A value as mantissa and exponent (a multiple of 3) with 1 <= |mantissa| < 1000.
struct EngineeringValue {
  double mantissa = 0;
  int exponent = 0;
  std::u16string unit;

  void Set(double value, const std::u16string &unitText);
  // Reads a number with an optional prefixed unit ("5 mV" with base unit "V" gives 5, -3,
  // V). A number alone takes the default prefix; an unknown word is kept as the unit;
  // text without a number gives 0 and no unit. classic reads in the classic locale,
  // otherwise in the stream locale.
  void Parse(const std::u16string &text, WCHAR defaultPrefix, const std::u16string &baseUnit,
             bool classic);
  // The value written at a power of ten (clamped to -24..24): mantissa x 10^(exponent -
  // power), fixed with decimals digits when fixed, else in the shortest general form. A
  // non-empty unit follows after a blank and the power's prefix letter ("1.50 mV").
  std::u16string Format(int power, int decimals, bool fixed, const std::u16string &unitText) const;
};

// EngineeringValue::Parse as a function.
EngineeringValue ParseValueWithUnit(const std::u16string &text, WCHAR defaultPrefix,
                                    const std::u16string &baseUnit, bool classic);

// "512 KB", "1.5 MB": kilobytes at least, up to terabytes, with 4 significant digits (3
// for kilobytes below 1000) and the run-time decimal point.
String FormatByteSize(double bytes);

// "2 min/sample", "59 s/sample", "100 /s", "40k /s".
String SampleIntervalText(double secondsPerSample);

// The best continued-fraction convergent of value with terms below 2^31 - 1.
void ApproximateFraction(double value, LONG *numerator, LONG *denominator);

}  // namespace ZEL
