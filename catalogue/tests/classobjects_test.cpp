// The catalogue's class objects as objects: registration order and dispatch ids, look-up
// by name, interfaces, reference counts of the objects and of their texts, and the defaults
// that answer until messages and texts are built from the parameter lists.
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "framework/vekcore.h"
#include "messages/testing/script_fakes.h"
#include "platform/com/unknown_impl.h"

namespace {

// The caller owns the BSTR that GetName gives, so it is copied and freed here. A null name reads
// as empty.
std::u16string NameOf(IMsgIdMessageClassObject *o) {
  BSTR name = nullptr;
  o->GetName(&name);
  std::u16string s = name ? std::u16string(name) : std::u16string();
  SysFreeString(name);
  return s;
}

std::vector<IMsgIdMessageClassObject *> Walk() {
  // The list is filled by this call, so it has to come before the walk; repeating it adds no
  // object.
  ZEL::BuildScriptCommands();
  std::vector<IMsgIdMessageClassObject *> all;
  for (ZEL::LinkedClassObject *n = ZEL::LinkedClassObject::Head(); n; n = n->Next())
    if (IMsgIdMessageClassObject *o = n->GetClassObject()) all.push_back(o);
  return all;
}

// Gives a borrowed pointer, without a reference of its own, or null when no catalogue object has
// exactly this name. The comparison here is case sensitive, unlike the registry's.
IMsgIdMessageClassObject *Command(const std::u16string &name) {
  for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects())
    if (NameOf(o) == name) return o;
  return nullptr;
}

TEST(CatalogueRegistration, DispatchIdsFollowTheWalkAndNamesFindTheirObjects) {
  const std::vector<IMsgIdMessageClassObject *> all = Walk();
  ASSERT_EQ(all.size(), 146u);
  ZEL::BuildScriptCommands();  // a second call adds nothing
  EXPECT_EQ(Walk().size(), 146u);

  IVEKMessageClassRegistry *registry = VEK::GetMessageClassRegistry();
  ASSERT_NE(registry, nullptr);
  ZEL::RegisterMessageClassObjects(registry);
  // Ids must be above 0 and rise by exactly one along the walk. The value of the first id is left
  // open; only the spacing is fixed.
  LONG previous = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    LONG id = 0;
    ASSERT_EQ(registry->GetDispId(0, all[i], &id), S_OK);
    EXPECT_GT(id, previous);
    if (i > 0) EXPECT_EQ(id, previous + 1);
    previous = id;
    CComPtr<IMsgIdMessageClassObject> found;
    ASSERT_EQ(registry->FindByDispId(0, id, &found.p), S_OK);
    EXPECT_EQ(found.p, all[i]);
    // Names fold their case; the first registration under a name wins.
    std::u16string other = NameOf(all[i]);
    // Upper-cases the ASCII letters: 'a' is 97 and 97 - 32 gives 'A', 65. The look-up below
    // therefore uses a spelling that differs from the registered one.
    for (char16_t &c : other) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : char16_t(c + 0);
    CComPtr<IMsgIdMessageClassObject> named;
    ASSERT_EQ(registry->FindByName(0, ZEL::String::FromStdWString(other).AsInterface(), &named.p),
              S_OK);
    EXPECT_EQ(named.p, all[i]);
  }
  CComPtr<IMsgIdMessageClassObject> none;
  EXPECT_EQ(registry->FindByName(0, ZEL::String(u"NoSuchCommand").AsInterface(), &none.p), S_FALSE);
  // One past the last id, and 0, are both outside the range handed out. A miss is S_FALSE, a
  // success code, so the pointer is checked as well.
  EXPECT_EQ(registry->FindByDispId(0, previous + 1, &none.p), S_FALSE);
  EXPECT_EQ(registry->FindByDispId(0, 0, &none.p), S_FALSE);
  EXPECT_EQ(none.p, nullptr);
  // Registering again changes nothing.
  EXPECT_EQ(registry->Register(0, all[0]), S_FALSE);
  LONG first = 0;
  registry->GetDispId(0, all[0], &first);
  // With 146 objects the first id lies 145 below the last, which shows that the repeated Register
  // gave the object no new id.
  EXPECT_EQ(first, previous - LONG(all.size()) + 1);
}

// A second object under a registered name is found only once the first has gone.
class Named final : public ZEL::MsgIdMessageClassObjectRoot<0> {
 public:
  explicit Named(const ZEL::String &name)
      : MsgIdMessageClassObjectRoot<0>(1, name, u"", u"", 0, 0, ZEL::String()) {}
};

