// File and memory-mapped lock bytes, the disk-full prompt and the plain file stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/environment.h"
#include "platform/testing/kernel_env.h"
#include "storage/lockbytes.h"
#include "storage/tests/stgtest_util.h"

using namespace zeltest;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

ZEL::String W(const std::string &s) { return ZEL::String::FromUtf8(s); }

uint64_t FileSize(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

ULARGE_INTEGER U(uint64_t v) {
  ULARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}

// The file-backed part of this process's resident memory (kB).
long ResidentFileKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssFile:", 0) == 0) return std::stol(line.substr(8));
  return 0;
}

int g_prompts = 0;
bool RetryOnce(const ZEL::String &text) {
  EXPECT_NE(std::u16string(text.c_str()).find(u"Disk Full"), std::u16string::npos);
  return ++g_prompts == 1;
}

}  // namespace

TEST(LockBytes, ModeTranslation) {
  struct Case {
    DWORD mode;
    bool create;
    DWORD access, share, disposition, attributes;
  } cases[] = {
      {STGM_SHARE_DENY_WRITE | STGM_READ, false, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
       FILE_ATTRIBUTE_NORMAL},
      {STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_CREATE, true, GENERIC_READ | GENERIC_WRITE, 0,
       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL},
      {STGM_SHARE_DENY_NONE | STGM_WRITE, true, GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL},
      {STGM_READWRITE | STGM_CREATE, false, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
       FILE_ATTRIBUTE_NORMAL},
      {STGM_READWRITE | STGM_DELETEONRELEASE, true, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE},
  };
  for (const Case &c : cases) {
    ZEL::FileOpenArgs a = ZEL::TranslateStgMode(c.mode, c.create);
    EXPECT_EQ(a.access, c.access) << std::hex << c.mode;
    EXPECT_EQ(a.share, c.share) << std::hex << c.mode;
    EXPECT_EQ(a.disposition, c.disposition) << std::hex << c.mode;
    EXPECT_EQ(a.attributes, c.attributes) << std::hex << c.mode;
  }
}

TEST(LockBytes, FileLockBytesReadWriteAndDeleteOnRelease) {
  qv::testing::ScopedTempDir dir;
  const std::string path = dir.File("f.bin");
  ILockBytes *lb = ZEL::CreateFileLockBytes(W(path), kRW, true, ZEL::kStgDeleteOnRelease);
  ULONG n = 0;
  ASSERT_EQ(lb->WriteAt(U(10), "abc", 3, &n), S_OK);
  EXPECT_EQ(n, 3u);
  char buf[8] = {};
  ASSERT_EQ(lb->ReadAt(U(10), buf, 8, &n), S_OK);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  ASSERT_EQ(lb->ReadAt(U(100), buf, 8, &n), S_OK);
  EXPECT_EQ(n, 0u);
  STATSTG st{};
  ASSERT_EQ(lb->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.type, STGTY_LOCKBYTES);
  EXPECT_EQ(st.cbSize.QuadPart, 13u);
  EXPECT_EQ(ZEL::String(st.pwcsName).ToUtf8(), path);
  CoTaskMemFree(st.pwcsName);
  lb->Release();
  EXPECT_EQ(FileSize(path), 0u);  // deleted
  EXPECT_THROW(ZEL::CreateFileLockBytes(W(dir.File("missing")), kRW, false, 0),
               ZEL::XLockBytesCreate);
}

