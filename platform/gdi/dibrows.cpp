// DIB scan-line conversion. The 24- and 32-bit copies run in SIMD through Highway's dynamic
// dispatch: this file is compiled once per target (foreach_target) and the best one the
// processor supports is chosen at run time.
#include "platform/gdi/dibrows_internal.h"

#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once more for each further target, so this path
// must keep leading back to this very file when it is moved or renamed.
#define HWY_TARGET_INCLUDE "platform/gdi/dibrows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// Code between this macro and HWY_AFTER_NAMESPACE is compiled with the instruction set of the
// current target; vector code placed outside the pair would not be.
HWY_BEFORE_NAMESPACE();
namespace qv::gdi {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// n pixels of blue, green, red bytes to opaque ARGB.
void Rgb24(const uint8_t *s, size_t n, uint32_t *out) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint8_t> d8;
  const size_t lanes = hn::Lanes(d8);
  auto *o = reinterpret_cast<uint8_t *>(out);
  const auto alpha = hn::Set(d8, 0xFF);
  // Only whole vectors run here, so neither the load nor the store passes its buffer's end. With
  // 16 lanes and n = 37, this loop converts 32 pixels and the scalar loop the last 5.
  for (; i + lanes <= n; i += lanes) {
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, s + 3 * i, b, g, r);
    // Bytes stored in the order blue, green, red, alpha read back on a little-endian machine as
    // 0xAARRGGBB, the value the scalar loop builds.
    hn::StoreInterleaved4(b, g, r, alpha, d8, o + 4 * i);
  }
#endif
  for (; i < n; ++i)
    out[i] = 0xFF000000u | (uint32_t{s[3 * i + 2]} << 16) | (uint32_t{s[3 * i + 1]} << 8) |
             s[3 * i];
}

// n 32-bit pixels made opaque.
void Opaque32(const uint8_t *s, size_t n, uint32_t *out) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint32_t> d32;
  const hn::Repartition<uint8_t, decltype(d32)> d8;
  const size_t lanes = hn::Lanes(d32);
  const auto alpha = hn::Set(d32, 0xFF000000u);
  for (; i + lanes <= n; i += lanes) {
    // Loaded as bytes with LoadU because a scan line pointer need not be aligned for 32-bit
    // access; the scalar loop uses memcpy for the same reason.
    const auto v = hn::BitCast(d32, hn::LoadU(d8, s + 4 * i));
    hn::StoreU(hn::Or(v, alpha), d32, out + i);
  }
#endif
  for (; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, s + 4 * i, 4);
    out[i] = 0xFF000000u | v;
  }
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace qv::gdi
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace qv::gdi {

// The tables that HWY_DYNAMIC_DISPATCH picks from. They sit under HWY_ONCE, as does the class
// code, since a repeat for each target would define them twice.
HWY_EXPORT(Rgb24);
HWY_EXPORT(Opaque32);

namespace {

int Shift(DWORD mask) {
  int s = 0;
  // A zero mask has no low bit to find, and the loop below would never end on it.
  if (!mask) return 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int Bits(DWORD mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += mask & 1;
  return n;
}

}  // namespace

DibRowReader::DibRowReader(const DibInfo &info, bool opaque) : opaque_(opaque) {
  if (info.bpp <= 8) {
    kind_ = info.bpp == 1 ? Kind::Pal1 : info.bpp == 4 ? Kind::Pal4 : Kind::Pal8;
    // Every index a line can hold gets an entry, so Read needs no range check. A short colour
    // table repeats: at 4 bits with 2 colours, index 5 takes colour 1. Without colours all entries
    // are opaque black.
    const size_t n = size_t(1) << info.bpp, have = info.colors.size();
    for (size_t i = 0; i < n; ++i) {
      if (!have) {
        palette_[i] = 0xFF000000u;
        continue;
      }
      const RGBQUAD &q = info.colors[i % have];
      palette_[i] = 0xFF000000u | (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) |
                    q.rgbBlue;
    }
  } else if (info.bpp == 16) {
    kind_ = Kind::Masks16;
  } else if (info.bpp == 24) {
    kind_ = Kind::Rgb24;
  } else {
    const bool standard = !info.masks[0] || (info.masks[0] == 0xFF0000 &&
                                             info.masks[1] == 0xFF00 && info.masks[2] == 0xFF);
    kind_ = info.compression == BI_BITFIELDS && !standard ? Kind::Masks32 : Kind::Raw32;
  }
  for (int c = 0; c < 3; ++c) {
    mask_[c] = info.masks[c];
    shift_[c] = Shift(mask_[c]);
    bits_[c] = Bits(mask_[c]);
    const int n = bits_[c];
    // Narrow channels are spread over 0 to 255 with rounding: for 5 bits, 31 gives 255 and 16
    // gives (4080 + 15) / 31 = 132. Masked shifts channels of 8 bits or more instead.
    if (n && n < 8)
      for (uint32_t v = 0; v < (1u << n); ++v)
        scale_[c][v] = static_cast<uint8_t>((v * 255 + ((1u << n) - 1) / 2) / ((1u << n) - 1));
  }
  static const uint8_t zeros[4] = {};
  zero_ = 0;
  // Runs the ordinary conversion on a zero pixel, so it must stay last, after the kind, palette,
  // masks and tables are set. Four bytes cover the widest pixel.
  Read(zeros, 0, 1, &zero_);
}

uint32_t DibRowReader::Masked(uint32_t v) const {
  uint32_t p = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    uint32_t ch = 0;
    if (mask_[c]) {
      const uint32_t raw = (v & mask_[c]) >> shift_[c];
      // A wide channel keeps its top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
      ch = bits_[c] >= 8 ? raw >> (bits_[c] - 8) : scale_[c][raw];
    }
    p |= ch << (16 - 8 * c);
  }
  return p;
}

void DibRowReader::Read(const uint8_t *s, int x0, int n, uint32_t *out) const {
  if (n <= 0) return;
  if (!s) {
    std::fill_n(out, n, zero_);
    return;
  }
  switch (kind_) {
    case Kind::Pal1:
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        // The leftmost pixel is the byte's top bit: x = 10 reads byte 1, shifted right by 5.
        out[i] = palette_[(s[x >> 3] >> (7 - (x & 7))) & 1];
      }
      return;
    case Kind::Pal4:
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        // Even x takes the high half of the byte, odd x the low half.
        out[i] = palette_[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
      }
      return;
    case Kind::Pal8:
      s += x0;
      for (int i = 0; i < n; ++i) out[i] = palette_[s[i]];
      return;
    case Kind::Masks16:
      s += 2 * size_t(x0);
      for (int i = 0; i < n; ++i) out[i] = Masked(uint32_t{s[2 * i]} | (uint32_t{s[2 * i + 1]} << 8));
      return;
    case Kind::Rgb24:
      HWY_DYNAMIC_DISPATCH(Rgb24)(s + 3 * size_t(x0), size_t(n), out);
      return;
    case Kind::Raw32:
      if (opaque_)
        HWY_DYNAMIC_DISPATCH(Opaque32)(s + 4 * size_t(x0), size_t(n), out);
      else
        std::memcpy(out, s + 4 * size_t(x0), 4 * size_t(n));
      return;
    case Kind::Masks32:
      s += 4 * size_t(x0);
      for (int i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + 4 * size_t(i), 4);
        out[i] = Masked(v);
      }
      return;
  }
}

}  // namespace qv::gdi

#endif  // HWY_ONCE
