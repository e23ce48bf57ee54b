// Filling a page channel's block: the running mean of 16 accepted sub-pages of 16,000 samples
// each, read through their value enumerators, against a plain loop over the same values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "bench/paired.h"
#include "data/pages/pagefill.h"

namespace {

constexpr int kSubPages = 16;
constexpr LONG kSamples = ZELData::kBlockSamples;

// The values of one sub-page, read as a record channel's enumerator would give them.
class ArraySource final : public IEnumFloatEx {
 public:
  explicit ArraySource(const float *values, LONG n) : m_values(values), m_n(n) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(LONG *p) override { return *p = m_at, S_OK; }
  STDMETHODIMP HasData(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }
  STDMETHODIMP Next(ULONG count, float *out, ULONG *got) override {
    const ULONG n = std::min<ULONG>(count, ULONG(m_n - m_at));
    std::copy_n(m_values + m_at, n, out);
    m_at += LONG(n);
    *got = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  const float *m_values;
  LONG m_n;
  LONG m_at = 0;
};

void BM_PageBlockFill(benchmark::State &state) {
  std::vector<std::vector<float>> subPages(kSubPages, std::vector<float>(kSamples));
  for (int k = 0; k < kSubPages; ++k)
    for (LONG i = 0; i < kSamples; ++i) subPages[k][i] = float(std::sin(0.001 * i + k));
  std::vector<double> block(kSamples), plain(kSamples);
  qvbench::Paired(
      state,
      [&] {
        for (int k = 0; k < kSubPages; ++k) {
          ArraySource source(subPages[k].data(), kSamples);
          LONG written = 0;
          ZELData::AccumulateSubPage(k, kSamples, &source, block.data(), &written);
        }
        benchmark::DoNotOptimize(block.data());
      },
      [&] {
        for (LONG i = 0; i < kSamples; ++i) plain[i] = subPages[0][i];
        for (int k = 1; k < kSubPages; ++k) {
          const double a = 1.0 / (k + 1), b = double(k) / (k + 1);
          const float *v = subPages[k].data();
          for (LONG i = 0; i < kSamples; ++i)
            plain[i] = std::isnan(plain[i]) ? plain[i] : v[i] * a + plain[i] * b;
        }
        benchmark::DoNotOptimize(plain.data());
      },
      [&]() -> const char * { return block == plain ? nullptr : "means differ"; });
}
BENCHMARK(BM_PageBlockFill)->UseManualTime();

}  // namespace
