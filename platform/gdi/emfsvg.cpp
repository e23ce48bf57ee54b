// Enhanced metafiles as SVG documents: each record becomes vector elements (images become
// embedded PNG images), for the desktop clipboard.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/gdi/bitmapimpl.h"
#include "platform/gdi/emfimpl.h"
#include "platform/gdi/image.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

namespace qv::gdi {

namespace {

struct M2 {  // x' = a x + c y + e, y' = b x + d y + f
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  M2 Then(const M2 &o) const {  // this, then o
    return {a * o.a + b * o.c, a * o.b + b * o.d,       c * o.a + d * o.c,
            c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
  }
  std::pair<double, double> Map(double x, double y) const {
    return {a * x + c * y + e, b * x + d * y + f};
  }
};

struct SvgPen {
  DWORD style = PS_SOLID;  // with the type, caps and joins of extended pens
  int width = 0;
  COLORREF color = 0;
};
struct SvgBrush {
  UINT style = BS_SOLID;
  COLORREF color = 0xFFFFFF;
  LONG hatch = 0;
};

struct State {
  int mode = MM_TEXT;
  POINT wOrg{0, 0}, vOrg{0, 0};
  SIZE wExt{1, 1}, vExt{1, 1};
  M2 world;
  SvgPen pen;
  SvgBrush brush;
  LOGFONTW font{};
  COLORREF text = 0, bk = 0xFFFFFF;
  int bkMode = OPAQUE, fillMode = ALTERNATE, arcDir = AD_COUNTERCLOCKWISE;
  UINT align = 0;
  int clip = 0;  // clipPath id, 0 for none
  POINT cur{0, 0};
};

using Obj = std::variant<SvgPen, SvgBrush, LOGFONTW>;

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", std::abs(v) < 1e-9 ? 0.0 : v);
  return buf;
}

std::string Color(COLORREF c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

std::string Escape(std::u16string_view s) {
  std::string out;
  for (char c : qv::Utf16ToUtf8(std::u16string(s))) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

std::string Base64(const std::vector<uint8_t> &in) {
  static const char *b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string enc;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) |
                 (i + 2 < in.size() ? in[i + 2] : 0);
    enc += b64[(v >> 18) & 63];
    enc += b64[(v >> 12) & 63];
    enc += i + 1 < in.size() ? b64[(v >> 6) & 63] : '=';
    enc += i + 2 < in.size() ? b64[v & 63] : '=';
  }
  return enc;
}

class SvgWriter {
 public:
  SvgWriter(double dpiX, double dpiY) : dpiX_(dpiX), dpiY_(dpiY) {}

  void Play(const uint8_t *d, size_t n, size_t first);
  std::string defs, body;

 private:
  M2 Page() const;
  M2 Full() const { return s_.world.Then(Page()); }
  std::string Transform() const {
    M2 m = Full();
    return " transform=\"matrix(" + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) +
           " " + Num(m.e) + " " + Num(m.f) + ")\"";
  }
  std::string ClipAttr() const {
    return s_.clip ? " clip-path=\"url(#c" + std::to_string(s_.clip) + ")\"" : "";
  }
  std::string Stroke() const;
  std::string Fill(bool fill);
  void Shape(const std::string &element, bool fill) {
    body += "<" + element + Transform() + Fill(fill) + Stroke() + ClipAttr() + "/>\n";
  }
  void Points(const std::vector<POINT> &p, const char *element, bool fill) {
    std::string pts;
    for (const POINT &q : p) pts += std::to_string(q.x) + "," + std::to_string(q.y) + " ";
    Shape(std::string(element) + " points=\"" + pts + "\"", fill);
  }
  std::string ArcPath(const RECT &box, POINT s, POINT e, int kind);
  void Text(const uint8_t *r, DWORD size);
  void Image(const uint8_t *r, DWORD size);
  void Clip(const std::string &shape, bool withParent);
  void SelectStock(DWORD index);

