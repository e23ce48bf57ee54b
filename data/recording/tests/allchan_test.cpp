// All-channel blocks and records read from hand-built streams and written back.
#include <gtest/gtest.h>

#include <bit>

#include "data/recording/allchan.h"
#include "data/recording/record.h"
#include "data/testing/recording_builder.h"
#include "storage/testing/memory_streams.h"
#include "utility/xzel.h"

namespace {

using namespace ZELData;
using namespace memstreams;

void PutU64(ZEL::BinOStream &out, uint64_t v) { out.PutInt64(v); }
// Writes the bit pattern rather than a converted number, so the value reads back exactly.
void PutDouble(ZEL::BinOStream &out, double v) { out.PutInt64(std::bit_cast<uint64_t>(v)); }

// A present entry: the byte, an empty float block, the default units and a settings element.
void PutEntry(ZEL::BinOStream &out, const char16_t *value) {
  out.WriteByte(1);
  IZELBlockDataCpp *block = datatesting::FloatBlock({1, 2});
  block->WriteWithCode(out, VARIANT_FALSE);
  // The builder's reference belongs to this function; the stream already has the bytes.
  block->Release();
  UnitConvHandle units;
  UnitConvHandle::InitDefault(units);
  UnitConvHandle::Write(units, out);
  DataSettings::SettingsHandle element;
  element.Attach(new DataSettings::SettingsRep(ZEL::String(u"k"), ZEL::String(value)));
  DataSettings::WriteElement(out, element);
}

// Entries by presence, then the comment count.
void PutEntries(ZEL::BinOStream &out, const std::vector<bool> &present, WORD comments = 0) {
  // A 16-bit count comes first, then one presence byte per entry, with a body only after a 1. The
  // comment count at the end is written without comments, so a value above 0 makes a stream that
  // ends too early.
  out.PutShort(WORD(present.size()));
  for (bool p : present) {
    if (p)
      PutEntry(out, u"v");
    else
      out.WriteByte(0);
  }
  out.PutShort(comments);
}

// Reads one block and keeps the outcome: either a block, or null and the code of the exception.
// The context is a copy held here, so a test can see how far the reading moved it on.
struct ReadBlock {
  ReadBlock(const Bytes &bytes, DWORD format, BlockReadContext context = {})
      : s(bytes), ctx(context) {
    // Has to be set before the block is read, because the layout depends on it.
    s.in.SetFormatVersion(format);
    try {
      block = new AllChan(s.in, ctx);
    } catch (const XZEL &e) {
      code = e.GetCode();
    }
  }
  ~ReadBlock() {
    if (block) block->Release();
  }
  InStream s;
  BlockReadContext ctx;
  AllChan *block = nullptr;
  HRESULT code = S_OK;
};

// Three 32-bit words (version 3, length 1234, flags) and then the entries. With no entries that is
// 12 + 2 + 2 = 16 bytes.
Bytes Format3Block(const std::vector<bool> &present, WORD comments = 0) {
  OutStream o;
  o.out.PutLong(3);
  o.out.PutLong(1234);
  o.out.PutLong(0x40000000);
  PutEntries(o.out, present, comments);
  return o.Contents();
}

}  // namespace

// Format 3 stores neither rate nor start, so both must come from the context. The values are all
// different, so a mix-up of two fields would show.
TEST(AllChanStream, Format3CarriesLengthAndFlagsAndTakesTimingFromTheRecord) {
  BlockReadContext context;
  context.rate = Rational(1, 1000);
  context.dataTicks = 500;
  context.recordTicks = 200;
  context.blockIndex = 7;
  ReadBlock r(Format3Block({true, false, true}), ZEL::kFormatVersion, context);
  ASSERT_NE(r.block, nullptr);
  EXPECT_EQ(r.block->length, 1234u);
  EXPECT_EQ(r.block->flags, 0x40000000u);
  EXPECT_EQ(r.block->rate, Rational(1, 1000));
  EXPECT_EQ(r.block->GetCount(), 3u);
  // An absent entry between present ones keeps its place as null, so later channels keep their
  // index.
  EXPECT_EQ(r.block->GetAt(1), nullptr);
  ASSERT_NE(r.block->GetAt(2), nullptr);
  DWORD samples = 0;
  r.block->GetAt(2)->block->GetSampleCount(&samples);
  EXPECT_EQ(samples, 2u);
  EXPECT_EQ(r.block->startTickInData, 500u);
  EXPECT_EQ(r.block->startTickInRecord, 200);
  EXPECT_EQ(r.block->blockIndex, 7);
  // The context moves on by the block's length, 500 + 1234, ready for the next block.
  EXPECT_EQ(r.ctx.dataTicks, 1734u);
  LONG end = 0;
  r.block->GetEndInRecord(&end);
  // The record start of 200 plus the length of 1234.
  EXPECT_EQ(end, 1434);
}

