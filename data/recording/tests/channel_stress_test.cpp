// Readers of a channel's block list while another thread appends and replaces blocks (run it
// under ThreadSanitizer with QV_SANITIZE=thread).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "data/recording/recordchannel.h"
#include "data/testing/recording_builder.h"

using namespace ZELData;

// Sets three reader threads on a channel of four blocks while the main thread swaps in blocks
// filled with the round number and now and then appends one. A block holds one value throughout,
// so a first and last sample that differ mean a reader saw a block half changed. The writer works
// until the readers have done enough, then raises the flag, joins them and checks the tallies. The
// channel is released only after the join, since the readers use it without a reference.
TEST(ChannelStress, ReadersSeeWholeBlocksWhileTheListChanges) {
  constexpr int kBlocks = 4;
  constexpr int kSamples = 64;
  std::vector<std::vector<float>> runs(kBlocks, std::vector<float>(kSamples, 0.0f));
  RecordChannelBlockOwner *c = datatesting::ChannelOf(runs);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<long> reads{0};

  auto reader = [&] {
    while (!done.load()) {
      const DWORD n = c->Blocks().GetCount();
      for (DWORD i = 0; i < n; ++i) {
        IZELBlockDataCpp *block = nullptr;
        // Skipped without Unlock: no block was handed over to unlock.
        if (FAILED(c->GetLoadedBlock(i, &block)) || !block) continue;
        double first = 0, last = 0;
        block->GetSampleValue(0, 0, nullptr, &first);
        block->GetSampleValue(0, kSamples - 1, nullptr, &last);
        if (first != last) bad.fetch_add(1);  // every block holds one value throughout
        block->Unlock();
        reads.fetch_add(1);
      }
      double v = 0;
      // The value goes unchecked, as it depends on the round.
      c->GetValueAt64(0, kSamples + 1, nullptr, &v);
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(reader);

  DWORD appended = 0;
  // At least 300 rounds, then more until 200 reads are counted; the cap ends the loop even if the
  // readers never get going.
  for (int round = 1; round <= 300 || (reads.load() < 200 && round < 1000000); ++round) {
    IZELBlockDataCpp *block = datatesting::FloatBlock(std::vector<float>(kSamples, float(round)));
    c->ReplaceBlock(DWORD(round % kBlocks), block);
    // 300 rounds append 30 blocks; longer runs stop at 64, so the readers' walk stays short.
    if (round % 10 == 0 && appended < 64) {
      c->Blocks().Append(block);
      ++appended;
    }
    block->Release();
  }
  done.store(true);
  for (std::thread &t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(c->Blocks().GetCount(), DWORD(kBlocks) + appended);
  c->Release();
}
