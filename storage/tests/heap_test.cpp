// The standard heap, the in-memory heap and the discardable heap.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "storage/discardheap.h"
#include "storage/heap.h"

namespace {

// The in-memory heap leaves AllocHandle to the heap built on it.
struct MemHeap : ZELUtil::InMemHeap {
  STDMETHODIMP AllocHandle(ULONG, void **) override { return E_NOTIMPL; }
};

uintptr_t Low(const void *p) { return reinterpret_cast<uintptr_t>(p) & 0xFF; }

TEST(StdHeap, BlocksCarryTheirSizeAndTheHeapIsNotDiscardable) {
  StdHeap &heap = StdHeap::Instance();
  const ULONGLONG allocated = StdHeap::AllocatedBytes();
  void *p = heap.Alloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(StdHeap::AllocatedBytes() - allocated, 100u);  // other threads may add to it
  DWORD size = 0;
  std::memcpy(&size, static_cast<char *>(p) - 8, 4);
  EXPECT_EQ(size, 100u);
  void *slot = reinterpret_cast<void *>(1);
  std::memcpy(&slot, static_cast<char *>(p) - 16, sizeof slot);
  EXPECT_EQ(slot, nullptr);
  heap.Free(p);
  heap.Free(nullptr);

  VARIANT_BOOL discardable = VARIANT_TRUE;
  EXPECT_EQ(heap.IsDiscardable(&discardable), S_FALSE);
  EXPECT_EQ(discardable, VARIANT_FALSE);
  HeapStatus status{};
  EXPECT_EQ(heap.GetStatus(&status), S_OK);
  EXPECT_EQ(status.kind, kHeapStandard);
  EXPECT_EQ(status.used + status.free, status.total);
  EXPECT_EQ(heap.GetStatus(nullptr), E_FAIL);
  EXPECT_EQ(heap.IsFull(), E_NOTIMPL);

  void *h = nullptr;
  EXPECT_EQ(heap.AllocHandle(10, &h), S_OK);
  EXPECT_EQ(heap.Lock(&h), h);
  EXPECT_EQ(heap.Touch(&h), h);
  EXPECT_EQ(heap.Lock(nullptr), nullptr);
  heap.Free(h);

  IHeap *face = nullptr;
  EXPECT_EQ(heap.QueryInterface(IID_IHeap, reinterpret_cast<void **>(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IHeap *>(&heap));
  IUnknown *unknown = nullptr;
  EXPECT_EQ(heap.QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), E_NOINTERFACE);
}

TEST(InMemHeap, OrdersFollowTheRequestAndTheDataOffset) {
  MemHeap heap;
  struct Case {
    ULONG request;
    uintptr_t low;
  } cases[] = {{0, 0x00}, {256, 0x00}, {257, 0x08}, {510, 0x10}, {131000, 0x48}};
  std::vector<void *> blocks;
  for (const Case &c : cases) {
    void *p = heap.Alloc(c.request);
    ASSERT_NE(p, nullptr) << c.request;
    EXPECT_EQ(Low(p), c.low) << c.request;
    blocks.push_back(p);
  }
  EXPECT_EQ(heap.Alloc(131001), nullptr);
  EXPECT_EQ(heap.GetMaxAllocSize(), 131000u);
  EXPECT_EQ(heap.BlocksInUse(), 5u);
  EXPECT_EQ(heap.BytesInUse(), 256u + 256 + 512 + 1024 + 131072);
  for (void *p : blocks) heap.Free(p);
  EXPECT_EQ(heap.BlocksInUse(), 0u);
  // The first Alloc committed one region, and freeing everything leaves it whole.
  ASSERT_EQ(heap.Extents().size(), 1u);
  EXPECT_EQ(heap.Extents().begin()->second, ZELUtil::InMemHeap::kRegionSize);
}

TEST(InMemHeap, NeighbouringFreeBlocksJoin) {
  MemHeap heap;
  void *a = heap.Alloc(256);
  void *b = heap.Alloc(256);
  void *c = heap.Alloc(256);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(a), 256u);
  heap.Free(a);
  heap.Free(c);  // joins the rest of the region
  EXPECT_EQ(heap.Extents().size(), 2u);
  heap.Free(b);  // joins both
  EXPECT_EQ(heap.Extents().size(), 1u);
  // A freed block is reused first-fit.
  EXPECT_EQ(heap.Alloc(200), a);
}

static std::u16string g_debugOutput;

// The range goes to the debug output (the program's log), never to standard error.
TEST(DiscardHeapDefault, ReservesFromTheSystemsMemoryAndLogsItsRange) {
  g_debugOutput.clear();
  const qv::DebugSink previous = qv::SetDebugSink([](const char16_t *t) { g_debugOutput += t; });
  testing::internal::CaptureStderr();
  DiscardHeap heap;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  qv::SetDebugSink(previous);
  const std::string log = qv::Utf16ToUtf8(g_debugOutput);
  EXPECT_NE(log.find("ZELBOOTLOG: Discardable Heap start address= 0x"), std::string::npos);
  EXPECT_NE(log.find(", size= " + std::to_string(heap.ReservedSize() + DiscardHeap::kUnitSize)),
            std::string::npos);
  EXPECT_GE(heap.ReservedSize(), DiscardHeap::kCommitStep);
  EXPECT_EQ(heap.ReservedSize() % DiscardHeap::kCommitStep, 0u);
  void *p = heap.Alloc(1000);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, 1000);
  heap.Free(p);
}

