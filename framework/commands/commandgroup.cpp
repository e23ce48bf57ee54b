/*
 * Collects a command's text, enabled flag and state bits in an enabler, and gathers commands into
 * groups that lend them a handler, an owner and an id space. CreateCommandGroup finds the group
 * class through the class registry and asks it for a group; the class first turns an optional GUID
 * into a 16-bit id space. Adding a command fills in what the command lacks and records what was
 * lent, so that emptying or destroying the group can take it back. A group holds handler and owner
 * as plain pointers, so both must stay alive while the group uses them.
 */
#include <mutex>
#include <vector>

#include "framework/classobject.h"
#include "framework/commands/commandimpl.h"
#include "framework/vekcore.h"
#include "platform/com/atlbase.h"

// ---------------------------------------------------------------------------------------
// The enabler

STDMETHODIMP CommandEnabler::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKCommandEnabler>(this, iid, out);
}
STDMETHODIMP_(ULONG) CommandEnabler::AddRef() { return m_refs.AddRef(); }
STDMETHODIMP_(ULONG) CommandEnabler::Release() { return m_refs.Release(this); }

STDMETHODIMP CommandEnabler::SetText(IZELString *text) {
  // A null text is valid and empties the stored one.
  m_text = text ? ZEL::String::FromInterface(text) : ZEL::String();
  return S_OK;
}

STDMETHODIMP CommandEnabler::Enable(VARIANT_BOOL enable) {
  // VARIANT_TRUE is -1, so the test is against zero and not against 1.
  m_enabled = enable != 0;
  return S_OK;
}

STDMETHODIMP CommandEnabler::SetState(DWORD set, DWORD clear) {
  // Clearing comes first, so a bit named in both masks ends up set: state 6 with set 1 and clear 3
  // gives 4, then 5.
  m_state = LONG(set | (DWORD(m_state) & ~clear));
  return S_OK;
}

STDMETHODIMP CommandEnabler::GetFourth(DWORD, DWORD *value) {
  if (!value) return E_POINTER;
  *value = m_fourth;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// Groups

namespace {

class CommandGroupImpl final : public IVEKCommandGroup {
 public:
  CommandGroupImpl(WORD space, IUnknown *handler, IUnknown *owner)
      : m_space(space), m_handler(handler), m_owner(owner) {
    m_commands.reserve(8);
  }
  // Commands stay registered when the group merely goes away; RemoveAllCommands is the path that
  // unregisters them.
  ~CommandGroupImpl() { Clear(false); }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandGroup>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP AddCommand(IVEKCommand *command) override {
    // The group works on CommandImpl's own methods, so null or a command of another class is
    // refused.
    auto *c = dynamic_cast<CommandImpl *>(command);
    if (!c) return E_INVALIDARG;
    // A command joins a group once; a repeat fails before anything on it is changed.
    for (const Member &m : m_commands)
      if (m.command == c) return E_FAIL;
    Member m{c, false, false};
    if (!c->HasHandler() && m_handler) {
      c->SetUncountedHandler(m_handler);
      m.gaveHandler = true;
    }
    if (!c->HasOwner() && m_owner) {
      c->SetOwner(m_owner);
      m.gaveOwner = true;
    }
    // Ids that already have a high word are kept. Otherwise space 0x0012 and id 0x0005 give
    // 0x00120005, while space 0 leaves the id as it was.
    if (c->Id() < 0x10000) c->SetId((DWORD(m_space) << 16) | (c->Id() & 0xFFFF));
    // This is the group's own reference, given back in Clear.
    c->AddRef();
    m_commands.push_back(m);
    return S_OK;
  }

  STDMETHODIMP RemoveAllCommands() override {
    Clear(true);
    return S_OK;
  }

 private:
  // The two flags are true just where the command had none of its own at the time it was added.
  struct Member {
    CommandImpl *command;
    bool gaveHandler;
    bool gaveOwner;
  };

  // Commands may outlive the group in menus or overrides: what the group gave them goes.
  void Clear(bool unregister) {
    std::vector<Member> members;
    // The list is emptied before any call goes out, so a call that leads back into the group finds
    // no members to handle twice.
    members.swap(m_commands);
    // All members are unregistered before the first one loses its handler, its owner or the
    // group's reference.
    if (unregister)
      for (const Member &m : members) m.command->Unregister();
    for (const Member &m : members) {
      // The pointer is compared again because the handler may have been replaced since the command
      // was added; a newer one stays.
      if (m.gaveHandler && m.command->Handler() == m_handler)
        m.command->SetUncountedHandler(nullptr);
      if (m.gaveOwner && m.command->OwnerPointer() == m_owner) m.command->SetOwner(nullptr);
      m.command->Release();
    }
  }

  VEKObjectCount m_refs;
  WORD m_space;
  std::vector<Member> m_commands;
  IUnknown *m_handler;
  IUnknown *m_owner;
};

class CommandGroupClass final : public VEKClassObjectBase<IVEKCommandGroupClass> {
 public:
  CommandGroupClass()
      : VEKClassObjectBase(nullptr, u"class CommandGroupClass", VEKClassIds::CommandGroupClass) {}
  STDMETHODIMP IsOtherGuid(const GUID *guid) override { return guid ? S_FALSE : S_OK; }
  STDMETHODIMP CreateGroup(const GUID *guid, IUnknown *handler, IUnknown *owner,
                           IVEKCommandGroup **group) override {
    if (!group) return E_POINTER;
    *group = nullptr;
    WORD space = 0;
    if (guid) {
      IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
      // Without an id space for the GUID no group is made, and the caller's pointer is already
      // null.
      if (!factory || FAILED(factory->GetIdSpace(*guid, &space))) return E_FAIL;
    }
    return qv::ComBoundary([&] {
      auto *g = new CommandGroupImpl(space, handler, owner);
      return g->QueryInterface(IID_IVEKCommandGroup, reinterpret_cast<void **>(group));
    });
  }
};

CommandGroupClass g_groupClass;

}  // namespace

namespace VEK {

IVEKCommandGroupClass *CommandGroupClassObject() { return &g_groupClass; }

HRESULT CreateCommandGroup(IVEKCommandGroup **group, const GUID *guid, IUnknown *handler,
                           IUnknown *owner) {
  if (!group) return E_POINTER;
  static std::mutex lock;
  static IVEKCommandGroupClass *kept = nullptr;
  IVEKCommandGroupClass *cls = nullptr;
  {
    // The lock covers the lookup but not the creation of the group. A failed lookup leaves kept
    // null, so the next call tries again.
    std::lock_guard<std::mutex> guard(lock);
    if (!kept) {
      if (IVEKClassRegistry *registry = GetClassRegistry()) {
        IVEKCommandGroupClass *found = nullptr;
        if (SUCCEEDED(registry->GetClassObject(VEKClassIds::CommandGroupClass,
                                               IID_IVEKCommandGroupClass,
                                               reinterpret_cast<void **>(&found))) &&
            found) {
          kept = found;
          found->Release();
        }
      }
    }
    cls = kept;
  }
  // The pointer is read as well as written: on entry it must be null or hold a reference, which is
  // released here even if the call then fails.
  if (*group) (*group)->Release();
  *group = nullptr;
  if (!cls) return E_FAIL;
  return cls->CreateGroup(guid, handler, owner, group);
}

}  // namespace VEK
