// Record channels: sample mapping, single values, ranges, range copies and rates.
#include "data/recording/recordchannel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "data/enums/recordenum.h"
#include "data/testing/recording_builder.h"
#include "storage/testing/memory_streams.h"

namespace {

using namespace ZELData;
using datatesting::ChannelOf;

// Takes over the caller's reference without an AddRef and releases it at the end of the scope,
// also when an ASSERT leaves the test early. A null pointer is allowed.
struct Held {
  explicit Held(RecordChannelBlockOwner *c) : c(c) {}
  ~Held() {
    if (c) c->Release();
  }
  RecordChannelBlockOwner *operator->() const { return c; }
  RecordChannelBlockOwner *c;
};

// A channel of L0 = 100 and L = 16000 with n blocks holding zeros.
RecordChannelBlockOwner *LongChannel(int blocks) {
  std::vector<std::vector<float>> runs{std::vector<float>(100)};
  // The number is a size here: it makes a run of 16000 zeros, not a run holding the value 16000.
  for (int i = 1; i < blocks; ++i) runs.emplace_back(16000);
  return ChannelOf(runs);
}

}  // namespace

TEST(RecordChannel, BlockOfSampleMapsFirstAndLaterBlocks) {
  Held c(LongChannel(3));
  ASSERT_EQ(c->SampleCount(), 32100);
  ASSERT_EQ(c->BlockLength(), 16000u);
  // Block 0 has a length of its own, so it is taken off first: sample 16100 less 100 is 16000,
  // exactly one later block, which gives block 2 at offset 0. A negative sample gives index -1.
  struct Case {
    LONGLONG sample;
    LONG index, offset;
  } cases[] = {{0, 0, 0},     {99, 0, 99},       {100, 1, 0}, {16099, 1, 15999},
               {16100, 2, 0}, {32099, 2, 15999}, {-1, -1, 0}};
  for (const Case &k : cases) {
    const BlockPosition p = c->BlockOfSample(k.sample);
    EXPECT_EQ(p.index, k.index) << k.sample;
    EXPECT_EQ(p.offset, k.offset) << k.sample;
  }
  // The end of the data is the end of block 2, not the start of a block 3.
  BlockPosition end = c->BoundedBlockOfSample(32100);
  EXPECT_EQ(end.index, 2);
  EXPECT_EQ(end.offset, 16000);
  // A sample far past the end is held at the last block as well, where BlockOfSample would go on
  // counting blocks.
  end = c->BoundedBlockOfSample(1 << 30);
  EXPECT_EQ(end.index, 2);
  EXPECT_EQ(c->SamplesInBlock(0), 100);
  EXPECT_EQ(c->SamplesInBlock(2), 16000);
  // An index past the list has no samples; it is not an error.
  EXPECT_EQ(c->SamplesInBlock(3), 0);

  // Two blocks hold 100 + 16000 samples, so the end is offset 16000 of block 1.
  Held partial(LongChannel(2));
  end = partial->BoundedBlockOfSample(16100);
  EXPECT_EQ(end.index, 1);
  EXPECT_EQ(end.offset, 16000);
  // With a single block the end is measured against the first block's own length, here 3.
  Held shortFirst(ChannelOf({{1, 2, 3}}));
  end = shortFirst->BoundedBlockOfSample(3);
  EXPECT_EQ(end.index, 0);
  EXPECT_EQ(end.offset, 3);
}

TEST(RecordChannel, BoundedBlockOfSampleIsNoneBeyondTheList) {
  Held c(ChannelOf({{1, 2}, {3, 4}}));
  // Cutting the list leaves the sample count alone, so the two disagree.
  c->Blocks().SetCount(1);  // the count still says 4 samples
  EXPECT_EQ(c->BoundedBlockOfSample(1).index, 0);
  // Sample 2 belongs to block 1, which is gone. The answer is -1 and not the nearest block left,
  // and the same goes for the end position 4, so callers must check the index.
  EXPECT_EQ(c->BoundedBlockOfSample(2).index, -1);
  EXPECT_EQ(c->BoundedBlockOfSample(4).index, -1);
}

