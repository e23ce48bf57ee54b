// The enhanced-metafile engine: a writer of EMF records behind metafile DCs, and playback.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "platform/base/rect.h"
#include "platform/base/utf16.h"
#include "platform/gdi/bitmapimpl.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/emfimpl.h"
#include "platform/gdi/image.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/qtbridge.h"
#include "platform/gdi/region.h"
#include "platform/gdi/text.h"

namespace qv::gdi {

namespace {

constexpr DWORD kStock = 0x80000000u;

struct Writer : EmfWriter {
  std::vector<uint8_t> body;
  DWORD records = 0;
  std::map<uint64_t, DWORD> handles;  // object serial -> table index
  DWORD nextHandle = 1;
  RECT bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  bool haveFrame = false;
  RECT frame{};
  std::u16string description;
  std::u16string file;
};

Writer *W(DC *dc) {
  return dc->emf && !dc->emfMute ? static_cast<Writer *>(dc->emf.get()) : nullptr;
}

// Builds one record.
struct Rec_ {
  std::vector<uint8_t> b;
  explicit Rec_(DWORD type) {
    U32(type);
    U32(0);
  }
  void U32(DWORD v) {
    b.insert(b.end(), reinterpret_cast<uint8_t *>(&v), reinterpret_cast<uint8_t *>(&v) + 4);
  }
  void I32(LONG v) { U32(static_cast<DWORD>(v)); }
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

void Emit(DC *dc, Rec_ &r) {
  Writer *w = static_cast<Writer *>(dc->emf.get());
  r.Pad();
  r.Put(4, static_cast<DWORD>(r.Size()));
  w->body.insert(w->body.end(), r.b.begin(), r.b.end());
  ++w->records;
}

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
    POINT p = ToDevice(dc, pts[i].x, pts[i].y);
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  if (pen) {
    int pw = 0;
    if (auto p = GetPen(dc->st.pen)) pw = static_cast<int>(ScaleX(dc, p->width) / 2);
    InflateRect(&r, pw, pw);
  }
  return r;
}

RECT RectBounds(DC *dc, const RECT &lr) {
  POINT p[2] = {{lr.left, lr.top}, {lr.right, lr.bottom}};
  RECT r = DevBounds(dc, p, 2);
  // Rectangles exclude their right and bottom edge.
  if (r.right > r.left) --r.right;
  if (r.bottom > r.top) --r.bottom;
  return r;
}

DWORD ObjectIndex(DC *dc, HGDIOBJ obj);

void SelectIndex(DC *dc, DWORD index) {
  Rec_ r(EMR_SELECTOBJECT);
  r.U32(index);
  Emit(dc, r);
}

std::vector<uint8_t> Dib32(int w, int h, const uint32_t *px, size_t &bmiSize) {
  // A bottom-up 32-bit DIB: header then rows.
  BITMAPINFOHEADER bh{sizeof(BITMAPINFOHEADER),      w, h, 1, 32, BI_RGB,
                      static_cast<DWORD>(w * h * 4), 0, 0, 0, 0};
  std::vector<uint8_t> out(sizeof bh + static_cast<size_t>(w) * h * 4);
  std::memcpy(out.data(), &bh, sizeof bh);
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + sizeof bh + static_cast<size_t>(h - 1 - y) * w * 4,
                px + static_cast<size_t>(y) * w, w * 4);
  bmiSize = sizeof bh;
  return out;
}

DWORD ObjectIndex(DC *dc, HGDIOBJ obj) {
  Writer *w = static_cast<Writer *>(dc->emf.get());
  auto o = Lookup(obj);
  if (!o) return 0;
  Brush *brush = o->type == OBJ_BRUSH ? static_cast<Brush *>(o.get()) : nullptr;
  Pen *pen = (o->type == OBJ_PEN || o->type == OBJ_EXTPEN) ? static_cast<Pen *>(o.get()) : nullptr;
  bool dcObject = (brush && (brush->dcBrush || brush->sysColor >= 0)) || (pen && pen->dcPen);
  if (o->stock && !dcObject) {
    for (int i = 0; i <= STOCK_LAST; ++i)
      if (GetStockObject(i) == obj) return kStock | static_cast<DWORD>(i);
  }
  if (!dcObject) {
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
    r.U32(geometric ? static_cast<DWORD>(pen->width) : 1);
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
      r.U32(brush->dcBrush         ? dc->st.dcBrush
            : brush->sysColor >= 0 ? SysColor(brush->sysColor)
                                   : brush->color);
      r.U32(static_cast<DWORD>(brush->hatch));
      Emit(dc, r);
    } else {
      std::vector<uint32_t> px = brush->pattern.px;
      if (brush->pattern.mono)
        for (size_t i = 0; i < px.size(); ++i)
          px[i] = brush->pattern.bits[i] ? ToPixel(dc->st.bk) : ToPixel(dc->st.text);
      size_t bmiSize;
      std::vector<uint8_t> dib = Dib32(brush->pattern.w, brush->pattern.h, px.data(), bmiSize);
      Rec_ r(EMR_CREATEDIBPATTERNBRUSHPT);
      r.U32(idx);
      r.U32(DIB_RGB_COLORS);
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
    --w->nextHandle;
    w->handles.erase(o->serial);
    return 0;
  }
  return idx;
}

}  // namespace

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

