// Block records of every stream version, blobs of every header generation, writing, binding
// after a save and the crash-recovery reads.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "data/blocks/block_errors.h"
#include "data/testing/block_fixtures.h"
#include "platform/com/stg_api.h"
#include "platform/testing/kernel_env.h"
#include "storage/discardheap.h"
#include "storage/zelstg.h"
#include "utility/xzel.h"

using namespace blocktest;
using ZELData::BlockHeader;
using ZELData::BlockRange;

namespace {

// Comparing bit patterns makes the sign of zero count and lets a NaN equal itself, neither of
// which a float comparison does.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// The stream exists for this one call, so the block must stand on what it has read. The caller
// owns the returned block and must Release it; a refused record gives null, and result then tells
// why.
IZELBlockDataCpp *Read(const Bytes &bytes, DWORD version, DWORD headerKind = 1, DWORD flags = 0,
                       int *result = nullptr) {
  InStream s(bytes, version, headerKind, flags);
  IZELBlockDataCpp *block = nullptr;
  int r = ReadBlockDataLegacy(s.in, &block);
  if (result) *result = r;
  return block;
}

// The record fields after the code in a stream of version 4 to 15.
Bytes OldRecord(uint64_t position, DWORD code, DWORD count, DWORD flags, float lo, float hi) {
  // 48 bytes with the position in front. The values 0x1111, 0x2222 and 0x3333 are fillers that no
  // check expects to find again, so a reader that mixes up the fields shows them.
  Bytes b;
  PutU64(b, position);
  PutU32(b, code);
  PutU64(b, 0x1111);
  PutU64(b, 0x2222);
  PutU32(b, count);
  PutU32(b, 0x3333);
  PutU32(b, flags);
  PutF32(b, lo);
  PutF32(b, hi);
  return b;
}

// 28 fixed bytes, then the 8-byte position, 36 in all. The reference test relies on this split:
// there a reference word stands at offset 28, in front of the position.
Bytes NewRecord(DWORD code, uint64_t word, DWORD count, DWORD flags, float lo, float hi,
                uint64_t position) {
  Bytes b;
  PutU32(b, code);
  PutU64(b, word);
  PutU32(b, count);
  PutU32(b, flags);
  PutF32(b, lo);
  PutF32(b, hi);
  PutU64(b, position);
  return b;
}

}  // namespace

// A version 3 record has no format code, so the reader must supply the 12-bit format by itself.
// The small values 1 to 4 in front of the count differ from 77, so a count taken from a
// neighbouring field would be noticed.
TEST(BlockRecord, Version3MakesTwelveBitBlocksFromTheLastCount) {
  Bytes b;
  PutU64(b, 0x140);
  PutU64(b, 0xFFFF);
  PutU32(b, 1);
  PutU32(b, 2);
  PutU16(b, 3);
  PutU16(b, 4);
  PutU16(b, 77);
  IZELBlockDataCpp *block = Read(b, 3);
  ASSERT_NE(block, nullptr);
  DWORD v = 0;
  block->GetFormatCode(&v);
  EXPECT_EQ(v, ZELData::kFormat12Bit);
  BlockHeader h;
  block->GetHeader(&h);
  EXPECT_EQ(h.count, 77u);
  EXPECT_EQ(h.flags, 0u);
  EXPECT_EQ(block->GetBackingPosition(), 0x140);
  // The record stores no range, so the cached one has to come out marked as unset rather than as
  // zeros.
  EXPECT_EQ(Bits(static_cast<BlockDataBase *>(block)->CachedRange().maximum),
            ZELData::kUnsetFloatBits);
  block->Release();
}

TEST(BlockRecord, OldVersionsReadTheirLayoutAndTwelveBitRangesFromVersion14) {
  struct Case {
    DWORD version;
    DWORD code;
    DWORD headerKind;
    // False where the stored 1.0 to 2.0 must be dropped and the cached range left unset.
    bool keepsRange;
  };
  // The first two rows differ in version alone and so pin the change to 14. The third shows that
  // version 13 already keeps the range of a 16-bit block, and the last that a float block's range
  // is dropped even at version 15.
  const Case cases[] = {{13, ZELData::kFormat12Bit, 1, false},
                        {14, ZELData::kFormat12Bit, 1, true},
                        {13, ZELData::kFormat16Bit, 1, true},
                        {15, ZELData::kFormatFloat, 0, false}};
  for (const Case &c : cases) {
    IZELBlockDataCpp *block =
        Read(OldRecord(0x1234, c.code, 500, 0x80000005, 1.0f, 2.0f), c.version, c.headerKind);
    ASSERT_NE(block, nullptr) << c.version;
    BlockHeader h;
    block->GetHeader(&h);
    EXPECT_EQ(h.count, 500u);
    // 0x80000005 loses its top bit and keeps the low bits, which leaves 5.
    EXPECT_EQ(h.flags, 5u);  // a loaded block is never open
    EXPECT_EQ(h.word, 0);
    EXPECT_EQ(block->GetBackingPosition(), 0x1234);
    // After a load the new-file position equals the backing position, as the block has not been
    // written anywhere else yet.
    EXPECT_EQ(static_cast<BlockDataBase *>(block)->GetNewFilePosition(), 0x1234);
    const BlockRange &r = static_cast<BlockDataBase *>(block)->CachedRange();
    if (c.keepsRange) {
      EXPECT_EQ(r.minimum, 1.0f) << c.version;
      EXPECT_EQ(r.maximum, 2.0f);
    } else {
      EXPECT_EQ(Bits(r.minimum), ZELData::kUnsetFloatBits) << c.version;
    }
    block->Release();
  }
}