TEST(RecordChannel, FindBlockGivesALockedBlockOrNoneAtTheEnd) {
  Held c(ChannelOf({{1, 2}, {3, 4}}));
  LONGLONG sample = 3;
  DWORD index = 9;
  IZELBlockDataCpp *block = nullptr;
  // S_FALSE comes back both with a block and without one, so a caller has to test the pointer and
  // not the result. Sample 3 is the second sample of block 1.
  EXPECT_EQ(c->FindBlock(0, &sample, &index, &block), S_FALSE);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block, c->Blocks().GetAt(1));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(block->GetLockCount(), 1);
  // The block comes back locked, and the caller has to undo that lock.
  block->Unlock();

  // Past the end there is no block: the sample is pulled back to the count, 4, and the index
  // becomes 0.
  sample = 7;
  EXPECT_EQ(c->FindBlock(0, &sample, &index, &block), S_FALSE);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(sample, 4);
  EXPECT_EQ(index, 0u);

  // A missing entry inside the list is a failure, which keeps damaged data apart from a plain end.
  c->Blocks().SetAtLocked(0, nullptr);
  sample = 0;
  EXPECT_EQ(c->FindBlock(0, &sample, &index, &block), E_FAIL);
  EXPECT_EQ(block, nullptr);
}

TEST(RecordChannel, GetValueAtReadsSamplesAndInterpolatesAcrossABlockBorder) {
  // Two ticks per sample: tick 5 lies half way between sample 2 (block 0) and 3 (block 1).
  Held c(ChannelOf({{0, 10, 20}, {30, 40, 50}}, RateRecord{1, 2, 0}));
  double v = 0;
  // Tick 5 at half a sample per tick is sample 2.5, so the value lies half way between 20 and 30.
  // The two neighbours come from different blocks, so one block alone could not answer.
  EXPECT_EQ(c->GetValueAt64(kTickPositions | 0x100, 5, nullptr, &v), S_OK);
  EXPECT_DOUBLE_EQ(v, 25);
  EXPECT_EQ(c->GetValueAt64(kTickPositions, 5, nullptr, &v),
            S_OK);  // step: sample 2, the block's answer
  EXPECT_DOUBLE_EQ(v, 20);

  // Without kTickPositions the position counts samples. The count itself and the end marker both
  // mean the last sample, 50.
  struct Case {
    DWORD flags;
    LONGLONG position;
    double value;
  } cases[] = {{0, 4, 40},
               {0, 6, 50},  // the count: the last sample
               {0, kEndPosition64, 50},
               {kKeepEndPosition, 5, 50}};
  for (const Case &k : cases) {
    EXPECT_TRUE(SUCCEEDED(c->GetValueAt64(k.flags, k.position, nullptr, &v)));
    EXPECT_DOUBLE_EQ(v, k.value) << k.position;
  }
  // The offset is added before the gain is applied: 2 * (10 + 1) = 22.
  double scale[2] = {2, 1};
  c->GetValueAt64(0, 1, scale, &v);
  EXPECT_DOUBLE_EQ(v, 22);

  // With kKeepEndPosition the position 6 is not pulled back to the last sample, so there is no
  // value there. The result is S_FALSE and the no-value pattern, compared as bits because a NaN
  // would not equal itself.
  EXPECT_EQ(c->GetValueAt64(kKeepEndPosition, 6, nullptr, &v), S_FALSE);
  EXPECT_EQ(std::bit_cast<uint64_t>(v), kNoValueDoubleBits);
  float f = 0;
  // The 32-bit call has an end marker of its own, with the same meaning as the 64-bit one.
  EXPECT_EQ(c->GetValueAt(0, kEndTick32, nullptr, &v), S_OK);
  EXPECT_DOUBLE_EQ(v, 50);
  EXPECT_TRUE(SUCCEEDED(c->GetValueAtFloat(0, 0, nullptr, &f)));
  EXPECT_EQ(f, 0.0f);

  Held empty(ChannelOf({}));
  // An empty channel has no last sample to fall back on, so even position 0 gives no value.
  EXPECT_EQ(empty->GetValueAt64(0, 0, nullptr, &v), S_FALSE);
  EXPECT_EQ(std::bit_cast<uint64_t>(v), kNoValueDoubleBits);
}

