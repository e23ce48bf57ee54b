// Block input streams: the four kinds, the registry that shares one stream per file, the
// persisted form, renames and rebinding, temporary files and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "platform/kernel/file.h"
#include "platform/testing/kernel_env.h"
#include "storage/blockstream.h"
#include "storage/discardheap.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

using ZEL::String;

namespace {

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

String W(const std::string &s) { return String::FromUtf8(s); }

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string &path) { return std::ifstream(path).good(); }

std::string Header() { return std::string("\x55\x55\x03\xAA", 4); }

// Data of n bytes whose every byte tells its offset.
std::string Pattern(size_t n, int salt = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + salt) & 0xFF);
  return s;
}

// Writes a stream into a storage.
void PutStream(IStorage *storage, const WCHAR *name, const std::string &bytes) {
  IStream *stream = nullptr;
  ASSERT_EQ(storage->CreateStream(name, kCreate, 0, 0, &stream), S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
  stream->Release();
}

void MakeOwnFile(const std::string &path, const std::string &bytes) {
  IStorage *storage = nullptr;
  ASSERT_EQ(ZELStgCreateStorage(W(path), kCreate, ZEL::kStgTryMapped, &storage), S_OK);
  PutStream(storage, u"Blocks_0", bytes);
  ASSERT_EQ(storage->Commit(0), S_OK);
  storage->Release();
}

void MakeOleFile(const std::string &path, const std::string &bytes) {
  IStorage *storage = nullptr;
  std::u16string name = W(path).ToStdWString();
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kCreate, 0, &storage), S_OK);
  PutStream(storage, u"Blocks_0", bytes);
  ASSERT_EQ(storage->Commit(0), S_OK);
  storage->Release();
}

// Reads n bytes at offset under the stream's own lock, opening it on first use.
std::string ReadAt(BlkIStream *s, ULONGLONG offset, ULONG n) {
  qv::OwnerCheckedMutex::scoped_lock lock(s->Mutex());
  if (!s->IsOpen() && FAILED(s->Open(0))) return "<closed>";
  LARGE_INTEGER at{};
  at.QuadPart = LONGLONG(offset + (s->BlockDataVersion() > 1 ? 4 : 0));
  if (FAILED(s->Stream()->Seek(at, STREAM_SEEK_SET, nullptr))) return "<seek>";
  std::string out(n, '\0');
  ULONG read = 0;
  s->Stream()->Read(out.data(), n, &read);
  out.resize(read);
  return out;
}

class BlockStreamTest : public ::testing::Test {
 protected:
  std::string F(const std::string &name) const { return dir.File(name); }
  qv::testing::ScopedTempDir dir;
};

TEST_F(BlockStreamTest, TheFourKindsReadTheirBlocksOnDemand) {
  std::string data = Pattern(5000);
  MakeOwnFile(F("own.zeltvo"), Header() + data);
  MakeOleFile(F("ole.doc"), data);
  WriteFile(F("plain.dat"), Header() + data);
  MakeOwnFile(F("rel.zeltvo"), data);

  HBlkIStream own((new ZELBlkIStream(W(F("own.zeltvo")), "Blocks_0", 0))->MakeUnique());
  HBlkIStream ole((new OLEBlkIStream(W(F("ole.doc")), "Blocks_0"))->MakeUnique());
  HBlkIStream plain(ZEL::FileBlockStream(W(F("plain.dat"))));
  HBlkIStream rel((new RelBlkIStream(W(F("rel.zeltvo")), "Blocks_0", 0))->MakeUnique());

  struct Case {
    BlkIStream *stream;
    DWORD version;
  } cases[] = {{own.Get(), 3}, {ole.Get(), 1}, {plain.Get(), 3}, {rel.Get(), 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stream->FileName().ToUtf8());
    EXPECT_FALSE(c.stream->IsOpen());  // nothing is opened before the first read
    EXPECT_EQ(c.stream->StreamName(), c.stream == plain.Get() ? String() : String(u"blocks_0"));
    EXPECT_EQ(ReadAt(c.stream, 1000, 100), data.substr(1000, 100));
    EXPECT_TRUE(c.stream->IsOpen());
    EXPECT_EQ(c.stream->BlockDataVersion(), c.version);
    EXPECT_EQ(ReadAt(c.stream, 0, 10), data.substr(0, 10));
  }
  EXPECT_NE(own->Storage(), nullptr);
  EXPECT_EQ(plain->Storage(), nullptr);
  EXPECT_EQ(plain->Commit(0), E_NOTIMPL);
  EXPECT_EQ(own->Commit(0), S_OK);
  // Direct pointers exist only inside a memory-mapped own compound file.
  void *direct = own->DirectAccess(4 + 1000, 100);
  if (direct) EXPECT_EQ(std::memcmp(direct, data.data() + 1000, 100), 0);
  EXPECT_EQ(ole->DirectAccess(1000, 100), nullptr);
  EXPECT_EQ(plain->DirectAccess(1000, 100), nullptr);

  // Closed streams open again on their next use.
  own->Close();
  EXPECT_FALSE(own->IsOpen());
  EXPECT_EQ(ReadAt(own.Get(), 4990, 10), data.substr(4990, 10));

  // A missing file leaves the stream closed, and a later open tries again.
  HBlkIStream missing(ZEL::FileBlockStream(W(F("later.dat"))));
  EXPECT_EQ(missing->Open(0), E_FAIL);
  EXPECT_FALSE(missing->IsOpen());
  WriteFile(F("later.dat"), "abc");
  EXPECT_EQ(ReadAt(missing.Get(), 0, 3), "abc");
  EXPECT_EQ(missing->BlockDataVersion(), 1u);
}

