// Block packing. The transforms between samples and bit planes run in SIMD through Highway's
// dynamic dispatch: this file is compiled once per target (foreach_target) and the best one
// the processor supports is chosen at run time.
#include "data/blocks/pack.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utility/xzel.h"

#ifndef QV_DATA_BLOCKS_PACK_SHARED
#define QV_DATA_BLOCKS_PACK_SHARED

namespace Pack {
namespace {

inline bool AllOnesExponent(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u; }
inline bool AllOnesExponent(uint64_t bits) {
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// The folded 16-bit difference: 2|d| + sign, 17 bits.
inline uint32_t Fold(int32_t d) {
  uint32_t sign = uint32_t(d >> 31);
  return (((uint32_t(d) ^ sign) - sign) << 1) | (sign & 1);
}
inline uint16_t Unfold(uint32_t v, uint16_t previous) {
  uint32_t d = v >> 1;
  if (v & 1) d = 0u - d;
  return uint16_t(previous + d);
}

// The plain form of the transforms, for targets without vectors: plane p of a sample is bit
// p of its stored value (16-bit, least significant first) or bit W - 1 - p (floats, most
// significant first, sample i at word bit 31 - i).
template <class U, bool kMsbFirst>
void ScalarPlanes(const U *stored, size_t count, size_t planes, BYTE *transformed) {
  const size_t groups = (count + 31) / 32;
  if (groups) std::memset(transformed, 0, groups * planes * 4);
  for (size_t i = 0; i < count; ++i) {
    const size_t g = i / 32, bit = kMsbFirst ? 31 - i % 32 : i % 32;
    for (size_t p = 0; p < planes; ++p) {
      const size_t from = kMsbFirst ? 8 * sizeof(U) - 1 - p : p;
      if (stored[i] >> from & 1) transformed[(p * groups + g) * 4 + bit / 8] |= BYTE(1u << bit % 8);
    }
  }
}
template <class U, bool kMsbFirst>
void ScalarUnplanes(const BYTE *transformed, size_t count, size_t planes, U *stored) {
  const size_t groups = (count + 31) / 32;
  for (size_t i = 0; i < count; ++i) {
    const size_t g = i / 32, bit = kMsbFirst ? 31 - i % 32 : i % 32;
    U v = 0;
    for (size_t p = 0; p < planes; ++p) {
      const size_t to = kMsbFirst ? 8 * sizeof(U) - 1 - p : p;
      if (transformed[(p * groups + g) * 4 + bit / 8] >> bit % 8 & 1) v |= U(1) << to;
    }
    stored[i] = v;
  }
}

}  // namespace
}  // namespace Pack

#endif  // QV_DATA_BLOCKS_PACK_SHARED

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "data/blocks/pack.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace Pack {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Compiled for each target: scalar code between vector code of one target stays in its encoding.
// The delta rule for floats and doubles over count samples, carrying previous: the stored
// pattern of each sample; false when one would not come back bit for bit.
template <class F, class U>
bool FloatDeltas(const BYTE *samples, size_t count, U *stored, F &carried) {
  F previous = carried;  // a local: the stores below may not alias it
  bool exact = true;
  for (size_t i = 0; i < count; ++i) {
    F x;
    std::memcpy(&x, samples + i * sizeof(F), sizeof(F));
    U bits = std::bit_cast<U>(x);
    if (AllOnesExponent(bits)) {
      stored[i] = bits;
      previous = 0;
      continue;
    }
    F d = x - previous;
    U dbits = std::bit_cast<U>(d);
    F back = d + previous;
    if (AllOnesExponent(dbits) || std::bit_cast<U>(back) != bits) exact = false;
    stored[i] = dbits;
    previous = x;
  }
  carried = previous;
  return exact;
}

template <class F, class U>
void FloatSums(const U *stored, size_t count, BYTE *samples, F &carried, bool special = true) {
  F previous = carried;
  if (!special) {
    // Plain sums: a select in the chain of additions would lengthen it.
    for (size_t i = 0; i < count; ++i) {
      const U bits = std::bit_cast<U>(std::bit_cast<F>(stored[i]) + previous);
      std::memcpy(samples + i * sizeof(F), &bits, sizeof(F));
      previous = std::bit_cast<F>(bits);
    }
    carried = previous;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    F x;
    if (AllOnesExponent(stored[i])) {
      x = std::bit_cast<F>(stored[i]);
      previous = 0;
    } else {
      x = std::bit_cast<F>(stored[i]) + previous;
      previous = x;
    }
    std::memcpy(samples + i * sizeof(F), &x, sizeof(F));
  }
  carried = previous;
}

#if HWY_TARGET == HWY_SCALAR

void ForwardInt16(const BYTE *x, size_t count, BYTE *transformed) {
  uint32_t stored[kMaxSamples];
  int32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    int16_t v;
    std::memcpy(&v, x + 2 * i, 2);
    stored[i] = Fold(int32_t(v) - previous);
    previous = v;
  }
  ScalarPlanes<uint32_t, false>(stored, count, 17, transformed);
}
void InverseInt16(const BYTE *transformed, size_t count, BYTE *x) {
  uint32_t stored[kMaxSamples];
  ScalarUnplanes<uint32_t, false>(transformed, count, 17, stored);
  uint16_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    previous = Unfold(stored[i], previous);
    std::memcpy(x + 2 * i, &previous, 2);
  }
}
template <class F, class U>
bool ForwardFloating(const BYTE *x, size_t count, BYTE *transformed) {
  U stored[kMaxSamples];
  F previous = 0;
  const bool exact = FloatDeltas<F, U>(x, count, stored, previous);
  ScalarPlanes<U, true>(stored, count, 8 * sizeof(U), transformed);
  return exact;
}
template <class F, class U>
void InverseFloating(const BYTE *transformed, size_t count, BYTE *x) {
  U stored[kMaxSamples];
  ScalarUnplanes<U, true>(transformed, count, 8 * sizeof(U), stored);
  F previous = 0;
  FloatSums<F, U>(stored, count, x, previous);
}
bool ForwardFloat(const BYTE *x, size_t count, BYTE *t) {
  return ForwardFloating<float, uint32_t>(x, count, t);
}
void InverseFloat(const BYTE *t, size_t count, BYTE *x) {
  InverseFloating<float, uint32_t>(t, count, x);
}
bool ForwardDouble(const BYTE *x, size_t count, BYTE *t) {
  return ForwardFloating<double, uint64_t>(x, count, t);
}
void InverseDouble(const BYTE *t, size_t count, BYTE *x) {
  InverseFloating<double, uint64_t>(t, count, x);
}