TEST(RecordChannel, DataRangeReadsPartialBlocksAndTheCachedRangeOfWholeOnes) {
  Held c(ChannelOf({{1, 5, 3}, {9, -2, 4}, {7, 8, 0}}));
  // Block 1's cached range says more than its samples: only a whole block uses it.
  IZELBlockDataCpp *middle = c->Blocks().GetAt(1);
  BlockHeader header{};
  middle->GetHeader(&header);
  const BlockRange cached{-100, 100};
  middle->SetHeaderAndRange(&header, &cached);

  // The end is exclusive: 1 to 7 takes 5 and 3 from block 0, all of block 1 and the 7 of block 2.
  // Block 1 counts with its cached range, so 100 and -100 win. 4 to 5 reads the single sample -2.
  struct Case {
    LONG start, end;
    double max, min;
  } cases[] = {
      {1, 7, 100, -100},  // partial, whole, partial
      {1, 2, 5, 5},       // inside one block
      {4, 5, -2, -2},     // inside the cached block: its samples
      {6, 9, 8, 0},       // the last block whole
      {0, kEndTick32, 100, -100},
  };
  for (const Case &k : cases) {
    double out[2] = {0, 0};
    EXPECT_EQ(c->GetDataRange(0, k.start, k.end, 0, nullptr, out), S_OK) << k.start;
    EXPECT_EQ(out[0], k.max) << k.start << ".." << k.end;
    EXPECT_EQ(out[1], k.min) << k.start << ".." << k.end;
  }
  // A range that starts at the count has no samples: the result is S_FALSE and the output keeps
  // its old numbers, so a caller must not use them unchecked.
  double out[2] = {42, 43};
  EXPECT_EQ(c->GetDataRange(0, 9, 12, 0, nullptr, out), S_FALSE);
  EXPECT_EQ(out[0], 42);
  EXPECT_EQ(out[1], 43);
}

