// Reading enhanced-metafile records: the checks every consumer of a record relies on.
#include "platform/gdi/emfrecord_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/objects.h"

namespace qv::gdi {

namespace {

// Turns raw metafile records into typed values and keeps the state that a run of them builds up.
// DecodeEmfRecord checks sizes, offsets, counts and object indices before it fills an emr value,
// so code behind it can use the value without measuring the record again. EmfState::Step decodes a
// record, then applies page mapping, save and restore, and object creation or deletion to its own
// members; the other kinds pass through for the caller to act on. Records must be stepped in file
// order, since later ones refer to slots and saved levels set by earlier ones.
constexpr DWORD kStock = 0x80000000u;

// Points of a record, when all n of them lie within its size.
bool ReadPoints(const uint8_t *r, size_t size, size_t off, DWORD n, std::vector<POINT> &pts) {
  // Dividing the bytes left by 8 avoids a product that could wrap for a huge n, and it runs before
  // the resize, so a false count cannot cause a large allocation. With size 44 and off 28, 16
  // bytes remain and n may be at most 2.
  if (off > size || n > (size - off) / 8) return false;
  pts.resize(n);
  for (DWORD i = 0; i < n; ++i) pts[i] = {Coord(r, off + i * 8), Coord(r, off + i * 8 + 4)};
  return true;
}

// A byte range of a record that lies within it.
bool InRecord(size_t size, DWORD off, DWORD n) { return off <= size && n <= size - off; }

// A packed DIB of a record: its header readable and its bits covering the whole image.
bool ReadDib(const uint8_t *r, size_t size, DWORD offBmi, DWORD cbBmi, DWORD offBits, DWORD cbBits,
             UINT usage, std::vector<uint8_t> &bmi, DibInfo &info) {
  // The smallest DIB header takes 12 bytes. Both ranges are checked against the record before the
  // header is copied out of it.
  if (!InRecord(size, offBmi, cbBmi) || !InRecord(size, offBits, cbBits) || cbBmi < 12)
    return false;
  // The copy gives the header aligned storage, which the record's bytes do not promise, and its
  // size bounds what the parser may read.
  bmi.assign(r + offBmi, r + offBmi + cbBmi);
  if (!ParseDibHeader(reinterpret_cast<BITMAPINFO *>(bmi.data()), usage, info, bmi.size()))
    return false;
  return cbBits >= info.ImageSize();
}

// Brushes a record may describe: the others carry handles or pointers.
bool PlainBrush(UINT style) { return style == BS_SOLID || style == BS_HATCHED || style == BS_NULL; }

// A NaN or infinity would spread through every coordinate the matrix touches, so transforms
// holding one are refused.
bool Finite(const XFORM &x) {
  return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) &&
         std::isfinite(x.eM22) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

}  // namespace

// Returns nullopt for a record that is malformed for its type, and emr::Other for one that is
// merely not handled, so a caller can tell damage from something it may skip. Cases leave the
// switch with break to report damage. The handles argument is the size of the object table that
// indices are checked against.
std::optional<emr::Record> DecodeEmfRecord(const uint8_t *r, size_t size, UINT handles) {
  if (!r || size < 8) return std::nullopt;
  DWORD type = Get<DWORD>(r, 0);
  auto need = [&](size_t n) { return size >= n; };
  // Indices of objects a record creates or deletes: slot 0 is the metafile's own.
  auto slot = [&](DWORD index) { return index > 0 && index < handles; };
  switch (type) {
    case EMR_EOF:
      return emr::Eof{};
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: {
      // A count of zero is refused here, so consumers of a Poly have at least one point.
      emr::Poly p{type, {}};
      if (!need(28) || !Get<DWORD>(r, 24) || !ReadPoints(r, size, 28, Get<DWORD>(r, 24), p.pts))
        break;
      return p;
    }
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON: {
      if (!need(32)) break;
      DWORD polys = Get<DWORD>(r, 24), total = Get<DWORD>(r, 28);
      // Bounds the number of counts by the bytes that could hold them, before the vector is sized
      // from it.
      if (polys > (size - 32) / 4) break;
      emr::PolyPoly p{type, std::vector<DWORD>(polys), {}};
      // The sum is 64 bits wide so that it cannot wrap: counts of 0xFFFFFFFF and 4 would add up to
      // 3 in 32 bits and match a total of 3. Once it equals the total, walking pts by the counts
      // stays within it.
      uint64_t sum = 0;
      for (DWORD i = 0; i < polys; ++i) sum += p.counts[i] = Get<DWORD>(r, 32 + i * 4);
      if (sum != total || !ReadPoints(r, size, 32 + size_t{polys} * 4, total, p.pts)) break;
      return p;
    }
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
      if (!need(16)) break;
      return emr::PageValue{type, {Coord(r, 8), Coord(r, 12)}};
    case EMR_SETMAPMODE: {
      if (!need(12)) break;
      // Read unsigned, so a negative mode becomes a large value and fails the upper test.
      DWORD mode = Get<DWORD>(r, 8);
      if (mode < MM_TEXT || mode > MM_ANISOTROPIC) break;
      return emr::MapMode{static_cast<int>(mode)};
    }
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETARCDIRECTION:
      if (!need(12)) break;
      return emr::Value{type, Get<DWORD>(r, 8)};
    case EMR_MOVETOEX:
    case EMR_LINETO:
      if (!need(16)) break;
      return emr::Point{type, {Coord(r, 8), Coord(r, 12)}};
    case EMR_SETPIXELV:
      if (!need(20)) break;
      return emr::Pixel{{Coord(r, 8), Coord(r, 12)}, Get<DWORD>(r, 16)};
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
      if (!need(24)) break;
      return emr::Box{type, CoordRect(r, 8)};
    case EMR_ROUNDRECT:
      if (!need(32)) break;
      return emr::RoundRect{CoordRect(r, 8), {Coord(r, 24), Coord(r, 28)}};
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO:
      if (!need(40)) break;
      return emr::Arc{
          type, CoordRect(r, 8), {Coord(r, 24), Coord(r, 28)}, {Coord(r, 32), Coord(r, 36)}};
    case EMR_EXTSELECTCLIPRGN: {
      if (!need(16)) break;
      DWORD cb = Get<DWORD>(r, 8);
      // No region data at all is valid and sets none, which differs from a region that holds zero
      // rectangles.
      emr::ClipRgn c{static_cast<int>(Get<DWORD>(r, 12)), cb == 0, {}};
      if (c.none) return c;
      if (cb > size - 16 || cb < sizeof(RGNDATAHEADER)) break;
      RGNDATAHEADER rh = Get<RGNDATAHEADER>(r, 16);
      // The rectangle count is held to what fits after the header within cb, which was itself just
      // held to the record.
      if (rh.nCount > (cb - sizeof(RGNDATAHEADER)) / sizeof(RECT)) break;
      c.rects.resize(rh.nCount);
      for (DWORD i = 0; i < rh.nCount; ++i)
        c.rects[i] = CoordRect(r, 16 + sizeof(RGNDATAHEADER) + i * sizeof(RECT));
      return c;
    }
    case EMR_SAVEDC:
      return emr::SaveDC{};
    case EMR_RESTOREDC: {
      if (!need(12)) break;
      LONG rel = Coord(r, 8);
      // Only levels relative to the current one are accepted: -1 is the latest save. Step relies
      // on the value being negative.
      if (rel >= 0) break;
      return emr::RestoreDC{rel};
    }
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
      bool modify = type == EMR_MODIFYWORLDTRANSFORM;
      if (!need(modify ? 36 : 32)) break;
      emr::Transform t{type, Get<XFORM>(r, 8), modify ? Get<DWORD>(r, 32) : 0};
      if (!Finite(t.xf)) break;
      if (modify && t.mode != MWT_IDENTITY && t.mode != MWT_LEFTMULTIPLY &&
          t.mode != MWT_RIGHTMULTIPLY)
        break;
      return t;
    }
    case EMR_SELECTOBJECT: {
      if (!need(12)) break;
      DWORD index = Get<DWORD>(r, 8);
      // Stock objects carry the top bit and skip the slot test, since they do not live in the
      // table.
      if (!(index & kStock) && !slot(index)) break;
      return emr::Select{index};
    }
    case EMR_DELETEOBJECT:
      if (!need(12) || !slot(Get<DWORD>(r, 8))) break;
      return emr::Delete{Get<DWORD>(r, 8)};
    case EMR_CREATEPEN:
      if (!need(28) || !slot(Get<DWORD>(r, 8))) break;
      return emr::NewPen{Get<DWORD>(r, 8), Get<DWORD>(r, 12), Coord(r, 16), Get<DWORD>(r, 24)};
    case EMR_EXTCREATEPEN: {
      if (!need(52) || !slot(Get<DWORD>(r, 8))) break;
      emr::NewExtPen p{Get<DWORD>(r, 8),
                       Get<DWORD>(r, 28),
                       std::min<DWORD>(Get<DWORD>(r, 32), kCoordLimit),
                       {Get<DWORD>(r, 36), Get<DWORD>(r, 40), Get<DWORD>(r, 44)},
                       {}};
      DWORD entries = Get<DWORD>(r, 48);
      // The limit of 16 entries is tested before the size, as a count such as 0x40000000 would
      // make entries * 4 wrap to 0 and pass.
      if (!PlainBrush(p.brush.lbStyle) || entries > 16 || 52 + entries * 4 > size) break;
      for (DWORD i = 0; i < entries; ++i) p.user.push_back(Get<DWORD>(r, 52 + i * 4));
      return p;
    }
    case EMR_CREATEBRUSHINDIRECT: {
      if (!need(24) || !slot(Get<DWORD>(r, 8))) break;
      emr::NewBrush b{Get<DWORD>(r, 8), {Get<DWORD>(r, 12), Get<DWORD>(r, 16), Get<DWORD>(r, 20)}};
      if (!PlainBrush(b.brush.lbStyle)) break;
      return b;
    }
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      if (!need(32) || !slot(Get<DWORD>(r, 8))) break;
      emr::NewPatternBrush b{Get<DWORD>(r, 8), Get<DWORD>(r, 12), {}};
      DWORD offBits = Get<DWORD>(r, 24), cbBits = Get<DWORD>(r, 28);
      DibInfo info;
      if (!ReadDib(r, size, Get<DWORD>(r, 16), Get<DWORD>(r, 20), offBits, cbBits, b.usage,
                   b.packed, info))
        break;
      // Placing the bits straight after the header makes one packed DIB, the form Step hands on to
      // build the bitmap.
      b.packed.insert(b.packed.end(), r + offBits, r + offBits + cbBits);
      return b;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
      if (!need(12 + sizeof(LOGFONTW)) || !slot(Get<DWORD>(r, 8))) break;
      emr::NewFont f{Get<DWORD>(r, 8), Get<LOGFONTW>(r, 12)};
      // The name comes from the file and may fill its whole array, so its last character is forced
      // to be a terminator.
      f.lf.lfFaceName[LF_FACESIZE - 1] = 0;
      return f;
    }
    case EMR_BITBLT:
      if (!need(100)) break;
      if (Get<DWORD>(r, 96) != 0) return emr::Other{type};  // with a source: not played
      return emr::PatBlt{Coord(r, 24), Coord(r, 28), Coord(r, 32), Coord(r, 36), Get<DWORD>(r, 40)};
    case EMR_STRETCHDIBITS: {
      if (!need(80)) break;
      emr::Image m{Coord(r, 24),
                   Coord(r, 28),
                   Coord(r, 72),
                   Coord(r, 76),
                   Coord(r, 32),
                   Coord(r, 36),
                   Coord(r, 40),
                   Coord(r, 44),
                   Get<DWORD>(r, 64),
                   Get<DWORD>(r, 68),
                   {},
                   {},
                   nullptr,
                   0};
      DWORD offBits = Get<DWORD>(r, 56);
      m.cbBits = Get<DWORD>(r, 60);
      if (!ReadDib(r, size, Get<DWORD>(r, 48), Get<DWORD>(r, 52), offBits,
                   static_cast<DWORD>(m.cbBits), m.usage, m.bmi, m.info))
        break;
      // Points into the record instead of copying, so the Image is valid only as long as the
      // record's bytes are.
      m.bits = r + offBits;
      // The source lies inside the image (rows of bottom-up images count from the bottom).
      int64_t sw = std::abs(int64_t{m.sw}), sh = std::abs(int64_t{m.sh});
      // Extents may be negative, so their sizes are what is tested, in 64 bits. In an image 100
      // wide, sx 60 with sw -40 gives 60 + 40 = 100 and passes; sx 61 fails.
      if (m.sx < 0 || m.sy < 0 || !sw || !sh || m.sx + sw > m.info.width ||
          m.sy + sh > m.info.height)
        break;
      return m;
    }
    case EMR_EXTTEXTOUTW: {
      if (!need(76)) break;
      emr::Text t{{Coord(r, 36), Coord(r, 40)}, Get<DWORD>(r, 52), CoordRect(r, 56), false, {}, {}};
      DWORD n = Get<DWORD>(r, 44), offStr = Get<DWORD>(r, 48), offDx = Get<DWORD>(r, 72);
      // Holding n to half the size first keeps n * 2 from wrapping in the range test.
      if (n > size / 2 || !InRecord(size, offStr, n * 2)) break;
      t.s.resize(n);
      if (n) std::memcpy(t.s.data(), r + offStr, size_t{n} * 2);
      // An advance array that is absent or does not fit leaves dx empty, and the text is still
      // returned. A filled dx has one entry per character.
      if (n && offDx && offDx <= size && size_t{n} * 4 <= size - offDx)
        for (DWORD i = 0; i < n; ++i) t.dx.push_back(Coord(r, offDx + i * 4));
      const RECT &q = t.rect;
      // An inverted rectangle means that none was given: 0, 0, -1, -1 has right below left. One of
      // zero width or height still counts.
      t.hasRect =
          q.right >= q.left && q.bottom >= q.top && !(q.left == 0 && q.top == 0 && q.right == -1);
      return t;
    }
    default:
      return emr::Other{type};
  }
  return std::nullopt;
}

