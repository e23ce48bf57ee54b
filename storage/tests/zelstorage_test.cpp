// Streams and storages of the compound file.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "storage/testing/memlockbytes.h"
#include "storage/tests/stgtest_util.h"

using namespace zeltest;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kTx = kRW | STGM_TRANSACTED | STGM_NOSCRATCH;

// gtest builds a new fixture for each test, so each starts with new lock bytes and a storage
// created on them. The fixture keeps its own reference to lb, so the bytes outlive a released stg
// and can be opened again. TearDown drops stg first, since its last Release still commits to lb.
class ZelStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, 0, &stg), S_OK); }
  void TearDown() override {
    if (stg) stg->Release();
    lb->Release();
  }
  // The last Release of the root commits, so what the new storage reads has gone through lb.
  // Streams and sub-storages hold a reference to the storage they came from; a test must release
  // them before it calls this, or the old root stays alive uncommitted beside the new one. stg is
  // nulled so that a failed open leaves nothing for TearDown to release twice.
  IStorage *Reopen(DWORD mode = STGM_READ) {
    stg->Release();
    stg = nullptr;
    EXPECT_EQ(ZELStgOpenStorageOnLockBytes(lb, mode, 0, &stg), S_OK);
    return stg;
  }
  MemLockBytes *lb = new MemLockBytes();
  IStorage *stg = nullptr;
};

LARGE_INTEGER Li(int64_t v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

}  // namespace