TEST(RecordChannel, CopyRangeSharesWholeBlocksAndCopiesPartialAndOpenOnes) {
  Held c(ChannelOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
  // The 7 is the channel number for the copy, which need not be the source's.
  auto copy = [&](LONG s, LONG e) {
    RecordChannelBlockOwner *out = nullptr;
    EXPECT_EQ(c->CopyRange(0, s, e, nullptr, 0, nullptr, 7, &out), S_OK);
    return out;
  };
  {
    Held all(copy(0, kEndTick32));
    ASSERT_EQ(all->Blocks().GetCount(), 3u);
    // The same pointers: whole blocks are shared, so a change made through one channel would show
    // in the other.
    for (DWORD i = 0; i < 3; ++i) EXPECT_EQ(all->Blocks().GetAt(i), c->Blocks().GetAt(i));
    EXPECT_EQ(all->SampleCount(), 9);
    EXPECT_EQ(all->ChannelNumber(), 7u);
  }
  {
    Held part(copy(1, 8));
    ASSERT_EQ(part->Blocks().GetCount(), 3u);
    // Blocks 0 and 2 are cut by the range and get new blocks, while block 1 lies fully inside and
    // is shared. 2 + 3 + 2 samples make 7.
    EXPECT_NE(part->Blocks().GetAt(0), c->Blocks().GetAt(0));
    EXPECT_EQ(part->Blocks().GetAt(1), c->Blocks().GetAt(1));
    EXPECT_NE(part->Blocks().GetAt(2), c->Blocks().GetAt(2));
    EXPECT_EQ(part->SampleCount(), 7);
    // The first block is shorter now, and the mapping from sample to block depends on this length.
    EXPECT_EQ(part->FirstBlockLength(), 2u);
    double v = 0;
    part->GetValueAt64(0, 0, nullptr, &v);
    EXPECT_EQ(v, 2);
    // Sample 6 of the copy is sample 7 of the source, which holds 8.
    part->GetValueAt64(0, 6, nullptr, &v);
    EXPECT_EQ(v, 8);
  }
  {
    // An end on a block border copies no empty block after it.
    Held border(copy(0, 6));
    EXPECT_EQ(border->Blocks().GetCount(), 2u);
    EXPECT_NE(border->Blocks().GetAt(1), c->Blocks().GetAt(1));  // the data goes on past it
    EXPECT_EQ(border->SampleCount(), 6);
  }
  // An open block is copied even when the range takes all of it, unlike in the first case, where
  // the same block was shared.
  c->Blocks().GetAt(2)->SetHeaderFlags(kBlockOpen);
  {
    Held open(copy(0, kEndTick32));
    EXPECT_NE(open->Blocks().GetAt(2), c->Blocks().GetAt(2));
    EXPECT_EQ(open->SampleCount(), 9);
  }
  // An empty range succeeds and gives a channel without blocks.
  Held none(copy(5, 5));
  EXPECT_EQ(none->Blocks().GetCount(), 0u);
  EXPECT_EQ(none->SampleCount(), 0);
}

TEST(RecordChannel, RatesAndTicks) {
  const LONGLONG tickRate[2] = {1000, 1};
  RecordChannelBlockOwner *made = nullptr;
  ASSERT_EQ(
      RecordChannelFactory::MakeSampledChannel(&made, nullptr, 0, 0, nullptr, nullptr, kFormatFloat,
                                               RateRecord{3, 2, 0.5}, tickRate, 0, 0),
      S_OK);
  Held c(made);
  const LONGLONG rate[2] = {500, 1};
  // 500 samples per second over 1000 ticks per second make 1/2 sample per tick. The offset 0.5
  // from the start is kept.
  EXPECT_EQ(c->SetSampleRate(0, rate), S_OK);
  EXPECT_EQ(c->SamplesPerTick(), Rational(1, 2));
  EXPECT_EQ(c->Offset(), 0.5);

  const LONGLONG zeroDenominator[2] = {1, 0};
  EXPECT_EQ(c->SetSampleRate(0, zeroDenominator), E_INVALIDARG);
  EXPECT_EQ(c->SamplesPerTick(), Rational(1, 2));
  // A channel can be made with a tick rate of zero, but a sample rate cannot be turned into
  // samples per tick then, since that divides by the tick rate.
  const LONGLONG zeroTick[2] = {0, 1};
  RecordChannelBlockOwner *stopped = nullptr;
  ASSERT_EQ(
      RecordChannelFactory::MakeSampledChannel(&stopped, nullptr, 0, 0, nullptr, nullptr,
                                               kFormatFloat, RateRecord{1, 1, 0}, zeroTick, 0, 0),
      S_OK);
  Held s(stopped);
  EXPECT_EQ(s->SetSampleRate(0, rate), E_INVALIDARG);
  // A zero denominator in the channel's own rate is refused when the channel is made. The variable
  // can be passed again because the holder above keeps the first pointer.
  EXPECT_EQ(
      RecordChannelFactory::MakeSampledChannel(&stopped, nullptr, 0, 0, nullptr, nullptr,
                                               kFormatFloat, RateRecord{1, 0, 0}, tickRate, 0, 0),
      E_INVALIDARG);

  // R = 3/2, phi = 0.5, 10 samples: 9.5 / 1.5 ticks.
  Held ten(ChannelOf({std::vector<float>(10)}, RateRecord{3, 2, 0.5}));
  LONGLONG n = 0;
  // 9.5 / 1.5 is 6.33, and the count keeps the 6 full ticks.
  ten->GetNumSamples64(kTickPositions, &n);
  EXPECT_EQ(n, 6);
  double x = 0;
  // 2147483647 stands for the end and is not converted: as a tick it gives the sample count, 10,
  // and as a sample it gives the end in ticks, unrounded.
  ten->TickToSample(0, 2147483647.0, &x);
  EXPECT_EQ(x, 10);
  ten->SampleToTick(0, 2147483647.0, &x);
  EXPECT_DOUBLE_EQ(x, 9.5 / 1.5);
  // 2 ticks * 1.5 samples + 0.5 offset = 3.5.
  ten->TickToSample(0, 2, &x);
  EXPECT_EQ(x, 3.5);
}

TEST(RecordChannel, MaxStreamPositionComparesAll64Bits) {
  Held c(ChannelOf({{1}, {2}, {3}}));
  HBlkIStream stream(new BlkIStream(ZEL::String(u"data.bin")));
  // The low 32 bits of 5000000000 are 705032704, less than both other positions, so a comparison
  // of those bits alone would pick 3000000000.
  const LONGLONG positions[] = {1000000000LL, 5000000000LL, 3000000000LL};
  for (DWORD i = 0; i < 3; ++i) c->Blocks().GetAt(i)->SetBacking(stream, &positions[i], 0x80000000);
  ULONGLONG max = 0;
  EXPECT_EQ(c->GetMaxStreamPosition(&stream, &max), S_OK);
  EXPECT_EQ(max, 5000000000ull);
  HBlkIStream other(new BlkIStream(ZEL::String(u"other.bin")));
  max = 0;
  // No block is backed by this other stream, so the maximum stays 0.
  c->GetMaxStreamPosition(&other, &max);
  EXPECT_EQ(max, 0u);
}

TEST(BlockPtrArray, GrowsFillsAndShrinks) {
  BlockPtrArray a;
  EXPECT_EQ(a.GetCapacity(), 8u);
  IZELBlockDataCpp *block = datatesting::FloatBlock({1});
  // Storing past the end grows the array to 21 entries and fills the gap with null, so a reader
  // has to expect null entries. A read past the count gives null as well.
  a.SetAtLocked(20, block);
  EXPECT_EQ(a.GetCount(), 21u);
  EXPECT_EQ(a.GetAt(19), nullptr);
  EXPECT_EQ(a.GetAt(20), block);
  EXPECT_EQ(a.GetAt(21), nullptr);
  // The test's reference and the array's.
  EXPECT_EQ(block->GetRefCount(), 2u);
  // Shrinking releases the entries that are cut off, here the one at 20.
  a.SetCount(2);
  EXPECT_EQ(block->GetRefCount(), 1u);
  EXPECT_EQ(a.GetCapacity(), 10u);  // 2 is below a quarter of 21: halved
  // The same block may be stored twice; both entries hold a reference, and ClearLocked gives both
  // back.
  a.Append(block);
  a.Append(block);
  EXPECT_EQ(a.GetCount(), 4u);
  a.ClearLocked();
  EXPECT_EQ(block->GetRefCount(), 1u);
  block->Release();
}

namespace {

// Globals, because the factory is a plain function and has nowhere else to leave what it was
// asked.
ZELData::BlockEnumRequest g_request;
int g_calls = 0;
HRESULT RecordingFactory(IZELBlockDataCpp *, const ZELData::BlockEnumRequest &request, void **out) {
  g_request = request;
  ++g_calls;
  *out = nullptr;
  return request.kind == ZELData::BlockEnumKind::Short ? E_FAIL : S_OK;
}

}  // namespace

TEST(RecordChannel, EnumeratorsAreMadeByTheFirstBlockForTheWholeChannel) {
  Held c(ChannelOf({{1, 2}, {3, 4}}));
  // This replaces the factory for the float format beyond this test, so the last line has to put
  // the real one back. Otherwise later enumerators would come from the recorder, which hands out
  // null.
  SetBlockEnumFactory(kFormatFloat, RecordingFactory);
  g_calls = 0;
  IEnumFloatEx *floats = nullptr;
  EXPECT_EQ(c->MakeFloatEnum(0, 1, 3, nullptr, &floats), S_OK);
  // One call for a range over two blocks: one block makes the enumerator, and the request names
  // the channel and not a block.
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_request.kind, BlockEnumKind::Float);
  EXPECT_EQ(g_request.channel, static_cast<IUnknown *>(c.c));
  EXPECT_EQ(g_request.start, 1);
  EXPECT_EQ(g_request.end, 3);
  EXPECT_EQ(g_request.scale, nullptr);

  IUnknown *typed = nullptr;
  EXPECT_EQ(c->MakeTypedEnum(0, kFloatElementType, 0, 4, nullptr, &typed), S_OK);
  EXPECT_EQ(g_request.kind, BlockEnumKind::Float);
  // An unknown element type is refused, and the output is set to null rather than left with an old
  // pointer.
  EXPECT_EQ(c->MakeTypedEnum(0, 0x800000, 0, 4, nullptr, &typed), E_INVALIDARG);
  EXPECT_EQ(typed, nullptr);
  g_calls = 0;
  // A start after the end is refused before the factory is asked.
  EXPECT_EQ(c->MakeFloatEnum(0, 3, 1, nullptr, &floats), E_INVALIDARG);
  EXPECT_EQ(g_calls, 0);
  // At another rate the block is asked for the samples from the first tick's on, without end.
  Held slow(ChannelOf({{1, 2}}, RateRecord{1, 2, 0}));
  EXPECT_EQ(slow->MakeFloatEnum(kTickPositions, 2, 4, nullptr, &floats), S_OK);
  EXPECT_EQ(g_calls, 1);
  // Tick 2 at half a sample per tick is sample 1. The end tick 4 is not turned into a sample.
  EXPECT_EQ(g_request.start, 1);
  EXPECT_EQ(g_request.end, 0x7FFFFFFF);
  SetBlockEnumFactory(kFormatFloat, TrevoBlockData::BlockEnumFactoryFor(kFormatFloat));
}

