// The numeric axis of a 600-pixel scale: one range step that recomputes the ticks and draws
// them with their labels into a memory DC, against a compute-only draw of the same scale.
#include <benchmark/benchmark.h>

#include "bench/paired.h"
#include "controls/scales/scale.h"
#include "platform/gdi/gdi.h"

namespace {

void BM_ScaleRangeStepAndDraw(benchmark::State &state) {
  Scale drawn(false, 0, 0, 0, 0, true, 1e35), counted(false, 0, 0, 0, 0, true, 1e35);
  RECT r{0, 0, 60, 600};
  drawn.SetRect(r);
  counted.SetRect(r);
  counted.SetRange(10, -10);

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = 60;
  bmi.bmiHeader.biHeight = -600;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 60, 600};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

  double shift = 0;
  qvbench::Paired(
      state,
      [&] {
        shift = shift > 5 ? 0 : shift + 0.01;
        drawn.SetRange(10 + shift, -10 + shift);
        drawn.Draw(dc, nullptr, false);
      },
      [&] { counted.Draw(nullptr, nullptr, true); },
      [&]() -> const char * {
        if (drawn.majorTicks.empty() || counted.allTicks.empty()) return "no ticks recorded";
        return nullptr;
      });

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace

BENCHMARK(BM_ScaleRangeStepAndDraw)->UseManualTime();
