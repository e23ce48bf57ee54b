// Drawing pixel columns into a 32-bit surface: each channel's columns become vertical runs
// in its band, joined to their neighbours so that the trace stays connected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extensions/traceview/columns.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/gdidefs.h"

namespace TraceView {

struct Surface {
  uint32_t *pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;  // pixels from one row to the next
};

// A vertical run [top, bottom] of one pixel column; top > bottom draws nothing.
struct Run {
  int16_t top;
  int16_t bottom;
};

// How a channel's values map into its band: valueTop at row top, valueBottom at row bottom;
// rows are clamped to the band.
struct Band {
  int top;
  int bottom;
  double valueTop;
  double valueBottom;
};

void Clear(const Surface &surface, uint32_t colour);
// Fills the rectangle's pixels (right and bottom excluded), cut to the surface.
void FillBox(const Surface &surface, const RECT &box, uint32_t colour);
// Fills every pixel of the surface outside the rectangle (all of them when it is empty).
void FillAround(const Surface &surface, const RECT &box, uint32_t colour);
// Every period-th pixel of column x from row y0 to y1 (inclusive), cut to the surface; only
// pixels of colour under when under is not 0.
void DotColumn(const Surface &surface, int x, int y0, int y1, int period, uint32_t colour,
               uint32_t under = 0);
// The same along row y from column x0 to x1.
void DotRow(const Surface &surface, int y, int x0, int x1, int period, uint32_t colour,
            uint32_t under = 0);

// The runs of count columns; an empty column gives no run and breaks the trace.
template <class T>
void ColumnsToRuns(const Column<T> *columns, int count, const Band &band, Run *runs);

// The columns as lines, column i at x0 + i * step / steps, rows mapped as ColumnsToRuns maps
// them: each column a stroke from its end nearer the line so far to its other end, an empty
// column ending the line (a line of one point holds it twice).
std::vector<std::vector<POINT>> ColumnsToPolylines(const Column<double> *columns, int count,
                                                   const Band &band, int x0, int step = 1,
                                                   int steps = 1);

// Writes the runs from column x0 on; runs outside the surface are cut.
void WriteRuns(const Surface &surface, int x0, const Run *runs, int count, uint32_t colour);
// The runs drawn with a pen thickness pixels wide: each run widened by the pen's half to
// either side and above and below, kept within columns [x0, x0 + count) and rows [rowTop,
// rowBottom] (a band's own pixels) and cut to the surface. A thickness below 2 is WriteRuns.
void WriteThickRuns(const Surface &surface, int x0, const Run *runs, int count, uint32_t colour,
                    int thickness, int rowTop, int rowBottom);

}  // namespace TraceView

namespace TraceView {

// The header of a top-down 32-bit image of the given size, as the surfaces are.
BITMAPINFO SurfaceInfo(int width, int height);
// Copies the surface to the device context at (0, 0).
void BlitSurface(HDC dc, const Surface &surface);

}  // namespace TraceView