// Unlike the older layouts, this one carries the header word, so 9 must survive the load. The flag
// 0x40000000 must too: clearing the open bit may not take its neighbour along.
TEST(BlockRecord, Version16RecordsAndRefusedCodes) {
  IZELBlockDataCpp *block =
      Read(NewRecord(ZELData::kFormatFloat, 9, 12, 0x40000000, 0.0f, -0.0f, 0x88), 21);
  ASSERT_NE(block, nullptr);
  BlockHeader h;
  block->GetHeader(&h);
  EXPECT_EQ(h.word, 9);
  EXPECT_EQ(h.flags, 0x40000000u);
  EXPECT_EQ(block->GetBackingPosition(), 0x88);
  EXPECT_EQ(Bits(static_cast<BlockDataBase *>(block)->CachedRange().minimum),
            ZELData::kUnsetFloatBits);
  block->Release();

  int result = 0;
  // A refused code is an error return and not an exception: the result is 1 and no block is handed
  // out.
  EXPECT_EQ(Read(NewRecord(ZELData::kFormatDouble, 0, 1, 0, 0, 0, 0), 21, 1, 0, &result), nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Read(Bytes{1, 2}, 21, 1, 0, &result), nullptr);  // stream ends inside the code
  EXPECT_EQ(result, 1);
}

// A stream keeps a numbered table of backing files. The first record that uses a file adds an
// entry, and later records give just its number, so both blocks must come back on one shared
// stream.
TEST(BlockRecord, BackingReferencesAreWrittenOnceAndReadBack) {
  const auto path = std::filesystem::temp_directory_path() / "qv_blocks_refs.dat";
  // The temporary closes the file at the end of the statement, before the block stream is made on
  // it. One byte is enough, since this test compares positions and handles and loads no samples.
  std::ofstream(path) << "x";
  HBlkIStream file = ZEL::FileBlockStream(ZEL::String::FromUtf8(path.string()));
  IZELBlockDataCpp *a = nullptr, *b = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{1, 10, 0}, &a);
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{2, 20, 0}, &b);
  LONGLONG pa = 100, pb = 200;
  a->SetBacking(file, &pa, 0x80000000);
  b->SetBacking(file, &pb, 0x80000000);
  OutStream o;
  ASSERT_EQ(a->WriteWithCode(o.out, VARIANT_TRUE), S_OK);
  const size_t firstEnd = o.Contents().size();
  ASSERT_EQ(b->WriteWithCode(o.out, VARIANT_TRUE), S_OK);
  Bytes bytes = o.Contents();
  // The top bit says that entry 1 is introduced here. The second record holds the bare number 1,
  // and its size of 28 + 4 + 8 bytes proves that nothing describing the file is repeated.
  EXPECT_EQ(U32At(bytes.data(), 28), 0x80000001u);
  EXPECT_EQ(U32At(bytes.data(), firstEnd + 28), 1u);
  EXPECT_EQ(bytes.size() - firstEnd, 28u + 4 + 8);

  // Both records must go through the same input stream, because the table that gives number 1 its
  // meaning is built up while reading.
  InStream in(bytes, 21, 1, ZEL::BinIStream::kMapBackingReferences);
  IZELBlockDataCpp *ra = nullptr, *rb = nullptr;
  ASSERT_EQ(ReadBlockDataLegacy(in.in, &ra), 0);
  ASSERT_EQ(ReadBlockDataLegacy(in.in, &rb), 0);
  // The mapping finds the stream that is already in use rather than making a second one for the
  // same path, hence the comparison of pointers.
  EXPECT_EQ(ra->GetBackingStream().Get(), file.Get());
  EXPECT_EQ(rb->GetBackingStream().Get(), file.Get());
  EXPECT_EQ(rb->GetBackingPosition(), 200);
  EXPECT_EQ(in.in.HandleArray().Count(), 1u);

  // Without references the record carries the new-file position.
  OutStream plain;
  a->WriteWithCode(plain.out, VARIANT_FALSE);
  EXPECT_EQ(plain.Contents().size(), 28u + 8);

  // References out of order or out of range break the stream.
  for (DWORD bad : {0x80000002u, 3u}) {
    // The fixed part of the good record is kept and only the reference replaced. 0x80000002
    // introduces entry 2 while the table is still empty, and 3 names an entry that was not
    // introduced.
    Bytes broken(bytes.begin(), bytes.begin() + 28);
    PutU32(broken, bad);
    PutU64(broken, 0);
    InStream bin(broken, 21, 1, ZEL::BinIStream::kMapBackingReferences);
    IZELBlockDataCpp *none = nullptr;
    try {
      ReadBlockDataLegacy(bin.in, &none);
      ADD_FAILURE() << bad;
    } catch (const XZEL &e) {
      EXPECT_EQ(e.GetCode(), ZEL::kErrMapUnreadable);
    }
    // The output pointer is still null after the exception, so there is no half-read block to
    // release.
    EXPECT_EQ(none, nullptr);
  }
  // The four blocks hold the stream, so they go before the last handle, and the file is deleted
  // after that; a platform may refuse to delete a file that is still open.
  for (auto *x : {a, b, ra, rb}) x->Release();
  file.Reset();
  std::filesystem::remove(path);
}