  double dpiX_, dpiY_;
  State s_;
  std::vector<State> saved_;
  std::map<DWORD, Obj> objects_;
  int nextId_ = 0;
};

M2 SvgWriter::Page() const {
  double px, py;
  PageScale(s_.mode, s_.wExt, s_.vExt, dpiX_, dpiY_, px, py);
  return {px, 0, 0, py, s_.vOrg.x - s_.wOrg.x * px, s_.vOrg.y - s_.wOrg.y * py};
}

std::string SvgWriter::Stroke() const {
  DWORD dash = s_.pen.style & PS_STYLE_MASK;
  if (dash == PS_NULL) return " stroke=\"none\"";
  std::string out = " stroke=\"" + Color(s_.pen.color) + "\"";
  bool cosmetic = s_.pen.width <= 1;
  if (cosmetic)
    out += " stroke-width=\"1\" vector-effect=\"non-scaling-stroke\"";
  else
    out += " stroke-width=\"" + std::to_string(s_.pen.width) + "\"";
  if ((s_.pen.style & PS_TYPE_MASK) == PS_GEOMETRIC) {
    DWORD cap = s_.pen.style & PS_ENDCAP_MASK, join = s_.pen.style & PS_JOIN_MASK;
    out += cap == PS_ENDCAP_FLAT     ? " stroke-linecap=\"butt\""
           : cap == PS_ENDCAP_SQUARE ? " stroke-linecap=\"square\""
                                     : " stroke-linecap=\"round\"";
    out += join == PS_JOIN_BEVEL   ? " stroke-linejoin=\"bevel\""
           : join == PS_JOIN_MITER ? " stroke-linejoin=\"miter\""
                                   : " stroke-linejoin=\"round\"";
  }
  double u = cosmetic ? 1 : s_.pen.width;
  auto dashes = [&](std::initializer_list<double> v) {
    std::string a;
    for (double x : v) a += (a.empty() ? "" : " ") + Num(x * u);
    return " stroke-dasharray=\"" + a + "\"";
  };
  switch (dash) {
    case PS_DASH:
      out += dashes({18, 6});
      break;
    case PS_DOT:
    case PS_ALTERNATE:
      out += dashes({3, 3});
      break;
    case PS_DASHDOT:
      out += dashes({9, 6, 3, 6});
      break;
    case PS_DASHDOTDOT:
      out += dashes({9, 3, 3, 3, 3, 3});
      break;
    default:
      break;
  }
  return out;
}

std::string SvgWriter::Fill(bool fill) {
  if (!fill || s_.brush.style == BS_NULL) return " fill=\"none\"";
  std::string rule = s_.fillMode == WINDING ? " fill-rule=\"nonzero\"" : " fill-rule=\"evenodd\"";
  if (s_.brush.style != BS_HATCHED) return " fill=\"" + Color(s_.brush.color) + "\"" + rule;
  // An 8-pixel hatch tile in device pixels, with the gaps in the background when opaque.
  static const char *lines[] = {"M0 3.5H8", "M3.5 0V8",         "M0 0L8 8",
                                "M0 8L8 0", "M0 3.5H8M3.5 0V8", "M0 0L8 8M0 8L8 0"};
  LONG h = std::clamp<LONG>(s_.brush.hatch, HS_HORIZONTAL, HS_DIAGCROSS);
  std::string id = "p" + std::to_string(++nextId_);
  defs += "<pattern id=\"" + id + "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">";
  if (s_.bkMode == OPAQUE) defs += "<rect width=\"8\" height=\"8\" fill=\"" + Color(s_.bk) + "\"/>";
  defs += "<path d=\"" + std::string(lines[h]) + "\" stroke=\"" + Color(s_.brush.color) +
          "\" stroke-width=\"1\"/></pattern>\n";
  return " fill=\"url(#" + id + ")\"" + rule;
}

std::string SvgWriter::ArcPath(const RECT &box, POINT s, POINT e, int kind) {
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double rx = std::abs(box.right - box.left) / 2.0, ry = std::abs(box.bottom - box.top) / 2.0;
  if (rx <= 0 || ry <= 0) return {};
  auto angle = [&](POINT p) { return std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx); };
  double a0 = angle(s), a1 = angle(e);
  bool ccw = s_.arcDir == AD_COUNTERCLOCKWISE;
  double sweep = ccw ? a1 - a0 : a0 - a1;
  while (sweep <= 0) sweep += 2 * M_PI;
  auto at = [&](double a) { return Num(cx + rx * std::cos(a)) + " " + Num(cy - ry * std::sin(a)); };
  std::string arc = " " + Num(rx) + " " + Num(ry) + " 0 ";
  std::string flag = ccw ? " 0 " : " 1 ";
  std::string d =
      (kind == 2 ? "M" + Num(cx) + " " + Num(cy) + " L" : std::string(kind == 3 ? "L" : "M")) +
      at(a0);
  if (sweep >= 2 * M_PI - 1e-9) {
    double mid = ccw ? a0 + M_PI : a0 - M_PI;
    d += " A" + arc + "0" + flag + at(mid) + " A" + arc + "0" + flag + at(a0);
  } else {
    d += " A" + arc + (sweep > M_PI ? "1" : "0") + flag + at(ccw ? a0 + sweep : a0 - sweep);
  }
  if (kind == 1 || kind == 2) d += " Z";
  return d;
}