#else

// A step is one vector of bytes: N8 samples (16, 32 or 64). The planes of a group are 32-bit
// words, so the bits of N8 consecutive samples in one plane are N8 / 8 consecutive bytes of
// it (16-bit planes), or the same bytes with the samples of each group mirrored (floats).
using D8 = hn::CappedTag<uint8_t, 64>;
#ifndef QV_UNROLL
#define QV_UNROLL _Pragma("GCC unroll 8")
#endif
using V8 = hn::Vec<D8>;
constexpr size_t kMaxStep = 64;

// Where a step's plane bytes go: all of them, or, for the last step of an odd number of
// groups (N8 = 64), the first half through a bounce buffer.
struct Planes {
  BYTE *base;     // plane 0 of the step
  size_t stride;  // bytes from one plane to the next
};

// The 8 planes of v's bytes, bit b to plane plane(b).
template <class PlaneOf>
HWY_INLINE void StoreBitPlanes(D8 d8, V8 v, Planes out, PlaneOf plane) {
  const hn::RebindToSigned<D8> di8;
  QV_UNROLL
  for (int b = 7; b >= 0; --b) {
    hn::StoreMaskBits(di8, hn::Lt(hn::BitCast(di8, v), hn::Zero(di8)),
                      out.base + plane(b) * out.stride);
    v = hn::Add(v, v);
  }
}

// The inverse: bit b of each byte from plane plane(b).
template <class PlaneOf>
HWY_INLINE V8 LoadBitPlanes(D8 d8, const BYTE *base, size_t stride, PlaneOf plane) {
  V8 v = hn::Zero(d8);
  QV_UNROLL
  for (int b = 0; b < 8; ++b)
    v = hn::Or(v, hn::IfThenElseZero(hn::LoadMaskBits(d8, base + plane(b) * stride),
                                     hn::Set(d8, uint8_t(1u << b))));
  return v;
}

// A step's source: the samples in place, or for the first and a partial step a copy in stage
// after their predecessor (0 before the first), zeros after the count.
HWY_INLINE const BYTE *StepSource(const BYTE *x, size_t s, size_t n, size_t step, size_t size,
                                  BYTE *stage) {
  const BYTE *cur = x + s * size;
  if (s > 0 && n == step) return cur;
  std::memset(stage, 0, 2 * kMaxStep * size);
  if (s && n) std::memcpy(stage + kMaxStep * size - size, cur - size, size);
  if (n) std::memcpy(stage + kMaxStep * size, cur, n * size);
  return stage + kMaxStep * size;
}

