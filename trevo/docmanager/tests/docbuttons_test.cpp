// The document buttons on a status bar: one per document in opening order, the show-all
// button in front of them from the second document on, ids renumbered after a removal (the
// show-all id never taken by a button), the selection after closing, the images by status,
// the next/previous cycle, the menu's Bring to Front, balloons without a target, and the
// application's event when document windows are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "platform/kernel/showcmd.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "trevo/docmanager/docbuttons.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/docman_fixtures.h"
#include "trevo/testing/frame_fixtures.h"
#include "vekexe/statusbar.h"

namespace trevotest {
namespace {

using namespace SBDocumentBtnManager;

// The manager's command rows as the buttons' commands reach them: the ids run and asked.
class HeardHandler final : public IVEKCommandHandler {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IVEKCommandHandler) return E_NOINTERFACE;
    *out = static_cast<IVEKCommandHandler *>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnCommand(DWORD id) override {
    ran.push_back(id);
    return S_OK;
  }
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *) override {
    asked.push_back(id);
    return S_OK;
  }
  STDMETHODIMP DispatchCommand(DWORD, DWORD, void *, DWORD) override { return S_FALSE; }
  std::vector<DWORD> ran, asked;
};

class FakeOwner final : public DocButtonOwner {
 public:
  IUnknown *CommandHandler() override { return &handler; }
  HeardHandler handler;
  IDocument *ActiveDocument() override { return active; }
  void SetActiveDocument(IDocument *document) override { active = document; }
  std::vector<IDocument *> OpenDocuments() override { return open; }
  void CloseDocument(IDocument *document) override { closed.push_back(document); }
  ZEL::String DocumentName(IDocument *document) override {
    return ZEL::String::FromUtf8(static_cast<FakeDocument *>(document)->name);
  }
  DWORD DocumentStatus(IDocument *) override { return 0; }
  bool ApplicationVisible() override { return true; }
  void ShowDocumentWindows(IDocument *document, int command) override {
    shown.push_back({document, command});
  }
  void ShowOnly(IDocument *document) override { only = document; }
  void FireDocumentsShown() override { ++fired; }

  IDocument *active = nullptr;
  IDocument *only = nullptr;
  std::vector<IDocument *> open, closed;
  std::vector<std::pair<IDocument *, int>> shown;
  int fired = 0;
};

// The frame under the bar: a button's command reaches the manager by the command's id, as the
// document manager's command rows take it.
class RoutingFrame final : public owl::TWindow {
 public:
  RoutingFrame() : owl::TWindow(nullptr, u"frame") {}
  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override {
    CComPtr<IVEKCommand> command;
    DWORD commandId = 0;
    if (manager && SUCCEEDED(VEK::GetCommandClass()->GetCommandByHandle(id, &command.p)) &&
        command && SUCCEEDED(command->GetId(&commandId))) {
      manager->OnButtonCommand(commandId);
      return 0;
    }
    return owl::TWindow::EvCommand(id, control, notifyCode);
  }
  DocButtonManager *manager = nullptr;
};

class DocButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    if (!VEK::GetCommandClass())
      VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
    frame = new RoutingFrame();
    frame->Attr.Style = WS_POPUP | WS_VISIBLE;
    frame->Attr.W = 900;
    frame->Attr.H = 200;
    ASSERT_TRUE(frame->Create());
    bar = new ZELControls::ZELDocStatusBar(frame);
    bar->Attr.Style |= WS_CHILD | WS_VISIBLE;
    bar->Attr.W = 900;
    ASSERT_TRUE(bar->Create());
    manager = std::make_unique<DocButtonManager>(bar, &owner, 0x4321, false);
    frame->manager = manager.get();
  }
  void TearDown() override {
    frame->manager = nullptr;
    manager.reset();
    frame->Destroy();
    delete frame;
    qv::testing::ResetWindowSystem();
  }
  IDocument *Open(FakeDocument &d) {
    owner.open.push_back(d.Face());
    manager->AddDocument(d.Face());
    return d.Face();
  }
  void Close(IDocument *d) {
    owner.open.erase(std::find(owner.open.begin(), owner.open.end(), d));
    manager->RemoveDocument(d);
  }
  // The gadgets of the bar in order, as 'A' for show-all and the document's name.
  std::string Order() {
    std::string order;
    for (owl::TGadget *g = bar->FirstGadget(); g; g = bar->NextGadget(*g)) {
      if (g == manager->ShowAllButton()) order += 'A';
      for (size_t n = 0; n < manager->Count(); ++n)
        if (g == manager->GadgetOf(manager->DocumentAt(n)))
          order += static_cast<FakeDocument *>(manager->DocumentAt(n))->name;
    }
    return order;
  }

  FakeOwner owner;
  RoutingFrame *frame = nullptr;
  ZELControls::ZELDocStatusBar *bar = nullptr;
  std::unique_ptr<DocButtonManager> manager;
  FakeDocument a{"a"}, b{"b"}, c{"c"};
};

