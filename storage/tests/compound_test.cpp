// The compound file: header checks, exact bytes, chains, transacted commits, storages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "storage/compound.h"
#include "storage/testing/memlockbytes.h"
#include "storage/tests/stgtest_util.h"

using zeltest::MemLockBytes;
using namespace zeltest;

namespace {

// Direct mode: changes go straight into the file's structures, so SmallFile gets a complete file
// from a plain Release, with no Commit call.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Transacted mode: changes go to clusters outside the committed state, and a Commit makes them
// current by switching the header's selector. Until then the committed image must stay readable.
constexpr DWORD kTx = kRW | STGM_TRANSACTED | STGM_NOSCRATCH;

// Writes in the byte order of the host, which the expected images take to be little-endian. A
// patch beyond the end grows the vector, and the gap is filled with zeros.
void Put32(std::vector<uint8_t> &b, size_t off, uint32_t v) {
  if (b.size() < off + 4) b.resize(off + 4);
  std::memcpy(&b[off], &v, 4);
}
// Unlike Put32 this doesn't grow the vector, so four bytes must exist at off. The copy through
// memcpy also works at offsets that aren't aligned.
uint32_t Get32(const std::vector<uint8_t> &b, size_t off) {
  uint32_t v;
  std::memcpy(&v, &b[off], 4);
  return v;
}

// A committed file of version 29 holding stream "S" with the given content.
std::vector<uint8_t> SmallFile(const std::string &content = "hello") {
  // The test keeps its own reference to the lock bytes, because it reads their data after the
  // storage has let go of its reference.
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  EXPECT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, 0, &stg), S_OK);
  WriteStream(stg, u"S", content);
  stg->Release();
  std::vector<uint8_t> bytes = lb->data;
  lb->Release();
  return bytes;
}

// The image is copied into new lock bytes, so the caller's vector stays unchanged whatever the
// opened storage writes. The local reference is dropped at once; from there on the storage's own
// reference keeps the bytes alive until the caller releases stg.
HRESULT OpenBytes(const std::vector<uint8_t> &bytes, IStorage **stg, DWORD mode = STGM_READ) {
  auto *lb = new MemLockBytes(bytes);
  HRESULT hr = ZELStgOpenStorageOnLockBytes(lb, mode, 0, stg);
  lb->Release();
  return hr;
}

}  // namespace

