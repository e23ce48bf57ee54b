// Device contexts: kinds, state, mapping, clipping, device capabilities, recording.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/rect.h"
#include "platform/base/utf16.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/print_internal.h"
#include "platform/gdi/recording.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"

namespace qv::gdi {

namespace {

// Fills a fresh DC with the stock objects. Each handle put into the state takes one reference
// here, and DeleteDC gives it back through RefState, so a handle added to DCState has to be added
// in both places.
void InitState(DC *dc) {
  dc->st.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  dc->st.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  dc->st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  dc->st.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  if (dc->kind == DCKind::Memory) {
    dc->st.bitmap = DefaultBitmap();
    // Selecting a bitmap counts twice over: a claim says that a DC has it selected now, and the
    // AddRef below keeps the object referenced. DeleteDC undoes the two separately.
    if (auto bm = GetBitmap(dc->st.bitmap)) ClaimBitmap(bm);
  }
  AddRef(dc->st.pen);
  AddRef(dc->st.brush);
  AddRef(dc->st.font);
  AddRef(dc->st.palette);
  AddRef(dc->st.bitmap);
}

// Adds or drops one reference on each object handle that a state holds. A DCState copied into the
// saved stack owns its own references, so each copy needs one call with true and, at its end, one
// with false.
void RefState(const DCState &s, bool add) {
  for (HGDIOBJ h :
       {static_cast<HGDIOBJ>(s.pen), static_cast<HGDIOBJ>(s.brush), static_cast<HGDIOBJ>(s.font),
        static_cast<HGDIOBJ>(s.palette), static_cast<HGDIOBJ>(s.bitmap)}) {
    if (add)
      AddRef(h);
    else
      Release(h);
  }
}

}  // namespace

DC::~DC() = default;

// Shared first step of the DC creators: allocates, registers, then sets the default state. The
// caller fills in what is special to its kind and returns Handle(dc); DeleteDC is the counterpart.
DC *NewDC(DCKind kind) {
  DC *dc = new DC(kind);
  Register(dc);
  InitState(dc);
  return dc;
}

// Solves the 2x2 part by its determinant, then finds the offset that undoes dx and dy. A scale of
// 2 with dx 10 gives det 4, m11 0.5 and dx -5, so device 10 goes back to 0. A zero determinant
// returns false and leaves o untouched. o must be a different object from this one, because its
// fields are written while the source fields are still being read.
bool Xf::Invert(Xf &o) const {
  double det = m11 * m22 - m12 * m21;
  if (det == 0) return false;
  o.m11 = m22 / det;
  o.m12 = -m12 / det;
  o.m21 = -m21 / det;
  o.m22 = m11 / det;
  o.dx = -(dx * o.m11 + dy * o.m21);
  o.dy = -(dx * o.m12 + dy * o.m22);
  return true;
}

// Builds the page transform from the origins and extents, and in GM_ADVANCED puts the world
// transform in front of it. It is computed anew from the state on each call, so setters have
// nothing to invalidate.
Xf LogicalToDevice(const DC *dc) {
  const DCState &s = dc->st;
  // A zero window extent divides by 1 instead of by zero.
  auto ratio = [](LONG v, LONG w) { return v == w && w ? 1.0 : double(v) / (w ? w : 1); };
  double sx = ratio(s.vExt.cx, s.wExt.cx), sy = ratio(s.vExt.cy, s.wExt.cy);
  // The offset makes the window origin land on the viewport origin. With scale 2, wOrg.x 10 and
  // vOrg.x 5 the offset is 5 - 20 = -15, and logical 10 maps to 20 - 15 = 5.
  Xf page{sx, 0, 0, sy, s.vOrg.x - s.wOrg.x * sx, s.vOrg.y - s.wOrg.y * sy};
  if (s.gm != GM_ADVANCED) return page;
  const XFORM &w = s.world;
  Xf r;
  // World first, page second: a point goes through the world matrix and the result through the
  // page matrix. Swapping the factors would scale world offsets wrongly, since eDx and eDy are in
  // page units and still need the page scale.
  r.m11 = w.eM11 * page.m11 + w.eM12 * page.m21;
  r.m12 = w.eM11 * page.m12 + w.eM12 * page.m22;
  r.m21 = w.eM21 * page.m11 + w.eM22 * page.m21;
  r.m22 = w.eM21 * page.m12 + w.eM22 * page.m22;
  r.dx = w.eDx * page.m11 + w.eDy * page.m21 + page.dx;
  r.dy = w.eDx * page.m12 + w.eDy * page.m22 + page.dy;
  return r;
}

POINT ToDevice(const DC *dc, int x, int y) {
  auto p = LogicalToDevice(dc).Map(x, y);
  return {Round(p.first), Round(p.second)};
}

// Maps two opposite corners and sorts them, because a negative scale swaps the edges. With a y
// scale of -1, top 10 and bottom 20 become -10 and -20, and the result has top -20 and bottom -10.
RECT ToDeviceRect(const DC *dc, const RECT &r) {
  POINT a = ToDevice(dc, r.left, r.top), b = ToDevice(dc, r.right, r.bottom);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Rebuilds the whole transform for one value; code that scales many values can build it once and
// use the overload that takes an Xf.
double ScaleX(const DC *dc, double v) { return ScaleX(LogicalToDevice(dc), v); }
double ScaleY(const DC *dc, double v) { return ScaleY(LogicalToDevice(dc), v); }

// Describes the pixels a DC draws into. When there are none the default Target comes back, and
// callers test for that before using it. Width, height and stride count pixels, not bytes.
Target GetTarget(DC *dc) {
  Target t;
  switch (dc->kind) {
    case DCKind::Surface:
      if (!dc->surf.pixels) return t;
      t.row0 = dc->surf.pixels;
      // The surface gives its stride in bytes and a pixel takes four, so a stride of 400 bytes
      // becomes 100 pixels.
      t.stride = dc->surf.stride / 4;
      t.w = dc->surf.width;
      t.h = dc->surf.height;
      t.origin = dc->origin;
      return t;
    case DCKind::Memory: {
      Bitmap *bm = SelectedBitmap(dc);
      if (!bm) return t;
      if (bm->stock) {
        // Every new memory DC holds the shared 1x1 stock bitmap: each draws into a pixel of
        // its own, so DCs of different threads never write the same memory.
        t.row0 = &dc->stockPixel;
        t.stride = 1;
        t.w = t.h = 1;
        t.mono = true;
        return t;
      }
      // SyncIn has to run before the rows are handed out; Touched makes the matching SyncOut call
      // once the caller has drawn.
      bm->SyncIn();
      t.w = bm->width;
      t.h = bm->height;
      t.row0 = bm->Row(0);
      // Measured from the first two rows, so it follows whatever direction and padding Row uses. A
      // bitmap of one row has no second row to measure and takes its width.
      t.stride = bm->height > 1 ? bm->Row(1) - bm->Row(0) : bm->width;
      t.mono = bm->bpp == 1 && !bm->dib;
      t.bitmap = bm;
      return t;
    }
    case DCKind::Printer:
      if (dc->page.empty()) return t;
      t.row0 = dc->page.data();
      t.stride = dc->caps.horzRes;
      t.w = dc->caps.horzRes;
      t.h = dc->caps.vertRes;
      return t;
    // Kinds without pixels, such as Info and Recording, end here with an empty target.
    default:
      return t;
  }
}

// To be called after drawing into a target. Only a non-stock bitmap in a memory DC sets t.bitmap,
// so for other targets this does nothing.
void Touched(const Target &t) {
  if (t.bitmap) t.bitmap->SyncOut();
}

// Answers the area that may be drawn, in target coordinates: the target bounds, cut by the visible
// region of a surface and by the selected clip. The result stays in the DC until an input differs.
// The reference points into the DC, so a later call after a change of clip, origin or size
// overwrites what it shows.
const ClipCache &CachedClip(DC *dc, const Target &t) {
  ClipCache &k = dc->clipCache;
  const bool surface = dc->kind == DCKind::Surface;
  // The inputs are compared by value, so setters may change the clip, the origin or the visible
  // region without telling the cache. Any new input to the computation below must join this test,
  // or stale clips would be returned.
  if (k.valid && k.w == t.w && k.h == t.h && k.origin.x == t.origin.x && k.origin.y == t.origin.y &&
      k.visible.has_value() == (surface && dc->visible) &&
      (!k.visible || *k.visible == *dc->visible) && k.clip == dc->st.clip)
    return k;
  RegionData r;
  if (surface && dc->visible) {
    // A visible region inside the target is its own intersection with it.
    const RECT b = dc->visible->Box();
    if (b.left >= 0 && b.top >= 0 && b.right <= t.w && b.bottom <= t.h)
      r = *dc->visible;
    else
      r = RegionData::FromRect(0, 0, t.w, t.h).Intersect(*dc->visible);
  } else {
    r = RegionData::FromRect(0, 0, t.w, t.h);
  }
  if (dc->st.clip) {
    RegionData c = *dc->st.clip;
    // The selected clip is kept relative to the DC origin, while the visible region already counts
    // from the target's corner. With origin x 20, a clip edge at 5 lies at 25 in the target.
    c.Offset(t.origin.x, t.origin.y);
    r = r.Intersect(c);
  }
  // Marked invalid while the fields are replaced, so that an exception from one of the copies
  // cannot leave a half-written entry that looks usable.
  k.valid = false;
  k.w = t.w;
  k.h = t.h;
  k.origin = t.origin;
  if (surface && dc->visible)
    k.visible = *dc->visible;
  else
    k.visible.reset();
  k.clip = dc->st.clip;
  // Rects and box must be read before the region is moved into the cache.
  k.rects = r.Rects();
  k.box = r.Box();
  k.region = std::move(r);
  k.valid = true;
  return k;
}

RegionData EffectiveClip(DC *dc, const Target &t) { return CachedClip(dc, t).region; }

// Appends one call together with a snapshot of the drawing state, so later state changes do not
// alter earlier entries. The DC must have a recorder; that is not checked here. Points follow the
// plain arguments as x, y pairs: args {2} with points (3,4) and (5,6) are stored as 2, 3, 4, 5, 6.
void RecordCall(DC *dc, const char *name, std::initializer_list<int64_t> args, const POINT *pts,
                size_t npts, std::u16string_view text) {
  RecordedCall c;
  c.name = name;
  c.args.assign(args.begin(), args.end());
  for (size_t i = 0; i < npts; ++i) {
    c.args.push_back(pts[i].x);
    c.args.push_back(pts[i].y);
  }
  c.text.assign(text.begin(), text.end());
  const DCState &s = dc->st;
  RecordedState &r = c.state;
  r.textColor = s.text;
  r.bkColor = s.bk;
  r.bkMode = s.bkMode;
  r.rop2 = s.rop2;
  r.mapMode = s.mapMode;
  r.fillMode = s.fillMode;
  r.textAlign = s.align;
  Pen *p = SelectedPen(dc);
  // A DC pen has no fixed color of its own, so the color set through SetDCPenColor is noted
  // instead.
  r.penColor = p ? (p->dcPen ? s.dcPen : p->color) : 0;
  r.penStyle = p ? p->style : 0;
  r.penWidth = p ? p->width : 0;
  Brush *b = SelectedBrush(dc);
  r.brushStyle = b ? b->style : 0;
  // The order matters: a DC brush takes the DC's color, a brush with a system color index of 0 or
  // more is looked up now, and only then does the brush's own color count.
  r.brushColor = b ? (b->dcBrush         ? s.dcBrush
                      : b->sysColor >= 0 ? SysColor(b->sysColor)
                                         : b->color)
                   : 0;
  Font *f = SelectedFont(dc);
  if (f) {
    r.fontFace = f->lf.lfFaceName;
    r.fontHeight = f->lf.lfHeight;
    r.fontWeight = f->lf.lfWeight;
  } else {
    r.fontHeight = r.fontWeight = 0;
  }
  r.currentPos = s.cur;
  dc->recorder->calls.push_back(std::move(c));
}

// Copies the surface description but not the pixels, which must stay alive while the DC can draw.
// The visible region is copied too, so later changes to the HRGN have no effect; without a region
// the whole surface is visible.
HDC CreateSurfaceDC(const SurfaceBits &bits, POINT origin, HRGN visible, HWND hwnd) {
  DC *dc = NewDC(DCKind::Surface);
  dc->surf = bits;
  dc->origin = origin;
  if (auto r = GetRegion(visible)) dc->visible = r->rgn;
  dc->hwnd = hwnd;
  dc->caps.horzRes = bits.width;
  dc->caps.vertRes = bits.height;
  return static_cast<HDC>(Handle(dc));
}

// Points an existing surface DC at other pixels and keeps its pens, mapping and clip. The cached
// clip needs no reset, since CachedClip notices the new size, origin or visible region.
BOOL ResetSurfaceDC(HDC h, const SurfaceBits &bits, POINT origin, HRGN visible) {
  auto dc = GetDC_(h);
  if (!dc || dc->kind != DCKind::Surface) return FALSE;
  dc->surf = bits;
  dc->origin = origin;
  // Cleared first, so that passing no region removes the old limit instead of keeping it.
  dc->visible.reset();
  if (auto r = GetRegion(visible)) dc->visible = r->rgn;
  return TRUE;
}

HDC CreateRecordingDC(int w, int h) {
  DC *dc = NewDC(DCKind::Recording);
  dc->caps.horzRes = w;
  dc->caps.vertRes = h;
  dc->recorder = std::make_unique<Recorder>();
  return static_cast<HDC>(Handle(dc));
}

HDC CreateRecordingDC(int w, int h, int logX, int logY, int technology) {
  HDC handle = CreateRecordingDC(w, h);
  auto dc = GetDC_(handle);
  // Zero or negative resolutions fall back to 96. GetDeviceCaps divides by these values when it
  // works out the size in millimeters.
  dc->caps.logX = logX > 0 ? logX : 96;
  dc->caps.logY = logY > 0 ? logY : 96;
  dc->caps.technology = technology;
  return handle;
}

// Turns recording on for a DC of any kind. A recorder already present stays, with its calls.
void AttachRecorder(HDC h) {
  auto dc = GetDC_(h);
  if (dc && !dc->recorder) dc->recorder = std::make_unique<Recorder>();
}

// Returns the live list, not a copy: further recorded calls extend it, ClearRecordedCalls empties
// it, and it must not be used after the DC is gone. A bad handle or a DC that does not record
// gives a shared empty list.
const std::vector<RecordedCall> &RecordedCalls(HDC h) {
  static const std::vector<RecordedCall> none;
  auto dc = GetDC_(h);
  return dc && dc->recorder ? dc->recorder->calls : none;
}

void ClearRecordedCalls(HDC h) {
  auto dc = GetDC_(h);
  if (dc && dc->recorder) dc->recorder->calls.clear();
}

}  // namespace qv::gdi

using namespace qv::gdi;

HWND WindowFromDC(HDC h) {
  auto dc = GetDC_(h);
  return dc ? dc->hwnd : nullptr;
}

// Makes a memory DC with the capabilities of ref, or the default ones when ref yields no DC. The
// selected bitmap is still the stock one, whatever ref has selected.
HDC CreateCompatibleDC(HDC ref) {
  DC *dc = NewDC(DCKind::Memory);
  if (auto r = GetDC_(ref)) {
    dc->caps = r->caps;
    // Drawing goes to a bitmap, not to paper, so the copy reports itself as a display. In
    // GetDeviceCaps this also turns on RC_FLOODFILL and the refresh rate of 60.
    if (r->kind == DCKind::Printer) dc->caps.technology = DT_RASDISPLAY;
  }
  return static_cast<HDC>(Handle(dc));
}

HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *mode) {
  HDC h = CreateDCW(driver, device, output, mode);
  return h;
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *mode) {
  auto is = [](LPCWSTR s, const char16_t *name) { return s && _wcsicmp(s, name) == 0; };
  // The name is matched without regard to case, and device is consulted only when driver is null.
  // This case gives an Info DC, which answers queries but has no pixels.
  if (is(driver, u"DISPLAY") || (!driver && is(device, u"DISPLAY"))) {
    DC *dc = NewDC(DCKind::Info);
    return static_cast<HDC>(Handle(dc));
  }
  if (!device && !driver) return nullptr;
  // The device name wins when both are given; driver serves as the printer name only when device
  // is null.
  return CreatePrinterDC(device ? device : driver, output, mode);
}

