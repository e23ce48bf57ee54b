/*
 * Checks sample blocks through their public interface: creation for four formats, locks and
 * references, loading from a backing stream, appending, copying, compacting, checksums, ranges and
 * enumerators. Most tests create a block, give it memory from a heap that counts or discards, act
 * on it, and then read back samples, blob words or heap counters. The sample heap and the
 * enumerator factories are settings shared by the whole process, so a test that replaces one puts
 * it back before it ends. Blocks are released by hand, and a block must go before the local heap
 * that holds its memory.
 */
#include "data/blocks/blockdata.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "data/enums/recordenum.h"
#include "data/testing/block_fixtures.h"
#include "platform/testing/com_faces.h"
#include "storage/discardheap.h"

using namespace blocktest;
using ZELData::BlockHeader;
using ZELData::BlockRange;

namespace {

// Marker floats are compared as bit patterns, because == is false for any NaN and takes -0.0 for
// 0.0.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Serves a fixed list of floats to FillFromEnum. It lives on the test's stack, so its reference
// counts are constants and no release destroys it; the calls the tests don't need answer
// E_NOTIMPL.
class FakeFloatEnum : public IEnumFloatEx {
 public:
  explicit FakeFloatEnum(std::vector<float> values) : m_values(std::move(values)) {}
  STDMETHODIMP QueryInterface(REFIID, void **o) override {
    *o = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP HasData(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    // Hands out what is left when less than count remains, and the S_FALSE below tells the reader
    // that the list ran short.
    ULONG n = std::min<ULONG>(count, ULONG(m_values.size() - m_next));
    for (ULONG i = 0; i < n; ++i) values[i] = m_values[m_next++];
    *delivered = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<float> m_values;
  size_t m_next = 0;
};

}  // namespace

TEST(Block, FactoryMakesTheFormatsAndAnswersTheirCodes) {
  struct Case {
    DWORD code;
    DWORD reported;
    DWORD maxBlob;
    DWORD maxPacked;
    DWORD allocFor10;
  };
  // An allocation is 16 bytes plus room for two more samples than asked: 10 doubles take 16 + 12 x
  // 8 = 112. The largest blob size leaves out the first word, so 16000 int16 samples give 12 +
  // 32000 = 32012. The largest packed size for them is 500 groups of 68 bytes, 34000, plus 268
  // plus 16 = 34284. A double block reports the float code.
  const Case cases[] = {{ZELData::kFormat12Bit, ZELData::kFormat12Bit, 32012, 34284, 40},
                        {ZELData::kFormat16Bit, ZELData::kFormat16Bit, 32012, 34284, 40},
                        {ZELData::kFormatFloat, ZELData::kFormatFloat, 64012, 64520, 64},
                        {ZELData::kFormatDouble, ZELData::kFormatFloat, 128012, 129024, 112}};
  for (const Case &c : cases) {
    IZELBlockDataCpp *b = nullptr;
    ASSERT_EQ(CreateBlockData(c.code, BlockHeader{7, 3, 0x80000000}, &b), 0);
    DWORD v = 0;
    b->GetFormatCode(&v);
    EXPECT_EQ(v, c.reported);
    b->GetMaxBlobSize(&v);
    EXPECT_EQ(v, c.maxBlob);
    b->GetMaxPackedSize(&v);
    EXPECT_EQ(v, c.maxPacked);
    b->GetAllocSize(10, &v);
    EXPECT_EQ(v, c.allocFor10);
    EXPECT_EQ(b->GetRefCount(), 1u);
    EXPECT_EQ(b->IsOpen(nullptr), S_OK);
    BlockRange r;
    EXPECT_EQ(b->GetRange(&r), S_FALSE);  // no memory
    EXPECT_EQ(Bits(r.minimum), ZELData::kUnsetFloatBits);
    EXPECT_EQ(b->Lock(0), S_FALSE);
    void *q = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IBlockData, &q), S_OK);
    EXPECT_EQ(b->QueryInterface(IID_IMemBytes, &q), S_OK);
    EXPECT_EQ(b->QueryInterface(IID_IPersistBlockAlloc, &q), E_NOINTERFACE);
    EXPECT_EQ(q, nullptr);
    // The two successful queries raised the count from 1 to 3, so three releases are needed, and
    // the refused one must not have added any.
    EXPECT_EQ(b->Release(), 2u);
    b->Release();
    EXPECT_EQ(b->Release(), 0u);
  }
  // Starts as a non-null pointer, so the check below proves that the factory cleared it on
  // failure.
  IZELBlockDataCpp *none = reinterpret_cast<IZELBlockDataCpp *>(1);
  EXPECT_NE(CreateBlockData(0x80020002, BlockHeader{}, &none), 0);
  EXPECT_EQ(none, nullptr);
}

