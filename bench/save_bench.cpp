// Saving a 1 GB recording (its samples; the file is smaller, as they pack well) in place: the
// document's commit and its switch to the saved file, timed beside copying the same file
// into a new one with plain reads and writes and a final synchronisation. A commit that
// fails, a copy that fails, a document that reads another length afterwards, or a save or
// switch that reads a sample block ends the benchmark with an error. Counter: ratio (time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/recordingfile.h"
#include "data/blocks/blockdata.h"
#include "framework/vekcore.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevodoccore/storagedocbase.h"

namespace {

// The document's data object without windows: nothing is shown or logged.
class BenchData final : public DocDataInfo {
 public:
  using DocDataInfo::DocDataInfo;
  void WriteStartupLog(const ZEL::String &) override {}
  HRESULT SaveZOrder(IStorage *) override { return S_OK; }
  int ShowBox(const ZEL::String &, const ZEL::String &, UINT, DWORD) override { return IDOK; }
};

// The file's bytes (its streams and their directory) written to a new plain file with plain
// reads and writes and a final synchronisation; the bytes written, 0 when a step fails.
ULONGLONG CopyFile(const std::string &source, const std::string &target) {
  const int in = open(source.c_str(), O_RDONLY);
  if (in < 0) return 0;
  const int out = open(target.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (out < 0) {
    close(in);
    return 0;
  }
  std::vector<char> chunk(1 << 20);
  bool ok = true;
  ULONGLONG total = 0;
  for (ssize_t got; ok && (got = read(in, chunk.data(), chunk.size())) > 0; total += ULONGLONG(got))
    ok = write(out, chunk.data(), size_t(got)) == got;
  ok = fsync(out) == 0 && ok;
  ok = close(out) == 0 && ok;
  close(in);
  return ok ? total : 0;
}

void BM_SaveInPlace1GBVsPlainWrite(benchmark::State &state) {
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  qvbench::TempFile file("qvbench_save1g");
  const std::string copy = qvbench::TempPath("qvbench_save1g_copy");
  if (!datatesting::MakeRecordingFile(file.path, 1ull << 30))
    return state.SkipWithError("making the recording failed");
  DTrevoDocument owner;
  auto *data = new BenchData(&owner, nullptr);
  data->AddRef();
  data->TrevoDocCore::CoreQuorvaneDocument::Open(OwlOpenMode::ofRead, file.path.c_str());
  const DWORD ticks = data->TotalTicks();
  bool saved = false;
  ULONGLONG copied = 0;
  ULONGLONG loads = 0;

  qvbench::Paired(
      state,
      [&] {
        data->SetDirty(true);
        loads = ZELData::BlockLoadsFromBacking();
        try {
          saved = data->Commit(false);
        } catch (const XZEL &) {
          saved = false;
        }
      },
      [&] { copied = CopyFile(file.path.ToUtf8(), copy); },
      [&]() -> const char * {
        if (!saved) return "the commit failed";
        if (copied == 0) return "copying the file failed";
        if (ticks == 0 || data->TotalTicks() != ticks)
          return "the saved recording has another length";
        if (ZELData::BlockLoadsFromBacking() != loads) return "the save read a sample block";
        return nullptr;
      });
  data->Detach();
  data->Release();
  unlink(copy.c_str());
}
BENCHMARK(BM_SaveInPlace1GBVsPlainWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
