// pdftoppm's raster of a PDF page and its comparison with a raster DC's page. Each test
// brings its own rule for what counts as a dark pixel.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace qv::testing {

// One page as rows of RGB, as pdftoppm writes it (binary PPM).
struct PpmRaster {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char *At(int x, int y) const {
    return &rgb[(static_cast<size_t>(y) * w + x) * 3];
  }
};

// The raster in file, or an empty one (w == 0) when it is not a binary PPM.
inline PpmRaster ReadPpm(const std::string &file) {
  PpmRaster r;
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

struct RasterComparison {
  int ink = 0;     // dark pixels of the reference
  int differ = 0;  // dark pixels of either with no dark pixel within one pixel in the other
};

// Compares the w x h reference with the PDF page, pixel by pixel: the reader resamples the
// page, which moves edges by up to a pixel. Both predicates answer false outside their image.
template <class RefDark, class PdfDark>
RasterComparison CompareWithinOnePixel(int w, int h, RefDark refDark, PdfDark pdfDark) {
  auto near = [](auto dark, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dark(x + dx, y + dy)) return true;
    return false;
  };
  RasterComparison c;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool r = refDark(x, y), p = pdfDark(x, y);
      c.ink += r;
      if ((r && !near(pdfDark, x, y)) || (p && !near(refDark, x, y))) ++c.differ;
    }
  return c;
}

}  // namespace qv::testing
