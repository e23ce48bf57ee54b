// The proxies of plain event handlers (VEKCppEventHandler, framework/messaging/eventtable.h) and the
// ready-made plain handlers that hang their proxy under a parent.
//
// A proxy carries the COM faces of its owner: it joins trees and subjects and forwards to the
// owner while the owner lives; once the owner is gone (or has dropped it) it answers as an
// empty handler, so a tree or subject that still holds it never reaches a destroyed object.
// Threads: the GUI thread; the count is atomic.
#pragma once

#include "framework/messaging/eventtable.h"

class VEKProxyEventHandlerBase : public IVEKCommandHandler,
                                 public IObserver,
                                 public VEKMessageHandler {
 public:
  VEKProxyEventHandlerBase() = default;
  // Asks a living owner to drop it; tells the observer registry the observer is gone.
  ~VEKProxyEventHandlerBase() override;

  // The owner's, or S_OK without one.
  STDMETHODIMP OnCommand(DWORD id) override;
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *enabler) override;
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) override;
  // S_FALSE without an owner.
  STDMETHODIMP AttachTo(ISubject *subject) override;
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD eventId, void *args) override;

  // Not accepted by the proxy's own test: 0. Flag 0x8 from the owner's own sender: 0, for
  // the children too. Then the owner's table (1 when it took the message), else the children.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;

  VEKCppEventHandler *GetOwner() const { return m_owner; }
  void SetOwner(VEKCppEventHandler *owner) { m_owner = owner; }

 private:
  VEKCppEventHandler *m_owner = nullptr;
};

// The proxy as a COM object (count from 0): IMessageHandler, IVEKCommandHandler, IObserver.
class VEKProxyEventHandler final : public VEKHandlerObject<VEKProxyEventHandlerBase> {};

namespace zeltest {

// A plain handler whose proxy may hang under a parent.
class MessageHandler : public VEKCppEventHandler {
 public:
  MessageHandler() = default;
  ~MessageHandler() override;

  // Sends the message with the own sender to its stored target.
  HRESULT SendMessage(IMessage *message);
  // Takes the proxy out of the parent's children.
  void DetachFromParent();
  IMessageHandler *GetParent() const { return m_parent; }

 protected:
  IMessageHandler *m_parent = nullptr;
};

class AppMessageHandler : public MessageHandler {
 public:
  // With a parent, the proxy becomes one of its children.
  explicit AppMessageHandler(IMessageHandler *parent = nullptr);
};

}  // namespace zeltest
