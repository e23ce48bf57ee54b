// The rate interpolators: one value per tick from a channel's float sample enumerator at R
// samples per tick (u = 1/R ticks per sample, sample k beginning at tick (k - phi) u). The
// step form holds each sample over its interval; the linear form ramps from each sample to
// the next and holds the last one flat.
#pragma once

#include "data/enums/enumfamily.h"

namespace RateEnums {

// Makes the interpolator over source (which it references) for the ticks from first to end
// (0x7FFFFFFF: no end) into *out with one reference.
HRESULT MakeStepInterpolator(IEnumFloatEx *source, LONG firstTick, LONG endTick,
                             double ticksPerSample, double offset, IEnumFloatEx **out);
// The linear form in place of the enumerator in *slot (released), S_OK; E_POINTER without
// one.
HRESULT MakeLinearInterpolator(IEnumFloatEx **slot, LONG firstTick, LONG endTick,
                               double ticksPerSample, double offset);

}  // namespace RateEnums