// The limit is 64 entries, and it applies to the stored count even when the entries are absent.
// Trailing absent entries are dropped after reading: five entries with 0 and 2 present leave a
// count of 3.
TEST(AllChanStream, EntryCountsAndTrailingAbsentEntries) {
  struct Case {
    std::vector<bool> present;
    DWORD count;
    HRESULT code;
  } cases[] = {
      {std::vector<bool>(64, false), 0, S_OK},
      {std::vector<bool>(65, false), 0, HRESULT(0xA0048201)},
      {{true, false, true, false, false}, 3, S_OK},
      {{false, false}, 0, S_OK},
  };
  for (const Case &k : cases) {
    ReadBlock r(Format3Block(k.present), ZEL::kFormatVersion);
    EXPECT_EQ(r.code, k.code) << k.present.size();
    if (r.block) EXPECT_EQ(r.block->GetCount(), k.count) << k.present.size();
  }
  // A comment count without its comments reads none and leaves the stream failed.
  {
    ReadBlock r(Format3Block({true}, 1), ZEL::kFormatVersion);
    EXPECT_EQ(r.code, S_OK);
    ASSERT_NE(r.block, nullptr);
    ASSERT_NE(r.block->Comments(), nullptr);
    EXPECT_EQ(r.block->Comments()->GetCount(), 0u);
    EXPECT_FALSE(r.s.in.Good());
  }
  Bytes cut = Format3Block({true});
  // The header, the entry count and the first presence byte take 15 bytes, so the cut falls inside
  // the first entry's block. That raises an error, unlike the missing comment above.
  cut.resize(20);
  EXPECT_EQ(ReadBlock(cut, ZEL::kFormatVersion).code, HRESULT(0xA0048200));
}

// In the old layout the rate is a signed index. The cases cover both ends of the accepted range:
// 27 and 28 at the top, -6 and -12 below zero. The last value of each side that is not known gives
// a rate of 0.
TEST(AllChanStream, LegacyLayoutAndRateIndexes) {
  struct Case {
    SHORT rateIndex;
    Rational rate;
  } cases[] = {{12, Rational(1000)},      {-6, Rational(1, 60)}, {0, Rational(1, 10)},
               {27, Rational(100000000)}, {28, Rational(0)},     {-12, Rational(0)}};
  for (const Case &k : cases) {
    OutStream o;
    PutU64(o.out, 0);
    PutU64(o.out, 0);
    o.out.PutLong(0x80000000);  // flags
    // Bits 0 and 2 are set, which the checks for channels 2 and 1 below rely on.
    o.out.PutLong(0x5);         // channel word
    o.out.PutLong(0);
    o.out.PutLong(3);  // time-zero tick 2
    PutDouble(o.out, 100.0);
    PutDouble(o.out, 0.25);
    o.out.PutShort(800);  // length
    o.out.PutShort(4);    // record
    // The cast keeps the two's complement bits, so -6 reads back as a negative index.
    o.out.PutShort(WORD(k.rateIndex));
    o.out.PutShort(2);  // block in record
    PutEntries(o.out, {});
    // Stream format 4 selects the old layout; the bytes carry no version word of their own.
    ReadBlock r(o.Contents(), 4);
    ASSERT_NE(r.block, nullptr) << k.rateIndex;
    EXPECT_EQ(r.block->rate, k.rate) << k.rateIndex;
    EXPECT_EQ(r.block->timeZeroTick, 2);
    EXPECT_EQ(r.block->length, 800u);
    EXPECT_EQ(r.block->recordIndex, 4);
    EXPECT_EQ(r.block->blockInRecord, 2);
    EXPECT_TRUE(r.block->channels.GetBit(2));
    EXPECT_FALSE(r.block->channels.GetBit(1));
    // The start time is moved on by the two ticks before time zero: with a rate of 1/10 it becomes
    // 100.2, and with a rate of 0 it stays 100.
    EXPECT_EQ(r.block->startTime[0],
              100.0 + double(k.rate.numerator()) / double(k.rate.denominator()) * 2);
  }
}

