// GetChannelData of 10^7 samples as doubles (a VT_R8 SAFEARRAY) beside reading the same
// samples through the recording's enumerator into a plain buffer of doubles, in one run.
// Counter ratio: the member's time / the plain read's; each side fills a buffer it allocates
// anew (the results are compared, then freed, outside the timing).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/paired.h"
#include "data/blocks/enuminterfaces.h"
#include "data/testing/recording_builder.h"
#include "framework/vekcore.h"
#include "trevo/automation/automation.h"
#include "trevo/document/trevodocument.h"

namespace {

constexpr LONG kSamples = 10'000'000;

DTrevoDocument *Recording() {
  static DTrevoDocument *doc = [] {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    ZEL::RegisterTypeLibrary();
    auto *d = new DTrevoDocument();
    d->InitDoc();
    using namespace ZELData;
    CComPtr<Record> record = new Record(d->DataInfo()->Identity());
    record->tickInterval = Rational(1, 1000);
    auto *block = new AllChan(0);
    block->length = kSamples;
    block->flags = 0;
    record->TakeBlock(block);
    block->Release();
    record->length = kSamples;
    std::vector<float> samples(kSamples);
    for (LONG i = 0; i < kSamples; ++i) samples[size_t(i)] = float(i % 1000) * 0.5f;
    CComPtr<RecordChannelBlockOwner> channel;
    channel.Attach(datatesting::ChannelOf({samples}));
    record->PutSampledChannel(0, channel);
    d->DataInfo()->AppendRecord(record);
    d->DataInfo()->RebuildBlockIndex(false);
    d->AttachAutomationObject();
    return d;
  }();
  return doc;
}

void BM_GetChannelDataDoubles(benchmark::State &state) {
  DTrevoDocument *doc = Recording();
  ZEL::DTrevoDocumentWrapper *automation = doc->Automation();
  CComPtr<IRecordData> data;
  doc->DataInfo()->AutoInterface()->GetRecordData(&data.p);
  VARIANT result;
  VariantInit(&result);
  std::vector<double> plain;
  qvbench::Paired(
      state, [&] { automation->GetChannelData(1, 1, 1, 1, kSamples, &result); },
      [&] {
        plain.resize(size_t(kSamples));
        CComPtr<IEnumFloatEx> values;
        data->MakeFloatEnum(0xC0002000, 0, 0, kSamples, nullptr, &values.p);
        float buffer[512];
        size_t done = 0;
        while (done < plain.size()) {
          ULONG got = 0;
          values->Next(512, buffer, &got);
          if (got == 0) break;
          for (ULONG i = 0; i < got; ++i) plain[done + i] = double(buffer[i]);
          done += got;
        }
      },
      [&]() -> const char * {
        if (result.vt != (VT_ARRAY | VT_R8) || !result.parray) return "no array";
        if (result.parray->rgsabound[0].cElements != ULONG(kSamples)) return "wrong length";
        const auto *got = static_cast<const double *>(result.parray->pvData);
        for (size_t i : {size_t(0), size_t(12345), size_t(kSamples - 1)})
          if (got[i] != plain[i]) return "values differ";
        // Both results go outside the timing: each side allocates its own buffer anew.
        VariantClear(&result);
        std::vector<double>().swap(plain);
        return nullptr;
      });
  VariantClear(&result);
}
BENCHMARK(BM_GetChannelDataDoubles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
