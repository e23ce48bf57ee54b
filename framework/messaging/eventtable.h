// Event tables and the table-driven handlers.
//
// A handler class names the messages, commands and subject events it takes in a static
// table of rows, each a trigger (kind and ids) and an invoker that calls one member
// function. Ids come from id sources (functions: constants, or dynamic ids computed once)
// and are resolved in place on the first lookup of the table; lookups walk the rows in
// order and the first match wins, so a single-id row listed before a range row takes
// precedence. A class looks in its own table, then in its base class's.
//
//   class Frame : public MessageHandler {
//     int OnClose();                       // a message: 0 takes it
//     HRESULT OnSave();                    // a command
//     int OnPosition(DWORD id, DWORD v, RECT r, DWORD z);  // values of the data record
//     VEK_DECLARE_EVENT_TABLE();
//   };
//   VEK_BEGIN_EVENT_TABLE(Frame, MessageHandler)
//     VEKMessageRow<&Frame::OnClose>(VEKConstId<0x80010001>),
//     VEKMessageRow<&Frame::OnPosition>(VEKConstId<0x80010026>),
//     VEKCommandRow<&Frame::OnSave>(VEKConstId<0x800C0002>),
//   VEK_END_EVENT_TABLE(Frame, MessageHandler)
//
// A message row whose member takes values reads them from the message's data record
// (IMessage::GetData) only when the record's type signature is exactly the member's
// argument types (DWORD: 1 or 4, bool: 1, LONG: 2, double: 3, ZEL::String: 7, RECT: 8,
// LONGLONG: 0xB); otherwise the row leaves the message unhandled and nothing is read.
//
// Threads: tables are resolved, read and dispatched on the GUI thread only.
#pragma once

#include <cstring>
#include <tuple>
#include <type_traits>
#include <vector>

#include "framework/messaging/sender.h"

struct IVEKCommandEnabler;

// ---------------------------------------------------------------------------------------
// Command handler and command enabler faces

QV_DEFINE_IID(IVEKCommandEnabler, "{812082B4-B7F0-11D3-80C8-005004AD3C53}");
struct IVEKCommandEnabler : IUnknown {
  STDMETHOD(SetText)(IZELString *text) PURE;                // 3
  STDMETHOD(Enable)(VARIANT_BOOL enable) PURE;              // 4
  STDMETHOD(SetState)(DWORD set, DWORD clear) PURE;         // 5
  STDMETHOD(GetFourth)(DWORD reserved, DWORD *value) PURE;  // 6
};

QV_DEFINE_IID(IVEKCommandHandler, "{812082B5-B7F0-11D3-80C8-005004AD3C53}");
struct IVEKCommandHandler : IUnknown {
  // S_OK when a row handled it, S_FALSE when none.
  STDMETHOD(OnCommand)(DWORD commandId) PURE;                                   // 3
  STDMETHOD(EnableCommand)(DWORD commandId, IVEKCommandEnabler *enabler) PURE;  // 4
  // Kind 6 (prepare a command's menu: object is the menu) or 7 (a choice from it: value).
  STDMETHOD(DispatchCommand)(DWORD commandId, DWORD kind, void *object, DWORD value) PURE;  // 5
};

// ---------------------------------------------------------------------------------------
// Rows

enum EventRowKind : BYTE {
  kRowEnd = 0,
  kRowHeader = 1,
  kRowCommand = 2,
  kRowEnable = 3,
  kRowSubjectEvent = 4,
  kRowMessage = 5,
  kRowMenuPrepare = 6,
  kRowMenuChoice = 7,
};
inline constexpr BYTE kRowUnresolved = 0x02;  // header flag: ids not yet resolved
inline constexpr WORD kIdSingle = 0;
inline constexpr WORD kIdRange = 1;

class VEKEventHandlerBase;
struct EventTableRow;