TEST_F(BlockStreamTest, OneStreamPerFileStreamNameAndLockBytesKind) {
  WriteFile(F("a.dat"), "x");
  BlkIStream *first = (new FileBlkIStream(W(F("a.dat"))))->MakeUnique();
  // Another name of the same file (through '..') merges into the first stream.
  BlkIStream *second = (new FileBlkIStream(W(dir.path() + "/sub/../a.dat")))->MakeUnique();
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->RefCount(), 2u);
  EXPECT_TRUE(BlkIStream::IsRegistered(first));

  BlkIStream *s1 = (new ZELBlkIStream(W(F("a.dat")), "Blocks_0", 0))->MakeUnique();
  BlkIStream *s2 = (new ZELBlkIStream(W(F("a.dat")), "Blocks_1", 0))->MakeUnique();
  BlkIStream *s3 = (new ZELBlkIStream(W(F("a.dat")), "Blocks_0", 0x20000))->MakeUnique();
  BlkIStream *s4 = (new ZELBlkIStream(W(F("a.dat")), "BLOCKS_0", 0))->MakeUnique();
  EXPECT_NE(s1, first);
  EXPECT_NE(s1, s2);
  EXPECT_NE(s1, s3);
  EXPECT_EQ(s4, s1);  // stream names are lower-cased
  for (BlkIStream *s : {s1, s2, s3, s4}) s->Release();

  // File names are compared as the file system compares them: exactly.
  BlkIStream *upper = (new FileBlkIStream(W(F("A.dat"))))->MakeUnique();
  EXPECT_NE(upper, first);
  upper->Release();

  // Streams without a file all resolve to the one static stream.
  BlkIStream *none1 = (new FileBlkIStream(String()))->MakeUnique();
  BlkIStream *none2 = (new BlkIStream(String()))->MakeUnique();
  EXPECT_EQ(none1, none2);
  none1->Release();
  none2->Release();

  // Storages in memory have no file name: each one's stream is its own, and a second stream
  // over the same storage is the first.
  auto memoryStorage = [] {
    ILockBytes *bytes = nullptr;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    IStorage *storage = nullptr;
    EXPECT_EQ(StgCreateDocfileOnILockBytes(
                  bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
              S_OK);
    bytes->Release();
    return storage;
  };
  IStorage *m1 = memoryStorage(), *m2 = memoryStorage();
  BlkIStream *inM1 = (new ZELBlkIStream(m1, "Blocks_0"))->MakeUnique();
  BlkIStream *inM2 = (new ZELBlkIStream(m2, "Blocks_0"))->MakeUnique();
  BlkIStream *inM1Again = (new ZELBlkIStream(m1, "Blocks_0"))->MakeUnique();
  EXPECT_NE(inM1, inM2);
  EXPECT_EQ(inM1Again, inM1);
  for (BlkIStream *s : {inM1, inM2, inM1Again}) s->Release();
  m1->Release();
  m2->Release();

  second->Release();
  EXPECT_TRUE(BlkIStream::IsRegistered(first));
  first->Release();
  // The last release removed it: a new stream of the file is a new entry.
  HBlkIStream again(ZEL::FileBlockStream(W(F("a.dat"))));
  EXPECT_EQ(again->RefCount(), 1u);
}

