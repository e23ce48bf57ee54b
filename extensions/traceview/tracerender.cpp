/*
 * Draws into a 32-bit pixel surface: filled boxes, dotted lines and traces. A trace takes two
 * steps: ColumnsToRuns turns the minimum and maximum of each pixel column into a span of rows,
 * then WriteRuns or WriteThickRuns paints those spans. ColumnsToPolylines maps values to rows by
 * the same formula but yields points, for devices that keep shapes. No state lasts between calls:
 * the caller owns the pixels and the run buffer, and BlitSurface copies the finished surface to a
 * device context.
 */
#include "extensions/traceview/tracerender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/base/rowbands.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdidefs.h"

namespace TraceView {

void Clear(const Surface &surface, uint32_t colour) {
  FillBox(surface, RECT{0, 0, surface.width, surface.height}, colour);
}

void FillBox(const Surface &surface, const RECT &box, uint32_t colour) {
  const int x0 = std::max<int>(box.left, 0), x1 = std::min<int>(box.right, surface.width);
  const int y0 = std::max<int>(box.top, 0), y1 = std::min<int>(box.bottom, surface.height);
  if (x1 <= x0) return;
  qv::ForRowBands(y0, y1, x1 - x0, [&](int from, int to) {
    for (int y = from; y < to; ++y)
      std::fill_n(surface.pixels + y * surface.stride + x0, x1 - x0, colour);
  });
}

void FillAround(const Surface &surface, const RECT &box, uint32_t colour) {
  const int w = surface.width, h = surface.height;
  // The far edge is clamped from the near edge, so a box that lies outside or is inverted becomes
  // empty, not negative. On a surface 100 wide, a box from 120 to 150 gives x0 = x1 = 100 and the
  // whole surface is filled.
  const int x0 = std::clamp<int>(box.left, 0, w), x1 = std::clamp<int>(box.right, x0, w);
  const int y0 = std::clamp<int>(box.top, 0, h), y1 = std::clamp<int>(box.bottom, y0, h);
  if (x0 >= x1 || y0 >= y1) return Clear(surface, colour);
  // The top and bottom strips take the full width and the side strips just the rows between, so no
  // pixel is written twice.
  FillBox(surface, RECT{0, 0, w, y0}, colour);
  FillBox(surface, RECT{0, y1, w, h}, colour);
  FillBox(surface, RECT{0, y0, x0, y1}, colour);
  FillBox(surface, RECT{x1, y0, w, y1}, colour);
}

void DotColumn(const Surface &surface, int x, int y0, int y1, int period, uint32_t colour,
               uint32_t under) {
  if (x < 0 || x >= surface.width || period < 1) return;
  // The dots lie every period rows from y0.
  const int first = y0 >= 0 ? y0 : y0 + int((int64_t{period} - 1 - y0) / period * period);
  // Starting above the surface skips whole periods, which keeps the phase: y0 = -5 with period 3
  // gives first = 1, from the series -5, -2, 1.
  for (int y = first, last = std::min(y1, surface.height - 1); y <= last; y += period) {
    uint32_t &p = surface.pixels[y * surface.stride + x];
    if (!under || p == under) p = colour;
  }
}

void DotRow(const Surface &surface, int y, int x0, int x1, int period, uint32_t colour,
            uint32_t under) {
  if (y < 0 || y >= surface.height || period < 1) return;
  uint32_t *row = surface.pixels + y * surface.stride;
  const int first = x0 >= 0 ? x0 : x0 + int((int64_t{period} - 1 - x0) / period * period);
  for (int x = first, last = std::min(x1, surface.width - 1); x <= last; x += period) {
    if (!under || row[x] == under) row[x] = colour;
  }
}

template <class T>
void ColumnsToRuns(const Column<T> *columns, int count, const Band &band, Run *runs) {
  const double span = band.valueTop - band.valueBottom;
  // Rows 10 to 110 for values 5 to -5 give scale 10, so value 2 falls on row 40. Equal end values
  // give scale 0, and every value lands on the top row.
  const double scale = span != 0 ? double(band.bottom - band.top) / span : 0.0;
  auto row = [&](double v) {
    double y = band.top + (band.valueTop - v) * scale;
    y = std::clamp(y, double(band.top), double(band.bottom));
    return int16_t(std::lround(y));
  };
  bool joined = false;
  Run previous{0, -1};
  for (int i = 0; i < count; ++i) {
    const Column<T> &c = columns[i];
    if (c.Empty()) {
      runs[i] = {1, 0};
      joined = false;
      continue;
    }
    // The larger value is the higher row (the smaller y).
    Run r{row(double(c.max)), row(double(c.min))};
    // The run is stretched to touch its neighbour, but previous keeps the unstretched one, or the
    // stretching would carry on from column to column. After rows 10 to 12, a column at 20 to 22
    // is drawn as 12 to 22.
    Run drawn = r;
    if (joined) {
      if (previous.bottom < drawn.top) drawn.top = previous.bottom;
      if (previous.top > drawn.bottom) drawn.bottom = previous.top;
    }
    runs[i] = drawn;
    previous = r;
    joined = true;
  }
}

// The template's body is in this source file, so a further sample type needs its own line here to
// link.
template void ColumnsToRuns<int16_t>(const Column<int16_t> *, int, const Band &, Run *);
template void ColumnsToRuns<float>(const Column<float> *, int, const Band &, Run *);

std::vector<std::vector<POINT>> ColumnsToPolylines(const Column<double> *columns, int count,
                                                   const Band &band, int x0, int step,
                                                   int steps) {
  std::vector<std::vector<POINT>> lines;
  const double span = band.valueTop - band.valueBottom;
  const double scale = span != 0 ? double(band.bottom - band.top) / span : 0.0;
  auto row = [&](double v) {
    const double y = std::clamp(band.top + (band.valueTop - v) * scale, double(band.top),
                                double(band.bottom));
    return LONG(std::lround(y));
  };
  auto end = [&] {
    // A line of one point is doubled because Polyline needs two points to draw.
    if (!lines.empty() && lines.back().size() == 1) lines.back().push_back(lines.back().front());
  };
  bool open = false;
  for (int i = 0; i < count; ++i) {
    const Column<double> &c = columns[i];
    if (c.Empty()) {
      end();
      open = false;
      continue;
    }
    if (!open) lines.emplace_back();
    open = true;
    std::vector<POINT> &line = lines.back();
    const LONG x = LONG(x0 + int64_t(i) * step / std::max(steps, 1)), high = row(c.max), low = row(c.min);
    // From the end nearer where the line stands.
    const bool down = line.empty() || std::abs(line.back().y - high) <= std::abs(line.back().y - low);
    // With the last point at row 28, a column from row 10 to row 30 is entered at 30 and left at
    // 10, which avoids a stroke back over itself.
    line.push_back({x, down ? high : low});
    if (high != low) line.push_back({x, down ? low : high});
  }
  end();
  return lines;
}

void WriteRuns(const Surface &surface, int x0, const Run *runs, int count, uint32_t colour) {
  // With x0 = -3 the first run written is number 3, at surface column 0.
  const int first = std::max(0, -x0), end = std::min(count, surface.width - x0);
  int low = surface.height, high = -1;
  int64_t painted = 0, drawn = 0;
  for (int i = first; i < end; ++i)
    if (runs[i].top <= runs[i].bottom) {
      low = std::min<int>(low, runs[i].top);
      high = std::max<int>(high, runs[i].bottom);
      painted += runs[i].bottom - runs[i].top + 1;
      ++drawn;
    }
  low = std::max(low, 0);
  high = std::min(high, surface.height - 1);
  // Down one column a run steps a whole row at a time, a page and a cache set apart: long
  // runs are written a strip of rows at a time, left to right, on lines and pages still
  // held; short ones column by column.
  constexpr int kStrip = 16;
  // Strips are used when the runs average more than 16 rows. If no run is drawn, low ends up above
  // high and the loop below does not start.
  const int strip = painted > kStrip * drawn ? kStrip : std::max(high - low + 1, 1);
  for (int from = low; from <= high; from += strip) {
    const int to = std::min(high, from + strip - 1);
    for (int i = first; i < end; ++i) {
      // A run that misses this strip gets top > bottom here and writes nothing.
      const int top = std::max<int>(runs[i].top, from);
      const int bottom = std::min<int>(runs[i].bottom, to);
      uint32_t *p = surface.pixels + top * surface.stride + (x0 + i);
      for (int y = top; y <= bottom; ++y, p += surface.stride) *p = colour;
    }
  }
}

void WriteThickRuns(const Surface &surface, int x0, const Run *runs, int count, uint32_t colour,
                    int thickness, int rowTop, int rowBottom) {
  if (thickness < 2) return WriteRuns(surface, x0, runs, count, colour);
  // An even thickness puts its extra pixel after the run: 4 gives 1 before and 2 after, 3 gives 1
  // on either side.
  const int before = (thickness - 1) / 2, after = thickness / 2;
  const int left = std::max(0, x0), right = std::min(surface.width, x0 + count);
  const int low = std::max(0, rowTop), high = std::min(surface.height - 1, rowBottom);
  for (int i = 0; i < count; ++i) {
    if (runs[i].top > runs[i].bottom) continue;
    const int top = std::max(low, runs[i].top - before);
    const int bottom = std::min(high, runs[i].bottom + after);
    for (int x = std::max(left, x0 + i - before); x <= std::min(right - 1, x0 + i + after); ++x) {
      uint32_t *p = surface.pixels + top * surface.stride + x;
      for (int y = top; y <= bottom; ++y, p += surface.stride) *p = colour;
    }
  }
}

BITMAPINFO SurfaceInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = LONG(width);
  info.bmiHeader.biHeight = -LONG(height);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

void BlitSurface(HDC dc, const Surface &surface) {
  if (surface.width <= 0 || surface.height <= 0) return;
  // The stride stands in as the image width because GDI derives the row length from it; the copy
  // itself takes surface.width columns.
  const BITMAPINFO info = SurfaceInfo(surface.stride, surface.height);
  ::SetDIBitsToDevice(dc, 0, 0, DWORD(surface.width), DWORD(surface.height), 0, 0, 0,
                      UINT(surface.height), surface.pixels, &info, DIB_RGB_COLORS);
}

}  // namespace TraceView