// Steps over a transformed buffer of planes planes: calls body(s, n, planes) with the step's
// planes, bouncing the last one when it runs past the groups.
template <class Offset, class Body>
HWY_INLINE void ForEachStep(size_t count, size_t planes, BYTE *transformed, size_t step,
                            Offset offset, Body body) {
  const size_t groups = (count + 31) / 32, padded = groups * 32, stride = groups * 4;
  for (size_t s = 0; s < padded; s += step) {
    const size_t n = s < count ? std::min(step, count - s) : 0;
    if (s + step <= padded) {
      body(s, n, Planes{transformed + offset(s, step), stride});
      continue;
    }
    HWY_ALIGN BYTE bounce[64 * kMaxStep / 8];
    body(s, n, Planes{bounce, step / 8});
    for (size_t p = 0; p < planes; ++p)
      std::memcpy(transformed + p * stride + offset(s, step), bounce + p * step / 8,
                  (padded - s) / 8);
  }
}
template <class Offset, class Body>
HWY_INLINE void ForEachStepRead(size_t count, size_t planes, const BYTE *transformed, size_t step,
                                Offset offset, Body body) {
  const size_t groups = (count + 31) / 32, padded = groups * 32, stride = groups * 4;
  for (size_t s = 0; s < padded; s += step) {
    const size_t n = s < count ? std::min(step, count - s) : 0;
    if (s + step <= padded) {
      body(s, n, transformed + offset(s, step), stride);
      continue;
    }
    HWY_ALIGN BYTE bounce[64 * kMaxStep / 8] = {};
    for (size_t p = 0; p < planes; ++p)
      std::memcpy(bounce + p * step / 8, transformed + p * stride + offset(s, step),
                  (padded - s) / 8);
    body(s, n, bounce, step / 8);
  }
}

struct LsbOffset {
  size_t operator()(size_t s, size_t) const { return s / 8; }
};
// Sample i of a group is word bit 31 - i: a step shorter than a group lands mirrored.
struct MsbOffset {
  size_t operator()(size_t s, size_t step) const {
    return s / 32 * 4 + (step < 32 ? (32 - s % 32 - step) / 8 : 0);
  }
};

// ---- 16-bit samples: plane p is bit p of 2|d| + sign, d the difference from the sample
// before (0 before the first).

void ForwardInt16(const BYTE *x, size_t count, BYTE *transformed) {
  const D8 d8;
  const hn::Repartition<int16_t, D8> di16;
  const hn::RebindToUnsigned<decltype(di16)> du16;
  const size_t step = hn::Lanes(d8), half = step / 2;
  HWY_ALIGN BYTE stage[2 * kMaxStep * 2];
  ForEachStep(count, 17, transformed, step, LsbOffset(),
              [&](size_t s, size_t n, Planes out) HWY_ATTR {
                const BYTE *cur = StepSource(x, s, n, step, 2, stage);
                hn::Vec<decltype(du16)> v[2], top[2];
                QV_UNROLL
                for (size_t h = 0; h < 2; ++h) {
                  const auto c = hn::BitCast(di16, hn::LoadU(d8, cur + h * step));
                  const auto p = hn::BitCast(di16, hn::LoadU(d8, cur + h * step - 2));
                  auto sign = hn::VecFromMask(di16, hn::Gt(p, c));
                  auto a = hn::Sub(hn::Xor(hn::Sub(c, p), sign), sign);
                  if (n < step) {
                    // The places after the count hold 0 in every plane.
                    const auto keep = hn::FirstN(di16, n > h * half ? n - h * half : 0);
                    a = hn::IfThenElseZero(keep, a);
                    sign = hn::IfThenElseZero(keep, sign);
                  }
                  const auto ua = hn::BitCast(du16, a);
                  v[h] = hn::Or(hn::ShiftLeft<1>(ua), hn::ShiftRight<15>(hn::BitCast(du16, sign)));
                  top[h] = hn::ShiftRight<15>(ua);
                }
                const V8 b0 = hn::ConcatEven(d8, hn::BitCast(d8, v[1]), hn::BitCast(d8, v[0]));
                const V8 b1 = hn::ConcatOdd(d8, hn::BitCast(d8, v[1]), hn::BitCast(d8, v[0]));
                const V8 b2 = hn::ConcatEven(d8, hn::BitCast(d8, top[1]), hn::BitCast(d8, top[0]));
                StoreBitPlanes(d8, b0, out, [](int b) { return size_t(b); });
                StoreBitPlanes(d8, b1, out, [](int b) { return size_t(8 + b); });
                hn::StoreMaskBits(d8, hn::Ne(b2, hn::Zero(d8)), out.base + 16 * out.stride);
              });
}

