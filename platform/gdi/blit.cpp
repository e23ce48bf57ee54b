// Block transfers with ternary ROPs, stretching, masks, transparency, alpha, gradients,
// DIBs to devices, and icons.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/base/rect.h"
#include "platform/base/rowbands.h"
#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dibrows_internal.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/draw_internal.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/objects.h"

namespace qv::gdi {

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  bool mono = false;
  COLORREF bk = 0xFFFFFF;  // the source DC's background (colour to mono conversion)
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// The source DC's pixels of a logical rectangle (mapped to device units).
bool FetchDC(DC *src, const RECT &logical, Image &img, RECT &devOut) {
  Target t = GetTarget(src);
  if (!t) return false;
  RECT d = ToDeviceRect(src, logical);
  devOut = d;
  img.w = d.right - d.left;
  img.h = d.bottom - d.top;
  // A source larger than its device (plus a margin) is a damaged request.
  if (static_cast<int64_t>(img.w) * img.h > std::max<int64_t>(int64_t(t.w) * t.h * 4, 1 << 22))
    return false;
  img.mono = t.mono;
  img.bk = src->st.bk;
  if (img.w <= 0 || img.h <= 0) return false;
  img.px.assign(static_cast<size_t>(img.w) * img.h, 0xFF000000u);
  for (int y = 0; y < img.h; ++y) {
    int ty = d.top + y + t.origin.y;
    if (ty < 0 || ty >= t.h) continue;
    // Columns x with 0 <= d.left + x + origin < t.w.
    const int64_t shift = int64_t{d.left} + t.origin.x;
    const int64_t x0 = std::max<int64_t>(0, -shift), x1 = std::min<int64_t>(img.w, t.w - shift);
    if (x0 < x1)
      std::memcpy(&img.px[static_cast<size_t>(y) * img.w + x0], t.Row(ty) + shift + x0,
                  static_cast<size_t>(x1 - x0) * 4);
  }
  return true;
}

bool UsesSource(DWORD rop) {
  unsigned c = (rop >> 16) & 0xFF;
  return ((c >> 2) ^ c) & 0x33;
}

uint32_t Convert(const Image &src, uint32_t s, const Target &dt, DC *ddc) {
  if (src.mono && !dt.mono) return (s & 0xFFFFFF) ? ToPixel(ddc->st.bk) : ToPixel(ddc->st.text);
  if (!src.mono && dt.mono)
    return (s & 0xFFFFFF) == (ToPixel(src.bk) & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
  return s;
}

// Where destination pixel x (of w) falls in a source span starting at s0 of length sw
// (negative: mirrored).
int SrcIndex(int x, int w, int s0, int sw) {
  double f = (x + 0.5) * std::abs(static_cast<double>(sw)) / w;
  int k = static_cast<int>(std::floor(f));
  return sw >= 0 ? s0 + k : s0 - k;
}

// A destination given by a corner and signed extents: a negative extent runs back from the
// corner, which stays inside.
RECT SpanRect(int x, int y, int w, int h) {
  auto span = [](int64_t at, int64_t ext, LONG &lo, LONG &hi) {
    if (ext >= 0) {
      lo = ClampCoord(at);
      hi = ClampCoord(at + ext);
    } else {
      lo = ClampCoord(at + ext + 1);
      hi = ClampCoord(at + 1);
    }
  };
  RECT r;
  span(x, w, r.left, r.right);
  span(y, h, r.top, r.bottom);
  return r;
}

bool KeepsAlpha(DC *dc) { return dc->kind == DCKind::Memory; }

// Calls fn(pixel, ix, iy) for every visible pixel of the device rectangle d, with the column and
// row of an sw x sh source stretched over d that fall on it.
template <class Fn>
void ForEachStretched(const Ctx &c, const RECT &d, int sw, int sh, Fn &&fn) {
  int dw = d.right - d.left, dh = d.bottom - d.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  ForEachPixel(c.t, c.Clip(RegionData::FromRect(d)), [&](int x, int y, uint32_t &px) {
    fn(px, SrcIndex(x - c.t.origin.x - d.left, dw, 0, sw),
       SrcIndex(y - c.t.origin.y - d.top, dh, 0, sh));
  });
}

struct BltArgs {
  RECT dst;  // device units
  const Image *src = nullptr;
  int sx = 0, sy = 0, sw = 0, sh = 0;  // in src image pixels
  DWORD rop = SRCCOPY;
  const Image *mask = nullptr;  // for MaskBlt
  int mx = 0, my = 0;
};

// out[x] for x in [0, n) by the two-valued rule: the source pixel in[x] picks (c0, s0) or, where
// its colour is key, (c0 ^ cd, s0 ^ sd) as the results for clear and set destination bits.
// Four pixels at a time.
void TwoValuedRow(uint32_t *out, const uint32_t *in, int64_t n, uint32_t key, uint32_t c0,
                  uint32_t cd, uint32_t s0, uint32_t sd) {
  typedef uint32_t V4 __attribute__((vector_size(16)));
  int64_t x = 0;
  for (; x + 4 <= n; x += 4) {
    V4 a, p;
    std::memcpy(&a, in + x, sizeof a);
    std::memcpy(&p, out + x, sizeof p);
    const V4 k = reinterpret_cast<V4>((a & 0xFFFFFFu) == key);
    const V4 ifClear = c0 ^ (cd & k), ifSet = s0 ^ (sd & k);
    const V4 r = 0xFF000000u | (((ifClear & ~p) | (ifSet & p)) & 0xFFFFFFu);
    std::memcpy(out + x, &r, sizeof r);
  }
  for (; x < n; ++x) {
    const uint32_t k = -static_cast<uint32_t>((in[x] & 0xFFFFFFu) == key);
    const uint32_t ifClear = c0 ^ (cd & k), ifSet = s0 ^ (sd & k), px = out[x];
    out[x] = 0xFF000000u | (((ifClear & ~px) | (ifSet & px)) & 0xFFFFFFu);
  }
}

// An unstretched source through a ternary operation with a solid brush: with pattern and
// source fixed each bit of the result is 0, 1, d or not d.
class SolidRule {
 public:
  SolidRule(const Image &src, unsigned fore, uint32_t pattern, const Ctx &c)
      : src_(src), fore_(fore), pattern_(pattern), c_(c) {
    // Between colour and monochrome a source pixel converts to one of two values, chosen by
    // one test of its colour.
    twoValued_ = src.mono != c.t.mono;
    if (twoValued_) {
      uint32_t one, other;
      if (src.mono) {
        one = 0xFF000000u;  // black source pixels
        other = 0xFFFFFFFFu;
      } else {
        one = ToPixel(src.bk);
        other = one ^ 1u;
        keyValue_ = one & 0xFFFFFFu;
      }
      Set(Convert(src, other, c.t, c.dc), clear_[0], set_[0]);
      Set(Convert(src, one, c.t, c.dc), clear_[1], set_[1]);
    }
    Take(0xFF000000u);
  }
  // Target pixels row[x] for x in [x0, x1) from source pixels from[x + shift].
  void Row(uint32_t *row, int64_t x0, int64_t x1, const uint32_t *from, int64_t shift) {
    from += x0 + shift;
    row += x0;
    const int64_t n = x1 - x0;
    if (twoValued_) {
      TwoValuedRow(row, from, n, keyValue_, clear_[0], clear_[0] ^ clear_[1], set_[0],
                   set_[0] ^ set_[1]);
      return;
    }
    for (int64_t x = 0; x < n; ++x) {
      if (from[x] != lastRaw_) Take(from[x]);
      Put(row[x], ifClear_, ifSet_);
    }
  }
  // The same with every source pixel raw.
  void Constant(uint32_t *row, int64_t x0, int64_t x1, uint32_t raw) {
    if (x0 >= x1) return;
    if (raw != lastRaw_) Take(raw);
    for (int64_t x = x0; x < x1; ++x) Put(row[x], ifClear_, ifSet_);
  }

 private:
  static void Put(uint32_t &px, uint32_t ifClear, uint32_t ifSet) {
    px = 0xFF000000u | (((ifClear & ~px) | (ifSet & px)) & 0xFFFFFFu);
  }
  void Set(uint32_t s, uint32_t &ifClear, uint32_t &ifSet) const {
    ifClear = Rop3(fore_, pattern_, s, 0);
    ifSet = Rop3(fore_, pattern_, s, ~0u);
  }
  void Take(uint32_t raw) {
    lastRaw_ = raw;
    Set(Convert(src_, raw, c_.t, c_.dc), ifClear_, ifSet_);
  }
  const Image &src_;
  unsigned fore_;
  uint32_t pattern_;
  const Ctx &c_;
  bool twoValued_ = false;
  uint32_t keyValue_ = 0;  // (raw & 0xFFFFFF) == keyValue_ picks the second pair
  uint32_t clear_[2] = {}, set_[2] = {};
  uint32_t lastRaw_ = 0, ifClear_ = 0, ifSet_ = 0;
};

// The rule over the clipped area of device rectangle d, source pixel (sx, sy) of an sw x sh
// source at d's corner, whose columns [lo, hi) can be read. rowOf(y) gives source row y's pixels
// from column lo, or null; pixels of the source outside what it gives read as opaque black.
template <class RowOf>
void SolidBlt(Ctx &c, const RegionData &area, const RECT &d, int sx, int sy, int sw, int sh,
              int64_t lo, int64_t hi, SolidRule &rule, RowOf &&rowOf) {
  const int ox = c.t.origin.x, oy = c.t.origin.y;
  const int64_t shift = int64_t{sx} - ox - d.left;  // source column of target column 0
  struct Span {
    int64_t x0, in0, in1, x1;  // black [x0, in0), read [in0, in1), black [in1, x1)
  };
  std::vector<Span> spans;
  for (const Band &b : area.Bands()) {
    // The band's target columns whose source column lies in the source, the same every row.
    spans.clear();
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2) {
      const int64_t x0 = std::max<int64_t>(b.xs[i], -shift);
      const int64_t x1 = std::min<int64_t>(b.xs[i + 1], sw - shift);
      if (x0 >= x1) continue;
      const int64_t in0 = std::clamp<int64_t>(lo - shift, x0, x1);
      spans.push_back({x0, in0, std::clamp<int64_t>(hi - shift, in0, x1), x1});
    }
    if (spans.empty()) continue;
    for (int y = b.top; y < b.bottom; ++y) {
      const int64_t srow = int64_t{sy} + (y - oy - d.top);
      if (srow < 0 || srow >= sh) continue;
      uint32_t *row = c.t.Row(y);
      const uint32_t *from = lo < hi ? rowOf(srow) : nullptr;
      for (const Span &p : spans) {
        if (!from) {
          rule.Constant(row, p.x0, p.x1, 0xFF000000u);
          continue;
        }
        rule.Constant(row, p.x0, p.in0, 0xFF000000u);
        if (p.in0 < p.in1) rule.Row(row, p.in0, p.in1, from, shift - lo);
        rule.Constant(row, p.in1, p.x1, 0xFF000000u);
      }
    }
  }
}

void Blt(Ctx &c, const BltArgs &a) {
  if (!c.t) return;
  RECT d = a.dst;
  int w = d.right - d.left, h = d.bottom - d.top;
  if (w <= 0 || h <= 0) return;
  RegionData area = c.Clip(RegionData::FromRect(d));
  Paint pat = PaintOf(c.dc, c.t, c.dc->st.brush);
  unsigned fore = (a.rop >> 16) & 0xFF, back = (a.rop >> 24) & 0xFF;
  if (!a.mask) back = fore;
  bool halftone =
      c.dc->st.stretchMode == HALFTONE && a.src && (std::abs(a.sw) > w || std::abs(a.sh) > h);
  bool keepAlpha = KeepsAlpha(c.dc) && fore == 0xCC && !a.mask;
  int ox = c.t.origin.x, oy = c.t.origin.y;
  if (a.src && !a.mask && fore == 0xCC && a.sw == w && a.sh == h && a.src->mono == c.t.mono) {
    // A plain copy: each row a run of source pixels.
    const Image &src = *a.src;
    const int64_t shift = int64_t{a.sx} - ox - d.left;  // source column of target column 0
    for (const Band &b : area.Bands())
      for (int y = b.top; y < b.bottom; ++y) {
        const int64_t sy = int64_t{a.sy} + (y - oy - d.top);
        if (sy < 0 || sy >= src.h) continue;
        uint32_t *row = c.t.Row(y);
        const uint32_t *from = src.px.data() + static_cast<size_t>(sy) * src.w;
        for (size_t i = 0; i + 1 < b.xs.size(); i += 2) {
          const int64_t x0 = std::max<int64_t>(b.xs[i], -shift);
          const int64_t x1 = std::min<int64_t>(b.xs[i + 1], src.w - shift);
          if (x0 >= x1) continue;
          uint32_t *to = row + x0;
          const uint32_t *s = from + (x0 + shift);
          const size_t n = static_cast<size_t>(x1 - x0);
          if (keepAlpha)
            std::memcpy(to, s, n * 4);
          else
            for (size_t k = 0; k < n; ++k) to[k] = 0xFF000000u | s[k];
        }
      }
    return;
  }
  if (a.src && !a.mask && !keepAlpha && a.sw == w && a.sh == h && pat.kind == Paint::Solid) {
    const Image &src = *a.src;
    SolidRule rule(src, fore, pat.color, c);
    SolidBlt(c, area, d, a.sx, a.sy, src.w, src.h, 0, src.w, rule,
             [&](int64_t sy) { return src.px.data() + static_cast<size_t>(sy) * src.w; });
    return;
  }
  for (const Band &b : area.Bands()) {
    for (int y = b.top; y < b.bottom; ++y) {
      uint32_t *row = c.t.Row(y);
      int ry = y - oy - d.top;
      for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
        for (int x = b.xs[i]; x < b.xs[i + 1]; ++x) {
          int rx = x - ox - d.left;
          uint32_t s = 0;
          if (a.src) {
            int sxp = SrcIndex(rx, w, a.sw >= 0 ? a.sx : a.sx - 1, a.sw);
            int syp = SrcIndex(ry, h, a.sh >= 0 ? a.sy : a.sy - 1, a.sh);
            if (halftone) {
              int x0 = ClampCoord(a.sx + int64_t{rx} * a.sw / w);
              int x1 = std::max(x0 + 1, ClampCoord(a.sx + int64_t{rx + 1} * a.sw / w));
              int y0 = ClampCoord(a.sy + int64_t{ry} * a.sh / h);
              int y1 = std::max(y0 + 1, ClampCoord(a.sy + int64_t{ry + 1} * a.sh / h));
              uint32_t sa = 0, sr = 0, sg = 0, sb = 0, n = 0;
              for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx) {
                  if (xx < 0 || yy < 0 || xx >= a.src->w || yy >= a.src->h) continue;
                  uint32_t p = Convert(*a.src, a.src->At(xx, yy), c.t, c.dc);
                  sa += p >> 24;
                  sr += (p >> 16) & 0xFF;
                  sg += (p >> 8) & 0xFF;
                  sb += p & 0xFF;
                  ++n;
                }
              if (!n) continue;
              s = ((sa / n) << 24) | ((sr / n) << 16) | ((sg / n) << 8) | (sb / n);
            } else {
              if (sxp < 0 || syp < 0 || sxp >= a.src->w || syp >= a.src->h) continue;
              s = Convert(*a.src, a.src->At(sxp, syp), c.t, c.dc);
            }
          }
          unsigned code = fore;
          if (a.mask) {
            int mxp = a.mx + rx, myp = a.my + ry;
            bool bit = mxp >= 0 && myp >= 0 && mxp < a.mask->w && myp < a.mask->h &&
                       (a.mask->At(mxp, myp) & 0xFFFFFF);
            code = bit ? fore : back;
          }
          uint32_t p = 0;
          if (!pat.At(x, y, p) && pat.kind == Paint::Hatch) p = row[x];
          if (keepAlpha) {
            row[x] = s;
            continue;
          }
          uint32_t r = Rop3(code, p, s, row[x]);
          row[x] = 0xFF000000u | (r & 0xFFFFFFu);
        }
    }
  }
}

