// Drawing calls on DCs: lines, shapes, rectangle helpers, regions.
#include <algorithm>
#include <cmath>

#include "platform/base/rect.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/draw_internal.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/gdi/raster_internal.h"
#include "platform/gdi/region.h"

namespace qv::gdi {

// Opens the DC for one drawing call and fills c with its target and clip. True does not mean there
// are pixels to draw on: c.t stays empty when the DC does not draw or has no target, so callers
// record the call first and then test c.t. c.clip and c.lines point into the DC's clip cache
// instead of copying it, and hold only while that cache entry stands.
bool Begin(HDC h, Ctx &c) {
  if (!c.dc.Open(h)) return false;
  if (!Draws(c.dc)) return true;
  c.t = GetTarget(c.dc);
  if (c.t) {
    const ClipCache &k = CachedClip(c.dc, c.t);
    c.clip = &k.region;
    c.lines = {k.box, k.rects.data(), k.rects.size()};
  }
  return true;
}

Ctx::Ctx() {
  // clip is never null: until Begin finds a target it points at this shared empty region, so
  // clipping against it leaves nothing to draw.
  static const RegionData none;
  clip = &none;
}

Ctx::~Ctx() {
  // Runs on every way out of a drawing call, early returns included, so the entry points need not
  // report the change to the target themselves.
  if (t) Touched(t);
}

RegionData Ctx::Clip(RegionData r) const {
  // Takes a region in device units and returns it in target pixels. Callers must not add the
  // origin themselves, or it would count twice.
  r.Offset(t.origin.x, t.origin.y);
  return r.Intersect(*clip);
}

PenInfo PenOf(DC *dc, const Target &t) { return PenOf(dc, t, LogicalToDevice(dc)); }

PenInfo PenOf(DC *dc, const Target &t, const Xf &x) {
  PenInfo pi;
  Pen *p = SelectedPen(dc);
  // Without a pen the default PenInfo goes back as it is.
  if (!p) return pi;
  DWORD dash = p->Dash();
  pi.null = dash == PS_NULL;
  COLORREF c = p->dcPen ? dc->st.dcPen : p->color;
  pi.line.color = DevicePixel(t, c);
  pi.line.bk = DevicePixel(t, dc->st.bk);
  pi.line.opaqueBk = dc->st.bkMode == OPAQUE;
  pi.line.rop2 = dc->st.rop2;
  // An inside-frame pen draws as a solid line; only the insideFrame flag remembers the difference,
  // and FilledShape uses it to keep the border within the figure.
  pi.line.dash = dash == PS_INSIDEFRAME ? PS_SOLID : dash;
  pi.line.user = &p->user;
  pi.insideFrame = dash == PS_INSIDEFRAME;
  // Only extended pens can be cosmetic by style. Other pens count as geometric, so their width
  // follows the mapping.
  bool geometric = p->type == OBJ_EXTPEN ? (p->style & PS_TYPE_MASK) == PS_GEOMETRIC : true;
  double w = p->width;
  if (geometric && p->width > 0) w = ScaleX(x, p->width);
  // At least one pixel: a pen 3 wide at scale 0.25 gives 0.75, rounds to 1 and is then handled as
  // cosmetic. Width 0 ends there too.
  pi.width = std::max(1, Round(w));
  pi.cosmetic = pi.width <= 1 || !geometric;
  if (pi.cosmetic) pi.width = 1;
  // The wide stroke keeps the unrounded width, while pi.width is the whole number of pixels that
  // FilledShape erodes by.
  pi.wide.width = w;
  pi.wide.endcap = p->type == OBJ_EXTPEN ? (p->style & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND;
  pi.wide.join = p->type == OBJ_EXTPEN ? (p->style & PS_JOIN_MASK) : PS_JOIN_ROUND;
  pi.wide.dash = pi.line.dash;
  pi.wide.user = &p->user;
  pi.wide.miter = dc->st.miter;
  return pi;
}

// Device points (double) to target-pixel points.
static std::vector<std::pair<double, double>> ToTargetF(const Ctx &c, const POINT *pts, size_t n) {
  Xf x = LogicalToDevice(c.dc);
  std::vector<std::pair<double, double>> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto p = x.Map(pts[i].x, pts[i].y);
    // Rounded before the origin is added, as in the cosmetic path and in DevicePolygons, so wide
    // strokes, thin strokes and fills share the same vertices.
    out.push_back({Round(p.first) + double(c.t.origin.x), Round(p.second) + double(c.t.origin.y)});
  }
  return out;
}

StrokeSetup::StrokeSetup(Ctx &c) : x(LogicalToDevice(c.dc)), pi(PenOf(c.dc, c.t, x)) {
  // True when the mapping only moves points by whole pixels, as with a viewport origin of (10, 20)
  // and no scaling, where by becomes {10, 20}. Adding integers then gives the same points as Map.
  // The limit keeps the casts to LONG in range and rules out infinite offsets.
  shift = x.m11 == 1 && x.m22 == 1 && x.m12 == 0 && x.m21 == 0 && x.dx == std::floor(x.dx) &&
          x.dy == std::floor(x.dy) && std::abs(x.dx) <= kCoordLimit &&
          std::abs(x.dy) <= kCoordLimit;
  if (shift) by = {static_cast<LONG>(x.dx), static_cast<LONG>(x.dy)};
}

namespace {

// Everything a stroke set-up reads of the DC and its pen.
struct StrokeKey {
  uint64_t pen = 0;  // serial: a new pen never matches an old one
  COLORREF dcPen = 0, bk = 0;
  int bkMode = 0, rop2 = 0, gm = 0;
  float miter = 0;
  bool mono = false;
  LONG ext[4] = {}, org[4] = {};  // window and viewport
  float world[6] = {};
  bool operator==(const StrokeKey &) const = default;
};

// The DC owns this through strokeMemo. CachedStroke puts nothing but a KeptStroke there, which is
// what makes the static_cast here and in QuickLine valid.
struct KeptStroke : StrokeMemo {
  StrokeKey key;
  std::optional<StrokeSetup> setup;
  bool store = false;  // a solid cosmetic pen moved by whole pixels, storing `pixel`
  uint32_t pixel = 0;
  // QuickLine's view: the pen's handle names the pen the key was made for while it stays
  // selected, and a selected 32-bit DIB section's handle its pixels, which never move.
  HGDIOBJ pen = nullptr;
  HGDIOBJ bitmap = nullptr;
  uint32_t *row0 = nullptr;
  ptrdiff_t stride = 0;
  int w = 0, h = 0;
};

// The key's fields other than the pen.
bool Matches(const StrokeKey &k, const DCState &st, bool mono) {
  // Exact comparison, floats included: a needless rebuild costs time, a false match draws with the
  // wrong pen. A further DC field read by PenOf or the mapping must be added to StrokeKey, here
  // and to the copying in CachedStroke.
  return k.dcPen == st.dcPen && k.bk == st.bk && k.bkMode == st.bkMode && k.rop2 == st.rop2 &&
         k.gm == st.gm && k.miter == st.miter && k.mono == mono && k.ext[0] == st.wExt.cx &&
         k.ext[1] == st.wExt.cy && k.ext[2] == st.vExt.cx && k.ext[3] == st.vExt.cy &&
         k.org[0] == st.wOrg.x && k.org[1] == st.wOrg.y && k.org[2] == st.vOrg.x &&
         k.org[3] == st.vOrg.y && k.world[0] == st.world.eM11 && k.world[1] == st.world.eM12 &&
         k.world[2] == st.world.eM21 && k.world[3] == st.world.eM22 && k.world[4] == st.world.eDx &&
         k.world[5] == st.world.eDy;
}

}  // namespace

// Returns the set-up kept in the DC, building it again only when the pen or the state in the key
// has changed. The reference points into the memo and a later miss replaces the object in place,
// so hold it only while the DC's pen and state stay as they are.
const StrokeSetup &CachedStroke(Ctx &c) {
  const DCState &st = c.dc->st;
  const Pen *p = SelectedPen(c.dc);
  if (!c.dc->strokeMemo) c.dc->strokeMemo = std::make_unique<KeptStroke>();
  auto &m = static_cast<KeptStroke &>(*c.dc->strokeMemo);
  // Compared in place: a key built on the stack would queue behind the last call's pixels.
  if (m.setup && m.key.pen == (p ? p->serial : 0) && Matches(m.key, st, c.t.mono)) return *m.setup;
  StrokeKey &k = m.key;
  k.pen = p ? p->serial : 0;
  k.dcPen = st.dcPen;
  k.bk = st.bk;
  k.bkMode = st.bkMode;
  k.rop2 = st.rop2;
  k.gm = st.gm;
  k.miter = st.miter;
  k.mono = c.t.mono;
  const LONG ext[4] = {st.wExt.cx, st.wExt.cy, st.vExt.cx, st.vExt.cy};
  const LONG org[4] = {st.wOrg.x, st.wOrg.y, st.vOrg.x, st.vOrg.y};
  const float world[6] = {st.world.eM11, st.world.eM12, st.world.eM21,
                          st.world.eM22, st.world.eDx,  st.world.eDy};
  std::copy(ext, ext + 4, k.ext);
  std::copy(org, org + 4, k.org);
  std::copy(world, world + 6, k.world);
  m.setup.emplace(c);
  m.pen = st.pen;
  const PenInfo &pi = m.setup->pi;
  const LineStyle &ls = pi.line;
  // Set when each pixel of a line receives the same value whatever was there before, which lets
  // QuickLine store without reading. A user style whose lengths are all 0 counts as solid here.
  m.store = !pi.null && pi.cosmetic && m.setup->shift && DestinationFree(ls.rop2) &&
            (ls.dash == PS_SOLID ||
             (ls.dash == PS_USERSTYLE && ls.user &&
              std::all_of(ls.user->begin(), ls.user->end(), [](DWORD d) { return d == 0; })));
  // The 0 stands in for the destination. It has no influence when store is set, since the raster
  // operation is then free of it; otherwise pixel is not used.
  m.pixel = Rop2(ls.rop2, ls.color, 0);
  return *m.setup;
}

void StrokePolyline(Ctx &c, const POINT *pts, size_t n, bool closed) {
  // Tested before CachedStroke, so that a DC without a target or a line with fewer than two points
  // does not build a set-up.
  if (!c.t || n < 2) return;
  StrokePolyline(c, CachedStroke(c), pts, n, closed);
}

// Cosmetic pens are drawn segment by segment in pixels; wide pens become one region that is filled
// once.
void StrokePolyline(Ctx &c, const StrokeSetup &k, const POINT *pts, size_t n, bool closed) {
  if (!c.t || n < 2) return;
  const PenInfo &pi = k.pi;
  if (pi.null) return;
  if (pi.cosmetic) {
    if (k.shift) {
      // A whole-pixel shift maps in integers, to the same points.
      CosmeticPolyline(c.t, c.lines, pts, n, closed, k.by, pi.line, c.dc->styleState);
      return;
    }
    const Xf &x = k.x;
    const double ox = c.t.origin.x, oy = c.t.origin.y;
    // Each point is mapped once and serves as the end of one segment and the start of the next, so
    // neighbours meet on exactly the same pixel.
    auto at = [&](size_t i) {
      auto p = x.Map(pts[i].x, pts[i].y);
      return POINT{LONG(Round(p.first) + ox), LONG(Round(p.second) + oy)};
    };
    const POINT first = at(0);
    POINT a = first;
    for (size_t i = 1; i < n; ++i) {
      POINT b = at(i);
      // The dash position lives in the DC. Polyline, PolyPolygon and the arcs zero it before a
      // figure, while LineTo leaves it alone, so a pattern can run on over several LineTo calls.
      CosmeticLine(c.t, c.lines, a, b, pi.line, c.dc->styleState);
      a = b;
    }
    if (closed) CosmeticLine(c.t, c.lines, a, first, pi.line, c.dc->styleState);
    return;
  }
  auto tp = ToTargetF(c, pts, n);
  RECT lim = c.clip->Box();
  // As a region the stroke holds each pixel once even where segments overlap, so a raster
  // operation such as XOR does not cancel itself at the joins. The clip box limits how much of the
  // outline is worked out.
  RegionData r = StrokeRegion(tp, closed, pi.wide, &lim).Intersect(*c.clip);
  FillRegion(c.t, r, SolidPaint(pi.line.color), pi.line.rop2);
}

// Fills shape (device units) with the brush and draws its border with the pen. `bounds` is
// the shape's device rectangle; `make` builds the shape for a rectangle.
template <class Make>
static void FilledShape(Ctx &c, RECT d, Make make) {
  if (!c.t) return;
  PenInfo pi = PenOf(c.dc, c.t);
  Paint paint = PaintOf(c.dc, c.t, c.dc->st.brush);
  // Without a border the figure loses its last column and row: {0, 0, 10, 10} fills as {0, 0, 9,
  // 9}.
  if (pi.null) {
    d.right -= 1;
    d.bottom -= 1;
    RECT lim0 = c.clip->Box();
    OffsetRect(&lim0, -c.t.origin.x, -c.t.origin.y);
    InflateRect(&lim0, 2, 2);
    FillRegion(c.t, c.Clip(make(d, &lim0)), paint, c.dc->st.rop2);
    return;
  }
  RECT outer = d;
  int w = pi.width;
  // Shapes are built only near the visible part: within the reach of the erosion below.
  RECT lim = c.clip->Box();
  // The clip box is in target pixels but make works in device units, so the origin is taken off
  // again.
  OffsetRect(&lim, -c.t.origin.x, -c.t.origin.y);
  // A shape cut off right at the clip box would have a false edge there, and the erosion would
  // turn it into a visible border. The margin keeps such cut edges out of sight.
  const int reach = std::min(w, RegionData::kMaxErodeSteps) + 2;
  InflateRect(&lim, reach, reach);
  // A wide pen straddles the edge, so the shape grows by about half the width before it is eroded
  // by all of it. Width 4 on {10, 10, 20, 20} gives {8, 8, 21, 21} and an interior of {12, 12, 17,
  // 17}. Cosmetic and inside-frame pens start from the edge itself.
  if (!pi.cosmetic && !pi.insideFrame) {
    int lo = w / 2, hi = (w - 1) / 2;
    outer = {d.left - lo, d.top - lo, d.right + hi, d.bottom + hi};
  }
  RegionData shape = make(outer, &lim);
  // Erosion by w pixels, worked only as far as the clip can show it.
  RECT view = c.clip->Box();
  OffsetRect(&view, -c.t.origin.x, -c.t.origin.y);
  RegionData inner = shape.ErodeSteps(w, w, &view);
  FillRegion(c.t, c.Clip(inner), paint, c.dc->st.rop2);
  // The border is what the erosion took away, so interior and border share no pixel and a raster
  // operation that reads the destination is applied to each pixel once.
  RegionData border = RegionData::Combine(shape, inner, RgnOp::Diff);
  if (pi.cosmetic && pi.line.dash != PS_SOLID) {
    // Styled borders: trace the border pixels of a rectangle in order.
    POINT p[5] = {{d.left, d.top},
                  {d.right - 1, d.top},
                  {d.right - 1, d.bottom - 1},
                  {d.left, d.bottom - 1},
                  {d.left, d.top}};
    for (int i = 0; i < 4; ++i) {
      POINT a{p[i].x + c.t.origin.x, p[i].y + c.t.origin.y};
      POINT b{p[i + 1].x + c.t.origin.x, p[i + 1].y + c.t.origin.y};
      CosmeticLine(c.t, c.lines, a, b, pi.line, c.dc->styleState);
    }
    return;
  }
  FillRegion(c.t, c.Clip(border), SolidPaint(pi.line.color), pi.line.rop2);
}

void FillDeviceRegion(Ctx &c, const RegionData &devRgn, HBRUSH brush, int rop2) {
  if (!c.t) return;
  FillRegion(c.t, c.Clip(devRgn), PaintOf(c.dc, c.t, brush), rop2);
}

std::vector<std::pair<double, double>> ArcPoints(const DC *dc, RECT box, POINT s, POINT e,
                                                 bool full) {
  // Works in logical units; the result is in logical units too.
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double rx = std::abs(box.right - box.left) / 2.0, ry = std::abs(box.bottom - box.top) / 2.0;
  std::vector<std::pair<double, double>> out;
  // A flat box has no arc; the empty result is what ArcShape and Ellipse test for.
  if (rx <= 0 || ry <= 0) return out;
  // Dividing by the radii turns the ellipse into a unit circle, so s and e need not lie on the
  // curve; only their direction from the centre counts. y is negated because it grows downwards:
  // for the box {0, 0, 100, 50}, the point (50, 0) gives atan2(1, 0), a quarter turn.
  double a0 = std::atan2(-(s.y - cy) / ry, (s.x - cx) / rx);
  double a1 = std::atan2(-(e.y - cy) / ry, (e.x - cx) / rx);
  Xf x = LogicalToDevice(dc);
  // A mapping with a negative determinant mirrors the picture. The direction is reversed here so
  // that the arc runs on the device the way arcDir says.
  bool flipped = (x.m11 * x.m22 - x.m12 * x.m21) < 0;
  bool ccw = (dc->st.arcDir == AD_COUNTERCLOCKWISE) != flipped;
  double sweep;
  if (ccw) {
    // Brought into the range above 0 up to a full turn, so equal start and end angles give the
    // whole ellipse. From a quarter turn to angle 0 this is three quarters of a turn; clockwise it
    // would be minus one quarter.
    sweep = a1 - a0;
    while (sweep <= 0) sweep += 2 * M_PI;
  } else {
    sweep = a1 - a0;
    while (sweep >= 0) sweep -= 2 * M_PI;
  }
  if (full) sweep = ccw ? 2 * M_PI : -2 * M_PI;
  double devR = std::max(ScaleX(dc, rx), ScaleY(dc, ry));
  // Half the arc's length in device pixels, so one step covers about two pixels: a full circle of
  // radius 100 gets 314 steps. The bound is tested before the cast, so a huge value never reaches
  // the int conversion.
  double along = std::abs(sweep) * devR / 2;
  int steps = along < 2048 ? std::max(8, static_cast<int>(along)) : 2048;  // also NaN
  // Both ends are included, which makes steps + 1 points.
  for (int i = 0; i <= steps; ++i) {
    double a = a0 + sweep * i / steps;
    out.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return out;
}

void BezierPoints(const POINT *p, std::vector<std::pair<double, double>> &out) {
  // p[0] is the start; appends the points after it.
  double len = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y) +
               std::hypot(p[2].x - p[1].x, p[2].y - p[1].y) +
               std::hypot(p[3].x - p[2].x, p[3].y - p[2].y);
  // The control polygon is at least as long as the curve, so its length is a safe measure: 90
  // units give 30 steps of about 3 units. Leaving out the start point lets Bezier chain curves
  // without doubling the joints.
  int steps = len / 3 < 512 ? std::max(4, static_cast<int>(len / 3)) : 512;
  for (int i = 1; i <= steps; ++i) {
    double t = double(i) / steps, u = 1 - t;
    double x =
        u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
    double y =
        u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
    out.push_back({x, y});
  }
}

std::vector<POINT> Rounded(const std::vector<std::pair<double, double>> &v) {
  std::vector<POINT> out;
  for (auto &p : v) {
    POINT q{Round(p.first), Round(p.second)};
    // Drops only repeats that follow each other: 0.2, 0.4, 1.1 on one row become 0 and 1. A closed
    // curve keeps its last point equal to its first, and a tiny curve may shrink to a single
    // point, which StrokePolyline ignores.
    if (out.empty() || out.back().x != q.x || out.back().y != q.y) out.push_back(q);
  }
  return out;
}

RegionData DevicePolygons(const DC *dc, const std::vector<std::vector<POINT>> &polys, bool winding,
                          const RECT *limit) {
  Xf x = LogicalToDevice(dc);
  std::vector<std::vector<std::pair<double, double>>> dp;
  for (const auto &poly : polys) {
    std::vector<std::pair<double, double>> q;
    for (const POINT &p : poly) {
      auto m = x.Map(p.x, p.y);
      // Vertices are rounded before the fill is worked out, as they are for strokes, so the filled
      // area and the outline meet.
      q.push_back({double(Round(m.first)), double(Round(m.second))});
    }
    dp.push_back(std::move(q));
  }
  return RegionData::FromPolygons(dp, winding, limit);
}

void FillPolygons(Ctx &c, const std::vector<std::vector<POINT>> &polys) {
  if (!c.t) return;
  RECT lim = c.clip->Box();
  OffsetRect(&lim, -c.t.origin.x, -c.t.origin.y);
  RegionData r = DevicePolygons(c.dc, polys, c.dc->st.fillMode == WINDING, &lim);
  FillRegion(c.t, c.Clip(r), PaintOf(c.dc, c.t, c.dc->st.brush), c.dc->st.rop2);
}

}  // namespace qv::gdi

