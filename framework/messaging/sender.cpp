/*
 * Builds and sends messages, and keeps the handler trees they travel through. The send helpers end
 * in Send, which marks the message with its sender for the length of the router's delivery. Tree
 * nodes offer a message to their children in order until one takes it. Hanging a node under a
 * parent also redirects its sender to the parent's target, so links and targets change together.
 */
#include "framework/messaging/sender.h"

#include "platform/com/com_error.h"

// ---------------------------------------------------------------------------------------
// VEKMessageSender

VEKMessageSender::VEKMessageSender(const VEKMessageSender &other)
    : m_rawTarget(other.m_rawTarget), m_countedTarget(other.m_rawTarget) {
  // Counted even if the other sender held its target uncounted. The enabled flag isn't copied; the
  // new sender starts enabled.
  if (m_countedTarget) m_countedTarget->AddRef();
}

VEKMessageSender::~VEKMessageSender() {
  if (m_countedTarget) m_countedTarget->Release();
}

void VEKMessageSender::SetTarget(IMessageHandler *handler, bool counted) {
  // The old reference goes last: setting the same handler again can't drop its count to zero in
  // between, and code run by the release finds the new target in place.
  IMessageHandler *old = m_countedTarget;
  m_countedTarget = nullptr;
  m_rawTarget = handler;
  if (counted && handler) {
    handler->AddRef();
    m_countedTarget = handler;
  }
  if (old) old->Release();
}

void VEKMessageSender::ClearTarget() {
  IMessageHandler *old = m_countedTarget;
  m_countedTarget = nullptr;
  if (old) old->Release();
  m_rawTarget = nullptr;
}

HRESULT VEKMessageSender::Send(IMessageHandler *target, IMessage *message) {
  // Tested before the message, so a disabled sender answers E_FAIL even for null.
  if (!m_enabled) return E_FAIL;
  if (!message) return E_POINTER;
  CComPtr<IMessage> hold(message);
  IMessageRouter *router = VEK::GetMessageRouter();
  if (!router) return E_FAIL;
  message->SetSender(static_cast<const VEKMessageSender *>(this));
  // Destroyed before hold, in reverse order of declaration, so the message still exists when its
  // sender is cleared, on every way out.
  struct ClearSender {
    IMessage *message;
    ~ClearSender() { message->SetSender(nullptr); }
  } clear{message};
  return router->Deliver(message, target);
}

HRESULT VEKMessageSender::SendMessage(IMessageHandler *target, IMessage *message) {
  if (!message) return E_POINTER;
  CComPtr<IMessage> hold(message);
  return Send(target, message);
}

HRESULT VEKMessageSender::MakeAndSend(IMessageHandler *target, const MessageIdRecord &record,
                                      ULONGLONG value, IUnknown *parameter, DWORD extraFlags) {
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker) return E_FAIL;
  CComPtr<IMessage> message;
  // A framework message keeps its table's default flags whatever record names it: Print sent
  // with a view's id and flags 0 is still for that view alone.
  DWORD flags = record.flags | extraFlags;
  // For example, record flags 0, extra flags 0x1 and table flags 0x8 give 0x9.
  if (const FrameworkMessageRecord *known = FindFrameworkMessage(record.id)) flags |= known->flags;
  HRESULT hr =
      record.data
          ? maker->MakeMessage(record.id, flags, value, parameter, record.data, &message.p)
          : maker->MakeIdMessage(record.id, flags, value, parameter, record.type, &message.p);
  // Success without a message counts as failure too; the maker's own error code isn't passed on.
  if (FAILED(hr) || !message) return E_FAIL;
  return SendMessage(target, message);
}

HRESULT VEKMessageSender::SendIdMessage(IMessageHandler *target, const MessageIdRecord &record,
                                        DWORD extraFlags) {
  return MakeAndSend(target, record, 0, nullptr, extraFlags);
}

HRESULT VEKMessageSender::SendIdMessageWithParam(IMessageHandler *target,
                                                 const MessageIdRecord &record, IUnknown *parameter,
                                                 DWORD extraFlags) {
  return MakeAndSend(target, record, 0, parameter, extraFlags);
}

HRESULT VEKMessageSender::SendIdMessageWithValue(IMessageHandler *target,
                                                 const MessageIdRecord &record, ULONGLONG value,
                                                 DWORD extraFlags) {
  return MakeAndSend(target, record, value, nullptr, extraFlags);
}

