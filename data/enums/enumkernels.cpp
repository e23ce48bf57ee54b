/*
 * Runs sums, extremes, conversions and a threshold search over sample arrays, one vector at a time
 * with a scalar loop for the remainder. The part between HWY_BEFORE_NAMESPACE and
 * HWY_AFTER_NAMESPACE is compiled once per instruction set, each in its own namespace. The
 * HWY_ONCE part is compiled a single time and forwards each public call to the variant chosen for
 * the running processor. Both loops of a kernel must agree, since the split between them depends
 * on the vector width.
 */
#include "data/enums/enumkernels.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
// Names this very file, which foreach_target.h includes again for each target; it must follow the
// file if that is moved or renamed.
#define HWY_TARGET_INCLUDE "data/enums/enumkernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace EnumKernels {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// 32-bit lanes hold at most 65536 samples' sums of |v| <= 32768 each without overflow when
// summed per lane; chunks of this many samples keep every lane far below that.
constexpr size_t kChunk = 1 << 16;

void MinMaxSum16Impl(const int16_t *samples, size_t count, int32_t *low, int32_t *high,
                     int64_t *sum) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const size_t n16 = hn::Lanes(d16);
  int32_t lo = *low, hi = *high;
  int64_t total = *sum;
  size_t i = 0;
  // A run shorter than one vector must skip this block: the clamped start values would otherwise
  // reach *low and *high although no sample was seen, turning a low of 100000 into 32767.
  if (count >= n16) {
    // The caller's start values may lie outside 16 bits, so they are clamped for the lanes. The
    // folds after the loop compare with the unclamped lo and hi, so a low of -40000 survives.
    auto vlo = hn::Set(d16, int16_t(std::clamp(lo, -32768, 32767)));
    auto vhi = hn::Set(d16, int16_t(std::clamp(hi, -32768, 32767)));
    const auto ones = hn::Set(d16, int16_t(1));
    while (i + n16 <= count) {
      const size_t stop = std::min(count, i + kChunk);
      auto s0 = hn::Zero(d32), s1 = hn::Zero(d32);
      for (; i + n16 <= stop; i += n16) {
        const auto v = hn::LoadU(d16, samples + i);
        vlo = hn::Min(vlo, v);
        vhi = hn::Max(vhi, v);
        // Multiplying by one turns the widening multiply-add into a widening add. Which of s0 and
        // s1 receives a given product is up to the library, so only their total has meaning.
        s0 = hn::ReorderWidenMulAccumulate(d32, v, ones, s0, s1);
      }
      // The lanes are reduced in 32 bits before widening, which bounds the chunk: 65536 samples of
      // -32768 give exactly -2147483648, the lowest int32. A larger kChunk could overflow here.
      total += hn::GetLane(hn::SumOfLanes(d32, hn::Add(s0, s1)));
    }
    lo = std::min<int32_t>(lo, hn::GetLane(hn::MinOfLanes(d16, vlo)));
    hi = std::max<int32_t>(hi, hn::GetLane(hn::MaxOfLanes(d16, vhi)));
  }
  for (; i < count; ++i) {
    const int32_t v = samples[i];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    total += v;
  }
  *low = lo;
  *high = hi;
  *sum = total;
}

int64_t Sum16Impl(const int16_t *samples, size_t count) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const size_t n16 = hn::Lanes(d16);
  const auto ones = hn::Set(d16, int16_t(1));
  int64_t total = 0;
  size_t i = 0;
  while (i + n16 <= count) {
    const size_t stop = std::min(count, i + kChunk);
    auto s0 = hn::Zero(d32), s1 = hn::Zero(d32);
    for (; i + n16 <= stop; i += n16)
      s0 = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, samples + i), ones, s0, s1);
    total += hn::GetLane(hn::SumOfLanes(d32, hn::Add(s0, s1)));
  }
  for (; i < count; ++i) total += samples[i];
  return total;
}

void Int16ToFloatImpl(const int16_t *samples, size_t count, float *out) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> d32;
  // As many 16-bit lanes as there are floats, so each load reads just n samples and stays within
  // the run. Every int16 is exact in a float.
  const hn::Rebind<int16_t, decltype(d32)> d16;
  const size_t n = hn::Lanes(df);
  size_t i = 0;
  for (; i + n <= count; i += n)
    hn::StoreU(hn::ConvertTo(df, hn::PromoteTo(d32, hn::LoadU(d16, samples + i))), df, out + i);
  for (; i < count; ++i) out[i] = float(samples[i]);
}