TEST(Block, AnswersTheBlockAndMemoryFaces) {
  IZELBlockDataCpp *b = nullptr;
  ASSERT_EQ(CreateBlockData(ZELData::kFormatFloat, BlockHeader{}, &b), 0);
  qv::testing::ExpectFaces(b, {QV_FACE(IUnknown, b), QV_FACE(IBlockData, b), QV_FACE(IMemBytes, b)},
                           {&IID_IPersistBlockAlloc});
  b->Release();
}

// References and locks both keep a block alive. Whichever goes last must free the memory, and the
// count of frees shows that it happens once.
TEST(Block, LastReleaseOrLastUnlockDestroysExactlyOnce) {
  for (bool releaseFirst : {true, false}) {
    CountingHeap heap;
    IZELBlockDataCpp *b = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, BlockHeader{}, &b);
    IZELBlockDataCpp *same = nullptr;
    // The allocation returns the same block, already holding one lock.
    ASSERT_EQ(b->AllocateInHeap(&heap, 100, &same), S_OK);
    EXPECT_EQ(same, b);
    EXPECT_EQ(b->GetLockCount(), 1);
    if (releaseFirst) {
      EXPECT_EQ(b->Release(), 0u);
      EXPECT_EQ(heap.frees.load(), 0);  // the lock keeps it
      EXPECT_EQ(b->Unlock(), S_OK);
    } else {
      EXPECT_EQ(b->Unlock(), S_OK);
      // An unlock without a lock is refused and leaves the count at 0.
      EXPECT_EQ(b->Unlock(), E_FAIL);
      EXPECT_EQ(b->GetLockCount(), 0);
      EXPECT_EQ(heap.frees.load(), 0);
      b->Release();
    }
    EXPECT_EQ(heap.frees.load(), 1);
  }
}

TEST(Block, LockAfterADiscardAsksForALoad) {
  DiscardingHeap heap;
  ZELData::SetSampleHeap(&heap);
  std::vector<int16_t> samples = {1, -2, 3};
  // Four bytes stand before the blob, so the backing offset of 4 also checks that loading starts
  // where it was told to.
  Bytes file = {0x55, 0x55, 0x03, 0xAA};
  Bytes blob = RawBlob(samples);
  file.insert(file.end(), blob.begin(), blob.end());
  IZELBlockDataCpp *b = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 3, 0}, &b);
  LONGLONG at = 4;
  b->SetBacking(MemStream(file, u"/tmp/lock-after-discard"), &at, 0x80000000);
  // S_FALSE means no samples are in memory and no lock was taken; the caller then has to call
  // LoadFromBacking, which returns the block locked.
  EXPECT_EQ(b->Lock(0), S_FALSE);
  IZELBlockDataCpp *locked = nullptr;
  ASSERT_EQ(b->LoadFromBacking(0, &locked), S_OK);
  EXPECT_EQ(locked, b);
  EXPECT_EQ(b->GetLockCount(), 1);
  EXPECT_EQ(b->Discard(), S_FALSE);  // locked: kept
  EXPECT_EQ(b->HasMemory(nullptr), S_OK);
  // The samples are already there, so nothing is loaded.
  EXPECT_EQ(b->LoadFromBacking(0, &locked), S_FALSE);
  b->Unlock();
  heap.DiscardOwner();
  EXPECT_EQ(b->HasMemory(nullptr), S_FALSE);
  EXPECT_EQ(b->Lock(0), S_FALSE);
  ASSERT_EQ(b->LoadFromBacking(0, &locked), S_OK);
  // The second sample, -2, must come back after the reload, read from the stream again.
  double v = 0;
  EXPECT_EQ(b->GetSampleValue(0, 1, nullptr, &v), S_OK);
  EXPECT_EQ(v, -2.0);
  b->Unlock();
  b->Release();
  // The heap is local to this test, so the process-wide setting must not point to it any longer.
  ZELData::SetSampleHeap(nullptr);
}

