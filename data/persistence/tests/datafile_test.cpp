// The data-file header and the whole-data map: hand-built "Map" streams read back, failures
// and what they leave, and saves read again.
#include "data/persistence/datafile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "data/persistence/datafile_res.h"
#include "data/persistence/tests/record_fixtures.h"
#include "data/recording/blockposition.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/streamer_fixtures.h"
#include "framework/uiservices/progressclass.h"
#include "platform/com/objbase.h"
#include "platform/com/unknown_impl.h"
#include "platform/testing/kernel_env.h"
#include "storage/blockstream.h"
#include "storage/heap.h"
#include "storage/streambuffer.h"
#include "storage/testing/memory_streams.h"
#include "storage/testing/storage_bytes.h"
#include "storage/zelstg.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace {

using storagetest::MemoryStorage;
using storagetest::StreamBytes;
using storagetest::PutStreamBytes;
using namespace ZELData;
using namespace ZELData::persisttest;
using Body = std::function<void(ZEL::BinOStream &)>;

// Structured storage asks for exclusive sharing on the streams opened inside a storage, so this
// one mode serves the storages and their streams alike.
constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Writes "Map" as an object-persistence stream of the variant with the body in it.
void PutMap(IStorage *storage, LONG variant, const Body &body) {
  // An ASSERT in this helper returns from the helper alone. The calling test is marked as failed
  // but runs on, with no map body written.
  CComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(u"Map", STGM_CREATE | kMode, 0, 0, &stream.p), S_OK);
  StorageBinOutStream out(stream, variant);
  body(out);
  out.Close();
}

// The count 25 is the 24 characters of the text plus its terminating zero, which PutBytes takes
// from the literal. The word after it holds the version in its low byte and the map flags in its
// high byte.
void Header(ZEL::BinOStream &out, WORD word) {
  out.PutShort(25);
  out.PutBytes("Morvelanthics Trevo Data", 25);
  out.PutShort(word);
}

// A record of the given length without blocks or channels, in its stream form.
void PutRecord(ZEL::BinOStream &out, LONG length) {
  // The record needs no owner here, because it is made just to be written and is dropped on
  // return.
  CComPtr<Record> record = new Record(nullptr);
  record->tickInterval = Rational(1, 1000);
  record->length = length;
  record->WriteFields(out);
}

// The defaults describe a well-formed map of version 7 with two channels and no records, so a test
// sets just the field it wants to be different.
struct MapLayout {
  WORD word = 0x8003;
  WORD version = 7;
  WORD channels = 2;
  std::vector<DWORD> indexes;  // the running indexes written before the records
  bool end = true;
  bool header = true;  // false for a body that follows a chained name
};

// The layout is captured by value, so the returned body stays usable after a temporary MapLayout
// passed in has gone. The fields are written in the order the reader takes them, and moving one
// shifts all that follow.
Body MapBody(const MapLayout &layout) {
  return [layout](ZEL::BinOStream &out) {
    if (layout.header) Header(out, layout.word);
    out.PutShort(layout.version);
    out.PutShort(layout.channels);
    out.WriteByte(1);
    for (DWORD k : layout.indexes) {
      out.PutLong(k);
      // The length carries the index, so a record read back can be told by it: index 1 gives 101
      // ticks.
      PutRecord(out, 100 + LONG(k));
    }
    // Leaves off the end mark and everything behind it, so the stream stops right after the last
    // record.
    if (!layout.end) return;
    // Stands where the next running index would be and ends the record list.
    out.PutLong(0xFFFFFFFF);
    ZEL::ChannelNamesArray names;
    names.SetSize(layout.channels);
    names.Write(out);
    // These two totals come back as totalStoredSize and blockByteLength. Distinct values show that
    // the reader doesn't swap them.
    out.PutInt64(11);
    out.PutInt64(22);
    // The text belongs to version 7 and up. Written for version 5, it would be bytes the layout of
    // that version doesn't have.
    if (layout.version >= 7) out.WriteString(ZEL::String(u"text"));
  };
}

// The result of Load is returned unchecked so that failure tests can compare it. The local
// reference to the storage ends on return, and the data keeps whatever it still needs of it.
HRESULT LoadMap(TrevoMemData *data, LONG variant, const MapLayout &layout) {
  CComPtr<IStorage> storage = MemoryStorage();
  PutMap(storage, variant, MapBody(layout));
  return data->Load(storage);
}