TEST_F(BlockStreamTest, ATemporaryStreamDeletesItsFileWithItsLastReference) {
  WriteFile(F("buffer.tmp"), "data");
  BlkIStream *s = (new FileBlkIStream(W(F("buffer.tmp"))))->MakeUnique();
  s->SetTemporary(true);
  HBlkIStream other(ZEL::FileBlockStream(W(F("buffer.tmp"))));
  EXPECT_EQ(other.Get(), s);
  EXPECT_EQ(ReadAt(s, 0, 4), "data");
  s->Release();
  EXPECT_TRUE(Exists(F("buffer.tmp")));  // still held
  other.Reset();
  EXPECT_FALSE(Exists(F("buffer.tmp")));
}

TEST_F(BlockStreamTest, TheOwnLockThrowsWhenItsOwnerTakesItAgain) {
  HBlkIStream s(ZEL::FileBlockStream(W(F("x.dat"))));
  qv::OwnerCheckedMutex::scoped_lock lock(s->Mutex());
  EXPECT_THROW(s->Mutex().lock(), qv::improper_lock);
}

TEST_F(BlockStreamTest, RenameThroughTheRegistryFollowsTheFile) {
  std::string data = Pattern(300);
  WriteFile(F("old.dat"), data);
  HBlkIStream s(ZEL::FileBlockStream(W(F("old.dat"))));
  ASSERT_EQ(ReadAt(s.Get(), 0, 3), data.substr(0, 3));
  ASSERT_TRUE(BlkIStream::RenameInRegistry(s.Get(), W(F("new.dat")), false));
  EXPECT_FALSE(Exists(F("old.dat")));
  EXPECT_TRUE(s->IsSameFile(W(F("new.dat"))));
  EXPECT_TRUE(s->IsOpen());  // reopened in its mode
  EXPECT_EQ(ReadAt(s.Get(), 100, 5), data.substr(100, 5));
  // Registered under the new name.
  HBlkIStream found(ZEL::FileBlockStream(W(F("new.dat"))));
  EXPECT_EQ(found.Get(), s.Get());

  // Onto an existing file: the rename fails, is logged and keeps the old name.
  WriteFile(F("taken.dat"), "keep");
  std::string log;
  {
    qv::testing::ScopedDebugCapture debug;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(BlkIStream::RenameInRegistry(s.Get(), W(F("taken.dat")), true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // a library writes no error stream
    log = debug.Text();
  }
  EXPECT_NE(log.find("ZELBOOTLOG: XZEL: "), std::string::npos);
  EXPECT_NE(
      log.find("ZELBOOTLOG: BlkIStream::RenameFile() failed for " + F("new.dat") + " because "),
      std::string::npos);
  EXPECT_TRUE(s->IsSameFile(W(F("new.dat"))));
  EXPECT_FALSE(s->IsTemporary());
  EXPECT_EQ(Slurp(F("taken.dat")), "keep");
  EXPECT_TRUE(BlkIStream::IsRegistered(s.Get()));

  // A stream outside the registry is not renamed.
  BlkIStream *loose = new FileBlkIStream(W(F("new.dat")));
  EXPECT_FALSE(BlkIStream::RenameInRegistry(loose, W(F("other.dat")), false));
  loose->Release();
  EXPECT_TRUE(Exists(F("new.dat")));
}

TEST_F(BlockStreamTest, SetStorageThroughTheRegistryFollowsANewlySavedFile) {
  std::string data = Pattern(2000);
  MakeOwnFile(F("first.zeltvo"), data);
  IStorage *first = nullptr;
  ASSERT_EQ(ZELStgOpenStorage(W(F("first.zeltvo")), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                              nullptr, &first),
            S_OK);
  HBlkIStream s((new ZELBlkIStream(first, "Blocks_0"))->MakeUnique());
  first->Release();
  EXPECT_TRUE(s->IsSameFile(W(F("first.zeltvo"))));
  EXPECT_EQ(ReadAt(s.Get(), 10, 10), data.substr(10, 10));

  // The document is saved to a new file and its data bound to that file's storage.
  std::string saved = Pattern(2000, 3);
  MakeOwnFile(F("second.zeltvo"), saved);
  IStorage *second = nullptr;
  ASSERT_EQ(ZELStgOpenStorage(W(F("second.zeltvo")), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                              nullptr, &second),
            S_OK);
  ASSERT_TRUE(BlkIStream::SetStorageInRegistry(s.Get(), second));
  second->Release();
  EXPECT_TRUE(s->IsSameFile(W(F("second.zeltvo"))));
  EXPECT_EQ(ReadAt(s.Get(), 10, 10), saved.substr(10, 10));
  HBlkIStream found((new ZELBlkIStream(W(F("second.zeltvo")), "Blocks_0", 0))->MakeUnique());
  EXPECT_EQ(found.Get(), s.Get());
  // A null storage is refused and leaves the stream out of the registry.
  EXPECT_FALSE(BlkIStream::SetStorageInRegistry(s.Get(), nullptr));
  EXPECT_FALSE(BlkIStream::IsRegistered(s.Get()));
}

// Writes the persisted forms of the streams into the "Map" stream of a docfile.
void SaveMap(const std::string &path, const std::vector<BlkIStream *> &streams) {
  IStorage *storage = nullptr;
  std::u16string name = W(path).ToStdWString();
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kCreate, 0, &storage), S_OK);
  {
    StorageBinOutStream out(storage, u"Map", ZEL::kModeOut);
    for (BlkIStream *s : streams) ASSERT_EQ(s->Save(&out), S_OK);
  }
  storage->Commit(0);
  storage->Release();
}