// The discardable heap with a budget of two commit steps (64 units).
class DiscardHeapTest : public ::testing::Test {
 protected:
  DiscardHeap heap{2 * DiscardHeap::kCommitStep};
};

TEST_F(DiscardHeapTest, RequestSizesAndOrders) {
  EXPECT_EQ(heap.ReservedSize(), 2 * DiscardHeap::kCommitStep);
  EXPECT_EQ(heap.CommittedSize(), DiscardHeap::kCommitStep);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.Base()) % DiscardHeap::kUnitSize, 0u);
  void *a = heap.Alloc(24);
  void *b = heap.Alloc(25);
  EXPECT_EQ(DiscardHeap::OrderOf(a), 6u);
  EXPECT_EQ(DiscardHeap::OrderOf(b), 7u);
  DWORD size = 0;
  std::memcpy(&size, static_cast<char *>(b) - 8, 4);
  EXPECT_EQ(size, 25u);
  void *whole = heap.Alloc(131032);
  EXPECT_EQ(DiscardHeap::OrderOf(whole), 17u);
  EXPECT_THROW(heap.Alloc(131033), xmsg);
  try {
    heap.Alloc(131072);
  } catch (const xmsg &e) {
    EXPECT_STREQ(e.what(),
                 "Discard heap alloc failed due to requested size exceeding max allowed.");
  }
  heap.Free(a);
  heap.Free(b);
  heap.Free(whole);
  heap.Free(nullptr);

  VARIANT_BOOL discardable = VARIANT_FALSE;
  EXPECT_EQ(heap.IsDiscardable(&discardable), S_OK);
  EXPECT_EQ(discardable, VARIANT_TRUE);
  HeapStatus status{};
  EXPECT_EQ(heap.GetStatus(&status), E_FAIL);
  EXPECT_EQ(status.kind, kHeapDiscardable);
  EXPECT_EQ(status.total, 131072u);
  EXPECT_EQ(heap.IsFull(), 0);
}

TEST_F(DiscardHeapTest, FreedHalvesMergeBackIntoAWholeUnit) {
  void *a = heap.Alloc(65536 - 40);
  void *b = heap.Alloc(65536 - 40);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(a), 65536u);
  heap.Free(a);
  heap.Free(b);
  // Both halves merged: a whole-unit request takes the same place.
  void *whole = heap.Alloc(131032);
  EXPECT_EQ(whole, a);
  heap.Free(whole);
}

// Fills every unit with one handle block and unlocks them all.
std::vector<void *> FillUnlocked(DiscardHeap &heap, size_t units) {
  std::vector<void *> handles(units, nullptr);
  for (auto &h : handles) {
    EXPECT_EQ(heap.AllocHandle(131032, &h), S_OK);
    std::memset(h, 0x5A, 16);
    heap.Unlock(h);
  }
  return handles;
}

TEST_F(DiscardHeapTest, EvictionTakesUnlockedUnitsAndClearsTheirHandles) {
  auto handles = FillUnlocked(heap, 64);
  EXPECT_EQ(heap.CommittedSize(), heap.ReservedSize());
  // Keep unit 0 pinned; the clock passes over it.
  void *pinned = heap.Lock(&handles[0]);
  ASSERT_EQ(pinned, handles[0]);
  void *fresh = nullptr;
  ASSERT_EQ(heap.AllocHandle(1000, &fresh), S_OK);
  size_t evicted = 0;
  for (auto &h : handles)
    if (!h) ++evicted;
  EXPECT_EQ(evicted, 1u);
  EXPECT_NE(handles[0], nullptr);
  EXPECT_EQ(handles[1], nullptr);  // the first unlocked, not recently used unit
  EXPECT_EQ(heap.Lock(&handles[1]), nullptr);
  heap.Unlock(pinned);
  heap.Unlock(fresh);
}

TEST_F(DiscardHeapTest, LockedAndPlainBlocksAreNeverEvicted) {
  // A plain block has no handle through which its owner could learn of a discard.
  void *plain = heap.Alloc(131032);
  std::memset(plain, 0x11, 131032);
  std::vector<void *> handles(63, nullptr);
  for (auto &h : handles) ASSERT_EQ(heap.AllocHandle(131032, &h), S_OK);  // all stay locked
  void *more = nullptr;
  EXPECT_THROW(heap.AllocHandle(100, &more), xmsg);
  for (auto &h : handles) EXPECT_NE(h, nullptr);
  // Once unlocked they can go, but the plain block stays.
  for (auto &h : handles) heap.Unlock(h);
  heap.DiscardUnlocked();
  for (auto &h : handles) EXPECT_EQ(h, nullptr);
  EXPECT_EQ(static_cast<unsigned char *>(plain)[131031], 0x11);
  ASSERT_EQ(heap.AllocHandle(100, &more), S_OK);
  EXPECT_NE(more, nullptr);
  heap.Free(plain);
}

