// Records: channel choice, block lookup, range copies and their stream form.
#include "data/recording/record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "data/testing/recording_builder.h"
#include "platform/com/hglobal_stream.h"
#include "storage/testing/memory_streams.h"
#include "utility/xzel.h"

namespace {

using namespace ZELData;
using namespace memstreams;

// The double goes out as its 64-bit pattern, so a loaded value can be compared exactly and not
// within a tolerance.
void PutDouble(ZEL::BinOStream &out, double v) { out.PutInt64(std::bit_cast<uint64_t>(v)); }

// A record's fields of the version, with blocks of the lengths (format 3, no entries) and
// one sampled channel of two samples when withChannel is set.
Bytes RecordBytes(DWORD version, const std::vector<DWORD> &blocks, DWORD blockCheck,
                  bool withChannel, DWORD channelCheck) {
  OutStream o;
  ZEL::BinOStream &out = o.out;
  out.PutLong(0);  // class code
  out.PutLong(version);
  // The class code and the version take 8 bytes, so this numerator lies at byte 8 and the
  // denominator at byte 16, where a later test overwrites them. 2/2000 is not in lowest terms, yet
  // the loaded interval must equal 1/1000.
  out.PutInt64(2);  // 2/2000 seconds per tick
  out.PutInt64(2000);
  PutDouble(out, 86400.0);
  PutDouble(out, 0.5);
  out.PutLong(DWORD(-5));  // time-zero tick
  out.PutInt64(7);         // start offset
  out.PutLong(3);          // first block
  LONGLONG length = 0;
  for (DWORD b : blocks) length += b;
  out.PutInt64(ULONGLONG(length));
  // Version 1 has no text, settings or flags. Version 3 has a zero in place of the settings
  // element that the other versions above 1 write out in full.
  if (version > 1) {
    out.WriteString(ZEL::String(u"note"));
    if (version == 3) {
      out.PutLong(0);
    } else {
      DataSettings::SettingsHandle e(DataSettings::SettingsRep::Default());
      DataSettings::WriteElement(out, e);
    }
    out.PutLong(0x10);
  }
  // The count is followed by its negation as a check: 2 blocks go with DWORD(-2), none with 0.
  // Tests pass another value to provoke the size errors. The channel count below has the same kind
  // of check.
  out.PutLong(DWORD(blocks.size()));
  out.PutLong(blockCheck);
  for (DWORD b : blocks) {
    out.PutLong(3);
    out.PutLong(b);
    out.PutLong(0);
    out.PutShort(0);
    out.PutShort(0);
  }
  // Two slots: the byte 0 marks slot 0 as empty, the byte 1 says that a channel follows for slot
  // 1.
  out.PutLong(withChannel ? 2 : 0);
  out.PutLong(channelCheck);
  if (withChannel) {
    out.WriteByte(0);
    out.WriteByte(1);
    RecordChannelBlockOwner *c = datatesting::ChannelOf({{1, 2}});
    c->WriteBlockArray(0, out);
    c->Release();
  }
  return o.Contents();
}

// Reads a record from the bytes and keeps the outcome whichever way the read ends: a returned
// HRESULT in hr, or a thrown XZEL split into code and text. A record that was made is released by
// the destructor.
struct Loaded {
  explicit Loaded(const Bytes &bytes) : s(bytes) {
    try {
      hr = Record::ReadFromStream(nullptr, s.in, &record, 0);
    } catch (const XZEL &e) {
      code = e.GetCode();
      text = e.GetDescription();
    }
  }
  ~Loaded() {
    if (record) record->Release();
  }
  InStream s;
  Record *record = nullptr;
  // Starts as a failure, so that a throw, which skips the assignment, cannot be taken for S_OK.
  HRESULT hr = E_UNEXPECTED;
  HRESULT code = S_OK;
  ZEL::String text;
};

// A record of the block lengths (entries empty).
Record *MadeRecord(const std::vector<DWORD> &blocks, LONG timeZeroTick = 0) {
  // The caller owns the reference taken here and must Release the record.
  auto *r = new Record(nullptr);
  r->AddRef();
  r->tickInterval = Rational(1, 1000);
  r->timeZeroTick = timeZeroTick;
  for (DWORD b : blocks) {
    auto *block = new AllChan(0);
    block->length = b;
    // The record holds the block by a reference of its own, so the local one can go right after.
    r->TakeBlock(block);
    block->Release();
    r->length += LONG(b);
  }
  return r;
}

}  // namespace