// Every way a block takes memory from the discardable heap leaves exactly the block's own locks
// on it: unlocked, the heap can take the memory away and Lock then asks for a load.
TEST(Block, OnTheDiscardHeapOnlyTheBlocksLocksPinItsMemory) {
  const std::vector<int16_t> samples = {1, -2, 3};
  Bytes file = {0x55, 0x55, 0x03, 0xAA};
  Bytes blob = RawBlob(samples);
  file.insert(file.end(), blob.begin(), blob.end());
  // Each way returns the block with one lock held.
  using Make = IZELBlockDataCpp *(*)(IHeap * heap, const Bytes &file);
  // The lambdas capture nothing, which lets them convert to this plain function pointer.
  struct Case {
    const char *name;
    Make make;
  };
  const Case cases[] = {
      {"AllocateInHeap",
       [](IHeap *heap, const Bytes &) {
         IZELBlockDataCpp *b = nullptr, *same = nullptr;
         CreateBlockData(ZELData::kFormat16Bit, BlockHeader{}, &b);
         EXPECT_EQ(b->AllocateInHeap(heap, 100, &same), S_OK);
         return b;
       }},
      {"Compact",
       [](IHeap *heap, const Bytes &) {
         IZELBlockDataCpp *b = nullptr, *same = nullptr;
         CreateBlockData(ZELData::kFormat16Bit, BlockHeader{}, &b);
         // Room for 16000 samples with three used makes Compact move them to a smaller piece. The
         // lock from the allocation is given back first, and the one taken afterwards is the lock
         // the case must return.
         b->AllocateInHeap(heap, 16000, &same);
         const int16_t s[3] = {1, -2, 3};
         DWORD appended = 0;
         b->AppendSamples(0, 3, 2, s, VARIANT_FALSE, &appended);
         b->Unlock();
         EXPECT_EQ(b->Compact(nullptr), S_OK);
         EXPECT_EQ(b->Lock(0), S_OK);
         return b;
       }},
      {"CopyRange",
       [](IHeap *heap, const Bytes &) {
         // The source lives on the standard heap, so the locks counted on the discard heap are the
         // copy's alone.
         IZELBlockDataCpp *source =
             BlockWith(ZELData::kFormat16Bit, std::vector<int16_t>{1, -2, 3}, &StdHeap::Instance());
         IZELBlockDataCpp *copy = nullptr;
         // The copy comes back unlocked, so the lock each case must hold is taken separately.
         EXPECT_EQ(source->CopyRange(heap, 0, 2, &copy), S_OK);
         source->Release();
         EXPECT_EQ(copy->Lock(0), S_OK);
         return copy;
       }},
      {"LoadFromBacking",
       [](IHeap *, const Bytes &file) {
         IZELBlockDataCpp *b = nullptr, *locked = nullptr;
         CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 3, 0}, &b);
         LONGLONG at = 4;
         b->SetBacking(MemStream(file, u"/tmp/discard-heap-pins"), &at, 0x80000000);
         EXPECT_EQ(b->LoadFromBacking(0, &locked), S_OK);
         return b;
       }},
  };
  for (const Case &c : cases) {
    for (bool keepLocked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (keepLocked ? " locked" : " unlocked"));
      // A new heap for each case, so its outstanding locks start from 0.
      DiscardHeap heap(DiscardHeap::kCommitStep);
      ZELData::SetSampleHeap(&heap);
      IZELBlockDataCpp *b = c.make(&heap, file);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->GetLockCount(), 1);
      EXPECT_EQ(heap.OutstandingLocks(), 1);
      if (!keepLocked) {
        EXPECT_EQ(b->Unlock(), S_OK);
        EXPECT_EQ(heap.OutstandingLocks(), 0);
      }
      heap.DiscardUnlocked();
      EXPECT_EQ(b->HasMemory(nullptr), keepLocked ? S_OK : S_FALSE);
      if (keepLocked) {
        b->Unlock();
      } else {
        // The failed lock must not leave a count behind on the block or, as checked below, on the
        // heap.
        EXPECT_EQ(b->Lock(0), S_FALSE);
        EXPECT_EQ(b->GetLockCount(), 0);
      }
      EXPECT_EQ(heap.OutstandingLocks(), 0);
      b->Release();
      ZELData::SetSampleHeap(nullptr);
    }
  }
}

