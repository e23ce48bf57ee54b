/*
 * Turns a stock icon id into an icon the caller owns. SHGetStockIconInfo checks its arguments,
 * maps the id to a standard icon and resets the output fields; with SHGSI_ICON it also loads the
 * shared icon and passes it to SizedCopy. That draws the icon into a 32-bit bitmap and splits the
 * alpha into solid colour plus a mask. The shared icon itself is not handed out, so destroying the
 * result leaves it alone.
 */
#include "platform/win/stockicon.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/loaders.h"
#include "platform/gdi/objects.h"
#include "platform/resources/resources.h"
#include "platform/win/paint.h"

namespace {

WORD StandardIconId(SHSTOCKICONID id) {
  switch (id) {
    case SIID_ERROR:
      return qv::gdi::kIdiHand;
    case SIID_WARNING:
      return qv::gdi::kIdiExclamation;
    case SIID_INFO:
      return qv::gdi::kIdiAsterisk;
  }
  return 0;
}

// The icon drawn at size x size into a new icon: a 32-bit colour plane with the opaque
// pixels and a mask plane marking the rest transparent.
HICON SizedCopy(HICON icon, int size) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = size;
  // A negative height stores the rows top down, so px[y * size + x] and mask row y mean the same
  // line.
  bmi.bmiHeader.biHeight = -size;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  void *bits = nullptr;
  HBITMAP color = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HICON made = nullptr;
  if (dc && color && bits) {
    auto *px = static_cast<uint32_t *>(bits);
    std::fill(px, px + size * size, 0u);
    HGDIOBJ old = SelectObject(dc, color);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    SelectObject(dc, old);
    // 16 pixels take 2 bytes a row, 32 take 4.
    const int stride = ((size + 15) / 16) * 2;  // mask rows padded to 16 bits
    std::vector<uint8_t> mask(static_cast<size_t>(stride) * size, 0);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        uint32_t &p = px[y * size + x];
        const uint32_t a = p >> 24;
        if (a >= 128) {
          // Back from premultiplied to straight colour, fully opaque.
          auto straight = [&](int shift) {
            // With alpha 128 a stored 64 becomes 64 * 255 / 128 = 127; the clamp catches a channel
            // larger than its alpha.
            return std::min<uint32_t>(255, ((p >> shift) & 0xFF) * 255 / a);
          };
          p = 0xFF000000u | (straight(16) << 16) | (straight(8) << 8) | straight(0);
        } else {
          p = 0;
          // The leftmost pixel is the high bit: x = 10 sets 0x20 in the row's second byte.
          mask[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    HBITMAP maskBitmap = CreateBitmap(size, size, 1, 1, mask.data());
    // CreateIconIndirect copies both bitmaps, so they are deleted below whether or not it
    // succeeds.
    ICONINFO info{TRUE, 0, 0, maskBitmap, color};
    if (maskBitmap) made = CreateIconIndirect(&info);
    if (maskBitmap) DeleteObject(maskBitmap);
  }
  if (color) DeleteObject(color);
  if (dc) DeleteDC(dc);
  return made;
}

}  // namespace

HRESULT SHGetStockIconInfo(SHSTOCKICONID id, UINT flags, SHSTOCKICONINFO *info) {
  if (!info || info->cbSize != sizeof(SHSTOCKICONINFO)) return E_INVALIDARG;
  const WORD standard = StandardIconId(id);
  // 0 stands for an id without an icon; the caller's struct is still untouched here.
  if (!standard) return E_INVALIDARG;
  info->hIcon = nullptr;
  info->iSysImageIndex = -1;
  info->iIcon = -1;
  info->szPath[0] = 0;
  if (!(flags & SHGSI_ICON)) return S_OK;
  HICON shared = LoadIconW(nullptr, MAKEINTRESOURCEW(standard));
  if (!shared) return E_FAIL;
  info->hIcon = SizedCopy(shared, flags & SHGSI_SMALLICON ? 16 : 32);
  return info->hIcon ? S_OK : E_FAIL;
}
