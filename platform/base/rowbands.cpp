#include "platform/base/rowbands.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace qv::detail {

namespace {
// Below this many pixels the rows are done in one call: waking other threads costs more.
constexpr int64_t kSplitPixels = int64_t{1} << 18;
// The fewest pixels a band holds.
constexpr int64_t kBandPixels = int64_t{1} << 15;
}  // namespace

void ForRowBands(int first, int end, int64_t rowPixels, void (*fn)(void *, int, int),
                 void *fnData) {
  if (end <= first) return;
  const int64_t rows = int64_t{end} - first, width = std::max<int64_t>(rowPixels, 1);
  if (rows < 2 || rows * width < kSplitPixels) {
    fn(fnData, first, end);
    return;
  }
  const int grain = int(std::clamp<int64_t>(kBandPixels / width, 1, rows));
  tbb::parallel_for(
      tbb::blocked_range<int>(first, end, size_t(grain)),
      [&](const tbb::blocked_range<int> &band) { fn(fnData, band.begin(), band.end()); },
      tbb::simple_partitioner());
}

}  // namespace qv::detail

namespace qv {

void WakeRowBandThreads() {
  const int others = tbb::this_task_arena::max_concurrency() - 1;
  for (int i = 0; i < others; ++i) tbb::this_task_arena::enqueue([] {});
}

}  // namespace qv
