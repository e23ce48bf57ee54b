// One block used from two threads: locks, unlocks, writes and the last release racing the
// last unlock. Run under ThreadSanitizer with -DQV_SANITIZE=thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "data/testing/block_fixtures.h"

using namespace blocktest;

TEST(BlockStress, LockUnlockAndWriteFromTwoThreads) {
  std::vector<int16_t> samples(16000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 3);
  IZELBlockDataCpp *b = BlockWith(ZELData::kFormat16Bit, samples, &StdHeap::Instance());
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      b->AddRef();
      if (b->Lock(0) == S_OK) {
        double v = 0;
        b->GetSampleValue(0, 15999, nullptr, &v);
        if (v == double(int16_t(15999 * 3))) reads.fetch_add(1);
        b->Unlock();
      }
      b->Release();
    }
  });
  // At least 200 writes, and on until the reader has had its turn (a loaded machine may
  // start it late).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 200 || (reads.load() == 0 && std::chrono::steady_clock::now() < deadline);
       ++i) {
    MemorySink sink;
    ASSERT_EQ(b->WriteBlockData(-1, &sink.sink, nullptr), S_OK);
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(b->GetLockCount(), 0);
  EXPECT_EQ(b->Release(), 0u);
}

TEST(BlockStress, ReleaseRacingUnlockDestroysExactlyOnce) {
  CountingHeap heap;
  for (int i = 0; i < 500; ++i) {
    IZELBlockDataCpp *b = nullptr, *same = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{}, &b);
    ASSERT_EQ(b->AllocateInHeap(&heap, 4, &same), S_OK);
    std::atomic<int> go{0};
    std::thread t1([&] {
      go.fetch_add(1);
      while (go.load() < 2) {
      }
      b->Release();
    });
    std::thread t2([&] {
      go.fetch_add(1);
      while (go.load() < 2) {
      }
      b->Unlock();
    });
    t1.join();
    t2.join();
    ASSERT_EQ(heap.frees.load(), i + 1);
  }
}