HDC ResetDCW(HDC h, const DEVMODEW *) { return GetDC_(h) ? h : nullptr; }

BOOL DeleteDC(HDC h) {
  auto dc = GetDC_(h);
  // The handle goes first, so one call of two racing ones cleans up; the pin keeps the DC.
  if (!dc) return FALSE;
  ForgetKeptDC(dc);
  // The order is deliberate: only the caller whose Destroy succeeds goes on, so claims and
  // references below are dropped once. The guard from GetDC_ keeps dc usable until the function
  // returns.
  if (!Destroy(dc)) return FALSE;
  if (dc->print) AbortPrinting(dc);
  if (dc->emf) DiscardEmf(dc);
  // Only the current bitmap is claimed. Bitmaps in saved states hold references but no claim, so
  // they are only released.
  if (auto bm = GetBitmap(dc->st.bitmap)) UnclaimBitmap(bm);
  // Each saved state has its own references. After two SaveDC calls there are three sets to
  // release: two here and the current one below.
  for (const DCState &s : dc->saved) RefState(s, false);
  RefState(dc->st, false);
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  auto dc = GetDC_(h);
  if (!dc) return 0;
  const Caps &c = dc->caps;
  // An explicit size in millimeters wins; otherwise it follows from pixels and resolution. 1920
  // pixels at 96 per inch give 1920 * 25.4 / 96 = 508 mm.
  int hsize = c.horzSizeMM ? c.horzSizeMM : Round(c.horzRes * 25.4 / c.logX);
  int vsize = c.vertSizeMM ? c.vertSizeMM : Round(c.vertRes * 25.4 / c.logY);
  int bpp = c.bitsPixel;
  // A memory DC with a 1-bit bitmap reports 1 bit. Any other bitmap depth reports the depth from
  // the capabilities, not that of the bitmap.
  if (dc->kind == DCKind::Memory)
    if (auto bm = GetBitmap(dc->st.bitmap)) bpp = bm->bpp == 1 ? 1 : c.bitsPixel;
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return dc->kind == DCKind::Metafile ? DT_METAFILE : c.technology;
    case HORZSIZE:
      return hsize;
    case VERTSIZE:
      return vsize;
    case HORZRES:
      return c.horzRes;
    case VERTRES:
      return c.vertRes;
    case DESKTOPHORZRES:
      return c.horzRes;
    case DESKTOPVERTRES:
      return c.vertRes;
    case LOGPIXELSX:
      return c.logX;
    case LOGPIXELSY:
      return c.logY;
    case BITSPIXEL:
      return bpp;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case NUMBRUSHES:
    case NUMPENS:
      return -1;
    case ASPECTX:
    case ASPECTY:
      return 36;
    case ASPECTXY:
      // The diagonal of the 36 by 36 aspect above: the square root of 2592 is about 50.9, rounded
      // to 51.
      return 51;
    case SIZEPALETTE:
    case NUMRESERVED:
      return 0;
    case COLORRES:
      return 24;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (c.technology == DT_RASDISPLAY ? RC_FLOODFILL : 0);
    case CURVECAPS:
    case LINECAPS:
    case POLYGONALCAPS:
      return 0xFF;
    case TEXTCAPS:
      return 0x7807;
    case CLIPCAPS:
      return 1;
    case PHYSICALWIDTH:
      return c.physW;
    case PHYSICALHEIGHT:
      return c.physH;
    case PHYSICALOFFSETX:
      return c.offX;
    case PHYSICALOFFSETY:
      return c.offY;
    case SCALINGFACTORX:
    case SCALINGFACTORY:
      return 0;
    case VREFRESH:
      return c.technology == DT_RASDISPLAY ? 60 : 0;
    case SHADEBLENDCAPS:
      return 0x7F;
    default:
      return 0;
  }
}

