/*
 * Reduces a run of floats to its extremes a vector at a time, finishes the remainder singly, and
 * picks the instruction set at run time. Highway compiles this source once per target, each pass
 * putting the kernel in its own HWY_NAMESPACE. The part under HWY_ONCE is compiled a single time
 * and holds the dispatch table and the public function.
 */
#include "views/drawing/columnkernel.h"

#undef HWY_TARGET_INCLUDE
// This path must keep naming this source, because foreach_target.h includes it again for each
// target.
#define HWY_TARGET_INCLUDE "views/drawing/columnkernel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace TrevoDraw {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The extremes are read as well as written, so the caller must initialise them and may fold
// several runs in turn. From low 1 and high 1, the run 3, NaN, -2 gives low -2 and high 3.
void FoldColumnImpl(const float *samples, size_t count, float *low, float *high, bool *anyNumber) {
  float lo = *low, hi = *high;
  bool any = *anyNumber;
  size_t i = 0;
  const hn::ScalableTag<float> d;
  const size_t n = hn::Lanes(d);
  if (count >= n) {
    auto vlo = hn::Set(d, lo), vhi = hn::Set(d, hi);
    auto seen = hn::FirstN(d, 0);
    for (; i + n <= count; i += n) {
      const auto v = hn::LoadU(d, samples + i);
      const auto number = hn::Eq(v, v);  // false for NaN lanes
      // A NaN lane is replaced by the running value first, since the result of Min and Max on NaN
      // differs between targets.
      vlo = hn::Min(vlo, hn::IfThenElse(number, v, vlo));
      vhi = hn::Max(vhi, hn::IfThenElse(number, v, vhi));
      seen = hn::Or(seen, number);
    }
    // Every lane began at the incoming extreme, so the reduction across lanes already includes it.
    lo = hn::GetLane(hn::MinOfLanes(d, vlo));
    hi = hn::GetLane(hn::MaxOfLanes(d, vhi));
    any = any || !hn::AllFalse(d, seen);
  }
  // With 8 lanes and 19 samples, the vector loop takes 16 and this one the last 3. Comparisons
  // with NaN are false, which keeps the same rule.
  for (; i < count; ++i) {
    const float v = samples[i];
    if (v > hi) hi = v;
    if (v < lo) lo = v;
    any = any || v == v;
  }
  *low = lo;
  *high = hi;
  *anyNumber = any;
}

}  // namespace
// NOLINTNEXTLINE(google-readability-namespace-comments)
void FoldColumn(const float *samples, size_t count, float *low, float *high, bool *anyNumber) {
  FoldColumnImpl(samples, count, low, high, anyNumber);
}
}  // namespace HWY_NAMESPACE
}  // namespace TrevoDraw
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace TrevoDraw {

HWY_EXPORT(FoldColumn);

void FoldColumn(const float *samples, size_t count, float *low, float *high, bool *anyNumber) {
  HWY_DYNAMIC_DISPATCH(FoldColumn)(samples, count, low, high, anyNumber);
}

}  // namespace TrevoDraw
#endif