// The application's event sink: keeps what it is told.
class EventSink final : public ISubject {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = (iid == IID_IUnknown || iid == IID_ISubject) ? static_cast<ISubject *>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Notify(DWORD id, void *args) override {
    seen.push_back({id, reinterpret_cast<ULONG_PTR>(args)});
    return S_OK;
  }
  STDMETHODIMP Attach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP Detach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP AttachForEvent(IObserver *, DWORD, DWORD) override { return E_NOTIMPL; }
  std::vector<std::pair<DWORD, ULONG_PTR>> seen;
};

class DocumentsShown : public dmtest::ManagerTest {};

TEST_F(DocumentsShown, TheApplicationsSinkHearsItWithTheArgumentFour) {
  EventSink sink;
  app.subject = &sink;
  FireDocumentsShownEvent();
  app.subject = nullptr;
  EXPECT_EQ(
      sink.seen,
      (std::vector<std::pair<DWORD, ULONG_PTR>>{{kDocumentsShownEvent, kDocumentsShownArgument}}));
}

TEST_F(DocButtonsTest, ShowAllComesWithTheSecondDocumentAndIdsStayContiguous) {
  Open(a);
  EXPECT_EQ(Order(), "a");
  EXPECT_EQ(manager->ShowAllButton(), nullptr);
  Open(b);
  Open(c);
  EXPECT_EQ(Order(), "Aabc");
  EXPECT_EQ(manager->CommandOf(c.Face()), 0x43210002u);
  // Closing the middle one renumbers; closing the active one selects the last left.
  owner.active = c.Face();
  Close(b.Face());
  EXPECT_EQ(Order(), "Aac");
  EXPECT_EQ(manager->CommandOf(a.Face()), 0x43210000u);
  EXPECT_EQ(manager->CommandOf(c.Face()), 0x43210001u);
  EXPECT_EQ(manager->ShowAllId(), 0x4321FFFFu);
  Close(c.Face());
  EXPECT_EQ(owner.active, a.Face());
  EXPECT_EQ(Order(), "a");
  EXPECT_EQ(manager->RemoveDocument(nullptr), S_FALSE);
  EXPECT_EQ(manager->RemoveDocument(b.Face()), S_OK);  // no button: nothing
}

TEST_F(DocButtonsTest, ThirtyTwoDocumentsLeaveTheShowAllIdToTheShowAllButton) {
  std::deque<FakeDocument> docs;
  for (int i = 0; i < 32; ++i) Open(docs.emplace_back(std::string(1, char('a' + i % 26))));
  EXPECT_EQ(manager->CommandOf(docs[31].Face()), 0x4321001Fu);
  owner.only = nullptr;
  owner.shown.clear();
  manager->OnButtonCommand(manager->ShowAllId());
  EXPECT_EQ(owner.only, nullptr);  // every document shown, none selected
  EXPECT_EQ(owner.shown.size(), 32u);
  manager->OnButtonCommand(0x4321001F);
  EXPECT_EQ(owner.only, docs[31].Face());
}

TEST_F(DocButtonsTest, ImagesFollowTheStatusWithTheTestBitFirst) {
  struct Case {
    DWORD status;
    int image, frames;
  } cases[] = {
      {0, 88, 1},
      {kStateCrossed, 85, 1},
      {kStateChanged, 92, 1},
      {kStateChanged | kStateCrossed, 91, 1},
      {kStateChanged | kStateWave, 89, 9},
      {kStateChanged | kStateCrossed | kStateWave, 86, 9},
      {kStateWave, 88, 1},  // the wave only with the changed bit
      {kStateTest, 90, 2},
      {kStateTest | kStateChanged | kStateWave, 90, 2},
      {kStateTest | kStateCrossed, 87, 2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ImageOf(c.status).resource, c.image) << std::hex << c.status;
    EXPECT_EQ(ImageOf(c.status).frames, c.frames) << std::hex << c.status;
  }
}