// Whether two targets' pixel memory overlaps.
bool SharesPixels(const Target &a, const Target &b) {
  auto span = [](const Target &t, uintptr_t &lo, uintptr_t &hi) {
    const uint32_t *first = t.Row(0), *last = t.Row(t.h - 1);
    lo = reinterpret_cast<uintptr_t>(std::min(first, last));
    hi = reinterpret_cast<uintptr_t>(std::max(first, last) + t.w);
  };
  uintptr_t alo, ahi, blo, bhi;
  span(a, alo, ahi);
  span(b, blo, bhi);
  return alo < bhi && blo < ahi;
}

// An unstretched source with a solid brush straight from the source DC's pixels, where the
// general path would take it the same way: the source rectangle (device units of the source)
// the size of the destination, pixels that are not the destination's. Answers false, having
// done nothing, where the general path is needed.
bool DirectSolid(Ctx &c, DC *src, const Target &st, const RECT &srcDev, const RECT &d,
                 DWORD rop) {
  if (!c.t || !st || st.w <= 0 || st.h <= 0 || c.t.h <= 0) return false;
  const unsigned fore = (rop >> 16) & 0xFF;
  if (KeepsAlpha(c.dc) && fore == 0xCC) return false;
  const int w = d.right - d.left, h = d.bottom - d.top;
  if (w <= 0 || h <= 0 || srcDev.right - srcDev.left != w || srcDev.bottom - srcDev.top != h)
    return false;
  if (SharesPixels(st, c.t)) return false;
  const Paint pat = PaintOf(c.dc, c.t, c.dc->st.brush);
  if (pat.kind != Paint::Solid) return false;
  Image info;  // the source's depth and background; its pixels are read in place
  info.w = w;
  info.h = h;
  info.mono = st.mono;
  info.bk = src->st.bk;
  SolidRule rule(info, fore, pat.color, c);
  const int64_t left = int64_t{srcDev.left} + st.origin.x, top = int64_t{srcDev.top} + st.origin.y;
  // Source columns [lo, hi) lie on the source device.
  const int64_t lo = std::clamp<int64_t>(-left, 0, w), hi = std::clamp<int64_t>(st.w - left, lo, w);
  SolidBlt(c, c.Clip(RegionData::FromRect(d)), d, 0, 0, w, h, lo, hi, rule,
           [&](int64_t sy) -> const uint32_t * {
             const int64_t ty = top + sy;
             if (ty < 0 || ty >= st.h) return nullptr;
             return st.Row(static_cast<int>(ty)) + (left + lo);
           });
  return true;
}