// Without a sample heap of their own, loaded samples live in the bounded load heap: paging
// through many more blocks than it holds keeps it within its budget, a block whose memory was
// taken back reads the same samples again, a locked block keeps its memory, and loads beyond
// what the heap can give while everything is locked still succeed.
TEST(Block, LoadedSamplesStayWithinTheLoadHeap) {
  // With no sample heap set, loads go to the load heap first.
  ZELData::SetSampleHeap(nullptr);
  auto *loadHeap = dynamic_cast<DiscardHeap *>(ZELData::LoadHeap());
  ASSERT_NE(loadHeap, nullptr);
  // Four full 16-bit blobs, each of its own samples; every block reads one of them.
  constexpr int kBlobs = 4;
  constexpr DWORD kCount = ZELData::kMaxBlockSamples;
  Bytes file = {0x55, 0x55, 0x03, 0xAA};
  std::vector<LONGLONG> places;
  for (int k = 0; k < kBlobs; ++k) {
    std::vector<int16_t> samples(kCount);
    // The mask keeps values within 0 to 32767, so they fit an int16 and can be worked out again in
    // samplesRight.
    for (DWORD i = 0; i < kCount; ++i) samples[i] = int16_t((i * 7 + k * 1000) & 0x7FFF);
    places.push_back(LONGLONG(file.size()));
    Bytes blob = RawBlob(samples);
    file.insert(file.end(), blob.begin(), blob.end());
  }
  HBlkIStream stream = MemStream(file, u"/tmp/load-heap-bound");
  // A full 16-bit blob takes a 32 KiB piece of the heap.
  const size_t capacity = ZELData::kLoadHeapBytes / 32768;
  // Three times as many blocks as fit, so paging through them must take memory back from earlier
  // ones.
  const size_t n = capacity * 3;
  std::vector<IZELBlockDataCpp *> blocks(n);
  for (size_t b = 0; b < n; ++b) {
    CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, kCount, 0}, &blocks[b]);
    blocks[b]->SetBacking(stream, &places[b % kBlobs], 0x80000000);
  }
  // Checks the second and the last sample, computed by the same formula as the file. Block 9 reads
  // blob 1, so its second sample is 7 + 1000 = 1007.
  auto samplesRight = [&](size_t b) {
    double first = 0, last = 0;
    const int k = int(b % kBlobs);
    return blocks[b]->GetSampleValue(0, 1, nullptr, &first) == S_OK &&
           blocks[b]->GetSampleValue(0, kCount - 1, nullptr, &last) == S_OK &&
           first == double((7 + k * 1000) & 0x7FFF) &&
           last == double(((kCount - 1) * 7 + k * 1000) & 0x7FFF);
  };
  // This lock is kept while the others page, to show that the heap works around a locked block; it
  // is given back in the last unlock loop.
  ASSERT_EQ(ZELData::LockLoaded(blocks[0]), S_OK);  // held throughout
  for (size_t b = 1; b < n; ++b) {
    ASSERT_EQ(ZELData::LockLoaded(blocks[b]), S_OK) << b;
    EXPECT_TRUE(samplesRight(b)) << b;
    blocks[b]->Unlock();
  }
  EXPECT_LE(loadHeap->CommittedSize(), ZELData::kLoadHeapBytes);
  EXPECT_EQ(blocks[0]->HasMemory(nullptr), S_OK);
  EXPECT_TRUE(samplesRight(0));
  // A block of another unit than the locked one's was taken back, and reads its samples again.
  EXPECT_EQ(blocks[9]->HasMemory(nullptr), S_FALSE);
  const ULONGLONG loads = ZELData::BlockLoadsFromBacking();
  ASSERT_EQ(ZELData::LockLoaded(blocks[9]), S_OK);
  EXPECT_TRUE(samplesRight(9));
  // The counter has grown, so the samples really were read from the stream again and not found in
  // leftover memory.
  EXPECT_GT(ZELData::BlockLoadsFromBacking(), loads);
  blocks[9]->Unlock();

  // More blocks locked at once than the heap holds: the rest come from the sample heap.
  size_t fromSampleHeap = 0;
  // Together with block 0, capacity + 8 blocks are now locked. The load heap has room for at most
  // capacity of them, so at least 8 must take their memory from the sample heap.
  for (size_t b = 1; b < capacity + 8; ++b) {
    ASSERT_EQ(ZELData::LockLoaded(blocks[b]), S_OK) << b;
    EXPECT_TRUE(samplesRight(b)) << b;
    if (static_cast<BlockDataBase *>(blocks[b])->Heap() == ZELData::SampleHeap()) ++fromSampleHeap;
  }
  EXPECT_GE(fromSampleHeap, 8u);
  EXPECT_LE(loadHeap->CommittedSize(), ZELData::kLoadHeapBytes);
  // Starts at 0 to include the block locked since the beginning.
  for (size_t b = 0; b < capacity + 8; ++b) blocks[b]->Unlock();
  for (IZELBlockDataCpp *b : blocks) b->Release();
}

