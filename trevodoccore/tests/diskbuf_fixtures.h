// What the disk-buffer tests share: a document manager over the disk-buffer base whose run
// mode, boxes and buffer check the tests set, a folder fixture that points the disk-buffer
// folder into the test's temporary folder and collects the start-up log, and sampling from
// the synthetic source into a document's recording data.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "data/blocks/blockstreamer.h"
#include "data/testing/synthsource.h"
#include "platform/kernel/clock.h"
#include "platform/win/msgbox.h"
#include "storage/persistheap.h"
#include "storage/zelstg.h"
#include "trevodoccore/diskbuffers.h"
#include "trevodoccore/docmanbase.h"
#include "trevodoccore/tests/doc_fixtures.h"
#include "trevodoccore/tests/testmanager.h"

namespace doctest {

// The disk-buffer folder inside the test's folder; the start-up log collected.
class DiskBufTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(folder));
    Trevo::SetDiskBufferLogSink([this](const ZEL::String &line) { log.push_back(line.ToUtf8()); });
    ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
    buffers = folder + "/ZELWMDiskBuffers";
    ::mkdir(buffers.c_str(), 0700);
  }
  void TearDown() override {
    Trevo::SetDiskBufferLogSink(nullptr);
    Trevo::SetFreeSpaceProbe(nullptr);
    Trevo::SetDiskBufferRoot(ZEL::String());
    DocTest::TearDown();
  }
  ZEL::String Buf(const std::string &name) const {
    return ZEL::String::FromUtf8(buffers + "/" + name);
  }
  std::string MasterPath() const { return buffers + "/DuzirArovozDiskBufW.ZELBuf"; }
  static bool Exists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
  static bool Exists(const ZEL::String &path) { return Exists(path.ToUtf8()); }
  static void WriteFile(const std::string &path, size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
  }
  // The master the last run left: "RootInfo" with the paths, and one document stream per
  // pair (name, the buffer path it holds).
  void MakeMaster(const std::vector<ZEL::String> &root,
                  const std::vector<std::pair<std::u16string, ZEL::String>> &documents) {
    ::unlink(MasterPath().c_str());
    CComPtr<IStorage> master;
    ASSERT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(MasterPath()), Trevo::kMasterStorageMode, 0,
                                  &master.p),
              S_OK);
    ASSERT_EQ(Trevo::WriteCountedStrings(master, Trevo::kRootInfoStream, root), S_OK);
    for (const auto &[name, path] : documents)
      ASSERT_EQ(Trevo::WriteCountedStrings(master, name.c_str(), {path}), S_OK);
    ASSERT_EQ(master->Commit(STGC_DEFAULT), S_OK);
  }
  // A document disk buffer with an empty "Blocks_0".
  ZEL::String MakeDocBuffer(const std::string &name) {
    ZEL::Path path(Buf(name));
    CComPtr<IStorage> storage;
    EXPECT_EQ(Trevo::CreateDocDiskBufferFile(path, &storage.p), S_OK);
    if (storage) {
      PutStreamBytes(storage, u"Blocks_0", "");
      storage->Commit(STGC_DEFAULT);
    }
    return path.Text();
  }
  bool LogHas(const std::string &text) const {
    for (const std::string &line : log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::string buffers;
  std::vector<std::string> log;
};

// Sampling from the synthetic source into recording data: one 16-bit noise channel at
// 1 kHz on a fake clock, sample memory from a persistent heap in the given folder.
const synth::Channel kBufferSignal{ZELData::kFormat16Bit, 1000, synth::Wave::Noise, 52};

struct Recorder {
  explicit Recorder(const std::string &heapFolder) {
    qv::SetClock(&clock);
    EXPECT_TRUE(heap.Initialize(ZEL::String::FromUtf8(heapFolder), u"PH_samples.dat", 0, 0, 3,
                                16777216, false, false));
    previousHeap = ZELData::SampleHeap();
    ZELData::SetSampleHeap(&heap);
  }
  ~Recorder() {
    ZELData::SetSampleHeap(previousHeap);
    qv::SetClock(nullptr);
  }
  // Gives the data its channel, as a document's sampling set-up does.
  static void Prepare(ZELData::TrevoMemData *data) {
    using namespace ZELData;
    const LONGLONG tickRate[2] = {1000, 1};
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(
        &channel, static_cast<ITrevoData2 *>(data), 0, LONG(kDefaultRecord), nullptr, nullptr,
        kBufferSignal.format, RateRecord{1, 1, 0}, tickRate, 16000, 16000);
    data->DefaultRecord().PutSampledChannel(0, channel);
    data->DefaultRecord().tickInterval = Rational(1, 1000);
    channel->Release();
  }
  // One record of ticks, 500 ms at a time; after each step the streamer catches up.
  HRESULT Record(ZELData::TrevoMemData *data, DWORD ticks) {
    CComPtr<synth::Source> source;
    source.Attach(new synth::Source({kBufferSignal}));
    const double start[2] = {10.0, std::nan("")};
    data->OnSamplingStart(0);
    HRESULT hr = data->OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), 1000.0, start, 0,
                                     0, 0xFFFF);
    while (ticks > 0 && SUCCEEDED(hr)) {
      const DWORD n = std::min<DWORD>(ticks, 500);
      clock.Advance(n);
      hr = data->OnNewData(n);
      if (data->Streamer()) data->Streamer()->WaitUntilIdle();
      ticks -= n;
    }
    data->OnRecordEnd(hr, 0);
    data->OnSamplingStop(0);
    return hr;
  }

  qv::FakeClock clock{1000};
  ZELUtil::PersistentHeap heap;
  IHeap *previousHeap = nullptr;
};

// The samples of a record's channel 0 read back from their backing, and how many of them
// differ from the source's (each record starts the source again).
struct ReadBack {
  uint64_t samples = 0;
  uint64_t wrong = 0;
};
inline ReadBack ReadRecord(ZELData::TrevoMemData *data, DWORD index) {
  using namespace ZELData;
  ReadBack r;
  if (index >= data->RecordCount()) return r;
  auto *channel =
      dynamic_cast<RecordChannelBlockOwner *>(data->RecordAt(index)->GetChannel(kSampledKind, 0));
  uint64_t at = 0;
  for (DWORD b = 0; channel && b < channel->Blocks().GetCount(); ++b) {
    IZELBlockDataCpp *block = channel->Blocks().GetAt(b);
    IZELBlockDataCpp *locked = nullptr;
    if (!block || block->LoadFromBacking(0, &locked) != S_OK) {
      ++r.wrong;
      break;
    }
    DWORD n = 0;
    block->GetSampleCount(&n);
    for (DWORD j = 0; j < n; ++j) {
      double v = 0;
      block->GetSampleValue(0, j, nullptr, &v);
      if (v != double(synth::Value(kBufferSignal, at + j))) ++r.wrong;
    }
    at += n;
    r.samples += n;
    block->Unlock();
  }
  return r;
}

}  // namespace doctest
