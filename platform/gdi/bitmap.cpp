// Bitmaps: device-dependent bitmaps, DIB sections and conversions between DIB formats.
#include <algorithm>
#include <cstring>

#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/dibrows_internal.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/objects.h"

namespace qv::gdi {

namespace {

// The depths DIBs come in.
bool KnownDepth(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Describes a bitmap's own storage in the form the DIB decoder and encoder take, so Decode and
// Encode can share them with the functions that read and write callers' bits.
DibInfo InfoOf(const Bitmap &bm) {
  DibInfo d;
  d.width = bm.width;
  d.height = bm.height;
  d.topDown = bm.topDown;
  d.bpp = bm.bpp;
  d.colors = bm.colors;
  if (bm.bpp == 16) {
    d.masks[0] = 0x7C00;
    d.masks[1] = 0x03E0;
    d.masks[2] = 0x001F;
  }
  return d;
}

// Index of the palette entry with the smallest squared RGB distance to p; alpha is ignored. In a
// black and white palette, 0x808080 is 49152 from black and 48387 from white, so it gives 1. A tie
// keeps the lower index, and an empty palette gives 0.
int Nearest(const std::vector<RGBQUAD> &pal, uint32_t p) {
  int best = 0;
  long bestD = -1;
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  for (size_t i = 0; i < pal.size(); ++i) {
    long dr = pal[i].rgbRed - r, dg = pal[i].rgbGreen - g, db = pal[i].rgbBlue - b;
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace

// Rebuilds px from raw. The size of raw is passed along, so a buffer that is too short leaves px
// as it was.
void Bitmap::Decode() { DecodeDibBits(InfoOf(*this), raw.data(), raw.size(), px); }

// The opposite direction, from px to raw. EncodeDibBits checks no sizes, so raw must already hold
// the whole image.
void Bitmap::Encode() { EncodeDibBits(InfoOf(*this), px.data(), raw.data()); }

// An avail of SIZE_MAX means the caller does not know the length, and the length tests then pass.
// On failure info may be partly filled, so it must not be used.
bool ParseDibHeader(const BITMAPINFO *bmi, UINT usage, DibInfo &info, size_t avail) {
  if (!bmi || avail < 12) return false;
  DWORD size = bmi->bmiHeader.biSize;
  const auto *base = reinterpret_cast<const uint8_t *>(bmi);
  if (size == 12) {  // BITMAPCOREHEADER
    WORD w, h, planes, bpp;
    std::memcpy(&w, base + 4, 2);
    std::memcpy(&h, base + 6, 2);
    std::memcpy(&planes, base + 8, 2);
    std::memcpy(&bpp, base + 10, 2);
    info.width = w;
    info.height = h;
    info.topDown = false;
    info.bpp = bpp;
    info.compression = BI_RGB;
    // This header's colour table has three bytes an entry and its length follows from the depth
    // alone: 4 bits give 16 entries, so the pixels start at 12 + 48 = 60.
    size_t n = bpp <= 8 ? (1u << bpp) : 0;
    if (avail < 12 + n * 3) return false;
    info.colors.resize(n);
    for (size_t i = 0; i < n; ++i)
      info.colors[i] = {base[12 + i * 3], base[13 + i * 3], base[14 + i * 3], 0};
    info.headerSize = 12 + n * 3;
  } else {
    if ((size != 40 && size != 52 && size != 56 && size != 64 && size != 108 && size != 124) ||
        avail < size)
      return false;
    const BITMAPINFOHEADER &h = bmi->bmiHeader;
    // The lower bound on biHeight also keeps the negation below from overflowing.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65536 || h.biHeight > 65536 ||
        h.biHeight < -65536)
      return false;
    info.width = h.biWidth;
    info.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    info.topDown = h.biHeight < 0;
    info.bpp = h.biBitCount;
    info.compression = h.biCompression;
    size_t off = size;
    // Headers of 52 bytes or more hold the three masks inside, at offset 40. After a 40-byte
    // header they follow separately and push the colour table back by 12 bytes.
    if (h.biCompression == BI_BITFIELDS) {
      if (size >= 52) {
        std::memcpy(info.masks, base + 40, 12);
      } else {
        if (avail < off + 12) return false;
        std::memcpy(info.masks, base + off, 12);
        off += 12;
      }
    } else if (h.biCompression != BI_RGB) {
      return false;
    }
    if (info.bpp == 16 && h.biCompression == BI_RGB) {
      info.masks[0] = 0x7C00;
      info.masks[1] = 0x03E0;
      info.masks[2] = 0x001F;
    }
    // A biClrUsed of zero stands for a full table. Larger counts are cut to what the depth can
    // index, so 300 colours at 8 bits become 256.
    size_t n = h.biClrUsed ? h.biClrUsed : (info.bpp <= 8 ? (1u << info.bpp) : 0);
    if (info.bpp <= 8 && n > (1u << info.bpp)) n = 1u << info.bpp;
    if (info.bpp > 8) n = 0;  // an optional table for optimisation; not used
    // Here the table has 16-bit entries, so the pixels start after n * 2 bytes and not n * 4.
    if (usage == DIB_PAL_COLORS) {
      if (avail < off + n * 2) return false;
      info.colors.resize(n);
      for (size_t i = 0; i < n; ++i) info.colors[i] = {0, 0, 0, 0};
      off += n * 2;
    } else {
      if (avail < off + n * 4) return false;
      info.colors.resize(n);
      if (n) std::memcpy(info.colors.data(), base + off, n * 4);
      off += n * 4;
      // Deep images may still carry a table. Its colours are ignored, but its bytes must be
      // skipped to reach the pixels: 24 bits with 16 colours after a 40-byte header puts them at
      // 104.
      if (info.bpp > 8 && h.biClrUsed) {
        if (h.biClrUsed > 256) return false;
        off += h.biClrUsed * 4;
      }
    }
    // The table skipped just above was not covered by the earlier length test.
    if (avail != SIZE_MAX && off > avail) return false;
    info.headerSize = off;
  }
  // An empty image is refused whichever header describes it.
  if (info.width <= 0 || info.height <= 0) return false;
  // Must come before ImageSize: the stride is computed in int, and an arbitrary 16-bit depth times
  // a large width could overflow it.
  if (!KnownDepth(info.bpp)) return false;
  if (info.ImageSize() > (size_t(1) << 29)) return false;  // 512 MiB of bits at most
  // Short tables are padded with black, so every value a pixel can hold has an entry.
  if (info.bpp <= 8 && info.colors.size() < (1u << info.bpp))
    info.colors.resize(1u << info.bpp, RGBQUAD{0, 0, 0, 0});
  return true;
}

bool DecodeDibBits(const DibInfo &info, const void *bits, size_t avail, std::vector<uint32_t> &out,
                   int start, int lines) {
  if (!bits) return false;
  int w = info.width, h = info.height, stride = info.Stride();
  if (lines < 0) lines = h;
  if (start < 0 || start >= h) return false;
  lines = std::min(lines, h - start);
  if (avail != SIZE_MAX && avail < static_cast<size_t>(stride) * lines) return false;
  // A buffer that already has the right size keeps its pixels outside the requested lines; newly
  // added ones start opaque black.
  out.resize(static_cast<size_t>(w) * h, 0xFF000000u);
  const DibRowReader reader(info, false);
  const auto *src = static_cast<const uint8_t *>(bits);
  for (int i = 0; i < lines; ++i) {
    int line = start + i;  // in storage order
    int y = info.topDown ? line : h - 1 - line;
    reader.Read(src + static_cast<size_t>(i) * stride, 0, w, out.data() + static_cast<size_t>(y) * w);
  }
  return true;
}

// Picks rows as DecodeDibBits does, but without its checks: px must hold the full image, bits must
// have room for the lines written, and start must not be negative.
void EncodeDibBits(const DibInfo &info, const uint32_t *px, uint8_t *bits, int start, int lines) {
  int w = info.width, h = info.height, stride = info.Stride();
  if (lines < 0) lines = h;
  lines = std::min(lines, h - start);
  for (int i = 0; i < lines; ++i) {
    int line = start + i;
    int y = info.topDown ? line : h - 1 - line;
    uint8_t *d = bits + static_cast<size_t>(i) * stride;
    const uint32_t *s = px + static_cast<size_t>(y) * w;
    // Pixels below 8 bits are ORed into shared bytes, so old contents have to go first.
    if (info.bpp < 8) std::memset(d, 0, stride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = s[x];
      switch (info.bpp) {
        case 1:
          // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
          if (Nearest(info.colors, p)) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          break;
        case 4:
          // Even columns take the high half of the byte, odd ones the low half.
          d[x >> 1] |= static_cast<uint8_t>(Nearest(info.colors, p) << ((x & 1) ? 0 : 4));
          break;
        case 8:
          d[x] = static_cast<uint8_t>(Nearest(info.colors, p));
          break;
        case 16: {
          // Keeps the top five bits of each channel, whatever info.masks says: 0xFF8040 gives 31,
          // 16 and 8, packed as 0x7E08.
          uint32_t v = (((p >> 19) & 0x1F) << 10) | (((p >> 11) & 0x1F) << 5) | ((p >> 3) & 0x1F);
          d[x * 2] = static_cast<uint8_t>(v);
          d[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case 24:
          d[x * 3] = static_cast<uint8_t>(p);
          d[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
          d[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
          break;
        case 32:
          // The one depth that carries alpha through.
          std::memcpy(d + x * 4, &p, 4);
          break;
      }
    }
  }
}

namespace {

// Makes a zeroed DIB section in info's format and registers it, so callers can take its handle at
// once. The sizes in info are not checked here.
Bitmap *NewDibSection(const DibInfo &info) {
  Bitmap *bm = new Bitmap();
  bm->width = info.width;
  bm->height = info.height;
  bm->bpp = info.bpp;
  bm->dib = true;
  bm->topDown = info.topDown;
  bm->colors = info.colors;
  bm->raw.assign(info.ImageSize(), 0);
  if (!bm->DirectPixels()) bm->px.assign(static_cast<size_t>(bm->width) * bm->height, 0xFF000000u);
  if (bm->DirectPixels()) {
    // Zeroed 32-bit DIB bits are transparent black; keep them as they are.
  } else {
    // Zero bytes mean palette entry 0, which need not be black, so px has to be brought in line
    // with raw.
    bm->SyncIn();
  }
  Register(bm);
  return bm;
}

}  // namespace

HBITMAP CreateDIBitmapFromPacked(const BITMAPINFO *bmi, UINT usage, size_t avail) {
  DibInfo info;
  if (!ParseDibHeader(bmi, usage, info, avail)) return nullptr;
  const auto *bits = reinterpret_cast<const uint8_t *>(bmi) + info.headerSize;
  // SIZE_MAX is kept as it is; subtracting the header from it would turn "unknown" into an
  // ordinary length.
  size_t left = avail == SIZE_MAX ? SIZE_MAX : avail - info.headerSize;
  if (left != SIZE_MAX && left < info.ImageSize()) return nullptr;
  Bitmap *bm = NewDibSection(info);
  std::memcpy(bm->raw.data(), bits, info.ImageSize());
  // raw was filled behind the bitmap's back, so its pixels must be refreshed before use.
  bm->SyncIn();
  return static_cast<HBITMAP>(Handle(bm));
}

// Top-down 32-bit rows have no padding, so px can be copied in one block. A null px leaves the
// pixels transparent black.
HBITMAP NewDib32(int w, int h, const uint32_t *px) {
  DibInfo info;
  info.width = w;
  info.height = h;
  info.topDown = true;
  info.bpp = 32;
  Bitmap *bm = NewDibSection(info);
  if (px) std::memcpy(bm->raw.data(), px, static_cast<size_t>(w) * h * 4);
  return static_cast<HBITMAP>(Handle(bm));
}

}  // namespace qv::gdi

using namespace qv::gdi;

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void *bits) {
  if (w < 0 || h < 0 || planes != 1 || w > 65536 || h > 65536) return nullptr;
  // An empty size yields the shared default bitmap, not a new one.
  if (w == 0 || h == 0) return DefaultBitmap();
  Bitmap *bm = new Bitmap();
  bm->width = w;
  bm->height = h;
  // Every depth other than 1 is stored as 32 bits; the source depth matters only while bits are
  // converted below.
  bm->bpp = bpp == 1 ? 1 : 32;
  bm->topDown = true;
  bm->px.assign(static_cast<size_t>(w) * h, bpp == 1 ? 0xFF000000u : 0xFF000000u);
  Register(bm);
  HBITMAP hb = static_cast<HBITMAP>(Handle(bm));
  if (bits) {
    if (bpp == 1 || bpp == 32) {
      // Rows are word aligned: a monochrome bitmap 10 wide takes 2 bytes a row.
      SetBitmapBits(hb, static_cast<DWORD>(((w * bm->bpp + 15) / 16) * 2 * h), bits);
    } else if (bpp == 24 || bpp == 16 || bpp == 8) {
      // Rows of these depths are word aligned.
      int stride = ((w * static_cast<int>(bpp) + 15) / 16) * 2;
      const auto *s = static_cast<const uint8_t *>(bits);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t *p = s + static_cast<size_t>(y) * stride;
          // Starts opaque, as these depths have no alpha. 8-bit values are taken as grey levels,
          // so 0x80 becomes 0x808080.
          uint32_t v = 0xFF000000u;
          if (bpp == 24)
            v |= (p[x * 3 + 2] << 16) | (p[x * 3 + 1] << 8) | p[x * 3];
          else if (bpp == 16) {
            // Five-bit channels are scaled by 255 / 31, so 31 reaches 255 and 16 becomes 131.
            uint32_t c = p[x * 2] | (p[x * 2 + 1] << 8);
            v |= (((c >> 10) & 0x1F) * 255 / 31) << 16 | (((c >> 5) & 0x1F) * 255 / 31) << 8 |
                 ((c & 0x1F) * 255 / 31);
          } else
            v |= p[x] * 0x010101u;
          bm->px[static_cast<size_t>(y) * w + x] = v;
        }
    }
  }
  return hb;
}

HBITMAP CreateBitmapIndirect(const BITMAP *b) {
  return b ? CreateBitmap(b->bmWidth, b->bmHeight, b->bmPlanes, b->bmBitsPixel, b->bmBits)
           : nullptr;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
  auto dc = GetDC_(hdc);
  if (!dc || w < 0 || h < 0) return nullptr;
  if (w == 0 || h == 0) return DefaultBitmap();
  bool mono = false;
  // A memory DC follows the bitmap selected into it at this moment, so the result is monochrome
  // while a 1-bit one is selected. Other DCs give 32 bits.
  if (dc->kind == DCKind::Memory) {
    auto cur = GetBitmap(dc->st.bitmap);
    mono = cur && cur->bpp == 1;
  }
  return CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
}

HBITMAP CreateDiscardableBitmap(HDC dc, int w, int h) { return CreateCompatibleBitmap(dc, w, h); }

HBITMAP CreateDIBSection(HDC, const BITMAPINFO *bmi, UINT usage, void **bits, HANDLE section,
                         DWORD) {
  // Cleared first, so each failure below leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  if (section) return nullptr;  // file mappings are not supported
  DibInfo info;
  if (!ParseDibHeader(bmi, usage, info)) return nullptr;
  Bitmap *bm = NewDibSection(info);
  // The caller draws straight into raw's memory, so raw must not be resized or replaced while the
  // bitmap lives.
  if (bits) *bits = bm->raw.data();
  return static_cast<HBITMAP>(Handle(bm));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *bmi, UINT usage) {
  if (!header) return nullptr;
  int w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  HBITMAP hb = header->biBitCount == 1 ? CreateBitmap(w, h, 1, 1, nullptr)
                                       : CreateBitmap(w, h, 1, 32, nullptr);
  (void)hdc;
  if (hb && (init & CBM_INIT) && bits && bmi) SetDIBits(nullptr, hb, 0, h, bits, bmi, usage);
  return hb;
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, void *bits, BITMAPINFO *bmi, UINT usage) {
  auto bm = GetBitmap(hbm);
  if (!bm || !bmi) return 0;
  BITMAPINFOHEADER &h = bmi->bmiHeader;
  if (h.biSize < 40) return 0;
  // A zero depth is a query: the header is filled with the bitmap's own format and no pixels are
  // copied.
  if (h.biBitCount == 0) {
    h.biWidth = bm->width;
    h.biHeight = bm->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bm->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((bm->width * bm->bpp + 31) / 32) * 4 * bm->height);
    h.biClrUsed = 0;
    return bm->height;
  }
  // The size in the caller's header is overwritten with the bitmap's. The sign of biHeight
  // survives, since it chooses the row order of the output.
  if (h.biWidth != bm->width) h.biWidth = bm->width;
  int absH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (absH != bm->height) h.biHeight = h.biHeight < 0 ? -bm->height : bm->height;
  DibInfo info;
  info.width = bm->width;
  info.height = bm->height;
  info.topDown = h.biHeight < 0;
  info.bpp = h.biBitCount;
  if (!KnownDepth(info.bpp)) return 0;
  if (info.bpp <= 8) {
    size_t n = 1u << info.bpp;
    // The bitmap's own table is reused only at the same depth and full length. Otherwise a fixed
    // palette is built, and EncodeDibBits matches each pixel to its nearest entry.
    if (bm->bpp == info.bpp && bm->colors.size() == n) {
      info.colors = bm->colors;
    } else if (info.bpp == 1) {
      info.colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (info.bpp == 4) {
      static const BYTE vga[16][3] = {
          {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
          {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
      for (auto &c : vga) info.colors.push_back({c[2], c[1], c[0], 0});
    } else {
      // A 6 x 6 x 6 cube in steps of 51 gives 216 colours; 40 greys from 0 to 255 fill the
      // remaining places.
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            info.colors.push_back({static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51),
                                   static_cast<BYTE>(r * 51), 0});
      for (int i = 0; info.colors.size() < 256; ++i) {
        BYTE v = static_cast<BYTE>(i * 255 / 39);
        info.colors.push_back({v, v, v, 0});
      }
    }
    // The caller's structure needs room for the full table of n entries after the header, even
    // when bits is null.
    if (usage == DIB_RGB_COLORS) std::memcpy(bmi->bmiColors, info.colors.data(), n * 4);
    h.biClrUsed = 0;
  }
  if (info.bpp == 16) {
    info.masks[0] = 0x7C00;
    info.masks[1] = 0x03E0;
    info.masks[2] = 0x001F;
  }
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(info.ImageSize());
  if (!bits) return bm->height;
  if (static_cast<int>(start) >= bm->height) return 0;
  bm->SyncIn();
  // Rows are gathered through Row into one top-down block, the layout EncodeDibBits expects.
  std::vector<uint32_t> all(static_cast<size_t>(bm->width) * bm->height);
  for (int y = 0; y < bm->height; ++y)
    std::memcpy(&all[static_cast<size_t>(y) * bm->width], bm->Row(y), 4 * bm->width);
  int n = std::min<int>(static_cast<int>(lines), bm->height - static_cast<int>(start));
  EncodeDibBits(info, all.data(), static_cast<uint8_t *>(bits), static_cast<int>(start), n);
  return n;
}

int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void *bits, const BITMAPINFO *bmi,
              UINT usage) {
  auto bm = GetBitmap(hbm);
  DibInfo info;
  if (!bm || !bits || !ParseDibHeader(bmi, usage, info)) return 0;
  if (info.width != bm->width) return 0;
  bm->SyncIn();
  // The whole bitmap is copied out first, so rows the source does not reach are written back
  // unchanged.
  std::vector<uint32_t> all(static_cast<size_t>(bm->width) * bm->height);
  for (int y = 0; y < bm->height; ++y)
    std::memcpy(&all[static_cast<size_t>(y) * bm->width], bm->Row(y), 4 * bm->width);
  // The source may have a different height; map its lines onto ours by storage order.
  DibInfo src = info;
  std::vector<uint32_t> dec;
  int n = std::min<int>(static_cast<int>(lines), info.height - static_cast<int>(start));
  if (n <= 0 || !DecodeDibBits(src, bits, SIZE_MAX, dec, static_cast<int>(start), n)) return 0;
  int copied = 0;
  for (int i = 0; i < n; ++i) {
    int line = static_cast<int>(start) + i;
    int sy = src.topDown ? line : src.height - 1 - line;
    int dy = src.topDown ? line : bm->height - 1 - line;
    if (dy < 0 || dy >= bm->height) continue;
    uint32_t *d = &all[static_cast<size_t>(dy) * bm->width];
    const uint32_t *s = &dec[static_cast<size_t>(sy) * src.width];
    for (int x = 0; x < bm->width; ++x) {
      uint32_t p = s[x];
      // Alpha survives only from a 32-bit source into a DIB section; otherwise pixels become
      // opaque.
      if (src.bpp != 32 || !bm->dib) p |= 0xFF000000u;
      // The weights add up to 100, so the limit of 12800 is a brightness of 128: grey 128 turns
      // white, 127 black.
      if (bm->bpp == 1)
        p = ((p >> 16 & 0xFF) * 30 + (p >> 8 & 0xFF) * 59 + (p & 0xFF) * 11) >= 12800 ? 0xFFFFFFFFu
                                                                                      : 0xFF000000u;
      d[x] = p;
    }
    ++copied;
  }
  for (int y = 0; y < bm->height; ++y)
    std::memcpy(bm->Row(y), &all[static_cast<size_t>(y) * bm->width], 4 * bm->width);
  // Carries the changed pixels back to the bitmap's stored bits, the counterpart of the SyncIn
  // above.
  bm->SyncOut();
  return copied;
}

LONG GetBitmapBits(HBITMAP hbm, LONG size, LPVOID out) {
  auto bm = GetBitmap(hbm);
  if (!bm) return 0;
  bm->SyncIn();
  // Monochrome rows are packed and word aligned; every other depth is returned as 4 bytes a pixel.
  int stride = bm->bpp == 1 ? ((bm->width + 15) / 16) * 2 : bm->width * 4;
  LONG total = stride * bm->height;
  if (!out) return total;
  LONG n = std::min(size, total);
  // The full image is built first so that a smaller size can end in the middle of a row.
  std::vector<uint8_t> buf(total, 0);
  for (int y = 0; y < bm->height; ++y) {
    uint32_t *r = bm->Row(y);
    uint8_t *d = buf.data() + static_cast<size_t>(y) * stride;
    if (bm->bpp == 1) {
      for (int x = 0; x < bm->width; ++x)
        if (r[x] & 0xFFFFFF) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    } else {
      std::memcpy(d, r, 4 * bm->width);
    }
  }
  std::memcpy(out, buf.data(), n);
  return n;
}

LONG SetBitmapBits(HBITMAP hbm, DWORD size, const void *bits) {
  auto bm = GetBitmap(hbm);
  if (!bm || !bits || bm->stock) return 0;
  bm->SyncIn();
  int stride = bm->bpp == 1 ? ((bm->width + 15) / 16) * 2 : bm->width * 4;
  const auto *s = static_cast<const uint8_t *>(bits);
  // Only whole rows are taken: with 2-byte rows, a size of 5 sets two rows and returns 4.
  int rows = std::min<int>(bm->height, static_cast<int>(size / static_cast<DWORD>(stride)));
  for (int y = 0; y < rows; ++y) {
    uint32_t *r = bm->Row(y);
    const uint8_t *p = s + static_cast<size_t>(y) * stride;
    if (bm->bpp == 1) {
      for (int x = 0; x < bm->width; ++x)
        r[x] = (p[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
    } else {
      std::memcpy(r, p, 4 * bm->width);
      // Only DIB sections keep the alpha given.
      if (!bm->dib)
        for (int x = 0; x < bm->width; ++x) r[x] |= 0xFF000000u;
    }
  }
  bm->SyncOut();
  return rows * stride;
}

BOOL GetBitmapDimensionEx(HBITMAP hbm, LPSIZE size) {
  if (!GetBitmap(hbm) || !size) return FALSE;
  *size = {0, 0};
  return TRUE;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD *colors) {
  auto dc = GetDC_(hdc);
  auto bm = dc ? GetBitmap(dc->st.bitmap) : nullptr;
  if (!bm || !bm->dib || !colors) return 0;
  UINT n = 0;
  // A start past the end of the table copies nothing and returns 0.
  for (UINT i = start; i < bm->colors.size() && n < count; ++i) colors[n++] = bm->colors[i];
  return n;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD *colors) {
  auto dc = GetDC_(hdc);
  auto bm = dc ? GetBitmap(dc->st.bitmap) : nullptr;
  if (!bm || !bm->dib || !colors) return 0;
  UINT n = 0;
  for (UINT i = start; i < bm->colors.size() && n < count; ++i) bm->colors[i] = colors[n++];
  // The stored indices now mean other colours, so the pixels have to be derived again.
  bm->SyncIn();
  return n;
}