TEST(RecordStream, Version3FieldsBlocksAndChannels) {
  Loaded l(RecordBytes(3, {100, 50}, DWORD(-2), true, DWORD(-2)));
  ASSERT_EQ(l.hr, S_OK);
  Record *r = l.record;
  EXPECT_EQ(r->tickInterval, Rational(1, 1000));
  EXPECT_EQ(r->startTime[0], 86400.0);
  EXPECT_EQ(r->timeZeroTick, -5);
  EXPECT_EQ(r->startOffset, 7);
  EXPECT_EQ(r->length, 150);
  EXPECT_EQ(r->text, ZEL::String(u"note"));
  EXPECT_EQ(r->flags, 0x10u);
  ASSERT_EQ(r->BlockCount(), 2u);
  // The stream holds no start and no index for a block; they follow from order and lengths. Block
  // 1 starts at tick 100 because block 0 is 100 long, and the record's start offset 7 is not
  // added.
  EXPECT_EQ(r->Block(1)->startTickInRecord, 100);
  EXPECT_EQ(r->Block(1)->startTickInData, 100u);
  EXPECT_EQ(r->Block(1)->blockIndex, 1);
  EXPECT_EQ(r->Block(1)->rate, Rational(1, 1000));  // format 3 blocks take the record's
  // An empty slot counts too: there are two slots, and slot 0 has no channel.
  ASSERT_EQ(r->ChannelCount(kSampledKind), 2u);
  EXPECT_EQ(r->GetChannel(1, 0), nullptr);
  ASSERT_NE(r->GetChannel(1, 1), nullptr);
  EXPECT_EQ(r->GetChannel(1, 1)->SampleCount(), 2);
}

TEST(RecordStream, OlderVersionsAndBadCounts) {
  Loaded v1(RecordBytes(1, {10}, DWORD(-1), false, 0));
  ASSERT_EQ(v1.hr, S_OK);
  EXPECT_TRUE(v1.record->text.IsEmpty());
  EXPECT_EQ(v1.record->flags, 0u);
  Loaded v2(RecordBytes(2, {10}, DWORD(-1), false, 0));
  ASSERT_EQ(v2.hr, S_OK);
  // The stored 0x10 is kept, and loading version 2 adds the legacy mark to it.
  EXPECT_EQ(v2.record->flags, 0x10u | kRecordLegacySettings);

  // Three blocks against the negation of 2. Blocks, channels and version fail with codes of their
  // own, so a caller can tell which part was bad.
  Loaded badBlocks(RecordBytes(3, {1, 1, 1}, 0xFFFFFFFE, false, 0));
  EXPECT_EQ(badBlocks.code, HRESULT(0xA0048210));
  EXPECT_EQ(badBlocks.text, ZEL::String(u"Record AllChan array size error"));
  EXPECT_EQ(Loaded(RecordBytes(3, {}, 0, true, 1)).code, HRESULT(0xA0048203));
  EXPECT_EQ(Loaded(RecordBytes(4, {}, 0, false, 0)).code, HRESULT(0xA0048205));
  // Counts that the stream cannot hold: no reservation, a failed read.
  Bytes huge = RecordBytes(3, {}, 0, false, 0);
  // With no blocks and no channels the two pairs are the last 16 bytes.
  huge.resize(huge.size() - 16);  // drop both count pairs
  // 0xE0000000 is the negation of 0x20000000, so this pair passes the check and the read fails
  // later, when the blocks themselves are missing.
  PutU32(huge, 0x20000000);
  PutU32(huge, 0xE0000000);
  EXPECT_EQ(Loaded(huge).code, HRESULT(0xA0048200));

  // Seconds per tick that no recording has: negative, none, shorter than any device's tick.
  for (const auto &[numerator, denominator] :
       std::vector<std::pair<int64_t, int64_t>>{{-2, 2000}, {2, -2000}, {0, 2000}, {1, 100000000000}}) {
    // The last pair is a tick of 10 picoseconds: positive and still refused, so there is a lower
    // limit besides the sign and zero checks.
    Bytes b = RecordBytes(3, {10}, DWORD(-1), false, 0);
    std::memcpy(b.data() + 8, &numerator, 8);
    std::memcpy(b.data() + 16, &denominator, 8);
    EXPECT_EQ(Loaded(b).code, HRESULT(0xA0048200)) << numerator << "/" << denominator;
  }

  // A stream that starts with a channel's class code gives a null record, so a caller has to test
  // the pointer.
  Loaded other(Words({ZELData::kChannelClassCode}));
  EXPECT_EQ(other.record, nullptr);
}