TEST_F(BlockStreamTest, PersistedFormsRoundTrip) {
  std::vector<BlkIStream *> streams = {
      new ZELBlkIStream(W(F("one.zeltvo")), "Blocks_0", 0),
      new OLEBlkIStream(W(F("two.doc")), "Blocks_0"),
      new FileBlkIStream(W(F("three.dat"))),
      new RelBlkIStream(W(F("four.zeltvo")), "Blocks_0", 0),
  };
  streams[2]->SetTemporary(true);
  SaveMap(F("map.doc"), streams);
  IStorage *storage = nullptr;
  std::u16string name = W(F("map.doc")).ToStdWString();
  ASSERT_EQ(
      StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage),
      S_OK);
  StorageMapIStream in(storage, "Map", nullptr);
  for (BlkIStream *saved : streams) {
    BlkIStream *read = ZEL::ReadBlkIStream(&in);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(typeid(*read), typeid(*saved));
    EXPECT_EQ(read->FileName(), saved->FileName());
    EXPECT_EQ(read->StreamName(), saved->StreamName());
    EXPECT_EQ(read->IsTemporary(), saved->IsTemporary());
    EXPECT_EQ(read->Version(), 2u);
    EXPECT_TRUE(read->FromDocument());
    read->Release();
    saved->Release();
  }
  storage->Release();
}

// A map stream with raw words.
void RawMap(const std::string &path, const std::vector<DWORD> &words) {
  IStorage *storage = nullptr;
  std::u16string name = W(path).ToStdWString();
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kCreate, 0, &storage), S_OK);
  {
    StorageBinOutStream out(storage, u"Map", ZEL::kModeOut);
    for (DWORD w : words) out.WriteLong(w);
    out.WriteString(String(u"/nowhere").AsInterface());
    out.WriteByte(0);
  }
  storage->Commit(0);
  storage->Release();
}

TEST_F(BlockStreamTest, BadPersistedFormsAreRefused) {
  struct Case {
    std::vector<DWORD> words;
    bool throws;
  } cases[] = {{{3, 3}, true}, {{1, 1}, true}, {{9, 2}, false}, {{0, 2}, false}};
  int n = 0;
  for (const Case &c : cases) {
    std::string path = F("bad" + std::to_string(n++) + ".doc");
    RawMap(path, c.words);
    IStorage *storage = nullptr;
    std::u16string name = W(path).ToStdWString();
    ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                             &storage),
              S_OK);
    {
      StorageMapIStream in(storage, "Map", nullptr);
      if (c.throws) {
        try {
          ZEL::ReadBlkIStream(&in);
          ADD_FAILURE() << "no throw";
        } catch (const XZEL &e) {
          EXPECT_EQ(e.GetCode(), HRESULT(0xA0048206));
        }
      } else {
        EXPECT_EQ(ZEL::ReadBlkIStream(&in), nullptr);
      }
    }
    storage->Release();
  }
}