// Each stream holds a header and nothing else. A word is accepted by its low byte: 0, 2 and 3
// pass, 1 and 4 are refused with different codes, and 0x8003 shows that a flag in the high byte
// doesn't disturb the version.
TEST(DataFileHeader, VersionWordsAndTexts) {
  struct Case {
    WORD word;
    HRESULT result;
    const char *text;  // part of the message, or null
  } cases[] = {
      {0x0003, S_OK, nullptr},
      {0x8003, S_OK, nullptr},
      {0x0002, S_OK, nullptr},
      {0x0000, S_OK, nullptr},
      {0x0001, HRESULT(0xA0048210), "not readable by this version"},
      {0x0004, HRESULT(0xA0048205), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    CComPtr<IStorage> storage = MemoryStorage();
    PutMap(storage, 0, [&](ZEL::BinOStream &out) { Header(out, c.word); });
    StorageMapIStream in(storage, "Map", nullptr);
    WORD word = 0;
    DWORD format = 0;
    try {
      ReadVersionInfo(in, &word, &format);
      // Reached when nothing was thrown, so a case that should have been refused fails here
      // instead of passing unnoticed.
      EXPECT_EQ(c.result, S_OK);
      EXPECT_EQ(word, c.word);
      EXPECT_EQ(in.MapFlags(), DWORD(c.word & 0xFF00));
      EXPECT_EQ(format, 21u);
    } catch (const XZEL &e) {
      // The same check from the other side: an exception in a case listed as S_OK carries a
      // failure code and doesn't match.
      EXPECT_EQ(e.GetCode(), c.result);
      if (c.text) EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }

  // A wrong text, a wrong length and an empty stream are not data files.
  for (const std::string &bytes :
       {std::string("\x19\x00Morvelanthics Trevo Date\0\x03\x00", 29),
        std::string("\x18\x00Morvelanthics Trevo Data\x03\x00", 28), std::string()}) {
    // The byte strings are built with explicit lengths because they contain zeros: 2 + 25 + 2 = 29
    // for the altered text, and 2 + 24 + 2 = 28 for the one that counts 24 and has no terminating
    // zero.
    CComPtr<IStorage> storage = MemoryStorage();
    PutMap(storage, 0, [&](ZEL::BinOStream &out) { out.PutBytes(bytes.data(), bytes.size()); });
    StorageMapIStream in(storage, "Map", nullptr);
    try {
      ReadVersionInfo(in, nullptr, nullptr);
      ADD_FAILURE() << "read";
    } catch (const XZEL &e) {
      EXPECT_EQ(e.GetCode(), HRESULT(0xA0048210));
      EXPECT_NE(std::string(e.what()).find("is not a"), std::string::npos) << e.what();
    }
  }
}

// The writer is given flags alone and adds the version itself: 0xE000 | 3 is 0xE003, stored low
// byte first as 03 E0. The zero before those two bytes is the end of the counted text.
TEST(DataFileHeader, WriterOrsThree) {
  CComPtr<IStorage> storage = MemoryStorage();
  PutMap(storage, 0, [](ZEL::BinOStream &out) { WriteVersionInfo(out, 0xE000); });
  const std::string bytes = StreamBytes(storage, u"Map");
  const std::string header =
      std::string("\x19\x00", 2) + "Morvelanthics Trevo Data" + std::string("\0\x03\xE0", 3);
  EXPECT_EQ(bytes.substr(16, header.size()), header);  // after the persistence header
}

TEST(DataFileRead, FullAndCompactMaps) {
  // Variant 0 is paired with map version 7 and the high-bit variant with version 5, so the two
  // stream forms and the presence or absence of the text are covered together.
  for (LONG variant : {LONG(0), LONG(0x80000000)}) {
    SCOPED_TRACE(variant);
    DataHolder h;
    MapLayout layout;
    layout.version = variant ? 5 : 7;
    layout.indexes = {0, 1};
    ASSERT_EQ(LoadMap(h.data, variant, layout), S_OK);
    EXPECT_EQ(h.data->RecordCount(), 2u);
    EXPECT_EQ(h.data->RecordAt(1)->length, 101);
    // The rebuild sets the channel count from the records and blocks (none here); the names
    // keep the count read.
    EXPECT_EQ(h.data->ChannelCount(), 0);
    EXPECT_TRUE(h.data->mapFlag);
    EXPECT_EQ(h.data->totalStoredSize, 11u);
    EXPECT_EQ(h.data->blockByteLength, 22u);
    EXPECT_EQ(h.data->dataText, ZEL::String(variant ? u"" : u"text"));
    EXPECT_EQ(h.data->channelNames.GetCount(), 2u);
  }
}

// A map of the oldest versions lists blocks, not records: the rebuild makes a record of each
// run of blocks; its channels take the blocks' samples and the data the first block's units.
TEST(DataFileRead, AnOldBlockListBecomesRecordsHoldingTheSamples) {
  // Different lengths (3, 2 and 4 samples) let the later checks tell from the counts alone which
  // block went into which record.
  const std::vector<std::vector<float>> samples = {{1, 2, 3}, {4, 5}, {6, 7, 8, 9}};
  for (const DWORD blockCount : {2u, 3u}) {
    SCOPED_TRACE(blockCount);
    // The blocks' entries through one stream (one numbering of their shared objects), each
    // then given the timing header of the old block form in place of the current one.
    memstreams::OutStream entries;
    // Holds the end offset of each block's bytes in the shared stream. The entries must go through
    // one stream, so they are cut apart by these offsets afterwards.
    std::vector<size_t> ends;
    for (DWORD i = 0; i < blockCount; ++i) {
      CComPtr<AllChan> block;
      block.Attach(new AllChan(1));
      CComPtr<BlockRep> entry;
      entry.Attach(new BlockRep());
      // Attach takes over the reference that comes with a new object. Assigning the pointer would
      // add a second one that nobody releases.
      entry->block.Attach(datatesting::FloatBlock(samples[i]));
      UnitConvHandle::InitDefault(entry->units);
      block->SetAt(0, entry);
      block->length = DWORD(samples[i].size());
      ASSERT_EQ(block->Write(entries.out, false), S_OK);
      ends.push_back(entries.buffer->str().size());
    }
    const std::string all = entries.buffer->str();
    CComPtr<IStorage> storage = MemoryStorage();
    PutMap(storage, 0, [&](ZEL::BinOStream &out) {
      Header(out, 0x0003);
      out.PutShort(3);  // map version
      out.PutShort(1);  // channels
      out.WriteByte(1);
      out.PutLong(blockCount);
      // The count is followed by its own negation, so 2 is followed by 0xFFFFFFFE. The block
      // entries come after this pair.
      out.PutLong(0u - blockCount);
      size_t from = 0;
      for (DWORD i = 0; i < blockCount; ++i) {
        out.PutLong(2);  // block form: rate as a ratio, then the timing fields
        out.PutLong(1);
        out.PutLong(1000);
        out.PutBytes(reinterpret_cast<const BYTE *>("\0\0\0\0\0\0\0\0"), 8);
        out.PutBytes(reinterpret_cast<const BYTE *>("\0\0\0\0\0\0\0\0"), 8);
        out.PutLong(0);
        // The high bit starts a record. Blocks 0 and 2 have it and block 1 doesn't, so two blocks
        // make one record and three blocks make two.
        out.PutLong(i == 1 ? 0 : 0x80000000);  // block 1 continues block 0's record
        out.PutLong(0);
        out.PutLong(DWORD(samples[i].size()));
        out.PutLong(0);
        out.PutLong(0);
        const size_t body = from + 12;  // past the current form's version, length and flags
        // Copies the rest of the entry unchanged behind the old header. For block 0 that is bytes
        // 12 up to ends[0]; block 1 then starts at ends[0] and again skips its first 12 bytes.
        out.PutBytes(reinterpret_cast<const BYTE *>(all.data() + body), ends[i] - body);
        from = ends[i];
      }
      ZEL::ChannelNamesArray names;
      names.SetSize(1);
      names.Write(out);
      out.PutInt64(0);
      out.PutInt64(0);
    });
    DataHolder h;
    ASSERT_EQ(h.data->Load(storage), S_OK);
    // Per record the sample counts of its channel's blocks.
    const std::vector<std::vector<DWORD>> records =
        blockCount == 2 ? std::vector<std::vector<DWORD>>{{3, 2}}
                        : std::vector<std::vector<DWORD>>{{3, 2}, {4}};
    ASSERT_EQ(h.data->RecordCount(), records.size());
    for (DWORD r = 0; r < records.size(); ++r) {
      SCOPED_TRACE(r);
      const Record *record = h.data->RecordAt(r);
      EXPECT_EQ(record->BlockCount(), records[r].size());
      auto *channel =
          dynamic_cast<RecordChannelBlockOwner *>(record->GetChannel(kSampledKind, 0));
      ASSERT_TRUE(channel);
      std::vector<DWORD> counts;
      for (DWORD b = 0; b < channel->Blocks().GetCount(); ++b) {
        DWORD n = 0;
        channel->Blocks().GetAt(b)->GetSampleCount(&n);
        counts.push_back(n);
      }
      EXPECT_EQ(counts, records[r]);
      // Record 0 joins blocks of 3 and 2 samples into 5 ticks, and record 1 has the 4 of the last
      // block.
      EXPECT_EQ(record->length, r == 0 ? 5 : 4);
      LONGLONG held = 0;
      channel->GetNumSamples64(0, &held);
      EXPECT_EQ(held, LONGLONG(record->length));
      // The samples went to the channel: the blocks keep no entries.
      for (DWORD b = 0; b < record->BlockCount(); ++b)
        EXPECT_EQ(record->Block(b)->GetCount(), 0u);
    }
    // Bit 0 shows that the data took units for channel 0 from the blocks, since this old map
    // carries no record that could supply them.
    EXPECT_TRUE(h.data->ChannelUnitsSet().GetBit(0));
  }
}

// A load that fails part way is not rolled back. Each case gives the code expected and how many
// records remain, and the loop at the end checks that those records still belong to the data
// object.
TEST(DataFileRead, FailuresAndWhatTheyLeave) {
  struct Case {
    const char *name;
    MapLayout layout;
    HRESULT result;
    DWORD records;
  };
  MapLayout gap;
  // After 0 and 1 the reader expects 2 and finds 3. It stops there, and the two records already
  // read stay.
  gap.indexes = {0, 1, 3};
  // Versions 3, 5 and 7 load in other tests, so the refused 4 is a hole inside the accepted range
  // and not its lower end. Version 8 is refused with a different code from 0 and 4.
  MapLayout v0, v4, v8, c64, c65, noEnd;
  v0.version = 0;
  v4.version = 4;
  v8.version = 8;
  // 64 channels is the highest count accepted, so this pair sits on both sides of the limit.
  c64.channels = 64;
  c65.channels = 65;
  // The map stops where the next running index should be. Reading it runs off the stream and gives
  // E_FAIL, with the one complete record kept.
  noEnd.indexes = {0};
  noEnd.end = false;
  const Case cases[] = {
      {"index gap", gap, HRESULT(0xA0048200), 2},
      {"map version 0", v0, HRESULT(0xA0048206), 0},
      {"map version 4", v4, HRESULT(0xA0048206), 0},
      {"map version 8", v8, HRESULT(0xA0048205), 0},
      {"64 channels", c64, S_OK, 0},
      {"65 channels", c65, HRESULT(0xA0048201), 0},
      {"ends after a record", noEnd, E_FAIL, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DataHolder h;
    EXPECT_EQ(LoadMap(h.data, 0, c.layout), c.result);
    EXPECT_EQ(h.data->RecordCount(), c.records);
    // The block index is consistent with the records that stayed.
    for (DWORD r = 0; r < h.data->RecordCount(); ++r)
      EXPECT_EQ(h.data->RecordAt(r)->Owner(),
                static_cast<IUnknown *>(static_cast<ITrevoData2 *>(h.data)));
  }
}

// A good load comes first so that there is something to lose. Its record must survive the second
// load, which means the header is read through before the held data is replaced.
TEST(DataFileRead, TruncatedHeaderChangesNothing) {
  DataHolder h;
  ASSERT_EQ(LoadMap(h.data, 0, MapLayout{.indexes = {0}}), S_OK);
  CComPtr<IStorage> storage = MemoryStorage();
  // Eight bytes: the count 25 and then six letters of the text it announces.
  PutMap(storage, 0, [](ZEL::BinOStream &out) { out.PutBytes("\x19\x00Morvel", 8); });
  EXPECT_EQ(h.data->Load(storage), E_FAIL);
  EXPECT_EQ(h.data->RecordCount(), 1u);
  // A null storage gives E_FAIL here, while Save answers E_POINTER for one.
  EXPECT_EQ(h.data->Load(nullptr), E_FAIL);
}

TEST(DataFileRead, OldMapsRebuildRecordsFromBlocks) {
  // Map version 3: blocks in the map; a block without the record-start flag continues its
  // record, one with it starts the next.
  DataHolder h;
  CComPtr<IStorage> storage = MemoryStorage();
  PutMap(storage, 0, [](ZEL::BinOStream &out) {
    Header(out, 0x0003);
    out.PutShort(3);
    out.PutShort(0);
    out.WriteByte(0);
    out.PutLong(3);
    out.PutLong(DWORD(-3));
    // Three blocks of 50 ticks: the first two join into a record of 100 and the third starts one
    // of 50, which gives the total of 150.
    const DWORD flags[] = {0x80000000, 0, 0x80000000};
    for (DWORD f : flags) {
      AllChan block(0);
      block.length = 50;
      block.flags = f;
      block.rate = Rational(1, 100);
      // Here the blocks are in their current form inside a version 3 map, so the version of the
      // map and the form of its blocks vary independently.
      block.Write(out, false);
    }
    ZEL::ChannelNamesArray().Write(out);
    out.PutInt64(0);
    out.PutInt64(0);
  });
  ASSERT_EQ(h.data->Load(storage), S_OK);
  ASSERT_EQ(h.data->BlockCount(), 3u);
  EXPECT_EQ(h.data->RecordCount(), 2u);
  EXPECT_EQ(h.data->BlockAt(1)->recordIndex, 0);
  EXPECT_EQ(h.data->BlockAt(2)->recordIndex, 1);
  EXPECT_EQ(h.data->RecordAt(0)->length, 100);
  EXPECT_EQ(h.data->TotalTicks(), 150u);
  // Version 3 has no text; the totals it carries are kept.
  EXPECT_TRUE(h.data->dataText.IsEmpty());
}

// The flag 0x4000 in the word puts a count and a file name between the header and the map body. An
// absolute path elsewhere and a path that climbs out of the folder must both fail the load.
TEST(DataFileRead, ChainedBlockStreamOnlyFromAllowedFolders) {
  for (const char16_t *name : {u"/etc/elsewhere.zeltvo", u"../up.zeltvo"}) {
    DataHolder h;
    CComPtr<IStorage> storage = MemoryStorage();
    PutMap(storage, 0, [&](ZEL::BinOStream &out) {
      Header(out, 0x4003);
      out.PutLong(1);
      out.WriteString(ZEL::String(name));
      // The header and the chained name are already written, so the shared body is asked to leave
      // its own header off.
      MapBody(MapLayout{.header = false})(out);
    });
    EXPECT_EQ(h.data->Load(storage), HRESULT(0xA0048200));
  }
  // An empty name keeps the blocks in this storage; a count above 1 is a newer file.
  for (DWORD count : {0u, 2u}) {
    DataHolder h;
    CComPtr<IStorage> storage = MemoryStorage();
    PutMap(storage, 0, [&](ZEL::BinOStream &out) {
      Header(out, 0x4003);
      out.PutLong(count);
      // The name is present in the stream even when the count is 0, so the map version comes after
      // it in both cases.
      out.WriteString(ZEL::String());
      out.PutShort(7);
      out.PutShort(0);
      out.WriteByte(0);
      out.PutLong(0xFFFFFFFF);
      ZEL::ChannelNamesArray().Write(out);
      out.PutInt64(0);
      out.PutInt64(0);
      out.WriteString(ZEL::String());
    });
    EXPECT_EQ(h.data->Load(storage), count ? HRESULT(0xA0048205) : S_OK);
  }
}

TEST(DataFileRead, ChainedBlockStreamBesideTheDocument) {
  // Real files are needed because the chained name is relative and is resolved against the folder
  // of the document.
  qv::testing::ScopedTempDir dir;
  const ZEL::String document = ZEL::String::FromUtf8(dir.File("doc.zeltvo"));
  {
    // The chained file beside the document; its blocks are read only when a block needs them.
    CComPtr<IStorage> other;
    // This storage is opened for exclusive use, so it lives in its own scope and is closed before
    // the load opens the same file.
    ASSERT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(dir.File("other.zeltvo")),
                                  kMode | STGM_CREATE, 0, &other.p),
              S_OK);
    PutStreamBytes(other, u"Blocks_0", std::string("\x55\x55\x03\xAA", 4));
    ASSERT_EQ(other->Commit(STGC_DEFAULT), S_OK);
  }
  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgCreateStorage(document, kMode | STGM_CREATE, 0, &storage.p), S_OK);
  // The document gets a "Blocks_0" with the same bytes as the chained file. Contents couldn't show
  // which of the two was chosen, so the check below compares the file.
  PutStreamBytes(storage, u"Blocks_0", std::string("\x55\x55\x03\xAA", 4));
  PutMap(storage, 0, [](ZEL::BinOStream &out) {
    Header(out, 0x4003);
    out.PutLong(1);
    out.WriteString(ZEL::String(u"other.zeltvo"));
    MapBody(MapLayout{.header = false})(out);
  });
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  DataHolder h;
  ASSERT_EQ(h.data->Load(storage), S_OK);
  ASSERT_NE(h.data->CurrentBlockStream(), nullptr);
  EXPECT_TRUE(
      h.data->CurrentBlockStream()->IsSameFile(ZEL::String::FromUtf8(dir.File("other.zeltvo"))));
}