TEST(RecordStream, WrittenRecordsReadBack) {
  Loaded l(RecordBytes(3, {100, 50}, DWORD(-2), true, DWORD(-2)));
  ASSERT_EQ(l.hr, S_OK);
  // The negative variant makes WriteFields use the version 1 layout, which has no room for the
  // text; blocks and channels survive in both layouts.
  for (LONG variant : {0, -1}) {
    OutStream o(variant);
    ASSERT_EQ(l.record->WriteFields(o.out), S_OK);
    Loaded back(o.Contents());
    ASSERT_EQ(back.hr, S_OK) << variant;
    // Byte 4 is the version, right after the 4-byte class code.
    EXPECT_EQ(U32At(o.Contents(), 4), variant < 0 ? 1u : 3u);
    EXPECT_EQ(back.record->length, 150);
    EXPECT_EQ(back.record->BlockCount(), 2u);
    EXPECT_EQ(back.record->text, variant < 0 ? ZEL::String() : ZEL::String(u"note"));
    EXPECT_EQ(back.record->ChannelCount(kSampledKind), 2u);
  }
}

TEST(Record, FindBlockWithFirstAndLaterLengths) {
  // The blocks start at ticks 0, 100, 16100 and 32100, and the data ends at 32600. Tick 16100 less
  // the first 100 is one full later block, hence block 2 at offset 0. From 32600 on the answer
  // stays at the last block, with its length 500 as the offset.
  Record *r = MadeRecord({100, 16000, 16000, 500});
  struct Case {
    LONG tick, block, inBlock;
  } cases[] = {{0, 0, 0},     {99, 0, 99},     {100, 1, 0},     {16100, 2, 0},
               {32100, 3, 0}, {32599, 3, 499}, {32600, 3, 500}, {99999, 3, 500}};
  for (const Case &k : cases) {
    LONG inBlock = -7;
    EXPECT_EQ(r->FindBlock(k.tick, &inBlock), k.block) << k.tick;
    EXPECT_EQ(inBlock, k.inBlock) << k.tick;
  }
  r->Release();

  Record *uniform = MadeRecord({16000, 100, 100, 100});
  uniform->length = 40000;
  // Now the first length stands for all blocks and their own lengths of 100 are not used: 32007 is
  // 2 * 16000 + 7, so block 2 at 7. Tick 64001 would be block 4 and is held at the last one, 3.
  uniform->uniformBlocks = true;
  LONG inBlock = 0;
  EXPECT_EQ(uniform->FindBlock(16000 * 2 + 7, &inBlock), 2);
  EXPECT_EQ(inBlock, 7);
  EXPECT_EQ(uniform->FindBlock(16000 * 4 + 1, &inBlock), 3);  // at or past the length
  uniform->Release();

  // A damaged first length that reads back negative: far ticks give no block, no overflow.
  Record *damaged = MadeRecord({0x80000010u, 100, 100});
  damaged->length = 0x7FFFFFFF;
  EXPECT_EQ(damaged->FindBlock(0x7FFFFFF0, &inBlock), -1);
  damaged->Release();

  Record empty(nullptr);
  // Without blocks the answer is 0, not -1, so a caller must check BlockCount before using the
  // index.
  EXPECT_EQ(empty.FindBlock(5, &inBlock), 0);
  EXPECT_EQ(inBlock, 0);
}

