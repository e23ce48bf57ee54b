// Command groups, enablers, command state and dispatch.
#include "framework/testing/commands_fixtures.h"
#include "framework/testing/command_stub.h"

namespace {

using cmdtest::CommandTest;
using cmdtest::HandleOf;
using cmdtest::Handler;
using cmdtest::IdOf;
using cmdtest::Plain;

constexpr GUID kDeclaringSpace = qv::MakeGuid("{6C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E}");

// The result of GetIdSpace is not checked here. Zero is left in space if the call writes nothing,
// so a caller that needs a real id space must test for nonzero.
WORD SpaceOf(const GUID &guid) {
  WORD space = 0;
  COMClassObjectAccessor<IMessageFactory>::Get()->GetIdSpace(guid, &space);
  return space;
}

CComPtr<IVEKCommandGroup> MakeGroup(const GUID *guid, IUnknown *handler, IUnknown *owner) {
  CComPtr<IVEKCommandGroup> group;
  EXPECT_EQ(VEK::CreateCommandGroup(&group.p, guid, handler, owner), S_OK);
  return group;
}

// A group fills in what a command lacks. The plain command has a 16-bit id and no handler, so it
// takes the group's id space in its upper word, its handler and its owner. The fixed command has a
// full id and its own handler, and keeps both.
TEST_F(CommandTest, GroupsGiveIdSpaceHandlerAndOwner) {
  Handler declaring, own, document;
  CComPtr<IVEKCommandGroup> group = MakeGroup(&kDeclaringSpace, &declaring, &document);
  ASSERT_TRUE(group);
  const WORD space = SpaceOf(kDeclaringSpace);
  ASSERT_NE(space, 0);

  CComPtr<IVEKCommand> plain = Plain({.id = 0x0007, .path = u"G|Plain"});
  CComPtr<IVEKCommand> fixed =
      Plain({.id = VEKIds::CmdAddComment, .path = u"G|Fixed", .handler = &own});
  EXPECT_EQ(group->AddCommand(plain), S_OK);
  EXPECT_EQ(group->AddCommand(fixed), S_OK);
  // Adding the same command again fails, and the id checked next shows that the space was put in
  // just once.
  EXPECT_EQ(group->AddCommand(plain), E_FAIL);
  EXPECT_EQ(IdOf(plain), (DWORD(space) << 16) | 0x0007);
  EXPECT_EQ(IdOf(fixed), VEKIds::CmdAddComment);

  IVEKCommandClass *cls = VEK::GetCommandClass();
  cls->ExecuteByHandle(HandleOf(plain));
  cls->ExecuteByHandle(HandleOf(fixed));
  // Execution by handle passes the completed id to the handler, so the group's handler sees the id
  // space in the upper word and not the bare 7.
  EXPECT_EQ(declaring.executed, (std::vector<DWORD>{(DWORD(space) << 16) | 7}));
  EXPECT_EQ(own.executed, (std::vector<DWORD>{VEKIds::CmdAddComment}));
  CComPtr<IUnknown> owner;
  plain->GetOwner(0, &owner.p);
  EXPECT_EQ(owner.p, static_cast<IUnknown *>(&document));

  // A group without a GUID has id space 0; its commands keep their 16-bit ids.
  CComPtr<IVEKCommandGroup> plainGroup = MakeGroup(nullptr, &declaring, nullptr);
  CComPtr<IVEKCommand> small = Plain({.id = 0x0042, .path = u"G|Small"});
  plainGroup->AddCommand(small);
  EXPECT_EQ(IdOf(small), 0x0042u);
}

TEST_F(CommandTest, AGroupRefusesObjectsNotMadeByTheCommandClass) {
  CComPtr<IVEKCommandGroup> group = MakeGroup(nullptr, nullptr, nullptr);
  // Answering the right interface is not enough to be accepted: the stub gets the same
  // E_INVALIDARG as a null pointer.
  fwtest::CommandStub foreign;  // answers IVEKCommand, not made by the command class
  EXPECT_EQ(group->AddCommand(&foreign), E_INVALIDARG);
  EXPECT_EQ(group->AddCommand(nullptr), E_INVALIDARG);
}

// The handlers are plain stack objects that commands may still point to after the group is gone.
// The test covers both ways a group can end, with RemoveAllCommands and without it, and in both
// the group's handler must stay uncalled. A handler that the command brought itself goes on
// working.
TEST_F(CommandTest, CommandsOutlivingTheirGroupNeverCallItsHandler) {
  IVEKCommandClass *cls = VEK::GetCommandClass();
  Handler declaring, own;
  Handler document;
  CComPtr<IVEKCommand> given = Plain({.id = 1, .path = u"L|Given"});
  CComPtr<IVEKCommand> kept = Plain({.id = 2, .path = u"L|Kept", .handler = &own});
  {
    CComPtr<IVEKCommandGroup> group = MakeGroup(nullptr, &declaring, &document);
    group->AddCommand(given);
    group->AddCommand(kept);
    EXPECT_EQ(group->RemoveAllCommands(), S_OK);
  }
  // Out of the table, and without what the group gave.
  EXPECT_EQ(HandleOf(given), 0x0FFFu);
  CComPtr<IVEKCommandEx> ex;
  given->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p));
  // S_FALSE means that no handler took the command. The handler came from the group and was
  // withdrawn with it, and so was the owner checked below.
  EXPECT_EQ(ex->Execute(), S_FALSE);
  CComPtr<IUnknown> owner;
  given->GetOwner(0, &owner.p);
  EXPECT_EQ(owner.p, nullptr);
  EXPECT_TRUE(declaring.executed.empty());
  // The next query writes into ex.p directly, so the old reference must be given back first or it
  // would leak.
  ex.Release();
  kept->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p));
  EXPECT_EQ(ex->Execute(), S_OK);
  EXPECT_EQ(own.executed.size(), 1u);

  // A group destroyed without RemoveAllCommands: its commands stay in the table.
  CComPtr<IVEKCommand> left = Plain({.id = 3, .path = u"L|Left"});
  // The returned pointer is a temporary, so the test's reference to the group ends with this
  // statement, right after AddCommand returns.
  MakeGroup(nullptr, &declaring, &document)->AddCommand(left);
  EXPECT_NE(HandleOf(left), 0x0FFFu);
  // The command still has a valid handle and can be reached through it, but the call ends in
  // S_FALSE because the handler went with the group.
  EXPECT_EQ(cls->ExecuteByHandle(HandleOf(left)), S_FALSE);
  EXPECT_TRUE(declaring.executed.empty());
}

