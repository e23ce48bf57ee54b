/*
 * Checks how events are kept in blocks of at most 64000 bytes, grouped into slots of 100000 ticks,
 * and either loaded from a list on demand or appended while recording. The channel tests fill an
 * EventList, wrap it with MakeChannel and compare what searches, steps and slot queries return
 * with what was put in. WalkPositions is their shared read path: it goes through slots and blocks
 * in order and so brings in whatever is not in memory yet. The list's opened counter tells such a
 * load from a read of events already held.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "data/testing/event_fixtures.h"

namespace eventtest {
namespace {

using ZELData::BlockDataPodEventStlComp;
using ZELData::EventBlockPtr;
using ZELData::EventHit;
using ZELData::EventPosition;
using ZELData::EventValue;

// Values are half the position, so position 10 carries 5.0; the tests built on this helper compare
// positions only.
std::shared_ptr<EventList> Seeded(DWORD e, std::vector<LONG> positions) {
  auto list = std::make_shared<EventList>();
  list->eventSize = e;
  for (LONG p : positions) list->Add(p, p * 0.5);
  return list;
}

// Every event of the storage, walking hits forward.
std::vector<LONG> WalkPositions(ZELData::SlotStoragePolicy &s) {
  // Empty means either no events or a refused search, so a caller that must tell them apart also
  // asks Valid().
  std::vector<LONG> out;
  EventHit hit;
  if (s.FindEvent(ZELData::kLowestPosition, kEndPosition, false, &hit) != S_OK) return out;
  while (hit.block) {
    const DWORD n = hit.block->EventCount();
    // The search may land in the middle of a block, hence the start at hit.index. Records lie
    // EventSize() bytes apart, which can be more than the 16 bytes of the smallest record.
    for (DWORD i = DWORD(hit.index); i < n; ++i)
      out.push_back(EventPosition(hit.block->Records() + size_t(i) * hit.block->EventSize()));
    if (s.StepBlock(&hit, false) != S_OK) break;
  }
  return out;
}

TEST(EventStorage, BlocksHoldWholeRecordsOf64000Bytes) {
  BlockDataPodEventStlComp *b = BlockDataPodEventStlComp::MakeLocked(24, &StdHeap::Instance());
  ASSERT_NE(b, nullptr);
  // 64000 / 24 is 2666.67, cut to whole records; the last 16 bytes stay unused.
  EXPECT_EQ(b->Capacity(), 2666u);
  // kind starts at 7, and pix below at 1, to prove that the failing calls still overwrite their
  // out parameters with 0 and null.
  DWORD code = 0, bytes = 0, kind = 7;
  b->GetFormatCode(&code);
  EXPECT_EQ(code, ZELData::kFormatDouble);
  EXPECT_EQ(b->GetPackKind(&kind), E_NOTIMPL);
  EXPECT_EQ(kind, 0u);
  std::vector<BYTE> records(size_t(3000) * 24, 0);
  // Append takes what fits and returns that number: 334 of the 3000 records are left out without
  // an error code.
  EXPECT_EQ(b->Append(records.data(), 3000), 2666u);
  // The count comes back in bytes, not in events: 2666 * 24 = 63984.
  b->GetSampleCount(&bytes);
  EXPECT_EQ(bytes, 63984u);
  IEnumFloatPixEx *pix = reinterpret_cast<IEnumFloatPixEx *>(1);
  EXPECT_EQ(b->MakeMeanPixEnum(0, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, &pix),
            E_INVALIDARG);
  EXPECT_EQ(pix, nullptr);
  b->Unlock();
  b->Release();

  // 6000 events of slot 0 load into blocks of 2666, 2666 and 668.
  std::vector<LONG> positions;
  for (LONG i = 0; i < 6000; ++i) positions.push_back(i * 10);
  auto channel = MakeChannel(Seeded(24, positions), 100000);
  EXPECT_EQ(WalkPositions(*channel), positions);
  bool complete = false;
  DWORD events = 0, blocks = 0;
  ASSERT_TRUE(channel->SlotInfo(0, &complete, &events, &blocks));
  EXPECT_TRUE(complete);
  EXPECT_EQ(events, 6000u);
  EXPECT_EQ(blocks, 3u);
}

TEST(EventStorage, AttachingABlobWhoseLengthsDisagreeKeepsNoMemory) {
  BlockDataPodEventStlComp block(24);
  // The headers differ in their first field alone: 12 cancels the -12 and gives an attached block
  // of zero events, while 40 does not and is refused.
  ZELData::BlobHeader bad{40, 0, -12, 0}, good{12, 0, -12, 0};
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(block.AttachMemory(nullptr, 64, &bad, VARIANT_FALSE), S_FALSE);
  EXPECT_EQ(block.HasMemory(&has), S_FALSE);
  EXPECT_EQ(block.AttachMemory(nullptr, 64, &good, VARIANT_FALSE), S_OK);
  EXPECT_EQ(block.EventCount(), 0u);
  block.AttachMemory(nullptr, 0, nullptr, VARIANT_FALSE);
}

TEST(EventStorage, EventsFallIntoSlotsOfTheirTicks) {
  auto channel = MakeChannel(Seeded(24, {5, 99999, 100000, 250000}), 300000);
  struct Case {
    LONG position;
    LONG slot;
  };
  // A slot spans 100000 ticks, so 99999 is the last position of slot 0 and 100000 the first of
  // slot 1. Negative positions clamp to slot 0.
  for (Case c : {Case{-4, 0}, Case{0, 0}, Case{99999, 0}, Case{100000, 1}, Case{250000, 2}})
    EXPECT_EQ(channel->SlotOf(c.position), c.slot) << c.position;
  EventHit hit;
  ASSERT_EQ(channel->FindEvent(99999, kEndPosition, false, &hit), S_OK);
  EXPECT_EQ(hit.slot, 0);
  ASSERT_EQ(channel->StepBlock(&hit, false), S_OK);
  EXPECT_EQ(hit.position, 100000);
  EXPECT_EQ(hit.slot, 1);
  // Backward: the last event before the position.
  ASSERT_EQ(channel->FindEvent(100000, ZELData::kLowestPosition, true, &hit), S_OK);
  EXPECT_EQ(hit.position, 99999);
  ASSERT_EQ(channel->FindEvent(kEndPosition, ZELData::kLowestPosition, true, &hit), S_OK);
  EXPECT_EQ(hit.position, 250000);
  EXPECT_EQ(channel->FindEvent(5, ZELData::kLowestPosition, true, &hit), S_FALSE);
  // Forward, the limit is included: 99999 still reaches the event there, 99998 stops one short.
  EXPECT_EQ(channel->FindEvent(6, 99999, false, &hit), S_OK);
  EXPECT_EQ(channel->FindEvent(6, 99998, false, &hit), S_FALSE);
  // Half the samples per tick: slot 1 starts at sample 50000.
  auto half = MakeChannel(Seeded(24, {49999, 50000}), 200000, EnumRate{1, 2, 0.0});
  // 100000 ticks * 1/2 sample per tick = 50000.
  EXPECT_EQ(half->SlotStart(1), 50000);
  EXPECT_EQ(half->SlotOf(49999), 0);
  EXPECT_EQ(half->SlotOf(50000), 1);
  EXPECT_EQ(WalkPositions(*half), (std::vector<LONG>{49999, 50000}));
}

TEST(EventStorage, RangeExtremesOfFiniteValues) {
  auto list = std::make_shared<EventList>();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  list->Add(10, nan);
  list->Add(20, inf);
  list->Add(30, 4.0);
  list->Add(120000, -2.0);
  list->Add(250000, 9.0);
  auto channel = MakeChannel(list, 300000);
  float pair[2];
  // Only NaN and infinity lie in this range. The pair keeps its starting values, with the maximum
  // in pair[0] and the minimum in pair[1].
  EXPECT_EQ(channel->GetMinMax(0, 25, nullptr, pair), S_FALSE);
  EXPECT_EQ(pair[0], -3.4028235e38f);
  EXPECT_EQ(pair[1], 3.4028235e38f);
  EXPECT_EQ(channel->GetMinMax(0, 200000, nullptr, pair), S_OK);
  EXPECT_EQ(pair[0], 4.0f);
  EXPECT_EQ(pair[1], -2.0f);
  const double scaling[2] = {2.0, 1.0};
  // The offset is added before the factor is applied: (9 + 1) * 2 = 20 and (-2 + 1) * 2 = -2. The
  // 9 counts because the end position is inside the range.
  EXPECT_EQ(channel->GetMinMax(30, 250000, scaling, pair), S_OK);
  EXPECT_EQ(pair[0], 20.0f);
  EXPECT_EQ(pair[1], -2.0f);
}

TEST(EventStorage, BlocksWithEqualFirstPositionsKeepTheirOrder) {
  ZELData::EventSlot slot(16);
  std::vector<BlockDataPodEventStlComp *> made;
  for (double value : {1.0, 2.0, 3.0}) {
    auto *b = BlockDataPodEventStlComp::MakeLocked(16, &StdHeap::Instance());
    // The third block comes last but starts at 5, so it must move ahead of the two at 50, which
    // stay in the order they were added.
    const LONG position = value == 3.0 ? 5 : 50;
    ZELEventBase rec{position, 0, value};
    b->Append(reinterpret_cast<const BYTE *>(&rec), 1);
    slot.AddBlock(b);
    made.push_back(b);
    // The slot holds its own reference, so the pointers in made stay good for the comparisons.
    b->Release();
  }
  ASSERT_EQ(slot.holders.size(), 3u);
  EXPECT_EQ(slot.holders[0].block.p, made[2]);
  EXPECT_EQ(slot.holders[1].block.p, made[0]);
  EXPECT_EQ(slot.holders[2].block.p, made[1]);
  // Number of events in the holders ahead of this one.
  EXPECT_EQ(slot.holders[2].before, 2u);
  EXPECT_EQ(slot.eventCount, 3u);
}

TEST(EventStorage, DiscardedSlotReloadsTheSameEvents) {
  std::vector<LONG> positions;
  for (LONG i = 0; i < 20000; ++i) positions.push_back(i * 7);
  auto list = Seeded(24, positions);
  auto channel = MakeChannel(list, 200000);
  EXPECT_EQ(WalkPositions(*channel), positions);
  // One load per slot: positions run to 139993 and so touch slots 0 and 1.
  EXPECT_EQ(list->opened.load(), 2);
  // The memory of every block of slot 1 goes, as the heap lets go of unlocked memory.
  std::vector<EventBlockPtr> blocks;
  EventHit hit;
  ASSERT_EQ(channel->FindEvent(100000, kEndPosition, false, &hit), S_OK);
  do blocks.push_back(hit.block);
  while (channel->StepBlock(&hit, false) == S_OK);
  // Slot 1 has 5714 events, from 100002 on: 2666 + 2666 + 382.
  EXPECT_EQ(blocks.size(), 3u);
  for (auto &b : blocks) EXPECT_EQ(b->Discard(), S_OK);
  EXPECT_EQ(WalkPositions(*channel), positions);
  EXPECT_EQ(list->opened.load(), 3);  // slot 1 alone was loaded again
}

TEST(EventStorage, EventSizesOutsideTheirRangeLeaveNoEvents) {
  struct Case {
    DWORD size;
    bool valid;
  };
  for (Case c : {Case{1, false}, Case{15, false}, Case{16, true}, Case{64000, true},
                 Case{64001, false}, Case{0xFFFFFFFF, false}}) {
    // The list is built with a usable size, and only the size it reports is out of range.
    auto list = Seeded(c.size >= 16 && c.size <= 64000 ? c.size : 16, {1, 2, 3});
    list->reportedSize = c.size;
    auto channel = MakeChannel(list, 1000);
    EXPECT_EQ(WalkPositions(*channel).size(), c.valid ? 3u : 0u) << c.size;
    EXPECT_EQ(channel->Valid(), c.valid) << c.size;
    IEnumEventEx *e = nullptr;
    EXPECT_EQ(ZELData::CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e),
              c.valid ? S_OK : E_INVALIDARG);
    if (e) e->Release();
    IEnumFloatPixEx *pix = nullptr;
    const LONGLONG tpp[2] = {1, 1};
    EXPECT_EQ(ZELData::CreateEventMeanPixEnum(channel.get(), tpp, 0, 10, nullptr, false, &pix),
              c.valid ? S_OK : E_INVALIDARG);
    if (pix) pix->Release();
  }
}

TEST(EventStorage, RecordingAcrossSlotBordersClosesAndOpensSlots) {
  auto list = std::make_shared<EventList>();
  list->eventSize = 32;
  list->finished = false;
  auto channel = MakeChannel(list, 0);
  channel->SetSampling(true);
  FakeSource *source = new FakeSource(list, 0);
  // The test's own reference, given back at the end, keeps source alive through the AppendOnline
  // calls.
  source->AddRef();
  ASSERT_EQ(channel->Restart(source), S_OK);
  EXPECT_TRUE(channel->GrowingOnline());
  for (LONG p = 0; p < 99990; p += 1000) list->Add(p, 1.0);
  list->available = 99990;
  ASSERT_EQ(channel->AppendOnline(source, 99990), S_OK);
  channel->SetTicks(99990);
  EXPECT_EQ(channel->OnlineLimit(), 99990);
  bool complete = true;
  DWORD events = 0;
  ASSERT_TRUE(channel->SlotInfo(0, &complete, &events, nullptr));
  // Data reaches 99990, short of the border at 100000, so slot 0 stays open.
  EXPECT_FALSE(complete);
  EXPECT_EQ(events, 100u);
  // The next batch crosses into slot 1 and jumps over slot 2.
  list->Add(99995, 2.0);
  list->Add(100001, 3.0);
  list->Add(310000, 4.0);
  list->available = 320000;
  ASSERT_EQ(channel->AppendOnline(source, 320000), S_OK);
  channel->SetTicks(320000);
  EXPECT_EQ(channel->SlotCount(), 4);
  struct Expect {
    LONG slot;
    bool complete;
    DWORD events;
  };
  // 99995 still joins slot 0, making 101. Slot 2 got no events but counts as complete, since
  // recording has passed it; slot 3 holds the newest data and stays open.
  for (Expect x :
       {Expect{0, true, 101}, Expect{1, true, 1}, Expect{2, true, 0}, Expect{3, false, 1}}) {
    DWORD blocks = 0;
    ASSERT_TRUE(channel->SlotInfo(x.slot, &complete, &events, &blocks)) << x.slot;
    EXPECT_EQ(complete, x.complete) << x.slot;
    EXPECT_EQ(events, x.events) << x.slot;
  }
  std::vector<LONG> walked = WalkPositions(*channel);
  ASSERT_EQ(walked.size(), 103u);
  EXPECT_EQ(walked[100], 99995);
  EXPECT_EQ(walked[101], 100001);
  EXPECT_EQ(walked[102], 310000);
  EXPECT_EQ(list->opened.load(), 0);  // nothing was loaded from the calculation
  list->finished = true;
  ASSERT_EQ(channel->AppendOnline(source, 330000), S_OK);
  // Once the list is finished, the limit jumps to the end position instead of stopping at 330000.
  EXPECT_EQ(channel->OnlineLimit(), kEndPosition);
  EXPECT_FALSE(channel->GrowingOnline());
  channel->StopOnline();
  ASSERT_TRUE(channel->SlotInfo(3, &complete, &events, nullptr));
  EXPECT_TRUE(complete);
  source->Release();
}

}  // namespace
}  // namespace eventtest