void InverseInt16(const BYTE *transformed, size_t count, BYTE *x) {
  const D8 d8;
  const hn::Half<D8> dh8;
  const hn::Repartition<uint16_t, D8> du16;
  const hn::Full128<uint16_t> dq16;
  const hn::Full128<uint8_t> dq8;
  const size_t step = hn::Lanes(d8), half = step / 2;
  const auto one = hn::Set(du16, 1);
  auto carry = hn::Zero(dq16);  // every lane: the last sample so far
  ForEachStepRead(
      count, 17, transformed, step, LsbOffset(),
      [&](size_t s, size_t n, const BYTE *in, size_t stride) HWY_ATTR {
        const V8 b0 = LoadBitPlanes(d8, in, stride, [](int b) { return size_t(b); });
        const V8 b1 = LoadBitPlanes(d8, in, stride, [](int b) { return size_t(8 + b); });
        const V8 b2 = hn::IfThenElseZero(hn::LoadMaskBits(d8, in + 16 * stride), hn::Set(d8, 1));
        HWY_ALIGN uint16_t d[kMaxStep];
        QV_UNROLL
        for (size_t h = 0; h < 2; ++h) {
          const auto lo = h ? hn::UpperHalf(dh8, b0) : hn::LowerHalf(dh8, b0);
          const auto hi = h ? hn::UpperHalf(dh8, b1) : hn::LowerHalf(dh8, b1);
          const auto tp = h ? hn::UpperHalf(dh8, b2) : hn::LowerHalf(dh8, b2);
          const auto v = hn::Or(hn::PromoteTo(du16, lo), hn::ShiftLeft<8>(hn::PromoteTo(du16, hi)));
          const auto a = hn::Or(hn::ShiftRight<1>(v), hn::ShiftLeft<15>(hn::PromoteTo(du16, tp)));
          const auto mask = hn::Sub(hn::Zero(du16), hn::And(v, one));
          auto e = hn::Sub(hn::Xor(a, mask), mask);
          // Running sums within each 128-bit block; the blocks are chained below.
          e = hn::Add(e, hn::ShiftLeftLanes<1>(du16, e));
          e = hn::Add(e, hn::ShiftLeftLanes<2>(du16, e));
          e = hn::Add(e, hn::ShiftLeftLanes<4>(du16, e));
          hn::Store(e, du16, d + h * half);
        }
        HWY_ALIGN uint16_t part[kMaxStep];
        BYTE *out = n == step ? x + 2 * s : reinterpret_cast<BYTE *>(part);
        QV_UNROLL
        for (size_t k = 0; k < step; k += 8) {
          const auto block = hn::Add(hn::Load(dq16, d + k), carry);
          carry = hn::Broadcast<7>(block);
          hn::StoreU(hn::BitCast(dq8, block), dq8, out + 2 * k);
        }
        if (n < step) std::memcpy(x + 2 * s, part, 2 * n);
      });
}

// ---- Floats and doubles: stored 32-bit words, plane p of a word set is bit 31 - p.

// The four vectors w (N8 consecutive samples in order) to 32 planes: the samples of each
// group mirrored, then byte k of the words holds planes 31 - 8k - b.
HWY_INLINE void StoreWordPlanes(D8 d8, const hn::Vec<hn::Repartition<uint32_t, D8> > w[4],
                                Planes out) {
  const hn::Repartition<uint32_t, D8> du32;
  const hn::Repartition<uint16_t, D8> du16;
  const size_t lanes = hn::Lanes(du32);
  const size_t unit = std::min<size_t>(4, 32 / lanes);  // vectors a mirrored run
  hn::Vec<decltype(du32)> r[4];
  QV_UNROLL
  for (size_t j = 0; j < 4; ++j) r[j] = hn::Reverse(du32, w[j / unit * unit + unit - 1 - j % unit]);
  const auto l01 = hn::ConcatEven(du16, hn::BitCast(du16, r[1]), hn::BitCast(du16, r[0]));
  const auto h01 = hn::ConcatOdd(du16, hn::BitCast(du16, r[1]), hn::BitCast(du16, r[0]));
  const auto l23 = hn::ConcatEven(du16, hn::BitCast(du16, r[3]), hn::BitCast(du16, r[2]));
  const auto h23 = hn::ConcatOdd(du16, hn::BitCast(du16, r[3]), hn::BitCast(du16, r[2]));
  const V8 bytes[4] = {hn::ConcatEven(d8, hn::BitCast(d8, l23), hn::BitCast(d8, l01)),
                       hn::ConcatOdd(d8, hn::BitCast(d8, l23), hn::BitCast(d8, l01)),
                       hn::ConcatEven(d8, hn::BitCast(d8, h23), hn::BitCast(d8, h01)),
                       hn::ConcatOdd(d8, hn::BitCast(d8, h23), hn::BitCast(d8, h01))};
  QV_UNROLL
  for (int k = 0; k < 4; ++k)
    StoreBitPlanes(d8, bytes[k], out, [k](int b) { return size_t(31 - 8 * k - b); });
}