// The asked column counts how often the handler is consulted. The submenu and the never-enabled
// command are answered from their flags alone, so their count is 0 even though a handler is
// present. The third row has neither flag and reaches the handler once.
TEST_F(CommandTest, QueryStateOfSubmenusNeverEnabledAndPlainCommands) {
  Handler handler;
  struct Case {
    DWORD flags;
    bool withHandler;
    bool enabled;
    LONG state;
    size_t asked;
  } cases[] = {
      {0x42, true, true, LONG(0x80000000), 0},     // submenu: enabled, no check state
      {0x8002, true, false, LONG(0x80000000), 0},  // never enabled
      {0x02, true, true, 0, 1},                    // the handler decides
      {0x02, false, false, 0, 0},                  // no handler: disabled, unchecked
  };
  IVEKCommandClass *cls = VEK::GetCommandClass();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    // The handler is shared by the rows, so its record must be emptied or the counts would add up.
    handler.enabled.clear();
    CComPtr<IVEKCommand> command =
        Plain({.id = 0x10,
               .path = u"S|X",
               .flags = c.flags,
               .handler = c.withHandler ? static_cast<IUnknown *>(&handler) : nullptr});
    CommandEnabler enabler;
    // Bit 31 starts opposite to what the query must leave.
    if (c.state == 0) enabler.SetState(0x80000000u, 0);
    EXPECT_EQ(cls->QueryStateByHandle(HandleOf(command), &enabler), S_OK);
    EXPECT_EQ(enabler.Enabled(), c.enabled);
    // Just bit 31 is compared. In the first row it starts clear and must end set, in the third it
    // starts set and must end clear, so a query that leaves the state alone fails in both.
    EXPECT_EQ(enabler.State() & LONG(0x80000000), c.state & LONG(0x80000000));
    EXPECT_EQ(handler.enabled.size(), c.asked);
    // Without a handler the query still succeeds, while executing and dispatching report S_FALSE.
    if (!c.withHandler) {
      CComPtr<IVEKCommandEx> ex;
      command->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p));
      EXPECT_EQ(ex->Execute(), S_FALSE);
      EXPECT_EQ(command->DispatchCommand(6, nullptr, 0), S_FALSE);
    }
  }
}

// With flag 0x4000 the second lowest byte of the id is cleared on the way to the handler:
// 0x80171234 arrives as 0x80170034. Query, execute and dispatch are three separate routes, and
// each has to do this.
TEST_F(CommandTest, DocumentBoundIdsReachTheHandlerWithoutTheirDocumentByte) {
  Handler handler;
  CComPtr<IVEKCommand> c =
      Plain({.id = 0x80171234, .path = u"D|X", .flags = 0x4002, .handler = &handler});
  IVEKCommandClass *cls = VEK::GetCommandClass();
  CommandEnabler enabler;
  cls->QueryStateByHandle(HandleOf(c), &enabler);
  cls->ExecuteByHandle(HandleOf(c));
  EXPECT_EQ(c->DispatchCommand(7, nullptr, 42), S_OK);
  EXPECT_EQ(handler.enabled, (std::vector<DWORD>{0x80170034}));
  EXPECT_EQ(handler.executed, (std::vector<DWORD>{0x80170034}));
  EXPECT_EQ(handler.dispatched, (std::vector<DWORD>{0x80170034}));
  EXPECT_EQ(handler.lastKind, 7u);
  EXPECT_EQ(handler.lastValue, 42u);
  EXPECT_EQ(IdOf(c), 0x80171234u);  // the command keeps its own id
}

TEST(CommandEnablerTest, FieldsAndTheFourthValue) {
  CommandEnabler enabler;
  DWORD fourth = 0;
  enabler.GetFourth(0, &fourth);
  EXPECT_EQ(fourth, 1u);
  EXPECT_EQ(CommandEnabler(0x9).GetFourth(0, &fourth), S_OK);
  EXPECT_EQ(fourth, 0x9u);  // bit 0x8: a toolbar button
  EXPECT_FALSE(enabler.Enabled());
  EXPECT_EQ(enabler.State(), 0);
  enabler.SetState(0x80000001u, 0);
  // The first argument holds the bits to set and the second the bits to clear. The state is
  // 0x80000001 before this call, loses both of those bits and gains 0x2, which leaves 2.
  enabler.SetState(0x2, 0x80000001u);
  EXPECT_EQ(enabler.State(), 2);
  // Any nonzero value counts as true, not just VARIANT_TRUE, which is -1.
  enabler.Enable(VARIANT_BOOL(5));
  EXPECT_TRUE(enabler.Enabled());
  ZEL::String text(u"Undo Move");
  enabler.SetText(text.AsInterface());
  EXPECT_EQ(enabler.Text().ToUtf8(), "Undo Move");
}

}  // namespace
