// The disk buffer: attaching a buffer file, the incremental log as the streamer writes it into
// "IncMap", checkpoints, throttled flushes, and the replay of every log record after a crash.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <string>

#include "data/blocks/blockstreamer.h"
#include "data/comments/comment.h"
#include "data/recording/datamessages.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/data_fixtures.h"
#include "platform/kernel/clock.h"
#include "platform/testing/kernel_env.h"
#include "storage/blockstream.h"
#include "storage/persist.h"
#include "storage/streambuffer.h"
#include "storage/testing/storage_bytes.h"
#include "storage/zelstg.h"

namespace {

using storagetest::StreamBytes;
using namespace ZELData;
using datatest::Lengths;

// Checks crash recovery of recorded data from both ends. The DiskBuffer tests attach a storage
// file to a data object, change it and compare the bytes that reach the "IncMap" stream. The
// IncrementalRecover tests go the other way: helpers assemble log records by hand, and Recover
// replays them into data that already holds what a full map would supply. Both sides share one
// layout, a 20-byte header and then records that each start with a four-byte code. Settings with
// process-wide effect, such as the clock, message sink and own-folder list, are put back by the
// test or fixture that changed them.
constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The explicit length 20 is needed because the text contains zero bytes, at which a plain C string
// would end. The last four bytes are the version, 1.
const std::string kLogHeader("\xAA\xAA\x15\x55\x02\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 20);

// Installs a fake clock for the life of the scope, so elapsed time is moved by the tests and not
// by the machine. The member is initialised before the constructor body hands out its address.
struct ClockScope {
  ClockScope() { qv::SetClock(&clock); }
  ~ClockScope() { qv::SetClock(nullptr); }
  qv::FakeClock clock{100000};
};

CComPtr<IStorage> FileStorage(const std::string &path) {
  CComPtr<IStorage> storage;
  EXPECT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(path), kMode | STGM_CREATE, 0, &storage.p),
            S_OK);
  return storage;
}

