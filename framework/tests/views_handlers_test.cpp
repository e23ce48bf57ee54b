// Document and view message handlers: the view filter, the document handler's flag 0x200,
// counting and the active document handler.
#include "framework/testing/views_fixtures.h"

namespace viewtest {
namespace {

// A maker's message; with flag 0x40 its value is the view address.
CComPtr<IMessage> MakeAddressed(DWORD id, DWORD flags, DWORD viewType, DWORD viewId) {
  CComPtr<IMessage> m;
  VEKMessageMaker::Get()->MakeIdMessage(id, flags, (ULONGLONG(viewId) << 32) | viewType, nullptr,
                                        nullptr, &m.p);
  return m;
}

TEST_F(ViewTest, ViewHandlersFilterByAddressAndActivity) {
  auto *document = new RecordingDocumentHandler;
  auto *view = new TestViewHandler(document, 0x00230005);
  view->SetViewNumber(3);
  view->SetViewInstanceId(2);
  EXPECT_EQ(view->ViewId(), 0x00020003u);
  view->SetViewNumber(7);
  EXPECT_EQ(view->ViewId(), 0x00020007u);
  view->SetViewId(0x00020003);

  CComPtr<IMessage> noAddressFace;
  noAddressFace.Attach(new IdMessage(0x80010050, VEKMSG_FOR_VIEW));
  noAddressFace->AddRef();
  struct Case {
    const char *what;
    CComPtr<IMessage> message;
    bool enabled, active, taken;
  } cases[] = {
      {"own address", MakeAddressed(0x80010050, 0x40, 0x00230005, 0x00020003), true, false, true},
      {"view id 3", MakeAddressed(0x80010050, 0x40, 0x00230005, 3), true, false, false},
      {"other class", MakeAddressed(0x80010050, 0x40, 0x00240005, 0x00020003), true, false, false},
      {"no address face", noAddressFace, true, false, false},
      {"for every view", MakeAddressed(0x80010050, 0, 0, 0), true, false, true},
      {"disabled", MakeAddressed(0x80010050, 0, 0, 0), false, false, false},
      {"active view, inactive", MakeAddressed(0x80010050, 0x100, 0, 0), true, false, false},
      {"active view, active", MakeAddressed(0x80010050, 0x100, 0, 0), true, true, true},
      {"own address, disabled", MakeAddressed(0x80010050, 0x40, 0x00230005, 0x00020003), false,
       false, false},
  };
  for (Case &c : cases) {
    ASSERT_TRUE(c.message) << c.what;
    view->SetEnabled(c.enabled);
    view->active = c.active;
    EXPECT_EQ(view->FilterMessage(c.message), c.taken) << c.what;
  }
  delete document;
}

// A child that records the flags of what reaches it.
class FlagLeaf : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    DWORD f = 0;
    message->GetFlags(&f);
    flags.push_back(f);
    return 0;
  }
  std::vector<DWORD> flags;
};

TEST_F(ViewTest, ADocumentHandlerClearsFlag0x200First) {
  auto *document = new RecordingDocumentHandler;
  CComPtr<FlagLeaf> leaf(new FlagLeaf);
  document->AddHandler(leaf);
  CComPtr<IMessage> own = fwtest::Make(0x80010050, 0x201);
  CComPtr<IMessage> other = fwtest::Make(0x80020050, 0x201);
  EXPECT_EQ(document->HandleMessage(own), 1);
  EXPECT_EQ(document->flags, std::vector<DWORD>{0x1});
  EXPECT_EQ(document->HandleMessage(other), 0);
  EXPECT_EQ(leaf->flags, std::vector<DWORD>{0x1});

  document->accepts = false;
  CComPtr<IMessage> refused = fwtest::Make(0x80010050, 0x200);
  EXPECT_EQ(document->HandleMessage(refused), 0);
  EXPECT_EQ(document->ids.size(), 1u);
  DWORD f = 0;
  refused->GetFlags(&f);
  EXPECT_EQ(f, 0x200u);
  delete document;
}

TEST_F(ViewTest, DocumentHandlersCountAndTheActiveOneIsClearedWhenItGoes) {
  LONG before = DocumentMessageHandlerBase::Count();
  auto *first = new RecordingDocumentHandler;
  auto *second = new RecordingDocumentHandler;
  EXPECT_EQ(DocumentMessageHandlerBase::Count(), before + 2);
  auto *firstView = new TestViewHandler(first, 0x00230005);
  auto *secondView = new TestViewHandler(second, 0x00230005);
  EXPECT_EQ(first->ChildCount(), 1u);

  secondView->MakeDocumentCurrent();
  secondView->MakeDocumentCurrent();
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), second);
  EXPECT_EQ(second->activations, 1);
  firstView->MakeDocumentCurrent();
  secondView->MakeDocumentCurrent();
  EXPECT_EQ(second->activations, 2);

  delete second;  // the active one of two
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), nullptr);
  EXPECT_EQ(DocumentMessageHandlerBase::Count(), before + 1);
  firstView->MakeDocumentCurrent();
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), first);
  delete first;
  EXPECT_EQ(DocumentMessageHandlerBase::Count(), before);
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), nullptr);
}

// Records the view type of each view handler that went.
struct Link : ViewHandlerLink {
  void ViewHandlerGone(ViewMessageHandler *handler) override {
    gone.push_back(handler->ViewTypeId());
  }
  std::vector<DWORD> gone;
};

TEST_F(ViewTest, ViewHandlersLeaveTheirDocumentAndTellTheirLink) {
  auto *document = new RecordingDocumentHandler;
  auto *kept = new TestViewHandler(document, 0x00230005);
  auto *leaving = new TestViewHandler(document, 0x00230006);
  Link link;
  kept->SetLink(&link);
  leaving->SetLink(&link);
  ASSERT_EQ(document->ViewHandlers().GetCount(), 2u);

  delete leaving;
  EXPECT_EQ(link.gone, std::vector<DWORD>{0x00230006});
  EXPECT_EQ(document->ViewHandlers().GetCount(), 1u);
  EXPECT_EQ(document->ChildCount(), 1u);

  delete document;  // deletes the view handlers it still has
  EXPECT_EQ(link.gone, (std::vector<DWORD>{0x00230006, 0x00230005}));

  TestViewHandler alone(nullptr, 0x00230005);  // without a document
  alone.MakeDocumentCurrent();
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), nullptr);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

TEST_F(ViewTest, DocumentHandlersAreOwlDocumentsWithTheirChildren) {
  LONG before = DocumentMessageHandlerBase::Count();
  auto *parent = new DocumentMessageHandler;
  auto *child = new DocumentMessageHandler(parent);
  EXPECT_EQ(child->GetParentDoc(), parent);
  EXPECT_EQ(DocumentMessageHandlerBase::Count(), before + 2);
  auto *view = new TestViewHandler(child, 0x00230005);
  view->MakeDocumentCurrent();
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), child);
  delete parent;  // the OWL document deletes its child documents
  EXPECT_EQ(DocumentMessageHandlerBase::Count(), before);
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), nullptr);
}

}  // namespace
}  // namespace viewtest
