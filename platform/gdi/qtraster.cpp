// The parts of the raster engine done by Qt: the application object for fonts, wide pens,
// and glyph coverage.
#include <clocale>

#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QGlyphRun>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QRawFont>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/base/utf16.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/gdi/raster_internal.h"
#include "platform/gdi/text.h"

namespace qv::gdi {

void EnsureQt() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quorvane";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives for the process
    // Qt takes the user's locale for every category; numbers stay in the C form.
    std::setlocale(LC_NUMERIC, "C");
  });
}

RegionData RegionFromMask(const QImage &img, int ox, int oy) {
  RegionData out;
  for (int y = 0; y < img.height(); ++y) {
    const uchar *row = img.constScanLine(y);
    std::vector<int> xs;
    bool in = false;
    for (int x = 0; x < img.width(); ++x) {
      bool on = row[x] >= 128;
      if (on != in) {
        xs.push_back(x + ox);
        in = on;
      }
    }
    if (in) xs.push_back(img.width() + ox);
    out.AddBand(y + oy, y + oy + 1, std::move(xs));
  }
  return out;
}

namespace {

// Dashes one stroke may make; a finer pattern is stroked solid.
constexpr double kMaxDashes = 1 << 20;

// The part [t0, t1] of the segment a-b inside box (Liang-Barsky); false when none is.
bool ClipSegment(QPointF a, QPointF b, const QRectF &box, double &t0, double &t1) {
  t0 = 0;
  t1 = 1;
  const double d[2] = {b.x() - a.x(), b.y() - a.y()};
  const double lo[2] = {box.left() - a.x(), box.top() - a.y()};
  const double hi[2] = {box.right() - a.x(), box.bottom() - a.y()};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (lo[k] > 0 || hi[k] < 0) return false;
      continue;
    }
    double u = lo[k] / d[k], v = hi[k] / d[k];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
  }
  return t0 <= t1;
}

}  // namespace

