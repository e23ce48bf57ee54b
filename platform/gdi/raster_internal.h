// Pixel-exact raster operations on 32-bit targets. Internal; no Qt here.
#pragma once

#include <algorithm>
#include <cstring>

#include "platform/gdi/internal.h"

namespace qv::gdi {

// ROP2 (R2_*) of pen P and destination D, on the colour bits; alpha becomes opaque.
inline uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
  unsigned code = static_cast<unsigned>(rop2 - 1) & 0xF;
  uint32_t r = 0;
  if (code & 1) r |= ~p & ~d;
  if (code & 2) r |= ~p & d;
  if (code & 4) r |= p & ~d;
  if (code & 8) r |= p & d;
  return 0xFF000000u | (r & 0x00FFFFFFu);
}

// A ternary ROP (the index byte of a raster-operation code) of pattern, source and
// destination.
inline uint32_t Rop3(unsigned code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= m;
  }
  return r;
}

// What fills a shape: a brush resolved against a DC (colours, pattern, origin).
struct Paint {
  enum Kind { None, Solid, Pattern, Hatch } kind = None;
  uint32_t color = 0;  // solid colour or hatch foreground
  const qv::gdi::Pattern *pat = nullptr;
  int hatch = 0;
  uint32_t fg = 0, bg = 0;  // mono pattern colours; bg is also the hatch background
  bool opaque = true;       // hatch gaps drawn
  POINT org{0, 0};          // pattern origin in target pixels
  // False where the paint leaves the pixel alone (hatch gaps with a transparent background).
  bool At(int x, int y, uint32_t &out) const;
};
Paint PaintOf(DC *dc, const Target &t, HBRUSH brush);
Paint SolidPaint(uint32_t color);
// Resolves brush handles that are system colour indices plus one.
HBRUSH ResolveBrush(HBRUSH b);

// Calls fn(x, y, pixel) for every pixel of r (in target pixels) that lies on the target.
template <class Fn>
void ForEachPixel(const Target &t, const RegionData &r, Fn &&fn) {
  for (const Band &b : r.Bands()) {
    for (int y = std::max(b.top, 0), y1 = std::min(b.bottom, t.h); y < y1; ++y) {
      uint32_t *row = t.Row(y);
      for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
        for (int x = std::max(b.xs[i], 0), x1 = std::min(b.xs[i + 1], t.w); x < x1; ++x)
          fn(x, y, row[x]);
    }
  }
}

// Stores v in n pixels, eight at a time (a plain fill_n is left unvectorised at -O2).
inline void FillPixels(uint32_t *p, size_t n, uint32_t v) {
  typedef uint32_t Eight __attribute__((vector_size(32)));
  const Eight e = {v, v, v, v, v, v, v, v};
  size_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(p + i, &e, sizeof e);
  for (; i < n; ++i) p[i] = v;
}

// Copies n pixels made opaque, eight at a time.
inline void CopyOpaque(uint32_t *d, const uint32_t *s, size_t n) {
  typedef uint32_t Eight __attribute__((vector_size(32)));
  const Eight opaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                        0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Eight e;
    std::memcpy(&e, s + i, sizeof e);
    e |= opaque;
    std::memcpy(d + i, &e, sizeof e);
  }
  for (; i < n; ++i) d[i] = 0xFF000000u | s[i];
}

// Premultiplied source over destination, n pixels: d = s + d * (255 - alpha of s) / 255,
// rounded, per byte.
inline void BlendOver(uint32_t *d, const uint32_t *s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t sp = s[i], a = 255 - (sp >> 24), dp = d[i];
    uint32_t rb = (dp & 0x00FF00FFu) * a;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((dp >> 8) & 0x00FF00FFu) * a;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    const uint32_t m = rb | ag;
    // Bytes add without carrying into each other.
    d[i] = ((sp & 0x7F7F7F7Fu) + (m & 0x7F7F7F7Fu)) ^ ((sp ^ m) & 0x80808080u);
  }
}

// Mix modes that ignore the destination give the same pixel for every pixel.
inline bool DestinationFree(int rop2) {
  unsigned code = static_cast<unsigned>(rop2 - 1) & 0xF;
  return ((code & 1) != 0) == ((code & 2) != 0) && ((code & 4) != 0) == ((code & 8) != 0);
}

// n pixels from p stepping `major` each time and `minor` where the error term passes zero.
inline void StoreSteps(uint32_t *p, int n, ptrdiff_t major, ptrdiff_t minor, int64_t e, int64_t up,
                       int64_t down, uint32_t v) {
  for (int i = 0; i < n; ++i) {
    *p = v;
    p += major;
    e += up;
    if (e > 0) {
      p += minor;
      e -= down;
    }
  }
}

