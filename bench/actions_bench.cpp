// Clear and Undo of the first half of a 2 GB recording (16 channels of 16-bit samples in one
// record whose blocks stay in the file) through the undo history, timed beside the data's
// range removal and reinsertion alone on the same positions. The action must move blocks by
// reference: its time within 1.2x of the baseline (counter ratio), and the heap it holds
// after the clear (counter held_mb) near nothing, as no sample bytes are copied: the blocks'
// allocator hands out none (counter block_bytes, per clear and undo).
#include <malloc.h>

#include "bench/paired.h"
#include "bench/recordingfile.h"
#include "framework/vekcore.h"
#include "messages/actions/actionsdata.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"
#include "storage/heap.h"

namespace {

using namespace ZELData;

size_t HeapInUse() { return mallinfo2().uordblks; }

// The document the action works on: its data and its selection.
class BenchDocument final : public acttest::AutoDocStub {
 public:
  explicit BenchDocument(TrevoMemData *recording) : data(recording) {
    selection = new COMTrevoSelection();
    selection->AddRef();
  }
  ~BenchDocument() { selection->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAutoTrevoDoc) {
      *out = static_cast<IAutoTrevoDoc *>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTrevoData(ITrevoData2 **out) override {
    *out = data;
    data->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    selection->AddRef();
    return S_OK;
  }
  STDMETHODIMP ClearSelection() override { return S_OK; }
  STDMETHODIMP ApplySelectionMessageMarked(IAutoTrevoSelection *s) override {
    return selection->CopyFrom(s);
  }
  TrevoMemData *data;
  COMTrevoSelection *selection;
};

void BM_ClearUndoHalfOf2GBVsRangeCalls(benchmark::State &state) {
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  qvbench::TempFile file("qvbench_actions2g");
  datatesting::RecordingFileOptions options;
  options.holes = true;
  if (!datatesting::MakeRecordingFile(file.path, 2ull << 30, options))
    return state.SkipWithError("making the recording failed");
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgOpenStorage(file.path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                               &storage.p)))
    return state.SkipWithError("opening the recording failed");
  auto *data = new TrevoMemData();
  if (data->Load(storage) != S_OK || data->RecordCount() != 1) {
    data->Release();
    return state.SkipWithError("loading the recording failed");
  }
  const LONG length = data->RecordAt(0)->length;
  // Half, on a block boundary.
  const DWORD half = DWORD(length / 2 / datatesting::kRecBlockTicks * datatesting::kRecBlockTicks);
  const ULONGLONG start = 0, end = half;
  BenchDocument doc(data);
  acttest::History history;
  const TickPosition a{0, 0}, b{LONG(half), 0};
  size_t heldSubject = 0, heldBaseline = 0;
  ULONGLONG blockBytes = 0, runs = 0;
  qvbench::Paired(
      state,
      [&] {
        doc.selection->SetRange(&a, &b);
        CComPtr<IAction> clear(new ClearDataSelection(&doc, 0, 0));
        const size_t before = HeapInUse();
        const ULONGLONG allocatedBefore = StdHeap::AllocatedBytes();
        history.Execute(clear);
        heldSubject = std::max(heldSubject, HeapInUse() - std::min(HeapInUse(), before));
        history.Undo();
        blockBytes += StdHeap::AllocatedBytes() - allocatedBefore;
        ++runs;
        history.Clear(VARIANT_FALSE);
      },
      [&] {
        Actions::DataLock lock(data);
        CComPtr<IEnumIZELRecord> removed;
        const size_t before = HeapInUse();
        data->DeleteRange(0x80000000, start, end, &removed.p);
        data->RebuildBlockIndex(false);
        heldBaseline = std::max(heldBaseline, HeapInUse() - std::min(HeapInUse(), before));
        data->ReinsertRange(0x80000000, start, end, removed);
        data->RebuildBlockIndex(false);
      },
      [&]() -> const char * {
        if (data->RecordCount() != 1 || data->RecordAt(0)->length != length)
          return "the recording was not put back whole";
        return nullptr;
      });
  state.counters["held_mb"] = benchmark::Counter(double(heldSubject) / (1 << 20));
  state.counters["baseline_held_mb"] = benchmark::Counter(double(heldBaseline) / (1 << 20));
  state.counters["block_bytes"] = benchmark::Counter(runs ? double(blockBytes) / double(runs) : 0);
  data->Release();
}
BENCHMARK(BM_ClearUndoHalfOf2GBVsRangeCalls)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
