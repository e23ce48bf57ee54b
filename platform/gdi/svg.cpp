#include "platform/gdi/svg.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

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

bool RenderSvg(const void *data, size_t size, int w, int h, std::vector<uint32_t> &px) {
  if (!data || !size || size > 0x7FFFFFFF || w <= 0 || h <= 0 || w > 16384 || h > 16384)
    return false;
  EnsureQt();
  QSvgRenderer r(QByteArray(static_cast<const char *>(data), static_cast<qsizetype>(size)));
  if (!r.isValid()) return false;
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(0);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    r.render(&p, QRectF(0, 0, w, h));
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
