// Commands and the command class: creation, the path step, registration with its duplicate
// check, handles, enumeration and the texts and shortcuts from resources.
#include <algorithm>
#include <set>

#include "framework/commands/commandimpl.h"
#include "framework/testing/observerstubs.h"
#include "framework/testing/commands_fixtures.h"
#include "platform/gdi/gdiplus.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::FlagsOf;
using cmdtest::HandleOf;
using cmdtest::Handler;
using cmdtest::Plain;

std::string NameOf(IVEKClassObject *cls) {
  ZEL::String name;
  cls->GetName(name.Out());
  return name.ToUtf8();
}

TEST_F(CommandTest, ClassObjectsAnswerTheirIdsAndRunTimeNames) {
  IVEKCommandClass *cls = VEK::GetCommandClass();
  DWORD id = 0;
  const GUID *guid = &GUID_NULL;
  EXPECT_EQ(cls->GetClassId(&id), S_OK);
  EXPECT_EQ(id, 0x80000013u);
  EXPECT_EQ(cls->GetGuid(&guid), S_OK);
  EXPECT_EQ(guid, nullptr);
  EXPECT_EQ(NameOf(cls), "class CommandClass");
  EXPECT_EQ(cls->IsOtherGuid(nullptr), S_OK);
  EXPECT_EQ(cls->IsOtherGuid(&GUID_NULL), S_FALSE);
  CComPtr<ISubject> subject;
  EXPECT_EQ(cls->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p)), S_OK);

  IVEKCommandGroupClass *groups = VEK::CommandGroupClassObject();
  EXPECT_EQ(groups->GetClassId(&id), S_OK);
  EXPECT_EQ(id, 0x80000014u);
  EXPECT_EQ(NameOf(groups), "class CommandGroupClass");
  EXPECT_EQ(groups->IsOtherGuid(&GUID_NULL), S_FALSE);
}

TEST_F(CommandTest, PlainCommandsAndThePathStep) {
  CComPtr<IVEKCommand> separator;
  ASSERT_EQ(VEK::CreatePlainCommand(&separator.p, u"-"), S_OK);
  ZEL::String text;
  separator->GetMenuText(text.Out());
  EXPECT_EQ(text.ToUtf8(), "-");
  EXPECT_EQ(cmdtest::PathOf(separator), "");
  EXPECT_EQ(FlagsOf(separator), 2u);

  CComPtr<IVEKCommand> item;
  ASSERT_EQ(VEK::CreatePlainCommand(&item.p, u"Edit|-"), S_OK);
  EXPECT_EQ(cmdtest::PathOf(item), "edit|-");
  item->GetMenuText(text.Out());
  EXPECT_EQ(text.ToUtf8(), "");

  // The creator's holder is released and replaced.
  CComPtr<IVEKCommand> again = item;
  ASSERT_EQ(VEK::CreatePlainCommand(&again.p, u"Edit|Other"), S_OK);
  EXPECT_NE(again.p, item.p);

  CComPtr<IVEKCommand> submenu = Plain({.path = u"Commands|Set &Marker^MODIFY|"});
  EXPECT_EQ(cmdtest::PathOf(submenu), "commands|set marker^modify|");
  EXPECT_EQ(FlagsOf(submenu), 0x42u);
  // SetMenu runs the step again; the submenu flag once set stays.
  ZEL::String path(u"File|Save &As...^SAVE_2"), menuText(u"Save &As...");
  submenu->SetMenu(path.AsInterface(), menuText.AsInterface());
  EXPECT_EQ(cmdtest::PathOf(submenu), "file|save as...^save_2");
  EXPECT_EQ(static_cast<CommandImpl *>(submenu.p)->Depth(), 1u);
  EXPECT_EQ(static_cast<CommandImpl *>(submenu.p)->PathKey().ToUtf8(), "file|save as...");
}