TEST_F(ZelStorageTest, StreamReadWriteSeek) {
  IStream *s = nullptr;
  ASSERT_EQ(stg->CreateStream(u"S", kRW, 0, 0, &s), S_OK);
  std::string data(3000, 'x');
  // 7 is odd, so 256 bytes in a row all differ and a read from a nearby wrong offset shows.
  // data[100] is 700 mod 256 = 188, data[101] is 195.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ULONG n = 0;
  ASSERT_EQ(s->Write(data.data(), 3000, &n), S_OK);
  ULARGE_INTEGER pos;
  ASSERT_EQ(s->Seek(Li(0), STREAM_SEEK_SET, &pos), S_OK);
  std::string back(3000, '\0');
  ASSERT_EQ(s->Read(back.data(), 3000, &n), S_OK);
  EXPECT_EQ(n, 3000u);
  EXPECT_EQ(back, data);
  // Reading at the end gives nothing and S_OK.
  EXPECT_EQ(s->Read(back.data(), 10, &n), S_OK);
  EXPECT_EQ(n, 0u);
  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 3000u);
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(std::u16string(st.pwcsName), u"S");
  CoTaskMemFree(st.pwcsName);
  // Seeking beyond the end extends the stream.
  ASSERT_EQ(s->Seek(Li(5000), STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 5000u);
  s->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize.QuadPart, 5000u);
  ASSERT_EQ(s->Seek(Li(3000), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Read(back.data(), 2000, &n), S_OK);
  EXPECT_EQ(n, 2000u);
  // Bad seeks leave the position.
  EXPECT_EQ(s->Seek(Li(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->Seek(Li(0), 3, nullptr), STG_E_INVALIDFUNCTION);
  // A zero move from the current position reports it: 3000 + 2000 read = 5000, untouched by the
  // two refused seeks.
  ASSERT_EQ(s->Seek(Li(0), STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 5000u);
  // The end is 5000, so the move gives 5000 - 4900 = 100, the position the clone starts from.
  ASSERT_EQ(s->Seek(Li(-4900), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 100u);
  // A clone keeps its own position.
  IStream *c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  char a = 0, b = 0;
  ASSERT_EQ(c->Read(&a, 1, &n), S_OK);
  EXPECT_EQ(a, data[100]);
  ASSERT_EQ(s->Seek(Li(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Read(&b, 1, &n), S_OK);
  EXPECT_EQ(b, data[0]);
  ASSERT_EQ(c->Read(&a, 1, &n), S_OK);
  EXPECT_EQ(a, data[101]);
  c->Release();
  EXPECT_EQ(s->Revert(), E_NOTIMPL);
  EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
  IUnknown *seq = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_ISequentialStream, reinterpret_cast<void **>(&seq)),
            E_NOINTERFACE);
  s->Release();
  Reopen();
  std::string all = ReadStream(stg, u"S");
  ASSERT_EQ(all.size(), 5000u);
  EXPECT_EQ(all.substr(0, 3000), data);
}

// A stream opened for reading, in a file opened for reading or writing, keeps its size: a seek
// past the end is allowed, reads there read nothing, and a seek back reads the bytes again.
TEST_F(ZelStorageTest, SeeksPastTheEndOfAStreamOpenedForReadingNeverGrowIt) {
  WriteStream(stg, u"S", std::string(3000, 'r'));
  WriteStream(stg, u"Empty", "");
  // Both ways into the read-only path of Seek: with STGM_READ the file itself is not writable,
  // with kRW just the stream's mode is STGM_READ.
  for (const DWORD fileMode : {DWORD(STGM_READ), kRW}) {
    SCOPED_TRACE(fileMode);
    Reopen(fileMode);
    const size_t fileSize = lb->data.size();
    for (const char16_t *name : {u"S", u"Empty"}) {
      IStream *s = nullptr;
      ASSERT_EQ(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
      STATSTG st{};
      s->Stat(&st, STATFLAG_NONAME);
      const uint64_t size = st.cbSize.QuadPart;
      ULARGE_INTEGER pos{};
      // Far beyond both sizes, 3000 and 0: the distance past the end is kept in the stream object,
      // and the next relative seek counts from it, 0x7C000000 + 16 = 0x7C000010.
      ASSERT_EQ(s->Seek(Li(0x7C000000), STREAM_SEEK_SET, &pos), S_OK);
      EXPECT_EQ(pos.QuadPart, 0x7C000000u);
      ASSERT_EQ(s->Seek(Li(16), STREAM_SEEK_CUR, &pos), S_OK);
      EXPECT_EQ(pos.QuadPart, 0x7C000010u);
      char buffer[8] = {};
      ULONG n = 99;
      EXPECT_EQ(s->Read(buffer, 8, &n), S_OK);
      EXPECT_EQ(n, 0u);
      ASSERT_EQ(s->Seek(Li(100), STREAM_SEEK_END, &pos), S_OK);
      EXPECT_EQ(pos.QuadPart, size + 100);
      // The position is size + 100, so this move aims at -1. For S that is 3100 - 3101.
      EXPECT_EQ(s->Seek(Li(-int64_t(size) - 101), STREAM_SEEK_CUR, &pos), STG_E_INVALIDPOINTER);
      s->Stat(&st, STATFLAG_NONAME);
      EXPECT_EQ(st.cbSize.QuadPart, size);
      // Back inside: the bytes are there.
      ASSERT_EQ(s->Seek(Li(-int64_t(size) - 90), STREAM_SEEK_CUR, &pos), S_OK);
      // size + 100 - size - 90 = 10, which also shows that the refused seek left the position at
      // size + 100. In S position 10 lies inside the data; in Empty it is still past the end,
      // hence no bytes below.
      EXPECT_EQ(pos.QuadPart, size ? 10u : 10u);
      n = 0;
      EXPECT_EQ(s->Read(buffer, 8, &n), S_OK);
      EXPECT_EQ(n, size ? 8u : 0u);
      if (size) EXPECT_EQ(std::string(buffer, 8), std::string(8, 'r'));
      s->Release();
    }
    EXPECT_EQ(lb->data.size(), fileSize);
  }
  Reopen();
  EXPECT_EQ(ReadStream(stg, u"S"), std::string(3000, 'r'));
}

// Creation looks for a clash among elements of the same kind, so a storage X and a stream x can
// live side by side, and each is opened through its own method.
TEST_F(ZelStorageTest, StreamAndStorageMayShareAName) {
  IStorage *sub = nullptr;
  ASSERT_EQ(stg->CreateStorage(u"X", kRW, 0, 0, &sub), S_OK);
  WriteStream(sub, u"Inner", "inner");
  sub->Release();
  WriteStream(stg, u"x", "stream");  // names compare without regard to letter case
  IStorage *again = nullptr;
  EXPECT_EQ(stg->CreateStorage(u"X", kRW, 0, 0, &again), STG_E_FILEALREADYEXISTS);
  IStream *s = nullptr;
  EXPECT_EQ(stg->CreateStream(u"X", kRW, 0, 0, &s), STG_E_FILEALREADYEXISTS);
  // STGM_CREATE replaces the stream, never the storage of the same name.
  ASSERT_EQ(stg->CreateStream(u"X", kRW | STGM_CREATE, 0, 0, &s), S_OK);
  STATSTG st{};
  s->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize.QuadPart, 0u);
  s->Release();
  Reopen();
  EXPECT_EQ(ReadStream(stg, u"X"), "");
  ASSERT_EQ(stg->OpenStorage(u"x", nullptr, STGM_READ, nullptr, 0, &sub), S_OK);
  EXPECT_EQ(ReadStream(sub, u"Inner"), "inner");
  sub->Release();
}

TEST_F(ZelStorageTest, NamesAndTheElementLimit) {
  IStream *s = nullptr;
  // 34 characters; a name holds at most 31 and a terminating null.
  EXPECT_EQ(stg->CreateStream(u"0123456789012345678901234567890123", kRW, 0, 0, &s),
            STG_E_INVALIDNAME);
  EXPECT_EQ(stg->CreateStream(u"", kRW, 0, 0, &s), STG_E_INVALIDNAME);
  for (int i = 0; i < 1024; ++i) {
    // Names run from EAA0 and EAB0 through EBB0 (i = 33) to i = 1023; the last digit stays 0 below
    // 1024. The 32 characters from 'A' on end before 'a', so no two names are equal when letter
    // case is ignored.
    std::u16string name = u"E" + std::u16string(1, static_cast<char16_t>(u'A' + i / 32 % 32)) +
                          std::u16string(1, static_cast<char16_t>(u'A' + i % 32)) +
                          std::u16string(1, static_cast<char16_t>(u'0' + i / 1024));
    ASSERT_EQ(stg->CreateStream(name.c_str(), kRW, 0, 0, &s), S_OK) << i;
    s->Release();
  }
  // The list starts with room for 4 and grows by 4 to 1024; the next step, 1028, passes the limit.
  EXPECT_EQ(stg->CreateStream(u"OneMore", kRW, 0, 0, &s), STG_E_INSUFFICIENTMEMORY);
  IStorage *sub = nullptr;
  // The same refusal, with the code CreateStorage puts in place of the exception.
  EXPECT_EQ(stg->CreateStorage(u"OneMore", kRW, 0, 0, &sub), E_FAIL);
  // Read back with 1024 entries its capacity is 1024: the next element is refused.
  Reopen(kRW);
  EXPECT_EQ(stg->CreateStream(u"OneMore", kRW, 0, 0, &s), STG_E_INSUFFICIENTMEMORY);
  ASSERT_EQ(stg->DestroyElement(u"EAA0"), S_OK);
  ASSERT_EQ(stg->DestroyElement(u"EAB0"), S_OK);
  // 1022 entries read from a file: capacity 1022 would grow to 1026.
  Reopen(kRW);
  EXPECT_EQ(stg->CreateStream(u"OneMore", kRW, 0, 0, &s), STG_E_INSUFFICIENTMEMORY);
}

TEST_F(ZelStorageTest, DestroyRenameAndOpenObjects) {
  IStorage *sub = nullptr;
  ASSERT_EQ(stg->CreateStorage(u"Sub", kRW, 0, 0, &sub), S_OK);
  WriteStream(sub, u"A", std::string(3000, 'a'));
  IStorage *deeper = nullptr;
  ASSERT_EQ(sub->CreateStorage(u"Deeper", kRW, 0, 0, &deeper), S_OK);
  WriteStream(deeper, u"B", "b");
  deeper->Release();
  // Opening the same sub-storage again gives the same element list.
  IStorage *twice = nullptr;
  ASSERT_EQ(stg->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, &twice), S_OK);
  // twice is the same object as sub, so an element added through one is seen through the other
  // without a commit.
  WriteStream(twice, u"C", "c");
  EXPECT_EQ(ReadStream(sub, u"C"), "c");
  twice->Release();
  // An element with open objects cannot be destroyed.
  EXPECT_EQ(stg->DestroyElement(u"Sub"), STG_E_ACCESSDENIED);
  IStream *open = nullptr;
  ASSERT_EQ(sub->OpenStream(u"A", nullptr, kRW, 0, &open), S_OK);
  EXPECT_EQ(sub->DestroyElement(u"A"), STG_E_ACCESSDENIED);
  // A stream keeps its storage alive.
  sub->Release();
  // open still holds the storage, so the read below works after the caller's own reference is
  // gone.
  sub = nullptr;
  char c;
  ULONG n;
  EXPECT_EQ(open->Read(&c, 1, &n), S_OK);
  EXPECT_EQ(c, 'a');
  open->Release();
  auto *alloc = static_cast<ZEL::ZELStorage *>(stg)->Allocator();
  // Counts the map entries from 2 on whose high field has its top bit set, the mark this test
  // takes for a free cluster.
  const uint32_t freeBefore = [&] {
    uint32_t f = 0;
    for (uint32_t i = 2; i < alloc->Count(); ++i) f += (alloc->Map()[i].high >> 31);
    return f;
  }();
  ASSERT_EQ(stg->DestroyElement(u"Sub"), S_OK);
  uint32_t freeAfter = 0;
  for (uint32_t i = 2; i < alloc->Count(); ++i) freeAfter += (alloc->Map()[i].high >> 31);
  // Stream A fills 3 clusters of 1024 bytes with its 3000, B and C take 1 each, which makes 5; the
  // tables of Sub and Deeper may add more, hence GE.
  EXPECT_GE(freeAfter, freeBefore + 5);  // its clusters went back to the free list
  EXPECT_EQ(stg->DestroyElement(u"Sub"), STG_E_FILENOTFOUND);
  WriteStream(stg, u"Old", "1");
  WriteStream(stg, u"Other", "2");
  EXPECT_EQ(stg->RenameElement(u"Old", u"Other"), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(stg->RenameElement(u"Missing", u"New"), STG_E_FILENOTFOUND);
  ASSERT_EQ(stg->RenameElement(u"Old", u"New"), S_OK);
  Reopen();
  EXPECT_EQ(ReadStream(stg, u"New"), "1");
  EXPECT_EQ(ReadStream(stg, u"Old"), "<missing>");
}

TEST_F(ZelStorageTest, CopyToAnotherFile) {
  Tree want;
  FillTree(stg, 4, &want);
  CLSID cls = {0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  IStorage *sub = nullptr;
  ASSERT_EQ(stg->OpenStorage(u"Sub1", nullptr, kRW, nullptr, 0, &sub), S_OK);
  ASSERT_EQ(sub->SetClass(cls), S_OK);
  sub->Release();
  auto *lb2 = new MemLockBytes();
  IStorage *dst = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb2, kRW, 0, &dst), S_OK);
  IID iid = IID_IStream;
  EXPECT_EQ(stg->CopyTo(1, &iid, nullptr, dst), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(stg->CopyTo(0, nullptr, nullptr, nullptr), STG_E_INVALIDPOINTER);
  OLECHAR top[] = u"Top";
  OLECHAR *exclude[] = {top, nullptr};
  ASSERT_EQ(stg->CopyTo(0, nullptr, exclude, dst), S_OK);
  dst->Release();
  IStorage *check = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb2, STGM_READ, 0, &check), S_OK);
  Tree got = ReadTree(check);
  want.erase("Top");
  EXPECT_EQ(got, want);
  ASSERT_EQ(check->OpenStorage(u"Sub1", nullptr, STGM_READ, nullptr, 0, &sub), S_OK);
  STATSTG st{};
  sub->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.clsid, cls);
  EXPECT_EQ(st.type, STGTY_STORAGE);
  sub->Release();
  check->Release();
  lb2->Release();
}

TEST_F(ZelStorageTest, ReleaseCommitsAndEnumeratorCounts) {
  WriteStream(stg, u"One", "1");
  WriteStream(stg, u"Two", "22");
  IEnumSTATSTG *e = nullptr;
  ASSERT_EQ(stg->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st[3];
  ULONG n = 0;
  EXPECT_EQ(e->Next(3, st, &n), S_FALSE);
  EXPECT_EQ(n, 2u);
  for (ULONG i = 0; i < n; ++i) CoTaskMemFree(st[i].pwcsName);
  EXPECT_EQ(e->Reset(), E_NOTIMPL);
  e->Release();
  FILETIME t{1, 2};
  ASSERT_EQ(stg->SetElementTimes(u"One", &t, nullptr, &t), S_OK);
  Reopen();
  EXPECT_EQ(ReadStream(stg, u"Two"), "22");
  STATSTG rs{};
  ASSERT_EQ(stg->Stat(&rs, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(rs.type, STGTY_STORAGE);
  EXPECT_EQ(stg->MoveElementTo(u"One", nullptr, u"x", 0), E_NOTIMPL);
}

TEST(ZelStorageTransacted, SetSizeZeroThenWriteKeepsCommittedClusters) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  WriteStream(stg, u"S", std::string(2500, 's'));
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  IStream *s = nullptr;
  ASSERT_EQ(stg->OpenStream(u"S", nullptr, kRW, 0, &s), S_OK);
  ULARGE_INTEGER zero{};
  // Under a transaction the emptied chain is set aside rather than freed, so that the following
  // write takes another cluster.
  ASSERT_EQ(s->SetSize(zero), S_OK);
  auto *alloc = static_cast<ZEL::ZELStorage *>(stg)->Allocator();
  EXPECT_NE(alloc->Map()[1].low, 0u);  // the old first cluster is pending
  ASSERT_EQ(s->Write("abc", 3, nullptr), S_OK);
  s->Release();
  // A snapshot of the file with the change still uncommitted, as if the program stopped here. It
  // must open with the old content.
  std::vector<uint8_t> before = lb->data;
  IStorage *old = nullptr;
  auto *copy = new MemLockBytes(before);
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(copy, STGM_READ, 0, &old), S_OK);
  EXPECT_EQ(ReadStream(old, u"S"), std::string(2500, 's'));
  old->Release();
  copy->Release();
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(ReadStream(stg, u"S"), "abc");
  stg->Release();
  lb->Release();
}

TEST(ZelStorageTransacted, ReadOnlyRootWritesNothing) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, 0, &stg), S_OK);
  WriteStream(stg, u"S", "s");
  stg->Release();
  // Taken after the creating storage is released, whose commit still writes. From here on the
  // count must not move: Commit on a file opened for reading answers S_OK and does nothing, and
  // the last Release goes the same way.
  const int writes = lb->writes;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ, 0, &stg), S_OK);
  EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  EXPECT_EQ(lb->writes, writes);
  lb->Release();
}