TEST(Block, AppendSamplesRoomChecksumAndRange) {
  IZELBlockDataCpp *b = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{}, &b);
  IZELBlockDataCpp *same = nullptr;
  // Room for 10 samples is 16 + 24 bytes, hence 12 places. The last is needed for the spare copy,
  // so 11 samples go in, 12 are refused, and after the 11 not one more fits.
  b->AllocateInHeap(&StdHeap::Instance(), 10, &same);
  std::vector<int16_t> s(12, 3);
  s[4] = -7;
  DWORD appended = 0;
  // A sample size of 4 does not match a 16-bit block and is refused; a count of 0 is no error but
  // answers S_FALSE.
  EXPECT_EQ(b->AppendSamples(0, 1, 4, s.data(), VARIANT_FALSE, &appended), E_FAIL);
  EXPECT_EQ(b->AppendSamples(0, 0, 2, s.data(), VARIANT_FALSE, &appended), S_FALSE);
  EXPECT_EQ(b->AppendSamples(0, 12, 2, s.data(), VARIANT_FALSE, &appended), E_FAIL);
  EXPECT_EQ(b->AppendSamples(0, 11, 2, s.data(), VARIANT_TRUE, &appended), S_OK);
  EXPECT_EQ(appended, 11u);
  EXPECT_EQ(b->AppendSamples(0, 1, 2, s.data(), VARIANT_FALSE, &appended), E_FAIL);
  DWORD n = 0, sum = 0;
  void *blob = nullptr;
  b->GetMemory(&n, &blob);
  EXPECT_EQ(n, 16u + 22);
  // Eleven samples, ten of 3 and one of -7, add up to 23.
  EXPECT_EQ(Pack::BlobWord(blob, 4), DWORD(10 * 3 - 7));
  EXPECT_EQ(Pack::BlobWord(blob, 12), ZELData::kBlobChecksumValid);
  int16_t spare = 0;  // the spare copy: the blob's last two bytes
  std::memcpy(&spare, static_cast<const BYTE *>(blob) + 16 + 22, 2);
  EXPECT_EQ(spare, 3);
  EXPECT_EQ(b->ComputeChecksum(&sum, VARIANT_FALSE), S_OK);
  BlockRange r;
  b->GetRange(&r);
  EXPECT_EQ(r.minimum, -7.0f);
  EXPECT_EQ(r.maximum, 3.0f);
  b->Unlock();
  b->Release();

  // Flag bit 0 keeps the cached range.
  IZELBlockDataCpp *k = nullptr;
  CreateBlockData(ZELData::kFormatFloat, BlockHeader{}, &k);
  k->AllocateInHeap(&StdHeap::Instance(), 4, &same);
  BlockHeader h{};
  BlockRange kept{1.0f, 2.0f};
  k->SetHeaderAndRange(&h, &kept);
  float f[2] = {5.0f, 6.0f};
  EXPECT_EQ(k->AppendSamples(1, 2, 4, f, VARIANT_FALSE, &appended), S_OK);
  k->GetRange(&r);
  EXPECT_EQ(r.minimum, 1.0f);
  k->Unlock();
  k->Release();
}

TEST(Block, CopyRangeCopiesUpToTheCount) {
  std::vector<int16_t> s = {10, 11, 12, 13, 14, 15};
  IZELBlockDataCpp *b = BlockWith(ZELData::kFormat16Bit, s, &StdHeap::Instance());
  struct Case {
    DWORD first, last;
    HRESULT result;
    DWORD count;
  };
  // The end is exclusive and cut at the sample count: 2 to 100 of six samples gives four, 1 to 3
  // gives two. Starting exactly at the count gives an empty block with S_FALSE, starting beyond it
  // E_FAIL, and a block comes back in both cases.
  for (const Case &c : {Case{2, 100, S_OK, 4}, Case{1, 3, S_OK, 2}, Case{6, 9, S_FALSE, 0},
                        Case{8, 9, E_FAIL, 0}}) {
    IZELBlockDataCpp *copy = nullptr;
    EXPECT_EQ(b->CopyRange(&StdHeap::Instance(), c.first, c.last, &copy), c.result) << c.first;
    ASSERT_NE(copy, nullptr);
    // Preset to a wrong count, so a call that leaves it alone is noticed.
    DWORD count = 99;
    copy->GetSampleCount(&count);
    EXPECT_EQ(count, c.count);
    if (count) {
      double v = 0;
      copy->GetSampleValue(0, 0, nullptr, &v);
      EXPECT_EQ(v, 10.0 + c.first);
      BlockRange r;
      copy->GetRange(&r);
      EXPECT_EQ(r.minimum, 10.0f);  // the source's range, unchanged
    }
    EXPECT_EQ(copy->Release(), 0u);
  }
  b->Release();
}

TEST(Block, CompactShrinksAWastefulPieceOnce) {
  CountingHeap heap;
  IZELBlockDataCpp *b = BlockWith(ZELData::kFormat16Bit, std::vector<int16_t>{1, 2, 3}, &heap);
  // BlockWith allocates for the samples only: give it a large piece instead.
  IZELBlockDataCpp *big = nullptr, *same = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{}, &big);
  big->AllocateInHeap(&heap, 16000, &same);
  int16_t s[3] = {4, 5, 6};
  DWORD appended = 0;
  big->AppendSamples(0, 3, 2, s, VARIANT_FALSE, &appended);
  big->Unlock();
  // 16 bytes plus 16002 samples of 2 bytes. After compacting, the piece is 16 + 6 = 22 bytes,
  // without the spare places.
  EXPECT_EQ(static_cast<BlockDataBase *>(big)->AllocSize(), 32020u);
  EXPECT_EQ(big->Compact(nullptr), S_OK);
  EXPECT_EQ(static_cast<BlockDataBase *>(big)->AllocSize(), 22u);
  // The large piece has gone back to the heap, and the small one is still in use.
  EXPECT_EQ(heap.frees.load(), 1);
  double v = 0;
  big->GetSampleValue(0, 2, nullptr, &v);
  EXPECT_EQ(v, 6.0);
  // The piece now fits its samples, so a second call finds nothing to do.
  EXPECT_EQ(big->Compact(nullptr), S_FALSE);
  big->Lock(0);
  big->Unlock();
  EXPECT_EQ(b->Compact(nullptr), S_FALSE);  // 16 + 5 samples: not more than twice its length
  big->Release();
  b->Release();
}

