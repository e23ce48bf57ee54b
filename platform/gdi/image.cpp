// PNG through Qt, BMP and ICO parsing, atomic file writes.
#include "platform/gdi/image.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/qtbridge_internal.h"

namespace qv::gdi {

std::vector<uint8_t> EncodePng(const uint32_t *px, int w, int h, int stride) {
  if (!px || w <= 0 || h <= 0) return {};
  // The QImage borrows px without copying it, so the pixels must stay valid until the save is
  // done. The stride is in bytes.
  QImage img(reinterpret_cast<const uchar *>(px), w, h, stride,
             QImage::Format_ARGB32_Premultiplied);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "PNG")) return {};
  return std::vector<uint8_t>(out.begin(), out.end());
}

bool DecodeImage(const uint8_t *data, size_t n, std::vector<uint32_t> &px, int &w, int &h) {
  // The upper bound keeps the cast to int below from overflowing.
  if (!data || !n || n > 0x7FFFFFFF) return false;
  QImage img = QImage::fromData(data, static_cast<int>(n));
  if (img.isNull()) return false;
  img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  w = img.width();
  h = img.height();
  px.resize(static_cast<size_t>(w) * h);
  // Rows are copied one at a time because px is packed at w pixels a row, whatever line length
  // QImage uses.
  for (int y = 0; y < h; ++y)
    std::memcpy(&px[static_cast<size_t>(y) * w], img.constScanLine(y), 4 * w);
  return true;
}

bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  // The process id keeps two processes writing the same path from sharing a temporary file. Being
  // in the same directory lets the rename replace the target in one step.
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out a failed write, such as on a full disk, while the old file at path is
    // still untouched.
    f.flush();
    if (!f) {
      f.close();
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// An empty file succeeds and leaves bytes empty; false means only that the file could not be
// opened.
bool ReadFileBytes(const std::string &path, std::vector<uint8_t> &bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

HBITMAP LoadBmpBytes(const uint8_t *data, size_t n) {
  if (!data || n < sizeof(BITMAPFILEHEADER) + 12 || data[0] != 'B' || data[1] != 'M')
    return nullptr;
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, data, sizeof fh);
  const uint8_t *dib = data + sizeof fh;
  size_t avail = n - sizeof fh;
  // Copy to an aligned buffer; the header fields are read in place.
  std::vector<uint8_t> packed(dib, dib + avail);
  DibInfo info;
  if (!ParseDibHeader(reinterpret_cast<const BITMAPINFO *>(packed.data()), DIB_RGB_COLORS, info,
                      avail))
    return nullptr;
  // bfOffBits counts from the start of the file, while off counts from the DIB: 54 becomes 40
  // after the 14-byte file header. A value too small to be real, such as 0, means the pixels
  // directly follow the headers.
  size_t off = fh.bfOffBits >= sizeof fh ? fh.bfOffBits - sizeof fh : info.headerSize;
  // off is checked against avail first, so the subtraction cannot wrap around.
  if (off < info.headerSize || off > avail || avail - off < info.ImageSize()) return nullptr;
  BITMAPINFOHEADER hdr{};
  std::memcpy(&hdr, packed.data(), std::min<size_t>(sizeof hdr, info.headerSize));
  void *bits = nullptr;
  std::vector<uint8_t> bmi(info.headerSize);
  std::memcpy(bmi.data(), packed.data(), info.headerSize);
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(bmi.data()),
                                DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm) return nullptr;
  std::memcpy(bits, packed.data() + off, info.ImageSize());
  // The bits were written behind the bitmap's back, so depths other than 32 must be converted into
  // the working pixels that drawing uses.
  if (auto b = GetBitmap(bm)) b->SyncIn();
  return bm;
}