// Builds the expected image field by field over a zeroed buffer, so a byte not set here must be
// zero in the file too. That covers the second copy of the header fields, which a new file leaves
// empty. A cluster c starts at 512 + (c - 2) * 1024.
TEST(CompoundFormat, NewFileBytesOfASmallTree) {
  std::vector<uint8_t> got = SmallFile("hello");
  // Cluster 2 (offset 512) holds the stream, 3 the root table, 4 the map.
  std::vector<uint8_t> want(512 + 3 * 1024, 0);
  // 27 UTF-16 units of two bytes each, without the terminator.
  std::memcpy(&want[0], u"Morvelanthics Compound File", 54);
  Put32(want, 128, 29);
  Put32(want, 132, 512);
  // 131072 is 1 << 17, the size that belongs to the largest exponent the create call accepts.
  Put32(want, 136, 131072);
  Put32(want, 140, 0x7FFFFFFF);
  // Selector 0: bit 0 is clear, so the first copy of the map count, check word, map cluster and
  // root entry is in force.
  Put32(want, 148, 0);
  // The cluster size is stored as an exponent: 1 << 10 = 1024 bytes.
  Put32(want, 152, 10);
  Put32(want, 156, 128);
  // The check word is the negated count, so that the two add up to 0: 128 + -128.
  Put32(want, 164, static_cast<uint32_t>(-128));
  // The map starts in cluster 4, at 512 + (4 - 2) * 1024 = 2560.
  Put32(want, 172, 4);
  std::memcpy(&want[184], u"ZELRootStorage", 28);
  Put32(want, 184 + 64 + 8, 3);  // start record: cluster 3
  Put32(want, 184 + 80, 168);    // end record: 8 + 160 bytes
  Put32(want, 184 + 80 + 8, 3);
  Put32(want, 184 + 140, 1);  // kind storage
  std::memcpy(&want[512], "hello", 5);
  // A table starts with its entry count and the negated count, 8 bytes in all, so the first
  // 160-byte entry begins at 1536 + 8 = 1544.
  Put32(want, 1536, 1);
  Put32(want, 1540, static_cast<uint32_t>(-1));
  want[1544] = 'S';
  Put32(want, 1544 + 64 + 8, 2);
  // The end record's offset counts from the start of the cluster: five bytes of "hello" end at 5
  // in cluster 2.
  Put32(want, 1544 + 80, 5);
  Put32(want, 1544 + 80 + 8, 2);
  Put32(want, 1544 + 140, 2);
  const size_t map = 2560;
  // Map entries are 8 bytes, next cluster then previous cluster. Entry 0 is no cluster but the
  // head of the free list, here 5. Entry 1 heads the pending list and is zero because nothing
  // waits. Clusters 2 to 4 are chains of one, so their links are zero as well.
  Put32(want, map + 0, 5);
  Put32(want, map + 4, 0x80000000);
  // Clusters 5 to 127 form one doubly linked free list. The top bit of the second word marks a
  // free cluster; the first has previous 0 and the last has next 0. Cluster 6, for example, holds
  // 7 and 0x80000000 | 5.
  for (uint32_t c = 5; c < 128; ++c) {
    Put32(want, map + 8 * c, c == 127 ? 0 : c + 1);
    Put32(want, map + 8 * c + 4, 0x80000000 | (c == 5 ? 0 : c - 1));
  }
  // The sizes must match before the loop may index both vectors, hence an assertion that stops the
  // test.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i;
}