// The 16-bit checksum is the wrapping sum of the sign-extended samples, whatever the count
// and the alignment of the samples.
TEST(Block, SixteenBitChecksumIsTheWrappingSumOfTheSamples) {
  // The extra 40 samples leave room for the largest count at the largest offset, 16000 + 7.
  std::vector<int16_t> samples(16000 + 40);
  // A fixed seed makes the same samples on each run.
  uint32_t seed = 12345;
  for (auto &v : samples) {
    seed = seed * 1664525u + 1013904223u;
    v = int16_t(seed >> 16);
  }
  // Neighbouring extremes cancel to -1 a pair, so two samples give 0xFFFFFFFF. A sum kept in 16
  // bits or without sign extension would come out different.
  for (size_t i = 0; i < 64; ++i) samples[i] = (i & 1) ? int16_t(-32768) : int16_t(32767);
  // Counts just below, at and just above 16 test both whole groups and leftovers; the offsets move
  // the first sample by 2 and 14 bytes.
  for (size_t count : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(33),
                       size_t(1000), size_t(16000)}) {
    for (size_t offset : {size_t(0), size_t(1), size_t(7)}) {
      DWORD expected = 0;
      for (size_t i = 0; i < count; ++i) expected += DWORD(int32_t(samples[offset + i]));
      EXPECT_EQ(BlockData16Bit::Checksum(samples.data() + offset, count), expected)
          << count << " samples from " << offset;
    }
  }
}

TEST(Block, PatternsAndChecksumsOfTheFormats) {
  struct Case {
    DWORD code;
    LONG kind;
    double first, second;
  };
  // The float patterns alternate around the square root of the largest float, taken in float
  // precision and then widened, so that it equals the stored value exactly.
  const double a = double(std::sqrt(3.4028235e38f));
  const double inf = std::numeric_limits<double>::infinity();
  // With kind 1 the first two samples are equal; with the other kinds used here they have opposite
  // signs. The 12-bit values are read times 16, so 2047 shows as 32752.
  const Case cases[] = {
      {ZELData::kFormat12Bit, 1, 32768, 32768},   {ZELData::kFormat12Bit, 0, 2047 * 16, -2047 * 16},
      {ZELData::kFormat16Bit, 1, -32768, -32768}, {ZELData::kFormat16Bit, 0, 32767, -32767},
      {ZELData::kFormatFloat, 1, -inf, -inf},     {ZELData::kFormatFloat, 0, a, -a},
      {ZELData::kFormatDouble, 1, -inf, -inf},    {ZELData::kFormatDouble, LONG(0x80000000), a, -a},
  };
  for (const Case &c : cases) {
    IZELBlockDataCpp *b = nullptr;
    CreateBlockData(c.code, BlockHeader{0, 16000, 0}, &b);
    ASSERT_EQ(b->FillWithPattern(c.kind), S_OK);
    double v[2];
    b->GetSampleValue(0, 0, nullptr, &v[0]);
    b->GetSampleValue(0, 1, nullptr, &v[1]);
    EXPECT_EQ(v[0], c.first) << std::hex << c.code << " " << c.kind;
    EXPECT_EQ(v[1], c.second) << std::hex << c.code << " " << c.kind;
    void *blob = nullptr;
    b->GetMemory(nullptr, &blob);
    // The pattern is marked in the blob itself, beside the flag saying that its checksum word is
    // valid.
    EXPECT_EQ(Pack::BlobWord(blob, 12), ZELData::kBlobPatternData | ZELData::kBlobChecksumValid);
    DWORD sum = 0;
    EXPECT_EQ(b->ComputeChecksum(&sum, VARIANT_FALSE), S_OK);
    b->Release();
  }
  // The checksum words: int16 sign-extended, float patterns, low halves of doubles.
  IZELBlockDataCpp *i16 =
      BlockWith(ZELData::kFormat16Bit, std::vector<int16_t>{-1, 2}, &StdHeap::Instance());
  IZELBlockDataCpp *f32 =
      BlockWith(ZELData::kFormatFloat, std::vector<float>{1.0f}, &StdHeap::Instance());
  IZELBlockDataCpp *f64 = BlockWith(
      ZELData::kFormatDouble, std::vector<double>{std::bit_cast<double>(0x1234567800000009ull)},
      &StdHeap::Instance());
  DWORD sum = 0;
  i16->ComputeChecksum(&sum, VARIANT_FALSE);
  EXPECT_EQ(sum, 1u);
  f32->ComputeChecksum(&sum, VARIANT_FALSE);
  EXPECT_EQ(sum, 0x3F800000u);
  f64->ComputeChecksum(&sum, VARIANT_FALSE);
  EXPECT_EQ(sum, 9u);
  for (auto *b : {i16, f32, f64}) b->Release();
}

