// What the command class, commands, their overrides, enumerators, groups and enablers
// answer: one table per class, with the IIDs each refuses.
#include "framework/commands/commandimpl.h"
#include "framework/commands/commandoverride.h"
#include "framework/testing/commands_fixtures.h"
#include "platform/testing/com_faces.h"

namespace {

using cmdtest::CommandTest;
using qv::testing::ExpectFaces;

template <class I>
CComPtr<I> FaceOf(IUnknown *object) {
  CComPtr<I> face;
  EXPECT_EQ(object->QueryInterface(__uuidof(I), reinterpret_cast<void **>(&face.p)), S_OK);
  return face;
}

TEST_F(CommandTest, CommandClassAndCommandsAnswerTheirFaces) {
  IVEKCommandClass *cls = VEK::GetCommandClass();
  CComPtr<ISubject> subject = FaceOf<ISubject>(cls);
  ExpectFaces(cls,
              {QV_FACE(IUnknown, cls), QV_FACE(IVEKClassObject, cls),
               QV_FACE(IVEKCommandClass, cls), QV_FACE(ISubject, subject.p)},
              {&IID_IVEKCommand, &IID_IObserver});

  CComPtr<IVEKCommand> command;
  ASSERT_EQ(VEK::CreatePlainCommand(&command.p, u"Faces|Item"), S_OK);
  CComPtr<IVEKCommandMac> mac = FaceOf<IVEKCommandMac>(command);
  CComPtr<IVEKCommandEx> ex = FaceOf<IVEKCommandEx>(command);
  ExpectFaces(command,
              {QV_FACE(IUnknown, command.p), QV_FACE(IVEKCommand, command.p),
               QV_FACE(IVEKCommandMac, mac.p), QV_FACE(IVEKCommandEx, ex.p)},
              {&IID_IVEKCommandClass, &IID_IVEKEnumCommand});

  CComPtr<IVEKEnumCommand> items;
  ASSERT_EQ(cls->EnumCommands(nullptr, &items.p), S_OK);
  ExpectFaces(items, {QV_FACE(IUnknown, items.p), QV_FACE(IVEKEnumCommand, items.p)},
              {&IID_IVEKCommand});
}

TEST_F(CommandTest, OverridesGroupsAndEnablersAnswerTheirFaces) {
  CComPtr<IVEKCommand> command =
      cmdtest::Plain({.id = 0x80150034, .path = u"O|Faces", .flags = 0x03, .shortcut = 0x41});
  CommandOverrideMap map;
  // The key sits in the upper 32 bits and the modifiers in the lower ones, so 0x53 with 0x09 is
  // passed as 0x5300000009.
  map.SetShortcut(0x80150034, (ULONGLONG(0x53) << 32) | 0x09, u"", u"");
  IVEKCommand *shown = command;
  // Gives shown a reference of its own beside the one command holds. Apply exchanges the pointer
  // in place, and the Release after the block gives back the reference then held by shown.
  shown->AddRef();
  map.Apply(&shown);
  ASSERT_NE(shown, command.p);
  {
    // The inner block ends the reference in ex before shown is released.
    CComPtr<IVEKCommandEx> ex = FaceOf<IVEKCommandEx>(shown);
    ExpectFaces(shown,
                {QV_FACE(IUnknown, shown), QV_FACE(IVEKCommand, shown),
                 QV_FACE(IVEKCommandEx, ex.p)},
                {&IID_IVEKCommandMac, &IID_IVEKCommandClass});
  }
  shown->Release();

  CComPtr<IVEKCommandGroup> group;
  ASSERT_EQ(VEK::CreateCommandGroup(&group.p, nullptr, nullptr, nullptr), S_OK);
  ExpectFaces(group, {QV_FACE(IUnknown, group.p), QV_FACE(IVEKCommandGroup, group.p)},
              {&IID_IVEKCommand, &IID_IVEKCommandEnabler});

  CommandEnabler enabler;
  // The enabler lives on the stack, so the test holds a plain interface pointer and releases
  // nothing.
  IVEKCommandEnabler *enablerFace = &enabler;
  ExpectFaces(enablerFace,
              {QV_FACE(IUnknown, enablerFace), QV_FACE(IVEKCommandEnabler, enablerFace)},
              {&IID_IVEKCommandGroup});
}

}  // namespace