TEST_F(BlockStreamTest, ARelativeStreamTakesTheDocumentsOwnStorage) {
  std::string data = Pattern(1000, 5);
  // The document lies in a new folder now; its map names the old place.
  MakeOwnFile(F("moved.zeltvo"), data);
  RelBlkIStream stored(W("/old/place/doc.zeltvo"), "Blocks_0", 0);
  stored.SetTemporary(true);
  IStorage *doc = nullptr;
  ASSERT_EQ(ZELStgOpenStorage(W(F("moved.zeltvo")), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                              nullptr, &doc),
            S_OK);
  {
    StorageBinOutStream out(doc, u"Map", ZEL::kModeOut);
    ASSERT_EQ(stored.Save(&out), S_OK);
  }
  HBlkIStream document((new ZELBlkIStream(doc, "Blocks_0"))->MakeUnique());
  StorageMapIStream in(doc, "Map", document.Get());
  HBlkIStream rel(ZEL::LoadBlkIStream(&in));
  ASSERT_TRUE(rel);
  EXPECT_TRUE(rel->IsSameFile(W(F("moved.zeltvo"))));
  EXPECT_EQ(rel->Storage(), doc);
  EXPECT_FALSE(rel->IsTemporary());  // the document's own file is never deleted
  EXPECT_EQ(ReadAt(rel.Get(), 500, 20), data.substr(500, 20));
  rel.Reset();
  document.Reset();
  doc->Release();
  EXPECT_TRUE(Exists(F("moved.zeltvo")));
}

// A document whose map names a file outside the system's own folders, marked temporary.
TEST_F(BlockStreamTest, ADocumentNeverDeletesOrWritesFilesOutsideTheOwnFolders) {
  WriteFile(F("precious.dat"), "precious");
  FileBlkIStream named(W(F("precious.dat")));
  named.SetTemporary(true);
  SaveMap(F("evil.doc"), {&named});
  auto load = [&] {
    IStorage *storage = nullptr;
    std::u16string name = W(F("evil.doc")).ToStdWString();
    EXPECT_EQ(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                             &storage),
              S_OK);
    StorageMapIStream in(storage, "Map", nullptr);
    HBlkIStream s(ZEL::LoadBlkIStream(&in));
    storage->Release();
    return s;
  };
  {
    HBlkIStream s = load();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsTemporary());
    EXPECT_EQ(s->Open(ZEL::kBlkOpenWrite), STG_E_ACCESSDENIED);
    EXPECT_FALSE(static_cast<FileBlkIStream *>(s.Get())->Truncate(2));
    EXPECT_EQ(ReadAt(s.Get(), 0, 8), "precious");
  }
  EXPECT_EQ(Slurp(F("precious.dat")), "precious");

  // Inside one of the system's own buffer folders the flag counts.
  ZEL::AddOwnFileFolder(W(dir.path()));
  {
    HBlkIStream s = load();
    EXPECT_TRUE(static_cast<FileBlkIStream *>(s.Get())->Truncate(3));
  }
  ZEL::RemoveOwnFileFolder(W(dir.path()));
  EXPECT_FALSE(Exists(F("precious.dat")));
}

TEST_F(BlockStreamTest, ARelativeStreamOpensAFolderAsAFolderStorage) {
  std::string data = Pattern(500, 2);
  std::string folder = F("folderdoc");
  ASSERT_TRUE(CreateDirectoryW(W(folder).c_str(), nullptr));
  WriteFile(folder + "/Blocks_0", Header() + data);
  HBlkIStream rel((new RelBlkIStream(W(folder), "Blocks_0", 0))->MakeUnique());
  EXPECT_EQ(rel->Open(0), S_OK);
  EXPECT_EQ(ReadAt(rel.Get(), 100, 50), data.substr(100, 50));
  EXPECT_EQ(rel->BlockDataVersion(), 3u);
}

