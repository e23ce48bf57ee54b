// The per-channel allocator of the persistent heap: hidden headers, the chain of linked pieces
// with compaction, handing blocks to the streamer and taking them back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "data/blocks/chanallocator.h"
#include "data/testing/streamer_fixtures.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/kernel_env.h"

namespace {

using namespace blocktest;
using Trevo::PersistChanAllocator;

// Reads a T lying at a byte offset from a piece, copying it out so that alignment does not matter.
// Negative offsets reach the hidden header in front of the piece. The tests find the tag at -24,
// the 8-byte link at -16, the size at -8 and the channel at -4.
template <class T>
T At(const BYTE *piece, int offset) {
  T v;
  std::memcpy(&v, piece + offset, sizeof v);
  return v;
}

class ChanAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
    ASSERT_TRUE(heap.Initialize(ZEL::String(dir.wpath().c_str()), u"buffer.dat", 0, 0, 3, 4194304,
                                false, false));
  }
  void TearDown() override {
    // Blocks made by Block() are released here, while the heap member that backs them is still
    // alive.
    for (auto *b : blocks) b->Release();
    ZELUtil::SetPersistHeapMessageSink(nullptr);
  }
  // File position of a piece's first usable byte, the same value that links and backing positions
  // hold. The result starts at 0, which is also what the link of a chain's last piece reads.
  ULONGLONG Offset(const void *piece) {
    ULONGLONG offset = 0;
    heap.GetFileOffset(const_cast<void *>(piece), &offset);
    return offset;
  }
  BYTE *Alloc(PersistChanAllocator &a, DWORD flags, DWORD size, LONG tag) {
    return static_cast<BYTE *>(a.Alloc(flags, nullptr, size, tag));
  }
  // A 16-bit block holding the samples in the allocator's heap.
  IZELBlockDataCpp *Block(PersistChanAllocator &a, LONG tag, const std::vector<int16_t> &samples) {
    IZELBlockDataCpp *b = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 0, 0}, &b);
    EXPECT_EQ(b->AllocateInAllocator(&a, tag, 16000), S_OK);
    DWORD appended = 0;
    b->AppendSamples(0, DWORD(samples.size()), 2, samples.data(), VARIANT_FALSE, &appended);
    // The creation reference passes to the fixture, so tests use the returned pointer without
    // releasing it.
    blocks.push_back(b);
    return b;
  }

  // Members are destroyed in reverse order, so the heap goes before the directory that holds its
  // buffer file.
  qv::testing::ScopedTempDir dir;
  FlushRecordingHeap heap;
  std::vector<IZELBlockDataCpp *> blocks;
};

TEST_F(ChanAllocatorTest, AnswersTheAllocatorFace) {
  auto *a = new PersistChanAllocator(&heap, nullptr, 1, 1);
  IPersistBlockAllocCpp *face = a;
  qv::testing::ExpectFaces(face, {QV_FACE(IUnknown, face), QV_FACE(IPersistBlockAlloc, face)},
                           {&IID_IBlockData});
  a->Release();
}