// Each case spoils one rule of a valid image and expects the error that belongs to that rule.
// Where a count is changed, its check word is changed with it unless the check itself is under
// test, as otherwise the check would fail first and hide the rule behind it.
TEST(CompoundFormat, HeaderChecks) {
  const std::vector<uint8_t> good = SmallFile();
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> patch;
    HRESULT expect;
  };
  const Case cases[] = {
      {"valid", [](auto &) {}, S_OK},
      {"zero bytes", [](auto &b) { b.clear(); }, ZEL::kErrNotOemFile},
      {"letter case",
       [](auto &b) {
         // Units 0 and 14 are the capitals of the two first words; at two bytes a unit the second
         // one lies at byte 28.
         b[0] = 'm';
         b[2 * 14] = 'c';
       },
       S_OK},
      {"other text", [](auto &b) { b[2] = 'x'; }, STG_E_INVALIDHEADER},
      {"version 30", [](auto &b) { Put32(b, 128, 30); }, STG_E_OLDDLL},
      {"version 2", [](auto &b) { Put32(b, 128, 2); }, STG_E_OLDFORMAT},
      {"version 22", [](auto &b) { Put32(b, 128, 22); }, S_OK},
      {"header size", [](auto &b) { Put32(b, 132, 1024); }, STG_E_OLDFORMAT},
      {"largest cluster", [](auto &b) { Put32(b, 136, 131073); }, STG_E_OLDFORMAT},
      {"entry count high word", [](auto &b) { Put32(b, 144, 1); }, STG_E_OLDFORMAT},
      {"bad check in current copy",
       [](auto &b) {
         // 256 + -255 leaves 1, not 0. The selector is 0, so this is the copy the open has to use.
         Put32(b, 156, 256);
         Put32(b, 164, static_cast<uint32_t>(-255));
       },
       STG_E_OLDFORMAT},
      {"bad check in other copy",
       [](auto &b) {
         // The same mismatch in the slots of the second copy, which selector 0 leaves out of use,
         // so the file still opens.
         Put32(b, 160, 256);
         Put32(b, 168, static_cast<uint32_t>(-255));
       },
       S_OK},
      {"exponent 18", [](auto &b) { Put32(b, 152, 18); }, STG_E_OLDFORMAT},
      {"exponent 2", [](auto &b) { Put32(b, 152, 2); }, STG_E_OLDFORMAT},
      {"count not a multiple",
       [](auto &b) {
         // Count and check agree here. What fails is the multiple: a 1024-byte cluster holds 128
         // map entries, and 100 entries don't fill whole clusters.
         Put32(b, 156, 100);
         Put32(b, 164, static_cast<uint32_t>(-100));
       },
       ZEL::kErrStorage},
      {"count 0",
       [](auto &b) {
         // 0 and 0 pass the check, so the count itself is refused, with the same error as an empty
         // file.
         Put32(b, 156, 0);
         Put32(b, 164, 0);
       },
       ZEL::kErrNotOemFile},
      {"map beyond the file",
       [](auto &b) {
         // 1 << 20 entries of 8 bytes need 8 MiB, while the whole image has 512 + 3 * 1024 = 3584
         // bytes.
         Put32(b, 156, 1 << 20);
         Put32(b, 164, static_cast<uint32_t>(-(1 << 20)));
       },
       ZEL::kErrStorage},
      {"table check word",
       [](auto &b) {
         // 5 + -4 leaves 1, so the root table's own check word fails.
         Put32(b, 1536, 5);
         Put32(b, 1540, static_cast<uint32_t>(-4));
       },
       STG_E_DOCFILECORRUPT},
      {"table of 1025",
       [](auto &b) {
         // The check word fits, so it is the size of the count that is refused, with another error
         // than a table that is merely too short for its count.
         Put32(b, 1536, 1025);
         Put32(b, 1540, static_cast<uint32_t>(-1025));
       },
       STG_E_INSUFFICIENTMEMORY},
      {"short table",
       [](auto &b) {
         // Two entries need 8 + 2 * 160 = 328 bytes, but the root's end record still gives the
         // table 168.
         Put32(b, 1536, 2);
         Put32(b, 1540, static_cast<uint32_t>(-2));
       },
       ZEL::kErrStorage},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = good;
    c.patch(bytes);
    IStorage *stg = nullptr;
    EXPECT_EQ(OpenBytes(bytes, &stg), c.expect) << c.what;
    // Where the open succeeds, the stream must also read back, so an accepted header has to lead
    // to the right data and not just to S_OK.
    if (stg) {
      EXPECT_EQ(ReadStream(stg, u"S"), "hello") << c.what;
      stg->Release();
    }
  }
}

// Shows that the choice of copy depends on bit 0 alone: selector 3 is binary 11 and picks the
// second copy just as 1 would.
TEST(CompoundFormat, SelectorBitZeroNamesTheCopy) {
  std::vector<uint8_t> b = SmallFile();
  // Copy 1 gets copy 0's values; copy 0 is spoilt. Selector 3 means copy 1.
  std::memcpy(&b[160], &b[156], 4);
  // All four parts must move together, since count, check word, map cluster and root entry
  // describe one state. They are copied before the first copy is spoilt below.
  std::memcpy(&b[168], &b[164], 4);
  std::memcpy(&b[176], &b[172], 4);
  // The root entries are 160 bytes each, so the second lies at 184 + 160 = 344.
  std::memcpy(&b[344], &b[184], 160);
  // 256 and 0 don't cancel, so an open that used the first copy would fail with STG_E_OLDFORMAT as
  // in HeaderChecks.
  Put32(b, 156, 256);
  Put32(b, 164, 0);
  Put32(b, 148, 3);
  IStorage *stg = nullptr;
  ASSERT_EQ(OpenBytes(b, &stg), S_OK);
  EXPECT_EQ(ReadStream(stg, u"S"), "hello");
  stg->Release();
}