// Pushes a copy of the state and returns the new depth, which RestoreDC accepts as a positive
// level. The first save returns 1; 0 means failure.
int SaveDC(HDC h) {
  auto dc = GetDC_(h);
  if (!dc) return 0;
  Rec(dc, "SaveDC", {});
  if (dc->emf) EmfSaveDC(dc);
  // The copy pushed next shares the same handles, so they get a second reference. Without it, the
  // release in RestoreDC or DeleteDC would drop references that the current state still needs.
  RefState(dc->st, true);
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int level) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A negative level counts back from the newest save, a positive one names a depth. With three
  // saves, -1 gives 3 and -3 gives 1; level 0 and anything outside 1 to 3 is refused before the DC
  // changes.
  int target = level < 0 ? n + level + 1 : level;
  if (target < 1 || target > n) return FALSE;
  Rec(dc, "RestoreDC", {level});
  if (dc->emf) EmfRestoreDC(dc, level);
  // Saves newer than the target are thrown away, and the target itself is used up below. Restoring
  // level 1 of three therefore leaves the stack empty.
  while (static_cast<int>(dc->saved.size()) > target) {
    RefState(dc->saved.back(), false);
    dc->saved.pop_back();
  }
  DCState s = std::move(dc->saved.back());
  dc->saved.pop_back();
  auto oldBm = GetBitmap(dc->st.bitmap);
  auto newBm = GetBitmap(s.bitmap);
  // Claims follow the current selection only, so they move just when the bitmap really changes. If
  // both states hold the same bitmap, its claim stays as it is.
  if (oldBm.get() != newBm.get()) {
    if (oldBm) UnclaimBitmap(oldBm);
    if (newBm) ++newBm->dcCount;  // the saved selection comes back even if claimed elsewhere
  }
  DCState old = std::move(dc->st);
  dc->st = std::move(s);  // the saved state holds its own references
  // Dropped last, when the restored state is already in place. An object found in both states
  // keeps the reference that came with the restored one.
  RefState(old, false);
  return TRUE;
}

