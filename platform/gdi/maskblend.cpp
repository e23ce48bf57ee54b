// Coverage blended into 32-bit pixels. Runs in SIMD through Highway's dynamic dispatch: this
// file is compiled once per target (foreach_target) and the best one the processor supports is
// chosen at run time. Every target gives the pixels of the plain formula
// (c * a + d * (255 - a) + 127) / 255 for each channel, red and blue worked side by side in
// the halves of one 32-bit lane.
#include <cstdint>

#include "platform/gdi/raster_internal.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gdi/maskblend.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qv::gdi {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// x / 255 for each 16-bit half of v, exact for halves up to 65152.
inline uint32_t Div255Pairs(uint32_t v) {
  return ((v + 0x00010001u + ((v >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

inline uint32_t BlendOne(uint32_t d, unsigned a, uint32_t crb, uint32_t cg) {
  if (!a) return d;
  const unsigned na = 255 - a;
  const uint32_t rb = Div255Pairs(crb * a + (d & 0x00FF00FFu) * na + 0x007F007Fu);
  const uint32_t g = Div255Pairs(cg * a + ((d >> 8) & 0xFFu) * na + 0x7Fu);
  return 0xFF000000u | rb | (g << 8);
}

void BlendRow(uint32_t *row, const uint8_t *mask, size_t n, uint32_t color) {
  const uint32_t crb = color & 0x00FF00FFu, cg = (color >> 8) & 0xFFu;
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint32_t> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const size_t lanes = hn::Lanes(d32);
  const auto vcrb = hn::Set(d32, crb), vcg = hn::Set(d32, cg);
  const auto m255 = hn::Set(d32, 255u), pairs = hn::Set(d32, 0x00FF00FFu);
  const auto low = hn::Set(d32, 0xFFu), half = hn::Set(d32, 0x007F007Fu);
  const auto ones = hn::Set(d32, 0x00010001u), opaque = hn::Set(d32, 0xFF000000u);
  const auto zero = hn::Zero(d32);
  auto div = [&](auto v) {
    return hn::And(hn::ShiftRight<8>(hn::Add(hn::Add(v, ones), hn::And(hn::ShiftRight<8>(v), pairs))),
                   pairs);
  };
  for (; i + lanes <= n; i += lanes) {
    const auto a = hn::PromoteTo(d32, hn::LoadU(d8, mask + i));
    const auto d = hn::LoadU(d32, row + i);
    const auto na = hn::Sub(m255, a);
    const auto rb = div(hn::Add(hn::Add(hn::Mul(vcrb, a), hn::Mul(hn::And(d, pairs), na)), half));
    const auto g = div(hn::Add(
        hn::Add(hn::Mul(vcg, a), hn::Mul(hn::And(hn::ShiftRight<8>(d), low), na)), half));
    const auto out = hn::Or(opaque, hn::Or(rb, hn::ShiftLeft<8>(g)));
    hn::StoreU(hn::IfThenElse(hn::Eq(a, zero), d, out), d32, row + i);
  }
#endif
  for (; i < n; ++i) row[i] = BlendOne(row[i], mask[i], crb, cg);
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qv::gdi
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace qv::gdi {

HWY_EXPORT(BlendRow);

void BlendCoverageRow(uint32_t *row, const uint8_t *mask, size_t n, uint32_t color) {
  HWY_DYNAMIC_DISPATCH(BlendRow)(row, mask, n, color);
}

}  // namespace qv::gdi

#endif  // HWY_ONCE
