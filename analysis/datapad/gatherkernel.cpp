/*
 * Compiles the loop once for each CPU target and picks one of the builds at run time.
 * AccumulateRun resets the two indexes and dispatches to AccumulateRunImpl, which takes sums,
 * squares and extremes in one pass. That pass keeps values only, not places, so FirstAt scans the
 * run a second time when an extreme has moved. The caller's RunStats carries the totals from run
 * to run.
 */
#include "analysis/datapad/gatherkernel.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must keep naming this
// very file.
#define HWY_TARGET_INCLUDE "analysis/datapad/gatherkernel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace datapad {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The first index of the run whose scaled value equals target (the same arithmetic as the
// vector pass, so the values compare equal).
int64_t FirstAt(const float *values, size_t count, double scale, double offset, double target) {
  for (size_t i = 0; i < count; ++i)
    if ((double(values[i]) + offset) * scale == target) return int64_t(i);
  return -1;
}

}  // namespace

void AccumulateRunImpl(const float *values, size_t count, double scale, double offset,
                       RunStats *stats) {
  const hn::ScalableTag<double> dd;
  const hn::Rebind<float, decltype(dd)> df;
  const size_t n = hn::Lanes(dd);
  const auto vScale = hn::Set(dd, scale);
  const auto vOffset = hn::Set(dd, offset);
  auto sum0 = hn::Zero(dd), sum1 = hn::Zero(dd), sq0 = hn::Zero(dd), sq1 = hn::Zero(dd);
  // Seeded with the extremes so far, so the result differs from stats only when this run goes
  // beyond them.
  auto vmax = hn::Set(dd, stats->max), vmin = hn::Set(dd, stats->min);
  size_t i = 0;
  // Two vectors a turn into separate sums. With 4 lanes and 19 values, two turns take 16 and the
  // scalar loop below takes the last 3.
  for (; i + 2 * n <= count; i += 2 * n) {
    const auto a = hn::Mul(hn::Add(hn::PromoteTo(dd, hn::LoadU(df, values + i)), vOffset), vScale);
    const auto b =
        hn::Mul(hn::Add(hn::PromoteTo(dd, hn::LoadU(df, values + i + n)), vOffset), vScale);
    sum0 = hn::Add(sum0, a);
    sum1 = hn::Add(sum1, b);
    sq0 = hn::MulAdd(a, a, sq0);
    sq1 = hn::MulAdd(b, b, sq1);
    vmax = hn::Max(vmax, hn::Max(a, b));
    vmin = hn::Min(vmin, hn::Min(a, b));
  }
  double sum = hn::GetLane(hn::SumOfLanes(dd, hn::Add(sum0, sum1)));
  double sumSq = hn::GetLane(hn::SumOfLanes(dd, hn::Add(sq0, sq1)));
  double max = hn::GetLane(hn::MaxOfLanes(dd, vmax));
  double min = hn::GetLane(hn::MinOfLanes(dd, vmin));
  for (; i < count; ++i) {
    const double v = (double(values[i]) + offset) * scale;
    sum += v;
    sumSq += v * v;
    max = v > max ? v : max;
    min = v < min ? v : min;
  }
  // An empty run leaves max equal to stats->max, so nothing moves. A larger max came from this
  // run, which is why FirstAt can look for it by equality.
  if (max > stats->max) {
    stats->maxAt = FirstAt(values, count, scale, offset, max);
    stats->max = max;
  }
  if (min < stats->min) {
    stats->minAt = FirstAt(values, count, scale, offset, min);
    stats->min = min;
  }
  stats->sum += sum;
  stats->sumSq += sumSq;
}

}  // namespace HWY_NAMESPACE
}  // namespace datapad
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace datapad {

HWY_EXPORT(AccumulateRunImpl);

void AccumulateRun(const float *values, size_t count, double scale, double offset,
                   RunStats *stats) {
  // The kernel writes an index only when its extreme moves, so both are reset here; otherwise an
  // index into an earlier run would remain.
  stats->maxAt = stats->minAt = -1;
  HWY_DYNAMIC_DISPATCH(AccumulateRunImpl)(values, count, scale, offset, stats);
}

}  // namespace datapad
#endif