namespace {

// Gives both axes the same scale in MM_ISOTROPIC by shrinking the viewport extent of the larger
// one; signs stay, so a flipped axis remains flipped. Window 100x100 with viewport 200x-300 has
// scales 2 and 3, and the viewport becomes 200x-200. Other modes and zero extents are left alone,
// which also avoids dividing by zero.
void Iso(DCState &s) {
  if (s.mapMode != MM_ISOTROPIC || !s.wExt.cx || !s.wExt.cy || !s.vExt.cx || !s.vExt.cy) return;
  double xs = std::abs(double(s.vExt.cx) / s.wExt.cx);
  double ys = std::abs(double(s.vExt.cy) / s.wExt.cy);
  if (xs < ys) {
    LONG v = std::abs(MulDiv(s.vExt.cx, s.wExt.cy, s.wExt.cx));
    s.vExt.cy = s.vExt.cy < 0 ? -v : v;
  } else if (ys < xs) {
    LONG v = std::abs(MulDiv(s.vExt.cy, s.wExt.cx, s.wExt.cy));
    s.vExt.cx = s.vExt.cx < 0 ? -v : v;
  }
}

// Runs f on the DC behind h and returns its result, or FALSE without calling f when the handle is
// bad. The local guard lives until f is done.
template <class F>
BOOL WithDC(HDC h, F f) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  return f(dc);
}

}  // namespace

