#include "platform/gdi/raster_internal.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/objects.h"

namespace qv::gdi {

namespace {

bool HatchBit(int hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL:
      return y == 3;
    case HS_VERTICAL:
      return x == 4;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x == 7 - y;
    case HS_CROSS:
      return x == 4 || y == 3;
    case HS_DIAGCROSS:
      return x == y || x == 7 - y;
    default:
      return false;
  }
}

int Mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

bool Paint::At(int x, int y, uint32_t &out) const {
  switch (kind) {
    case Solid:
      out = color;
      return true;
    case Pattern: {
      int px = Mod(x - org.x, pat->w), py = Mod(y - org.y, pat->h);
      size_t i = static_cast<size_t>(py) * pat->w + px;
      out = pat->mono ? (pat->bits[i] ? bg : fg) : (pat->px[i] | 0xFF000000u);
      return true;
    }
    case Hatch:
      if (HatchBit(hatch, Mod(x - org.x, 8), Mod(y - org.y, 8))) {
        out = color;
        return true;
      }
      out = bg;
      return opaque;
    default:
      return false;
  }
}

HBRUSH ResolveBrush(HBRUSH b) {
  auto v = reinterpret_cast<uintptr_t>(b);
  if (v >= 1 && v <= 31 && !Lookup(b)) return SysColorBrush(static_cast<int>(v - 1));
  return b;
}

Paint SolidPaint(uint32_t color) {
  Paint p;
  p.kind = Paint::Solid;
  p.color = color;
  return p;
}

Paint PaintOf(DC *dc, const Target &t, HBRUSH hb) {
  Paint p;
  auto b = GetBrush(ResolveBrush(hb));
  if (!b) return p;
  p.org = {dc->st.brushOrg.x + t.origin.x, dc->st.brushOrg.y + t.origin.y};
  switch (b->style) {
    case BS_SOLID: {
      COLORREF c = b->dcBrush         ? dc->st.dcBrush
                   : b->sysColor >= 0 ? SysColor(b->sysColor)
                                      : b->color;
      p.kind = Paint::Solid;
      p.color = DevicePixel(t, c);
      break;
    }
    case BS_HATCHED:
      p.kind = Paint::Hatch;
      p.hatch = b->hatch;
      p.color = DevicePixel(t, b->color);
      p.bg = DevicePixel(t, dc->st.bk);
      p.opaque = dc->st.bkMode == OPAQUE;
      break;
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
    case BS_PATTERN8X8:
    case BS_DIBPATTERN8X8:
      p.kind = Paint::Pattern;
      p.pat = &b->pattern;
      p.fg = DevicePixel(t, dc->st.text);
      p.bg = DevicePixel(t, dc->st.bk);
      break;
    default:
      break;
  }
  return p;
}

void FillRegion(const Target &t, const RegionData &r, const Paint &paint, int rop2) {
  if (paint.kind == Paint::None || rop2 == R2_NOP) return;
  if (paint.kind == Paint::Solid && rop2 == R2_COPYPEN) {
    const uint32_t v = paint.color | 0xFF000000u;
    ForEachPixel(t, r, [v](int, int, uint32_t &px) { px = v; });
    return;
  }
  ForEachPixel(t, r, [&](int x, int y, uint32_t &px) {
    uint32_t p;
    if (paint.At(x, y, p)) px = Rop2(rop2, p, px);
  });
}

void PatRegion(const Target &t, const RegionData &r, const Paint &paint, DWORD rop) {
  unsigned code = (rop >> 16) & 0xFF;
  ForEachPixel(t, r, [&](int x, int y, uint32_t &px) {
    uint32_t p = 0;
    if (!paint.At(x, y, p) && paint.kind == Paint::Hatch) return;
    px = 0xFF000000u | (Rop3(code, p, 0, px) & 0xFFFFFFu);
  });
}

void LinePixels(POINT a, POINT b, std::vector<POINT> &out, bool last, const RECT *box) {
  // Bresenham in closed form: the minor coordinate after i major steps. Lines running right
  // or down round ties towards the start; the others away from it.
  int64_t dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  bool xMajor = dx >= dy;
  int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  bool back = xMajor ? sx < 0 : sy < 0;
  int64_t n = major + (last ? 1 : 0);
  int64_t i0 = 0, i1 = n;
  if (box) {
    // Only the steps whose major coordinate lies in the box.
    int64_t lo = xMajor ? box->left : box->top, hi = (xMajor ? box->right : box->bottom) - 1;
    int64_t start = xMajor ? a.x : a.y;
    int s = xMajor ? sx : sy;
    int64_t e0 = s > 0 ? lo - start : start - hi, e1 = s > 0 ? hi - start : start - lo;
    i0 = std::max<int64_t>(i0, e0);
    i1 = std::min<int64_t>(i1, e1 + 1);
  }
  for (int64_t i = i0; i < i1; ++i) {
    int64_t num = 2 * minor * i - major;
    int64_t k;
    if (major == 0)
      k = 0;
    else if (back)
      k = num < 0 ? 0 : num / (2 * major) + 1;
    else
      k = num <= 0 ? 0 : (num + 2 * major - 1) / (2 * major);
    POINT p;
    if (xMajor)
      p = {static_cast<LONG>(a.x + sx * i), static_cast<LONG>(a.y + sy * k)};
    else
      p = {static_cast<LONG>(a.x + sx * k), static_cast<LONG>(a.y + sy * i)};
    if (box && (p.x < box->left || p.x >= box->right || p.y < box->top || p.y >= box->bottom)) {
      out.push_back({INT32_MIN, INT32_MIN});  // keeps the dash position running
      continue;
    }
    out.push_back(p);
  }
}

namespace {

const std::vector<DWORD> &DashPattern(DWORD dash) {
  static const std::vector<DWORD> dashP{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6},
      dashdotdot{9, 3, 3, 3, 3, 3}, alt{1, 1}, solid{};
  switch (dash) {
    case PS_DASH:
      return dashP;
    case PS_DOT:
      return dot;
    case PS_DASHDOT:
      return dashdot;
    case PS_DASHDOTDOT:
      return dashdotdot;
    case PS_ALTERNATE:
      return alt;
    default:
      return solid;
  }
}

}  // namespace

void CosmeticLine(const Target &t, const RegionData &clip, POINT a, POINT b, const LineStyle &s,
                  int &styleState, bool last) {
  std::vector<POINT> px;
  RECT box = clip.Box();
  // Steps before the box still advance the dash pattern.
  size_t skipped = 0;
  {
    int64_t dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
    bool xMajor = dx >= dy;
    int64_t lo = xMajor ? box.left : box.top, hi = (xMajor ? box.right : box.bottom) - 1;
    int64_t start = xMajor ? a.x : a.y;
    int s = xMajor ? (a.x < b.x ? 1 : -1) : (a.y < b.y ? 1 : -1);
    int64_t e0 = s > 0 ? lo - start : start - hi;
    if (e0 > 0) skipped = static_cast<size_t>(std::min<int64_t>(e0, xMajor ? dx : dy));
  }
  LinePixels(a, b, px, last, &box);
  const std::vector<DWORD> &pat = s.dash == PS_USERSTYLE && s.user ? *s.user : DashPattern(s.dash);
  DWORD period = 0;
  for (DWORD v : pat) period += v;
  styleState += static_cast<int>(period ? skipped % period : 0);
  for (const POINT &p : px) {
    bool on = true;
    if (period) {
      DWORD pos = static_cast<DWORD>(styleState) % period;
      DWORD acc = 0;
      for (size_t i = 0; i < pat.size(); ++i) {
        acc += pat[i];
        if (pos < acc) {
          on = (i % 2) == 0;
          break;
        }
      }
      ++styleState;
    }
    if (!on && !s.opaqueBk) continue;
    if (p.x < box.left || p.x >= box.right || p.y < box.top || p.y >= box.bottom) continue;
    if (!clip.Contains(p.x, p.y)) continue;
    uint32_t *d = t.Row(p.y) + p.x;
    *d = Rop2(s.rop2, on ? s.color : s.bk, *d);
  }
}

void BlendMask(const Target &t, const RegionData &clip, int x0, int y0, int w, int h,
               const uint8_t *mask, int stride, uint32_t color) {
  RegionData area = clip.Intersect(RegionData::FromRect(x0, y0, x0 + w, y0 + h));
  uint32_t cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  ForEachPixel(t, area, [&](int x, int y, uint32_t &px) {
    unsigned a = mask[static_cast<size_t>(y - y0) * stride + (x - x0)];
    if (!a) return;
    if (a == 255) {
      px = 0xFF000000u | (color & 0xFFFFFF);
      return;
    }
    uint32_t d = px;
    auto mix = [&](uint32_t c, uint32_t dc) { return (c * a + dc * (255 - a) + 127) / 255; };
    px = 0xFF000000u | (mix(cr, (d >> 16) & 0xFF) << 16) | (mix(cg, (d >> 8) & 0xFF) << 8) |
         mix(cb, d & 0xFF);
  });
}

}  // namespace qv::gdi
