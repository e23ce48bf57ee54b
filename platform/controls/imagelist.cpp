// Image lists: images of one size kept as premultiplied 32-bit pixels with their masks.
#include <algorithm>
#include <mutex>
#include <set>

#include "platform/controls/internal.h"

// Keeps image lists as heap objects whose address serves as the HIMAGELIST handle. The functions
// that take a handle look it up through From in a shared registry, so a null, unknown or destroyed
// handle yields a failure value instead of a stray access. Adding a bitmap or an icon turns it
// into 32-bit pixels in which masked-out places have alpha zero, so drawing needs no separate mask
// and ends in one alpha blend. The mutex guards the registry alone, not the contents of a list.
struct ImageListData {
  int cx = 16, cy = 16;
  UINT flags = 0;
  // CLR_NONE means no background; ImageList_DrawEx takes this colour when its caller passes
  // CLR_DEFAULT.
  COLORREF bk = CLR_NONE;
  // Each entry holds exactly cx * cy pixels, row after row, and its position in the vector is the
  // image index callers use.
  std::vector<std::vector<uint32_t>> images;  // premultiplied ARGB, top-down
};

namespace {

// A static inside a function is built on first use, so a list may be created even while other
// static objects are still being set up.
std::mutex &ListsMutex() {
  static std::mutex m;
  return m;
}
// Touch the set only while holding ListsMutex.
std::set<ImageListData *> &Lists() {
  static std::set<ImageListData *> s;
  return s;
}

// The pointer is only compared, not followed, until the set confirms it. The lock ends on return,
// so a caller must not let another thread destroy the list while it uses the result.
ImageListData *From(HIMAGELIST h) {
  auto *p = reinterpret_cast<ImageListData *>(h);
  std::lock_guard<std::mutex> lock(ListsMutex());
  return Lists().count(p) ? p : nullptr;
}

// The bitmap's pixels as 32-bit top-down rows; false when it cannot be read.
bool ReadBitmap(HBITMAP bm, std::vector<uint32_t> &px, int &w, int &h) {
  BITMAP info{};
  if (!bm || !GetObjectW(bm, sizeof info, &info)) return false;
  w = info.bmWidth;
  h = info.bmHeight;
  if (w <= 0 || h <= 0) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height asks for top-down rows, which puts pixel (x, y) at y * w + x.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding, so w * h elements are exactly what GetDIBits fills.
  px.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  int lines = GetDIBits(dc, bm, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  return lines > 0;
}

// Expects a in 0..255. Division rounds down: a channel of 200 with alpha 128 becomes 25600 / 255 =
// 100. Alpha 0 also clears the colour.
uint32_t Premultiply(uint32_t p, uint32_t a) {
  uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255,
           b = (p & 0xFF) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Splits a strip of images into the list; transparent(x, y) tells masked-out pixels.
template <class F>
int AddStrip(ImageListData *l, const std::vector<uint32_t> &px, int w, int h, F transparent) {
  if (w < l->cx || h < l->cy) return -1;
  int first = static_cast<int>(l->images.size());
  // The 0xFE mask drops ILC_MASK and the higher flags, leaving the colour depth. One pixel with
  // alpha is enough to use alpha for the whole strip; a strip whose alpha bytes are all zero
  // counts as opaque, or it would vanish.
  bool hasAlpha = (l->flags & 0xFE) == ILC_COLOR32 &&
                  std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p >> 24) != 0; });
  // Only whole images are taken: a strip 40 wide with cx 16 gives images at 0 and 16, and the last
  // 8 columns are ignored, as are rows below cy.
  for (int n = 0; n + l->cx <= w; n += l->cx) {
    std::vector<uint32_t> img(static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy));
    for (int y = 0; y < l->cy; ++y)
      for (int x = 0; x < l->cx; ++x) {
        uint32_t p =
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(n + x)];
        uint32_t a = hasAlpha ? (p >> 24) : 255;
        // The mask wins over the bitmap's own alpha.
        if (transparent(n + x, y)) a = 0;
        img[static_cast<size_t>(y) * static_cast<size_t>(l->cx) + static_cast<size_t>(x)] =
            Premultiply(p, a);
      }
    l->images.push_back(std::move(img));
  }
  // The index of the first image added; the others of the strip follow it.
  return first;
}

}  // namespace

