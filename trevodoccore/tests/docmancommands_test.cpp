// The manager's commands (File, Open, Close, ...) show in every context: its command group
// gives them no owner, which a context description would have to list.
#include <gtest/gtest.h>

#include "framework/commands.h"
#include "trevodoccore/tests/testmanager.h"

namespace {

TEST(DocManCommands, TheManagersCommandsHaveNoOwnerAndShowInAnyContext) {
  TestManager manager(false);
  ASSERT_NE(manager.CommandGroup(), nullptr);
  CComPtr<IVEKCommand> open;
  ASSERT_EQ(VEK::CreateCommandFromTexts(&open.p, 6, ZEL::String(u"File|&Open..."),
                                        ZEL::String(u"&Open..."), ZEL::String(), 0,
                                        ZEL::String(), ZEL::String(), ZEL::String(), 0x2,
                                        nullptr),
            S_OK);
  manager.AddToCommandGroup(open);
  CComPtr<IUnknown> owner;
  open->GetOwner(0, &owner.p);
  EXPECT_EQ(owner.p, nullptr);
  // Enumerated for a context that lists only some other object, the command is there.
  IVEKCommandClass *commands = VEK::GetCommandClass();
  ASSERT_NE(commands, nullptr);
  struct OtherContext final : IVEKContextDescription {
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetId(DWORD *id) override {
      *id = 0xFFFFFFFF;
      return S_OK;
    }
    STDMETHODIMP Contains(IUnknown *) override { return S_FALSE; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  } context;
  CComPtr<IVEKEnumCommand> items;
  ASSERT_EQ(commands->EnumCommands(&context, &items.p), S_OK);
  bool found = false;
  for (;;) {
    CComPtr<IVEKCommand> command;
    ULONG fetched = 0;
    if (items->Next(1, &command.p, &fetched) != S_OK || fetched != 1) break;
    found = found || command.p == open.p;
  }
  EXPECT_TRUE(found);
  manager.CommandGroup()->RemoveAllCommands();
}

}  // namespace