TEST(CatalogueRegistration, TheFirstOfTwoNamesWinsUntilItLeaves) {
  ZEL::BuildScriptCommands();
  IVEKMessageClassRegistry *registry = VEK::GetMessageClassRegistry();
  ZEL::RegisterMessageClassObjects(registry);
  Named shadow(u"gotostart");
  ASSERT_EQ(registry->Register(0, &shadow), S_OK);
  CComPtr<IMsgIdMessageClassObject> found;
  registry->FindByName(0, ZEL::String(u"GotoStart").AsInterface(), &found.p);
  EXPECT_EQ(found.p, Command(u"GotoStart"));
  // The look-ups write straight into found.p, so the held reference must be given up first or it
  // would leak.
  found.Release();
  IMsgIdMessageClassObject *original = Command(u"GotoStart");
  LONG originalId = 0;
  registry->GetDispId(0, original, &originalId);
  ASSERT_EQ(registry->Unregister(0, original), S_OK);
  registry->FindByName(0, ZEL::String(u"GotoStart").AsInterface(), &found.p);
  EXPECT_EQ(found.p, static_cast<IMsgIdMessageClassObject *>(&shadow));
  found.Release();
  EXPECT_EQ(registry->FindByDispId(0, originalId, &found.p), S_FALSE);
  // shadow lives on the stack, so the registry has to let go of it before the function ends. The
  // original is then put back for whatever runs later in this process.
  registry->Unregister(0, &shadow);
  registry->Register(0, original);
}

