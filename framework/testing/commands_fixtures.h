// What the command tests share: the command classes registered with the class registry, a
// recording command handler and plain commands.
#pragma once

#include <vector>

#include "framework/commands/commands.h"
#include "framework/testing/messaging_fixtures.h"

namespace cmdtest {

class CommandTest : public fwtest::FrameworkTest {
 protected:
  // The base goes first because it loads and starts the core library. A fatal assertion leaves
  // just the function it stands in, so the registry is checked here again before use.
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    ASSERT_NE(registry, nullptr);
    // This runs before each test of the fixture, so the same two class objects are registered
    // repeatedly. The results are not looked at; the assertion below checks the effect for the
    // command class.
    registry->RegisterClassObject(VEK::CommandClassObject());
    registry->RegisterClassObject(VEK::CommandGroupClassObject());
    ASSERT_EQ(VEK::GetCommandClass(), VEK::CommandClassObject());
  }
};

// Records the ids it is asked about and answers fixed results.
class Handler final : public qv::ImmortalObject<IVEKCommandHandler> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandHandler>(this, iid, out);
  }
  // The id is recorded whatever executeResult says, so a test can make the command fail and still
  // see that it was asked.
  STDMETHODIMP OnCommand(DWORD id) override {
    executed.push_back(id);
    return executeResult;
  }
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *enabler) override {
    enabled.push_back(id);
    // The enabler may be null; the id is recorded either way.
    if (enabler) enabler->Enable(VARIANT_TRUE);
    return S_OK;
  }
  // Ids add up over the calls, while lastKind and lastValue hold the latest call's values.
  // executeResult plays no part here.
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *, DWORD value) override {
    dispatched.push_back(id);
    lastKind = kind;
    lastValue = value;
    return S_OK;
  }
  HRESULT executeResult = S_OK;
  std::vector<DWORD> executed, enabled, dispatched;
  DWORD lastKind = 0, lastValue = 0;
};

struct PlainArgs {
  DWORD id = 0;
  const char16_t *path = u"";
  const char16_t *menuText = u"";
  DWORD flags = VEKCommandFlags::InMenus;
  IUnknown *handler = nullptr;
  IUnknown *owner = nullptr;
  LONG order = 0;
  DWORD shortcut = 0;
};

// Needs the command class that SetUp registers. The creation result is not checked, so callers
// should test the pointer if creation may fail.
inline CComPtr<IVEKCommand> Plain(const PlainArgs &a) {
  CComPtr<IVEKCommand> c;
  ZEL::String path(a.path), text(a.menuText), tip(u"tip"), status(u"status");
  VEK::GetCommandClass()->CreateCommand(
      a.id, path.AsInterface(), text.AsInterface(), status.AsInterface(), a.shortcut, nullptr,
      nullptr, tip.AsInterface(), nullptr, a.flags, a.handler, a.owner, a.order, &c.p);
  return c;
}

// The zero start value is what a failed call yields if it writes nothing; FlagsOf and IdOf work
// alike.
inline DWORD HandleOf(IVEKCommand *c) {
  DWORD h = 0;
  c->GetHandle(&h);
  return h;
}
inline DWORD FlagsOf(IVEKCommand *c) {
  DWORD f = 0;
  c->GetFlags(&f);
  return f;
}
inline DWORD IdOf(IVEKCommand *c) {
  DWORD id = 0;
  c->GetId(&id);
  return id;
}
inline std::string PathOf(IVEKCommand *c) {
  ZEL::String s;
  c->GetPath(s.Out());
  return s.ToUtf8();
}

}  // namespace cmdtest
