// The record pixel map over a data object of records of 1000 ticks at 10 ticks per pixel
// (100 pixels each): layout, gaps, conversions in both directions, end position and online.
#include <gtest/gtest.h>

#include <vector>

#include "data/blocks/recordpixmap.h"
#include "data/recording/recordchannel.h"
#include "data/recording/trevomemdata.h"

namespace {

using namespace ZELData;

// Record in the upper half, tick in the lower: Pos(1, 300) is 0x10000012C. The cast to DWORD keeps
// a negative tick from spreading its sign into the record.
ULONGLONG Pos(LONG record, LONG tick) { return ULONGLONG(record) << 32 | DWORD(tick); }

// A sampled float channel without blocks (one reference): the layout asks only whether a
// record holds channels.
RecordChannelBlockOwner *Channel() {
  // The caller owns the one reference and must either Attach it, as Layout does, or Release it.
  const LONGLONG tickRate[2] = {1, 1};
  RecordChannelBlockOwner *channel = nullptr;
  RecordChannelFactory::MakeSampledChannel(&channel, nullptr, 3, 0, nullptr, nullptr, kFormatFloat,
                                           RateRecord{1, 1, 0}, tickRate, 1000, 1000);
  return channel;
}

// Records of 1000 ticks; those marked false hold no channel.
struct Layout {
  // Starts with one reference, which the destructor gives back.
  explicit Layout(const std::vector<bool> &withChannel) : data(new TrevoMemData()) {
    for (bool has : withChannel) {
      CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
      record->tickInterval = Rational(1, 1000);
      auto *block = new AllChan(0);
      block->length = 1000;
      block->flags = 0;
      record->TakeBlock(block);
      // The record holds the block from here on, so the reference from new is dropped.
      block->Release();
      record->length = 1000;
      if (has) {
        CComPtr<RecordChannelBlockOwner> channel;
        // Attach takes over the reference without adding one; a plain assignment would leave one
        // too many.
        channel.Attach(Channel());
        record->PutSampledChannel(0, channel);
      }
      data->AppendRecord(record);
    }
    // Run after the last append and before the map is made, so the map is built over an index that
    // covers all records.
    data->RebuildBlockIndex(false);
    EXPECT_EQ(static_cast<IRecordData *>(data)->MakePixMap(0, &map), S_OK);
    const LONGLONG zoom[2] = {10, 1};
    map->SetTicksPerPixel(zoom);
    // Kind 0 is the gap before the first record and kind 2 the one between records that hold
    // channels. Three such records end at 5 + 100 + 20 + 100 + 20 + 100 = 345.
    map->SetGap(0, 5);
    map->SetGap(2, 20);
  }
  ~Layout() {
    // The map works on the data, so it goes first.
    map->Release();
    data->Release();
  }
  LONGLONG EndPixel() const {
    LONGLONG end = -1;
    EXPECT_EQ(map->GetEndPixel(&end), S_OK);
    return end;
  }
  LONG Count() const {
    LONG n = -1;
    map->GetRecordCount(&n);
    return n;
  }
  TrevoMemData *data;
  IRecordDataPixMap *map = nullptr;
};

TEST(RecordPixMap, IntegerLayoutStartsAndConversions) {
  Layout l({true, true, true});
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.EndPixel(), 345);
  // A record's area ends 100 pixels after its start, and the next start follows 20 pixels later:
  // 105 + 20 = 125.
  const LONGLONG first[] = {5, 125, 245}, areaEnds[] = {105, 225, 345};
  for (LONG r = 0; r < 3; ++r) {
    LONGLONG pixel = -1, lead = 0, end = 0;
    EXPECT_EQ(l.map->GetRecordStartPixel(0, r, &pixel), S_OK);
    EXPECT_EQ(pixel, first[r]);
    EXPECT_EQ(l.map->GetRecordArea(r, &lead, &end), S_OK);
    // The lead is the gap in front of the record, given as a negative offset from its start.
    EXPECT_EQ(lead, r == 0 ? -5 : -20);
    EXPECT_EQ(end, areaEnds[r]);
    double x = 0;
    EXPECT_EQ(l.map->TickToPixel(0, r, 250.0, &x), S_OK);
    EXPECT_DOUBLE_EQ(x, double(first[r]) + 25.0);
  }
  PixelPosition p{};
  LONGLONG end = 0;
  // 130 lies 5 pixels into record 1, which starts at 125.
  EXPECT_EQ(l.map->PixelToRecordPixel(130, &p, &end), S_OK);
  EXPECT_EQ(p.record, 1);
  EXPECT_EQ(p.offset, 5);
  EXPECT_EQ(end, 225);
  // Outside the laid-out records.
  for (LONGLONG pixel : {-1LL, 345LL}) {
    // The end is exclusive: 344 is the last pixel of record 2 and 345 is already outside.
    EXPECT_EQ(l.map->PixelToRecordPixel(pixel, &p, &end), S_FALSE) << pixel;
    EXPECT_EQ(p.offset, 0);
    EXPECT_EQ(end, 0);
  }
  LONGLONG pixel = 0;
  // The offset comes first in the pair: 3 pixels into record 2 is 245 + 3.
  EXPECT_EQ(l.map->RecordPixelToPixel({3, 2}, &pixel), S_OK);
  EXPECT_EQ(pixel, 248);
  EXPECT_EQ(l.map->RecordPixelToPixel({0, 3}, &pixel), S_FALSE);
  EXPECT_EQ(pixel, 345);
  // An index equal to the count still gets an answer, the end of the layout with S_FALSE; one
  // beyond it is an invalid argument. TickToPixel below is stricter and refuses 3 as well.
  EXPECT_EQ(l.map->GetRecordStartPixel(0, 3, &pixel), S_FALSE);
  EXPECT_EQ(l.map->GetRecordStartPixel(0, 4, &pixel), E_INVALIDARG);
  LONG record = -1;
  LONGLONG lead = 0;
  EXPECT_EQ(l.map->GetRecordArea(3, &lead, &end), S_FALSE);
  // The smallest 64-bit value, which can't be mistaken for a real lead.
  EXPECT_EQ(ULONGLONG(lead), 0x8000000000000000ULL);
  double x = 1;
  EXPECT_EQ(l.map->TickToPixel(0, 3, 0.0, &x), E_INVALIDARG);
  EXPECT_EQ(x, 0.0);
  // Pixels left of the layout count as record 0.
  EXPECT_EQ(l.map->PixelToRecord(-50, &record), S_OK);
  EXPECT_EQ(record, 0);
}

