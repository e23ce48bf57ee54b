// Baselines at vector speed (Highway, run-time dispatch): the fastest plain loop for each
// kind of work the subjects do, so that a ratio near 1 means the subject is near its floor.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qvbench {

// out[0, n) = value.
void VectorFill(uint32_t *out, size_t n, uint32_t value);
// out[i] = in[i] | bits.
void VectorOrCopy(uint32_t *out, const uint32_t *in, size_t n, uint32_t bits);
// *low and *high (start values included) widened over in[0, n).
void VectorMinMax(const int16_t *in, size_t n, int16_t *low, int16_t *high);
void VectorMinMax(const float *in, size_t n, float *low, float *high);
// The first i with in[i] > limit; n when none is.
size_t VectorFirstAbove(const float *in, size_t n, float limit);
// The sum of in[0, n), and of the squares in *squares.
double VectorSum(const float *in, size_t n, double *squares);

}  // namespace qvbench
