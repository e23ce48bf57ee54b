// Recording files for the opening benchmarks: a temporary file, and a recording of 16
// channels of 16-bit samples in one record in the system's own compound file, with its
// "Blocks_0" and "Map" streams.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "data/persistence/datafile.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/file.h"
#include "storage/blockstream.h"
#include "storage/heap.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

namespace qvbench {

inline constexpr DWORD kRecChannels = 16;
inline constexpr DWORD kRecBlockTicks = 16000;
// The bytes of one block row (every channel's block of one stretch).
inline constexpr ULONGLONG kRecRowBytes = ULONGLONG(kRecChannels) * kRecBlockTicks * 2;

inline std::string TempPath(const char *name) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "_" + std::to_string(getpid()) +
         ".zeltvo";
}

struct TempFile {
  explicit TempFile(const char *name) : path(ZEL::String::FromUtf8(TempPath(name))) {}
  ~TempFile() { DeleteFileW(path.c_str()); }
  ZEL::String path;
};

// A stream that keeps only its position: blocks "written" to it take their places in a
// stream whose bytes are never written (holes of the file).
class PositionOnlyStream final : public qv::UnknownImpl<IStream, ISequentialStream> {
 public:
  explicit PositionOnlyStream(ULONGLONG at) : m_pos(at) {}
  ULONGLONG Position() const { return m_pos; }
  STDMETHODIMP Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Write(const void *, ULONG cb, ULONG *written) override {
    m_pos += cb;
    if (written) *written = cb;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *now) override {
    if (origin == STREAM_SEEK_SET)
      m_pos = ULONGLONG(move.QuadPart);
    else if (origin == STREAM_SEEK_CUR)
      m_pos += ULONGLONG(move.QuadPart);
    else
      return STG_E_INVALIDFUNCTION;
    if (now) now->QuadPart = m_pos;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }

 private:
  ULONGLONG m_pos;
};

struct RecordingOptions {
  // The blocks' bytes are left as holes: only their places in "Blocks_0" are kept.
  bool holes = false;
  DWORD creationFlags = ZEL::kStgTryMapped;
  // Adds further elements to the storage before it is committed.
  std::function<bool(IStorage *)> extra;
};

// Writes a recording of about bytes sample bytes: one record whose blocks are written to
// "Blocks_0" as they are made and then let go of their memory, and its map.
inline bool MakeRecording(const ZEL::String &path, ULONGLONG bytes,
                          const RecordingOptions &options = {}) {
  using namespace ZELData;
  constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgCreateStorage(path, kRW | STGM_CREATE, options.creationFlags, &storage.p)))
    return false;
  CComPtr<IStream> blocks, map;
  if (FAILED(storage->CreateStream(u"Blocks_0", kRW | STGM_CREATE, 0, 0, &blocks.p)) ||
      FAILED(storage->CreateStream(u"Map", kRW | STGM_CREATE, 0, 0, &map.p)))
    return false;
  ZEL::BlockDataWriter writer(blocks);
  if (FAILED(writer.WriteHeader())) return false;
  CComPtr<PositionOnlyStream> places;
  places.Attach(new PositionOnlyStream(ULONGLONG(writer.Position())));
  HBlkIStream file((new ZELBlkIStream(path, "Blocks_0", 0))->MakeUnique());

  auto *data = new TrevoMemData();
  IUnknown *owner = static_cast<ITrevoData2 *>(data);
  CComPtr<Record> record = new Record(owner);
  record->tickInterval = Rational(1, 1000);
  std::vector<RecordChannelBlockOwner *> channels(kRecChannels);
  const LONGLONG tickRate[2] = {1, 1000};
  for (DWORD c = 0; c < kRecChannels; ++c) {
    RecordChannelFactory::MakeSampledChannel(&channels[c], owner, c | (1ull << 32), 0, nullptr,
                                             nullptr, kFormat16Bit, RateRecord{1, 1, 0}, tickRate,
                                             kRecBlockTicks, kRecBlockTicks);
    record->PutSampledChannel(c, channels[c]);
  }
  const ULONGLONG blockCount = bytes / kRecRowBytes;
  std::vector<short> samples(kRecBlockTicks);
  BlockSink sink{options.holes ? static_cast<IStream *>(places.p) : blocks.p, S_OK, 0};
  bool ok = true;
  for (ULONGLONG k = 0; ok && k < blockCount; ++k) {
    for (DWORD c = 0; c < kRecChannels; ++c) {
      for (DWORD i = 0; i < kRecBlockTicks; ++i) samples[i] = short((k * 7 + c * 13 + i) & 0x7FFF);
      IZELBlockDataCpp *block = nullptr;
      CreateBlockData(kFormat16Bit, BlockHeader{0, 0, 0}, &block);
      IZELBlockDataCpp *same = nullptr;
      block->AllocateInHeap(&StdHeap::Instance(), kRecBlockTicks, &same);
      DWORD appended = 0;
      block->AppendSamples(0, kRecBlockTicks, sizeof(short), samples.data(), VARIANT_FALSE,
                           &appended);
      block->Unlock();
      LONGLONG at = 0;
      ok = ok && SUCCEEDED(block->WriteBlockData(0, &sink, &at));
      block->SwitchToNewFile(file, 0);
      block->ReleaseSavedMemory(VARIANT_TRUE);
      channels[c]->AppendBlock(block);
      block->Release();
    }
    auto *entry = new AllChan(0);
    entry->length = kRecBlockTicks;
    record->TakeBlock(entry);
    entry->Release();
  }
  record->length = LONG(blockCount * kRecBlockTicks);
  for (RecordChannelBlockOwner *channel : channels) channel->Release();
  data->AppendRecord(record);
  data->RebuildBlockIndex(false);
  ULONGLONG end = ULONGLONG(writer.Position());
  if (options.holes) {
    end = places->Position();
    ULARGE_INTEGER size;
    size.QuadPart = end;
    ok = ok && SUCCEEDED(blocks->SetSize(size));
  }
  data->blockByteLength = end - 4;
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
  if (ok && options.extra) ok = options.extra(storage);
  return ok && SUCCEEDED(storage->Commit(STGC_DEFAULT));
}

}  // namespace qvbench