TEST_F(BlockStreamTest, OnlyRegisteredLockBytesKindsAreAskedForLockBytes) {
  MakeOwnFile(F("kind.zeltvo"), "abc");
  HBlkIStream s((new ZELBlkIStream(W(F("kind.zeltvo")), "Blocks_0", 0x20001))->MakeUnique());
  EXPECT_FALSE(ZEL::IsLockBytesKind(0x20001));
  EXPECT_EQ(s->Open(0), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(s->IsOpen());
}

TEST_F(BlockStreamTest, BlockDataWriterLatchesTheFirstFailure) {
  IStorage *storage = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, kCreate | STGM_DELETEONRELEASE, 0, &storage), S_OK);
  IStream *stream = nullptr;
  ASSERT_EQ(storage->CreateStream(u"Blocks_0", kCreate, 0, 0, &stream), S_OK);
  ZEL::BlockDataWriter writer(stream);
  EXPECT_EQ(writer.WriteHeader(), S_OK);
  EXPECT_EQ(writer.Position(), 4);
  stream->Release();
  ZEL::BlockDataWriter none(nullptr);
  EXPECT_EQ(none.WriteHeader(), E_FAIL);
  EXPECT_EQ(none.Position(), -1);
  storage->Release();
}

// A client of the discardable heap that keeps its samples in a block stream: when its
// block has been discarded it reads the data again from the stream.
TEST_F(BlockStreamTest, DiscardedBlocksReloadThroughTheBlockStream) {
  constexpr ULONG kBlock = 60000;
  std::string data = Pattern(4 * kBlock, 9);
  WriteFile(F("samples.dat"), Header() + data);
  HBlkIStream stream(ZEL::FileBlockStream(W(F("samples.dat"))));
  DiscardHeap heap(DiscardHeap::kCommitStep);
  std::vector<void *> handles(4, nullptr);
  int loads = 0;
  auto pin = [&](int i) -> unsigned char * {
    void *p = heap.Lock(&handles[i]);
    if (p) return static_cast<unsigned char *>(p);
    EXPECT_EQ(heap.AllocHandle(kBlock, &handles[i]), S_OK);
    std::string bytes = ReadAt(stream.Get(), ULONGLONG(i) * kBlock, kBlock);
    std::memcpy(handles[i], bytes.data(), bytes.size());
    ++loads;
    return static_cast<unsigned char *>(handles[i]);
  };
  for (int i = 0; i < 4; ++i) heap.Unlock(pin(i));
  EXPECT_EQ(loads, 4);
  unsigned char *kept = pin(2);  // block 2 stays pinned
  heap.DiscardUnlocked();
  // Locks pin whole 128 KiB units: blocks 2 and 3 share one.
  EXPECT_EQ(handles[0], nullptr);
  EXPECT_EQ(handles[1], nullptr);
  EXPECT_NE(handles[2], nullptr);
  EXPECT_NE(handles[3], nullptr);
  for (int i = 0; i < 4; ++i) {
    unsigned char *p = pin(i);
    EXPECT_EQ(std::memcmp(p, data.data() + size_t(i) * kBlock, kBlock), 0) << i;
    heap.Unlock(p);
  }
  EXPECT_EQ(loads, 4 + 2);
  heap.Unlock(kept);
}

// Threads share one stream per file through the registry, read under its lock and let go
// of it, while another thread renames it back and forth.
TEST_F(BlockStreamTest, ConcurrentReadersShareOneStream) {
  std::string data = Pattern(10000, 1);
  WriteFile(F("shared.dat"), data);
  HBlkIStream holder(ZEL::FileBlockStream(W(F("shared.dat"))));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, mismatches{0};
  WriteFile(F("other.dat"), "o");
  String other = W(F("other.dat"));
  auto reader = [&](int seed) {
    unsigned offset = seed * 131;
    while (!stop.load()) {
      HBlkIStream s = holder;
      offset = (offset * 1103515245u + 12345u) % 9000;
      std::string got = ReadAt(s.Get(), offset, 100);
      if (got != data.substr(offset, 100)) ++mismatches;
      ++reads;
      // Merges with and last releases of another file's stream race in the registry.
      HBlkIStream a(ZEL::FileBlockStream(other));
      HBlkIStream b(ZEL::FileBlockStream(other));
      if (a.Get() != b.Get()) ++mismatches;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(reader, i + 1);
  for (int i = 0; i < 50; ++i) {
    // Let the readers get some reads in between the renames.
    for (int spin = 0; spin < 10000 && reads.load() < 4 * i; ++spin) std::this_thread::yield();
    std::string to = F(i % 2 ? "shared.dat" : "moved.dat");
    EXPECT_TRUE(BlkIStream::RenameInRegistry(holder.Get(), W(to), false));
  }
  stop.store(true);
  for (auto &t : threads) t.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(holder->RefCount(), 1u);
  HBlkIStream last(ZEL::FileBlockStream(other));
  EXPECT_EQ(last->RefCount(), 1u);
}

}  // namespace
