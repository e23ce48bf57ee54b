// Opening recordings: Load and the first record queries of 10 GB and 100 MB recordings (16
// channels of 16-bit samples in the system's own compound file), each timed beside reading
// that file's "Map" stream bytes alone. The open must cost what the map costs, not what the
// samples do. Counters: ratio (time), median_ratio (the median of each pair's ratio, which a
// moment of other work on a loaded machine does not move), mem_ratio (heap held after the
// open / after the read). 10GBVs10MB sets the open of a large recording beside the open of a
// small one, a baseline that does not grow with the subject.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/recordingfile.h"
#include "data/recording/trevomemdata.h"
#include "storage/zelstg.h"

namespace {

using namespace ZELData;
using datatesting::MakeRecordingFile;
using qvbench::TempFile;
constexpr DWORD kChannels = datatesting::kRecChannels;
constexpr DWORD kBlockTicks = datatesting::kRecBlockTicks;

size_t HeapInUse() { return mallinfo2().uordblks; }

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Opens the file and loads it, answering the first record queries; the data is kept in *out.
bool OpenRecording(const ZEL::String &path, TrevoMemData **out, LONG *length) {
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                               &storage.p)))
    return false;
  auto *data = new TrevoMemData();
  *out = data;
  if (data->Load(storage) != S_OK || data->RecordCount() != 1) return false;
  *length = data->RecordAt(0)->length;
  return data->BlockCount() > 0;
}

// Reads the "Map" stream's bytes into *bytes.
bool ReadMapBytes(const ZEL::String &path, std::string *bytes) {
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                               &storage.p)))
    return false;
  CComPtr<IStream> map;
  if (FAILED(storage->OpenStream(u"Map", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &map.p)))
    return false;
  char chunk[65536];
  ULONG got = 0;
  bytes->clear();
  while (SUCCEEDED(map->Read(chunk, sizeof chunk, &got)) && got > 0) bytes->append(chunk, got);
  return !bytes->empty();
}

void OpenVsMap(benchmark::State &state, const char *name, ULONGLONG bytes) {
  TempFile file(name);
  if (!MakeRecordingFile(file.path, bytes))
    return state.SkipWithError("making the recording failed");
  const LONG expectedLength = LONG(bytes / (ULONGLONG(kChannels) * kBlockTicks * 2) * kBlockTicks);
  bool subjectOk = false, baselineOk = false;
  LONG length = 0;
  double subjectHeap = 0, baselineHeap = 0;
  // The opened data is released in the untimed check: closing is not part of the open.
  TrevoMemData *data = nullptr;
  auto close = [&] {
    if (data) data->Release();
    data = nullptr;
  };
  // Each pair's times, as the pair measures them.
  double subjectSeconds = 0, baselineSeconds = 0;
  std::vector<double> pairRatios;
  qvbench::Paired(
      state,
      [&] {
        const auto start = std::chrono::steady_clock::now();
        const size_t before = HeapInUse();
        subjectOk = OpenRecording(file.path, &data, &length);
        subjectHeap += double(HeapInUse() - before);
        subjectSeconds = Seconds(start);
      },
      [&] {
        const auto start = std::chrono::steady_clock::now();
        const size_t before = HeapInUse();
        std::string map;
        baselineOk = ReadMapBytes(file.path, &map);
        baselineHeap += double(HeapInUse() - before);
        baselineSeconds = Seconds(start);
      },
      [&]() -> const char * {
        close();
        if (!subjectOk || !baselineOk) return "an open or the map read failed";
        if (length != expectedLength) return "the record has the wrong length";
        if (baselineSeconds > 0) pairRatios.push_back(subjectSeconds / baselineSeconds);
        return nullptr;
      });
  close();
  if (baselineHeap > 0)
    state.counters["mem_ratio"] = benchmark::Counter(subjectHeap / baselineHeap);
  if (!pairRatios.empty()) {
    auto middle = pairRatios.begin() + std::ptrdiff_t(pairRatios.size() / 2);
    std::nth_element(pairRatios.begin(), middle, pairRatios.end());
    state.counters["median_ratio"] = benchmark::Counter(*middle);
  }
}

void BM_OpenRecording10GBVsMap(benchmark::State &state) {
  OpenVsMap(state, "qvbench_rec10g", 10ull << 30);
}
BENCHMARK(BM_OpenRecording10GBVsMap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_OpenRecording100MBVsMap(benchmark::State &state) {
  OpenVsMap(state, "qvbench_rec100m", 100ull << 20);
}
BENCHMARK(BM_OpenRecording100MBVsMap)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(200);

// The same open of a 10 GB recording beside that of a 10 MB one, whose cost does not grow with
// the subject: an open whose cost follows the recording's size shows as a ratio near the sizes'
// ratio. Counters: ratio (time, 10 GB / 10 MB), size_ratio (1024), growth (ratio / size_ratio).
void BM_OpenRecording10GBVs10MB(benchmark::State &state) {
  TempFile large("qvbench_rec10g_fixed"), small("qvbench_rec10m");
  constexpr ULONGLONG kLarge = 10ull << 30, kSmall = 10ull << 20;
  // The opens read no samples: the blocks' stream is left as holes.
  datatesting::RecordingFileOptions holes;
  holes.holes = true;
  if (!MakeRecordingFile(large.path, kLarge, holes) || !MakeRecordingFile(small.path, kSmall, holes))
    return state.SkipWithError("making the recordings failed");
  auto lengthOf = [](ULONGLONG bytes) {
    return LONG(bytes / (ULONGLONG(kChannels) * kBlockTicks * 2) * kBlockTicks);
  };
  TrevoMemData *largeData = nullptr, *smallData = nullptr;
  LONG largeLength = 0, smallLength = 0;
  bool largeOk = false, smallOk = false;
  qvbench::Paired(
      state, [&] { largeOk = OpenRecording(large.path, &largeData, &largeLength); },
      [&] { smallOk = OpenRecording(small.path, &smallData, &smallLength); },
      [&]() -> const char * {
        for (TrevoMemData **d : {&largeData, &smallData}) {
          if (*d) (*d)->Release();
          *d = nullptr;
        }
        if (!largeOk || !smallOk) return "an open failed";
        if (largeLength != lengthOf(kLarge) || smallLength != lengthOf(kSmall))
          return "a record has the wrong length";
        return nullptr;
      });
  if (state.counters.count("ratio")) {
    const double sizes = double(kLarge) / double(kSmall);
    state.counters["size_ratio"] = benchmark::Counter(sizes);
    state.counters["growth"] = benchmark::Counter(double(state.counters["ratio"]) / sizes);
  }
}
BENCHMARK(BM_OpenRecording10GBVs10MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace
