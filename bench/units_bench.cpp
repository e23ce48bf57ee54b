// A block of 10^6 raw samples converted to user units through the block form of Convert
// (scale and offset resolved once) against a plain multiply-add loop over the same buffer
// (target: ratio within 1.5); per-value IUnitsConversion::Convert reported beside them.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/paired.h"
#include "data/units/unitsconv.h"

namespace {

// Also the length of every buffer here, so both loops of the pair and the per-value run handle the
// same count.
constexpr size_t kSamples = 1000000;

// Built on the first call and shared by both benchmarks; the fixed seed repeats the same samples
// on each run. The remainder is 0 to 65534, so the values span -32767 to 32767, the same limits
// that Pressure() gives its base scale.
const std::vector<float> &Raw() {
  static std::vector<float> raw = [] {
    std::mt19937 rng(7);
    std::vector<float> r(kSamples);
    for (float &v : r) v = float(int(rng() % 65535) - 32767);
    return r;
  }();
  return raw;
}

IUnitsConversion *Pressure() {
  static IUnitsConversion *c = [] {
    UnitScaleInfo base = {0.0003125, 0, 32767, -32767, 3, 1, -1};
    UserScaleInfo user = {100, 5, 1, 1, 0, -1};
    IUnitsConversion *p = nullptr;
    ZEL::String v(u"V"), mm(u"mmHg");
    UnitConvert::GetClassObject()->Create(0, &base, v.AsInterface(), &user, mm.AsInterface(), &p);
    return p;
  }();
  return c;
}

void BM_ConvertBlock(benchmark::State &state) {
  const std::vector<float> &raw = Raw();
  std::vector<double> out(kSamples), plain(kSamples);
  IUnitsConversion *c = Pressure();
  const UnitConvData &d = UnitConvRep::Of(c)->data;
  double so[2];
  d.GetScaleAndOffset(0, so);
  // The offset is added before scaling, so (raw + so[1]) * so[0] is multiplied out to fit one
  // multiply and one add. With scale 2 and offset 3, b is 6 and a raw 5 gives 16 either way.
  const double a = so[0], b = so[1] * so[0];
  qvbench::Paired(
      state,
      [&] {
        // Constructed inside the timed part, so the cost of resolving the scale counts once per
        // million samples.
        UnitConvBlock block(d, 0);
        block.Apply(raw.data(), out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        for (size_t i = 0; i < kSamples; ++i) plain[i] = double(raw[i]) * a + b;
        benchmark::DoNotOptimize(plain.data());
      },
      [&]() -> const char * {
        // Steps through 101 samples, the last at 997300. The comparison is exact, so the block
        // form must match Convert to the last bit.
        for (size_t i = 0; i < kSamples; i += 9973) {
          double v = 0;
          c->Convert(0, raw[i], &v);
          if (v != out[i]) return "the block form differs from Convert";
        }
        return nullptr;
      });
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
}
BENCHMARK(BM_ConvertBlock)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConvertPerValue(benchmark::State &state) {
  const std::vector<float> &raw = Raw();
  std::vector<double> out(kSamples);
  IUnitsConversion *c = Pressure();
  for (auto _ : state) {
    for (size_t i = 0; i < kSamples; ++i) c->Convert(0, raw[i], &out[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
}
BENCHMARK(BM_ConvertPerValue)->Unit(benchmark::kMillisecond);

}  // namespace
