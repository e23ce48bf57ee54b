// Stream buffers over storage streams and memory, and the streams bound to storages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "platform/kernel/memory.h"
#include "storage/streambuffer.h"
#include "storage/testing/persist_fixtures.h"

using namespace bstest;
using ZEL::String;

namespace {

// Runs stream buffers and binary object streams against in-memory targets and checks the bytes
// that arrive. SpyStream stands in front of a memory stream and counts calls, so a test can tell
// buffered work from work that reached the stream; NewStorage gives a compound file in memory
// where opening by name matters. Writers mostly live in inner blocks, because their destruction
// pushes out what is still buffered, and the content is compared after the block ends.
constexpr DWORD kStg = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// An IStream over memory that counts the calls made on it.
class SpyStream final : public qv::ImmortalObject<IStream> {
 public:
  // The access value changes nothing but the mode that Stat reports; the memory stream underneath
  // stays readable and writable.
  explicit SpyStream(DWORD access = STGM_READWRITE) : access(access) {
    CreateStreamOnHGlobal(nullptr, TRUE, &inner);
  }
  ~SpyStream() { inner->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IStream && iid != IID_ISequentialStream)
      return E_NOINTERFACE;
    *out = static_cast<IStream *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *read) override {
    ++reads;
    return inner->Read(pv, cb, read);
  }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *written) override {
    ++writes;
    // Records the requested size before the write is passed on, so the list shows how the buffer
    // split its output.
    writeSizes.push_back(cb);
    return inner->Write(pv, cb, written);
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *pos) override {
    ++seeks;
    return inner->Seek(move, origin, pos);
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return inner->SetSize(size); }
  STDMETHODIMP CopyTo(IStream *s, ULARGE_INTEGER n, ULARGE_INTEGER *r, ULARGE_INTEGER *w) override {
    return inner->CopyTo(s, n, r, w);
  }
  STDMETHODIMP Commit(DWORD f) override { return inner->Commit(f); }
  STDMETHODIMP Revert() override { return inner->Revert(); }
  STDMETHODIMP LockRegion(ULARGE_INTEGER a, ULARGE_INTEGER b, DWORD c) override {
    return inner->LockRegion(a, b, c);
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER a, ULARGE_INTEGER b, DWORD c) override {
    return inner->UnlockRegion(a, b, c);
  }
  STDMETHODIMP Stat(STATSTG *st, DWORD flag) override {
    HRESULT hr = inner->Stat(st, flag);
    // Replaces the memory stream's own mode, which lets a test present a write-only stream to code
    // that asks Stat what it may do.
    st->grfMode = access;
    return hr;
  }
  STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }

  // Works on the inner stream directly, so the counters stay as they were. The position is saved
  // and put back, since a buffer attached to this stream may go on writing after the check.
  std::string Content() {
    STATSTG st{};
    inner->Stat(&st, STATFLAG_NONAME);
    std::string bytes(size_t(st.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    ULARGE_INTEGER old{};
    inner->Seek(zero, STREAM_SEEK_CUR, &old);
    inner->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    inner->Read(bytes.data(), ULONG(bytes.size()), &got);
    LARGE_INTEGER back{};
    back.QuadPart = LONGLONG(old.QuadPart);
    inner->Seek(back, STREAM_SEEK_SET, nullptr);
    return bytes;
  }
  // Rewinds after writing, so a buffer attached afterwards starts reading at byte 0. The counters
  // are bypassed here too.
  void Fill(const std::string &bytes) {
    ULONG n = 0;
    inner->Write(bytes.data(), ULONG(bytes.size()), &n);
    LARGE_INTEGER zero{};
    inner->Seek(zero, STREAM_SEEK_SET, nullptr);
  }

  IStream *inner = nullptr;
  DWORD access;
  int reads = 0, writes = 0, seeks = 0;
  std::vector<ULONG> writeSizes;
};

// The local lock bytes pointer is released on return; the storage's own reference keeps the memory
// alive from then on.
CComPtr<IStorage> NewStorage() {
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  CComPtr<IStorage> root;
  EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, kStg, 0, &root.p), S_OK);
  return root;
}

// The exclusive open fails while another object still holds the stream, so writers must be gone
// before this is called. Any failed open gives "<missing>", which keeps it distinct from an empty
// stream.
std::string StreamContent(IStorage *storage, const WCHAR *name) {
  CComPtr<IStream> s;
  if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s.p)))
    return "<missing>";
  std::string bytes;
  char chunk[4096];
  ULONG got = 0;
  while (SUCCEEDED(s->Read(chunk, sizeof chunk, &got)) && got > 0) bytes.append(chunk, got);
  return bytes;
}