// A plain copy straight from the source DC's pixels: a source rectangle (device units of the
// source) the size of the destination, the same depth, and pixels that are not the
// destination's. Answers false, having done nothing, where the general path is needed; else
// gives the result that path gives, pixels of the rectangle outside the source reading as
// opaque black.
bool DirectCopy(Ctx &c, const Target &st, const RECT &srcDev, const RECT &d, DWORD rop) {
  if (!c.t || !st || st.w <= 0 || st.h <= 0 || c.t.h <= 0 || st.mono != c.t.mono ||
      ((rop >> 16) & 0xFF) != 0xCC)
    return false;
  const int w = d.right - d.left, h = d.bottom - d.top;
  if (w <= 0 || h <= 0 || srcDev.right - srcDev.left != w || srcDev.bottom - srcDev.top != h)
    return false;
  // The general path copies the source first; overlapping memory needs that.
  if (SharesPixels(st, c.t)) return false;
  const bool keepAlpha = KeepsAlpha(c.dc);
  const int ox = c.t.origin.x, oy = c.t.origin.y;
  // Source target column and row of destination target column and row 0.
  const int64_t shiftX = int64_t{srcDev.left} + st.origin.x - (int64_t{d.left} + ox);
  const int64_t shiftY = int64_t{srcDev.top} + st.origin.y - (int64_t{d.top} + oy);
  const RECT area{d.left + ox, d.top + oy, d.right + ox, d.bottom + oy};
  for (size_t i = 0; i < c.lines.count; ++i) {
    const RECT &cr = c.lines.rects[i];
    const int x0 = std::max(cr.left, area.left), x1 = std::min(cr.right, area.right);
    const int y0 = std::max(cr.top, area.top), y1 = std::min(cr.bottom, area.bottom);
    if (x0 >= x1) continue;
    // Target columns [x0, x1) split where the source holds pixels.
    const int64_t in0 = std::clamp<int64_t>(-shiftX, x0, x1);
    const int64_t in1 = std::clamp<int64_t>(st.w - shiftX, in0, x1);
    for (int y = y0; y < y1; ++y) {
      uint32_t *row = c.t.Row(y);
      const int64_t sy = y + shiftY;
      if (sy < 0 || sy >= st.h) {
        std::fill(row + x0, row + x1, 0xFF000000u);
        continue;
      }
      std::fill(row + x0, row + in0, 0xFF000000u);
      std::fill(row + in1, row + x1, 0xFF000000u);
      const uint32_t *from = st.Row(static_cast<int>(sy)) + shiftX + in0;
      const size_t n = static_cast<size_t>(in1 - in0);
      if (keepAlpha)
        std::memcpy(row + in0, from, n * 4);
      else
        CopyOpaque(row + in0, from, n);
    }
  }
  return true;
}