TEST(RecordPixMap, PixelsInGapsRoundToTheNearerRecord) {
  Layout l({true, true, true});
  // The gap before record 2 spans pixels 225..244; its data starts at 245.
  struct Case {
    // 0 takes the nearer record, 1 the one before the gap, 2 the one after it. Pixel 240 is 5 from
    // record 2 and 15 from the end of record 1, so 0 picks record 2 and 1 picks record 1.
    LONG rounding;
    LONGLONG pixel;
    LONG record, tick;
    // Measured from the start of the record after the gap, even if the position falls on the one
    // before: 230 - 245 = -15.
    LONGLONG offset;
  } cases[] = {
      {0, 240, 2, 0, -5},  {0, 230, 1, 1000, -15}, {1, 240, 1, 1000, -5},
      {2, 230, 2, 0, -15}, {0, 250, 2, 50, 5},     {0, 2, 0, 0, -3},  // no record before 0
  };
  for (const Case &c : cases) {
    LONGLONG offset = 0;
    ULONGLONG position = 0;
    EXPECT_EQ(l.map->PixelToPosition(c.rounding, c.pixel, &offset, &position), S_OK) << c.pixel;
    EXPECT_EQ(position, Pos(c.record, c.tick)) << c.rounding << " " << c.pixel;
    EXPECT_EQ(offset, c.offset) << c.pixel;

    LONG record = -1;
    double tick = -1;
    EXPECT_EQ(l.map->PixelToTick(c.rounding, double(c.pixel), &offset, &record, &tick), S_OK);
    EXPECT_EQ(record, c.record) << c.rounding << " " << c.pixel;
    // Inside a record the tick is ten times the offset, so 5 gives 50. In a gap it is held at the
    // near edge, tick 0 or tick 1000.
    EXPECT_DOUBLE_EQ(tick, c.tick < 1000 ? 10.0 * std::max<LONGLONG>(c.offset, 0) : 1000.0);
  }
}

