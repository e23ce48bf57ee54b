#include "platform/gdi/svg.h"

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/resources/resources.h"

namespace qv::gdi {

int SvgPixelSize(double logical, int dpi) {
  long v = std::lround(logical * dpi / 96.0);
  return v < 1 ? 1 : static_cast<int>(v);
}

namespace {

// A length of the root element in pixels of a viewport side; -1 when absent or unreadable.
double RootLength(QStringView text, double side) {
  QString t = text.trimmed().toString();
  if (t.isEmpty()) return -1;
  double scale = 1;
  // A physical size (pt, pc, in, cm, mm) names the document's print size: at a pixel size
  // the viewport stands for it.
  for (const char *physical : {"pt", "pc", "in", "cm", "mm"})
    if (t.endsWith(QLatin1String(physical))) return -1;
  if (t.endsWith('%')) {
    t.chop(1);
    scale = side / 100;
  } else if (t.endsWith(QLatin1String("px"))) {
    t.chop(2);
  }
  bool ok = false;
  double v = t.toDouble(&ok);
  return ok && v >= 0 ? v * scale : -1;
}

// Where the document's view box goes in a w x h viewport: the root's width and height (the
// whole viewport when absent) make its own viewport, into which the view box is fitted as
// preserveAspectRatio says (default xMidYMid meet). Without a view box user units are
// pixels. *clip is the root's viewport.
bool RootPlacement(const QByteArray &bytes, const QSvgRenderer &r, int w, int h, QRectF *target,
                   QRectF *clip) {
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
  if (!xml.isStartElement()) return false;
  const QXmlStreamAttributes a = xml.attributes();
  double vw = RootLength(a.value(QLatin1String("width")), w);
  double vh = RootLength(a.value(QLatin1String("height")), h);
  if (vw < 0) vw = w;
  if (vh < 0) vh = h;
  *clip = QRectF(0, 0, vw, vh);
  const QStringList box =
      a.value(QLatin1String("viewBox"))
          .toString()
          .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
  // Qt maps the view box origin itself; only its size matters here.
  double bw = 0, bh = 0;
  bool hasBox = box.size() == 4;
  if (hasBox) {
    bool ok[4];
    box[0].toDouble(&ok[0]);
    box[1].toDouble(&ok[1]);
    bw = box[2].toDouble(&ok[2]);
    bh = box[3].toDouble(&ok[3]);
    hasBox = ok[0] && ok[1] && ok[2] && ok[3] && bw > 0 && bh > 0;
  }
  if (!hasBox) {
    // Qt's view box is then the document's own size, drawn one to one.
    const QRectF own = r.viewBoxF();
    if (own.width() <= 0 || own.height() <= 0) {
      *target = *clip;
      return true;
    }
    *target = QRectF(0, 0, own.width(), own.height());
    return true;
  }
  const QStringList par = a.value(QLatin1String("preserveAspectRatio"))
                              .toString()
                              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString align = QStringLiteral("xMidYMid");
  bool slice = false;
  for (const QString &p : par) {
    if (p == QLatin1String("defer")) continue;
    if (p == QLatin1String("slice"))
      slice = true;
    else if (p == QLatin1String("meet"))
      slice = false;
    else
      align = p;
  }
  if (align == QLatin1String("none")) {
    *target = *clip;
    return true;
  }
  const double sx = vw / bw, sy = vh / bh;
  const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
  const double tw = bw * s, th = bh * s;
  double x = (vw - tw) / 2, y = (vh - th) / 2;
  if (align.startsWith(QLatin1String("xMin"))) x = 0;
  if (align.startsWith(QLatin1String("xMax"))) x = vw - tw;
  if (align.endsWith(QLatin1String("YMin"))) y = 0;
  if (align.endsWith(QLatin1String("YMax"))) y = vh - th;
  *target = QRectF(x, y, tw, th);
  return true;
}

}  // namespace

bool RenderSvg(const void *data, size_t size, int w, int h, std::vector<uint32_t> &px) {
  if (!data || !size || size > 0x7FFFFFFF || w <= 0 || h <= 0 || w > 16384 || h > 16384)
    return false;
  EnsureQt();
  const QByteArray bytes(static_cast<const char *>(data), static_cast<qsizetype>(size));
  QSvgRenderer r(bytes);
  if (!r.isValid()) return false;
  QRectF target, clip;
  if (!RootPlacement(bytes, r, w, h, &target, &clip)) return false;
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(0);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(clip);
    r.render(&p, target);
  }
  px.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&px[static_cast<size_t>(y) * w], img.constScanLine(y), 4 * w);
  return true;
}

HBITMAP RenderSvgToDib(const void *data, size_t size, int w, int h) {
  std::vector<uint32_t> px;
  if (!RenderSvg(data, size, w, h, px)) return nullptr;
  return NewDib32(w, h, px.data());
}

Gdiplus::Bitmap *RenderSvgResource(HINSTANCE module, LPCWSTR name, int w, int h) {
  HRSRC r = FindResourceW(module, name, u"SVG");
  if (!r) return nullptr;
  const void *data = LockResource(LoadResource(module, r));
  std::vector<uint32_t> px;
  if (!RenderSvg(data, SizeofResource(module, r), w, h, px)) return nullptr;
  auto *b = new Gdiplus::Bitmap(w, h, Gdiplus::PixelFormat32bppPARGB);
  b->Pixels() = std::move(px);
  return b;
}

}  // namespace qv::gdi
