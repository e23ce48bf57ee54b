// The per-channel units array of the recording data: a copy-on-write array of units
// conversions whose new elements hold the default conversion (an empty handle is no
// conversion).
#pragma once

#include "data/units/unitsconv.h"
#include "utility/arrays/assignablearray.h"

template <>
struct AssignableArrayInitTraits<UnitConvHandle> {
  static UnitConvHandle Make() {
    UnitConvHandle units;
    UnitConvHandle::InitDefault(units);
    return units;
  }
};

namespace ZELData {

using UnitsArray = AssignableArrayInit<UnitConvHandle, 0>;

}  // namespace ZELData