TEST(DataFileSave, EmptyDataAndRecordsReadBack) {
  // Flags 0 saves the full form and 1 the compact one. Data without records has to survive both.
  for (DWORD flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    DataHolder source;
    source.data->SetChannelCount(3);
    source.data->channelNames.SetSize(3);
    source.data->mapFlag = true;
    CComPtr<IStorage> storage = MemoryStorage();
    ASSERT_EQ(source.data->Save(flags, storage, 0, kWholeDataEnd), S_OK);
    // Even with no blocks, a save writes the four bytes that open the block stream.
    EXPECT_EQ(StreamBytes(storage, u"Blocks_0"), std::string("\x55\x55\x03\xAA", 4));
    {
      // (The copy's block stream holds "Blocks_0" open while it lives.)
      DataHolder copy;
      ASSERT_EQ(copy.data->Load(storage), S_OK);
      EXPECT_EQ(copy.data->RecordCount(), 0u);
      EXPECT_EQ(copy.data->channelNames.GetCount(), 3u);
      EXPECT_TRUE(copy.data->mapFlag);
    }

    // Saved again over a longer old map, the stream is cut to what was written.
    const std::string first = StreamBytes(storage, u"Map");
    // The 64 extra bytes stand for the tail of a longer earlier save. If the writer merely
    // overwrote from the start, they would still be there after it.
    PutStreamBytes(storage, u"Map", first + std::string(64, 'x'));
    ASSERT_EQ(source.data->Save(flags, storage, 0, kWholeDataEnd), S_OK);
    EXPECT_EQ(StreamBytes(storage, u"Map"), first);
  }
}

