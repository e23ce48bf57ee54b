// Recovering a channel's blocks from a disk buffer: the listed block restored and the chain of
// pieces that followed it walked through their hidden headers.
#include <gtest/gtest.h>

#include <cstring>

#include "data/blocks/chanallocator.h"
#include "data/recording/recordchannel.h"
#include "platform/testing/kernel_env.h"

namespace {

using ZELData::RecordChannelBlockOwner;

// Gives consecutive values starting at offset, so a block's first and last sample tell which block
// it is and how long: Ramp(500, 200) runs from 200 to 699.
std::vector<int16_t> Ramp(int n, int offset) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = int16_t(i + offset);
  return v;
}

TEST(RecoverBlocks, WalksTheChainOfTheChannel) {
  // None and NotWalked leave the written bytes alone. NotWalked differs in the first argument of
  // RecoverBlocks, which is 0 for it; the other three overwrite one field in front of a piece.
  enum class Damage { None, OtherChannel, WrongTag, Cycle, NotWalked };
  struct Case {
    Damage damage;
    HRESULT result;
    DWORD blocks;
    LONG ticks;
  };
  // The expected ticks are the samples of the blocks that come back: 16000 + 16000 + 500 = 32500
  // for the whole chain, 32000 when the third piece is refused. A failing walk still keeps the
  // blocks found before the damage, and a cycle ends the walk without an error.
  const Case cases[] = {
      {Damage::None, S_OK, 3, 16000 * 2 + 500}, {Damage::OtherChannel, E_FAIL, 2, 16000 * 2},
      {Damage::WrongTag, E_FAIL, 1, 16000},     {Damage::Cycle, S_OK, 3, 16000 * 2 + 500},
      {Damage::NotWalked, E_FAIL, 1, 16000},
  };
  ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.damage));
    qv::testing::ScopedTempDir dir;
    ZELUtil::PersistentHeap heap;
    ASSERT_TRUE(heap.Initialize(ZEL::String(dir.wpath().c_str()), u"buffer.dat", 0, 0, 3, 4194304,
                                false, false));
    auto *allocator = new Trevo::PersistChanAllocator(&heap, nullptr, 2, 2);
    allocator->SetLinkAlways(true);
    std::vector<IZELBlockDataCpp *> written;
    std::vector<BYTE *> pieces;
    // Every block gets room for 16000 samples, but the third is filled with 500, so a recovered
    // block has to report its real length and not its capacity.
    for (int i = 0; i < 3; ++i) {
      IZELBlockDataCpp *b = nullptr;
      CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 0, 0}, &b);
      ASSERT_EQ(b->AllocateInAllocator(allocator, i, 16000), S_OK);
      const auto samples = Ramp(i < 2 ? 16000 : 500, 100 * i);
      DWORD appended = 0;
      b->AppendSamples(0, DWORD(samples.size()), 2, samples.data(), VARIANT_TRUE, &appended);
      void *blob = nullptr;
      b->GetMemory(nullptr, &blob);
      // The raw address is kept because the fields damaged below lie in front of it. The blocks
      // stay referenced in written, which also supplies the expected file positions later.
      pieces.push_back(static_cast<BYTE *>(blob));
      written.push_back(b);
    }
    if (c.damage == Damage::OtherChannel) {
      const LONG other = 3;
      // 3 differs from the 2 that the channel below is made with, so the walk has to stop after
      // two blocks.
      std::memcpy(pieces[2] - 4, &other, 4);
    } else if (c.damage == Damage::WrongTag) {
      const LONG tag = 5;
      // The damage is in the second piece, so the third is not reached although its own bytes are
      // intact.
      std::memcpy(pieces[1] - 24, &tag, 4);
    } else if (c.damage == Damage::Cycle) {
      ULONGLONG back = 0;
      heap.GetFileOffset(pieces[0], &back);
      // The last piece now leads back to the first one, which the channel already has; the
      // expected result is still three blocks.
      std::memcpy(pieces[2] - 16, &back, 8);
    }

    // The program stops: the buffer file stays as it was; only the first block was listed.
    heap.CloseBackingFile();
    const LONGLONG tickRate[2] = {1000, 1};
    RecordChannelBlockOwner *channel = nullptr;
    ZELData::RecordChannelFactory::MakeSampledChannel(
        &channel, nullptr, 2, 0, nullptr, nullptr, ZELData::kFormat16Bit,
        ZELData::RateRecord{1, 1, 0}, tickRate, 16000, 16000);
    IZELBlockDataCpp *listed = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 16000, 0}, &listed);
    const LONGLONG at = written[0]->GetBackingPosition();
    listed->SetBacking(written[0]->GetBackingStream(), &at, 0x80000000);
    channel->AppendBlock(listed);
    listed->Release();

    // Starting from -1 makes an output that was not written fail the comparison, since the
    // expected counts are all positive.
    LONG ticks = -1;
    EXPECT_EQ(channel->RecoverBlocks(c.damage == Damage::NotWalked ? 0 : 0x80000000, &ticks),
              c.result);
    ASSERT_EQ(channel->Blocks().GetCount(), c.blocks);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(channel->SampleCount(), c.ticks);
    for (DWORD i = 0; i < c.blocks; ++i) {
      IZELBlockDataCpp *b = channel->Blocks().GetAt(i);
      EXPECT_EQ(b->GetBackingPosition(), written[i]->GetBackingPosition());
      IZELBlockDataCpp *locked = nullptr;
      // The samples are read between this load and the Unlock below, so the values come from the
      // buffer file.
      ASSERT_EQ(b->LoadFromBacking(0, &locked), S_OK);
      double first = -1, lastValue = -1;
      DWORD n = 0;
      b->GetSampleCount(&n);
      b->GetSampleValue(0, 0, nullptr, &first);
      b->GetSampleValue(0, n - 1, nullptr, &lastValue);
      b->Unlock();
      EXPECT_EQ(first, 100.0 * i);
      // For the third block this is 200 + 500 - 1 = 699.
      EXPECT_EQ(lastValue, 100.0 * i + n - 1);
    }
    channel->Release();
    for (auto *b : written) b->Release();
    allocator->Release();
  }
  ZELUtil::SetPersistHeapMessageSink(nullptr);
}

}  // namespace
