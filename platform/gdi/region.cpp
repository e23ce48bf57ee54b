// Region objects over RegionData.
#include <cstring>

#include "platform/gdi/internal.h"
#include "platform/gdi/region.h"

using namespace qv::gdi;

HRGN CreateRectRgn(int l, int t, int r, int b) {
  return NewRegion(RegionData::FromRect(l, t, r, b));
}
HRGN CreateRectRgnIndirect(const RECT *r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  return NewRegion(RegionData::Ellipse(l, t, r, b));
}
HRGN CreateEllipticRgnIndirect(const RECT *r) {
  return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  // The region covers the rectangle less its right and bottom edge, like RoundRect's interior
  // plus border.
  return NewRegion(RegionData::RoundRect(l, t, r, b, w, h));
}

HRGN CreatePolyPolygonRgn(const POINT *pts, const INT *counts, int polygons, int mode) {
  if (!pts || !counts || polygons <= 0 || (mode != ALTERNATE && mode != WINDING)) return nullptr;
  std::vector<std::vector<std::pair<double, double>>> polys;
  const POINT *p = pts;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0) return nullptr;
    std::vector<std::pair<double, double>> poly;
    for (int k = 0; k < counts[i]; ++k) poly.push_back({double(p[k].x), double(p[k].y)});
    // Advances past the points even of a polygon left out for having fewer than two, or the next
    // polygon would start at the wrong point.
    p += counts[i];
    if (poly.size() >= 2) polys.push_back(std::move(poly));
  }
  return NewRegion(RegionData::FromPolygons(polys, mode == WINDING));
}

// One polygon is a list of one, so &count serves as counts; null points, a negative count and a
// bad mode are refused there.
HRGN CreatePolygonRgn(const POINT *pts, int count, int mode) {
  return CreatePolyPolygonRgn(pts, &count, 1, mode);
}

HRGN ExtCreateRegion(const XFORM *xf, DWORD size, const RGNDATA *data) {
  // The order matters: size must cover the header before iType may be read.
  if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES) return nullptr;
  if (data->rdh.dwSize < sizeof(RGNDATAHEADER)) return nullptr;
  // The rectangles start at dwSize, which may exceed the known header. With a 32-byte header and
  // two 16-byte rectangles, need is 64.
  size_t need = data->rdh.dwSize + static_cast<size_t>(data->rdh.nCount) * sizeof(RECT);
  if (size < need) return nullptr;
  // A turned or sheared rectangle would no longer be a rectangle, so only scaling and shifting are
  // accepted.
  if (xf && (xf->eM12 != 0 || xf->eM21 != 0)) return nullptr;
  RegionData r;
  const auto *rects =
      reinterpret_cast<const RECT *>(reinterpret_cast<const char *>(data) + data->rdh.dwSize);
  for (DWORD i = 0; i < data->rdh.nCount; ++i) {
    RECT q;
    // Copied out since the caller's buffer need not be aligned for RECT.
    std::memcpy(&q, rects + i, sizeof q);
    if (xf) {
      // The casts drop the fraction towards zero: a left of 3 scaled by 0.5 is 1.5 and becomes 1.
      q = {static_cast<LONG>(q.left * xf->eM11 + xf->eDx),
           static_cast<LONG>(q.top * xf->eM22 + xf->eDy),
           static_cast<LONG>(q.right * xf->eM11 + xf->eDx),
           static_cast<LONG>(q.bottom * xf->eM22 + xf->eDy)};
    }
    // Joined one at a time, so the input rectangles may overlap or come in any order.
    r = RegionData::Combine(r, RegionData::FromRect(q), RgnOp::Or);
  }
  return NewRegion(std::move(r));
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  auto rg = GetRegion(h);
  if (!rg) return FALSE;
  rg->rgn = RegionData::FromRect(l, t, r, b);
  return TRUE;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto d = GetRegion(dst), ra = GetRegion(a), rb = GetRegion(b);
  if (!d || !ra) return ERROR;
  // Copying needs no second region, so this comes before the test of rb, and b may be null here.
  if (mode == RGN_COPY) {
    d->rgn = ra->rgn;
    return d->rgn.Complexity();
  }
  if (!rb) return ERROR;
  RgnOp op;
  switch (mode) {
    case RGN_AND:
      op = RgnOp::And;
      break;
    case RGN_OR:
      op = RgnOp::Or;
      break;
    case RGN_XOR:
      op = RgnOp::Xor;
      break;
    case RGN_DIFF:
      op = RgnOp::Diff;
      break;
    default:
      return ERROR;
  }
  d->rgn = RegionData::Combine(ra->rgn, rb->rgn, op);
  return d->rgn.Complexity();
}

int OffsetRgn(HRGN h, int dx, int dy) {
  auto r = GetRegion(h);
  if (!r) return ERROR;
  r->rgn.Offset(dx, dy);
  return r->rgn.Complexity();
}

int GetRgnBox(HRGN h, LPRECT box) {
  auto r = GetRegion(h);
  if (!r || !box) return ERROR;
  *box = r->rgn.Box();
  return r->rgn.Complexity();
}

BOOL PtInRegion(HRGN h, int x, int y) {
  auto r = GetRegion(h);
  return r && r->rgn.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN h, const RECT *rc) {
  auto r = GetRegion(h);
  if (!r || !rc) return FALSE;
  RECT q = *rc;
  if (q.left > q.right) std::swap(q.left, q.right);
  if (q.top > q.bottom) std::swap(q.top, q.bottom);
  return r->rgn.Intersects(q) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = GetRegion(a), rb = GetRegion(b);
  // GDI defines ERROR as 0, so a bad handle gives the same answer as two different regions.
  if (!ra || !rb) return ERROR;
  return ra->rgn == rb->rgn ? TRUE : FALSE;
}

DWORD GetRegionData(HRGN h, DWORD size, RGNDATA *data) {
  auto r = GetRegion(h);
  if (!r) return 0;
  std::vector<RECT> rects = r->rgn.Rects();
  DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  // Calling with null data is how to learn the size. A buffer too small gets the same answer and
  // is left unwritten, so callers must compare the result with size.
  if (!data || size < need) return need;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = static_cast<DWORD>(rects.size());
  data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  data->rdh.rcBound = r->rgn.Box();
  // An empty region has no rectangles, and data() may then be null, which memcpy must not be
  // given.
  if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return need;
}
