// Message senders and handler trees.
//
// A sender hands a message and its target to the framework's router (VEK::GetMessageRouter),
// which offers the message to the target's HandleMessage. Handlers form trees: a handler
// holds its children by reference, in the order they were added, and its parent by plain
// pointer; its own sender addresses the root of its tree, so that what it sends enters the
// tree at the top. When a subtree is hung under a new parent only its root is told; the
// descendants keep addressing the old root until they are re-parented themselves.
//
// Threads: the GUI thread only; nothing here is locked. Nothing here throws.
#pragma once

#include "framework/messaging/messages.h"
#include "utility/arrays/arrays.h"

// A message type: its id, default flags and type GUID; with a data record (the message
// maker's layout: the type signature, then the values) the message carries those values.
struct MessageIdRecord {
  DWORD id;
  DWORD flags;
  const GUID *type;
  const void *data = nullptr;
};

class VEKMessageSender {
 public:
  VEKMessageSender() = default;
  // Addresses the other sender's raw target, with a reference taken.
  VEKMessageSender(const VEKMessageSender &other);
  VEKMessageSender &operator=(const VEKMessageSender &) = delete;
  virtual ~VEKMessageSender();

  // E_FAIL at once when disabled; E_FAIL without a router; otherwise the router's result
  // (S_OK handled, S_FALSE not). The message carries this sender only while it is delivered.
  virtual HRESULT Send(IMessageHandler *target, IMessage *message);
  // Releases the counted target; the raw target becomes null.
  virtual void ClearTarget();

  // Releases the counted target; the raw target becomes the handler, counted when asked.
  void SetTarget(IMessageHandler *handler, bool counted);
  IMessageHandler *GetRawTarget() const { return m_rawTarget; }
  IMessageHandler *GetCountedTarget() const { return m_countedTarget; }

  // A class that embeds a sender clears this for an operation whose own messages must not
  // go out; no operation of the sender changes it.
  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }

  HRESULT SendMessage(IMessageHandler *target, IMessage *message);
  // A message made by the message maker from the record (through its MakeMessage when the
  // record carries data, else MakeIdMessage), with the record's flags or-ed with the extra
  // flags, sent with SendMessage. E_FAIL, and nothing sent, when no message is made.
  HRESULT SendIdMessage(IMessageHandler *target, const MessageIdRecord &record, DWORD extraFlags);
  HRESULT SendIdMessageWithParam(IMessageHandler *target, const MessageIdRecord &record,
                                 IUnknown *parameter, DWORD extraFlags);
  HRESULT SendIdMessageWithValue(IMessageHandler *target, const MessageIdRecord &record,
                                 ULONGLONG value, DWORD extraFlags);
  // SendIdMessage to the stored raw target.
  HRESULT SendById(const MessageIdRecord &record, DWORD extraFlags = 0);

 private:
  HRESULT MakeAndSend(IMessageHandler *target, const MessageIdRecord &record, ULONGLONG value,
                      IUnknown *parameter, DWORD extraFlags);

  IMessageHandler *m_rawTarget = nullptr;
  IMessageHandler *m_countedTarget = nullptr;
  bool m_enabled = true;
};

// IMessageHandler without an IUnknown of its own: the concrete object supplies it.
class UnimplementedIMessageHandler : public IMessageHandler {};

// The tree node. Born a root that addresses itself, without children, accepting.
class VEKMessageHandler : public UnimplementedIMessageHandler, public VEKMessageSender {
 public:
  VEKMessageHandler();
  VEKMessageHandler(const VEKMessageHandler &) = delete;
  VEKMessageHandler &operator=(const VEKMessageHandler &) = delete;
  // Lets the children go and clears the target. The concrete object leaves its parent first
  // (Disconnect, or LeaveParent), in its own destructor: this node can no longer count.
  ~VEKMessageHandler() override;

  // The children in order; 1 at the first that answers non-zero, 0 when none does.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;
  // E_POINTER for a null child; E_INVALIDARG for this handler or one of its ancestors
  // (a tree that would offer a message to itself for ever; ancestors are followed through
  // the parents of VEKMessageHandler nodes). Otherwise appended, with a
  // reference, and told its parent.
  STDMETHODIMP AddHandler(IMessageHandler *child) override;
  // S_FALSE for null; the child's parent is cleared first, then its first entry removed:
  // S_OK, or E_FAIL when it was not a child.
  STDMETHODIMP RemoveHandler(IMessageHandler *child) override;
  // With a parent, the own sender addresses the parent's target (counted unless it is the
  // parent itself); with null, the handler itself.
  STDMETHODIMP SetParent(IMessageHandler *parent) override;
  // The own sender's raw target with a reference; S_OK and nothing for a null out.
  STDMETHODIMP GetTarget(IMessageHandler **target) override;
  // False when not accepting, or when the message carries flag 0x8 and is being sent by
  // this handler's own sender.
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *message) override;

  void RemoveAllHandlers();
  // Leaves the parent, lets the children go and clears the target. ClearTarget is the same.
  void Disconnect();
  void ClearTarget() override { Disconnect(); }
  // When a parent is known, asks it to remove this handler and forgets it.
  void LeaveParent();

  IMessageHandler *GetParent() const { return m_parent; }
  ULONG ChildCount() const { return m_children.GetCount(); }
  IMessageHandler *Child(ULONG i) const { return m_children.GetAt(i); }
  bool IsAccepting() const { return m_accepting; }
  void SetAccepting(bool accepting) { m_accepting = accepting; }

 protected:
  // Whether the message is being sent by the given sender (flag 0x8 tests).
  static bool SentBy(IMessage *message, const VEKMessageSender *sender);

 private:
  InterfaceArray<IMessageHandler> m_children{8};
  IMessageHandler *m_parent = nullptr;
  bool m_accepting = true;
};