using namespace qv::gdi;

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  Ctx c;
  if (!Begin(h, c)) return CLR_INVALID;
  Rec(c.dc, "SetPixel", {x, y, color});
  if (c.dc->emf) EmfPixel(c.dc, x, y, color);
  // Without pixels, as when only a metafile is written, the requested colour is the answer, so
  // SetPixelV still reports success.
  if (!c.t) return color & 0xFFFFFF;
  POINT p = ToDevice(c.dc, x, y);
  p.x += c.t.origin.x;
  p.y += c.t.origin.y;
  // A point outside the clip is an error result here, which SetPixelV turns into FALSE.
  if (!c.clip->Contains(p.x, p.y)) return CLR_INVALID;
  uint32_t v = DevicePixel(c.t, color);
  c.t.Row(p.y)[p.x] = v;
  // Converted back from the stored pixel, so the caller learns the colour the target really took.
  return ToColor(v);
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF c) { return SetPixel(h, x, y, c) != CLR_INVALID; }

COLORREF GetPixel(HDC h, int x, int y) {
  // Reads without a Ctx, whose destructor would report the target as touched.
  auto dc = GetDC_(h);
  if (!dc) return CLR_INVALID;
  Target t = GetTarget(dc);
  if (!t) return CLR_INVALID;
  POINT p = ToDevice(dc, x, y);
  p.x += t.origin.x;
  p.y += t.origin.y;
  if (!CachedClip(dc, t).region.Contains(p.x, p.y)) return CLR_INVALID;
  return ToColor(t.Row(p.y)[p.x]);
}

