/*
 * Checks DIB blits by drawing each image twice, once in its own format and once decoded to plain
 * 32-bit pixels, and comparing everything the two draws left behind. Reference does the decoding,
 * with ChannelOf widening the bit fields, and Targets supplies a fresh window surface and memory
 * DC for each side. That comparison cannot show an error common to both draws, so a second test
 * blits known 32-bit pixels and works out each expected target pixel itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/testing/gdi_canvas.h"

namespace {

// The masks matter for BI_BITFIELDS only and are zero in the other formats.
struct Format {
  const char *name;
  int bpp;
  DWORD compression;
  DWORD masks[3];
};

// A BITMAPINFO with room for either tail: the three field masks, or a colour table, which starts
// right after the header and so lies over masks and runs on into colors.
struct Info {
  BITMAPINFOHEADER h;
  DWORD masks[3];
  RGBQUAD colors[256];
};

// Takes one field out of v and scales it to 8 bits. The zero test has to come first, as the search
// for the lowest set bit would not end on an empty mask.
uint32_t ChannelOf(uint32_t v, DWORD mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) ++shift;
  for (DWORD m = mask >> shift; m & 1; m >>= 1) ++bits;
  const uint32_t c = (v & mask) >> shift;
  // Wide fields lose their low bits: 512 of 10 bits gives 512 >> 2 = 128.
  if (bits >= 8) return c >> (bits - 8);
  // Narrow fields are scaled to the nearest value: 16 of 5 bits gives (16 * 255 + 15) / 31 = 132,
  // and 31 gives 255.
  return (c * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// One pixel of a scan line as the DIB formats define it.
uint32_t Reference(const Format &f, const RGBQUAD *pal, const uint8_t *s, int x) {
  auto entry = [&](int i) {
    return 0xFF000000u | (uint32_t{pal[i].rgbRed} << 16) | (uint32_t{pal[i].rgbGreen} << 8) |
           pal[i].rgbBlue;
  };
  DWORD m[3] = {f.masks[0], f.masks[1], f.masks[2]};
  switch (f.bpp) {
    // The leftmost pixel is in the highest bit: x = 9 reads bit 6 of byte 1.
    case 1: return entry((s[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return entry((s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    case 8: return entry(s[x]);
    case 16: {
      if (f.compression == BI_RGB) m[0] = 0x7C00, m[1] = 0x3E0, m[2] = 0x1F;
      const uint32_t v = s[2 * x] | (s[2 * x + 1] << 8);
      return 0xFF000000u | (ChannelOf(v, m[0]) << 16) | (ChannelOf(v, m[1]) << 8) | ChannelOf(v, m[2]);
    }
    case 24: return 0xFF000000u | (s[3 * x + 2] << 16) | (s[3 * x + 1] << 8) | s[3 * x];
    default: {
      uint32_t v;
      std::memcpy(&v, s + 4 * x, 4);
      // Other fields give opaque pixels, but the standard ones fall through and keep the top byte,
      // just as BI_RGB does.
      if (f.compression == BI_BITFIELDS && !(m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF))
        return 0xFF000000u | (ChannelOf(v, m[0]) << 16) | (ChannelOf(v, m[1]) << 8) | ChannelOf(v, m[2]);
      return v;
    }
  }
}

// Two targets showing what a blit wrote: a window surface, partly visible and offset, which
// keeps no alpha, and a memory DC over a DIB section, which does.
struct Targets {
  static constexpr int kW = 180, kH = 24;
  // The window DC draws into this storage, so the vector must not be resized while the DC exists.
  std::vector<uint32_t> surface = std::vector<uint32_t>(kW * kH, 0xFF336699u);
  HDC window = nullptr;
  qv::testing::GdiCanvas canvas{kW, kH, RGB(10, 20, 30)};
  Targets() {
    HRGN vis = CreateRectRgn(0, 0, kW, kH);
    // The hole reaches below the 24 rows, so from row 3 down each line of the surface has two
    // visible parts.
    HRGN hole = CreateRectRgn(9, 3, 14, 30);
    CombineRgn(vis, vis, hole, RGN_DIFF);
    window = qv::gdi::CreateSurfaceDC({surface.data(), kW, kH, kW * 4}, {2, 1}, vis, nullptr);
    DeleteObject(vis);
    DeleteObject(hole);
  }
  ~Targets() { DeleteDC(window); }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> out = surface;
    out.insert(out.end(), canvas.bits(), canvas.bits() + kW * kH);
    return out;
  }
};

// Blits of DIBs of every depth and layout give the pixels of the same image handed over as
// plain 32-bit pixels: unstretched (each scan line converted straight into the target), partly
// supplied, partly outside the image, stretched and mirrored, and with another operation.
TEST(DibBlit, EveryDepthGivesTheSamePixelsAsItsDecodedImage) {
  const Format formats[] = {
      {"1", 1, BI_RGB, {}},
      {"4", 4, BI_RGB, {}},
      {"8", 8, BI_RGB, {}},
      {"16 555", 16, BI_RGB, {}},
      {"16 565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
      {"16 444", 16, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}},
      {"24", 24, BI_RGB, {}},
      {"32", 32, BI_RGB, {}},
      {"32 standard fields", 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}},
      {"32 10-bit fields", 32, BI_BITFIELDS, {0x3FF00000, 0xFFC00, 0x3FF}},
  };
  std::mt19937 rng(95);
  for (const Format &f : formats)
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (topDown ? " top-down" : " bottom-up"));
      // Lines are padded to four bytes: at 24 bits, 77 pixels take 231 bytes and the stride is
      // 232. The odd width also ends lines inside a byte at 1 and 4 bits.
      const int w = 77, h = 7, stride = ((w * f.bpp + 31) / 32) * 4;
      Info info{};
      info.h.biSize = sizeof(BITMAPINFOHEADER);
      info.h.biWidth = w;
      info.h.biHeight = topDown ? -h : h;
      info.h.biPlanes = 1;
      info.h.biBitCount = static_cast<WORD>(f.bpp);
      info.h.biCompression = f.compression;
      // Has to come before the palette is filled, since the palette starts at the same place.
      std::memcpy(info.masks, f.masks, sizeof info.masks);
      RGBQUAD *pal = f.compression == BI_BITFIELDS ? nullptr : reinterpret_cast<RGBQUAD *>(info.masks);
      if (f.bpp <= 8)
        for (int i = 0; i < (1 << f.bpp); ++i)
          pal[i] = {BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
      std::vector<uint8_t> bits(size_t(stride) * h);
      for (auto &b : bits) b = static_cast<uint8_t>(rng());
      const auto *bmi = reinterpret_cast<const BITMAPINFO *>(&info);

      // The same image as 32-bit pixels in the same line order; lines 0 and h - 1 are not
      // supplied to SetDIBitsToDevice, so they read as zero bytes.
      const int start = 1, lines = h - 2;
      // Zero bytes are decoded like any others, so in an indexed format a line not supplied shows
      // colour 0 of the palette, not black.
      std::vector<uint8_t> zero(stride, 0);
      // Copied from the finished header, so the sign of the height, and with it the line order,
      // stays the same.
      BITMAPINFOHEADER plain = info.h;
      plain.biBitCount = 32;
      plain.biCompression = BI_RGB;
      std::vector<uint32_t> all(size_t(w) * h), given(size_t(w) * h);
      for (int line = 0; line < h; ++line)
        for (int x = 0; x < w; ++x) {
          all[size_t(line) * w + x] = Reference(f, pal, bits.data() + size_t(line) * stride, x);
          const bool supplied = line >= start && line < start + lines;
          given[size_t(line) * w + x] =
              Reference(f, pal, supplied ? bits.data() + size_t(line) * stride : zero.data(), x);
        }
      const auto *plainBmi = reinterpret_cast<const BITMAPINFO *>(&plain);

      struct Call {
        const char *name;
        int x, y, w, h, sx, sy, sw, sh;
        DWORD rop;
      };
      const Call calls[] = {
          {"unstretched", 3, 2, w, h, 0, 0, w, h, SRCCOPY},
          {"source partly outside the image", -2, 5, w, h, 4, -2, w, h, SRCCOPY},
          {"part of the image", 20, 0, 6, 4, 3, 2, 6, 4, SRCCOPY},
          {"stretched", 1, 1, 2 * w + 1, 2 * h, 0, 0, w, h, SRCCOPY},
          {"mirrored", 30, 3, -w, h, 0, 0, w, h, SRCCOPY},
          {"inverted copy", 5, 5, w, h, 0, 0, w, h, NOTSRCCOPY},
      };
      for (const Call &c : calls) {
        SCOPED_TRACE(c.name);
        // New targets for each call, so that pixels of an earlier blit cannot hide a difference.
        Targets a, b;
        for (HDC dc : {a.window, a.canvas.dc()})
          EXPECT_EQ(StretchDIBits(dc, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, bits.data(),
                                  bmi, DIB_RGB_COLORS, c.rop),
                    std::abs(c.sh));
        for (HDC dc : {b.window, b.canvas.dc()})
          StretchDIBits(dc, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, all.data(), plainBmi,
                        DIB_RGB_COLORS, c.rop);
        EXPECT_EQ(a.Pixels(), b.Pixels());
      }
      {
        SCOPED_TRACE("scan lines supplied in part");
        Targets a, b;
        // The bits pointer starts at the first supplied line, not at the image, and the result is
        // expected to be 5, the lines supplied, rather than the height of 7.
        for (HDC dc : {a.window, a.canvas.dc()})
          EXPECT_EQ(SetDIBitsToDevice(dc, 4, 3, w - 1, h, 1, 0, start, lines,
                                      bits.data() + size_t(start) * stride, bmi, DIB_RGB_COLORS),
                    lines);
        for (HDC dc : {b.window, b.canvas.dc()})
          SetDIBitsToDevice(dc, 4, 3, w - 1, h, 1, 0, 0, h, given.data(), plainBmi, DIB_RGB_COLORS);
        EXPECT_EQ(a.Pixels(), b.Pixels());
      }
    }
}

// The 32-bit pixels themselves: a window surface shows them opaque where visible and leaves
// the rest; a memory DC keeps their alpha.
TEST(DibBlit, PlainPixelsLandAsGiven) {
  const int w = 5, h = 3;
  std::vector<uint32_t> px(w * h);
  // Multiples up to 15 carry nothing between bytes, so each pixel is distinct and its alpha runs
  // from 1 to 15, neither clear nor opaque.
  for (int i = 0; i < w * h; ++i) px[i] = 0x01020304u * (i + 1);
  BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = w;
  // A negative height puts the top line first, which lets the check below index px by (y - 2) * w.
  hd.biHeight = -h;
  hd.biPlanes = 1;
  hd.biBitCount = 32;
  Targets t;
  const auto *bmi = reinterpret_cast<const BITMAPINFO *>(&hd);
  // Device column 6 is surface column 8, so the image covers columns 8 to 12 from row 3 down and
  // only column 8 escapes the hole.
  EXPECT_EQ(SetDIBitsToDevice(t.window, 6, 2, w, h, 0, 0, 0, h, px.data(), bmi, DIB_RGB_COLORS), h);
  EXPECT_EQ(SetDIBitsToDevice(t.canvas.dc(), 6, 2, w, h, 0, 0, 0, h, px.data(), bmi, DIB_RGB_COLORS), h);
  for (int y = 0; y < Targets::kH; ++y)
    for (int x = 0; x < Targets::kW; ++x) {
      const bool inImage = x >= 6 && x < 6 + w && y >= 2 && y < 2 + h;
      const uint32_t src = inImage ? px[(y - 2) * w + (x - 6)] : 0;
      // The window's device origin is surface (2, 1); surface columns 9 to 13 are hidden.
      const int sx = x + 2, sy = y + 1;
      // Device columns 178 and 179 lie past the surface's right edge and would index into the next
      // row.
      if (sx < Targets::kW && sy < Targets::kH) {
        const bool shown = inImage && !(sx >= 9 && sx < 14 && sy >= 3);
        EXPECT_EQ(t.surface[sy * Targets::kW + sx], shown ? (0xFF000000u | src) : 0xFF336699u)
            << x << "," << y;
      }
      // Outside the image the canvas keeps its RGB(10, 20, 30) fill, here as an opaque pixel.
      EXPECT_EQ(t.canvas.bits()[y * Targets::kW + x], inImage ? src : 0xFF0A141Eu) << x << "," << y;
    }
}

}  // namespace