TEST(RecordChannelFace, AnswersOnePointerAndDispatchesToTheBlockOwner) {
  Held c(ChannelOf({{1, 2, 3}, {4, 5}}));
  IZELRecordChannel *face = nullptr;
  ASSERT_EQ(c->QueryInterface(IID_IZELRecordChannel, reinterpret_cast<void **>(&face)), S_OK);
  IUnknown *unknown = nullptr;
  ASSERT_EQ(c->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  // COM compares objects by their IUnknown pointer; here the channel interface has the same
  // address.
  EXPECT_EQ(static_cast<void *>(face), static_cast<void *>(unknown));
  unknown->Release();

  LONGLONG n = 0;
  EXPECT_EQ(face->GetNumSamples64(0, &n), S_OK);
  EXPECT_EQ(n, 5);
  double v = 0;
  EXPECT_EQ(face->GetValueAt64(0, 3, nullptr, &v), S_OK);
  EXPECT_EQ(v, 4.0);

  // Both clone slots give a block owner sharing the blocks.
  auto *cpp = static_cast<IZELRecordChannelCpp *>(face);
  IZELRecordChannelCpp *copies[2] = {};
  ASSERT_EQ(face->Clone(&copies[0]), S_OK);
  ASSERT_EQ(cpp->CloneCpp(&copies[1]), S_OK);
  // Sharing shows in the equal block pointers; the clones themselves are separate objects, each
  // with a reference to release.
  for (IZELRecordChannelCpp *copy : copies) {
    auto *owner = dynamic_cast<RecordChannelBlockOwner *>(copy);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Blocks().GetAt(1), c->Blocks().GetAt(1));
    copy->Release();
  }

  IZELRecordChannelCpp *range = nullptr;
  ASSERT_EQ(cpp->CopyRange(0, 1, 4, nullptr, 0, nullptr, 7, &range), S_OK);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->GetNumSamples64(0, &n), S_OK);
  EXPECT_EQ(n, 3);
  range->Release();

  // One sample per pixel: the stepped enumerator over the channel's samples.
  IEnumFloatPixEx *pixels = reinterpret_cast<IEnumFloatPixEx *>(1);
  const LONGLONG perPixel[2] = {1, 1};
  EXPECT_EQ(face->MakePixelEnum(0, perPixel, 0, 3, nullptr, 0, &pixels), S_OK);
  ASSERT_NE(pixels, nullptr);
  float values[5] = {};
  ULONG written = 0;
  // S_OK although 3 of the 5 values asked for came, so a caller must go by the written count.
  EXPECT_EQ(pixels->Next(5, values, &written), S_OK);  // the end pixel cut it
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(values[2], 3.0f);
  pixels->Release();
  EXPECT_EQ(face->SetRecordLength(5, 2), S_OK);
  // A block owner takes no calculation source and says so, while the two calls around it succeed.
  EXPECT_EQ(face->SetCalcSource(nullptr), E_NOTIMPL);
  EXPECT_EQ(face->StopSampling(), S_OK);
  face->Release();
}

