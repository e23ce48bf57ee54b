// A record channel's online state driven by the synthetic source and the fake clock: filling
// across block borders, recording through the allocator and the streamer, monitoring rings,
// the end of a record, the data source binding and failures.
#include <gtest/gtest.h>

#include "data/blocks/chanallocator.h"
#include "data/channels/onlinestate.h"
#include "data/recording/record.h"
#include "data/testing/synthsource.h"
#include "platform/kernel/clock.h"
#include "platform/testing/kernel_env.h"
#include "storage/testing/memory_streams.h"

namespace {

using ZELData::RecordChannelBlockOwner;

struct ClockScope {
  ClockScope() { qv::SetClock(&clock); }
  ~ClockScope() { qv::SetClock(nullptr); }
  qv::FakeClock clock{1000};
};

// A sampled channel of the format; samples per tick num/den.
RecordChannelBlockOwner *Channel(DWORD format, LONGLONG num = 1, LONGLONG den = 1,
                                 ULONGLONG number = 0) {
  const LONGLONG tickRate[2] = {1000, 1};
  RecordChannelBlockOwner *channel = nullptr;
  ZELData::RecordChannelFactory::MakeSampledChannel(&channel, nullptr, number, 0, nullptr, nullptr,
                                                    format, ZELData::RateRecord{num, den, 0},
                                                    tickRate, 16000, 16000);
  return channel;
}

std::vector<double> Expected(const synth::Channel &c, uint64_t from, uint64_t n) {
  std::vector<double> out;
  for (uint64_t i = from; i < from + n; ++i) out.push_back(synth::Value(c, i));
  return out;
}

class OnlineStateTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (channel) channel->Release();
    if (source) source->Release();
  }
  void Start(DWORD format, std::vector<synth::Channel> channels, WORD recording = 1,
             IPersistBlockAllocCpp *allocator = nullptr, LONGLONG num = 1, LONGLONG den = 1) {
    channel = Channel(format, num, den);
    source = new synth::Source(std::move(channels));
    ASSERT_EQ(channel->OnRecordStart(0, static_cast<ITrevoDataSource *>(source), 0, 0, recording,
                                     allocator),
              S_OK);
  }
  LONGLONG Pull(LONGLONG upTo = -1, HRESULT expect = S_OK) {
    LONGLONG n = -1;
    EXPECT_EQ(channel->PullOnlineData(0, upTo, &n), expect);
    return n;
  }

  ClockScope time;
  RecordChannelBlockOwner *channel = nullptr;
  synth::Source *source = nullptr;
};

TEST_F(OnlineStateTest, FillsBlocksOnlyWithArrivedSamples) {
  const synth::Channel c{ZELData::kFormat16Bit, 1000, synth::Wave::Sine, 3};
  Start(ZELData::kFormat16Bit, {c});
  EXPECT_TRUE(channel->IsSampling());
  EXPECT_EQ(Pull(), 0);
  EXPECT_EQ(channel->Blocks().GetCount(), 0u);  // a prepared block joins only with data

  time.clock.Advance(10);
  EXPECT_EQ(Pull(5), 5);  // up to tick 5
  EXPECT_EQ(Pull(5), 5);  // the target is reached: nothing more is taken
  EXPECT_EQ(Pull(), 10);
  ASSERT_EQ(channel->Blocks().GetCount(), 1u);
  IZELBlockDataCpp *first = channel->Blocks().GetAt(0);
  EXPECT_EQ(synth::BlockSamples(first), Expected(c, 0, 10));
  VARIANT_BOOL open = VARIANT_FALSE;
  first->IsOpen(&open);
  EXPECT_EQ(open, VARIANT_TRUE);

  // A float channel reads the float face; a start delay moves the sample offset.
  channel->Release();
  source->Release();
  const synth::Channel f{ZELData::kFormatFloat, 500, synth::Wave::Noise, 9, 3};
  Start(ZELData::kFormatFloat, {f}, 1, nullptr, 1, 2);
  EXPECT_DOUBLE_EQ(channel->Offset(), 0.5);  // (0 + 3) / 2
  time.clock.Advance(8);
  EXPECT_EQ(Pull(), 4);
  EXPECT_EQ(synth::BlockSamples(channel->Blocks().GetAt(0)), Expected(f, 0, 4));
}

// The record a disk buffer logs as its record joins the list: a channel that has no sample yet
// writes the block it is filling, so that a replay has a block to put the samples in.
TEST_F(OnlineStateTest, AChannelWithoutSamplesWritesItsPreparedBlockForTheLog) {
  const synth::Channel c{ZELData::kFormat16Bit, 1000, synth::Wave::Ramp, 1};
  Start(ZELData::kFormat16Bit, {c});
  EXPECT_EQ(Pull(), 0);
  ASSERT_EQ(channel->Blocks().GetCount(), 0u);
  for (const DWORD flags : {0u, ZELData::kWriteOnlineBlocks}) {
    SCOPED_TRACE(flags);
    memstreams::OutStream o;
    ASSERT_EQ(channel->WriteBlockArray(flags, o.out), S_OK);
    memstreams::InStream in(o.Contents());
    RecordChannelBlockOwner *read = nullptr;
    ASSERT_EQ(ZELData::RecordChannelFactory::ReadRecordChannel(nullptr, in.in, &read), S_OK);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Blocks().GetCount(), flags ? 1u : 0u);
    read->Release();
  }
}