void SvgWriter::Clip(const std::string &shape, bool withParent) {
  int id = ++nextId_;
  defs += "<clipPath id=\"c" + std::to_string(id) + "\"";
  if (withParent && s_.clip) defs += " clip-path=\"url(#c" + std::to_string(s_.clip) + ")\"";
  defs += ">" + shape + "</clipPath>\n";
  s_.clip = id;
}

void SvgWriter::SelectStock(DWORD index) {
  HGDIOBJ o = GetStockObject(static_cast<int>(index));
  if (!o) return;
  switch (GetObjectType(o)) {
    case OBJ_PEN: {
      LOGPEN lp;
      if (GetObjectW(o, sizeof lp, &lp)) s_.pen = {lp.lopnStyle, lp.lopnWidth.x, lp.lopnColor};
      break;
    }
    case OBJ_BRUSH: {
      LOGBRUSH lb;
      if (GetObjectW(o, sizeof lb, &lb))
        s_.brush = {lb.lbStyle, lb.lbColor, static_cast<LONG>(lb.lbHatch)};
      break;
    }
    case OBJ_FONT:
      GetObjectW(o, sizeof s_.font, &s_.font);
      break;
    default:
      break;
  }
}

void SvgWriter::Text(const uint8_t *r, DWORD size) {
  if (size < 76) return;
  LONG x = Coord(r, 36), y = Coord(r, 40);
  DWORD n = Get<DWORD>(r, 44), offStr = Get<DWORD>(r, 48), options = Get<DWORD>(r, 52);
  DWORD offDx = Get<DWORD>(r, 72);
  RECT q = CoordRect(r, 56);
  if (n > size / 2 || offStr > size || static_cast<size_t>(n) * 2 > size - offStr) return;
  std::u16string text(n, 0);
  if (n) std::memcpy(text.data(), r + offStr, n * 2);
  M2 m = Full();
  if ((options & ETO_OPAQUE) && q.right > q.left && q.bottom > q.top) {
    body += "<rect x=\"" + std::to_string(q.left) + "\" y=\"" + std::to_string(q.top) +
            "\" width=\"" + std::to_string(q.right - q.left) + "\" height=\"" +
            std::to_string(q.bottom - q.top) + "\"" + Transform() + " fill=\"" + Color(s_.bk) +
            "\"" + ClipAttr() + "/>\n";
  }
  if (!n) return;
  bool updateCp = s_.align & TA_UPDATECP;
  POINT ref = updateCp ? s_.cur : POINT{x, y};
  auto [rx, ry] = m.Map(ref.x, ref.y);
  // Text keeps upright glyphs whatever the axes' directions: sizes use the scales' magnitudes.
  double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  const LOGFONTW &lf = s_.font;
  double h = lf.lfHeight ? std::abs(lf.lfHeight) * sy : 16;
  double em = lf.lfHeight < 0 ? h : h * 0.8;
  std::vector<double> xs;
  double total = 0;
  if (offDx && offDx <= size && static_cast<size_t>(n) * 4 <= size - offDx) {
    for (DWORD i = 0; i < n; ++i) {
      xs.push_back(total);
      total += Coord(r, offDx + i * 4) * sx;
    }
  }
  UINT horiz = s_.align & TA_CENTER;
  std::string anchor;
  double shift = 0;
  if (!xs.empty())
    shift = horiz == TA_RIGHT ? -total : horiz == TA_CENTER ? -total / 2 : 0;
  else if (horiz == TA_RIGHT)
    anchor = " text-anchor=\"end\"";
  else if (horiz == TA_CENTER)
    anchor = " text-anchor=\"middle\"";
  UINT vert = s_.align & TA_BASELINE;
  std::string baseline = vert == TA_BASELINE ? ""
                         : vert == TA_BOTTOM ? " dominant-baseline=\"text-after-edge\""
                                             : " dominant-baseline=\"text-before-edge\"";
  std::string xattr;
  if (xs.empty()) {
    xattr = Num(rx);
  } else {
    for (double v : xs) xattr += (xattr.empty() ? "" : " ") + Num(rx + shift + v);
  }
  std::u16string face = lf.lfFaceName;
  std::string family = Escape(face.empty() ? std::u16string(u"sans-serif") : face);
  body += "<text x=\"" + xattr + "\" y=\"" + Num(ry) + "\" font-family=\"" + family + ", " +
          Escape(MappedFamily(lf.lfFaceName)) + "\" font-size=\"" + Num(em) + "\"";
  if (lf.lfWeight >= FW_SEMIBOLD) body += " font-weight=\"bold\"";
  if (lf.lfItalic) body += " font-style=\"italic\"";
  if (lf.lfUnderline || lf.lfStrikeOut)
    body += std::string(" text-decoration=\"") + (lf.lfUnderline ? "underline" : "") +
            (lf.lfUnderline && lf.lfStrikeOut ? " " : "") + (lf.lfStrikeOut ? "line-through" : "") +
            "\"";
  if (lf.lfEscapement)
    body += " transform=\"rotate(" + Num(-lf.lfEscapement / 10.0) + " " + Num(rx) + " " + Num(ry) +
            ")\"";
  body += anchor + baseline + " fill=\"" + Color(s_.text) + "\" xml:space=\"preserve\"" +
          ClipAttr() + ">" + Escape(text) + "</text>\n";
  if (updateCp && !xs.empty() && sx > 0) s_.cur.x = ClampCoord(s_.cur.x + std::round(total / sx));
}