// Gives the mapping as device = logical * p + q on each axis. With window origin 100, viewport
// origin 10 and scale 2, qx is 10 - 200 = -190, so logical 100 lands on 10.
void EmfPage::Scale(double dpiX, double dpiY, double &px, double &py, double &qx,
                    double &qy) const {
  PageScale(mode, wExt, vExt, dpiX, dpiY, px, py);
  qx = vOrg.x - wOrg.x * px;
  qy = vOrg.y - wOrg.y * py;
}

// A missing or negative millimetre size counts as 1, which avoids a division by zero. A device of
// 1920 pixels over 480 mm gives 4.
void EmfPixelsPerMm(const ENHMETAHEADER &hdr, double &x, double &y) {
  int mmW = hdr.szlMillimeters.cx > 0 ? hdr.szlMillimeters.cx : 1;
  int mmH = hdr.szlMillimeters.cy > 0 ? hdr.szlMillimeters.cy : 1;
  x = double(hdr.szlDevice.cx) / mmW;
  y = double(hdr.szlDevice.cy) / mmH;
}

// The frame is in hundredths of a millimetre: at 4 pixels per mm, 2540 becomes 25.4 * 4 = 101.6.
// An empty or inverted frame falls back to the bounds, and false means that those are empty too.
bool EmfFrameInPixels(const ENHMETAHEADER &hdr, double &x0, double &y0, double &x1, double &y1) {
  double kx, ky;
  EmfPixelsPerMm(hdr, kx, ky);
  x0 = hdr.rclFrame.left / 100.0 * kx, x1 = hdr.rclFrame.right / 100.0 * kx;
  y0 = hdr.rclFrame.top / 100.0 * ky, y1 = hdr.rclFrame.bottom / 100.0 * ky;
  if (x1 - x0 > 0 && y1 - y0 > 0) return true;
  x0 = hdr.rclBounds.left;
  // Bounds include their last pixel, so 0 to 99 is 100 wide. Adding 1.0 does the sum in double,
  // where the largest LONG cannot overflow.
  x1 = hdr.rclBounds.right + 1.0;
  y0 = hdr.rclBounds.top;
  y1 = hdr.rclBounds.bottom + 1.0;
  return x1 - x0 > 0 && y1 - y0 > 0;
}

