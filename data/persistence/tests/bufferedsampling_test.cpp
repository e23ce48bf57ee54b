// Sampling into a disk buffer: the synthetic source fills a record through the data object's
// online input while the streamer writes blocks and log; the log is then replayed into a fresh
// data object as after a crash.
#include <gtest/gtest.h>

#include <cmath>

#include "data/blocks/blockstreamer.h"
#include "data/recording/trevomemdata.h"
#include "data/tests/source/synthsource.h"
#include "platform/kernel/clock.h"
#include "platform/testing/kernel_env.h"
#include "storage/blockstream.h"
#include "storage/persistheap.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

namespace {

using namespace ZELData;

constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
const synth::Channel kSignal{kFormat16Bit, 1000, synth::Wave::Noise, 7};

std::vector<DWORD> Codes(const std::string &log) {
  std::vector<DWORD> codes;
  for (size_t at = 20; at + 4 <= log.size(); at += 4) {
    DWORD v = 0;
    std::memcpy(&v, log.data() + at, 4);
    codes.push_back(v);
  }
  return codes;
}

struct Sampler {
  Sampler() {
    qv::SetClock(&clock);
    ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
    heap = new ZELUtil::PersistentHeap;
    EXPECT_TRUE(heap->Initialize(ZEL::String::FromUtf8(dir.path()), u"heap.dat", 0, 0, 3, 16777216,
                                 false, false));
    previousHeap = SampleHeap();
    SetSampleHeap(heap);
    const LONGLONG tickRate[2] = {1000, 1};
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(&channel, static_cast<ITrevoData2 *>(data), 0,
                                             LONG(kDefaultRecord), nullptr, nullptr, kSignal.format,
                                             RateRecord{1, 1, 0}, tickRate, 16000, 16000);
    data->DefaultRecord().PutSampledChannel(0, channel);
    data->DefaultRecord().tickInterval = Rational(1, 1000);
    channel->Release();
    EXPECT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(dir.File("buffer.zeltvo")),
                                  kMode | STGM_CREATE, 0, &storage.p),
              S_OK);
  }
  ~Sampler() {
    data->SetDiskBuffer(0, nullptr);
    data->Release();
    SetSampleHeap(previousHeap);
    heap->Release();
    qv::SetClock(nullptr);
  }
  // One record of ticks, 500 ms at a time.
  HRESULT Record(DWORD ticks) {
    CComPtr<synth::Source> source;
    source.Attach(new synth::Source({kSignal}));
    const double start[2] = {10.0, std::nan("")};
    data->OnSamplingStart(0);
    HRESULT hr = data->OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), 1000.0, start, 0,
                                     0, 0xFFFF);
    while (ticks > 0 && SUCCEEDED(hr)) {
      const DWORD n = std::min<DWORD>(ticks, 500);
      clock.Advance(n);
      hr = data->OnNewData(n);
      ticks -= n;
    }
    data->OnRecordEnd(hr, 0);
    data->OnSamplingStop(0);
    return hr;
  }

  qv::FakeClock clock{1000};
  qv::testing::ScopedTempDir dir;
  ZELUtil::PersistentHeap *heap;
  IHeap *previousHeap;
  TrevoMemData *data = new TrevoMemData();
  CComPtr<IStorage> storage;
};

TEST(BufferedSampling, TheLogOfARecordReplaysIntoAFreshDataObject) {
  Sampler s;
  ASSERT_EQ(s.data->SetDiskBuffer(0, s.storage), S_OK);
  ASSERT_EQ(s.Record(37000), S_OK);
  ASSERT_EQ(s.data->RecordCount(), 1u);
  s.data->Streamer()->WaitUntilIdle();

  // As after a crash: the sampling data and its hold on the file are gone.
  s.data->SetDiskBuffer(0, nullptr);
  s.data->Release();
  s.data = new TrevoMemData();
  s.storage.Release();
  CComPtr<IStorage> file;
  ASSERT_EQ(ZELStgOpenStorage(ZEL::String::FromUtf8(s.dir.File("buffer.zeltvo")), nullptr,
                              STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &file.p),
            S_OK);
  HBlkIStream blocks((new ZELBlkIStream(file, "Blocks_0"))->MakeUnique());
  {
    StorageMapIStream in(file, "IncMap", blocks.Get());
    ASSERT_EQ(in.GetLong(), 1u);
    EXPECT_EQ(in.GetLong(), 8u);  // the record opens and is listed first
    EXPECT_EQ(in.GetLong(), 1u);
  }
  StorageMapIStream replay(file, "IncMap", blocks.Get());
  ASSERT_EQ(replay.GetLong(), 1u);
  TrevoMemData *fresh = new TrevoMemData();
  bool names = false;
  EXPECT_TRUE(fresh->IncrementalRecover(replay, &names));
  EXPECT_FALSE(names);
  ASSERT_EQ(fresh->RecordCount(), 1u);
  EXPECT_EQ(fresh->RecordAt(0)->length, 37000);
  EXPECT_EQ(fresh->RecordAt(0)->BlockCount(), 3u);
  EXPECT_EQ(fresh->BlockCount(), 3u);
  // Every sample reads back from the buffer file as the source gave it.
  auto *channel =
      dynamic_cast<RecordChannelBlockOwner *>(fresh->RecordAt(0)->GetChannel(kSampledKind, 0));
  ASSERT_TRUE(channel);
  ASSERT_EQ(channel->Blocks().GetCount(), 3u);
  uint64_t sample = 0;
  for (DWORD b = 0; b < 3; ++b) {
    IZELBlockDataCpp *block = channel->Blocks().GetAt(b);
    IZELBlockDataCpp *locked = nullptr;
    ASSERT_EQ(block->LoadFromBacking(0, &locked), S_OK) << "block " << b;
    DWORD n = 0;
    block->GetSampleCount(&n);
    EXPECT_EQ(n, b < 2 ? 16000u : 5000u);
    bool same = true;
    for (DWORD j = 0; j < n && same; ++j) {
      double v = 0;
      block->GetSampleValue(0, j, nullptr, &v);
      same = v == double(synth::Value(kSignal, sample + j));
    }
    EXPECT_TRUE(same) << "block " << b;
    sample += n;
    block->Unlock();
  }
  fresh->Release();
}

}  // namespace
