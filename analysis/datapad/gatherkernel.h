// The inner loop of the statistics gathering: running sums, squares and extremes of a run of
// raw values scaled as (x + offset) * scale, in double precision, vectorised with run-time
// dispatch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace datapad {

struct RunStats {
  double sum = 0;
  double sumSq = 0;
  double max = -1.7976931348623157e308;
  double min = 1.7976931348623157e308;
  int64_t maxAt = -1;  // index of the first value above the maximum before, else -1
  int64_t minAt = -1;
};

// Adds the run to stats; an extreme moves only for a value strictly beyond it, so the first
// occurrence wins; maxAt and minAt are indexes into this run (-1: not moved).
void AccumulateRun(const float *values, size_t count, double scale, double offset, RunStats *stats);

}  // namespace datapad
