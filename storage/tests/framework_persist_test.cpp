// The framework library's own persisted objects (settings registrars and the messages of
// its message maker) through the object-persistence streams and its class registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/kernel/module.h"
#include "storage/persist.h"
#include "storage/testing/persist_fixtures.h"

namespace {

// The library's objects, taken from libvek.so in the folder of the running program. Any failure on
// the way leaves the remaining pointers null, and SetUp checks all four before a test uses them.
struct Framework {
  CComPtr<IVEKClassRegistry> registry;
  CComPtr<IMessageFactory> factory;
  CComPtr<IKeyFactory> keys;
  CComPtr<IVEKMessageMaker> maker;

  Framework() {
    char self[PATH_MAX] = {};
    // readlink adds no terminating zero, so the returned length sets the end of the path.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    std::string path(self, size_t(n));
    // Keeps everything up to the last slash: for "/out/bin/test" that slash is at 8, and the first
    // 9 characters give "/out/bin/".
    path = path.substr(0, path.rfind('/') + 1) + "libvek.so";
    // The library is not unloaded again, since the objects held here run its code.
    HMODULE lib = LoadLibraryW(ZEL::String::FromUtf8(path).c_str());
    if (!lib) return;
    auto get = reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(lib, "DllGetClassObject"));
    if (!get) return;
    get(CLSID_VEKFrameWork, IID_IVEKClassRegistry, reinterpret_cast<void **>(&registry.p));
    get(CLSID_VEKFrameWork, IID_IMessageFactory, reinterpret_cast<void **>(&factory.p));
    // The key factory and the message maker are made by the registry, so without it they stay
    // null.
    if (registry) {
      registry->GetClassObject(VEKClassIds::KeyFactory, IID_IKeyFactory,
                               reinterpret_cast<void **>(&keys.p));
      registry->GetClassObject(VEKClassIds::MessageMaker, IID_IVEKMessageMaker,
                               reinterpret_cast<void **>(&maker.p));
    }
  }
};

class FrameworkPersist : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded once, by the first test, and not deleted, so no Release into the library runs while
    // the program shuts down.
    static Framework *fw = new Framework;
    f = fw;
    if (!f->registry || !f->factory || !f->keys || !f->maker)
      GTEST_FAIL() << "no framework library (libvek.so) beside the test program";
    // The services are global to the process. TearDown clears them so that later tests in the same
    // program do not inherit them.
    ZEL::SetPersistServices(f->factory, f->registry);
  }
  void TearDown() override { ZEL::SetPersistServices(nullptr, nullptr); }
  // Makes a new key object on each call. Values stored under one key are read back under another
  // with the same id, so the id has to decide the match, not the object.
  CComPtr<ISettingsRegistrarKey> Key(DWORD id) {
    CComPtr<ISettingsRegistrarKey> k;
    f->keys->CreateKey(id, 0, &k.p);
    return k;
  }
  Framework *f = nullptr;
};

#pragma pack(push, 4)
// The signature comes first and describes the fields after it, four bits each from the lowest up:
// count, ratio, name. A change to the fields needs the same change in the signature.
struct Record {
  DWORD signature;
  DWORD count;
  double ratio;
  const WCHAR *name;
};
#pragma pack(pop)

TEST_F(FrameworkPersist, SettingsRegistrarWithMessagesAndValuesRoundTrips) {
  CComPtr<ISettingsRegistrar> registrar;
  ASSERT_EQ(
      f->registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_ISettingsRegistrar,
                                  reinterpret_cast<void **>(&registrar.p)),
      S_OK);
  ZEL::String name(u"channel one");
  // The record holds a bare pointer into name, which therefore has to outlive it.
  Record record{VEKARG_UINT32 | (VEKARG_DOUBLE << 4) | (VEKARG_STRING << 8), 12, 0.5, name.c_str()};
  CComPtr<IMessage> message;
  ASSERT_EQ(f->maker->MakeMessage(0x800C0028, VEKMSG_SETTING, 0, nullptr, &record, &message.p),
            S_OK);
  // No key is passed: the registrar files the message under its own id, which the Lookup below
  // uses.
  ASSERT_EQ(registrar->StoreMessage(message), S_OK);
  registrar->SetInt32(Key(0x800C0001), 42);
  registrar->SetDouble(Key(0x800C0002), 2.5);
  ZEL::String text(u"value text");
  registrar->SetString(Key(0x800C0003), text.AsInterface());

  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    // The writer is destroyed at the end of this block, before the buffer is read.
    BinOutStreamImpl out(&buf, false, false, 0);
    CComPtr<IUnknown> unk;
    registrar->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk.p));
    ASSERT_EQ(out.WriteObjectUnknown(unk), S_OK);
  }
  BinInStreamImpl in(bstest::InBuf(buf.str()));
  CComPtr<ISettingsRegistrar> back;
  // The reader gets just the bytes and the interface wanted, so the class to create has to come
  // from the stream.
  ASSERT_EQ(in.ReadObjectAs(IID_ISettingsRegistrar, reinterpret_cast<void **>(&back.p)), S_OK);
  ASSERT_TRUE(back);
  DWORD n = 0;
  EXPECT_EQ(back->GetInt32(Key(0x800C0001), &n), S_OK);
  EXPECT_EQ(n, 42u);
  double d = 0;
  EXPECT_EQ(back->GetDouble(Key(0x800C0002), &d), S_OK);
  EXPECT_EQ(d, 2.5);
  // GetString hands over a reference, which is released below.
  IZELString *s = nullptr;
  EXPECT_EQ(back->GetString(Key(0x800C0003), &s), S_OK);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ZEL::StringOf(s).ToStdWString(), u"value text");
  s->Release();
  CComPtr<IUnknown> stored;
  ASSERT_EQ(back->Lookup(Key(0x800C0028), &stored.p), S_OK);
  CComPtr<IMessage> msg;
  ASSERT_EQ(stored->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&msg.p)), S_OK);
  DWORD id = 0, flags = 0;
  msg->GetId(&id);
  msg->GetFlags(&flags);
  EXPECT_EQ(id, 0x800C0028u);
  EXPECT_EQ(flags, VEKMSG_SETTING);
  // The data belong to the message, so they are copied out while msg is held and not freed here.
  const void *data = nullptr;
  ASSERT_EQ(msg->GetData(&data), S_OK);
  Record loaded;
  std::memcpy(&loaded, data, sizeof loaded);
  EXPECT_EQ(loaded.signature, record.signature);
  EXPECT_EQ(loaded.count, 12u);
  EXPECT_EQ(loaded.ratio, 0.5);
  ASSERT_NE(loaded.name, nullptr);
  // Compared by text, because the address in the original record means nothing to the loaded one.
  EXPECT_EQ(std::u16string(loaded.name), u"channel one");
}

}  // namespace
