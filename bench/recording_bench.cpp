// Opening recordings: Load and the first record queries of 10 GB and 100 MB recordings (16
// channels of 16-bit samples in the system's own compound file), each timed beside reading
// that file's "Map" stream bytes alone. The open must cost what the map costs, not what the
// samples do. Counters: ratio (time), mem_ratio (heap held after the open / after the read).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/paired.h"
#include "data/persistence/datafile.h"
#include "data/recording/trevomemdata.h"
#include "platform/kernel/file.h"
#include "storage/blockstream.h"
#include "storage/heap.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

namespace {

using namespace ZELData;

constexpr DWORD kChannels = 16;
constexpr DWORD kBlockTicks = 16000;
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::string TempPath(const char *name) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "_" + std::to_string(getpid()) +
         ".zeltvo";
}

struct TempFile {
  explicit TempFile(const char *name) : path(ZEL::String::FromUtf8(TempPath(name))) {}
  ~TempFile() { DeleteFileW(path.c_str()); }
  ZEL::String path;
};

// Writes a recording of about bytes sample bytes: one record whose blocks are written to
// "Blocks_0" as they are made and then let go of their memory, and its map.
bool MakeRecording(const ZEL::String &path, ULONGLONG bytes) {
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgCreateStorage(path, kRW | STGM_CREATE, ZEL::kStgTryMapped, &storage.p)))
    return false;
  CComPtr<IStream> blocks, map;
  if (FAILED(storage->CreateStream(u"Blocks_0", kRW | STGM_CREATE, 0, 0, &blocks.p)) ||
      FAILED(storage->CreateStream(u"Map", kRW | STGM_CREATE, 0, 0, &map.p)))
    return false;
  ZEL::BlockDataWriter writer(blocks);
  if (FAILED(writer.WriteHeader())) return false;
  HBlkIStream file((new ZELBlkIStream(path, "Blocks_0", 0))->MakeUnique());

  auto *data = new TrevoMemData();
  IUnknown *owner = static_cast<ITrevoData2 *>(data);
  CComPtr<Record> record = new Record(owner);
  record->tickInterval = Rational(1, 1000);
  std::vector<RecordChannelBlockOwner *> channels(kChannels);
  const LONGLONG tickRate[2] = {1, 1000};
  for (DWORD c = 0; c < kChannels; ++c) {
    RecordChannelFactory::MakeSampledChannel(&channels[c], owner, c | (1ull << 32), 0, nullptr,
                                             nullptr, kFormat16Bit, RateRecord{1, 1, 0}, tickRate,
                                             kBlockTicks, kBlockTicks);
    record->PutSampledChannel(c, channels[c]);
  }
  const ULONGLONG blockCount = bytes / (ULONGLONG(kChannels) * kBlockTicks * 2);
  std::vector<short> samples(kBlockTicks);
  BlockSink sink{blocks, S_OK, 0};
  bool ok = true;
  for (ULONGLONG k = 0; ok && k < blockCount; ++k) {
    for (DWORD c = 0; c < kChannels; ++c) {
      for (DWORD i = 0; i < kBlockTicks; ++i) samples[i] = short((k * 7 + c * 13 + i) & 0x7FFF);
      IZELBlockDataCpp *block = nullptr;
      CreateBlockData(kFormat16Bit, BlockHeader{0, 0, 0}, &block);
      IZELBlockDataCpp *same = nullptr;
      block->AllocateInHeap(&StdHeap::Instance(), kBlockTicks, &same);
      DWORD appended = 0;
      block->AppendSamples(0, kBlockTicks, sizeof(short), samples.data(), VARIANT_FALSE, &appended);
      block->Unlock();
      LONGLONG at = 0;
      ok = ok && SUCCEEDED(block->WriteBlockData(0, &sink, &at));
      block->SwitchToNewFile(file, 0);
      block->ReleaseSavedMemory(VARIANT_TRUE);
      channels[c]->AppendBlock(block);
      block->Release();
    }
    auto *entry = new AllChan(0);
    entry->length = kBlockTicks;
    record->TakeBlock(entry);
    entry->Release();
  }
  record->length = LONG(blockCount * kBlockTicks);
  for (RecordChannelBlockOwner *channel : channels) channel->Release();
  data->AppendRecord(record);
  data->RebuildBlockIndex(false);
  data->blockByteLength = ULONGLONG(writer.Position()) - 4;
  {
    StorageBinOutStream out(map, 0);
    data->WriteMap(out, 0, 0, kWholeDataEnd, nullptr, nullptr, ZEL::String());
    out.Close();
    ok = ok && out.Good();
  }
  record.Release();
  data->Release();
  blocks.Release();
  map.Release();
  file.Reset();
  return ok && SUCCEEDED(storage->Commit(STGC_DEFAULT));
}

size_t HeapInUse() { return mallinfo2().uordblks; }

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
  if (!MakeRecording(file.path, bytes)) return state.SkipWithError("making the recording failed");
  const LONG expectedLength = LONG(bytes / (ULONGLONG(kChannels) * kBlockTicks * 2) * kBlockTicks);
  bool subjectOk = false, baselineOk = false;
  LONG length = 0;
  double subjectHeap = 0, baselineHeap = 0;
  qvbench::Paired(
      state,
      [&] {
        const size_t before = HeapInUse();
        TrevoMemData *data = nullptr;
        subjectOk = OpenRecording(file.path, &data, &length);
        subjectHeap += double(HeapInUse() - before);
        if (data) data->Release();
      },
      [&] {
        const size_t before = HeapInUse();
        std::string map;
        baselineOk = ReadMapBytes(file.path, &map);
        baselineHeap += double(HeapInUse() - before);
      },
      [&]() -> const char * {
        if (!subjectOk || !baselineOk) return "an open or the map read failed";
        return length == expectedLength ? nullptr : "the record has the wrong length";
      });
  if (baselineHeap > 0)
    state.counters["mem_ratio"] = benchmark::Counter(subjectHeap / baselineHeap);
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
    ->Iterations(20);

}  // namespace
