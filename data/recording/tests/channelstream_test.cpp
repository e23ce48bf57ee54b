// Record channels read from hand-built block arrays and written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "data/blocks/fastread.h"
#include "data/recording/recordchannel.h"
#include "data/testing/recording_builder.h"
#include "storage/testing/memory_streams.h"
#include "utility/xzel.h"

namespace {

using namespace ZELData;
using namespace memstreams;

// The default units conversion and then one settings element (key, value), numbered 1 and 2
// in the stream's shared table; with list set the element is a list of one.
Bytes UnitsAndSettings(const char16_t *key, const char16_t *value, bool list) {
  OutStream o;
  UnitConvHandle units;
  UnitConvHandle::InitDefault(units);
  UnitConvHandle::Write(units, o.out);
  // The count that makes the element a list.
  if (list) o.out.PutLong(1);
  DataSettings::SettingsHandle element;
  element.Attach(new DataSettings::SettingsRep(ZEL::String(key), ZEL::String(value)));
  DataSettings::WriteElement(o.out, element);
  return o.Contents();
}

// Base fields of version 3 (format 19 and later) or 2 (format 18: the tick rate as int32).
Bytes BaseFields(DWORD version, const Bytes &unitsAndSettings, DWORD flags = 0) {
  // Five words, 20 bytes: class, version, channel number 5, kind 1 and format. The 64-bit fields
  // of the rates follow from there, and later tests patch them by their offsets.
  Bytes b = Words({kChannelClassCode, version, 5, 1, kFormatFloat});
  PutU64(b, 4);  // R = 4/2
  PutU64(b, 2);
  PutU64(b, 0x3FE0000000000000ull);  // phi 0.5
  // Both forms give the same tick rate: 1000/1 in 64-bit fields here, 2000/2 in 32-bit words for
  // version 2.
  if (version == 3) {
    PutU64(b, 1000);
    PutU64(b, 1);
  } else {
    Append(b, Words({2000, 2}));
  }
  Append(b, unitsAndSettings);
  PutU64(b, 3);  // samples
  PutU32(b, flags);
  return b;
}

// The record of a block without samples, led by its code, as a block array holds it. The block can
// go at once, since its bytes are already in the stream.
Bytes EmptyBlockRecord() {
  OutStream o;
  IZELBlockDataCpp *block = datatesting::FloatBlock({});
  block->WriteWithCode(o.out, VARIANT_FALSE);
  block->Release();
  return o.Contents();
}

// Reads one channel in its constructor and keeps the outcome. A thrown error lands in code and
// text and leaves hr at E_UNEXPECTED; a read that returns sets hr and leaves code at S_OK. Tests
// can thus tell a refusal by exception from one by result. The channel, if there is one, is
// released at the end.
struct Loaded {
  Loaded(const Bytes &bytes, DWORD format = ZEL::kFormatVersion) : s(bytes) {
    s.in.SetFormatVersion(format);
    try {
      hr = RecordChannelFactory::ReadRecordChannel(nullptr, s.in, &channel);
    } catch (const XZEL &e) {
      code = e.GetCode();
      text = e.GetDescription();
    }
  }
  ~Loaded() {
    if (channel) channel->Release();
  }
  InStream s;
  RecordChannelBlockOwner *channel = nullptr;
  HRESULT hr = E_UNEXPECTED;
  HRESULT code = S_OK;
  ZEL::String text;
};

// A version 3 channel with a free choice of count pair and number of records, so that the two can
// disagree. Without records its last 28 bytes are the sample count (8), the flags (4), the two
// block lengths (8) and the pair (8).
Bytes ChannelArray(DWORD count, DWORD check, int records) {
  Bytes b = BaseFields(3, UnitsAndSettings(u"ChannelDataSource", u"in 1", true), 0x80000001);
  Append(b, Words({100, 16000, count, check}));
  for (int i = 0; i < records; ++i) Append(b, EmptyBlockRecord());
  return b;
}

}  // namespace

TEST(ChannelStream, Version3BaseFields) {
  Loaded l(ChannelArray(0, 0, 0));
  ASSERT_EQ(l.hr, S_OK);
  RecordChannelBlockOwner *c = l.channel;
  EXPECT_EQ(c->ChannelNumber(), 5u);
  EXPECT_EQ(c->KindCode(), 1u);
  EXPECT_EQ(c->FormatCode(), kFormatFloat);
  // Written as 4/2 and equal to 2/1: rates compare by value.
  EXPECT_EQ(c->SamplesPerTick(), Rational(2, 1));
  EXPECT_EQ(c->Offset(), 0.5);
  EXPECT_EQ(c->TickRate(), Rational(1000, 1));
  // Taken from the field as it stands, though the array has no blocks.
  EXPECT_EQ(c->SampleCount(), 3);
  EXPECT_EQ(c->SettingsFlags(), kLegacySettings);  // only bit 31 is kept
  EXPECT_EQ(c->FirstBlockLength(), 100u);
  EXPECT_EQ(c->BlockLength(), 16000u);
  // The stream holds no record index; a channel read on its own has -1.
  EXPECT_EQ(c->RecordIndex(), -1);
}