TEST(CompoundFormat, LargestClustersAreAccepted) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, 17, &stg), S_OK);
  // With clusters of 131072 bytes, 200000 bytes need two, so the read back also follows a link of
  // the map.
  WriteStream(stg, u"S", std::string(200000, 'x'));
  stg->Release();
  EXPECT_EQ(Get32(lb->data, 152), 17u);
  IStorage *again = nullptr;
  ASSERT_EQ(OpenBytes(lb->data, &again), S_OK);
  EXPECT_EQ(ReadStream(again, u"S"), std::string(200000, 'x'));
  again->Release();
  lb->Release();
  IStorage *bad = nullptr;
  auto *lb2 = new MemLockBytes();
  // The limit is enforced on create as well as on open, but with different errors: a bad argument
  // here, an unsupported format for a header with 18.
  EXPECT_EQ(ZELStgCreateStorageOnLockBytes(lb2, kRW, 18, &bad), STG_E_INVALIDPARAMETER);
  lb2->Release();
}

// When data ends exactly on a cluster boundary, the end can be named in two ways, and a reader has
// to accept both. The first is what the writer produces; the second is made by hand by moving
// cluster 5 from the free list into the stream's chain.
TEST(CompoundFormat, BothEndReferenceFormsOfAFullCluster) {
  std::string content(1024, 'q');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  std::vector<uint8_t> b = SmallFile(content);
  // The stream is cluster 2, written as (1024, 2 | top). Form two: cluster 2 links to an
  // empty cluster 5 and the end record names it.
  const size_t entry = 1544;
  // Offset 88 of the entry is the cluster of the end record. The top bit marks the form in which
  // the end lies just behind the full cluster 2.
  EXPECT_EQ(Get32(b, entry + 88), 2u | 0x80000000u);
  IStorage *stg = nullptr;
  ASSERT_EQ(OpenBytes(b, &stg), S_OK);
  EXPECT_EQ(ReadStream(stg, u"S"), content);
  stg->Release();
  const size_t map = 512 + (Get32(b, 172) - 2) * 1024;
  uint32_t freeHead = Get32(b, map);
  // The edits below have cluster 5 and 6 built in, so the test must stop if the free list starts
  // elsewhere.
  ASSERT_EQ(freeHead, 5u);
  Put32(b, map, 6);                       // free list now starts at 6
  Put32(b, map + 6 * 8 + 4, 0x80000000);  // 6 is first free
  Put32(b, map + 2 * 8, 5);               // 2 -> 5
  Put32(b, map + 5 * 8, 0);
  // Previous cluster 2 with a clear top bit: cluster 5 is now in use and linked both ways.
  Put32(b, map + 5 * 8 + 4, 2);
  // The offset part of the end record stays as it was; just the cluster changes, from 2 with the
  // top bit to 5.
  Put32(b, entry + 88, 5);
  ASSERT_EQ(OpenBytes(b, &stg), S_OK);
  EXPECT_EQ(ReadStream(stg, u"S"), content);
  stg->Release();
}