// What a dispatch hands an invoker.
struct EventCall {
  IMessage *message = nullptr;            // kind 5
  DWORD id = 0;                           // command kinds: the command id
  IVEKCommandEnabler *enabler = nullptr;  // kind 3
  void *object = nullptr;                 // kinds 6 and 7
  DWORD value = 0;                        // kind 7
  ISubject *subject = nullptr;            // kind 4
  DWORD eventId = 0;                      // kind 4
  void *args = nullptr;                   // kind 4: the event's argument block
};

using EventIdSource = DWORD (*)();
// Calls the row's member on the handler: for messages 0 means taken; for commands the
// member's HRESULT.
using EventInvoker = LONG (*)(const EventTableRow &row, VEKEventHandlerBase *handler,
                              const EventCall &call);
// Reads a member's arguments (a std::tuple) from a message's data record; false when the
// record does not carry exactly those arguments.
using EventExtractor = bool (*)(IMessage *message, void *values);

struct EventTableRow {
  BYTE kind;
  BYTE flags;
  WORD idForm;  // commands: kIdSingle or kIdRange; messages: the low 16 bits of the id mask
  DWORD firstId;
  DWORD lastId;  // exclusive end of a range
  EventIdSource firstSource;
  EventIdSource lastSource;
  EventInvoker invoker;
  EventExtractor extractor;
};

// ---------------------------------------------------------------------------------------
// Triggers and table actions

class EventTrigger {
 public:
  virtual int Kind() const = 0;
  virtual bool Matches(const EventTableRow &row) const = 0;

 protected:
  ~EventTrigger() = default;
};

// Form 0: first id == id; form 1: first id <= id < last id (unsigned).
class CommandTrigger final : public EventTrigger {
 public:
  CommandTrigger(DWORD id, DWORD kind) : m_id(id), m_kind(kind) {}
  int Kind() const override { return int(m_kind); }
  bool Matches(const EventTableRow &row) const override;

 private:
  DWORD m_id;
  DWORD m_kind;
};

// (id & mask) == (row id & mask), mask = 0xFFFF0000 | the row's id form; flags play no part.
class MsgEventTrigger final : public EventTrigger {
 public:
  MsgEventTrigger(DWORD id, DWORD flags) : m_id(id), m_flags(flags) {}
  int Kind() const override { return kRowMessage; }
  bool Matches(const EventTableRow &row) const override;

 private:
  DWORD m_id;
  DWORD m_flags;
};

class ObserverEventTrigger final : public EventTrigger {
 public:
  explicit ObserverEventTrigger(DWORD eventId) : m_eventId(eventId) {}
  int Kind() const override { return kRowSubjectEvent; }
  bool Matches(const EventTableRow &row) const override { return row.firstId == m_eventId; }

 private:
  DWORD m_eventId;
};

class TableEntryAction {
 public:
  virtual void Apply(const EventTableRow &row) = 0;

 protected:
  ~TableEntryAction() = default;
};

// Attaches the observer to the subject for the event id of each kind-4 row.
class RegisterAction final : public TableEntryAction {
 public:
  RegisterAction(ISubject *subject, IObserver *observer)
      : m_subject(subject), m_observer(observer) {}
  void Apply(const EventTableRow &row) override;

 private:
  ISubject *m_subject;
  IObserver *m_observer;
};

// ---------------------------------------------------------------------------------------
// The dispatching base

class VEKEventHandlerBase {
 public:
  VEKEventHandlerBase() = default;
  VEKEventHandlerBase(const VEKEventHandlerBase &) = delete;
  VEKEventHandlerBase &operator=(const VEKEventHandlerBase &) = delete;
  virtual ~VEKEventHandlerBase() = default;

  virtual bool AcceptsMessage(IMessage *message);
  // The row that matches and the handler object whose member it calls; null when none.
  virtual const EventTableRow *FindEntry(const EventTrigger &trigger, VEKEventHandlerBase **object);
  // Every row, header included, of this class's table, then of its base class's.
  virtual void ForEachEntry(TableEntryAction &action);
  // The table dispatch.
  virtual int HandleMessage(IMessage *message);