TEST(ChannelStream, Version2ReadsNarrowTickRateAndConvertsLegacySettings) {
  Bytes b =
      BaseFields(2, UnitsAndSettings(u"", u"<Root><Gain>2</Gain><Src>in 3</Src></Root>", false));
  PutU32(b, 0xDEAD);  // read and dropped
  // The two block lengths and the count pair, all zero.
  Append(b, Words({0, 0, 0, 0}));
  // Format 18 goes with version 2 and its narrow tick rate.
  Loaded l(b, 18);
  ASSERT_EQ(l.hr, S_OK);
  EXPECT_EQ(l.channel->TickRate(), Rational(1000, 1));
  EXPECT_EQ(l.channel->SettingsFlags(), kLegacySettings);
  ZEL::String value;
  EXPECT_EQ(l.channel->GetSettingValue(ZEL::String(u"Src"), 0, &value), S_OK);
  EXPECT_EQ(value, ZEL::String(u"in 3"));
  EXPECT_EQ(l.channel->GetSettingValue(ZEL::String(u"None"), 0, &value), E_FAIL);
  EXPECT_EQ(l.channel->SettingsFlags(), kLegacySettings);  // lookups leave the form alone
  // The first write turns the XML into single settings: the flag goes, Gain changes to 4, and Src,
  // which was not touched, must still be found afterwards.
  EXPECT_EQ(l.channel->SetSettingValue(0, ZEL::String(u"Gain"), ZEL::String(u"4")), S_OK);
  EXPECT_EQ(l.channel->SettingsFlags(), 0u);
  l.channel->GetSettingValue(ZEL::String(u"Gain"), 0, &value);
  EXPECT_EQ(value, ZEL::String(u"4"));
  l.channel->GetSettingValue(ZEL::String(u"Src"), 0, &value);
  EXPECT_EQ(value, ZEL::String(u"in 3"));
}

// The pair must add up to 0 in 32 bits: 3 + 0xFFFFFFFD does, 3 + 0xFFFFFFFC falls one short, and 1
// + 1 gives 2. An array of no blocks has the pair 0, 0.
TEST(ChannelStream, BlockCountPairsAddModulo2To32) {
  struct Case {
    DWORD count, check;
    int records;
    bool loads;
  } cases[] = {
      {0, 0, 0, true}, {3, 0xFFFFFFFD, 3, true}, {3, 0xFFFFFFFC, 3, false}, {1, 1, 1, false}};
  for (const Case &k : cases) {
    Loaded l(ChannelArray(k.count, k.check, k.records));
    if (k.loads) {
      EXPECT_EQ(l.hr, S_OK) << k.check;
      ASSERT_NE(l.channel, nullptr);
      EXPECT_EQ(l.channel->Blocks().GetCount(), k.count);
    } else {
      EXPECT_EQ(l.code, HRESULT(0xA0048210)) << k.check;
      EXPECT_EQ(l.text, ZEL::String(u"RecordChannel block array size error"));
    }
  }
}

// Damages a good channel in one place at a time. Most faults throw, each with its code; a stream
// that ends inside the count pair returns E_FAIL instead.
TEST(ChannelStream, FailuresAreReported) {
  Bytes newer = ChannelArray(0, 0, 0);
  // Byte 4 is the low byte of the second word, so the version goes from 3 to 4.
  newer[4] = 4;  // version
  EXPECT_EQ(Loaded(newer).code, HRESULT(0xA0048205));

  // A huge count that the stream cannot hold: no reservation, a block read that fails.
  EXPECT_EQ(Loaded(ChannelArray(0x10000000, 0xF0000000, 1)).code, HRESULT(0xA0048200));

  Bytes zeroRate = ChannelArray(0, 0, 0);
  for (int i = 0; i < 8; ++i) zeroRate[28 + i] = 0;  // R denominator
  EXPECT_EQ(Loaded(zeroRate).code, HRESULT(0xA0048200));
  Bytes negative = ChannelArray(0, 0, 0);
  // Without records the sample count starts 28 bytes before the end; setting the top bit of its
  // eighth byte makes it negative.
  negative[negative.size() - 28 + 7] = 0x80;  // the top byte of the sample count
  EXPECT_EQ(Loaded(negative).code, HRESULT(0xA0048200));

  Bytes truncated = ChannelArray(0, 0, 0);
  // Two bytes off the end cut into the check word.
  truncated.resize(truncated.size() - 2);
  Loaded l(truncated);
  EXPECT_EQ(l.hr, E_FAIL);

  Loaded other(Words({kCalcChannelClassCode}));
  EXPECT_EQ(other.hr, S_OK);
  // A class code of another kind of channel is no error: the read succeeds without a channel, so
  // callers must look at the pointer as well as the result.
  EXPECT_EQ(other.channel, nullptr);
}

