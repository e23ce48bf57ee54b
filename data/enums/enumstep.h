// The stepped per-pixel enumerators: at most one sample per pixel, each sample's value held
// over the pixels its interval covers, read from a channel-wide float sample enumerator.
// Sample k covers the pixels [ceil((k - s0) q), ceil((k + 1 - s0) q)), q the pixels per
// sample and s0 the sample coordinate of pixel 0.
#pragma once

#include <cstdint>

#include "data/enums/enumfamily.h"

namespace EnumPix {

// The held value (IEnumFloatPixEx); the held value three times; or three with the first pixel
// of each run joined to the previous run's value (IEnumTripleFloatPixEx).
enum class StepForm { Float, Triple, TripleJoined };

// Makes the enumerator over source (which it references) with ticks per pixel, samples per
// tick (rationals as numerator, denominator), the sample offset and the start and end pixel
// (INT64_MAX: no end) into *out (of the form's interface) with one reference. E_INVALIDARG,
// and nothing made, for a zero or missing ratio.
HRESULT MakeStepEnum(StepForm form, IEnumFloatEx *source, const LONGLONG ticksPerPixel[2],
                     const LONGLONG samplesPerTick[2], double offset, LONGLONG startPixel,
                     LONGLONG endPixel, void **out);

}  // namespace EnumPix
