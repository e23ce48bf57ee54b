// Class objects, their registration list, the boot log functions and settings keys.
#include <algorithm>

#include "framework/classobject.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/testing/com_faces.h"
#include "platform/kernel/systime.h"
#include "storage/binoutstreamclass.h"

namespace {

// g_first is built with this address, so the GUID tests can ask with the very same pointer as well
// as with an equal copy.
constexpr GUID kGuidA = qv::MakeGuid("{6D3F1E20-0001-4000-8000-00000000000A}");
int g_idAsked = 0;
// How often the id was asked before the first test ran (after static construction).
int g_idAskedAtStart = -1;
// SetUp runs once, after every static object is built and before the first test, so the count it
// keeps shows what static construction alone asked for.
class StartEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { g_idAskedAtStart = g_idAsked; }
};
// Initialising this pointer is what registers the environment, before main runs; googletest owns
// the object and deletes it.
const ::testing::Environment *g_start = ::testing::AddGlobalTestEnvironment(new StartEnvironment);
DWORD DynamicId() {
  ++g_idAsked;
  return VEKIds::Framework_16();
}

// The tests look at the name, ids, GUID and list place of these objects, so creating an instance
// is simply refused.
class Generic final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  using VEKClassObjectBase::VEKClassObjectBase;
  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **object) override {
    // A failed COM creation leaves the caller's pointer null, not stale.
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
};

// Built in this order before the program's main function.
Generic g_first(&kGuidA, u"First", 0x80FE0001);
Generic g_second(nullptr, "Second", 0x80FE0002);
// Takes the function itself, not its result, so the id stays uncomputed until GetClassId is
// called.
Generic g_dynamic(nullptr, "", DynamicId);

class ClassObjects : public fwtest::FrameworkTest {};

TEST_F(ClassObjects, TheListRunsInReverseConstructionOrder) {
  std::vector<VEKClassObject *> order;
  // The list is shared with the class objects of linked code, so only this file's three nodes are
  // picked out before comparing.
  for (VEKClassObject *n = VEKClassObject::Head(); n; n = n->Next())
    if (n == &g_first || n == &g_second || n == &g_dynamic) order.push_back(n);
  // A new node goes in at the head: g_first was built first and is therefore met last.
  EXPECT_EQ(order, (std::vector<VEKClassObject *>{&g_dynamic, &g_second, &g_first}));
}

TEST_F(ClassObjects, ADynamicClassIdIsComputedWhenFirstAsked) {
  EXPECT_EQ(g_idAskedAtStart, 0);  // not during static construction
  // Other tests (the registration of every node) may have asked already: once in all.
  const int before = g_idAsked;
  DWORD id = 0;
  ASSERT_EQ(g_dynamic.GetClassId(&id), S_OK);
  EXPECT_EQ(id, VEKMakeId(VEK::IdSpaceOf(GUID_VEKFrameworkSpace), 16));
  g_dynamic.GetClassId(&id);
  // Two more calls may add at most one computation: with none before, the first call makes the
  // count 1 and the second reads the kept id; with one before, it stays 1.
  EXPECT_EQ(g_idAsked, std::max(before, 1));
  EXPECT_TRUE(g_dynamic.Name().IsEmpty());
}

TEST_F(ClassObjects, IsOtherGuidAnswersForNullAndEqualGuids) {
  // Same value at another address, so a comparison of pointers alone would fail the cases that use
  // it.
  GUID copy = kGuidA;
  GUID other = GUID_VEKFrameworkSpace;
  struct Case {
    Generic *object;
    const GUID *asked;
    HRESULT result;
  } cases[] = {
      {&g_second, nullptr, S_OK},                             // no GUID: null is its own
      {&g_first, nullptr, S_FALSE},                           // a GUID: null is another
      {&g_first, &kGuidA, S_OK},    {&g_first, &copy, S_OK},  // equal GUIDs at another address
      {&g_first, &other, S_FALSE},  {&g_second, &other, S_FALSE},
  };
  for (const Case &c : cases) EXPECT_EQ(c.object->IsOtherGuid(c.asked), c.result);
}

TEST_F(ClassObjects, NamesFromWideAndUtf8Texts) {
  IZELString *name = nullptr;
  ASSERT_EQ(g_first.GetName(&name), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(name).ToStdWString(), u"First");
  name->Release();
  EXPECT_EQ(g_second.Name().ToStdWString(), u"Second");
}

