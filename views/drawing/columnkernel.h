// The reduction of sample runs into a pixel column's extremes, in SIMD with run-time dispatch.
#pragma once

#include <cstddef>

namespace TrevoDraw {

// Folds the run into *low and *high: a sample replaces the maximum only when greater and the
// minimum only when smaller, so NaN samples change neither. *anyNumber is set when the run
// holds a sample that is not NaN (it is never cleared).
void FoldColumn(const float *samples, size_t count, float *low, float *high, bool *anyNumber);

}  // namespace TrevoDraw