TEST(Record, ChannelChoiceAndPlacement) {
  Record r(nullptr);
  RecordChannelBlockOwner *sampled = datatesting::ChannelOf({{1}});
  RecordChannelBlockOwner *calculated = datatesting::ChannelOf({{2}});
  EXPECT_EQ(r.PutChannel(kSampledKind, 3, sampled), S_OK);
  EXPECT_EQ(r.PutChannel(kCalculatedKind, 3, calculated), S_OK);
  EXPECT_EQ(r.PutSampledChannel(5, sampled), S_OK);
  // Where both stores have the channel, as at index 3, the calculated one is chosen; at 5 there is
  // none, so the sampled one is given.
  EXPECT_EQ(r.GetChannel(kChooseShownStore, 3), calculated);
  EXPECT_EQ(r.GetChannel(kChooseShownStore, 5), sampled);
  EXPECT_EQ(r.GetChannel(kSampledKind, 3), sampled);
  // The extra bit 0x100 does not change which store is meant.
  EXPECT_EQ(r.GetChannel(kCalculatedKind | 0x100, 3), calculated);
  EXPECT_EQ(r.GetChannel(kVirtualKind, 3), nullptr);
  EXPECT_EQ(r.GetChannel(kSampledKind, 99), nullptr);
  LONG found = 0;
  // Slot 4 exists since slot 5 was filled, but it is empty. The flag is -1 for true, so compare it
  // with 0 and not with 1.
  EXPECT_EQ(r.HasChannel(kSampledKind, 4, &found), S_FALSE);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(r.HasChannel(kSampledKind, 5, &found), S_OK);
  EXPECT_EQ(found, -1);

  // Sampled and calculated channels end at index 63, while the virtual store accepts 100 and grows
  // to 101 slots.
  EXPECT_EQ(r.PutChannel(kSampledKind, 64, sampled), E_INVALIDARG);
  EXPECT_EQ(r.PutChannel(kCalculatedKind, 64, sampled), E_INVALIDARG);
  EXPECT_EQ(r.PutSampledChannel(63, sampled), S_OK);
  EXPECT_EQ(r.PutChannel(kVirtualKind, 100, sampled), S_OK);
  EXPECT_EQ(r.ChannelCount(kVirtualKind), 101u);
  // With slot 63 cleared, index 5 is the last one in use, so trimming leaves 6 slots. Empty slots
  // below a used one stay, as in the virtual store, because removing them would renumber channels.
  r.PutSampledChannel(63, nullptr);
  r.TrimChannelArrays();
  EXPECT_EQ(r.ChannelCount(kSampledKind), 6u);
  EXPECT_EQ(r.ChannelCount(kVirtualKind), 101u);

  // SetSampleRate takes the seconds per tick as numerator and denominator, not a rate per second.
  // A refused value leaves the old interval in place.
  const LONGLONG interval[2] = {1, 500};
  EXPECT_EQ(r.SetSampleRate(interval), S_OK);
  EXPECT_EQ(r.tickInterval, Rational(1, 500));
  const LONGLONG zero[2] = {0, 1};
  EXPECT_EQ(r.SetSampleRate(zero), E_INVALIDARG);
  EXPECT_EQ(r.tickInterval, Rational(1, 500));
  sampled->Release();
  calculated->Release();
}