TEST_F(DocButtonsTest, CyclingMenuAndBalloonsWithoutTarget) {
  Open(a);
  EXPECT_FALSE(manager->CanBringToFront(manager->CommandOf(a.Face())));  // one document
  Open(b);
  Open(c);
  owner.active = a.Face();
  EXPECT_FALSE(manager->CanBringToFront(manager->CommandOf(a.Face())));  // the active one
  EXPECT_TRUE(manager->CanBringToFront(manager->CommandOf(b.Face())));
  manager->SelectNextDocument(false);
  EXPECT_EQ(owner.active, c.Face());
  manager->SelectNextDocument(true);
  EXPECT_EQ(owner.active, a.Face());
  FakeDocument none{"none"};
  EXPECT_EQ(manager->BalloonTarget(3, none.Face()), nullptr);
  EXPECT_FALSE(manager->ShowBalloonTip(3, none.Face(), ZEL::String(u"t"), 0, ZEL::String(u"x")));
  EXPECT_EQ(manager->BalloonTarget(2, nullptr), manager->ShowAllButton());
}

TEST_F(DocButtonsTest, AButtonClickedHidesTheOtherDocumentsAndItsCloseImageClosesItsOwn) {
  Open(a);
  Open(b);
  Open(c);
  qv::testing::PumpUntilIdle();
  auto *gadget = static_cast<ZELControls::DocumentGadget *>(manager->GadgetOf(b.Face()));
  ASSERT_NE(gadget, nullptr);
  const auto click = [&](const owl::TPoint &inGadget) {
    POINT p{gadget->GetBounds().left + inGadget.x, gadget->GetBounds().top + inGadget.y};
    ::ClientToScreen(bar->GetHandle(), &p);
    qv::win::InjectMouse(qv::win::MouseEvent::Move, p);
    qv::testing::PumpUntilIdle();
    qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, p);
    qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, p);
    qv::testing::PumpUntilIdle();
  };
  const owl::TRect bounds = gadget->GetBounds();
  click(owl::TPoint(6, bounds.Height() / 2));
  EXPECT_EQ(owner.only, b.Face());
  EXPECT_EQ(owner.active, b.Face());
  EXPECT_EQ(owner.shown,
            (std::vector<std::pair<IDocument *, int>>{{a.Face(), SW_HIDE}, {c.Face(), SW_HIDE}}));
  EXPECT_TRUE(owner.closed.empty());
  // The close image shows while the pointer is over the button; a click on it closes the
  // document and selects nothing.
  owner.shown.clear();
  owner.only = nullptr;
  const owl::TRect close = gadget->GetCloseRect();
  ASSERT_FALSE(close.IsEmpty());
  click(owl::TPoint((close.left + close.right) / 2, (close.top + close.bottom) / 2));
  EXPECT_EQ(owner.closed, std::vector<IDocument *>{b.Face()});
  EXPECT_EQ(owner.only, nullptr);
  EXPECT_TRUE(owner.shown.empty());
}

// A pressed button's command, run by the frame through the command class as every command
// is, reaches the owner's command handler with the button's id (the show-all button's too).
TEST_F(DocButtonsTest, TheButtonsCommandsRunThroughTheOwnersHandler) {
  Open(a);
  Open(b);
  auto run = [](owl::TGadget *gadget) {
    ASSERT_NE(gadget, nullptr);
    IVEKCommandClass *commands = VEK::GetCommandClass();
    ASSERT_EQ(commands->IsInvalidHandle(DWORD(gadget->GetId())), 0);
    commands->ExecuteByHandle(DWORD(gadget->GetId()));
  };
  run(manager->GadgetOf(b.Face()));
  run(manager->ShowAllButton());
  EXPECT_EQ(owner.handler.ran, (std::vector<DWORD>{manager->ButtonId(1), manager->ShowAllId()}));
}

}  // namespace
}  // namespace trevotest
