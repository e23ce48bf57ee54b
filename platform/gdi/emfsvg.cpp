// Enhanced metafiles as SVG documents: each record becomes vector elements (images become
// embedded PNG images), for the desktop clipboard.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/emfrecord_internal.h"
#include "platform/gdi/image.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

namespace qv::gdi {

namespace {

// An affine matrix in the element order of both XFORM and the SVG matrix() attribute, so values
// pass between them without rearranging; the default is the identity.
struct M2 {  // x' = a x + c y + e, y' = b x + d y + f
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // Order matters: scaling by 2 and then moving by 10 takes x = 3 to 16, while moving first and
  // then scaling takes it to 26.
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

// The drawing state that SaveDC copies whole and RestoreDC puts back, clip id included. Mapping
// mode, window and viewport are not here but in the record state's page.
struct State {
  M2 world;
  SvgPen pen;
  SvgBrush brush;
  LOGFONTW font{};
  COLORREF text = 0, bk = 0xFFFFFF;
  int bkMode = OPAQUE, fillMode = ALTERNATE, arcDir = AD_COUNTERCLOCKWISE;
  UINT align = 0;
  int clip = 0;  // clipPath id, 0 for none
  // The current position in logical units; it is mapped only when an element is written, so it
  // stays valid across page or transform changes.
  POINT cur{0, 0};
};

// Values below 1e-9 in size, negative zero among them, print as 0, so rounding noise from sines
// and cosines does not reach the document as 6.1e-17 or -0.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", std::abs(v) < 1e-9 ? 0.0 : v);
  return buf;
}

std::string Color(COLORREF c) {
  // Exactly seven characters and the terminator: RGB(255, 128, 0) gives #ff8000.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Makes text fit for both element content and double-quoted attributes. It works on UTF-8 bytes,
// which is sound because the bytes of multi-byte characters are 0x80 or above and never equal the
// markup characters.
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
        // Control characters other than tab are dropped, since XML 1.0 forbids most of them and
        // one would make the whole document unreadable. The cast keeps bytes from 0x80 up from
        // comparing as negative where char is signed.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

// Takes three bytes at a time as a 24-bit number and cuts it into four 6-bit digits. Missing bytes
// count as zero and their digits become '=': the single byte 0x4D gives TQ==.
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

// Visitor over the typed records. Two states advance together: state_ holds the page and the
// object table, s_ holds what the SVG attributes need. Drawing records append to body, while
// patterns and clip paths they refer to by id go to defs, so both strings are needed for a
// complete document.
class SvgWriter {
 public:
  SvgWriter(HENHMETAFILE emf, const ENHMETAHEADER &hdr, double dpiX, double dpiY)
      : dpiX_(dpiX),
        dpiY_(dpiY),
        handles_(emf, hdr.nHandles),
        state_(handles_.Slots(), handles_.Count()) {}

  // Call once, after setting texts; defs and body are complete when it returns.
  void Play(const std::vector<uint8_t> &bytes);
  std::string defs, body;
  std::vector<PageText> *texts = nullptr;  // set: texts go here, not into the body

  // The elements of each typed record.
  void operator()(const emr::Poly &p);
  void operator()(const emr::PolyPoly &p);
  void operator()(const emr::Value &v);
  void operator()(const emr::Point &p);
  void operator()(const emr::Pixel &p);
  void operator()(const emr::Box &b);
  void operator()(const emr::RoundRect &r);
  void operator()(const emr::Arc &a);
  void operator()(const emr::ClipRgn &c);
  // Step has already pushed the page for this record, so saved_ and the record state's list grow
  // by one each and keep the same length.
  void operator()(const emr::SaveDC &) { saved_.push_back(s_); }
  void operator()(const emr::RestoreDC &r);
  void operator()(const emr::Transform &t);
  void operator()(const emr::Select &s);
  void operator()(const emr::PatBlt &b);
  void operator()(const emr::Image &m);
  void operator()(const emr::Text &t);
  // Page and object records change only the record state.
  template <class T>
  void operator()(const T &) {}

 private:
  M2 Page() const;
  // World transform first, then the page mapping: the result takes logical units to
  // reference-device pixels, the units of the view box.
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
  // element is the tag name with its geometry attributes but without brackets, such as: rect x="0"
  // y="0". Coordinates stay logical and the transform attribute maps them. Fill may add a pattern
  // to defs on the way.
  void Shape(const std::string &element, bool fill) {
    body += "<" + element + Transform() + Fill(fill) + Stroke() + ClipAttr() + "/>\n";
  }
  void Points(const std::vector<POINT> &p, const char *element, bool fill) {
    std::string pts;
    for (const POINT &q : p) pts += std::to_string(q.x) + "," + std::to_string(q.y) + " ";
    Shape(std::string(element) + " points=\"" + pts + "\"", fill);
  }
  std::string ArcPath(const RECT &box, POINT s, POINT e, int kind);
  void Clip(const std::string &shape, bool withParent);
  void Select(HGDIOBJ o);

  double dpiX_, dpiY_;
  // Must stay declared before state_, which is built from this table's slots and count; members
  // are initialised in declaration order.
  EmfHandles handles_;
  EmfState state_;
  State s_;
  std::vector<State> saved_;  // alongside the record state's saved pages
  // Shared by patterns (p1) and clip paths (c2), so a number is used once; 0 is never given out
  // and can mean no clip in State.
  int nextId_ = 0;
};

M2 SvgWriter::Page() const {
  double px, py, qx, qy;
  state_.page.Scale(dpiX_, dpiY_, px, py, qx, qy);
  return {px, 0, 0, py, qx, qy};
}

// Builds the stroke attributes from the selected pen. A null pen has to say none outright, because
// the outline must not fall back on an inherited stroke.
std::string SvgWriter::Stroke() const {
  DWORD dash = s_.pen.style & PS_STYLE_MASK;
  if (dash == PS_NULL) return " stroke=\"none\"";
  std::string out = " stroke=\"" + Color(s_.pen.color) + "\"";
  // Widths 0 and 1 both mean a one-pixel line: non-scaling-stroke keeps the transform from
  // thinning or widening it. Wider pens are in logical units and scale with the shape.
  bool cosmetic = s_.pen.width <= 1;
  if (cosmetic)
    out += " stroke-width=\"1\" vector-effect=\"non-scaling-stroke\"";
  else
    out += " stroke-width=\"" + std::to_string(s_.pen.width) + "\"";
  // Only extended geometric pens carry cap and join bits worth reading. Round is the zero value of
  // both fields, hence the last branch of each choice.
  if ((s_.pen.style & PS_TYPE_MASK) == PS_GEOMETRIC) {
    DWORD cap = s_.pen.style & PS_ENDCAP_MASK, join = s_.pen.style & PS_JOIN_MASK;
    out += cap == PS_ENDCAP_FLAT     ? " stroke-linecap=\"butt\""
           : cap == PS_ENDCAP_SQUARE ? " stroke-linecap=\"square\""
                                     : " stroke-linecap=\"round\"";
    out += join == PS_JOIN_BEVEL   ? " stroke-linejoin=\"bevel\""
           : join == PS_JOIN_MITER ? " stroke-linejoin=\"miter\""
                                   : " stroke-linejoin=\"round\"";
  }
  // Dash lengths are multiples of the pen width: a PS_DASH pen of width 3 gives 54 on and 18 off,
  // one of width 1 or less 18 and 6.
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
    // Solid pens and the styles without a case here get no dash array and so a continuous line.
    default:
      break;
  }
  return out;
}

// Gives the fill attributes for the selected brush; fill is false for open figures, which would
// otherwise be filled black, the SVG default. For a hatched brush each call adds its own pattern
// to defs, as the colours and background mode may differ by the next call.
std::string SvgWriter::Fill(bool fill) {
  if (!fill || s_.brush.style == BS_NULL) return " fill=\"none\"";
  std::string rule = s_.fillMode == WINDING ? " fill-rule=\"nonzero\"" : " fill-rule=\"evenodd\"";
  if (s_.brush.style != BS_HATCHED) return " fill=\"" + Color(s_.brush.color) + "\"" + rule;
  // An 8-pixel hatch tile in device pixels, with the gaps in the background when opaque.
  static const char *lines[] = {"M0 3.5H8", "M3.5 0V8",         "M0 0L8 8",
                                "M0 8L8 0", "M0 3.5H8M3.5 0V8", "M0 0L8 8M0 8L8 0"};
  // Keeps the index within the six entries of lines, which are in the order of the HS_ constants
  // from HS_HORIZONTAL to HS_DIAGCROSS.
  LONG h = std::clamp<LONG>(s_.brush.hatch, HS_HORIZONTAL, HS_DIAGCROSS);
  std::string id = "p" + std::to_string(++nextId_);
  defs += "<pattern id=\"" + id + "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">";
  if (s_.bkMode == OPAQUE) defs += "<rect width=\"8\" height=\"8\" fill=\"" + Color(s_.bk) + "\"/>";
  defs += "<path d=\"" + std::string(lines[h]) + "\" stroke=\"" + Color(s_.brush.color) +
          "\" stroke-width=\"1\"/></pattern>\n";
  return " fill=\"url(#" + id + ")\"" + rule;
}

// Path data for an elliptical arc; kind is 0 for an open arc, 1 for a chord, 2 for a pie, 3 for a
// piece that continues a path by a line to its start. Empty when the box has no width or height,
// which also guards the divisions in angle.
std::string SvgWriter::ArcPath(const RECT &box, POINT s, POINT e, int kind) {
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double rx = std::abs(box.right - box.left) / 2.0, ry = std::abs(box.bottom - box.top) / 2.0;
  if (rx <= 0 || ry <= 0) return {};
  // The points only give directions from the centre and need not lie on the ellipse. Dividing by
  // the radii yields the ellipse's own parameter, and the minus sign makes angles grow
  // counterclockwise although y points down.
  auto angle = [&](POINT p) { return std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx); };
  double a0 = angle(s), a1 = angle(e);
  bool ccw = s_.arcDir == AD_COUNTERCLOCKWISE;
  // The sweep is brought into the range above 0 up to a full turn. With start angle 0 and end
  // angle a quarter turn, counterclockwise gives a quarter turn and clockwise three quarters;
  // equal angles give the whole ellipse.
  double sweep = ccw ? a1 - a0 : a0 - a1;
  while (sweep <= 0) sweep += 2 * M_PI;
  auto at = [&](double a) { return Num(cx + rx * std::cos(a)) + " " + Num(cy - ry * std::sin(a)); };
  std::string arc = " " + Num(rx) + " " + Num(ry) + " 0 ";
  // The SVG sweep flag: 0 runs counterclockwise on a y-down page, 1 clockwise.
  std::string flag = ccw ? " 0 " : " 1 ";
  std::string d =
      (kind == 2 ? "M" + Num(cx) + " " + Num(cy) + " L" : std::string(kind == 3 ? "L" : "M")) +
      at(a0);
  // A whole ellipse is written as two half turns, because SVG leaves out an arc whose end points
  // coincide.
  if (sweep >= 2 * M_PI - 1e-9) {
    double mid = ccw ? a0 + M_PI : a0 - M_PI;
    d += " A" + arc + "0" + flag + at(mid) + " A" + arc + "0" + flag + at(a0);
  } else {
    // The large-arc flag is set for more than half a turn; without it the renderer would take the
    // shorter way round between the same two points.
    d += " A" + arc + (sweep > M_PI ? "1" : "0") + flag + at(ccw ? a0 + sweep : a0 - sweep);
  }
  // For a chord closing draws the straight line back to the start of the arc; for a pie, whose
  // path begins at the centre, it draws the second radius.
  if (kind == 1 || kind == 2) d += " Z";
  return d;
}

// Adds a clip path and makes it current. With withParent the new path is itself clipped by the
// current one, which gives the intersection. Existing clip paths are never altered, so saved
// states can go on naming theirs by id.
void SvgWriter::Clip(const std::string &shape, bool withParent) {
  int id = ++nextId_;
  defs += "<clipPath id=\"c" + std::to_string(id) + "\"";
  if (withParent && s_.clip) defs += " clip-path=\"url(#c" + std::to_string(s_.clip) + ")\"";
  defs += ">" + shape + "</clipPath>\n";
  s_.clip = id;
}

// Copies the attributes of a pen, brush or font into s_, so later drawing does not depend on the
// object staying alive. Other object types leave the state as it is.
void SvgWriter::Select(HGDIOBJ o) {
  switch (GetObjectType(o)) {
    case OBJ_PEN: {
      LOGPEN lp;
      if (GetObjectW(o, sizeof lp, &lp)) s_.pen = {lp.lopnStyle, lp.lopnWidth.x, lp.lopnColor};
      break;
    }
    case OBJ_EXTPEN: {
      // An extended pen varies in length with its style entries, so the size is asked for first
      // and a failed query becomes an empty buffer. Only the fixed part before the entries is
      // copied out, into a properly aligned structure.
      std::vector<uint8_t> buf(static_cast<size_t>(std::max(0, GetObjectW(o, 0, nullptr))));
      EXTLOGPEN ep;
      if (buf.size() < offsetof(EXTLOGPEN, elpStyleEntry) ||
          !GetObjectW(o, static_cast<int>(buf.size()), buf.data()))
        break;
      std::memcpy(&ep, buf.data(), offsetof(EXTLOGPEN, elpStyleEntry));
      s_.pen = {ep.elpPenStyle, static_cast<int>(ep.elpWidth), ep.elpColor};
      break;
    }
    case OBJ_BRUSH: {
      LOGBRUSH lb;
      if (!GetObjectW(o, sizeof lb, &lb)) break;
      if (lb.lbStyle == BS_SOLID || lb.lbStyle == BS_NULL || lb.lbStyle == BS_HATCHED)
        s_.brush = {lb.lbStyle, lb.lbColor, static_cast<LONG>(lb.lbHatch)};
      else  // patterns are shown as a mid grey
        s_.brush = {BS_SOLID, RGB(128, 128, 128), 0};
      break;
    }
    case OBJ_FONT:
      GetObjectW(o, sizeof s_.font, &s_.font);
      break;
    default:
      break;
  }
}

// Writes one text element, or one PageText when texts is set. Position and size are worked out
// here in reference-device pixels, so unlike the shapes the text element carries no matrix.
void SvgWriter::operator()(const emr::Text &t) {
  DWORD n = static_cast<DWORD>(t.s.size());
  const RECT &q = t.rect;
  M2 m = Full();
  // Comes before the return for an empty string, so a record without characters can still paint
  // its background rectangle. That rectangle goes to body even when texts are collected apart.
  if ((t.options & ETO_OPAQUE) && q.right > q.left && q.bottom > q.top) {
    body += "<rect x=\"" + std::to_string(q.left) + "\" y=\"" + std::to_string(q.top) +
            "\" width=\"" + std::to_string(q.right - q.left) + "\" height=\"" +
            std::to_string(q.bottom - q.top) + "\"" + Transform() + " fill=\"" + Color(s_.bk) +
            "\"" + ClipAttr() + "/>\n";
  }
  if (!n) return;
  bool updateCp = s_.align & TA_UPDATECP;
  // With TA_UPDATECP the text starts at the current position and the record's own reference point
  // is ignored.
  POINT ref = updateCp ? s_.cur : t.ref;
  auto [rx, ry] = m.Map(ref.x, ref.y);
  // Text keeps upright glyphs whatever the axes' directions: sizes use the scales' magnitudes.
  double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  const LOGFONTW &lf = s_.font;
  // A height of 0 asks for a default, taken as 16 pixels. Negative heights give the em size,
  // positive ones the cell height, of which 0.8 is taken as em: at scale 1.5, -20 gives 30 and 20
  // gives 24.
  double h = lf.lfHeight ? std::abs(lf.lfHeight) * sy : 16;
  double em = lf.lfHeight < 0 ? h : h * 0.8;
  std::vector<double> xs;
  double total = 0;
  // Turns advances into start offsets in pixels: advances 10, 12, 8 at scale 2 give 0, 20, 44 and
  // a total of 60.
  for (INT d : t.dx) {
    xs.push_back(total);
    total += d * sx;
  }
  // TA_CENTER covers both horizontal bits, so the masked value can be compared with TA_RIGHT and
  // TA_CENTER directly; TA_BASELINE does the same for the vertical bits.
  UINT horiz = s_.align & TA_CENTER;
  std::string anchor;
  double shift = 0;
  // With explicit advances each character has its own x, so alignment is a shift of the whole run,
  // -60 for right alignment of a 60-pixel run. Without them the width is unknown here and
  // text-anchor leaves the alignment to the renderer.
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
  if (texts) {
    PageText out;
    out.text = t.s;
    out.x = xs.empty() ? rx : rx + shift;
    out.y = ry;
    out.em = em;
    out.face = face;
    out.mappedFace = MappedFamily(lf.lfFaceName);
    out.bold = lf.lfWeight >= FW_SEMIBOLD;
    out.italic = lf.lfItalic;
    out.underline = lf.lfUnderline;
    out.strikeOut = lf.lfStrikeOut;
    out.rotation = lf.lfEscapement / 10.0;
    out.color = s_.text;
    // The shift is already in x when there are advances, so the anchor is then 0 (start); aligning
    // again would move the text twice.
    out.anchor = !xs.empty() ? 0 : horiz == TA_RIGHT ? 2 : horiz == TA_CENTER ? 1 : 0;
    out.baseline = vert == TA_BASELINE ? 0 : vert == TA_BOTTOM ? 2 : 1;
    texts->push_back(std::move(out));
    // total is in pixels and the current position in logical units, so it is divided by the scale
    // again; the test on sx avoids dividing by zero under a collapsed transform.
    if (updateCp && !xs.empty() && sx > 0) s_.cur.x = ClampCoord(s_.cur.x + std::round(total / sx));
    return;
  }
  std::string family = Escape(face.empty() ? std::u16string(u"sans-serif") : face);
  body += "<text x=\"" + xattr + "\" y=\"" + Num(ry) + "\" font-family=\"" + family + ", " +
          Escape(MappedFamily(lf.lfFaceName)) + "\" font-size=\"" + Num(em) + "\"";
  if (lf.lfWeight >= FW_SEMIBOLD) body += " font-weight=\"bold\"";
  if (lf.lfItalic) body += " font-style=\"italic\"";
  if (lf.lfUnderline || lf.lfStrikeOut)
    body += std::string(" text-decoration=\"") + (lf.lfUnderline ? "underline" : "") +
            (lf.lfUnderline && lf.lfStrikeOut ? " " : "") + (lf.lfStrikeOut ? "line-through" : "") +
            "\"";
  // Escapement is in tenths of a degree counterclockwise and SVG rotates clockwise, hence the
  // minus: 900 becomes rotate(-90) about the reference point.
  if (lf.lfEscapement)
    body += " transform=\"rotate(" + Num(-lf.lfEscapement / 10.0) + " " + Num(rx) + " " + Num(ry) +
            ")\"";
  body += anchor + baseline + " fill=\"" + Color(s_.text) + "\" xml:space=\"preserve\"" +
          ClipAttr() + ">" + Escape(t.s) + "</text>\n";
  if (updateCp && !xs.empty() && sx > 0) s_.cur.x = ClampCoord(s_.cur.x + std::round(total / sx));
}

// Cuts the source rectangle out of the decoded image and embeds it as a PNG stretched over the
// destination. Nothing is written when decoding or encoding fails.
void SvgWriter::operator()(const emr::Image &m) {
  std::vector<uint32_t> px;
  if (!DecodeDibBits(m.info, m.bits, m.cbBits, px)) return;
  // The source rectangle (DIB rows of bottom-up images count from the bottom).
  LONG sw = std::abs(m.sw), sh = std::abs(m.sh);
  // px is indexed from the top row. For a bottom-up image 100 rows high, sy = 10 and 30 rows put
  // the first wanted row at 100 - 40 = 60.
  LONG top = m.info.topDown ? m.sy : m.info.height - (m.sy + sh);
  std::vector<uint32_t> part(static_cast<size_t>(sw) * sh);
  // The decoder has checked that the source lies inside the image, which keeps these indices in
  // range. Setting the top byte makes each pixel opaque whatever the DIB held there.
  for (LONG row = 0; row < sh; ++row)
    for (LONG col = 0; col < sw; ++col)
      part[static_cast<size_t>(row) * sw + col] =
          px[static_cast<size_t>(top + row) * m.info.width + m.sx + col] | 0xFF000000u;
  std::vector<uint8_t> png = EncodePng(part.data(), sw, sh, sw * 4);
  if (png.empty()) return;
  LONG l = std::min(m.x, m.x + m.w), t = std::min(m.y, m.y + m.h);
  body += "<image x=\"" + std::to_string(l) + "\" y=\"" + std::to_string(t) + "\" width=\"" +
          std::to_string(std::abs(m.w)) + "\" height=\"" + std::to_string(std::abs(m.h)) +
          "\" preserveAspectRatio=\"none\"" + Transform() + ClipAttr() +
          " xlink:href=\"data:image/png;base64," + Base64(png) + "\"/>\n";
}

void SvgWriter::operator()(const emr::Poly &p) {
  std::vector<POINT> pts = p.pts;
  if (p.type == EMR_POLYGON) {
    Points(pts, "polygon", true);
    return;
  }
  if (p.type == EMR_POLYLINE) {
    Points(pts, "polyline", false);
    return;
  }
  bool to = p.type == EMR_POLYBEZIERTO || p.type == EMR_POLYLINETO;
  // The To records start from the current position, so it becomes the first point and the rest of
  // the code treats both forms alike.
  if (to) pts.insert(pts.begin(), s_.cur);
  if (p.type == EMR_POLYLINETO) {
    Points(pts, "polyline", false);
  } else {
    // pts[0] exists because a decoded Poly has at least one point. After it, points are taken in
    // threes, two controls and an end: 7 points make two curves, and an incomplete last group is
    // not drawn.
    std::string dd = "M" + std::to_string(pts[0].x) + " " + std::to_string(pts[0].y);
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
      dd += " C" + std::to_string(pts[i].x) + " " + std::to_string(pts[i].y) + " " +
            std::to_string(pts[i + 1].x) + " " + std::to_string(pts[i + 1].y) + " " +
            std::to_string(pts[i + 2].x) + " " + std::to_string(pts[i + 2].y);
    Shape("path d=\"" + dd + "\"", false);
  }
  if (to) s_.cur = pts.back();
}

// All figures share one path, so the fill rule applies across them and an inner polygon can be a
// hole. at runs on over the figures: counts 3 and 4 use points 0 to 2 and 3 to 6. The decoder's
// check that counts add up to the points keeps it in range.
void SvgWriter::operator()(const emr::PolyPoly &p) {
  std::string dd;
  size_t at = 0;
  for (DWORD c : p.counts) {
    for (DWORD j = 0; j < c; ++j, ++at)
      dd += (j ? " L" : " M") + std::to_string(p.pts[at].x) + " " + std::to_string(p.pts[at].y);
    if (p.type == EMR_POLYPOLYGON && c) dd += " Z";
  }
  if (!dd.empty()) Shape("path d=\"" + dd + "\"", p.type == EMR_POLYPOLYGON);
}

void SvgWriter::operator()(const emr::Value &v) {
  switch (v.type) {
    case EMR_SETBKMODE:
      s_.bkMode = static_cast<int>(v.v);
      break;
    case EMR_SETPOLYFILLMODE:
      s_.fillMode = static_cast<int>(v.v);
      break;
    case EMR_SETTEXTALIGN:
      s_.align = v.v;
      break;
    case EMR_SETTEXTCOLOR:
      s_.text = v.v & 0xFFFFFF;
      break;
    case EMR_SETBKCOLOR:
      s_.bk = v.v & 0xFFFFFF;
      break;
    case EMR_SETARCDIRECTION:
      s_.arcDir = static_cast<int>(v.v);
      break;
    // Raster operation and stretch mode have no counterpart in the output and are passed over.
    default:
      break;
  }
}

void SvgWriter::operator()(const emr::Point &p) {
  if (p.type == EMR_LINETO) Points({s_.cur, p.p}, "polyline", false);
  s_.cur = p.p;
}

void SvgWriter::operator()(const emr::Pixel &p) {
  body += "<rect x=\"" + std::to_string(p.p.x) + "\" y=\"" + std::to_string(p.p.y) +
          "\" width=\"1\" height=\"1\"" + Transform() + " fill=\"" + Color(p.color) + "\"" +
          ClipAttr() + "/>\n";
}

void SvgWriter::operator()(const emr::Box &b) {
  const RECT &q = b.r;
  if (b.type == EMR_EXCLUDECLIPRECT || b.type == EMR_INTERSECTCLIPRECT) {
    std::string rect = "M" + std::to_string(q.left) + " " + std::to_string(q.top) + "H" +
                       std::to_string(q.right) + "V" + std::to_string(q.bottom) + "H" +
                       std::to_string(q.left) + "Z";
    // With the even-odd rule the huge outer square and the rectangle inside it leave everything
    // but the rectangle, which turns an exclusion into a shape to intersect with.
    if (b.type == EMR_EXCLUDECLIPRECT) rect = "M-1e9 -1e9H1e9V1e9H-1e9Z" + rect;
    Clip("<path d=\"" + rect + "\" clip-rule=\"evenodd\"" + Transform() + "/>", true);
    return;
  }
  // Corners may come in either order, and SVG does not accept a negative width or height, so the
  // box is normalised; working in double avoids overflow in the subtraction.
  double l = std::min(q.left, q.right), t = std::min(q.top, q.bottom);
  double w = std::abs(double(q.right) - q.left), h = std::abs(double(q.bottom) - q.top);
  if (b.type == EMR_ELLIPSE)
    Shape("ellipse cx=\"" + Num(l + w / 2) + "\" cy=\"" + Num(t + h / 2) + "\" rx=\"" + Num(w / 2) +
              "\" ry=\"" + Num(h / 2) + "\"",
          true);
  else
    Shape("rect x=\"" + Num(l) + "\" y=\"" + Num(t) + "\" width=\"" + Num(w) + "\" height=\"" +
              Num(h) + "\"",
          true);
}

void SvgWriter::operator()(const emr::RoundRect &r) {
  const RECT &q = r.r;
  double l = std::min(q.left, q.right), t = std::min(q.top, q.bottom);
  double w = std::abs(double(q.right) - q.left), h = std::abs(double(q.bottom) - q.top);
  // The record gives the full width and height of the corner ellipse, SVG wants radii: a corner of
  // 20 by 10 becomes rx 10, ry 5.
  Shape("rect x=\"" + Num(l) + "\" y=\"" + Num(t) + "\" width=\"" + Num(w) + "\" height=\"" +
            Num(h) + "\" rx=\"" + Num(std::abs(r.corner.cx) / 2.0) + "\" ry=\"" +
            Num(std::abs(r.corner.cy) / 2.0) + "\"",
        true);
}

void SvgWriter::operator()(const emr::Arc &a) {
  const RECT &q = a.box;
  int kind = a.type == EMR_ARC ? 0 : a.type == EMR_CHORD ? 1 : a.type == EMR_PIE ? 2 : 3;
  std::string dd = ArcPath(q, a.start, a.end, kind);
  if (dd.empty()) return;
  // ArcPath starts kind 3 with a line command, so the path needs the current position as its
  // starting point first.
  if (kind == 3) dd = "M" + std::to_string(s_.cur.x) + " " + std::to_string(s_.cur.y) + " " + dd;
  Shape("path d=\"" + dd + "\"", kind == 1 || kind == 2);
  if (kind == 3) {
    double cx = (q.left + q.right) / 2.0, cy = (q.top + q.bottom) / 2.0;
    double rx = std::abs(q.right - q.left) / 2.0, ry = std::abs(q.bottom - q.top) / 2.0;
    // The current position moves to where the ray to the end point meets the ellipse, not to the
    // end point itself. The radii are not zero here, since ArcPath would have returned an empty
    // path.
    double t = std::atan2(-(a.end.y - cy) / ry, (a.end.x - cx) / rx);
    s_.cur = {static_cast<LONG>(std::lround(cx + rx * std::cos(t))),
              static_cast<LONG>(std::lround(cy - ry * std::sin(t)))};
  }
}

void SvgWriter::operator()(const emr::ClipRgn &c) {
  if (c.none) {
    s_.clip = 0;
    return;
  }
  // The rectangles together form one clip shape, their union. An empty list makes an empty clip
  // path, which hides everything, unlike none, which removes clipping.
  std::string shape;
  for (const RECT &q : c.rects)
    shape += "<rect x=\"" + std::to_string(q.left) + "\" y=\"" + std::to_string(q.top) +
             "\" width=\"" + std::to_string(q.right - q.left) + "\" height=\"" +
             std::to_string(q.bottom - q.top) + "\"/>";
  Clip(shape, c.mode == RGN_AND);
}

void SvgWriter::operator()(const emr::RestoreDC &r) {
  // rel is negative: with three saved states, -1 takes the last and leaves two, -3 takes the first
  // and leaves none. The index holds because Step refuses a restore beyond what was saved, and
  // saved_ has the same length as its list. The state must be copied before the resize drops it.
  s_ = saved_[saved_.size() + r.rel];
  saved_.resize(saved_.size() + r.rel);
}

void SvgWriter::operator()(const emr::Transform &t) {
  const XFORM &xf = t.xf;
  M2 m{xf.eM11, xf.eM12, xf.eM21, xf.eM22, xf.eDx, xf.eDy};
  if (t.type == EMR_SETWORLDTRANSFORM)
    s_.world = m;
  else if (t.mode == MWT_IDENTITY)
    s_.world = M2{};
  else if (t.mode == MWT_LEFTMULTIPLY)
    s_.world = m.Then(s_.world);
  else
    s_.world = s_.world.Then(m);
}

void SvgWriter::operator()(const emr::Select &sel) {
  if (HGDIOBJ o = state_.Selected(sel)) Select(o);
}

// Only the three operations whose result does not depend on what is already on the page are drawn.
// PATCOPY uses the selected brush, and no outline is drawn in any case.
void SvgWriter::operator()(const emr::PatBlt &b) {
  std::string fill;
  if (b.rop == PATCOPY)
    fill = Fill(true);
  else if (b.rop == BLACKNESS)
    fill = " fill=\"#000000\"";
  else if (b.rop == WHITENESS)
    fill = " fill=\"#ffffff\"";
  else
    return;
  body += "<rect x=\"" + std::to_string(std::min(b.x, b.x + b.w)) + "\" y=\"" +
          std::to_string(std::min(b.y, b.y + b.h)) + "\" width=\"" + std::to_string(std::abs(b.w)) +
          "\" height=\"" + std::to_string(std::abs(b.h)) + "\"" + Transform() + fill + ClipAttr() +
          "/>\n";
}

void SvgWriter::Play(const std::vector<uint8_t> &bytes) {
  ForEachEmfRecord(bytes, [&](const uint8_t *r, size_t size) {
    // Step runs first, so a handler sees the page and object table as they are after its record. A
    // refused record is skipped in both states and playing goes on with the next. Records without
    // an overload of their own fall to the empty template.
    if (std::optional<emr::Record> rec = state_.Step(r, size)) std::visit(*this, *rec);
    return true;
  });
}

}  // namespace

