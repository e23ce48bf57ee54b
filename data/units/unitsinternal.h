// What the units sources share among themselves.
#pragma once

#include "utility/text/zelstring.h"

namespace UnitsInternal {

// Digits written after the point at most (a decimals field read from a file may hold any
// value).
inline constexpr int kMaxDigits = 100;

// String 2, "Out of Range", loaded once.
const ZEL::String &OutOfRangeText();
int FormatDigits(int decimals);
// The user's decimal separator ("." when the settings give none).
WCHAR UserDecimal();
inline constexpr WCHAR kDelta = u'\u0394';
// Caption and message texts of the calibration, loaded once each.
const ZEL::String &ResText(UINT id);

}  // namespace UnitsInternal