  // The flags of the message the table dispatch is handling (or handled last).
  DWORD CurrentMessageFlags() const { return m_currentFlags; }

 private:
  friend class VEKCppEventHandler;
  DWORD m_currentFlags = 0;
};

class VEKProxyEventHandlerBase;

// A plain object (a window, a view) with an event table and an own sender: it lends its
// COM faces to a proxy (VEKProxyEventHandler, framework/messaging/proxy.h), which joins trees and
// subjects and goes quiet when its owner is gone. The static operations are the table
// machinery every handler with a table uses.
class VEKCppEventHandler : public VEKEventHandlerBase, public VEKMessageSender {
 public:
  // Accepting, no target, and a new proxy installed.
  VEKCppEventHandler();
  // Drops the proxy (which stays behind without owner) and forgets the waiting subjects.
  ~VEKCppEventHandler() override;

  // False when not accepting, or for a message with flag 0x8 that this handler's own
  // sender is sending.
  bool AcceptsMessage(IMessage *message) override;
  int HandleMessage(IMessage *message) override { return HandleMessage(this, message); }

  HRESULT OnCommand(DWORD id) { return OnCommand(this, id); }
  HRESULT EnableCommand(DWORD id, IVEKCommandEnabler *enabler) {
    return EnableCommand(this, id, enabler);
  }
  HRESULT DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) {
    return DispatchCommand(this, id, kind, object, value);
  }

  // Replaces the proxy (clearing the old one's owner); a proxy taken from another owner is
  // dropped by that owner. The own sender then addresses the new proxy's target, counted;
  // subjects waiting for a proxy are attached to it.
  void SetProxy(VEKProxyEventHandlerBase *proxy);
  void DropProxy();
  VEKProxyEventHandlerBase *GetProxy() const { return m_proxy; }
  // The proxy's handler face (no reference), or null.
  IMessageHandler *ProxyHandler() const;

  // Runs the message the store keeps under the key through the table dispatch. True when
  // the store gave no message, false when one was offered.
  bool SendMessageToTable(ISettingsRegistrar *store, ISettingsRegistrarKey *key);
  // Offers every message of the message type (its GUID) that the store holds, in the order
  // the store keeps them, to this handler's HandleMessage, one at a time.
  void ReplayStoredMessages(ISettingsRegistrar *store, REFGUID type);
  // The messages of the message type that the store holds (its enumeration of the type's id
  // space), in stored order; none without a store or when the type has no id space.
  static std::vector<CComPtr<IMessage>> StoredMessagesOfType(ISettingsRegistrar *store,
                                                             REFGUID type);

  void SetAccepting(bool accepting) { m_accepting = accepting; }
  bool IsAccepting() const { return m_accepting; }

  // The table machinery.
  static void ResolveTableIds(EventTableRow *table);
  static const EventTableRow *FindTableEntry(EventTableRow *table, const EventTrigger &trigger);
  static void ForEachTableEntry(EventTableRow *table, TableEntryAction &action);
  // 0 unless the handler accepts the message and a row's member took it (1).
  static int HandleMessage(VEKEventHandlerBase *handler, IMessage *message);
  static HRESULT OnCommand(VEKEventHandlerBase *handler, DWORD id);
  static HRESULT EnableCommand(VEKEventHandlerBase *handler, DWORD id, IVEKCommandEnabler *enabler);
  static HRESULT DispatchCommand(VEKEventHandlerBase *handler, DWORD id, DWORD kind, void *object,
                                 DWORD value);
  // S_OK in every case.
  static HRESULT OnObserverEvent(VEKEventHandlerBase *handler, ISubject *subject, DWORD eventId,
                                 void *args);

 protected:
  // Attaches the subject to the proxy's observer face now, or when a proxy is installed.
  void ObserveWhenProxied(ISubject *subject);

 private:
  friend class VEKProxyEventHandlerBase;
  VEKProxyEventHandlerBase *m_proxy = nullptr;  // counted
  WeakInterfaceArray<ISubject> m_waitingSubjects{8};
  bool m_accepting = true;
};

