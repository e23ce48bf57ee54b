// Saving a 1 GB recording (its samples; the file is smaller, as they pack well) in place: the
// document's commit and its switch to the saved file, timed beside copying the same file
// into a new one with plain reads and writes and a final synchronisation. A commit that
// fails, a copy that fails, a document that reads another length afterwards, or a save or
// switch that reads a sample block ends the benchmark with an error. Counter: ratio (time).
//
// Save As of a 2 GB recording of a noisy wave (its file about 1.4 GB) under a new name,
// beside `cp` of the same file followed by a flush of the copy to disk, as the save flushes
// its file (goal: within 2). The document moves between two new names in turn; the file it
// left is deleted between the pairs, untimed, so that the disk holds at most four files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// `cp source target`, then the copy flushed to disk; false when a step fails.
bool CopyWithCp(const std::string &source, const std::string &target) {
  const char *argv[] = {"cp", source.c_str(), target.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0)
    return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  const int out = open(target.c_str(), O_WRONLY);
  if (out < 0) return false;
  const bool ok = fsync(out) == 0;
  return close(out) == 0 && ok;
}

long long FileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

void BM_SaveAs2GBVsCp(benchmark::State &state) {
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  qvbench::TempFile file("qvbench_saveas");
  const std::string source = file.path.ToUtf8();
  const std::string names[2] = {qvbench::TempPath("qvbench_saveas_a"),
                                qvbench::TempPath("qvbench_saveas_b")};
  const std::string copy = qvbench::TempPath("qvbench_saveas_cp");
  datatesting::RecordingFileOptions options;
  options.physiological = true;
  if (!datatesting::MakeRecordingFile(file.path, 2ull << 30, options))
    return state.SkipWithError("making the recording failed");
  DTrevoDocument owner;
  auto *data = new BenchData(&owner, nullptr);
  data->AddRef();
  data->TrevoDocCore::CoreQuorvaneDocument::Open(OwlOpenMode::ofRead, file.path.c_str());
  const DWORD ticks = data->TotalTicks();
  HRESULT saved = E_FAIL;
  bool copied = false;
  int next = 0;
  std::string left;  // the file the document was on before the last save
  std::string target;

  qvbench::Paired(
      state,
      [&] {
        target = names[next];
        next ^= 1;
        left = data->DocPath().ToUtf8();
        try {
          saved = data->SaveAsNativeFile(ZEL::String::FromUtf8(target), false, nullptr);
        } catch (const XZEL &e) {
          saved = e.GetCode() ? e.GetCode() : E_FAIL;
        }
      },
      [&] {
        unlink(copy.c_str());
        copied = CopyWithCp(source, copy);
      },
      [&]() -> const char * {
        if (saved != S_OK) return "the save failed";
        if (!copied || FileSize(copy) != FileSize(source)) return "cp failed";
        if (data->DocPath().ToUtf8() != target) return "the document did not move";
        if (ticks == 0 || data->TotalTicks() != ticks)
          return "the saved recording has another length";
        if (left != source) unlink(left.c_str());
        return nullptr;
      });
  state.counters["file_MB"] = benchmark::Counter(double(FileSize(source)) / 1e6);
  data->Detach();
  data->Release();
  for (const std::string &name : names) unlink(name.c_str());
  unlink(copy.c_str());
}
BENCHMARK(BM_SaveAs2GBVsCp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
