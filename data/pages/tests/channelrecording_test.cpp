// A page channel recorded while its page is sampled: samples appended in blocks as ticks
// arrive, the running mean of the accepted sweeps with a rejected sweep taken back, the first
// block of a short page, and readers of finished blocks on another thread while appends go on.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <thread>
#include <vector>

#include "data/pages/page.h"
#include "data/pages/tests/page_recording.h"

namespace {

using namespace ZELData;
using pagetest::kTick;
using pagetest::TestRecording;

PageTriggerSettings Blocks(LONG averageSize) {
  return PageTriggerSettings(kTriggerBlocks, kDefaultKindWord, -1.0, -1.0, averageSize,
                             SweepRejectionSettings{});
}

// One page being recorded, one sweep per record, with its channel 0 made as sampling makes it.
struct Recorded {
  TestRecording data;
  PageTriggerSettings settings;
  Page *page;
  PageChannel *channel = nullptr;

  explicit Recorded(std::vector<LONG> lengths, LONG averageSize = 2, bool store = true)
      : settings(Blocks(averageSize)),
        page(new Page(nullptr, &data, settings, PackPosition(0, 0), true, 0)) {
    data.lengths = lengths;
    data.periods.assign(lengths.size(), kTick);
    data.samplePeriods.assign(lengths.size(), kTick);
    page->Info().SetOnlineRecord(0);
    channel = new PageChannel(&data, ULONGLONG(kPageKind) << 32, settings, page->Info(), store);
  }
  ~Recorded() {
    channel->Release();
    page->Release();
  }
  // A sweep over record r: opened, its ticks appended in chunks, closed.
  void Sweep(LONG r, std::initializer_list<LONG> chunks, bool close = true) {
    PageInfo &info = page->Info();
    info.AddSubPage(PackPosition(r, 0), 0.0f, kTick, ZEL::String());
    info.SetOnlineRecord(r);
    channel->RecordingStart();
    for (LONG n : chunks) {
      bool added = false;
      EXPECT_EQ(channel->AppendTicks(false, n, &added), S_OK);
      info.ExtendLastSubPage(n);
    }
    if (close) Close(false);
  }
  void Close(bool rejected) {
    PageInfo &info = page->Info();
    info.CloseLastSubPage(-1, -1);
    info.SubPage(info.NumSubPages() - 1).rejected = rejected ? kTrue : kFalse;
    channel->Refresh();
  }
  std::vector<double> Read(LONG n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (LONG i = 0; i < n; ++i) EXPECT_EQ(channel->GetValueAt(0, i, nullptr, &v[i]), S_OK) << i;
    return v;
  }
  DWORD BlockCount(LONG b) {
    IZELBlockDataCpp *block = nullptr;
    EXPECT_EQ(channel->GetCachedBlock(b, &block), S_OK);
    DWORD n = 0;
    block->GetSampleCount(&n);
    block->Release();
    return n;
  }
};

TEST(ChannelRecording, FortyThousandSamplesFillTwoBlocksAndStartAThird) {
  Recorded r({40000});
  r.page->Info().AddSubPage(PackPosition(0, 0), 0.0f, kTick, ZEL::String());
  EXPECT_EQ(r.channel->RecordingStart(), S_OK);
  EXPECT_TRUE(r.channel->IsRecorded());
  bool added = false;
  EXPECT_EQ(r.channel->AppendTicks(false, 40000, &added), S_OK);
  EXPECT_TRUE(added);
  EXPECT_EQ(r.channel->SampleCount(), 40000);
  ASSERT_EQ(r.channel->Store()->NumBlocks(), 3);
  EXPECT_EQ(r.BlockCount(0), 16000u);
  EXPECT_EQ(r.BlockCount(1), 16000u);
  EXPECT_EQ(r.BlockCount(2), 8000u);
  for (LONG s : {0, 15999, 16000, 31999, 32000, 39999}) {
    double v = 0;
    EXPECT_EQ(r.channel->GetValueAt(0, s, nullptr, &v), S_OK);
    EXPECT_EQ(v, TestRecording::Value(0, s)) << s;
  }
  // More ticks into the third block add no block.
  r.data.lengths[0] = 40010;
  EXPECT_EQ(r.channel->AppendTicks(false, 10, &added), S_OK);
  EXPECT_FALSE(added);
  EXPECT_EQ(r.BlockCount(2), 8010u);
}

TEST(ChannelRecording, GapTicksAppendGaps) {
  Recorded r({100});
  r.page->Info().AddSubPage(PackPosition(0, 0), 0.0f, kTick, ZEL::String());
  r.channel->RecordingStart();
  bool added = false;
  EXPECT_EQ(r.channel->AppendTicks(true, 5, &added), S_OK);
  EXPECT_EQ(r.channel->AppendTicks(false, 5, &added), S_OK);
  const std::vector<double> v = r.Read(10);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::bit_cast<uint64_t>(v[i]), kGapBits) << i;
  // The data run starts at the record's first sample.
  for (int i = 5; i < 10; ++i) EXPECT_EQ(v[i], TestRecording::Value(0, i - 5)) << i;
}

