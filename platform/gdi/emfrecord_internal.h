// The one reader of enhanced-metafile records: each record checked (sizes, counts, offsets,
// handle indices, coordinate limits) and handed on as a typed value, and the state records
// build as they are played (page, saved pages, objects in the handle table).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/metafile.h"

namespace qv::gdi {

namespace emr {

struct Eof {};
// A record read but not drawn: the header, source blits, kinds this layer does not play.
struct Other {
  DWORD type;
};
// EMR_POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO: at least one point.
struct Poly {
  DWORD type;
  std::vector<POINT> pts;
};
// EMR_POLYPOLYLINE, POLYPOLYGON: the counts add up to the points.
struct PolyPoly {
  DWORD type;
  std::vector<DWORD> counts;
  std::vector<POINT> pts;
};
// EMR_SETWINDOWEXTEX, SETWINDOWORGEX, SETVIEWPORTEXTEX, SETVIEWPORTORGEX.
struct PageValue {
  DWORD type;
  POINT v;
};
struct MapMode {
  int mode;  // MM_TEXT to MM_ANISOTROPIC
};
// EMR_SETBKMODE, SETPOLYFILLMODE, SETROP2, SETSTRETCHBLTMODE, SETTEXTALIGN, SETTEXTCOLOR,
// SETBKCOLOR, SETARCDIRECTION.
struct Value {
  DWORD type;
  DWORD v;
};
// EMR_MOVETOEX, LINETO.
struct Point {
  DWORD type;
  POINT p;
};
struct Pixel {
  POINT p;
  COLORREF color;
};
// EMR_EXCLUDECLIPRECT, INTERSECTCLIPRECT, ELLIPSE, RECTANGLE.
struct Box {
  DWORD type;
  RECT r;
};
struct RoundRect {
  RECT r;
  SIZE corner;
};
// EMR_ARC, CHORD, PIE, ARCTO.
struct Arc {
  DWORD type;
  RECT box;
  POINT start, end;
};
// A region in metafile device units; none: back to no clipping.
struct ClipRgn {
  int mode;
  bool none;
  std::vector<RECT> rects;
};
struct SaveDC {};
struct RestoreDC {
  LONG rel;  // negative
};
// EMR_SETWORLDTRANSFORM (mode 0), MODIFYWORLDTRANSFORM; finite values.
struct Transform {
  DWORD type;
  XFORM xf;
  DWORD mode;
};
struct Select {
  DWORD index;  // a stock object (high bit) or a handle-table index below the table's size
};
struct Delete {
  DWORD index;
};
// Object records; index is a handle-table index from 1 up to below the table's size.
struct NewPen {
  DWORD index;
  DWORD style;
  LONG width;
  COLORREF color;
};
struct NewExtPen {
  DWORD index;
  DWORD style, width;
  LOGBRUSH brush;  // solid, hatched or hollow
  std::vector<DWORD> user;
};
struct NewBrush {
  DWORD index;
  LOGBRUSH brush;  // solid, hatched or hollow
};
struct NewPatternBrush {
  DWORD index;
  UINT usage;
  std::vector<uint8_t> packed;  // a readable header then the whole image
};
struct NewFont {
  DWORD index;
  LOGFONTW lf;  // face name terminated
};
// EMR_BITBLT without a source.
struct PatBlt {
  LONG x, y, w, h;
  DWORD rop;
};
// EMR_STRETCHDIBITS: a readable header, bits for the whole image, a source inside the image.
struct Image {
  LONG x, y, w, h;
  LONG sx, sy, sw, sh;
  UINT usage;
  DWORD rop;
  std::vector<uint8_t> bmi;  // the header, aligned
  DibInfo info;
  const uint8_t *bits;  // into the record
  size_t cbBits;
  const BITMAPINFO *Bmi() const { return reinterpret_cast<const BITMAPINFO *>(bmi.data()); }
};
struct Text {
  POINT ref;
  UINT options;
  RECT rect;
  bool hasRect;  // the rectangle is not the empty marker
  std::u16string s;
  std::vector<INT> dx;  // empty when the record has none
};

using Record =
    std::variant<Eof, Other, Poly, PolyPoly, PageValue, MapMode, Value, Point, Pixel, Box,
                 RoundRect, Arc, ClipRgn, SaveDC, RestoreDC, Transform, Select, Delete, NewPen,
                 NewExtPen, NewBrush, NewPatternBrush, NewFont, PatBlt, Image, Text>;

}  // namespace emr

// A record of `size` readable bytes as a typed value; nullopt when it is damaged. `handles` is
// the size of the handle table object indices must stay below.
std::optional<emr::Record> DecodeEmfRecord(const uint8_t *r, size_t size, UINT handles);

// The metafile's own page: mapping mode, window and viewport.
struct EmfPage {
  int mode = MM_TEXT;
  POINT wOrg{0, 0}, vOrg{0, 0};
  SIZE wExt{1, 1}, vExt{1, 1};
  // Logical units to metafile device pixels: x' = px x + qx, y' = py y + qy.
  void Scale(double dpiX, double dpiY, double &px, double &py, double &qx, double &qy) const;
};

// Where a header puts the picture, in reference-device pixels: the frame, else the bounds
// (right and bottom pixel included); false when neither has an area.
bool EmfFrameInPixels(const ENHMETAHEADER &hdr, double &x0, double &y0, double &x1, double &y1);
// Reference-device pixels per millimetre (1 for a size that is not positive).
void EmfPixelsPerMm(const ENHMETAHEADER &hdr, double &x, double &y);

// The state records build as they are played, and the checks that need it.
class EmfState {
 public:
  // table: `handles` slots, slot 0 the metafile's own; the objects records create go there.
  EmfState(HGDIOBJ *table, UINT handles) : table_(table), handles_(handles) {}