// The returned record has already been applied, so the caller sees the state after it. When
// nullopt comes back, page, saved levels and object table are as they were before the call.
std::optional<emr::Record> EmfState::Step(const uint8_t *r, size_t size) {
  std::optional<emr::Record> rec = DecodeEmfRecord(r, size, handles_);
  if (!rec) return rec;
  if (auto *v = std::get_if<emr::PageValue>(&*rec)) {
    LONG x = v->v.x, y = v->v.y;
    bool scaled = page.mode >= MM_ISOTROPIC;
    if (v->type == EMR_SETWINDOWEXTEX) {
      // Extents count only in the isotropic and anisotropic modes, and a zero on either axis drops
      // the pair, so a stored extent cannot become zero here.
      if (scaled && x && y) page.wExt = {x, y};
    } else if (v->type == EMR_SETWINDOWORGEX) {
      page.wOrg = {x, y};
    } else if (v->type == EMR_SETVIEWPORTEXTEX) {
      if (scaled && x && y) page.vExt = {x, y};
    } else {
      page.vOrg = {x, y};
    }
  } else if (auto *m = std::get_if<emr::MapMode>(&*rec)) {
    // Entering a scalable mode from a fixed one starts from extents of 1; switching between the
    // two scalable modes keeps those already set.
    if (m->mode >= MM_ISOTROPIC && page.mode < MM_ISOTROPIC) page.wExt = page.vExt = {1, 1};
    page.mode = m->mode;
  } else if (std::holds_alternative<emr::SaveDC>(*rec)) {
    saved.push_back(page);
  } else if (auto *s = std::get_if<emr::RestoreDC>(&*rec)) {
    // Refuses to go back further than there are saves.
    if (static_cast<size_t>(-int64_t{s->rel}) > saved.size()) return std::nullopt;
    // With three saves, -1 takes the third and leaves two, while -2 takes the second and leaves
    // one: the levels above the restored one go as well.
    page = saved[saved.size() + s->rel];
    saved.resize(saved.size() + s->rel);
  } else if (auto *p = std::get_if<emr::NewPen>(&*rec)) {
    Put(p->index, CreatePen(static_cast<int>(p->style), p->width, p->color));
  } else if (auto *e = std::get_if<emr::NewExtPen>(&*rec)) {
    HPEN pen = ExtCreatePen(e->style, e->width, &e->brush, static_cast<DWORD>(e->user.size()),
                            e->user.empty() ? nullptr : e->user.data());
    if (!pen) return std::nullopt;
    Put(e->index, pen);
  } else if (auto *b = std::get_if<emr::NewBrush>(&*rec)) {
    HBRUSH brush = CreateBrushIndirect(&b->brush);
    if (!brush) return std::nullopt;
    Put(b->index, brush);
  } else if (auto *pb = std::get_if<emr::NewPatternBrush>(&*rec)) {
    HBITMAP bm = CreateDIBitmapFromPacked(reinterpret_cast<const BITMAPINFO *>(pb->packed.data()),
                                          pb->usage, pb->packed.size());
    HBRUSH brush = bm ? CreatePatternBrush(bm) : nullptr;
    // The bitmap serves only to make the brush and is released whether or not that worked.
    if (bm) DeleteObject(bm);
    if (!brush) return std::nullopt;
    Put(pb->index, brush);
  } else if (auto *f = std::get_if<emr::NewFont>(&*rec)) {
    Put(f->index, CreateFontIndirectW(&f->lf));
  } else if (auto *d = std::get_if<emr::Delete>(&*rec)) {
    Put(d->index, nullptr);
  }
  return rec;
}

// The table owns what is put in it: the slot's former object is deleted, and a null obj just
// empties the slot. The index is not tested here, so it must come from a record that the decoder
// accepted.
void EmfState::Put(DWORD index, HGDIOBJ obj) {
  if (table_[index]) DeleteObject(table_[index]);
  table_[index] = obj;
}

// Stock indices give their number once the top bit is removed: 0x80000005 asks for stock object 5.
// Others read the table, and the result is null for a slot whose object was deleted.
HGDIOBJ EmfState::Selected(const emr::Select &s) const {
  if (s.index & kStock) return GetStockObject(static_cast<int>(s.index & ~kStock));
  return table_[s.index];
}

// There is at least one slot even when handles is 0, because slot 0 holds the metafile itself.
EmfHandles::EmfHandles(HENHMETAFILE emf, UINT handles) : slots_(std::max<UINT>(1, handles)) {
  slots_[0] = emf;
}

EmfHandles::~EmfHandles() {
  // Starts at 1 because the metafile in slot 0 belongs to the caller; objects left in the other
  // slots are deleted here.
  for (size_t i = 1; i < slots_.size(); ++i)
    if (slots_[i]) DeleteObject(slots_[i]);
}

}  // namespace qv::gdi