// The length word counts different things in each generation: 4 bytes plus the samples in the
// first, 8 plus the samples in the second, 12 plus the samples in the third. For the same two
// samples it is 8, 12 and 16.
TEST(BlobGeneration, OlderStoredHeadersLoad) {
  const std::vector<int16_t> samples = {300, -301};
  struct Case {
    const char *what;
    Bytes file;
    bool loads;
  };
  // Puts the four-byte head word, whose third byte is the generation, in front of the blob.
  auto gen = [](BYTE g, Bytes body) {
    Bytes b = {0x55, 0x55, g, 0xAA};
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  // 300 is 0x012C and -301 is 0xFED3, low byte first.
  Bytes payload = {0x2C, 0x01, 0xD3, 0xFE};
  Bytes g1 = {8, 0, 0, 0, 0, 0, 0, 0};
  g1.insert(g1.end(), payload.begin(), payload.end());
  Bytes g1short = {3, 0, 0, 0, 0, 0, 0, 0};
  // The second word, 0xFFFFFFF4, is -12, the negated length.
  Bytes g2 = {12, 0, 0, 0, 0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  g2.insert(g2.end(), payload.begin(), payload.end());
  Bytes g2short = {7, 0, 0, 0, 0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  Bytes g3 = RawBlob(samples);
  Bytes huge = RawBlob(samples);
  // 128013 less the 12 header bytes is 128001, one byte over the limit.
  Pack::SetBlobWord(huge.data(), 0, 128013);
  const Case cases[] = {
      {"generation 1 without a head word", g1, true},
      {"generation 1", gen(1, g1), true},
      {"generation 2", gen(2, g2), true},
      {"generation 3", gen(3, g3), true},
      {"generation 1, L below 4", gen(1, g1short), false},
      {"generation 2, X below 8", gen(2, g2short), false},
      {"payload beyond 128000", gen(3, huge), false},
      {"count that does not fit", gen(3, RawBlob(std::vector<int16_t>{1, 2, 3})), false},
  };
  BlockDataErrors::ResetReports();
  for (const Case &c : cases) {
    IZELBlockDataCpp *block = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 2, 0}, &block);
    // The blob starts after the head word if there is one. The first case has none, so its blob
    // starts at 0.
    LONGLONG at = c.file[0] == 0x55 && c.file[3] == 0xAA ? 4 : 0;
    block->SetBacking(MemStream(c.file, u"/tmp/generations"), &at, 0x80000000);
    IZELBlockDataCpp *locked = nullptr;
    HRESULT hr = block->LoadFromBacking(0, &locked);
    double v = 0;
    // Read after a failed load as well: a block without its samples still answers, with pattern
    // data. Sample 1 is used because its negative value also shows that the sign survives.
    block->GetSampleValue(0, 1, nullptr, &v);
    if (c.loads) {
      EXPECT_EQ(hr, S_OK) << c.what;
      EXPECT_EQ(v, -301.0) << c.what;
      // A successful load leaves the block locked, so the lock is given back in this branch only.
      block->Unlock();
    } else {
      EXPECT_NE(hr, S_OK) << c.what;
      EXPECT_EQ(v, -32767.0) << c.what;  // pattern data
    }
    block->Release();
  }
}

// Builds a block file by hand from PackBlob's output, loads it, then changes one byte to get a
// blob that must be refused.
TEST(BlobLoad, PackedBlobsLoadAndDamagedOnesLeavePatternData) {
  std::vector<int16_t> samples(16000, 77);
  Bytes raw = RawBlob(samples);
  Bytes packed(34288, 0);
  // On the way in, the first word tells PackBlob how much room follows it: 34288 - 4 = 34284. On
  // the way out it holds the packed length, which the resize below depends on.
  Pack::SetBlobWord(packed.data(), 0, 34284);
  IZELBlockDataCpp *b = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 16000, 0}, &b);
  ASSERT_EQ(b->PackBlob(raw.data(), packed.data(), 0), S_OK);
  packed.resize(Pack::BlobWord(packed.data(), 0) + 4);
  // The third word must be the negated length of the packed blob. It is set after the resize
  // because the final length is not known earlier.
  Pack::SetBlobWord(packed.data(), 8, DWORD(-LONG(packed.size() - 4)));
  Bytes file = {0x55, 0x55, 0x03, 0xAA};
  file.insert(file.end(), packed.begin(), packed.end());
  LONGLONG at = 4;
  b->SetBacking(MemStream(file, u"/tmp/packed-load"), &at, 0x80000000);
  IZELBlockDataCpp *locked = nullptr;
  ASSERT_EQ(b->LoadFromBacking(0, &locked), S_OK);
  double v = 0;
  // The last of the 16000 samples shows that the blob was unpacked to its end.
  b->GetSampleValue(0, 15999, nullptr, &v);
  EXPECT_EQ(v, 77.0);
  b->Unlock();

  Bytes version2 = file;
  // Skips the 4-byte head word to byte 13 of the blob, the pack version, which is 1 in a blob that
  // loads.
  version2[4 + 13] = 2;
  IZELBlockDataCpp *c = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 16000, 0}, &c);
  c->SetBacking(MemStream(version2, u"/tmp/packed-load-2"), &at, 0x80000000);
  EXPECT_EQ(c->LoadFromBacking(0, &locked), Pack::kErrPackVersion);
  c->GetSampleValue(0, 0, nullptr, &v);
  // Pattern data starts with 32767 at sample 0; sample 1 is -32767, as the generation test
  // expects.
  EXPECT_EQ(v, 32767.0);
  for (auto *x : {b, c}) x->Release();
}