TEST(ZelStorageThreads, TwoThreadsWriteStreamsOfOneFile) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, 0, &stg), S_OK);
  IStream *a = nullptr, *b = nullptr;
  ASSERT_EQ(stg->CreateStream(u"A", kRW, 0, 0, &a), S_OK);
  ASSERT_EQ(stg->CreateStream(u"B", kRW, 0, 0, &b), S_OK);
  // Each thread appends 300 * 777 = 233100 bytes through its own stream. 777 does not divide a
  // cluster size that is a power of two, so writes cross cluster ends while both streams draw
  // clusters from the one allocator, whose mutex covers one Write at a time. A failed write goes
  // unnoticed here but shows in the comparison below.
  auto writer = [](IStream *s, char c) {
    std::string chunk(777, c);
    for (int i = 0; i < 300; ++i) s->Write(chunk.data(), static_cast<ULONG>(chunk.size()), nullptr);
  };
  std::thread t1(writer, a, 'a'), t2(writer, b, 'b');
  t1.join();
  t2.join();
  a->Release();
  b->Release();
  stg->Release();
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ, 0, &stg), S_OK);
  EXPECT_EQ(ReadStream(stg, u"A"), std::string(777 * 300, 'a'));
  EXPECT_EQ(ReadStream(stg, u"B"), std::string(777 * 300, 'b'));
  stg->Release();
  lb->Release();
}