void ScaledInt16ToFloatImpl(const int16_t *samples, size_t count, double offset, double scale,
                            float *out) {
  // In double lanes, as the scalar form computes: (sample + offset) * scale, rounded to float.
  const hn::ScalableTag<double> dd;
  const hn::Rebind<int32_t, decltype(dd)> d32;
  const hn::Rebind<int16_t, decltype(dd)> d16;
  const hn::Rebind<float, decltype(dd)> df;
  const size_t n = hn::Lanes(dd);
  const auto vo = hn::Set(dd, offset);
  const auto vs = hn::Set(dd, scale);
  size_t i = 0;
  for (; i + n <= count; i += n) {
    const auto v = hn::PromoteTo(dd, hn::PromoteTo(d32, hn::LoadU(d16, samples + i)));
    // Adds before multiplying, like the scalar tail: sample 100 with offset 0.5 and scale 0.25
    // gives 25.125. Rearranging to sample * scale + offset * scale could round differently.
    hn::StoreU(hn::DemoteTo(df, hn::Mul(hn::Add(v, vo), vs)), df, out + i);
  }
  for (; i < count; ++i) out[i] = float((double(samples[i]) + offset) * scale);
}

size_t FirstBeyondImpl(const float *values, size_t count, float limit, bool above) {
  const hn::ScalableTag<float> df;
  const size_t n = hn::Lanes(df);
  const auto vl = hn::Set(df, limit);
  size_t i = 0;
  for (; i + n <= count; i += n) {
    const auto v = hn::LoadU(df, values + i);
    const auto beyond = above ? hn::Gt(v, vl) : hn::Lt(v, vl);  // false for NaN
    // The AllFalse test comes first because FindFirstTrue gives -1 when no lane is set. A value
    // equal to limit does not count: 1, 5, 7 above 5 gives index 2.
    if (!hn::AllFalse(df, beyond)) return i + size_t(hn::FindFirstTrue(df, beyond));
  }
  for (; i < count; ++i)
    if (above ? values[i] > limit : values[i] < limit) return i;
  return count;
}

}  // namespace

// These wrappers carry the names that HWY_EXPORT looks up in every target's namespace, so a new
// kernel needs one here, an export and a public forwarder below.
void MinMaxSum16(const int16_t *samples, size_t count, int32_t *low, int32_t *high, int64_t *sum) {
  MinMaxSum16Impl(samples, count, low, high, sum);
}
int64_t Sum16(const int16_t *samples, size_t count) { return Sum16Impl(samples, count); }
void Int16ToFloat(const int16_t *samples, size_t count, float *out) {
  Int16ToFloatImpl(samples, count, out);
}
void ScaledInt16ToFloat(const int16_t *samples, size_t count, double offset, double scale,
                        float *out) {
  ScaledInt16ToFloatImpl(samples, count, offset, scale, out);
}

size_t FirstBeyond(const float *values, size_t count, float limit, bool above) {
  return FirstBeyondImpl(values, count, limit, above);
}

}  // namespace HWY_NAMESPACE
}  // namespace EnumKernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace EnumKernels {

HWY_EXPORT(MinMaxSum16);
HWY_EXPORT(Sum16);
HWY_EXPORT(Int16ToFloat);
HWY_EXPORT(ScaledInt16ToFloat);
HWY_EXPORT(FirstBeyond);

void MinMaxSum16(const int16_t *samples, size_t count, int32_t *low, int32_t *high, int64_t *sum) {
  HWY_DYNAMIC_DISPATCH(MinMaxSum16)(samples, count, low, high, sum);
}
int64_t Sum16(const int16_t *samples, size_t count) {
  return HWY_DYNAMIC_DISPATCH(Sum16)(samples, count);
}
void Int16ToFloat(const int16_t *samples, size_t count, float *out) {
  HWY_DYNAMIC_DISPATCH(Int16ToFloat)(samples, count, out);
}
void ScaledInt16ToFloat(const int16_t *samples, size_t count, double offset, double scale,
                        float *out) {
  HWY_DYNAMIC_DISPATCH(ScaledInt16ToFloat)(samples, count, offset, scale, out);
}
size_t FirstBeyond(const float *values, size_t count, float limit, bool above) {
  return HWY_DYNAMIC_DISPATCH(FirstBeyond)(values, count, limit, above);
}

}  // namespace EnumKernels
#endif