TEST_F(CommandTest, DuplicatesGetNoHandleAndAreNotEnumerated) {
  Handler h;
  CComPtr<IVEKCommand> first = Plain({.path = u"Dup|&Item", .menuText = u"Item"});
  CComPtr<IVEKCommand> second = Plain({.path = u"DUP|Item", .menuText = u"Other"});
  EXPECT_NE(HandleOf(first), 0x0FFFu);
  EXPECT_EQ(HandleOf(second), 0x0FFFu);
  EXPECT_EQ(second->Unregister(), S_FALSE);
  WORD handle = 0;
  second->GetShortcutAndHandle(nullptr, nullptr, &handle);
  EXPECT_EQ(handle, 0x0FFF);

  // Kept: an owner of its own, a non-zero id, no menu text, a toolbar definition.
  CComPtr<IVEKCommand> owned = Plain({.path = u"Dup|Item", .menuText = u"Item", .owner = &h});
  CComPtr<IVEKCommand> withId = Plain({.id = 5, .path = u"Dup|Item", .menuText = u"Item"});
  CComPtr<IVEKCommand> noText = Plain({.path = u"Dup|Item"});
  CComPtr<IVEKCommand> toolbar = Plain(
      {.path = u"Dup|Item", .menuText = u"Item", .flags = VEKCommandFlags::ToolbarDefinition});
  for (IVEKCommand *c : {owned.p, withId.p, noText.p, toolbar.p}) EXPECT_NE(HandleOf(c), 0x0FFFu);
  // Same owner as an owned one: a duplicate.
  CComPtr<IVEKCommand> sameOwner = Plain({.path = u"Dup|Item", .menuText = u"Item", .owner = &h});
  EXPECT_EQ(HandleOf(sameOwner), 0x0FFFu);

  CComPtr<IVEKEnumCommand> items;
  ASSERT_EQ(VEK::GetCommandClass()->EnumCommands(nullptr, &items.p), S_OK);
  for (;;) {
    CComPtr<IVEKCommand> c;
    if (items->Next(1, &c.p, nullptr) != S_OK) break;
    EXPECT_NE(c.p, second.p);
    EXPECT_NE(c.p, sameOwner.p);
  }
}