// Follows a block through a save: write, switch to the new file, write again from there. After
// that come the failures, where the kind of error and an untouched sink both matter.
TEST(BlobWrite, ResidentBlobsArePackedAndUnreadableStoredBlobsFailTheWrite) {
  std::vector<int16_t> samples(3000, 5);
  IZELBlockDataCpp *b = BlockWith(ZELData::kFormat16Bit, samples, &StdHeap::Instance());
  MemorySink sink;
  // Neither a real position nor the -1 that a failure stores, so a call that leaves pos alone
  // would be noticed.
  LONGLONG pos = -2;
  ASSERT_EQ(b->WriteBlockData(0, &sink.sink, &pos), S_OK);
  // The first blob lies right behind the 4-byte head word.
  EXPECT_EQ(pos, 4);
  Bytes written = sink.Contents();
  ASSERT_GE(written.size(), 24u);
  // A value other than zero in byte 12 marks a packed blob, and byte 13 is the pack version.
  EXPECT_EQ(written[4 + 12], 4);
  EXPECT_EQ(written[4 + 13], 1);
  EXPECT_EQ(LONG(U32At(written.data(), 4)) + LONG(U32At(written.data(), 12)), 0);
  // Counts the unpacked form, 3000 samples of 2 bytes and the 16-byte header, although the blob in
  // the sink is packed.
  EXPECT_EQ(b->GetWrittenSize(), 6000u + 16);
  EXPECT_TRUE(static_cast<BlockDataBase *>(b)->SwitchPending());

  // After the save the block moves to the new file and frees its memory.
  HBlkIStream saved = MemStream(written, u"/tmp/saved-file", false);
  EXPECT_EQ(b->SwitchToNewFile(saved, 0x80000000), S_OK);
  EXPECT_EQ(b->GetBackingStream().Get(), saved.Get());
  EXPECT_EQ(b->IsSaved(), S_OK);
  EXPECT_EQ(b->HasMemory(nullptr), S_FALSE);
  // The first switch used up the pending state, so a second one has nothing to do and answers
  // S_FALSE.
  EXPECT_EQ(b->SwitchToNewFile(saved, 0x80000000), S_FALSE);

  // Written again from the document file: the packed blob is copied unchanged.
  MemorySink again;
  ASSERT_EQ(b->WriteBlockData(0, &again.sink, nullptr), S_OK);
  // The comparison covers the head word too, so the new sink must again start with one of its own.
  EXPECT_EQ(again.Contents(), written);

  // A stored blob that cannot be read fails the write, which says the source is at fault;
  // nothing is written.
  IZELBlockDataCpp *lost = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 10, 0}, &lost);
  // Past the end of the stored bytes, so there is no blob to be found there.
  LONGLONG beyond = 10000;
  lost->SetBacking(MemStream(written, u"/tmp/lost-file", false), &beyond, 0x80000000);
  MemorySink failed(false);
  EXPECT_EQ(lost->WriteBlockData(0, &failed.sink, nullptr), ZELData::kErrStoredBlockUnreadable);
  EXPECT_TRUE(failed.Contents().empty());
  EXPECT_EQ(lost->GetWrittenSize(), 0u);
  // A failed sink stays failed.
  EXPECT_EQ(b->WriteBlockData(0, &failed.sink, &pos), ZELData::kErrStoredBlockUnreadable);
  // The position is overwritten with -1, so a caller can't go on using the 4 from the earlier
  // write. The block itself is readable; the error comes from the sink, which remembers its first
  // failure.
  EXPECT_EQ(pos, -1);
  EXPECT_TRUE(failed.Contents().empty());

  // An open block is never switched.
  IZELBlockDataCpp *open = BlockWith(ZELData::kFormat16Bit, samples, &StdHeap::Instance());
  open->SetHeaderFlags(ZELData::kBlockOpen);
  MemorySink o;
  open->WriteBlockData(0, &o.sink, nullptr);
  // The block was written just like b above, and the open flag alone keeps it from switching. Its
  // memory stays as well, which a switch would have freed.
  EXPECT_EQ(open->SwitchToNewFile(saved, 0x80000000), S_FALSE);
  EXPECT_EQ(open->HasMemory(nullptr), S_OK);
  for (auto *x : {b, lost, open}) x->Release();
}

