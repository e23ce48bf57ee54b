// DIB decoding and encoding shared by the bitmap, brush, metafile and image code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdidefs.h"

namespace qv::gdi {

struct DibInfo {
  int width = 0, height = 0;  // height positive
  bool topDown = false;
  int bpp = 0;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};
  std::vector<RGBQUAD> colors;
  size_t headerSize = 0;  // header plus masks plus colour table
  int Stride() const { return ((width * bpp + 31) / 32) * 4; }
  size_t ImageSize() const { return static_cast<size_t>(Stride()) * height; }
};

// Reads a BITMAPINFO (or BITMAPCOREHEADER); false for what cannot be read.
bool ParseDibHeader(const BITMAPINFO *bmi, UINT usage, DibInfo &info, size_t avail = SIZE_MAX);
// Bits of `lines` scan lines starting at `start` (counted from the bottom for bottom-up DIBs)
// into out (top-down ARGB, width x height). Only those lines are written.
bool DecodeDibBits(const DibInfo &info, const void *bits, size_t avail, std::vector<uint32_t> &out,
                   int start = 0, int lines = -1);
// Pixels (top-down) to DIB bits in info's format.
void EncodeDibBits(const DibInfo &info, const uint32_t *px, uint8_t *bits, int start = 0,
                   int lines = -1);
// A bitmap (DIB section) from a packed DIB.
HBITMAP CreateDIBitmapFromPacked(const BITMAPINFO *bmi, UINT usage, size_t avail = SIZE_MAX);
// A 32-bit top-down DIB section owning a copy of `px`.
HBITMAP NewDib32(int w, int h, const uint32_t *px);

}  // namespace qv::gdi