TEST(DataFileRead, NumberedCommentsContinueTheNumberingOfTheDataReadInto) {
  DataHolder source;
  IUnknown *owner = static_cast<ITrevoData2 *>(source.data);
  source.data->AppendRecord(SampledRecord(owner, {{kFormat16Bit, 1}}));
  // Comments are placed by block number and tick, so the block index has to be built from the
  // appended record first. A sampled record brings two blocks, which makes 0 and 1 valid numbers.
  ASSERT_TRUE(source.data->RebuildBlockIndex(false));
  const DWORD numbered = CommentFlags::kOrdinary | CommentFlags::kNumbered | CommentFlags::kStored;
  for (auto [at, flags] : std::vector<std::pair<ULONGLONG, DWORD>>{
           {BlockPos(0, 2), numbered},
           {BlockPos(0, 5), CommentFlags::kOrdinary | CommentFlags::kStored},
           {BlockPos(1, 1), numbered}}) {
    // The position is passed by address, so the call gets a variable of its own.
    ULONGLONG position = at;
    ASSERT_TRUE(source.data->NewComment(ZEL::String(u"c"), -1, &position, 0, flags));
  }
  CComPtr<IStorage> storage = MemoryStorage();
  ASSERT_EQ(source.data->Save(0, storage, 0, kWholeDataEnd), S_OK);

  // Lists the comment numbers in block order, with 0 for a comment that isn't numbered. A block
  // without comments may have no list at all, hence the null test in the inner loop.
  auto numbersOf = [](TrevoMemData *data) {
    std::vector<INT32> numbers;
    for (DWORD b = 0; b < data->BlockCount(); ++b) {
      const CommentArray *list = data->BlockAt(b)->Comments();
      for (ULONG i = 0; list && i < list->GetCount(); ++i) {
        ITrevoComment *c = list->GetAt(i);
        DWORD flags = 0;
        c->GetFlags(&flags);
        INT32 number = 0;
        if (flags & CommentFlags::kNumbered) c->GetNumber(&number);
        numbers.push_back(number);
      }
    }
    return numbers;
  };
  struct Case {
    LONG before;
    std::vector<INT32> numbers;
    LONG last;
  } cases[] = {
      {0, {1, 0, 2}, 2},  // fresh data keeps the file's numbers
      // Data already numbering its comments continues from its last; a comment read from a
      // stream counts as numbered whatever it was.
      {5, {6, 7, 8}, 8},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.before);
    DataHolder copy;
    // Must be set before the load, because the numbers are given out while the comments are read.
    copy.data->SetHighestComment(k.before);
    ASSERT_EQ(copy.data->Load(storage), S_OK);
    EXPECT_EQ(numbersOf(copy.data), k.numbers);
    LONG last = 0;
    EXPECT_EQ(static_cast<ICommentContainer *>(copy.data)->GetLastCommentNumber(&last), S_OK);
    EXPECT_EQ(last, k.last);
  }
}