namespace {

// LineTo on a memory DC whose pen, state, bitmap and clip are as the last stroke found them,
// for a line inside the clip's one rectangle: the pixels CosmeticPolyline stores, without the
// set-up. False (nothing done) for everything else.
bool QuickLine(DC *dc, int x, int y) {
  // Recording, metafiles and open paths need the steps LineTo takes after Begin, so they are left
  // to it, as is a DC that has not stroked anything yet.
  if (dc->recorder || dc->emf || dc->path.open || dc->kind != DCKind::Memory || !dc->strokeMemo)
    return false;
  auto &m = static_cast<KeptStroke &>(*dc->strokeMemo);
  // Passing false for mono turns away a set-up made for a monochrome target, whose pixel value
  // would not suit a 32-bit bitmap.
  if (!m.store || dc->st.pen != m.pen || !Matches(m.key, dc->st, false)) return false;
  if (dc->st.bitmap != m.bitmap) {
    Bitmap *bm = SelectedBitmap(dc);
    if (!bm || bm->stock || !bm->DirectPixels()) return false;
    m.bitmap = dc->st.bitmap;
    m.row0 = bm->Row(0);
    // Measured between two rows in pixels, so its sign follows the row order in memory. A bitmap
    // of one row has no second row to measure by, and the width serves.
    m.stride = bm->height > 1 ? bm->Row(1) - m.row0 : bm->width;
    m.w = bm->width;
    m.h = bm->height;
  }
  const ClipCache &k = dc->clipCache;
  // The cache is only checked here, never rebuilt. If it does not fit the bitmap's size and the
  // current clip, LineTo goes on to Begin, which brings it up to date for the next line.
  if (!k.valid || k.rects.size() != 1 || k.w != m.w || k.h != m.h || k.origin.x || k.origin.y ||
      k.visible || !(k.clip == dc->st.clip))
    return false;
  const POINT by = m.setup->by;
  // Added in 64 bits and then clamped, so coordinates near the ends of the int range cannot wrap
  // round into the bitmap.
  const POINT a{ClampCoord(int64_t{dc->st.cur.x} + by.x), ClampCoord(int64_t{dc->st.cur.y} + by.y)};
  const POINT b{ClampCoord(int64_t{x} + by.x), ClampCoord(int64_t{y} + by.y)};
  const RECT &r = k.rects[0];
  // Right and bottom are exclusive. With both ends inside one rectangle the whole line is inside,
  // which is why StoreLine can do without a clip.
  if (a.x < r.left || a.x >= r.right || a.y < r.top || a.y >= r.bottom || b.x < r.left ||
      b.x >= r.right || b.y < r.top || b.y >= r.bottom)
    return false;
  Target t;
  t.row0 = m.row0;
  t.stride = m.stride;
  StoreLine(t, a, b, m.pixel);
  dc->st.cur = {x, y};
  return true;
}

}  // namespace