TEST(StorageStreamBuf, WritesReachTheStreamOnlyWhenTheBufferIsFullOrSynced) {
  SpyStream spy;
  StorageStreamBuf buf;
  ASSERT_EQ(buf.Attach(&spy), &buf);
  EXPECT_EQ(buf.Mode(), ZEL::kModeIn | ZEL::kModeOut);
  std::string data(1024, 'a');
  EXPECT_EQ(buf.sputn(data.data(), 1024), 1024);
  EXPECT_EQ(spy.writes, 0);
  // The first 1024 bytes fill the buffer exactly and cause no write. This one finds no room, so
  // the full 1024 go out and 'b' waits alone for the sync, giving write sizes 1024 and 1.
  EXPECT_EQ(buf.sputc('b'), 'b');
  ASSERT_EQ(spy.writeSizes, std::vector<ULONG>{1024});
  EXPECT_EQ(buf.pubsync(), 0);
  EXPECT_EQ(spy.writeSizes, (std::vector<ULONG>{1024, 1}));
  EXPECT_EQ(spy.Content(), data + "b");
}

TEST(StorageStreamBuf, SeekBackInsideTheBufferKeepsTheHighWaterMark) {
  SpyStream spy;
  StorageStreamBuf buf;
  buf.Attach(&spy);
  std::string data(100, 'x');
  buf.sputn(data.data(), 100);
  // Position and amount of valid data are separate: after seeking to 40 and writing 10 bytes the
  // position is 50, yet the sync must still write all 100 bytes. Ending the write at the position
  // would lose bytes 50 to 99.
  EXPECT_EQ(buf.pubseekoff(40, std::ios_base::beg, std::ios_base::out), 40);
  buf.sputn("0123456789", 10);
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur, std::ios_base::out), 50);
  EXPECT_EQ(spy.writes, 0);
  buf.pubsync();
  std::string expected = data;
  expected.replace(40, 10, "0123456789");
  EXPECT_EQ(spy.Content(), expected);
  // The position goes on where the writing stopped.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur, std::ios_base::out), 50);
  // Lands at index 50 although the sync had written up to 100, so the size stays 100.
  buf.sputc('!');
  buf.pubsync();
  EXPECT_EQ(spy.Content()[50], '!');
  EXPECT_EQ(spy.Content().size(), 100u);
}

TEST(StorageStreamBuf, SeekingBackWhileReadingStaysInTheBuffer) {
  SpyStream spy;
  spy.Fill("abcdefgh");
  StorageStreamBuf buf;
  buf.Attach(&spy);
  char got[4];
  EXPECT_EQ(buf.sgetn(got, 4), 4);
  // Snapshot of the counters: the seek back and the second read below must be served from the
  // buffer without touching the stream.
  int reads = spy.reads, seeks = spy.seeks;
  EXPECT_EQ(buf.pubseekoff(-4, std::ios_base::cur, std::ios_base::in), 0);
  EXPECT_EQ(buf.sgetn(got, 4), 4);
  EXPECT_EQ(std::string(got, 4), "abcd");
  EXPECT_EQ(spy.reads, reads);
  EXPECT_EQ(spy.seeks, seeks);
  // Writing after reading goes to the logical position.
  buf.sputc('X');
  // Four bytes were consumed, so 'X' replaces 'e' at index 4, even if the stream itself was read
  // further ahead.
  buf.pubsync();
  EXPECT_EQ(spy.Content(), "abcdXfgh");
}

TEST(StorageStreamBuf, OpeningByNameFollowsTheMode) {
  auto root = NewStorage();
  StorageStreamBuf missing;
  // Read mode does not create a missing stream, while write mode does.
  EXPECT_EQ(missing.Open(root, u"S", ZEL::kModeIn), nullptr);
  {
    StorageStreamBuf out;
    ASSERT_EQ(out.Open(root, "S", ZEL::kModeOut), &out);  // made
    out.sputn("hello world", 11);
    EXPECT_EQ(out.Open(root, u"S", ZEL::kModeOut), nullptr);  // already open
  }
  EXPECT_EQ(StreamContent(root, u"S"), "hello world");
  {
    StorageStreamBuf out;
    ASSERT_TRUE(out.Open(root, u"S", ZEL::kModeOut));  // truncates
    out.sputn("hi", 2);
  }
  EXPECT_EQ(StreamContent(root, u"S"), "hi");
  {
    StorageStreamBuf out;
    // With the at-end flag the existing "hi" is kept and writing starts behind it.
    ASSERT_TRUE(out.Open(root, u"S", ZEL::kModeOut | ZEL::kModeAtEnd));
    out.sputn("!!", 2);
  }
  EXPECT_EQ(StreamContent(root, u"S"), "hi!!");
  StorageStreamBuf bad;
  // An empty name and a mode without any flag are both refused.
  EXPECT_EQ(bad.Open(root, u"", ZEL::kModeOut), nullptr);
  EXPECT_EQ(bad.Open(root, u"S", 0), nullptr);
  std::unique_ptr<StorageInStreamBuf> in(StorageInStreamBuf::Open(root, "S", ZEL::kModeIn));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->sgetc(), 'h');
}