// These versions carry their own timing. Version 2 stores the rate as two integers, 2000 over 2,
// which reduces to 1000; versions 0 and 1 store a double, where 0.5 becomes 1/2. Version 4 gets
// the same body as 0 and 1 and must be refused.
TEST(AllChanStream, Versions0To2CarryTheirTiming) {
  for (DWORD version : {0u, 1u, 2u, 4u}) {
    OutStream o;
    o.out.PutLong(version);
    if (version == 2) {
      o.out.PutLong(2000);
      o.out.PutLong(2);
    } else {
      PutDouble(o.out, 0.5);
    }
    PutDouble(o.out, 10.0);
    PutDouble(o.out, 0.0);
    o.out.PutLong(9);           // time-zero tick
    o.out.PutLong(0x80000000);  // flags
    o.out.PutLong(1);           // channel word
    o.out.PutLong(16000);       // length
    o.out.PutLong(1);           // record
    o.out.PutLong(3);           // block in record
    PutEntries(o.out, {true});
    ReadBlock r(o.Contents(), ZEL::kFormatVersion);
    if (version > 3) {
      EXPECT_EQ(r.code, HRESULT(0xA0048205));
      continue;
    }
    ASSERT_NE(r.block, nullptr) << version;
    EXPECT_EQ(r.block->rate, version == 2 ? Rational(1000) : Rational(1, 2)) << version;
    EXPECT_EQ(r.block->startTime[0], 10.0);
    EXPECT_EQ(r.block->timeZeroTick, 9);
    EXPECT_EQ(r.block->length, 16000u);
    EXPECT_EQ(r.block->blockInRecord, 3);
    EXPECT_EQ(r.block->GetCount(), 1u);
  }
}

// Goes from hand-built bytes to a block, back to bytes and to a block again. The offsets are
// checked in between, so an error made alike by the writer and the reader would still show.
TEST(AllChanStream, WrittenBlocksReadBack) {
  ReadBlock first(Format3Block({true, false, true}), ZEL::kFormatVersion);
  ASSERT_NE(first.block, nullptr);
  OutStream o;
  ASSERT_EQ(first.block->Write(o.out, false), S_OK);
  const Bytes written = o.Contents();
  // The header and entry layout are those of the hand-built form.
  EXPECT_EQ(U32At(written, 0), 3u);
  EXPECT_EQ(U32At(written, 4), 1234u);
  EXPECT_EQ(U32At(written, 8), 0x40000000u);
  // The entry count is little-endian in bytes 12 and 13; byte 14 is the first presence byte.
  EXPECT_EQ(written[12] | written[13] << 8, 3);
  EXPECT_EQ(written[14], 1);
  ReadBlock again(written, ZEL::kFormatVersion);
  ASSERT_NE(again.block, nullptr);
  EXPECT_EQ(again.block->length, 1234u);
  ASSERT_EQ(again.block->GetCount(), 3u);
  EXPECT_EQ(again.block->GetAt(1), nullptr);
  EXPECT_EQ(again.block->GetAt(2)->settings->value, ZEL::String(u"v"));
}

