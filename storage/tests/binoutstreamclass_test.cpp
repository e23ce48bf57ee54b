// The binary-out-stream class object and the streams it makes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "platform/kernel/module.h"
#include "storage/binoutstreamclass.h"
#include "storage/testing/persist_fixtures.h"

using namespace bstest;

namespace {

// Checks the streams that the class object makes over a counter, memory, a caller's buffer, a
// storage and an IStream, and that a class registry hands the same interface out. Each kind starts
// with a 16-byte header, so positions and sizes below count from there. The fixture registers one
// Node class for the tests that write objects. Where a test rereads what was written, the out
// stream sits in an inner scope, so that it is released before the reading starts.
class StreamClass : public PersistTest {
 protected:
  void SetUp() override {
    PersistTest::SetUp();
    // The factory is new for each test and this is its first GUID, so the number is 0x00280003.
    classA = ClassOf(kGuidA, 3);
    registry.classes[classA] = {};
  }
  IBinOutStreamClass &Class() { return BinOutStreamClass::Instance(); }
  DWORD classA = 0;
};

TEST_F(StreamClass, NamesItsClass) {
  DWORD id = 0;
  EXPECT_EQ(Class().GetClassId(&id), S_OK);
  EXPECT_EQ(id, 0x80000009u);
  // Starts non-null, so the check for null below proves that GetGuid wrote its result.
  const GUID *guid = &kGuidA;
  EXPECT_EQ(Class().GetGuid(&guid), S_OK);
  EXPECT_EQ(guid, nullptr);
  CComPtr<IZELString> name;
  Class().GetName(&name);
  EXPECT_EQ(ZEL::String::FromInterface(name).ToStdWString(), u"BinOutStreamClass");
  EXPECT_EQ(Class().IsOtherGuid(nullptr), S_OK);
  // S_FALSE is a success code too, so a SUCCEEDED check could not tell the two answers apart.
  EXPECT_EQ(Class().IsOtherGuid(&kGuidA), S_FALSE);
  CComPtr<IBinOutStreamClass> face;
  EXPECT_EQ(Class().QueryInterface(IID_IBinOutStreamClass, reinterpret_cast<void **>(&face.p)),
            S_OK);
}

TEST_F(StreamClass, CounterMeasuresAnObject) {
  CComPtr<IBinOutStream> counter;
  ASSERT_EQ(Class().CreateCounter(&counter), S_OK);
  CComPtr<Node> a;
  a.Attach(new Node(classA, 1));
  a->children.clear();
  DWORD position = 0;
  counter->GetPosition(&position);
  EXPECT_EQ(position, 16u);
  // The 20 bytes are a 4-byte class id and the 16-byte GUID; the 8 are the node's value and its
  // child count of 0. That brings the position from 16 to 52.
  ASSERT_EQ(counter->WriteObject(a), S_OK);
  counter->GetPosition(&position);
  // Marker, class-id record with its GUID, the 8 bytes of data, start position.
  EXPECT_EQ(position, 16u + 4 + 20 + 8 + 4);
  // A measurement has to be taken before Close, which leaves the position at 16 rather than at the
  // end.
  EXPECT_EQ(counter->Close(), S_OK);
  counter->GetPosition(&position);
  EXPECT_EQ(position, 16u);  // after patching the header
}

TEST_F(StreamClass, MemoryStreamsAndTheirBuffer) {
  CComPtr<IBinOutStream> mem;
  ASSERT_EQ(Class().CreateInMemory(0, &mem), S_OK);
  CComPtr<IBinStreamBuffer> buffer;
  ASSERT_EQ(mem->QueryInterface(IID_IBinStreamBuffer, reinterpret_cast<void **>(&buffer.p)), S_OK);
  std::string big(5000, 'b');
  EXPECT_EQ(mem->WriteBytes(big.data(), DWORD(big.size())), S_OK);
  BYTE *data = nullptr;
  DWORD size = 0;
  EXPECT_EQ(buffer->GetBuffer(&data, &size), S_OK);
  EXPECT_EQ(size, 16u + 5000);
  // The buffer begins with the header, so its first word is the format word and the payload starts
  // at byte 16.
  EXPECT_EQ(U32At(std::string(reinterpret_cast<char *>(data), 16), 0), 0x5515AAAAu);

  CComPtr<IBinOutStream> fresh;
  Class().CreateInMemory(0, &fresh);
  CComPtr<IBinStreamBuffer> freshBuffer;
  fresh->QueryInterface(IID_IBinStreamBuffer, reinterpret_cast<void **>(&freshBuffer.p));
  freshBuffer->GetBuffer(&data, &size);
  // Nothing was written, so the header is already there once the stream has been created.
  EXPECT_EQ(size, 16u);

  // Exactly the size of the header: creation succeeds, the first payload byte finds no room, and
  // the header stays intact.
  BYTE exact[16];
  CComPtr<IBinOutStream> onBuffer;
  ASSERT_EQ(Class().CreateOnBuffer(exact, 16, &onBuffer), S_OK);
  EXPECT_EQ(onBuffer->WriteByte(1), E_FAIL);
  EXPECT_EQ(U32At(std::string(reinterpret_cast<char *>(exact), 16), 0), 0x5515AAAAu);
  // One byte too few for the header, so creation itself fails and no stream is returned.
  BYTE small[15];
  CComPtr<IBinOutStream> none;
  EXPECT_EQ(Class().CreateOnBuffer(small, 15, &none), E_FAIL);
  EXPECT_EQ(none.p, nullptr);
}

TEST_F(StreamClass, StreamsOnStoragesAndIStreams) {
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  CComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                         0, &root.p),
            S_OK);
  {
    CComPtr<IBinOutStream> out;
    ASSERT_EQ(Class().CreateOnStorage(root, u"Stream", &out), S_OK);
    // The stream is released at the end of this block, before the storage is committed.
    out->WriteLong(77);
  }
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // The storage was opened for exclusive use, so it is let go before the same bytes are opened
  // again.
  root.Release();
  CComPtr<IStorage> readOnly;
  ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                       &readOnly.p),
            S_OK);
  CComPtr<IStream> stream;
  ASSERT_EQ(
      readOnly->OpenStream(u"Stream", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p),
      S_OK);
  StorageBinIStreamLite lite(stream);
  EXPECT_EQ(lite.FormatVersion(), 21u);
  // The constructor has consumed the format word; these three reads skip the other 12 header
  // bytes, which leaves the 77 next.
  lite.GetLong();
  lite.GetLong();
  lite.GetLong();
  EXPECT_EQ(lite.GetLong(), 77u);
  stream.Release();
  ULONG n = 0;
  // A non-null dummy that must never be used as an object; it shows that a failed CreateOnStorage
  // sets the result to null. It is a raw pointer so that nothing tries to release it.
  IBinOutStream *refused = reinterpret_cast<IBinOutStream *>(&n);
  EXPECT_EQ(Class().CreateOnStorage(readOnly, u"Other", &refused), E_FAIL);
  EXPECT_EQ(refused, nullptr);

  // On an IStream the header goes at its current position.
  CComPtr<IStream> mem;
  CreateStreamOnHGlobal(nullptr, TRUE, &mem.p);
  // Leaves the position at 3, where the header is expected to begin.
  mem->Write("pre", 3, &n);
  {
    CComPtr<IBinOutStream> out;
    ASSERT_EQ(Class().CreateOnStream(mem, &out), S_OK);
    CComPtr<Node> a;
    a.Attach(new Node(classA, 5));
    out->WriteObject(a);
  }
  STATSTG st{};
  mem->Stat(&st, STATFLAG_NONAME);
  std::string content(size_t(st.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  // The writes left the position behind the data, so reading has to go back to the start.
  mem->Seek(zero, STREAM_SEEK_SET, nullptr);
  mem->Read(content.data(), ULONG(content.size()), &n);
  EXPECT_EQ(content.substr(0, 3), "pre");
  EXPECT_EQ(U32At(content, 3), 0x5515AAAAu);
  // The header's fourth word lies at 3 + 12 = 15. A patch that counted from the start of the
  // IStream would land on byte 12 instead.
  EXPECT_NE(U32At(content, 3 + 12), 0u);  // the object-map offset, patched in this header
}

// The class object through the framework's own class registry; the framework library is
// built beside the test program.
TEST(StreamClassRegistry, RegistersAndIsFoundByItsClassId) {
  char self[PATH_MAX] = {};
  // readlink adds no NUL and returns the length, so the string is built from n; the one byte held
  // back keeps the array terminated.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string path(self, size_t(n));
  // Keeps the directory with its slash: /a/b/test becomes /a/b/libvek.so.
  path = path.substr(0, path.rfind('/') + 1) + "libvek.so";
  HMODULE lib = LoadLibraryW(ZEL::String::FromUtf8(path).c_str());
  ASSERT_NE(lib, nullptr) << "no framework library at " << path;
  auto get = reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(lib, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  CComPtr<IVEKClassRegistry> registry;
  ASSERT_EQ(get(CLSID_VEKFrameWork, IID_IVEKClassRegistry, reinterpret_cast<void **>(&registry.p)),
            S_OK);
  // Has to come before the lookup below, which uses the number that GetClassId reports in
  // NamesItsClass.
  ASSERT_EQ(BinOutStreamClass::Register(registry), S_OK);
  CComPtr<IBinOutStreamClass> found;
  ASSERT_EQ(registry->GetClassObject(0x80000009, IID_IBinOutStreamClass,
                                     reinterpret_cast<void **>(&found.p)),
            S_OK);
  CComPtr<IBinOutStream> out;
  ASSERT_EQ(found->CreateInMemory(64, &out), S_OK);
  EXPECT_EQ(out->WriteLong(1), S_OK);
}

}  // namespace
