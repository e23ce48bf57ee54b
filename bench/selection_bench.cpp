// The document selection's maximum over 10^7 samples in four records, beside a plain loop
// that reads the same samples through the same enumerator 16 at a time (ratio: within 1.3).
#include <benchmark/benchmark.h>

#include <cfloat>

#include "analysis/selection/documentselection.h"
#include "bench/paired.h"
#include "data/blocks/enuminterfaces.h"
#include "data/testing/recording_builder.h"
#include "messages/testing/autodoc_stub.h"

namespace {

constexpr DWORD kRecords = 4;
constexpr DWORD kPerRecord = 2500000;

class Document final : public acttest::AutoDocStub {
 public:
  explicit Document(IRecordData *data) : m_data(data) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  // The object lives on the stack, so the counts are constants and no Release can delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *, IRecordData **data) override {
    // The caller receives its own reference; m_data itself is borrowed and must outlive this
    // object.
    m_data->AddRef();
    *data = m_data;
    return S_OK;
  }

 private:
  IRecordData *m_data;
};

// Four records of a slow wave whose largest sample lies in the third record.
ZELData::TrevoMemData *Recording() {
  datatesting::RecordingBuilder builder;
  for (DWORD r = 0; r < kRecords; ++r) {
    std::vector<float> samples(kPerRecord);
    // The product wraps modulo 2^32 once i passes 542,362, yet the remainder stays at or below
    // 100,002, so a float holds each value exactly.
    for (DWORD i = 0; i < kPerRecord; ++i) samples[i] = float((i * 7919u + r * 104729u) % 100003u);
    // Sample 833,333 of record 2 is the one value above the rest, so the position of the maximum
    // is unambiguous.
    if (r == 2) samples[kPerRecord / 3] = 200000.0f;
    datatesting::RecordShape record;
    record.channels = {{samples}};
    builder.Add(std::move(record));
  }
  return builder.Make();
}

void BM_SelectionMaximum(benchmark::State &state) {
  CComPtr<ZELData::TrevoMemData> data;
  // Attach takes over the reference from Make. The order of data, document and selection matters
  // because destruction runs backwards: the selection goes before the document it was given, and
  // the data last.
  data.Attach(Recording());
  IRecordData *records = data;
  Document document(records);
  CComPtr<COMTrevoDocumentSelection> selection;
  selection.p = new COMTrevoDocumentSelection(&document, false);
  // Writing to selection.p bypasses the smart pointer's counting, so the reference it later
  // releases is added by hand.
  selection.p->AddRef();
  selection->AssignChannelRange(0, nullptr);
  const TickPosition start{0, 0}, end{LONG(kPerRecord), LONG(kRecords - 1)};
  if (selection->SetRange(&start, &end) != S_OK) {
    state.SkipWithError("the range was refused");
    return;
  }
  double found = 0, looped = 0, first = -1;
  ULONGLONG position = 0;
  qvbench::Paired(
      state,
      [&] {
        selection->GetValueAtSelection(1, 0, &position, &found);
        benchmark::DoNotOptimize(found);
      },
      [&] {
        double best = -DBL_MAX;
        float values[16];
        for (DWORD r = 0; r < kRecords; ++r) {
          CComPtr<IEnumFloatEx> samples;
          records->MakeFloatEnum(0x40001000, 0, ULONGLONG(r) << 32, 0x7FFFFFFF, nullptr,
                                 &samples.p);
          if (!samples) continue;
          for (;;) {
            ULONG got = 0;
            const HRESULT hr = samples->Next(16, values, &got);
            // Samples are taken before hr is looked at, so a short last batch would still count.
            for (ULONG i = 0; i < got; ++i)
              if (values[i] > best) best = values[i];
            if (hr != S_OK || got == 0) break;
          }
        }
        looped = best;
        // The initial -1 marks that no pass has run yet; afterwards the loop's maximum must repeat
        // exactly.
        if (first < 0) first = best;
        benchmark::DoNotOptimize(looped);
      },
      [&]() -> const char * {
        // The search reads user units; the value at the position found is the stored one.
        if (found != 200000.0) return "wrong value at the maximum";
        if (!(looped > 0) || looped != first) return "wrong maximum in the loop";
        // Record index in the upper 32 bits, tick in the lower: 2 * 4,294,967,296 + 833,333 =
        // 8,590,767,925.
        if (position != (ULONGLONG(2) << 32 | kPerRecord / 3)) return "wrong position";
        return nullptr;
      });
}
BENCHMARK(BM_SelectionMaximum)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