// Returns the previous mode, or 0 for a bad handle or mode. The fixed modes set both extents; the
// isotropic and anisotropic ones start from those already there. The origins are not touched.
int SetMapMode(HDC h, int mode) {
  auto dc = GetDC_(h);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = dc->st.mapMode;
  if (dc->emf) EmfInt(dc, 17 /* EMR_SETMAPMODE */, static_cast<DWORD>(mode));
  DCState &s = dc->st;
  s.mapMode = mode;
  int lx = dc->caps.logX, ly = dc->caps.logY;
  // One inch in the mode's units is set against one inch in pixels. For MM_LOMETRIC at 96 per
  // inch, 254 units cover 96 pixels. The minus sign makes y grow upward.
  auto metric = [&](LONG units) {
    s.wExt = {units, units};
    s.vExt = {lx, -ly};
  };
  switch (mode) {
    case MM_TEXT:
      s.wExt = {1, 1};
      s.vExt = {1, 1};
      break;
    case MM_LOMETRIC:
      metric(254);
      break;
    case MM_HIMETRIC:
      metric(2540);
      break;
    case MM_LOENGLISH:
      metric(100);
      break;
    case MM_HIENGLISH:
      metric(1000);
      break;
    case MM_TWIPS:
      metric(1440);
      break;
    case MM_ISOTROPIC:
      if (old != MM_ANISOTROPIC && old != MM_ISOTROPIC) {
        // Keeps the scale of a metric mode; from MM_TEXT starts at 1:1.
      }
      Iso(s);
      break;
    case MM_ANISOTROPIC:
      break;
  }
  return old;
}

int GetMapMode(HDC h) {
  auto dc = GetDC_(h);
  return dc ? dc->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) {
  return WithDC(h, [&](DC *dc) {
    if (old) *old = dc->st.wOrg;
    if (dc->emf) EmfPoint(dc, 10 /* EMR_SETWINDOWORGEX */, x, y);
    dc->st.wOrg = {x, y};
    return TRUE;
  });
}
BOOL GetWindowOrgEx(HDC h, LPPOINT p) {
  return WithDC(h, [&](DC *dc) {
    if (!p) return FALSE;
    *p = dc->st.wOrg;
    return TRUE;
  });
}
BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) {
  return WithDC(h, [&](DC *dc) {
    if (old) *old = dc->st.vOrg;
    if (dc->emf) EmfPoint(dc, 12 /* EMR_SETVIEWPORTORGEX */, x, y);
    dc->st.vOrg = {x, y};
    return TRUE;
  });
}
BOOL GetViewportOrgEx(HDC h, LPPOINT p) {
  return WithDC(h, [&](DC *dc) {
    if (!p) return FALSE;
    *p = dc->st.vOrg;
    return TRUE;
  });
}
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, LPPOINT old) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  // Goes through the setter, so a metafile receives the resulting absolute origin and old gets the
  // one from before the move.
  return SetWindowOrgEx(h, dc->st.wOrg.x + dx, dc->st.wOrg.y + dy, old);
}
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, LPPOINT old) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  return SetViewportOrgEx(h, dc->st.vOrg.x + dx, dc->st.vOrg.y + dy, old);
}
BOOL SetWindowExtEx(HDC h, int x, int y, LPSIZE old) {
  return WithDC(h, [&](DC *dc) {
    if (old) *old = dc->st.wExt;
    // In the fixed modes the extents belong to the mode: the call succeeds, fills old and changes
    // nothing, and no metafile record is written. The zero test comes later, so there even a zero
    // extent returns TRUE.
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    if (dc->emf) EmfPoint(dc, 9 /* EMR_SETWINDOWEXTEX */, x, y);
    dc->st.wExt = {x, y};
    // Iso changes the viewport, not the window, and what it cuts off is lost. With viewport
    // 200x200, a new window of 200x100 reduces the viewport to 200x100. In MM_ISOTROPIC the window
    // extent is therefore best set before the viewport extent.
    Iso(dc->st);
    return TRUE;
  });
}
BOOL GetWindowExtEx(HDC h, LPSIZE s) {
  return WithDC(h, [&](DC *dc) {
    if (!s) return FALSE;
    *s = dc->st.wExt;
    return TRUE;
  });
}
BOOL SetViewportExtEx(HDC h, int x, int y, LPSIZE old) {
  return WithDC(h, [&](DC *dc) {
    if (old) *old = dc->st.vExt;
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    if (dc->emf) EmfPoint(dc, 11 /* EMR_SETVIEWPORTEXTEX */, x, y);
    dc->st.vExt = {x, y};
    Iso(dc->st);
    return TRUE;
  });
}
BOOL GetViewportExtEx(HDC h, LPSIZE s) {
  return WithDC(h, [&](DC *dc) {
    if (!s) return FALSE;
    *s = dc->st.vExt;
    return TRUE;
  });
}
BOOL ScaleWindowExtEx(HDC h, int xn, int xd, int yn, int yd, LPSIZE old) {
  auto dc = GetDC_(h);
  if (!dc || !xd || !yd) return FALSE;
  SIZE e = dc->st.wExt;
  // MulDiv multiplies in 64 bits and rounds, so 100 * 3 / 2 gives 150 with no overflow on the way.
  // A result of zero is refused by the setter in the two scalable modes.
  return SetWindowExtEx(h, MulDiv(e.cx, xn, xd), MulDiv(e.cy, yn, yd), old);
}
BOOL ScaleViewportExtEx(HDC h, int xn, int xd, int yn, int yd, LPSIZE old) {
  auto dc = GetDC_(h);
  if (!dc || !xd || !yd) return FALSE;
  SIZE e = dc->st.vExt;
  return SetViewportExtEx(h, MulDiv(e.cx, xn, xd), MulDiv(e.cy, yn, yd), old);
}