TEST(DataFileSave, RefusedWriteLeavesTheOldFile) {
  // The bytes outlive both storages, so what the first one commits can be reopened read-only by
  // the second. The inner scope closes the first, which has exclusive access.
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  {
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | kMode, 0, &storage.p), S_OK);
    PutMap(storage, 0, MapBody(MapLayout{.indexes = {0}}));
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  }
  CComPtr<IStorage> readOnly;
  ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                       &readOnly.p),
            S_OK);
  const std::string before = StreamBytes(readOnly, u"Map");
  DataHolder h;
  // Any failure code will do. What matters is that the old map keeps its bytes and that no block
  // stream was created on the way.
  EXPECT_TRUE(FAILED(h.data->Save(0, readOnly, 0, kWholeDataEnd)));
  EXPECT_EQ(StreamBytes(readOnly, u"Map"), before);
  EXPECT_EQ(StreamBytes(readOnly, u"Blocks_0"), "<none>");
}

TEST(DataFileSave, RangesAndRunningIndexes) {
  // Records of 100, 101 and 102 ticks in one block each.
  DataHolder source;
  // Different lengths identify the records after a load, where the running indexes start again
  // from 0.
  for (LONG length : {100, 101, 102}) {
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(source.data));
    record->tickInterval = Rational(1, 1000);
    auto *block = new AllChan(0);
    block->length = DWORD(length);
    record->TakeBlock(block);
    // The new block carries its creator's reference. TakeBlock leaves the record with its own, so
    // this one is dropped.
    block->Release();
    record->length = length;
    source.data->AppendRecord(record);
  }
  ASSERT_TRUE(source.data->RebuildBlockIndex(false));
  // The lengths follow from the cuts: from tick 50 of the 101-tick record to its end leaves 51,
  // and ticks 50 to 60 leave 10. A start in a record that doesn't exist and a range that ends
  // where it begins are both refused.
  struct Case {
    ULONGLONG from, to;
    HRESULT result;
    DWORD records;
    LONG firstLength, lastLength;  // of the records read back
  } cases[] = {
      {0, kWholeDataEnd, S_OK, 3, 100, 102},
      {DataPosition(1, 0), DataPosition(2, 102), S_OK, 2, 101, 102},
      // to's tick 0 ends the record before
      {DataPosition(1, 0), DataPosition(2, 0), S_OK, 1, 101, 101},
      // a first record saved from its middle is a partial copy with running index 0
      {DataPosition(1, 50), DataPosition(2, 102), S_OK, 2, 51, 102},
      {DataPosition(1, 50), DataPosition(1, 60), S_OK, 1, 10, 10},
      // from at its record's end moves to the next record
      {DataPosition(0, 100), DataPosition(2, 10), S_OK, 2, 101, 10},
      {DataPosition(3, 0), kWholeDataEnd, E_INVALIDARG, 0, 0, 0},
      {DataPosition(2, 5), DataPosition(2, 5), E_INVALIDARG, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from);
    CComPtr<IStorage> storage = MemoryStorage();
    ASSERT_EQ(source.data->Save(0, storage, c.from, c.to), c.result);
    // A refused range leaves no map that could be loaded.
    if (FAILED(c.result)) continue;
    DataHolder copy;
    ASSERT_EQ(copy.data->Load(storage), S_OK);
    ASSERT_EQ(copy.data->RecordCount(), c.records);
    EXPECT_EQ(copy.data->RecordAt(0)->length, c.firstLength);
    EXPECT_EQ(copy.data->RecordAt(c.records - 1)->length, c.lastLength);
  }
  // The range 0 to 0 is empty as well, yet the answer is E_POINTER, so the pointers are checked
  // before the range.
  EXPECT_EQ(source.data->Save(0, nullptr, 0, 0), E_POINTER);
  EXPECT_EQ(source.data->Write(0, nullptr, nullptr, 0, 0), E_POINTER);
}