// ---------------------------------------------------------------------------------------
// COM-side table handlers

template <int N>
class VEKEventHandlerT;

// The command-handler and observer faces over a table, and a tree node. No IUnknown of its
// own: the concrete class supplies it. Construction obtains the observer registry once.
template <>
class VEKEventHandlerT<1> : public IVEKCommandHandler,
                            public IObserver,
                            public VEKEventHandlerBase,
                            public VEKMessageHandler {
 public:
  VEKEventHandlerT();
  ~VEKEventHandlerT() override;

  STDMETHODIMP OnCommand(DWORD id) override;
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *enabler) override;
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) override;
  // The subject notifies this observer of the event ids of the table's kind-4 rows.
  STDMETHODIMP AttachTo(ISubject *subject) override;
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD eventId, void *args) override;

  // The message handler's test (not accepting; flag 0x8 from the own sender).
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *message) override;
  // Not accepted: 0 (neither the table nor the children see it); the table; the children.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;
};

// The COM object of a handler node with the three handler faces (IMessageHandler,
// IVEKCommandHandler, IObserver): counted from 0; it leaves its parent and lets its
// children go when destroyed.
template <class Node>
class VEKHandlerObject : public Node {
 public:
  ~VEKHandlerObject() override {
    m_refs.MarkDestroying();
    this->LeaveParent();
    this->RemoveAllHandlers();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMessageHandler, IVEKCommandHandler, IObserver>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  ULONG RefCount() const { return m_refs.Count(); }

 private:
  VEKObjectCount m_refs;
};

// A reference-counted table handler. A message it sends itself with flag 0x8 passes by its
// own table but still reaches its children.
class MessageHandler : public VEKHandlerObject<VEKEventHandlerT<1>> {
 public:
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *message) override;  // true
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;

  IMessageHandler *AsHandler() { return this; }
};

// A MessageHandler hung under a parent at construction (when given), with the first
// reference taken; it accepts messages while enabled.
class AppMessageHandler : public MessageHandler {
 public:
  explicit AppMessageHandler(IMessageHandler *parent = nullptr);
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *message) override;
  void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }

 private:
  DWORD m_enabled = 1;
};

// ---------------------------------------------------------------------------------------
// Tables

#define VEK_DECLARE_EVENT_TABLE()                                                           \
  static EventTableRow s_eventTable[];                                                      \
  const EventTableRow *FindEntry(const EventTrigger &trigger, VEKEventHandlerBase **object) \
      override;                                                                             \
  void ForEachEntry(TableEntryAction &action) override

#define VEK_BEGIN_EVENT_TABLE(Class, Base) EventTableRow Class::s_eventTable[] = {VEKTableHeader(),

#define VEK_END_EVENT_TABLE(Class, Base)                                                        \
  VEKTableEnd()                                                                                 \
  }                                                                                             \
  ;                                                                                             \
  const EventTableRow *Class::FindEntry(const EventTrigger &trigger,                            \
                                        VEKEventHandlerBase **object) {                         \
    if (const EventTableRow *row = VEKCppEventHandler::FindTableEntry(s_eventTable, trigger)) { \
      *object = this;                                                                           \
      return row;                                                                               \
    }                                                                                           \
    return Base::FindEntry(trigger, object);                                                    \
  }                                                                                             \
  void Class::ForEachEntry(TableEntryAction &action) {                                          \
    VEKCppEventHandler::ForEachTableEntry(s_eventTable, action);                                \
    Base::ForEachEntry(action);                                                                 \
  }

namespace vek_detail {

template <class T>
struct Member;
template <class C, class R, class... A>
struct Member<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr size_t kArity = sizeof...(A);
};

template <class R, class F>
LONG ResultOf(F &&call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return 0;
  } else {
    return LONG(call());
  }
}

