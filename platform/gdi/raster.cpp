/*
 * Draws brush fills, cosmetic lines and coverage masks straight into the 32-bit pixels of a
 * Target. A brush is first resolved against the DC into a Paint, which the fills read once when it
 * is solid and otherwise ask for a colour at each pixel. Lines become a Stepper, whose closed-form
 * rounding lets a clip rectangle be entered in mid-line with the pixels of an unclipped walk. Clip
 * rectangles must not overlap, or mix modes that read the destination would apply twice. The dash
 * phase lives in the caller's styleState and carries over between lines.
 */
#include "platform/gdi/raster_internal.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/objects.h"

namespace qv::gdi {

namespace {

// Both coordinates must already be reduced to 0..7, as At does with Mod. An unknown style has no
// lines, so the whole cell counts as gap.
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

// Gives 0..m-1 even for negative a, where % alone stays negative: Mod(-3, 8) is 5. Pixels left of
// or above the brush origin depend on this.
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
  // A value of 1 to 31 that is no live handle is read as a colour index plus one, so 6 yields the
  // brush of system colour 5.
  if (v >= 1 && v <= 31 && !Lookup(b)) return SysColorBrush(static_cast<int>(v - 1));
  return b;
}

Paint SolidPaint(uint32_t color) {
  Paint p;
  p.kind = Paint::Solid;
  p.color = color;
  return p;
}

// Captures the DC's colours and origin as they are now. When GetBrush finds nothing, the kind
// stays None and FillSpans draws nothing.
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
      // The paint borrows the pattern from the brush, so it must not be used after the brush is
      // gone.
      p.pat = &b->pattern;
      p.fg = DevicePixel(t, dc->st.text);
      p.bg = DevicePixel(t, dc->st.bk);
      break;
    default:
      break;
  }
  return p;
}

namespace {

// The fill of FillRegion over the spans that spans(fn) hands to fn(row, x0, x1, y).
template <class Spans>
void FillSpans(Spans &&spans, const Paint &paint, int rop2) {
  // Rop2 would make the alpha opaque even for R2_NOP, so leaving here is what keeps the pixels
  // wholly unchanged.
  if (paint.kind == Paint::None || rop2 == R2_NOP) return;
  if (paint.kind == Paint::Solid) {
    // One colour: whole spans, stored without reading where the mode allows.
    const uint32_t c = paint.color;
    const bool store = rop2 == R2_COPYPEN || DestinationFree(rop2);
    // A destination-free mode gives the same result for any d, so 0 serves and one value does for
    // all spans.
    const uint32_t v = rop2 == R2_COPYPEN ? c | 0xFF000000u : Rop2(rop2, c, 0);
    spans([&](uint32_t *row, int x0, int x1, int) {
      uint32_t *px = row + x0;
      const int n = x1 - x0;
      if (store)
        FillPixels(px, static_cast<size_t>(n), v);
      else
        for (int i = 0; i < n; ++i) px[i] = Rop2(rop2, c, px[i]);
    });
    return;
  }
  spans([&](uint32_t *row, int x0, int x1, int y) {
    for (int x = x0; x < x1; ++x) {
      uint32_t p;
      if (paint.At(x, y, p)) row[x] = Rop2(rop2, p, row[x]);
    }
  });
}

}  // namespace

void FillRegion(const Target &t, const RegionData &r, const Paint &paint, int rop2) {
  FillSpans(
      [&](auto &&fn) {
        for (const Band &b : r.Bands())
          for (int y = std::max(b.top, 0), y1 = std::min(b.bottom, t.h); y < y1; ++y) {
            uint32_t *row = t.Row(y);
            // xs holds pairs, each a span [xs[i], xs[i + 1]) shared by the band's rows. They are
            // cut to the target because the fill writes unchecked.
            for (size_t i = 0; i + 1 < b.xs.size(); i += 2) {
              const int x0 = std::max(b.xs[i], 0), x1 = std::min(b.xs[i + 1], t.w);
              if (x0 < x1) fn(row, x0, x1, y);
            }
          }
      },
      paint, rop2);
}