Image FromBitmap(Bitmap *bm) {
  Image img;
  bm->SyncIn();
  img.w = bm->width;
  img.h = bm->height;
  img.mono = bm->bpp == 1;
  img.px.resize(static_cast<size_t>(img.w) * img.h);
  for (int y = 0; y < img.h; ++y)
    std::memcpy(&img.px[static_cast<size_t>(y) * img.w], bm->Row(y), 4 * img.w);
  return img;
}

void RecordImage(DC *dc, const RECT &dst, const Image &img, int sx, int sy, int sw, int sh,
                 DWORD rop) {
  if (!dc->emf) return;
  // The metafile gets the source pixels of the rectangle used, as far as the image holds
  // them: columns and rows of the source outside the image are left out, with the part of
  // the destination they would cover, so the size follows the image, not the record.
  const int64_t w = std::abs(int64_t{sw}), h = std::abs(int64_t{sh});
  if (w <= 0 || h <= 0) return;
  // Columns [k0, k1) of the source rectangle that lie in the image (x counts from the
  // rectangle's first column; mirrored sources run right to left).
  auto inside = [](int64_t s, int64_t n, bool forward, int64_t size, int64_t &k0, int64_t &k1) {
    if (forward) {
      k0 = std::max<int64_t>(0, -s);
      k1 = std::min<int64_t>(n, size - s);
    } else {
      k0 = std::max<int64_t>(0, s - size);
      k1 = std::min<int64_t>(n, s);
    }
    return k0 < k1;
  };
  int64_t x0, x1, y0, y1;
  if (!inside(sx, w, sw >= 0, img.w, x0, x1) || !inside(sy, h, sh >= 0, img.h, y0, y1)) return;
  auto part = [](LONG a, LONG b, int64_t k, int64_t n) {
    return static_cast<LONG>(a + (int64_t{b} - a) * k / n);
  };
  const RECT cut{part(dst.left, dst.right, x0, w), part(dst.top, dst.bottom, y0, h),
                 part(dst.left, dst.right, x1, w), part(dst.top, dst.bottom, y1, h)};
  const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);
  std::vector<uint32_t> px(static_cast<size_t>(cw) * ch);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const int64_t kx = x0 + x, ky = y0 + y;
      const int ix = static_cast<int>(sw >= 0 ? sx + kx : sx - 1 - kx);
      const int iy = static_cast<int>(sh >= 0 ? sy + ky : sy - 1 - ky);
      uint32_t p = img.At(ix, iy);
      if (img.mono) p = (p & 0xFFFFFF) ? ToPixel(dc->st.bk) : ToPixel(dc->st.text);
      px[static_cast<size_t>(y) * cw + x] = p;
    }
  EmfImage(dc, cut, cw, ch, px.data(), rop);
}

}  // namespace

}  // namespace qv::gdi

using namespace qv::gdi;

BOOL StretchBlt(HDC hd, int x, int y, int w, int h, HDC hs, int sx, int sy, int sw, int sh,
                DWORD rop) {
  Ctx c;
  if (!Begin(hd, c)) return FALSE;
  Rec(c.dc, hs ? "StretchBlt" : "PatBlt", {x, y, w, h, sx, sy, sw, sh, rop});
  rop &= ~(NOMIRRORBITMAP | CAPTUREBLT);
  if (!UsesSource(rop)) return PatBlt(hd, x, y, w, h, rop);
  auto src = GetDC_(hs);
  if (!src) return FALSE;
  Image img;
  RECT srcDev;
  RECT lr = ExtentRect(sx, sy, sw, sh);
  if (lr.right < lr.left) std::swap(lr.left, lr.right);
  if (lr.bottom < lr.top) std::swap(lr.top, lr.bottom);
  if (!c.dc->emf && (w < 0) == (sw < 0) && (h < 0) == (sh < 0)) {
    Target st = GetTarget(src);
    const RECT d = ToDeviceRect(src, lr);
    const int64_t area = int64_t{d.right - d.left} * (d.bottom - d.top);
    if (area > 0 && area <= std::max<int64_t>(int64_t(st.w) * st.h * 4, 1 << 22) &&
        (DirectCopy(c, st, d, ToDeviceRect(c.dc, SpanRect(x, y, w, h)), rop) ||
         DirectSolid(c, src, st, d, ToDeviceRect(c.dc, SpanRect(x, y, w, h)), rop)))
      return TRUE;
  }
  if (!FetchDC(src, lr, img, srcDev))
    return src->kind == DCKind::Recording || src->kind == DCKind::Metafile;
  bool mirrorX = (w < 0) != (sw < 0), mirrorY = (h < 0) != (sh < 0);
  RECT ld = SpanRect(x, y, w, h);
  RECT dst = ToDeviceRect(c.dc, ld);
  if (c.dc->emf && !c.dc->emfMute) {
    RecordImage(c.dc, ld, img, mirrorX ? img.w : 0, mirrorY ? img.h : 0, mirrorX ? -img.w : img.w,
                mirrorY ? -img.h : img.h, rop);
  }
  BltArgs a;
  a.dst = dst;
  a.src = &img;
  a.sx = mirrorX ? img.w : 0;
  a.sy = mirrorY ? img.h : 0;
  a.sw = mirrorX ? -img.w : img.w;
  a.sh = mirrorY ? -img.h : img.h;
  a.rop = rop;
  Blt(c, a);
  return TRUE;
}