RegionData StrokeRegion(const std::vector<std::pair<double, double>> &pts, bool closed,
                        const WidePen &pen, const RECT *limit) {
  if (pts.size() < 2 || !(pen.width > 0) || !std::isfinite(pen.width)) return {};
  // Odd widths centre on the pixel (x, y); even widths on its top-left corner, so a pen
  // of width w covers w whole rows or columns.
  const double o = (static_cast<long>(std::lround(std::min(pen.width, 1e9))) % 2) ? 0.5 : 0.0;
  std::vector<QPointF> at;
  at.reserve(pts.size() + 1);
  for (const auto &p : pts) at.emplace_back(p.first + o, p.second + o);
  QPainterPathStroker st;
  st.setWidth(pen.width);
  st.setCapStyle(pen.endcap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                 : pen.endcap == PS_ENDCAP_FLAT ? Qt::FlatCap
                                                : Qt::RoundCap);
  st.setJoinStyle(pen.join == PS_JOIN_BEVEL   ? Qt::BevelJoin
                  : pen.join == PS_JOIN_MITER ? Qt::MiterJoin
                                              : Qt::RoundJoin);
  const double miter = std::isfinite(pen.miter) ? std::clamp(pen.miter, 1.0, 100.0) : 10.0;
  st.setMiterLimit(miter);
  QList<qreal> dashes;
  switch (pen.dash) {
    case PS_DASH:
      dashes = {3, 1};
      break;
    case PS_DOT:
      dashes = {1, 1};
      break;
    case PS_DASHDOT:
      dashes = {3, 1, 1, 1};
      break;
    case PS_DASHDOTDOT:
      dashes = {3, 1, 1, 1, 1, 1};
      break;
    case PS_USERSTYLE:
      if (pen.user)
        for (DWORD v : *pen.user) dashes.push_back(std::max(0.01, v / std::max(1.0, pen.width)));
      break;
    default:
      break;
  }
  double period = 0;  // of the pattern, in pixels
  for (qreal d : dashes) period += d * pen.width;

  // The pieces of the path to stroke, each with its distance from the start of the path.
  struct Piece {
    QPainterPath path;
    double along;
  };
  std::vector<Piece> pieces;
  double length = 0;  // of what is stroked
  if (closed) at.push_back(at.front());
  QRectF box;
  if (limit) {
    const double reach = pen.width / 2 * std::max(miter, 2.0) + 2;
    box = QRectF(QPointF(limit->left - reach, limit->top - reach),
                 QPointF(limit->right + reach, limit->bottom + reach));
  }
  bool whole = !limit;
  if (limit) {
    whole = true;
    for (const QPointF &p : at) whole = whole && box.contains(p);
  }
  if (whole) {
    QPainterPath path;
    path.moveTo(at[0]);
    for (size_t i = 1; i < at.size(); ++i) {
      if (!closed || i + 1 < at.size()) path.lineTo(at[i]);
      length += std::hypot(at[i].x() - at[i - 1].x(), at[i].y() - at[i - 1].y());
    }
    if (closed) path.closeSubpath();
    pieces.push_back({path, 0});
  } else {
    double along = 0;
    bool open = false;  // the last piece goes on from the end of the previous segment
    for (size_t i = 1; i < at.size(); ++i) {
      const QPointF a = at[i - 1], b = at[i];
      const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
      double t0, t1;
      if (ClipSegment(a, b, box, t0, t1)) {
        const QPointF from = a + (b - a) * t0, to = a + (b - a) * t1;
        if (!open || t0 > 0) {
          pieces.push_back({QPainterPath(), along + len * t0});
          pieces.back().path.moveTo(from);
        }
        pieces.back().path.lineTo(to);
        length += len * (t1 - t0);
        open = t1 >= 1;
      } else {
        open = false;
      }
      along += len;
    }
    // A closed figure cut elsewhere joins its last piece to its first at the start point.
    if (closed && open && pieces.size() > 1 && pieces.front().along == 0) {
      pieces.back().path.connectPath(pieces.front().path);
      pieces.erase(pieces.begin());
    }
  }
  if (!dashes.isEmpty() && !(period > 0 && length / period <= kMaxDashes)) dashes.clear();

  // Rasterised only within the limit.
  QRectF b;
  std::vector<QPainterPath> outlines;
  for (Piece &piece : pieces) {
    if (!dashes.isEmpty()) {
      st.setDashPattern(dashes);
      st.setDashOffset(std::fmod(piece.along, period) / pen.width);
    }
    outlines.push_back(st.createStroke(piece.path));
    b = b.united(outlines.back().boundingRect());
  }
  if (outlines.empty()) return {};
  double l = b.left(), t = b.top(), r = b.right(), btm = b.bottom();
  if (limit) {
    l = std::max(l, double(limit->left) - 1);
    t = std::max(t, double(limit->top) - 1);
    r = std::min(r, double(limit->right) + 1);
    btm = std::min(btm, double(limit->bottom) + 1);
  }
  if (!(l <= r && t <= btm)) return {};
  int x0 = ClampCoord(std::floor(l)) - 1, y0 = ClampCoord(std::floor(t)) - 1;
  int w = ClampCoord(std::ceil(r)) - x0 + 2, h = ClampCoord(std::ceil(btm)) - y0 + 2;
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > 64 * 1024 * 1024) return {};
  QImage img(w, h, QImage::Format_Alpha8);
  if (img.isNull()) return {};
  img.fill(0);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(-x0, -y0);
    for (const QPainterPath &outline : outlines) p.fillPath(outline, QColor(0, 0, 0, 255));
  }
  return RegionFromMask(img, x0, y0);
}

// Fonts.

namespace {

QString ToQ(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar *>(s.data()), static_cast<qsizetype>(s.size()));
}

}  // namespace

const char16_t *MappedFamily(const char16_t *face) {
  static const struct {
    const char16_t *face;
    const char16_t *family;
  } map[] = {
      {u"MS Shell Dlg 2", u"Liberation Sans"},
      {u"MS Shell Dlg", u"Liberation Sans"},
      {u"Segoe UI", u"Liberation Sans"},
      {u"Tahoma", u"Liberation Sans"},
      {u"Microsoft Sans Serif", u"Liberation Sans"},
      {u"MS Sans Serif", u"Liberation Sans"},
      {u"Arial", u"Liberation Sans"},
      {u"Helvetica", u"Liberation Sans"},
      {u"Liberation Sans", u"Liberation Sans"},
      {u"Times New Roman", u"Liberation Serif"},
      {u"Times", u"Liberation Serif"},
      {u"Liberation Serif", u"Liberation Serif"},
      {u"Courier New", u"Liberation Mono"},
      {u"Courier", u"Liberation Mono"},
      {u"Liberation Mono", u"Liberation Mono"},
      {u"Consolas", u"Liberation Mono"},
      {u"Lucida Console", u"Liberation Mono"},
      {u"Fixedsys", u"Liberation Mono"},
      {u"Terminal", u"Liberation Mono"},
      {u"DejaVu Sans Mono", u"DejaVu Sans Mono"},
      {u"DejaVu Serif", u"DejaVu Serif"},
  };
  if (face && *face)
    for (const auto &m : map)
      if (_wcsicmp(face, m.face) == 0) return m.family;
  return u"DejaVu Sans";
}