void FillClippedRect(const Target &t, const LineClip &clip, const RECT &r, const Paint &paint,
                     int rop2) {
  FillSpans(
      [&](auto &&fn) {
        for (size_t i = 0; i < clip.count; ++i) {
          const RECT &c = clip.rects[i];
          const int x0 = std::max({c.left, r.left, LONG{0}});
          const int x1 = std::min({c.right, r.right, LONG{t.w}});
          if (x0 >= x1) continue;
          for (int y = std::max({c.top, r.top, LONG{0}}),
                   y1 = std::min({c.bottom, r.bottom, LONG{t.h}});
               y < y1; ++y)
            fn(t.Row(y), x0, x1, y);
        }
      },
      paint, rop2);
}

void PatRegion(const Target &t, const RegionData &r, const Paint &paint, DWORD rop) {
  unsigned code = (rop >> 16) & 0xFF;
  // A solid pattern copied (PATCOPY): whole spans of one colour, as FillRgn stores them.
  if (code == 0xF0 && paint.kind == Paint::Solid) {
    FillRegion(t, r, paint, R2_COPYPEN);
    return;
  }
  ForEachPixel(t, r, [&](int x, int y, uint32_t &px) {
    uint32_t p = 0;
    // A transparent hatch gap leaves the pixel alone. Kind None goes on with p = 0, so that
    // operations that ignore the pattern, such as DSTINVERT, work without a brush.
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
    // First and last step in the box, both inclusive. Going right from x = 0 with a box from 10 to
    // 20 gives 10 and 19. Steps outside add nothing to out.
    int64_t e0 = s > 0 ? lo - start : start - hi, e1 = s > 0 ? hi - start : start - lo;
    i0 = std::max<int64_t>(i0, e0);
    i1 = std::min<int64_t>(i1, e1 + 1);
  }
  for (int64_t i = i0; i < i1; ++i) {
    // num / (2 * major) is the exact minor offset less one half. From (0,0) to (4,2), step 1 has
    // num 0 and keeps k = 0, giving (1,0); from (4,2) back, step 1 also has num 0 but takes k = 1,
    // giving (3,1). Both directions thus visit the same inner pixels.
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
      // Such a point is a placeholder, not a pixel: whoever reads out must skip it.
      out.push_back({INT32_MIN, INT32_MIN});  // keeps the dash position running
      continue;
    }
    out.push_back(p);
  }
}

namespace {

// Lengths alternate between drawn and gap, beginning with drawn. Styles not listed get the empty
// pattern, whose period of 0 makes CosmeticLine draw solid.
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

namespace {

// A line in steps along its major axis: after i steps the minor coordinate has moved k(i),
// the rounding of LinePixels.
struct Stepper {
  bool xMajor, back;
  int64_t major, minor;  // extents
  int64_t aMaj, aMin;    // start
  int sMaj, sMin;        // directions
  int64_t n;             // steps drawn