TEST_F(CommandTest, HandleOperationsAnswerTheCommandOrNothing) {
  IVEKCommandClass *cls = VEK::GetCommandClass();
  Handler h;
  h.executeResult = S_FALSE;
  CComPtr<IVEKCommand> c = Plain({.id = 77, .path = u"Ops|Run", .handler = &h});
  DWORD handle = HandleOf(c);
  EXPECT_EQ(cls->IsInvalidHandle(handle), 0);
  EXPECT_TRUE(VEK::IsCommandHandle(handle));
  EXPECT_EQ(cls->ExecuteByHandle(handle), S_FALSE);  // the handler's result
  CComPtr<IVEKCommandEx> ex;
  c->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p));
  EXPECT_EQ(ex->Execute(), S_OK);  // whatever the handler answered
  EXPECT_EQ(h.executed, (std::vector<DWORD>{77, 77}));
  ZEL::String text;
  EXPECT_EQ(cls->GetTooltipByHandle(handle, text.Out()), S_OK);
  EXPECT_EQ(text.ToUtf8(), "tip");
  EXPECT_EQ(cls->GetStatusTextByHandle(handle, text.Out()), S_OK);
  EXPECT_EQ(text.ToUtf8(), "status");
  CComPtr<IVEKCommand> found;
  EXPECT_EQ(cls->GetCommandByHandle(handle, &found.p), S_OK);
  EXPECT_EQ(found.p, c.p);
  found.Release();
  EXPECT_EQ(cls->FindCommandById(77, &found.p), S_OK);
  EXPECT_EQ(found.p, c.p);
  found.Release();
  EXPECT_EQ(cls->FindCommandById(0xDEAD, &found.p), S_FALSE);
  EXPECT_EQ(found.p, nullptr);

  for (DWORD bad : {0u, 0x0FFFu, 0x2000u, 0xF060u, 0x1FFFu}) {
    SCOPED_TRACE(bad);
    if (VEK::IsCommandHandle(bad)) continue;
    IZELString *none = nullptr;
    EXPECT_EQ(cls->IsInvalidHandle(bad), 1);
    EXPECT_EQ(cls->ExecuteByHandle(bad), S_FALSE);
    fwtest::Enabler enabler;
    EXPECT_EQ(cls->QueryStateByHandle(bad, &enabler), 1);
    EXPECT_EQ(cls->GetTooltipByHandle(bad, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(cls->GetStatusTextByHandle(bad, &none), S_FALSE);
    IVEKCommand *command = nullptr;
    EXPECT_EQ(cls->GetCommandByHandle(bad, &command), S_FALSE);
    EXPECT_EQ(command, nullptr);
  }
}

TEST_F(CommandTest, AReleasedHandleNamesNoCommandAndIsNotHandedOutBeforeTheEvent) {
  IVEKCommandClass *cls = VEK::GetCommandClass();
  Handler h;
  CComPtr<IVEKCommand> a = Plain({.id = 1, .path = u"Q|A", .handler = &h});
  const DWORD freed = HandleOf(a);
  a.Release();  // destroyed: its slot is released
  EXPECT_EQ(cls->IsInvalidHandle(freed), 1);
  CComPtr<IVEKCommand> b = Plain({.id = 2, .path = u"Q|B", .handler = &h});
  EXPECT_NE(HandleOf(b), freed);
  EXPECT_EQ(cls->ExecuteByHandle(freed), S_FALSE);
  EXPECT_TRUE(h.executed.empty());

  // Unregister releases the slot as well; the command keeps working by reference.
  const DWORD bHandle = HandleOf(b);
  EXPECT_EQ(b->Unregister(), S_OK);
  EXPECT_EQ(b->Unregister(), S_FALSE);
  EXPECT_EQ(HandleOf(b), 0x0FFFu);
  EXPECT_EQ(cls->IsInvalidHandle(bHandle), 1);
  EXPECT_EQ(VEK::FireCommandEvent(FALSE), S_FALSE);  // no observer, but announced
  EXPECT_EQ(cls->IsInvalidHandle(freed), 1);
}

// Observes the command class's event.
class Frame final : public fwtest::ObserverRecorder {
 public:
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override {
    events.push_back({id, args ? *static_cast<DWORD *>(args) : 0xFFFFFFFF});
    return S_OK;
  }
  std::vector<std::pair<DWORD, DWORD>> events;
};

TEST_F(CommandTest, FireCommandEventNotifiesTheClassObservers) {
  CComPtr<ISubject> subject;
  VEK::GetCommandClass()->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p));
  Frame frame;
  subject->Attach(&frame);
  EXPECT_EQ(VEK::FireCommandEvent(TRUE), S_OK);
  EXPECT_EQ(VEK::FireCommandEvent(FALSE), S_OK);
  subject->Detach(&frame);
  EXPECT_EQ(frame.events, (std::vector<std::pair<DWORD, DWORD>>{{VEKEVENT_COMMANDS_INVALID, 1},
                                                                {VEKEVENT_COMMANDS_INVALID, 0}}));
}

TEST_F(CommandTest, AtMost4096CommandsHoldHandles) {
  VEK::FireCommandEvent(FALSE);  // slots other tests released are free again
  std::vector<CComPtr<IVEKCommand>> held;
  std::set<DWORD> handles;
  CComPtr<IVEKCommand> extra;
  for (int i = 0; i <= 0x1000; ++i) {
    CComPtr<IVEKCommand> c = Plain({.id = 0x7000u + i, .path = u"Limit|Item"});
    DWORD h = HandleOf(c);
    if (h == 0x0FFF) {
      extra = c;
      break;
    }
    EXPECT_GE(h, 0x1000u);
    EXPECT_LE(h, 0x1FFFu);
    handles.insert(h);
    held.push_back(c);
  }
  ASSERT_TRUE(extra) << "no limit";
  EXPECT_EQ(handles.size(), held.size());
  EXPECT_FALSE(VEK::IsCommandHandle(0x2000));
  // The table is full: a released slot comes back only after the event.
  const DWORD freed = HandleOf(held.back());
  held.pop_back();
  EXPECT_EQ(HandleOf(Plain({.id = 1, .path = u"Limit|Late"})), 0x0FFFu);
  VEK::FireCommandEvent(FALSE);
  CComPtr<IVEKCommand> late = Plain({.id = 1, .path = u"Limit|Late"});
  EXPECT_EQ(HandleOf(late), freed);
  late.Release();
  held.clear();
  VEK::FireCommandEvent(FALSE);
}

