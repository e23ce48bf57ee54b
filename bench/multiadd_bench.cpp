// The multiple-add walker listing 1,048,576 intervals of one tick by time, beside a plain
// loop that writes the same start and end positions into two arrays (ratio: within 1.5).
#include <benchmark/benchmark.h>

#include <vector>

#include "analysis/selection/repeatwalkers.h"
#include "bench/paired.h"
#include "data/testing/recording_builder.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"

namespace {

// Times the building of a MultiAddInterval list over a one-channel recording of kTicks zero
// samples. Document is a stub that gives the walker the recording and a selection. The same
// constant sets the recording's length and the limit passed to the walker. Both sides keep the
// lists of their first run, and the check compares those.
constexpr LONG kTicks = Trevo::kMultiAddLimit;

class Document final : public acttest::AutoDocStub {
 public:
  explicit Document(IRecordData *data) : m_data(data) {
    // Attach adds no reference of its own, so the count is raised by hand on the next line.
    m_selection.Attach(new COMTrevoSelection());
    m_selection.p->AddRef();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  // The document lives on the stack of the benchmark, so references are not counted and Release
  // deletes nothing.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *, IRecordData **data) override {
    m_data->AddRef();
    *data = m_data;
    return S_OK;
  }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = static_cast<IAutoTrevoSelection *>(m_selection.p);
    (*out)->AddRef();
    return S_OK;
  }

 private:
  // Held without a reference: the recording has to outlive the document, as it does below, where
  // it is declared first.
  IRecordData *m_data;
  CComPtr<COMTrevoSelection> m_selection;
};

void BM_MultiAddTimeList(benchmark::State &state) {
  datatesting::RecordingBuilder builder;
  datatesting::RecordShape record;
  record.channels = {{std::vector<float>(size_t(kTicks), 0.0f)}};
  builder.Add(std::move(record));
  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(builder.Make());
  Document document(static_cast<IRecordData *>(data.p));
  RepeatSelectData settings;
  settings.SelectTime.time.seconds = 0.001;
  std::vector<ULONGLONG> starts, ends;
  LONG listed = 0;
  std::vector<ULONGLONG> firstStarts, firstEnds;
  qvbench::Paired(
      state,
      [&] {
        MultiAddInterval walker(&document, settings, Trevo::kMultiAddLimit);
        listed = walker.Size();
        // The walker ends with this run, so its lists are copied. Later runs skip the copy and
        // renew only the count in listed.
        if (firstStarts.empty()) {
          firstStarts = walker.Starts();
          firstEnds = walker.Ends();
        }
        benchmark::DoNotOptimize(walker.Starts().data());
      },
      [&] {
        std::vector<ULONGLONG> s, e;
        s.reserve(size_t(kTicks));
        e.reserve(size_t(kTicks));
        // Interval k runs from tick k to k + 1, so the last one is 1,048,575 to 1,048,576.
        for (LONG k = 0; k < kTicks; ++k) {
          s.push_back(ULONGLONG(DWORD(k)));
          e.push_back(ULONGLONG(DWORD(k + 1)));
        }
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(e.data());
        // Moving the first lists out keeps them for the check without copying a million entries.
        if (starts.empty()) {
          starts = std::move(s);
          ends = std::move(e);
        }
      },
      [&]() -> const char * {
        if (listed != kTicks) return "not every interval was listed";
        if (firstStarts != starts || firstEnds != ends) return "the intervals differ";
        return nullptr;
      });
}
BENCHMARK(BM_MultiAddTimeList)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