TEST(Block, ReadingsRangesAndSampleValues) {
  IZELBlockDataCpp *b12 =
      BlockWith(ZELData::kFormat12Bit, std::vector<int16_t>{-2048, 2047}, &StdHeap::Instance());
  double v = 0;
  b12->GetSampleValue(0, 0, nullptr, &v);
  // A 12-bit sample is read times 16: -2048 becomes -32768 and 2047 becomes 32752.
  EXPECT_EQ(v, -32768.0);
  b12->GetSampleValue(0, 1, nullptr, &v);
  EXPECT_EQ(v, 32752.0);
  const double scale[2] = {0.5, 16.0};
  b12->GetSampleValue(0, 1, scale, &v);
  // The second scale value is added before the first one multiplies: (32752 + 16) x 0.5 = 16384.
  EXPECT_EQ(v, (32752.0 + 16.0) * 0.5);
  // An index past the last sample fails and still fills the output with the no-value pattern.
  EXPECT_EQ(b12->GetSampleValue(0, 2, nullptr, &v), E_FAIL);
  EXPECT_EQ(std::bit_cast<uint64_t>(v), ZELData::kNoValueDoubleBits);
  float f = 0;
  EXPECT_EQ(b12->GetSampleValueFloat(0, 2, nullptr, &f), E_FAIL);
  EXPECT_EQ(Bits(f), ZELData::kUnsetFloatBits);
  BlockRange r;
  // An end of 100 is cut to the two samples present, while the empty range 1 to 1 below gives the
  // unset marker.
  b12->ComputeMinMax(0, 100, &r);
  EXPECT_EQ(r.minimum, -32768.0f);
  EXPECT_EQ(r.maximum, 32752.0f);
  b12->ComputeMinMax(1, 1, &r);
  EXPECT_EQ(Bits(r.minimum), ZELData::kUnsetFloatBits);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  IZELBlockDataCpp *onlyNan =
      BlockWith(ZELData::kFormatFloat, std::vector<float>{nan, nan}, &StdHeap::Instance());
  onlyNan->ComputeMinMax(0, 2, &r);
  // NaN samples take no part in the comparison, so the starting values remain: the largest float
  // as minimum and its negative as maximum, an inverted range.
  EXPECT_EQ(r.minimum, 3.4028235e38f);
  EXPECT_EQ(r.maximum, -3.4028235e38f);

  // An open block computes its range each time and leaves the cached members unset.
  IZELBlockDataCpp *open =
      BlockWith(ZELData::kFormatFloat, std::vector<float>{1.0f, -4.0f}, &StdHeap::Instance());
  BlockHeader h{0, 2, ZELData::kBlockOpen};
  BlockRange unset{ZELData::UnsetFloat(), ZELData::UnsetFloat()};
  open->SetHeaderAndRange(&h, &unset);
  open->GetRange(&r);
  EXPECT_EQ(r.minimum, -4.0f);
  EXPECT_EQ(Bits(static_cast<BlockDataBase *>(open)->CachedRange().minimum),
            ZELData::kUnsetFloatBits);
  void *first = nullptr, *end = nullptr;
  EXPECT_EQ(open->GetDataBounds(0, &first, &end), S_OK);
  // The end points just past the last sample: two floats of 4 bytes.
  EXPECT_EQ(static_cast<BYTE *>(end) - static_cast<BYTE *>(first), 8);
  for (auto *b : {b12, onlyNan, open}) b->Release();
}

TEST(Block, FillFromEnumScalesSaturatesAndCloses) {
  IZELBlockDataCpp *b = nullptr, *same = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 0, ZELData::kBlockOpen}, &b);
  b->AllocateInHeap(&StdHeap::Instance(), 8, &same);
  // The first two values lie beyond int16 and are held at its limits; 1.7 and -2.9 lose their
  // fraction toward zero and become 1 and -2. The fifth value is not reached.
  FakeFloatEnum source({40000.0f, -40000.0f, 1.7f, -2.9f, 5.0f});
  const double scale[2] = {1.0, 0.0};
  DWORD read = 0;
  VARIANT_BOOL full = 0;
  // The smaller of 4 and 100 ends the fill. Reaching 4 reports the block as full and clears its
  // open state.
  EXPECT_EQ(b->FillFromEnum(0, &source, 4, 100, &read, scale, &full), S_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(full, VARIANT_TRUE);
  EXPECT_EQ(b->IsOpen(nullptr), S_FALSE);
  const double expected[] = {32767, -32768, 1, -2};
  for (DWORD i = 0; i < 4; ++i) {
    double v = 0;
    b->GetSampleValue(0, i, nullptr, &v);
    EXPECT_EQ(v, expected[i]);
  }
  BlockRange r;
  b->GetRange(&r);
  EXPECT_EQ(r.minimum, -32768.0f);
  DWORD sum = 0;
  // Success here shows that the fill left a checksum that agrees with the samples.
  EXPECT_EQ(b->ComputeChecksum(&sum, VARIANT_FALSE), S_OK);
  EXPECT_EQ(b->FillFromEnum(0, &source, 0, 1, &read, nullptr, &full), S_FALSE);
  EXPECT_EQ(b->FillFromEnum(0, nullptr, 5, 1, &read, nullptr, &full), E_FAIL);
  b->Unlock();
  b->Release();
}