TEST(RecordChannelFace, TakeDataSourceMovesTheSourceWithItsReference) {
  Held a(ChannelOf({{1}}));
  Held b(ChannelOf({{2}}));
  Held source(ChannelOf({}));
  // The source now has two references, the creator's and b's.
  b->SetDataSource(source.c);
  EXPECT_EQ(a->TakeDataSource(0, b.c), S_OK);
  EXPECT_EQ(a->DataSource(), source.c);
  EXPECT_EQ(b->DataSource(), nullptr);
  // The source holds the creator's reference and a's only.
  EXPECT_EQ(source->AddRef(), 3u);
  source->Release();

  // Taking from itself must change nothing; moving and then clearing the giver would lose the
  // source.
  EXPECT_EQ(a->TakeDataSource(0, a.c), S_OK);
  EXPECT_EQ(a->DataSource(), source.c);
  // A null giver is refused, and the source already held stays.
  EXPECT_EQ(a->TakeDataSource(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(a->DataSource(), source.c);
}

TEST(RecordChannelFace, DataSourceSettingAndUnitsText) {
  Held c(ChannelOf({{1}}));
  EXPECT_EQ(c->AssignChannelDataSource(0, ZEL::String(u"Input 4")), S_OK);
  ZEL::String value;
  EXPECT_EQ(c->QueryChannelDataSource(0, &value), S_OK);
  EXPECT_EQ(value, ZEL::String(u"Input 4"));

  UnitScaleInfo base = {1.0, 0, 100, -100, 2, 1, 0};
  UserScaleInfo user = {2.0, 0, 1, 1, 0, -1};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, ZEL::String(u"V"), &user, ZEL::String(u"mmHg"));
  ASSERT_EQ(c->SetUnitsConversion(0, units.Get()), S_OK);
  ZEL::String text;
  EXPECT_EQ(c->GetUnitsText(0, &text), S_OK);
  // With a user scaling bound, its unit is the default answer; the flag 0x4000 asks for the base
  // unit V.
  EXPECT_EQ(text, ZEL::String(u"mmHg"));
  EXPECT_EQ(c->GetUnitsText(0x4000, &text), S_OK);
  EXPECT_EQ(text, ZEL::String(u"V"));
}

TEST(RecordChannelFace, NoUpdateIsOneZeroByteAndSkippingPastTheEndFails) {
  Held c(ChannelOf({{1}}));
  memstreams::OutStream o;
  EXPECT_EQ(c->WriteNoUpdate(o.out), S_OK);
  EXPECT_EQ(o.Contents(), memstreams::Bytes{0});
  memstreams::InStream in(o.Contents());
  // The first skip uses up the single byte, so the second finds the stream at its end and fails.
  EXPECT_EQ(c->SkipUpdate(in.in), S_OK);
  EXPECT_EQ(c->SkipUpdate(in.in), E_FAIL);
}

namespace {

// A block owner given a storage scaling, as the calculated kinds are by their calculation.
struct ScaledChannel final : RecordChannelBlockOwner {
  explicit ScaledChannel(const RecordChannelBlockOwner &c) : RecordChannelBlockOwner(c) {}
  using RecordChannelBase::SetStorageScaling;
  using RecordChannelBase::UpdateEffectiveScaling;
};

UnitConvHandle UnitsOf(double gain, double offset) {
  UnitScaleInfo base = {gain, offset, 100, -100, 2, 9, 0};  // prefix index 9: 1e-3
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, ZEL::String(u"V"), nullptr, ZEL::String());
  return units;
}

// Units of 2 * (raw + 0.5).
UnitConvHandle TwoAndAHalf() { return UnitsOf(2, 0.5); }

}  // namespace

