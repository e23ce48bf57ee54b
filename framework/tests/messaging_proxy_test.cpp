// Plain event handlers and their proxies.
#include "framework/classobject.h"
#include "framework/messaging/proxy.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"

namespace {

using fwtest::Leaf;
using fwtest::New;
using fwtest::TargetOf;


class Window : public zeltest::AppMessageHandler {
 public:
  using zeltest::AppMessageHandler::AppMessageHandler;
  // Returning 0 counts as having handled the message: the tests below then get 1 from
  // HandleMessage and S_OK from SendMessage.
  int OnCut() {
    ++cuts;
    return 0;
  }
  HRESULT OnCommandSix() {
    ++commands;
    return S_OK;
  }
  int cuts = 0;
  int commands = 0;
  VEK_DECLARE_EVENT_TABLE();
};

// Command 6 has a row and command 8 has none, which is why the tests get S_OK for one and S_FALSE
// for the other while the window lives.
VEK_BEGIN_EVENT_TABLE(Window, zeltest::AppMessageHandler)
VEKMessageRow<&Window::OnCut>(VEKConstId<VEKIds::CutMsg>),
    VEKCommandRow<&Window::OnCommandSix>(VEKConstId<6>),
    VEK_END_EVENT_TABLE(Window, zeltest::AppMessageHandler)

        class Proxies : public fwtest::FrameworkTest {};

TEST_F(Proxies, AProxyOutlivesItsOwnerAndGoesQuiet) {
  auto root = New<MessageHandler>();
  CComPtr<IMessageHandler> proxy;
  CComPtr<IVEKCommandHandler> commands;
  CComPtr<IObserver> observer;
  auto child = New<Leaf>(0);
  {
    // The block ends the window's life while proxy, commands and observer still hold references to
    // its proxy.
    Window window(root);
    proxy = window.ProxyHandler();
    ASSERT_TRUE(proxy);
    proxy->QueryInterface(IID_IVEKCommandHandler, reinterpret_cast<void **>(&commands.p));
    proxy->QueryInterface(IID_IObserver, reinterpret_cast<void **>(&observer.p));
    proxy->AddHandler(child);
    EXPECT_EQ(root->HandleMessage(fwtest::Make(VEKIds::CutMsg)), 1);
    EXPECT_EQ(window.cuts, 1);
    EXPECT_EQ(commands->OnCommand(6), S_OK);
    EXPECT_EQ(commands->OnCommand(8), S_FALSE);
    EXPECT_EQ(window.commands, 1);
  }
  // The window left the root's children when it went; the proxy stays with its holders.
  EXPECT_EQ(root->ChildCount(), 0u);
  // With the owner gone only the child is left to ask, and its result is still 0.
  EXPECT_EQ(proxy->HandleMessage(fwtest::Make(VEKIds::CutMsg)), 0);
  // One entry, although two messages were sent: the first was handled by the window and never
  // reached the child.
  EXPECT_EQ(child->seen, std::vector<DWORD>{VEKIds::CutMsg});
  child->result = 1;
  EXPECT_EQ(proxy->HandleMessage(fwtest::Make(VEKIds::CutMsg)), 1);  // its own children still answer
  EXPECT_EQ(commands->OnCommand(6), S_OK);
  // Without an owner every command asked here gives S_OK, even 8, which gave S_FALSE before.
  EXPECT_EQ(commands->OnCommand(8), S_OK);
  EXPECT_EQ(observer->AttachTo(nullptr), S_FALSE);
  proxy->RemoveHandler(child);
}

TEST_F(Proxies, FlagEightFromTheOwnerIsTurnedAwayByItsProxyChildrenIncluded) {
  Window window;
  // This child would answer 1 to anything it got, so S_FALSE below shows that the message was not
  // passed down to it.
  auto child = New<Leaf>(1);
  window.ProxyHandler()->AddHandler(child);
  // A window without a parent has its own proxy as its target, so what it sends starts at itself.
  EXPECT_EQ(TargetOf(window.ProxyHandler()), window.ProxyHandler());
  EXPECT_EQ(window.SendMessage(fwtest::Make(VEKIds::CutMsg, VEKMSG_NOT_TO_SENDER)), S_FALSE);
  EXPECT_EQ(window.cuts, 0);
  EXPECT_TRUE(child->seen.empty());
  EXPECT_EQ(window.SendMessage(fwtest::Make(VEKIds::CutMsg)), S_OK);
  EXPECT_EQ(window.cuts, 1);
  window.ProxyHandler()->RemoveHandler(child);
}

TEST_F(Proxies, SetProxyWithAProxyInATreeAddressesThatTreesRoot) {
  auto root = New<MessageHandler>();
  Window first(root);
  Window second;
  // Keeps a reference of the test's own to the proxy, which is needed at the end, after first has
  // given it up.
  CComPtr<IMessageHandler> shared(first.ProxyHandler());
  second.SetProxy(first.GetProxy());
  // second was built without a parent; it finds the root through the place the proxy already has
  // in the tree.
  EXPECT_EQ(second.GetRawTarget(), root.p);
  EXPECT_EQ(first.GetProxy(), nullptr);  // the proxy has one owner: the latest
  EXPECT_EQ(first.ProxyHandler(), nullptr);
  EXPECT_EQ(root->HandleMessage(fwtest::Make(VEKIds::CutMsg)), 1);
  EXPECT_EQ(second.cuts, 1);
  EXPECT_EQ(first.cuts, 0);
  // The proxy is unlinked from both ends, its parent pointer and the root's child list, before the
  // objects go.
  shared->SetParent(nullptr);
  root->RemoveAllHandlers();
}

TEST_F(Proxies, SendMessageToTableReplaysOnlyAStoredMessage) {
  CComPtr<ISettingsRegistrar> store;
  ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar,
                                                    IID_ISettingsRegistrar,
                                                    reinterpret_cast<void **>(&store.p)),
            S_OK);
  Window window;
  CComPtr<ISettingsRegistrarKey> key;
  ASSERT_EQ(VEK::CreateKey(&key.p, VEKIds::CutMsg), S_OK);
  // True means that nothing was handled: the store has no message under this key yet. Once one is
  // stored, the same call runs OnCut and returns false.
  EXPECT_TRUE(window.SendMessageToTable(store, key));
  EXPECT_EQ(window.cuts, 0);
  ASSERT_EQ(store->StoreMessage(fwtest::Make(VEKIds::CutMsg, VEKMSG_SETTING)), S_OK);
  EXPECT_FALSE(window.SendMessageToTable(store, key));
  EXPECT_EQ(window.cuts, 1);
}

