// The page channel's block store: fill on first use, reuse, and refill after a discard.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "data/pages/pageblocks.h"
#include "storage/heap.h"

namespace {

using namespace ZELData;

// A filler whose values depend on the sample position in the channel, (f0 + i) x 0.5, so that a
// block's contents show which samples were asked for. calls counts failed attempts too.
struct Counting {
  int calls = 0;
  HRESULT result = S_OK;
  PageBlockStore::Filler Filler() {
    // The lambda holds the this pointer, so the Counting object must outlive the call that uses
    // the filler.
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

// For blocks that are both locked and referenced: GetFilledBlock hands them over so, while
// GetCachedBlock gives just the reference and needs a Lock first. The lock goes before the
// reference that keeps the block alive.
void Done(IZELBlockDataCpp *b) {
  b->Unlock();
  b->Release();
}

TEST(PageBlockStore, FillsOnceAndADiscardedBlockReadsBackTheSame) {
  PageBlockStore store(&StdHeap::Instance(), 1.0, 0.001);
  Counting c;
  IZELBlockDataCpp *b = nullptr;
  // Block 1 of 16000 samples covers samples 16000 to 31999, hence 8000.0 to 15999.5. S_FALSE is
  // the answer for a block delivered with data.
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

  // The discard above skipped the locked block, so this call is served without the filler; after
  // Done the lock is gone and the next discard does free the memory.
  ASSERT_EQ(store.GetFilledBlock(1, 40000, c.Filler(), &b), S_FALSE);
  Done(b);
  EXPECT_EQ(c.calls, 1);

  store.DiscardBlocks();
  ASSERT_EQ(store.GetFilledBlock(1, 40000, c.Filler(), &b), S_FALSE);
  EXPECT_EQ(c.calls, 2);
  EXPECT_EQ(Values(b), first);
  Done(b);
  // Block 1 brings a place for block 0 with it, although block 0 was not asked for.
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
  // With a first block of 500 samples, block 1 starts at sample 500 and has the full 16000. With
  // blocks of 16000 and 40000 samples in all, block 2 starts at 32000 and keeps the remaining
  // 8000.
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
  // Without a heap the call gives up before it asks the filler, so no values are computed for a
  // block that has nowhere to put them.
  EXPECT_EQ(noHeap.GetFilledBlock(0, 100, c.Filler(), &b), E_FAIL);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c.calls, 0);

  PageBlockStore store(&StdHeap::Instance(), 1.0, 0.001);
  EXPECT_EQ(store.GetFilledBlock(-1, 100, c.Filler(), &b), E_FAIL);
  c.result = E_OUTOFMEMORY;
  EXPECT_EQ(store.GetFilledBlock(0, 100, c.Filler(), &b), E_OUTOFMEMORY);
  EXPECT_EQ(b, nullptr);
  IZELBlockDataCpp *cached = nullptr;
  // The failed fill leaves a block in the store without memory; the next call therefore runs the
  // filler again.
  ASSERT_EQ(store.GetCachedBlock(0, &cached), S_OK);
  EXPECT_EQ(cached->HasMemory(nullptr), S_FALSE);
  cached->Release();
  c.result = S_OK;
  ASSERT_EQ(store.GetFilledBlock(0, 100, c.Filler(), &b), S_FALSE);
  EXPECT_EQ(Values(b).size(), 100u);
  Done(b);
}

// Writes that append, leave a gap, or write over the samples holding the block's extremes:
// after each, the stored range is the range of the samples the block holds.
TEST(PageBlockStore, WritesKeepTheBlockRangeOfItsSamples) {
  PageBlockStore store(&StdHeap::Instance(), 1.0, 0.001);
  const double gap = GapValue();
  struct Write {
    LONG offset;
    std::vector<double> values;
  } writes[] = {
      {0, {5, 3, 4}},        // first samples
      {3, {9, gap}},         // append, with a gap value
      {8, {-2}},             // past the count: the samples between read as gaps
      {3, {1, 1}},           // over the largest value: the range shrinks
      {8, {2}},              // over the smallest value
      {0, {gap, gap, gap}},  // every old value gone from the front
      {4, {7, 8}},           // inside, not over an extreme
  };
  // The writes build on each other. After the third, the block holds 5, 3, 4, 9, four gaps and -2,
  // range -2 to 9; the fourth overwrites the 9 and the range becomes -2 to 5, the fifth overwrites
  // the -2 and it becomes 1 to 5.
  std::vector<double> model;
  for (const Write &w : writes) {
    ASSERT_EQ(store.WriteSamples(0, w.offset, w.values.data(), LONG(w.values.size()), nullptr),
              S_OK);
    if (model.size() < size_t(w.offset)) model.resize(size_t(w.offset), gap);
    if (model.size() < w.offset + w.values.size()) model.resize(w.offset + w.values.size(), gap);
    std::copy(w.values.begin(), w.values.end(), model.begin() + w.offset);
    double lo = 3.4028235e38, hi = -3.4028235e38;
    for (double v : model)
      if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    IZELBlockDataCpp *b = nullptr;
    ASSERT_EQ(store.GetCachedBlock(0, &b), S_OK);
    ASSERT_EQ(b->Lock(0), S_OK);
    IBlockData::BlockRange r{};
    EXPECT_EQ(b->GetRange(&r), S_OK);
    EXPECT_EQ(r.minimum, float(lo)) << "write at " << w.offset;
    EXPECT_EQ(r.maximum, float(hi)) << "write at " << w.offset;
    const std::vector<double> held = Values(b);
    ASSERT_EQ(held.size(), model.size());
    // NaN is unequal to itself, so gaps on both sides are compared as 0.
    for (size_t i = 0; i < held.size(); ++i)
      EXPECT_EQ(std::isnan(held[i]) ? 0.0 : held[i], std::isnan(model[i]) ? 0.0 : model[i]);
    Done(b);
  }
  store.ReleaseWriterLocks();
}

// Random chunked appends and rewrites (as a running mean does) over a whole block.
TEST(PageBlockStore, RandomWritesKeepTheBlockRange) {
  // The fixed seed repeats the same sequence, so a failing round can be run again.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  PageBlockStore store(&StdHeap::Instance(), 1.0, 0.001);
  std::vector<double> model;
  for (int round = 0; round < 200; ++round) {
    // An offset of at most the current size leaves no hole, so the model needs no gap filling; n
    // is cut off at the end of block 0.
    const LONG offset = LONG(random() % (model.size() + 1));
    const LONG n = std::min<LONG>(LONG(1 + random() % 300), kBlockSamples - offset);
    std::vector<double> values(static_cast<size_t>(n));
    for (double &v : values) v = random() % 17 == 0 ? GapValue() : value(random);
    ASSERT_EQ(store.WriteSamples(0, offset, values.data(), n, nullptr), S_OK);
    if (model.size() < size_t(offset + n)) model.resize(size_t(offset + n));
    std::copy(values.begin(), values.end(), model.begin() + offset);
    // The model is rounded to float before comparing, as the stored range is in floats.
    float lo = 3.4028235e38f, hi = -3.4028235e38f;
    for (double v : model)
      if (std::isfinite(v)) lo = std::min(lo, float(v)), hi = std::max(hi, float(v));
    IZELBlockDataCpp *b = nullptr;
    ASSERT_EQ(store.GetCachedBlock(0, &b), S_OK);
    ASSERT_EQ(b->Lock(0), S_OK);
    IBlockData::BlockRange r{};
    b->GetRange(&r);
    ASSERT_EQ(r.minimum, lo) << "round " << round;
    ASSERT_EQ(r.maximum, hi) << "round " << round;
    Done(b);
  }
  store.ReleaseWriterLocks();
}

}  // namespace