// Rates no recording can have are refused with the channel's error: samples per tick or ticks
// per second of zero or below, faster than any device, and an offset that is no number. One
// was found by fuzzing: a denominator of 0xF800000000000001, a rate of -2.77e20 ticks a sample.
TEST(ChannelStream, RatesNoRecordingCanHaveAreRefused) {
  // Byte offsets into the base fields: five words take 20 bytes, then five 8-byte fields follow
  // one another.
  constexpr size_t kRateNum = 20, kRateDen = 28, kOffset = 36, kTickNum = 44, kTickDen = 52;
  // Starts from a channel that loads and overwrites only the given fields, so a refusal can come
  // from nothing else. The fields are copied as bytes because offsets such as 20 are not aligned
  // for 64 bits.
  auto with = [](std::initializer_list<std::pair<size_t, uint64_t>> fields) {
    Bytes b = ChannelArray(0, 0, 0);
    for (const auto &[at, v] : fields) std::memcpy(b.data() + at, &v, 8);
    return b;
  };
  auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
  // Rows that leave a field out keep 4/2 samples a tick and 1000/1 ticks a second. A limit applies
  // to the product as well: 1e12 samples a tick at 1000 ticks is 1e15 a second. Slow rates are
  // fine, as the row with one sample in a million ticks shows.
  struct Case {
    const char *what;
    Bytes bytes;
    bool loads;
  } cases[] = {
      {"as written", with({}), true},
      {"found: denominator 0xF800000000000001", with({{kRateDen, 0xF800000000000001ull}}), false},
      {"negative samples per tick", with({{kRateNum, uint64_t(-4)}}), false},
      {"no samples per tick", with({{kRateNum, 0}}), false},
      {"a sample in a million ticks", with({{kRateNum, 1}, {kRateDen, 1000000}}), true},
      {"1e12 samples a tick at 1000 ticks/s", with({{kRateNum, 1000000000000ull}, {kRateDen, 1}}),
       false},
      {"no ticks per second", with({{kTickNum, 0}}), false},
      {"negative ticks per second", with({{kTickDen, uint64_t(-1)}}), false},
      {"1e11 ticks per second", with({{kTickNum, 100000000000ull}, {kRateNum, 1}, {kRateDen, 1}}),
       false},
      {"a megahertz", with({{kTickNum, 1000000}, {kRateNum, 1}, {kRateDen, 1}}), true},
      {"offset NaN", with({{kOffset, bits(std::numeric_limits<double>::quiet_NaN())}}), false},
      {"offset -inf", with({{kOffset, bits(-std::numeric_limits<double>::infinity())}}), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l(c.bytes);
    if (c.loads) {
      EXPECT_EQ(l.hr, S_OK);
      EXPECT_NE(l.channel, nullptr);
    } else {
      EXPECT_EQ(l.code, kErrChannelUnreadable);
      // A refused channel must not be handed out half read.
      EXPECT_EQ(l.channel, nullptr);
    }
  }
}

TEST(ChannelStream, WrittenArraysReadBack) {
  RecordChannelBlockOwner *c = datatesting::ChannelOf({{1, 2}, {3, 4}}, RateRecord{1, 2, 0.25});
  ASSERT_EQ(c->SetSettingValue(0, ZEL::String(u"Gain"), ZEL::String(u"2")), S_OK);
  // The variant chooses the form: 0 writes version 3, a negative one the compact version 2.
  for (LONG variant : {0, -1}) {
    OutStream o(variant);
    ASSERT_EQ(c->WriteBlockArray(0, o.out), S_OK);
    const Bytes bytes = o.Contents();
    // The version is the second word, after the class code.
    EXPECT_EQ(U32At(bytes, 4), variant < 0 ? 2u : 3u);
    Loaded l(bytes);
    ASSERT_EQ(l.hr, S_OK) << variant;
    EXPECT_EQ(l.channel->SamplesPerTick(), Rational(1, 2));
    EXPECT_EQ(l.channel->Offset(), 0.25);
    // Two blocks of two samples.
    EXPECT_EQ(l.channel->SampleCount(), 4);
    ASSERT_EQ(l.channel->Blocks().GetCount(), 2u);
    DWORD samples = 0;
    l.channel->Blocks().GetAt(1)->GetSampleCount(&samples);
    EXPECT_EQ(samples, 2u);
    // Compact streams keep the first settings element only.
    ZEL::String value;
    EXPECT_EQ(l.channel->GetSettingValue(ZEL::String(u"Gain"), 0, &value),
              variant < 0 ? E_FAIL : S_OK);
  }
  c->Release();
}

// An update is a run of block index and block record, ended by 0xFFFFFFFF. An index below the
// count replaces that block, and one equal to the count appends: with two blocks in the target,
// record 1 replaces and record 2 appends.
TEST(ChannelStream, UpdateRecordsReplaceAndAppendBlocks) {
  RecordChannelBlockOwner *source = datatesting::ChannelOf({{1, 2}, {3, 4}, {5, 6}});
  OutStream o;
  // With two samples to a block, 3 falls in block 1 (3 / 2 = 1), so blocks 1 and 2 are written and
  // block 0 is not.
  ASSERT_EQ(source->WriteBlocksFrom(o.out, 3), S_OK);  // from block 1
  Bytes bytes = o.Contents();
  EXPECT_EQ(U32At(bytes, 0), 1u);
  EXPECT_EQ(U32At(bytes, bytes.size() - 4), 0xFFFFFFFFu);

  RecordChannelBlockOwner *target = datatesting::ChannelOf({{9, 9}, {9, 9}});
  // Borrowed for comparison only: the same pointer afterwards shows that block 0 was left alone.
  IZELBlockDataCpp *kept = target->Blocks().GetAt(0);
  InStream in(bytes);
  in.in.SetMapFlags(ZEL::BinIStream::kMapBackingReferences);  // records with references
  EXPECT_EQ(target->ReadBlockUpdates(in.in), S_OK);
  ASSERT_EQ(target->Blocks().GetCount(), 3u);  // block 1 replaced, block 2 appended
  EXPECT_EQ(target->Blocks().GetAt(0), kept);
  DWORD samples = 0;
  target->Blocks().GetAt(2)->GetSampleCount(&samples);
  EXPECT_EQ(samples, 2u);

  // An index past the count is skipped; a stream that ends early reports it.
  OutStream far;
  // Index 7 against a count of 3, and no end mark after the record: the block is dropped, and the
  // missing mark gives E_FAIL.
  far.out.PutLong(7);
  IZELBlockDataCpp *block = datatesting::FloatBlock({1});
  block->WriteWithCode(far.out, VARIANT_FALSE);
  block->Release();
  InStream farIn(far.Contents());
  EXPECT_EQ(target->ReadBlockUpdates(farIn.in), E_FAIL);
  EXPECT_EQ(target->Blocks().GetCount(), 3u);
  Bytes cut = bytes;
  // Twelve bytes hold the index and only the start of the block record. An end inside a record
  // throws, while one between records is returned as a result.
  cut.resize(12);
  InStream cutIn(cut);
  cutIn.in.SetMapFlags(ZEL::BinIStream::kMapBackingReferences);
  EXPECT_THROW(target->ReadBlockUpdates(cutIn.in), XZEL);

  OutStream none;
  RecordChannelBlockOwner *empty = datatesting::ChannelOf({});
  empty->WriteBlocksFrom(none.out, 0);
  // Without blocks the end mark alone is written.
  EXPECT_EQ(none.Contents(), Words({0xFFFFFFFF}));
  empty->Release();
  source->Release();
  target->Release();
}

namespace {

// A channel of three float blocks, each bound at its own place (so that its record carries a
// position and a cached range): the first and last in the empty stream, the middle one in a
// file's block stream.
RecordChannelBlockOwner *BoundChannel(const HBlkIStream &file) {
  RecordChannelBlockOwner *c = datatesting::ChannelOf({{1, 2}, {3, -4}, {5}});
  const HBlkIStream empty = EmptyBlockStream();
  for (DWORD i = 0; i < 3; ++i) {
    IZELBlockDataCpp *block = c->Blocks().GetAt(i);
    // Positions 1000, 2000 and 3000, so each record can be told by its place.
    const LONGLONG at = 1000 * (i + 1);
    block->SetBacking(i == 1 ? file : empty, &at, 0x80000000);
    BlockRange range;
    // Called for its effect: the block works out its range and keeps it, and the record written
    // later carries it. The returned copy is not used.
    block->GetRange(&range);
  }
  return c;
}

// Reads the count by taking a reference and giving it back, since Release returns what is left.
// The number is only steady while no other thread uses the stream.
ULONG RefsOf(BlkIStream *s) {
  s->AddRef();
  return s->Release();
}

}  // namespace

// Reading an array keeps its records and makes a block only when one is asked for. The test
// compares each block made this way with the one written, for records with and without references
// and from both kinds of input, then writes the array back.
TEST(StoredBlocks, ReadArraysMakeTheirBlocksOnFirstUseAsAnEagerReadWould) {
  const auto path = std::filesystem::temp_directory_path() / "qv_stored_blocks.dat";
  std::ofstream(path) << "x";
  HBlkIStream file = ZEL::FileBlockStream(ZEL::String::FromUtf8(path.string()));
  RecordChannelBlockOwner *source = BoundChannel(file);
  // Read from a plain stream and from shared bytes (whose plain records stay in them).
  for (const auto &[flags, shared] : {std::pair{0u, false}, std::pair{0x80000000u, false},
                                      std::pair{0u, true}, std::pair{0x80000000u, true}}) {
    SCOPED_TRACE(shared ? "shared bytes" : "stream");
    OutStream o;
    ASSERT_EQ(source->WriteBlockArray(flags, o.out), S_OK);
    const Bytes bytes = o.Contents();
    InStream s(bytes);
    auto held = std::make_shared<char[]>(bytes.size());
    std::memcpy(held.get(), bytes.data(), bytes.size());
    SharedBytesBuf sharedBuffer(held, bytes.size());
    ZEL::BinIStream sharedIn(&sharedBuffer);
    ZEL::BinIStream &in = shared ? sharedIn : s.in;
    in.SetHeaderKind(1);  // a stream whose records carry their ranges
    // The reader must be told that the records hold references; it has to match the flags they
    // were written with.
    if (flags) in.SetMapFlags(ZEL::BinIStream::kMapBackingReferences);
    RecordChannelBlockOwner *c = nullptr;
    ASSERT_EQ(RecordChannelFactory::ReadRecordChannel(nullptr, in, &c), S_OK);
    held.reset();  // the channel keeps what it needs
    ASSERT_EQ(c->Blocks().GetCount(), 3u);
    EXPECT_EQ(c->Blocks().GetStoredCount(), 3u) << "no block is made while reading";

    // Each block as the record gave it, made once.
    for (DWORD i = 0; i < 3; ++i) {
      auto *made = dynamic_cast<BlockDataBase *>(c->Blocks().GetAt(i));
      auto *was = dynamic_cast<BlockDataBase *>(source->Blocks().GetAt(i));
      ASSERT_NE(made, nullptr);
      // A second call must return the same block, not make another from the record.
      EXPECT_EQ(c->Blocks().GetAt(i), made);
      // Each first use turns one record into a block: 2, 1 and then 0 are left.
      EXPECT_EQ(c->Blocks().GetStoredCount(), 2 - i);
      BlockHeader h, expected;
      made->GetHeader(&h);
      was->GetHeader(&expected);
      // The source blocks are still open, while a block made from a record is not, so the bit is
      // taken out before the headers are compared byte by byte.
      expected.flags &= ~kBlockOpen;
      EXPECT_EQ(std::memcmp(&h, &expected, sizeof h), 0) << i;
      // The range must be there already, from the record, before anyone asks for it.
      EXPECT_FALSE(IsUnsetBits(made->CachedRange().minimum));
      EXPECT_EQ(std::memcmp(&made->CachedRange(), &was->CachedRange(), sizeof(BlockRange)), 0);
      DWORD code = 0;
      made->GetFormatCode(&code);
      EXPECT_EQ(code, kFormatFloat);
      // Without references the record has no place in a file, so the position is 0.
      EXPECT_EQ(made->GetBackingPosition(), flags ? 1000 * (i + 1) : 0) << i;
      EXPECT_EQ(made->GetNewFilePosition(), made->GetBackingPosition());
      EXPECT_EQ(made->IsSaved(), S_FALSE);
      // The array's own: GetAt lends the block without adding a reference.
      EXPECT_EQ(made->GetRefCount(), 1u);
      // Without references every record names the stream the input reads blocks from.
      BlkIStream *expectedStream = flags && i == 1 ? file.Get() : EmptyBlockStream().Get();
      EXPECT_EQ(made->GetBackingStream().Get(), expectedStream) << flags << " " << i;
    }
    // Written back byte for byte.
    OutStream again;
    // By now every block has been made, so equal bytes show that making them lost nothing of the
    // records.
    ASSERT_EQ(c->WriteBlockArray(flags, again.out), S_OK);
    EXPECT_EQ(again.Contents(), bytes) << flags;
    c->Release();
  }

  // Copies share the blocks (made for both at once); appended blocks follow the records.
  OutStream o;
  source->WriteBlockArray(0, o.out);
  InStream s(o.Contents());
  RecordChannelBlockOwner *c = nullptr;
  ASSERT_EQ(RecordChannelFactory::ReadRecordChannel(nullptr, s.in, &c), S_OK);
  IZELBlockDataCpp *extra = datatesting::FloatBlock({7, 8});
  c->AppendBlock(extra);
  // Appending makes none of the blocks before it; the new one stands at index 3, behind the three
  // records.
  EXPECT_EQ(c->Blocks().GetStoredCount(), 3u);
  EXPECT_EQ(c->Blocks().GetAt(3), extra);
  RecordChannelBlockOwner *copy = nullptr;
  ASSERT_EQ(c->Clone(&copy), S_OK);
  // Clone had to make all the blocks first, or the two channels would each make their own from the
  // same record.
  EXPECT_EQ(c->Blocks().GetStoredCount(), 0u);
  for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(copy->Blocks().GetAt(i), c->Blocks().GetAt(i));
  // One reference for each of the two channels.
  EXPECT_EQ(c->Blocks().GetAt(1)->GetRefCount(), 2u);
  extra->Release();
  copy->Release();
  c->Release();
  source->Release();
  // The last handle goes before the file is removed.
  file.Reset();
  std::filesystem::remove(path);
}

namespace {

// Bytes served through a get area of a few bytes at a time, so that records cross its end.
class NarrowBuffer : public std::streambuf {
 public:
  // Begins with an empty get area, so the very first read goes through underflow.
  NarrowBuffer(const Bytes &bytes, size_t window)
      : m_bytes(bytes.begin(), bytes.end()), m_window(window) {
    setg(m_bytes.data(), m_bytes.data(), m_bytes.data());
  }

 protected:
  // Opens the next window from where the last one ended, cut off at the end of the data: 10 bytes
  // with a window of 7 are served as 7 and then 3. The byte is returned but not consumed, as
  // streambuf expects.
  int_type underflow() override {
    char *end = m_bytes.data() + m_bytes.size();
    if (gptr() == end) return traits_type::eof();
    setg(gptr(), gptr(), std::min(end, gptr() + m_window));
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<char> m_bytes;
  size_t m_window;
};

}  // namespace

TEST(StoredBlocks, RecordsAcrossTheEndOfTheReadWindowReadAsWhole) {
  std::vector<std::vector<float>> runs;
  for (int i = 0; i < 7; ++i) runs.push_back({float(i), float(-i), 0.5f});
  RecordChannelBlockOwner *source = datatesting::ChannelOf(runs);
  OutStream o;
  ASSERT_EQ(source->WriteBlockArray(0, o.out), S_OK);
  const Bytes bytes = o.Contents();
  // A window of 1 or 7 bytes splits even a single 8-byte field; the wider ones put the boundary at
  // changing places along the array.
  for (const size_t window : {1, 7, 40, 100}) {
    NarrowBuffer narrow(bytes, window);
    ZEL::BinIStream in(&narrow);
    in.SetHeaderKind(1);
    RecordChannelBlockOwner *c = nullptr;
    ASSERT_EQ(RecordChannelFactory::ReadRecordChannel(nullptr, in, &c), S_OK) << window;
    EXPECT_EQ(c->Blocks().GetCount(), 7u);
    OutStream again;
    c->WriteBlockArray(0, again.out);
    EXPECT_EQ(again.Contents(), bytes) << window;
    c->Release();
  }
  // Cut inside the last record: the read fails.
  NarrowBuffer cut(Bytes(bytes.begin(), bytes.end() - 10), 40);
  ZEL::BinIStream in(&cut);
  RecordChannelBlockOwner *c = nullptr;
  // The end of the data inside a record throws, however much of the array was read before.
  EXPECT_THROW(RecordChannelFactory::ReadRecordChannel(nullptr, in, &c), XZEL);
  source->Release();
}

// Follows the reference count of two streams as records are made into blocks, replaced, cut off,
// cleared and destroyed. A batch of records holds one reference to its stream, however many
// records it has, and each block made from it holds another.
TEST(StoredBlocks, EntriesLeavingTheArrayLetGoOfTheirRecords) {
  auto *s = new BlkIStream(ZEL::String(u"stored"));
  auto *t = new BlkIStream(ZEL::String(u"other"));
  // The count with only the test's own hold, against which the others are measured.
  const ULONG alone = RefsOf(s);
  auto records = [](DWORD n) {
    std::vector<StoredBlock> r;
    for (DWORD i = 0; i < n; ++i)
      r.push_back(StoredBlock{BlockHeader{0, i, 0}, BlockRange{0, 1}, LONGLONG(i), 0,
                              WORD(kFormat16Bit & 0xFFFF), 0});
    return r;
  };
  auto on = [](BlkIStream *stream) {
    // The handle takes over a reference, so one is added first; otherwise the test's own would be
    // used up.
    stream->AddRef();
    return StoredStreams(HBlkIStream(stream));
  };
  {
    BlockPtrArray a;
    a.AppendStored(records(4), on(s));
    EXPECT_EQ(RefsOf(s), alone + 1);
    IZELBlockDataCpp *kept = a.GetReferenced(1);  // made: holds the stream too
    EXPECT_EQ(RefsOf(s), alone + 2);
    IZELBlockDataCpp *other = datatesting::FloatBlock({1});
    a.SetAtLocked(0, other);  // replaces a record
    // Of four records, one was made into a block and one replaced, which leaves two.
    EXPECT_EQ(a.GetStoredCount(), 2u);
    a.SetCount(2);  // drops two records: none left, their storage goes
    EXPECT_EQ(a.GetStoredCount(), 0u);
    // Only the block still holds the stream; the batch let go with its last record.
    EXPECT_EQ(RefsOf(s), alone + 1);
    EXPECT_EQ(a.GetAt(0), other);
    EXPECT_EQ(a.GetAt(1), kept);

    a.AppendStored(records(2), on(s));
    a.AppendStored(records(1), on(t));  // after the first batch, on a stream of its own
    DWORD count = 0;
    // Index 4 is the first record of the second batch and so has count 0, on the other stream.
    // Index 3 is the second of the first batch, with count and position 1. Each entry must find
    // its own batch.
    a.GetAt(4)->GetSampleCount(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(a.GetAt(4)->GetBackingStream().Get(), t);
    a.GetAt(3)->GetSampleCount(&count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(a.GetAt(3)->GetBackingStream().Get(), s);
    EXPECT_EQ(a.GetAt(3)->GetBackingPosition(), 1);
    // Entry 2 was never asked for and is still a record.
    EXPECT_EQ(a.GetStoredCount(), 1u);
    a.ClearLocked();
    // The reference GetReferenced gave the test outlives the array's, and the block keeps its
    // stream alive with it.
    EXPECT_EQ(kept->GetRefCount(), 1u);
    EXPECT_EQ(RefsOf(s), alone + 1);
    EXPECT_EQ(RefsOf(t), alone);
    kept->Release();
    other->Release();
    a.AppendStored(records(3), on(s));  // the destructor lets go of these
  }
  EXPECT_EQ(RefsOf(s), alone);
  s->Release();
  t->Release();
}

// Covers the two ways to take many blocks at once. A batch keeps its place for each entry, null or
// not, and holds references; a walk passes over nulls and leaves no references behind.
TEST(StoredBlocks, BatchesAndLockedWalksMakeStoredBlocksOnceAndKeepNulls) {
  auto *s = new BlkIStream(ZEL::String(u"stored"));
  std::vector<StoredBlock> records;
  for (DWORD i = 0; i < 20; ++i)
    records.push_back(StoredBlock{BlockHeader{0, i, 0}, BlockRange{0, 1}, LONGLONG(i), 0,
                                  WORD(kFormat16Bit & 0xFFFF), 0});
  s->AddRef();
  BlockPtrArray a;
  a.AppendStored(std::move(records), StoredStreams(HBlkIStream(s)));
  IZELBlockDataCpp *loose = datatesting::FloatBlock({1});
  // Setting index 24 of an array of 20 lengthens it to 25.
  a.SetAtLocked(24, loose);  // 20 to 23 are null
  {
    BlockBatch batch;
    // Clipped to the count; records made into their blocks, nulls kept.
    EXPECT_EQ(batch.Fetch(a, 18, 100), 7u);
    DWORD count = 0;
    batch[1]->GetSampleCount(&count);
    EXPECT_EQ(count, 19u);
    for (DWORD k = 2; k < 6; ++k) EXPECT_EQ(batch[k], nullptr) << k;
    EXPECT_EQ(batch[6], loose);
    EXPECT_EQ(loose->GetRefCount(), 3u);  // the caller's, the array's, the batch's
    // Only the two records fetched were made; the other 18 wait.
    EXPECT_EQ(a.GetStoredCount(), 18u);
    // A start at the count gives nothing, but still empties the batch.
    EXPECT_EQ(batch.Fetch(a, 25, 4), 0u);
    EXPECT_EQ(loose->GetRefCount(), 2u);  // a new fetch lets go of the last
  }
  // A walk sees each block once, made from its record when needed, the same block a later
  // read gives.
  std::vector<IZELBlockDataCpp *> seen;
  a.ForEachLocked(0, 0xFFFFFFFF, [&](IZELBlockDataCpp *block) { seen.push_back(block); });
  // 20 blocks and the loose one; the four nulls are not visited.
  ASSERT_EQ(seen.size(), 21u);
  EXPECT_EQ(a.GetStoredCount(), 0u);
  for (DWORD i = 0; i < 20; ++i) EXPECT_EQ(seen[i], a.GetAt(i)) << i;
  EXPECT_EQ(seen[20], loose);
  seen.clear();
  // The end is not included: 3 to 5 visits entries 3 and 4.
  a.ForEachLocked(3, 5, [&](IZELBlockDataCpp *block) { seen.push_back(block); });
  EXPECT_EQ(seen, (std::vector<IZELBlockDataCpp *>{a.GetAt(3), a.GetAt(4)}));
  EXPECT_EQ(loose->GetRefCount(), 2u);
  a.ClearLocked();
  loose->Release();
  s->Release();
}

// Lays records of two byte buffers and one parsed record side by side in an array, and checks that
// every entry is made from its own bytes, with its own stream and range setting. The array holds
// the buffers only as long as it has records in them.
TEST(StoredBlocks, PlainRecordsOfSeveralBuffersAndParsedOnesShareAnArray) {
  // Plain records of 16-bit blocks: count i and position 100 * i, range (i, i + 1).
  auto plain = [](DWORD n, DWORD first) {
    std::shared_ptr<char[]> bytes(new char[kPlainRecordSize * n + 3]);
    BYTE *p = reinterpret_cast<BYTE *>(bytes.get()) + 3;  // records need no alignment
    // One record is 36 bytes: code (4), header word (8), count (4), flags (4), the two ends of the
    // range (4 each) and position (8). The fields are copied bytewise, since the start is not
    // aligned.
    for (DWORD i = first; i < first + n; ++i, p += kPlainRecordSize) {
      const DWORD code = kFormat16Bit, count = i, flags = kBlockOpen;
      const float lo = float(i), hi = float(i + 1);
      const ULONGLONG word = 0, position = 100 * i;
      std::memcpy(p, &code, 4);
      std::memcpy(p + 4, &word, 8);
      std::memcpy(p + 12, &count, 4);
      std::memcpy(p + 16, &flags, 4);
      std::memcpy(p + 20, &lo, 4);
      std::memcpy(p + 24, &hi, 4);
      std::memcpy(p + 28, &position, 8);
    }
    return bytes;
  };
  auto on = [](BlkIStream *stream) {
    stream->AddRef();
    return StoredStreams(HBlkIStream(stream));
  };
  auto *s = new BlkIStream(ZEL::String(u"first"));
  auto *t = new BlkIStream(ZEL::String(u"second"));
  const ULONG alone = RefsOf(s);
  const auto one = plain(3, 0), two = plain(1, 3);
  {
    BlockPtrArray a;
    auto at = [](const std::shared_ptr<char[]> &b) {
      return reinterpret_cast<const BYTE *>(b.get()) + 3;
    };
    a.AppendPlain(one, at(one), 2, true, on(s));
    // The third record of the same buffer, appended on its own with the range switched off; the
    // bytes hold a range all the same, and it must be ignored.
    a.AppendPlain(one, at(one) + 2 * kPlainRecordSize, 1, false, on(s));  // read without ranges
    a.AppendPlain(two, at(two), 1, true, on(t));                          // other bytes
    a.AppendStored({StoredBlock{BlockHeader{0, 9, 0}, BlockRange{0, 1}, 900, 0,
                                WORD(kFormat16Bit & 0xFFFF), 0}},
                   on(s));
    ASSERT_EQ(a.GetCount(), 5u);
    EXPECT_EQ(a.GetStoredCount(), 5u);
    // The array shares the buffer, since its records are read only when their blocks are made.
    EXPECT_GT(one.use_count(), 1);
    const struct {
      DWORD count;
      LONGLONG position;
      bool ranged;
      BlkIStream *stream;
    } expected[] = {{0, 0, true, s}, {1, 100, true, s}, {2, 200, false, s}, {3, 300, true, t},
                    {9, 900, true, s}};
    for (DWORD i = 0; i < 5; ++i) {
      auto *made = dynamic_cast<BlockDataBase *>(a.GetAt(i));
      ASSERT_NE(made, nullptr) << i;
      BlockHeader h;
      made->GetHeader(&h);
      EXPECT_EQ(h.count, expected[i].count) << i;
      // The records were written with the open bit set; the blocks made from them must not have
      // it.
      EXPECT_EQ(h.flags & kBlockOpen, 0u) << i;
      EXPECT_EQ(made->GetBackingPosition(), expected[i].position) << i;
      EXPECT_EQ(made->GetBackingStream().Get(), expected[i].stream) << i;
      EXPECT_EQ(IsUnsetBits(made->CachedRange().minimum), !expected[i].ranged) << i;
      // The last entry is left out: its parsed record has the range 0 to 1, not one that follows
      // its index.
      if (expected[i].ranged && i < 4) EXPECT_EQ(made->CachedRange().maximum, float(i + 1)) << i;
    }
    // Every block made; once they leave, the array lets go of the bytes and the streams.
    EXPECT_EQ(a.GetStoredCount(), 0u);
    a.ClearLocked();
    EXPECT_EQ(one.use_count(), 1);
    EXPECT_EQ(two.use_count(), 1);
    EXPECT_EQ(RefsOf(s), alone);
    a.AppendPlain(two, at(two), 1, true, on(t));  // the destructor lets go of these
  }
  EXPECT_EQ(two.use_count(), 1);
  EXPECT_EQ(RefsOf(t), alone);
  s->Release();
  t->Release();
}

// Eight threads ask for the same 2000 records at once. Whoever comes first, all must get the same
// block for an entry, and no reference may be left over.
TEST(StoredBlocks, ReadersMeetingARecordShareOneBlock) {
  std::vector<StoredBlock> records;
  for (DWORD i = 0; i < 2000; ++i)
    records.push_back(StoredBlock{BlockHeader{0, i, 0}, BlockRange{0, 1}, LONGLONG(i), 0,
                                  WORD(kFormatFloat & 0xFFFF), 0});
  BlockPtrArray a;
  a.AppendStored(std::move(records), StoredStreams(EmptyBlockStream()));
  constexpr int kThreads = 8;
  // One list for each thread, made before they start, so that no two threads write to the same
  // vector.
  std::vector<std::vector<IZELBlockDataCpp *>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (DWORD k = 0; k < 2000; ++k) {
        // Half the threads walk backwards, so that walkers meet at every entry.
        const DWORD i = t % 2 ? 1999 - k : k;
        IZELBlockDataCpp *block = a.GetReferenced(i);
        // Kept only to compare addresses; the reference is given back at once, and the array's own
        // keeps the block alive.
        seen[t].push_back(block);
        if (block) block->Release();
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(a.GetStoredCount(), 0u);
  for (int t = 0; t < kThreads; ++t)
    for (DWORD k = 0; k < 2000; ++k) {
      // The same mapping as in the threads, to find the entry behind the k-th read.
      const DWORD i = t % 2 ? 1999 - k : k;
      ASSERT_EQ(seen[t][k], a.GetAt(i)) << t << " " << i;
    }
  for (DWORD i = 0; i < 2000; ++i) {
    DWORD count = 0;
    a.GetAt(i)->GetSampleCount(&count);
    // Each record's count is its index, so this shows that no block was made from a neighbour's
    // record.
    ASSERT_EQ(count, i);
    // Only the array's reference is left: all eight threads gave theirs back.
    ASSERT_EQ(a.GetAt(i)->GetRefCount(), 1u);
  }
}