void SvgWriter::Image(const uint8_t *r, DWORD size) {
  if (size < 80) return;
  LONG x = Coord(r, 24), y = Coord(r, 28), sx = Coord(r, 32), sy = Coord(r, 36);
  LONG sw = Coord(r, 40), sh = Coord(r, 44);
  DWORD offBmi = Get<DWORD>(r, 48), cbBmi = Get<DWORD>(r, 52), offBits = Get<DWORD>(r, 56),
        cbBits = Get<DWORD>(r, 60), usage = Get<DWORD>(r, 64);
  LONG dw = Coord(r, 72), dh = Coord(r, 76);
  if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits ||
      cbBmi < 12)
    return;
  std::vector<uint8_t> bmi(r + offBmi, r + offBmi + cbBmi);
  DibInfo info;
  if (!ParseDibHeader(reinterpret_cast<BITMAPINFO *>(bmi.data()), usage, info, bmi.size())) return;
  std::vector<uint32_t> px;
  if (!DecodeDibBits(info, r + offBits, cbBits, px)) return;
  // The source rectangle (DIB rows of bottom-up images count from the bottom).
  sw = std::abs(sw);
  sh = std::abs(sh);
  LONG top = info.topDown ? sy : info.height - (sy + sh);
  if (sx < 0 || top < 0 || sw <= 0 || sh <= 0 || sx + sw > info.width || top + sh > info.height)
    return;
  std::vector<uint32_t> part(static_cast<size_t>(sw) * sh);
  for (LONG row = 0; row < sh; ++row)
    for (LONG col = 0; col < sw; ++col)
      part[static_cast<size_t>(row) * sw + col] =
          px[static_cast<size_t>(top + row) * info.width + sx + col] | 0xFF000000u;
  std::vector<uint8_t> png = EncodePng(part.data(), sw, sh, sw * 4);
  if (png.empty()) return;
  LONG l = std::min(x, x + dw), t = std::min(y, y + dh);
  body += "<image x=\"" + std::to_string(l) + "\" y=\"" + std::to_string(t) + "\" width=\"" +
          std::to_string(std::abs(dw)) + "\" height=\"" + std::to_string(std::abs(dh)) +
          "\" preserveAspectRatio=\"none\"" + Transform() + ClipAttr() +
          " xlink:href=\"data:image/png;base64," + Base64(png) + "\"/>\n";
}