  // Decodes a record and applies it to this state: the page, saving and restoring, creating and
  // deleting objects. nullopt: refused (damaged, or restoring a state that was never saved).
  std::optional<emr::Record> Step(const uint8_t *r, size_t size);
  // The object a selection names: a stock object or one in the table (nullptr: none).
  HGDIOBJ Selected(const emr::Select &s) const;

  EmfPage page;
  std::vector<EmfPage> saved;

 private:
  void Put(DWORD index, HGDIOBJ obj);
  HGDIOBJ *table_;
  UINT handles_;
};

// Owns a handle table: slot 0 holds the metafile, the objects in the others are deleted with it.
class EmfHandles {
 public:
  EmfHandles(HENHMETAFILE emf, UINT handles);
  ~EmfHandles();
  EmfHandles(const EmfHandles &) = delete;
  EmfHandles &operator=(const EmfHandles &) = delete;
  HANDLETABLE *Table() { return reinterpret_cast<HANDLETABLE *>(slots_.data()); }
  HGDIOBJ *Slots() { return slots_.data(); }
  UINT Count() const { return static_cast<UINT>(slots_.size()); }

 private:
  std::vector<HGDIOBJ> slots_;
};

// A copy of the bytes of a metafile handle (another thread may delete the metafile meanwhile)
// with its header; none when it is not a metafile.
std::optional<std::vector<uint8_t>> EmfBytes(HENHMETAFILE emf, ENHMETAHEADER *hdr);

// Each record of well-formed metafile bytes in order, from the header to EMR_EOF; stops when
// fn(record, size) returns false, and then returns false.
template <class F>
bool ForEachEmfRecord(const std::vector<uint8_t> &bytes, F &&fn) {
  size_t off = 0;
  while (off + 8 <= bytes.size()) {
    const uint8_t *r = bytes.data() + off;
    DWORD type = Get<DWORD>(r, 0), size = Get<DWORD>(r, 4);
    if (size < 8 || size > bytes.size() - off) break;
    if (!fn(r, static_cast<size_t>(size))) return false;
    if (type == EMR_EOF) break;
    off += size;
  }
  return true;
}

}  // namespace qv::gdi