BOOL LineTo(HDC h, int x, int y) {
  if (DC *dc = KeptDC(h); dc && QuickLine(dc, x, y)) return TRUE;
  Ctx c;
  if (!Begin(h, c)) return FALSE;
  Rec(c.dc, "LineTo", {x, y});
  // Inside a path bracket the figure is the path's, not ink: a metafile keeps only the move
  // (the path reaches it as a clip region or as the figures the path is drawn with).
  if (c.dc->emf) EmfPoint(c.dc, c.dc->path.open ? 27 /* EMR_MOVETOEX */ : 54 /* EMR_LINETO */, x, y);
  // The line starts at the old current position, so this must be read before cur is moved below.
  POINT pts[2] = {c.dc->st.cur, {x, y}};
  if (c.dc->path.open)
    PathLineTo(c.dc, x, y);
  else
    StrokePolyline(c, pts, 2, false);
  c.dc->st.cur = {x, y};
  return TRUE;
}

namespace {

// Polyline on a DC already begun; `setup` keeps the stroke's set-up across calls.
BOOL PolylineIn(Ctx &c, const POINT *pts, int n, const StrokeSetup *&setup) {
  if (!pts || n < 2) return FALSE;
  Rec(c.dc, "Polyline", {n}, pts, n);
  if (c.dc->emf && !c.dc->path.open) EmfPoly(c.dc, 4 /* EMR_POLYLINE */, pts, n);
  if (c.dc->path.open) {
    PathMoveTo(c.dc, pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) PathLineTo(c.dc, pts[i].x, pts[i].y);
    return TRUE;
  }
  // Every polyline starts its dash pattern afresh.
  c.dc->styleState = 0;
  if (!c.t) return TRUE;
  // Looked up at the first polyline that is really drawn and then shared through the caller's
  // pointer. That holds because nothing in PolyPolyline's loop changes the pen or the state in the
  // key.
  if (!setup) setup = &CachedStroke(c);
  StrokePolyline(c, *setup, pts, n, false);
  return TRUE;
}

}  // namespace