TEST(RecordChannelScaling, EffectiveScalingComposesUnitsAfterStorage) {
  Held plain(ChannelOf({{10}}));
  CComPtr<ScaledChannel> c = new ScaledChannel(*plain.c);
  UnitConvHandle units = TwoAndAHalf();
  ASSERT_EQ(c->SetUnitsConversion(0, units.Get()), S_OK);
  double u[2];
  ASSERT_EQ(c->GetScaling(0, u), S_OK);
  ASSERT_EQ(u[0], 2);
  ASSERT_EQ(u[1], 0.5);

  // Units after storage: 2 * (4 * (raw + 1) + 0.5) = 8 * (raw + 1.125). In the second case 2 *
  // (0.5 * (raw - 1) + 0.5) is raw itself, so nothing is kept. With a zero gain the units offset
  // would have to be divided by zero.
  struct Case {
    double storage[2];
    bool kept;
    double effective[2];
  } cases[] = {
      {{4, 1}, true, {8, 1.125}},
      {{0.5, -1}, false, {}},  // lands on (1, 0)
      {{0, 3}, true, {0, 3}},  // a zero gain is kept as it is
  };
  for (const Case &k : cases) {
    c->SetStorageScaling(k.storage);
    // The effective pair is derived from the storage scaling and the units, so it is worked out
    // again after either one changes.
    c->UpdateEffectiveScaling();
    ASSERT_EQ(c->EffectiveScaling().has_value(), k.kept) << k.storage[0];
    if (k.kept) {
      EXPECT_DOUBLE_EQ((*c->EffectiveScaling())[0], k.effective[0]);
      EXPECT_DOUBLE_EQ((*c->EffectiveScaling())[1], k.effective[1]);
    }
  }

  // Identity units give no effective scaling; no storage scaling none either.
  Held other(ChannelOf({{10}}));
  CComPtr<ScaledChannel> d = new ScaledChannel(*other.c);
  UnitConvHandle identity = UnitsOf(1, 0);
  d->SetUnitsConversion(0, identity.Get());
  const double s[2] = {4, 1};
  d->SetStorageScaling(s);
  d->UpdateEffectiveScaling();
  EXPECT_FALSE(d->EffectiveScaling());
  d->SetStorageScaling(nullptr);
  d->SetUnitsConversion(0, units.Get());
  d->UpdateEffectiveScaling();
  EXPECT_FALSE(d->EffectiveScaling());
}