TEST(Record, NewTickIntervalKeepsEachChannelsSampleRate) {
  // Ticks at 1000 per second; channels at 1000 and 250 samples per second.
  const LONGLONG tickRate[2] = {1000, 1};
  Record r(nullptr);
  r.tickInterval = Rational(1, 1000);
  const RateRecord rates[] = {{1, 1, 0}, {1, 4, 0}};
  for (DWORD i = 0; i < 2; ++i) {
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(&channel, nullptr, i, 0, nullptr, nullptr,
                                             kFormatFloat, rates[i], tickRate, 16000, 16000);
    r.PutSampledChannel(i, channel);
    channel->Release();
  }
  const LONGLONG faster[2] = {1, 2000};
  // Twice the ticks per second means half the samples per tick: 1 becomes 1/2 and 1/4 becomes 1/8.
  // At 2000 ticks per second that is still 1000 and 250 samples per second.
  ASSERT_EQ(r.SetSampleRate(faster), S_OK);
  EXPECT_EQ(r.tickInterval, Rational(1, 2000));
  EXPECT_EQ(r.GetChannel(kSampledKind, 0)->SamplesPerTick(), Rational(1, 2));
  EXPECT_EQ(r.GetChannel(kSampledKind, 1)->SamplesPerTick(), Rational(1, 8));
  EXPECT_EQ(r.GetChannel(kSampledKind, 1)->TickRate(), Rational(2000));
  const LONGLONG negative[2] = {-1, 2000};
  // A refused interval must leave the channels alone too, or their rates would no longer match the
  // record's ticks.
  EXPECT_EQ(r.SetSampleRate(negative), E_INVALIDARG);
  EXPECT_EQ(r.GetChannel(kSampledKind, 0)->SamplesPerTick(), Rational(1, 2));
}

TEST(Record, RangeCopiesMoveTheTimeOrigin) {
  Record *r = MadeRecord({1000, 1000, 1000}, 200);
  // Time zero is tick 200 of the source. With kCopyMovesStartTime the shift goes into the start
  // time, (1000 - 200) / 1000 = 0.8 seconds, and the zero tick becomes 0. Otherwise the start time
  // stays and the tick moves: 200 - 1000 = -800, or 200 - 500 = -300.
  struct Case {
    DWORD flags;
    LONG start, end;
    DWORD blocks;
    LONG length, timeZero;
    double startTime;
  } cases[] = {
      {kCopyMovesStartTime, 1000, 3000, 2, 2000, 0, 0.8},
      {0, 1000, 3000, 2, 2000, -800, 0.0},
      {0, 0, 1000, 1, 1000, 200, 0.0},  // ends on a block border: no empty block after it
      {0, 500, 1500, 2, 1000, -300, 0.0},
      {0, 0, 0, 0, 0, 200, 0.0},
  };
  for (const Case &k : cases) {
    IZELRecord *copy = nullptr;
    ASSERT_EQ(r->CloneRange(k.flags, k.start, k.end, nullptr, nullptr, nullptr, &copy), S_OK);
    auto *c = static_cast<Record *>(copy);
    // 500 to 1500 touches two blocks and takes half of both. The empty range 0 to 0 still succeeds
    // and gives a record without blocks.
    EXPECT_EQ(c->BlockCount(), k.blocks) << k.start << ".." << k.end;
    EXPECT_EQ(c->length, k.length) << k.start;
    EXPECT_EQ(c->timeZeroTick, k.timeZero) << k.start;
    EXPECT_DOUBLE_EQ(c->startTime[0], k.startTime) << k.start;
    EXPECT_EQ(c->startOffset, k.start);
    EXPECT_EQ(c->tickInterval, Rational(1, 1000));
    // The first block of a copy must carry both of these flag bits; the empty copy has no block to
    // ask.
    if (c->BlockCount()) EXPECT_EQ(c->Block(0)->flags & 0xC0000000, 0xC0000000u);
    copy->Release();
  }
  r->Release();
}

namespace {

// Asks for a stop at the given step: with 1, the first Step already answers S_FALSE. AddRef and
// Release do nothing because the test keeps the object on the stack.
struct StopAfter : public IProgress {
  explicit StopAfter(int steps) : left(steps) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Step() override { return --left > 0 ? S_OK : S_FALSE; }
  HRESULT SetPosition(LONG) override { return S_OK; }
  HRESULT SetMessage(IZELString *) override { return S_OK; }
  HRESULT StepBy(double) override { return S_OK; }
  HRESULT SetButtonText(IZELString *) override { return S_OK; }
  int left;
};

}  // namespace

