// New samples announced to the document's data object (its own notification, then the
// automation event, which has no client here) beside the same samples announced to the
// recording data alone, in one run. Both take the same ticks from sources on one fake clock.
// Counter ratio: the data object's time / the recording data's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/paired.h"
#include "data/recording/recordchannel.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/synthsource.h"
#include "framework/vekcore.h"
#include "platform/kernel/clock.h"
#include "trevo/automation/automation.h"
#include "trevo/document/trevodocument.h"

namespace {

using namespace ZELData;

const std::vector<synth::Channel> kSignals = {
    {kFormat16Bit, 1000, synth::Wave::Ramp, 3},
    {kFormatFloat, 1000, synth::Wave::Sine, 5},
};
constexpr DWORD kTicksPerCall = 50;

// The default record with one sampled channel per signal, then a record started on a source.
void StartSampling(TrevoMemData &data, CComPtr<synth::Source> &source) {
  const LONGLONG tickRate[2] = {1000, 1};
  for (DWORD i = 0; i < kSignals.size(); ++i) {
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(&channel, static_cast<ITrevoData2 *>(&data), i,
                                             LONG(kDefaultRecord), nullptr, nullptr,
                                             kSignals[i].format, RateRecord{1, 1, 0}, tickRate,
                                             16000, 16000);
    data.DefaultRecord().PutSampledChannel(i, channel);
    channel->Release();
  }
  data.DefaultRecord().tickInterval = Rational(1, 1000);
  data.OnSamplingStart(0);
  source.Attach(new synth::Source(kSignals));
  const double start[2] = {0, std::nan("")};
  data.OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), 1000.0, start, 0, 0, 0xFFFF);
}

void BM_NewSamplesThroughTheDataObject(benchmark::State &state) {
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  qv::FakeClock clock(1000);
  qv::SetClock(&clock);
  {
    auto *doc = new DTrevoDocument();
    doc->InitDoc();
    doc->AttachAutomationObject();  // an automation object without a connection
    auto *plain = new TrevoMemData(256, 0);
    plain->AddRef();
    CComPtr<synth::Source> docSource, plainSource;
    StartSampling(*doc->DataInfo(), docSource);
    StartSampling(*plain, plainSource);
    HRESULT docResult = S_OK, plainResult = S_OK;
    qvbench::Paired(
        state, [&] { docResult = doc->DataInfo()->OnNewData(kTicksPerCall); },
        [&] {
          clock.Advance(kTicksPerCall);
          plainResult = plain->OnNewData(kTicksPerCall);
        },
        [&]() -> const char * {
          return FAILED(docResult) || FAILED(plainResult) ? "a notification failed" : nullptr;
        });
    doc->DataInfo()->OnSamplingStop(0);
    plain->OnSamplingStop(0);
    plain->Release();
    delete doc;
  }
  qv::SetClock(nullptr);
}
// Bounded: every call keeps its samples.
BENCHMARK(BM_NewSamplesThroughTheDataObject)->UseManualTime()->Iterations(20000);

}  // namespace