// The inverse: the step's words, in sample order, to stored. True when one has an all-ones
// exponent.
HWY_INLINE bool LoadWordPlanes(D8 d8, const BYTE *in, size_t stride, uint32_t *stored) {
  const hn::Repartition<uint32_t, D8> du32;
  const hn::Half<D8> dh8;
  const hn::Half<decltype(dh8)> dq8;
  const size_t lanes = hn::Lanes(du32);
  const size_t unit = std::min<size_t>(4, 32 / lanes);
  hn::Vec<decltype(du32)> w[4];
  QV_UNROLL
  for (size_t j = 0; j < 4; ++j) w[j] = hn::Zero(du32);
  QV_UNROLL
  for (int k = 0; k < 4; ++k) {
    const V8 b = LoadBitPlanes(d8, in, stride, [k](int bit) { return size_t(31 - 8 * k - bit); });
    const auto lo = hn::LowerHalf(dh8, b), hi = hn::UpperHalf(dh8, b);
    const hn::Vec<decltype(dq8)> q[4] = {hn::LowerHalf(dq8, lo), hn::UpperHalf(dq8, lo),
                                         hn::LowerHalf(dq8, hi), hn::UpperHalf(dq8, hi)};
    QV_UNROLL
    for (size_t j = 0; j < 4; ++j)
      w[j] = hn::Or(w[j], hn::ShiftLeftSame(hn::PromoteTo(du32, q[j]), 8 * k));
  }
  auto special = hn::Zero(du32);
  const auto e = hn::Set(du32, 0x7F800000u);
  QV_UNROLL
  for (size_t j = 0; j < 4; ++j) {
    special = hn::Or(special, hn::VecFromMask(du32, hn::Eq(hn::And(w[j], e), e)));
    hn::StoreU(hn::Reverse(du32, w[j]), du32,
               stored + (j / unit * unit + unit - 1 - j % unit) * lanes);
  }
  return !hn::AllFalse(du32, hn::Ne(special, hn::Zero(du32)));
}

HWY_INLINE hn::Mask<hn::Repartition<uint32_t, D8> > AllOnesExponents(
    hn::Vec<hn::Repartition<uint32_t, D8> > bits) {
  const hn::Repartition<uint32_t, D8> du32;
  const auto e = hn::Set(du32, 0x7F800000u);
  return hn::Eq(hn::And(bits, e), e);
}

bool ForwardFloat(const BYTE *x, size_t count, BYTE *transformed) {
  const D8 d8;
  const hn::Repartition<float, D8> df;
  const hn::Repartition<uint32_t, D8> du32;
  const size_t step = hn::Lanes(d8), lanes = hn::Lanes(du32);
  HWY_ALIGN BYTE stage[2 * kMaxStep * 4];
  auto bad = hn::Zero(du32);
  ForEachStep(
      count, 32, transformed, step, MsbOffset(), [&](size_t s, size_t n, Planes out) HWY_ATTR {
        const BYTE *cur = StepSource(x, s, n, step, 4, stage);
        hn::Vec<decltype(du32)> w[4];
        QV_UNROLL
        for (size_t r = 0; r < 4; ++r) {
          const auto xv = hn::BitCast(df, hn::LoadU(d8, cur + r * step));
          const auto pv = hn::BitCast(df, hn::LoadU(d8, cur + r * step - 4));
          const auto xb = hn::BitCast(du32, xv);
          const auto special = AllOnesExponents(xb);
          // A sample after a special value is stored relative to 0.
          const auto previous =
              hn::IfThenZeroElse(hn::RebindMask(df, AllOnesExponents(hn::BitCast(du32, pv))), pv);
          const auto d = hn::Sub(xv, previous);
          const auto db = hn::BitCast(du32, d);
          const auto back = hn::BitCast(du32, hn::Add(d, previous));
          auto wrong = hn::AndNot(special, hn::Or(AllOnesExponents(db), hn::Ne(back, xb)));
          auto stored = hn::IfThenElse(special, xb, db);
          if (n < step) {
            const auto keep = hn::FirstN(du32, n > r * lanes ? n - r * lanes : 0);
            stored = hn::IfThenElseZero(keep, stored);
            wrong = hn::And(keep, wrong);
          }
          bad = hn::Or(bad, hn::VecFromMask(du32, wrong));
          w[r] = stored;
        }
        StoreWordPlanes(d8, w, out);
      });
  return hn::AllTrue(du32, hn::Eq(bad, hn::Zero(du32)));
}

void InverseFloat(const BYTE *transformed, size_t count, BYTE *x) {
  const D8 d8;
  const size_t step = hn::Lanes(d8);
  float previous = 0;
  ForEachStepRead(count, 32, transformed, step, MsbOffset(),
                  [&](size_t s, size_t n, const BYTE *in, size_t stride) HWY_ATTR {
                    HWY_ALIGN uint32_t stored[kMaxStep];
                    const bool special = LoadWordPlanes(d8, in, stride, stored);
                    FloatSums<float, uint32_t>(stored, n, x + 4 * s, previous, special);
                  });
}

