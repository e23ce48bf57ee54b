// What the printout tests share for PDF jobs: their darkness rule for pdftoppm's raster of a
// page and its comparison with a raster DC's page.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/testing/gdi_canvas.h"
#include "platform/testing/pdf_raster.h"

namespace printtest {

using Raster = qv::testing::PpmRaster;
using Comparison = qv::testing::RasterComparison;
using qv::testing::ReadPpm;

// Ink: a pixel clearly off white in any channel (thin coloured lines, which a reader
// smooths, count as well as black ones).
inline bool Dark(const Raster &pdf, int x, int y) {
  const unsigned char *p = pdf.At(x, y);
  return std::min({p[0], p[1], p[2]}) < 160;
}

// The PDF page (its printable area at offX, offY) against the reference canvas.
inline Comparison Compare(const Raster &pdf, const qv::testing::GdiCanvas &ref, int offX,
                          int offY) {
  const int w = ref.width(), h = ref.height();
  auto refDark = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const uint32_t v = ref.At(x, y);
    return std::min({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF}) < 160;
  };
  auto pdfDark = [&](int x, int y) {
    x += offX;
    y += offY;
    return x >= 0 && y >= 0 && x < pdf.w && y < pdf.h && Dark(pdf, x, y);
  };
  return qv::testing::CompareWithinOnePixel(w, h, refDark, pdfDark);
}

}  // namespace printtest