// Returns the old mode, or 0 when refused. LogicalToDevice ignores the world transform outside
// GM_ADVANCED, so leaving that mode with a transform still set would silently change the mapping.
int SetGraphicsMode(HDC h, int mode) {
  auto dc = GetDC_(h);
  if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  int old = dc->st.gm;
  // Leaving the advanced mode needs the identity transform.
  if (mode == GM_COMPATIBLE && old == GM_ADVANCED) {
    const XFORM &w = dc->st.world;
    if (w.eM11 != 1 || w.eM12 != 0 || w.eM21 != 0 || w.eM22 != 1 || w.eDx != 0 || w.eDy != 0)
      return 0;
  }
  if (dc->emf) EmfInt(dc, 0 /* graphics mode is not recorded on its own */, 0);
  dc->st.gm = mode;
  return old;
}
int GetGraphicsMode(HDC h) {
  auto dc = GetDC_(h);
  return dc ? dc->st.gm : 0;
}

BOOL SetWorldTransform(HDC h, const XFORM *xf) {
  auto dc = GetDC_(h);
  if (!dc || !xf || dc->st.gm != GM_ADVANCED) return FALSE;
  // A transform with determinant zero flattens the plane and could not be inverted for DPtoLP or
  // GetClipBox.
  if (xf->eM11 * xf->eM22 - xf->eM12 * xf->eM21 == 0) return FALSE;
  if (dc->emf) EmfXform(dc, 35 /* EMR_SETWORLDTRANSFORM */, *xf, 0);
  dc->st.world = *xf;
  return TRUE;
}
BOOL GetWorldTransform(HDC h, XFORM *xf) {
  auto dc = GetDC_(h);
  if (!dc || !xf) return FALSE;
  *xf = dc->st.world;
  return TRUE;
}
// The result applies a first and b second: a shift by 5 followed by a scale of 2 gives eDx 10. The
// product is built in a local, so out may be the same object as a or b.
BOOL CombineTransform(XFORM *out, const XFORM *a, const XFORM *b) {
  if (!out || !a || !b) return FALSE;
  XFORM r;
  r.eM11 = a->eM11 * b->eM11 + a->eM12 * b->eM21;
  r.eM12 = a->eM11 * b->eM12 + a->eM12 * b->eM22;
  r.eM21 = a->eM21 * b->eM11 + a->eM22 * b->eM21;
  r.eM22 = a->eM21 * b->eM12 + a->eM22 * b->eM22;
  r.eDx = a->eDx * b->eM11 + a->eDy * b->eM21 + b->eDx;
  r.eDy = a->eDx * b->eM12 + a->eDy * b->eM22 + b->eDy;
  *out = r;
  return TRUE;
}
BOOL ModifyWorldTransform(HDC h, const XFORM *xf, DWORD mode) {
  auto dc = GetDC_(h);
  if (!dc || dc->st.gm != GM_ADVANCED) return FALSE;
  XFORM r;
  switch (mode) {
    case MWT_IDENTITY:
      r = {1, 0, 0, 1, 0, 0};
      break;
    case MWT_LEFTMULTIPLY:
      if (!xf) return FALSE;
      // Left multiplication puts the new transform before the current one, so it acts on logical
      // points first. Right multiplication below acts on the outcome of the current world
      // transform.
      CombineTransform(&r, xf, &dc->st.world);
      break;
    case MWT_RIGHTMULTIPLY:
      if (!xf) return FALSE;
      CombineTransform(&r, &dc->st.world, xf);
      break;
    default:
      return FALSE;
  }
  // The metafile gets the operand and the mode, not the product. MWT_IDENTITY works without an
  // operand, and then the identity in r stands in for it.
  if (dc->emf) EmfXform(dc, 36 /* EMR_MODIFYWORLDTRANSFORM */, xf ? *xf : r, mode);
  dc->st.world = r;
  return TRUE;
}

BOOL LPtoDP(HDC h, LPPOINT pts, int n) {
  auto dc = GetDC_(h);
  // A null array is accepted only when n is 0.
  if (!dc || (!pts && n)) return FALSE;
  Xf x = LogicalToDevice(dc);
  for (int i = 0; i < n; ++i) {
    auto p = x.Map(pts[i].x, pts[i].y);
    pts[i] = {Round(p.first), Round(p.second)};
  }
  return TRUE;
}
BOOL DPtoLP(HDC h, LPPOINT pts, int n) {
  auto dc = GetDC_(h);
  if (!dc || (!pts && n)) return FALSE;
  Xf inv;
  // The inverse exists only if both axes have a scale; otherwise the call fails and the points
  // stay unchanged. Rounding makes the trip lossy: at scale 0.25, logical 5 becomes device 1 and
  // comes back as 4.
  if (!LogicalToDevice(dc).Invert(inv)) return FALSE;
  for (int i = 0; i < n; ++i) {
    auto p = inv.Map(pts[i].x, pts[i].y);
    pts[i] = {Round(p.first), Round(p.second)};
  }
  return TRUE;
}
BOOL GetDCOrgEx(HDC h, LPPOINT org) {
  auto dc = GetDC_(h);
  if (!dc || !org) return FALSE;
  *org = dc->origin;
  return TRUE;
}

namespace {

// Sets one state value of a DC, noting it in a metafile as record type emr (0: none), and
// answers the old value; `fail` for a bad handle or a value `valid` refuses.
template <class T, class Valid>
T SetState(HDC h, T DCState::*field, T v, DWORD emr, Valid valid, T fail = 0) {
  // The old value is read and the new one checked before anything is written, so a refused value
  // leaves both the state and the metafile alone.
  auto dc = GetDC_(h);
  if (!dc || !valid(v)) return fail;
  T old = dc->st.*field;
  if (dc->emf && emr) EmfInt(dc, emr, static_cast<DWORD>(v));
  dc->st.*field = v;
  return old;
}
template <class T>
T GetState(HDC h, T DCState::*field, T fail = 0) {
  auto dc = GetDC_(h);
  return dc ? dc->st.*field : fail;
}
constexpr auto kAny = [](auto) { return true; };
COLORREF SetColor(HDC h, COLORREF DCState::*field, COLORREF c, DWORD emr) {
  // The top byte is cut off, so 0x02112233 is stored as 0x00112233. A stored color can thus never
  // equal CLR_INVALID, which is the failure value here because 0 is black.
  return SetState(h, field, c & 0x00FFFFFF, emr, kAny, CLR_INVALID);
}

}  // namespace