TEST(Record, AvailableLengthAndBlockParts) {
  Record *r = MadeRecord({2, 2});
  RecordChannelBlockOwner *full = datatesting::ChannelOf({{1, 2}, {3, 4}});
  RecordChannelBlockOwner *shorter = datatesting::ChannelOf({{1, 2}, {3}});
  r->PutSampledChannel(0, full);
  r->PutSampledChannel(2, shorter);
  // At one sample per tick channel 0 covers 4 ticks and channel 2 covers 3, and the shorter one
  // sets the limit. The empty slot 1 is passed over; counted as zero it would make the answer 0.
  EXPECT_EQ(r->GetAvailableLength(), 3);

  IStream *stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  BlockSink sink{stream, S_OK, 0};
  EXPECT_EQ(r->WriteBlocksPart(&sink, nullptr), S_OK);
  STATSTG st{};
  stream->Stat(&st, 0);
  EXPECT_GT(st.cbSize.QuadPart, 4u * 16);  // four blobs with their headers
  StopAfter stop(1);
  // The S_FALSE of Step reaches the caller as E_ABORT.
  EXPECT_EQ(r->WriteBlocksPart(&sink, &stop), E_ABORT);
  // An error already noted in the sink is what the write returns.
  sink.error = E_FAIL;
  EXPECT_EQ(r->WriteBlocksPart(&sink, nullptr), E_FAIL);
  stream->Release();
  full->Release();
  shorter->Release();
  r->Release();
}

namespace {

// A sampled channel that notes what the record's end tells it.
class EndSpy : public RecordChannelBlockOwner {
 public:
  EndSpy()
      : RecordChannelBlockOwner(nullptr, 1ull << 32, 0, nullptr, nullptr, kFormatFloat,
                                RateRecord{1, 1, 0}, kTickRate, 0, 0) {}
  HRESULT SetRecordLength(LONG length, DWORD blocks) override {
    told.emplace_back(length, blocks);
    return S_OK;
  }
  std::vector<std::pair<LONG, DWORD>> told;
  // Static, because the base constructor is given it before the members of this class exist.
  static constexpr LONGLONG kTickRate[2] = {1, 1};
};

}  // namespace

TEST(Record, SetEndBlockTakesThePreviousBlocksEndInItsRecord) {
  Record r(nullptr);
  auto *spy = new EndSpy();
  spy->AddRef();
  r.PutSampledChannel(2, spy);
  r.Attach(nullptr, 1, 4, 0);
  AllChan previous(0);
  previous.startTickInRecord = 32000;
  previous.length = 500;
  r.SetEndBlock(7, &previous);
  // The previous block's start plus its length: 32000 + 500. The record passes the same length on
  // to its channel, together with a block count.
  EXPECT_EQ(r.length, 32500);
  r.Attach(nullptr, 0, 0, 0);
  // With end block 0 the record has no blocks, so the previous block's end is ignored and the
  // channel is told 0 and 0.
  r.SetEndBlock(0, &previous);
  EXPECT_EQ(r.length, 0);
  EXPECT_EQ(spy->told, (std::vector<std::pair<LONG, DWORD>>{{32500, 3}, {0, 0}}));
  spy->Release();
}