TEST(CatalogueClassObject, InterfacesAndCounts) {
  ZEL::BuildScriptCommands();
  for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects()) {
    SCOPED_TRACE(scripttest::N(NameOf(o)));
    const bool find = NameOf(o) == u"Find";
    void *out = nullptr;
    EXPECT_EQ(o->QueryInterface(IID_IUnknown, &out), S_OK);
    static_cast<IUnknown *>(out)->Release();
    EXPECT_EQ(o->QueryInterface(IID_IMsgIdMessageClassObject, &out), S_OK);
    EXPECT_EQ(out, o);
    // out was just shown to equal o, so this pays back the reference QueryInterface added.
    o->Release();
    EXPECT_EQ(o->QueryInterface(IID_IScriptLinkedDialog, &out), find ? S_OK : E_NOINTERFACE);
    if (find) {
      auto *linked = static_cast<IScriptLinkedDialog *>(out);
      void *back = nullptr;
      ASSERT_EQ(linked->QueryInterface(IID_IMsgIdMessageClassObject, &back), S_OK);
      EXPECT_EQ(back, o);
      // back is o under another pointer type; each successful QueryInterface is matched by one
      // Release, here through o and on the next line through linked.
      o->Release();
      linked->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(o->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
  }
  // Release past 0 leaves the object whole.
  IMsgIdMessageClassObject *scale = Command(u"AutoScale");
  // base is the count including this reference, so after the Release below the count is base - 1.
  // Then base + 2 releases bring it to (base - 1) - (base + 2) = -3, which reads as ULONG(-3).
  const ULONG base = scale->AddRef();
  scale->Release();
  ULONG last = 0;
  for (ULONG i = 0; i < base + 2; ++i) last = scale->Release();
  EXPECT_EQ(last, ULONG(-3));
  DWORD id = 0;
  EXPECT_EQ(scale->GetId(&id), S_OK);
  EXPECT_EQ(id, VEKIds::AutoScaleMsg);
  // GetName frees what the out-parameter held.
  BSTR name = SysAllocString(u"old text");
  EXPECT_EQ(scale->GetName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"AutoScale");
  SysFreeString(name);
  // Undoes the releases above: -3 + (base + 2) is base - 1 again, so the next AddRef must return
  // base.
  for (ULONG i = 0; i < base + 2; ++i) scale->AddRef();
  EXPECT_EQ(scale->AddRef(), base);
  scale->Release();
}

TEST(CatalogueClassObject, FindRecognisesItsOwnExample) {
  ZEL::BuildScriptCommands();
  CComPtr<IScriptLinkedDialog> linked;
  ASSERT_EQ(Command(u"Find")->QueryInterface(IID_IScriptLinkedDialog,
                                             reinterpret_cast<void **>(&linked.p)),
            S_OK);
  const ZEL::String example =
      dynamic_cast<ZEL::MsgIdMessageClassObjectRootImpl *>(Command(u"Find"))->Example();
  CComPtr<scripttest::Host> host;
  host.Attach(new scripttest::Host(u"VBScript"));
  CComPtr<scripttest::Line> line;
  line.Attach(new scripttest::Line(example.c_str()));
  VARIANT_BOOL found = VARIANT_FALSE;
  ULONG start = 0, end = 0;
  EXPECT_EQ(linked->FindCallInLine(0, host, line, &found, &start, &end), S_OK);
  EXPECT_EQ(found, VARIANT_TRUE);
  // "Call Doc." takes nine characters, so the name begins at 9; "Find" has four, so the end, one
  // past its last character, is 13.
  EXPECT_EQ(start, 9u);
  EXPECT_EQ(end, 13u);
}

// Texts keep their counts: a class object built and destroyed, and its list copied,
// leave every text as they found it.
TEST(CatalogueClassObject, TextsAreSharedAndGivenBack) {
  using Object =
      ZEL::MsgIdMessageClassObject<ZEL::StaticMsgIdClass<7>, ZEL::MsgData<3, 0>, 0, true, 0, LONG,
                                   ZEL::String, ZEL::Automation::SafeArray<float>>;
  const ZEL::String name(u"Probe"), category(u"Display"), description(u"Probes."),
      example(u"Call Doc.Probe (1)"), help1(u"First - one"), help2(u"Second - two"),
      help3(u"Third - three");
  const ZEL::String texts[] = {name, category, description, example, help1, help2, help3};
  // Counts are compared with this snapshot rather than with fixed numbers, since the local
  // variables and the texts array hold references of their own.
  std::vector<LONG> before;
  for (const ZEL::String &t : texts) before.push_back(t.RefCount());
  {
    using L3 = ZEL::Param<ZEL::String, ZEL::Automation::SafeArray<float>>;
    using L2 = ZEL::Param<ZEL::String, ZEL::String, L3>;
    using List = Object::List;
    static_assert(std::is_same_v<List, ZEL::Param<ZEL::String, LONG, L2>>);
    // Lower bound 1, two elements. Indexing with [] still starts at 0, whatever the lower bound:
    // [1] is the second element, 2.5.
    auto array = ZEL::Automation::SafeArray<float>::Create(1, 2);
    array[0] = 1.5f;
    array[1] = 2.5f;
    const List list(help1, 0, L2(help2, description, L3(help3, array)));
    Object object(name, category, description, 0, list, 0, example);
    EXPECT_EQ(name.RefCount(), before[0] + 1);
    EXPECT_EQ(help1.RefCount(), before[4] + 2);  // the list and the object's copy
    // One reference is the object's own description; the other two come from its use as the String
    // value in the second list node, once in list and once in the object's copy of it.
    EXPECT_EQ(description.RefCount(), before[2] + 3);
    {
      const List copy = object.Params();
      EXPECT_EQ(help1.RefCount(), before[4] + 3);
      EXPECT_EQ(copy.help.c_str(), help1.c_str());
      // An array value is copied into a locked array of its own, every element in use.
      const auto &held = copy.next.next.Get();
      ASSERT_FALSE(held.IsEmpty());
      EXPECT_NE(held.Get(), array.Get());
      EXPECT_NE(held.Get(), object.Params().next.next.Get().Get());
      EXPECT_EQ(held.Get()->cLocks, 1u);
      EXPECT_EQ(held.LowerBound(), 1);
      EXPECT_EQ(held.Size(), 2u);
      EXPECT_EQ(held[1], 2.5f);
      // Writing to the copy must not reach the source array, which the next line reads back.
      held[1] = 9.0f;
      EXPECT_EQ(array[1], 2.5f);
    }
    EXPECT_EQ(help1.RefCount(), before[4] + 2);
    // BuildList gets help texts alone, so the values take their defaults; for an array that is an
    // empty one.
    EXPECT_TRUE(ZEL::catalogue_detail::BuildList<List>(
                    std::initializer_list<const WCHAR *>{u"a", u"b", u"c"}.begin())
                    .next.next.Get()
                    .IsEmpty());
  }
  // Both the object and the lists are gone here, so a count that differs means a reference was
  // leaked or released twice.
  for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(texts[i].RefCount(), before[i]) << i;
}

TEST(CatalogueClassObject, WrittenTextsAnswerThroughTheDefaults) {
  ZEL::BuildScriptCommands();
  CComPtr<scripttest::RecordingWriter> writer;
  writer.Attach(new scripttest::RecordingWriter);
  // The stored example, as it stands.
  ASSERT_EQ(Command(u"AutoScale")->WriteCall(0, writer, 0), S_OK);
  ASSERT_FALSE(writer->log.empty());
  EXPECT_EQ(scripttest::N(writer->log.back()),
            "Write|Call Doc.AutoScale (kAllChannels, \"Trevo View\") ' Autoscales all channels "
            "in the Trevo view.|00000000");
  // No example: the call over the defaults, named by first word.
  writer->log.clear();
  EXPECT_EQ(Command(u"SetCursorChannel")->WriteCall(0, writer, 0), S_OK);
  EXPECT_EQ(writer->log,
            (std::vector<std::u16string>{u"Argument|ChannelIndex|0|0", u"Write|call|00000000"}));
  // Every command builds its message: none is left to the type library.
  DISPPARAMS none{};
  for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects()) {
    // Starts as an invalid pointer, so CreateMessage has to overwrite it in every case; if it were
    // left as it is, the Release below would be called on address 1.
    IMessage *message = reinterpret_cast<IMessage *>(1);
    // Commands with parameters fail here on the count; only E_NOTIMPL is ruled out.
    EXPECT_NE(o->CreateMessage(0, &none, &message), E_NOTIMPL) << scripttest::N(NameOf(o));
    if (message) message->Release();
  }
}

}  // namespace
