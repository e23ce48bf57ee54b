// The persistent heap: its buffer file, block headers, fullness and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/kernel_env.h"
#include "storage/persistheap.h"

namespace {

// A missing file gives an empty vector just as an empty one does, so a test that needs to tell
// them apart has to probe the file as well.
std::vector<unsigned char> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sink is a plain function without an object of its own, so the messages collect in a global
// that SetUp clears before each test.
std::vector<std::pair<std::u16string, bool>> g_messages;
void Collect(const ZEL::String &text, bool warning) {
  g_messages.emplace_back(text.ToStdWString(), warning);
}

class PersistentHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    ZELUtil::SetPersistHeapMessageSink(Collect);
  }
  // Takes the sink away before the fixture's members are destroyed, so messages from the heap's
  // destructor are not collected.
  void TearDown() override { ZELUtil::SetPersistHeapMessageSink(nullptr); }
  bool Init(ULONGLONG size = 1048576) {
    return heap.Initialize(ZEL::String(dir.wpath().c_str()), u"buffer.dat", 0, 0, 3, size, false,
                           false);
  }
  std::string File() const { return dir.File("buffer.dat"); }

  // Declared before the heap, so the heap is destroyed first, while the folder of its file still
  // exists.
  qv::testing::ScopedTempDir dir;
  ZELUtil::PersistentHeap heap;
};

TEST_F(PersistentHeapTest, BufferFileAndBlockHeaders) {
  ASSERT_TRUE(Init()) << (g_messages.empty() ? ""
                                             : ZEL::String(g_messages[0].first.c_str()).ToUtf8());
  auto bytes = ReadAll(File());
  ASSERT_GE(bytes.size(), 256u);
  EXPECT_EQ(bytes[0], 0x55);
  EXPECT_EQ(bytes[1], 0x55);
  // Repeats the fifth argument of Initialize: 3 here, and 1 in the test of the temporary name.
  EXPECT_EQ(bytes[2], 0x03);
  EXPECT_EQ(bytes[3], 0xAA);
  for (int i = 4; i < 256; ++i) ASSERT_EQ(bytes[i], 0) << i;

  auto *p = static_cast<unsigned char *>(heap.Alloc(100));
  // A 24-byte header precedes the user's bytes. The first block starts behind the 256-byte file
  // header, so its data is at file offset 256 + 24 = 280.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 0xFF, 0x18u);
  ULONGLONG offset = 0;
  EXPECT_EQ(heap.GetFileOffset(p, &offset), S_OK);
  EXPECT_EQ(offset, 280u);
  DWORD size = 0, id = 0;
  // Starts as 1, so that the 0 expected below must have come from the header.
  ULONGLONG next = 1;
  std::memcpy(&id, p - 24, 4);
  std::memcpy(&next, p - 16, 8);
  std::memcpy(&size, p - 8, 4);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(next, 0u);
  auto *q = static_cast<unsigned char *>(heap.Alloc(100));
  DWORD id2 = 0;
  std::memcpy(&id2, q - 24, 4);
  EXPECT_EQ(id2, id + 1);

  void *largest = heap.Alloc(130976);
  // The largest block has its data 96 bytes into its span: 96 + 130976 = 131072, exactly 128 KiB.
  // One byte more does not fit and throws.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(largest) & 0xFF, 8u * 9 + 24);
  EXPECT_THROW(heap.Alloc(130977), PersistentHeap_bad_alloc);
  EXPECT_EQ(heap.FlushBlock(p, 0), S_OK);
  EXPECT_EQ(heap.Flush(1), S_OK);

  HeapStatus status{};
  EXPECT_EQ(heap.GetStatus(&status), S_OK);
  EXPECT_EQ(status.kind, kHeapPersistent);
  // File header, one 256-byte span for both small blocks, and the large one: 131584 bytes, rounded
  // down to whole KiB, which gives 131072.
  EXPECT_EQ(status.used, (256u + 256 + 131072) / 1024 * 1024);
  EXPECT_GT(status.total, status.used);

  // Blocks in use: a second Initialize refuses and changes nothing.
  std::memset(p, 0x77, 100);
  EXPECT_FALSE(Init());
  EXPECT_EQ(p[99], 0x77);
  // p, q and largest; the request that threw is not counted.
  EXPECT_EQ(heap.BlocksInUse(), 3u);

  // The block stream over the buffer file carries this heap.
  HBlkIStream stream;
  EXPECT_EQ(heap.GetBlockStream(&stream), S_OK);
  ASSERT_TRUE(stream);
  EXPECT_TRUE(stream->IsSameFile(ZEL::String::FromUtf8(File())));
  EXPECT_EQ(stream->GetHeap(), static_cast<IHeap *>(&heap));
  IPersistHeapCpp *face = nullptr;
  EXPECT_EQ(heap.QueryInterface(IID_IPersistHeapCpp, reinterpret_cast<void **>(&face)), S_OK);

  // Closing cuts the file to the header and the span handed out, and leaves it on disk.
  ULONGLONG used = heap.UsedLength();
  EXPECT_EQ(used, heap.MappedSize());
  heap.CloseBackingFile();
  EXPECT_EQ(ReadAll(File()).size(), used);
  EXPECT_THROW(heap.Alloc(10), PersistentHeap_bad_alloc);
}