HRESULT VEKMessageSender::SendById(const MessageIdRecord &record, DWORD extraFlags) {
  return SendIdMessage(m_rawTarget, record, extraFlags);
}

// ---------------------------------------------------------------------------------------
// VEKMessageHandler

VEKMessageHandler::VEKMessageHandler() { SetTarget(this, false); }

VEKMessageHandler::~VEKMessageHandler() {
  // The concrete object leaves its parent in its own destructor, while its IUnknown still
  // answers; this node's may no longer be called.
  m_parent = nullptr;
  RemoveAllHandlers();
  SetTarget(nullptr, false);
}

bool VEKMessageHandler::SentBy(IMessage *message, const VEKMessageSender *sender) {
  VARIANT_BOOL is = VARIANT_FALSE;
  // A failed query counts as not the sender.
  return SUCCEEDED(message->IsSender(static_cast<const VEKMessageSender *>(sender), &is)) &&
         is != VARIANT_FALSE;
}

STDMETHODIMP_(int) VEKMessageHandler::HandleMessage(IMessage *message) {
  // A child may leave the tree while it handles the message: hold each one for its turn.
  for (ULONG i = 0; i < m_children.GetCount(); ++i) {
    CComPtr<IMessageHandler> child(m_children.GetAt(i));
    if (child && child->HandleMessage(message) != 0) return 1;
  }
  return 0;
}

STDMETHODIMP VEKMessageHandler::AddHandler(IMessageHandler *child) {
  if (!child) return E_POINTER;
  // Climbs from this node to the root. With B under A, adding A to B meets A on the second step
  // and is refused; adding B to itself is refused on the first.
  for (IMessageHandler *node = this; node;) {
    if (node == child) return E_INVALIDARG;
    auto *tree = dynamic_cast<VEKMessageHandler *>(node);
    node = tree ? tree->m_parent : nullptr;
  }
  return qv::ComBoundary([&] {
    child->AddRef();
    m_children.Add(child);
    child->SetParent(this);
    return S_OK;
  });
}

STDMETHODIMP VEKMessageHandler::RemoveHandler(IMessageHandler *child) {
  if (!child) return S_FALSE;
  // The child is told while the list still holds it, since dropping the entry may release the last
  // reference.
  child->SetParent(nullptr);
  for (ULONG i = 0; i < m_children.GetCount(); ++i) {
    if (m_children.GetAt(i) == child) {
      m_children.RemoveAt(i);
      return S_OK;
    }
  }
  return E_FAIL;
}

STDMETHODIMP VEKMessageHandler::SetParent(IMessageHandler *parent) {
  m_parent = parent;
  if (!parent) {
    SetTarget(this, false);
    return S_OK;
  }
  CComPtr<IMessageHandler> target;
  parent->GetTarget(&target.p);
  // With B under root A and C under B, B addresses A uncounted because A is its parent, while C
  // gets A from B and counts it.
  SetTarget(target, target.p != parent);
  return S_OK;
}

STDMETHODIMP VEKMessageHandler::GetTarget(IMessageHandler **target) {
  if (!target) return S_OK;
  *target = GetRawTarget();
  if (*target) (*target)->AddRef();
  return S_OK;
}

STDMETHODIMP_(bool) VEKMessageHandler::AcceptsMessage(IMessage *message) {
  if (!m_accepting) return false;
  if (!message) return false;
  DWORD flags = 0;
  message->GetFlags(&flags);
  return !((flags & VEKMSG_NOT_TO_SENDER) && SentBy(message, this));
}

void VEKMessageHandler::RemoveAllHandlers() {
  // Each child forgets this node before its reference is dropped, so none that lives on keeps a
  // pointer to it.
  for (ULONG i = 0; i < m_children.GetCount(); ++i)
    if (IMessageHandler *child = m_children.GetAt(i)) child->SetParent(nullptr);
  m_children.RemoveRange(0, m_children.GetCount(), true);
}

void VEKMessageHandler::LeaveParent() {
  if (!m_parent) return;
  IMessageHandler *parent = m_parent;
  // Cleared first, as the parent calls back into SetParent during the removal.
  m_parent = nullptr;
  parent->RemoveHandler(this);
}

void VEKMessageHandler::Disconnect() {
  LeaveParent();
  RemoveAllHandlers();
  // Must come last: leaving the parent points the sender back at this handler. Afterwards the
  // target is null, unlike that of a new root.
  SetTarget(nullptr, false);
}