// Copies the value's bytes in machine order, so 7 gives 07 00 00 00 on a little-endian machine,
// the order kLogHeader is spelled in.
std::string Word(DWORD v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// The bytes a writer of the object-persistence form puts down after its header.
std::string Written(const std::function<void(ZEL::BinOStream &)> &body) {
  std::stringbuf buffer;
  auto *out = new BinOutStreamImpl(&buffer, false, false, 0);
  // Keeps the writer referenced while body works through a bare reference to it.
  CComPtr<IBinOutStream> held(out);
  body(*out);
  // Cuts off the writer's own 16-byte header, so fragments can be joined behind a single log
  // header.
  return buffer.str().substr(16);
}

// Text as the UTF-16 bytes counted strings hold.
std::string Wide(const char *text) {
  std::string out;
  // Adds a zero high byte to each character, which is right for ASCII text such as the file names
  // used here.
  for (; *text; ++text) out += std::string{*text, '\0'};
  return out;
}

std::string CountedString(const char *text) {
  return Written([&](ZEL::BinOStream &out) { out.WriteString(ZEL::String::FromUtf8(text)); });
}

struct Buffered {
  explicit Buffered(const Lengths &records = {}) : d(records) {}
  // Creates the file anew and keeps the storage, so a test can read its streams back while the
  // data object is still using it.
  HRESULT Attach(DWORD flags = 0) {
    storage = FileStorage(dir.File("buffer.zeltvo"));
    return d.data->SetDiskBuffer(flags, storage);
  }
  std::string IncMap() {
    // The streamer may still be writing, so the stream is read once it is idle. After a detach, or
    // with no log, there is no streamer to wait for.
    if (d.data->Streamer()) d.data->Streamer()->WaitUntilIdle();
    return StreamBytes(storage, u"IncMap");
  }
  // Member order matters: destruction runs backwards, so the storage and the data go first, then
  // the folder holding the file, and the fake clock last.
  ClockScope time;
  qv::testing::ScopedTempDir dir;
  datatest::Data d;
  CComPtr<IStorage> storage;
};

TEST(DiskBuffer, AttachingStartsTheLogAndACheckpointCutsItBack) {
  Buffered b(Lengths{{100}});
  ASSERT_EQ(b.Attach(), S_OK);
  CComPtr<IStorage> got;
  EXPECT_EQ(b.d.data->GetDiskBuffer(&got.p), S_OK);
  EXPECT_EQ(got, b.storage);
  // A null output pointer is accepted, so the call can serve as a plain query.
  EXPECT_EQ(b.d.data->GetDiskBuffer(nullptr), S_OK);

  b.d.data->AssignChannelName(5, ZEL::String::FromUtf8("Flow"), nullptr);
  // Naming channel 5 grows the array to hold indexes 0 to 5.
  EXPECT_EQ(b.d.data->channelNames.GetCount(), 6u);
  // A name record is code 7, the channel index and the counted string.
  EXPECT_EQ(b.IncMap(), kLogHeader + Word(7) + Word(5) + CountedString("Flow"));

  // Each flush appends what was logged since the one before.
  b.d.data->AssignChannelName(1, ZEL::String::FromUtf8("P"), nullptr);
  EXPECT_EQ(b.IncMap(), kLogHeader + Word(7) + Word(5) + CountedString("Flow") + Word(7) + Word(1) +
                            CountedString("P"));

  // The checkpoint puts the whole state into "FullMap", which makes the earlier increments
  // redundant, so the log falls back to its bare header.
  b.d.data->LogFullMap();
  EXPECT_EQ(b.IncMap(), kLogHeader);
  const std::string full = StreamBytes(b.storage, u"FullMap");
  EXPECT_NE(full.find("Morvelanthics Trevo Data"), std::string::npos);
  // Detaching reports S_FALSE, not S_OK, because no buffer is attached afterwards.
  EXPECT_EQ(b.d.data->SetDiskBuffer(0, nullptr), S_FALSE);
}

TEST(DiskBuffer, UnitsRunsAreLoggedWithTheirConversions) {
  Buffered b(Lengths{{100}, {100}});
  ASSERT_EQ(b.Attach(), S_OK);
  const UnitScaleInfo base = {2.0, 0, 10, -10, 2, 1, 0};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, ZEL::String(u"V"), nullptr, ZEL::String());
  ASSERT_EQ(b.d.data->ApplyChannelUnits(units.Get(), 1ull << 32, 1, 1), S_OK);
  const std::string log = b.IncMap();
  // Code, channel, kind word, first and last record, the run count and its negation; then the
  // run: its conversion (new to the stream: id 1 with the top bit and its body) and its record.
  const std::string head = Word(6) + Word(0) + Word(1) + Word(1) + Word(1) + Word(1) +
                           Word(0xFFFFFFFF) + Word(0x80000001);
  // Guards the substr calls below. The conversion's body lies between head and the final word and
  // is not compared.
  ASSERT_GE(log.size(), kLogHeader.size() + head.size() + 4);
  EXPECT_EQ(log.substr(0, kLogHeader.size() + head.size()), kLogHeader + head);
  // The run closes with the record it starts at, 1.
  EXPECT_EQ(log.substr(log.size() - 4), Word(1));
}

TEST(DiskBuffer, BlockSourceOnlyAndBlocksOnlyKeepNoLog) {
  // Neither flag keeps a log, so Attach returns S_FALSE. They differ in the streamer: 0x04000000
  // still creates one, 0x40000000 does not.
  for (DWORD flags : {0x40000000u, 0x04000000u}) {
    SCOPED_TRACE(flags);
    Buffered b;
    EXPECT_EQ(b.Attach(flags), S_FALSE);
    b.d.data->AssignChannelName(0, ZEL::String::FromUtf8("x"), nullptr);
    EXPECT_TRUE(b.d.data->PendingLogBytes().empty());
    // The change itself still takes effect in memory; just its log record is left out.
    EXPECT_EQ(b.d.data->channelNames[0].ToUtf8(), "x");
    EXPECT_EQ(b.d.data->Streamer() != nullptr, flags == 0x04000000u);
  }
}