TEST(RecordPixMap, GapsAndRecordsWithoutChannels) {
  Layout l({true, false, true});
  l.map->SetGap(1, 7);
  // Record 1 holds no channel: the record gap.
  EXPECT_EQ(l.EndPixel(), 5 + 100 + 7 + 100 + 20 + 100);
  // Type 3 with 0 switches the record gaps off, so the 7 pixels vanish while the 20 before record
  // 2 stay.
  l.map->SetGap(3, 0);
  EXPECT_EQ(l.EndPixel(), 5 + 100 + 100 + 20 + 100);
  struct Case {
    // The rows run in order on one map, so each starts from what the last one left. A type with
    // the top bit set can only widen a gap. The 9 set while record gaps are off reads as 0 and
    // appears once type 4 switches them on again.
    LONG type, pixels, kind;
    HRESULT hr;
    LONG after;
  } cases[] = {
      {LONG(0x80000002), 10, 2, S_OK, 20},  // keeps the larger
      {LONG(0x80000002), 30, 2, S_OK, 30},
      {2, 12, 2, S_OK, 12},
      {1, 9, 1, S_OK, 0},  // record gaps are off
      {4, 0, 1, S_OK, 9},
      {LONG(0x80000000), 3, 0, S_OK, 5},
      {5, 1, 2, E_INVALIDARG, 12},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(l.map->SetGap(c.type, c.pixels), c.hr) << std::hex << c.type;
    LONG gap = -1;
    EXPECT_EQ(l.map->GetGap(c.kind, &gap), S_OK);
    EXPECT_EQ(gap, c.after) << std::hex << c.type << " " << c.pixels;
  }
  LONG gap = -1;
  EXPECT_EQ(l.map->GetGap(3, &gap), E_INVALIDARG);
  EXPECT_EQ(gap, 0);
}