BOOL Polyline(HDC h, const POINT *pts, int n) {
  Ctx c;
  if (!Begin(h, c)) return FALSE;
  const StrokeSetup *setup = nullptr;
  return PolylineIn(c, pts, n, setup);
}

BOOL PolylineTo(HDC h, const POINT *pts, DWORD n) {
  Ctx c;
  if (!Begin(h, c) || !pts || !n) return FALSE;
  Rec(c.dc, "PolylineTo", {n}, pts, n);
  if (c.dc->emf) EmfPoly(c.dc, 6 /* EMR_POLYLINETO */, pts, n);
  // The current position becomes the first point of the stroke. The path branch passes only the
  // new points.
  std::vector<POINT> v{c.dc->st.cur};
  v.insert(v.end(), pts, pts + n);
  if (c.dc->path.open) {
    for (DWORD i = 0; i < n; ++i) PathLineTo(c.dc, pts[i].x, pts[i].y);
  } else {
    StrokePolyline(c, v.data(), v.size(), false);
  }
  c.dc->st.cur = pts[n - 1];
  return TRUE;
}

BOOL PolyPolyline(HDC h, const POINT *pts, const DWORD *counts, DWORD polys) {
  Ctx c;
  if (!Begin(h, c) || !pts || !counts) return FALSE;
  if (c.dc->emf) EmfPolyPoly(c.dc, 7 /* EMR_POLYPOLYLINE */, pts, counts, polys);
  bool mute = c.dc->emfMute;
  // The figure is already in the metafile as one EMR_POLYPOLYLINE. Without the mute, each
  // PolylineIn would add its polyline a second time. The earlier value is put back afterwards in
  // case it was already set.
  c.dc->emfMute = true;
  const POINT *p = pts;
  const StrokeSetup *setup = nullptr;
  for (DWORD i = 0; i < polys; ++i) {
    // The result is ignored: a piece with fewer than two points is skipped, and the pointer still
    // moves on by its count.
    PolylineIn(c, p, static_cast<int>(counts[i]), setup);
    p += counts[i];
  }
  c.dc->emfMute = mute;
  return TRUE;
}