TEST(Block, EnumeratorFactoriesAreFilledByRegistration) {
  IZELBlockDataCpp *b = nullptr;
  CreateBlockData(ZELData::kFormatFloat, BlockHeader{}, &b);
  // The enumerators registered at load refuse a missing channel.
  IEnumFloatEx *e = reinterpret_cast<IEnumFloatEx *>(1);
  EXPECT_EQ(b->MakeFloatEnum(0, nullptr, -5, 10, nullptr, 0, &e), E_INVALIDARG);
  EXPECT_EQ(e, nullptr);
  IUnknown *u = nullptr;
  EXPECT_EQ(b->MakeEnum(nullptr, 0, nullptr, 0, 1, nullptr, 0, 0x800000, &u), E_INVALIDARG);
  EXPECT_EQ(b->MakeEnum(nullptr, 0, nullptr, 0, 1, nullptr, 0, 0x80000000, &u), E_INVALIDARG);
  IEnumTripleFloatPixEx *t = nullptr;
  EXPECT_EQ(b->MakeMinMaxPixEnum(0, nullptr, nullptr, nullptr, 0, 1, nullptr, 0, 4, &t),
            E_INVALIDARG);
  IEnumFloatPixEx *m = nullptr;
  EXPECT_EQ(b->MakeMeanPixEnum(0, nullptr, nullptr, nullptr, 0, 1, nullptr, 0, 1, &m),
            E_INVALIDARG);
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(b->Unused(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);

  // Static, so the lambda below can write to it without a capture and still convert to the plain
  // function pointer that registration takes.
  static ZELData::BlockEnumRequest seen;
  ZELData::SetBlockEnumFactory(
      ZELData::kFormatFloat,
      [](IZELBlockDataCpp *, const ZELData::BlockEnumRequest &r, void **o) -> HRESULT {
        seen = r;
        *o = nullptr;
        return S_OK;
      });
  EXPECT_EQ(b->MakeFloatEnum(3, nullptr, -5, 10, nullptr, 0, &e), S_OK);
  EXPECT_EQ(seen.kind, ZELData::BlockEnumKind::Float);
  EXPECT_EQ(seen.start, 0);  // a negative start becomes 0
  EXPECT_EQ(seen.flags, 3u);
  EXPECT_EQ(b->MakeMinMaxPixEnum(0, nullptr, nullptr, nullptr, 2, 9, nullptr, 0, 5, &t), S_OK);
  // The policy and the end pixel must reach the factory unchanged from the call.
  EXPECT_EQ(seen.policy, 5u);
  EXPECT_EQ(seen.endPixel, 9);
  ZELData::SetBlockEnumFactory(ZELData::kFormatFloat, nullptr);
  // Without a factory for the format the block can make no enumerator and answers E_NOTIMPL.
  EXPECT_EQ(b->MakeFloatEnum(0, nullptr, 0, 10, nullptr, 0, &e), E_NOTIMPL);
  // Puts the format's own factory back for tests that run later in the same process.
  ZELData::SetBlockEnumFactory(ZELData::kFormatFloat,
                               TrevoBlockData::BlockEnumFactoryFor(ZELData::kFormatFloat));
  b->Release();
}

TEST(Block, UnshareAndDoubleHeaders) {
  IZELBlockDataCpp *b =
      BlockWith(ZELData::kFormatDouble, std::vector<double>{1, 2}, &StdHeap::Instance());
  IZELBlockDataCpp *u = nullptr;
  // A block with a single reference is already unshared, so the same one comes back with S_FALSE.
  EXPECT_EQ(b->Unshare(&u), S_FALSE);
  EXPECT_EQ(u, b);
  b->AddRef();
  EXPECT_EQ(b->Unshare(&u), S_OK);
  EXPECT_NE(u, b);
  // The count was 2 and is 1 again: the new block took the place of one of the caller's
  // references.
  EXPECT_EQ(b->GetRefCount(), 1u);
  EXPECT_EQ(u->GetBackingStream().Get(), b->GetBackingStream().Get());
  DWORD n = 0;
  // The new block shares the backing stream but has no samples in memory yet.
  EXPECT_EQ(u->GetMemory(&n, nullptr), S_FALSE);
  u->Release();
  // A double block shortens its blob to empty when its count drops to 0.
  BlockHeader zero{};
  b->SetHeader(&zero);
  b->GetMemory(&n, nullptr);
  // Nothing but the 16 bytes before the samples is left.
  EXPECT_EQ(n, 16u);
  b->Release();
}