std::vector<DWORD> EnumeratedIds(IVEKContextDescription *filter, DWORD lowest) {
  CComPtr<IVEKEnumCommand> items;
  EXPECT_EQ(VEK::GetCommandClass()->EnumCommands(filter, &items.p), S_OK);
  std::vector<DWORD> ids;
  for (;;) {
    CComPtr<IVEKCommand> c;
    if (items->Next(1, &c.p, nullptr) != S_OK) break;
    DWORD id = cmdtest::IdOf(c);
    if (id >= lowest && id < lowest + 0x100) ids.push_back(id);
  }
  return ids;
}

// A context listing one identity.
class Context final : public qv::ImmortalObject<IVEKContextDescription> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKContextDescription>(this, iid, out);
  }
  STDMETHODIMP GetId(DWORD *id) override {
    *id = 0xFFFFFFFF;
    return S_OK;
  }
  STDMETHODIMP Contains(IUnknown *identity) override { return identity == member ? S_OK : S_FALSE; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  IUnknown *member = nullptr;
};

TEST_F(CommandTest, EnumerationOrderAndContextFilter) {
  Handler inside, outside;
  Context context;
  context.member = &inside;
  const DWORD b = 0x6100;
  std::vector<CComPtr<IVEKCommand>> made = {
      Plain({.id = b + 0, .path = u"A|B|C"}),
      Plain({.id = b + 1, .path = u"A", .order = 20}),
      Plain({.id = b + 2, .path = u"A|B", .order = 10}),
      Plain({.id = b + 3, .path = u"A"}),
      Plain({.id = b + 4, .path = u"A|B|C", .owner = &outside, .order = 10}),
      Plain({.id = b + 5, .path = u"A", .owner = &inside, .order = 10}),
      Plain({.id = b + 6, .path = u"A|B"}),
  };
  EXPECT_EQ(EnumeratedIds(nullptr, b),
            (std::vector<DWORD>{b + 5, b + 2, b + 4, b + 1, b + 3, b + 6, b + 0}));
  EXPECT_EQ(EnumeratedIds(&context, b),
            (std::vector<DWORD>{b + 5, b + 2, b + 1, b + 3, b + 6, b + 0}));
}

