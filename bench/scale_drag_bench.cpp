// The drag scale window on a 600-pixel axis: one drag step (range, ticks, observer, masked
// repaint) against one compute-only draw of the same scale; and the masked paint against
// drawing the same ticks straight into the window's DC.
#include <benchmark/benchmark.h>

#include "bench/paired.h"
#include "controls/scales/dragscale.h"
#include "platform/owl/dc.h"
#include "platform/win/win.h"

namespace {

struct BenchScale : TrevoDragScale {
  explicit BenchScale(owl::TWindow *parent) : TrevoDragScale(parent, 1, 0, 0, 0, 5, 1, 1e35) {}
  void OnScaleChanged() override { ++changes; }
  void OnUnitsTextChanged() override {}
  long changes = 0;
};

struct Window {
  Window() {
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr.W = 200;
    frame.Attr.H = 700;
    frame.Create();
    scale = new BenchScale(&frame);
    scale->Attr.Style |= WS_VISIBLE;
    scale->Attr.W = 60;
    scale->Attr.H = 600;
    scale->Create();
    scale->SetRange(10, -10);
    UpdateWindow(scale->GetHandle());
  }
  ~Window() {
    delete scale;
    frame.Destroy();
  }
  owl::TWindow frame{static_cast<owl::TWindow *>(nullptr), u"Bench"};
  BenchScale *scale;
};

void BM_DragStepAgainstComputeOnlyDraw(benchmark::State &state) {
  Window w;
  BenchScale &s = *w.scale;
  Scale counted(false, 0, 0, 0, 0, true, 1e35);
  counted.SetRect({0, 0, 60, 600});
  counted.SetRange(10, -10);
  s.modifierKey = VK_SHIFT;  // a shift drag keeps the span, so the range stays bounded
  const int mid = 300;
  s.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, mid));
  int pos = mid, dir = 1;
  long before = 0;
  qvbench::Paired(
      state,
      [&] {
        pos += dir;
        if (pos > mid + 50 || pos < mid - 50) dir = -dir;
        before = s.changes;
        s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, pos));
        UpdateWindow(s.GetHandle());
      },
      [&] { counted.Draw(nullptr, nullptr, true); },
      [&]() -> const char * {
        if (!s.dragging) return "not dragging";
        if (s.changes == before) return "the observer was not told";
        if (s.majorTicks.empty() || counted.allTicks.empty()) return "no ticks recorded";
        return nullptr;
      });
  s.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, pos));
}

void BM_MaskedPaintAgainstDirectDraw(benchmark::State &state) {
  Window w;
  BenchScale &s = *w.scale;
  HDC dc = GetDC(s.GetHandle());
  owl::TDC tdc(dc);
  owl::TRect all(s.clientRect);
  qvbench::Paired(
      state, [&] { s.Paint(tdc, false, all); }, [&] { s.Scale::Draw(dc, nullptr, false); },
      [&]() -> const char * { return s.majorTicks.empty() ? "no ticks recorded" : nullptr; });
  ReleaseDC(s.GetHandle(), dc);
}

}  // namespace

BENCHMARK(BM_DragStepAgainstComputeOnlyDraw)->UseManualTime();
BENCHMARK(BM_MaskedPaintAgainstDirectDraw)->UseManualTime();
