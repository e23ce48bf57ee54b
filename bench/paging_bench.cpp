// Memory after paging through a recording file: 16 channels of 16-bit samples at 1 kHz, opened
// as the program opens it; every sample of the first 10 seconds is read, then every sample of
// the whole recording, block by block through the channels' enumerators, each checked against
// what was written. Counters: rss_10s_mb and rss_whole_mb (resident memory after each),
// mem_ratio (whole / 10 s: the samples read back must not stay in memory), file_10s_mb and
// file_whole_mb (the file-backed part of each), load_heap_mb (what
// the heap of loaded samples has committed) and blocks (blocks read). PagingMemoryKept is the
// same with the loaded samples kept in the plain heap, to compare with in the same run.
//
// ViewMemory is what a trace view pays: a recording shown 10 seconds in its middle, then whole,
// as the view asks for its columns (1750 pixels: from the samples up to 256 a pixel, else from
// the document's summaries), the summaries' work ahead done after each. Counters as above,
// less blocks, and summaries_mb (what the summaries hold).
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
#include "extensions/traceview/columns.h"
#include "extensions/traceview/recordsource.h"
#include "extensions/traceview/summaries.h"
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

// Writes a recording of the given minutes, in a child process, so that what making it takes
// stays out of this one's memory.
bool MakeFile(const qvbench::TempFile &file, int64_t minutes) {
  const ULONGLONG bytes = ULONGLONG(minutes) * 60 * 1000 * datatesting::kRecChannels * 2;
  const pid_t child = fork();
  if (child == 0) _exit(datatesting::MakeRecordingFile(file.path, bytes) ? 0 : 1);
  int status = -1;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A recording opened as the program opens it, after the free heap is given back, and its
// records laid out as a view lays them; no data when it cannot be opened.
struct Opened {
  explicit Opened(const qvbench::TempFile &file) {
    malloc_trim(0);
    CComPtr<IStorage> storage;
    if (FAILED(ZELStgOpenStorage(file.path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                 0, &storage.p)))
      return;
    data.Attach(new ZELData::TrevoMemData());
    if (data->Load(storage) != S_OK) {
      data.Release();
      return;
    }
    record = data;
    layout = TraceView::RecordLayout::Of(record);
  }
  CComPtr<ZELData::TrevoMemData> data;
  IRecordData *record = nullptr;
  TraceView::RecordLayout layout;
};

// The resident memory and its file-backed part, in MB.
struct Resident {
  double all, file;
  static Resident Now() { return {StatusMb("VmRSS"), StatusMb("RssFile")}; }
};

void Report(benchmark::State &state, const Resident &tenSeconds, const Resident &whole) {
  state.counters["rss_10s_mb"] = tenSeconds.all;
  state.counters["rss_whole_mb"] = whole.all;
  state.counters["mem_ratio"] = whole.all / tenSeconds.all;
  state.counters["file_10s_mb"] = tenSeconds.file;
  state.counters["file_whole_mb"] = whole.file;
  if (auto *heap = dynamic_cast<DiscardHeap *>(ZELData::LoadHeap()))
    state.counters["load_heap_mb"] = double(heap->CommittedSize()) / (1024.0 * 1024.0);
}

using Sources = std::vector<std::unique_ptr<TraceView::RecordsChannelSource<int16_t>>>;

// The 16-bit samples of every channel.
Sources SourcesOf(IRecordData *record, const TraceView::RecordLayout &layout) {
  Sources sources;
  for (int c = 0; c < kChannels; ++c)
    sources.push_back(
        std::make_unique<TraceView::RecordsChannelSource<int16_t>>(record, layout, DWORD(c)));
  return sources;
}

// Pages through a recording of the given minutes; with keep, the loaded samples stay in the
// plain heap (the sample heap set to it), as they did before loads had a bounded heap.
void Paging(benchmark::State &state, int64_t minutes, bool keep) {
  qvbench::TempFile file("qvbench_paging");
  if (!MakeFile(file, minutes)) return state.SkipWithError("making the file failed");
  if (keep) ZELData::SetSampleHeap(&StdHeap::Instance());
  for (auto _ : state) {
    const Opened opened(file);
    if (!opened.data) return state.SkipWithError("opening the file failed");
    IRecordData *record = opened.record;
    const TraceView::RecordLayout &layout = opened.layout;
    const int64_t length = layout.Total();
    const int64_t blocks = (length + TraceView::kBlockSamples - 1) / TraceView::kBlockSamples;
    Sources sources = SourcesOf(record, layout);
    const int64_t tenSeconds = (10000 + TraceView::kBlockSamples - 1) / TraceView::kBlockSamples;
    if (!ReadAndCheck(sources, std::min(blocks, tenSeconds), length))
      return state.SkipWithError("a sample of the first 10 seconds is wrong");
    const Resident ten = Resident::Now();
    if (!ReadAndCheck(sources, blocks, length))
      return state.SkipWithError("a sample of the recording is wrong");
    Report(state, ten, Resident::Now());
    state.counters["blocks"] = double(blocks * kChannels);
  }
  if (keep) ZELData::SetSampleHeap(nullptr);
}

// The columns a view of width pixels shows of span on every channel, as the view asks for
// them; then the summaries' work ahead, done.
void Show(TraceView::DocumentSummaries &summaries, const TraceView::RecordLayout &layout,
          std::vector<std::unique_ptr<TraceView::ColumnCache<int16_t>>> &caches, int64_t first,
          int64_t samplesPerPixel, int width) {
  std::vector<int64_t> bounds;
  const bool stepped = TraceView::StoredBounds(
      layout, TraceView::ChooseGrid(first, samplesPerPixel, 1), width, &bounds);
  std::vector<TraceView::Column<int16_t>> columns(static_cast<size_t>(width));
  for (int c = 0; c < kChannels; ++c) {
    if (stepped) {
      summaries.Columns(c, bounds.data(), width, columns.data());
    } else {
      caches[size_t(c)]->Columns(bounds.data(), width, false, columns.data());
      summaries.ReadAround(c, bounds[0], bounds[size_t(width)], width);
    }
  }
  summaries.Wait();
}

void BM_ViewMemory(benchmark::State &state) {
  constexpr int kWidth = 1750;
  qvbench::TempFile file("qvbench_viewmemory");
  if (!MakeFile(file, state.range(0))) return state.SkipWithError("making the file failed");
  for (auto _ : state) {
    const Opened opened(file);
    if (!opened.data) return state.SkipWithError("opening the file failed");
    const int64_t length = opened.layout.Total();
    Sources sources = SourcesOf(opened.record, opened.layout);
    std::vector<std::unique_ptr<TraceView::ColumnCache<int16_t>>> caches;
    for (auto &source : sources)
      caches.push_back(std::make_unique<TraceView::ColumnCache<int16_t>>(
          *source, TraceView::ColumnCache<int16_t>::BlocksForWidth(kWidth)));
    auto summaries = TraceView::DocumentSummaries::For(opened.record, opened.layout);
    if (!summaries) return state.SkipWithError("no summaries");
    Show(*summaries, opened.layout, caches, length / 2, (10000 + kWidth - 1) / kWidth, kWidth);
    const Resident ten = Resident::Now();
    Show(*summaries, opened.layout, caches, 0, (length + kWidth - 1) / kWidth, kWidth);
    Report(state, ten, Resident::Now());
    state.counters["summaries_mb"] = double(summaries->BytesHeld()) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_ViewMemory)->Arg(1440)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PagingMemory(benchmark::State &state) { Paging(state, state.range(0), false); }
BENCHMARK(BM_PagingMemory)->Arg(240)->Arg(1440)->Iterations(1)->Unit(benchmark::kMillisecond);
// The same with the loaded samples kept, for comparison in the same run (after the others:
// the memory it leaves in the plain heap would hide theirs).
void BM_PagingMemoryKept(benchmark::State &state) { Paging(state, state.range(0), true); }
BENCHMARK(BM_PagingMemoryKept)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
