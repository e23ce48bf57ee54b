// One smart-tiling pass over nine windows (every triple, 729 candidates each: moved, checked
// and scored) against scoring the same candidates' costs alone (target: ratio within 2).
#include <benchmark/benchmark.h>

#include "bench/paired.h"
#include "trevo/layouts/smarttile.h"

namespace {

void BM_SmartTileStep9(benchmark::State &state) {
  // Nine windows of 280 by 200 on a 300 by 220 grid, 20 pixels apart; window 4 is {300, 220, 580,
  // 420}.
  std::vector<RECT> windows;
  for (int i = 0; i < 9; ++i)
    windows.push_back({(i % 3) * 300, (i / 3) * 220, (i % 3) * 300 + 280, (i / 3) * 220 + 200});
  const SmartTiling::Solver start({0, 0, 899, 659}, windows, [] { return 1; });
  size_t candidates = 0;
  double costs = 0;
  qvbench::Paired(
      state,
      [&] {
        // A fresh copy per pass, since Improve would otherwise start from the layout it had
        // already improved.
        SmartTiling::Solver solver = start;
        solver.Improve();
        candidates = solver.Candidates();
        benchmark::DoNotOptimize(solver);
      },
      [&] {
        const std::vector<SmartTiling::Cells> &base = start.Current();
        std::vector<SmartTiling::Cells> candidate = base;
        for (int i = 0; i < 9; ++i)
          for (int j = i + 1; j < 9; ++j)
            for (int k = j + 1; k < 9; ++k)
              for (int c = 0; c < 729; ++c) {
                // ApplyMove changes the cells in place, so the three windows go back to base
                // first.
                candidate[size_t(i)] = base[size_t(i)];
                candidate[size_t(j)] = base[size_t(j)];
                candidate[size_t(k)] = base[size_t(k)];
                // c is read as three base-9 digits, one move per window: 100 gives 100 / 81 = 1,
                // 11 % 9 = 2 and 100 % 9 = 1.
                SmartTiling::ApplyMove(candidate[size_t(i)], c / 81);
                SmartTiling::ApplyMove(candidate[size_t(j)], c / 9 % 9);
                SmartTiling::ApplyMove(candidate[size_t(k)], c % 9);
                costs += start.CostOf(candidate);
              }
        benchmark::DoNotOptimize(costs);
      },
      [&]() -> const char * {
        // Nine windows hold 84 triples, so a full pass tries 729 * 84 = 61,236 candidates.
        return start.Separated() && candidates == 729u * 84u ? nullptr : "the pass was cut short";
      });
}
BENCHMARK(BM_SmartTileStep9)->UseManualTime();

}  // namespace