UINT SetTextAlign(HDC h, UINT v) { return SetState(h, &DCState::align, v, 22, kAny); }
UINT GetTextAlign(HDC h) { return GetState(h, &DCState::align); }
int SetStretchBltMode(HDC h, int v) { return SetState(h, &DCState::stretchMode, v, 21, kAny); }
int GetStretchBltMode(HDC h) { return GetState(h, &DCState::stretchMode); }
// Passes 0 as the record type, so the setting reaches the state but not a metafile.
// SetDCBrushColor and SetDCPenColor do the same.
int SetTextCharacterExtra(HDC h, int v) { return SetState(h, &DCState::charExtra, v, 0, kAny); }
int GetTextCharacterExtra(HDC h) { return GetState(h, &DCState::charExtra); }
int SetBkMode(HDC h, int mode) {
  return SetState(h, &DCState::bkMode, mode, 18,
                  [](int m) { return m == TRANSPARENT || m == OPAQUE; });
}
int GetBkMode(HDC h) { return GetState(h, &DCState::bkMode); }
int SetROP2(HDC h, int rop) {
  return SetState(h, &DCState::rop2, rop, 20, [](int r) { return r >= R2_BLACK && r <= R2_WHITE; });
}
int GetROP2(HDC h) { return GetState(h, &DCState::rop2); }
int SetPolyFillMode(HDC h, int mode) {
  return SetState(h, &DCState::fillMode, mode, 19,
                  [](int m) { return m == ALTERNATE || m == WINDING; });
}
int GetPolyFillMode(HDC h) { return GetState(h, &DCState::fillMode); }
int SetArcDirection(HDC h, int dir) {
  return SetState(h, &DCState::arcDir, dir, 57,
                  [](int d) { return d == AD_CLOCKWISE || d == AD_COUNTERCLOCKWISE; });
}
int GetArcDirection(HDC h) { return GetState(h, &DCState::arcDir); }
COLORREF SetBkColor(HDC h, COLORREF c) { return SetColor(h, &DCState::bk, c, 25); }
COLORREF GetBkColor(HDC h) { return GetState(h, &DCState::bk, CLR_INVALID); }
COLORREF SetTextColor(HDC h, COLORREF c) { return SetColor(h, &DCState::text, c, 24); }
COLORREF GetTextColor(HDC h) { return GetState(h, &DCState::text, CLR_INVALID); }
COLORREF SetDCBrushColor(HDC h, COLORREF c) { return SetColor(h, &DCState::dcBrush, c, 0); }
COLORREF GetDCBrushColor(HDC h) { return GetState(h, &DCState::dcBrush, CLR_INVALID); }
COLORREF SetDCPenColor(HDC h, COLORREF c) { return SetColor(h, &DCState::dcPen, c, 0); }
COLORREF GetDCPenColor(HDC h) { return GetState(h, &DCState::dcPen, CLR_INVALID); }

BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
  // Short path for a DC that needs no recording, no metafile record and no path segment. It must
  // change the same state as the long path below, and any new side effect there needs a matching
  // condition here.
  if (DC *d = KeptDC(h); d && !d->recorder && !d->emf && !d->path.open) {
    if (old) *old = d->st.cur;
    d->st.cur = {x, y};
    d->styleState = 0;
    return TRUE;
  }
  ThreadDC dc(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cur;
  Rec(dc, "MoveToEx", {x, y});
  if (dc->emf) EmfPoint(dc, 27 /* EMR_MOVETOEX */, x, y);
  if (dc->path.open) PathMoveTo(dc, x, y);
  dc->st.cur = {x, y};
  dc->styleState = 0;
  return TRUE;
}
BOOL GetCurrentPositionEx(HDC h, LPPOINT p) {
  auto dc = GetDC_(h);
  if (!dc || !p) return FALSE;
  *p = dc->st.cur;
  return TRUE;
}
DWORD SetLayout(HDC h, DWORD layout) {
  auto dc = GetDC_(h);
  // Failure is GDI_ERROR, because 0 is an ordinary layout value.
  if (!dc) return GDI_ERROR;
  DWORD old = dc->st.layout;
  dc->st.layout = layout;
  return old;
}
DWORD GetLayout(HDC h) {
  auto dc = GetDC_(h);
  return dc ? dc->st.layout : GDI_ERROR;
}
BOOL SetMiterLimit(HDC h, FLOAT limit, FLOAT *old) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.miter;
  dc->st.miter = limit;
  return TRUE;
}
COLORREF GetNearestColor(HDC h, COLORREF c) {
  auto dc = GetDC_(h);
  if (!dc) return CLR_INVALID;
  if (dc->kind == DCKind::Memory)
    if (auto bm = GetBitmap(dc->st.bitmap); bm && bm->bpp == 1) {
      // On a 1-bit bitmap the answer is the color that c turns into when drawn. The target has no
      // pixels and only carries the mono flag that the conversion looks at.
      Target t;
      t.mono = true;
      return ToColor(DevicePixel(t, c));
    }
  return c & 0x00FFFFFF;
}

// Clipping.
int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

