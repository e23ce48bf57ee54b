/*
 * Builds compound files on disk or on memory lock bytes, then reopens them through the COM storage
 * interfaces and compares names, contents, sizes, times and result codes with expected values.
 * ReadTree opens a path and lets Collect walk it into a flat map, so a whole file can be checked
 * with one comparison against a map the test filled while writing. The order of releases matters:
 * a root opened exclusively has to be released before ReadTree can open the same path. The last
 * tests use the same stream interface over global memory blocks instead of files.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/com/cfb_internal.h"
#include "platform/com/objbase.h"
#include "platform/com/tests/cfb_test_util.h"
#include "platform/kernel/memory.h"

namespace {

using cfbtest::GetStream;
using cfbtest::Pattern;
using cfbtest::PutStream;
using cfbtest::TempDir;

// Serves for root files and for elements inside them, and replaces whatever already has the name.
// Tests that expect an existing file or element to be refused therefore spell out their flags
// without STGM_CREATE.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kOpenRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Elements are opened with exclusive sharing even for reading; ElementOperationsAndErrors shows
// another share mode being refused with STG_E_INVALIDFLAG when an element is created.
constexpr DWORD kOpenR = STGM_READ | STGM_SHARE_EXCLUSIVE;

// The bytes are all different, so a field written in the wrong byte order cannot compare equal.
const CLSID kClsA = qv::MakeGuid("{11223344-5566-7788-99AA-BBCCDDEEFF00}");

// Element tree as "path" -> content ("<storage>" for storages), read through the interfaces.
using Tree = std::map<std::u16string, std::vector<uint8_t>>;

// Walks depth first: a storage is entered in the map, then opened and collected with its path plus
// a slash as the new prefix, which gives keys such as "Sub/Deeper/e0". A failed ASSERT leaves just
// this call; the caller carries on with a partial map and the comparison fails there too.
void Collect(IStorage *stg, const std::u16string &prefix, Tree *out) {
  IEnumSTATSTG *e = nullptr;
  ASSERT_EQ(stg->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st;
  ULONG got;
  // Asking for one element at a time makes S_OK mean that an element was delivered; at the end
  // Next returns S_FALSE and the loop stops.
  while (e->Next(1, &st, &got) == S_OK) {
    std::u16string path = prefix + st.pwcsName;
    if (st.type == STGTY_STREAM) {
      std::vector<uint8_t> data;
      EXPECT_EQ(GetStream(stg, st.pwcsName, &data), S_OK);
      // The size in the enumerated entry has to agree with the number of bytes that can really be
      // read.
      EXPECT_EQ(data.size(), st.cbSize.QuadPart);
      (*out)[path] = data;
    } else {
      (*out)[path] = {'<', 's', '>'};
      IStorage *sub = nullptr;
      EXPECT_EQ(stg->OpenStorage(st.pwcsName, nullptr, kOpenR, nullptr, 0, &sub), S_OK);
      if (sub) {
        Collect(sub, path + u"/", out);
        sub->Release();
      }
    }
    // Next hands over ownership of the name. It is freed last because GetStream and OpenStorage
    // above still use it.
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
}

// Opens with STGM_SHARE_DENY_NONE so that it can also read a file while a test holds a root on it
// that denies only writing, as the transacted test does. If the open fails, the failure is
// recorded and an empty tree comes back.
Tree ReadTree(const std::u16string &path) {
  IStorage *stg = nullptr;
  Tree t;
  EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &stg), S_OK);
  if (stg) {
    Collect(stg, u"", &t);
    stg->Release();
  }
  return t;
}

// The parameter is the major version of the format: 4 selects 4096-byte sectors, and 3 selects
// 512.
class CfbVersions : public ::testing::TestWithParam<int> {};

// Streams on both sides of the mini-stream cutoff and of sector sizes, in nested storages,
// survive a write and a reopen with the same bytes.
TEST_P(CfbVersions, TreeRoundTrip) {
  TempDir dir;
  auto path = dir.WFile("t.cfb");
  STGOPTIONS opt{2, 0, GetParam() == 4 ? 4096u : 512u, nullptr};
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateStorageEx(path.c_str(), kCreate, STGFMT_DOCFILE, 0, &opt, nullptr, IID_IStorage,
                               reinterpret_cast<void **>(&root)),
            S_OK);
  Tree want;
  // Streams under 4096 bytes live in the mini stream in 64-byte units, larger ones in sectors of
  // their own. 63, 64 and 65 straddle a mini sector, 511 to 513 a small sector, 4095 to 4097 the
  // cutoff. 70000 bytes need a chain of 137 sectors of 512 bytes, or 18 of 4096.
  const size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 511, 512, 513, 70000};
  // Counts on through both loops, so no two streams of this test ask Pattern for the same seed.
  uint32_t seed = 1;
  for (size_t sz : sizes) {
    std::u16string name = u"s" + qv::Widen(std::to_string(sz));
    auto data = Pattern(sz, seed++);
    ASSERT_EQ(PutStream(root, name.c_str(), data), S_OK);
    want[name] = data;
  }
  IStorage *sub = nullptr;
  ASSERT_EQ(root->CreateStorage(u"Sub", kCreate, 0, 0, &sub), S_OK);
  IStorage *deeper = nullptr;
  ASSERT_EQ(sub->CreateStorage(u"Deeper", kCreate, 0, 0, &deeper), S_OK);
  // Storages stand in the expected map as the same three marker bytes that Collect writes for
  // them.
  want[u"Sub"] = {'<', 's', '>'};
  want[u"Sub/Deeper"] = {'<', 's', '>'};
  // With the root, 12 streams and 2 storages this makes 55 directory entries of 128 bytes: 14
  // sectors of 512 bytes or 2 of 4096. The first stream is empty and the largest has 39 * 37 =
  // 1443 bytes, so all of them stay below the mini-stream cutoff.
  for (int i = 0; i < 40; ++i) {  // enough entries for several directory sectors
    std::u16string name = u"e" + qv::Widen(std::to_string(i));
    auto data = Pattern(static_cast<size_t>(i * 37), seed++);
    ASSERT_EQ(PutStream(deeper, name.c_str(), data), S_OK);
    want[u"Sub/Deeper/" + name] = data;
  }
  ASSERT_EQ(WriteClassStg(sub, kClsA), S_OK);
  // Children are released before their parents. There is no Commit: in direct mode, releasing the
  // root has to be enough to complete the file that is read next.
  deeper->Release();
  sub->Release();
  root->Release();

  EXPECT_EQ(StgIsStorageFile(path.c_str()), S_OK);
  EXPECT_EQ(ReadTree(path), want);
  // The sector size of the request is the file's.
  auto bytes = cfbtest::ReadAll(dir.File("t.cfb"));
  // Fatal on purpose, since the next check indexes into the header.
  ASSERT_GE(bytes.size(), 512u);
  // Offset 0x1A of the header holds the low byte of the major version, which is the test parameter
  // itself.
  EXPECT_EQ(bytes[0x1A], GetParam());
  // The header takes up a full sector too, so the file length is a whole number of sectors in both
  // versions.
  EXPECT_EQ(bytes.size() % (GetParam() == 4 ? 4096 : 512), 0u);

  IStorage *r2 = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenR, nullptr, 0, &r2), S_OK);
  ASSERT_EQ(r2->OpenStorage(u"sub", nullptr, kOpenR, nullptr, 0, &sub), S_OK);  // case-insensitive
  CLSID c{};
  EXPECT_EQ(ReadClassStg(sub, &c), S_OK);
  EXPECT_EQ(c, kClsA);
  sub->Release();
  r2->Release();
}

// Changing a file that was opened again: rewrite some streams, delete others, add large ones.
TEST_P(CfbVersions, ModifyReopened) {
  TempDir dir;
  auto path = dir.WFile("m.cfb");
  STGOPTIONS opt{2, 0, GetParam() == 4 ? 4096u : 512u, nullptr};
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateStorageEx(path.c_str(), kCreate, STGFMT_DOCFILE, 0, &opt, nullptr, IID_IStorage,
                               reinterpret_cast<void **>(&root)),
            S_OK);
  Tree want;
  // Sizes run 10, 3010, 6010, 9010, 12010, 15010: the first two fall in the mini stream, the other
  // four in ordinary sectors.
  for (int i = 0; i < 6; ++i) {
    std::u16string name = u"x" + qv::Widen(std::to_string(i));
    want[name] = Pattern(static_cast<size_t>(i) * 3000 + 10, static_cast<uint32_t>(i));
    ASSERT_EQ(PutStream(root, name.c_str(), want[name]), S_OK);
  }
  root->Release();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRW, nullptr, 0, &root), S_OK);
    // Rounds 0, 1, 2 delete x0, x1, x2 and enlarge x5, x4, x3, so the two sets never meet. In
    // round 0, x5 goes from 15010 to 20000 bytes; in round 2, x3 goes from 9010 to 30000. Deletion
    // comes first, which leaves freed space for the later writes to reuse.
    std::u16string victim = u"x" + qv::Widen(std::to_string(round));
    ASSERT_EQ(root->DestroyElement(victim.c_str()), S_OK);
    want.erase(victim);
    std::u16string grown = u"x" + qv::Widen(std::to_string(5 - round));
    want[grown] = Pattern(20000 + round * 5000, 100 + round);
    ASSERT_EQ(PutStream(root, grown.c_str(), want[grown]), S_OK);
    std::u16string fresh = u"new" + qv::Widen(std::to_string(round));
    want[fresh] = Pattern(100, 200 + round);
    ASSERT_EQ(PutStream(root, fresh.c_str(), want[fresh]), S_OK);
    root->Release();
    // Checked after each round because the next one starts from this file, so damage would
    // otherwise be found far from the change that caused it.
    EXPECT_EQ(ReadTree(path), want) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(All, CfbVersions, ::testing::Values(3, 4));

TEST(CfbStorage, ElementOperationsAndErrors) {
  TempDir dir;
  auto path = dir.WFile("e.cfb");
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
  ASSERT_EQ(PutStream(root, u"A", {1, 2, 3}), S_OK);
  IStream *s = nullptr;
  // Without STGM_CREATE an existing element is refused, not replaced.
  EXPECT_EQ(root->CreateStream(u"A", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->CreateStream(u"bad/name", kCreate, 0, 0, &s), STG_E_INVALIDNAME);
  EXPECT_EQ(root->CreateStream(u"", kCreate, 0, 0, &s), STG_E_INVALIDNAME);
  // 34 characters; the format has room for 31 and a terminating zero.
  EXPECT_EQ(root->CreateStream(u"0123456789012345678901234567890123", kCreate, 0, 0, &s), STG_E_INVALIDNAME);
  EXPECT_EQ(root->CreateStream(u"B", STGM_CREATE | STGM_READWRITE | STGM_SHARE_DENY_NONE, 0, 0, &s),
            STG_E_INVALIDFLAG);
  EXPECT_EQ(root->OpenStream(u"Missing", nullptr, kOpenR, 0, &s), STG_E_FILENOTFOUND);
  IStorage *st = nullptr;
  // A exists, but as a stream. Asking for it as a storage gives the same answer as a missing name.
  EXPECT_EQ(root->OpenStorage(u"A", nullptr, kOpenR, nullptr, 0, &st), STG_E_FILENOTFOUND);

  // One open at a time; destroying or renaming an open element is refused.
  ASSERT_EQ(root->OpenStream(u"A", nullptr, kOpenRW, 0, &s), S_OK);
  IStream *s2 = nullptr;
  // Names compare without regard to case, so "a" finds the stream that is already open as "A".
  EXPECT_EQ(root->OpenStream(u"a", nullptr, kOpenR, 0, &s2), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"A"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->RenameElement(u"A", u"Z"), STG_E_ACCESSDENIED);
  s->Release();

  ASSERT_EQ(PutStream(root, u"B", {9}), S_OK);
  // A rename never replaces its target: B exists, so A keeps its name and can still be renamed
  // below.
  EXPECT_EQ(root->RenameElement(u"A", u"B"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->RenameElement(u"Nope", u"C"), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->RenameElement(u"A", u"Renamed"), S_OK);
  EXPECT_EQ(root->DestroyElement(u"B"), S_OK);
  EXPECT_EQ(root->DestroyElement(u"B"), STG_E_FILENOTFOUND);
  ASSERT_EQ(root->CreateStorage(u"Stg", kCreate, 0, 0, &st), S_OK);
  ASSERT_EQ(PutStream(st, u"Inner", Pattern(5000, 3)), S_OK);
  FILETIME t{0x12345678, 0x01D00000};
  // Sets creation and modification time; the null in the middle passes no access time. This works
  // although the storage is still open through st.
  EXPECT_EQ(root->SetElementTimes(u"Stg", &t, nullptr, &t), S_OK);
  // The second argument is the mask of bits to change: of the low eight, the upper four are set
  // and the lower four cleared, which gives the 0xF0 read back from Stat below.
  EXPECT_EQ(root->SetStateBits(0xF0, 0xFF), S_OK);
  st->Release();
  root->Release();

  EXPECT_EQ(ReadTree(path), (Tree{{u"Renamed", {1, 2, 3}}, {u"Stg", {'<', 's', '>'}}, {u"Stg/Inner", Pattern(5000, 3)}}));

  // Read-only opens refuse changes.
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
  EXPECT_EQ(root->CreateStream(u"New", kCreate, 0, 0, &s), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"Renamed"), STG_E_ACCESSDENIED);
  // The root was opened for reading, and an element cannot be opened with more access than that.
  EXPECT_EQ(root->OpenStream(u"Renamed", nullptr, kOpenRW, 0, &s), STG_E_ACCESSDENIED);
  ASSERT_EQ(root->OpenStream(u"Renamed", nullptr, kOpenR, 0, &s), S_OK);
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  s->Release();
  STATSTG ss{};
  ASSERT_EQ(root->Stat(&ss, STATFLAG_DEFAULT), S_OK);
  // The name of a root is the path it was opened with, not a name stored in the file.
  EXPECT_EQ(std::u16string(ss.pwcsName), path);
  EXPECT_EQ(ss.type, STGTY_STORAGE);
  EXPECT_EQ(ss.grfStateBits, 0xF0u);
  CoTaskMemFree(ss.pwcsName);
  ASSERT_EQ(root->OpenStorage(u"Stg", nullptr, kOpenR, nullptr, 0, &st), S_OK);
  ASSERT_EQ(st->Stat(&ss, STATFLAG_NONAME), S_OK);
  // With STATFLAG_NONAME no name is allocated, so there is nothing to free here.
  EXPECT_EQ(ss.pwcsName, nullptr);
  // One half is checked from each of the two times; both were set from the same t.
  EXPECT_EQ(ss.mtime.dwLowDateTime, t.dwLowDateTime);
  EXPECT_EQ(ss.ctime.dwHighDateTime, t.dwHighDateTime);
  st->Release();
  root->Release();

  // Opening and creating over existing or missing files.
  EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(StgOpenStorage(dir.WFile("none.cfb").c_str(), nullptr, kOpenR, nullptr, 0, &root), STG_E_FILENOTFOUND);
  EXPECT_EQ(StgIsStorageFile(dir.WFile("none.cfb").c_str()), STG_E_FILENOTFOUND);
  cfbtest::WriteAll(dir.File("plain.txt"), {'h', 'e', 'l', 'l', 'o'});
  // S_FALSE is a success code, so callers have to compare with S_OK; SUCCEEDED would accept a
  // plain text file.
  EXPECT_EQ(StgIsStorageFile(dir.WFile("plain.txt").c_str()), S_FALSE);
  // A file that exists but is no compound file gets a different code from a missing one.
  EXPECT_EQ(StgOpenStorage(dir.WFile("plain.txt").c_str(), nullptr, kOpenR, nullptr, 0, &root),
            STG_E_FILEALREADYEXISTS);
}

TEST(CfbStorage, StreamOperations) {
  TempDir dir;
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateDocfile(dir.WFile("s.cfb").c_str(), kCreate, 0, &root), S_OK);
  IStream *s = nullptr;
  ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  LARGE_INTEGER li{};
  ULARGE_INTEGER pos{};
  li.QuadPart = -5;
  // Five back from the end of 11 bytes is offset 6, where "world" starts.
  ASSERT_EQ(s->Seek(li, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6u);
  char buf[32] = {};
  // Asks for 32 bytes with 5 left: a short read is still S_OK, and n tells how much of the buffer
  // is valid.
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "world");
  li.QuadPart = -100;
  // The read left the position at 11, so going back 100 would land before the start.
  EXPECT_EQ(s->Seek(li, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Seek(li, 7, &pos), STG_E_INVALIDFUNCTION);
  // Writing past the end fills with zeros.
  li.QuadPart = 20;
  // Seeking beyond the end is allowed and does not change the size by itself. The one-byte write
  // at offset 20 does, giving 21 bytes.
  ASSERT_EQ(s->Seek(li, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);
  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 21u);
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(std::u16string(st.pwcsName), u"S");
  CoTaskMemFree(st.pwcsName);
  ULARGE_INTEGER size{};
  size.QuadPart = 5;
  // Cuts the content back to "hello", which the clone then reads.
  ASSERT_EQ(s->SetSize(size), S_OK);
  // A clone has its own position over the same content.
  IStream *c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  li.QuadPart = 0;
  ASSERT_EQ(c->Seek(li, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(c->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "hello");
  // CopyTo into a memory stream.
  IStream *mem = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &mem), S_OK);
  ASSERT_EQ(c->Seek(li, STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER all, r{}, w{};
  // The largest count means everything up to the end; the copy stops after the 5 bytes there are
  // and reports that number.
  all.QuadPart = ~0ull;
  ASSERT_EQ(c->CopyTo(mem, all, &r, &w), S_OK);
  EXPECT_EQ(r.QuadPart, 5u);
  EXPECT_EQ(w.QuadPart, 5u);
  mem->Release();
  c->Release();
  // A destroyed stream answers STG_E_REVERTED.
  s->Release();
  ASSERT_EQ(root->OpenStream(u"S", nullptr, kOpenRW, 0, &s), S_OK);
  ASSERT_EQ(s->Clone(&c), S_OK);
  s->Release();
  c->Release();
  // Both the stream and its clone are released by now; an element that is still open would be
  // refused with STG_E_ACCESSDENIED.
  ASSERT_EQ(root->DestroyElement(u"S"), S_OK);
  root->Release();
}

TEST(CfbStorage, TransactedCommitAndRevert) {
  TempDir dir;
  auto path = dir.WFile("tx.cfb");
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
  ASSERT_EQ(PutStream(root, u"Keep", Pattern(9000, 1)), S_OK);
  ASSERT_EQ(PutStream(root, u"Small", {1, 2}), S_OK);
  root->Release();

  // Denies writing but not reading, so that ReadTree can look at the file while this session has
  // changes pending.
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
  ASSERT_EQ(PutStream(root, u"Keep", {7}), S_OK);
  ASSERT_EQ(root->DestroyElement(u"Small"), S_OK);
  ASSERT_EQ(PutStream(root, u"Added", Pattern(10, 2)), S_OK);
  // Nothing reaches the file before Commit.
  EXPECT_EQ(ReadTree(path), (Tree{{u"Keep", Pattern(9000, 1)}, {u"Small", {1, 2}}}));
  // Throws away the pending changes but keeps the root usable: the reads below go through the same
  // pointer and see the old content.
  ASSERT_EQ(root->Revert(), S_OK);
  std::vector<uint8_t> data;
  ASSERT_EQ(GetStream(root, u"Keep", &data), S_OK);
  EXPECT_EQ(data, Pattern(9000, 1));
  ASSERT_EQ(GetStream(root, u"Small", &data), S_OK);
  EXPECT_EQ(GetStream(root, u"Added", &data), STG_E_FILENOTFOUND);
  root->Release();
  EXPECT_EQ(ReadTree(path), (Tree{{u"Keep", Pattern(9000, 1)}, {u"Small", {1, 2}}}));

  // A transacted sub-storage commits into its direct parent; released uncommitted, nothing.
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
  IStorage *sub = nullptr;
  // The sub-storage is transacted while its root is direct, so its changes wait for its own
  // Commit, not the root's.
  ASSERT_EQ(root->CreateStorage(u"Sub", kCreate | STGM_TRANSACTED, 0, 0, &sub), S_OK);
  ASSERT_EQ(PutStream(sub, u"One", {1}), S_OK);
  ASSERT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
  ASSERT_EQ(PutStream(sub, u"Two", {2}), S_OK);
  IStream *open = nullptr;
  ASSERT_EQ(sub->OpenStream(u"Two", nullptr, kOpenRW, 0, &open), S_OK);
  // One was committed and stays; Two came after the Commit and is dropped. The stream still open
  // on Two stays a valid object that answers STG_E_REVERTED and has to be released as usual.
  ASSERT_EQ(sub->Revert(), S_OK);
  EXPECT_EQ(open->Write("x", 1, nullptr), STG_E_REVERTED);
  open->Release();
  sub->Release();
  // Brings the file up to date while the root stays open, so that ReadTree can check it before the
  // release.
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(ReadTree(path), (Tree{{u"Keep", Pattern(9000, 1)}, {u"Small", {1, 2}}, {u"Sub", {'<', 's', '>'}},
                                  {u"Sub/One", {1}}}));
  root->Release();

  // Commit replaces the old image; several commits in one session.
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PutStream(root, u"Keep", Pattern(9000 + i * 1000, 10 + i)), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    Tree t = ReadTree(path);
    // Indexing the map gives an empty vector if the stream is missing, so that case shows up as a
    // failed comparison.
    EXPECT_EQ(t[u"Keep"], Pattern(9000 + i * 1000, 10 + i));
  }
  root->Release();
  // The file does not keep growing across commits.
  EXPECT_LT(cfbtest::ReadAll(dir.File("tx.cfb")).size(), 40000u);
}

TEST(CfbStorage, CopyToAndMoveElementTo) {
  TempDir dir;
  IStorage *a = nullptr, *b = nullptr;
  ASSERT_EQ(StgCreateDocfile(dir.WFile("a.cfb").c_str(), kCreate, 0, &a), S_OK);
  ASSERT_EQ(StgCreateDocfile(dir.WFile("b.cfb").c_str(), kCreate, 0, &b), S_OK);
  ASSERT_EQ(PutStream(a, u"S1", Pattern(5000, 1)), S_OK);
  ASSERT_EQ(PutStream(a, u"S2", {2}), S_OK);
  IStorage *sub = nullptr;
  ASSERT_EQ(a->CreateStorage(u"Sub", kCreate, 0, 0, &sub), S_OK);
  ASSERT_EQ(PutStream(sub, u"In", {3}), S_OK);
  ASSERT_EQ(sub->SetClass(kClsA), S_OK);
  ASSERT_EQ(PutStream(b, u"S2", {9, 9}), S_OK);  // overwritten by the copy
  ASSERT_EQ(PutStream(b, u"Other", {4}), S_OK);  // kept

  OLECHAR s1[] = u"S1";
  // The list of excluded names ends with a null pointer, and its type wants writable strings,
  // hence the array s1.
  OLECHAR *excl[] = {s1, nullptr};
  // Merges into b: S1 is left out, S2 replaced, Sub added with its class, and Other left alone.
  ASSERT_EQ(a->CopyTo(0, nullptr, excl, b), S_OK);
  IStorage *c = nullptr;
  ASSERT_EQ(StgCreateDocfile(dir.WFile("c.cfb").c_str(), kCreate, 0, &c), S_OK);
  IID noStorages = IID_IStorage;
  // Excluding IID_IStorage leaves out sub-storages, so c receives just S1 and S2.
  ASSERT_EQ(a->CopyTo(1, &noStorages, nullptr, c), S_OK);
  // A storage cannot be copied into its own child.
  EXPECT_EQ(a->CopyTo(0, nullptr, nullptr, sub), STG_E_ACCESSDENIED);
  IStorage *sub2 = nullptr;
  // Created after the copy into b, so Inner2 appears in a and in the later SubCopy but not in b.
  // It stays open as a destination inside Sub for the refused move below.
  ASSERT_EQ(sub->CreateStorage(u"Inner2", kCreate, 0, 0, &sub2), S_OK);
  sub->Release();

  // A move is a copy followed by removal from the source: a loses S2, while c ends up with this
  // one as Moved beside the S2 it got from CopyTo.
  ASSERT_EQ(a->MoveElementTo(u"S2", c, u"Moved", STGMOVE_MOVE), S_OK);
  ASSERT_EQ(a->MoveElementTo(u"Sub", c, u"SubCopy", STGMOVE_COPY), S_OK);
  EXPECT_EQ(a->MoveElementTo(u"Nope", c, u"X", STGMOVE_MOVE), STG_E_FILENOTFOUND);
  // "s1" and "S1" name the same element, so this would copy the stream over itself and then delete
  // it.
  EXPECT_EQ(a->MoveElementTo(u"S1", a, u"s1", STGMOVE_MOVE), STG_E_ACCESSDENIED);  // onto itself
  EXPECT_EQ(a->MoveElementTo(u"Sub", sub2, u"X", STGMOVE_MOVE), STG_E_ACCESSDENIED);  // into itself
  sub2->Release();
  a->Release();
  b->Release();
  c->Release();

  const std::vector<uint8_t> stg{'<', 's', '>'};
  EXPECT_EQ(ReadTree(dir.WFile("a.cfb")),
            (Tree{{u"S1", Pattern(5000, 1)}, {u"Sub", stg}, {u"Sub/In", {3}}, {u"Sub/Inner2", stg}}));
  EXPECT_EQ(ReadTree(dir.WFile("b.cfb")),
            (Tree{{u"S2", {2}}, {u"Other", {4}}, {u"Sub", stg}, {u"Sub/In", {3}}}));
  EXPECT_EQ(ReadTree(dir.WFile("c.cfb")), (Tree{{u"S1", Pattern(5000, 1)}, {u"S2", {2}}, {u"Moved", {2}},
                                                  {u"SubCopy", stg}, {u"SubCopy/In", {3}},
                                                  {u"SubCopy/Inner2", stg}}));
  ASSERT_EQ(StgOpenStorage(dir.WFile("b.cfb").c_str(), nullptr, kOpenR, nullptr, 0, &b), S_OK);
  ASSERT_EQ(b->OpenStorage(u"Sub", nullptr, kOpenR, nullptr, 0, &sub), S_OK);
  CLSID cls{};
  // The class was set on the source before CopyTo, so finding it here shows that the copy carries
  // class ids and not just streams.
  EXPECT_EQ(ReadClassStg(sub, &cls), S_OK);
  EXPECT_EQ(cls, kClsA);
  sub->Release();
  b->Release();
}

TEST(CfbStorage, TemporaryAndDeleteOnRelease) {
  TempDir dir;
  // Sends temporary files into this test's own directory, where the emptiness check at the end can
  // see any that were left behind.
  setenv("TMPDIR", dir.File("").c_str(), 1);
  IStorage *tmp = nullptr;
  // A null name asks for a temporary file with a generated name, which Stat reveals below.
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | kCreate, 0, &tmp), S_OK);
  STATSTG st{};
  ASSERT_EQ(tmp->Stat(&st, STATFLAG_DEFAULT), S_OK);
  std::string name = qv::Utf16ToUtf8(st.pwcsName);
  CoTaskMemFree(st.pwcsName);
  // The file is already recognizable as a compound file before anything has been stored in it.
  EXPECT_EQ(StgIsStorageFile(qv::Utf8ToUtf16(name).c_str()), S_OK);
  ASSERT_EQ(PutStream(tmp, u"Blocks_0", Pattern(100000, 5)), S_OK);
  std::vector<uint8_t> data;
  ASSERT_EQ(GetStream(tmp, u"Blocks_0", &data), S_OK);
  EXPECT_EQ(data, Pattern(100000, 5));
  tmp->Release();
  EXPECT_FALSE(std::filesystem::exists(name));

  auto path = dir.WFile("dor.cfb");
  // Deletion on release applies to a file with a given name as well.
  ASSERT_EQ(StgCreateDocfile(path.c_str(), 0x04001012, 0, &tmp), S_OK);
  EXPECT_TRUE(std::filesystem::exists(dir.File("dor.cfb")));
  tmp->Release();
  EXPECT_FALSE(std::filesystem::exists(dir.File("dor.cfb")));

  // Still held when the process ends (a clipboard's storage), the temporary file goes with it.
  EXPECT_EXIT(
      {
        static IStorage *held = nullptr;  // held to the end, where a leak check looks
        const bool made = StgCreateDocfile(nullptr, kCreate, 0, &held) == S_OK &&
                          PutStream(held, u"Blocks_0", Pattern(1000, 3)) == S_OK;
        std::exit(made ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // The child process inherits TMPDIR, so its file would show up here. Its exit code of 0 proves
  // that the file was really created and written, which keeps this check from passing for lack of
  // one.
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("")));
  unsetenv("TMPDIR");
}

// The mode words the system passes, on creation, on opening and on elements.
TEST(CfbStorage, ModeWordsInUse) {
  TempDir dir;
  struct Create {
    DWORD mode;
    bool deleted;
  };
  for (Create c : {Create{0x1012, false}, Create{0x1022, false}, Create{0x11012, false}, Create{0x04001012, true}}) {
    // The mode goes into the name in decimal: 0x1012 gives m4114.cfb and 0x1022 gives m4130.cfb,
    // the files the checks after the loop open by name.
    auto path = dir.WFile("m" + std::to_string(c.mode) + ".cfb");
    IStorage *root = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), c.mode, 0, &root), S_OK) << std::hex << c.mode;
    IStorage *sub = nullptr;
    ASSERT_EQ(root->CreateStorage(u"Settings", 0x1012, 0, 0, &sub), S_OK);
    ASSERT_EQ(PutStream(sub, u"Values", {1, 2, 3}), S_OK);
    sub->Release();
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root->Release();
    EXPECT_EQ(std::filesystem::exists(qv::Utf16ToUtf8(path)), !c.deleted) << std::hex << c.mode;
    if (c.deleted) continue;
    for (DWORD open : {0x10u, 0x12u, 0x20u, 0x110012u}) {
      ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, open, nullptr, 0, &root), S_OK) << std::hex << open;
      // The low two bits carry the access mode: 0x12 & 3 is 2, read and write, and 0x20 & 3 is 0,
      // read. The sharing bits are replaced because elements are opened exclusively whatever the
      // root uses.
      ASSERT_EQ(root->OpenStorage(u"Settings", nullptr, (open & 3) | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub), S_OK);
      std::vector<uint8_t> data;
      EXPECT_EQ(GetStream(sub, u"Values", &data), S_OK);
      EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
      sub->Release();
      root->Release();
    }
  }
  // Opened with delete-on-release, the file goes when released.
  auto path = dir.WFile("m4114.cfb");
  IStorage *root = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, 0x4000012, nullptr, 0, &root), S_OK);
  root->Release();
  EXPECT_FALSE(std::filesystem::exists(qv::Utf16ToUtf8(path)));
  // The file exists from the loop above, so the refusal is about STGM_CREATE, which is not valid
  // for opening.
  EXPECT_EQ(StgOpenStorage(dir.WFile("m4130.cfb").c_str(), nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                           nullptr, 0, &root),
            STG_E_INVALIDFLAG);
  // Creating needs write access; a read-only mode is refused.
  EXPECT_EQ(StgCreateDocfile(dir.WFile("bad.cfb").c_str(), STGM_CREATE | STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &root),
            STG_E_INVALIDFLAG);
}

TEST(CfbStorage, ShareModes) {
  TempDir dir;
  auto path = dir.WFile("sh.cfb");
  IStorage *a = nullptr, *b = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &a), S_OK);
  // The reader itself denies nothing; the exclusive holder is what keeps it out.
  EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &b),
            STG_E_SHAREVIOLATION);
  a->Release();
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &a), S_OK);
  // Two readers that deny only writing can share the file.
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &b), S_OK);
  IStorage *c = nullptr;
  // Refused because both holders deny writing. After they are released, the same mode succeeds.
  EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_DENY_NONE, nullptr, 0, &c),
            STG_E_SHAREVIOLATION);
  b->Release();
  a->Release();
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_DENY_NONE, nullptr, 0, &c), S_OK);
  c->Release();
}

// Enumeration in the format's name order (length first), with Skip, Reset and Clone.
TEST(CfbStorage, EnumerationOrderSkipAndClone) {
  ILockBytes *lb = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, kCreate, 0, &root), S_OK);
  // Added out of order, so the sorted result cannot come from the order of insertion.
  for (const char16_t *n : {u"bb", u"A", u"ccc", u"Ab", u"b"}) ASSERT_EQ(PutStream(root, n, {1}), S_OK);
  IEnumSTATSTG *e = nullptr;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st[16];
  ULONG got = 0;
  // S_FALSE means fewer than the 16 asked for, not none: the first got entries are filled in and
  // their names have to be freed.
  EXPECT_EQ(e->Next(16, st, &got), S_FALSE);
  ASSERT_EQ(got, 5u);
  std::vector<std::u16string> names;
  for (ULONG i = 0; i < got; ++i) {
    names.emplace_back(st[i].pwcsName);
    CoTaskMemFree(st[i].pwcsName);
  }
  // Length decides first, then the letters without regard to case: "b" comes before "Ab", and "Ab"
  // before "bb".
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b", u"Ab", u"bb", u"ccc"}));
  ASSERT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(3), S_OK);
  IEnumSTATSTG *c = nullptr;
  // The clone starts at the position of the original, after three elements, and advances on its
  // own.
  ASSERT_EQ(e->Clone(&c), S_OK);
  ASSERT_EQ(c->Next(1, st, nullptr), S_OK);
  EXPECT_EQ(std::u16string(st[0].pwcsName), u"bb");
  CoTaskMemFree(st[0].pwcsName);
  // The original still stands at 3 with two elements left, so skipping five runs into the end and
  // the following Next finds nothing.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, st, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  c->Release();
  e->Release();
  root->Release();
  lb->Release();
}

TEST(CfbStorage, StgSetTimesSetsTheFileTimes) {
  TempDir dir;
  auto path = dir.WFile("t.cfb");
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
  root->Release();
  // 2020-01-01 00:00:00 UTC.
  uint64_t t = (1577836800ull * 10000000ull) + 116444736000000000ull;
  // A FILETIME counts 100 ns ticks from 1601. The Unix seconds times ten million, plus the ticks
  // between 1601 and 1970, give 132223104000000000, split here into its two halves.
  FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  ASSERT_EQ(StgSetTimes(path.c_str(), nullptr, nullptr, &ft), S_OK);
  auto when = std::filesystem::last_write_time(dir.File("t.cfb"));
  // The epoch of file_clock depends on the library, so the time is converted to the system clock
  // before it is compared with Unix seconds.
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::file_clock::to_sys(when).time_since_epoch())
                  .count();
  EXPECT_EQ(secs, 1577836800);
  EXPECT_EQ(StgSetTimes(dir.WFile("none").c_str(), nullptr, nullptr, &ft), STG_E_FILENOTFOUND);
}

TEST(CfbStorage, ClassIdsInStreams) {
  IStream *s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ASSERT_EQ(WriteClassStm(s, kClsA), S_OK);
  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &h), S_OK);
  EXPECT_NE(h, nullptr);
  LARGE_INTEGER zero{};
  // Writing left the position at 16, behind the class id.
  ASSERT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  uint8_t raw[16];
  ASSERT_EQ(s->Read(raw, 16, nullptr), S_OK);
  // The first three fields of a GUID are stored little-endian, so 11223344 becomes 44 33 22 11;
  // the last eight bytes keep their written order.
  const uint8_t want[16] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
  EXPECT_EQ(std::memcmp(raw, want, 16), 0);
  ASSERT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  CLSID c{};
  ASSERT_EQ(ReadClassStm(s, &c), S_OK);
  EXPECT_EQ(c, kClsA);
  // The stream holds one class id and the position is at its end, so this read comes up short.
  EXPECT_EQ(ReadClassStm(s, &c), STG_E_READFAULT);
  s->Release();
}

// A compound file on memory lock bytes, reopened from the same bytes.
TEST(CfbStorage, OnHGlobalLockBytes) {
  ILockBytes *lb = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
  // Empty lock bytes are not an error, just not a storage yet.
  EXPECT_EQ(StgIsStorageILockBytes(lb), S_FALSE);
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, kCreate, 0, &root), S_OK);
  ASSERT_EQ(PutStream(root, u"ChildDocuments", Pattern(300, 1)), S_OK);
  ASSERT_EQ(PutStream(root, u"Big", Pattern(50000, 2)), S_OK);
  root->Release();
  EXPECT_EQ(StgIsStorageILockBytes(lb), S_OK);
  // The test's own reference kept lb alive after the root was released, so this reads what the
  // first session left in memory.
  ASSERT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, kOpenR, nullptr, 0, &root), S_OK);
  std::vector<uint8_t> data;
  ASSERT_EQ(GetStream(root, u"Big", &data), S_OK);
  EXPECT_EQ(data, Pattern(50000, 2));
  ASSERT_EQ(GetStream(root, u"ChildDocuments", &data), S_OK);
  EXPECT_EQ(data, Pattern(300, 1));
  root->Release();
  IStorage *again = nullptr;
  // The memory now holds a compound file, and without STGM_CREATE it is not overwritten.
  EXPECT_EQ(StgCreateDocfileOnILockBytes(lb, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &again),
            STG_E_FILEALREADYEXISTS);
  lb->Release();
}

// The block behind a stream is an ordinary global-memory block, both ways.
TEST(HGlobalStream, SharesTheGlobalBlock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 5);
  ASSERT_NE(h, nullptr);
  std::memcpy(GlobalLock(h), "12345", 5);
  GlobalUnlock(h);
  IStream *s = nullptr;
  // FALSE leaves ownership of the block with the caller, who frees it at the end.
  ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 5u);
  char buf[8] = {};
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, 8, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "12345");
  auto more = Pattern(10000, 1);
  // The read left the position at 5, so this appends and the block has to grow to 10005 bytes. The
  // handle stays the same.
  ASSERT_EQ(s->Write(more.data(), static_cast<ULONG>(more.size()), nullptr), S_OK);
  HGLOBAL got = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &got), S_OK);
  EXPECT_EQ(got, h);
  EXPECT_EQ(GlobalSize(h), 10005u);
  // Locked again after the write, because growing a movable block can change its address.
  const auto *p = static_cast<const uint8_t *>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "12345", 5), 0);
  EXPECT_EQ(std::memcmp(p + 5, more.data(), more.size()), 0);
  GlobalUnlock(h);
  s->Release();
  // GlobalFree returns null on success, which it could not do properly for a block the stream had
  // already freed.
  EXPECT_EQ(GlobalFree(h), nullptr);  // not freed with the stream
}

TEST(HGlobalStream, SizeCloneAndMemStream) {
  IStream *s = SHCreateMemStream(reinterpret_cast<const BYTE *>("abcdef"), 6);
  ASSERT_NE(s, nullptr);
  char buf[8] = {};
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, 3, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "abc");
  IStream *c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  // The clone starts at 3 like the original, so the block becomes "abcXYf". The original has not
  // moved and reads "XYf" next.
  ASSERT_EQ(c->Write("XY", 2, nullptr), S_OK);  // shares the block, own position
  ASSERT_EQ(s->Read(buf, 8, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "XYf");
  ULARGE_INTEGER sz;
  sz.QuadPart = 2;
  ASSERT_EQ(s->SetSize(sz), S_OK);
  STATSTG st{};
  // The size belongs to the shared block, so the clone sees the cut made through the other stream.
  ASSERT_EQ(c->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 2u);
  c->Release();
  s->Release();
  IStream *other = nullptr;
  HGLOBAL h = nullptr;
  TempDir dir;
  IStorage *root = nullptr;
  ASSERT_EQ(StgCreateDocfile(dir.WFile("x.cfb").c_str(), kCreate, 0, &root), S_OK);
  ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, &other), S_OK);
  // A stream inside a compound file has no global block behind it to hand out.
  EXPECT_EQ(GetHGlobalFromStream(other, &h), E_INVALIDARG);
  other->Release();
  root->Release();
}

}  // namespace
