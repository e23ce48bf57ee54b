// Drawing a page trace: 10^7 samples into 2,000 screen columns, through the per-column range
// poly-line (smallest and largest value of each column) and through the box-car decimator
// (mean of each column), each against a plain loop computing the same per-column values over
// the same array.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "bench/arraysource.h"
#include "bench/paired.h"
#include "data/pages/columnrange.h"
#include "data/pages/pageenums.h"

namespace {

// Times two ways of reducing one shared trace to 5,000 samples per column: a range enumerator that
// gives two points a column and a decimator that gives one mean. Each run wraps the trace in a new
// ArraySource, makes the enumerator, takes all columns in a single Next call and releases it. The
// plain loops fill arrays of the same layout, which the checks compare exactly.
constexpr LONG kSamples = 10'000'000;
constexpr LONG kColumns = 2'000;
constexpr LONG kPerColumn = kSamples / kColumns;

// The values are made on the first call and kept. Both benchmarks call this before Paired, so
// making them is not timed.
const std::vector<float> &Trace() {
  static const std::vector<float> values = [] {
    std::vector<float> v(kSamples);
    for (LONG i = 0; i < kSamples; ++i) v[i] = float(1000.0 * std::sin(0.0001 * i) + (i % 7));
    return v;
  }();
  return values;
}

void BM_PageTraceColumnRange(benchmark::State &state) {
  const std::vector<float> &trace = Trace();
  // Column m has its low point at index 2m and its high point at 2m + 1.
  std::vector<POINT> points(2 * kColumns), plain(2 * kColumns);
  // The offset in [1] is added first, then the sum is multiplied by the scale in [0].
  const double transform[2] = {0.01, 0.0};
  qvbench::Paired(
      state,
      [&] {
        qvbench::ArraySource source(trace.data(), kSamples);
        IPolyLineEnumEx *e = nullptr;
        EnumPolyLineEx::MakeColumnRangeEnum(&source, kPerColumn, transform, 0, &e);
        ULONG written = 0, consumed = 0;
        e->Next(0, kColumns, ULONG(points.size()), points.data(), &written, &consumed);
        e->Release();
        benchmark::DoNotOptimize(points.data());
      },
      [&] {
        const float *v = trace.data();
        for (LONG m = 0; m < kColumns; ++m) {
          // These starts lie at the far ends of the float range, so the first ordinary sample
          // replaces both.
          float low = FLT_MAX, high = -FLT_MAX;
          bool nan = false;
          for (LONG i = m * kPerColumn; i < (m + 1) * kPerColumn; ++i) {
            low = v[i] < low ? v[i] : low;
            high = v[i] > high ? v[i] : high;
            // Only NaN differs from itself. The two comparisons above pass over it, so it needs a
            // flag of its own.
            nan |= v[i] != v[i];
          }
          // A column with a NaN leaves its two points as they were.
          if (nan) continue;
          plain[size_t(2 * m)] = POINT{m, LONG((low + transform[1]) * transform[0])};
          // The added 1 keeps a flat column one pixel high: a low and high of 250 give y = 2 and y
          // = 3.
          plain[size_t(2 * m + 1)] = POINT{m, LONG((high + transform[1]) * transform[0]) + 1};
        }
        benchmark::DoNotOptimize(plain.data());
      },
      [&]() -> const char * {
        for (size_t i = 0; i < points.size(); ++i)
          if (points[i].x != plain[i].x || points[i].y != plain[i].y) return "columns differ";
        return nullptr;
      });
}
BENCHMARK(BM_PageTraceColumnRange)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageTraceDecimated(benchmark::State &state) {
  const std::vector<float> &trace = Trace();
  std::vector<float> means(kColumns), plain(kColumns);
  qvbench::Paired(
      state,
      [&] {
        qvbench::ArraySource source(trace.data(), kSamples);
        IEnumFloatPixEx *e = nullptr;
        ZELData::MakeBoxCarDecimator(&source, kPerColumn, &e);
        ULONG got = 0;
        e->Next(kColumns, means.data(), &got);
        e->Release();
        benchmark::DoNotOptimize(means.data());
      },
      [&] {
        const float *v = trace.data();
        for (LONG m = 0; m < kColumns; ++m) {
          // The sum is kept in double and rounded to float once, after the division. The check
          // wants equal floats, so a change in precision here can make it fail.
          double sum = 0.0;
          for (LONG i = m * kPerColumn; i < (m + 1) * kPerColumn; ++i) sum += v[i];
          plain[size_t(m)] = float(sum / kPerColumn);
        }
        benchmark::DoNotOptimize(plain.data());
      },
      [&]() -> const char * { return means == plain ? nullptr : "means differ"; });
}
BENCHMARK(BM_PageTraceDecimated)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
