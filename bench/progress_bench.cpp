// ShowProgress::Step between checks (one tick-count comparison) against a loop that only
// reads the tick count as often (target: ratio within 1.5).
#include <benchmark/benchmark.h>

#include "bench/paired.h"
#include "controls/ui/progress.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/systime.h"

namespace {

constexpr int kSteps = 100000;

void BM_ProgressStep(benchmark::State &state) {
  // A fake clock that never moves keeps every call between checks.
  qv::FakeClock clock(1000);
  qv::IClock *previous = qv::SetClock(&clock);
  {
    ShowProgress progress(kSteps * 1000, u"", u"", true);
    HRESULT stepResult = S_OK;
    DWORD ticks = 0;
    qvbench::Paired(
        state,
        [&] {
          for (int i = 0; i < kSteps; ++i) stepResult |= progress.Step();
        },
        [&] {
          for (int i = 0; i < kSteps; ++i) ticks += ::GetTickCount();
          benchmark::DoNotOptimize(ticks);
        },
        [&]() -> const char * {
          if (stepResult != S_OK) return "a step reported cancelling";
          return progress.IsShown() ? "a check ran" : nullptr;
        });
  }
  qv::SetClock(previous);
}
BENCHMARK(BM_ProgressStep)->UseManualTime();

}  // namespace