TEST(RecordChannelScaling, ReadScalingByFlagsAndItsUseInReads) {
  Held plain(ChannelOf({{10, 20}}));
  CComPtr<ScaledChannel> c = new ScaledChannel(*plain.c);
  UnitConvHandle units = TwoAndAHalf();
  c->SetUnitsConversion(0, units.Get());
  double pair[2];

  // Without a storage scaling: the units pair for either units flag, else none.
  EXPECT_FALSE(c->GetReadScaling(0, pair));
  double expected[2];
  for (DWORD f : {kUnitsNoPrefix, kUnitsPrefixed}) {
    ASSERT_TRUE(c->GetReadScaling(f, pair));
    c->GetScaling(f, expected);
    EXPECT_EQ(pair[0], expected[0]) << f;
    EXPECT_EQ(pair[1], expected[1]) << f;
  }

  const double s[2] = {4, 1};
  c->SetStorageScaling(s);
  c->UpdateEffectiveScaling();  // E = (8, 1.125)
  // The prefix 1e-3 multiplies the gain, 8 to 0.008, and leaves the offset alone. Both flags
  // together act like kUnitsPrefixed. For no flags, half of 8 * (raw + 1.125) less 0.5 is 4 * (raw
  // + 1).
  struct Case {
    DWORD flags;
    double pair[2];
  } cases[] = {
      {kUnitsNoPrefix, {8, 1.125}},
      {kUnitsPrefixed, {0.008, 1.125}},  // the prefix pair (1e-3, 0) after E
      {kUnitsNoPrefix | kUnitsPrefixed, {0.008, 1.125}},
      {0, {4, 1}},  // the inverse of the units, less E: the storage scaling back
  };
  for (const Case &k : cases) {
    ASSERT_TRUE(c->GetReadScaling(k.flags, pair)) << k.flags;
    EXPECT_DOUBLE_EQ(pair[0], k.pair[0]) << k.flags;
    EXPECT_DOUBLE_EQ(pair[1], k.pair[1]) << k.flags;
  }

  // A read applies the channel's pair and then the caller's.
  double v = 0;
  EXPECT_EQ(c->GetValueAt64(kUnitsNoPrefix, 0, nullptr, &v), S_OK);
  EXPECT_DOUBLE_EQ(v, 8 * (10 + 1.125));
  const double caller[2] = {2, 0};
  EXPECT_EQ(c->GetValueAt64(kUnitsNoPrefix, 1, caller, &v), S_OK);
  // Sample 1 is 20: the channel's pair gives 169, and the caller's gain of 2 makes it 338.
  EXPECT_DOUBLE_EQ(v, 16 * (20 + 1.125));

  // A storage scaling without E: kUnitsNoPrefix applies nothing; the caller's pair alone.
  Held bare(ChannelOf({{10}}));
  CComPtr<ScaledChannel> d = new ScaledChannel(*bare.c);
  UnitConvHandle identity = UnitsOf(1, 0);
  d->SetUnitsConversion(0, identity.Get());
  d->SetStorageScaling(s);
  d->UpdateEffectiveScaling();
  EXPECT_FALSE(d->GetReadScaling(kUnitsNoPrefix, pair));
  EXPECT_EQ(d->GetValueAt64(kUnitsNoPrefix, 0, caller, &v), S_OK);
  // 2 * 10: the storage pair (4, 1) has no part in it.
  EXPECT_DOUBLE_EQ(v, 20);

  // A clone keeps both scalings.
  CComPtr<IZELRecordChannelCpp> copy;
  ASSERT_EQ(c->Clone(&copy), S_OK);
  auto *base = static_cast<RecordChannelBase *>(copy.p);
  ASSERT_TRUE(base->StorageScaling() && base->EffectiveScaling());
  // The pairs are compared by value, and both must travel with the clone, as reads with unit flags
  // depend on the effective one.
  EXPECT_EQ(*base->EffectiveScaling(), *c->EffectiveScaling());
  EXPECT_EQ(*base->StorageScaling(), *c->StorageScaling());

  // So does a copy of a range, and it reads its samples as the source does.
  RecordChannelBlockOwner *range = nullptr;
  ASSERT_EQ(c->CopyRange(0, 1, 2, nullptr, 0, nullptr, 3, &range), S_OK);
  CComPtr<RecordChannelBlockOwner> held;
  // Attach takes over the reference that CopyRange handed out.
  held.Attach(range);
  ASSERT_TRUE(range->StorageScaling() && range->EffectiveScaling());
  EXPECT_EQ(*range->StorageScaling(), *c->StorageScaling());
  EXPECT_EQ(*range->EffectiveScaling(), *c->EffectiveScaling());
  EXPECT_EQ(range->GetValueAt64(kUnitsNoPrefix, 0, nullptr, &v), S_OK);
  // Sample 0 of the copy is sample 1 of the source, 20. Had the scalings been left behind, the
  // same read would give 41 from the units alone.
  EXPECT_DOUBLE_EQ(v, 8 * (20 + 1.125));
}