// A version-21 file: old header, old 128-byte entries, cluster base 1.
static std::vector<uint8_t> OldFile() {
  std::vector<uint8_t> b(512 + 3 * 1024, 0);
  std::memcpy(&b[0], u"Morvelanthics Compound File", 54);
  Put32(b, 128, 21);
  Put32(b, 132, 512);
  Put32(b, 136, 131072);
  Put32(b, 140, 0x7FFFFFFF);
  Put32(b, 256, 10);
  Put32(b, 260, 128);
  // Root entry: table in cluster 2 (offset 1536), one 128-byte entry.
  std::memcpy(&b[264], u"ZELRootStorage", 28);
  Put32(b, 264 + 68, 2);
  Put32(b, 264 + 72, 1);
  Put32(b, 264 + 76, 128);
  Put32(b, 264 + 80, 2);
  Put32(b, 404, 3);  // map in cluster 3 (offset 2560)
  // Cluster 1 (offset 512) holds the stream "Old".
  std::memcpy(&b[512], "old data", 8);
  const size_t t = 1536;
  std::memcpy(&b[t], u"Old", 6);
  Put32(b, t + 68, 1);
  Put32(b, t + 72, 2);
  Put32(b, t + 76, 8);
  Put32(b, t + 80, 1);
  const size_t map = 2560;
  // Clusters 1 to 3 hold stream, table and map, so the free list starts at 4.
  Put32(b, map + 0, 4);
  Put32(b, map + 4, 0x80000000);
  for (uint32_t c = 4; c < 128; ++c) {
    Put32(b, map + 8 * c, c == 127 ? 0 : c + 1);
    Put32(b, map + 8 * c + 4, 0x80000000 | (c == 4 ? 0 : c - 1));
  }
  return b;
}

// Without a second copy in the header there is nothing to switch to, and a transacted open of the
// old file is refused. A direct write first moves the file to version 22, after which the same
// transacted open works.
TEST(CompoundFormat, OldVersionIsReadAndBroughtToVersion22OnWrite) {
  std::vector<uint8_t> b = OldFile();
  IStorage *stg = nullptr;
  ASSERT_EQ(OpenBytes(b, &stg), S_OK);
  EXPECT_EQ(ReadStream(stg, u"Old"), "old data");
  stg->Release();
  ASSERT_EQ(OpenBytes(b, &stg, kTx), ZEL::kErrStorage);

  auto *lb = new MemLockBytes(b);
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kRW, 0, &stg), S_OK);
  WriteStream(stg, u"New", "new data");
  stg->Release();
  EXPECT_EQ(Get32(lb->data, 128), 22u);
  ASSERT_EQ(OpenBytes(lb->data, &stg, kTx), S_OK);
  EXPECT_EQ(ReadStream(stg, u"Old"), "old data");
  EXPECT_EQ(ReadStream(stg, u"New"), "new data");
  stg->Release();
  lb->Release();
}

// Follows the links in the map through one stream's life: 1024 bytes take cluster 2, one more byte
// links 3 behind it, 3000 bytes add 4, and size 0 gives back all but 2.
TEST(CompoundAllocator, ChainsGrowAndShrink) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, 0, &stg), S_OK);
  // The cast relies on the create call returning this concrete class, which gives the test a view
  // of the live map.
  auto *alloc = static_cast<ZEL::ZELStorage *>(stg)->Allocator();
  EXPECT_EQ(alloc->Count(), 128u);
  IStream *s = nullptr;
  ASSERT_EQ(stg->CreateStream(u"A", kRW, 0, 0, &s), S_OK);
  std::string kb(1024, 'k');
  ULONG n = 0;
  // Exactly one full cluster: the free list must move on by one, to 3, and not by two.
  ASSERT_EQ(s->Write(kb.data(), 1024, &n), S_OK);
  STATSTG st{};
  s->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize.QuadPart, 1024u);
  EXPECT_EQ(alloc->Map()[0].low, 3u);  // the stream took cluster 2, the first free one
  ASSERT_EQ(s->Write("z", 1, &n), S_OK);
  EXPECT_EQ(alloc->Map()[2].low, 3u);  // appended 3 after 2
  // Grow to three clusters, truncate to 0: direct mode keeps the first cluster.
  ULARGE_INTEGER size;
  size.QuadPart = 3000;
  ASSERT_EQ(s->SetSize(size), S_OK);
  EXPECT_EQ(alloc->Map()[3].low, 4u);
  size.QuadPart = 0;
  ASSERT_EQ(s->SetSize(size), S_OK);
  // Cluster 2 stays as a chain of one, so its link must be cut; otherwise the stream would still
  // lead to clusters on the free list.
  EXPECT_EQ(alloc->Map()[2].low, 0u);
  EXPECT_NE(alloc->Map()[3].high & 0x80000000u, 0u);
  s->Release();
  stg->Release();
  lb->Release();
}