class Replayer : public zeltest::AppMessageHandler {
 public:
  int OnThree() { return Seen(VEKIds::Document_3()); }
  int OnFour() { return Seen(VEKIds::Document_4()); }
  int OnCut() { return Seen(VEKIds::CutMsg); }
  // Records the constant given by the handler that ran, so the list shows which table rows were
  // used and in what order.
  int Seen(DWORD id) {
    seen.push_back(id);
    return 1;
  }
  std::vector<DWORD> seen;
  VEK_DECLARE_EVENT_TABLE();
};

// The document ids come from functions called at run time, so their rows take the function's
// address; CutMsg is a compile-time constant and can be a template argument.
VEK_BEGIN_EVENT_TABLE(Replayer, zeltest::AppMessageHandler)
VEKMessageRow<&Replayer::OnThree>(&VEKIds::Document_3),
    VEKMessageRow<&Replayer::OnFour>(&VEKIds::Document_4),
    VEKMessageRow<&Replayer::OnCut>(VEKConstId<VEKIds::CutMsg>),
    VEK_END_EVENT_TABLE(Replayer, zeltest::AppMessageHandler)

TEST_F(Proxies, ReplayStoredMessagesOffersTheTypesMessagesInStoredOrder) {
  CComPtr<ISettingsRegistrar> store;
  ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar,
                                                    IID_ISettingsRegistrar,
                                                    reinterpret_cast<void **>(&store.p)),
            S_OK);
  Replayer handler;
  handler.ReplayStoredMessages(store, GUID_VEKDocumentSpace);  // nothing stored yet
  // A null store is accepted and replays nothing.
  handler.ReplayStoredMessages(nullptr, GUID_VEKDocumentSpace);
  EXPECT_TRUE(handler.seen.empty());
  // Number 4 is stored before 3, so stored order and numeric order can be told apart. CutMsg has a
  // row in the handler's table, so its absence from the result comes from the choice by type and
  // not from a missing handler.
  ASSERT_EQ(store->StoreMessage(fwtest::Make(VEKIds::Document_4(), VEKMSG_SETTING)), S_OK);
  ASSERT_EQ(store->StoreMessage(fwtest::Make(VEKIds::CutMsg, VEKMSG_SETTING)), S_OK);
  ASSERT_EQ(store->StoreMessage(fwtest::Make(VEKIds::Document_3(), VEKMSG_SETTING)), S_OK);
  handler.ReplayStoredMessages(store, GUID_VEKDocumentSpace);
  // Only the document type's messages, as they were stored, each offered once.
  EXPECT_EQ(handler.seen, (std::vector<DWORD>{VEKIds::Document_4(), VEKIds::Document_3()}));
  EXPECT_EQ(VEKCppEventHandler::StoredMessagesOfType(store, GUID_VEKDocumentSpace).size(), 2u);
}

TEST_F(Proxies, AnAppMessageHandlerBuiltWithAParentLeavesItWhenDestroyed) {
  auto parent = New<MessageHandler>();
  {
    zeltest::AppMessageHandler handler(parent);
    EXPECT_EQ(parent->ChildCount(), 1u);
    // What stands in the tree is the handler's proxy, not the handler itself; destroying the
    // handler has to take that proxy out of the parent's list.
    EXPECT_EQ(parent->Child(0), handler.ProxyHandler());
    EXPECT_EQ(handler.GetParent(), parent.p);
  }
  EXPECT_EQ(parent->ChildCount(), 0u);
}

}  // namespace