// The rate divisors 1, 2 and 4 give 12, 6 and 3 samples for a record of 12 ticks, so the channels
// differ in length as well as in sample format.
TEST(DataFileSave, SampledRecordsRoundTrip) {
  const std::vector<ChannelSpec> channels = {
      {kFormat12Bit, 1}, {kFormat16Bit, 2}, {kFormatFloat, 4}};
  for (DWORD flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    DataHolder source;
    IUnknown *owner = static_cast<ITrevoData2 *>(source.data);
    source.data->AppendRecord(SampledRecord(owner, channels));
    source.data->AppendRecord(SampledRecord(owner, channels));
    ASSERT_TRUE(source.data->RebuildBlockIndex(false));
    CComPtr<IStorage> storage = MemoryStorage();
    ASSERT_EQ(source.data->Save(flags, storage, 0, kWholeDataEnd), S_OK);
    const std::string map = StreamBytes(storage, u"Map");
    const std::string blocks = StreamBytes(storage, u"Blocks_0");
    // The save updates this total in the source data. It counts the blobs alone, without the four
    // opening bytes of the stream.
    EXPECT_EQ(source.data->blockByteLength, blocks.size() - 4);

    DataHolder copy;
    ASSERT_EQ(copy.data->Load(storage), S_OK);
    ASSERT_EQ(copy.data->RecordCount(), 2u);
    EXPECT_EQ(copy.data->BlockCount(), 4u);
    EXPECT_EQ(copy.data->TotalTicks(), 24u);
    // Opening read the map and the block records, never a blob.
    for (DWORD r = 0; r < 2; ++r)
      for (DWORD c = 0; c < channels.size(); ++c) {
        auto *owner = dynamic_cast<RecordChannelBlockOwner *>(
            copy.data->RecordAt(r)->GetChannel(kSampledKind, c));
        ASSERT_NE(owner, nullptr);
        for (DWORD b = 0; b < owner->Blocks().GetCount(); ++b) {
          // Starts as true so that a call that writes nothing can't pass for a block left
          // unloaded.
          VARIANT_BOOL inMemory = VARIANT_TRUE;
          owner->Blocks().GetAt(b)->HasMemory(&inMemory);
          EXPECT_FALSE(inMemory);
        }
      }
    for (DWORD c = 0; c < channels.size(); ++c) {
      SCOPED_TRACE(c);
      // Samples are compared after the memory check above, since getting them needs the blobs. The
      // second record is used, whose blobs don't lie at the start of the stream.
      const std::vector<double> expected = SamplesOf(source.data->RecordAt(1), c);
      EXPECT_EQ(expected.size(), 12u / channels[c].rateDivisor);
      EXPECT_EQ(SamplesOf(copy.data->RecordAt(1), c), expected);
    }
    // Saved again elsewhere, the copy writes the same bytes.
    CComPtr<IStorage> again = MemoryStorage();
    // This save has to fetch the blobs from the first storage, so equal bytes show that reading
    // and writing undo each other.
    ASSERT_EQ(copy.data->Save(flags, again, 0, kWholeDataEnd), S_OK);
    EXPECT_EQ(StreamBytes(again, u"Blocks_0"), blocks);
    // (Blocks of the compact form note their packing in their records once written.)
    if (flags == 0) EXPECT_EQ(StreamBytes(again, u"Map"), map);

    // Saving over the storage its unloaded blocks still read is refused, and changes nothing.
    EXPECT_EQ(copy.data->Save(flags, storage, 0, kWholeDataEnd), kErrSaveOverBlocks);
    EXPECT_EQ(StreamBytes(storage, u"Map"), map);
  }
}