TEST_F(CommandTest, EnumeratorNextSkipResetClone) {
  const DWORD b = 0x6200;
  std::vector<CComPtr<IVEKCommand>> made = {Plain({.id = b, .path = u"E", .order = -3}),
                                            Plain({.id = b + 1, .path = u"E", .order = -2})};
  CComPtr<IVEKEnumCommand> items;
  ASSERT_EQ(VEK::GetCommandClass()->EnumCommands(nullptr, &items.p), S_OK);
  IVEKCommand *out[2] = {};
  ULONG n = 0;
  EXPECT_EQ(items->Next(1, nullptr, &n), E_POINTER);
  EXPECT_EQ(items->Next(2, out, nullptr), E_POINTER);
  // Orders -3 and -2 come before every other command.
  EXPECT_EQ(items->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(cmdtest::IdOf(out[0]), b);
  out[0]->Release();
  CComPtr<IVEKEnumCommand> copy;
  EXPECT_EQ(items->Clone(&copy.p), S_OK);
  EXPECT_EQ(items->Clone(nullptr), E_POINTER);
  EXPECT_EQ(copy->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(cmdtest::IdOf(out[0]), b + 1);
  out[0]->Release();
  EXPECT_EQ(items->Skip(0x7FFFFFFF), S_FALSE);
  EXPECT_EQ(items->Next(2, out, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(items->Reset(), S_OK);
  EXPECT_EQ(items->Next(2, out, &n), S_OK);
  EXPECT_EQ(n, 2u);
  out[0]->Release();
  out[1]->Release();
}

// A string group of an extension with its accelerator table.
class Group final : public ZELXMLStringGroupWrapper {
 public:
  Group(HMODULE module, DWORD id) : ZELXMLStringGroupWrapper(module, id) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetString(DWORD, DWORD n, IZELString **text) override {
    const char16_t *texts[] = {u"Group text", u"Group status", u"Group tip"};
    ZEL::String(n < 3 ? texts[n] : u"").GetInterface(text);
    return S_OK;
  }
  ULONG refs = 0;
};

TEST_F(CommandTest, TextsAndShortcutsFromResources) {
  if (IVEKApplication *app = VEK::GetApplication()) {
    CComPtr<IXMLSettings> store;
    if (SUCCEEDED(app->GetUserSettings(&store.p)) && store)
      GTEST_SKIP() << "an application's hotkeys would apply";
  }
  const DWORD base = 30000;
  CComPtr<IVEKCommand> c;
  ASSERT_EQ(VEK::CreateCommandFull(&c.p, 0x6301, nullptr, &base, u"Res|&Save", {}, 2, 0, u"save",
                                   u"", u""),
            S_OK);
  ZEL::String text;
  c->GetMenuText(text.Out());
  EXPECT_EQ(text.ToUtf8(), "&Save");
  IVEKCommandClass *cls = VEK::GetCommandClass();
  cls->GetStatusTextByHandle(HandleOf(c), text.Out());
  EXPECT_EQ(text.ToUtf8(), "Saves the document");
  cls->GetTooltipByHandle(HandleOf(c), text.Out());
  EXPECT_EQ(text.ToUtf8(), "Save the document");
  DWORD shortcut = 0;
  c->GetShortcut(&shortcut);
  EXPECT_EQ(shortcut, (0x53u << 16) | 0x09u);  // the table's first entry, Ctrl+S
  CComPtr<IVEKCommandEx> ex;
  c->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p));
  ex->GetDefaultShortcut(0, &shortcut);
  EXPECT_EQ(shortcut, (0x53u << 16) | 0x09u);
  CComPtr<IVEKCommandMac> mac;
  c->QueryInterface(IID_IVEKCommandMac, reinterpret_cast<void **>(&mac.p));
  EXPECT_EQ(mac->GetImageName(0).ToUtf8(), "save");
  EXPECT_EQ(mac->GetImageName(1).ToUtf8(), "save_checked");
  VARIANT_BOOL hasImage = 0;
  c->GetInfo(nullptr, nullptr, nullptr, &hasImage);
  EXPECT_EQ(WORD(hasImage), 0xFFFF);  // an image name, no bitmap

  // A given shortcut replaces both; a missing table and strings give none.
  CComPtr<IVEKCommand> given;
  const DWORD missing = 30100;
  VEK::CreateCommandFull(&given.p, 0x6302, nullptr, &missing, u"Res|Given", {0x11, 0x41}, 2, 0, u"",
                         u"", u"");
  given->GetShortcut(&shortcut);
  EXPECT_EQ(shortcut, (0x41u << 16) | 0x11u);
  given->GetMenuText(text.Out());
  EXPECT_TRUE(text.IsEmpty());
  given->GetInfo(nullptr, nullptr, nullptr, &hasImage);
  EXPECT_EQ(hasImage, 0);

  // A string group's texts and its wrapper's accelerator table.
  Group group(nullptr, 30020);
  CComPtr<IVEKCommand> fromGroup;
  ZEL::String path(u"Res|Group");
  ASSERT_EQ(cls->CreateCommandFromStringGroup(0x6303, nullptr, &group, path.AsInterface(), 0,
                                              nullptr, nullptr, 2, nullptr, nullptr, &fromGroup.p),
            S_OK);
  EXPECT_EQ(group.refs, 0u);  // held only while the command was made
  fromGroup->GetMenuText(text.Out());
  EXPECT_EQ(text.ToUtf8(), "Group text");
  fromGroup->GetShortcut(&shortcut);
  EXPECT_EQ(shortcut, (0x74u << 16) | 0x05u);
}

TEST_F(CommandTest, ImagesOfACommandAndTheirKinds) {
  CComPtr<IVEKCommand> c = Plain({.id = 0x6401, .path = u"Img|A"});
  EXPECT_EQ(c->CloneImage(kCommandImage), nullptr);
  auto *bitmap = new Gdiplus::Bitmap(4, 3);
  EXPECT_EQ(c->SetImage(0x123, bitmap), E_INVALIDARG);  // the caller keeps it
  EXPECT_EQ(c->SetImage(kCommandSecondImage, bitmap), S_OK);
  EXPECT_EQ(c->CloneImage(kCommandImage), nullptr);
  std::unique_ptr<Gdiplus::Image> clone(c->CloneImage(kCommandSecondImage));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetWidth(), 4u);
  EXPECT_EQ(c->CloneImage(0x123), nullptr);
  EXPECT_EQ(c->SetImage(kCommandSecondImage, new Gdiplus::Bitmap(2, 2)), S_OK);  // old deleted
  VARIANT_BOOL hasImage = 0;
  c->GetInfo(nullptr, nullptr, nullptr, &hasImage);
  EXPECT_EQ(hasImage, 0);  // the second image does not count
  c->SetImage(kCommandImage, new Gdiplus::Bitmap(1, 1));
  c->GetInfo(nullptr, nullptr, nullptr, &hasImage);
  EXPECT_EQ(WORD(hasImage), 0xFFFF);
}

TEST_F(CommandTest, FlagsTextsAndTheMenuTextMark) {
  Handler owner;
  CComPtr<IVEKCommand> c = Plain({.id = 9,
                                  .path = u"F|A",
                                  .menuText = u"A",
                                  .flags = 0x00010002,
                                  .owner = &owner,
                                  .shortcut = 0x00530009});
  c->ModifyFlags(0x8, 0x2);
  EXPECT_EQ(FlagsOf(c), 0x00010008u);
  DWORD mark = 0;
  ZEL::String text;
  c->GetMenuTextEx(&mark, text.Out());
  EXPECT_EQ(mark, 0x80000000u);
  EXPECT_EQ(text.ToUtf8(), "A");
  BYTE modifiers = 0;
  WORD key = 0;
  c->GetShortcutAndHandle(&modifiers, &key, nullptr);
  EXPECT_EQ(modifiers, 0x09);
  EXPECT_EQ(key, 0x53);
  CComPtr<IUnknown> identity;
  c->GetOwner(0, &identity.p);
  EXPECT_EQ(identity.p, static_cast<IUnknown *>(&owner));
  ZEL::String second(u"second"), placement(u"COMMENTS_20");
  c->SetToolbarTexts(second.AsInterface(), placement.AsInterface());
  ZEL::String a, b;
  c->GetInfo(nullptr, a.Out(), b.Out(), nullptr);
  EXPECT_EQ(a.ToUtf8(), "second");
  EXPECT_EQ(b.ToUtf8(), "COMMENTS_20");
}

// A menu that records what it is given.
class Menu {
 public:
  void AddCommand(IVEKCommand *command) {
    DWORD id = cmdtest::IdOf(command);
    if (id >= 0x6500 && id < 0x6600) ids.push_back(id);
  }
  std::vector<DWORD> ids;
};

TEST_F(CommandTest, AddCommandsToMenuTakesMenuCommandsInOrder) {
  std::vector<CComPtr<IVEKCommand>> made = {
      Plain({.id = 0x6501, .path = u"M|A"}),
      Plain({.id = 0x6502, .path = u"M|B", .flags = 0x12}),
      Plain({.id = 0x6503, .path = u"M|C", .flags = 0x08}),
      Plain({.id = 0x6504, .path = u"M", .order = 5}),
  };
  Menu menu;
  VEK::AddCommandsToMenu(menu);
  EXPECT_EQ(menu.ids, (std::vector<DWORD>{0x6504, 0x6501}));
}

TEST_F(CommandTest, CountedHandlerAndLiveCommands) {
  class Counted final : public IVEKCommandHandler {
   public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IVEKCommandHandler>(this, iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP OnCommand(DWORD) override { return S_OK; }
    STDMETHODIMP EnableCommand(DWORD, IVEKCommandEnabler *) override { return S_OK; }
    STDMETHODIMP DispatchCommand(DWORD, DWORD, void *, DWORD) override { return S_OK; }
    ULONG refs = 0;
  } handler;
  const DWORD live = VEK::LiveCommandCount();
  CComPtr<IVEKCommand> counted = Plain({.id = 1, .flags = 0x00100002, .handler = &handler});
  CComPtr<IVEKCommand> plain = Plain({.id = 2, .handler = &handler});
  EXPECT_EQ(handler.refs, 1u);
  EXPECT_EQ(VEK::LiveCommandCount(), live + 2);
  counted.Release();
  plain.Release();
  EXPECT_EQ(handler.refs, 0u);
  EXPECT_EQ(VEK::LiveCommandCount(), live);
}

}  // namespace
