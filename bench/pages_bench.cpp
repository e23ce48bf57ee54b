// Filling a page channel's block: the running mean of 16 accepted sub-pages of 16,000 samples
// each, read through their value enumerators, against a plain loop over the same values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "bench/arraysource.h"
#include "bench/paired.h"
#include "data/pages/pagefill.h"

namespace {

// Times AccumulateSubPage, called for sub-pages 0 to 15 in turn on one block, against the same
// running mean written as a loop. Each sub-page is a sine shifted by its number and is read
// through a fresh ArraySource. Both results are doubles and must be equal to the last bit.
constexpr int kSubPages = 16;
constexpr LONG kSamples = ZELData::kBlockSamples;

void BM_PageBlockFill(benchmark::State &state) {
  std::vector<std::vector<float>> subPages(kSubPages, std::vector<float>(kSamples));
  for (int k = 0; k < kSubPages; ++k)
    for (LONG i = 0; i < kSamples; ++i) subPages[k][i] = float(std::sin(0.001 * i + k));
  std::vector<double> block(kSamples), plain(kSamples);
  qvbench::Paired(
      state,
      [&] {
        for (int k = 0; k < kSubPages; ++k) {
          qvbench::ArraySource source(subPages[k].data(), kSamples);
          LONG written = 0;
          ZELData::AccumulateSubPage(k, kSamples, &source, block.data(), &written);
        }
        benchmark::DoNotOptimize(block.data());
      },
      [&] {
        for (LONG i = 0; i < kSamples; ++i) plain[i] = subPages[0][i];
        for (int k = 1; k < kSubPages; ++k) {
          // The new value weighs 1/(k + 1) and the mean so far k/(k + 1). Values 3, 5 and 10 give
          // means 3, 4 and 6.
          const double a = 1.0 / (k + 1), b = double(k) / (k + 1);
          const float *v = subPages[k].data();
          // A mean that is already NaN stays NaN.
          for (LONG i = 0; i < kSamples; ++i)
            plain[i] = std::isnan(plain[i]) ? plain[i] : v[i] * a + plain[i] * b;
        }
        benchmark::DoNotOptimize(plain.data());
      },
      [&]() -> const char * { return block == plain ? nullptr : "means differ"; });
}
BENCHMARK(BM_PageBlockFill)->UseManualTime();

}  // namespace