TEST(DataFileSave, AFailedWriteOfEitherStreamFailsTheSave) {
  DataHolder source;
  IUnknown *owner = static_cast<ITrevoData2 *>(source.data);
  source.data->AppendRecord(SampledRecord(owner, {{kFormat16Bit, 1}, {kFormatFloat, 2}}));
  source.data->AppendRecord(SampledRecord(owner, {{kFormat16Bit, 1}, {kFormatFloat, 2}}));
  ASSERT_TRUE(source.data->RebuildBlockIndex(false));
  // Runs one whole save into two fresh streams, each failing from the given write on, or not at
  // all for -1. New streams on each call let the write counts start from 0.
  auto save = [&](int blockFailure, int mapFailure, int *blockWrites, int *mapWrites) {
    CComPtr<blocktest::TestStream> blocks, map;
    blocks.Attach(new blocktest::TestStream());
    map.Attach(new blocktest::TestStream());
    blocks->FailFrom(blockFailure, STG_E_MEDIUMFULL);
    map->FailFrom(mapFailure, STG_E_MEDIUMFULL);
    const HRESULT hr = source.data->Write(0, blocks, map, 0, kWholeDataEnd, nullptr);
    if (blockWrites) *blockWrites = blocks->writes;
    if (mapWrites) *mapWrites = map->writes;
    return hr;
  };
  int blockWrites = 0, mapWrites = 0;
  // The run without failures measures how many writes each stream receives. The loops below then
  // use every one of those writes as the point of failure, so a result ignored anywhere in the
  // writer shows up.
  ASSERT_EQ(save(-1, -1, &blockWrites, &mapWrites), S_OK);
  ASSERT_GT(blockWrites, 0);
  ASSERT_GT(mapWrites, 0);
  for (int n = 0; n < blockWrites; ++n) EXPECT_TRUE(FAILED(save(n, -1, nullptr, nullptr))) << n;
  for (int n = 0; n < mapWrites; ++n) EXPECT_TRUE(FAILED(save(-1, n, nullptr, nullptr))) << n;
}

TEST(DataFileSave, BlocksOfAMappedFileAreWrittenAsStored) {
  // A file of 40 records, its blocks read from its mapping.
  qv::testing::ScopedTempDir dir;
  const ZEL::String path = ZEL::String::FromUtf8(dir.File("mapped.zeltvo"));
  const std::vector<ChannelSpec> channels = {{kFormat16Bit, 1}, {kFormatFloat, 2}};
  {
    DataHolder source;
    IUnknown *owner = static_cast<ITrevoData2 *>(source.data);
    // The record number goes in as the base of the sample values, which lets the end of the test
    // compute what each record must hold.
    for (LONG r = 0; r < 40; ++r) source.data->AppendRecord(SampledRecord(owner, channels, r));
    ASSERT_TRUE(source.data->RebuildBlockIndex(false));
    CComPtr<IStorage> file;
    ASSERT_EQ(ZELStgCreateStorage(path, kMode | STGM_CREATE, ZEL::kStgTryMapped, &file.p), S_OK);
    ASSERT_EQ(source.data->Save(0, file, 0, kWholeDataEnd), S_OK);
    ASSERT_EQ(file->Commit(STGC_DEFAULT), S_OK);
  }
  CComPtr<IStorage> file;
  ASSERT_EQ(ZELStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                              ZEL::kStgTryMapped, &file.p),
            S_OK);
  // Taken before the copy is loaded, as the reference the bytes written below are compared with.
  const std::string stored = StreamBytes(file, u"Blocks_0");
  DataHolder copy;
  ASSERT_EQ(copy.data->Load(file), S_OK);
  auto *first = dynamic_cast<RecordChannelBlockOwner *>(
      copy.data->RecordAt(0)->GetChannel(kSampledKind, 0));
  ASSERT_NE(first, nullptr);
  IZELBlockDataCpp *block = first->Blocks().GetAt(0);
  // Proves that the blocks really read from a mapping. Without this check the test could pass
  // through ordinary stream reads and say nothing about mapped files.
  ASSERT_NE(block->GetBackingStream()->DirectAccess(ULONGLONG(block->GetBackingPosition()), 16),
            nullptr)
      << "the blocks do not read from a mapping";

  // The same bytes as the file holds, in the same order; a failed write fails the save.
  auto text = [](blocktest::TestStream *stream) {
    const auto contents = stream->Contents();
    return std::string(reinterpret_cast<const char *>(contents.data()), contents.size());
  };
  // The failure is set on the block stream alone. The map stream is still captured, because the
  // blocks can't be found again without it.
  auto save = [&](int failure, int *writes, std::string *blockBytes, std::string *mapBytes) {
    CComPtr<blocktest::TestStream> blocks, map;
    blocks.Attach(new blocktest::TestStream());
    map.Attach(new blocktest::TestStream());
    blocks->FailFrom(failure, STG_E_MEDIUMFULL);
    const HRESULT hr = copy.data->Write(0, blocks, map, 0, kWholeDataEnd, nullptr);
    if (writes) *writes = blocks->writes;
    if (blockBytes) *blockBytes = text(blocks);
    if (mapBytes) *mapBytes = text(map);
    return hr;
  };
  int writes = 0;
  std::string blocks, map;
  ASSERT_EQ(save(-1, &writes, &blocks, &map), S_OK);
  EXPECT_EQ(blocks, stored);
  for (int n = 0; n < writes; ++n) EXPECT_TRUE(FAILED(save(n, nullptr, nullptr, nullptr))) << n;

  // What was written reads back: the map names each blob where it was written.
  CComPtr<IStorage> saved = MemoryStorage();
  // The captured streams are put into a new storage under the names Load looks for.
  PutStreamBytes(saved, u"Blocks_0", blocks);
  PutStreamBytes(saved, u"Map", map);
  DataHolder again;
  ASSERT_EQ(again.data->Load(saved), S_OK);
  // The first and last of the 40 records are enough to catch positions that drift as the blobs are
  // written one after another.
  for (DWORD r : {0u, 39u})
    for (DWORD c = 0; c < channels.size(); ++c) {
      std::vector<double> expected(12 / channels[c].rateDivisor);
      // The value is record + 100 * channel + sample: record 39, channel 1, sample 2 holds 141.
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = double(r + c * 100 + i);
      EXPECT_EQ(SamplesOf(again.data->RecordAt(r), c), expected) << r << " " << c;
    }
}