TEST_F(OnlineStateTest, RecordedRunAcrossBlockBordersGoesThroughTheAllocator) {
  qv::testing::ScopedTempDir dir;
  ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
  ZELUtil::PersistentHeap heap;
  ASSERT_TRUE(heap.Initialize(ZEL::String(dir.wpath().c_str()), u"buffer.dat", 0, 0, 3, 8388608,
                              false, false));
  IStream *blocksStream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &blocksStream);
  const BYTE head[4] = {0x55, 0x55, 0x03, 0xAA};
  blocksStream->Write(head, 4, nullptr);
  auto streamer = std::make_shared<Trevo::BlockStreamer>(
      std::make_unique<Trevo::StreamerSink>(blocksStream, 0));
  streamer->SetTarget(Trevo::kStreamDiskBufferMode, nullptr,
                      std::make_unique<Trevo::StreamerSink>(blocksStream, 0));
  auto *allocator = new Trevo::PersistChanAllocator(&heap, streamer, 0, 4);

  const synth::Channel c{ZELData::kFormat16Bit, 1000, synth::Wave::Ramp, 7};
  Start(ZELData::kFormat16Bit, {c}, 1, allocator);
  EXPECT_EQ(channel->OnlineState()->ringSize, 4u);
  time.clock.Advance(40000);
  EXPECT_EQ(Pull(), 40000);
  ASSERT_EQ(channel->Blocks().GetCount(), 3u);
  for (DWORD i = 0; i < 3; ++i)
    EXPECT_EQ(synth::BlockSamples(channel->Blocks().GetAt(i)),
              Expected(c, 16000 * i, i < 2 ? 16000 : 8000))
        << i;
  streamer->WaitUntilIdle();

  // The two finished blocks were written: the update names them, then the open block.
  memstreams::OutStream out;
  HBlkIStream buffer = ZELData::EmptyBlockStream();
  EXPECT_EQ(channel->WriteOnlineUpdateTo(buffer, &out.out), S_OK);
  const auto bytes = out.Contents();
  EXPECT_EQ(memstreams::U32At(bytes, 0), 0u);
  EXPECT_EQ(memstreams::U32At(bytes, bytes.size() - 4), 0xFFFFFFFFu);
  // Read into an empty channel, the update gives all three blocks, the first two bound to the
  // buffer at their written places.
  RecordChannelBlockOwner *replay = Channel(ZELData::kFormat16Bit);
  memstreams::InStream in(bytes);
  in.in.SetMapFlags(ZEL::BinIStream::kMapBackingReferences);
  EXPECT_EQ(replay->ReadBlockUpdates(in.in), S_OK);
  ASSERT_EQ(replay->Blocks().GetCount(), 3u);
  for (DWORD i = 0; i < 3; ++i) {
    DWORD n = 0;
    replay->Blocks().GetAt(i)->GetSampleCount(&n);
    EXPECT_EQ(n, i < 2 ? 16000u : 8000u);
  }
  EXPECT_EQ(replay->Blocks().GetAt(1)->GetBackingPosition(),
            channel->Blocks().GetAt(1)->GetBackingPosition());
  replay->Release();
  EXPECT_EQ(channel->Blocks().GetAt(0)->GetBackingStream().Get(), buffer.Get());
  EXPECT_EQ(channel->Blocks().GetAt(0)->GetBackingPosition(), 4);
  // The disk-buffer mode frees the memory of written blocks nobody holds; the one being
  // filled keeps its own.
  EXPECT_EQ(streamer->PendingCount(), 0u);
  EXPECT_EQ(channel->Blocks().GetAt(0)->HasMemory(nullptr), S_FALSE);
  EXPECT_EQ(channel->Blocks().GetAt(2)->HasMemory(nullptr), S_OK);
  EXPECT_EQ(channel->WriteOnlineUpdateTo(buffer, nullptr), S_FALSE);  // nothing new

  // The open block goes when the record ends.
  EXPECT_EQ(channel->PersistCurrentBlock(), S_OK);
  streamer->WaitUntilIdle();
  EXPECT_EQ(channel->WriteOnlineUpdateTo(buffer, nullptr), S_OK);
  EXPECT_EQ(channel->OnRecordStop(0, 0, 0), S_OK);
  EXPECT_FALSE(channel->IsSampling());
  EXPECT_EQ(channel->OnlineState(), nullptr);
  channel->Release();  // its blocks live in the heap
  channel = nullptr;
  allocator->Release();
  streamer.reset();
  blocksStream->Release();
  ZELUtil::SetPersistHeapMessageSink(nullptr);
}