TEST_F(ClassObjects, RegistrationRegistersEveryNodeWithTheClassRegistry) {
  ASSERT_EQ(VEK::RegisterClassObjects(), S_OK);
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  // Framework_16 is the id of g_dynamic, so registering has to have called its id function. The
  // last id belongs to a class object from the stream library, which shows that nodes outside this
  // file are registered too.
  for (DWORD id : {0x80FE0001u, 0x80FE0002u, VEKIds::Framework_16(), kBinOutStreamClassId}) {
    CComPtr<IVEKClassObject> found;
    EXPECT_EQ(
        registry->GetClassObject(id, IID_IVEKClassObject, reinterpret_cast<void **>(&found.p)),
        S_OK)
        << std::hex << id;
  }
}

TEST_F(ClassObjects, BootLogElapsedCountsFromTheLogsStartTick) {
  CComPtr<IVEKInfo> info;
  ASSERT_EQ(VEK::GetBootLog()->QueryInterface(IID_IVEKInfo, reinterpret_cast<void **>(&info.p)),
            S_OK);
  DWORD start = 0;
  info->GetInfo(&start);
  DWORD before = GetTickCount() - start;
  DWORD elapsed = VEK::BootLogElapsedMs();
  DWORD after = GetTickCount() - start;
  // The elapsed time is read between two tick readings, with 2 ms allowed on each side. The
  // allowance is added to elapsed, not taken from before, because these are unsigned: 0 - 2 would
  // wrap to a huge number.
  EXPECT_GE(elapsed + 2, before);
  EXPECT_LE(elapsed, after + 2);
  EXPECT_GE(VEK::BootLogElapsedMs(), elapsed);
}

TEST_F(ClassObjects, KeysReplaceWhatTheVariableHeldAndMatchSettingMessages) {
  CComPtr<ISettingsRegistrarKey> key;
  ASSERT_EQ(VEK::CreateKey(&key.p, VEKIds::SetChannelHeights), S_OK);
  ISettingsRegistrarKey *first = key;
  // Holds the old key past its replacement, so that its address can't be reused for the new one
  // and its count can be read afterwards.
  first->AddRef();
  ASSERT_EQ(VEK::CreateKeyWithParams(&key.p, VEKIds::SetChannelHeights, 4, nullptr), S_OK);
  EXPECT_NE(key.p, first);
  EXPECT_EQ(first->Release(), 0u);  // the key function let the old key go
  IZELString *text = nullptr;
  key->GetKeyText(&text);
  // The key text gives the id in decimal, here 0x800C0033, and then the parameter 4.
  EXPECT_EQ(ZEL::String::FromInterface(text).ToStdWString(),
            u"VEKId: "
            u"2148270131, 4");
  text->Release();

  CComPtr<ISettingsRegistrarKey> plain;
  VEK::CreateKey(&plain.p, VEKIds::SetChannelHeights);
  CComPtr<VEKIdMessage> message(new VEKIdMessage(VEKIds::SetChannelHeights, VEKMSG_SETTING));
  // Equality has to hold from both sides, since either a key or a message may be the one that is
  // asked.
  EXPECT_EQ(plain->IsEqualKey(message), S_OK);
  EXPECT_EQ(message->IsEqualKey(plain), S_OK);

  // The unary plus turns each lambda into a plain function pointer, so that the three have one
  // type and fit one list.
  for (auto make :
       {+[](ISettingsRegistrarKey **k) { return VEK::CreateKeyWith3(k, 1, 2, 3, nullptr); },
        +[](ISettingsRegistrarKey **k) { return VEK::CreateKeyWith3Wide(k, 1, 2, 3, 4); },
        +[](ISettingsRegistrarKey **k) { return VEK::CreateKeyWith3Int(k, 1, 2, 3, -4); }}) {
    CComPtr<ISettingsRegistrarKey> k;
    EXPECT_EQ(make(&k.p), S_OK);
    EXPECT_TRUE(k);
  }
}

TEST_F(ClassObjects, AnswerIUnknownTheirClassObjectFaceAndTheirInterface) {
  IGenericClassObject *face = &g_first;
  qv::testing::ExpectFaces(face,
                           {QV_FACE(IUnknown, face), QV_FACE(IVEKClassObject, face),
                            QV_FACE(IGenericClassObject, face)},
                           {&IID_IPersistClassObject, &IID_IMessage});
}

}  // namespace
