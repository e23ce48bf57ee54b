// Flushing a full-HD window surface's dirty rectangles to the desktop's backing store,
// against a plain memcpy of the same rows (the flush converts no pixel).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qt/presenter.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

// A repaint's worth of rectangles: a full frame (range 0) or a grid of 24 cells (range 1).
std::vector<RECT> Dirty(int64_t kind) {
  if (kind == 0) return {RECT{0, 0, kW, kH}};
  std::vector<RECT> v;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      v.push_back(RECT{x * 320 + 20, y * 270 + 20, x * 320 + 300, y * 270 + 250});
  return v;
}

std::vector<uint32_t> &Pixels() {
  static std::vector<uint32_t> px(static_cast<size_t>(kW) * kH, 0xFF336699u);
  return px;
}

void CopyRows(const std::vector<RECT> &rects, const uint32_t *src, uint32_t *dst) {
  for (const RECT &r : rects)
    for (LONG y = r.top; y < r.bottom; ++y)
      std::memcpy(dst + y * kW + r.left, src + y * kW + r.left,
                  static_cast<size_t>(r.right - r.left) * 4);
}

int64_t Bytes(const std::vector<RECT> &rects) {
  int64_t n = 0;
  for (const RECT &r : rects) n += int64_t{r.right - r.left} * (r.bottom - r.top) * 4;
  return n;
}

void BM_SurfaceMemcpyBaseline(benchmark::State &state) {
  auto rects = Dirty(state.range(0));
  std::vector<uint32_t> dst(Pixels().size());
  for (auto _ : state) {
    CopyRows(rects, Pixels().data(), dst.data());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * Bytes(rects));
}
BENCHMARK(BM_SurfaceMemcpyBaseline)->Arg(0)->Arg(1);

void BM_SurfaceFlushToBackingStore(benchmark::State &state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto rects = Dirty(state.range(0));
  qv::qt::SurfaceTarget target(kW, kH);
  qv::win::SurfaceView view{Pixels().data(), kW, kH, kW * 4};
  for (auto _ : state) {
    target.Flush(view, rects.data(), static_cast<int>(rects.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * Bytes(rects));
}
BENCHMARK(BM_SurfaceFlushToBackingStore)->Arg(0)->Arg(1);

}  // namespace
