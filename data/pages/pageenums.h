// The float enumerators page data wraps around its sources' sample enumerators: a box-car
// decimator (mean of every x input samples), a shim that puts NaNs in front of a source so
// traces line up on a common axis, and the sample-by-sample difference of two sources.
#pragma once

#include <bit>
#include <cstdint>

#include "data/enums/enumfamily.h"

namespace ZELData {

// The value the NaN shim puts in front: a signalling NaN, kept as its bits.
inline constexpr uint32_t kLeadingNaNBits = 0x7F886000u;
inline float LeadingNaN() { return std::bit_cast<float>(kLeadingNaNBits); }

// The decimator over source at x input samples per output (x above 1; E_INVALIDARG
// otherwise) into *out with one reference.
HRESULT MakeBoxCarDecimator(IEnumFloatEx *source, double x, IEnumFloatPixEx **out);
// The shim giving leading NaNs before source, made at source position start; kind is carried.
HRESULT MakeNaNsAdder(DWORD kind, IEnumFloatEx *source, LONG leading, LONG start,
                      IEnumFloatEx **out);
// a - b, sample by sample, ending with the shorter source.
HRESULT MakeBinarySubtract(IEnumFloatEx *a, IEnumFloatEx *b, IEnumFloatEx **out);

}  // namespace ZELData