// Recovery works on the stored bytes in place: it returns the number of samples, or -1, and may
// rewrite the header words of the blob in the stream.
TEST(BlobRecovery, RepairsALengthWordAndReportsBadLengths) {
  // A 16-bit blob with a valid-checksum flag, a wrong checksum and a third word whose negation
  // is greater than n.
  Bytes blob = RawBlob(std::vector<int16_t>{3, 4}, 0x1234, 0x80000000u);
  // The length is 16 for two samples, so a third word of -16 would agree with it; -20 does not.
  Pack::SetBlobWord(blob.data(), 8, DWORD(-20));
  Bytes file = {0x55, 0x55, 0x03, 0xAA};
  file.insert(file.end(), blob.begin(), blob.end());
  // The raw pointer serves to look at the bytes afterwards. The handle owns the stream, so the
  // pointer is good only as long as the handle or a block keeps it alive.
  auto *stream = new MemBlkIStream(file, u"/tmp/recovery");
  HBlkIStream handle(stream);
  IZELBlockDataCpp *b = nullptr;
  // Made open and with a count of 0, so the 2 that recovery returns can only come from the blob.
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 0, ZELData::kBlockOpen}, &b);
  LONGLONG at = 4;
  b->SetBacking(handle, &at, 0x80000000);
  struct Progress : IProgress {
    // The object lives on the stack, so the reference counts are fixed numbers and no Release can
    // delete it.
    STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Step() override {
      ++steps;
      return S_OK;
    }
    STDMETHODIMP SetPosition(LONG) override { return S_OK; }
    STDMETHODIMP SetMessage(IZELString *) override { return S_OK; }
    STDMETHODIMP StepBy(double) override { return S_OK; }
    STDMETHODIMP SetButtonText(IZELString *) override { return S_OK; }
    int steps = 0;
  } progress;
  ZELData::SetRecoveryProgress(&progress);
  EXPECT_EQ(b->RecoverFromBacking(), 2);
  // The recovery code keeps this pointer between calls, so it has to be cleared before progress
  // goes out of scope.
  ZELData::SetRecoveryProgress(nullptr);
  EXPECT_EQ(progress.steps, 1);
  Bytes after = stream->Contents();
  EXPECT_EQ(U32At(after.data(), 4), 16u);
  // 3 + 4 = 7 replaces the wrong 0x1234, and the third word now agrees with the length again.
  EXPECT_EQ(U32At(after.data(), 8), 7u);
  EXPECT_EQ(U32At(after.data(), 12), DWORD(-16));
  EXPECT_EQ(b->HasMemory(nullptr), S_FALSE);
  // Recovery closes the block and leaves no samples in memory; they would have to be loaded.
  EXPECT_EQ(b->IsOpen(nullptr), S_FALSE);

  // Lengths outside 12 to the largest blob, a checksum failure, a stream that ends.
  Bytes tooLong = file;
  // 32013 less the 12 header bytes is 32001, one byte more than 16000 samples of 2 bytes.
  Pack::SetBlobWord(tooLong.data(), 4, 32013);
  // The same wrong checksum as above, but with the third word as RawBlob makes it. Here the
  // checksum is not repaired and the blob is refused.
  Bytes badSum = RawBlob(std::vector<int16_t>{3, 4}, 0x1234, 0x80000000u);
  Bytes badSumFile = {0x55, 0x55, 0x03, 0xAA};
  badSumFile.insert(badSumFile.end(), badSum.begin(), badSum.end());
  // The last stream has one byte after its head word, too few for a length word.
  for (const Bytes &f : {tooLong, badSumFile, Bytes{0x55, 0x55, 0x03, 0xAA, 1}}) {
    IZELBlockDataCpp *c = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 2, 0}, &c);
    c->SetBacking(MemStream(f, u"/tmp/recovery-bad"), &at, 0x80000000);
    EXPECT_EQ(c->RecoverFromBacking(), -1);
    c->Release();
  }
  // Older generations give the count from the length word alone.
  IZELBlockDataCpp *old = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, 2, 0}, &old);
  LONGLONG zero = 0;
  // (20 - 4) / 2 = 8 samples, although the stream ends after the header and holds none of them.
  old->SetBacking(MemStream(Bytes{20, 0, 0, 0, 0, 0, 0, 0}, u"/tmp/recovery-old"), &zero,
                  0x80000000);
  EXPECT_EQ(old->RecoverFromBacking(), 8);
  for (auto *x : {b, old}) x->Release();
}