TEST_F(ChanAllocatorTest, LinkedPiecesFormAChainThatCompactionKeeps) {
  auto *a = new PersistChanAllocator(&heap, nullptr, 7, 4);
  BYTE *loose = Alloc(*a, 0, 100, 9);  // not linked: no link-always, no compaction
  a->SetLinkAlways(true);
  BYTE *p1 = Alloc(*a, 0, 1000, 0);
  BYTE *p2 = Alloc(*a, 0, 1000, 1);
  BYTE *p3 = Alloc(*a, 0, 1000, 2);
  // The loose piece keeps a zero link although p1 was allocated right after it, and its header
  // still carries the tag.
  EXPECT_EQ(At<LONGLONG>(loose, -16), 0);
  EXPECT_EQ(At<LONG>(loose, -24), 9);
  for (auto [piece, tag] : {std::pair{p1, 0}, {p2, 1}, {p3, 2}}) {
    EXPECT_EQ(At<LONG>(piece, -24), tag);
    EXPECT_EQ(At<DWORD>(piece, -8), 1000u);
    EXPECT_EQ(At<LONG>(piece, -4), 7);
  }
  EXPECT_EQ(At<ULONGLONG>(p1, -16), Offset(p2));
  EXPECT_EQ(At<ULONGLONG>(p2, -16), Offset(p3));
  EXPECT_EQ(At<ULONGLONG>(p3, -16), 0u);
  // A piece is flushed when its link gets filled in: p1 once p2 exists, p2 once p3 exists. The
  // last piece, p3, has no successor yet and is not in the list.
  EXPECT_EQ(heap.flushed, (std::vector<BYTE *>{p1, p2}));

  // A compaction replacing the last piece is linked from the one before it and takes the last
  // piece's place; the next piece follows it.
  BYTE *c3 = Alloc(*a, Trevo::kAllocCompaction, 400, -1);
  // The link in p2 moves from p3 to c3, which takes p3 out of the chain.
  EXPECT_EQ(At<ULONGLONG>(p2, -16), Offset(c3));
  EXPECT_EQ(At<LONG>(c3, -24), -1);
  BYTE *p4 = Alloc(*a, 0, 1000, 3);
  EXPECT_EQ(At<ULONGLONG>(c3, -16), Offset(p4));
  BYTE *p5 = Alloc(*a, Trevo::kAllocNoFlush, 1000, 4);
  EXPECT_EQ(At<ULONGLONG>(p4, -16), Offset(p5));
  // The second p2 comes from its relinking to c3, and c3 was flushed when p4 followed it. p4 is
  // absent because p5 was allocated with kAllocNoFlush, which still writes the link but leaves out
  // the flush.
  EXPECT_EQ(heap.flushed, (std::vector<BYTE *>{p1, p2, p2, c3}));

  // The links are in the buffer file.
  std::ifstream in(dir.File("buffer.dat"), std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ULONGLONG link = 0;
  // Offset(p1) points past the hidden header, so the link lies 16 bytes earlier in the file, just
  // as it does in memory.
  std::memcpy(&link, file.data() + Offset(p1) - 16, 8);
  EXPECT_EQ(link, Offset(p2));

  // A request the persistent heap cannot serve throws, whereas an allocator over a plain heap
  // answers null.
  EXPECT_THROW(a->Alloc(0, nullptr, 200000, 5), PersistentHeap_bad_alloc);
  a->Release();
}

TEST_F(ChanAllocatorTest, BlocksTakeTheirMemoryAndBackingFromIt) {
  auto *a = new PersistChanAllocator(&heap, nullptr, 3, 2);
  IZELBlockDataCpp *b = Block(*a, 5, Ramp(20));
  void *blob = nullptr;
  b->GetMemory(nullptr, &blob);
  EXPECT_EQ(At<LONG>(static_cast<BYTE *>(blob), -24), 5);
  EXPECT_EQ(At<LONG>(static_cast<BYTE *>(blob), -4), 3);
  // The backing position is the offset of the blob itself, not of its hidden header.
  EXPECT_EQ(b->GetBackingPosition(), LONGLONG(Offset(blob)));
  HBlkIStream stream;
  EXPECT_EQ(a->GetBackingStream(&stream), S_OK);
  EXPECT_EQ(b->GetBackingStream().Get(), stream.Get());
  LONG chunks = 0;
  EXPECT_EQ(a->QueryChunkCount(0, &chunks), S_OK);
  // The chunk count is the last constructor argument.
  EXPECT_EQ(chunks, 2);
  IHeap *h = nullptr;
  EXPECT_EQ(a->GetHeap(&h), S_OK);
  EXPECT_EQ(h, static_cast<IHeap *>(&heap));
  // GetHeap hands out a counted reference that the caller must give back.
  h->Release();
  a->Release();
}

TEST_F(ChanAllocatorTest, WithoutPersistentHeapOrStreamer) {
  StdHeap plain;
  auto *a = new PersistChanAllocator(&plain, nullptr, 0, 2);
  EXPECT_EQ(a->Alloc(0, nullptr, 100, 0), nullptr);
  // Starts out non-null to show that GetHeap clears the pointer while still answering S_OK.
  IHeap *h = &plain;
  EXPECT_EQ(a->GetHeap(&h), S_OK);
  EXPECT_EQ(h, nullptr);
  HBlkIStream stream;
  EXPECT_EQ(a->GetBackingStream(&stream), E_FAIL);
  IZELBlockDataCpp *b = BlockWith(ZELData::kFormat16Bit, Ramp(4), &plain);
  // With no streamer, the queue calls answer S_FALSE, which passes SUCCEEDED checks, so callers
  // have to compare with S_OK. PopWritten accepts null for its out parameters here.
  EXPECT_EQ(a->QueueBlock(b, 0), S_FALSE);
  EXPECT_EQ(a->NoteWritten(0, b, 0), S_FALSE);
  EXPECT_EQ(a->PopWritten(0, nullptr, nullptr, nullptr), S_FALSE);
  void *face = nullptr;
  EXPECT_EQ(a->QueryInterface(IID_IPersistBlockAlloc, &face), S_OK);
  EXPECT_EQ(face, static_cast<IPersistBlockAlloc *>(a));
  static_cast<IUnknown *>(face)->Release();
  EXPECT_EQ(a->QueryInterface(IID_IPersistHeapCpp, &face), E_NOINTERFACE);
  // BlockWith does not register its block with the fixture, so the test releases it.
  b->Release();
  a->Release();
}

TEST_F(ChanAllocatorTest, PopWrittenReturnsFinishedBlocksInOrder) {
  auto *out = new TestStream;
  const BYTE head[4] = {0x55, 0x55, 0x03, 0xAA};
  // These four bytes move the stream on, which is why b0 is later reported at position 4.
  out->Write(head, 4, nullptr);
  auto streamer =
      std::make_shared<Trevo::BlockStreamer>(std::make_unique<Trevo::StreamerSink>(out, 0));
  auto *a = new PersistChanAllocator(&heap, streamer, 1, 2);
  IZELBlockDataCpp *b0 = Block(*a, 0, Ramp(30));
  IZELBlockDataCpp *b1 = Block(*a, 1, Ramp(30));
  IZELBlockDataCpp *b2 = Block(*a, 2, Ramp(30, 2));
  LONGLONG at = 0;
  b1->SetBacking(b1->GetBackingStream(), &at, 0);  // saved: nothing to write
  // The closed gate holds the streamer inside its first write. Waiting for it to enter makes the
  // S_FALSE below certain instead of dependent on thread timing.
  out->Close();
  for (auto [b, tag] : {std::pair{b0, 0}, {b1, 1}, {b2, 2}}) EXPECT_EQ(a->QueueBlock(b, tag), S_OK);
  out->WaitEntered();
  IZELBlockDataCpp *got = nullptr;
  LONG tag = -5;
  LONGLONG position = -5;
  EXPECT_EQ(a->PopWritten(0, &got, &tag, &position), S_FALSE);
  EXPECT_EQ(got, nullptr);
  // b1 counts as queued although it needs no write; it leaves the queue only when a later pop
  // passes over it.
  EXPECT_EQ(a->QueuedCount(), 3u);
  out->Open();
  streamer->WaitUntilIdle();

  EXPECT_EQ(a->PopWritten(0, &got, &tag, &position), S_OK);
  EXPECT_EQ(got, b0);
  EXPECT_EQ(tag, 0);
  EXPECT_EQ(position, 4);
  // PopWritten returns the block with a reference of its own, separate from the one the fixture
  // releases.
  got->Release();
  EXPECT_EQ(a->PopWritten(0, &got, &tag, &position), S_OK);  // b1 was skipped
  EXPECT_EQ(got, b2);
  EXPECT_EQ(tag, 2);
  EXPECT_GT(position, 4);
  // NoteWritten leaves one job pending in the streamer but adds nothing to the allocator's queue,
  // so the next pop finds it empty.
  EXPECT_EQ(a->NoteWritten(0, got, 0), 0);
  EXPECT_EQ(streamer->PendingCount(), 1u);
  got->Release();
  EXPECT_EQ(a->PopWritten(0, &got, &tag, &position), S_FALSE);
  EXPECT_EQ(a->QueuedCount(), 0u);

  // Failed writes: the first failure is answered once and the later finished jobs go with it.
  out->FailFrom(0, HRESULT(0x80070070));
  IZELBlockDataCpp *b3 = Block(*a, 3, Ramp(30));
  IZELBlockDataCpp *b4 = Block(*a, 4, Ramp(30));
  a->QueueBlock(b3, 3);
  a->QueueBlock(b4, 4);
  streamer->WaitUntilIdle();
  // The stream's HRESULT comes back unchanged and no block is handed out. One call empties the
  // queue of both b3 and b4, so their blocks cannot be popped afterwards.
  EXPECT_EQ(a->PopWritten(0, &got, &tag, &position), HRESULT(0x80070070));
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(a->QueuedCount(), 0u);
  a->Release();
  out->Release();
}

TEST_F(ChanAllocatorTest, HoldsTheStreamerItQueuesTo) {
  auto *out = new TestStream;
  auto streamer =
      std::make_shared<Trevo::BlockStreamer>(std::make_unique<Trevo::StreamerSink>(out, 0));
  // Observes the streamer's lifetime without prolonging it.
  std::weak_ptr<Trevo::BlockStreamer> watch = streamer;
  auto *a = new PersistChanAllocator(&heap, streamer, 1, 2);
  streamer.reset();  // the data object replaced its streamer
  ASSERT_FALSE(watch.expired());
  IZELBlockDataCpp *b = Block(*a, 0, Ramp(30));
  EXPECT_EQ(a->QueueBlock(b, 0), S_OK);
  // The temporary from lock() dies at the end of this statement, so the allocator is again the
  // owner keeping the streamer alive.
  watch.lock()->WaitUntilIdle();
  IZELBlockDataCpp *got = nullptr;
  // Tag and position may be null even when a block is returned.
  EXPECT_EQ(a->PopWritten(0, &got, nullptr, nullptr), S_OK);
  EXPECT_EQ(got, b);
  got->Release();
  a->Release();
  // Releasing the allocator drops the last share of the streamer, which ends with it.
  EXPECT_TRUE(watch.expired());
  out->Release();
}

}  // namespace