BOOL BitBlt(HDC hd, int x, int y, int w, int h, HDC hs, int sx, int sy, DWORD rop) {
  auto dst = GetDC_(hd);
  if (!dst) return FALSE;
  if (!UsesSource(rop & 0x00FFFFFF)) return PatBlt(hd, x, y, w, h, rop);
  auto src = GetDC_(hs);
  if (!src) return FALSE;
  // The source extent is the destination extent in the source's own units.
  double scale = ScaleX(dst, 1) / std::max(1e-9, ScaleX(src, 1));
  double scaleY = ScaleY(dst, 1) / std::max(1e-9, ScaleY(src, 1));
  int sw = Round(w * scale), sh = Round(h * scaleY);
  return StretchBlt(hd, x, y, w, h, hs, sx, sy, sw, sh, rop);
}

BOOL MaskBlt(HDC hd, int x, int y, int w, int h, HDC hs, int sx, int sy, HBITMAP mask, int mx,
             int my, DWORD rop4) {
  Ctx c;
  if (!Begin(hd, c)) return FALSE;
  Rec(c.dc, "MaskBlt", {x, y, w, h, sx, sy, mx, my, rop4});
  auto mb = GetBitmap(mask);
  if (!mb) {
    // No mask: the foreground operation alone.
    return BitBlt(hd, x, y, w, h, hs, sx, sy, rop4 & 0x00FFFFFF);
  }
  if (mb->bpp != 1) return FALSE;
  Image mimg = FromBitmap(mb);
  Image img;
  RECT srcDev;
  auto src = GetDC_(hs);
  bool haveSrc = src && FetchDC(src, ExtentRect(sx, sy, w, h), img, srcDev);
  BltArgs a;
  a.dst = ToDeviceRect(c.dc, ExtentRect(x, y, w, h));
  a.src = haveSrc ? &img : nullptr;
  a.sw = haveSrc ? img.w : 0;
  a.sh = haveSrc ? img.h : 0;
  a.rop = rop4;
  a.mask = &mimg;
  a.mx = mx;
  a.my = my;
  Blt(c, a);
  return TRUE;
}

