// The calculation host's offline path: 1e7 samples of a gain-and-offset calculation read
// through the host's lock shim, against the same arithmetic over the source read directly.
// The ratio is expected at 1.3 or below.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "analysis/calc/enumhost.h"
#include "analysis/testing/calc_kinds.h"
#include "bench/paired.h"
#include "data/testing/recording_builder.h"

namespace {

// Builds one recording with a single ramp channel and a gain calculation on it, then drains that
// channel twice in each paired pass. Setup owns the recording and the calculation, and is built
// when the benchmark function first runs. Drain pulls either enumerator in equal chunks; the
// calculation's output is summed as it comes, while the plain samples get their gain and offset in
// Drain. The check then compares counts and sums.
constexpr DWORD kSamples = 10'000'000;
constexpr ULONG kChunk = 4096;
// The shift binds tighter than the or, so this is 0x0000000200000001.
constexpr ULONGLONG kCalc1 = 2ull << 32 | 1;

struct Setup {
  Setup() {
    CalcEnums::InstallEnumHost();
    datatesting::RecordingBuilder builder;
    datatesting::RecordShape record;
    record.units = {kSamples};
    record.channels.push_back({datatesting::Ramp(kSamples)});
    builder.Add(std::move(record));
    data = builder.Make();
    data->QueryInterface(IID_ITrevoSetCalcData, reinterpret_cast<void **>(&owner.p));
    calc.Attach(new calctest::GainCalc(stats));
    calc->SetUp(owner, kCalc1, {CalcEnumSourceInfo{0, 1, 0x80000000}});
    output = calc->Face<ICalculationOutput>();
  }
  // Members are destroyed only after this body, so the pointers are released by hand to let go
  // before the recording does.
  ~Setup() {
    output.Release();
    calc->Shutdown();
    calc.Release();
    owner.Release();
    data->Release();
  }
  std::shared_ptr<calctest::GainStats> stats = std::make_shared<calctest::GainStats>();
  ZELData::TrevoMemData *data = nullptr;
  CComPtr<ITrevoSetCalcData> owner;
  CComPtr<calctest::GainCalc> calc;
  CComPtr<ICalculationOutput> output;
};

// Sums what the enumerator delivers, chunk by chunk.
double Drain(IEnumFloatEx *values, DWORD *count, float gain, float offset, bool apply) {
  std::vector<float> buffer(kChunk);
  double sum = 0;
  *count = 0;
  for (;;) {
    ULONG got = 0;
    values->Next(kChunk, buffer.data(), &got);
    if (apply)
      for (ULONG i = 0; i < got; ++i) buffer[i] = gain * buffer[i] + offset;
    for (ULONG i = 0; i < got; ++i) sum += buffer[i];
    *count += got;
    // A short chunk ends the reading: 10,000,000 samples make 2441 full chunks and a last one of
    // 1664.
    if (got < kChunk) return sum;
  }
}

void BM_CalcHostShimVsDirect(benchmark::State &state) {
  static Setup s;
  double viaHost = 0, direct = 0;
  DWORD hostCount = 0, directCount = 0;
  qvbench::Paired(
      state,
      [&] {
        CComPtr<IUnknown> e;
        s.output->MakeDataEnum(0, 0, 0, nullptr, &e.p);
        CComPtr<IEnumFloatEx> values;
        if (e) e->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&values.p));
        viaHost = values ? Drain(values, &hostCount, 0, 0, false) : 0;
      },
      [&] {
        CComPtr<IEnumFloatEx> values;
        // The upper bound lies beyond the recording, so the enumerator has to stop at the last
        // sample; the count check confirms it.
        static_cast<IRecordData *>(s.data)->MakeFloatEnum(1, 0, 0, 0x7FFFFFFF, nullptr, &values.p);
        direct = values ? Drain(values, &directCount, s.stats->gain, s.stats->offset, true) : 0;
      },
      [&]() -> const char * {
        if (hostCount != kSamples || directCount != kSamples) return "not every sample was read";
        // The tolerance is relative: a direct sum of 1,000,000 allows a difference of 1.
        return std::fabs(viaHost - direct) <= 1e-6 * std::fabs(direct) ? nullptr
                                                                        : "the sums differ";
      });
}
BENCHMARK(BM_CalcHostShimVsDirect)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
