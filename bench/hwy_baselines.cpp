// The fastest plain ways to do what the subjects do, for the baselines beside them: Highway
// loops with run-time dispatch (the widest vectors the machine has), as the subjects' own hot
// loops are built.
#include "bench/hwy_baselines.h"

#undef HWY_TARGET_INCLUDE
// Holds the vector loops and the functions that pick among their builds. foreach_target.h includes
// the file named here again for the targets to be built, so the Impl functions are compiled per
// target, in a namespace of that target, while the part under HWY_ONCE is compiled a single time.
// There HWY_EXPORT makes a table of the builds of an Impl and HWY_DYNAMIC_DISPATCH calls the one
// that suits the running processor. The loops load and store unaligned and handle the elements
// left over after the last whole vector one at a time.
#define HWY_TARGET_INCLUDE "bench/hwy_baselines.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvbench {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void FillImpl(uint32_t *out, size_t n, uint32_t value) {
  const hn::ScalableTag<uint32_t> d;
  const size_t lanes = hn::Lanes(d);
  const auto v = hn::Set(d, value);
  size_t i = 0;
  // With 8 lanes and n = 45 this loop writes elements 0 to 31, the next one 32 to 39 and the last
  // one 40 to 44.
  for (; i + 4 * lanes <= n; i += 4 * lanes) {
    hn::StoreU(v, d, out + i);
    hn::StoreU(v, d, out + i + lanes);
    hn::StoreU(v, d, out + i + 2 * lanes);
    hn::StoreU(v, d, out + i + 3 * lanes);
  }
  for (; i + lanes <= n; i += lanes) hn::StoreU(v, d, out + i);
  for (; i < n; ++i) out[i] = value;
}

void OrCopyImpl(uint32_t *out, const uint32_t *in, size_t n, uint32_t bits) {
  const hn::ScalableTag<uint32_t> d;
  const size_t lanes = hn::Lanes(d);
  const auto b = hn::Set(d, bits);
  size_t i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    hn::StoreU(hn::Or(hn::LoadU(d, in + i), b), d, out + i);
    hn::StoreU(hn::Or(hn::LoadU(d, in + i + lanes), b), d, out + i + lanes);
  }
  for (; i + lanes <= n; i += lanes) hn::StoreU(hn::Or(hn::LoadU(d, in + i), b), d, out + i);
  for (; i < n; ++i) out[i] = in[i] | bits;
}

template <class T>
HWY_INLINE void MinMaxOf(const T *in, size_t n, T *low, T *high) {
  const hn::ScalableTag<T> d;
  const size_t lanes = hn::Lanes(d);
  T lo = *low, hi = *high;
  size_t i = 0;
  // Input shorter than two vectors goes through the scalar loop alone, and n = 0 leaves *low and
  // *high as they were.
  if (n >= 2 * lanes) {
    // The caller's start values fill every lane, so they take part in the result. The two pairs of
    // accumulators do not depend on each other, so the processor can overlap their work.
    auto lo0 = hn::Set(d, lo), lo1 = lo0, hi0 = hn::Set(d, hi), hi1 = hi0;
    for (; i + 2 * lanes <= n; i += 2 * lanes) {
      const auto a = hn::LoadU(d, in + i), b = hn::LoadU(d, in + i + lanes);
      lo0 = hn::Min(lo0, a);
      hi0 = hn::Max(hi0, a);
      lo1 = hn::Min(lo1, b);
      hi1 = hn::Max(hi1, b);
    }
    lo = hn::GetLane(hn::MinOfLanes(d, hn::Min(lo0, lo1)));
    hi = hn::GetLane(hn::MaxOfLanes(d, hn::Max(hi0, hi1)));
  }
  for (; i < n; ++i) {
    lo = in[i] < lo ? in[i] : lo;
    hi = in[i] > hi ? in[i] : hi;
  }
  *low = lo;
  *high = hi;
}

void MinMax16Impl(const int16_t *in, size_t n, int16_t *low, int16_t *high) {
  MinMaxOf(in, n, low, high);
}
void MinMaxFImpl(const float *in, size_t n, float *low, float *high) { MinMaxOf(in, n, low, high); }

size_t FirstAboveImpl(const float *in, size_t n, float limit) {
  const hn::ScalableTag<float> d;
  const size_t lanes = hn::Lanes(d);
  const auto l = hn::Set(d, limit);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    // FindFirstTrue gives the lowest lane above the limit, or -1 when there is none. Vectors are
    // taken in order, so the first hit is the smallest index. A NaN sample compares false and is
    // passed over.
    const intptr_t at = hn::FindFirstTrue(d, hn::Gt(hn::LoadU(d, in + i), l));
    if (at >= 0) return i + size_t(at);
  }
  for (; i < n; ++i)
    if (in[i] > limit) return i;
  return n;
}

double SumImpl(const float *in, size_t n, double *squares) {
  const hn::ScalableTag<float> d;
  const size_t lanes = hn::Lanes(d);
  auto s = hn::Zero(d), q = hn::Zero(d);
  double sum = 0, sq = 0;
  size_t i = 0;
  // Blocks of float sums, each added into doubles: close to a double sum, at float speed.
  while (i + lanes <= n) {
    // The first term is the end of the last whole vector, the second caps a block at 4096
    // additions per lane. With 8 lanes and n = 40003 the blocks end at 32768 and 40000, and the
    // scalar loop adds the last 3.
    const size_t end = std::min(n - (n - i) % lanes, i + 4096 * lanes);
    for (; i < end; i += lanes) {
      const auto v = hn::LoadU(d, in + i);
      s = hn::Add(s, v);
      q = hn::MulAdd(v, v, q);
    }
    sum += double(hn::GetLane(hn::SumOfLanes(d, s)));
    sq += double(hn::GetLane(hn::SumOfLanes(d, q)));
    // The lanes start again from zero, since their sums are already in the doubles and would be
    // counted twice.
    s = hn::Zero(d);
    q = hn::Zero(d);
  }
  for (; i < n; ++i) {
    sum += in[i];
    sq += double(in[i]) * in[i];
  }
  *squares = sq;
  return sum;
}

}  // namespace HWY_NAMESPACE
}  // namespace qvbench
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvbench {

HWY_EXPORT(FillImpl);
HWY_EXPORT(OrCopyImpl);
HWY_EXPORT(MinMax16Impl);
HWY_EXPORT(MinMaxFImpl);
HWY_EXPORT(FirstAboveImpl);
HWY_EXPORT(SumImpl);

void VectorFill(uint32_t *out, size_t n, uint32_t value) {
  HWY_DYNAMIC_DISPATCH(FillImpl)(out, n, value);
}
void VectorOrCopy(uint32_t *out, const uint32_t *in, size_t n, uint32_t bits) {
  HWY_DYNAMIC_DISPATCH(OrCopyImpl)(out, in, n, bits);
}
void VectorMinMax(const int16_t *in, size_t n, int16_t *low, int16_t *high) {
  HWY_DYNAMIC_DISPATCH(MinMax16Impl)(in, n, low, high);
}
void VectorMinMax(const float *in, size_t n, float *low, float *high) {
  HWY_DYNAMIC_DISPATCH(MinMaxFImpl)(in, n, low, high);
}
size_t VectorFirstAbove(const float *in, size_t n, float limit) {
  return HWY_DYNAMIC_DISPATCH(FirstAboveImpl)(in, n, limit);
}
double VectorSum(const float *in, size_t n, double *squares) {
  return HWY_DYNAMIC_DISPATCH(SumImpl)(in, n, squares);
}

}  // namespace qvbench
#endif