TEST_F(OnlineStateTest, MonitoringKeepsTheNewestBlocksInARing) {
  const synth::Channel c{ZELData::kFormat16Bit, 1000, synth::Wave::Ramp, 0};
  Start(ZELData::kFormat16Bit, {c}, 0);
  time.clock.Advance(5 * 16000);
  EXPECT_EQ(Pull(), 80000);
  EXPECT_TRUE(channel->IsMonitoring());
  EXPECT_EQ(channel->Blocks().GetCount(), 0u);
  EXPECT_EQ(channel->OnlineState()->blocksStarted, 5u);
  EXPECT_EQ(channel->OnlineState()->ring.Size(), 2u);
  for (DWORD i = 0; i < 3; ++i) EXPECT_EQ(channel->GetBlockRaw(i), nullptr) << i;
  EXPECT_EQ(synth::BlockSamples(channel->GetBlockRaw(3)), Expected(c, 48000, 16000));
  EXPECT_EQ(synth::BlockSamples(channel->GetBlockRaw(4)), Expected(c, 64000, 16000));
  EXPECT_EQ(channel->GetBlockRaw(5), nullptr);
}

TEST_F(OnlineStateTest, RingSizeFollowsRateAndChunkCount) {
  struct Case {
    LONGLONG num, den;
    LONG chunks;
    DWORD ring;
  };
  for (const Case c : {Case{1, 1, 4, 4}, Case{1, 2, 4, 2}, Case{3, 1, 5, 15}, Case{1, 4, 2, 2}}) {
    StdHeap plain;
    auto *allocator = new Trevo::PersistChanAllocator(&plain, nullptr, 0, c.chunks);
    RecordChannelBlockOwner *ch = Channel(ZELData::kFormat16Bit, c.num, c.den);
    auto *src = new synth::Source({synth::Channel{}});
    ASSERT_EQ(ch->OnRecordStart(0, static_cast<ITrevoDataSource *>(src), 0, 0, 0, allocator), S_OK);
    EXPECT_EQ(ch->OnlineState()->ringSize, c.ring) << c.num << "/" << c.den << " k " << c.chunks;
    ch->Release();
    src->Release();
    allocator->Release();
  }
}

TEST_F(OnlineStateTest, EndOfRecordFirstLengthAndDataSource) {
  struct Case {
    DWORD format;
    DWORD flags;
    bool keeps;
  };
  for (const Case c : {Case{ZELData::kFormat16Bit, 0, false},
                       Case{ZELData::kFormat16Bit, ZELData::kKeepDataSource, true}}) {
    Start(c.format, {synth::Channel{c.format}});
    time.clock.Advance(1234);
    Pull();
    EXPECT_EQ(channel->StopSampling(), S_OK);
    EXPECT_FALSE(channel->IsSampling());
    EXPECT_EQ(channel->OnRecordStop(0, 0, c.flags), S_OK);
    EXPECT_EQ(channel->FirstBlockLength(), 1234u);
    EXPECT_EQ(channel->DataSource() != nullptr, c.keeps);
    VARIANT_BOOL open = VARIANT_TRUE;
    channel->Blocks().GetAt(0)->IsOpen(&open);
    EXPECT_EQ(open, VARIANT_FALSE);
    // A kept source feeds the next record.
    if (c.keeps) {
      EXPECT_EQ(channel->OnRecordStart(ZELData::kKeepDataSource, nullptr, 0, 0, 1, nullptr), S_OK);
      time.clock.Advance(6);
      EXPECT_EQ(Pull(), 6);
    }
    channel->Release();
    source->Release();
    channel = nullptr;
    source = nullptr;
  }
}

TEST_F(OnlineStateTest, Failures) {
  // No enumerator for the channel: the source's error text code.
  channel = Channel(ZELData::kFormat16Bit, 1, 1, 5);
  source = new synth::Source({synth::Channel{}});
  EXPECT_EQ(channel->OnRecordStart(0, static_cast<ITrevoDataSource *>(source), 0, 0, 1, nullptr),
            HRESULT(0xA0048210));
  EXPECT_EQ(channel->OnRecordStart(0, nullptr, 0, 0, 1, nullptr), HRESULT(0xA0048210));
  channel->Release();
  source->Release();

  // The source fails from a sample on: the samples before it stay counted.
  Start(ZELData::kFormat16Bit, {synth::Channel{}});
  source->Time().failAt = 30;
  source->Time().failCode = HRESULT(0x80070070);
  time.clock.Advance(100);
  EXPECT_EQ(Pull(-1, HRESULT(0x80070070)), 30);
  channel->Release();
  source->Release();

  // No memory for a block: a failure, and the count is not written.
  StdHeap plain;
  auto *allocator = new Trevo::PersistChanAllocator(&plain, nullptr, 0, 2);
  Start(ZELData::kFormat16Bit, {synth::Channel{}}, 1, allocator);
  time.clock.Advance(10);
  EXPECT_EQ(Pull(-1, E_OUTOFMEMORY), -1);
  allocator->Release();

  // Without a state.
  RecordChannelBlockOwner *idle = Channel(ZELData::kFormat16Bit);
  EXPECT_EQ(idle->CommitOnlineBlock(0, 0), E_FAIL);
  EXPECT_EQ(idle->StopSampling(), S_OK);
  EXPECT_EQ(idle->OnRecordStop(0, 0, 0), S_OK);
  idle->Release();
}

}  // namespace
