// Handler trees and senders.
#include "framework/testing/messaging_fixtures.h"
#include "framework/views/placement.h"

namespace {

using fwtest::Leaf;
using fwtest::New;
using fwtest::TargetOf;

class Tree : public fwtest::FrameworkTest {};

TEST_F(Tree, RetargetingReachesOnlyTheReparentedRoot) {
  auto r = New<MessageHandler>(), c = New<MessageHandler>(), q = New<MessageHandler>();
  EXPECT_EQ(TargetOf(r), r.p);  // born a root addressing itself
  ASSERT_EQ(r->AddHandler(c), S_OK);
  EXPECT_EQ(TargetOf(c), r.p);
  ASSERT_EQ(q->AddHandler(r), S_OK);
  EXPECT_EQ(TargetOf(r), q.p);
  // Adding r to q changes the target of r alone; nothing walks down to its children. To get the
  // new root, c has to be removed and added again, as the next steps do.
  EXPECT_EQ(TargetOf(c), r.p);  // the descendant keeps the old root
  ASSERT_EQ(r->RemoveHandler(c), S_OK);
  EXPECT_EQ(TargetOf(c), c.p);
  ASSERT_EQ(r->AddHandler(c), S_OK);
  EXPECT_EQ(TargetOf(c), q.p);  // re-parented: the root of r's tree
  q->RemoveAllHandlers();
  r->RemoveAllHandlers();
}

TEST_F(Tree, RemovingAnotherParentsChildFailsAndLeavesItParentless) {
  auto p = New<MessageHandler>(), r = New<MessageHandler>(), x = New<MessageHandler>();
  ASSERT_EQ(p->AddHandler(x), S_OK);
  // The call fails because r does not hold x, yet it still cuts x off from p: x loses its parent
  // and becomes its own target. A caller cannot take E_FAIL to mean that nothing changed.
  EXPECT_EQ(r->RemoveHandler(x), E_FAIL);
  EXPECT_EQ(x->GetParent(), nullptr);
  EXPECT_EQ(TargetOf(x), x.p);
  EXPECT_EQ(r->RemoveHandler(nullptr), S_FALSE);
  p->RemoveAllHandlers();
}

TEST_F(Tree, AddHandlerRefusesNullSelfAndAncestors) {
  auto top = New<MessageHandler>(), mid = New<MessageHandler>(), low = New<MessageHandler>();
  ASSERT_EQ(top->AddHandler(mid), S_OK);
  ASSERT_EQ(mid->AddHandler(low), S_OK);
  EXPECT_EQ(low->AddHandler(nullptr), E_POINTER);
  EXPECT_EQ(low->AddHandler(low), E_INVALIDARG);
  EXPECT_EQ(low->AddHandler(mid), E_INVALIDARG);
  // An ancestor two levels up is refused as well as the direct parent, so the check has to follow
  // the parents to the root. A cycle would make a message travel round without end.
  EXPECT_EQ(low->AddHandler(top), E_INVALIDARG);
  EXPECT_EQ(low->ChildCount(), 0u);
  // A refused cycle leaves the tree offering messages once and ending.
  auto m = fwtest::Make(VEKIds::CutMsg);
  // No handler here takes the message, so 0 comes back; with a cycle this call would not return.
  EXPECT_EQ(top->HandleMessage(m), 0);
  mid->RemoveAllHandlers();
  top->RemoveAllHandlers();
}

TEST_F(Tree, ChildrenAreOfferedInOrderUntilOneAnswersNonZero) {
  struct Case {
    std::vector<int> results;
    int answer;
    // In the case {0, 1, 0} the second child ends the offer, so two children have seen the message
    // and the third has not.
    size_t asked;  // children that saw the message
  } cases[] = {
      {{}, 0, 0},
      {{0, 0}, 0, 2},
      {{0, 1, 0}, 1, 2},
      {{int(E_FAIL), 1}, 1, 1},  // any non-zero value ends the offer
  };
  for (const Case &c : cases) {
    auto root = New<MessageHandler>();
    std::vector<CComPtr<Leaf>> leaves;
    for (int r : c.results) {
      leaves.push_back(New<Leaf>(r));
      root->AddHandler(leaves.back());
    }
    auto m = fwtest::Make(VEKIds::CopyMsg);
    // The qualified name makes a non-virtual call, so VEKMessageHandler's own offer to the
    // children is tested without any override in MessageHandler. Its answer is 1 even when the
    // child returned E_FAIL.
    EXPECT_EQ(root->VEKMessageHandler::HandleMessage(m), c.answer);
    size_t asked = 0;
    for (auto &l : leaves) asked += l->seen.size();
    EXPECT_EQ(asked, c.asked);
    root->RemoveAllHandlers();
  }
}

TEST_F(Tree, GetTargetWithNullOutSucceeds) {
  auto h = New<MessageHandler>();
  EXPECT_EQ(h->GetTarget(nullptr), S_OK);
}

// A message that records each SetSender call.
class SpyMessage final : public VEKIdMessage {
 public:
  using VEKIdMessage::VEKIdMessage;
  // Keeps the sender and then passes it on, so the message behaves as usual while its history of
  // senders can be checked.
  STDMETHODIMP SetSender(const void *sender) override {
    senders.push_back(sender);
    return VEKIdMessage::SetSender(sender);
  }
  std::vector<const void *> senders;
};

TEST_F(Tree, DisabledSenderNeverCallsTheRouterNorSetsTheSender) {
  auto target = New<Leaf>();
  CComPtr<SpyMessage> m(new SpyMessage(VEKIds::PasteMsg));
  VEKMessageSender sender;
  sender.SetEnabled(false);
  // The failure comes before the message is touched: neither the target's log nor the message's
  // list of senders gains an entry.
  EXPECT_EQ(sender.Send(target, m->AsMessage()), E_FAIL);
  EXPECT_TRUE(target->seen.empty());
  EXPECT_TRUE(m->senders.empty());

  sender.SetEnabled(true);
  // Tells the leaf which sender to expect, so that it can note during delivery whether the message
  // carried that one. After Send has returned it would be too late to look.
  target->sender = static_cast<const VEKMessageSender *>(&sender);
  EXPECT_EQ(sender.Send(target, m->AsMessage()), S_FALSE);  // delivered, not handled
  ASSERT_EQ(target->seen.size(), 1u);
  EXPECT_TRUE(target->sentByExpected[0]);  // the sender is set during the delivery
  // One call sets the sender and a second clears it, so the message does not keep a pointer to a
  // sender that may be gone before it.
  ASSERT_EQ(m->senders.size(), 2u);
  EXPECT_EQ(m->senders[1], nullptr);  // and cleared after it
}

TEST_F(Tree, SendIdMessageMakesTheMessageFromItsRecord) {
#pragma pack(push, 4)
  struct Position {
    DWORD signature;
    DWORD view;
    DWORD value;
    RECT rect;
    // The digits of 0x1814 describe the four values that follow: a view id, an unsigned value, a
    // rectangle and an unsigned z.
    DWORD z;
  } data{0x1814, 0x80000010, 3, {1, 2, 3, 4}, 9};
#pragma pack(pop)
  struct Case {
    const char *name;
    MessageIdRecord record;
  } cases[] = {
      {"id alone", {VEKIds::SelectAllMsg, 0x40, nullptr}},
      {"with values", {VEKPlacement::PositionWindowEx, 0x80020, nullptr, &data}},
  };
  auto target = New<Leaf>();
  for (const Case &c : cases) {
    target->seen.clear();
    VEKMessageSender sender;
    EXPECT_EQ(sender.SendIdMessage(target, c.record, 0x80000), S_FALSE) << c.name;
    ASSERT_EQ(target->seen.size(), 1u) << c.name;
    EXPECT_EQ(target->seen[0], c.record.id);
  }
  // The message carries the values.
  class Catch : public MessageHandler {
   public:
    STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
      const void *d = nullptr;
      // The bytes are copied during delivery because the pointer belongs to the message, which
      // SendIdMessage makes and which the test never holds. The size is right only for a record
      // laid out as Position.
      if (SUCCEEDED(m->GetData(&d)) && d) std::memcpy(&got, d, sizeof got);
      m->GetFlags(&flags);
      return 1;
    }
    Position got{};
    DWORD flags = 0;
  };
  auto catcher = New<Catch>();
  VEKMessageSender sender;
  EXPECT_EQ(sender.SendIdMessageWithValue(catcher, cases[1].record, 0, 0x1), S_OK);
  EXPECT_EQ(catcher->got.z, 9u);
  EXPECT_EQ(catcher->got.rect.right, 3);
  // The flags of the record and of the call are joined: 0x80020 with 0x1 gives 0x80021.
  EXPECT_EQ(catcher->flags, 0x80021u);
}

