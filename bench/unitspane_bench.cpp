// The units data pane's trace of 10^6 samples into 500 columns against a plain minimum and
// maximum loop over the same floats and columns (target: ratio within 1.5).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "analysis/units/unitconvertdialog.h"
#include "bench/paired.h"
#include "platform/win/win.h"

namespace {

constexpr int kSamples = 1000000;
constexpr int kColumns = 500, kHeight = 200;

void BM_UnitsPaneTraceOfAMillionSamples(benchmark::State &state) {
  std::vector<float> v(kSamples);
  // One wave takes about 6283 samples and a column 2000, so column 0 rises from 0 through the
  // crest near sample 1571.
  for (int i = 0; i < kSamples; ++i) v[size_t(i)] = float(8000 * std::sin(i * 0.001));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC, since a new memory DC holds a monochrome bitmap and would give a
  // monochrome one.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kColumns + 18, kHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // A new bitmap's contents are undefined; white paper lets the later test for a black pixel mean
  // something.
  PatBlt(dc, 0, 0, kColumns + 18, kHeight, WHITENESS);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  const double scale = -kHeight / 32000.0, offset = -16000;
  std::vector<float> lows(kColumns), highs(kColumns);
  qvbench::Paired(
      state,
      [&] { ZELUnits::UnitConvertDataPane::DrawTrace(dc, v.data(), kSamples, kColumns, scale, offset); },
      [&] {
        const long long n = kSamples, w = kColumns;
        for (long long c = 0; c < w; ++c) {
          // Both bounds round up, so each column ends where the next begins. Ten samples in 4
          // columns would split at 0, 3, 5, 8 and 10.
          const long long first = (c * n + w - 1) / w, end = ((c + 1) * n + w - 1) / w;
          // Seeding from the first sample needs a non-empty column, which holds while there are at
          // least as many samples as columns.
          float lo = v[size_t(first)], hi = lo;
          for (long long i = first + 1; i < end; ++i) {
            lo = v[size_t(i)] < lo ? v[size_t(i)] : lo;
            hi = v[size_t(i)] > hi ? v[size_t(i)] : hi;
          }
          lows[size_t(c)] = lo;
          highs[size_t(c)] = hi;
        }
      },
      [&]() -> const char * {
        if (!(highs[0] > lows[0])) return "the loop found no range";
        // Column 0 runs from 0 up towards the wave's crest: its line is drawn.
        const int y = ZELUnits::UnitConvertDataPane::YOf(lows[0], scale, offset);
        return GetPixel(dc, 0, y + 1) == RGB(0, 0, 0) ? nullptr : "no column drawn";
      });
  // The bitmap must leave the DC before DeleteObject, which fails on a selected one.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(BM_UnitsPaneTraceOfAMillionSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
