// A unit with its SI prefix, and the base scale of a units conversion built from it.
#pragma once

#include "utility/text/zelstring.h"

namespace ZEL {

// A plain unit name with a prefix character; text is the prefix followed by the unit, or
// the unit itself (the same shared string) when there is no prefix.
struct PrefixedUnit {
  String unit;
  String text;
  WCHAR prefixChar = 0;

  PrefixedUnit() = default;
  PrefixedUnit(const String &unitName, WCHAR prefix);
  // Rebuilds text after unit or prefixChar changed.
  void Update();
  // Equal plain names and prefix characters.
  bool operator==(const PrefixedUnit &other) const;
  bool operator!=(const PrefixedUnit &other) const { return !(*this == other); }
};

}  // namespace ZEL

// The numeric part of a base scale as it crosses interfaces.
struct UnitScaleInfo {
  double scale;   // base units per raw unit
  double offset;  // raw units added before scaling
  float rangeMax;
  float rangeMin;
  INT32 decimals;
  INT32 prefixIndex;
  INT16 unitFlag;  // 0 or -1
};

namespace ZEL {

// v within +-3.4028234663852886e38 (the largest float); NaN becomes the largest float.
double ClampToFloatRange(double v);

// The base side of a units conversion: raw value range and base unit.
struct UnitScale {
  double scale = 0;
  double offset = 0;
  float rangeMax = 0;
  float rangeMin = 0;
  INT32 decimals = 0;
  INT32 prefixIndex = 1;
  INT16 unitFlag = 0;
  PrefixedUnit unit;
  double prefixedScale = 0;  // SIPrefixIndexFactor(prefixIndex) * scale

  UnitScale() = default;
  // Copies the record, clamping scale and offset into the float range (NaN becomes the
  // largest float), and gives the unit the prefix character of prefixIndex.
  UnitScale(const UnitScaleInfo &info, const String &unitName);

  // The default scale of raw converter values in volts: gain * 0.005 * 0.0625 volts per
  // raw unit, limits +-32767, three decimals. Returns true.
  static bool SetDefaultVolts(UnitScale &scale, double gain);
};

}  // namespace ZEL
