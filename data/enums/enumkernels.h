// The hot loops of the enumerators over 16-bit samples and of the scans over their values, in
// SIMD with run-time dispatch to the widest unit the machine has. Results are exact: sums are
// integers, equal to in-order double sums of the same samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace EnumKernels {

// Folds the run into *low, *high (kept when the run holds nothing lower or higher) and *sum.
void MinMaxSum16(const int16_t *samples, size_t count, int32_t *low, int32_t *high, int64_t *sum);
// The sum of the run.
int64_t Sum16(const int16_t *samples, size_t count);
// Each sample converted to float.
void Int16ToFloat(const int16_t *samples, size_t count, float *out);
// Each sample as float((double(sample) + offset) * scale), bit for bit.
void ScaledInt16ToFloat(const int16_t *samples, size_t count, double offset, double scale,
                        float *out);

// The index of the first value above (or, with above false, below) limit; count when none is.
// NaN is never beyond.
size_t FirstBeyond(const float *values, size_t count, float limit, bool above);

}  // namespace EnumKernels