TEST_F(PersistentHeapTest, AFullBufferThrowsUntilABlockIsFreed) {
  ASSERT_TRUE(Init(512000));
  std::vector<void *> blocks;
  for (;;) {
    try {
      blocks.push_back(heap.Alloc(130976));
    } catch (const PersistentHeap_bad_alloc &e) {
      EXPECT_STREQ(e.what(), "bad allocation");
      break;
    }
    // Keeps the loop from running on if the heap never reports that it is full.
    ASSERT_LT(blocks.size(), 100u);
  }
  // Each block takes 131072 bytes with its overhead, so four would need all of 524288 and leave no
  // room for the file header.
  EXPECT_EQ(blocks.size(), 3u);  // 512 KiB less the 256-byte file header
  // The failed request sets the flag and freeing a block clears it, so the same size fits again.
  EXPECT_EQ(heap.IsFull(), 1);
  heap.Free(blocks.back());
  EXPECT_EQ(heap.IsFull(), 0);
  EXPECT_NO_THROW(heap.Alloc(130976));
  // A smaller block still fits the tail after the last big one.
  EXPECT_NO_THROW(heap.Alloc(1000));
}

TEST_F(PersistentHeapTest, AFolderThatCannotHoldTheFileFailsWithAMessage) {
  std::u16string missing = dir.wpath() + u"/missing";
  EXPECT_FALSE(
      heap.Initialize(ZEL::String(missing.c_str()), u"buffer.dat", 0, 0, 3, 1048576, false, false));
  // Exactly one message, flagged as a warning, that names the folder. The heap keeps no file name
  // and refuses to allocate.
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_TRUE(g_messages[0].second);
  EXPECT_NE(g_messages[0].first.find(missing), std::u16string::npos);
  EXPECT_NE(g_messages[0].first.find(u"Unable to create disk buffer file on drive"),
            std::u16string::npos);
  EXPECT_TRUE(heap.FileName().IsEmpty());
  EXPECT_THROW(heap.Alloc(10), PersistentHeap_bad_alloc);
}

TEST_F(PersistentHeapTest, AMaximumBeyondTheFreeSpaceFailsAndDeletesTheFile) {
  // A maximum of 2 to the power of 60 bytes, more than the disk has free.
  EXPECT_FALSE(Init(ULONGLONG(1) << 60));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_NE(g_messages[0].first.find(u"to allocate disk buffer"), std::u16string::npos);
  EXPECT_TRUE(ReadAll(File()).empty());
  // The empty result above would also fit a file left behind with no content; failing to open it
  // shows that it is gone.
  std::ifstream probe(File());
  EXPECT_FALSE(probe.good());
}

TEST_F(PersistentHeapTest, ATemporaryNameIsMadeWithoutAFileName) {
  ASSERT_TRUE(heap.Initialize(ZEL::String(dir.wpath().c_str()), ZEL::String(), 0, 0, 1, 1048576,
                              false, false));
  // Fetched while the file is open, since the generated name is needed to read the file after
  // closing.
  std::string name = heap.FileName().ToUtf8();
  EXPECT_NE(name.find("/PH_"), std::string::npos);
  void *p = heap.Alloc(10);
  heap.Free(p);
  EXPECT_EQ(heap.BlocksInUse(), 0u);
  heap.CloseBackingFile();
  EXPECT_EQ(ReadAll(name)[2], 0x01);
}

}  // namespace