TEST(DiskBuffer, DetachingHandsOverWhatWasLoggedFirst) {
  Buffered b(Lengths{{100}});
  ASSERT_EQ(b.Attach(), S_OK);
  // Logged but not flushed: detaching must not lose it.
  b.d.data->LogComment(5, 0, 3, nullptr);
  EXPECT_EQ(b.d.data->SetDiskBuffer(0, nullptr), S_FALSE);
  // Read straight from the storage with no wait, so the detach must have finished writing before
  // it returned. The record is code 5, block 0, comment index 3, with no body because a removal
  // needs none.
  EXPECT_EQ(StreamBytes(b.storage, u"IncMap"), kLogHeader + Word(5) + Word(0) + Word(3));
  EXPECT_FALSE(b.d.data->Streamer());
}

TEST(DiskBuffer, FlushesAreThrottledWhileSampling) {
  Buffered b(Lengths{{100}});
  ASSERT_EQ(b.Attach(), S_OK);
  // Throttling applies while sampling is on. The clock starts at 100000, so the first flush falls
  // at 105000 and the second at 106500, 1500 ms later and inside the 2000 ms window.
  b.d.data->online.sampling = 1;
  b.time.clock.Advance(5000);
  b.d.data->FlushLogThrottled(true);  // long after the last full flush: a full one
  EXPECT_EQ(b.d.data->PendingFlush(), 0);
  // The flush time is kept in 32 bits, so the 64-bit tick count is cut down to match.
  EXPECT_EQ(b.d.data->LastFullFlush(), DWORD(b.time.clock.TickCount64()));
  b.time.clock.Advance(1500);
  b.d.data->FlushLogThrottled(true);  // within 2000 ms: a light one, marked pending
  EXPECT_EQ(b.d.data->PendingFlush(), 0xFFFF);
  b.d.data->FlushLogThrottled(false);  // not throttled: full
  EXPECT_EQ(b.d.data->PendingFlush(), 0);
  // Reset before the fixture goes, so the data is not torn down as if still sampling.
  b.d.data->online.sampling = 0;
}

TEST(DiskBuffer, DocInfoAndFilesToDelete) {
  Buffered b;
  // Without an attached buffer there is no storage to write into.
  EXPECT_EQ(b.d.data->WriteDocInfo(ZEL::String::FromUtf8("doc"), nullptr), E_FAIL);
  ASSERT_EQ(b.Attach(), S_OK);
  // Only files of the system's own buffer folders are named for deletion.
  const ZEL::String folder = ZEL::String::FromUtf8(b.dir.path());
  // Marks this temporary folder as one of the system's own. It has to be taken off the list again,
  // since later tests in the process would see it.
  ZEL::AddOwnFileFolder(folder);
  qv::testing::ScopedTempDir elsewhere;
  std::vector<HBlkIStream> older;
  // This older source lies outside the registered folder and must stay off the deletion list, as a
  // user's own file would.
  older.emplace_back(new FileBlkIStream(ZEL::String::FromUtf8(elsewhere.File("user.zeltvo"))));
  older.emplace_back(new FileBlkIStream(ZEL::String::FromUtf8(b.dir.File("old.zeltvo"))));
  EXPECT_EQ(b.d.data->WriteDocInfo(ZEL::String::FromUtf8("doc"), &older), S_OK);
  ZEL::RemoveOwnFileFolder(folder);
  const std::string info = StreamBytes(b.storage, u"DocInfo");
  EXPECT_NE(info.find("Morvelanthics Trevo Data"), std::string::npos);
  const std::string files = StreamBytes(b.storage, u"FilesToDelete");
  EXPECT_NE(files.find(Wide("old.zeltvo")), std::string::npos);
  // The current buffer file is listed along with the older one.
  EXPECT_NE(files.find(Wide("buffer.zeltvo")), std::string::npos);
  EXPECT_EQ(files.find(Wide("user.zeltvo")), std::string::npos);
}

// ---- Replay

// A log: its header, version 1 and the records.
std::string Log(const std::string &records) { return kLogHeader + records; }