void EmfRestoreDC(DC *dc, int level) {
  if (!W(dc)) return;
  Rec_ r(EMR_RESTOREDC);
  // Levels are written relative.
  r.I32(level < 0 ? level : level - static_cast<int>(dc->saved.size()) - 1);
  Emit(dc, r);
}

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
  if (type == EMR_MODIFYWORLDTRANSFORM) r.U32(mode);
  Emit(dc, r);
}

void EmfClipRgn(DC *dc, const RegionData *rgn, int mode) {
  if (!W(dc)) return;
  Rec_ r(EMR_EXTSELECTCLIPRGN);
  if (!rgn) {
    r.U32(0);
    r.U32(static_cast<DWORD>(mode));
    Emit(dc, r);
    return;
  }
  std::vector<RECT> rects = rgn->Rects();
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

void BitBltNoSource(DC *dc, int x, int y, int w, int h, DWORD rop) {
  Rec_ r(EMR_BITBLT);
  POINT p[2] = {{x, y}, {x + w, y + h}};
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
  DWORD idx = ObjectIndex(dc, brush);
  DWORD cur = ObjectIndex(dc, dc->st.brush);
  if (!idx) return;
  SelectIndex(dc, idx);
  BitBltNoSource(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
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
    for (UINT i = 0; i < n; ++i) widths[i] = cum[i] - (i ? cum[i - 1] : 0);
  }
  int total = 0;
  for (INT v : widths) total += v;
  TEXTMETRICW tm{};
  GetTextMetricsW(static_cast<HDC>(Handle(dc)), &tm);
  POINT ref = (dc->st.align & TA_UPDATECP) ? dc->st.cur : POINT{x, y};
  int left = ref.x, top = ref.y;
  UINT align = dc->st.align;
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
    POINT corners[2] = {{ref.x - total, ref.y - total}, {ref.x + total, ref.y + total}};
    b = DevBounds(dc, corners, 2, false);
  }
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
  DWORD offString = 76;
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
  Grow(dc, DevBounds(dc, &p, 1, false));
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

struct Meta : Object {
  Meta() : Object(OBJ_ENHMETAFILE) {}
  std::vector<uint8_t> bytes;
};

Pinned<Meta> GetMeta(HENHMETAFILE h) { return As<Meta>(h, OBJ_ENHMETAFILE); }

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
  std::memcpy(&h, d, sizeof h);
  if (h.iType != EMR_HEADER || h.dSignature != ENHMETA_SIGNATURE || h.nSize < 88 || h.nSize > n ||
      h.nBytes > n || h.nBytes < h.nSize)
    return false;
  size_t off = 0;
  bool eof = false;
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
  if (auto r = GetDC_(ref)) dc->caps = r->caps;
  auto w = std::make_unique<Writer>();
  if (frame) {
    w->haveFrame = true;
    w->frame = *frame;
  }
  if (description) {
    // Two NUL-terminated strings and a final NUL.
    const char16_t *p = description;
    for (int part = 0; part < 2 && *p; ++part) {
      size_t len = wcslen(p);
      w->description.append(p, len);
      w->description.push_back(0);
      p += len + 1;
    }
    if (!w->description.empty()) w->description.push_back(0);
  }
  if (file) w->file = file;
  dc->emf = std::move(w);
  return static_cast<HDC>(Handle(dc));
}

