/*
 * Tests the enumerator made by CreateEventEnum: position conversion, whole-record copying,
 * seeking, skipping, cloning, misbehaving sources and a recording that grows while it is read. The
 * tests fill an EventList, wrap it in a channel and compare what Next or ReadAll delivers with
 * what went in. The online tests also play the recording side: they add events, raise the list's
 * available limit, then call AppendOnline and SetTicks, in that order. The list is handed to both
 * the channel and the source, and events added later reach the enumerator through them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "data/testing/event_fixtures.h"
#include "platform/testing/com_faces.h"

namespace eventtest {
namespace {

using ZELData::CreateEventEnum;
using ZELData::kEventPositionsInTicks;

// Holds one reference and drops it at the end of the scope. The create functions write straight
// into p, so each creation needs a fresh EnumPtr: overwriting p would lose the reference it held.
struct EnumPtr {
  IEnumEventEx *p = nullptr;
  ~EnumPtr() {
    if (p) p->Release();
  }
  IEnumEventEx *operator->() const { return p; }
};

TEST(EventEnum, PositionsConvertWithTheChannelsRate) {
  // R = 1/2: tick 5 is sample 2; an end tick of 5 is sample ceil(2.5 + 0.5) = 3, so the event
  // at 3.25 (tick 6.5) waits for a later end and arrives as tick 7 with fraction -0.5.
  auto list = std::make_shared<EventList>();
  list->Add(1, 1.0);
  list->Add(2, 2.0);
  list->Add(3, 3.0, 0.25f);
  auto channel = MakeChannel(list, 100, EnumRate{1, 2, 0.0});
  EnumPtr e;
  ASSERT_EQ(
      CreateEventEnum(channel.get(), kEventPositionsInTicks, 5, kEndPosition, nullptr, 0, &e.p),
      S_OK);
  // The start at tick 5 became sample 2, so the event there comes out as tick 2 x 2 = 4, one
  // before the tick asked for. The event at sample 1 is left out.
  std::vector<Event> got = ReadAll(e.p, 5);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].position, 4);
  got = ReadAll(e.p, 7);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].position, 7);
  EXPECT_EQ(got[0].fraction, -0.5f);
  // With positions in ticks the enumerator reports 1/1, not the channel's own 1/2.
  EnumRate rate{};
  e->GetRate(&rate);
  EXPECT_EQ(rate.numerator, 1);
  EXPECT_EQ(rate.denominator, 1);

  // phi = 0.5: sample 10 + 0.25 is tick 9.75, that is 10 and -0.25.
  auto shifted = std::make_shared<EventList>();
  shifted->Add(10, 1.0, 0.25f);
  auto channel2 = MakeChannel(shifted, 100, EnumRate{1, 1, 0.5});
  EnumPtr e2;
  // Scale, then offset, with the offset added before scaling; the other order would give 1 x 2 + 1
  // = 3 below.
  const double pair[2] = {2.0, 1.0};
  ASSERT_EQ(
      CreateEventEnum(channel2.get(), kEventPositionsInTicks, 0, kEndPosition, pair, 0, &e2.p),
      S_OK);
  got = ReadAll(e2.p);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].position, 10);
  EXPECT_EQ(got[0].fraction, -0.25f);
  EXPECT_EQ(got[0].value, 4.0);  // (1 + 1) x 2
}

// The enumerator must also answer IZELCloneable, which SeekAndSkip relies on for its copy, and
// must refuse the float enumerator's interface.
TEST(EventEnum, AnswersTheEnumeratorAndItsCloning) {
  auto list = std::make_shared<EventList>();
  list->Add(1, 1.0);
  auto channel = MakeChannel(list, 100);
  EnumPtr e;
  ASSERT_EQ(CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e.p), S_OK);
  qv::testing::ExpectFaces(e.p,
                           {QV_FACE(IUnknown, e.p), QV_FACE(IEnumEventEx, e.p),
                            QV_FACE(IZELCloneable, dynamic_cast<IZELCloneable *>(e.p))},
                           {&IID_IEnumFloatEx});
}

// A record takes 24 bytes here, so a buffer of 100 holds four of them (96 bytes). The 0xE5 bytes
// from offset 16 on are the source's own data behind the event's fields, which must be copied
// along.
TEST(EventEnum, CopiesWholeRecordsWithTheirSourceBytes) {
  auto list = std::make_shared<EventList>();
  for (LONG p = 0; p < 10; ++p) list->Add(p, p);
  auto channel = MakeChannel(list, 100);
  EnumPtr e;
  ASSERT_EQ(CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e.p), S_OK);
  std::vector<BYTE> buffer(100);
  LONG count = 0, reached = 0;
  EXPECT_EQ(e->Next(100, kEndPosition, buffer.data(), &count, &reached), S_OK);
  EXPECT_EQ(count, 4);
  // The position of the first event that did not fit.
  EXPECT_EQ(reached, 4);
  EXPECT_EQ(buffer[16], 0xE5);
  EXPECT_EQ(buffer[95], 0xE5);
  // One byte short of a record: nothing is copied and nothing is consumed, so six events are still
  // there for ReadAll.
  EXPECT_EQ(e->Next(23, kEndPosition, buffer.data(), &count, &reached), S_FALSE);
  EXPECT_EQ(count, 0);
  // The rest, then the end.
  EXPECT_EQ(ReadAll(e.p).size(), 6u);
  // S_FALSE also answered the buffer that was too small, so the end is told by reached as well.
  EXPECT_EQ(e->Next(100, kEndPosition, buffer.data(), &count, &reached), S_FALSE);
  EXPECT_EQ(reached, kEndPosition);
}

// The wide gap between 30 and 150000 makes skips and seeks cross a long stretch without events,
// forwards and backwards.
TEST(EventEnum, SeekAndSkip) {
  auto list = std::make_shared<EventList>();
  for (LONG p : {0, 10, 20, 30, 150000, 150010}) list->Add(p, p);
  auto channel = MakeChannel(list, 200000);
  EnumPtr e;
  ASSERT_EQ(CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e.p), S_OK);
  // Starts at a value that no skip here returns, so a call that leaves it unwritten fails the
  // test.
  LONG moved = 9;
  EXPECT_EQ(e->Skip(-1, &moved), S_OK);  // nothing behind the first event at 0
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(e->Skip(4, &moved), S_OK);
  EXPECT_EQ(moved, 4);
  LONG position = 0;
  e->GetPosition(&position);
  EXPECT_EQ(position, 150000);
  EXPECT_EQ(e->Skip(-2, &moved), S_OK);
  EXPECT_EQ(moved, -2);
  e->GetPosition(&position);
  EXPECT_EQ(position, 20);
  // From the event at 20 only 20, 30, 150000 and 150010 remain, so the skip stops at the end after
  // 4 of the 10.
  EXPECT_EQ(e->Skip(10, &moved), S_FALSE);
  EXPECT_EQ(moved, 4);

  // Mode 1 goes to the last event at or before the position, so 25 finds 20. Mode 0 goes to the
  // first one at or after it: 31 finds 150000, which the limit of 140000 rules out and
  // kEndPosition admits.
  EXPECT_EQ(e->Seek(1, 25, 0, 0), S_OK);
  std::vector<Event> got = ReadAll(e.p);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().position, 20);
  EXPECT_EQ(e->Seek(0, 31, 0, 140000), S_FALSE);
  EXPECT_EQ(e->Seek(0, 31, 0, kEndPosition), S_OK);
  got = ReadAll(e.p);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].position, 150000);

  // A clone reads on from where the original is, on its own.
  EXPECT_EQ(e->Seek(0, 10, 0, kEndPosition), S_OK);
  IZELCloneable *cloneable = nullptr;
  ASSERT_EQ(e->QueryInterface(IID_IZELCloneable, reinterpret_cast<void **>(&cloneable)), S_OK);
  IZELCloneable *copy = nullptr;
  ASSERT_EQ(cloneable->Clone(&copy), S_OK);
  cloneable->Release();
  EnumPtr other;
  ASSERT_EQ(copy->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void **>(&other.p)), S_OK);
  copy->Release();
  // Five events are left from position 10. The original must still deliver all five after the copy
  // has read to its end, so the two cannot share a read position.
  EXPECT_EQ(ReadAll(other.p).size(), 5u);
  EXPECT_EQ(ReadAll(e.p).size(), 5u);
}

// The values are the running index, so events that share a position must also come back in the
// order they were added.
TEST(EventEnum, WalksEveryEventAcrossBlocksAndSlots) {
  std::mt19937 random(45);
  auto list = std::make_shared<EventList>();
  list->eventSize = 40;
  LONG p = 0;
  for (int i = 0; i < 12000; ++i) {
    // Dense (repeats included, across block ends), then sparse over more than 48 slots.
    p += LONG(i < 6000 ? random() % 80 : random() % 2000);
    list->Add(p, i);
  }
  auto channel = MakeChannel(list, p + 1);
  // Small rooms force many stops, some between events at one position; each following read must
  // resume at exactly the next event, with none lost or repeated.
  for (ULONG room : {1u, 7u, 3000u}) {
    EnumPtr e;
    ASSERT_EQ(CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e.p), S_OK);
    std::vector<Event> got = ReadAll(e.p, kEndPosition, room);
    ASSERT_EQ(got.size(), list->events.size()) << room;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].position, list->events[i].position) << i;
      ASSERT_EQ(got[i].value, list->events[i].value) << i;
    }
  }
}

// Sources that misbehave: sizes out of range, positions out of order, counts beyond the
// room, failures in the middle of a read. The storage answers clearly and stays sorted.
TEST(EventEnum, BadSourcesGiveClearResults) {
  // The fixed seed makes a failing round repeatable. All rounds draw from one generator, so an
  // added or removed draw changes every round after it.
  std::mt19937 random(2026);
  for (int round = 0; round < 60; ++round) {
    auto list = std::make_shared<EventList>();
    const DWORD sizes[] = {0, 8, 15, 16, 24, 1000, 64000, 64001, 100000};
    list->eventSize = 16 + DWORD(random() % 64);
    // About one round in four overrides the reported size. 0, 8 and 15 lie below the accepted 16
    // to 64000, 64001 and 100000 above it. A size within the range is also given to the records
    // themselves, so that report and data agree.
    if (random() % 4 == 0) list->reportedSize = sizes[random() % 9];
    if (list->reportedSize >= 16 && list->reportedSize <= 64000)
      list->eventSize = list->reportedSize;
    const int n = int(random() % 5000);
    for (int i = 0; i < n; ++i) list->Add(LONG(random() % 400000) - 100, double(random() % 100));
    list->overCount = random() % 5 == 0;
    list->failAfter = random() % 3 == 0 ? int(random() % 8) : -1;
    auto channel = MakeChannel(list, 400000);
    EnumPtr e;
    const HRESULT made = CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e.p);
    // Refusing the source is a valid outcome, but only with E_INVALIDARG.
    if (made != S_OK) {
      EXPECT_EQ(made, E_INVALIDARG);
      continue;
    }
    std::vector<Event> got = ReadAll(e.p);
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1].position, got[i].position);
    // A channel that turned invalid may still have an enumerator, but it must deliver no events.
    if (!channel->Valid()) {
      EXPECT_TRUE(got.empty());
    }
    float pair[2];
    const HRESULT range = channel->GetMinMax(0, 400000, nullptr, pair);
    EXPECT_TRUE(range == S_OK || range == S_FALSE);
    LONG moved = 0;
    // How far these get depends on the drawn source, so they are run without checking the result.
    e->Skip(-3, &moved);
    e->Skip(7, &moved);
  }
}

// One writer records while two readers walk the events and a third asks for pixels and the value
// range. During the run only the order of events is checked; the full count has to wait until all
// threads have joined.
TEST(EventEnum, RecordingGrowsUnderReaders) {
  auto list = std::make_shared<EventList>();
  list->eventSize = 24;
  list->finished = false;
  list->available = 0;
  auto channel = MakeChannel(list, 0);
  channel->SetSampling(true);
  FakeSource *source = new FakeSource(list, 0);
  source->AddRef();
  ASSERT_EQ(channel->Restart(source), S_OK);
  constexpr LONG kLast = 600000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Each pass adds 77 events, 13 ticks apart, and raises the limit only afterwards, so the
    // channel is not told of ticks whose events are still being added.
    for (LONG tick = 0; tick < kLast; tick += 997) {
      for (LONG p = tick; p < tick + 997; p += 13) list->Add(p, p % 101);
      {
        std::lock_guard guard(list->lock);
        list->available = tick + 997;
      }
      channel->AppendOnline(source, tick + 997);
      channel->SetTicks(tick + 997);
    }
    list->finished = true;
    channel->AppendOnline(source, kLast + 997);
    // Set last, after the append that reaches past the final event, so the readers keep going
    // until the recording is complete.
    done = true;
  });
  auto reader = [&](bool pixels) {
    LONG seen = 0;
    // A reader that has seen nothing when the writer finishes goes on until it has, so a fast
    // writer cannot leave it untested.
    while (!done || seen == 0) {
      if (pixels) {
        IEnumTripleFloatPixEx *pix = nullptr;
        // 500 ticks per pixel over 1200 pixels span 600000 ticks, the whole of kLast.
        const LONGLONG tpp[2] = {500, 1};
        if (ZELData::CreateEventMinMaxPixEnum(channel.get(), tpp, 0, 1200, nullptr, true, &pix) ==
            S_OK) {
          std::vector<TripleFloat> out(1200);
          ULONG got = 0;
          pix->Next(1200, out.data(), &got);
          seen += LONG(got);
          pix->Release();
        }
        float pair[2];
        channel->GetMinMax(0, kLast, nullptr, pair);
        continue;
      }
      EnumPtr e;
      if (CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e.p) != S_OK) continue;
      std::vector<Event> got = ReadAll(e.p, kEndPosition, 50);
      // A failed ASSERT returns from the lambda only, so this reader ends and the joins below
      // still complete.
      for (size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1].position, got[i].position);
      seen = std::max<LONG>(seen, LONG(got.size()));
    }
  };
  std::thread r1(reader, false), r2(reader, true), r3(reader, false);
  writer.join();
  r1.join();
  r2.join();
  r3.join();
  channel->SetSampling(false);
  channel->StopOnline();
  EnumPtr e;
  ASSERT_EQ(CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e.p), S_OK);
  EXPECT_EQ(ReadAll(e.p).size(), list->events.size());
  source->Release();
}

// One enumerator is kept across two appends, to show that reaching the current end of a recording
// does not finish it.
TEST(EventEnum, NextStopsAtTheEndOfAGrowingBlockAndContinuesLater) {
  auto list = std::make_shared<EventList>();
  list->finished = false;
  auto channel = MakeChannel(list, 0);
  channel->SetSampling(true);
  FakeSource *source = new FakeSource(list, 0);
  source->AddRef();
  channel->Restart(source);
  list->Add(1, 1.0);
  list->Add(2, 2.0);
  list->available = 10;
  channel->AppendOnline(source, 10);
  channel->SetTicks(10);
  EnumPtr e;
  ASSERT_EQ(CreateEventEnum(channel.get(), 0, 0, kEndPosition, nullptr, 0, &e.p), S_OK);
  std::vector<BYTE> buffer(24 * 10);
  LONG count = 0, reached = 0;
  // There is room for ten records, yet two with S_OK is the right answer while the recording is
  // still open.
  EXPECT_EQ(e->Next(ULONG(buffer.size()), kEndPosition, buffer.data(), &count, &reached), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(reached, 10);  // no further than the online limit
  list->Add(12, 3.0);
  list->available = 20;
  channel->AppendOnline(source, 20);
  channel->SetTicks(20);
  // Without any seek, the same enumerator picks up the one event added since.
  EXPECT_EQ(e->Next(ULONG(buffer.size()), kEndPosition, buffer.data(), &count, &reached), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ZELData::EventPosition(buffer.data()), 12);
  source->Release();
}

}  // namespace
}  // namespace eventtest