TEST_F(DiscardHeapTest, LockCountsNeitherGoBelowZeroNorWrap) {
  void *h = nullptr;
  ASSERT_EQ(heap.AllocHandle(100, &h), S_OK);
  size_t unit = size_t(static_cast<uint8_t *>(h) - heap.Base()) / DiscardHeap::kUnitSize;
  EXPECT_EQ(heap.UnitLockCount(unit), 1u);
  heap.Unlock(h);
  heap.Unlock(h);  // one too many
  EXPECT_EQ(heap.UnitLockCount(unit), 0u);
  // More than 65535 locks: a 16-bit count would wrap to 0 and let the unit go.
  for (int i = 0; i < 65537; ++i) ASSERT_EQ(heap.Lock(&h), h);
  EXPECT_EQ(heap.UnitLockCount(unit), 65537u);
  heap.DiscardUnlocked();
  EXPECT_NE(h, nullptr);
  for (int i = 0; i < 65537; ++i) heap.Unlock(h);
  EXPECT_EQ(heap.UnitLockCount(unit), 0u);
  EXPECT_EQ(heap.OutstandingLocks(), 0);
}

TEST_F(DiscardHeapTest, DiscardUnlockedLeavesLockedAndFreeUnits) {
  void *locked = nullptr, *loose = nullptr;
  ASSERT_EQ(heap.AllocHandle(131032, &locked), S_OK);
  ASSERT_EQ(heap.AllocHandle(1000, &loose), S_OK);
  heap.Unlock(loose);
  void *keep = locked;
  heap.DiscardUnlocked();
  EXPECT_EQ(locked, keep);
  EXPECT_EQ(loose, nullptr);
  // Every unit but the locked one is free again: 63 whole units can be had without eviction.
  std::vector<void *> more(63, nullptr);
  for (auto &h : more) ASSERT_EQ(heap.AllocHandle(131032, &h), S_OK);
  EXPECT_EQ(locked, keep);
  // Touch registers the handle and returns the data.
  EXPECT_EQ(heap.Touch(&locked), keep);
  heap.Unlock(locked);
  for (auto &h : more) heap.Unlock(h);
}

// Readers pin, check and unpin their blocks while a writer allocates and forces eviction:
// a pinned block's contents never change under its reader.
TEST(DiscardHeapStress, ConcurrentReadersAndEviction) {
  DiscardHeap heap(DiscardHeap::kCommitStep);  // 32 units
  constexpr int kBlocks = 24;
  struct Block {
    void *handle = nullptr;
    std::atomic<int> state{0};  // 0 free to take, 1 owned by a reader
  };
  std::vector<Block> blocks(kBlocks);
  std::atomic<bool> stop{false};
  std::atomic<long> checks{0}, reloads{0}, churned{0};
  std::mutex loadMutex;

  auto reader = [&](int seed) {
    std::mt19937 rng(seed);
    while (!stop.load()) {
      Block &b = blocks[rng() % kBlocks];
      int expected = 0;
      if (!b.state.compare_exchange_strong(expected, 1)) continue;
      void *p = heap.Lock(&b.handle);
      if (!p) {
        // Discarded (or never loaded): load it again under a new handle.
        std::lock_guard lock(loadMutex);
        if (heap.AllocHandle(60000, &b.handle) == S_OK) {
          std::memset(b.handle, int(&b - blocks.data()), 60000);
          p = b.handle;
          ++reloads;
        }
      }
      if (p) {
        auto *bytes = static_cast<unsigned char *>(p);
        unsigned char v = bytes[0];
        for (int i = 0; i < 60000; i += 997) ASSERT_EQ(bytes[i], v);
        ASSERT_EQ(v, static_cast<unsigned char>(&b - blocks.data()));
        ++checks;
        heap.Unlock(p);
      }
      b.state.store(0);
    }
  };
  // The heap clears a handle when it discards the block, so every handle outlives the heap's
  // use of it: one slot per allocation, never reused.
  std::deque<void *> churnHandles;
  auto churn = [&] {
    std::mt19937 rng(99);
    while (!stop.load()) {
      try {
        std::lock_guard lock(loadMutex);
        void *&h = churnHandles.emplace_back(nullptr);
        if (heap.AllocHandle(1000 + rng() % 100000, &h) == S_OK) heap.Unlock(h);
      } catch (const xmsg &) {
      }
      if (rng() % 8 == 0) heap.DiscardUnlocked();
      ++churned;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(reader, i + 1);
  threads.emplace_back(churn);
  // Until the verdict's conditions hold, however slow the machine: a discarded block loaded
  // again, the readers' checks and the churn's allocations under way. The bound only ends a hang.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(reloads.load() > kBlocks && checks.load() >= 200 && churned.load() >= 2000) &&
         std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  stop.store(true);
  for (auto &t : threads) t.join();
  EXPECT_GT(checks.load(), 0);
  EXPECT_GT(reloads.load(), kBlocks);
}

}  // namespace
