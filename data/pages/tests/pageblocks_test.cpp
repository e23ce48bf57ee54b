// The page channel's block store: fill on first use, reuse, and refill after a discard.
#include <gtest/gtest.h>

#include <vector>

#include "data/pages/pageblocks.h"
#include "storage/heap.h"

namespace {

using namespace ZELData;

struct Counting {
  int calls = 0;
  HRESULT result = S_OK;
  PageBlockStore::Filler Filler() {
    return [this](LONG f0, LONG n, double *out, LONG *count) {
      ++calls;
      if (FAILED(result)) return result;
      for (LONG i = 0; i < n; ++i) out[i] = (f0 + i) * 0.5;
      *count = n;
      return S_OK;
    };
  }
};

std::vector<double> Values(IZELBlockDataCpp *b) {
  DWORD n = 0;
  b->GetSampleCount(&n);
  std::vector<double> v(n);
  for (DWORD i = 0; i < n; ++i) b->GetSampleValue(0, i, nullptr, &v[i]);
  return v;
}

void Done(IZELBlockDataCpp *b) {
  b->Unlock();
  b->Release();
}

TEST(PageBlockStore, FillsOnceAndADiscardedBlockReadsBackTheSame) {
  PageBlockStore store(&StdHeap::Instance(), 1.0, 0.001);
  Counting c;
  IZELBlockDataCpp *b = nullptr;
  ASSERT_EQ(store.GetFilledBlock(1, 40000, c.Filler(), &b), S_FALSE);
  const std::vector<double> first = Values(b);
  ASSERT_EQ(first.size(), 16000u);
  EXPECT_EQ(first.front(), 8000.0);
  EXPECT_EQ(first.back(), 15999.5);
  IBlockData::BlockRange r{};
  EXPECT_EQ(b->GetRange(&r), S_OK);
  EXPECT_EQ(r.minimum, 8000.0f);
  EXPECT_EQ(r.maximum, 15999.5f);
  // Locked blocks keep their memory.
  store.DiscardBlocks();
  EXPECT_EQ(Values(b), first);
  Done(b);

  ASSERT_EQ(store.GetFilledBlock(1, 40000, c.Filler(), &b), S_FALSE);
  Done(b);
  EXPECT_EQ(c.calls, 1);

  store.DiscardBlocks();
  ASSERT_EQ(store.GetFilledBlock(1, 40000, c.Filler(), &b), S_FALSE);
  EXPECT_EQ(c.calls, 2);
  EXPECT_EQ(Values(b), first);
  Done(b);
  EXPECT_EQ(store.NumBlocks(), 2);
}

TEST(PageBlockStore, BlockRangesFollowTheAddressing) {
  struct Case {
    LONG first, index;
    LONGLONG count;
    double front;
    size_t size;
  } cases[] = {
      {16000, 0, 40000, 0.0, 16000}, {16000, 2, 40000, 16000.0, 8000}, {500, 0, 40000, 0.0, 500},
      {500, 1, 40000, 250.0, 16000}, {16000, 0, 10, 0.0, 10},
  };
  for (const Case &k : cases) {
    PageBlockStore store(&StdHeap::Instance(), 1.0, 0.001);
    store.SetFirstBlockSamples(k.first);
    Counting c;
    IZELBlockDataCpp *b = nullptr;
    ASSERT_EQ(store.GetFilledBlock(k.index, k.count, c.Filler(), &b), S_FALSE) << k.index;
    const std::vector<double> v = Values(b);
    ASSERT_EQ(v.size(), k.size) << k.first << " " << k.index;
    EXPECT_EQ(v.front(), k.front) << k.first << " " << k.index;
    Done(b);
  }
}

TEST(PageBlockStore, FailuresLeaveTheBlockEmptyForTheNextTry) {
  Counting c;
  IZELBlockDataCpp *b = nullptr;
  PageBlockStore noHeap(nullptr, 1.0, 0.001);
  EXPECT_EQ(noHeap.GetFilledBlock(0, 100, c.Filler(), &b), E_FAIL);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c.calls, 0);

  PageBlockStore store(&StdHeap::Instance(), 1.0, 0.001);
  EXPECT_EQ(store.GetFilledBlock(-1, 100, c.Filler(), &b), E_FAIL);
  c.result = E_OUTOFMEMORY;
  EXPECT_EQ(store.GetFilledBlock(0, 100, c.Filler(), &b), E_OUTOFMEMORY);
  EXPECT_EQ(b, nullptr);
  IZELBlockDataCpp *cached = nullptr;
  ASSERT_EQ(store.GetCachedBlock(0, &cached), S_OK);
  EXPECT_EQ(cached->HasMemory(nullptr), S_FALSE);
  cached->Release();
  c.result = S_OK;
  ASSERT_EQ(store.GetFilledBlock(0, 100, c.Filler(), &b), S_FALSE);
  EXPECT_EQ(Values(b).size(), 100u);
  Done(b);
}

}  // namespace