// Doubles: the high words give planes 0 to 31, the low words planes 32 to 63.
bool ForwardDouble(const BYTE *x, size_t count, BYTE *transformed) {
  const D8 d8;
  const hn::Repartition<uint32_t, D8> du32;
  const size_t step = hn::Lanes(d8), lanes = hn::Lanes(du32);
  double previous = 0;
  bool exact = true;
  ForEachStep(count, 64, transformed, step, MsbOffset(),
              [&](size_t s, size_t n, Planes out) HWY_ATTR {
                uint64_t stored[kMaxStep] = {};
                exact &= FloatDeltas<double, uint64_t>(x + 8 * s, n, stored, previous);
                HWY_ALIGN uint32_t hi[kMaxStep], lo[kMaxStep];
                for (size_t i = 0; i < step; ++i) {
                  hi[i] = uint32_t(stored[i] >> 32);
                  lo[i] = uint32_t(stored[i]);
                }
                hn::Vec<decltype(du32)> w[4];
                QV_UNROLL
                for (size_t r = 0; r < 4; ++r) w[r] = hn::Load(du32, hi + r * lanes);
                StoreWordPlanes(d8, w, out);
                QV_UNROLL
                for (size_t r = 0; r < 4; ++r) w[r] = hn::Load(du32, lo + r * lanes);
                StoreWordPlanes(d8, w, Planes{out.base + 32 * out.stride, out.stride});
              });
  return exact;
}

void InverseDouble(const BYTE *transformed, size_t count, BYTE *x) {
  const D8 d8;
  const size_t step = hn::Lanes(d8);
  double previous = 0;
  ForEachStepRead(count, 64, transformed, step, MsbOffset(),
                  [&](size_t s, size_t n, const BYTE *in, size_t stride) HWY_ATTR {
                    HWY_ALIGN uint32_t hi[kMaxStep], lo[kMaxStep];
                    LoadWordPlanes(d8, in, stride, hi);
                    LoadWordPlanes(d8, in + 32 * stride, stride, lo);
                    uint64_t stored[kMaxStep];
                    for (size_t i = 0; i < n; ++i) stored[i] = uint64_t(hi[i]) << 32 | lo[i];
                    FloatSums<double, uint64_t>(stored, n, x + 8 * s, previous);
                  });
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace Pack
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace Pack {

HWY_EXPORT(ForwardInt16);
HWY_EXPORT(InverseInt16);
HWY_EXPORT(ForwardFloat);
HWY_EXPORT(InverseFloat);
HWY_EXPORT(ForwardDouble);
HWY_EXPORT(InverseDouble);

namespace {

constexpr size_t kNoFit = SIZE_MAX;
// The largest transformed buffer: 16000 double samples.
constexpr size_t kMaxTransformed = (kMaxSamples + 31) / 32 * 256;

// Copies a record's n bytes (at most 129): whole 16-byte moves, the last one overlapping,
// which small records do faster than a string move.
inline void CopyRecord(BYTE *to, const BYTE *from, size_t n) {
  if (n < 16) {
    // Two overlapping moves of 8, 4 or 1 bytes.
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
    return;
  }
  size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(to + i, from + i, 16);
  if (i < n) std::memcpy(to + n - 16, from + n - 16, 16);
}

// Fills a run record's n bytes (at most 129) the same way.
inline void FillRecord(BYTE *to, BYTE b, size_t n) {
  const uint64_t w = 0x0101010101010101ull * b;
  if (n < 16) {
    if (n >= 8) {
      std::memcpy(to, &w, 8);
      std::memcpy(to + n - 8, &w, 8);
    } else if (n >= 4) {
      std::memcpy(to, &w, 4);
      std::memcpy(to + n - 4, &w, 4);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = b;
    }
    return;
  }
  const uint64_t pair[2] = {w, w};
  size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(to + i, pair, 16);
  if (i < n) std::memcpy(to + n - 16, pair, 16);
}

// Appends PackBits records to out, stopping at the limit or the capacity.
class Coder {
 public:
  Coder(BYTE *out, size_t capacity, size_t limit)
      : m_out(out), m_capacity(capacity), m_limit(limit) {}

  // False once the output passed the limit or the capacity (Result tells which).
  bool Literal(const BYTE *p, size_t n) {
    while (n) {
      size_t k = std::min<size_t>(n, 128);
      if (!Room(k + 1)) return false;
      m_last = m_size;
      m_out[m_size++] = BYTE(k - 1);
      CopyRecord(m_out + m_size, p, k);
      m_size += k;
      p += k;
      n -= k;
    }
    return true;
  }
  bool Run(BYTE b, size_t n) {
    while (n >= 128) {
      if (!Record(BYTE(-127), b)) return false;
      n -= 128;
    }
    if (n == 1) return Record(0, b);
    if (n) return Record(BYTE(1 - int(n)), b);
    return true;
  }
  // One more copy of the last record's byte.
  void Lengthen() { m_out[m_last] = BYTE(int8_t(m_out[m_last]) - 1); }
  size_t Result() const { return m_result ? m_result : m_size; }

 private:
  bool Record(BYTE control, BYTE b) {
    if (!Room(2)) return false;
    m_last = m_size;
    m_out[m_size++] = control;
    m_out[m_size++] = b;
    return true;
  }
  bool Room(size_t k) {
    if (m_size + k > m_limit) {
      m_result = m_limit + 1;
      return false;
    }
    if (m_size + k > m_capacity) {
      m_result = m_capacity + 1;
      return false;
    }
    return true;
  }

  BYTE *m_out;
  size_t m_capacity;
  size_t m_limit;
  size_t m_size = 0;
  size_t m_last = 0;
  size_t m_result = 0;
};

// The end of the run of bytes equal to in[i], scanning whole vectors (else words) where they
// match.
inline size_t RunEnd(const BYTE *in, size_t i, size_t end) {
  const BYTE b = in[i];
  size_t j = i + 1;
#if defined(__SSE2__)
  const __m128i pattern16 = _mm_set1_epi8(char(b));
  while (j + 32 <= end) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j + 16));
    const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x0, pattern16))) |
                           unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x1, pattern16))) << 16;
    if (equal != 0xFFFFFFFFu) return j + size_t(std::countr_one(equal));
    j += 32;
  }