// Counts its steps and asks to stop at step stopAt (0: never).
class CountingProgress final : public qv::HeapObject<IProgress> {
 public:
  explicit CountingProgress(int stopAt) : m_stopAt(stopAt) {}
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  // Exactly one step answers S_FALSE and the later ones answer S_OK again, so the writer has to
  // remember the request. The count is raised before the comparison, so it starts at 1 and a
  // stopAt of 0 never matches.
  STDMETHODIMP Step() override { return ++steps == m_stopAt ? S_FALSE : S_OK; }
  STDMETHODIMP SetPosition(LONG) override { return S_OK; }
  STDMETHODIMP SetMessage(IZELString *) override { return S_OK; }
  STDMETHODIMP StepBy(double) override { return S_OK; }
  STDMETHODIMP SetButtonText(IZELString *) override { return S_OK; }
  int steps = 0;

 private:
  int m_stopAt;
};

// The maker installed while a test runs: a counting reporter that stops at g_stopAt.
int g_stopAt = 0;
std::u16string g_caption;
long g_steps = 0;
// Holds a reference of its own, so the step count can still be read after the save has let go of
// the reporter. The test has to release it.
CountingProgress *g_made = nullptr;
HRESULT MakeCounting(long steps, const WCHAR *caption, const WCHAR *, bool cancellable,
                     const WCHAR *, IProgress **out) {
  g_caption = caption ? caption : u"";
  g_steps = steps;
  // The stop is passed on for a cancellable reporter alone, so an aborted save also shows that it
  // asked for one that can be cancelled.
  g_made = new CountingProgress(cancellable ? g_stopAt : 0);
  // The new object already has one reference, which goes to the caller. This second one is for
  // g_made.
  g_made->AddRef();
  *out = g_made;
  return S_OK;
}

// Two records of two blocks make four steps. A stop at step 1 still finishes record 0 and ends at
// 2 steps.
TEST(DataFileSave, ProgressStepsPerBlockAndCancels) {
  DataHolder source;
  IUnknown *owner = static_cast<ITrevoData2 *>(source.data);
  source.data->AppendRecord(SampledRecord(owner, {{kFormat16Bit, 1}}));
  source.data->AppendRecord(SampledRecord(owner, {{kFormat16Bit, 1}}));
  ASSERT_TRUE(source.data->RebuildBlockIndex(false));
  for (int stopAt : {0, 1, 3}) {
    SCOPED_TRACE(stopAt);
    CComPtr<IStorage> storage = MemoryStorage();
    CComPtr<IStream> map, blocks;
    ASSERT_EQ(storage->CreateStream(u"Map", STGM_CREATE | kMode, 0, 0, &map.p), S_OK);
    ASSERT_EQ(storage->CreateStream(u"Blocks_0", STGM_CREATE | kMode, 0, 0, &blocks.p), S_OK);
    CComPtr<CountingProgress> progress;
    progress.Attach(new CountingProgress(stopAt));
    const HRESULT hr = source.data->Write(0, blocks, map, 0, kWholeDataEnd, progress);
    // A stop asked for within a record ends the save after that record.
    EXPECT_EQ(hr, stopAt ? E_ABORT : S_OK);
    // A stop at step 3 falls in the last record, so all four steps are counted and the save still
    // reports E_ABORT.
    EXPECT_EQ(progress->steps, stopAt == 0 ? 4 : stopAt <= 2 ? 2 : 4);
  }
}

// A save given no reporter makes its own through the progress class, one step a block,
// captioned "Saving data", whose Cancel stops the save.
TEST(DataFileSave, ASaveWithoutAReporterShowsItsOwnAndStopsOnCancel) {
  DataHolder source;
  IUnknown *owner = static_cast<ITrevoData2 *>(source.data);
  source.data->AppendRecord(SampledRecord(owner, {{kFormat16Bit, 1}}));
  source.data->AppendRecord(SampledRecord(owner, {{kFormat16Bit, 1}}));
  ASSERT_TRUE(source.data->RebuildBlockIndex(false));
  // The maker is shared by the whole process, so it is set back to null at the end of the test.
  // Otherwise later saves would go on creating counting reporters.
  VEK::SetProgressMaker(&MakeCounting);
  for (int stopAt : {0, 1}) {
    SCOPED_TRACE(stopAt);
    g_stopAt = stopAt;
    // Cleared each time round so that the null check below speaks for this save and not for the
    // one before.
    g_made = nullptr;
    CComPtr<IStorage> storage = MemoryStorage();
    CComPtr<IStream> map, blocks;
    ASSERT_EQ(storage->CreateStream(u"Map", STGM_CREATE | kMode, 0, 0, &map.p), S_OK);
    ASSERT_EQ(storage->CreateStream(u"Blocks_0", STGM_CREATE | kMode, 0, 0, &blocks.p), S_OK);
    EXPECT_EQ(source.data->Write(0, blocks, map, 0, kWholeDataEnd, nullptr),
              stopAt ? E_ABORT : S_OK);
    ASSERT_NE(g_made, nullptr);
    EXPECT_EQ(g_caption, ZEL::GetResString(nullptr, IDS_SAVING_DATA, true).ToStdWString());
    // The number of steps announced equals the number of blocks, two in each of the two records.
    EXPECT_EQ(g_steps, 4);
    EXPECT_EQ(g_made->steps, stopAt ? 2 : 4);
    g_made->Release();  // the maker's own reference, kept for these checks
  }
  VEK::SetProgressMaker(nullptr);
}

}  // namespace