BOOL TransparentBlt(HDC hd, int x, int y, int w, int h, HDC hs, int sx, int sy, int sw, int sh,
                    UINT key) {
  Ctx c;
  if (!Begin(hd, c) || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  Rec(c.dc, "TransparentBlt", {x, y, w, h, sx, sy, sw, sh, key});
  auto src = GetDC_(hs);
  Image img;
  RECT srcDev;
  if (!src || !FetchDC(src, ExtentRect(sx, sy, sw, sh), img, srcDev)) return FALSE;
  uint32_t k = ToPixel(key) & 0xFFFFFF;
  if (c.dc->emf && !c.dc->emfMute) {
    // Recorded as the source with the key colour left out: keyed pixels keep the background.
    // (Metafile readers get an opaque image.)
    RecordImage(c.dc, ExtentRect(x, y, w, h), img, 0, 0, img.w, img.h, SRCCOPY);
  }
  if (!c.t) return TRUE;
  ForEachStretched(c, ToDeviceRect(c.dc, ExtentRect(x, y, w, h)), img.w, img.h,
                   [&](uint32_t &px, int ix, int iy) {
                     uint32_t s = img.At(ix, iy);
                     if ((s & 0xFFFFFF) != k) px = 0xFF000000u | Convert(img, s, c.t, c.dc);
                   });
  return TRUE;
}

namespace {

uint32_t Over(uint32_t s, uint32_t d, unsigned sca, bool perPixel, bool keepAlpha) {
  unsigned sa = perPixel ? ((s >> 24) * sca + 127) / 255 : sca;
  auto ch = [&](int shift) {
    unsigned sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    unsigned v = perPixel ? (sc * sca + 127) / 255 : (sc * sca + 127) / 255;
    return std::min(255u, v + (dc * (255 - sa) + 127) / 255);
  };
  unsigned a = keepAlpha ? std::min(255u, sa + (((d >> 24) * (255 - sa) + 127) / 255)) : 255;
  return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

}  // namespace

BOOL AlphaBlend(HDC hd, int x, int y, int w, int h, HDC hs, int sx, int sy, int sw, int sh,
                BLENDFUNCTION bf) {
  Ctx c;
  if (!Begin(hd, c) || w < 0 || h < 0 || sw < 0 || sh < 0 || bf.BlendOp != AC_SRC_OVER)
    return FALSE;
  Rec(c.dc, "AlphaBlend", {x, y, w, h, sx, sy, sw, sh, bf.SourceConstantAlpha, bf.AlphaFormat});
  auto src = GetDC_(hs);
  Image img;
  RECT srcDev;
  if (!src || !FetchDC(src, ExtentRect(sx, sy, sw, sh), img, srcDev)) return FALSE;
  // The source rectangle must lie within the source.
  Target st = GetTarget(src);
  if (srcDev.left + st.origin.x < 0 || srcDev.top + st.origin.y < 0 ||
      srcDev.right + st.origin.x > st.w || srcDev.bottom + st.origin.y > st.h)
    return FALSE;
  bool perPixel = bf.AlphaFormat & AC_SRC_ALPHA;
  if (c.dc->emf && !c.dc->emfMute) {
    // Metafiles get the image blended over white.
    std::vector<uint32_t> flat(img.px.size());
    for (size_t i = 0; i < flat.size(); ++i)
      flat[i] = Over(img.px[i], 0xFFFFFFFFu, bf.SourceConstantAlpha, perPixel, false);
    Image f = img;
    f.px = flat;
    RecordImage(c.dc, ExtentRect(x, y, w, h), f, 0, 0, f.w, f.h, SRCCOPY);
  }
  if (!c.t) return TRUE;
  bool keep = KeepsAlpha(c.dc);
  ForEachStretched(c, ToDeviceRect(c.dc, ExtentRect(x, y, w, h)), img.w, img.h,
                   [&](uint32_t &px, int ix, int iy) {
                     px = Over(img.At(ix, iy), px, bf.SourceConstantAlpha, perPixel, keep);
                   });
  return TRUE;
}

BOOL GradientFill(HDC hd, TRIVERTEX *v, ULONG nv, void *mesh, ULONG nm, ULONG mode) {
  Ctx c;
  if (!Begin(hd, c) || !v || !mesh) return FALSE;
  Rec(c.dc, "GradientFill", {nv, nm, mode});
  auto col = [](const TRIVERTEX &t) {
    return std::array<double, 3>{t.Red / 256.0, t.Green / 256.0, t.Blue / 256.0};
  };
  auto put = [&](uint32_t &px, const std::array<double, 3> &cc) {
    uint32_t p = 0xFF000000u | (static_cast<uint32_t>(cc[0]) << 16) |
                 (static_cast<uint32_t>(cc[1]) << 8) | static_cast<uint32_t>(cc[2]);
    px = DevicePixel(c.t, ToColor(p));
  };
  if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
    auto *rects = static_cast<GRADIENT_RECT *>(mesh);
    for (ULONG i = 0; i < nm; ++i) {
      if (rects[i].UpperLeft >= nv || rects[i].LowerRight >= nv) return FALSE;
      const TRIVERTEX &a = v[rects[i].UpperLeft], &b = v[rects[i].LowerRight];
      RECT lr{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      if (c.dc->emf && !c.dc->emfMute) {
        int w = lr.right - lr.left, h = lr.bottom - lr.top;
        if (w > 0 && h > 0) {
          std::vector<uint32_t> px(static_cast<size_t>(w) * h);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              double t = mode == GRADIENT_FILL_RECT_H ? double(x) / w : double(y) / h;
              auto ca = col(a), cb = col(b);
              px[static_cast<size_t>(y) * w + x] = 0xFF000000u |
                                                   (uint32_t(ca[0] + (cb[0] - ca[0]) * t) << 16) |
                                                   (uint32_t(ca[1] + (cb[1] - ca[1]) * t) << 8) |
                                                   uint32_t(ca[2] + (cb[2] - ca[2]) * t);
            }
          EmfImage(c.dc, lr, w, h, px.data(), SRCCOPY);
        }
      }
      if (!c.t) continue;
      RECT d = ToDeviceRect(c.dc, lr);
      int w = d.right - d.left, h = d.bottom - d.top;
      RegionData area = c.Clip(RegionData::FromRect(d));
      auto ca = col(a), cb = col(b);
      ForEachPixel(c.t, area, [&](int x, int y, uint32_t &px) {
        double t = mode == GRADIENT_FILL_RECT_H ? double(x - c.t.origin.x - d.left) / w
                                                : double(y - c.t.origin.y - d.top) / h;
        put(px, {ca[0] + (cb[0] - ca[0]) * t, ca[1] + (cb[1] - ca[1]) * t,
                 ca[2] + (cb[2] - ca[2]) * t});
      });
    }
    return TRUE;
  }
  if (mode != GRADIENT_FILL_TRIANGLE) return FALSE;
  auto *tris = static_cast<GRADIENT_TRIANGLE *>(mesh);
  for (ULONG i = 0; i < nm; ++i) {
    if (tris[i].Vertex1 >= nv || tris[i].Vertex2 >= nv || tris[i].Vertex3 >= nv) return FALSE;
    if (!c.t) continue;
    const TRIVERTEX *t3[3] = {&v[tris[i].Vertex1], &v[tris[i].Vertex2], &v[tris[i].Vertex3]};
    POINT p[3];
    for (int k = 0; k < 3; ++k) p[k] = ToDevice(c.dc, t3[k]->x, t3[k]->y);
    std::vector<std::vector<POINT>> poly{{p[0], p[1], p[2]}};
    RECT lim = c.clip->Box();
    OffsetRect(&lim, -c.t.origin.x, -c.t.origin.y);
    RegionData area = c.Clip(RegionData::FromPolygons({{{double(p[0].x), double(p[0].y)},
                                                        {double(p[1].x), double(p[1].y)},
                                                        {double(p[2].x), double(p[2].y)}}},
                                                      false, &lim));
    double det =
        double(p[1].y - p[2].y) * (p[0].x - p[2].x) + double(p[2].x - p[1].x) * (p[0].y - p[2].y);
    if (det == 0) continue;
    ForEachPixel(c.t, area, [&](int x, int y, uint32_t &dst) {
      double px = x - c.t.origin.x + 0.5, py = y - c.t.origin.y + 0.5;
      double l0 = ((p[1].y - p[2].y) * (px - p[2].x) + (p[2].x - p[1].x) * (py - p[2].y)) / det;
      double l1 = ((p[2].y - p[0].y) * (px - p[2].x) + (p[0].x - p[2].x) * (py - p[2].y)) / det;
      double l2 = 1 - l0 - l1;
      std::array<double, 3> cc{};
      for (int ch = 0; ch < 3; ++ch)
        cc[ch] = std::clamp(l0 * col(*t3[0])[ch] + l1 * col(*t3[1])[ch] + l2 * col(*t3[2])[ch], 0.0,
                            255.0);
      put(dst, cc);
    });
  }
  return TRUE;
}

namespace {

// A DIB's scan lines as a caller supplies them: storage lines [first, first + count) from bits,
// the others reading as zero bytes.
struct DibLines {
  const uint8_t *bits = nullptr;
  int first = 0, count = 0;
  size_t stride = 0;
  const uint8_t *Line(int storage) const {
    if (storage < first || storage - first >= count) return nullptr;
    return bits + static_cast<size_t>(storage - first) * stride;
  }
};

// A plain copy of DIB pixels straight onto the target, each scan line converted once into the
// rows it reaches: the destination d (device units) the size of the source, its corner showing
// image column sx and row top (top-down). Pixels of d outside the image are left as they are,
// as the general path leaves them. Answers false, having done nothing, where that path is needed.
bool DirectDib(Ctx &c, const RECT &d, const DibInfo &info, const DibLines &lines, int sx, int top,
               DWORD rop) {
  if (!c.t || c.t.mono || ((rop >> 16) & 0xFF) != 0xCC) return false;
  const DibRowReader reader(info, !KeepsAlpha(c.dc));
  const int ox = c.t.origin.x, oy = c.t.origin.y;
  // Image column and row of target column and row 0.
  const int64_t shiftX = int64_t{sx} - ox - d.left, shiftY = int64_t{top} - oy - d.top;
  const int64_t left = std::max<int64_t>(int64_t{d.left} + ox, -shiftX);
  const int64_t right = std::min<int64_t>(int64_t{d.right} + ox, info.width - shiftX);
  const int64_t upper = std::max<int64_t>(int64_t{d.top} + oy, -shiftY);
  const int64_t lower = std::min<int64_t>(int64_t{d.bottom} + oy, info.height - shiftY);
  for (size_t i = 0; i < c.lines.count; ++i) {
    const RECT &cr = c.lines.rects[i];
    const int64_t x0 = std::max<int64_t>(cr.left, left), x1 = std::min<int64_t>(cr.right, right);
    const int64_t y0 = std::max<int64_t>(cr.top, upper), y1 = std::min<int64_t>(cr.bottom, lower);
    if (x0 >= x1 || y0 >= y1) continue;
    qv::ForRowBands(static_cast<int>(y0), static_cast<int>(y1), x1 - x0, [&](int from, int to) {
      for (int y = from; y < to; ++y) {
        const int row = static_cast<int>(y + shiftY);
        const int storage = info.topDown ? row : info.height - 1 - row;
        reader.Read(lines.Line(storage), static_cast<int>(x0 + shiftX),
                    static_cast<int>(x1 - x0), c.t.Row(y) + x0);
      }
    });
  }
  return true;
}

int DibToDevice(HDC hd, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                const DibInfo &info, const DibLines &lines, DWORD rop) {
  Ctx c;
  if (!Begin(hd, c)) return 0;
  Rec(c.dc, "StretchDIBits", {x, y, w, h, sx, sy, sw, sh, rop});
  // For bottom-up DIBs the source y counts from the bottom row.
  sx = ClampCoord(int64_t{sx});
  sy = ClampCoord(int64_t{sy});
  sw = ClampCoord(int64_t{sw});
  sh = ClampCoord(int64_t{sh});
  int top = info.topDown ? sy : info.height - (sy + sh);
  if (sh < 0) top = info.topDown ? sy + sh : info.height - sy;
  bool mirrorX = (w < 0) != (sw < 0), mirrorY = (h < 0) != (sh < 0);
  int asw = std::abs(sw), ash = std::abs(sh);
  int left = sw < 0 ? sx + sw : sx;
  RECT ld = SpanRect(x, y, w, h);
  const bool recording = c.dc->emf && !c.dc->emfMute;
  if (!recording) {
    if (!c.t) return ash;
    const RECT d = ToDeviceRect(c.dc, ld);
    if (!mirrorX && !mirrorY && d.right - d.left == asw && d.bottom - d.top == ash &&
        DirectDib(c, d, info, lines, left, top, rop))
      return ash;
  }
  Image img;
  img.w = info.width;
  img.h = info.height;
  img.px.resize(static_cast<size_t>(img.w) * img.h);
  const DibRowReader reader(info, false);
  for (int line = 0; line < info.height; ++line) {
    const int row = info.topDown ? line : info.height - 1 - line;
    reader.Read(lines.Line(line), 0, img.w, img.px.data() + static_cast<size_t>(row) * img.w);
  }
  if (recording) {
    RecordImage(c.dc, ld, img, mirrorX ? left + asw : left, mirrorY ? top + ash : top,
                mirrorX ? -asw : asw, mirrorY ? -ash : ash, rop);
  }
  if (!c.t) return ash;
  BltArgs a;
  a.dst = ToDeviceRect(c.dc, ld);
  a.src = &img;
  a.sx = mirrorX ? left + asw : left;
  a.sy = mirrorY ? top + ash : top;
  a.sw = mirrorX ? -asw : asw;
  a.sh = mirrorY ? -ash : ash;
  a.rop = rop;
  Blt(c, a);
  return ash;
}

}  // namespace

int StretchDIBits(HDC hd, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void *bits, const BITMAPINFO *bmi, UINT usage, DWORD rop) {
  DibInfo info;
  if (!bits || !ParseDibHeader(bmi, usage, info)) return 0;
  DibLines lines{static_cast<const uint8_t *>(bits), 0, info.height,
                 static_cast<size_t>(info.Stride())};
  return DibToDevice(hd, x, y, w, h, sx, sy, sw, sh, info, lines, rop);
}

int SetDIBitsToDevice(HDC hd, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage) {
  DibInfo info;
  if (!ParseDibHeader(bmi, usage, info) || !bits) return 0;
  // Only the given scan lines are supplied; the others read as zero bytes.
  lines =
      std::min<UINT>(lines, static_cast<UINT>(info.height) - std::min<UINT>(start, info.height));
  DibLines given{static_cast<const uint8_t *>(bits), static_cast<int>(std::min<UINT>(start, info.height)),
                 static_cast<int>(lines), static_cast<size_t>(info.Stride())};
  int n = DibToDevice(hd, x, y, static_cast<int>(w), static_cast<int>(h), sx, sy,
                      static_cast<int>(w), static_cast<int>(h), info, given, SRCCOPY);
  return n ? static_cast<int>(lines) : 0;
}

BOOL ExtFloodFill(HDC hd, int x, int y, COLORREF color, UINT type) {
  Ctx c;
  if (!Begin(hd, c) || !c.t) return FALSE;
  Rec(c.dc, "ExtFloodFill", {x, y, color, type});
  POINT p = ToDevice(c.dc, x, y);
  p.x += c.t.origin.x;
  p.y += c.t.origin.y;
  if (!c.clip->Contains(p.x, p.y)) return FALSE;
  uint32_t key = ToPixel(color) & 0xFFFFFF;
  bool surface = type == 1;  // FLOODFILLSURFACE
  auto inside = [&](int xx, int yy) {
    uint32_t v = c.t.Row(yy)[xx] & 0xFFFFFF;
    return surface ? v == key : v != key;
  };
  if (!inside(p.x, p.y)) return FALSE;
  std::vector<uint8_t> seen(static_cast<size_t>(c.t.w) * c.t.h, 0);
  std::vector<POINT> stack{p};
  RegionData fill;
  std::vector<RECT> rows;
  while (!stack.empty()) {
    POINT q = stack.back();
    stack.pop_back();
    if (q.x < 0 || q.y < 0 || q.x >= c.t.w || q.y >= c.t.h) continue;
    size_t i = static_cast<size_t>(q.y) * c.t.w + q.x;
    if (seen[i] || !c.clip->Contains(q.x, q.y) || !inside(q.x, q.y)) continue;
    seen[i] = 1;
    stack.push_back({q.x + 1, q.y});
    stack.push_back({q.x - 1, q.y});
    stack.push_back({q.x, q.y + 1});
    stack.push_back({q.x, q.y - 1});
  }
  Paint paint = PaintOf(c.dc, c.t, c.dc->st.brush);
  for (int yy = 0; yy < c.t.h; ++yy)
    for (int xx = 0; xx < c.t.w; ++xx)
      if (seen[static_cast<size_t>(yy) * c.t.w + xx]) {
        uint32_t v;
        if (paint.At(xx, yy, v)) c.t.Row(yy)[xx] = v | 0xFF000000u;
      }
  return TRUE;
}

// Icons.

HICON CreateIconIndirect(ICONINFO *ii) {
  if (!ii) return nullptr;
  auto mask = GetBitmap(ii->hbmMask);
  auto color = GetBitmap(ii->hbmColor);
  if (!mask) return nullptr;
  Icon *ic = new Icon();
  ic->isIcon = ii->fIcon != 0;
  ic->hotX = static_cast<int>(ii->xHotspot);
  ic->hotY = static_cast<int>(ii->yHotspot);
  Image m = FromBitmap(mask);
  if (color) {
    Image col = FromBitmap(color);
    ic->w = col.w;
    ic->h = col.h;
    ic->color = col.px;
    bool anyAlpha = false;
    if (color->dib && color->bpp == 32)
      for (uint32_t p : col.px)
        if (p >> 24) anyAlpha = true;
    ic->hasAlpha = anyAlpha;
    if (anyAlpha) {
      // Icon bitmaps carry straight alpha; keep premultiplied pixels.
      for (uint32_t &p : ic->color) {
        uint32_t a = p >> 24;
        auto pm = [&](int s) { return (((p >> s) & 0xFF) * a + 127) / 255; };
        p = (a << 24) | (pm(16) << 16) | (pm(8) << 8) | pm(0);
      }
    } else {
      for (uint32_t &p : ic->color) p |= 0xFF000000u;
    }
    ic->mask.resize(static_cast<size_t>(ic->w) * ic->h, 0);
    for (int y = 0; y < ic->h && y < m.h; ++y)
      for (int x = 0; x < ic->w && x < m.w; ++x)
        ic->mask[static_cast<size_t>(y) * ic->w + x] = (m.At(x, y) & 0xFFFFFF) ? 1 : 0;
  } else {
    // A monochrome icon: AND mask on top, XOR image below.
    ic->w = m.w;
    ic->h = m.h / 2;
    ic->color.resize(static_cast<size_t>(ic->w) * ic->h);
    ic->mask.resize(ic->color.size());
    for (int y = 0; y < ic->h; ++y)
      for (int x = 0; x < ic->w; ++x) {
        ic->mask[static_cast<size_t>(y) * ic->w + x] = (m.At(x, y) & 0xFFFFFF) ? 1 : 0;
        ic->color[static_cast<size_t>(y) * ic->w + x] =
            (m.At(x, y + ic->h) & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
      }
  }
  Register(ic);
  return static_cast<HICON>(Handle(ic));
}

BOOL GetIconInfo(HICON h, ICONINFO *ii) {
  auto ic = As<Icon>(h, kObjIcon);
  if (!ic || !ii) return FALSE;
  ii->fIcon = ic->isIcon;
  ii->xHotspot = static_cast<DWORD>(ic->hotX);
  ii->yHotspot = static_cast<DWORD>(ic->hotY);
  std::vector<uint32_t> straight = ic->color;
  if (ic->hasAlpha)
    for (uint32_t &p : straight) {
      uint32_t a = p >> 24;
      if (!a) {
        p = 0;
        continue;
      }
      auto un = [&](int s) { return std::min(255u, (((p >> s) & 0xFF) * 255 + a / 2) / a); };
      p = (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
    }
  ii->hbmColor = NewDib32(ic->w, ic->h, straight.data());
  ii->hbmMask = CreateBitmap(ic->w, ic->h, 1, 1, nullptr);
  auto mb = GetBitmap(ii->hbmMask);
  for (int y = 0; y < ic->h; ++y)
    for (int x = 0; x < ic->w; ++x)
      mb->Row(y)[x] = ic->mask[static_cast<size_t>(y) * ic->w + x] ? 0xFFFFFFFFu : 0xFF000000u;
  return TRUE;
}

HICON CopyIcon(HICON h) {
  auto ic = As<Icon>(h, kObjIcon);
  if (!ic) return nullptr;
  Icon *c = new Icon(*ic);  // a new object: not stock, not referenced
  Register(c);
  return static_cast<HICON>(Handle(c));
}

BOOL DestroyIcon(HICON h) {
  auto ic = As<Icon>(h, kObjIcon);
  if (!ic) return FALSE;
  if (ic->stock) return TRUE;
  return Destroy(ic) ? TRUE : FALSE;
}

BOOL DrawIconEx(HDC hd, int x, int y, HICON h, int w, int ht, UINT, HBRUSH flicker, UINT flags) {
  auto ic = As<Icon>(h, kObjIcon);
  Ctx c;
  if (!ic || !Begin(hd, c)) return FALSE;
  Rec(c.dc, "DrawIconEx", {x, y, w, ht, flags});
  if (!w) w = (flags & DI_DEFAULTSIZE) ? 32 : ic->w;
  if (!ht) ht = (flags & DI_DEFAULTSIZE) ? 32 : ic->h;
  if (!(flags & (DI_MASK | DI_IMAGE))) flags |= DI_NORMAL;
  if (flicker) {
    RECT r = ExtentRect(x, y, w, ht);
    FillRect(hd, &r, flicker);
  }
  if (c.dc->emf && !c.dc->emfMute) {
    // Metafiles get the icon over white.
    std::vector<uint32_t> px = ic->color;
    for (size_t i = 0; i < px.size(); ++i) {
      px[i] = Over(px[i] | (ic->hasAlpha ? 0 : 0xFF000000u), 0xFFFFFFFFu, 255, true, false);
      if (!ic->hasAlpha && ic->mask[i]) px[i] = 0xFFFFFFFFu;
    }
    EmfImage(c.dc, ExtentRect(x, y, w, ht), ic->w, ic->h, px.data(), SRCCOPY);
  }
  if (!c.t) return TRUE;
  bool keep = KeepsAlpha(c.dc);
  ForEachStretched(c, ToDeviceRect(c.dc, ExtentRect(x, y, w, ht)), ic->w, ic->h,
                   [&](uint32_t &px, int ix, int iy) {
                     size_t k = static_cast<size_t>(iy) * ic->w + ix;
                     uint32_t col = ic->color[k];
                     if (ic->hasAlpha && (flags & DI_NORMAL) == DI_NORMAL) {
                       px = Over(col, px, 255, true, keep);
                       return;
                     }
                     uint32_t v = px;
                     if (flags & DI_MASK) v = ic->mask[k] ? v : 0xFF000000u;
                     if (flags & DI_IMAGE) v = (flags & DI_MASK) ? (v ^ (col & 0xFFFFFF)) : col;
                     px = 0xFF000000u | (v & 0xFFFFFF);
                   });
  return TRUE;
}

BOOL DrawIcon(HDC hd, int x, int y, HICON h) {
  return DrawIconEx(hd, x, y, h, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
