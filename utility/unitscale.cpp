/*
 * Builds unit names with SI prefixes and the scale records that use them, keeping the derived text
 * and prefixedScale in step with their sources.
 */
#include "utility/unitscale.h"

#include <cmath>

#include "utility/text/numtext.h"

namespace ZEL {

double ClampToFloatRange(double v) {
  constexpr double kFloatMax = 3.4028234663852886e38;
  // NaN fails both comparisons and would pass through without its own test; infinities are caught
  // by them.
  if (std::isnan(v) || v > kFloatMax) return kFloatMax;
  if (v < -kFloatMax) return -kFloatMax;
  return v;
}

PrefixedUnit::PrefixedUnit(const String &unitName, WCHAR prefix)
    : unit(unitName), prefixChar(prefix) {
  Update();
}

void PrefixedUnit::Update() {
  if (prefixChar == 0) {
    text = unit;
    return;
  }
  String t = String::FromChar(1, prefixChar);
  t += unit;
  text = t;
}

bool PrefixedUnit::operator==(const PrefixedUnit &other) const {
  // text is left out because it follows from the other two.
  return prefixChar == other.prefixChar && unit == other.unit;
}

UnitScale::UnitScale(const UnitScaleInfo &info, const String &unitName)
    : scale(ClampToFloatRange(info.scale)),
      offset(ClampToFloatRange(info.offset)),
      rangeMax(info.rangeMax),
      rangeMin(info.rangeMin),
      decimals(info.decimals),
      prefixIndex(info.prefixIndex),
      unitFlag(info.unitFlag),
      unit(unitName, SIPrefixIndexChar(info.prefixIndex)) {
  // Uses the clamped scale, not info.scale.
  prefixedScale = SIPrefixIndexFactor(prefixIndex) * scale;
}

bool UnitScale::SetDefaultVolts(UnitScale &s, double gain) {
  // With gain 1 this is 0.0003125 volts per raw unit, so 32767 is about 10.24 volts. The fields
  // offset and unitFlag keep their values.
  s.scale = gain * 0.005 * 0.0625;
  s.prefixedScale = s.scale * SIPrefixFactor(SIPrefixTable[1]);
  s.unit.unit = u"V";
  s.unit.prefixChar = SIPrefixTable[1];
  s.unit.Update();
  s.prefixIndex = 1;
  s.decimals = 3;
  s.rangeMax = 32767.0f;
  s.rangeMin = -32767.0f;
  return true;
}

}  // namespace ZEL