HENHMETAFILE CloseEnhMetaFile(HDC h) {
  auto dc = GetDC_(h);
  if (!dc || dc->kind != DCKind::Metafile || !dc->emf) return nullptr;
  auto *w = static_cast<Writer *>(dc->emf.get());
  // End of file.
  {
    Rec_ r(EMR_EOF);
    r.U32(0);
    r.U32(16);
    r.U32(20);
    Emit(dc, r);
  }
  const Caps &c = dc->caps;
  ENHMETAHEADER hdr{};
  hdr.iType = EMR_HEADER;
  DWORD descBytes = static_cast<DWORD>(((w->description.size() * 2) + 3) / 4 * 4);
  hdr.nSize = sizeof(ENHMETAHEADER) + descBytes;
  hdr.rclBounds = w->bounds.left <= w->bounds.right ? w->bounds : RECT{0, 0, -1, -1};
  if (w->haveFrame) {
    hdr.rclFrame = w->frame;
  } else if (w->bounds.left <= w->bounds.right) {
    // The bounds in 0.01 mm, the right and bottom pixel included.
    auto mm = [&](int px, int dpi) { return Round(px * 2540.0 / dpi); };
    hdr.rclFrame = {mm(w->bounds.left, c.logX), mm(w->bounds.top, c.logY),
                    mm(w->bounds.right + 1, c.logX), mm(w->bounds.bottom + 1, c.logY)};
  }
  hdr.dSignature = ENHMETA_SIGNATURE;
  hdr.nVersion = 0x10000;
  hdr.nRecords = w->records + 1;
  hdr.nHandles = static_cast<WORD>(w->nextHandle);
  hdr.nDescription = static_cast<DWORD>(w->description.size());
  hdr.offDescription = w->description.empty() ? 0 : sizeof(ENHMETAHEADER);
  hdr.szlDevice = {c.horzRes, c.vertRes};
  int hmm = c.horzSizeMM ? c.horzSizeMM : Round(c.horzRes * 25.4 / c.logX);
  int vmm = c.vertSizeMM ? c.vertSizeMM : Round(c.vertRes * 25.4 / c.logY);
  hdr.szlMillimeters = {hmm, vmm};
  hdr.szlMicrometers = {hmm * 1000, vmm * 1000};
  std::vector<uint8_t> out(hdr.nSize);
  hdr.nBytes = static_cast<DWORD>(hdr.nSize + w->body.size());
  std::memcpy(out.data(), &hdr, sizeof hdr);
  if (!w->description.empty())
    std::memcpy(out.data() + sizeof hdr, w->description.data(), w->description.size() * 2);
  out.insert(out.end(), w->body.begin(), w->body.end());
  std::u16string file = w->file;
  dc->emf.reset();
  DeleteDC(h);
  if (!file.empty() && !WriteFileBytes(qv::Utf16ToUtf8(file), out)) return nullptr;
  return NewMeta(std::move(out));
}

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
  return NewMeta(std::vector<uint8_t>(data, data + hdr.nBytes));
}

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
      px = double(vExt.cx) / (wExt.cx ? wExt.cx : 1);
      py = double(vExt.cy) / (wExt.cy ? wExt.cy : 1);
      if (mode == MM_ISOTROPIC) {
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

struct Page {
  int mode = MM_TEXT;
  POINT wOrg{0, 0}, vOrg{0, 0};
  SIZE wExt{1, 1}, vExt{1, 1};
};

struct Player {
  HDC dc;
  double sx, sy, ox, oy;  // metafile device -> target device
  int dpiX, dpiY;
  Page page;
  std::vector<Page> saved;
  std::map<DWORD, HGDIOBJ> objects;

  void ApplyPage() {
    // Metafile page transform, then the playback transform, as one window/viewport pair.
    double px = 1, py = 1, qx = 0, qy = 0;
    const Page &p = page;
    PageScale(p.mode, p.wExt, p.vExt, dpiX, dpiY, px, py);
    qx = p.vOrg.x - p.wOrg.x * px;
    qy = p.vOrg.y - p.wOrg.y * py;
    double fx = sx * px, fy = sy * py, gx = sx * qx + ox, gy = sy * qy + oy;
    const int kUnit = 1 << 16;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, kUnit, kUnit, nullptr);
    int vx = Round(fx * kUnit), vy = Round(fy * kUnit);
    SetViewportExtEx(dc, vx ? vx : 1, vy ? vy : 1, nullptr);
    SetViewportOrgEx(dc, Round(gx), Round(gy), nullptr);
  }
};