FontInfo CurrentFont(const DC *dc) {
  FontInfo f;
  if (Font *font = SelectedFont(dc)) f.lf = font->lf;
  double h = f.lf.lfHeight;
  double sh = ScaleY(dc, h);
  f.pixelHeight = h < 0 ? -sh : sh;
  f.widthScale = ScaleX(dc, f.lf.lfWidth);
  return f;
}

namespace {

void AppendFontKey(std::string &key, const FontInfo &f) {
  key.append(reinterpret_cast<const char *>(&f.lf), sizeof f.lf);
  key.append(reinterpret_cast<const char *>(&f.pixelHeight), sizeof f.pixelHeight);
  key.append(reinterpret_cast<const char *>(&f.widthScale), sizeof f.widthScale);
}

std::string FontKey(const FontInfo &f) {
  std::string key;
  AppendFontKey(key, f);
  return key;
}

struct QtFont {
  QFont font;
  int em = 0;
};

// Resolved fonts, by LOGFONT and scale. Each holds Qt's font engine alive, so the cache keeps
// a bound: damaged templates and metafiles can ask for any number of distinct fonts.
constexpr size_t kMaxResolvedFonts = 256;
std::mutex g_fontsMutex;
std::map<std::string, QtFont> &ResolvedFonts() {
  static std::map<std::string, QtFont> cache;
  return cache;
}

QtFont Resolve(const FontInfo &f) {
  EnsureQt();
  std::map<std::string, QtFont> &cache = ResolvedFonts();
  std::string key = FontKey(f);
  std::lock_guard<std::mutex> lock(g_fontsMutex);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  QtFont q;
  QFont font(ToQ(MappedFamily(f.lf.lfFaceName)));
  font.setStyleStrategy(f.lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias
                                                                 : QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setKerning(false);
  int weight = f.lf.lfWeight ? f.lf.lfWeight : FW_NORMAL;
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  font.setItalic(f.lf.lfItalic != 0);
  font.setUnderline(f.lf.lfUnderline != 0);
  font.setStrikeOut(f.lf.lfStrikeOut != 0);
  int em;
  if (f.pixelHeight < 0) {
    em = std::max(1, static_cast<int>(std::lround(std::min(-f.pixelHeight, 4096.0))));
  } else {
    double cell = f.pixelHeight > 0 ? std::min(f.pixelHeight, 8192.0) : 16;
    QFont probe = font;
    probe.setPixelSize(1000);
    QFontMetricsF pm(probe);
    em = std::max(1, static_cast<int>(std::lround(cell * 1000 / (pm.ascent() + pm.descent()))));
  }
  em = std::min(em, 4096);
  font.setPixelSize(em);
  if (f.widthScale > 0) {
    QFontMetricsF fm(font);
    double avg = fm.averageCharWidth();
    if (avg > 0)
      font.setStretch(std::clamp(static_cast<int>(std::lround(100 * f.widthScale / avg)), 1, 4000));
  }
  q.font = font;
  q.em = em;
  if (cache.size() >= kMaxResolvedFonts) cache.erase(cache.begin());
  cache.emplace(key, q);
  return q;
}

template <class T>
void AppendBytes(std::string &key, const T &v) {
  key.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// Recent results of a pure function of their key, for the calling thread: repaints ask for
// the same texts again and again, a frame's worth (scale labels, names, readouts) at a time.
// Looked up by hash; when full, the entry asked for least recently goes, so that a frame with
// more texts than the bound still finds those it drew last.
template <class V>
class RecentResults {
 public:
  explicit RecentResults(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}
  V *Find(const std::string &key) {
    auto it = index_.find(std::string_view(key));
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }
  V &Put(const std::string &key) {
    auto it = index_.find(std::string_view(key));
    if (it != index_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      it->second->value = V{};
      return it->second->value;
    }
    if (order_.size() >= capacity_) {
      index_.erase(std::string_view(order_.back().key));
      order_.pop_back();
    }
    order_.push_front(Entry{key, V{}});
    index_.emplace(std::string_view(order_.front().key), order_.begin());
    return order_.front().value;
  }

 private:
  struct Entry {
    std::string key;
    V value;
  };
  size_t capacity_;
  std::list<Entry> order_;  // the most recently asked for first; its keys back the index
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
};

// The coverage DrawGlyphs blends, with where it goes (empty: nothing visible).
struct GlyphMask {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uchar> bits;  // w x h, tightly packed
};
constexpr size_t kMaxCachedMask = 1 << 16;
// Masks kept for each thread: a view's frame draws about a hundred runs.
constexpr size_t kCachedMasks = 256;

}  // namespace

size_t ResolvedFontCount() {
  std::lock_guard<std::mutex> lock(g_fontsMutex);
  return ResolvedFonts().size();
}

namespace {

// The synthetic test face: metrics from the height alone, each glyph a box.
struct Synthetic {
  int em, ascent, descent, advance;
};
std::optional<Synthetic> SyntheticOf(const FontInfo &f) {
  if (std::u16string_view(f.lf.lfFaceName) != kTestFixedFace) return std::nullopt;
  double h = std::clamp(std::abs(f.pixelHeight), 1.0, 4096.0);
  int em, cell;
  if (f.pixelHeight < 0) {
    em = static_cast<int>(std::lround(h));
    cell = em + em / 4;
  } else {
    cell = f.pixelHeight > 0 ? static_cast<int>(std::lround(h)) : 20;
    em = std::max(1, cell * 4 / 5);
  }
  int ascent = std::max(1, cell * 4 / 5);
  int advance = f.widthScale > 0 ? static_cast<int>(std::lround(std::min(f.widthScale, 4096.0)))
                                 : (em + 1) / 2;
  return Synthetic{em, ascent, cell - ascent, std::max(1, advance)};
}

}  // namespace

std::u16string FamilyOf(const FontInfo &f) {
  if (f.lf.lfFaceName[0]) return f.lf.lfFaceName;
  return MappedFamily(nullptr);
}

namespace {

void ComputeFontMetrics(const FontInfo &f, TEXTMETRICW &tm) {
  // What every face answers alike.
  tm = {};
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = f.lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = f.lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = f.lf.lfStrikeOut ? 1 : 0;
  tm.tmCharSet = f.lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : f.lf.lfCharSet;
  if (auto sy = SyntheticOf(f)) {
    tm.tmAscent = sy->ascent;
    tm.tmDescent = sy->descent;
    tm.tmHeight = sy->ascent + sy->descent;
    tm.tmInternalLeading = tm.tmHeight - sy->em;
    tm.tmAveCharWidth = tm.tmMaxCharWidth = sy->advance;
    tm.tmWeight = f.lf.lfWeight ? f.lf.lfWeight : FW_NORMAL;
    tm.tmPitchAndFamily =
        static_cast<BYTE>(TMPF_VECTOR | TMPF_TRUETYPE | (f.lf.lfPitchAndFamily & 0xF0));
    return;
  }
  QtFont q = Resolve(f);
  QFontMetrics fm(q.font);
  tm.tmAscent = fm.ascent();
  tm.tmDescent = fm.descent();
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - q.em);
  tm.tmExternalLeading = std::max(0, fm.leading());
  tm.tmAveCharWidth = fm.averageCharWidth();
  tm.tmMaxCharWidth = fm.maxWidth();
  tm.tmWeight = q.font.weight();
  QFontInfo info(q.font);
  // The low bit set means variable pitch (a quirk of the field).
  tm.tmPitchAndFamily = static_cast<BYTE>((info.fixedPitch() ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                          TMPF_TRUETYPE | (f.lf.lfPitchAndFamily & 0xF0));
  tm.tmCharSet = f.lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : f.lf.lfCharSet;
}

}  // namespace

void FontMetrics(const FontInfo &f, TEXTMETRICW &tm) {
  thread_local RecentResults<TEXTMETRICW> recent(64);
  thread_local std::string key;
  key.clear();
  AppendFontKey(key, f);
  if (const TEXTMETRICW *hit = recent.Find(key)) {
    tm = *hit;
    return;
  }
  ComputeFontMetrics(f, tm);
  recent.Put(key) = tm;
}

void Advances(const FontInfo &f, std::u16string_view s, std::vector<int> &out) {
  if (auto sy = SyntheticOf(f)) {
    out.assign(s.size(), sy->advance);
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] >= 0xDC00 && s[i] < 0xE000 && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] < 0xDC00)
        out[i] = 0;
    return;
  }
  thread_local RecentResults<std::vector<int>> recent(1024);
  thread_local std::string key;
  key.clear();
  AppendFontKey(key, f);
  key.append(reinterpret_cast<const char *>(s.data()), s.size() * sizeof(char16_t));
  if (const std::vector<int> *hit = recent.Find(key)) {
    out.assign(hit->begin(), hit->end());
    return;
  }
  // Each character advances by its own width: a new text is mostly made of characters whose
  // widths are known.
  struct Widths {
    std::array<int, 256> latin;
    std::unordered_map<char16_t, int> other;
  };
  thread_local RecentResults<Widths> fonts(16);
  thread_local std::string fontKey;
  fontKey.clear();
  AppendFontKey(fontKey, f);
  Widths *widths = fonts.Find(fontKey);
  if (!widths) {
    widths = &fonts.Put(fontKey);
    widths->latin.fill(-1);
  }
  std::optional<QFontMetrics> fm;
  auto metrics = [&]() -> QFontMetrics & {
    if (!fm) fm.emplace(Resolve(f).font);
    return *fm;
  };
  out.assign(s.size(), 0);
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
      out[i] = metrics().horizontalAdvance(ToQ(s.substr(i, 2)));
      ++i;
      continue;
    }
    int *known = nullptr;
    if (c < 256) {
      known = &widths->latin[c];
    } else if (auto it = widths->other.find(c); it != widths->other.end()) {
      known = &it->second;
    } else if (widths->other.size() < 4096) {
      known = &widths->other.emplace(c, -1).first->second;
    }
    if (known && *known >= 0) {
      out[i] = *known;
      continue;
    }
    out[i] = metrics().horizontalAdvance(QChar(c));
    if (known) *known = out[i];
  }
  if (s.size() <= 256) recent.Put(key) = out;
}