namespace {

// With no clip selected, the drawable area counts as one rectangle.
int ClipResult(DC *dc) {
  if (!dc->st.clip) return SIMPLEREGION;
  return dc->st.clip->Complexity();
}

// The whole device area in the coordinates of the selected clip, which start at the DC origin. A
// surface 100 wide with origin x 20 spans -20 to 80. DCs without pixels use the resolution from
// their capabilities.
RegionData DeviceBounds(DC *dc) {
  Target t = GetTarget(dc);
  if (t) {
    RegionData r =
        RegionData::FromRect(-t.origin.x, -t.origin.y, t.w - t.origin.x, t.h - t.origin.y);
    return r;
  }
  return RegionData::FromRect(0, 0, dc->caps.horzRes, dc->caps.vertRes);
}

}  // namespace

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  auto dc = GetDC_(h);
  if (!dc) return ERROR;
  auto r = GetRegion(rgn);
  if (dc->emf) EmfClipRgn(dc, r ? &r->rgn : nullptr, mode);
  if (!r) {
    // No region with RGN_COPY means removing the clip; the other modes need a region to combine
    // with.
    if (mode != RGN_COPY) return ERROR;
    dc->st.clip.reset();
    return SIMPLEREGION;
  }
  // Having no clip means that everything is allowed, so the combining modes start from the full
  // device area. With an empty start, RGN_AND and RGN_DIFF would leave nothing to draw in.
  RegionData cur = dc->st.clip ? *dc->st.clip : DeviceBounds(dc);
  switch (mode) {
    case RGN_COPY:
      dc->st.clip = r->rgn;
      break;
    case RGN_AND:
      dc->st.clip = RegionData::Combine(cur, r->rgn, RgnOp::And);
      break;
    case RGN_OR:
      dc->st.clip = RegionData::Combine(cur, r->rgn, RgnOp::Or);
      break;
    case RGN_XOR:
      dc->st.clip = RegionData::Combine(cur, r->rgn, RgnOp::Xor);
      break;
    case RGN_DIFF:
      dc->st.clip = RegionData::Combine(cur, r->rgn, RgnOp::Diff);
      break;
    default:
      return ERROR;
  }
  return ClipResult(dc);
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
  auto dc = GetDC_(h);
  if (!dc) return ERROR;
  if (dc->emf) EmfRect(dc, 30 /* EMR_INTERSECTCLIPRECT */, {l, t, r, b});
  // The rectangle is logical, the clip is kept in device units. It is mapped once, here, so a
  // later change of mapping does not move the clip.
  RECT d = ToDeviceRect(dc, {l, t, r, b});
  RegionData cur = dc->st.clip ? *dc->st.clip : DeviceBounds(dc);
  dc->st.clip = cur.Intersect(d);
  return ClipResult(dc);
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
  auto dc = GetDC_(h);
  if (!dc) return ERROR;
  if (dc->emf) EmfRect(dc, 29 /* EMR_EXCLUDECLIPRECT */, {l, t, r, b});
  RECT d = ToDeviceRect(dc, {l, t, r, b});
  RegionData cur = dc->st.clip ? *dc->st.clip : DeviceBounds(dc);
  // Cutting a hole can leave several rectangles, which is why the result comes from the complexity
  // of the new region.
  dc->st.clip = RegionData::Combine(cur, RegionData::FromRect(d), RgnOp::Diff);
  return ClipResult(dc);
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  auto dc = GetDC_(h);
  if (!dc) return ERROR;
  // With no clip there is nothing to move, and the call still reports SIMPLEREGION.
  if (dc->st.clip) {
    int ddx = Round(ScaleX(dc, dx)) * (dx < 0 ? -1 : 1),
        ddy = Round(ScaleY(dc, dy)) * (dy < 0 ? -1 : 1);
    dc->st.clip->Offset(ddx, ddy);
  }
  return ClipResult(dc);
}

int GetClipBox(HDC h, LPRECT out) {
  auto dc = GetDC_(h);
  if (!dc || !out) return ERROR;
  RegionData r = DeviceBounds(dc);
  if (dc->kind == DCKind::Surface && dc->visible) {
    RegionData v = *dc->visible;
    // The visible region counts from the surface corner and is moved back by the origin to match
    // the bounds and the clip. CachedClip goes the other way and moves the clip.
    v.Offset(-dc->origin.x, -dc->origin.y);
    r = r.Intersect(v);
  }
  if (dc->st.clip) r = r.Intersect(*dc->st.clip);
  RECT b = r.Box();
  Xf inv;
  // The box is returned in logical units. Corners are sorted after mapping because a flipped axis
  // swaps them; if the transform has no inverse, the device box is returned as it is.
  if (LogicalToDevice(dc).Invert(inv)) {
    auto p = inv.Map(b.left, b.top), q = inv.Map(b.right, b.bottom);
    *out = {Round(std::min(p.first, q.first)), Round(std::min(p.second, q.second)),
            Round(std::max(p.first, q.first)), Round(std::max(p.second, q.second))};
  } else {
    *out = b;
  }
  return r.Complexity();
}

// Copies only the clip chosen by the program, without the visible region. -1 means a bad handle, 0
// means no clip and leaves rgn unchanged, and 1 means rgn was filled in.
int GetClipRgn(HDC h, HRGN rgn) {
  auto dc = GetDC_(h);
  auto r = GetRegion(rgn);
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  r->rgn = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  POINT p = ToDevice(dc, x, y);
  Target t = GetTarget(dc);
  if (!t) return dc->st.clip ? dc->st.clip->Contains(p.x, p.y) : TRUE;
  // The cached region is in target coordinates, so the origin is added to the device point.
  // Without a target, the test above uses the selected clip directly in DC coordinates.
  return CachedClip(dc, t).region.Contains(p.x + t.origin.x, p.y + t.origin.y);
}

BOOL RectVisible(HDC h, const RECT *rc) {
  auto dc = GetDC_(h);
  if (!dc || !rc) return FALSE;
  RECT d = ToDeviceRect(dc, *rc);
  Target t = GetTarget(dc);
  if (!t) return dc->st.clip ? dc->st.clip->Intersects(d) : TRUE;
  OffsetRect(&d, t.origin.x, t.origin.y);
  // True as soon as any part of the rectangle overlaps the drawable region; it need not lie fully
  // inside.
  return CachedClip(dc, t).region.Intersects(d);
}

BOOL GdiFlush() { return TRUE; }
