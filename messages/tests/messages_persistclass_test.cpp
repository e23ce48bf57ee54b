// The persist classes of the generic message classes.
#include <set>

#include "messages/persistclass.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/values/valuemessages.h"

namespace {

using msgtest::Bytes;

class PersistClasses : public msgtest::MessageTest {
 protected:
  // Copies the pointers of the array into a vector without adding references. The braces choose
  // the vector's range constructor, because the two arguments are pointers to elements and can't
  // be elements themselves.
  static std::vector<IPersistClassObject *> All() {
    size_t n = 0;
    IPersistClassObject *const *all = GenericMessagePersistClasses(&n);
    return {all, all + n};
  }
};

TEST_F(PersistClasses, EachIsStaticNamedAfterItsClassWithItsOwnClassId) {
  std::set<DWORD> ids;
  for (IPersistClassObject *c : All()) {
    // Both calls report 1, so nothing is counted. That is why the class pointers in these tests
    // are never released.
    EXPECT_EQ(c->AddRef(), 1u);
    EXPECT_EQ(c->Release(), 1u);
    DWORD id = 0;
    ASSERT_EQ(c->GetClassId(&id), S_OK);
    EXPECT_NE(id, 0u);
    // Inserting into the set yields false for an id already there, so two classes with one id fail
    // here.
    EXPECT_TRUE(ids.insert(id).second) << std::hex << id;
    IZELString *name = nullptr;
    ASSERT_EQ(c->GetName(&name), S_OK);
    std::u16string text = ZEL::String::FromInterface(name).ToStdWString();
    // GetName hands out a reference that the caller must release. The text has been copied by
    // then, so it may still be used below.
    name->Release();
    EXPECT_EQ(text.substr(0, 6), u"class ") << std::hex << id;
    // Starts at a non-null address, so the null found afterwards must have been written by
    // GetGuid.
    const GUID *guid = &GUID_NULL;
    c->GetGuid(&guid);
    EXPECT_EQ(guid, nullptr);
    // With no GUID of its own, the class matches a null pointer and answers S_FALSE even for the
    // address of GUID_NULL.
    EXPECT_EQ(c->IsOtherGuid(nullptr), S_OK);
    EXPECT_EQ(c->IsOtherGuid(&GUID_NULL), S_FALSE);
    // The class id is the one its messages report.
    CComPtr<IPersistObject> m;
    // The instance is not loaded from anything: a message knows its class id from the moment it is
    // made.
    ASSERT_EQ(c->CreateInstance(nullptr, IID_IPersistObject, reinterpret_cast<void **>(&m.p)),
              S_OK);
    DWORD own = 0;
    m->GetClassId(&own);
    EXPECT_EQ(own, id);
    for (const IID *iid : {&IID_IUnknown, &IID_IGenericClassObject, &IID_IPersistClassObject}) {
      void *face = nullptr;
      EXPECT_EQ(c->QueryInterface(*iid, &face), S_OK);
      // The three interfaces must share the object's own address. The pointers need no release,
      // since the count is constant.
      EXPECT_EQ(face, static_cast<void *>(c));
    }
    // Pointing the variable at itself makes it non-null, so the refusal is seen to clear it.
    void *other = &other;
    EXPECT_EQ(c->QueryInterface(IID_IMessage, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
  }
  // Numbers 1 to 3 and 4 to 12 of the message type space, and 8 of the document's space.
  const WORD types = VEK::IdSpaceOf(GUID_VEKMessageClassSpace);
  std::set<DWORD> expected{VEKMakeId(VEK::IdSpaceOf(GUID_VEKChannelSpace), 8)};
  // Thirteen ids are expected in all. Comparing whole sets catches a missing class as well as an
  // extra one.
  for (WORD n = 1; n <= 12; ++n) expected.insert(VEKMakeId(types, n));
  EXPECT_EQ(ids, expected);
  // Two C++ classes share one class id, so a stream can't tell them apart. The registry test below
  // depends on this.
  EXPECT_EQ(ShowCommentNameMessage().ClassId(), ULongMessage().ClassId());
}

TEST_F(PersistClasses, CreateInstanceRefusesAnOuterObjectAndMakesTheDefaultState) {
  IPersistClassObject *const *all = GenericMessagePersistClasses(nullptr);
  void *made = &made;
  // Aggregation is refused for a non-null outer object, and the output pointer is cleared.
  EXPECT_EQ(all[0]->CreateInstance(reinterpret_cast<IUnknown *>(all[0]), IID_IUnknown, &made),
            E_FAIL);
  EXPECT_EQ(made, nullptr);
  for (IPersistClassObject *c : All()) {
    CComPtr<IMessage> m;
    ASSERT_EQ(c->CreateInstance(nullptr, IID_IMessage, reinterpret_cast<void **>(&m.p)), S_OK);
    // Both start at 1, so the zeros below come from the message.
    DWORD id = 1, flags = 1;
    m->GetId(&id);
    m->GetFlags(&flags);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(flags, 0u);
    CComPtr<IObserver> none;
    EXPECT_EQ(c->CreateInstance(nullptr, IID_IObserver, reinterpret_cast<void **>(&none.p)),
              E_NOINTERFACE);
  }
  CComPtr<IMessage> time;
  // Picks the time message by its place in the array, so reordering the classes breaks this test.
  GenericMessagePersistClasses(nullptr)[7]->CreateInstance(nullptr, IID_IMessage,
                                                           reinterpret_cast<void **>(&time.p));
  auto *t = dynamic_cast<TimeDateMessage *>(time.p);
  ASSERT_NE(t, nullptr);
  ULONGLONG bits = 0;
  // The default offset is a NaN, which compares unequal even to itself, so its bits are compared
  // instead.
  std::memcpy(&bits, &t->Value().utcOffset, 8);
  EXPECT_EQ(t->Value().seconds, 0.0);
  EXPECT_EQ(bits, 0x7FF8700000000000ull);
}

TEST_F(PersistClasses, CreateFromStreamHandsOutTheMessageEvenWhenLoadingFails) {
  // Place 4 in the array has to be the class of ULongMessage; the cast after loading checks it.
  IPersistClassObject *ulong = GenericMessagePersistClasses(nullptr)[4];
  // The second body supplies two of the value's four bytes, so the value must remain at its
  // default of 0 although 12 was begun.
  struct Case {
    const char *name;
    Bytes body;
    HRESULT expected;
    DWORD value;
  } cases[] = {
      {"whole", Bytes().u32(0).u32(0x800C0011).u32(0x4).u32(12), S_OK, 12},
      {"ends inside the value", Bytes().u32(0).u32(0x800C0011).u32(0x4).u16(12), E_FAIL, 0},
  };
  for (const Case &c : cases) {
    CComPtr<IPersistObject> object;
    HRESULT hr = qv::ComBoundary([&] {
      // The stream ends with the lambda, while the object has to outlive it. On failure too the
      // caller receives a reference, which the smart pointer releases.
      BinInStreamImpl in(bstest::InBuf(msgtest::Stream(c.body)));
      return ulong->CreateFromStream(0, &in, &object.p);
    });
    EXPECT_EQ(hr, c.expected) << c.name;
    auto *m = dynamic_cast<ULongMessage *>(object.p);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->Value(), c.value) << c.name;
  }
}

// A scriptable message written into a macro and read back is a plain unsigned message.
TEST_F(PersistClasses, TheRegistryReadsMessagesBackThroughTheirClassObjects) {
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    CComPtr<ShowCommentNameMessage> m(new ShowCommentNameMessage(VEKIds::SetTimeMode, 3, 0x4));
    ASSERT_EQ(out.WriteObject(m->AsMessage()), S_OK);
    CComPtr<ViewRectMessage> r(new ViewRectMessage(0x800C0012, 0x80000010, 2, {1, 2, 3, 4}));
    ASSERT_EQ(out.WriteObject(r->AsMessage()), S_OK);
    // The writer is closed and destroyed before the buffer is read, so the reader gets the
    // finished stream.
    out.Close();
  }
  BinInStreamImpl in(bstest::InBuf(buf.str()));
  CComPtr<IUnknown> a, b;
  // Objects come back in the order they were written: the unsigned message, then the rectangle.
  ASSERT_EQ(in.ReadObject(&a.p), S_OK);
  ASSERT_EQ(in.ReadObject(&b.p), S_OK);
  auto *plain = dynamic_cast<ULongMessage *>(a.p);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(dynamic_cast<ShowCommentNameMessage *>(a.p), nullptr);
  // The value 3 survives although the scriptable type does not.
  EXPECT_EQ(plain->ParamText().ToStdWString(), u"uint32,Value,3");
  auto *rect = dynamic_cast<ViewRectMessage *>(b.p);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->Value(), owl::TRect(1, 2, 3, 4));
  // The 2 was the third constructor argument; the view id travels in the stream with the
  // rectangle.
  EXPECT_EQ(rect->ViewId(), 2u);
}

}  // namespace