ABC CharABC(const FontInfo &f, char32_t c) {
  if (auto sy = SyntheticOf(f)) return {0, static_cast<UINT>(sy->advance), 0};
  QtFont q = Resolve(f);
  QFontMetrics fm(q.font);
  QString s = QString::fromUcs4(&c, 1);
  int adv = fm.horizontalAdvance(s);
  int a = s.size() == 1 ? fm.leftBearing(s[0]) : 0;
  int cc = s.size() == 1 ? fm.rightBearing(s[0]) : 0;
  int b = adv - a - cc;
  if (b < 0) {
    b = 0;
  }
  return {a, static_cast<UINT>(b), adv - a - b};
}

namespace {

thread_local bool t_composeGlyphs = true;

// The thread's raw font for f, when it places glyphs of its own.
const QRawFont *RawFontOf(const FontInfo &f, const QtFont &q) {
  thread_local RecentResults<QRawFont> raws(64);
  thread_local std::string fontKey;
  fontKey.clear();
  AppendFontKey(fontKey, f);
  const QRawFont *raw = raws.Find(fontKey);
  if (!raw) {
    QRawFont &made = raws.Put(fontKey);
    made = QRawFont::fromFont(q.font);
    raw = &made;
  }
  return raw;
}

// The glyphs of s when the font has each of them and nothing but placing them is asked for
// (lines under or through the text are drawn by the layout); empty otherwise.
QList<quint32> PlainGlyphs(const QRawFont &raw, const QtFont &q, std::u16string_view s) {
  const bool plain = raw.isValid() && !q.font.underline() && !q.font.strikeOut() &&
                     !q.font.overline() && std::none_of(s.begin(), s.end(), [](char16_t c) {
                       return c < 0x20 || (c >= 0xD800 && c < 0xE000);
                     });
  if (!plain) return {};
  QList<quint32> glyphs = raw.glyphIndexesForString(ToQ(s));
  if (glyphs.size() != qsizetype(s.size()) ||
      std::any_of(glyphs.begin(), glyphs.end(), [](quint32 g) { return g == 0; }))
    return {};
  return glyphs;
}

void DrawRun(QPainter &p, const QRawFont &raw, const QList<quint32> &glyphs,
             const std::vector<int> &xs) {
  QList<QPointF> at;
  at.reserve(glyphs.size());
  for (qsizetype i = 0; i < glyphs.size(); ++i) at.push_back(QPointF(xs[size_t(i)], 0));
  QGlyphRun run;
  run.setRawFont(raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(at);
  p.drawGlyphRun(QPointF(0, 0), run);
}

// The mask cut to the columns [l, r) and rows [t, b) (none: empty), outside which it has no
// coverage; each time it is blended the rest would be read for nothing.
void Crop(GlyphMask &m, int l, int t, int r, int b) {
  if (l >= r || t >= b) {
    m = GlyphMask{};
    return;
  }
  if (l == 0 && t == 0 && r == m.w && b == m.h) return;
  const int w = r - l;
  for (int y = t; y < b; ++y)
    std::memmove(m.bits.data() + static_cast<size_t>(y - t) * w,
                 m.bits.data() + static_cast<size_t>(y) * m.w + l, size_t(w));
  m.bits.resize(static_cast<size_t>(w) * (b - t));
  m.x += l;
  m.y += t;
  m.w = w;
  m.h = b - t;
}

void TrimToInk(GlyphMask &m) {
  int l = m.w, r = 0, t = m.h, b = 0;
  for (int y = 0; y < m.h; ++y) {
    const uchar *row = m.bits.data() + static_cast<size_t>(y) * m.w;
    for (int x = 0; x < m.w; ++x)
      if (row[x]) l = std::min(l, x), r = std::max(r, x + 1), t = std::min(t, y), b = y + 1;
  }
  Crop(m, l, t, r, b);
}

// One glyph's coverage with its origin at (fx, fy) in pixel (0, 0), trimmed to its ink: a
// glyph lands on the same fraction of a pixel wherever its run is, so new texts (the labels of
// a scale at every zoom) are made of glyphs already rendered.
const GlyphMask &GlyphCoverage(const FontInfo &f, const QtFont &q, const QRawFont &raw,
                               quint32 glyph, double fx, double fy, int top, int bottom,
                               bool smooth) {
  thread_local RecentResults<GlyphMask> glyphs(1024);
  thread_local std::string key;
  key.clear();
  AppendFontKey(key, f);
  AppendBytes(key, fx);
  AppendBytes(key, fy);
  AppendBytes(key, top);
  AppendBytes(key, bottom);
  AppendBytes(key, smooth);
  AppendBytes(key, glyph);
  if (const GlyphMask *hit = glyphs.Find(key)) return *hit;
  const QRectF box = raw.boundingRect(glyph);
  const int pad = 2 + q.em / 4;
  const int x0 = ClampCoord(std::floor(fx + std::min(box.left(), 0.0))) - pad;
  const int x1 = ClampCoord(std::ceil(fx + std::max(box.right(), 0.0))) + pad;
  GlyphMask &m = glyphs.Put(key);
  if (x1 - x0 <= 0 || bottom - top <= 0 ||
      static_cast<size_t>(x1 - x0) * (bottom - top) > kMaxCachedMask)
    return m;
  QImage img(x1 - x0, bottom - top, QImage::Format_Alpha8);
  img.fill(0);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, smooth);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    p.setFont(q.font);
    p.setPen(QColor(0, 0, 0, 255));
    p.setTransform(QTransform::fromTranslate(fx - x0, fy - top));
    DrawRun(p, raw, QList<quint32>{glyph}, std::vector<int>{0});
  }
  m.x = x0;
  m.y = top;
  m.w = img.width();
  m.h = img.height();
  m.bits.resize(static_cast<size_t>(m.w) * m.h);
  for (int y = 0; y < m.h; ++y)
    std::memcpy(m.bits.data() + static_cast<size_t>(y) * m.w, img.constScanLine(y), m.w);
  TrimToInk(m);
  return m;
}