// Blocks of one file load on several threads at once, some threads asking for the same
// blocks: each gets its own blob's samples.
namespace {

constexpr DWORD kPackedCount = 16000;
// Each blob climbs in steps of its own, so a sample from the wrong blob is noticed: at index 9
// blob 0 gives 27 - 1000 = -973 and blob 1 gives 36 - 1000 = -964. Index 0 is -1000 in every blob
// and can't tell them apart.
int16_t PackedSample(int blob, DWORD i) { return int16_t((int(i) * (blob + 3)) % 2000 - 1000); }

// A block stream's bytes: blobs packed blobs of kPackedCount samples (PackedSample), their
// places.
Bytes PackedBytes(int blobs, std::vector<LONGLONG> *places) {
  Bytes file = {0x55, 0x55, 0x03, 0xAA};
  for (int k = 0; k < blobs; ++k) {
    std::vector<int16_t> samples(kPackedCount);
    for (DWORD i = 0; i < kPackedCount; ++i) samples[i] = PackedSample(k, i);
    Bytes raw = RawBlob(samples);
    Bytes packed(raw.size() * 2 + 64, 0);
    Pack::SetBlobWord(packed.data(), 0, DWORD(packed.size() - 4));
    IZELBlockDataCpp *packer = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, kPackedCount, 0}, &packer);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't be used in
    // a function that returns one.
    EXPECT_EQ(packer->PackBlob(raw.data(), packed.data(), 0), S_OK);
    packer->Release();
    packed.resize(Pack::BlobWord(packed.data(), 0) + 4);
    Pack::SetBlobWord(packed.data(), 8, DWORD(-LONG(packed.size() - 4)));
    // A blob stored unpacked would load too, but the tests below would then no longer exercise the
    // unpacking.
    EXPECT_NE(packed[12], 0) << "blob " << k << " is not packed";
    // Taken before the insert, while the size of the file is still the place where this blob will
    // start.
    places->push_back(LONGLONG(file.size()));
    file.insert(file.end(), packed.begin(), packed.end());
  }
  return file;
}

HBlkIStream PackedFile(int blobs, const char16_t *name, std::vector<LONGLONG> *places) {
  return MemStream(PackedBytes(blobs, places), name);
}

// Blocks over the blobs of stream, block b on blob b % places.size().
std::vector<IZELBlockDataCpp *> BlocksOn(const HBlkIStream &stream, std::vector<LONGLONG> &places,
                                         size_t count) {
  // With more blocks than places, several blocks share one blob but each loads its own copy. The
  // caller releases them all.
  std::vector<IZELBlockDataCpp *> blocks(count);
  for (size_t b = 0; b < count; ++b) {
    CreateBlockData(ZELData::kFormat16Bit, BlockHeader{0, kPackedCount, 0}, &blocks[b]);
    blocks[b]->SetBacking(stream, &places[b % places.size()], 0x80000000);
  }
  return blocks;
}

// A load heap of the test's own (to see what it commits), the process's again at its end.
struct OwnLoadHeap {
  explicit OwnLoadHeap(size_t bytes) : heap(bytes) { ZELData::SetSampleHeap(&heap); }
  // This body runs before the heap member is destroyed, so loads are led away from the heap while
  // it still exists. Blocks with memory in it must be gone by then.
  ~OwnLoadHeap() { ZELData::SetSampleHeap(nullptr); }
  DiscardHeap heap;
};

// Asks without locking, so the question itself neither loads the block nor keeps its memory.
bool Loaded(IZELBlockDataCpp *block) {
  VARIANT_BOOL has = VARIANT_FALSE;
  block->HasMemory(&has);
  return has != VARIANT_FALSE;
}

}  // namespace