// Code 1, the record's index and its fields. The blocks passed in become the record's first
// blocks, and its length is their sum, so {16000} gives one block and length 16000.
std::string RecordEntry(DWORD index, const std::vector<DWORD> &blocks) {
  return Word(1) + Word(index) + Written([&](ZEL::BinOStream &out) {
           CComPtr<Record> record = new Record(nullptr);
           record->tickInterval = Rational(1, 1000);
           for (DWORD length : blocks) {
             auto *block = new AllChan(0);
             block->length = length;
             record->TakeBlock(block);
             // TakeBlock keeps the block alive through the record, so the reference from its
             // creation is dropped here.
             block->Release();
             record->length += LONG(length);
           }
           record->WriteFields(out);
         });
}

// Code 0, the block's index within the current record and its fields. The index must be the next
// free one: after a record with one block, 1 is accepted and 3 is refused.
std::string BlockEntry(DWORD n, DWORD length) {
  return Word(0) + Word(n) + Written([&](ZEL::BinOStream &out) {
           CComPtr<AllChan> block;
           // Attach adopts the reference the block is born with; plain assignment would add a
           // second one and leak the block.
           block.Attach(new AllChan(0));
           block->length = length;
           block->flags = 0;
           block->Write(out, true);
         });
}

// A block as the tail of a record carries it: its fields with references.
std::string TailBlock(DWORD length) {
  // The same fields as BlockEntry but with no code or index in front, since the tail record
  // supplies those itself.
  return Written([&](ZEL::BinOStream &out) {
    CComPtr<AllChan> block;
    block.Attach(new AllChan(0));
    block->length = length;
    block->flags = 0;
    block->Write(out, true);
  });
}

std::string CommentBody(const char *text, INT32 tick) {
  return Written([&](ZEL::BinOStream &out) {
    // The position carries the tick in its upper 32 bits, so tick 10 becomes 10 << 32. Passing
    // through DWORD first keeps a negative tick from spreading its sign.
    CComPtr<ITrevoComment> c =
        new ZELTrevoComment(ZEL::String::FromUtf8(text), 0, ULONGLONG(DWORD(tick)) << 32, 0,
                            CommentFlags::kOrdinary | CommentFlags::kStored);
    c->Save(&out);
  });
}

int g_boxes = 0;
// Takes the place of the message display: it counts the calls and answers at once, so a replay
// that warns does not wait for a user.
int CountBox(const WCHAR *, const WCHAR *, UINT, DWORD) {
  ++g_boxes;
  return 1;
}

struct Replay {
  bool ok;
  bool names;
};
Replay Recover(TrevoMemData *data, const std::string &bytes) {
  MapIStream in(new std::stringbuf(bytes), nullptr);
  // Reads the version word, the last four bytes of the header, and leaves the stream at the first
  // record, where IncrementalRecover expects it.
  EXPECT_EQ(in.GetLong(), 1u);
  bool names = false;
  const bool ok = data->IncrementalRecover(in, &names);
  return {ok, names};
}

// One run from record 0 of a conversion with that gain.
std::string UnitsRuns(double gain) {
  return Written([&](ZEL::BinOStream &out) {
    UnitConvHandle units;
    const UnitScaleInfo scale = {gain, 0, 100, -100, 2, 1, 0};
    UnitConvHandle::Bind(units, scale, ZEL::String(u"V"), nullptr, ZEL::String());
    // The count is followed by its negation as a check. Replay refuses a mismatch, as the bad
    // count case shows with 1 followed by 0.
    out.PutLong(1);
    out.PutLong(DWORD(-1));
    UnitConvHandle::Write(units, out);
    out.PutLong(0);
  });
}

DWORD CommentsIn(TrevoMemData *data, DWORD block) {
  // A missing block and a block without a comment list both count as 0, so checks after a refused
  // record need no null tests.
  const CommentArray *list = data->BlockAt(block) ? data->BlockAt(block)->Comments() : nullptr;
  return list ? list->GetCount() : 0;
}