// The signature digits a value of type T may carry.
template <class T>
constexpr bool AcceptsDigit(DWORD digit) {
  if constexpr (std::is_same_v<T, bool>)
    return digit == 0x1;
  else if constexpr (std::is_same_v<T, DWORD> || std::is_same_v<T, UINT>)
    return digit == 0x1 || digit == 0x4;
  else if constexpr (std::is_same_v<T, LONG> || std::is_same_v<T, int>)
    return digit == 0x2;
  else if constexpr (std::is_same_v<T, double>)
    return digit == 0x3;
  else if constexpr (std::is_same_v<T, ZEL::String>)
    return digit == 0x7;
  else if constexpr (std::is_same_v<T, RECT>)
    return digit == 0x8;
  else if constexpr (std::is_same_v<T, LONGLONG> || std::is_same_v<T, ULONGLONG>)
    return digit == 0xB;
  else
    static_assert(sizeof(T) == 0, "no data-record type for this argument");
}

// Bytes a value of the digit takes in a data record.
constexpr size_t DigitSize(DWORD digit) {
  switch (digit) {
    case 0x3:
    case 0x7:
    case 0xB:
      return 8;
    case 0x8:
      return 16;
    default:
      return 4;
  }
}

template <class T>
void ReadValue(const BYTE *at, T &value) {
  if constexpr (std::is_same_v<T, bool>) {
    DWORD v;
    std::memcpy(&v, at, 4);
    value = v != 0;
  } else if constexpr (std::is_same_v<T, ZEL::String>) {
    const WCHAR *chars;
    std::memcpy(&chars, at, sizeof chars);
    value = chars ? ZEL::String::FromInterface(ZELString::StringRepBase::FromChars(chars))
                  : ZEL::String();
  } else {
    std::memcpy(&value, at, sizeof value);
  }
}

template <class Tuple, size_t... I>
bool Extract(IMessage *message, void *values, std::index_sequence<I...>) {
  const void *data = nullptr;
  if (!message || FAILED(message->GetData(&data)) || !data) return false;
  const BYTE *record = static_cast<const BYTE *>(data);
  DWORD signature;
  std::memcpy(&signature, record, 4);
  constexpr size_t n = sizeof...(I);
  static_assert(n <= 8, "a data record holds at most eight values");
  bool ok = true;
  ((ok = ok && AcceptsDigit<std::tuple_element_t<I, Tuple>>((signature >> (4 * I)) & 0xF)), ...);
  if (!ok) return false;
  if constexpr (n < 8) {
    if (((signature >> (4 * n)) & 0xF) != 0) return false;
  }
  Tuple &out = *static_cast<Tuple *>(values);
  size_t offset = 4;
  ((ReadValue(record + offset, std::get<I>(out)),
    offset += DigitSize((signature >> (4 * I)) & 0xF)),
   ...);
  return true;
}

