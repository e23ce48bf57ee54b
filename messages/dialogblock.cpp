/*
 * Implements a message that collects other messages in a container and carries a command id and a
 * flag, together with the static class object that creates it, either new or from a stream.
 * Messages handed to it go to the container found behind Inner(). Loading has two stages: ReadOwn
 * fills pending fields, and CommitOwn then copies them to the live ones.
 */
#include "messages/dialogblock.h"

#include "messages/persistclass.h"
#include "platform/com/com_error.h"

DialogBlockMessage::DialogBlockMessage(DWORD id, DWORD flag, DWORD commandId)
    : BlockMessageBase(id, 0), m_flag(flag), m_commandId(commandId) {}

STDMETHODIMP DialogBlockMessage::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMessageHandler, qv::ThenBase<BlockMessageBase>>(this, iid, out);
}

// Returns a counted reference, or an empty pointer when there is no inner object or it does not
// offer the interface, so callers must test it.
CComPtr<IMessageContainer> DialogBlockMessage::Container() const {
  CComPtr<IMessageContainer> c;
  if (IUnknown *inner = Inner())
    inner->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  return c;
}

// Returns 1 only if the container took the message; a null message, a missing container or a
// failed Add gives 0.
STDMETHODIMP_(int) DialogBlockMessage::HandleMessage(IMessage *message) {
  if (!message) return 0;
  CComPtr<IMessageContainer> block = Container();
  return block && SUCCEEDED(block->Add(message)) ? 1 : 0;
}

STDMETHODIMP DialogBlockMessage::GetTarget(IMessageHandler **target) {
  if (target) *target = nullptr;
  return E_NOTIMPL;
}

IMessage *DialogBlockMessage::NewCopy() const {
  return (new DialogBlockMessage(*this))->AsMessage();
}

// The stream order is the base data, the command id, then the flag. ReadOwn must read in the same
// order, which is the reverse of the constructor's flag and command arguments.
HRESULT DialogBlockMessage::SaveOwn(IBinOutStream *out) {
  HRESULT hr = BlockMessageBase::SaveOwn(out);
  if (FAILED(hr)) return hr;
  hr = out->WriteLong(m_commandId);
  return FAILED(hr) ? hr : out->WriteLong(m_flag);
}

HRESULT DialogBlockMessage::ReadOwn(IBinInStream *in) {
  HRESULT hr = BlockMessageBase::ReadOwn(in);
  if (FAILED(hr)) return hr;
  DWORD command = 0, flag = 0;
  if (FAILED(in->ReadLong(&command)) || FAILED(in->ReadLong(&flag)) || in->GetStatus() != S_OK)
    return E_FAIL;
  // The live fields are not touched here, so a read that fails part way leaves the message as it
  // was.
  m_pendingCommand = command;
  m_pendingFlag = flag;
  return S_OK;
}

// Valid only after ReadOwn has succeeded, since that is what fills the pending values.
void DialogBlockMessage::CommitOwn() {
  m_commandId = m_pendingCommand;
  m_flag = m_pendingFlag;
}

namespace {

class ServiceClass final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>,
                            VEKClassObjectIdentity<IPersistClassObject>, IDialogBlockMessageService>,
      public VEKClassObject {
 public:
  ServiceClass()
      : RefCounted(nullptr, "class DialogBlockMessage", VEKClassIds::DialogBlockService) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<
        IPersistClassObject, qv::Via<IVEKClassObject, IPersistClassObject>,
        qv::Via<IGenericClassObject, IPersistClassObject>, IDialogBlockMessageService>(this, iid,
                                                                                       out);
  }

  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is not supported, so an outer object is refused.
    if (outer) return E_FAIL;
    return qv::ComBoundary([&]() -> HRESULT {
      // The smart pointer frees the new message if it lacks the requested interface.
      CComPtr<IMessage> made((new DialogBlockMessage())->AsMessage());
      return made->QueryInterface(iid, object);
    });
  }

  STDMETHODIMP CreateFromStream(DWORD, IBinInStream *in, IPersistObject **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!in) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      IMessage *made = (new DialogBlockMessage())->AsMessage();
      made->AddRef();
      *object = made;
      return made->Load(in);
    });
  }

  STDMETHODIMP CreateBlockMessage(DWORD id, DWORD flag, DWORD commandId,
                                  IMessage **message) override {
    if (!message) return E_POINTER;
    *message = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      auto *made = new DialogBlockMessage(id, flag, commandId);
      // Holds the message so that the failure return below releases it; on success Detach passes
      // this reference to the caller.
      CComPtr<IMessage> hold(made->AsMessage());
      // Without its container the block could not collect anything.
      if (!made->Container()) return E_FAIL;
      *message = hold.Detach();
      return S_OK;
    });
  }

  // The cast goes through the same base that QueryInterface uses for IVEKClassObject, so both give
  // the same pointer.
  IVEKClassObject *GetClassObject() override { return static_cast<IPersistClassObject *>(this); }
};

ServiceClass g_serviceClass;

}  // namespace

// The pointer is to a static object and no reference is added for the caller.
IPersistClassObject *DialogBlockServiceClass() { return &g_serviceClass; }