std::vector<POINT> Points(const uint8_t *r, DWORD size, size_t off, DWORD n) {
  std::vector<POINT> pts;
  if (off + static_cast<size_t>(n) * 8 > size) return pts;
  pts.resize(n);
  for (DWORD i = 0; i < n; ++i) pts[i] = {Coord(r, off + i * 8), Coord(r, off + i * 8 + 4)};
  return pts;
}

}  // namespace

BOOL PlayEnhMetaFile(HDC h, HENHMETAFILE emf, const RECT *rect) {
  auto m = GetMeta(emf);
  auto target = GetDC_(h);
  ENHMETAHEADER hdr;
  if (!m || !target || !rect || !Valid(m->bytes.data(), m->bytes.size(), &hdr)) return FALSE;
  const uint8_t *d = m->bytes.data();
  Player pl;
  pl.dc = h;
  int devW = hdr.szlDevice.cx, devH = hdr.szlDevice.cy;
  int mmW = hdr.szlMillimeters.cx ? hdr.szlMillimeters.cx : 1,
      mmH = hdr.szlMillimeters.cy ? hdr.szlMillimeters.cy : 1;
  pl.dpiX = std::max(1, Round(devW * 25.4 / mmW));
  pl.dpiY = std::max(1, Round(devH * 25.4 / mmH));
  // The frame in reference-device pixels maps onto the rectangle.
  const double kx = static_cast<double>(devW) / (mmW * 100.0),
               ky = static_cast<double>(devH) / (mmH * 100.0);
  double fx0 = hdr.rclFrame.left * kx, fx1 = hdr.rclFrame.right * kx;
  double fy0 = hdr.rclFrame.top * ky, fy1 = hdr.rclFrame.bottom * ky;
  if (fx1 - fx0 <= 0 || fy1 - fy0 <= 0) {
    fx0 = hdr.rclBounds.left;
    fx1 = hdr.rclBounds.right + 1;
    fy0 = hdr.rclBounds.top;
    fy1 = hdr.rclBounds.bottom + 1;
  }
  // The rectangle is in the target's logical units.
  RECT dr = ToDeviceRect(target, *rect);
  pl.sx = (dr.right - dr.left) / std::max(1e-9, fx1 - fx0);
  pl.sy = (dr.bottom - dr.top) / std::max(1e-9, fy1 - fy0);
  pl.ox = dr.left - fx0 * pl.sx;
  pl.oy = dr.top - fy0 * pl.sy;
  int level = SaveDC(h);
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
  ModifyWorldTransform(h, nullptr, MWT_IDENTITY);
  SetGraphicsMode(h, GM_COMPATIBLE);
  pl.ApplyPage();
  size_t off = hdr.nSize;
  while (off < hdr.nBytes) {
    const uint8_t *r = d + off;
    DWORD type = Get<DWORD>(r, 0), size = Get<DWORD>(r, 4);
    off += size;
    auto need = [&](size_t n) { return size >= n; };
    switch (type) {
      case EMR_EOF:
        off = hdr.nBytes;
        break;
      case EMR_POLYBEZIER:
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYBEZIERTO:
      case EMR_POLYLINETO: {
        if (!need(28)) break;
        DWORD n = Get<DWORD>(r, 24);
        std::vector<POINT> pts = Points(r, size, 28, n);
        if (pts.size() != n || !n) break;
        if (type == EMR_POLYBEZIER)
          PolyBezier(h, pts.data(), n);
        else if (type == EMR_POLYGON)
          Polygon(h, pts.data(), static_cast<int>(n));
        else if (type == EMR_POLYLINE)
          Polyline(h, pts.data(), static_cast<int>(n));
        else if (type == EMR_POLYBEZIERTO)
          PolyBezierTo(h, pts.data(), n);
        else
          PolylineTo(h, pts.data(), n);
        break;
      }
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYGON: {
        if (!need(32)) break;
        DWORD polys = Get<DWORD>(r, 24), total = Get<DWORD>(r, 28);
        if (polys > size / 4 || 32 + static_cast<size_t>(polys) * 4 > size) break;
        std::vector<DWORD> counts(polys);
        if (polys) std::memcpy(counts.data(), r + 32, polys * 4);
        std::vector<POINT> pts = Points(r, size, 32 + polys * 4, total);
        DWORD sum = 0;
        for (DWORD c : counts) sum += c;
        if (pts.size() != total || sum != total) break;
        if (type == EMR_POLYPOLYLINE)
          PolyPolyline(h, pts.data(), counts.data(), polys);
        else {
          std::vector<INT> ic(counts.begin(), counts.end());
          PolyPolygon(h, pts.data(), ic.data(), static_cast<int>(polys));
        }
        break;
      }
      case EMR_SETWINDOWEXTEX:
      case EMR_SETWINDOWORGEX:
      case EMR_SETVIEWPORTEXTEX:
      case EMR_SETVIEWPORTORGEX: {
        if (!need(16)) break;
        LONG x = Coord(r, 8), y = Coord(r, 12);
        Page &p = pl.page;
        if (type == EMR_SETWINDOWEXTEX) {
          if (p.mode >= MM_ISOTROPIC && x && y) p.wExt = {x, y};
        } else if (type == EMR_SETWINDOWORGEX)
          p.wOrg = {x, y};
        else if (type == EMR_SETVIEWPORTEXTEX) {
          if (p.mode >= MM_ISOTROPIC && x && y) p.vExt = {x, y};
        } else
          p.vOrg = {x, y};
        pl.ApplyPage();
        break;
      }
      case EMR_SETMAPMODE: {
        if (!need(12)) break;
        int mode = static_cast<int>(Get<DWORD>(r, 8));
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC) break;
        Page &p = pl.page;
        if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
          if (p.mode < MM_ISOTROPIC) {
            p.wExt = {1, 1};
            p.vExt = {1, 1};
          }
        }
        p.mode = mode;
        pl.ApplyPage();
        break;
      }
      case EMR_SETPIXELV:
        if (need(20)) SetPixelV(h, Coord(r, 8), Coord(r, 12), Get<DWORD>(r, 16));
        break;
      case EMR_SETBKMODE:
        if (need(12)) SetBkMode(h, static_cast<int>(Get<DWORD>(r, 8)));
        break;
      case EMR_SETPOLYFILLMODE:
        if (need(12)) SetPolyFillMode(h, static_cast<int>(Get<DWORD>(r, 8)));
        break;
      case EMR_SETROP2:
        if (need(12)) SetROP2(h, static_cast<int>(Get<DWORD>(r, 8)));
        break;
      case EMR_SETSTRETCHBLTMODE:
        if (need(12)) SetStretchBltMode(h, static_cast<int>(Get<DWORD>(r, 8)));
        break;
      case EMR_SETTEXTALIGN:
        if (need(12)) SetTextAlign(h, Get<DWORD>(r, 8));
        break;
      case EMR_SETTEXTCOLOR:
        if (need(12)) SetTextColor(h, Get<DWORD>(r, 8));
        break;
      case EMR_SETBKCOLOR:
        if (need(12)) SetBkColor(h, Get<DWORD>(r, 8));
        break;
      case EMR_SETARCDIRECTION:
        if (need(12)) SetArcDirection(h, static_cast<int>(Get<DWORD>(r, 8)));
        break;
      case EMR_MOVETOEX:
        if (need(16)) MoveToEx(h, Coord(r, 8), Coord(r, 12), nullptr);
        break;
      case EMR_LINETO:
        if (need(16)) LineTo(h, Coord(r, 8), Coord(r, 12));
        break;
      case EMR_EXCLUDECLIPRECT:
      case EMR_INTERSECTCLIPRECT: {
        if (!need(24)) break;
        RECT q = CoordRect(r, 8);
        if (type == EMR_EXCLUDECLIPRECT)
          ExcludeClipRect(h, q.left, q.top, q.right, q.bottom);
        else
          IntersectClipRect(h, q.left, q.top, q.right, q.bottom);
        break;
      }
      case EMR_SAVEDC:
        SaveDC(h);
        pl.saved.push_back(pl.page);
        break;
      case EMR_RESTOREDC: {
        if (!need(12)) break;
        LONG rel = Coord(r, 8);
        if (rel >= 0 || static_cast<size_t>(-rel) > pl.saved.size()) break;
        RestoreDC(h, rel);
        pl.page = pl.saved[pl.saved.size() + rel];
        pl.saved.resize(pl.saved.size() + rel);
        break;
      }
      case EMR_SETWORLDTRANSFORM:
      case EMR_MODIFYWORLDTRANSFORM: {
        if (!need(32)) break;
        XFORM xf = Get<XFORM>(r, 8);
        SetGraphicsMode(h, GM_ADVANCED);
        if (type == EMR_SETWORLDTRANSFORM)
          SetWorldTransform(h, &xf);
        else if (need(36))
          ModifyWorldTransform(h, &xf, Get<DWORD>(r, 32));
        break;
      }
      case EMR_SELECTOBJECT: {
        if (!need(12)) break;
        DWORD idx = Get<DWORD>(r, 8);
        HGDIOBJ o = nullptr;
        if (idx & kStock)
          o = GetStockObject(static_cast<int>(idx & 0x7FFFFFFF));
        else if (auto it = pl.objects.find(idx); it != pl.objects.end())
          o = it->second;
        if (o) SelectObject(h, o);
        break;
      }
      case EMR_CREATEPEN: {
        if (!need(28)) break;
        DWORD idx = Get<DWORD>(r, 8);
        HPEN p = CreatePen(static_cast<int>(Get<DWORD>(r, 12)), Coord(r, 16), Get<DWORD>(r, 24));
        if (pl.objects.count(idx)) DeleteObject(pl.objects[idx]);
        pl.objects[idx] = p;
        break;
      }
      case EMR_EXTCREATEPEN: {
        if (!need(52)) break;
        DWORD idx = Get<DWORD>(r, 8), style = Get<DWORD>(r, 28), width = Get<DWORD>(r, 32);
        DWORD entries = Get<DWORD>(r, 48);
        LOGBRUSH lb{Get<DWORD>(r, 36), Get<DWORD>(r, 40), Get<DWORD>(r, 44)};
        // Solid, hatched or hollow only: pattern brushes would need the record's bits.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_HATCHED && lb.lbStyle != BS_NULL) break;
        if (entries > 16 || 52 + entries * 4 > size) break;
        std::vector<DWORD> user(entries);
        for (DWORD i = 0; i < entries; ++i) user[i] = Get<DWORD>(r, 52 + i * 4);
        HPEN p = ExtCreatePen(style, std::min<DWORD>(width, kCoordLimit), &lb, entries,
                              entries ? user.data() : nullptr);
        if (!p) break;
        if (pl.objects.count(idx)) DeleteObject(pl.objects[idx]);
        pl.objects[idx] = p;
        break;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        if (!need(24)) break;
        DWORD idx = Get<DWORD>(r, 8);
        LOGBRUSH lb{Get<DWORD>(r, 12), Get<DWORD>(r, 16), Get<DWORD>(r, 20)};
        // Solid, hatched or hollow only: the other styles carry handles or pointers.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_HATCHED && lb.lbStyle != BS_NULL) break;
        HBRUSH b = CreateBrushIndirect(&lb);
        if (!b) break;
        if (pl.objects.count(idx)) DeleteObject(pl.objects[idx]);
        pl.objects[idx] = b;
        break;
      }
      case EMR_CREATEDIBPATTERNBRUSHPT: {
        if (!need(32)) break;
        DWORD idx = Get<DWORD>(r, 8), usage = Get<DWORD>(r, 12), offBmi = Get<DWORD>(r, 16),
              cbBmi = Get<DWORD>(r, 20), offBits = Get<DWORD>(r, 24), cbBits = Get<DWORD>(r, 28);
        if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits)
          break;
        std::vector<uint8_t> packed(r + offBmi, r + offBmi + cbBmi);
        packed.insert(packed.end(), r + offBits, r + offBits + cbBits);
        HBITMAP bm = CreateDIBitmapFromPacked(reinterpret_cast<BITMAPINFO *>(packed.data()), usage,
                                              packed.size());
        if (!bm) break;
        HBRUSH b = CreatePatternBrush(bm);
        DeleteObject(bm);
        if (!b) break;
        if (pl.objects.count(idx)) DeleteObject(pl.objects[idx]);
        pl.objects[idx] = b;
        break;
      }
      case EMR_EXTCREATEFONTINDIRECTW: {
        if (!need(12 + sizeof(LOGFONTW))) break;
        DWORD idx = Get<DWORD>(r, 8);
        LOGFONTW lf = Get<LOGFONTW>(r, 12);
        HFONT f = CreateFontIndirectW(&lf);
        if (pl.objects.count(idx)) DeleteObject(pl.objects[idx]);
        pl.objects[idx] = f;
        break;
      }
      case EMR_DELETEOBJECT: {
        if (!need(12)) break;
        auto it = pl.objects.find(Get<DWORD>(r, 8));
        if (it != pl.objects.end()) {
          DeleteObject(it->second);
          pl.objects.erase(it);
        }
        break;
      }
      case EMR_ELLIPSE:
      case EMR_RECTANGLE: {
        if (!need(24)) break;
        RECT q = CoordRect(r, 8);
        if (type == EMR_ELLIPSE)
          Ellipse(h, q.left, q.top, q.right, q.bottom);
        else
          Rectangle(h, q.left, q.top, q.right, q.bottom);
        break;
      }
      case EMR_ROUNDRECT: {
        if (!need(32)) break;
        RECT q = CoordRect(r, 8);
        RoundRect(h, q.left, q.top, q.right, q.bottom, Coord(r, 24), Coord(r, 28));
        break;
      }
      case EMR_ARC:
      case EMR_CHORD:
      case EMR_PIE:
      case EMR_ARCTO: {
        if (!need(40)) break;
        RECT q = CoordRect(r, 8);
        LONG a = Coord(r, 24), b = Coord(r, 28), c = Coord(r, 32), e = Coord(r, 36);
        if (type == EMR_ARC)
          Arc(h, q.left, q.top, q.right, q.bottom, a, b, c, e);
        else if (type == EMR_CHORD)
          Chord(h, q.left, q.top, q.right, q.bottom, a, b, c, e);
        else if (type == EMR_PIE)
          Pie(h, q.left, q.top, q.right, q.bottom, a, b, c, e);
        else
          ArcTo(h, q.left, q.top, q.right, q.bottom, a, b, c, e);
        break;
      }
      case EMR_EXTSELECTCLIPRGN: {
        if (!need(16)) break;
        DWORD cb = Get<DWORD>(r, 8);
        int mode = static_cast<int>(Get<DWORD>(r, 12));
        if (cb == 0) {
          ExtSelectClipRgn(h, nullptr, RGN_COPY);
          break;
        }
        if (cb > size - 16 || cb < sizeof(RGNDATAHEADER)) break;
        RGNDATAHEADER rh = Get<RGNDATAHEADER>(r, 16);
        if (rh.nCount > (cb - sizeof(RGNDATAHEADER)) / sizeof(RECT)) break;
        HRGN rg = CreateRectRgn(0, 0, 0, 0), piece = CreateRectRgn(0, 0, 0, 0);
        for (DWORD i = 0; i < rh.nCount; ++i) {
          RECT q = CoordRect(r, 16 + sizeof(RGNDATAHEADER) + i * sizeof(RECT));
          // Metafile device units to target device units.
          SetRectRgn(piece, Round(q.left * pl.sx + pl.ox), Round(q.top * pl.sy + pl.oy),
                     Round(q.right * pl.sx + pl.ox), Round(q.bottom * pl.sy + pl.oy));
          CombineRgn(rg, rg, piece, RGN_OR);
        }
        ExtSelectClipRgn(h, rg, mode);
        DeleteObject(rg);
        DeleteObject(piece);
        break;
      }
      case EMR_BITBLT: {
        if (!need(100)) break;
        LONG x = Coord(r, 24), y = Coord(r, 28), w = Coord(r, 32), hh = Coord(r, 36);
        DWORD rop = Get<DWORD>(r, 40), cbBits = Get<DWORD>(r, 96);
        if (cbBits == 0) PatBlt(h, x, y, w, hh, rop);
        break;
      }
      case EMR_STRETCHDIBITS: {
        if (!need(80)) break;
        LONG x = Coord(r, 24), y = Coord(r, 28), sx = Coord(r, 32), sy = Coord(r, 36),
             sw = Coord(r, 40), sh = Coord(r, 44);
        DWORD offBmi = Get<DWORD>(r, 48), cbBmi = Get<DWORD>(r, 52), offBits = Get<DWORD>(r, 56),
              cbBits = Get<DWORD>(r, 60), usage = Get<DWORD>(r, 64), rop = Get<DWORD>(r, 68);
        LONG dw = Coord(r, 72), dh = Coord(r, 76);
        if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits ||
            cbBmi < 12)
          break;
        std::vector<uint8_t> bmi(r + offBmi, r + offBmi + cbBmi);
        DibInfo info;
        if (!ParseDibHeader(reinterpret_cast<BITMAPINFO *>(bmi.data()), usage, info, bmi.size()))
          break;
        if (cbBits < info.ImageSize()) break;
        std::vector<uint8_t> bits(r + offBits, r + offBits + cbBits);
        StretchDIBits(h, x, y, dw, dh, sx, sy, sw, sh, bits.data(),
                      reinterpret_cast<BITMAPINFO *>(bmi.data()), usage, rop);
        break;
      }
      case EMR_EXTTEXTOUTW: {
        if (!need(76)) break;
        LONG x = Coord(r, 36), y = Coord(r, 40);
        DWORD n = Get<DWORD>(r, 44), offStr = Get<DWORD>(r, 48), options = Get<DWORD>(r, 52),
              offDx = Get<DWORD>(r, 72);
        RECT q = CoordRect(r, 56);
        if (n > size / 2 || offStr > size || static_cast<size_t>(n) * 2 > size - offStr) break;
        std::u16string s(n, 0);
        if (n) std::memcpy(s.data(), r + offStr, n * 2);
        std::vector<INT> dx;
        if (n && offDx && offDx <= size && static_cast<size_t>(n) * 4 <= size - offDx)
          for (DWORD i = 0; i < n; ++i) dx.push_back(Coord(r, offDx + i * 4));
        bool hasRect =
            q.right >= q.left && q.bottom >= q.top && !(q.left == 0 && q.top == 0 && q.right == -1);
        ExtTextOutW(h, x, y, options, hasRect ? &q : nullptr, s.data(), n,
                    dx.empty() ? nullptr : dx.data());
        break;
      }
      default:
        break;  // records this layer does not play
    }
  }
  RestoreDC(h, level);
  for (auto &kv : pl.objects) DeleteObject(kv.second);
  return TRUE;
}

namespace qv::gdi {

bool RenderEnhMetaFile(HENHMETAFILE emf, int w, int h, std::vector<uint32_t> &px) {
  if (!GetMeta(emf) || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  BITMAPINFO bmi{};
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
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
  return ok;
}

std::vector<uint8_t> EnhMetaFileToPng(HENHMETAFILE emf, int w, int h) {
  std::vector<uint32_t> px;
  if (!RenderEnhMetaFile(emf, w, h, px)) return {};
  return EncodePng(px.data(), w, h, w * 4);
}

}  // namespace qv::gdi