// 130 KiB needs 130 clusters of 1 KiB, more than the 128 entries a new map has. The count must
// grow to another multiple of 128, in memory and in the header, since an open refuses any other
// count.
TEST(CompoundAllocator, MapGrowsByWholeClusters) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, 0, &stg), S_OK);
  WriteStream(stg, u"Big", std::string(130 * 1024, 'b'));
  auto *alloc = static_cast<ZEL::ZELStorage *>(stg)->Allocator();
  EXPECT_EQ(alloc->Count() % 128, 0u);
  EXPECT_GT(alloc->Count(), 128u);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(Get32(lb->data, 156) % 128, 0u);
  stg->Release();
  IStorage *again = nullptr;
  ASSERT_EQ(OpenBytes(lb->data, &again), S_OK);
  EXPECT_EQ(ReadStream(again, u"Big"), std::string(130 * 1024, 'b'));
  again->Release();
  lb->Release();
}

// Pins down the order that protects a commit: the first write to a committed cluster goes to a
// copy, later writes reuse that copy, and the header that makes the new state current is written
// after all else.
TEST(CompoundTransacted, CopyOnWriteAndCommitOrder) {
  std::string content(1500, 'a');
  std::vector<uint8_t> base = SmallFile(content);
  auto *lb = new MemLockBytes(base);
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  auto *alloc = static_cast<ZEL::ZELStorage *>(stg)->Allocator();
  IStream *s = nullptr;
  ASSERT_EQ(stg->OpenStream(u"S", nullptr, kRW, 0, &s), S_OK);
  const uint32_t first = 2;  // the stream was written first
  LARGE_INTEGER at;
  at.QuadPart = 10;
  s->Seek(at, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(s->Write("X", 1, nullptr), S_OK);
  // Entry 1 of the map heads the pending list. Cluster 2 still belongs to the committed state, so
  // it must not go to the free list yet, where it could be overwritten.
  EXPECT_EQ(alloc->Map()[1].low, first);  // the old cluster waits in the pending list
  auto writesBefore = lb->log.size();
  at.QuadPart = 20;
  s->Seek(at, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(s->Write("Y", 1, nullptr), S_OK);
  // Byte 20 lies in the cluster already copied for byte 10, so one write to the file is enough.
  EXPECT_EQ(lb->log.size(), writesBefore + 1);  // no second copy
  s->Release();
  // Cleared after the stream's release, so the log holds just the writes of Commit.
  lb->log.clear();
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  ASSERT_FALSE(lb->log.empty());
  EXPECT_EQ(lb->log.back().offset, 0u);  // the selector is written last
  // 152 bytes reach from the start of the header through the selector, which takes bytes 148 to
  // 151.
  EXPECT_EQ(lb->log.back().count, 152u);
  // The base file had selector 0, so the commit must have switched to the second copy.
  EXPECT_EQ(Get32(lb->data, 148) & 1, 1u);
  // The old copy is untouched until the selector switched: the old image still opens.
  std::string want = content;
  want[10] = 'X';
  want[20] = 'Y';
  EXPECT_EQ(ReadStream(stg, u"S"), want);
  stg->Release();
  IStorage *again = nullptr;
  ASSERT_EQ(OpenBytes(lb->data, &again), S_OK);
  EXPECT_EQ(ReadStream(again, u"S"), want);
  again->Release();
  lb->Release();
}

// A one-byte write in the middle of a cluster must carry over the bytes before and behind it: 0 to
// 1004 and 1006 to 1009. The digits differ from place to place, so shifted bytes would show.
TEST(CompoundTransacted, PartialClusterCopyKeepsOtherBytes) {
  std::string content(1010, 'a');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('0' + i % 10);
  auto *lb = new MemLockBytes(SmallFile(content));
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  IStream *s = nullptr;
  ASSERT_EQ(stg->OpenStream(u"S", nullptr, kRW, 0, &s), S_OK);
  LARGE_INTEGER at;
  at.QuadPart = 1005;
  s->Seek(at, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(s->Write("#", 1, nullptr), S_OK);
  s->Release();
  content[1005] = '#';
  EXPECT_EQ(ReadStream(stg, u"S"), content);
  stg->Release();
  lb->Release();
}

// Direct mode keeps the first cluster on truncation, but here that cluster is still part of the
// committed state. The new content must therefore go elsewhere, which the byte compare before
// Commit proves.
TEST(CompoundTransacted, TruncateToZeroUsesAFreshChain) {
  auto *lb = new MemLockBytes(SmallFile(std::string(3000, 'a')));
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  std::vector<uint8_t> committed = lb->data;
  IStream *s = nullptr;
  ASSERT_EQ(stg->OpenStream(u"S", nullptr, kRW, 0, &s), S_OK);
  ULARGE_INTEGER zero;
  zero.QuadPart = 0;
  ASSERT_EQ(s->SetSize(zero), S_OK);
  ASSERT_EQ(s->Write("new", 3, nullptr), S_OK);
  s->Release();
  // Nothing of the committed state was overwritten.
  for (size_t i = 0; i < committed.size(); ++i) ASSERT_EQ(lb->data[i], committed[i]) << i;
  EXPECT_EQ(ReadStream(stg, u"S"), "new");
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  IStorage *again = nullptr;
  ASSERT_EQ(OpenBytes(lb->data, &again), S_OK);
  EXPECT_EQ(ReadStream(again, u"S"), "new");
  again->Release();
  lb->Release();
}

// After the shrink to 500, offset 600 lies past the stream's end but inside the cluster whose
// first 1010 bytes are committed. A write there has to go to a copy although the stream itself no
// longer reaches that far.
TEST(CompoundTransacted, ShrinkThenWriteNeverTouchesTheCommittedBytes) {
  auto *lb = new MemLockBytes(SmallFile(std::string(1010, 'a')));
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  std::vector<uint8_t> committed = lb->data;
  IStream *s = nullptr;
  ASSERT_EQ(stg->OpenStream(u"S", nullptr, kRW, 0, &s), S_OK);
  ULARGE_INTEGER size;
  size.QuadPart = 500;
  ASSERT_EQ(s->SetSize(size), S_OK);
  LARGE_INTEGER at;
  at.QuadPart = 600;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Write("zzzz", 4, nullptr), S_OK);
  s->Release();
  for (size_t i = 0; i < committed.size(); ++i) ASSERT_EQ(lb->data[i], committed[i]) << i;
  stg->Release();
  lb->Release();
}

TEST(CompoundTransacted, RevertDiscardsChanges) {
  auto *lb = new MemLockBytes(SmallFile("before"));
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  WriteStream(stg, u"S", "after!");
  WriteStream(stg, u"T", "extra");
  IStream *open = nullptr;
  ASSERT_EQ(stg->OpenStream(u"T", nullptr, kRW, 0, &open), S_OK);
  // An open stream blocks Revert, and the refusal leaves the storage usable: once the stream is
  // released, the same call succeeds.
  EXPECT_EQ(stg->Revert(), STG_E_ACCESSDENIED);
  open->Release();
  ASSERT_EQ(stg->Revert(), S_OK);
  EXPECT_EQ(ReadStream(stg, u"S"), "before");
  IStream *t = nullptr;
  EXPECT_EQ(stg->OpenStream(u"T", nullptr, kRW, 0, &t), STG_E_FILENOTFOUND);
  // Revert must leave a state that can be changed and committed again, not just read.
  WriteStream(stg, u"S", "third");
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  IStorage *again = nullptr;
  ASSERT_EQ(OpenBytes(lb->data, &again), S_OK);
  EXPECT_EQ(ReadStream(again, u"S"), "third");
  again->Release();
  lb->Release();
}

TEST(CompoundTransacted, ManyCommitsStayReadable) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  Tree want;
  for (int round = 0; round < 30; ++round) {
    FillTree(stg, round, &want);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK) << round;
    // The check opens a copy of the bytes while the writing storage is still open, so it sees what
    // a reader would find right after that commit.
    IStorage *check = nullptr;
    ASSERT_EQ(OpenBytes(lb->data, &check), S_OK) << round;
    EXPECT_EQ(ReadTree(check), want) << round;
    check->Release();
  }
  stg->Release();
  const size_t size = lb->data.size();
  lb->Release();
  // A bound on the size catches clusters that are lost on each commit, which the content checks
  // alone would not notice.
  EXPECT_LT(size, 200u * 1024);  // released clusters are reused
}