// The vector grows by itself, so grow is ignored, and initial only reserves room: a new list has
// no images.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  (void)grow;
  if (cx <= 0 || cy <= 0) return nullptr;
  auto *l = new ImageListData;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  if (initial > 0) l->images.reserve(static_cast<size_t>(initial));
  std::lock_guard<std::mutex> lock(ListsMutex());
  Lists().insert(l);
  return reinterpret_cast<HIMAGELIST>(l);
}

BOOL ImageList_Destroy(HIMAGELIST h) {
  ImageListData *l = From(h);
  if (!l) return FALSE;
  {
    // The list leaves the registry before it is deleted, so a later From cannot return freed
    // memory. The scope starts after From has returned because the mutex is not recursive.
    std::lock_guard<std::mutex> lock(ListsMutex());
    Lists().erase(l);
  }
  delete l;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
  ImageListData *l = From(h);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int *cx, int *cy) {
  ImageListData *l = From(h);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  ImageListData *l = From(h);
  std::vector<uint32_t> px, mk;
  int w, hgt, mw = 0, mh = 0;
  if (!l || !ReadBitmap(image, px, w, hgt)) return -1;
  // The mask counts only for lists created with ILC_MASK; if it cannot be read, the image is added
  // without one.
  bool useMask = (l->flags & ILC_MASK) && mask && ReadBitmap(mask, mk, mw, mh);
  return AddStrip(l, px, w, hgt, [&](int x, int y) {
    // Pixels the mask does not cover stay opaque. Within it, any non-black mask pixel means
    // transparent.
    if (!useMask || x >= mw || y >= mh) return false;
    return (mk[static_cast<size_t>(y) * static_cast<size_t>(mw) + static_cast<size_t>(x)] &
            0xFFFFFF) != 0;
  });
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF maskColor) {
  ImageListData *l = From(h);
  std::vector<uint32_t> px;
  int w, hgt;
  if (!l || !ReadBitmap(image, px, w, hgt)) return -1;
  // COLORREF is 0x00BBGGRR; the pixels are 0xAARRGGBB.
  uint32_t key = (GetRValue(maskColor) << 16) | (GetGValue(maskColor) << 8) | GetBValue(maskColor);
  // CLR_NONE as the colour adds the image unmasked.
  bool masked = (l->flags & ILC_MASK) != 0 && maskColor != CLR_NONE;
  // For example RGB(255, 128, 0) is the COLORREF 0x000080FF and gives the key 0xFF8000, compared
  // with the alpha byte cut off.
  return AddStrip(l, px, w, hgt, [&](int x, int y) {
    return masked && (px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] &
                      0xFFFFFF) == key;
  });
}

int ImageList_ReplaceIcon(HIMAGELIST h, int i, HICON icon) {
  ImageListData *l = From(h);
  ICONINFO ii{};
  // GetIconInfo hands over copies of both bitmaps, which must be deleted on each path from here
  // on.
  if (!l || !icon || !GetIconInfo(icon, &ii)) return -1;
  // An index of -1 appends; 0 to count - 1 replaces an existing image.
  if (i < -1 || i >= static_cast<int>(l->images.size())) {
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    return -1;
  }
  std::vector<uint32_t> px, mk;
  int w = 0, hgt = 0, mw = 0, mh = 0;
  bool ok = ii.hbmColor && ReadBitmap(ii.hbmColor, px, w, hgt);
  bool haveMask = ii.hbmMask && ReadBitmap(ii.hbmMask, mk, mw, mh);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (!ok) return -1;
  bool alpha = std::any_of(px.begin(), px.end(), [](uint32_t p) { return (p >> 24) != 0; });
  // The icon is scaled to the list's size by nearest pixel.
  std::vector<uint32_t> img(static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy));
  for (int y = 0; y < l->cy; ++y)
    for (int x = 0; x < l->cx; ++x) {
      // Scaling a 32-pixel icon to 16 reads column 10 for x = 5. The result stays below w, since x
      // is below cx.
      int sx = x * w / l->cx, sy = y * hgt / l->cy;
      uint32_t p = px[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)];
      uint32_t a = alpha ? (p >> 24) : 255;
      // The icon's mask matters only when its colour bitmap has no alpha.
      if (!alpha && haveMask && sx < mw && sy < mh &&
          (mk[static_cast<size_t>(sy) * static_cast<size_t>(mw) + static_cast<size_t>(sx)] &
           0xFFFFFF))
        a = 0;
      img[static_cast<size_t>(y) * static_cast<size_t>(l->cx) + static_cast<size_t>(x)] =
          alpha ? p : Premultiply(p, a);
    }
  if (i == -1) {
    l->images.push_back(std::move(img));
    return static_cast<int>(l->images.size()) - 1;
  }
  l->images[static_cast<size_t>(i)] = std::move(img);
  return i;
}

