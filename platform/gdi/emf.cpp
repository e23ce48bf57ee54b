// The enhanced-metafile engine: a writer of EMF records behind metafile DCs, and playback.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/base/rect.h"
#include "platform/base/utf16.h"
#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/emfrecord_internal.h"
#include "platform/gdi/image.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/gdi/region.h"
#include "platform/gdi/text.h"

namespace qv::gdi {

namespace {

// Records the drawing done on a metafile DC as EMF records, and plays such records back onto
// another DC. The Emf functions append records to the Writer held in dc->emf and widen its device
// bounds; Finish then adds the end record and puts a header in front, and the bytes live on in a
// Meta object behind a handle. For playback, EnumEnhMetaFile maps the metafile's frame onto a
// target rectangle and passes the records to a callback, and PlayEnhMetaFileRecord decodes one and
// draws it with the ordinary GDI calls. The thread's g_playing stack lets that second call find
// the mapping set up by the first.
constexpr DWORD kStock = 0x80000000u;

// Holds what a recording has gathered so far. The body has no header, because the bounds, record
// count and handle count that go into it are not known until Finish runs.
struct Writer : EmfWriter {
  std::vector<uint8_t> body;
  DWORD records = 0;
  std::map<uint64_t, DWORD> handles;  // object serial -> table index
  // Starts at 1 because index 0 stands for the metafile itself in the EMF handle table;
  // ObjectIndex can therefore use 0 to mean failure.
  DWORD nextHandle = 1;
  // Inverted on purpose, so that the first Grow replaces all four sides. While left is greater
  // than right nothing has been drawn, and Finish tests for exactly that.
  RECT bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  bool haveFrame = false;
  RECT frame{};
  std::u16string description;
  std::u16string file;
};

// Gives null when the DC is not recording or is muted, and the recording functions return early on
// it. Emit, Grow and ObjectIndex cast dc->emf without this test, so their callers must have made
// sure that a writer exists.
Writer *W(DC *dc) {
  return dc->emf && !dc->emfMute ? static_cast<Writer *>(dc->emf.get()) : nullptr;
}

// Builds one record.
struct Rec_ {
  std::vector<uint8_t> b;
  // Writes the type and a zero in place of the size; Emit fills in the size at offset 4 once the
  // record is complete.
  explicit Rec_(DWORD type) {
    U32(type);
    U32(0);
  }
  void U32(DWORD v) {
    b.insert(b.end(), reinterpret_cast<uint8_t *>(&v), reinterpret_cast<uint8_t *>(&v) + 4);
  }
  void I32(LONG v) { U32(static_cast<DWORD>(v)); }
  // Stores the bit pattern of the float, not its numeric value converted to an integer: 1.0f is
  // written as 0x3F800000.
  void F32(float f) {
    DWORD v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Rect(const RECT &r) {
    I32(r.left);
    I32(r.top);
    I32(r.right);
    I32(r.bottom);
  }
  void Bytes(const void *p, size_t n) {
    b.insert(b.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
  }
  void Pad() {
    while (b.size() % 4) b.push_back(0);
  }
  size_t Size() const { return b.size(); }
  void Put(size_t off, DWORD v) { std::memcpy(&b[off], &v, 4); }
};

// Padding comes before the size is stored, so that the size covers the padding bytes too. A record
// of 82 bytes is padded to 84 and says 84; Valid rejects sizes that are not a multiple of four.
void Emit(DC *dc, Rec_ &r) {
  Writer *w = static_cast<Writer *>(dc->emf.get());
  r.Pad();
  r.Put(4, static_cast<DWORD>(r.Size()));
  w->body.insert(w->body.end(), r.b.begin(), r.b.end());
  ++w->records;
}

// Expects a rectangle whose right and bottom pixels are included. The inverted rectangle that
// DevBounds gives for no points leaves the bounds unchanged.
void Grow(DC *dc, const RECT &devInclusive) {
  Writer *w = static_cast<Writer *>(dc->emf.get());
  w->bounds.left = std::min(w->bounds.left, devInclusive.left);
  w->bounds.top = std::min(w->bounds.top, devInclusive.top);
  w->bounds.right = std::max(w->bounds.right, devInclusive.right);
  w->bounds.bottom = std::max(w->bounds.bottom, devInclusive.bottom);
}

// Device bounds (inclusive) of logical points, widened by the pen.
RECT DevBounds(DC *dc, const POINT *pts, size_t n, bool pen = true) {
  RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (size_t i = 0; i < n; ++i) {
    // Taking the minimum and maximum after mapping keeps the result ordered even when the mapping
    // flips an axis.
    POINT p = ToDevice(dc, pts[i].x, pts[i].y);
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  // A stroke reaches half its width to either side of the ideal line, so the box grows by half the
  // pen's device width. Callers that do not stroke pass false.
  if (pen && n) {
    int pw = 0;
    // Device points lie within the coordinate limit, and so does the half width.
    if (auto p = GetPen(dc->st.pen)) pw = ClampCoord(ScaleX(dc, p->width) / 2);
    InflateRect(&r, pw, pw);
  }
  return r;
}

// Maps two opposite corners and returns inclusive device bounds, already widened by the current
// pen.
RECT RectBounds(DC *dc, const RECT &lr) {
  POINT p[2] = {{lr.left, lr.top}, {lr.right, lr.bottom}};
  RECT r = DevBounds(dc, p, 2);
  // Rectangles exclude their right and bottom edge.
  if (r.right > r.left) --r.right;
  // Edges 10 and 20 cover pixels 10 to 19. A rectangle with no extent is left alone, since taking
  // one off would turn it into an inverted, empty one.
  if (r.bottom > r.top) --r.bottom;
  return r;
}

DWORD ObjectIndex(DC *dc, HGDIOBJ obj);

// The index is either a table index from an earlier create record or a stock number with the
// kStock bit set.
void SelectIndex(DC *dc, DWORD index) {
  Rec_ r(EMR_SELECTOBJECT);
  r.U32(index);
  Emit(dc, r);
}

// Expects w * h pixels with the top row first. On return bmiSize is the offset of the pixels
// inside the result, as there is no colour table between header and rows.
std::vector<uint8_t> Dib32(int w, int h, const uint32_t *px, size_t &bmiSize) {
  // A bottom-up 32-bit DIB: header then rows.
  BITMAPINFOHEADER bh{sizeof(BITMAPINFOHEADER),      w, h, 1, 32, BI_RGB,
                      static_cast<DWORD>(w * h * 4), 0, 0, 0, 0};
  std::vector<uint8_t> out(sizeof bh + static_cast<size_t>(w) * h * 4);
  std::memcpy(out.data(), &bh, sizeof bh);
  // A positive height in the header means bottom-up rows, so the order is reversed: with h = 3,
  // source row 0 goes to output row 2. Rows of 32-bit pixels need no padding.
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + sizeof bh + static_cast<size_t>(h - 1 - y) * w * 4,
                px + static_cast<size_t>(y) * w, w * 4);
  bmiSize = sizeof bh;
  return out;
}

// Finds the number by which records refer to an object, and writes its create record when it has
// none yet. Since it may emit, it must run before the record that uses the index is emitted. An
// unknown handle or unsupported type gives 0.
DWORD ObjectIndex(DC *dc, HGDIOBJ obj) {
  Writer *w = static_cast<Writer *>(dc->emf.get());
  auto o = Lookup(obj);
  if (!o) return 0;
  Brush *brush = o->type == OBJ_BRUSH ? static_cast<Brush *>(o.get()) : nullptr;
  Pen *pen = (o->type == OBJ_PEN || o->type == OBJ_EXTPEN) ? static_cast<Pen *>(o.get()) : nullptr;
  // The colour of these objects can change while the handle stays the same. They are therefore
  // kept out of the handle map, and a new create record with the current colour is written at
  // every lookup.
  bool dcObject = (brush && (brush->dcBrush || brush->sysColor >= 0)) || (pen && pen->dcPen);
  // Stock objects need no create record: the reference is the stock number with the high bit set,
  // for example 0x80000007 for BLACK_PEN.
  if (o->stock && !dcObject) {
    for (int i = 0; i <= STOCK_LAST; ++i)
      if (GetStockObject(i) == obj) return kStock | static_cast<DWORD>(i);
  }
  if (!dcObject) {
    // Keyed by the object's serial instead of its handle value, so an object with a new serial
    // gets its own create record even if the handle value has been seen before.
    auto it = w->handles.find(o->serial);
    if (it != w->handles.end()) return it->second;
  }
  DWORD idx = w->nextHandle++;
  if (!dcObject) w->handles[o->serial] = idx;
  if (pen && pen->type == OBJ_EXTPEN && !pen->dcPen) {
    // The whole style (type, caps, joins, user dashes) of an extended pen; no brush bits.
    Rec_ r(EMR_EXTCREATEPEN);
    r.U32(idx);
    for (int i = 0; i < 4; ++i) r.U32(0);  // offBmi, cbBmi, offBits, cbBits
    bool geometric = (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    r.U32(pen->style);
    // A cosmetic pen is written with width 1 whatever width it holds.
    r.U32(geometric ? static_cast<DWORD>(pen->width) : 1);
    // Pattern styles would need bitmap bits, which this record leaves out, so any style other than
    // hatched or null is written as solid.
    UINT brushStyle = pen->brush.lbStyle == BS_HATCHED || pen->brush.lbStyle == BS_NULL
                          ? pen->brush.lbStyle
                          : BS_SOLID;
    r.U32(brushStyle);
    r.U32(pen->color);
    r.U32(brushStyle == BS_HATCHED ? static_cast<DWORD>(pen->brush.lbHatch) : 0);
    r.U32(static_cast<DWORD>(pen->user.size()));
    for (DWORD v : pen->user) r.U32(v);
    Emit(dc, r);
  } else if (pen) {
    Rec_ r(EMR_CREATEPEN);
    r.U32(idx);
    // Just the line style bits fit this simpler record. The width is a point in the format, with x
    // carrying the width and y left at 0.
    r.U32(pen->style & (PS_STYLE_MASK));
    r.I32(pen->width);
    r.I32(0);
    r.U32(pen->dcPen ? dc->st.dcPen : pen->color);
    Emit(dc, r);
  } else if (brush) {
    if (brush->style == BS_SOLID || brush->style == BS_NULL || brush->style == BS_HATCHED) {
      Rec_ r(EMR_CREATEBRUSHINDIRECT);
      r.U32(idx);
      r.U32(brush->style);
      // The colour is resolved now: from the DC for the DC brush, from the system table for a
      // system colour brush, otherwise from the brush itself.
      r.U32(brush->dcBrush         ? dc->st.dcBrush
            : brush->sysColor >= 0 ? SysColor(brush->sysColor)
                                   : brush->color);
      r.U32(static_cast<DWORD>(brush->hatch));
      Emit(dc, r);
    } else {
      // Works on a copy, so that colouring a monochrome pattern does not alter the brush. Set bits
      // take the DC's background colour and clear bits its text colour.
      std::vector<uint32_t> px = brush->pattern.px;
      if (brush->pattern.mono)
        for (size_t i = 0; i < px.size(); ++i)
          px[i] = brush->pattern.bits[i] ? ToPixel(dc->st.bk) : ToPixel(dc->st.text);
      size_t bmiSize;
      std::vector<uint8_t> dib = Dib32(brush->pattern.w, brush->pattern.h, px.data(), bmiSize);
      Rec_ r(EMR_CREATEDIBPATTERNBRUSHPT);
      r.U32(idx);
      r.U32(DIB_RGB_COLORS);
      // The bitmap header starts after 8 bytes of type and size and six DWORD fields, 8 + 24 = 32.
      // With a 40-byte header the pixels start at 72.
      r.U32(32);
      r.U32(static_cast<DWORD>(bmiSize));
      r.U32(static_cast<DWORD>(32 + bmiSize));
      r.U32(static_cast<DWORD>(dib.size() - bmiSize));
      r.Bytes(dib.data(), dib.size());
      Emit(dc, r);
    }
  } else if (o->type == OBJ_FONT) {
    Rec_ r(EMR_EXTCREATEFONTINDIRECTW);
    r.U32(idx);
    r.Bytes(&static_cast<Font *>(o.get())->lf, sizeof(LOGFONTW));
    Emit(dc, r);
  } else {
    // Nothing was emitted for this type, so the reserved index is given back; otherwise the table
    // would have a gap without a create record.
    --w->nextHandle;
    w->handles.erase(o->serial);
    return 0;
  }
  return idx;
}

}  // namespace

// Regions, bitmaps and palettes are not written as selections. For other objects a create record
// may come first, then the select record.
void EmfSelect(DC *dc, HGDIOBJ obj) {
  if (!W(dc)) return;
  auto o = Lookup(obj);
  if (!o || o->type == OBJ_REGION || o->type == OBJ_BITMAP || o->type == OBJ_PAL) return;
  DWORD idx = ObjectIndex(dc, obj);
  if (idx) SelectIndex(dc, idx);
}

void EmfSaveDC(DC *dc) {
  if (!W(dc)) return;
  Rec_ r(EMR_SAVEDC);
  Emit(dc, r);
}

// Must run before the saved states are popped, because an absolute level is converted using their
// current number. With three states saved, level 3 becomes 3 - 3 - 1 = -1 and level 2 becomes -2.
void EmfRestoreDC(DC *dc, int level) {
  if (!W(dc)) return;
  Rec_ r(EMR_RESTOREDC);
  // Levels are written relative.
  r.I32(level < 0 ? level : level - static_cast<int>(dc->saved.size()) - 1);
  Emit(dc, r);
}

// A type of 0 writes nothing, so a caller may pass it for a setting that has no record.
void EmfInt(DC *dc, DWORD type, DWORD v) {
  if (!W(dc) || !type) return;
  Rec_ r(type);
  r.U32(v);
  Emit(dc, r);
}

void EmfPoint(DC *dc, DWORD type, int x, int y) {
  if (!W(dc)) return;
  Rec_ r(type);
  r.I32(x);
  r.I32(y);
  Emit(dc, r);
  // Moves, origins and extents paint nothing, so the bounds grow for lines alone. The line starts
  // at dc->st.cur, which means this has to be called before the current position moves to the new
  // point.
  if (type == EMR_LINETO) {
    POINT p[2] = {dc->st.cur, {x, y}};
    Grow(dc, DevBounds(dc, p, 2));
  }
}

void EmfRect(DC *dc, DWORD type, const RECT &lr) {
  if (!W(dc)) return;
  Rec_ r(type);
  r.Rect(lr);
  Emit(dc, r);
  // Clip rectangles also come through here but leave no marks, so they do not count towards the
  // bounds.
  if (type == EMR_RECTANGLE || type == EMR_ELLIPSE) Grow(dc, RectBounds(dc, lr));
}

void EmfXform(DC *dc, DWORD type, const XFORM &xf, DWORD mode) {
  if (!W(dc)) return;
  Rec_ r(type);
  r.F32(xf.eM11);
  r.F32(xf.eM12);
  r.F32(xf.eM21);
  r.F32(xf.eM22);
  r.F32(xf.eDx);
  r.F32(xf.eDy);
  // The record that sets a world transform has no mode field, so mode is ignored for it.
  if (type == EMR_MODIFYWORLDTRANSFORM) r.U32(mode);
  Emit(dc, r);
}

void EmfClipRgn(DC *dc, const RegionData *rgn, int mode) {
  if (!W(dc)) return;
  Rec_ r(EMR_EXTSELECTCLIPRGN);
  // No region means that clipping is removed. It is written as region size 0 plus the mode, and
  // playback answers with a null region.
  if (!rgn) {
    r.U32(0);
    r.U32(static_cast<DWORD>(mode));
    Emit(dc, r);
    return;
  }
  std::vector<RECT> rects = rgn->Rects();
  // The size covers the 32-byte region header and 16 bytes for each rectangle, so two rectangles
  // give 64. The four DWORDs and the bounding box written below make up that header.
  DWORD size = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  r.U32(size);
  r.U32(static_cast<DWORD>(mode));
  r.U32(sizeof(RGNDATAHEADER));
  r.U32(RDH_RECTANGLES);
  r.U32(static_cast<DWORD>(rects.size()));
  r.U32(static_cast<DWORD>(rects.size() * sizeof(RECT)));
  r.Rect(rgn->Box());
  for (const RECT &q : rects) r.Rect(q);
  Emit(dc, r);
}

// Drops the writer with all its records; from then on the recording functions see no writer and
// return.
void DiscardEmf(DC *dc) { dc->emf.reset(); }

void EmfPoly(DC *dc, DWORD type, const POINT *pts, DWORD n) {
  if (!W(dc) || !n) return;
  Rec_ r(type);
  RECT b = DevBounds(dc, pts, n);
  if (type == EMR_POLYLINETO || type == EMR_POLYBEZIERTO) {
    RECT c = DevBounds(dc, &dc->st.cur, 1);
    UnionRect(&b, &b, &c);
  }
  r.Rect(b);
  r.U32(n);
  for (DWORD i = 0; i < n; ++i) {
    r.I32(pts[i].x);
    r.I32(pts[i].y);
  }
  Emit(dc, r);
  Grow(dc, b);
}

// The points of all figures lie one after another in pts, and counts says where they split: counts
// of 3 and 4 need 7 points. The bounds cover them all together.
void EmfPolyPoly(DC *dc, DWORD type, const POINT *pts, const DWORD *counts, DWORD polys) {
  if (!W(dc)) return;
  DWORD total = 0;
  for (DWORD i = 0; i < polys; ++i) total += counts[i];
  Rec_ r(type);
  RECT b = DevBounds(dc, pts, total);
  r.Rect(b);
  r.U32(polys);
  r.U32(total);
  for (DWORD i = 0; i < polys; ++i) r.U32(counts[i]);
  for (DWORD i = 0; i < total; ++i) {
    r.I32(pts[i].x);
    r.I32(pts[i].y);
  }
  Emit(dc, r);
  Grow(dc, b);
}

void EmfArc(DC *dc, DWORD type, const RECT &box, POINT a, POINT b) {
  if (!W(dc)) return;
  Rec_ r(type);
  r.Rect(box);
  r.I32(a.x);
  r.I32(a.y);
  r.I32(b.x);
  r.I32(b.y);
  Emit(dc, r);
  // The whole box counts towards the bounds, even if the arc covers a small part of it. That may
  // be larger than the marks but needs no arc geometry.
  Grow(dc, RectBounds(dc, box));
}

void EmfRoundRect(DC *dc, const RECT &box, int w, int h) {
  if (!W(dc)) return;
  Rec_ r(EMR_ROUNDRECT);
  r.Rect(box);
  r.I32(w);
  r.I32(h);
  Emit(dc, r);
  Grow(dc, RectBounds(dc, box));
}

namespace {

// Writes a block transfer whose source fields are all zero, which marks it as one that uses the
// brush alone. It does not check for a writer, so the caller must.
void BitBltNoSource(DC *dc, int x, int y, int w, int h, DWORD rop) {
  Rec_ r(EMR_BITBLT);
  POINT p[2] = {{x, y}, {x + w, y + h}};
  // Filling does not stroke, so the pen is left out; the right and bottom edges are then taken off
  // to make the bounds inclusive.
  RECT b = DevBounds(dc, p, 2, false);
  if (b.right > b.left) --b.right;
  if (b.bottom > b.top) --b.bottom;
  r.Rect(b);
  r.I32(x);
  r.I32(y);
  r.I32(w);
  r.I32(h);
  r.U32(rop);
  r.I32(0);
  r.I32(0);
  XFORM id{1, 0, 0, 1, 0, 0};
  r.Bytes(&id, sizeof id);
  for (int i = 0; i < 6; ++i) r.U32(0);  // background, usage, bmi and bits offsets and sizes
  Emit(dc, r);
  Grow(dc, b);
}

}  // namespace

void EmfFillRect(DC *dc, const RECT &rc, HBRUSH brush) {
  if (!W(dc)) return;
  // Both lookups may write create records, so they are done before the selection and the fill.
  DWORD idx = ObjectIndex(dc, brush);
  DWORD cur = ObjectIndex(dc, dc->st.brush);
  if (!idx) return;
  SelectIndex(dc, idx);
  BitBltNoSource(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
  // Selects the DC's own brush again. Without this, later shapes would be filled with the
  // temporary brush on playback while the DC still holds the old one.
  if (cur) SelectIndex(dc, cur);
}

void EmfPatBlt(DC *dc, int x, int y, int w, int h, DWORD rop) {
  if (!W(dc)) return;
  BitBltNoSource(dc, x, y, w, h, rop);
}

void EmfText(DC *dc, int x, int y, UINT options, const RECT *rc, const char16_t *s, UINT n,
             const INT *dx) {
  if (!W(dc)) return;
  // Widths are always written, so readers place glyphs as this layer measures them.
  std::vector<INT> widths(n);
  if (dx) {
    std::copy(dx, dx + n, widths.begin());
  } else if (n) {
    std::vector<INT> cum(n);
    HDC h = static_cast<HDC>(Handle(dc));
    GetTextExtentExPointW(h, s, static_cast<int>(n), -1, nullptr, cum.data(), nullptr);
    // The extents are running totals, so each width is the difference from the one before: totals
    // 7, 15, 20 give widths 7, 8, 5.
    for (UINT i = 0; i < n; ++i) widths[i] = cum[i] - (i ? cum[i - 1] : 0);
  }
  int total = 0;
  for (INT v : widths) total += v;
  TEXTMETRICW tm{};
  GetTextMetricsW(static_cast<HDC>(Handle(dc)), &tm);
  // With TA_UPDATECP the text starts at the current position and x and y are ignored for the
  // bounds, though they are still written to the record.
  POINT ref = (dc->st.align & TA_UPDATECP) ? dc->st.cur : POINT{x, y};
  int left = ref.x, top = ref.y;
  UINT align = dc->st.align;
  // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE contains the TA_BOTTOM bit. Comparing the
  // whole masked value keeps them apart; testing a single bit would take centred text for
  // right-aligned.
  if ((align & TA_CENTER) == TA_CENTER)
    left -= total / 2;
  else if ((align & TA_CENTER) == TA_RIGHT)
    left -= total;
  if ((align & TA_BASELINE) == TA_BASELINE)
    top -= tm.tmAscent;
  else if ((align & TA_BASELINE) == TA_BOTTOM)
    top -= tm.tmHeight;
  RECT b;
  if (dc->st.layout == 0 && GetFont(dc->st.font) && GetFont(dc->st.font)->lf.lfEscapement == 0) {
    b = RectBounds(dc, {left, top, left + total, top + tm.tmHeight});
  } else {
    // For rotated or mirrored text the box is not worked out exactly. A square reaching the full
    // text width in all four directions from the reference point is used instead.
    POINT corners[2] = {{ref.x - total, ref.y - total}, {ref.x + total, ref.y + total}};
    b = DevBounds(dc, corners, 2, false);
  }
  // Clipping comes first, because the opaque background fills the whole rectangle regardless of
  // where the glyphs fall. With both flags set the result is the rectangle itself.
  if (rc && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    RECT rb = RectBounds(dc, *rc);
    if (options & ETO_CLIPPED) IntersectRect(&b, &b, &rb);
    if (options & ETO_OPAQUE) UnionRect(&b, &b, &rb);
  }
  Rec_ r(EMR_EXTTEXTOUTW);
  r.Rect(b);
  r.U32(static_cast<DWORD>(dc->st.gm));
  r.F32(0);
  r.F32(0);
  // EMRTEXT
  r.I32(x);
  r.I32(y);
  r.U32(n);
  // The string follows the fixed part: 8 bytes of type and size, 16 of bounds, 12 of mode and
  // scales and 40 of text fields, 76 in all.
  DWORD offString = 76;
  // Rounds the UTF-16 bytes up to a multiple of four, so three characters take 8 bytes and the
  // widths start at 76 + 8 = 84. The Pad call after the string must add the same amount, or that
  // offset would be wrong.
  DWORD strBytes = ((n * 2 + 3) / 4) * 4;
  r.U32(offString);
  r.U32(options);
  r.Rect(rc ? *rc : RECT{0, 0, -1, -1});
  r.U32(offString + strBytes);
  r.Bytes(s, n * 2);
  r.Pad();
  for (INT v : widths) r.I32(v);
  Emit(dc, r);
  if (b.left <= b.right) Grow(dc, b);
}

// Expects sw * sh pixels, top row first, and stores them uncompressed. An empty source writes no
// record.
void EmfImage(DC *dc, const RECT &dst, int sw, int sh, const uint32_t *px, DWORD rop) {
  if (!W(dc) || sw <= 0 || sh <= 0) return;
  size_t bmiSize;
  std::vector<uint8_t> dib = Dib32(sw, sh, px, bmiSize);
  Rec_ r(EMR_STRETCHDIBITS);
  RECT b = RectBounds(dc, dst);
  r.Rect(b);
  r.I32(dst.left);
  r.I32(dst.top);
  r.I32(0);
  r.I32(0);
  r.I32(sw);
  r.I32(sh);
  // The fixed part is 80 bytes long, including the destination size, which this record keeps at
  // its end. The bitmap header starts there and the pixels follow it.
  r.U32(80);
  r.U32(static_cast<DWORD>(bmiSize));
  r.U32(static_cast<DWORD>(80 + bmiSize));
  r.U32(static_cast<DWORD>(dib.size() - bmiSize));
  r.U32(DIB_RGB_COLORS);
  r.U32(rop);
  r.I32(dst.right - dst.left);
  r.I32(dst.bottom - dst.top);
  r.Bytes(dib.data(), dib.size());
  Emit(dc, r);
  Grow(dc, b);
}

void EmfPixel(DC *dc, int x, int y, COLORREF c) {
  if (!W(dc)) return;
  Rec_ r(EMR_SETPIXELV);
  r.I32(x);
  r.I32(y);
  r.U32(c);
  Emit(dc, r);
  POINT p{x, y};
  // A single pixel ignores the pen, so the bounds are not widened.
  Grow(dc, DevBounds(dc, &p, 1, false));
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

// Owns the complete metafile, header first. The bytes come from Finish, from data that passed
// Valid, or from another Meta, and nothing here changes them afterwards.
struct Meta : Object {
  Meta() : Object(OBJ_ENHMETAFILE) {}
  std::vector<uint8_t> bytes;
};

Pinned<Meta> GetMeta(HENHMETAFILE h) { return As<Meta>(h, OBJ_ENHMETAFILE); }

// The new object is registered before its handle is taken, and callers get just the handle.
// DeleteEnhMetaFile is the way to destroy it.
HENHMETAFILE NewMeta(std::vector<uint8_t> bytes) {
  Meta *m = new Meta();
  m->bytes = std::move(bytes);
  Register(m);
  return reinterpret_cast<HENHMETAFILE>(Handle(m));
}

// Checks the header and that records tile the data exactly, ending with EMR_EOF.
bool Valid(const uint8_t *d, size_t n, ENHMETAHEADER *hdr) {
  if (!d || n < sizeof(ENHMETAHEADER)) return false;
  ENHMETAHEADER h;
  // Copied out instead of read through a cast pointer, as the caller's bytes may not be aligned
  // for the structure.
  std::memcpy(&h, d, sizeof h);
  if (h.iType != EMR_HEADER || h.dSignature != ENHMETA_SIGNATURE || h.nSize < 88 || h.nSize > n ||
      h.nBytes > n || h.nBytes < h.nSize)
    return false;
  size_t off = 0;
  bool eof = false;
  // Walks from record to record by the stored sizes. The minimum of 8 guarantees progress, and
  // comparing with the bytes that remain, instead of adding to off first, cannot overflow.
  while (off < h.nBytes) {
    if (h.nBytes - off < 8) return false;
    DWORD type, size;
    std::memcpy(&type, d + off, 4);
    std::memcpy(&size, d + off + 4, 4);
    if (size < 8 || size % 4 || size > h.nBytes - off) return false;
    off += size;
    if (type == EMR_EOF) {
      eof = true;
      break;
    }
  }
  if (!eof) return false;
  if (hdr) *hdr = h;
  return true;
}

}  // namespace

HDC CreateEnhMetaFileW(HDC ref, LPCWSTR file, const RECT *frame, LPCWSTR description) {
  DC *dc = NewDC(DCKind::Metafile);
  // Resolution and size come from the reference DC if there is one. They matter at the end, when
  // Finish turns pixels into millimetres.
  if (auto r = GetDC_(ref)) dc->caps = r->caps;
  auto w = std::make_unique<Writer>();
  // Without a frame, Finish derives one from what was drawn.
  if (frame) {
    w->haveFrame = true;
    w->frame = *frame;
  }
  if (description) {
    // Two NUL-terminated strings and a final NUL.
    const char16_t *p = description;
    // Copies up to two strings with their terminators and stops early at an empty one.
    // "App\0Title\0\0" is kept whole, and "App\0\0" ends up as "App" with two NULs.
    for (int part = 0; part < 2 && *p; ++part) {
      size_t len = wcslen(p);
      w->description.append(p, len);
      w->description.push_back(0);
      p += len + 1;
    }
    if (!w->description.empty()) w->description.push_back(0);
  }
  if (file) w->file = file;
  // Recording starts here: before this the DC has no writer and the Emf functions do nothing.
  dc->emf = std::move(w);
  return static_cast<HDC>(Handle(dc));
}

namespace {

// The metafile's bytes: the header, the records written and the end; the writer stays.
std::vector<uint8_t> Finish(DC *dc) {
  auto *w = static_cast<Writer *>(dc->emf.get());
  // End of file.
  {
    // The end record is 20 bytes: type and size, no palette entries, their offset, and its own
    // size repeated last. Since it goes into the body, Finish must run once per writer, and both
    // callers drop the writer straight after.
    Rec_ r(EMR_EOF);
    r.U32(0);
    r.U32(16);
    r.U32(20);
    Emit(dc, r);
  }
  const Caps &c = dc->caps;
  ENHMETAHEADER hdr{};
  hdr.iType = EMR_HEADER;
  // Rounded up to keep the records after the header aligned: 5 code units take 10 bytes and
  // reserve 12. The nDescription field counts code units, not bytes.
  DWORD descBytes = static_cast<DWORD>(((w->description.size() * 2) + 3) / 4 * 4);
  hdr.nSize = sizeof(ENHMETAHEADER) + descBytes;
  // If nothing was drawn the inverted start values are replaced by an empty rectangle.
  hdr.rclBounds = w->bounds.left <= w->bounds.right ? w->bounds : RECT{0, 0, -1, -1};
  if (w->haveFrame) {
    hdr.rclFrame = w->frame;
  } else if (w->bounds.left <= w->bounds.right) {
    // The bounds in 0.01 mm, the right and bottom pixel included.
    auto mm = [&](int px, int dpi) { return Round(px * 2540.0 / dpi); };
    // The bounds are inclusive, so one is added on the right and bottom: pixels 0 to 95 at 96 dpi
    // give 0 to 2540, one full inch.
    hdr.rclFrame = {mm(w->bounds.left, c.logX), mm(w->bounds.top, c.logY),
                    mm(w->bounds.right + 1, c.logX), mm(w->bounds.bottom + 1, c.logY)};
  }
  hdr.dSignature = ENHMETA_SIGNATURE;
  hdr.nVersion = 0x10000;
  // Adds one for the header, which is not in the body; the end record has already been counted by
  // Emit.
  hdr.nRecords = w->records + 1;
  // As numbering starts at 1, the next free index equals the number of objects plus the reserved
  // entry 0.
  hdr.nHandles = static_cast<WORD>(w->nextHandle);
  hdr.nDescription = static_cast<DWORD>(w->description.size());
  hdr.offDescription = w->description.empty() ? 0 : sizeof(ENHMETAHEADER);
  hdr.szlDevice = {c.horzRes, c.vertRes};
  // If the device gives no physical size, it is worked out from the resolution: 1920 pixels at 96
  // dpi are 508 mm.
  int hmm = c.horzSizeMM ? c.horzSizeMM : Round(c.horzRes * 25.4 / c.logX);
  int vmm = c.vertSizeMM ? c.vertSizeMM : Round(c.vertRes * 25.4 / c.logY);
  hdr.szlMillimeters = {hmm, vmm};
  hdr.szlMicrometers = {hmm * 1000, vmm * 1000};
  // The vector starts zeroed, which leaves the padding after the description as zeros.
  std::vector<uint8_t> out(hdr.nSize);
  hdr.nBytes = static_cast<DWORD>(hdr.nSize + w->body.size());
  std::memcpy(out.data(), &hdr, sizeof hdr);
  if (!w->description.empty())
    std::memcpy(out.data() + sizeof hdr, w->description.data(), w->description.size() * 2);
  out.insert(out.end(), w->body.begin(), w->body.end());
  return out;
}

}  // namespace

// Ends the recording and deletes the DC, so the handle is no longer usable even when the file
// cannot be written and the result is null.
HENHMETAFILE CloseEnhMetaFile(HDC h) {
  auto dc = GetDC_(h);
  if (!dc || dc->kind != DCKind::Metafile || !dc->emf) return nullptr;
  std::vector<uint8_t> out = Finish(dc);
  // The name belongs to the writer and has to be copied before the writer is released.
  std::u16string file = static_cast<Writer *>(dc->emf.get())->file;
  dc->emf.reset();
  DeleteDC(h);
  if (!file.empty() && !WriteFileBytes(qv::Utf16ToUtf8(file), out)) return nullptr;
  return NewMeta(std::move(out));
}

// Call with null data to learn the size, then again with a large enough buffer. A buffer that is
// too small gets nothing and the result is 0.
UINT GetEnhMetaFileBits(HENHMETAFILE h, UINT size, LPBYTE data) {
  auto m = GetMeta(h);
  if (!m) return 0;
  if (!data) return static_cast<UINT>(m->bytes.size());
  if (size < m->bytes.size()) return 0;
  std::memcpy(data, m->bytes.data(), m->bytes.size());
  return static_cast<UINT>(m->bytes.size());
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE *data) {
  ENHMETAHEADER hdr;
  if (!Valid(data, size, &hdr)) return nullptr;
  // Keeps nBytes bytes as stated in the header; anything the caller passed beyond that is dropped.
  return NewMeta(std::vector<uint8_t>(data, data + hdr.nBytes));
}

// The result is a separate metafile in memory, also when a file is written. If writing fails, no
// copy is made.
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE h, LPCWSTR file) {
  auto m = GetMeta(h);
  if (!m) return nullptr;
  if (file && !WriteFileBytes(qv::Utf16ToUtf8(file), m->bytes)) return nullptr;
  return NewMeta(m->bytes);
}

HENHMETAFILE GetEnhMetaFileW(LPCWSTR file) {
  if (!file) return nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(qv::Utf16ToUtf8(file), bytes)) return nullptr;
  // Goes through the same checks as bytes from a caller, so a file that is not a valid metafile
  // gives null.
  return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
}

BOOL DeleteEnhMetaFile(HENHMETAFILE h) {
  auto m = GetMeta(h);
  if (!m) return FALSE;
  return Destroy(m) ? TRUE : FALSE;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE h, UINT size, ENHMETAHEADER *out) {
  auto m = GetMeta(h);
  if (!m) return 0;
  if (!out) return sizeof(ENHMETAHEADER);
  if (size < sizeof(ENHMETAHEADER)) return 0;
  std::memcpy(out, m->bytes.data(), sizeof(ENHMETAHEADER));
  return sizeof(ENHMETAHEADER);
}

// Gives device pixels per logical unit for a mapping mode. In the metric, English and twips modes
// y is negative because logical y points up. At 96 dpi, MM_TWIPS gives 96 / 1440, so 1440 units
// span 96 pixels; modes not listed keep a scale of 1.
void qv::gdi::PageScale(int mode, SIZE wExt, SIZE vExt, double dpiX, double dpiY, double &px,
                        double &py) {
  px = py = 1;
  switch (mode) {
    case MM_LOMETRIC:
      px = dpiX / 254.0, py = -dpiY / 254.0;
      break;
    case MM_HIMETRIC:
      px = dpiX / 2540.0, py = -dpiY / 2540.0;
      break;
    case MM_LOENGLISH:
      px = dpiX / 100.0, py = -dpiY / 100.0;
      break;
    case MM_HIENGLISH:
      px = dpiX / 1000.0, py = -dpiY / 1000.0;
      break;
    case MM_TWIPS:
      px = dpiX / 1440.0, py = -dpiY / 1440.0;
      break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      // A zero window extent is replaced by 1 to avoid dividing by zero.
      px = double(vExt.cx) / (wExt.cx ? wExt.cx : 1);
      py = double(vExt.cy) / (wExt.cy ? wExt.cy : 1);
      if (mode == MM_ISOTROPIC) {
        // Both axes take the smaller magnitude but keep their own sign: scales of 2 and -3 become
        // 2 and -2.
        double k = std::min(std::abs(px), std::abs(py));
        px = px < 0 ? -k : k;
        py = py < 0 ? -k : k;
      }
      break;
    default:
      break;
  }
}

// Playback.

namespace {

// One playback onto a DC: the metafile's device mapped onto the target's, and the record state.
struct Playback {
  // The state works directly on the entries of the caller's handle table, so the table must have
  // that many entries and outlive the playback.
  Playback(HDC h, HANDLETABLE *table, UINT handles)
      : dc(h), table(table), state(&table->objectHandle[0], handles) {}
  HDC dc;
  HANDLETABLE *table;
  double sx = 1, sy = 1, ox = 0, oy = 0;  // metafile device -> target device
  // Resolution of the device the metafile was recorded for, not of the target; the physical
  // mapping modes depend on it.
  int dpiX = 96, dpiY = 96;
  EmfState state;

