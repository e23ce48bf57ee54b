// The drag scale window on a 600-pixel axis: one drag step (range, ticks, observer and the
// invalidation that asks for the masked repaint) against one compute-only draw of the same
// scale; and the masked paint against drawing the same ticks straight into the window's DC.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/paired.h"
#include "controls/scales/dragscale.h"
#include "platform/owl/gdi/dc.h"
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

// A drag step is what the window does with one mouse move while dragging: the new range,
// the ticks and origin, the observer's notice and the invalidation of the paint rectangle.
// The repaint follows from the message loop (WM_PAINT); it is done untimed after each step and
// reported beside the ratio (repaint_us, with_repaint_ratio), and timed on its own by the
// masked paint benchmark below.
void BM_DragStepAgainstComputeOnlyDraw(benchmark::State &state) {
  Window w;
  BenchScale &s = *w.scale;
  Scale counted(false, 0, 0, 0, 0, true, 1e35);
  counted.SetRect({0, 0, 60, 600});
  counted.SetRange(10, -10);
  s.modifierKey = VK_SHIFT;  // a shift drag keeps the span, so the range stays bounded
  const int mid = 300;
  s.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, mid));
  UpdateWindow(s.GetHandle());
  int pos = mid, dir = 1;
  long before = 0;
  double repaintSeconds = 0;
  long repaints = 0;
  using Clock = std::chrono::steady_clock;
  qvbench::Paired(
      state,
      [&] {
        pos += dir;
        if (pos > mid + 50 || pos < mid - 50) dir = -dir;
        before = s.changes;
        s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, pos));
      },
      [&] { counted.Draw(nullptr, nullptr, true); },
      [&]() -> const char * {
        if (!s.dragging) return "not dragging";
        if (s.changes == before) return "the observer was not told";
        if (counted.allTicks.empty()) return "no ticks recorded";
        RECT update{}, both{};
        if (!GetUpdateRect(s.GetHandle(), &update, FALSE) ||
            !IntersectRect(&both, &update, &s.paintRect) || !EqualRect(&both, &s.paintRect))
          return "the paint rectangle was not invalidated";
        const auto t0 = Clock::now();
        UpdateWindow(s.GetHandle());
        repaintSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++repaints;
        if (s.majorTicks.empty()) return "the repaint recorded no ticks";
        if (GetUpdateRect(s.GetHandle(), &update, FALSE)) return "the repaint left it invalid";
        return nullptr;
      });
  s.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, pos));
  if (repaints == 0) return;
  const double repaintUs = 1e6 * repaintSeconds / double(repaints);
  state.counters["repaint_us"] = benchmark::Counter(repaintUs);
  const auto baseline = state.counters.find("baseline_us");
  const auto ratio = state.counters.find("ratio");
  if (baseline != state.counters.end() && ratio != state.counters.end() && baseline->second > 0)
    state.counters["with_repaint_ratio"] =
        benchmark::Counter(ratio->second + repaintUs / baseline->second);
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