  Stepper(POINT a, POINT b, bool last) {
    int64_t dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    xMajor = dx >= dy;
    major = xMajor ? dx : dy;
    minor = xMajor ? dy : dx;
    back = xMajor ? sx < 0 : sy < 0;
    aMaj = xMajor ? a.x : a.y;
    aMin = xMajor ? a.y : a.x;
    sMaj = xMajor ? sx : sy;
    sMin = xMajor ? sy : sx;
    n = major + (last ? 1 : 0);
  }
  // The result never falls as i grows, which is why StepsWithMinor can answer with one unbroken
  // range of steps.
  int64_t K(int64_t i) const {
    if (major == 0) return 0;
    int64_t num = 2 * minor * i - major;
    if (back) return num < 0 ? 0 : num / (2 * major) + 1;
    return num <= 0 ? 0 : (num + 2 * major - 1) / (2 * major);
  }
  // Steps [first, last] whose coordinate from `start` in direction s lies in [lo, hi].
  static void Span(int64_t start, int s, int64_t lo, int64_t hi, int64_t &first, int64_t &last) {
    first = s > 0 ? lo - start : start - hi;
    last = s > 0 ? hi - start : start - lo;
  }
  // Steps whose minor offset k(i) lies in [k0, k1]; false when none.
  bool StepsWithMinor(int64_t k0, int64_t k1, int64_t &i0, int64_t &i1) const {
    if (k1 < 0 || k0 > k1) return false;
    // Without minor movement k stays 0, and the divisions by twom below would divide by zero.
    // INT64_MAX stands for no upper limit; ForEachClipRun cuts it to the last step.
    if (minor == 0 || major == 0) {
      if (k0 > 0) return false;
      i0 = 0;
      i1 = INT64_MAX;
      return true;
    }
    using W = __int128;
    // Extents and offsets can each approach 2^32, so twice their product would not fit in 64 bits.
    const W M = major, twoM = 2 * W(major), twom = 2 * W(minor);
    auto floorDiv = [](W a, W b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    i0 = 0;
    if (k0 >= 1) {
      W num = twoM * k0 - M;  // positive
      // Solves K for i. With major 4, minor 2 and k0 = k1 = 1, num is 4 here and 12 below, giving
      // steps 2 to 3 going forward and 1 to 2 going back.
      i0 = static_cast<int64_t>(back ? (num + twom - 1) / twom : num / twom + 1);
    }
    W num = twoM * k1 + M;  // positive
    W hi = back ? floorDiv(num + twom - 1, twom) - 1 : num / twom;
    i1 = hi > INT64_MAX ? INT64_MAX : static_cast<int64_t>(hi);
    return i0 <= i1;
  }
};

// Walks `count` steps from step i0 of `g`, calling put(pixel, i) at each.
template <class Put>
void Walk(const Target &t, const Stepper &g, int64_t i0, int64_t count, Put &&put) {
  if (count <= 0) return;
  const int64_t k0 = g.K(i0);
  int64_t x = g.aMaj + g.sMaj * i0, y = g.aMin + g.sMin * k0;
  if (!g.xMajor) std::swap(x, y);
  uint32_t *p = t.Row(static_cast<int>(y)) + x;
  const ptrdiff_t stepX = g.xMajor ? g.sMaj : g.sMin,
                  stepY = (g.xMajor ? g.sMin : g.sMaj) * t.stride;
  const ptrdiff_t majStep = g.xMajor ? stepX : stepY, minStep = g.xMajor ? stepY : stepX;
  const int64_t twoM = 2 * g.major, twom = 2 * g.minor;
  // e > 0 exactly when the next step moves the minor coordinate.
  int64_t e = twom * i0 - g.major - twoM * k0 + (g.back ? 1 : 0);
  for (int64_t i = i0, end = i0 + count; i < end; ++i) {
    put(p, i);
    p += majStep;
    e += twom;
    if (e > 0) {
      p += minStep;
      e -= twoM;
    }
  }
}

// Calls walk(i0, count) for the steps of g inside each clip rectangle.
template <class WalkFn>
void ForEachClipRun(const Stepper &g, const LineClip &clip, POINT a, POINT b, WalkFn &&walk) {
  if (g.n <= 0) return;
  const LONG bx0 = std::min(a.x, b.x), bx1 = std::max(a.x, b.x);
  const LONG by0 = std::min(a.y, b.y), by1 = std::max(a.y, b.y);
  // Runs come in the order of the rectangles, not along the line, so a dash must be found from the
  // step number.
  for (size_t r = 0; r < clip.count; ++r) {
    const RECT &c = clip.rects[r];
    if (bx1 < c.left || bx0 >= c.right || by1 < c.top || by0 >= c.bottom) continue;
    if (bx0 >= c.left && bx1 < c.right && by0 >= c.top && by1 < c.bottom) {
      // The whole line lies in this rectangle, and so in no other.
      walk(int64_t{0}, g.n);
      return;
    }
    int64_t i0, i1, k0, k1, j0, j1;
    Stepper::Span(g.aMaj, g.sMaj, g.xMajor ? c.left : c.top, (g.xMajor ? c.right : c.bottom) - 1,
                  i0, i1);
    i0 = std::max<int64_t>(i0, 0);
    i1 = std::min<int64_t>(i1, g.n - 1);
    if (i0 > i1) continue;
    Stepper::Span(g.aMin, g.sMin, g.xMajor ? c.top : c.left, (g.xMajor ? c.bottom : c.right) - 1,
                  k0, k1);
    if (!g.StepsWithMinor(k0, k1, j0, j1)) continue;
    i0 = std::max(i0, j0);
    i1 = std::min(i1, j1);
    if (i0 <= i1) walk(i0, i1 - i0 + 1);
  }
}

}  // namespace

void CosmeticLine(const Target &t, const LineClip &clip, POINT a, POINT b, const LineStyle &s,
                  int &styleState, bool last) {
  const Stepper g(a, b, last);
  static const std::vector<DWORD> solid;
  const std::vector<DWORD> &pat = s.dash == PS_SOLID                 ? solid
                                  : s.dash == PS_USERSTYLE && s.user ? *s.user
                                                                     : DashPattern(s.dash);
  DWORD period = 0;
  for (DWORD v : pat) period += v;
  // A period of 0 means no dashes: a solid pen, an unlisted style or a user pattern of zeros.
  // styleState is left alone on this path, which CosmeticPolyline counts on when it bypasses this
  // function.
  if (!period) {
    if (DestinationFree(s.rop2)) {
      const uint32_t v = Rop2(s.rop2, s.color, 0);
      ForEachClipRun(g, clip, a, b, [&](int64_t i0, int64_t count) {
        Walk(t, g, i0, count, [v](uint32_t *p, int64_t) { *p = v; });
      });
    } else {
      const int rop = s.rop2;
      const uint32_t c = s.color;
      ForEachClipRun(g, clip, a, b, [&](int64_t i0, int64_t count) {
        Walk(t, g, i0, count, [rop, c](uint32_t *p, int64_t) { *p = Rop2(rop, c, *p); });
      });
    }
    return;
  }
  // Styled: the dash position of step i counts from the first step inside the clip's box,
  // which the steps before the box have advanced.
  const RECT &box = clip.box;
  int64_t boxFirst, boxLast;
  Stepper::Span(g.aMaj, g.sMaj, g.xMajor ? box.left : box.top,
                (g.xMajor ? box.right : box.bottom) - 1, boxFirst, boxLast);
  // At most major steps are skipped: a line that ends before the box adds its whole length to the
  // phase and draws nothing.
  const int64_t skipped = boxFirst > 0 ? std::min<int64_t>(boxFirst, g.major) : 0;
  styleState += static_cast<int>(skipped % period);
  const int64_t i0 = std::max<int64_t>(boxFirst, 0), i1 = std::min<int64_t>(boxLast + 1, g.n);
  const int base = styleState;
  if (i1 > i0) styleState += static_cast<int>(i1 - i0);
  // PS_DASH has lengths 18 and 6, a period of 24: position 5 falls in entry 0, which is even and
  // drawn, position 20 in entry 1, a gap. pos is below the period, so some entry matches.
  auto on = [&](int64_t i) {
    DWORD pos = static_cast<DWORD>(base + static_cast<int>(i - i0)) % period;
    DWORD acc = 0;
    for (size_t k = 0; k < pat.size(); ++k) {
      acc += pat[k];
      if (pos < acc) return k % 2 == 0;
    }
    return true;
  };
  const bool opaque = s.opaqueBk;
  const int rop = s.rop2;
  ForEachClipRun(g, clip, a, b, [&](int64_t r0, int64_t count) {
    Walk(t, g, r0, count, [&](uint32_t *p, int64_t i) {
      bool dash = on(i);
      if (!dash && !opaque) return;
      *p = Rop2(rop, dash ? s.color : s.bk, *p);
    });
  });
}

void CosmeticPolyline(const Target &t, const LineClip &clip, const POINT *pts, size_t n,
                      bool closed, POINT shift, const LineStyle &s, int &styleState) {
  if (n < 2) return;
  auto at = [&](size_t i) {
    return POINT{LONG(ClampCoord(int64_t{pts[i].x} + shift.x) + t.origin.x),
                 LONG(ClampCoord(int64_t{pts[i].y} + shift.y) + t.origin.y)};
  };
  // Solid pens in modes that store one colour, inside a clip of one rectangle: straight stores.
  const bool store = (s.dash == PS_SOLID || (s.dash == PS_USERSTYLE && s.user &&
                                             std::all_of(s.user->begin(), s.user->end(),
                                                         [](DWORD d) { return d == 0; }))) &&
                     DestinationFree(s.rop2) && clip.count == 1;
  // Without store the rectangle is empty, so inside is never true and each segment goes through
  // CosmeticLine.
  const RECT r = store ? clip.rects[0] : RECT{0, 0, 0, 0};
  const uint32_t v = Rop2(s.rop2, s.color, 0);
  auto inside = [&](POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  // Every store here is the one colour v, so order does not matter: the rows the steep
  // segments of one or two columns cover are gathered per column and stored once, not once for
  // each segment that shares them (as a trace's column and its joins to the next do).
  LONG runX = 0, runY0 = 0, runY1 = 0;  // rows [runY0, runY1) of column runX
  auto flush = [&] {
    uint32_t *p = t.Row(runY0) + runX;
    for (LONG y = runY0; y < runY1; ++y, p += t.stride) *p = v;
    runY1 = runY0;
  };
  auto add = [&](LONG x, LONG y0, LONG y1) {
    if (y0 >= y1) return;
    // Runs that overlap or just touch are joined: [2, 5) and [5, 9) become [2, 9). A gap or
    // another column forces the pending run out first.
    if (x == runX && y0 <= runY1 && y1 >= runY0 && runY0 < runY1) {
      runY0 = std::min(runY0, y0);
      runY1 = std::max(runY1, y1);
      return;
    }
    flush();
    runX = x;
    runY0 = y0;
    runY1 = y1;
  };
  // StoreLine's pixels, as column runs where it steps along one or two columns.
  auto line = [&](POINT a, POINT b) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Going up, the rows are reversed: from a.y = 10, steps [0, 3) cover rows 10, 9 and 8, added
    // as [8, 11).
    auto steps = [&](LONG x, int i0, int i1) {  // steps [i0, i1) from a, in column x
      if (dy > 0)
        add(x, a.y + i0, a.y + i1);
      else
        add(x, a.y - i1 + 1, a.y - i0 + 1);
    };
    if (adx <= 1 && ady <= 1) {
      if (adx || ady) add(a.x, a.y, a.y + 1);
    } else if (adx == 0) {
      steps(a.x, 0, ady);
    } else if (adx == 1) {
      // The step at which the column changes, with ties as in K: for ady = 4 it is 3 going down
      // and 2 going up.
      const int firstHalf = std::min(ady, (ady - (dy < 0 ? 1 : 0)) / 2 + 1);
      steps(a.x, 0, firstHalf);
      steps(b.x, firstHalf, ady);
    } else {
      StoreLine(t, a, b, v);
    }
  };
  const POINT first = at(0);
  POINT a = first;
  bool aIn = inside(a);
  // Closed figures take one more round, i = n, back to the first point. Each segment omits its end
  // pixel, which the next draws as its start, so joints are not mixed twice.
  for (size_t i = 1; i <= n - (closed ? 0 : 1); ++i) {
    const POINT b = i < n ? at(i) : first;
    const bool bIn = inside(b);
    if (aIn && bIn)
      line(a, b);
    else
      CosmeticLine(t, clip, a, b, s, styleState);
    a = b;
    aIn = bIn;
  }
  if (runY0 < runY1) flush();
}

void CosmeticLine(const Target &t, const RegionData &clip, POINT a, POINT b, const LineStyle &s,
                  int &styleState, bool last) {
  // LineClip only borrows the pointer, so the vector has to live until the call returns.
  const std::vector<RECT> rects = clip.Rects();
  CosmeticLine(t, LineClip{clip.Box(), rects.data(), rects.size()}, a, b, s, styleState, last);
}

void BlendMask(const Target &t, const LineClip &clip, const RECT &bound, int x0, int y0, int w,
               int h, const uint8_t *mask, int stride, uint32_t color) {
  // Sums are made in 64 bits, as x0 + w could overflow an int. Starting no earlier than x0 and y0
  // keeps the mask offsets below from going negative.
  const int64_t l = std::max<int64_t>({bound.left, x0, 0}),
                r = std::min<int64_t>({int64_t{bound.right}, int64_t{x0} + w, int64_t{t.w}});
  const int64_t top = std::max<int64_t>({bound.top, y0, 0}),
                bottom = std::min<int64_t>({int64_t{bound.bottom}, int64_t{y0} + h, int64_t{t.h}});
  if (l >= r || top >= bottom) return;
  // The clip's rectangles are disjoint: each pixel is blended once.
  for (size_t i = 0; i < clip.count; ++i) {
    const RECT &c = clip.rects[i];
    const int x1 = int(std::max<int64_t>(c.left, l)), x2 = int(std::min<int64_t>(c.right, r));
    if (x1 >= x2) continue;
    for (int y = int(std::max<int64_t>(c.top, top)), y2 = int(std::min<int64_t>(c.bottom, bottom));
         y < y2; ++y) {
      BlendCoverageRow(t.Row(y) + x1, mask + static_cast<size_t>(y - y0) * stride + (x1 - x0),
                       size_t(x2 - x1), color);
    }
  }
}

}  // namespace qv::gdi