  // Sets the DC's mapping from the current page state, and has to be called again whenever a
  // record changes that state.
  void ApplyPage() {
    // Metafile page transform, then the playback transform, as one window/viewport pair.
    double px, py, qx, qy;
    state.page.Scale(dpiX, dpiY, px, py, qx, qy);
    // A logical x becomes px * x + qx on the metafile's device and then sx times that plus ox on
    // the target. Multiplying out gives one scale and one offset per axis.
    double fx = sx * px, fy = sy * py, gx = sx * qx + ox, gy = sy * qy + oy;
    // Extents are integers, so the scale is expressed over 65536 to keep its fraction: a scale of
    // 1.25 gives a viewport extent of 81920 against a window extent of 65536.
    const int kUnit = 1 << 16;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, kUnit, kUnit, nullptr);
    int vx = Round(fx * kUnit), vy = Round(fy * kUnit);
    // A tiny scale can round to 0, which is not a usable extent, so 1 takes its place.
    SetViewportExtEx(dc, vx ? vx : 1, vy ? vy : 1, nullptr);
    SetViewportOrgEx(dc, Round(gx), Round(gy), nullptr);
  }
};

// The enumerations running on this thread, innermost last.
thread_local std::vector<Playback *> g_playing;

// Draws one typed record onto the playback's DC.
struct DrawRecord {
  // std::visit calls the overload for the record's type. An exact match wins over the template at
  // the end, which does nothing for all remaining types.
  Playback &pl;
  HDC h;