#endif
  const uint64_t pattern = 0x0101010101010101ull * b;
  while (j + 8 <= end) {
    uint64_t w;
    std::memcpy(&w, in + j, 8);
    uint64_t diff = w ^ pattern;
    if (diff) return j + (std::countr_zero(diff) >> 3);
    j += 8;
  }
  while (j < end && in[j] == b) ++j;
  return j;
}

// The first place from i on where three equal bytes begin, looked for many places at a time
// while end - i allows it; else a place at most eight before end from which to go on byte by
// byte.
inline size_t NextTriple(const BYTE *in, size_t i, size_t end) {
#if defined(__SSE2__)
  while (i + 34 <= end) {
    const auto *p = reinterpret_cast<const __m128i *>(in + i);
    const __m128i a0 = _mm_loadu_si128(p);
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 1));
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 2));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 16));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 17));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 18));
    const unsigned m0 =
        unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a0, b0), _mm_cmpeq_epi8(a0, c0))));
    const unsigned m1 =
        unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a1, b1), _mm_cmpeq_epi8(a1, c1))));
    const unsigned m = m0 | m1 << 16;
    if (m) return i + size_t(std::countr_zero(m));
    i += 32;
  }
#endif
  while (i + 10 <= end) {
    uint64_t a, b, c;
    std::memcpy(&a, in + i, 8);
    std::memcpy(&b, in + i + 1, 8);
    std::memcpy(&c, in + i + 2, 8);
    const uint64_t x = (a ^ b) | (a ^ c);
    const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    if (zero) return i + (size_t(std::countr_zero(zero)) >> 3);
    i += 8;
  }
  return i;
}

bool EncodeChunk(Coder &coder, const BYTE *in, size_t begin, size_t end) {
  size_t literal = begin;
  size_t i = begin;
  while (i < end) {
    // Three equal bytes start a run.
    i = NextTriple(in, i, end);
    if (i + 2 < end && (in[i] != in[i + 1] || in[i] != in[i + 2])) {
      ++i;
      continue;
    }
    size_t j = RunEnd(in, i, end);
    if (j - i < 3) {
      i = j;
      continue;
    }
    if (!coder.Literal(in + literal, i - literal)) return false;
    if (j == end) {
      if (!coder.Run(in[i], j - i - 1)) return false;
      coder.Lengthen();
    } else if (!coder.Run(in[i], j - i)) {
      return false;
    }
    i = literal = j;
  }
  return coder.Literal(in + literal, end - literal);
}

}  // namespace

size_t PackBitsEncode(const BYTE *in, size_t size, BYTE *out, size_t capacity, size_t limit) {
  Coder coder(out, capacity, limit);
  for (size_t begin = 0; begin < size; begin += kChunkSize) {
    size_t end = std::min(begin + kChunkSize, size);
    if (!EncodeChunk(coder, in, begin, end)) break;
  }
  return coder.Result();
}

size_t PackBitsDecode(const BYTE *in, size_t inSize, BYTE *out, size_t size) {
  size_t o = 0;
  size_t i = 0;
  while (i < inSize) {
    int c = int8_t(in[i++]);
    if (c >= 0) {
      size_t k = size_t(c) + 1;
      if (k > inSize - i) return kNoFit;
      if (o + k <= size) CopyRecord(out + o, in + i, k);
      i += k;
      o += k;
    } else {
      size_t k = size_t(1 - c);
      if (i >= inSize) return kNoFit;
      if (o + k <= size) FillRecord(out + o, in[i], k);
      ++i;
      o += k;
    }
  }
  return o;
}

// ---- DataMunger

template <class Traits>
HRESULT DataMunger<Traits>::CheckPack(BYTE method, const void *destination, const void *source) {
  if (method != Traits::kMethod) return kErrPackMethod;
  DWORD n = BlobWord(source, 0);
  DWORD count = n >= 12 ? (n - 12) / kSampleSize : 0;
  if (BlobWord(destination, 0) < MaxPacked(count)) return kErrDestinationTooSmall;
  return S_OK;
}

