// DIB scan lines to ARGB pixels, with the conversion for the DIB's format chosen once.
#pragma once

#include <cstdint>

#include "platform/gdi/bitmap_internal.h"

namespace qv::gdi {

// Reads pixels of one DIB's scan lines. Built once per call from the DIB's header; Read does
// no allocation and no per-pixel test of the format. Pixels come out as DecodeDibBits gives
// them, or with alpha forced to 0xFF where `opaque` (what a device that keeps no alpha shows).
class DibRowReader {
 public:
  DibRowReader(const DibInfo &info, bool opaque);
  // Pixels [x0, x0 + n) of a scan line into out; a null line reads as a line of zero bytes.
  // The caller keeps [x0, x0 + n) within the DIB's width.
  void Read(const uint8_t *line, int x0, int n, uint32_t *out) const;

 private:
  enum class Kind { Pal1, Pal4, Pal8, Masks16, Rgb24, Raw32, Masks32 };
  uint32_t Masked(uint32_t v) const;
  Kind kind_ = Kind::Raw32;
  bool opaque_ = false;
  uint32_t zero_ = 0;        // what a zero pixel reads as
  uint32_t palette_[256]{};  // ARGB of each index, for depths up to 8
  // Channels of masked formats (red, green, blue): a value's shift and width, and, for widths
  // up to 8, its 8-bit value by table.
  DWORD mask_[3]{};
  int shift_[3]{}, bits_[3]{};
  uint8_t scale_[3][256]{};
};

}  // namespace qv::gdi