std::vector<uint8_t> EnhMetaFileToSvg(HENHMETAFILE emf, int w, int h) {
  return EnhMetaFileToSvgAndTexts(emf, w, h, nullptr);
}

// Returns the document as UTF-8 bytes without a terminator, or nothing when the handle is not a
// metafile or w or h is not positive. w and h otherwise matter only as the view box of a header
// without a usable frame or bounds.
std::vector<uint8_t> EnhMetaFileToSvgAndTexts(HENHMETAFILE emf, int w, int h,
                                              std::vector<PageText> *texts) {
  ENHMETAHEADER hdr;
  auto stored = EmfBytes(emf, &hdr);
  if (!stored || w <= 0 || h <= 0) return {};
  double pxPerMmX, pxPerMmY, x0, y0, x1, y1;
  EmfPixelsPerMm(hdr, pxPerMmX, pxPerMmY);
  // The frame in reference-device pixels is the view box.
  if (!EmfFrameInPixels(hdr, x0, y0, x1, y1)) {
    x0 = y0 = 0;
    x1 = w;
    y1 = h;
  }
  // The physical size comes from the view box: 1000 pixels at 4 pixels per millimetre make a
  // document 250 mm wide. The writer takes the same resolution per inch, so page mapping and view
  // box agree.
  double mmWide = (x1 - x0) / pxPerMmX, mmHigh = (y1 - y0) / pxPerMmY;
  SvgWriter writer(emf, hdr, pxPerMmX * 25.4, pxPerMmY * 25.4);
  writer.texts = texts;
  writer.Play(*stored);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"" +
      Num(mmWide) + "mm\" height=\"" + Num(mmHigh) + "mm\" viewBox=\"" + Num(x0) + " " + Num(y0) +
      " " + Num(x1 - x0) + " " + Num(y1 - y0) + "\" preserveAspectRatio=\"none\">\n";
  if (!writer.defs.empty()) svg += "<defs>\n" + writer.defs + "</defs>\n";
  // A white page under the drawing, written before body because SVG paints in document order.
  svg += "<rect x=\"" + Num(x0) + "\" y=\"" + Num(y0) + "\" width=\"" + Num(x1 - x0) +
         "\" height=\"" + Num(y1 - y0) + "\" fill=\"#ffffff\"/>\n";
  svg += writer.body + "</svg>\n";
  return std::vector<uint8_t>(svg.begin(), svg.end());
}

}  // namespace qv::gdi