TEST(LockBytes, DiskFullAsksAndRetries) {
  // /dev/full fails every write with a full disk.
  ILockBytes *lb = nullptr;
  try {
    lb = ZEL::CreateFileLockBytes(u"/dev/full", STGM_READWRITE | STGM_SHARE_DENY_NONE, false, 0);
  } catch (const XZEL &) {
    GTEST_SKIP() << "no /dev/full";
  }
  ZEL::SetDiskFullPrompt(&RetryOnce);
  g_prompts = 0;
  ULONG n = 5;
  EXPECT_EQ(lb->WriteAt(U(0), "abc", 3, &n), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(g_prompts, 2);  // asked, retried, asked again and cancelled
  lb->Release();
  lb = ZEL::CreateFileLockBytes(u"/dev/full", STGM_READWRITE | STGM_SHARE_DENY_NONE, false,
                                ZEL::kStgNoDiskFullPrompt);
  g_prompts = 0;
  EXPECT_EQ(lb->WriteAt(U(0), "abc", 3, &n), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_EQ(g_prompts, 0);
  lb->Release();
  ZEL::SetDiskFullPrompt(nullptr);
  EXPECT_FALSE(ZEL::DiskFullText().IsEmpty());
}

TEST(LockBytes, MappedLockBytesGrowAndCutTheFile) {
  qv::testing::ScopedTempDir dir;
  const std::string path = dir.File("m.bin");
  {
    std::ofstream f(path, std::ios::binary);
    std::string data(100000, 'm');
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  // An empty file cannot be mapped.
  const std::string empty = dir.File("empty.bin");
  { std::ofstream f(empty); }
  EXPECT_THROW(ZEL::CreateMappedLockBytes(W(empty), kRW, false), XZEL);

  ILockBytes *lb = ZEL::CreateMappedLockBytes(W(path), kRW, false);
  IZELLockBytes *z = nullptr;
  ASSERT_EQ(lb->QueryInterface(IID_IZELLockBytes, reinterpret_cast<void **>(&z)), S_OK);
  EXPECT_NE(z->GetMappedBase(), nullptr);
  z->Release();
  EXPECT_EQ(FileSize(path), 100000u);  // opening does not grow the file
  char buf[4];
  ULONG n = 0;
  ASSERT_EQ(lb->ReadAt(U(99998), buf, 4, &n), S_OK);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(lb->ReadAt(U(200000), buf, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);
  // Writes beyond the mapped size grow the view.
  ASSERT_EQ(lb->WriteAt(U(150000), "end!", 4, &n), S_OK);
  ASSERT_EQ(lb->WriteAt(U(40u << 20), "far", 3, &n), S_OK);
  ASSERT_EQ(lb->ReadAt(U(150000), buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, 4), "end!");
  ASSERT_EQ(lb->Flush(), S_OK);
  lb->Release();
  EXPECT_EQ(FileSize(path), (40u << 20) + 3);  // cut to the furthest write

  // Read-only: the bytes come from the file at their offset, up to its end; the pages read
  // do not become this process's memory, as they would through the mapping; nothing changes
  // the size.
  lb = ZEL::CreateMappedLockBytes(W(path), STGM_READ | STGM_SHARE_DENY_WRITE, false);
  ASSERT_EQ(lb->ReadAt(U(99998), buf, 4, &n), S_OK);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), std::string("mm\0\0", 4));
  ASSERT_EQ(lb->ReadAt(U(150000), buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "end!");
  ASSERT_EQ(lb->ReadAt(U((40u << 20) + 1), buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "ar");
  ASSERT_EQ(lb->ReadAt(U(1u << 30), buf, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);
  {
    std::vector<char> all((40u << 20) + 3);
    const long before = ResidentFileKb();
    ASSERT_EQ(lb->ReadAt(U(0), all.data(), ULONG(all.size()), &n), S_OK);
    EXPECT_EQ(n, all.size());
    EXPECT_LT(ResidentFileKb() - before, 8 * 1024);  // the mapping would add 40 MB
    EXPECT_EQ(std::string(all.data() + 99999, 2), std::string("m\0", 2));
    EXPECT_EQ(std::string(all.data() + all.size() - 3, 3), "far");
  }
  EXPECT_EQ(lb->WriteAt(U(1u << 30), "x", 1, &n), STG_E_MEDIUMFULL);
  lb->Release();
  EXPECT_EQ(FileSize(path), (40u << 20) + 3);
}

TEST(LockBytes, StoragesThroughMappedLockBytes) {
  qv::testing::ScopedTempDir dir;
  const std::string path = dir.File("doc.zeltvo");
  // Creation with the mapped flag falls back to file lock bytes.
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorage(W(path), kRW | STGM_CREATE, ZEL::kStgTryMapped, &stg), S_OK);
  ULONG flag = 7;
  EXPECT_EQ(static_cast<IZELStorage *>(stg)->GetMappedFlag(&flag), S_OK);
  EXPECT_EQ(flag, 0u);
  IStream *s = nullptr;
  ASSERT_EQ(stg->CreateStream(u"S", kRW, 0, 0, &s), S_OK);
  std::string data(20000, 'd');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  ASSERT_EQ(s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr), S_OK);
  auto *zs = static_cast<IZELStream *>(s);
  void *addr = reinterpret_cast<void *>(1);
  EXPECT_EQ(zs->GetDirectPointer(0, 100, &addr), S_FALSE);  // file lock bytes
  EXPECT_EQ(addr, nullptr);
  s->Release();
  stg->Release();

  // Saving through mapped lock bytes works, and direct pointers reach the bytes.
  ASSERT_EQ(
      ZELStgOpenStorage(W(path), nullptr, kRW | STGM_TRANSACTED, nullptr, ZEL::kStgTryMapped, &stg),
      S_OK);
  ILockBytes *lb = nullptr;
  ASSERT_EQ(static_cast<IZELStorage *>(stg)->GetLockBytes(&lb), S_OK);
  IZELLockBytes *z = nullptr;
  ASSERT_EQ(lb->QueryInterface(IID_IZELLockBytes, reinterpret_cast<void **>(&z)), S_OK);
  EXPECT_NE(z->GetMappedBase(), nullptr);
  z->Release();
  lb->Release();
  WriteStream(stg, u"More", std::string(300000, 'M'));
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  ASSERT_EQ(stg->OpenStream(u"S", nullptr, kRW, 0, &s), S_OK);
  zs = static_cast<IZELStream *>(s);
  ASSERT_EQ(zs->GetDirectPointer(1000, 2000, &addr), S_OK);
  EXPECT_EQ(std::memcmp(addr, data.data() + 1000, 2000), 0);
  EXPECT_EQ(zs->GetDirectPointer(19990, 20, &addr), S_FALSE);  // past the size
  s->Release();
  // A chain that is not consecutive gives no pointer across the gap.
  ASSERT_EQ(stg->CreateStream(u"Gap", kRW, 0, 0, &s), S_OK);
  std::string kb(1024, 'g');
  ASSERT_EQ(s->Write(kb.data(), 1024, nullptr), S_OK);
  WriteStream(stg, u"Between", std::string(3000, 'b'));
  ASSERT_EQ(s->Write(kb.data(), 1024, nullptr), S_OK);
  zs = static_cast<IZELStream *>(s);
  EXPECT_EQ(zs->GetDirectPointer(0, 1024, &addr), S_OK);
  EXPECT_EQ(zs->GetDirectPointer(1000, 100, &addr), S_FALSE);
  EXPECT_EQ(zs->GetDirectPointer(1024, 1024, &addr), S_OK);
  EXPECT_EQ(std::string(static_cast<char *>(addr), 1024), kb);
  s->Release();
  stg->Release();
  IStorage *check = nullptr;
  ASSERT_EQ(ZELStgOpenStorage(W(path), nullptr, STGM_READ, nullptr, &check), S_OK);
  EXPECT_EQ(ReadStream(check, u"S"), data);
  EXPECT_EQ(ReadStream(check, u"More"), std::string(300000, 'M'));
  check->Release();

  // An empty file opens through file lock bytes (and is then no compound file).
  const std::string empty = dir.File("empty.zeltvo");
  { std::ofstream f(empty); }
  EXPECT_EQ(ZELStgOpenStorage(W(empty), nullptr, STGM_READ, nullptr, ZEL::kStgTryMapped, &check),
            ZEL::kErrNotOemFile);
  EXPECT_EQ(ZELStgOpenStorage(W(dir.File("none")), nullptr, STGM_READ, nullptr, 0, &check),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(LockBytes, TemporaryFileAndFileAsStream) {
  qv::testing::ScopedKernelFolders folders;
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorage(ZEL::String(), kRW, 0, &stg), S_OK);
  STATSTG st{};
  ASSERT_EQ(stg->Stat(&st, STATFLAG_DEFAULT), S_OK);
  std::string name = ZEL::String(st.pwcsName).ToUtf8();
  CoTaskMemFree(st.pwcsName);
  EXPECT_NE(name.find("/ZEL"), std::string::npos);
  stg->Release();

  const std::string path = folders.root().File("plain.txt");
  IStream *s = ZEL::CreateFileAsStream(W(path), STGM_READWRITE | STGM_SHARE_DENY_NONE, true);
  ASSERT_EQ(s->Write("0123456789012345678901234567890123456789012345678901234567890", 60, nullptr),
            S_OK);
  LARGE_INTEGER at;
  at.QuadPart = 50;
  ULARGE_INTEGER pos;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, &pos), S_OK);
  ASSERT_EQ(s->SetSize(U(10)), S_OK);
  at.QuadPart = 0;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 10u);
  IStream *c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  char ch = 0;
  ULONG n = 0;
  ASSERT_EQ(c->Read(&ch, 1, &n), S_OK);
  EXPECT_EQ(ch, '0');  // a clone starts at 0
  ASSERT_EQ(c->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(st.pwcsName), u"plain.txt");
  EXPECT_EQ(st.grfMode, static_cast<DWORD>(STGM_READWRITE));
  EXPECT_EQ(st.cbSize.QuadPart, 10u);
  CoTaskMemFree(st.pwcsName);
  c->Release();
  s->Release();
}

// The entry points that take a ZEL::Path open what the text forms open.
TEST(LockBytes, PathFormsOfTheEntryPoints) {
  qv::testing::ScopedTempDir dir;
  const ZEL::Path folder(W(dir.path()));

  ZEL::Path file = folder;
  file.AppendText(u"doc.zeltvo");
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorage(file.Text(), kRW | STGM_CREATE, 0, &stg), S_OK);
  WriteStream(stg, u"S", "path form");
  stg->Release();
  ASSERT_EQ(ZELStgOpenStorage(file, nullptr, STGM_READ, nullptr, &stg), S_OK);
  EXPECT_EQ(ReadStream(stg, u"S"), "path form");
  stg->Release();
  ZEL::Path missing = folder;
  missing.AppendText(u"none.zeltvo");
  EXPECT_EQ(ZELStgOpenStorage(missing, nullptr, STGM_READ, nullptr, &stg),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(stg, nullptr);

  ZEL::Path store = folder;
  store.AppendText(u"store");
  EXPECT_EQ(ZELStgOpenFolderStorage(store, nullptr, kRW, 0, &stg), E_FAIL);  // no folder yet
  ASSERT_EQ(mkdir(dir.File("store").c_str(), 0700), 0);
  ASSERT_EQ(ZELStgOpenFolderStorage(store, nullptr, kRW, 0, &stg), S_OK);
  WriteStream(stg, u"A", "alpha");
  stg->Release();
  std::ifstream written(dir.File("store/A"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "alpha");

  ZEL::Path plain = folder;
  plain.AppendText(u"plain.txt");
  IStream *s = ZEL::CreateFileAsStream(plain, STGM_READWRITE | STGM_SHARE_DENY_NONE, true);
  ASSERT_EQ(s->Write("abc", 3, nullptr), S_OK);
  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(st.pwcsName), u"plain.txt");
  EXPECT_EQ(st.cbSize.QuadPart, 3u);
  CoTaskMemFree(st.pwcsName);
  s->Release();
}

// A one-stream file whose stream record and map links are rewritten, opened mapped: cluster 2
// holds the stream, 3 the root table (its entry at 1544), 4 the 128-entry map (at 2560).
// Each patch is {offset from the entry or the map, value}.
namespace {

struct Patch {
  bool inMap;
  size_t offset;
  uint32_t value;
};
void OpenDamagedChain(const std::string &path, std::initializer_list<Patch> patches, IStorage **stg,
                      IStream **s) {
  ASSERT_EQ(ZELStgCreateStorage(W(path), kRW | STGM_CREATE, 0, stg), S_OK);
  WriteStream(*stg, u"S", "hello");
  (*stg)->Release();
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(bytes.size(), 512u + 3 * 1024);
  for (const Patch &p : patches)
    std::memcpy(&bytes[(p.inMap ? 2560 : 1544) + p.offset], &p.value, 4);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_EQ(ZELStgOpenStorage(W(path), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                              ZEL::kStgTryMapped, stg),
            S_OK);
  ASSERT_EQ((*stg)->OpenStream(u"S", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s), S_OK);
}

}  // namespace

// A damaged chain of consecutive clusters that the map holds but the file does not reach: no
// direct pointer outside the file.
TEST(LockBytes, DirectPointerStaysInsideTheFile) {
  qv::testing::ScopedTempDir dir;
  IStorage *stg = nullptr;
  IStream *s = nullptr;
  // Start record cluster 120, end record 2000 bytes in cluster 121; 120 -> 121, both far past
  // the file's five clusters.
  OpenDamagedChain(dir.File("short.zeltvo"),
                   {{false, 72, 120},
                    {false, 80, 2000},
                    {false, 88, 121},
                    {true, 8 * 120, 121},
                    {true, 8 * 120 + 4, 0},
                    {true, 8 * 121, 0},
                    {true, 8 * 121 + 4, 120}},
                   &stg, &s);
  ASSERT_FALSE(HasFatalFailure());
  void *addr = reinterpret_cast<void *>(1);
  EXPECT_EQ(static_cast<IZELStream *>(s)->GetDirectPointer(0, 1500, &addr), S_FALSE);
  EXPECT_EQ(addr, nullptr);
  EXPECT_EQ(static_cast<IZELStream *>(s)->GetDirectPointer(10, 20, &addr), S_FALSE);
  // Clusters past the end of the file read as zeros, as never-written ones do.
  std::string buf(2000, 'x');
  ULONG got = 0;
  EXPECT_EQ(s->Read(buf.data(), 2000, &got), S_OK);
  EXPECT_EQ(got, 2000u);
  EXPECT_EQ(buf, std::string(2000, '\0'));
  s->Release();
  stg->Release();
}

// A damaged chain whose last link names the cluster after the map's end: no direct pointer,
// and the map is never read beyond its end.
TEST(LockBytes, DirectPointerStopsAtALinkPastTheMap) {
  qv::testing::ScopedTempDir dir;
  IStorage *stg = nullptr;
  IStream *s = nullptr;
  // Start record cluster 126, end record 4000 bytes in cluster 129; 126 -> 127 -> 128, one
  // past the map.
  OpenDamagedChain(dir.File("damaged.zeltvo"),
                   {{false, 72, 126},
                    {false, 80, 4000},
                    {false, 88, 129},
                    {true, 8 * 126, 127},
                    {true, 8 * 126 + 4, 0},
                    {true, 8 * 127, 128},
                    {true, 8 * 127 + 4, 126}},
                   &stg, &s);
  ASSERT_FALSE(HasFatalFailure());
  void *addr = reinterpret_cast<void *>(1);
  EXPECT_EQ(static_cast<IZELStream *>(s)->GetDirectPointer(0, 4000, &addr), S_FALSE);
  EXPECT_EQ(addr, nullptr);
  s->Release();
  stg->Release();
}

namespace {
std::u16string g_traced;
}  // namespace

// The mapping's tracing goes to the debug output: nothing on standard error for a library
// caller unless it asks, every step to a sink that the program installs.
TEST(LockBytes, MappingTracesToTheDebugOutputOnly) {
  qv::testing::ScopedTempDir dir;
  const std::string path = dir.File("t.bin");
  std::ofstream(path, std::ios::binary) << std::string(70000, 't');
  auto open = [&] {
    ILockBytes *lb = ZEL::CreateMappedLockBytes(W(path), kRW, false);
    ASSERT_NE(lb, nullptr);
    ULONG n = 0;
    ASSERT_EQ(lb->WriteAt(U(100000), "x", 1, &n), S_OK);
    lb->Release();
  };
  testing::internal::CaptureStderr();
  open();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  g_traced.clear();
  const qv::DebugSink previous = qv::SetDebugSink([](const char16_t *t) { g_traced += t; });
  open();
  qv::SetDebugSink(previous);
  EXPECT_NE(g_traced.find(u"ZELBOOTLOG: ClearRegion() entered, tickCount="), std::u16string::npos);
  EXPECT_NE(g_traced.find(u"ZELBOOTLOG: UnmapViewOfFile() entered"), std::u16string::npos);
}
