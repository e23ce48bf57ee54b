// A subject timed beside its baseline in the same iterations, alternately, so that both see
// the same machine state; the benchmark's time is the subject's, and the counters give the
// baseline's time and the ratio subject / baseline. After each pair, untimed, the results are
// checked; a wrong one ends the benchmark with an error, so a failed call never looks fast.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace qvbench {

// subject() and baseline() do the timed work; check() then answers null when both results
// are right, else what was wrong. Register the benchmark with ->UseManualTime().
template <class Subject, class Baseline, class Check>
void Paired(benchmark::State &state, Subject &&subject, Baseline &&baseline, Check &&check) {
  using Clock = std::chrono::steady_clock;
  double subjectSeconds = 0, baselineSeconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    baseline();
    const auto t1 = Clock::now();
    subject();
    const auto t2 = Clock::now();
    if (const char *wrong = check()) {
      state.SkipWithError(wrong);
      return;
    }
    const double b = std::chrono::duration<double>(t1 - t0).count();
    const double s = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(s);
    subjectSeconds += s;
    baselineSeconds += b;
    ++runs;
  }
  if (runs == 0 || baselineSeconds <= 0) return;
  state.counters["baseline_us"] = benchmark::Counter(1e6 * baselineSeconds / runs);
  state.counters["ratio"] = benchmark::Counter(subjectSeconds / baselineSeconds);
}

}  // namespace qvbench