// Registers one class before each test, under which the Nodes of the tests are written and read
// back.
class StorageStreams : public PersistTest {
 protected:
  void SetUp() override {
    PersistTest::SetUp();
    classA = ClassOf(kGuidA, 3);
    registry.classes[classA] = {};
  }
  DWORD classA = 0;
};

TEST_F(StorageStreams, StorageBoundStreamsRoundTripAndAppend) {
  auto root = NewStorage();
  CComPtr<Node> a;
  a.Attach(new Node(classA, 41));
  {
    StorageBinOutStream out(root, u"Map", ZEL::kModeOut);
    ASSERT_EQ(out.GetStatus(), S_OK);
    out.WriteSharedObject(a);
    out.WriteString(String(u"text"));
  }
  std::string first = StreamContent(root, u"Map");
  {
    // At-end mode appends after the data, over the old trailer.
    StorageBinOutStream more(root, "Map", ZEL::kModeOut | ZEL::kModeAtEnd);
    ASSERT_EQ(more.GetStatus(), S_OK);
    // The object written earlier is already in the map when appending starts, so the next one
    // joins it and a reader later finds two.
    EXPECT_EQ(more.Map().objects.size(), 1u);
    CComPtr<Node> b;
    b.Attach(new Node(classA, 42));
    more.WriteObject(b);
  }
  std::string both = StreamContent(root, u"Map");
  // The header takes 16 bytes, and its word at byte 8 gives the offset where the first run's data
  // ended. Bytes from 16 up to there must survive the append unchanged; the header and the old
  // trailer are left out of the comparison.
  EXPECT_EQ(both.substr(16, U32At(first, 8) - 16), first.substr(16, U32At(first, 8) - 16));
  {
    StorageBinInStream in(root, u"Map", 0);
    ASSERT_EQ(in.GetStatus(), S_OK);
    ASSERT_EQ(in.Map().objects.size(), 2u);
    CComPtr<IUnknown> x, y;
    String text;
    // Reads follow the order of the writes across both sessions: shared object, string, then the
    // appended object.
    EXPECT_EQ(in.ReadSharedObject(&x), S_OK);
    in.ReadString(text);
    EXPECT_EQ(in.ReadObject(&y), S_OK);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(AsNode(x)->value, 41u);
    EXPECT_EQ(text.ToStdWString(), u"text");
    EXPECT_EQ(AsNode(y)->value, 42u);
  }

  // A plain write truncates; a missing stream cannot be read.
  { StorageBinOutStream again(root, u"Map", ZEL::kModeOut); }
  // With nothing written, the stream consists of the header alone.
  EXPECT_EQ(StreamContent(root, u"Map").size(), 16u);
  StorageBinInStream none(root, u"Nope", 0);
  EXPECT_EQ(none.State(), ZEL::BinStream::kBad);
}

TEST_F(StorageStreams, ResetCutsTheStreamAfterTheNewHeader) {
  SpyStream spy;
  {
    StorageBinOutStream out(&spy, 0);
    std::string junk(3000, 'j');
    out.WriteBytes(junk.data(), DWORD(junk.size()));
    EXPECT_EQ(out.Restart(), S_OK);
    out.WriteLong(5);
  }
  // Four header words and the value make 20 bytes. An exact match proves that the 3000 junk bytes
  // were cut off and not merely overwritten at the front.
  EXPECT_EQ(spy.Content(), Bytes().u32(0x5515AAAA).u32(2).u32(0).u32(0).u32(5).s);
}

