// Auto Scale's range of one channel over 24 h at 1 kHz (the data object's walk of the blocks,
// with its progress), against a vectorised minimum and maximum (Highway) over the same samples.
// The block ranges kept with the blocks let the walk skip the samples, so a ratio far below 1
// is expected; it says what the walk costs over a scan, not how near a floor it is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>

#include "bench/hwy_baselines.h"
#include "bench/longrecording.h"
#include "bench/paired.h"
#include "data/recording/datapositions.h"

namespace {

void BM_AutoScale24Hours(benchmark::State &state) {
  qvbench::DayRecording &day = qvbench::Day();
  double range[2] = {0, 0};
  float low = FLT_MAX, high = -FLT_MAX;
  HRESULT hr = S_OK;
  qvbench::Paired(
      state,
      [&] {
        hr = day.data->GetDataRange(ZELData::kSampledKind, 0, 0,
                                    (ULONGLONG(0) << 32) | ULONGLONG(qvbench::kDayTicks), 0,
                                    nullptr, nullptr, range);
        benchmark::DoNotOptimize(range);
      },
      [&] {
        low = FLT_MAX;
        high = -FLT_MAX;
        for (LONGLONG done = 0; done < qvbench::kDayTicks;) {
          const size_t at = size_t(done) % day.floats.size();
          const size_t take =
              std::min<size_t>(size_t(qvbench::kDayTicks - done), day.floats.size() - at);
          qvbench::VectorMinMax(day.floats.data() + at, take, &low, &high);
          done += LONGLONG(take);
        }
        benchmark::DoNotOptimize(low);
      },
      [&]() -> const char * {
        if (hr != S_OK) return "the range was not found";
        if (range[0] != high || range[1] != low) return "the ranges differ";
        return nullptr;
      });
}
BENCHMARK(BM_AutoScale24Hours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