TEST(AllChanStream, BareBlocksReadAsTheFullForm) {
  BlockReadContext context;
  context.rate = Rational(1, 500);
  context.timeZeroTick = 9;
  context.dataTicks = 100;
  // A bare block followed by a marker: exactly the block's 16 bytes are taken.
  Bytes bare = Format3Block({});
  // Guards the premise of this test: a size other than 16 would mean the bytes are no longer a
  // bare block.
  ASSERT_EQ(bare.size(), 16u);
  Bytes marked = bare;
  PutU32(marked, 0xFEEDF00D);
  {
    ReadBlock r(marked, ZEL::kFormatVersion, context);
    ASSERT_NE(r.block, nullptr);
    EXPECT_EQ(r.block->length, 1234u);
    EXPECT_EQ(r.block->flags, 0x40000000u);
    EXPECT_EQ(r.block->rate, Rational(1, 500));
    EXPECT_EQ(r.block->timeZeroTick, 9);
    EXPECT_EQ(r.block->GetCount(), 0u);
    EXPECT_EQ(r.block->Comments(), nullptr);
    EXPECT_EQ(r.block->startTickInData, 100u);
    EXPECT_EQ(r.ctx.dataTicks, 1334u);
    // Reading the marker next shows that the block took neither too few bytes nor too many.
    EXPECT_EQ(r.s.in.GetLong(), 0xFEEDF00Du);
  }
  // Cut short, or with a comment count, it is read field by field, with the same outcome.
  Bytes cut = bare;
  // Drops the last byte of the comment count. The block is still made from the fields before it,
  // and just the stream shows the failure.
  cut.resize(15);
  {
    ReadBlock r(cut, ZEL::kFormatVersion, context);
    ASSERT_NE(r.block, nullptr);
    EXPECT_EQ(r.block->length, 1234u);
    EXPECT_FALSE(r.s.in.Good());
  }
  {
    ReadBlock r(Format3Block({}, 1), ZEL::kFormatVersion, context);
    ASSERT_NE(r.block, nullptr);
    ASSERT_NE(r.block->Comments(), nullptr);
    EXPECT_FALSE(r.s.in.Good());
  }
  // Below stream format 5 the same bytes are the legacy layout, never a bare block.
  ReadBlock legacy(marked, 4, context);
  // The old header alone is longer than these 20 bytes, so the stream runs out while reading it.
  EXPECT_FALSE(legacy.s.in.Good());
}

TEST(AllChanPool, BlocksOfOnePoolLiveOnTheirOwnInAnyOrder) {
  // More blocks than one slab holds, and more than the pool was asked for.
  constexpr DWORD kMade = 2200, kPooled = 2100;
  Bytes bytes;
  const Bytes one = Format3Block({});
  for (DWORD i = 0; i < kMade; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
  InStream s(bytes);
  s.in.SetFormatVersion(ZEL::kFormatVersion);
  BlockReadContext context;
  std::vector<AllChan *> blocks;
  {
    // The inner scope ends the pool's life before the blocks are used below, so they must not
    // depend on the pool object.
    AllChan::Pool pool(kPooled);
    for (DWORD i = 0; i < kMade; ++i) blocks.push_back(new (pool) AllChan(s.in, context));
    // A block whose reading throws gives its memory back.
    InStream bad(Words({4, 0, 0}));
    bad.in.SetFormatVersion(ZEL::kFormatVersion);
    // Version 4 makes the constructor throw, after the pool has already given out the memory.
    EXPECT_THROW(new (pool) AllChan(bad.in, context), XZEL);
  }
  // Every block has its own memory and fields.
  for (DWORD i = 0; i < kMade; ++i) {
    // The shared context moves on 1234 ticks per block, so block 3 starts at 3702.
    ASSERT_EQ(blocks[i]->startTickInData, ULONGLONG(i) * 1234) << i;
    // Each block gets its own number here and is checked in a second pass. Two blocks in the same
    // memory would show the later number in both.
    blocks[i]->startTickInData = i;
  }
  for (DWORD i = 0; i < kMade; ++i) ASSERT_EQ(blocks[i]->startTickInData, i);
  // Copies and counts work as for any block; the odd ones go first, the rest backwards.
  CComPtr<AllChan> copy;
  // A copy of block 5 outside the pool. Block 5 is released on the next line, so the last check
  // shows that the copy stands alone.
  copy.Attach(new AllChan(*blocks[5], false));
  for (DWORD i = 1; i < kMade; i += 2) blocks[i]->Release();
  // Testing before the decrement lets the unsigned index run from 2199 down to 0 without wrapping.
  for (DWORD i = kMade; i-- > 0;)
    if (i % 2 == 0 && i != 4) blocks[i]->Release();
  EXPECT_EQ(blocks[4]->length, 1234u);  // the last of its slab keeps it
  blocks[4]->Release();
  EXPECT_EQ(copy->length, 1234u);
}