// Each row is a log, the expected result and a look at the data afterwards. Rows that fail are
// inspected as well, because records before the bad one stay applied: a log cut inside its second
// record still leaves the first.
TEST(IncrementalRecover, EveryLogRecordReplays) {
  // The full map: one record of blocks 16000 and 4000 ticks.
  struct Case {
    const char *name;
    std::string records;
    bool ok;
    std::function<void(TrevoMemData *)> check;
    // Whether the replay should report changed channel names; the rows that carry names set it to
    // true.
    bool names = false;
  };
  const Case cases[] = {
      {"header only", "", true,
       [](TrevoMemData *d) {
         EXPECT_EQ(d->RecordCount(), 1u);
         EXPECT_EQ(d->BlockCount(), 2u);
       }},
      {"record, blocks, end",
       RecordEntry(1, {16000}) + BlockEntry(1, 16000) + BlockEntry(2, 300) + Word(9), true,
       [](TrevoMemData *d) {
         ASSERT_EQ(d->RecordCount(), 2u);
         EXPECT_EQ(d->RecordAt(1)->BlockCount(), 3u);
         // Two blocks from the full map plus the new record's three: one inside its entry and two
         // from block entries.
         EXPECT_EQ(d->BlockCount(), 5u);
         EXPECT_EQ(d->RecordAt(1)->allocatedTicks, 32000);
       }},
      {"block out of sequence", RecordEntry(1, {16000}) + BlockEntry(3, 10), false,
       [](TrevoMemData *d) { EXPECT_EQ(d->BlockCount(), 3u); }},
      {"block without record", BlockEntry(0, 10), false,
       [](TrevoMemData *d) { EXPECT_EQ(d->BlockCount(), 2u); }},
      {"cut inside a record", RecordEntry(1, {50}) + RecordEntry(2, {70}).substr(0, 30), false,
       [](TrevoMemData *d) { EXPECT_EQ(d->RecordCount(), 2u); }},
      {"comment added", Word(3) + Word(1) + CommentBody("c", 10), true,
       [](TrevoMemData *d) {
         // Block 1 has 4000 ticks, numbered 0 to 3999, so tick 10 fits. The later row at tick 4000
         // is one too far and is refused.
         ASSERT_EQ(CommentsIn(d, 1), 1u);
         // An ordinary comment, as the block reader makes them, marked stored.
         DWORD flags = 0;
         d->BlockAt(1)->Comments()->GetAt(0)->GetFlags(&flags);
         EXPECT_EQ(flags, CommentFlags::kDataMade | CommentFlags::kStored);
       }},
      {"comment for a missing block", Word(3) + Word(9) + CommentBody("c", 10), false,
       [](TrevoMemData *d) { EXPECT_EQ(CommentsIn(d, 0) + CommentsIn(d, 1), 0u); }},
      {"comment beyond its block's ticks", Word(3) + Word(1) + CommentBody("late", 4000), false,
       [](TrevoMemData *d) { EXPECT_EQ(CommentsIn(d, 1), 0u); }},
      {"comment text and removal",
       Word(3) + Word(1) + CommentBody("a", 10) + Word(4) + Word(1) + Word(0) +
           CommentBody("b", 20) + Word(5) + Word(1) + Word(0),
       true, [](TrevoMemData *d) { EXPECT_EQ(CommentsIn(d, 1), 0u); }},
      {"removal of a missing comment", Word(5) + Word(1) + Word(4), false, nullptr},
      {"text of a missing comment", Word(4) + Word(0) + Word(2) + CommentBody("b", 20), false,
       nullptr},
      {"channel name", Word(7) + Word(3) + CountedString("Flow"), true,
       [](TrevoMemData *d) { EXPECT_EQ(d->channelNames[3].ToUtf8(), "Flow"); }, true},
      {"channel name, unwritten form", Word(14) + Word(0) + CountedString("P"), true,
       [](TrevoMemData *d) { EXPECT_EQ(d->channelNames[0].ToUtf8(), "P"); }, true},
      {"names array", Word(10) + Written([](ZEL::BinOStream &out) {
                        ZEL::ChannelNamesArray names;
                        // Index 0 is left empty and index 1 gets "B", so the check shows that
                        // names keep their places.
                        names.SetSize(2);
                        names.SetAt(1, ZEL::String::FromUtf8("B"));
                        names.Write(out);
                      }),
       true, [](TrevoMemData *d) { EXPECT_EQ(d->channelNames[1].ToUtf8(), "B"); }, true},
      {"units runs", Word(6) + Word(0) + Word(1) + Word(0) + Word(0) + UnitsRuns(2.5), true,
       [](TrevoMemData *d) {
         UnitConvHandle units;
         // The words 0, 1, 0, 0 after code 6 select channel 0, kind word 1 and records 0 to 0,
         // which is where the conversion is looked up.
         d->RecordAt(0)->GetChannel(kSampledKind, 0)->GetUnitsConversion(0, &units);
         ASSERT_FALSE(units.IsEmpty());
         EXPECT_EQ(units.Data().base.scale, 2.5);
       }},
      {"units runs with a bad count",
       Word(6) + Word(0) + Word(1) + Word(0) + Word(0) + Word(1) + Word(0), false, nullptr},
      {"tail without a record", Word(12) + Word(7) + Word(DWORD(-7)), false, nullptr},
      {"tail with a bad check", Word(12) + Word(0) + Word(0) + Word(1), false, nullptr},
      {"online state without a record", Word(13) + Word(0) + Word(0) + Word(0xFFFFFFFF), false,
       nullptr},
      {"length without a record", Word(2) + Word(10) + Word(0) + Word(0), false, nullptr},
      {"record length", RecordEntry(1, {16000}) + Word(2) + Word(20000) + Word(0) + Word(0), true,
       [](TrevoMemData *d) {
         ASSERT_EQ(d->RecordCount(), 2u);
         EXPECT_EQ(d->RecordAt(1)->length, 20000);
         // The record came with one block of 16000, which cannot cover the new length of 20000, so
         // the replay adds a second.
         EXPECT_EQ(d->RecordAt(1)->BlockCount(), 2u);
       }},
      {"tail of the last record",
       Word(12) + Word(0) + Word(0) + Word(1) + Word(DWORD(-1)) + Word(2) + TailBlock(700) +
           Word(0) + Word(0),
       true,
       [](TrevoMemData *d) {
         // After code 12 come record index 0 with its negation, also 0, then 1 and -1, then block
         // index 2, the next one after blocks 0 and 1. The row below gives 0x10000000 there and is
         // refused with the block count unchanged.
         ASSERT_EQ(d->RecordAt(0)->BlockCount(), 3u);
         EXPECT_EQ(d->RecordAt(0)->Block(2)->length, 700u);
       }},
      {"tail block index past the record's blocks",
       Word(12) + Word(0) + Word(0) + Word(1) + Word(DWORD(-1)) + Word(0x10000000) + TailBlock(700),
       false, [](TrevoMemData *d) { EXPECT_EQ(d->RecordAt(0)->BlockCount(), 2u); }},
      {"empty chained name", Word(11) + CountedString(""), false, nullptr},
      {"unknown code after records",
       RecordEntry(1, {40}) + Word(9) + Word(99) + RecordEntry(2, {40}), false,
       [](TrevoMemData *d) { EXPECT_EQ(d->RecordCount(), 2u); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // New data for each row, so no row sees what an earlier one changed.
    datatest::Data d(Lengths{{16000, 4000}});
    const Replay r = Recover(d.data, Log(c.records));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.names, c.names);
    // Rows with a null check verify the two results alone; calling an empty function would throw.
    if (c.check) c.check(d.data);
  }
}

TEST(IncrementalRecover, IndexOffsetWarnsOnceAndLaterTailsFail) {
  // The sink is global, so the former one is kept and put back at the end.
  const DataMessageSink previous = SetDataMessageSink(CountBox);
  g_boxes = 0;
  datatest::Data d(Lengths{{100}});
  // The log's records start at 5: the full map lacks records.
  const Replay r = Recover(d.data, Log(RecordEntry(5, {10}) + Word(9) + RecordEntry(6, {20}) +
                                       Word(9) + Word(12) + Word(6) + Word(DWORD(-6))));
  // The replay fails because of its closing tail record: its index 6 and check -6 agree, but once
  // indexes are shifted a tail is no longer accepted.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(g_boxes, 1);
  // The map ends at record 0, so index 1 was due. Log indexes 5 and 6 are taken as 1 and 2, with
  // one warning for both.
  ASSERT_EQ(d.data->RecordCount(), 3u);
  EXPECT_EQ(d.data->RecordAt(1)->length, 10);
  EXPECT_EQ(d.data->RecordAt(2)->length, 20);
  SetDataMessageSink(previous);
}

TEST(IncrementalRecover, OpenRecordIsClosedFromWhatItsChannelsHold) {
  datatest::Data d(Lengths{{100}});
  // Code 8 without 9: the crash came while the record was sampled.
  const Replay r = Recover(d.data, Log(Word(8) + RecordEntry(1, {16000}) + BlockEntry(1, 0)));
  // An open record is the normal mark of a crash while sampling, so it is closed and not treated
  // as an error.
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(d.data->RecordCount(), 2u);
  // No channel holds anything: the record ends at 0 in one block.
  EXPECT_EQ(d.data->RecordAt(1)->length, 0);
  // The entries described blocks 0 and 1 and a length of 16000; closing the record cuts both down
  // to what its channels really contain.
  EXPECT_EQ(d.data->RecordAt(1)->BlockCount(), 1u);
}

TEST(IncrementalRecover, ChainedFilesOutsideTheBufferFoldersAreNotOpened) {
  qv::testing::ScopedTempDir dir;
  const std::string path = dir.File("other.zeltvo");
  {
    // Opened for exclusive use, so the inner scope releases the storage before the replay could
    // reach the file.
    CComPtr<IStorage> storage = FileStorage(path);
    storage->Commit(STGC_DEFAULT);
  }
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  datatest::Data d(Lengths{{100}});
  const Replay r = Recover(d.data, Log(Word(11) + CountedString(path.c_str()) + Word(7) + Word(0) +
                                       CountedString("never")));
  // This folder was never registered with AddOwnFileFolder, so the replay stops at the chained
  // name and the channel name behind it is not applied.
  EXPECT_FALSE(r.ok);
  EXPECT_NE(d.data->channelNames[0].ToUtf8(), "never");
  struct stat after {};
  EXPECT_EQ(stat(path.c_str(), &after), 0) << "the file is kept";
}

// Code 11 names a further buffer file whose own log carries on from there. The folder is
// registered first, which is what allows the file to be opened.
TEST(IncrementalRecover, ChainedBufferFileContinuesTheLogAndIsKept) {
  qv::testing::ScopedTempDir dir;
  const ZEL::String folder = ZEL::String::FromUtf8(dir.path());
  ZEL::AddOwnFileFolder(folder);
  const std::string path = dir.File("next.zeltvo");
  {
    CComPtr<IStorage> storage = FileStorage(path);
    CComPtr<IStream> blocks, log;
    ASSERT_EQ(storage->CreateStream(u"Blocks_0", STGM_CREATE | kMode, 0, 0, &blocks.p), S_OK);
    const DWORD header = 0xAA035555;
    blocks->Write(&header, 4, nullptr);
    ASSERT_EQ(storage->CreateStream(u"IncMap", STGM_CREATE | kMode, 0, 0, &log.p), S_OK);
    const std::string bytes = Log(Word(7) + Word(1) + CountedString("Chained"));
    // The size is passed explicitly, as the log contains zero bytes.
    log->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    storage->Commit(STGC_DEFAULT);
  }
  {
    // Scoped so that the data object is gone before the file is looked for; a deletion during its
    // teardown would be noticed too.
    datatest::Data d(Lengths{{100}});
    const Replay r = Recover(d.data, Log(Word(11) + CountedString(path.c_str())));
    EXPECT_TRUE(r.ok);
    // The name change happened in the chained log, yet it is reported through the first log's
    // result.
    EXPECT_TRUE(r.names);
    EXPECT_EQ(d.data->channelNames[1].ToUtf8(), "Chained");
  }
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << "the replay never deletes a chained file";
  ZEL::RemoveOwnFileFolder(folder);
}

}  // namespace
