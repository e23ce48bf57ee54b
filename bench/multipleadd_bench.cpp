// A multiple add of 10,000 time selections of 100 samples into a data pad of two columns
// (Mean, Maximum), run by the multiple add over a walk that selects them one after another,
// against IDataPad::AddRow called for the same selections in a plain loop (target: ratio
// within 1.15; the run refreshes at most once a second and updates its progress at most every
// 250 ms). The rows of both are checked to be the same after each pair.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/multipleadd.h"
#include "bench/paired.h"
#include "bench/selectiondoc.h"
#include "data/testing/recording_builder.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"

namespace {

constexpr LONG kSelections = 10000;
constexpr LONG kLength = 100;

// A document with a selection over its recording, a data pad and an undo history.
class Host final : public benchdoc::SelectionDoc {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUndoHistory) {
      *out = static_cast<IUndoHistory *>(&history);
      history.AddRef();
      return S_OK;
    }
    return SelectionDoc::QueryInterface(iid, out);
  }
  STDMETHODIMP GetDataPad(IUnknown **out) override {
    *out = static_cast<IDataPad *>(pad.p);
    pad->AddRef();
    return S_OK;
  }
  CComPtr<datapad::DataPad> pad;
  acttest::History history;
};

void Select(Host &host, LONG i) {
  host.selection->SetSelectionRange(0, i * kLength, 0, (i + 1) * kLength);
}

// The time selections, one after another.
class TimeWalk final : public Trevo::MultiAddWalk {
 public:
  explicit TimeWalk(Host &host) : m_host(host) {}
  bool HasData() override { return true; }
  bool FirstStep() override { return Next(); }
  bool NextStep() override { return Next(); }
  LONG ExpectedCount() override { return kSelections; }
  bool StepsWholeRecords() override { return false; }

 private:
  bool Next() {
    if (m_at >= kSelections) return false;
    Select(m_host, m_at++);
    return true;
  }
  Host &m_host;
  LONG m_at = 0;
};

class Walks final : public Trevo::MultiAddWalkMaker {
 public:
  explicit Walks(Host &host) : m_host(host) {}
  std::unique_ptr<Trevo::MultiAddWalk> IntervalWalk(IAutoTrevoDoc *, const RepeatSelectData &,
                                                    LONG) override {
    return std::make_unique<TimeWalk>(m_host);
  }

 private:
  Host &m_host;
};

void BM_MultipleAddTenThousandSelections(benchmark::State &state) {
  Host host;
  host.selection = new COMTrevoSelection();
  host.selection->SelectChannel(0, VARIANT_TRUE);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
  std::vector<float> samples(size_t(kSelections) * kLength);
  for (float &v : samples) v = dist(rng);
  datatesting::RecordShape shape;
  shape.tickInterval = {1, 1000};
  shape.channels = {{std::move(samples)}};
  datatesting::RecordingBuilder builder;
  builder.Add(std::move(shape));
  host.data.Attach(builder.Make());

  CComPtr<datapad::DataPad> loopPad;
  loopPad.Attach(new datapad::DataPad(&host));
  host.pad.Attach(new datapad::DataPad(&host));
  for (datapad::DataPad *pad : {loopPad.p, host.pad.p})
    for (size_t c : {size_t(0), size_t(5)}) pad->AddColumn(datapad::ClassObjects()[c], 0);
  Trevo::MultipleAddToDataPad runner(&host, std::make_shared<Walks>(host));
  RepeatSelectData record;
  HRESULT result = S_OK;
  qvbench::Paired(
      state,
      [&] {
        host.history.Clear(VARIANT_FALSE);
        host.pad->RemoveRows(0, host.pad->Rows().size());
        result = runner.AddForInterval(record);
      },
      [&] {
        loopPad->RemoveRows(0, loopPad->Rows().size());
        for (LONG i = 0; i < kSelections; ++i) {
          Select(host, i);
          loopPad->AddRow(Trevo::kIntervalRowFlags, 0);
        }
      },
      [&]() -> const char * {
        if (result != S_OK || runner.AddedCount() != kSelections) return "the run added too few";
        if (host.pad->Rows().size() != loopPad->Rows().size()) return "the row counts differ";
        for (size_t i = 0; i < loopPad->Rows().size(); ++i)
          if (host.pad->Rows()[i].cells != loopPad->Rows()[i].cells) return "a row differs";
        return nullptr;
      });
}
BENCHMARK(BM_MultipleAddTenThousandSelections)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