TEST(RecordPixMap, FitTicksPerPixelAndEndPosition) {
  Layout l({true, true, true});
  LONGLONG zoom[2] = {0, 0};
  // An empty span has no ticks to fit; the call fails and also resets the zoom to 1/1.
  EXPECT_EQ(l.map->FitTicksPerPixel(100, Pos(1, 300), Pos(1, 300)), E_FAIL);
  l.map->GetTicksPerPixel(zoom);
  EXPECT_EQ(zoom[0], 1);
  EXPECT_EQ(zoom[1], 1);
  // 500 + 1000 + 500 ticks over 240 pixels less the set gaps of records 1 and 2.
  EXPECT_EQ(l.map->FitTicksPerPixel(240, Pos(0, 500), Pos(2, 500)), S_OK);
  l.map->GetTicksPerPixel(zoom);
  EXPECT_EQ(zoom[0], 10);
  EXPECT_EQ(zoom[1], 1);
  // No pixels left for the ticks.
  EXPECT_EQ(l.map->FitTicksPerPixel(20, Pos(0, 500), Pos(1, 500)), E_INVALIDARG);
  const LONGLONG noDenominator[2] = {5, 0};
  EXPECT_EQ(l.map->SetTicksPerPixel(noDenominator), E_INVALIDARG);

  const LONGLONG ten[2] = {10, 1};
  l.map->SetTicksPerPixel(ten);
  // Cuts the layout inside record 1: 555 ticks are 55.5 pixels, rounded up to 56, and record 2
  // drops out.
  l.map->SetEndPosition(0, Pos(1, 555));
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.EndPixel(), 105 + 20 + 56);
  // The largest position lies behind all records and so lifts the limit again.
  l.map->SetEndPosition(0, Pos(0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_EQ(l.EndPixel(), 345);
}

TEST(RecordPixMap, OnlineRecordFollowsGrowthAndCloneKeepsState) {
  Layout l({true, true, true});
  l.map->SetLayoutMode(-1);
  // Adds an empty fourth record, so the count grows while the end stays at 345.
  EXPECT_EQ(l.map->BeginOnline(0, 0, 0, 0, 0, 0), S_OK);
  EXPECT_EQ(l.Count(), 4);
  LONGLONG pixel = 0;
  EXPECT_EQ(l.map->GetOnlineEnd(0, &pixel), S_OK);
  EXPECT_EQ(pixel, 345);
  EXPECT_EQ(l.map->GrowOnline(0, 250, &pixel), S_OK);
  EXPECT_EQ(pixel, 370);
  EXPECT_EQ(l.EndPixel(), 370);

  IRecordDataPixMap *copy = nullptr;
  EXPECT_EQ(l.map->Clone(nullptr), E_FAIL);
  ASSERT_EQ(l.map->Clone(&copy), S_OK);
  // Growth adds up: the clone took over the 250 ticks, and 100 more give 345 + 35 = 380.
  EXPECT_EQ(copy->GrowOnline(0, 100, &pixel), S_OK);
  EXPECT_EQ(pixel, 380);

  EXPECT_EQ(l.map->EndOnline(), S_OK);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.map->GetOnlineEnd(0, &pixel), S_FALSE);
  EXPECT_EQ(pixel, 345);  // no channels in a record 3: no gap
  LONG n = 0;
  copy->GetRecordCount(&n);
  // Ending the recording on the original leaves the clone's online record in place.
  EXPECT_EQ(n, 4);
  copy->Release();

  // Keep: the sampled record stays laid out.
  l.map->BeginOnline(0, 0, 0, 0, 0, 1);
  l.map->EndOnline();
  EXPECT_EQ(l.Count(), 4);
  // A data-cleared event rebuilds from the data.
  l.map->OnDataChanged(HRESULT(0x80070001), 0, 0);
  EXPECT_EQ(l.Count(), 3);
}

TEST(RecordPixMap, DataAndTiming) {
  Layout l({true});
  double seconds = 0;
  EXPECT_EQ(l.map->GetSecondsPerPixel(0, 0, &seconds), S_OK);
  // 10 ticks per pixel at 1/1000 second each.
  EXPECT_DOUBLE_EQ(seconds, 0.01);
  RecordTimeInfo info{};
  double perPixel = 0, ticks = -1;
  // Three pixels before record 0, in the leading gap, where the tick is held at 0.
  EXPECT_EQ(l.map->GetPixelTiming(0, {-3, 0}, 0, &info, &perPixel, &ticks), S_OK);
  EXPECT_DOUBLE_EQ(perPixel, 0.01);
  EXPECT_EQ(ticks, 0.0);
  // An object without IRecordData leaves the map without data.
  IUnknown *none = static_cast<IZELRecordChannel *>(Channel());
  EXPECT_EQ(l.map->SetData(0, none), S_OK);
  none->Release();
  // A pointer that can't be real, so the null below proves that GetData wrote to it.
  IRecordData *data = reinterpret_cast<IRecordData *>(1);
  EXPECT_EQ(l.map->GetData(&data), S_OK);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.EndPixel(), 0);
  EXPECT_EQ(l.map->GetSecondsPerPixelRaw(0, 0, &seconds), E_FAIL);
  EXPECT_EQ(seconds, 0.0);
}

}  // namespace