TEST_F(Tree, SendIdMessageSendsNothingWhenNoMessageIsMade) {
  DWORD badRecord = 0x5;  // a signature digit the maker does not know
  auto target = New<Leaf>();
  VEKMessageSender sender;
  // Without a message there is nothing to deliver, so the caller gets E_FAIL and not the S_FALSE
  // of a message that nobody handled.
  EXPECT_EQ(sender.SendIdMessage(target, {VEKIds::ClearEx, 0x40, nullptr, &badRecord}, 0), E_FAIL);
  EXPECT_TRUE(target->seen.empty());
}

TEST_F(Tree, SendByIdAddressesTheStoredTarget) {
  auto target = New<Leaf>(1);
  VEKMessageSender sender;
  // A sender starts without a target, and SendById reports that with E_POINTER; Send and
  // SendIdMessage are given theirs as an argument.
  EXPECT_EQ(sender.SendById({VEKIds::DockAll, 0, nullptr}), E_POINTER);  // no target yet
  sender.SetTarget(target, true);
  EXPECT_EQ(sender.SendById({VEKIds::DockAll, 0, nullptr}), S_OK);
  EXPECT_EQ(target->seen, std::vector<DWORD>{VEKIds::DockAll});
}

}  // namespace

TEST_F(Tree, SendingAppliesTheFrameworkTablesDefaultFlags) {
  class Catch : public MessageHandler {
   public:
    STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
      m->GetFlags(&flags);
      CComPtr<IViewSpecificMessage> view;
      // One catcher serves all cases, so an address left from the case before is wiped first. A
      // message without a view address then reads as 0.
      address = 0;
      if (SUCCEEDED(m->QueryInterface(&view.p)) && view) view->GetViewId(&address);
      return 1;
    }
    DWORD flags = 0;
    ULONGLONG address = 0;
  };
  // A view address whose class half is 0 must still be addressed to one view.
  const ULONGLONG zoom = (ULONGLONG(1) << 32) | 0x12340005, noClass = ULONGLONG(1) << 32;
  struct Case {
    DWORD id;
    ULONGLONG value;
    DWORD flags;
  } cases[] = {
      {VEKIds::PrintMsg, zoom, 0x40},     // Print
      {VEKIds::PrintMsg, noClass, 0x40},  // Print
      {VEKIds::SelectAllMsg, zoom, 0x40},     // SelectAll
      {VEKIds::DockAll, 0, 0},           // DockAll: no defaults
  };
  auto catcher = New<Catch>();
  VEKMessageSender sender;
  for (const Case &c : cases) {
    // Both the record and the call give 0 as flags, so any flag the catcher sees was added on the
    // way.
    EXPECT_EQ(sender.SendIdMessageWithValue(catcher, {c.id, 0, nullptr}, c.value, 0), S_OK);
    EXPECT_EQ(catcher->flags, c.flags) << std::hex << c.id;
    // In these cases an address is expected just where a default flag is: the two PrintMsg cases
    // and SelectAllMsg keep their value, and DockAll reads 0.
    EXPECT_EQ(catcher->address, c.flags ? c.value : 0) << std::hex << c.id;
  }
}