BOOL Polygon(HDC h, const POINT *pts, int n) { return PolyPolygon(h, pts, &n, 1); }

BOOL PolyPolygon(HDC h, const POINT *pts, const INT *counts, int polys) {
  Ctx c;
  if (!Begin(h, c) || !pts || !counts || polys <= 0) return FALSE;
  int total = 0;
  for (int i = 0; i < polys; ++i) {
    // All counts are checked before anything is recorded or drawn, so a bad one leaves no
    // half-finished figure. The path loop below also relies on this when it reads poly[0].
    if (counts[i] < 2) return FALSE;
    total += counts[i];
  }
  Rec(c.dc, polys == 1 ? "Polygon" : "PolyPolygon", {polys}, pts, total);
  if (c.dc->emf) {
    if (polys == 1)
      EmfPoly(c.dc, 3 /* EMR_POLYGON */, pts, counts[0]);
    else {
      std::vector<DWORD> cnt(counts, counts + polys);
      EmfPolyPoly(c.dc, 8 /* EMR_POLYPOLYGON */, pts, cnt.data(), polys);
    }
  }
  std::vector<std::vector<POINT>> v;
  const POINT *p = pts;
  for (int i = 0; i < polys; ++i) {
    v.emplace_back(p, p + counts[i]);
    p += counts[i];
  }
  if (c.dc->path.open) {
    for (auto &poly : v) {
      PathMoveTo(c.dc, poly[0].x, poly[0].y);
      for (size_t k = 1; k < poly.size(); ++k) PathLineTo(c.dc, poly[k].x, poly[k].y);
      PathClose(c.dc);
    }
    return TRUE;
  }
  // All polygons are filled in one go, so the fill mode also decides where they overlap; one
  // inside another can form a hole. The outlines follow, to lie on top of the fill.
  FillPolygons(c, v);
  for (auto &poly : v) {
    c.dc->styleState = 0;
    StrokePolyline(c, poly.data(), poly.size(), true);
  }
  return TRUE;
}

namespace {

BOOL Bezier(HDC h, const POINT *pts, DWORD n, bool to) {
  Ctx c;
  if (!Begin(h, c) || !pts) return FALSE;
  // Each curve takes three new points. PolyBezier brings its own start as well, so 4, 7 or 10
  // points are valid; PolyBezierTo starts at the current position and takes 3, 6 or 9. With 0
  // points it succeeds and draws nothing.
  if (to ? n % 3 != 0 : (n < 4 || (n - 1) % 3 != 0)) return FALSE;
  Rec(c.dc, to ? "PolyBezierTo" : "PolyBezier", {n}, pts, n);
  if (c.dc->emf) EmfPoly(c.dc, to ? 5 /* EMR_POLYBEZIERTO */ : 2 /* EMR_POLYBEZIER */, pts, n);
  std::vector<POINT> all;
  if (to) all.push_back(c.dc->st.cur);
  all.insert(all.end(), pts, pts + n);
  std::vector<std::pair<double, double>> f{{double(all[0].x), double(all[0].y)}};
  // Steps by three because a curve's last point is the next one's first: 7 points give curves at 0
  // and 3.
  for (size_t i = 0; i + 3 < all.size(); i += 3) BezierPoints(&all[i], f);
  std::vector<POINT> r = Rounded(f);
  if (c.dc->path.open) {
    if (!to) PathMoveTo(c.dc, all[0].x, all[0].y);
    for (size_t i = 1; i < r.size(); ++i) PathLineTo(c.dc, r[i].x, r[i].y);
  } else {
    StrokePolyline(c, r.data(), r.size(), false);
  }
  // The exact last point given, not the end of the flattened and rounded curve.
  if (to) c.dc->st.cur = all.back();
  return TRUE;
}

}  // namespace

BOOL PolyBezier(HDC h, const POINT *pts, DWORD n) { return Bezier(h, pts, n, false); }
BOOL PolyBezierTo(HDC h, const POINT *pts, DWORD n) { return Bezier(h, pts, n, true); }

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  Ctx c;
  if (!Begin(h, c)) return FALSE;
  Rec(c.dc, "Rectangle", {l, t, r, b});
  if (c.dc->emf) EmfRect(c.dc, 43 /* EMR_RECTANGLE */, {l, t, r, b});
  if (c.dc->path.open) {
    POINT p[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    PathMoveTo(c.dc, l, t);
    for (int i = 1; i < 4; ++i) PathLineTo(c.dc, p[i].x, p[i].y);
    PathClose(c.dc);
    return TRUE;
  }
  RECT d = ToDeviceRect(c.dc, {l, t, r, b});
  FilledShape(c, d, [](RECT q, const RECT *lim) {
    RECT r;
    // Only the part near the clip is built; a rectangle wholly outside gives an empty region.
    if (!IntersectRect(&r, &q, lim)) return RegionData();
    return RegionData::FromRect(r);
  });
  return TRUE;
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int w, int ht) {
  Ctx c;
  if (!Begin(h, c)) return FALSE;
  Rec(c.dc, "RoundRect", {l, t, r, b, w, ht});
  if (c.dc->emf) EmfRoundRect(c.dc, {l, t, r, b}, w, ht);
  RECT d = ToDeviceRect(c.dc, {l, t, r, b});
  // The corner sizes are scaled to pixels here because FilledShape builds its shapes in device
  // units.
  int dw = Round(ScaleX(c.dc, w)), dh = Round(ScaleY(c.dc, ht));
  FilledShape(c, d, [&](RECT q, const RECT *lim) {
    return RegionData::RoundRect(q.left, q.top, q.right, q.bottom, dw, dh, lim);
  });
  return TRUE;
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
  Ctx c;
  if (!Begin(h, c)) return FALSE;
  Rec(c.dc, "Ellipse", {l, t, r, b});
  if (c.dc->emf) EmfRect(c.dc, 42 /* EMR_ELLIPSE */, {l, t, r, b});
  if (c.dc->path.open) {
    // Start and end are the same point; the full flag makes the sweep one whole turn.
    auto pts = Rounded(ArcPoints(c.dc, {l, t, r, b}, {r, (t + b) / 2}, {r, (t + b) / 2}, true));
    if (!pts.empty()) {
      PathMoveTo(c.dc, pts[0].x, pts[0].y);
      for (size_t i = 1; i < pts.size(); ++i) PathLineTo(c.dc, pts[i].x, pts[i].y);
      PathClose(c.dc);
    }
    return TRUE;
  }
  RECT d = ToDeviceRect(c.dc, {l, t, r, b});
  FilledShape(c, d, [](RECT q, const RECT *lim) {
    return RegionData::Ellipse(q.left, q.top, q.right, q.bottom, lim);
  });
  return TRUE;
}