// Two streams written by turns, so that their clusters alternate in the file; opened for
// reading, seeks of every origin, near and far, both ways, land on the right bytes.
TEST_F(ZelStorageTest, SeeksInAFileOpenedForReadingLandOnTheRightBytes) {
  constexpr size_t kChunk = 3000, kRounds = 400;
  // 131 is odd, so the pattern runs through 256 values before it repeats; i / 4099 shifts it from
  // block to block, and the tag moves stream B by 17 against A, so that bytes from the wrong
  // stream stand out.
  auto byte = [](int tag, uint64_t i) { return char((i * 131 + i / 4099 + tag * 17) & 0xFF); };
  {
    IStream *streams[2] = {};
    ASSERT_EQ(stg->CreateStream(u"A", kRW, 0, 0, &streams[0]), S_OK);
    ASSERT_EQ(stg->CreateStream(u"B", kRW, 0, 0, &streams[1]), S_OK);
    std::string chunk(kChunk, '\0');
    for (size_t r = 0; r < kRounds; ++r)
      for (int t = 0; t < 2; ++t) {
        for (size_t i = 0; i < kChunk; ++i) chunk[i] = byte(t, r * kChunk + i);
        ULONG n = 0;
        ASSERT_EQ(streams[t]->Write(chunk.data(), ULONG(kChunk), &n), S_OK);
      }
    for (IStream *s : streams) s->Release();
  }
  Reopen(STGM_READ);
  const int64_t size = int64_t(kChunk * kRounds);
  for (int t = 0; t < 2; ++t) {
    IStream *s = nullptr;
    ASSERT_EQ(stg->OpenStream(t ? u"B" : u"A", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s),
              S_OK);
    std::mt19937 random(uint32_t(7 + t));
    std::uniform_int_distribution<int64_t> at(0, size - 1);
    int64_t here = 0;
    for (int k = 0; k < 600; ++k) {
      // Far and near targets, and the chain's first and last bytes.
      int64_t target = k % 5 == 0 ? here + int64_t(random() % 200) : at(random);
      if (k % 97 == 0) target = k % 2 ? 0 : size - 1;
      // A near target, up to 199 bytes on from here, may pass the end when here is close to it.
      target = std::min(target, size - 1);
      const DWORD origin = DWORD(k % 3);
      // The same target written for each origin: with here 500, target 200 and size 1200000 the
      // move is 200, -300 or -1199800.
      const int64_t move = origin == STREAM_SEEK_SET   ? target
                           : origin == STREAM_SEEK_CUR ? target - here
                                                       : target - size;
      ULARGE_INTEGER pos{};
      ASSERT_EQ(s->Seek(Li(move), origin, &pos), S_OK) << k;
      ASSERT_EQ(int64_t(pos.QuadPart), target) << k;
      char buffer[64];
      ULONG n = 0;
      ASSERT_EQ(s->Read(buffer, sizeof buffer, &n), S_OK) << k;
      // Fewer than 64 bytes remain near the end; at target size - 1 one byte is read.
      ASSERT_EQ(int64_t(n), std::min<int64_t>(sizeof buffer, size - target)) << k;
      for (ULONG i = 0; i < n; ++i) ASSERT_EQ(buffer[i], byte(t, uint64_t(target) + i)) << k;
      // Read moves the stream, so the next move from the current position must count from after
      // the bytes read.
      here = target + n;
    }
    s->Release();
  }
}