TEST_F(StorageStreams, LightStreamsCarryTheMagicWord) {
  SpyStream spy;
  {
    StorageBinOStreamLite out(&spy);
    out.WriteLong(7);
    out.Reset();
    out.WriteLong(8);
  }
  // After Reset the stream holds just the four bytes of the 8; the 7 written before is gone.
  EXPECT_EQ(spy.Content(), Bytes().u32(8).s);
  SpyStream spy2;
  {
    StorageBinOStreamLite out(&spy2);
    out.WriteLong(7);
  }
  LARGE_INTEGER zero{};
  // The writer left the position behind its data, so the stream is rewound before the reader is
  // attached.
  spy2.Seek(zero, STREAM_SEEK_SET, nullptr);
  StorageBinIStreamLite in(&spy2);
  EXPECT_EQ(in.FormatVersion(), 21u);
  EXPECT_EQ(in.GetLong(), 7u);
  // The memory underneath could be read, so the refusal rests on the mode from Stat.
  SpyStream writeOnly(STGM_WRITE);
  StorageBinIStreamLite cannotRead(&writeOnly);
  EXPECT_NE(cannotRead.GetStatus(), S_OK);
}

TEST_F(StorageStreams, MemoryStreamGrowsByHalf) {
  ZEL::MemStreamBuf buf;
  buf.sputc('x');
  EXPECT_EQ(buf.BlockSize(), 512u);
  std::string data(511, 'y');
  buf.sputn(data.data(), 511);
  EXPECT_EQ(buf.BlockSize(), 512u);
  // 1 + 511 bytes fill the 512-byte block exactly; byte 513 makes it grow by half, to 768. The 300
  // bytes that follow need 813, so it grows again by 384 to 1152.
  buf.sputc('z');
  EXPECT_EQ(buf.BlockSize(), 768u);
  std::string more(300, 'w');
  buf.sputn(more.data(), 300);
  EXPECT_EQ(buf.BlockSize(), 1152u);
  EXPECT_EQ(buf.DataSize(), 813u);
  // Seeking relative to the end fails on this buffer's write side, while seeking the read side to
  // the start works.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::end, std::ios_base::out), -1);
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::beg, std::ios_base::in), 0);
  EXPECT_EQ(buf.sgetc(), 'x');

  ZEL::MemBinOutStream mem;
  CComPtr<Node> a;
  a.Attach(new Node(classA, 9));
  mem.WriteSharedObject(a);
  // The stream is closed before its bytes are copied, so the copy holds the finished form that the
  // reader needs.
  mem.Close();
  std::string bytes(mem.MemBuffer().Data(), mem.MemBuffer().DataSize());
  BinInStreamImpl in(InBuf(bytes));
  CComPtr<IUnknown> x;
  EXPECT_EQ(in.ReadSharedObject(&x), S_OK);
  ASSERT_TRUE(x);
  EXPECT_EQ(AsNode(x)->value, 9u);
}

TEST(MemoryBuffers, HexTextAndGlobalMemoryAndNameBlocks) {
  ZEL::HexStringStreamBuf hex;
  // The length is passed explicitly because the first byte is zero. Each byte becomes two
  // uppercase digits, leading zero included.
  hex.sputn("\x00\x5A\xFF", 3);
  EXPECT_EQ(hex.HexText().ToStdWString(), u"005AFF");
  ZEL::HexStringStreamBuf empty;
  EXPECT_TRUE(empty.HexText().IsEmpty());

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
  {
    ZEL::GlobalMemOStream out(block);
    out << u"clipboard text that grows";
    // The terminator is written by hand, since the block is later read as a null-terminated
    // string.
    out.put(u'\0');
    out.flush();
    // Eight bytes cannot hold the text, and growing may yield another handle, so the current one
    // is fetched after the flush. The block outlives the stream, and the test frees it.
    block = out.buffer()->Block();
  }
  auto *text = static_cast<const WCHAR *>(GlobalLock(block));
  EXPECT_EQ(std::u16string(text), u"clipboard text that grows");
  GlobalUnlock(block);
  GlobalFree(block);

  ZEL::CSNB names;
  names.Add(u"First");
  names.Add(u"Second name that needs the block to grow");
  // Taken after the last Add, because growing the block may move it.
  SNB snb = names;
  ASSERT_NE(snb[0], nullptr);
  EXPECT_EQ(std::u16string(snb[0]), u"First");
  EXPECT_EQ(std::u16string(snb[1]), u"Second name that needs the block to grow");
  EXPECT_EQ(snb[2], nullptr);
  // Strings are stored from the block's end downwards: the second name has 40 characters plus its
  // terminator, so it starts 41 characters below the first.
  EXPECT_EQ(snb[1] + 41, snb[0]);  // just below the first, at the block's end
}

}  // namespace
