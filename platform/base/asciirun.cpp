// The ASCII fast path of UTF-8 decoding in SIMD through Highway's dynamic dispatch: this file
// is compiled once per target (foreach_target) and the best one the processor supports is
// chosen at run time.
#include "platform/base/asciirun_internal.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/base/asciirun.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qv::detail {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Whole vectors while they are ASCII, then blocks of 16 up to the first that is not.
size_t WidenAscii(const unsigned char *p, size_t n, char16_t *o) {
  auto *out = reinterpret_cast<uint8_t *>(o);
  size_t i = 0;
  const hn::ScalableTag<uint8_t> d;
  const hn::RebindToSigned<decltype(d)> ds;
  const size_t lanes = hn::Lanes(d);
  const auto zero = hn::Zero(d);
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    const auto a = hn::LoadU(d, p + i), b = hn::LoadU(d, p + i + lanes);
    // ASCII bytes are non-negative as signed bytes.
    if (!hn::AllFalse(ds, hn::Lt(hn::BitCast(ds, hn::Or(a, b)), hn::Zero(ds)))) break;
    hn::StoreInterleaved2(a, zero, d, out + 2 * i);
    hn::StoreInterleaved2(b, zero, d, out + 2 * (i + lanes));
  }
  const hn::CappedTag<uint8_t, 16> d16;
  const hn::RebindToSigned<decltype(d16)> ds16;
  if (hn::Lanes(d16) < 16) {
    // A target narrower than a block: the plain loop.
    for (; i + 16 <= n; i += 16) {
      bool ascii = true;
      for (size_t k = 0; k < 16; ++k) ascii &= p[i + k] < 0x80;
      if (!ascii) break;
      for (size_t k = 0; k < 16; ++k) o[i + k] = p[i + k];
    }
    return i;
  }
  const auto zero16 = hn::Zero(d16);
  for (; i + 16 <= n; i += 16) {
    const auto a = hn::LoadU(d16, p + i);
    if (!hn::AllFalse(ds16, hn::Lt(hn::BitCast(ds16, a), hn::Zero(ds16)))) break;
    hn::StoreInterleaved2(a, zero16, d16, out + 2 * i);
  }
  return i;
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qv::detail
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace qv::detail {

HWY_EXPORT(WidenAscii);

size_t WidenAsciiBlocks(const unsigned char *p, size_t n, char16_t *o) {
  if (n < 16) return 0;
  return HWY_DYNAMIC_DISPATCH(WidenAscii)(p, n, o);
}

}  // namespace qv::detail

#endif  // HWY_ONCE