namespace {

enum class ArcKind { Arc, ArcTo, Pie, Chord };

BOOL ArcShape(HDC h, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  Ctx c;
  if (!Begin(h, c)) return FALSE;
  static const char *names[] = {"Arc", "ArcTo", "Pie", "Chord"};
  // Indexed by ArcKind like names, so the order of both tables must match the enum: Pie is 2 and
  // takes 47.
  static const DWORD types[] = {45, 55, 47, 46};
  Rec(c.dc, names[static_cast<int>(kind)], {l, t, r, b, xs, ys, xe, ye});
  if (c.dc->emf) EmfArc(c.dc, types[static_cast<int>(kind)], {l, t, r, b}, {xs, ys}, {xe, ye});
  // The box excludes its right and bottom edge like the other figures.
  RECT box{l, t, r - 1, b - 1};
  auto pts = Rounded(ArcPoints(c.dc, box, {xs, ys}, {xe, ye}, false));
  if (pts.empty()) return FALSE;
  if (kind == ArcKind::ArcTo) {
    // A straight line from the current position to the arc's start comes first; afterwards the
    // position is the arc's end.
    std::vector<POINT> v{c.dc->st.cur};
    v.insert(v.end(), pts.begin(), pts.end());
    if (c.dc->path.open)
      for (auto &p : v) PathLineTo(c.dc, p.x, p.y);
    else
      StrokePolyline(c, v.data(), v.size(), false);
    c.dc->st.cur = pts.back();
    return TRUE;
  }
  if (kind == ArcKind::Arc) {
    if (!c.dc->path.open) {
      c.dc->styleState = 0;
      StrokePolyline(c, pts.data(), pts.size(), false);
    }
    return TRUE;
  }
  // With the centre as an extra point, closing the outline draws the two radii. A chord has no
  // such point, so closing it draws the straight line between the arc's ends.
  if (kind == ArcKind::Pie) pts.push_back({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  if (Brush *br = SelectedBrush(c.dc); br && br->style != BS_NULL) FillPolygons(c, {pts});
  c.dc->styleState = 0;
  StrokePolyline(c, pts.data(), pts.size(), true);
  return TRUE;
}

}  // namespace

BOOL Arc(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcShape(h, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}
BOOL ArcTo(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcShape(h, ArcKind::ArcTo, l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcShape(h, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcShape(h, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

BOOL AngleArc(HDC h, int x, int y, DWORD r, FLOAT start, FLOAT sweep) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  double a0 = start * M_PI / 180, a1 = (start + sweep) * M_PI / 180;
  // Angles are in degrees, counterclockwise from the positive x axis, hence the minus for y.
  POINT s{Round(x + r * std::cos(a0)), Round(y - r * std::sin(a0))};
  POINT e{Round(x + r * std::cos(a1)), Round(y - r * std::sin(a1))};
  int old = dc->st.arcDir;
  // ArcShape reads the direction from the DC, so it is set for the one call and put back whether
  // or not that succeeds.
  dc->st.arcDir = sweep >= 0 ? AD_COUNTERCLOCKWISE : AD_CLOCKWISE;
  int rr = static_cast<int>(r);
  // The extra 1 makes up for the right and bottom edge that ArcShape leaves out: x = 50 and r = 10
  // pass 40 to 61, used as 40 to 60 with the centre at exactly 50.
  BOOL ok = ArcTo(h, x - rr, y - rr, x + rr + 1, y + rr + 1, s.x, s.y, e.x, e.y);
  dc->st.arcDir = old;
  return ok;
}

int FillRect(HDC h, const RECT *r, HBRUSH brush) {
  Ctx c;
  if (!Begin(h, c) || !r) return FALSE;
  brush = ResolveBrush(brush);
  // An invalid brush is refused before anything reaches the recorder or the metafile.
  if (!GetBrush(brush)) return FALSE;
  Rec(c.dc, "FillRect", {r->left, r->top, r->right, r->bottom});
  if (c.dc->emf) EmfFillRect(c.dc, *r, brush);
  if (!c.t) return TRUE;
  RECT d = ToDeviceRect(c.dc, *r);
  OffsetRect(&d, c.t.origin.x, c.t.origin.y);
  // Always a plain copy, whatever raster operation the DC has set. d is already in target pixels
  // here, unlike the regions that go through c.Clip.
  FillClippedRect(c.t, c.lines, d, PaintOf(c.dc, c.t, brush), R2_COPYPEN);
  return TRUE;
}

int FrameRect(HDC h, const RECT *r, HBRUSH brush) {
  Ctx c;
  if (!Begin(h, c) || !r) return FALSE;
  brush = ResolveBrush(brush);
  if (!GetBrush(brush)) return FALSE;
  Rec(c.dc, "FrameRect", {r->left, r->top, r->right, r->bottom});
  // An empty or inverted rectangle has no frame; it fails before the metafile receives strips for
  // it.
  if (r->right <= r->left || r->bottom <= r->top) return FALSE;
  if (c.dc->emf) {
    // The metafile gets four strips one logical unit thick, while the frame drawn below is one
    // device pixel thick at any scale.
    EmfFillRect(c.dc, {r->left, r->top, r->right, r->top + 1}, brush);
    EmfFillRect(c.dc, {r->left, r->bottom - 1, r->right, r->bottom}, brush);
    EmfFillRect(c.dc, {r->left, r->top, r->left + 1, r->bottom}, brush);
    EmfFillRect(c.dc, {r->right - 1, r->top, r->right, r->bottom}, brush);
  }
  if (!c.t) return TRUE;
  RECT d = ToDeviceRect(c.dc, *r);
  RegionData outer = RegionData::FromRect(d);
  RegionData inner = RegionData::FromRect(d.left + 1, d.top + 1, d.right - 1, d.bottom - 1);
  FillDeviceRegion(c, RegionData::Combine(outer, inner, RgnOp::Diff), brush, R2_COPYPEN);
  return TRUE;
}

BOOL InvertRect(HDC h, const RECT *r) {
  Ctx c;
  if (!Begin(h, c) || !r) return FALSE;
  Rec(c.dc, "InvertRect", {r->left, r->top, r->right, r->bottom});
  if (c.dc->emf)
    EmfPatBlt(c.dc, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
  if (!c.t) return TRUE;
  RECT d = ToDeviceRect(c.dc, *r);
  // R2_NOT uses only the destination, so the paint's colour does not matter. Inverting the same
  // rectangle twice brings the old colours back.
  FillRegion(c.t, c.Clip(RegionData::FromRect(d)), SolidPaint(0), R2_NOT);
  return TRUE;
}

BOOL DrawFocusRect(HDC h, const RECT *r) {
  Ctx c;
  if (!Begin(h, c) || !r) return FALSE;
  Rec(c.dc, "DrawFocusRect", {r->left, r->top, r->right, r->bottom});
  if (!c.t) return TRUE;
  RECT d = ToDeviceRect(c.dc, *r);
  if (d.right <= d.left || d.bottom <= d.top) return TRUE;
  RegionData outer = RegionData::FromRect(d);
  RegionData inner = RegionData::FromRect(d.left + 1, d.top + 1, d.right - 1, d.bottom - 1);
  RegionData frame = c.Clip(RegionData::Combine(outer, inner, RgnOp::Diff));
  // A checker of inverted pixels, aligned to the device origin.
  ForEachPixel(c.t, frame, [&](int x, int y, uint32_t &px) {
    // Inverts every second pixel, so a second call with the same rectangle erases the frame. Which
    // pixels are chosen depends on position alone, not on the rectangle, so the two calls agree.
    // 0x123456 becomes 0xEDCBA9, with alpha set to 0xFF.
    if (((x - c.t.origin.x) + (y - c.t.origin.y)) % 2 == 0) px = 0xFF000000u | (~px & 0xFFFFFFu);
  });
  return TRUE;
}

BOOL PatBlt(HDC h, int x, int y, int w, int ht, DWORD rop) {
  Ctx c;
  if (!Begin(h, c)) return FALSE;
  Rec(c.dc, "PatBlt", {x, y, w, ht, rop});
  if (c.dc->emf) EmfPatBlt(c.dc, x, y, w, ht, rop);
  if (!c.t) return TRUE;
  RECT d = ToDeviceRect(c.dc, ExtentRect(x, y, w, ht));
  // The raster operation may combine the brush with what is already there, so the DC's selected
  // brush is passed along even if rop makes no use of it.
  PatRegion(c.t, c.Clip(RegionData::FromRect(d)), PaintOf(c.dc, c.t, c.dc->st.brush), rop);
  return TRUE;
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  Ctx c;
  auto r = GetRegion(rgn);
  brush = ResolveBrush(brush);
  if (!Begin(h, c) || !r || !GetBrush(brush)) return FALSE;
  Rec(c.dc, "FillRgn", {});
  if (c.dc->emf)
    for (const RECT &q : r->rgn.Rects()) EmfFillRect(c.dc, q, brush);
  FillDeviceRegion(c, r->rgn, brush, R2_COPYPEN);
  return TRUE;
}

BOOL PaintRgn(HDC h, HRGN rgn) {
  auto dc = GetDC_(h);
  return dc ? FillRgn(h, rgn, dc->st.brush) : FALSE;
}

BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int w, int ht) {
  Ctx c;
  auto r = GetRegion(rgn);
  brush = ResolveBrush(brush);
  if (!Begin(h, c) || !r || !GetBrush(brush)) return FALSE;
  Rec(c.dc, "FrameRgn", {w, ht});
  // Drawn only, not recorded: the frame is worked only as far as the clip shows it.
  RECT view{};
  const RECT *seen = nullptr;
  // A metafile has to hold the whole frame, so seen stays null for it and the erosion is worked in
  // full.
  if (c.t && !c.dc->emf) {
    view = c.clip->Box();
    OffsetRect(&view, -c.t.origin.x, -c.t.origin.y);
    seen = &view;
  }
  // A frame with neither side above 1 is still one pixel thick, since both sizes are raised to at
  // least 1.
  RegionData inner = w > 1 || ht > 1 ? r->rgn.ErodeSteps(w, ht, seen)
                                     : r->rgn.Erode(std::max(1, w), std::max(1, ht));
  RegionData frame = RegionData::Combine(r->rgn, inner, RgnOp::Diff);
  if (c.dc->emf)
    for (const RECT &q : frame.Rects()) EmfFillRect(c.dc, q, brush);
  FillDeviceRegion(c, frame, brush, R2_COPYPEN);
  return TRUE;
}

BOOL InvertRgn(HDC h, HRGN rgn) {
  Ctx c;
  auto r = GetRegion(rgn);
  if (!Begin(h, c) || !r) return FALSE;
  Rec(c.dc, "InvertRgn", {});
  if (c.dc->emf)
    for (const RECT &q : r->rgn.Rects())
      EmfPatBlt(c.dc, q.left, q.top, q.right - q.left, q.bottom - q.top, DSTINVERT);
  // As in InvertRect, R2_NOT ignores the paint, and calling this again undoes it.
  if (c.t) FillRegion(c.t, c.Clip(r->rgn), SolidPaint(0), R2_NOT);
  return TRUE;
}