template <class Traits>
HRESULT DataMunger<Traits>::CheckUnpack(const void *packed) {
  const BYTE *p = static_cast<const BYTE *>(packed);
  if (p[12] != Traits::kMethod) return kErrPackMethod;
  if (p[13] != kPackerVersion) return kErrPackVersion;
  return S_OK;
}

template <class Traits>
HRESULT DataMunger<Traits>::Forward(DWORD rawBytes, const void *samples, BYTE *transformed) {
  const size_t count = rawBytes / kSampleSize;
  if (count > kMaxSamples) return E_FAIL;
  const BYTE *src = static_cast<const BYTE *>(samples);
  if constexpr (std::is_same_v<Sample, int16_t>) {
    HWY_DYNAMIC_DISPATCH(ForwardInt16)(src, count, transformed);
    return S_OK;
  } else if constexpr (std::is_same_v<Sample, float>) {
    return HWY_DYNAMIC_DISPATCH(ForwardFloat)(src, count, transformed) ? S_OK : S_FALSE;
  } else {
    return HWY_DYNAMIC_DISPATCH(ForwardDouble)(src, count, transformed) ? S_OK : S_FALSE;
  }
}

template <class Traits>
void DataMunger<Traits>::Inverse(DWORD rawBytes, void *samples, const BYTE *transformed) {
  const size_t count = std::min<size_t>(rawBytes / kSampleSize, kMaxSamples);
  BYTE *dst = static_cast<BYTE *>(samples);
  if constexpr (std::is_same_v<Sample, int16_t>)
    HWY_DYNAMIC_DISPATCH(InverseInt16)(transformed, count, dst);
  else if constexpr (std::is_same_v<Sample, float>)
    HWY_DYNAMIC_DISPATCH(InverseFloat)(transformed, count, dst);
  else
    HWY_DYNAMIC_DISPATCH(InverseDouble)(transformed, count, dst);
}

template <class Traits>
HRESULT DataMunger<Traits>::Pack(void *destination, BYTE method) {
  BYTE *d = static_cast<BYTE *>(destination);
  const DWORD n = BlobWord(m_source, 0);
  if (method == kMethodRaw) {
    if (d != m_source) std::memmove(d, m_source, size_t(n) + 4);
    return S_OK;
  }
  HRESULT hr = CheckPack(method, destination, m_source);
  if (FAILED(hr)) return hr;
  if (n < 12 || n - 12 > kMaxSamples * kSampleSize) return E_FAIL;
  const DWORD raw = n - 12;
  const DWORD capacity = BlobWord(d, 0);
  alignas(16) BYTE transformed[kMaxTransformed];
  const size_t t = Transformed(raw);
  const size_t limit = size_t(double(raw) * 0.75);
  size_t packed = limit + 1;
  if (Forward(raw, m_source + 16, transformed) == S_OK) {
    const size_t room = capacity >= 16 ? capacity - 16 : 0;
    packed = PackBitsEncode(transformed, t, d + 20, room, limit);
    if (packed > room && packed <= limit) {
      ZEL::BootLogLine("PackBytes destination buffer overrun");
      throw XZEL(ZEL::String(u"PackBytes destination buffer overrun"),
                 static_cast<HRESULT>(0xA0048210));
    }
  }
  if (packed > limit) {
    if (d != m_source) std::memmove(d, m_source, size_t(n) + 4);
    d[12] = 0;
  } else {
    SetBlobWord(d, 0, DWORD(packed + 16));
    SetBlobWord(d, 4, 0);
    SetBlobWord(d, 8, 0u - DWORD(packed + 16));
    SetBlobWord(d, 12, method);
    SetBlobWord(d, 16, raw);
  }
  d[13] = kPackerVersion;
  return S_OK;
}

template <class Traits>
HRESULT DataMunger<Traits>::Unpack(void *destination) {
  BYTE *d = static_cast<BYTE *>(destination);
  const DWORD n = BlobWord(m_source, 0);
  if (m_source[12] == 0) {
    if (d != m_source) std::memmove(d, m_source, size_t(n) + 4);
    return S_OK;
  }
  if (n < 16) return E_FAIL;
  const DWORD raw = BlobWord(m_source, 16);
  const DWORD room = BlobWord(d, 0);
  if (room < 12 || room - 12 < raw) return kErrDestinationTooSmall;
  HRESULT hr = CheckUnpack(m_source);
  if (FAILED(hr)) return hr;
  if (raw > kMaxSamples * kSampleSize || raw % kSampleSize) return E_FAIL;
  alignas(16) BYTE transformed[kMaxTransformed];
  const size_t t = Transformed(raw);
  if (PackBitsDecode(m_source + 20, n - 16, transformed, t) != t) return E_FAIL;
  Inverse(raw, d + 16, transformed);
  SetBlobWord(d, 0, raw + 12);
  return S_OK;
}

template class DataMunger<DataMungerTraitsInt16>;
template class DataMunger<DataMungerTraitsFloat>;
template class DataMunger<DataMungerTraitsDouble>;

}  // namespace Pack

#endif  // HWY_ONCE