// 32 blocks over 8 blobs, so threads meet both on the same block and on different blocks that
// unpack the same bytes.
TEST(BlobLoad, PackedBlobsOfOneFileLoadOnManyThreadsAtOnce) {
  constexpr int kBlobs = 8, kThreads = 8;
  constexpr DWORD kCount = kPackedCount;
  auto sample = PackedSample;
  std::vector<LONGLONG> places;
  HBlkIStream stream = PackedFile(kBlobs, u"/tmp/packed-threads", &places);
  std::vector<IZELBlockDataCpp *> blocks = BlocksOn(stream, places, kBlobs * 4);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread takes every block from its own starting point on.
      for (size_t n = 0; n < blocks.size(); ++n) {
        // The starting points lie three blocks apart, 0, 3, 6 and so on up to 21, and each thread
        // still gets round to all 32.
        const size_t b = (n + size_t(t) * 3) % blocks.size();
        if (ZELData::LockLoaded(blocks[b]) != S_OK) {
          ++wrong;
          continue;
        }
        // Index 0 is the same in all blobs; the other two tell them apart. At 8007 blob k gives 7
        // * (k + 3) - 1000, so -979 for blob 0 and -972 for blob 1.
        for (DWORD i : {DWORD(0), kCount / 2 + 7, kCount - 1}) {
          double v = 0;
          if (blocks[b]->GetSampleValue(0, i, nullptr, &v) != S_OK ||
              v != double(sample(int(b % kBlobs), i)))
            ++wrong;
        }
        blocks[b]->Unlock();
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (auto *b : blocks) b->Release();
}

// A ReadOnce scope lets go of what its own thread loaded inside it, provided that nobody holds a
// lock at the end. Each block below stands for one side of that rule.
TEST(BlobLoad, BlocksLoadedInAReadOnceGiveTheirMemoryBackAtItsEnd) {
  OwnLoadHeap own(size_t(8) << 20);
  DiscardHeap &heap = own.heap;
  std::vector<LONGLONG> places;
  HBlkIStream stream = PackedFile(4, u"/tmp/packed-once", &places);
  std::vector<IZELBlockDataCpp *> blocks = BlocksOn(stream, places, 6);
  auto value = [](IZELBlockDataCpp *block, DWORD i) {
    double v = 0;
    block->GetSampleValue(0, i, nullptr, &v);
    return v;
  };
  // 0 loaded before the scope; 1 and 2 in it, 2 still locked at its end; 3 in an inner
  // scope; 4 on another thread while the scope is open.
  ASSERT_EQ(ZELData::LockLoaded(blocks[0]), S_OK);
  blocks[0]->Unlock();
  {
    ZELData::ReadOnce once;
    // Block 0 is already in memory, so this lock adds nothing that the scope could count as its
    // own.
    for (int b : {0, 1, 2}) ASSERT_EQ(ZELData::LockLoaded(blocks[size_t(b)]), S_OK);
    EXPECT_EQ(value(blocks[1], 9), double(PackedSample(1, 9)));
    blocks[0]->Unlock();
    blocks[1]->Unlock();
    {
      // When an inner scope ends, its blocks pass to the outer one, so block 3 stays until the
      // outer scope closes.
      ZELData::ReadOnce inner;
      ASSERT_EQ(ZELData::LockLoaded(blocks[3]), S_OK);
      blocks[3]->Unlock();
    }
    EXPECT_TRUE(Loaded(blocks[3])) << "an inner scope let go on its own";
    // Joined inside the scope, so the load surely happens while the scope is open, and being on
    // another thread is the only reason for block 4 to stay.
    std::thread([&] {
      if (ZELData::LockLoaded(blocks[4]) == S_OK) blocks[4]->Unlock();
    }).join();
  }
  EXPECT_TRUE(Loaded(blocks[0])) << "a block loaded before the scope";
  EXPECT_FALSE(Loaded(blocks[1]));
  EXPECT_TRUE(Loaded(blocks[2])) << "a block still locked";
  EXPECT_FALSE(Loaded(blocks[3]));
  EXPECT_TRUE(Loaded(blocks[4])) << "a block of another thread";
  // What was let go loads again, with its samples.
  ASSERT_EQ(ZELData::LockLoaded(blocks[1]), S_OK);
  EXPECT_EQ(value(blocks[1], kPackedCount - 1), double(PackedSample(1, kPackedCount - 1)));
  blocks[1]->Unlock();
  blocks[2]->Unlock();

  // Many more blocks than the heap holds, each read in a scope of its own, commit no more
  // of it than one block needs: the memory given back is what the next load takes.
  ASSERT_EQ(ZELData::LoadHeap(), &heap);
  // Three times as many blocks as would fit at 32768 bytes each; a reservation of exactly 8 MB
  // gives 768. Without reuse the heap would have to commit more or push blocks out.
  std::vector<IZELBlockDataCpp *> many = BlocksOn(stream, places, 3 * heap.ReservedSize() / 32768);
  const SIZE_T committed = heap.CommittedSize();
  for (size_t b = 0; b < many.size(); ++b) {
    ZELData::ReadOnce once;
    ASSERT_EQ(ZELData::LockLoaded(many[b]), S_OK);
    EXPECT_EQ(value(many[b], 5), double(PackedSample(int(b % 4), 5)));
    many[b]->Unlock();
  }
  // One commit step of slack, as the first of these loads may need a little more than was
  // committed before.
  EXPECT_LE(heap.CommittedSize(), committed + DiscardHeap::kCommitStep);
  EXPECT_TRUE(Loaded(blocks[0])) << "a block kept was pushed out";
  for (IZELBlockDataCpp *block : many) EXPECT_FALSE(Loaded(block));
  for (auto *b : blocks) b->Release();
  for (auto *b : many) b->Release();
}

// Blocks of a mapped own compound file, opened for reading, load on several threads while
// another closes the file again and again: each keeps every sample of its own blob.
TEST(BlobLoad, PackedBlobsOfAMappedFileLoadOnManyThreadsWhileItCloses) {
  constexpr int kBlobs = 8, kThreads = 6;
  // Declared first and so destroyed last, after the stream on the file inside it.
  qv::testing::ScopedTempDir dir;
  const ZEL::String path = ZEL::String::FromUtf8(dir.File("packed.zeltvo"));
  std::vector<LONGLONG> places;
  {
    const Bytes bytes = PackedBytes(kBlobs, &places);
    CComPtr<IStorage> file;
    constexpr DWORD kCreate = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
    ASSERT_EQ(ZELStgCreateStorage(path, kCreate, ZEL::kStgTryMapped, &file.p), S_OK);
    CComPtr<IStream> out;
    ASSERT_EQ(file->CreateStream(u"Blocks_0", kCreate, 0, 0, &out.p), S_OK);
    ULONG written = 0;
    ASSERT_EQ(out->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
    ASSERT_EQ(written, bytes.size());
    // The storage was opened for exclusive use, so the end of this scope matters as much as the
    // commit: it releases both pointers before the file is opened for reading.
    ASSERT_EQ(file->Commit(STGC_DEFAULT), S_OK);
  }
  HBlkIStream stream((new ZELBlkIStream(path, "Blocks_0", 0))->MakeUnique());
  {
    ASSERT_EQ(stream->Open(1), S_OK);
    qv::OwnerCheckedMutex::scoped_lock lock(stream->Mutex());
    IUnknown *pin = nullptr;
    // Pointers into a mapping are what a close could pull away under a reader. Without a mapping
    // the rounds below would pass and prove nothing, so this is checked first.
    ASSERT_NE(stream->PinnedAccess(ULONGLONG(places[0]), 16, &pin), nullptr)
        << "the blocks are not read from a mapping of their own";
    pin->Release();
  }
  for (int round = 0; round < 20; ++round) {
    // New blocks for each round, because blocks that already hold their samples would not go back
    // to the file.
    std::vector<IZELBlockDataCpp *> blocks = BlocksOn(stream, places, kBlobs * 3);
    std::atomic<int> wrong{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (size_t n = 0; n < blocks.size(); ++n) {
          const size_t b = (n + size_t(t) * 5) % blocks.size();
          if (ZELData::LockLoaded(blocks[b]) != S_OK) {
            ++wrong;
            continue;
          }
          // All samples are compared, since a mapping that vanished during the unpacking could
          // spoil just a part of them.
          for (DWORD i = 0; i < kPackedCount; ++i) {
            double v = 0;
            if (blocks[b]->GetSampleValue(0, i, nullptr, &v) != S_OK ||
                v != double(PackedSample(int(b % kBlobs), i))) {
              ++wrong;
              break;
            }
          }
          blocks[b]->Unlock();
        }
        // Counted as the thread's last act, so the closing loop goes on until no reader is left.
        ++done;
      });
    while (done.load() < kThreads) {
      // Close is called with the stream's mutex held, as PinnedAccess is above. The lock ends with
      // each pass, which lets the loading threads in between two closes.
      qv::OwnerCheckedMutex::scoped_lock lock(stream->Mutex());
      stream->Close();
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0) << "round " << round;
    for (auto *b : blocks) b->Release();
  }
}

// A block let go while other threads lock and read it: a reader that locked it keeps the
// samples it locked, never those of another block given the memory meanwhile.
TEST(BlobLoad, ADiscardNeverTakesTheMemoryOfALockedBlock) {
  // A small heap of its own makes it likelier that memory taken from one block is soon given to
  // another.
  OwnLoadHeap own(size_t(4) << 20);
  std::vector<LONGLONG> places;
  HBlkIStream stream = PackedFile(8, u"/tmp/packed-discard", &places);
  std::vector<IZELBlockDataCpp *> blocks = BlocksOn(stream, places, 8);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (int n = 0; !stop.load(); ++n) {
        const size_t b = size_t(n + t) % blocks.size();
        // A lock that fails is passed over and not counted as wrong: the test is about what a
        // reader sees once it does hold the lock.
        if (ZELData::LockLoaded(blocks[b]) != S_OK) continue;
        // 17 probes, from index 0 to 15952, keep each lock short, so locks and discards meet
        // often.
        for (DWORD i = 0; i < kPackedCount; i += 997) {
          double v = 0;
          blocks[b]->GetSampleValue(0, i, nullptr, &v);
          if (v != double(PackedSample(int(b), i))) ++wrong;
        }
        blocks[b]->Unlock();
        ++reads;
      }
    });
  // Discards go round all blocks, locked or not, until there are enough reads or the first wrong
  // sample. A locked block has to refuse, and an unlocked one is loaded again by its next reader.
  for (int n = 0; reads.load() < 100000 && wrong.load() == 0; ++n)
    blocks[size_t(n) % blocks.size()]->Discard();
  stop = true;
  for (auto &t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(reads.load(), 0);
  for (auto *b : blocks) b->Release();
}