TEST(ChannelRecording, TwoSweepsAverageAndARejectedThirdIsTakenBack) {
  Recorded r({100, 100, 100}, 3);
  r.Sweep(0, {30, 30, 40});
  std::vector<double> v = r.Read(100);
  for (LONG t = 0; t < 100; ++t) EXPECT_EQ(v[t], TestRecording::Value(0, t)) << t;

  r.Sweep(1, {60, 40});
  v = r.Read(100);
  for (LONG t = 0; t < 100; ++t) EXPECT_DOUBLE_EQ(v[t], 500.0 + t) << t;

  // Half of a third sweep shows in the mean while it is recorded.
  r.Sweep(2, {50}, false);
  v = r.Read(100);
  EXPECT_DOUBLE_EQ(v[10], 1000.0 + 10);
  EXPECT_DOUBLE_EQ(v[60], 500.0 + 60);
  r.Close(true);
  v = r.Read(100);
  for (LONG t = 0; t < 100; ++t) EXPECT_DOUBLE_EQ(v[t], 500.0 + t) << t;

  // Recording stops; blocks whose memory goes fill again to the same mean.
  EXPECT_EQ(r.channel->RecordingStopped(), S_OK);
  EXPECT_FALSE(r.channel->IsRecorded());
  r.channel->DiscardBlockMemory();
  v = r.Read(100);
  for (LONG t = 0; t < 100; ++t) EXPECT_DOUBLE_EQ(v[t], 500.0 + t) << t;
}

TEST(ChannelRecording, APageEndingAfterAThousandSamplesHasAFirstBlockOfAThousand) {
  Recorded r({1000});
  r.Sweep(0, {600, 400}, false);
  EXPECT_EQ(r.channel->RecordingEnd(), S_OK);
  EXPECT_EQ(r.channel->Store()->FirstBlockSamples(), 1000);
  EXPECT_EQ(r.BlockCount(0), 1000u);
  double v = 0;
  EXPECT_EQ(r.channel->GetValueAt(0, 999, nullptr, &v), S_OK);
  EXPECT_EQ(v, TestRecording::Value(0, 999));
}

TEST(ChannelRecording, TicksBelowASampleAppendNothing) {
  Recorded r({100});
  // The channel samples every second tick.
  r.data.samplePeriods[0] = 2 * kTick;
  r.page->Info().AddSubPage(PackPosition(0, 0), 0.0f, kTick, ZEL::String());
  r.channel->Refresh();
  r.channel->RecordingStart();
  bool added = false;
  struct Step {
    LONG ticks;
    HRESULT result;
    LONG count;
  } steps[] = {{1, S_OK, 1}, {1, S_FALSE, 1}, {1, S_OK, 2}, {4, S_OK, 4}};
  for (const Step &s : steps) {
    EXPECT_EQ(r.channel->AppendTicks(false, s.ticks, &added), s.result) << s.count;
    EXPECT_EQ(r.channel->SampleCount(), s.count);
  }
}

TEST(ChannelRecording, WithoutAStoreOrARecordingAppendsAreRefused) {
  Recorded none({100}, 2, false);
  bool added = true;
  EXPECT_EQ(none.channel->AppendTicks(false, 10, &added), E_FAIL);
  EXPECT_FALSE(added);
  // Not started: nothing to append to.
  Recorded idle({100});
  EXPECT_EQ(idle.channel->AppendTicks(false, 10, &added), S_FALSE);
  // Without averaging a page is read from its source: no recording state.
  Recorded single({100}, 1);
  single.page->Info().AddSubPage(PackPosition(0, 0), 0.0f, kTick, ZEL::String());
  EXPECT_EQ(single.channel->RecordingStart(), S_OK);
  EXPECT_TRUE(single.channel->IsRecorded());
  EXPECT_EQ(single.channel->AppendTicks(false, 10, &added), S_FALSE);
}

// Another thread reads the finished blocks while the sweep is appended chunk by chunk; every
// value it sees is the source's.
TEST(ChannelRecording, FinishedBlocksReadWhileAppendsGoOn) {
  constexpr LONG kTotal = 12 * kBlockSamples;
  Recorded r({kTotal});
  r.page->Info().AddSubPage(PackPosition(0, 0), 0.0f, kTick, ZEL::String());
  r.channel->RecordingStart();
  std::atomic<bool> done{false};
  std::atomic<long> checked{0}, wrong{0};
  std::thread reader([&] {
    while (!done.load()) {
      const LONG finished = r.channel->Store()->NumBlocks() - 1;
      for (LONG b = 0; b < finished; ++b) {
        IZELBlockDataCpp *block = nullptr;
        if (FAILED(r.channel->GetFilledBlock(0, b, &block)) || !block) {
          ++wrong;
          continue;
        }
        for (DWORD i : {0u, 7999u, 15999u}) {
          double v = 0;
          block->GetSampleValue(0, i, nullptr, &v);
          if (v != TestRecording::Value(0, b * kBlockSamples + LONG(i))) ++wrong;
          ++checked;
        }
        block->Unlock();
        block->Release();
      }
    }
  });
  bool added = false;
  for (LONG at = 0; at < kTotal; at += 1000) r.channel->AppendTicks(false, 1000, &added);
  done = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(r.channel->SampleCount(), kTotal);
  r.channel->RecordingStopped();
}

}  // namespace
