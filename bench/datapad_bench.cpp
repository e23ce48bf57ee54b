// Mean, Standard Deviation, Maximum, Minimum and Integral of one channel over a selection of
// 10^8 samples of a recording in memory, calculated by the data pad's function objects,
// against one plain vectorised pass computing the same five numbers from the values held in
// one float array (target: ratio within 1.5). Each pair moves the selection by a tick, so the
// functions read again; the five numbers are checked to 1e-9 after each pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/datapadfuncbase.h"
#include "analysis/datapad/gatherkernel.h"
#include "bench/paired.h"
#include "data/testing/recording_builder.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/com/oleauto.h"

namespace {

constexpr size_t kSelection = 100000000;
constexpr size_t kBlock = 1000000;
constexpr size_t kClassMean = 0, kClassSD = 2, kClassMax = 5, kClassMin = 7, kClassIntegral = 29;

class Host final : public acttest::AutoDocStub {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc, IDispatch>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

struct Fixture {
  std::vector<float> values;  // kSelection + 1 values, as the recording holds them
  CComPtr<ZELData::TrevoMemData> data;
  Host host;

  Fixture() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-5000.0f, 5000.0f);
    values.resize(kSelection + 1);
    for (float &v : values) v = dist(rng);
    datatesting::RecordShape shape;
    shape.tickInterval = {1, 10000};
    std::vector<std::vector<float>> blocks;
    for (size_t at = 0; at < values.size(); at += kBlock)
      blocks.emplace_back(values.begin() + ptrdiff_t(at),
                          values.begin() + ptrdiff_t(std::min(values.size(), at + kBlock)));
    shape.channels = {std::move(blocks)};
    datatesting::RecordingBuilder builder;
    builder.Add(std::move(shape));
    data.Attach(builder.Make());
    // Volts without a prefix: the values as they are stored.
    UnitScaleInfo info = {1, 0, 100, -100, 2, 8, 0};
    UnitConvHandle units;
    UnitConvHandle::Bind(units, info, ZEL::String(u"V"), nullptr, ZEL::String());
    data->GetRecordChannel(0xC0000000, 0, 0)->SetUnitsConversion(0, units.Get());
  }
};

Fixture &Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_DataPadFiveFunctions(benchmark::State &state) {
  Fixture &f = Shared();
  const size_t classes[] = {kClassMean, kClassSD, kClassMax, kClassMin, kClassIntegral};
  std::vector<CComPtr<IDataPadFunction>> functions;
  std::vector<CComPtr<IZELDataFunction>> faces;
  ZEL::Bitset channels;
  channels.SetBit(0, true);
  for (size_t c : classes) {
    CComPtr<IDataPadFunction> fn;
    datapad::ClassObjects()[c]->CreateFunction(&f.host, 0, nullptr, &fn.p);
    CComPtr<IZELDataFunction> face;
    fn->QueryInterface(IID_IZELDataFunction, reinterpret_cast<void **>(&face.p));
    face->SetData(f.data);
    face->SetChannels(&channels);
    functions.push_back(fn);
    faces.push_back(face);
  }
  double got[5] = {}, expected[5] = {};
  LONG shift = 0;
  const SelectionDataKey key;
  qvbench::Paired(
      state,
      [&] {
        for (auto &face : faces) face->SetSelection(&key, ULONGLONG(shift), ULONGLONG(shift) + kSelection);
        for (size_t i = 0; i < functions.size(); ++i) {
          VARIANT v;
          VariantInit(&v);
          functions[i]->Calculate(1, 0, &v);
          got[i] = v.vt == VT_R8 ? v.dblVal : std::nan("");
        }
      },
      [&] {
        shift ^= 1;
        datapad::RunStats stats;
        datapad::AccumulateRun(f.values.data() + shift, kSelection, 1.0, 0.0, &stats);
        const double n = double(kSelection);
        expected[0] = stats.sum / n;
        expected[1] = std::sqrt((stats.sumSq - stats.sum * stats.sum / n) / (n - 1));
        expected[2] = stats.max;
        expected[3] = stats.min;
        expected[4] = stats.sum * 1e-4;
        benchmark::DoNotOptimize(expected);
      },
      [&]() -> const char * {
        for (int i = 0; i < 5; ++i)
          if (!(std::fabs(got[i] - expected[i]) <= 1e-9 * std::max(1.0, std::fabs(expected[i]))))
            return "a data pad result differs from the plain pass";
        return nullptr;
      });
}
BENCHMARK(BM_DataPadFiveFunctions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