// One colour stored along a line from a (drawn) to b (not drawn), both inside the target.
inline void StoreLine(const Target &t, POINT a, POINT b, uint32_t v) {
  const int dx = b.x - a.x, dy = b.y - a.y;
  const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  uint32_t *p = t.Row(a.y) + a.x;
  const ptrdiff_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -t.stride : t.stride;
  if (adx >= ady) {
    if (ady == 0)
      FillPixels(dx < 0 ? p - adx + 1 : p, static_cast<size_t>(adx), v);
    else
      StoreSteps(p, adx, sx, sy, -int64_t{adx} + (dx < 0 ? 1 : 0), 2 * int64_t{ady},
                 2 * int64_t{adx}, v);
    return;
  }
  if (adx == 0) {
    for (int i = 0; i < ady; ++i, p += sy) *p = v;
  } else if (adx == 1) {
    // Two columns: the step across comes after the first half (ties as StoreSteps).
    const int first = std::min(ady, (ady - (dy < 0 ? 1 : 0)) / 2 + 1);
    for (int i = 0; i < first; ++i, p += sy) *p = v;
    p += sx;
    for (int i = first; i < ady; ++i, p += sy) *p = v;
  } else {
    StoreSteps(p, ady, sy, sx, -int64_t{ady} + (dy < 0 ? 1 : 0), 2 * int64_t{adx}, 2 * int64_t{ady},
               v);
  }
}

// Calls fn(pixels, count) for every span of r (in target pixels) as far as it lies on the target.
template <class Fn>
void ForEachSpan(const Target &t, const RegionData &r, Fn &&fn) {
  for (const Band &b : r.Bands()) {
    for (int y = std::max(b.top, 0), y1 = std::min(b.bottom, t.h); y < y1; ++y) {
      uint32_t *row = t.Row(y);
      for (size_t i = 0; i + 1 < b.xs.size(); i += 2) {
        int x0 = std::max(b.xs[i], 0), x1 = std::min(b.xs[i + 1], t.w);
        if (x0 < x1) fn(row + x0, x1 - x0);
      }
    }
  }
}

// Fills region (in target pixels, already clipped) with paint through ROP2.
void FillRegion(const Target &t, const RegionData &r, const Paint &paint, int rop2);
// Fills with a ternary ROP that needs no source (pattern and destination only).
void PatRegion(const Target &t, const RegionData &r, const Paint &paint, DWORD rop);

// Cosmetic lines: from a to b in target pixels, the last pixel excluded. styleState runs along
// styled pens; `style` is the dash style (PS_*) or PS_USERSTYLE with `user`.
struct LineStyle {
  DWORD dash = PS_SOLID;
  const std::vector<DWORD> *user = nullptr;
  uint32_t color = 0;
  uint32_t bk = 0;
  bool opaqueBk = false;
  int rop2 = R2_COPYPEN;
};
// A clip prepared for lines: its bounding box and its rectangles (target pixels).
struct LineClip {
  RECT box{0, 0, 0, 0};
  const RECT *rects = nullptr;
  size_t count = 0;
};
// FillRegion for a rectangle (target pixels) within the clip's rectangles.
void FillClippedRect(const Target &t, const LineClip &clip, const RECT &r, const Paint &paint,
                     int rop2);
void CosmeticLine(const Target &t, const LineClip &clip, POINT a, POINT b, const LineStyle &s,
                  int &styleState, bool lastPixel = false);
void CosmeticLine(const Target &t, const RegionData &clip, POINT a, POINT b, const LineStyle &s,
                  int &styleState, bool lastPixel = false);
// Cosmetic lines joining n points (device units moved by `shift`, then to target pixels), and
// back to the first when closed; the same pixels as CosmeticLine on each pair.
void CosmeticPolyline(const Target &t, const LineClip &clip, const POINT *pts, size_t n,
                      bool closed, POINT shift, const LineStyle &s, int &styleState);
// Pixels of a cosmetic line (same rule as CosmeticLine) appended to `out`.
void LinePixels(POINT a, POINT b, std::vector<POINT> &out, bool lastPixel = false,
                const RECT *box = nullptr);

// Blends n pixels of a row with their coverage in a colour (opaque where covered; a pixel of no
// coverage is left as it is).
void BlendCoverageRow(uint32_t *row, const uint8_t *coverage, size_t n, uint32_t color);
// Blends an 8-bit coverage mask (w x h at x, y in target pixels) in a colour, within the clip's
// rectangles and `bound`.
void BlendMask(const Target &t, const LineClip &clip, const RECT &bound, int x, int y, int w,
               int h, const uint8_t *mask, int maskStride, uint32_t color);

}  // namespace qv::gdi