// Coverage laid over coverage as the painter lays one glyph over another.
inline uchar Over(uchar d, uchar s) {
  const unsigned v = 255u * s + unsigned(d) * (255u - s);
  return static_cast<uchar>((v + (v >> 8) + 0x80) >> 8);
}

}  // namespace

void ComposeGlyphs(bool on) { t_composeGlyphs = on; }
bool GlyphsComposed() { return t_composeGlyphs; }

void DrawGlyphs(const Target &t, const LineClip &clip, const RECT &bound, const FontInfo &f,
                std::u16string_view s, const std::vector<int> &xs, double refX, double refY,
                int angle, uint32_t color, std::optional<RECT> *ink) {
  if (ink) ink->reset();
  if (s.empty()) return;
  // The coverage depends on nothing but these, and on the reference point only through its
  // fraction of a pixel: a run drawn again elsewhere (a label that moved) reuses it.
  thread_local RecentResults<GlyphMask> recent(kCachedMasks);
  const RECT cb{std::max(clip.box.left, bound.left), std::max(clip.box.top, bound.top),
                std::min(clip.box.right, bound.right), std::min(clip.box.bottom, bound.bottom)};
  const int ix = ClampCoord(std::floor(refX)), iy = ClampCoord(std::floor(refY));
  const double fx = refX - std::floor(refX), fy = refY - std::floor(refY);
  thread_local std::string key;
  key.clear();
  AppendFontKey(key, f);
  AppendBytes(key, fx);
  AppendBytes(key, fy);
  AppendBytes(key, angle);
  AppendBytes(key, t.mono);
  AppendBytes(key, t_composeGlyphs);
  AppendBytes(key, s.size());
  key.append(reinterpret_cast<const char *>(s.data()), s.size() * sizeof(char16_t));
  key.append(reinterpret_cast<const char *>(xs.data()), xs.size() * sizeof(int));
  // Where the kept or made coverage lies in target pixels (empty: none).
  auto report = [&](const GlyphMask &m) {
    if (!ink) return;
    if (m.w <= 0 || m.h <= 0) {
      *ink = RECT{0, 0, 0, 0};
      return;
    }
    const int x = ClampCoord(int64_t{m.x} + ix), y = ClampCoord(int64_t{m.y} + iy);
    *ink = RECT{x, y, ClampCoord(int64_t{x} + m.w), ClampCoord(int64_t{y} + m.h)};
  };
  if (const GlyphMask *hit = recent.Find(key)) {
    report(*hit);
    if (hit->w > 0)
      BlendMask(t, clip, bound, hit->x + ix, hit->y + iy, hit->w, hit->h, hit->bits.data(),
                hit->w, color);
    return;
  }
  std::optional<Synthetic> sy = SyntheticOf(f);
  EnsureQt();
  QtFont q = sy ? QtFont{} : Resolve(f);
  int ascent, height, last;
  if (sy) {
    ascent = sy->ascent;
    height = sy->ascent + sy->descent;
    last = sy->advance;
  } else {
    QFontMetrics fm(q.font);
    ascent = fm.ascent();
    height = fm.height();
    last = fm.horizontalAdvance(QChar(s.back()));
  }
  int total = xs.empty() ? 0 : ClampCoord(int64_t{xs.back()} + last + 2);
  double rad = angle * M_PI / 1800.0;
  // Coordinates relative to (ix, iy).
  QTransform xf;
  xf.translate(fx, fy);
  xf.rotateRadians(-rad);
  QRectF local(-2, -ascent - 2, total + 4, height + 4);
  QRectF dev = xf.mapRect(local);
  int x0 = ClampCoord(std::floor(dev.left())), y0 = ClampCoord(std::floor(dev.top()));
  int w = ClampCoord(std::ceil(dev.right())) - x0, h = ClampCoord(std::ceil(dev.bottom())) - y0;
  if (w <= 0 || h <= 0) {
    report(recent.Put(key) = GlyphMask{});
    return;
  }
  const int64_t ax0 = int64_t{x0} + ix, ay0 = int64_t{y0} + iy;
  if (ax0 + w <= cb.left || ax0 >= cb.right || ay0 + h <= cb.top || ay0 >= cb.bottom) return;
  // A small run is rendered whole and kept; a large one only where it is visible.
  const bool whole = static_cast<size_t>(w) * h <= kMaxCachedMask;
  int cx0 = x0, cy0 = y0, cx1 = x0 + w, cy1 = y0 + h;
  if (!whole) {
    cx0 = std::max<int64_t>(x0, int64_t{cb.left} - ix);
    cy0 = std::max<int64_t>(y0, int64_t{cb.top} - iy);
    cx1 = std::min<int64_t>(int64_t{x0} + w, int64_t{cb.right} - ix);
    cy1 = std::min<int64_t>(int64_t{y0} + h, int64_t{cb.bottom} - iy);
  }
  const bool smooth = !sy && f.lf.lfQuality != NONANTIALIASED_QUALITY;
  const QRawFont *raw = sy ? nullptr : RawFontOf(f, q);
  QList<quint32> glyphs;
  if (raw) glyphs = PlainGlyphs(*raw, q, s);
  thread_local GlyphMask part;
  GlyphMask &m = whole ? recent.Put(key) : part;
  m.x = cx0;
  m.y = cy0;
  m.w = cx1 - cx0;
  m.h = cy1 - cy0;
  m.bits.assign(static_cast<size_t>(m.w) * m.h, 0);
  // Where the coverage lies, when known without looking at every pixel.
  std::optional<RECT> inked;
  if (whole && angle == 0 && !glyphs.isEmpty() && t_composeGlyphs) {
    inked = RECT{m.w, m.h, 0, 0};
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const GlyphMask &g = GlyphCoverage(f, q, *raw, glyphs[i], fx, fy, cy0, cy1, smooth);
      const int gx = xs[size_t(i)] + g.x - cx0, gy = g.y - cy0;
      const int from = std::max(0, -gx), to = std::min(g.w, m.w - gx);
      const int top = std::max(0, -gy), bottom = std::min(g.h, m.h - gy);
      if (from >= to || top >= bottom) continue;
      inked = RECT{std::min<LONG>(inked->left, gx + from), std::min<LONG>(inked->top, gy + top),
                   std::max<LONG>(inked->right, gx + to),
                   std::max<LONG>(inked->bottom, gy + bottom)};
      for (int y = top; y < bottom; ++y) {
        const uchar *src = g.bits.data() + static_cast<size_t>(y) * g.w;
        uchar *dst = m.bits.data() + static_cast<size_t>(gy + y) * m.w + gx;
        for (int x = from; x < to; ++x)
          if (src[x]) dst[x] = dst[x] ? Over(dst[x], src[x]) : src[x];
      }
    }
  } else {
    QImage img(m.w, m.h, QImage::Format_Alpha8);
    img.fill(0);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, smooth);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    if (!sy) p.setFont(q.font);
    p.setPen(QColor(0, 0, 0, 255));
    QTransform full = xf * QTransform::fromTranslate(-cx0, -cy0);
    p.setTransform(full);
    // Glyphs the font itself has are placed in one run, without laying out each character;
    // a character it lacks leaves the whole text to the layout, which falls back to others.
    if (!glyphs.isEmpty()) DrawRun(p, *raw, glyphs, xs);
    for (size_t i = 0; glyphs.isEmpty() && i < s.size(); ++i) {
      char16_t c = s[i];
      if (c >= 0xDC00 && c < 0xE000) continue;
      if (sy) {
        // A box from the baseline up to three quarters of the ascent, one pixel narrower
        // than the advance; spaces and controls leave no ink.
        int ink = sy->ascent * 3 / 4;
        if (c > 0x20) p.fillRect(QRectF(xs[i], -ink, std::max(1, sy->advance - 1), ink), Qt::black);
        continue;
      }
      size_t n = (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) ? 2 : 1;
      p.drawText(QPointF(xs[i], 0), ToQ(s.substr(i, n)));
    }
    p.end();
    for (int y = 0; y < m.h; ++y)
      std::memcpy(m.bits.data() + static_cast<size_t>(y) * m.w, img.constScanLine(y), m.w);
  }
  if (t.mono)
    for (uchar &v : m.bits) v = v >= 128 ? 255 : 0;
  if (inked)
    Crop(m, inked->left, inked->top, inked->right, inked->bottom);
  else
    TrimToInk(m);
  if (whole) report(m);
  if (m.w <= 0) return;
  BlendMask(t, clip, bound, ClampCoord(int64_t{m.x} + ix), ClampCoord(int64_t{m.y} + iy), m.w,
            m.h, m.bits.data(), m.w, color);
}

}  // namespace qv::gdi
