// The MDI child linked with a view message handler.
#include "framework/views/mdichildhandler.h"
#include "framework/testing/views_fixtures.h"

namespace viewtest {
namespace {

// Children made by NewChild are not recorded here, so each test must destroy and delete its own
// before TearDown ends the frame.
class MdiChildTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    frame = std::make_unique<Frame>();
    frame->Create();
    frame->ShowWindow(SW_SHOW);
    document = new RecordingDocumentHandler;
  }
  // Takes things down in the reverse of SetUp: the document, the frame, then the base fixture.
  void TearDown() override {
    delete document;
    frame.reset();
    ViewTest::TearDown();
  }
  MDIChildMessageHandler *NewChild(const WCHAR *title) {
    auto *child = new MDIChildMessageHandler(*frame->GetClientWindow(), title,
                                             new TWindow(nullptr, u"client"));
    child->Create();
    return child;
  }
  struct Frame : owl::TMDIFrame {
    // TWindow is a virtual base, so the most derived class has to construct it here.
    Frame() : TWindow(nullptr, u"Main"), owl::TMDIFrame(u"Main", owl::TResId(0)) {}
  };
  std::unique_ptr<Frame> frame;
  RecordingDocumentHandler *document = nullptr;
};

TEST_F(MdiChildTest, AChildTakesMessagesOnlyThroughItsLinkedViewHandler) {
  MDIChildMessageHandler *child = NewChild(u"A");
  CComPtr<IMessage> plain = fwtest::Make(0x80010050);
  CComPtr<IMessage> forOtherView = fwtest::Make(0x80010051, VEKMSG_FOR_ACTIVE_VIEW);
  EXPECT_FALSE(child->AcceptsMessage(plain));

  auto *view = new TestViewHandler(document, 0x00230005);
  child->LinkViewHandler(view);
  EXPECT_EQ(view->Link(), child);
  EXPECT_TRUE(child->AcceptsMessage(plain));
  EXPECT_FALSE(child->AcceptsMessage(forOtherView));  // the view handler's filter decides
  // The child's own switch outranks the view handler, which took this same message a moment ago.
  child->SetAccepting(false);
  EXPECT_FALSE(child->AcceptsMessage(plain));
  child->Destroy();
  delete child;
  // The child's end clears the link from the other side, so the view handler keeps no pointer to
  // the deleted child.
  EXPECT_EQ(view->Link(), nullptr);
}

TEST_F(MdiChildTest, ActivationOfItsOwnWindowMakesTheDocumentCurrent) {
  MDIChildMessageHandler *a = NewChild(u"A");
  MDIChildMessageHandler *b = NewChild(u"B");
  auto *view = new TestViewHandler(document, 0x00230005);
  a->LinkViewHandler(view);
  // Linking alone makes nothing current. WM_MDIACTIVATE names the window losing activation in
  // wParam and the one gaining it in lParam, and both messages go to a: the first has b gaining
  // and changes nothing, the second has a gaining and activates the document once.
  ASSERT_EQ(DocumentMessageHandlerBase::Active(), nullptr);
  ::SendMessageW(a->GetHandle(), WM_MDIACTIVATE, WPARAM(a->GetHandle()), LPARAM(b->GetHandle()));
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), nullptr);
  EXPECT_EQ(document->activations, 0);
  ::SendMessageW(a->GetHandle(), WM_MDIACTIVATE, WPARAM(b->GetHandle()), LPARAM(a->GetHandle()));
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), document);
  EXPECT_EQ(document->activations, 1);

  // The view handler's end unlinks the child.
  delete view;
  EXPECT_EQ(a->LinkedViewHandler(), nullptr);
  b->Destroy();
  delete b;
  a->Destroy();
  delete a;
}

}  // namespace
}  // namespace viewtest
