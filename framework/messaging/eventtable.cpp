#include "framework/messaging/eventtable.h"

#include <cstdio>

#include "framework/messaging/proxy.h"
#include "framework/vekcore.h"
#include "platform/com/com_error.h"
#include "platform/kernel/environment.h"

namespace {

bool IsCommandKind(BYTE kind) {
  return kind == kRowCommand || kind == kRowEnable || kind == kRowMenuPrepare ||
         kind == kRowMenuChoice;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Triggers and actions

bool CommandTrigger::Matches(const EventTableRow &row) const {
  if (row.idForm == kIdSingle) return row.firstId == m_id;
  if (row.idForm == kIdRange) return row.firstId <= m_id && m_id < row.lastId;
  return false;
}

bool MsgEventTrigger::Matches(const EventTableRow &row) const {
  DWORD mask = 0xFFFF0000u | row.idForm;
  return (m_id & mask) == (row.firstId & mask);
}

void RegisterAction::Apply(const EventTableRow &row) {
  if (row.kind == kRowSubjectEvent && m_subject)
    m_subject->AttachForEvent(m_observer, row.firstId, 0);
}

// ---------------------------------------------------------------------------------------
// VEKEventHandlerBase

bool VEKEventHandlerBase::AcceptsMessage(IMessage *) { return true; }

const EventTableRow *VEKEventHandlerBase::FindEntry(const EventTrigger &, VEKEventHandlerBase **) {
  return nullptr;
}

void VEKEventHandlerBase::ForEachEntry(TableEntryAction &) {}

int VEKEventHandlerBase::HandleMessage(IMessage *message) {
  return VEKCppEventHandler::HandleMessage(this, message);
}

// ---------------------------------------------------------------------------------------
// The table machinery

void VEKCppEventHandler::ResolveTableIds(EventTableRow *table) {
  if (!table || table[0].kind != kRowHeader || !(table[0].flags & kRowUnresolved)) return;
  for (EventTableRow *row = table + 1; row->kind != kRowEnd; ++row) {
    if (IsCommandKind(row->kind)) {
      if (row->firstSource) row->firstId = row->firstSource();
      if (row->idForm == kIdRange && row->lastSource) row->lastId = row->lastSource();
    } else if (row->kind == kRowSubjectEvent || row->kind == kRowMessage) {
      if (row->firstSource) row->firstId = row->firstSource();
    }
  }
  table[0].flags &= BYTE(~kRowUnresolved);
}

const EventTableRow *VEKCppEventHandler::FindTableEntry(EventTableRow *table,
                                                        const EventTrigger &trigger) {
  if (!table) return nullptr;
  ResolveTableIds(table);
  int kind = trigger.Kind();
  for (const EventTableRow *row = table; row->kind != kRowEnd; ++row)
    if (row->kind == kind && trigger.Matches(*row)) return row;
  return nullptr;
}

void VEKCppEventHandler::ForEachTableEntry(EventTableRow *table, TableEntryAction &action) {
  if (!table) return;
  ResolveTableIds(table);
  for (const EventTableRow *row = table; row->kind != kRowEnd; ++row) action.Apply(*row);
}

int VEKCppEventHandler::HandleMessage(VEKEventHandlerBase *handler, IMessage *message) {
  if (!handler || !message || !handler->AcceptsMessage(message)) return 0;
  DWORD id = 0, flags = 0;
  message->GetId(&id);
  message->GetFlags(&flags);
  handler->m_currentFlags = flags;
  VEKEventHandlerBase *object = nullptr;
  const EventTableRow *row = handler->FindEntry(MsgEventTrigger(id, flags), &object);
  if (!row || !row->invoker || !object) return 0;
  EventCall call;
  call.message = message;
  return row->invoker(*row, object, call) == 0 ? 1 : 0;
}

HRESULT VEKCppEventHandler::OnCommand(VEKEventHandlerBase *handler, DWORD id) {
  VEKEventHandlerBase *object = nullptr;
  const EventTableRow *row = handler->FindEntry(CommandTrigger(id, kRowCommand), &object);
  if (!row || !row->invoker || !object) return S_FALSE;
  EventCall call;
  call.id = id;
  row->invoker(*row, object, call);
  return S_OK;
}

HRESULT VEKCppEventHandler::EnableCommand(VEKEventHandlerBase *handler, DWORD id,
                                          IVEKCommandEnabler *enabler) {
  VEKEventHandlerBase *object = nullptr;
  if (const EventTableRow *row = handler->FindEntry(CommandTrigger(id, kRowEnable), &object);
      row && row->invoker && object) {
    EventCall call;
    call.id = id;
    call.enabler = enabler;
    row->invoker(*row, object, call);
    return S_OK;
  }
  if (handler->FindEntry(CommandTrigger(id, kRowCommand), &object)) {
    if (enabler) enabler->Enable(VARIANT_TRUE);
    return S_OK;
  }
  return S_FALSE;
}

HRESULT VEKCppEventHandler::DispatchCommand(VEKEventHandlerBase *handler, DWORD id, DWORD kind,
                                            void *object, DWORD value) {
  VEKEventHandlerBase *target = nullptr;
  const EventTableRow *row = handler->FindEntry(CommandTrigger(id, kind), &target);
  if (!row || !row->invoker || !target) return S_FALSE;
  EventCall call;
  call.id = id;
  call.object = object;
  call.value = value;
  return HRESULT(row->invoker(*row, target, call));
}

HRESULT VEKCppEventHandler::OnObserverEvent(VEKEventHandlerBase *handler, ISubject *subject,
                                            DWORD eventId, void *args) {
  VEKEventHandlerBase *object = nullptr;
  const EventTableRow *row = handler->FindEntry(ObserverEventTrigger(eventId), &object);
  if (row && row->invoker && object) {
    EventCall call;
    call.subject = subject;
    call.eventId = eventId;
    call.args = args;
    row->invoker(*row, object, call);
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// VEKCppEventHandler

VEKCppEventHandler::VEKCppEventHandler() { SetProxy(new VEKProxyEventHandler); }

VEKCppEventHandler::~VEKCppEventHandler() {
  DropProxy();
  m_waitingSubjects.RemoveRange(0, m_waitingSubjects.GetCount(), false);
  SetTarget(nullptr, false);
}

bool VEKCppEventHandler::AcceptsMessage(IMessage *message) {
  if (!m_accepting || !message) return false;
  DWORD flags = 0;
  message->GetFlags(&flags);
  if (!(flags & VEKMSG_NOT_TO_SENDER)) return true;
  VARIANT_BOOL is = VARIANT_FALSE;
  message->IsSender(static_cast<const VEKMessageSender *>(this), &is);
  return is == VARIANT_FALSE;
}

IMessageHandler *VEKCppEventHandler::ProxyHandler() const {
  return m_proxy ? static_cast<IMessageHandler *>(m_proxy) : nullptr;
}

void VEKCppEventHandler::SetProxy(VEKProxyEventHandlerBase *proxy) {
  if (proxy == m_proxy) return;
  if (proxy) static_cast<IObserver *>(proxy)->AddRef();
  DropProxy();
  if (!proxy) return;
  // A proxy serves one owner: an earlier owner lets it go, so that it never clears the
  // owner it no longer serves.
  if (VEKCppEventHandler *previous = proxy->GetOwner(); previous && previous != this)
    previous->DropProxy();
  m_proxy = proxy;
  proxy->SetOwner(this);
  CComPtr<IMessageHandler> target;
  static_cast<IMessageHandler *>(proxy)->GetTarget(&target.p);
  SetTarget(target, true);
  for (ULONG i = 0; i < m_waitingSubjects.GetCount(); ++i)
    if (ISubject *subject = m_waitingSubjects.GetAt(i)) subject->Attach(proxy);
  m_waitingSubjects.RemoveRange(0, m_waitingSubjects.GetCount(), false);
}

void VEKCppEventHandler::DropProxy() {
  VEKProxyEventHandlerBase *proxy = m_proxy;
  if (!proxy) return;
  m_proxy = nullptr;
  if (proxy->GetOwner() == this) proxy->SetOwner(nullptr);
  static_cast<IObserver *>(proxy)->Release();
}

void VEKCppEventHandler::ObserveWhenProxied(ISubject *subject) {
  if (!subject) return;
  if (m_proxy)
    subject->Attach(m_proxy);
  else
    m_waitingSubjects.Add(subject);
}

bool VEKCppEventHandler::SendMessageToTable(ISettingsRegistrar *store, ISettingsRegistrarKey *key) {
  if (!store || !key) return true;
  CComPtr<IUnknown> object;
  if (FAILED(store->Lookup(key, &object.p)) || !object) return true;
  CComPtr<IMessage> message;
  if (FAILED(object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) ||
      !message)
    return true;
  HandleMessage(this, message);
  return false;
}

std::vector<CComPtr<IMessage>> VEKCppEventHandler::StoredMessagesOfType(ISettingsRegistrar *store,
                                                                        REFGUID type) {
  std::vector<CComPtr<IMessage>> found;
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  WORD space = 0;
  if (!store || !factory || FAILED(factory->GetIdSpace(type, &space)) || !space) return found;
  CComPtr<IEnumUnknown> items;
  if (FAILED(store->EnumMessages(space, &items.p)) || !items) return found;
  for (;;) {
    CComPtr<IUnknown> item;
    ULONG fetched = 0;
    if (items->Next(1, &item.p, &fetched) != S_OK || !fetched) break;
    CComPtr<IMessage> message;
    if (item && SUCCEEDED(item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) &&
        message)
      found.push_back(message);
  }
  return found;
}

void VEKCppEventHandler::ReplayStoredMessages(ISettingsRegistrar *store, REFGUID type) {
  for (const CComPtr<IMessage> &message : StoredMessagesOfType(store, type))
    HandleMessage(message.p);
}

// ---------------------------------------------------------------------------------------
// VEKEventHandlerT<1>

VEKEventHandlerT<1>::VEKEventHandlerT() { VEK::GetObserverRegistry(); }

VEKEventHandlerT<1>::~VEKEventHandlerT() {
  char line[96];
  std::snprintf(line, sizeof line, "~VEKEventHandlerT IVEKCommandHandler = %p\r\n",
                static_cast<void *>(static_cast<IVEKCommandHandler *>(this)));
  OutputDebugStringA(line);
  if (IVEKObserverRegistry *registry = VEK::GetObserverRegistry())
    registry->ObserverDestroyed(static_cast<IObserver *>(this));
}

STDMETHODIMP VEKEventHandlerT<1>::OnCommand(DWORD id) {
  return qv::ComBoundary([&] { return VEKCppEventHandler::OnCommand(this, id); });
}

STDMETHODIMP VEKEventHandlerT<1>::EnableCommand(DWORD id, IVEKCommandEnabler *enabler) {
  return qv::ComBoundary([&] { return VEKCppEventHandler::EnableCommand(this, id, enabler); });
}

STDMETHODIMP VEKEventHandlerT<1>::DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) {
  return qv::ComBoundary(
      [&] { return VEKCppEventHandler::DispatchCommand(this, id, kind, object, value); });
}

STDMETHODIMP VEKEventHandlerT<1>::AttachTo(ISubject *subject) {
  RegisterAction action(subject, this);
  ForEachEntry(action);
  return S_OK;
}

STDMETHODIMP VEKEventHandlerT<1>::OnObserverEvent(ISubject *subject, DWORD eventId, void *args) {
  return qv::ComBoundary(
      [&] { return VEKCppEventHandler::OnObserverEvent(this, subject, eventId, args); }, S_OK);
}

STDMETHODIMP_(bool) VEKEventHandlerT<1>::AcceptsMessage(IMessage *message) {
  return VEKMessageHandler::AcceptsMessage(message);
}

STDMETHODIMP_(int) VEKEventHandlerT<1>::HandleMessage(IMessage *message) {
  if (!AcceptsMessage(message)) return 0;
  if (VEKCppEventHandler::HandleMessage(this, message) == 1) return 1;
  return VEKMessageHandler::HandleMessage(message);
}

// ---------------------------------------------------------------------------------------
// MessageHandler

STDMETHODIMP_(bool) MessageHandler::AcceptsMessage(IMessage *) { return true; }

STDMETHODIMP_(int) MessageHandler::HandleMessage(IMessage *message) {
  if (!message || !AcceptsMessage(message)) return 0;
  DWORD flags = 0;
  message->GetFlags(&flags);
  if (!((flags & VEKMSG_NOT_TO_SENDER) && SentBy(message, this)) &&
      VEKCppEventHandler::HandleMessage(this, message) == 1)
    return 1;
  return VEKMessageHandler::HandleMessage(message);
}

AppMessageHandler::AppMessageHandler(IMessageHandler *parent) {
  AddRef();
  if (parent) parent->AddHandler(this);
}

STDMETHODIMP_(bool) AppMessageHandler::AcceptsMessage(IMessage *) { return m_enabled != 0; }
