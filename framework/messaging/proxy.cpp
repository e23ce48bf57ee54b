/*
 * Lets trees and subjects hold a plain event handler through a COM proxy that may outlive it. Each
 * call tests the owner pointer and either forwards to the owner or gives a neutral answer. The
 * link runs both ways, so the side that goes first must clear the other's pointer. The plain
 * handlers below hang that proxy, not themselves, under a parent.
 */
#include "framework/messaging/proxy.h"

#include <cstdio>

#include "platform/com/com_error.h"
#include "platform/kernel/environment.h"

VEKProxyEventHandlerBase::~VEKProxyEventHandlerBase() {
  if (m_owner) {
    VEKCppEventHandler *owner = m_owner;
    m_owner = nullptr;
    // Its reference is the one going: the owner only forgets it.
    if (owner->m_proxy == this) owner->m_proxy = nullptr;
  }
  char line[96];
  std::snprintf(line, sizeof line, "~VEKProxyEventHandlerBase IVEKCommandHandler = %p\r\n",
                static_cast<void *>(static_cast<IVEKCommandHandler *>(this)));
  OutputDebugStringA(line);
  // The proxy has several bases at different addresses; the cast picks the one that faces
  // subjects.
  if (IVEKObserverRegistry *registry = VEK::GetObserverRegistry())
    registry->ObserverDestroyed(static_cast<IObserver *>(this));
}

STDMETHODIMP VEKProxyEventHandlerBase::OnCommand(DWORD id) {
  if (!m_owner) return S_OK;
  return qv::ComBoundary([&] { return m_owner->OnCommand(id); });
}

STDMETHODIMP VEKProxyEventHandlerBase::EnableCommand(DWORD id, IVEKCommandEnabler *enabler) {
  if (!m_owner) return S_OK;
  return qv::ComBoundary([&] { return m_owner->EnableCommand(id, enabler); });
}

STDMETHODIMP VEKProxyEventHandlerBase::DispatchCommand(DWORD id, DWORD kind, void *object,
                                                       DWORD value) {
  if (!m_owner) return S_OK;
  return qv::ComBoundary([&] { return m_owner->DispatchCommand(id, kind, object, value); });
}

STDMETHODIMP VEKProxyEventHandlerBase::AttachTo(ISubject *subject) {
  if (!m_owner) return S_FALSE;
  RegisterAction action(subject, this);
  m_owner->ForEachEntry(action);
  return S_OK;
}

STDMETHODIMP VEKProxyEventHandlerBase::OnObserverEvent(ISubject *subject, DWORD eventId,
                                                       void *args) {
  if (!m_owner) return S_OK;
  return qv::ComBoundary(
      [&] { return VEKCppEventHandler::OnObserverEvent(m_owner, subject, eventId, args); }, S_OK);
}

STDMETHODIMP_(int) VEKProxyEventHandlerBase::HandleMessage(IMessage *message) {
  if (!message || !AcceptsMessage(message)) return 0;
  // The owner may go while its table runs; the proxy stays for the rest of the offer.
  CComPtr<IMessageHandler> hold(this);
  // AcceptsMessage has tested the proxy's own sender; the owner is a separate sender and needs its
  // own test. Any table result but 1 falls through to the children.
  if (m_owner) {
    DWORD flags = 0;
    message->GetFlags(&flags);
    if ((flags & VEKMSG_NOT_TO_SENDER) &&
        SentBy(message, static_cast<const VEKMessageSender *>(m_owner)))
      return 0;
    if (VEKCppEventHandler::HandleMessage(m_owner, message) == 1) return 1;
  }
  return VEKMessageHandler::HandleMessage(message);
}

namespace zeltest {

MessageHandler::~MessageHandler() { DetachFromParent(); }

HRESULT MessageHandler::SendMessage(IMessage *message) {
  if (!message) return E_POINTER;
  CComPtr<IMessage> hold(message);
  return VEKMessageSender::SendMessage(GetRawTarget(), message);
}

// The parent is forgotten before the call, so a repeated or nested detach returns at once.
void MessageHandler::DetachFromParent() {
  if (!m_parent) return;
  IMessageHandler *parent = m_parent;
  m_parent = nullptr;
  if (IMessageHandler *proxy = ProxyHandler()) parent->RemoveHandler(proxy);
}

// The parent is kept as a plain pointer, and only when there was a proxy to add; otherwise
// detaching later does nothing.
AppMessageHandler::AppMessageHandler(IMessageHandler *parent) {
  if (!parent) return;
  if (IMessageHandler *proxy = ProxyHandler()) {
    parent->AddHandler(proxy);
    m_parent = parent;
  }
}

}  // namespace zeltest