HICON IconFromImageBytes(const uint8_t *data, size_t n, bool isIcon, int hotX, int hotY) {
  if (!data || n < 8) return nullptr;
  static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Icon *ic = nullptr;
  if (std::memcmp(data, pngSig, 8) == 0) {
    std::vector<uint32_t> px;
    int w, h;
    if (!DecodeImage(data, n, px, w, h)) return nullptr;
    ic = new Icon();
    ic->w = w;
    ic->h = h;
    ic->color = std::move(px);
    ic->mask.assign(ic->color.size(), 0);
    // A PNG carries no AND mask, so one is derived: fully transparent pixels get 1, all others 0.
    for (size_t i = 0; i < ic->color.size(); ++i) ic->mask[i] = (ic->color[i] >> 24) == 0;
    ic->hasAlpha = true;
  } else {
    std::vector<uint8_t> buf(data, data + n);
    if (n < 40) return nullptr;
    auto *bmi = reinterpret_cast<BITMAPINFO *>(buf.data());
    // The stored height covers both images, so it must be positive and even: 64 stands for a
    // 32-row icon.
    if (bmi->bmiHeader.biHeight <= 0 || bmi->bmiHeader.biHeight % 2) return nullptr;
    bmi->bmiHeader.biHeight /= 2;  // the XOR image; the AND mask follows it
    DibInfo info;
    if (!ParseDibHeader(bmi, DIB_RGB_COLORS, info, n)) return nullptr;
    // Mask rows hold one bit a pixel, padded to 4 bytes: a width of 48 gives (79 / 32) * 4 = 8
    // bytes.
    size_t maskStride = ((info.width + 31) / 32) * 4;
    size_t need = info.headerSize + info.ImageSize() + maskStride * info.height;
    if (n < info.headerSize + info.ImageSize()) return nullptr;
    std::vector<uint32_t> px;
    if (!DecodeDibBits(info, buf.data() + info.headerSize, info.ImageSize(), px)) return nullptr;
    ic = new Icon();
    ic->w = info.width;
    ic->h = info.height;
    ic->mask.assign(px.size(), 0);
    // Data that ends before the whole mask is still accepted; the mask then stays 0, with no pixel
    // masked out.
    if (n >= need) {
      const uint8_t *m = buf.data() + info.headerSize + info.ImageSize();
      for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) {
          // The mask is stored bottom row first and the leftmost pixel in the highest bit, so x =
          // 10 reads bit 5 of byte 1.
          const uint8_t *row = m + static_cast<size_t>(info.height - 1 - y) * maskStride;
          ic->mask[static_cast<size_t>(y) * info.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
    // A 32-bit image whose alpha bytes are all zero is taken to have no alpha. Its pixels are made
    // opaque below, since otherwise the whole icon would be invisible.
    bool alpha = false;
    if (info.bpp == 32)
      for (uint32_t p : px)
        if (p >> 24) alpha = true;
    ic->hasAlpha = alpha;
    for (uint32_t &p : px) {
      if (!alpha) {
        p |= 0xFF000000u;
        continue;
      }
      uint32_t a = p >> 24;
      // Adding 127 rounds the division to the nearest value: channel 200 at alpha 128 gives 25727
      // / 255 = 100.
      auto pm = [&](int s) { return (((p >> s) & 0xFF) * a + 127) / 255; };
      p = (a << 24) | (pm(16) << 16) | (pm(8) << 8) | pm(0);
    }
    ic->color = std::move(px);
  }
  ic->isIcon = isIcon;
  ic->hotX = hotX;
  ic->hotY = hotY;
  // Registering comes last: it sets the handle returned below, and an icon's fields must not
  // change once other threads can look it up.
  Register(ic);
  return static_cast<HICON>(Handle(ic));
}

HICON LoadIcoBytes(const uint8_t *data, size_t n, int cx, int cy) {
  if (!data || n < 6) return nullptr;
  auto u16 = [&](size_t o) { return static_cast<unsigned>(data[o] | (data[o + 1] << 8)); };
  auto u32 = [&](size_t o) {
    return static_cast<uint32_t>(data[o] | (data[o + 1] << 8) | (data[o + 2] << 16) |
                                 (uint32_t(data[o + 3]) << 24));
  };
  unsigned type = u16(2), count = u16(4);
  if (u16(0) != 0 || (type != 1 && type != 2) || count == 0 || n < 6 + 16 * size_t(count))
    return nullptr;
  int best = -1;
  long bestScore = 0;
  for (unsigned i = 0; i < count; ++i) {
    size_t e = 6 + 16 * size_t(i);
    // The size bytes cannot hold 256, so 0 stands for it.
    int w = data[e] ? data[e] : 256, h = data[e + 1] ? data[e + 1] : 256;
    int bpp = static_cast<int>(u16(e + 6));
    uint32_t size = u32(e + 8), off = u32(e + 12);
    // An entry whose data runs past the end is passed over, so one damaged image does not spoil
    // the rest. Comparing with n - off avoids an overflowing sum.
    if (off > n || size > n - off) continue;
    long score = (cx || cy)
                     ? std::labs(long(w) - (cx ? cx : w)) + std::labs(long(h) - (cy ? cy : h))
                     : (i == 0 ? 0 : 1);
    // Size outweighs depth: when an icon file is asked for 32x32, a 32x32 image at 32 bits scores
    // -32, one at 8 bits -8, and a 48x48 one at 32 bits 32 * 64 - 32 = 2016. The lowest score
    // wins, and the earlier entry on a tie.
    score = score * 64 - bpp;
    if (best < 0 || score < bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  if (best < 0) return nullptr;
  size_t e = 6 + 16 * size_t(best);
  // Only cursors (type 2) keep a hot spot in these two fields; icons get (0, 0).
  int hx = type == 2 ? static_cast<int>(u16(e + 4)) : 0,
      hy = type == 2 ? static_cast<int>(u16(e + 6)) : 0;
  return IconFromImageBytes(data + u32(e + 12), u32(e + 8), type == 1, hx, hy);
}

}  // namespace qv::gdi