  void operator()(const emr::Poly &p) const {
    DWORD n = static_cast<DWORD>(p.pts.size());
    const POINT *pts = p.pts.data();
    if (p.type == EMR_POLYBEZIER)
      PolyBezier(h, pts, n);
    else if (p.type == EMR_POLYGON)
      Polygon(h, pts, static_cast<int>(n));
    else if (p.type == EMR_POLYLINE)
      Polyline(h, pts, static_cast<int>(n));
    else if (p.type == EMR_POLYBEZIERTO)
      PolyBezierTo(h, pts, n);
    else
      PolylineTo(h, pts, n);
  }
  void operator()(const emr::PolyPoly &p) const {
    DWORD polys = static_cast<DWORD>(p.counts.size());
    if (p.type == EMR_POLYPOLYLINE) {
      PolyPolyline(h, p.pts.data(), p.counts.data(), polys);
    } else {
      std::vector<INT> ic(p.counts.begin(), p.counts.end());
      PolyPolygon(h, p.pts.data(), ic.data(), static_cast<int>(polys));
    }
  }
  // The record's own value is not used here: Step has to have stored it in the page state, from
  // which the whole mapping is computed again.
  void operator()(const emr::PageValue &) const { pl.ApplyPage(); }
  void operator()(const emr::MapMode &) const { pl.ApplyPage(); }
  void operator()(const emr::Value &v) const {
    int i = static_cast<int>(v.v);
    switch (v.type) {
      case EMR_SETBKMODE:
        SetBkMode(h, i);
        break;
      case EMR_SETPOLYFILLMODE:
        SetPolyFillMode(h, i);
        break;
      case EMR_SETROP2:
        SetROP2(h, i);
        break;
      case EMR_SETSTRETCHBLTMODE:
        SetStretchBltMode(h, i);
        break;
      case EMR_SETTEXTALIGN:
        SetTextAlign(h, v.v);
        break;
      case EMR_SETTEXTCOLOR:
        SetTextColor(h, v.v);
        break;
      case EMR_SETBKCOLOR:
        SetBkColor(h, v.v);
        break;
      default:
        SetArcDirection(h, i);
        break;
    }
  }
  void operator()(const emr::Point &p) const {
    if (p.type == EMR_MOVETOEX)
      MoveToEx(h, p.p.x, p.p.y, nullptr);
    else
      LineTo(h, p.p.x, p.p.y);
  }
  void operator()(const emr::Pixel &p) const { SetPixelV(h, p.p.x, p.p.y, p.color); }
  void operator()(const emr::Box &b) const {
    const RECT &q = b.r;
    if (b.type == EMR_EXCLUDECLIPRECT)
      ExcludeClipRect(h, q.left, q.top, q.right, q.bottom);
    else if (b.type == EMR_INTERSECTCLIPRECT)
      IntersectClipRect(h, q.left, q.top, q.right, q.bottom);
    else if (b.type == EMR_ELLIPSE)
      Ellipse(h, q.left, q.top, q.right, q.bottom);
    else
      Rectangle(h, q.left, q.top, q.right, q.bottom);
  }
  void operator()(const emr::RoundRect &r) const {
    RoundRect(h, r.r.left, r.r.top, r.r.right, r.r.bottom, r.corner.cx, r.corner.cy);
  }
  void operator()(const emr::Arc &a) const {
    const RECT &q = a.box;
    auto *fn = a.type == EMR_ARC     ? &Arc
               : a.type == EMR_CHORD ? &Chord
               : a.type == EMR_PIE   ? &Pie
                                     : &ArcTo;
    fn(h, q.left, q.top, q.right, q.bottom, a.start.x, a.start.y, a.end.x, a.end.y);
  }
  void operator()(const emr::ClipRgn &c) const {
    if (c.none) {
      ExtSelectClipRgn(h, nullptr, RGN_COPY);
      return;
    }
    HRGN rg = CreateRectRgn(0, 0, 0, 0), piece = CreateRectRgn(0, 0, 0, 0);
    for (const RECT &q : c.rects) {
      // Metafile device units to target device units.
      SetRectRgn(piece, Round(q.left * pl.sx + pl.ox), Round(q.top * pl.sy + pl.oy),
                 Round(q.right * pl.sx + pl.ox), Round(q.bottom * pl.sy + pl.oy));
      CombineRgn(rg, rg, piece, RGN_OR);
    }
    ExtSelectClipRgn(h, rg, c.mode);
    // GDI clips with a copy of the region, so both helper regions can be deleted at once.
    DeleteObject(rg);
    DeleteObject(piece);
  }
  void operator()(const emr::SaveDC &) const { SaveDC(h); }
  void operator()(const emr::RestoreDC &r) const { RestoreDC(h, r.rel); }
  void operator()(const emr::Transform &t) const {
    // GDI accepts world transforms in advanced mode only, so the mode is switched first.
    SetGraphicsMode(h, GM_ADVANCED);
    if (t.type == EMR_SETWORLDTRANSFORM)
      SetWorldTransform(h, &t.xf);
    else
      ModifyWorldTransform(h, &t.xf, t.mode);
  }
  void operator()(const emr::Select &s) const {
    // If the index does not lead to an object, the current selection stays.
    if (HGDIOBJ o = pl.state.Selected(s)) SelectObject(h, o);
  }
  void operator()(const emr::PatBlt &b) const { PatBlt(h, b.x, b.y, b.w, b.h, b.rop); }
  void operator()(const emr::Image &m) const {
    std::vector<uint8_t> bits(m.bits, m.bits + m.cbBits);
    StretchDIBits(h, m.x, m.y, m.w, m.h, m.sx, m.sy, m.sw, m.sh, bits.data(), m.Bmi(), m.usage,
                  m.rop);
  }
  void operator()(const emr::Text &t) const {
    ExtTextOutW(h, t.ref.x, t.ref.y, t.options, t.hasRect ? &t.rect : nullptr, t.s.data(),
                static_cast<UINT>(t.s.size()), t.dx.empty() ? nullptr : t.dx.data());
  }
  // Object records act on the handle table alone; the rest are not drawn.
  template <class T>
  void operator()(const T &) const {}
};

}  // namespace

namespace qv::gdi {

// Returns a copy, so the caller's bytes stay valid if the metafile is deleted. Anything shorter
// than a full header gives no value.
std::optional<std::vector<uint8_t>> EmfBytes(HENHMETAFILE emf, ENHMETAHEADER *hdr) {
  auto m = GetMeta(emf);
  if (!m || m->bytes.size() < sizeof(ENHMETAHEADER)) return std::nullopt;
  if (hdr) std::memcpy(hdr, m->bytes.data(), sizeof *hdr);
  return m->bytes;
}

}  // namespace qv::gdi

// Plays one record, either from inside an EnumEnhMetaFile callback or on its own.
BOOL PlayEnhMetaFileRecord(HDC h, HANDLETABLE *table, const ENHMETARECORD *record, UINT handles) {
  if (!GetDC_(h) || !table || !record || !handles) return FALSE;
  Playback *pl = nullptr;
  // Searches from the innermost enumeration outwards. DC and table must both match, so a record
  // played on some other DC does not pick up this mapping.
  for (auto it = g_playing.rbegin(); it != g_playing.rend() && !pl; ++it)
    if ((*it)->dc == h && (*it)->table == table) pl = *it;
  // Outside an enumeration: metafile device units are the DC's device units.
  std::optional<Playback> alone;
  // This playback lasts for one call: objects created by the record stay in the caller's table,
  // but page state does not carry over to the next call.
  if (!pl) {
    alone.emplace(h, table, handles);
    alone->dpiX = std::max(1, GetDeviceCaps(h, LOGPIXELSX));
    alone->dpiY = std::max(1, GetDeviceCaps(h, LOGPIXELSY));
    pl = &*alone;
  }
  // Decoding also updates the playback state, so it must come before drawing, and a record that
  // cannot be decoded draws nothing.
  std::optional<emr::Record> rec =
      pl->state.Step(reinterpret_cast<const uint8_t *>(record), record->nSize);
  if (!rec) return FALSE;
  std::visit(DrawRecord{*pl, h}, *rec);
  return TRUE;
}

BOOL EnumEnhMetaFile(HDC h, HENHMETAFILE emf, ENHMFENUMPROC proc, LPVOID data, const RECT *rect) {
  ENHMETAHEADER hdr;
  auto stored = EmfBytes(emf, &hdr);
  auto target = h ? GetDC_(h) : nullptr;
  // A null DC is allowed and just enumerates the records, with no mapping and no rectangle. With a
  // DC, the rectangle is required.
  if (!stored || !proc || (h && (!target || !rect))) return FALSE;
  // A copy: the callback may delete the metafile.
  const std::vector<uint8_t> bytes = std::move(*stored);
  EmfHandles handles(emf, hdr.nHandles);
  std::optional<Playback> pl;
  int level = 0;
  if (target) {
    pl.emplace(h, handles.Table(), handles.Count());
    double kx, ky, fx0, fy0, fx1, fy1;
    EmfPixelsPerMm(hdr, kx, ky);
    pl->dpiX = std::max(1, Round(kx * 25.4));
    pl->dpiY = std::max(1, Round(ky * 25.4));
    // The frame in reference-device pixels maps onto the rectangle (in the target's logical units).
    EmfFrameInPixels(hdr, fx0, fy0, fx1, fy1);
    // Has to happen while the caller's mapping is still in force, because the rectangle is in the
    // caller's logical units.
    RECT dr = ToDeviceRect(target, *rect);
    // A frame from 10 to 210 on a device rectangle from 100 to 500 gives sx = 2 and ox = 80, so
    // pixel 10 lands on 100. The tiny lower limit avoids dividing by zero for an empty frame.
    pl->sx = (dr.right - dr.left) / std::max(1e-9, fx1 - fx0);
    pl->sy = (dr.bottom - dr.top) / std::max(1e-9, fy1 - fy0);
    pl->ox = dr.left - fx0 * pl->sx;
    pl->oy = dr.top - fy0 * pl->sy;
    // Saved before any defaults are set. Restoring to this exact level later undoes what the
    // records changed, including saves they never matched with a restore.
    level = SaveDC(h);
    // Playback starts from the default state of a DC.
    SelectObject(h, GetStockObject(BLACK_PEN));
    SelectObject(h, GetStockObject(WHITE_BRUSH));
    SelectObject(h, GetStockObject(SYSTEM_FONT));
    SetTextColor(h, RGB(0, 0, 0));
    SetBkColor(h, RGB(255, 255, 255));
    SetBkMode(h, OPAQUE);
    SetROP2(h, R2_COPYPEN);
    SetTextAlign(h, TA_LEFT | TA_TOP);
    SetPolyFillMode(h, ALTERNATE);
    SetGraphicsMode(h, GM_ADVANCED);
    // The reset needs advanced mode; afterwards the DC goes back to compatible mode, the default
    // that playback starts from.
    ModifyWorldTransform(h, nullptr, MWT_IDENTITY);
    SetGraphicsMode(h, GM_COMPATIBLE);
    pl->ApplyPage();
    g_playing.push_back(&*pl);
  }
  // Takes the playback off the stack however the function is left, even if the callback throws.
  struct Leave {
    bool on;
    ~Leave() {
      if (on) g_playing.pop_back();
    }
  } leave{target != nullptr};
  // A callback that returns 0 stops the walk, and the function then returns FALSE.
  bool all = ForEachEmfRecord(bytes, [&](const uint8_t *r, size_t) {
    return proc(h, handles.Table(), reinterpret_cast<const ENHMETARECORD *>(r),
                static_cast<int>(handles.Count()), reinterpret_cast<LPARAM>(data)) != 0;
  });
  if (target) RestoreDC(h, level);
  return all ? TRUE : FALSE;
}

BOOL PlayEnhMetaFile(HDC h, HENHMETAFILE emf, const RECT *rect) {
  // The enumeration would accept a null DC and draw nothing, so it is refused here.
  if (!h) return FALSE;
  auto play = [](HDC dc, HANDLETABLE *table, const ENHMETARECORD *r, int n, LPARAM) {
    // The result is ignored and 1 is returned, so a record that fails is skipped and the rest
    // still play.
    PlayEnhMetaFileRecord(dc, table, r, static_cast<UINT>(n));
    return 1;
  };
  return EnumEnhMetaFile(h, emf, play, nullptr, rect);
}

namespace qv::gdi {

// Draws the metafile over a white background, stretched to w by h pixels. Sizes that are not
// positive or exceed 16384 are refused before anything is allocated.
bool RenderEnhMetaFile(HENHMETAFILE emf, int w, int h, std::vector<uint32_t> &px) {
  if (!GetMeta(emf) || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  BITMAPINFO bmi{};
  // The negative height makes the bitmap top-down, so its memory has the same row order as px and
  // can be copied in one piece.
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm) return false;
  px.assign(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  std::memcpy(bits, px.data(), px.size() * 4);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT r{0, 0, w, h};
  bool ok = PlayEnhMetaFile(dc, emf, &r);
  if (ok) std::memcpy(px.data(), bits, px.size() * 4);
  // The old bitmap is selected again first, because GDI does not delete a bitmap that is still
  // selected into a DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
  return ok;
}

// An empty vector means that rendering failed. The last argument to the encoder is the row length
// in bytes, four per pixel.
std::vector<uint8_t> EnhMetaFileToPng(HENHMETAFILE emf, int w, int h) {
  std::vector<uint32_t> px;
  if (!RenderEnhMetaFile(emf, w, h, px)) return {};
  return EncodePng(px.data(), w, h, w * 4);
}

}  // namespace qv::gdi

namespace qv::gdi {

void BeginPageMetafile(DC *dc) {
  auto w = std::make_unique<Writer>();
  // The frame is the printable area, in 0.01 mm of the header's size in millimetres, so that
  // it spans the device's pixels exactly.
  const Caps &c = dc->caps;
  w->haveFrame = true;
  // One millimetre is 100 frame units, so a width of 210 mm gives 21000. The fallback for a
  // missing size is the same as in Finish, which keeps frame and header in agreement.
  w->frame = {0, 0, 100 * (c.horzSizeMM ? c.horzSizeMM : Round(c.horzRes * 25.4 / c.logX)),
              100 * (c.vertSizeMM ? c.vertSizeMM : Round(c.vertRes * 25.4 / c.logY))};
  // The writer must be in place before the calls below, which would otherwise record nothing.
  dc->emf = std::move(w);
  // The state the page starts in, as the calls before it left the DC.
  const DCState &st = dc->st;
  for (HGDIOBJ o : {HGDIOBJ(st.pen), HGDIOBJ(st.brush), HGDIOBJ(st.font)})
    if (o) EmfSelect(dc, o);
  EmfInt(dc, EMR_SETTEXTCOLOR, st.text);
  EmfInt(dc, EMR_SETBKCOLOR, st.bk);
  EmfInt(dc, EMR_SETBKMODE, static_cast<DWORD>(st.bkMode));
  EmfInt(dc, EMR_SETTEXTALIGN, st.align);
  EmfInt(dc, EMR_SETPOLYFILLMODE, static_cast<DWORD>(st.fillMode));
  EmfInt(dc, EMR_SETMAPMODE, static_cast<DWORD>(st.mapMode));
  // Extents have an effect in these two modes alone, and they follow the mapping mode record
  // because GDI ignores them under a fixed mode.
  if (st.mapMode == MM_ISOTROPIC || st.mapMode == MM_ANISOTROPIC) {
    EmfPoint(dc, EMR_SETWINDOWEXTEX, st.wExt.cx, st.wExt.cy);
    EmfPoint(dc, EMR_SETVIEWPORTEXTEX, st.vExt.cx, st.vExt.cy);
  }
  EmfPoint(dc, EMR_SETWINDOWORGEX, st.wOrg.x, st.wOrg.y);
  EmfPoint(dc, EMR_SETVIEWPORTORGEX, st.vOrg.x, st.vOrg.y);
  if (st.gm == GM_ADVANCED) EmfXform(dc, EMR_SETWORLDTRANSFORM, st.world, 0);
}

// Unlike CloseEnhMetaFile this leaves the DC alive, so BeginPageMetafile can start the next page
// on it. Without a recording the result is null.
HENHMETAFILE EndPageMetafile(DC *dc) {
  if (!dc->emf) return nullptr;
  std::vector<uint8_t> out = Finish(dc);
  dc->emf.reset();
  return NewMeta(std::move(out));
}

}  // namespace qv::gdi