BOOL ImageList_Remove(HIMAGELIST h, int i) {
  ImageListData *l = From(h);
  if (!l) return FALSE;
  if (i == -1) {
    l->images.clear();
    return TRUE;
  }
  if (i < 0 || i >= static_cast<int>(l->images.size())) return FALSE;
  // Later images move down by one, so indexes a caller has kept for them change.
  l->images.erase(l->images.begin() + i);
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF bk) {
  ImageListData *l = From(h);
  if (!l) return CLR_NONE;
  COLORREF old = l->bk;
  l->bk = bk;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST h) {
  ImageListData *l = From(h);
  return l ? l->bk : CLR_NONE;
}

BOOL ImageList_DrawEx(HIMAGELIST h, int i, HDC dc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style) {
  ImageListData *l = From(h);
  if (!l || !dc || i < 0 || i >= static_cast<int>(l->images.size())) return FALSE;
  // Zero or negative sizes mean the full size, and larger ones are cut to it; the image is never
  // stretched.
  int w = dx > 0 ? std::min(dx, l->cx) : l->cx, hh = dy > 0 ? std::min(dy, l->cy) : l->cy;
  // A copy, so tinting and filling below leave the stored image as it is.
  std::vector<uint32_t> px = l->images[static_cast<size_t>(i)];
  if (bk == CLR_DEFAULT) bk = l->bk;
  // A list without ILC_MASK is never filled with a background colour.
  bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE || !(l->flags & ILC_MASK);
  if (style & ILD_MASK) {
    // Draws the mask itself: black where the image shows, white where it is transparent, opaque
    // throughout.
    for (auto &p : px) p = (p >> 24) ? 0xFF000000u : 0xFFFFFFFFu;
  } else if (style & (ILD_BLEND25 | ILD_BLEND50)) {
    COLORREF c =
        (fg == CLR_DEFAULT || fg == CLR_NONE) ? qv::controls::Sys(qv::controls::kHighlight) : fg;
    uint32_t cr = GetRValue(c), cg = GetGValue(c), cb = GetBValue(c);
    // Weights out of 256: 128 is half, 64 a quarter.
    uint32_t part = (style & ILD_BLEND50) ? 128 : 64;
    for (auto &p : px) {
      uint32_t a = p >> 24;
      if (!a) continue;
      // The tint is scaled by the pixel's alpha to match premultiplied colour. At alpha 255, 100
      // mixed half with 200 gives (12800 + 25600) >> 8 = 150.
      auto mix = [&](uint32_t v, uint32_t t) {
        return (v * (256 - part) + t * a / 255 * part) >> 8;
      };
      p = (a << 24) | (mix((p >> 16) & 0xFF, cr) << 16) | (mix((p >> 8) & 0xFF, cg) << 8) |
          mix(p & 0xFF, cb);
    }
  }
  if (!transparent && !(style & ILD_MASK)) {
    // Masked pixels take the background colour.
    uint32_t b = 0xFF000000u | (GetRValue(bk) << 16) | (GetGValue(bk) << 8) | GetBValue(bk);
    for (auto &p : px) {
      uint32_t a = p >> 24;
      if (a == 255) continue;
      // The source channel counts as already multiplied by its alpha: 50 at alpha 128 over 200
      // gives 50 + 99 = 149.
      auto over = [&](uint32_t s, uint32_t d) { return s + d * (255 - a) / 255; };
      p = 0xFF000000u | (over((p >> 16) & 0xFF, (b >> 16) & 0xFF) << 16) |
          (over((p >> 8) & 0xFF, (b >> 8) & 0xFF) << 8) | over(p & 0xFF, b & 0xFF);
    }
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = l->cx;
  bi.bmiHeader.biHeight = -l->cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) return FALSE;
  std::copy(px.begin(), px.end(), static_cast<uint32_t *>(bits));
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, dib);
  // The constant alpha of 255 leaves the blend to each pixel's own alpha.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  BOOL ok = AlphaBlend(dc, x, y, w, hh, mem, 0, 0, w, hh, bf);
  // The bitmap must be out of the DC before DeleteObject can free it.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  return ok;
}

// Zero sizes select the full image, and CLR_DEFAULT selects the list's own background and the
// highlight colour for blending.
BOOL ImageList_Draw(HIMAGELIST h, int i, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(h, i, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}