template <class Tuple>
bool ExtractTuple(IMessage *message, void *values) {
  return Extract<Tuple>(message, values, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <auto M>
LONG InvokeMessage(const EventTableRow &row, VEKEventHandlerBase *handler, const EventCall &call) {
  using T = Member<decltype(M)>;
  auto *object = static_cast<typename T::Class *>(handler);
  if constexpr (T::kArity == 0) {
    return ResultOf<typename T::Result>([&] { return (object->*M)(); });
  } else if constexpr (T::kArity == 1 &&
                       std::is_same_v<std::tuple_element_t<0, typename T::Args>, IMessage *>) {
    return ResultOf<typename T::Result>([&] { return (object->*M)(call.message); });
  } else {
    typename T::Args values{};
    if (!row.extractor || !row.extractor(call.message, &values)) return 1;
    return ResultOf<typename T::Result>(
        [&] { return std::apply([&](auto &...v) { return (object->*M)(v...); }, values); });
  }
}

template <auto M>
constexpr EventExtractor MessageExtractor() {
  using T = Member<decltype(M)>;
  if constexpr (T::kArity == 0) {
    return nullptr;
  } else if constexpr (T::kArity == 1 &&
                       std::is_same_v<std::tuple_element_t<0, typename T::Args>, IMessage *>) {
    return nullptr;
  } else {
    return &ExtractTuple<typename T::Args>;
  }
}

// Commands: single rows call M(), range rows M(id); enabling rows add the enabler; menu
// rows the object (and, for a choice, the value).
template <auto M>
LONG InvokeCommand(const EventTableRow &, VEKEventHandlerBase *handler, const EventCall &call) {
  using T = Member<decltype(M)>;
  auto *object = static_cast<typename T::Class *>(handler);
  return ResultOf<typename T::Result>([&] {
    if constexpr (T::kArity == 0) {
      return (object->*M)();
    } else if constexpr (T::kArity == 1 && std::is_same_v<std::tuple_element_t<0, typename T::Args>,
                                                          IVEKCommandEnabler *>) {
      return (object->*M)(call.enabler);
    } else if constexpr (T::kArity == 1) {
      if constexpr (std::is_same_v<std::tuple_element_t<0, typename T::Args>, void *>)
        return (object->*M)(call.object);
      else
        return (object->*M)(call.id);
    } else if constexpr (T::kArity == 2 && std::is_same_v<std::tuple_element_t<1, typename T::Args>,
                                                          IVEKCommandEnabler *>) {
      return (object->*M)(call.id, call.enabler);
    } else if constexpr (T::kArity == 2 &&
                         std::is_same_v<std::tuple_element_t<0, typename T::Args>, void *>) {
      return (object->*M)(call.object, call.value);
    } else if constexpr (T::kArity == 2) {
      return (object->*M)(call.id, call.object);
    } else {
      return (object->*M)(call.id, call.object, call.value);
    }
  });
}

// Subject events: M() or M(subject, argument block).
template <auto M>
LONG InvokeEvent(const EventTableRow &, VEKEventHandlerBase *handler, const EventCall &call) {
  using T = Member<decltype(M)>;
  auto *object = static_cast<typename T::Class *>(handler);
  return ResultOf<typename T::Result>([&] {
    if constexpr (T::kArity == 0)
      return (object->*M)();
    else
      return (object->*M)(call.subject, call.args);
  });
}

}  // namespace vek_detail

constexpr EventTableRow VEKTableHeader() {
  return {kRowHeader, kRowUnresolved, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
}
constexpr EventTableRow VEKTableEnd() {
  return {kRowEnd, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
}

// A message row; mask 0xFFFF selects the one id.
template <auto M>
constexpr EventTableRow VEKMessageRow(EventIdSource id, WORD mask = 0xFFFF) {
  return {kRowMessage,
          0,
          mask,
          0,
          0,
          id,
          nullptr,
          &vek_detail::InvokeMessage<M>,
          vek_detail::MessageExtractor<M>()};
}

template <auto M>
constexpr EventTableRow VEKCommandRow(EventIdSource id, BYTE kind = kRowCommand) {
  return {kind, 0, kIdSingle, 0, 0, id, nullptr, &vek_detail::InvokeCommand<M>, nullptr};
}
template <auto M>
constexpr EventTableRow VEKCommandRangeRow(EventIdSource first, EventIdSource last,
                                           BYTE kind = kRowCommand) {
  return {kind, 0, kIdRange, 0, 0, first, last, &vek_detail::InvokeCommand<M>, nullptr};
}
template <auto M>
constexpr EventTableRow VEKEnableRow(EventIdSource id) {
  return VEKCommandRow<M>(id, kRowEnable);
}
template <auto M>
constexpr EventTableRow VEKEnableRangeRow(EventIdSource first, EventIdSource last) {
  return VEKCommandRangeRow<M>(first, last, kRowEnable);
}

template <auto M>
constexpr EventTableRow VEKSubjectEventRow(EventIdSource id) {
  return {kRowSubjectEvent, 0, 0, 0, 0, id, nullptr, &vek_detail::InvokeEvent<M>, nullptr};
}