void SvgWriter::Play(const uint8_t *d, size_t n, size_t first) {
  for (size_t off = first; off + 8 <= n;) {
    const uint8_t *r = d + off;
    DWORD type = Get<DWORD>(r, 0), size = Get<DWORD>(r, 4);
    if (size < 8 || size > n - off) return;
    off += size;
    auto need = [&](size_t k) { return size >= k; };
    switch (type) {
      case EMR_EOF:
        return;
      case EMR_POLYBEZIER:
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYBEZIERTO:
      case EMR_POLYLINETO: {
        if (!need(28)) break;
        DWORD k = Get<DWORD>(r, 24);
        if (!k || k > (size - 28) / 8) break;
        std::vector<POINT> pts(k);
        for (DWORD i = 0; i < k; ++i) pts[i] = {Coord(r, 28 + i * 8), Coord(r, 32 + i * 8)};
        if (type == EMR_POLYGON) {
          Points(pts, "polygon", true);
          break;
        }
        if (type == EMR_POLYLINE) {
          Points(pts, "polyline", false);
          break;
        }
        bool to = type == EMR_POLYBEZIERTO || type == EMR_POLYLINETO;
        if (to) pts.insert(pts.begin(), s_.cur);
        if (type == EMR_POLYLINETO)
          Points(pts, "polyline", false);
        else {
          std::string dd = "M" + std::to_string(pts[0].x) + " " + std::to_string(pts[0].y);
          for (size_t i = 1; i + 2 < pts.size(); i += 3)
            dd += " C" + std::to_string(pts[i].x) + " " + std::to_string(pts[i].y) + " " +
                  std::to_string(pts[i + 1].x) + " " + std::to_string(pts[i + 1].y) + " " +
                  std::to_string(pts[i + 2].x) + " " + std::to_string(pts[i + 2].y);
          Shape("path d=\"" + dd + "\"", false);
        }
        if (to) s_.cur = pts.back();
        break;
      }
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYGON: {
        if (!need(32)) break;
        DWORD polys = Get<DWORD>(r, 24), total = Get<DWORD>(r, 28);
        if (polys > size / 4 || total > size / 8 ||
            32 + (size_t(polys) + size_t(total) * 2) * 4 > size)
          break;
        std::string dd;
        size_t at = 32 + size_t(polys) * 4;
        DWORD used = 0;
        for (DWORD i = 0; i < polys; ++i) {
          DWORD c = Get<DWORD>(r, 32 + i * 4);
          if (c > total - used) break;
          for (DWORD j = 0; j < c; ++j, at += 8)
            dd += (j ? " L" : " M") + std::to_string(Coord(r, at)) + " " +
                  std::to_string(Coord(r, at + 4));
          if (type == EMR_POLYPOLYGON && c) dd += " Z";
          used += c;
        }
        if (!dd.empty()) Shape("path d=\"" + dd + "\"", type == EMR_POLYPOLYGON);
        break;
      }
      case EMR_SETWINDOWEXTEX:
      case EMR_SETWINDOWORGEX:
      case EMR_SETVIEWPORTEXTEX:
      case EMR_SETVIEWPORTORGEX: {
        if (!need(16)) break;
        LONG x = Coord(r, 8), y = Coord(r, 12);
        if (type == EMR_SETWINDOWEXTEX) {
          if (s_.mode >= MM_ISOTROPIC && x && y) s_.wExt = {x, y};
        } else if (type == EMR_SETWINDOWORGEX)
          s_.wOrg = {x, y};
        else if (type == EMR_SETVIEWPORTEXTEX) {
          if (s_.mode >= MM_ISOTROPIC && x && y) s_.vExt = {x, y};
        } else
          s_.vOrg = {x, y};
        break;
      }
      case EMR_SETMAPMODE: {
        if (!need(12)) break;
        int mode = static_cast<int>(Get<DWORD>(r, 8));
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC) break;
        if (mode >= MM_ISOTROPIC && s_.mode < MM_ISOTROPIC) s_.wExt = s_.vExt = {1, 1};
        s_.mode = mode;
        break;
      }
      case EMR_SETPIXELV:
        if (need(20))
          body += "<rect x=\"" + std::to_string(Coord(r, 8)) + "\" y=\"" +
                  std::to_string(Coord(r, 12)) + "\" width=\"1\" height=\"1\"" + Transform() +
                  " fill=\"" + Color(Get<DWORD>(r, 16)) + "\"" + ClipAttr() + "/>\n";
        break;
      case EMR_SETBKMODE:
        if (need(12)) s_.bkMode = static_cast<int>(Get<DWORD>(r, 8));
        break;
      case EMR_SETPOLYFILLMODE:
        if (need(12)) s_.fillMode = static_cast<int>(Get<DWORD>(r, 8));
        break;
      case EMR_SETTEXTALIGN:
        if (need(12)) s_.align = Get<DWORD>(r, 8);
        break;
      case EMR_SETTEXTCOLOR:
        if (need(12)) s_.text = Get<DWORD>(r, 8) & 0xFFFFFF;
        break;
      case EMR_SETBKCOLOR:
        if (need(12)) s_.bk = Get<DWORD>(r, 8) & 0xFFFFFF;
        break;
      case EMR_SETARCDIRECTION:
        if (need(12)) s_.arcDir = static_cast<int>(Get<DWORD>(r, 8));
        break;
      case EMR_MOVETOEX:
        if (need(16)) s_.cur = {Coord(r, 8), Coord(r, 12)};
        break;
      case EMR_LINETO: {
        if (!need(16)) break;
        POINT to{Coord(r, 8), Coord(r, 12)};
        Points({s_.cur, to}, "polyline", false);
        s_.cur = to;
        break;
      }
      case EMR_EXCLUDECLIPRECT:
      case EMR_INTERSECTCLIPRECT: {
        if (!need(24)) break;
        RECT q = CoordRect(r, 8);
        std::string rect = "M" + std::to_string(q.left) + " " + std::to_string(q.top) + "H" +
                           std::to_string(q.right) + "V" + std::to_string(q.bottom) + "H" +
                           std::to_string(q.left) + "Z";
        if (type == EMR_EXCLUDECLIPRECT) rect = "M-1e9 -1e9H1e9V1e9H-1e9Z" + rect;
        Clip("<path d=\"" + rect + "\" clip-rule=\"evenodd\"" + Transform() + "/>", true);
        break;
      }
      case EMR_EXTSELECTCLIPRGN: {
        if (!need(16)) break;
        DWORD cb = Get<DWORD>(r, 8);
        if (cb == 0) {
          s_.clip = 0;
          break;
        }
        if (cb > size - 16 || cb < sizeof(RGNDATAHEADER)) break;
        RGNDATAHEADER rh = Get<RGNDATAHEADER>(r, 16);
        if (rh.nCount > (cb - sizeof(RGNDATAHEADER)) / sizeof(RECT)) break;
        std::string shape;
        for (DWORD i = 0; i < rh.nCount; ++i) {
          RECT q = CoordRect(r, 16 + sizeof(RGNDATAHEADER) + i * sizeof(RECT));
          shape += "<rect x=\"" + std::to_string(q.left) + "\" y=\"" + std::to_string(q.top) +
                   "\" width=\"" + std::to_string(q.right - q.left) + "\" height=\"" +
                   std::to_string(q.bottom - q.top) + "\"/>";
        }
        int mode = static_cast<int>(Get<DWORD>(r, 12));
        Clip(shape, mode == RGN_AND);
        break;
      }
      case EMR_SAVEDC:
        saved_.push_back(s_);
        break;
      case EMR_RESTOREDC: {
        if (!need(12)) break;
        LONG rel = Coord(r, 8);
        if (rel >= 0 || rel < -static_cast<LONG>(std::min<size_t>(saved_.size(), 1 << 20))) break;
        s_ = saved_[saved_.size() + rel];
        saved_.resize(saved_.size() + rel);
        break;
      }
      case EMR_SETWORLDTRANSFORM:
      case EMR_MODIFYWORLDTRANSFORM: {
        if (!need(32)) break;
        XFORM xf = Get<XFORM>(r, 8);
        M2 m{xf.eM11, xf.eM12, xf.eM21, xf.eM22, xf.eDx, xf.eDy};
        DWORD mode = type == EMR_SETWORLDTRANSFORM ? 0 : need(36) ? Get<DWORD>(r, 32) : 0;
        if (type == EMR_SETWORLDTRANSFORM)
          s_.world = m;
        else if (mode == MWT_IDENTITY)
          s_.world = M2{};
        else if (mode == MWT_LEFTMULTIPLY)
          s_.world = m.Then(s_.world);
        else if (mode == MWT_RIGHTMULTIPLY)
          s_.world = s_.world.Then(m);
        break;
      }
      case EMR_SELECTOBJECT: {
        if (!need(12)) break;
        DWORD idx = Get<DWORD>(r, 8);
        if (idx & 0x80000000u) {
          SelectStock(idx & 0x7FFFFFFF);
          break;
        }
        auto it = objects_.find(idx);
        if (it == objects_.end()) break;
        if (auto *p = std::get_if<SvgPen>(&it->second))
          s_.pen = *p;
        else if (auto *b = std::get_if<SvgBrush>(&it->second))
          s_.brush = *b;
        else
          s_.font = std::get<LOGFONTW>(it->second);
        break;
      }
      case EMR_CREATEPEN:
        if (need(28))
          objects_[Get<DWORD>(r, 8)] = SvgPen{Get<DWORD>(r, 12), Coord(r, 16), Get<DWORD>(r, 24)};
        break;
      case EMR_EXTCREATEPEN:
        if (need(52)) {
          DWORD style = Get<DWORD>(r, 28);
          if (Get<DWORD>(r, 36) == BS_NULL) style = (style & ~PS_STYLE_MASK) | PS_NULL;
          objects_[Get<DWORD>(r, 8)] = SvgPen{style, Coord(r, 32), Get<DWORD>(r, 40)};
        }
        break;
      case EMR_CREATEBRUSHINDIRECT:
        if (need(24))
          objects_[Get<DWORD>(r, 8)] = SvgBrush{Get<DWORD>(r, 12), Get<DWORD>(r, 16), Coord(r, 20)};
        break;
      case EMR_CREATEDIBPATTERNBRUSHPT:  // shown as a mid grey
        if (need(12)) objects_[Get<DWORD>(r, 8)] = SvgBrush{BS_SOLID, RGB(128, 128, 128), 0};
        break;
      case EMR_EXTCREATEFONTINDIRECTW:
        if (need(12 + sizeof(LOGFONTW))) {
          LOGFONTW lf = Get<LOGFONTW>(r, 12);
          lf.lfFaceName[LF_FACESIZE - 1] = 0;
          objects_[Get<DWORD>(r, 8)] = lf;
        }
        break;
      case EMR_DELETEOBJECT:
        if (need(12)) objects_.erase(Get<DWORD>(r, 8));
        break;
      case EMR_RECTANGLE:
      case EMR_ELLIPSE:
      case EMR_ROUNDRECT: {
        if (!need(24)) break;
        RECT q = CoordRect(r, 8);
        double l = std::min(q.left, q.right), t = std::min(q.top, q.bottom);
        double w = std::abs(double(q.right) - q.left), h = std::abs(double(q.bottom) - q.top);
        if (type == EMR_ELLIPSE) {
          Shape("ellipse cx=\"" + Num(l + w / 2) + "\" cy=\"" + Num(t + h / 2) + "\" rx=\"" +
                    Num(w / 2) + "\" ry=\"" + Num(h / 2) + "\"",
                true);
          break;
        }
        std::string round;
        if (type == EMR_ROUNDRECT && need(32))
          round = " rx=\"" + Num(std::abs(Coord(r, 24)) / 2.0) + "\" ry=\"" +
                  Num(std::abs(Coord(r, 28)) / 2.0) + "\"";
        Shape("rect x=\"" + Num(l) + "\" y=\"" + Num(t) + "\" width=\"" + Num(w) + "\" height=\"" +
                  Num(h) + "\"" + round,
              true);
        break;
      }
      case EMR_ARC:
      case EMR_CHORD:
      case EMR_PIE:
      case EMR_ARCTO: {
        if (!need(40)) break;
        RECT q = CoordRect(r, 8);
        POINT a{Coord(r, 24), Coord(r, 28)}, b{Coord(r, 32), Coord(r, 36)};
        int kind = type == EMR_ARC ? 0 : type == EMR_CHORD ? 1 : type == EMR_PIE ? 2 : 3;
        std::string dd = ArcPath(q, a, b, kind);
        if (dd.empty()) break;
        if (kind == 3)
          dd = "M" + std::to_string(s_.cur.x) + " " + std::to_string(s_.cur.y) + " " + dd;
        Shape("path d=\"" + dd + "\"", kind == 1 || kind == 2);
        if (kind == 3) {
          double cx = (q.left + q.right) / 2.0, cy = (q.top + q.bottom) / 2.0;
          double rx = std::abs(q.right - q.left) / 2.0, ry = std::abs(q.bottom - q.top) / 2.0;
          double t = std::atan2(-(b.y - cy) / ry, (b.x - cx) / rx);
          s_.cur = {static_cast<LONG>(std::lround(cx + rx * std::cos(t))),
                    static_cast<LONG>(std::lround(cy - ry * std::sin(t)))};
        }
        break;
      }
      case EMR_BITBLT: {
        if (!need(100) || Get<DWORD>(r, 96) != 0) break;  // only fills without a source
        LONG x = Coord(r, 24), y = Coord(r, 28), w = Coord(r, 32), h = Coord(r, 36);
        DWORD rop = Get<DWORD>(r, 40);
        std::string fill;
        if (rop == PATCOPY)
          fill = Fill(true);
        else if (rop == BLACKNESS)
          fill = " fill=\"#000000\"";
        else if (rop == WHITENESS)
          fill = " fill=\"#ffffff\"";
        else
          break;
        body += "<rect x=\"" + std::to_string(std::min(x, x + w)) + "\" y=\"" +
                std::to_string(std::min(y, y + h)) + "\" width=\"" + std::to_string(std::abs(w)) +
                "\" height=\"" + std::to_string(std::abs(h)) + "\"" + Transform() + fill +
                ClipAttr() + "/>\n";
        break;
      }
      case EMR_STRETCHDIBITS:
        Image(r, size);
        break;
      case EMR_EXTTEXTOUTW:
        Text(r, size);
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::vector<uint8_t> EnhMetaFileToSvg(HENHMETAFILE emf, int w, int h) {
  ENHMETAHEADER hdr;
  if (!GetEnhMetaFileHeader(emf, sizeof hdr, &hdr) || w <= 0 || h <= 0) return {};
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  if (bytes.size() < sizeof hdr ||
      !GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data()))
    return {};
  int mmW = hdr.szlMillimeters.cx > 0 ? hdr.szlMillimeters.cx : 1;
  int mmH = hdr.szlMillimeters.cy > 0 ? hdr.szlMillimeters.cy : 1;
  double pxPerMmX = double(hdr.szlDevice.cx) / mmW, pxPerMmY = double(hdr.szlDevice.cy) / mmH;
  // The frame in reference-device pixels is the view box.
  double x0 = hdr.rclFrame.left / 100.0 * pxPerMmX, x1 = hdr.rclFrame.right / 100.0 * pxPerMmX;
  double y0 = hdr.rclFrame.top / 100.0 * pxPerMmY, y1 = hdr.rclFrame.bottom / 100.0 * pxPerMmY;
  if (!(x1 - x0 > 0 && y1 - y0 > 0)) {
    x0 = hdr.rclBounds.left;
    x1 = hdr.rclBounds.right + 1.0;
    y0 = hdr.rclBounds.top;
    y1 = hdr.rclBounds.bottom + 1.0;
  }
  if (!(x1 - x0 > 0 && y1 - y0 > 0)) {
    x0 = y0 = 0;
    x1 = w;
    y1 = h;
  }
  double mmWide = (x1 - x0) / pxPerMmX, mmHigh = (y1 - y0) / pxPerMmY;
  SvgWriter writer(pxPerMmX * 25.4, pxPerMmY * 25.4);
  writer.Play(bytes.data(), bytes.size(), hdr.nSize);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"" +
      Num(mmWide) + "mm\" height=\"" + Num(mmHigh) + "mm\" viewBox=\"" + Num(x0) + " " + Num(y0) +
      " " + Num(x1 - x0) + " " + Num(y1 - y0) + "\">\n";
  if (!writer.defs.empty()) svg += "<defs>\n" + writer.defs + "</defs>\n";
  svg += "<rect x=\"" + Num(x0) + "\" y=\"" + Num(y0) + "\" width=\"" + Num(x1 - x0) +
         "\" height=\"" + Num(y1 - y0) + "\" fill=\"#ffffff\"/>\n";
  svg += writer.body + "</svg>\n";
  return std::vector<uint8_t>(svg.begin(), svg.end());
}

}  // namespace qv::gdi
