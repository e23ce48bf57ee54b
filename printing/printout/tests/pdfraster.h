// What the printout tests share for PDF jobs: pdftoppm's raster of a page and its comparison
// with a raster DC's page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/gdi_canvas.h"

namespace printtest {

struct Raster {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // Ink: a pixel clearly off white in any channel (thin coloured lines, which a reader
  // smooths, count as well as black ones).
  bool Dark(int x, int y) const {
    const unsigned char *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return std::min({p[0], p[1], p[2]}) < 160;
  }
};

inline Raster ReadPpm(const std::string &file) {
  Raster r;
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> r.w >> r.h >> max;
  in.get();
  if (magic != "P6" || r.w <= 0 || r.h <= 0) return {};
  r.rgb.resize(static_cast<size_t>(r.w) * r.h * 3);
  in.read(reinterpret_cast<char *>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
  return r;
}

struct Comparison {
  int ink = 0;     // dark pixels of the reference
  int differ = 0;  // dark pixels of either with no dark pixel within one pixel in the other
};

// The PDF page (its printable area at offX, offY) against the reference canvas: the reader
// resamples the page, which moves edges by up to a pixel.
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
    return x >= 0 && y >= 0 && x < pdf.w && y < pdf.h && pdf.Dark(x, y);
  };
  auto near = [](auto dark, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dark(x + dx, y + dy)) return true;
    return false;
  };
  Comparison c;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool r = refDark(x, y), p = pdfDark(x, y);
      c.ink += r;
      if ((r && !near(pdfDark, x, y)) || (p && !near(refDark, x, y))) ++c.differ;
    }
  return c;
}

}  // namespace printtest