TEST(Record, UnitsConversionsAreFilledAndTheirChangesMarked) {
  auto bound = [](double scale, const char16_t *unit) {
    UnitScaleInfo base = {scale, 0, 100, -100, 2, 1, 0};
    UnitConvHandle h;
    UnitConvHandle::Bind(h, base, ZEL::String(unit), nullptr, ZEL::String());
    return h;
  };
  Record r(nullptr);
  RecordChannelBlockOwner *volts = datatesting::ChannelOf({{1}});
  RecordChannelBlockOwner *amps = datatesting::ChannelOf({{1}});
  RecordChannelBlockOwner *calc = datatesting::ChannelOf({{1}});
  UnitConvHandle v = bound(1, u"V"), a = bound(2, u"A"), c = bound(3, u"C");
  volts->SetUnitsConversion(0, v.Get());
  amps->SetUnitsConversion(0, a.Get());
  calc->SetUnitsConversion(0, c.Get());
  r.PutSampledChannel(0, volts);
  r.PutSampledChannel(2, amps);
  r.PutChannel(kCalculatedKind, 2, calc);
  ZEL::Bitset calculated;
  // Bit 2 makes channel 2 take its conversion from the calculated store, hence C below and not A.
  calculated.SetBit(2, true);

  UnitsArray units;
  ZEL::Bitset set;
  r.FillUnitsConversions(units, set, &calculated);
  ASSERT_EQ(units.GetCount(), 3u);
  EXPECT_EQ(units[0].Data().UnitText(0), ZEL::String(u"V"));
  EXPECT_EQ(units[2].Data().UnitText(0), ZEL::String(u"C"));
  EXPECT_FALSE(units[1].IsEmpty());  // no channel: the default conversion
  EXPECT_TRUE(set.GetBit(0) && set.GetBit(1) && set.GetBit(2));

  // Channel 0 unchanged (an equal conversion), channel 2 now read from the sampled channel.
  volts->SetUnitsConversion(0, bound(1, u"V").Get());
  ZEL::Bitset changed;
  // A leftover bit, to show that the call clears the set before it marks changes.
  changed.SetBit(5, true);
  // Without a set of calculated channels the sampled store is read, so index 2 goes from C to A.
  // The array is updated along with the mark, ready for the next comparison.
  r.CollectUnitsChanges(units, set, changed, nullptr);
  EXPECT_FALSE(changed.GetBit(0));
  EXPECT_FALSE(changed.GetBit(1));
  EXPECT_TRUE(changed.GetBit(2));
  EXPECT_FALSE(changed.GetBit(5));
  EXPECT_EQ(units[2].Data().UnitText(0), ZEL::String(u"A"));

  // An index not yet set is stored without counting as a change.
  ZEL::Bitset fresh;
  UnitsArray empty;
  r.CollectUnitsChanges(empty, fresh, changed, nullptr);
  EXPECT_EQ(changed.FindFirst(), ZEL::Bitset::kNone);
  // Index 1 has no channel and stays unset here, whereas FillUnitsConversions gave it the default
  // conversion and set its bit.
  EXPECT_TRUE(fresh.GetBit(0) && fresh.GetBit(2) && !fresh.GetBit(1));
  for (auto *p : {volts, amps, calc}) p->Release();
}

TEST(RecordNonCOM, CountsNothingAndCopiesAreCountedRecords) {
  RecordNonCOM record(nullptr);
  EXPECT_EQ(RecordNonCOM::RecordIndex(), 0x7FFFFFFEu);
  EXPECT_EQ(record.AddRef(), 1u);
  EXPECT_EQ(record.Release(), 1u);
  EXPECT_EQ(record.Release(), 1u);  // a counted record would have been freed here
  {
    // Leaving this scope calls Release on the record through the smart pointer, which must not
    // free an object on the stack.
    CComPtr<IZELRecord> face;
    ASSERT_EQ(record.QueryInterface(IID_IZELRecord, reinterpret_cast<void **>(&face)), S_OK);
    EXPECT_EQ(face.p, static_cast<IZELRecord *>(&record));
  }
  CComPtr<RecordChannelBase> channel;
  // Attach takes over the reference from ChannelOf without adding one, so nothing leaks.
  channel.Attach(datatesting::ChannelOf({{1, 2}}));
  ASSERT_EQ(record.PutSampledChannel(0, channel), S_OK);
  record.length = 2;

  // The default record is the template of new records: its copies live on their own.
  CComPtr<IZELRecord> copy;
  ASSERT_EQ(record.Clone(&copy), S_OK);
  auto *made = static_cast<Record *>(copy.p);
  EXPECT_NE(made->GetChannel(kSampledKind, 0), nullptr);
  // 2 means that the copy started with the one reference held by the smart pointer, so its count
  // is real, unlike the source's.
  EXPECT_EQ(made->AddRef(), 2u);
  made->Release();
  LONG length = 0;
  EXPECT_EQ(copy->GetLength(&length), S_OK);
  EXPECT_EQ(length, 2);
}
