// Memory after paging through a recording file: 16 channels of 16-bit samples at 1 kHz, opened
// as the program opens it; every sample of the first 10 seconds is read, then every sample of
// the whole recording, block by block through the channels' enumerators, each checked against
// what was written. Counters: rss_10s_mb and rss_whole_mb (resident memory after each),
// mem_ratio (whole / 10 s: the samples read back must not stay in memory), file_10s_mb and
// file_whole_mb (the file-backed part of each), load_heap_mb (what
// the heap of loaded samples has committed) and blocks (blocks read). PagingMemoryKept is the
// same with the loaded samples kept in the plain heap, to compare with in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/recordingfile.h"
#include "data/recording/trevomemdata.h"
#include "extensions/traceview/recordsource.h"
#include "storage/discardheap.h"
#include "storage/heap.h"
#include "storage/zelstg.h"

namespace {

constexpr int kChannels = int(datatesting::kRecChannels);

// A field of /proc/self/status in MB ("VmRSS", "RssAnon", "RssFile"); 0 when not there.
double StatusMb(const char *field) {
  double kb = 0;
  if (FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atof(line + n + 1);
    std::fclose(f);
  }
  return kb / 1024.0;
}

// Reads blocks [0, blocks) of every channel and checks every sample; false at the first wrong
// one or a short block.
bool ReadAndCheck(std::vector<std::unique_ptr<TraceView::RecordsChannelSource<int16_t>>> &sources,
                  int64_t blocks, int64_t length) {
  std::vector<int16_t> buffer(TraceView::kBlockSamples);
  for (int c = 0; c < kChannels; ++c) {
    for (int64_t k = 0; k < blocks; ++k) {
      const int64_t first = k * TraceView::kBlockSamples;
      const int64_t n = std::min<int64_t>(TraceView::kBlockSamples, length - first);
      if (sources[size_t(c)]->ReadBlock(k, buffer.data()) != n) return false;
      for (int64_t i = 0; i < n; ++i)
        if (buffer[size_t(i)] != int16_t((k * 7 + c * 13 + i) & 0x7FFF)) return false;
    }
  }
  return true;
}

// Pages through a recording of the given minutes; with keep, the loaded samples stay in the
// plain heap (the sample heap set to it), as they did before loads had a bounded heap.
void Paging(benchmark::State &state, int64_t minutes, bool keep) {
  qvbench::TempFile file("qvbench_paging");
  const ULONGLONG bytes = ULONGLONG(minutes) * 60 * 1000 * datatesting::kRecChannels * 2;
  // Made in a child process, so that what making it takes stays out of this one's memory.
  const pid_t child = fork();
  if (child == 0) _exit(datatesting::MakeRecordingFile(file.path, bytes) ? 0 : 1);
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return state.SkipWithError("making the file failed");
  if (keep) ZELData::SetSampleHeap(&StdHeap::Instance());
  for (auto _ : state) {
    malloc_trim(0);
    CComPtr<IStorage> storage;
    if (FAILED(ZELStgOpenStorage(file.path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                 0, &storage.p)))
      return state.SkipWithError("opening the file failed");
    CComPtr<ZELData::TrevoMemData> data;
    data.Attach(new ZELData::TrevoMemData());
    if (data->Load(storage) != S_OK) return state.SkipWithError("loading the file failed");
    IRecordData *record = data;
    const TraceView::RecordLayout layout = TraceView::RecordLayout::Of(record);
    const int64_t length = layout.Total();
    const int64_t blocks = (length + TraceView::kBlockSamples - 1) / TraceView::kBlockSamples;
    std::vector<std::unique_ptr<TraceView::RecordsChannelSource<int16_t>>> sources;
    for (int c = 0; c < kChannels; ++c)
      sources.push_back(
          std::make_unique<TraceView::RecordsChannelSource<int16_t>>(record, layout, DWORD(c)));
    const int64_t tenSeconds = (10000 + TraceView::kBlockSamples - 1) / TraceView::kBlockSamples;
    if (!ReadAndCheck(sources, std::min(blocks, tenSeconds), length))
      return state.SkipWithError("a sample of the first 10 seconds is wrong");
    const double rss10 = StatusMb("VmRSS"), file10 = StatusMb("RssFile");
    if (!ReadAndCheck(sources, blocks, length))
      return state.SkipWithError("a sample of the recording is wrong");
    const double rssWhole = StatusMb("VmRSS"), fileWhole = StatusMb("RssFile");
    state.counters["rss_10s_mb"] = rss10;
    state.counters["rss_whole_mb"] = rssWhole;
    state.counters["mem_ratio"] = rssWhole / rss10;
    state.counters["file_10s_mb"] = file10;
    state.counters["file_whole_mb"] = fileWhole;
    state.counters["blocks"] = double(blocks * kChannels);
    if (auto *heap = dynamic_cast<DiscardHeap *>(ZELData::LoadHeap()))
      state.counters["load_heap_mb"] = double(heap->CommittedSize()) / (1024.0 * 1024.0);
  }
  if (keep) ZELData::SetSampleHeap(nullptr);
}

void BM_PagingMemory(benchmark::State &state) { Paging(state, state.range(0), false); }
BENCHMARK(BM_PagingMemory)->Arg(240)->Arg(1440)->Iterations(1)->Unit(benchmark::kMillisecond);
// The same with the loaded samples kept, for comparison in the same run (after the others:
// the memory it leaves in the plain heap would hide theirs).
void BM_PagingMemoryKept(benchmark::State &state) { Paging(state, state.range(0), true); }
BENCHMARK(BM_PagingMemoryKept)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