TEST(CompoundAllocator, DirectCommitsReuseTheMapRun) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, 0, &stg), S_OK);
  WriteStream(stg, u"S", std::string(4000, 's'));
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  size_t size = 0;
  for (int i = 0; i < 20; ++i) {
    WriteStream(stg, u"S", std::string(4000, static_cast<char>('a' + i)));
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    // The size is taken after the third commit, to let the file reach its steady size; the 17
    // commits that follow must not add a byte.
    if (i == 2) size = lb->data.size();
  }
  EXPECT_EQ(lb->data.size(), size);
  stg->Release();
  IStorage *again = nullptr;
  ASSERT_EQ(OpenBytes(lb->data, &again), S_OK);
  // The last round is i = 19, and 'a' + 19 is 't'.
  EXPECT_EQ(ReadStream(again, u"S"), std::string(4000, 't'));
  again->Release();
  lb->Release();
}

// Element names: the ASCII letters without regard to case, every other unit exactly, and the
// shorter name's end ends the compare (no unit past either terminator is read).
TEST(CompoundNames, NamesCompareByLengthAndAsciiLetterCase) {
  // Several pairs differ by exactly 0x20, the distance between upper and lower case, without being
  // ASCII letters: they would wrongly match if that bit were simply ignored.
  struct Case {
    const char16_t *a;
    const char16_t *b;
    bool equal;
  } cases[] = {
      {u"ChannelSettings", u"ChannelSettings", true},
      {u"ChannelSettings", u"CHANNELSETTINGS", true},
      {u"ChannelSettings ", u"ChannelSettings", false},  // a space is no terminator
      {u"ChannelSettings", u"ChannelSettings ", false},
      {u"Macro0", u"Macro", false},
      {u"", u"", true},
      {u"@", u"`", false},            // 0x40 and 0x60 are no letters
      {u"[", u"{", false},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", false},  // above U+007F: exactly
      {u"\u00e9t\u00e9", u"\u00e9T\u00e9", true},
      {u"a\u0100", u"A\u0120", false},
  };
  for (const Case &c : cases) {
    // The units are narrowed to char for the trace text alone; the compare below gets the full
    // 16-bit names.
    SCOPED_TRACE(std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a)) + " / " +
                 std::string(c.b, c.b + std::char_traits<char16_t>::length(c.b)));
    // Each name in a buffer of its own length, so that a read past its end is caught.
    std::vector<WCHAR> a(c.a, c.a + std::char_traits<char16_t>::length(c.a) + 1);
    std::vector<WCHAR> b(c.b, c.b + std::char_traits<char16_t>::length(c.b) + 1);
    EXPECT_EQ(ZEL::NamesEqual(a.data(), b.data()), c.equal);
    // Both orders are tried, so the result can't depend on which of the names is the shorter one.
    EXPECT_EQ(ZEL::NamesEqual(b.data(), a.data()), c.equal);
  }
}
