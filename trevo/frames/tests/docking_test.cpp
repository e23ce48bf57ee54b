// Floating and docking a view: the dock rectangles, the saved view-state record, and the
// moves as window messages through a document's handler tree (a fake tree whose recorder
// stands for the macro recorder and the document's store): a view floats and docks back in
// the same window, replays repeat the moves, Alt asks for "DockAll", a refused dock keeps
// reporting, the cascade, tool windows, the main frame's move, full screen, the refused
// minimise, a display change and the frames disabled with the main frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "controls/ui/monitordpi.h"
#include "framework/commands/commands.h"
#include "framework/views/placement.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/owl/docview/docview.h"
#include "platform/owl/menus/menu.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"
#include "platform/win/geometry.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/metrics.h"
#include "platform/win/presenter.h"
#include "trevo/frames/docking.h"
#include "trevo/frames/floatframe.h"
#include "trevo/frames/mdichild.h"
#include "trevo/frames/mdiclient.h"
#include "trevo/layouts/layouts.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/frame_fixtures.h"
#include "trevo/views/frametrace.h"
#include "vekexe/captioncolours.h"

namespace trevotest {
namespace {

using namespace Trevo::docking;

// The view class id a FakeHosted reports unless a test sets another. Together with the instance
// number it makes up the 64-bit window id that the messages and the store's keys carry.
constexpr DWORD kViewType = 0x90010002;

TEST(DockRectangles, InsideKeepsThePlaceElseTheCascadeStartWithTheSizeCut) {
  // Each row gives a rectangle in client coordinates, the client's size, the DPI and the expected
  // result. The last row shows the rounding: 80 % of 801 by 601 is 640.8 by 480.8, cut to 640 by
  // 480, so the result ends at 37 + 640 = 677 and 37 + 480 = 517.
  struct Case {
    RECT inClient;
    SIZE client;
    int dpi;
    RECT expected;
  } cases[] = {
      // Wholly inside: the same place.
      {{100, 50, 400, 350}, {800, 600}, 96, {100, 50, 400, 350}},
      {{0, 0, 800, 600}, {800, 600}, 96, {0, 0, 800, 600}},
      // Partly outside, at 96 and 144 DPI: (37, 37) or (55, 55), the size kept.
      {{-10, 50, 290, 350}, {800, 600}, 96, {37, 37, 337, 337}},
      {{700, 500, 900, 700}, {800, 600}, 144, {55, 55, 255, 255}},
      // Larger than the client: each larger side cut to 80 % of the client's.
      {{-50, -50, 950, 450}, {800, 600}, 96, {37, 37, 677, 537}},
      {{-50, -50, 950, 750}, {801, 601}, 96, {37, 37, 677, 517}},
  };
  for (const Case &c : cases) {
    const RECT r = DockRectangle(c.inClient, c.client, c.dpi, c.dpi);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.inClient.left << "," << c.inClient.top;
  }
  // The step is 37 at 96 DPI, scaled with the fraction dropped: 37 * 144 / 96 = 55.5 gives 55, and
  // 37 * 120 / 96 = 46.25 gives 46.
  EXPECT_EQ(CascadeStep(96), 37);
  EXPECT_EQ(CascadeStep(144), 55);
  EXPECT_EQ(CascadeStep(120), 46);
}

TEST(SavedViewState, OnlyAWholeRecordWithItsSignatureIsRead) {
  // Four 32-bit words: the signature, the view type, the instance and the show state as a
  // WM_SYSCOMMAND value, here SC_MAXIMIZE.
  const DWORD good[4] = {0x114, kViewType, 0x00030001, 0xF030};
  const auto *bytes = reinterpret_cast<const BYTE *>(good);
  const auto state = ReadSavedViewState(bytes, sizeof good);
  ASSERT_TRUE(state);
  // The shift binds before the bitwise or, so the instance fills the upper half of the id and the
  // type the lower half.
  EXPECT_EQ(state->windowId, uint64_t(0x00030001) << 32 | kViewType);
  EXPECT_EQ(state->showState, 0xF030u);
  // One byte short of the 16 a record needs, then no data at all, then a full record whose first
  // word differs: each must give an empty result rather than a partly filled state.
  EXPECT_FALSE(ReadSavedViewState(bytes, 15));
  EXPECT_FALSE(ReadSavedViewState(nullptr, 16));
  const DWORD foreign[4] = {0x1814, kViewType, 1, 0xF030};
  EXPECT_FALSE(ReadSavedViewState(reinterpret_cast<const BYTE *>(foreign), sizeof foreign));
  // The trace text names the second half of the instance first.
  EXPECT_EQ(VEKPlacement::WindowIdText(uint64_t(0x00030001) << 32 | kViewType),
            "WindowId: { VEKId: 0x90010002, 3, 1}");
}

// ---------------------------------------------------------------------------------------
// A document's tree: a root with the view's node and a recorder that keeps every message it
// sees and files the last one per key in a store.

struct Seen {
  // One message as the recorder saw it. Fields the message does not carry stay zero, so a kind of
  // 0 is meaningful just for the ids that fill it.
  DWORD id, flags;
  DWORD kind;  // Flags of a position, the value of a state or an open request
  RECT rect;
};

// Notes each message and then stores it if its key is a registrar key. It returns 0 for all of
// them. As the first handler under the root it sees what the windows are about to see, and it can
// also be sent messages directly to fill the store without involving the windows.
class Recorder final : public MessageHandler {
 public:
  explicit Recorder(ISettingsRegistrar *store) : m_store(store) {}
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    Seen seen{};
    message->GetId(&seen.id);
    message->GetFlags(&seen.flags);
    const void *data = nullptr;
    if (SUCCEEDED(message->GetData(&data)) && data) {
      const BYTE *record = static_cast<const BYTE *>(data);
      if (seen.id == VEKPlacement::PositionWindowEx) {
        // A position record starts with signature, type and instance, 12 bytes; the rectangle
        // takes the next 16, so the kind lies at 28. State and open requests have no rectangle,
        // and their value lies at 12.
        std::memcpy(&seen.rect, record + 12, sizeof seen.rect);
        std::memcpy(&seen.kind, record + 28, sizeof seen.kind);
      } else if (seen.id == VEKPlacement::SetViewState ||
                 seen.id == VEKIds::OpenCloseWindow) {
        std::memcpy(&seen.kind, record + 12, sizeof seen.kind);
      }
    }
    seen_.push_back(seen);
    CComPtr<IUnknown> key;
    CComPtr<ISettingsRegistrarKey> registrarKey;
    if (SUCCEEDED(message->GetKey(&key.p)) && key &&
        SUCCEEDED(key->QueryInterface(IID_ISettingsRegistrarKey,
                                      reinterpret_cast<void **>(&registrarKey.p))))
      m_store->Store(registrarKey, message);
    return 0;
  }
  // Returns copies in the order of arrival, so a result stays valid when a test clears seen_
  // afterwards.
  std::vector<Seen> Of(DWORD id) const {
    std::vector<Seen> out;
    for (const Seen &s : seen_)
      if (s.id == id) out.push_back(s);
    return out;
  }
  std::vector<Seen> seen_;

 private:
  ISettingsRegistrar *m_store;
};

// The hosted view as the frames see it, with plain fields in place of a real view. Tests may swap
// the window or the class id, but must do so before a child is created around the view. Context,
// node and store are borrowed from the fixture.
class FakeHosted : public HostedView {
 public:
  FakeHosted(FakeView *context, IMessageHandler *node, ISettingsRegistrar *store, LONG instance)
      : window(new owl::TWindow(nullptr, u"view")),
        context(context),
        node(node),
        store(store),
        instance(instance) {}
  owl::TWindow *Window() override { return window; }
  IDocView *Context() override { return context; }
  bool IsHidden() override { return hidden; }
  void SetHidden(bool h) override { hidden = h; }
  DWORD ViewClassId() override { return classId; }
  LONG Instance() override { return instance; }
  DWORD ViewClassFlags() override { return 0; }
  ZEL::String Title() override { return ZEL::String::FromUtf8(context->name); }
  owl::TDocument *Document() override { return nullptr; }
  bool IsLastVisibleView() override { return false; }
  void Notify(DWORD, void *) override {}
  IMessageHandler *MessageNode() override { return node; }
  ISettingsRegistrar *WindowStateStore() override { return store; }
  // Instance in the upper half, class id in the lower: instance 1 of the default type is
  // 0x0000000190010002. WindowId::FromPacked takes this form.
  uint64_t Id() const { return uint64_t(uint32_t(instance)) << 32 | classId; }

  owl::TWindow *window;
  DWORD classId = kViewType;
  FakeView *context;
  IMessageHandler *node;
  ISettingsRegistrar *store;
  LONG instance;
  bool hidden = false;
};

// The main frame as a dock target that may refuse.
class DockFrame : public owl::TDecoratedMDIFrame, public AbstractDockTarget {
 public:
  explicit DockFrame(TrevoMDIClient &client)
      : owl::TDecoratedMDIFrame(u"Main", owl::TResId(), client), m_client(client) {}
  bool Dock(AbstractDockSource &source, const RECT *rect, bool rectIsClient) override {
    // Counted before the refusal is looked at, so docks tells how often a dock was attempted, not
    // how often it succeeded.
    ++docks;
    return !refuse && m_client.DockView(source, rect, rectIsClient);
  }
  // The main frame disables its floating frames with itself.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    // Runs before the base class handles the message, so the floating frames change state together
    // with the main frame, whoever called EnableWindow.
    if (msg == WM_ENABLE) EnableFloatingFramesWith(GetHandle(), p1 != 0);
    return owl::TDecoratedMDIFrame::WindowProc(msg, p1, p2);
  }
  int docks = 0;
  bool refuse = false;

 private:
  TrevoMDIClient &m_client;
};

// Builds a main frame of 1000 by 800 on one simulated monitor, a handler tree of root, recorder
// and view node, and the store the recorder fills. The tests add views with View, put them in MDI
// children with Child and float them with Float. Floating and docking finish in a posted message,
// so a test pumps the queue before it looks at the result.
class DockingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    // The registry outlives a single test, so the class is registered just when it is not there
    // yet.
    if (!VEK::GetCommandClass())
      VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
    // One monitor of 1600 by 1000 at 96 DPI, with a work area 40 pixels lower in height. The
    // cascade steps of 37 and the full-screen size expected below depend on these numbers.
    const qv::win::MonitorConfig monitors[] = {{{0, 0, 1600, 1000}, {0, 0, 1600, 960}, 96}};
    qv::win::SetMonitors(monitors, 1);
    ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, 0x80000001, IID_ISettingsRegistrar,
                                                      reinterpret_cast<void **>(&store.p)),
              S_OK);
    root = new AppMessageHandler();
    root->Release();  // the first reference is the CComPtr's
    // The store files each message before the windows see it.
    recorder = new Recorder(store);
    root->AddHandler(recorder);
    // Attach takes over the reference the new object starts with; assigning it instead would add a
    // second one.
    node.Attach(new AppMessageHandler(root));
    client = new TrevoMDIClient();
    frame = new DockFrame(*client);
    frame->Attr.X = 0;
    frame->Attr.Y = 0;
    frame->Attr.W = 1000;
    frame->Attr.H = 800;
    frame->Attr.Style |= WS_VISIBLE;
    ASSERT_TRUE(frame->Create());
    main = std::make_unique<FakeMainFrame>(frame->GetHandle(), &log);
    main->client = client->GetHandle();
  }
  void TearDown() override {
    // The floating frames go first, while the main frame that owns them and the fixture's views
    // still exist. The pump then lets their closing finish before the main frame is destroyed.
    for (FloatingFrame *f : FloatingViewFrames()) ::SendMessageW(f->GetHandle(), WM_CLOSE, 0, 0);
    qv::testing::PumpUntilIdle();
    frame->Destroy();
    delete frame;
    main.reset();
    ViewSiteBase::ClearWindowMenu();
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }

  // The returned reference and the pointer to the context stay valid while more views are added,
  // because a deque does not move its elements when it grows at the end; a vector would.
  FakeHosted &View(const char *name, LONG instance = 1) {
    contexts.emplace_back(name, &doc, &log);
    return views.emplace_back(&contexts.back(), node, store, instance);
  }
  // Creates the MDI child at a place in client coordinates, 400 by 300 at (20, 20) by default. The
  // pump lets the posted messages of the creation run, so that they do not turn up later among a
  // test's recorded ones.
  TrevoMDIChild *Child(FakeHosted &view, RECT at = {20, 20, 420, 320}) {
    auto *child = new TrevoMDIChild(*client, nullptr, &view, false, false);
    child->Attr.X = at.left;
    child->Attr.Y = at.top;
    child->Attr.W = at.right - at.left;
    child->Attr.H = at.bottom - at.top;
    EXPECT_TRUE(child->Create());
    qv::testing::PumpUntilIdle();
    return child;
  }
  // The child made here is gone once the view floats, so it is not returned. The result is null
  // when the view did not float, which callers check.
  FloatingFrame *Float(FakeHosted &view) {
    auto *child = Child(view);
    child->RequestFloat();
    qv::testing::PumpUntilIdle();
    return FloatingViewFrameOf(FrameOf(view));
  }
  // The view's window keeps its handle through each move, so its parent tells where it is now: an
  // MDI child or a floating frame.
  static HWND FrameOf(FakeHosted &view) { return ::GetParent(view.window->GetHandle()); }
  HWND ActiveChild() {
    return reinterpret_cast<HWND>(::SendMessageW(client->GetHandle(), WM_MDIGETACTIVE, 0, 0));
  }
  // A stored message, as a replay hands it to the tree.
  void Replay(FakeHosted &view, RECT rect, DWORD kind) {
    // Goes in at the root, so the recorder files the message before the view's node gets it, as
    // with a message the windows send themselves. A kind of 1 asks for docked, 2 for floating.
    VEKMessageSender sender;
    zeltest::PersistantWnd::Send(
        sender, root,
        {VEKPlacement::PositionWindowEx, VEKPlacement::WindowId::FromPacked(view.Id()), rect, kind,
         0x180020});
  }
  RECT ChildRect(HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, client->GetHandle(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }

  // Documents of views that are OWL views; they outlive the windows.
  std::deque<std::unique_ptr<owl::TDocument>> owlDocuments;
  CallLog log;
  FakeDocument doc{"doc"};
  std::deque<FakeView> contexts;
  std::deque<FakeHosted> views;
  // Declared before the recorder, which keeps a plain pointer to it: members are destroyed in
  // reverse order, so the store is released last of these.
  CComPtr<ISettingsRegistrar> store;
  CComPtr<AppMessageHandler> root;
  CComPtr<AppMessageHandler> node;
  CComPtr<Recorder> recorder;
  TrevoMDIClient *client = nullptr;
  DockFrame *frame = nullptr;
  std::unique_ptr<FakeMainFrame> main;
};

// Follows one view out and back. The view's window handle is kept from the start and compared
// after each move: the frames around it are made and destroyed, the view itself is just given a
// new parent.
TEST_F(DockingTest, AViewFloatsAndDocksBackInTheSameWindowAndBothMovesAreRecorded) {
  FakeHosted &view = View("doc: A");
  TrevoMDIChild *child = Child(view);
  const HWND childWindow = child->GetHandle();
  const HWND viewWindow = view.window->GetHandle();
  RECT screen{};
  ::GetWindowRect(childWindow, &screen);

  // Drops the messages of the child's creation, so that the count of one below covers the request
  // alone.
  recorder->seen_.clear();
  child->RequestFloat();
  // The request goes first; the move waits for the posted message.
  auto requests = recorder->Of(VEKPlacement::PositionWindowEx);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, 2u);
  EXPECT_EQ(requests[0].flags, 0x180020u);  // recorded: no flag 1
  // A floating position is recorded in screen coordinates; the docking request further down is
  // checked in the client's coordinates.
  EXPECT_EQ(requests[0].rect.left, screen.left);
  EXPECT_TRUE(::IsWindow(childWindow));
  qv::testing::PumpUntilIdle();

  // The only child floated: it is gone, no child is active, the context is on the frame.
  EXPECT_FALSE(::IsWindow(childWindow));
  EXPECT_EQ(ActiveChild(), nullptr);
  EXPECT_EQ(view.window->GetHandle(), viewWindow);
  FloatingFrame *floating = FloatingViewFrameOf(::GetParent(viewWindow));
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->View(), &view);
  // Being owned by the main frame keeps the floating frame in front of it and lets it go with the
  // main frame.
  EXPECT_EQ(::GetWindow(floating->GetHandle(), GW_OWNER), frame->GetHandle());
  EXPECT_EQ(TrevoAppContext::GetCurrentSite(), static_cast<AbstractViewSite *>(floating));
  EXPECT_EQ(TrevoAppContext::GetCurrentContext(), view.Context());
  // The view lies under the caption strip.
  RECT inFrame{};
  ::GetWindowRect(viewWindow, &inFrame);
  POINT top{inFrame.left, inFrame.top};
  ::ScreenToClient(floating->GetHandle(), &top);
  EXPECT_EQ(top.y, FrameViewSiteBase::StripHeight());

  // Dock from a place wholly over the client: the same place on the screen.
  ::SetWindowPos(floating->GetHandle(), nullptr, 100, 120, 300, 200, SWP_NOZORDER);
  recorder->seen_.clear();
  floating->SendDockMessage(true);
  requests = recorder->Of(VEKPlacement::PositionWindowEx);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, 1u);
  EXPECT_EQ(requests[0].flags, 0x180020u);
  // The screen rectangle of the floating frame, 100 + 300 and 120 + 200, mapped to the client. It
  // lies wholly inside, so docking keeps it rather than moving it to the cascade start.
  RECT expected{100, 120, 400, 320};
  ::MapWindowPoints(nullptr, client->GetHandle(), reinterpret_cast<POINT *>(&expected), 2);
  EXPECT_EQ(requests[0].rect.left, expected.left);
  EXPECT_EQ(requests[0].rect.top, expected.top);
  qv::testing::PumpUntilIdle();

  EXPECT_TRUE(FloatingViewFrames().empty());
  EXPECT_EQ(view.window->GetHandle(), viewWindow);
  const HWND docked = ::GetParent(viewWindow);
  ASSERT_NE(docked, nullptr);
  // The docked frame is a new MDI child, hence a direct child window of the MDI client.
  EXPECT_EQ(::GetParent(docked), client->GetHandle());
  const RECT place = ChildRect(docked);
  EXPECT_EQ(place.left, expected.left);
  EXPECT_EQ(place.top, expected.top);
  EXPECT_EQ(place.right - place.left, 300);
  // The new child carries the document icon, large and small.
  EXPECT_NE(::SendMessageW(docked, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(docked, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(DockingTest, ADockedOwlViewGivesItsMenuDescriptorToTheNewChild) {
  FakeHosted &view = View("doc: A");
  // The view window here is itself an OWL view and needs a document behind it. The document is
  // held by the fixture so that it outlives the window.
  auto &document =
      owlDocuments.emplace_back(new owl::TDocument(static_cast<owl::TDocManager *>(nullptr)));
  auto *own = new owl::TWindowView(*document);
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), u"&Trace");
  // The six numbers are the menu's popups per group, in the order file, edit, container, object,
  // window, help. The single popup is in the object group, which the last two checks look for.
  own->SetViewMenu(new owl::TMenuDescr(bar, 0, 0, 0, 1, 0, 0));
  // The default window is replaced before anything was created around it, so no frame holds the
  // old pointer.
  delete view.window;
  view.window = own;
  FloatingFrame *floating = Float(view);
  ASSERT_NE(floating, nullptr);
  floating->SendDockMessage(true);
  qv::testing::PumpUntilIdle();
  ASSERT_TRUE(FloatingViewFrames().empty());
  auto *docked = dynamic_cast<owl::TFrameWindow *>(
      owl::TWindow::GetWindowPtr(::GetParent(own->GetHandle())));
  ASSERT_NE(docked, nullptr);
  const owl::TMenuDescr *menu = docked->GetMenuDescr();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetGroupCount(owl::TMenuDescr::ObjectGroup), 1);
  EXPECT_EQ(menu->GetGroupCount(owl::TMenuDescr::FileGroup), 0);
}

// Four cases of a replayed position: kind 1 moves a docked view, 2 floats it, 2 moves a floating
// one, 1 docks it. The message names the wanted kind, and the window decides between a move and a
// change of frame by what it is at present.
TEST_F(DockingTest, ReplaysFloatDockOrOnlyMoveByTheFlagsAndTheWindowsKind) {
  FakeHosted &view = View("doc: A");
  TrevoMDIChild *child = Child(view);
  const HWND childWindow = child->GetHandle();
  // The window's own kind: a move only.
  Replay(view, RECT{30, 40, 330, 240}, 1);
  qv::testing::PumpUntilIdle();
  ASSERT_TRUE(::IsWindow(childWindow));
  EXPECT_EQ(ChildRect(childWindow).left, 30);
  EXPECT_EQ(ChildRect(childWindow).top, 40);
  // Flags 2 floats a docked view.
  Replay(view, RECT{200, 200, 500, 400}, 2);
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(childWindow));
  FloatingFrame *floating = FloatingViewFrameOf(FrameOf(view));
  ASSERT_NE(floating, nullptr);
  // Flags 2 again only moves the floating frame; Flags 1 docks it.
  Replay(view, RECT{300, 250, 700, 550}, 2);
  // Read without pumping first: a plain move is done while the message is handled, whereas
  // floating and docking wait for a posted message.
  RECT r{};
  ::GetWindowRect(floating->GetHandle(), &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 250);
  Replay(view, RECT{10, 10, 310, 210}, 1);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(FloatingViewFrames().empty());
  EXPECT_EQ(::GetParent(FrameOf(view)), client->GetHandle());
}

TEST_F(DockingTest, ANewChildTakesItsStoredPlaceQuietlyTheExtendedRecordFirst) {
  // Stores a position of the view as its document's store keeps it.
  auto put = [&](FakeHosted &view, DWORD message, RECT rect) {
    const VEKPlacement::WindowId id = VEKPlacement::WindowId::FromPacked(view.Id());
    CComPtr<ISettingsRegistrarKey> key;
    // The message id is part of the key, so the plain and the extended record of one view lie side
    // by side in the store and neither replaces the other.
    ASSERT_EQ(VEK::GetKeyFactory()->CreateKeyWith2(message, id.viewTypeId, DWORD(id.instance),
                                                   &VEKPlacement::WindowKeySpace, &key.p),
              S_OK);
    VEKPlacement::PositionRecord record;
    // The signature packs one argument type into every four bits. The plain record's covers id,
    // instance and rectangle, so the kind set further down is not part of what it describes.
    if (message == VEKPlacement::PositionWindow)
      record.signature = VEKARG_ID | VEKARG_UINT32 << 4 | VEKARG_RECT << 8;
    record.type = id.viewTypeId;
    record.instance = DWORD(id.instance);
    record.rect = rect;
    record.kind = 1;
    CComPtr<IMessage> stored;
    VEKMessageMaker::Get()->MakeMessage(message, 0x180028, 0, key, &record, &stored.p);
    ASSERT_NE(stored, nullptr);
    // Stored directly rather than sent, so the recorder's list has no trace of it.
    ASSERT_EQ(store->Store(key, stored), S_OK);
  };
  struct Case {
    bool plain, extended;
    // The four combinations: with nothing stored the child stays at the 20 it was created with,
    // the plain record alone gives 50, and the extended one gives 70 whether or not the plain one
    // is there.
    LONG left;  // where the child stands in the client
  } cases[] = {{false, false, 20}, {true, false, 50}, {true, true, 70}, {false, true, 70}};
  LONG instance = 10;
  for (const Case &c : cases) {
    // A new instance number for each case, since the store keeps what earlier cases put in it.
    FakeHosted &view = View("doc: A", ++instance);
    if (c.plain) put(view, VEKPlacement::PositionWindow, RECT{50, 60, 350, 260});
    if (c.extended) put(view, VEKPlacement::PositionWindowEx, RECT{70, 80, 370, 280});
    recorder->seen_.clear();
    TrevoMDIChild *child = Child(view);
    EXPECT_EQ(ChildRect(child->GetHandle()).left, c.left) << instance;
    // The stored place is taken without being announced again.
    if (c.plain || c.extended)
      for (const Seen &seen : recorder->Of(VEKPlacement::PositionWindowEx))
        EXPECT_NE(seen.rect.left, c.left) << instance;
  }
}

// A view of class Framework_2 fills the client when the store has no place for it; a stored place
// wins, and a view of another class keeps the place it was created with.
TEST_F(DockingTest, TheMainTraceViewWithoutAStoredPlaceFillsTheClientAndAnnouncesIt) {
  RECT area{};
  ::GetClientRect(client->GetHandle(), &area);
  struct Case {
    bool mainView, stored;
    RECT expected;
  } cases[] = {{true, false, area},
               {true, true, RECT{70, 80, 370, 280}},
               {false, false, RECT{20, 20, 420, 320}}};
  LONG instance = 30;
  for (const Case &c : cases) {
    FakeHosted &view = View("doc: A", ++instance);
    if (c.mainView) view.classId = VEKIds::Framework_2();
    if (c.stored) {
      VEKMessageSender sender;
      // Sent to the recorder instead of the root: it files the position without passing it through
      // the rest of the tree. The list is cleared afterwards, so this message cannot pass for an
      // announcement.
      zeltest::PersistantWnd::Send(sender, recorder,
                                   {VEKPlacement::PositionWindowEx,
                                    VEKPlacement::WindowId::FromPacked(view.Id()),
                                    RECT{70, 80, 370, 280}, 1, 0x180020});
    }
    recorder->seen_.clear();
    TrevoMDIChild *child = Child(view);
    const RECT at = ChildRect(child->GetHandle());
    EXPECT_EQ(at.left, c.expected.left) << instance;
    EXPECT_EQ(at.top, c.expected.top) << instance;
    EXPECT_EQ(at.right, c.expected.right) << instance;
    EXPECT_EQ(at.bottom, c.expected.bottom) << instance;
    // The filled place is announced, not recorded, so that a save keeps it.
    bool announced = false;
    for (const Seen &seen : recorder->Of(VEKPlacement::PositionWindowEx))
      announced = announced || (seen.rect.left == area.left && seen.rect.top == area.top &&
                                seen.rect.right == area.right && seen.rect.bottom == area.bottom &&
                                (seen.flags & VEKPlacement::NotRecorded) != 0);
    // Announced exactly in the first case, where the child chose its place itself. The flag that
    // marks it as not recorded keeps it out of a macro.
    EXPECT_EQ(announced, c.mainView && !c.stored) << instance;
  }
}

TEST_F(DockingTest, ADockedViewGivesItsTitleToItsNewChild) {
  // A view window that passes its document's title up to its frame.
  class TitledWindow : public owl::TWindow {
   public:
    TitledWindow() : owl::TWindow(nullptr, u"view") {}
    // Ignores the title it is handed and passes on a fixed one with number 2, so the caption "doc:
    // A:2" can come from nowhere but this override.
    bool SetDocTitle(LPCWSTR, int) override { return owl::TWindow::SetDocTitle(u"doc: A", 2); }
  };
  FakeHosted &view = View("doc: A");
  delete view.window;
  view.window = new TitledWindow();
  FloatingFrame *floating = Float(view);
  ASSERT_NE(floating, nullptr);
  floating->SendDockMessage(true);
  qv::testing::PumpUntilIdle();
  ASSERT_TRUE(FloatingViewFrames().empty());
  auto *docked =
      dynamic_cast<TrevoMDIChild *>(owl::TWindow::GetWindowPtr(FrameOf(view)));
  ASSERT_NE(docked, nullptr);
  EXPECT_EQ(docked->CaptionText(), ZEL::String(u"doc: A:2"));
}

// Three ways a new child gets its view state: nothing stored announces one restore, a child
// created hidden announces nothing, and a stored SC_MAXIMIZE is applied.
TEST_F(DockingTest, ANewChildTakesItsStoredViewStateElseAnnouncesAQuietRestore) {
  // Nothing stored: a restore, announced as not recorded.
  FakeHosted &plain = View("doc: A", 21);
  recorder->seen_.clear();
  TrevoMDIChild *first = Child(plain);
  const auto states = recorder->Of(VEKPlacement::SetViewState);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].kind, DWORD(SC_RESTORE));
  EXPECT_NE(states[0].flags & VEKPlacement::NotRecorded, 0u);
  EXPECT_FALSE(::IsZoomed(first->GetHandle()));
  // A view created hidden is left as it is.
  FakeHosted &hidden = View("doc: C", 23);
  recorder->seen_.clear();
  ASSERT_TRUE((new TrevoMDIChild(*client, nullptr, &hidden, false, true))->Create());
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(recorder->Of(VEKPlacement::SetViewState).empty());
  // Stored maximised: the child comes back maximised.
  FakeHosted &big = View("doc: B", 22);
  VEKMessageSender sender;
  zeltest::PersistantWnd::Send(
      sender, recorder,
      {VEKPlacement::SetViewState, VEKPlacement::WindowId::FromPacked(big.Id()), RECT{},
       SC_MAXIMIZE, 0x100020});
  EXPECT_TRUE(::IsZoomed(Child(big)->GetHandle()));
}

TEST_F(DockingTest, ViewStatesAndClosesComeBackThroughTheTree) {
  FakeHosted &view = View("doc: A");
  TrevoMDIChild *child = Child(view);
  const HWND window = child->GetHandle();
  const VEKPlacement::WindowId id = VEKPlacement::WindowId::FromPacked(view.Id());
  VEKMessageSender sender;
  auto send = [&](DWORD message, VEKPlacement::WindowId to, DWORD value) {
    zeltest::PersistantWnd::Send(sender, root, {message, to, RECT{}, value, 0x100020});
    qv::testing::PumpUntilIdle();
  };
  // The same message for the next instance number comes first: it travels the same tree, and this
  // window must leave it alone.
  send(VEKPlacement::SetViewState, {id.viewTypeId, id.instance + 1}, SC_MAXIMIZE);
  EXPECT_FALSE(::IsZoomed(window));
  send(VEKPlacement::SetViewState, id, SC_MAXIMIZE);
  EXPECT_TRUE(::IsZoomed(window));
  send(VEKPlacement::SetViewState, id, SC_RESTORE);
  EXPECT_FALSE(::IsZoomed(window));
  // Open 1 is not the window's; open 0 closes it.
  send(VEKIds::OpenCloseWindow, id, 1);
  EXPECT_TRUE(::IsWindow(window));
  send(VEKIds::OpenCloseWindow, id, 0);
  EXPECT_FALSE(::IsWindow(window));
}

// A layout's restore acting on the fake document: its messages go through the tree, and an
// open request shows the window it names again, as the document does for its views.
class TreeRestoreTarget final : public Layout::RestoreTarget {
 public:
  explicit TreeRestoreTarget(IMessageHandler *root) : m_root(root) {}
  bool HasDocument() override { return true; }
  void SetCloseWithLastView(bool) override {}
  void DestroyDocumentContextWindows() override {}
  void HideFloatingFrames() override { TrevoAppFrameWindow::HideFloatingFrames(); }
  void HandleMessage(IMessage *message) override {
    DWORD id = 0;
    message->GetId(&id);
    const void *data = nullptr;
    // An open request shows the floating frame whose packed id matches, without activating it.
    // This balances HideFloatingFrames, which hides them for the restore. The message then goes on
    // to the tree in either case.
    if (id == VEKIds::OpenCloseWindow && SUCCEEDED(message->GetData(&data)) && data) {
      DWORD record[3] = {};  // type, instance, open; after the signature
      std::memcpy(record, static_cast<const BYTE *>(data) + 4, sizeof record);
      for (FloatingFrame *f : FloatingViewFrames())
        if (f->GetWindowId() == (uint64_t(record[1]) << 32 | record[0]) && record[2] == 1)
          ::ShowWindow(f->GetHandle(), SW_SHOWNA);
    }
    m_root->HandleMessage(message);
  }
  void ArrangeIcons() override {}
  void Notify(bool) override {}

 private:
  IMessageHandler *m_root;
};

// Captures two MDI children and one floating frame, disturbs all three and restores the captured
// text. Places, the maximised state and visibility must come back, and no message sent on the way
// may count as the user's own action.
TEST_F(DockingTest, ALayoutCapturedFromTheWindowsPutsThemBackWithoutBeingRecorded) {
  FakeHosted &a = View("doc: A", 1);
  FakeHosted &b = View("doc: B", 2);
  FakeHosted &c = View("doc: C", 3);
  // C floats before the others are made, so it is out of the MDI client when A and B are stacked
  // there. B is created last and therefore lies on top, which gives the order b, a, c below.
  FloatingFrame *fc = Float(c);
  ASSERT_NE(fc, nullptr);
  ::SetWindowPos(fc->GetHandle(), nullptr, 700, 100, 300, 250, SWP_NOZORDER | SWP_NOACTIVATE);
  TrevoMDIChild *ca = Child(a, {20, 20, 420, 320});
  TrevoMDIChild *cb = Child(b, {200, 150, 600, 450});
  qv::testing::PumpUntilIdle();

  std::vector<Layout::WinInfo> windows;
  ASSERT_EQ(Layout::CollectLayoutWindows(windows, client->GetHandle()), 0);
  ASSERT_EQ(windows.size(), 3u);
  // The top MDI child first, the floating frame last.
  EXPECT_EQ(windows[0].mWinId, b.Id());
  EXPECT_EQ(windows[1].mWinId, a.Id());
  EXPECT_EQ(windows[2].mWinId, c.Id());
  EXPECT_EQ(windows[0].mPositionWindowExFlags, 1u);
  EXPECT_EQ(windows[2].mPositionWindowExFlags, 2u);
  Layout::TypeText types;
  // Turns a type id into text and back: 0x90010002 becomes "W90010002". The reverse accepts the
  // text if it starts with W, has something after it and is hexadecimal to its end.
  types.toText = [](DWORD id) {
    char text[16];
    std::snprintf(text, sizeof text, "W%X", unsigned(id));
    return ZEL::String::FromUtf8(text);
  };
  types.toId = [](const ZEL::String &text, DWORD *id) {
    const std::string t = text.ToUtf8();
    char *end = nullptr;
    *id = DWORD(std::strtoul(t.c_str() + 1, &end, 16));
    return t.size() > 1 && t[0] == 'W' && *end == 0;
  };
  Layout::CaptureSource source;
  source.hasDocument = true;
  source.windows = windows;
  source.types = types;
  source.registrar = store;
  const Layout::CapturedValues values = Layout::CaptureLayout(Layout::WindowPositions, source);
  ASSERT_FALSE(values.text.empty());

  // Moved, maximised and hidden; the restore puts each back.
  ::SetWindowPos(ca->GetHandle(), nullptr, 300, 300, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(cb->GetHandle(), SW_MAXIMIZE);
  ::SetWindowPos(fc->GetHandle(), nullptr, 900, 500, 320, 260, SWP_NOZORDER | SWP_NOACTIVATE);
  qv::testing::PumpUntilIdle();
  // From here on the list holds the restore's messages and those it causes, so the flag check at
  // the end can demand the same of each one.
  recorder->seen_.clear();
  Layout::StoredLayout stored;
  stored.found = true;
  stored.options = Layout::WindowPositions;
  stored.text = values.text;
  TreeRestoreTarget target(root);
  Layout::RestoreServices services{types, [](DWORD) { return false; },
                                   Layout::FrameworkWindowMessages()};
  Layout::RestoreLayout(stored, target, services);
  qv::testing::PumpUntilIdle();

  const auto same = [](RECT x, RECT y) {
    return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
  };
  EXPECT_TRUE(same(ChildRect(ca->GetHandle()), RECT{20, 20, 420, 320}));
  EXPECT_FALSE(::IsZoomed(cb->GetHandle()));
  EXPECT_TRUE(same(ChildRect(cb->GetHandle()), RECT{200, 150, 600, 450}));
  RECT floating{};
  ::GetWindowRect(fc->GetHandle(), &floating);
  EXPECT_TRUE(same(floating, RECT{700, 100, 1000, 350}));
  EXPECT_TRUE(::IsWindowVisible(fc->GetHandle()));
  // Every message of the restore, and every move it caused, carries flag 1.
  ASSERT_FALSE(recorder->seen_.empty());
  for (const Seen &m : recorder->seen_) EXPECT_EQ(m.flags & 1, 1u) << std::hex << m.id;
  // At least one position for each of the three windows; a window that moves may announce itself
  // as well, so the exact number is left open.
  EXPECT_EQ(recorder->Of(VEKPlacement::PositionWindowEx).size() >= 3, true);
}

// Five kinds of window are told apart: an owned popup and another popup of the thread follow the
// main frame, while a child window, a dialog and the dialog's own popup stay enabled. The main
// frame itself is left to the caller.
TEST_F(DockingTest, TheMainFramesPopupsAndTheThreadsOtherPopupsFollowItButNoDialog) {
  auto *own = new owl::TWindow(frame, u"own popup");
  own->Attr.Style = WS_POPUP | WS_VISIBLE;
  ASSERT_TRUE(own->Create());
  auto *child = new owl::TWindow(frame, u"own child");
  child->Attr.Style = WS_CHILD | WS_VISIBLE;
  ASSERT_TRUE(child->Create());
  const HWND foreign = MakeSiteWindow();
  // A dialog of no OWL window, as a message box is.
  struct {
    DLGTEMPLATE head{WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 50, 50};
    // A dialog template is followed in memory by its menu, window class and title; a zero word for
    // each means none, the standard class and no title.
    WORD menu = 0, windowClass = 0, title = 0;
  } dialogTemplate;
  const HWND dialog =
      ::CreateDialogIndirectParamW(nullptr, &dialogTemplate.head, nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  // The dialog's own pop-up, as a combo box's drop list is: it stays with its dialog.
  const HWND control = ::CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                         dialog, nullptr, nullptr, nullptr);
  const HWND list = ::CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, control, nullptr,
                                      nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  for (bool enable : {false, true}) {
    EnablePopupsWith(*frame, enable);
    EXPECT_EQ(::IsWindowEnabled(own->GetHandle()) != FALSE, enable);
    EXPECT_EQ(::IsWindowEnabled(foreign) != FALSE, enable);
    EXPECT_TRUE(::IsWindowEnabled(child->GetHandle()));
    EXPECT_TRUE(::IsWindowEnabled(dialog));
    EXPECT_TRUE(::IsWindowEnabled(list)) << "the dialog's drop list was disabled";
    EXPECT_TRUE(::IsWindowEnabled(frame->GetHandle()));
  }
  ::DestroyWindow(dialog);
  ::DestroyWindow(foreign);
}

TEST_F(DockingTest, FloatWindowChosenFromTheChildsCaptionMenuByMouseAndKeys) {
  FakeHosted &view = View("doc: A");
  TrevoMDIChild *child = Child(view);
  RECT r{};
  ::GetWindowRect(child->GetHandle(), &r);
  const POINT caption{r.left + 60, r.top + 14};
  // Makes sure the point lies on the caption before clicking; with another hit result the right
  // click would open no caption menu and the keys would go astray.
  ASSERT_EQ(::SendMessageW(child->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)),
            HTCAPTION);
  qv::win::InjectMouse(qv::win::MouseEvent::Move, caption);
  qv::win::InjectMouse(qv::win::MouseEvent::RightDown, caption);
  qv::win::InjectMouse(qv::win::MouseEvent::RightUp, caption);
  // The keys are queued before the pump starts, because the menu runs its own loop and would not
  // return to the test. Down selects the first entry and Return chooses it.
  for (int vk : {VK_DOWN, VK_RETURN}) {
    qv::win::InjectKey(vk, true);
    qv::win::InjectKey(vk, false);
  }
  qv::testing::PumpUntilIdle();
  FloatingFrame *floating = FloatingViewFrameOf(FrameOf(view));
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->View(), &view);
}

TEST_F(DockingTest, TheChildsCaptionButtonsByMouseMaximiseMinimiseFloatAndClose) {
  FakeHosted &view = View("doc: A");
  TrevoMDIChild *child = Child(view);
  HWND h = child->GetHandle();
  // A button's rectangle is relative to the window, so the window's corner is added to reach its
  // centre on the screen. The handle is captured by reference: setting h to the second child later
  // points the same helper at it.
  auto click = [&](owlwidgets::ButtonBase *button) {
    ASSERT_NE(button, nullptr);
    RECT window{};
    ::GetWindowRect(h, &window);
    const POINT at{window.left + (button->rect.left + button->rect.right) / 2,
                   window.top + (button->rect.top + button->rect.bottom) / 2};
    qv::win::InjectMouse(qv::win::MouseEvent::Move, at);
    qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, at);
    qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, at);
    qv::testing::PumpUntilIdle();
  };
  click(child->Bar().MaximiseButton());
  EXPECT_TRUE(::IsZoomed(h));
  // Maximised, its caption lies above the client: restored by command.
  ::ShowWindow(h, SW_RESTORE);
  qv::testing::PumpUntilIdle();
  click(child->Bar().MinimiseButton());
  EXPECT_TRUE(::IsIconic(h));
  ::ShowWindow(h, SW_RESTORE);
  qv::testing::PumpUntilIdle();
  ASSERT_FALSE(::IsIconic(h));
  click(child->Bar().DockOrFloatButton());
  FloatingFrame *floating = FloatingViewFrameOf(FrameOf(view));
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->View(), &view);

  // The close button closes another child, away from the floating frame, and the close is
  // announced.
  FakeHosted &other = View("doc: B", 2);
  // Placed to the lower right so that the floating frame does not cover its caption and take the
  // click.
  TrevoMDIChild *second = Child(other, {450, 300, 850, 600});
  h = second->GetHandle();
  recorder->seen_.clear();
  click(second->Bar().CloseButtonWidget());
  EXPECT_FALSE(::IsWindow(h));
  const auto closes = recorder->Of(VEKIds::OpenCloseWindow);
  ASSERT_EQ(closes.size(), 1u);
  // An open value of 0 is a close.
  EXPECT_EQ(closes[0].kind, 0u);
}

// The drag goes from (100, 120) by 60 pixels each way, in three steps. The frame may report each
// step, but exactly one report may lack flag 1, and that is the final one; a macro thus gets one
// move and not the whole path.
TEST_F(DockingTest, AFrameDraggedByItsStripRecordsOnePositionAtTheEndAndItsButtonDocksIt) {
  FakeHosted &view = View("doc: A");
  FloatingFrame *floating = Float(view);
  ASSERT_NE(floating, nullptr);
  const HWND h = floating->GetHandle();
  ::SetWindowPos(h, nullptr, 100, 120, 400, 300, SWP_NOZORDER);
  qv::testing::PumpUntilIdle();
  POINT grip{120, FrameViewSiteBase::StripHeight() / 2};
  ::ClientToScreen(h, &grip);
  ASSERT_EQ(::SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTCAPTION);
  recorder->seen_.clear();
  qv::win::InjectMouse(qv::win::MouseEvent::Move, grip);
  qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, grip);
  for (int d : {20, 40, 60})
    qv::win::InjectMouse(qv::win::MouseEvent::Move, POINT{grip.x + d, grip.y + d});
  qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, POINT{grip.x + 60, grip.y + 60});
  qv::testing::PumpUntilIdle();
  RECT r{};
  ::GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 160);
  EXPECT_EQ(r.top, 180);
  const auto moves = recorder->Of(VEKPlacement::PositionWindowEx);
  ASSERT_FALSE(moves.empty());
  int recorded = 0;
  for (const Seen &m : moves) recorded += (m.flags & 1) == 0;
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(moves.back().flags, 0x180028u);
  EXPECT_EQ(moves.back().rect.left, 160);
  EXPECT_EQ(moves.back().kind, 2u);

  // The strip's dock button: a click docks the view at the same place on the screen.
  RECT area{};
  ::GetClientRect(h, &area);
  POINT button{-1, -1};
  // Searches the strip from the right edge at half its height for the first point that answers
  // HTBORDER, which is how the dock button shows itself. The test needs no knowledge of the
  // button's size; the -1 it starts with means not found.
  for (int x = area.right - 1; x > 0 && button.x < 0; --x) {
    POINT p{x, FrameViewSiteBase::StripHeight() / 2};
    ::ClientToScreen(h, &p);
    if (::SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTBORDER) button = p;
  }
  ASSERT_GE(button.x, 0);
  const HWND viewWindow = view.window->GetHandle();
  qv::win::InjectMouse(qv::win::MouseEvent::Move, button);
  qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, button);
  qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, button);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(FloatingViewFrames().empty());
  EXPECT_EQ(view.window->GetHandle(), viewWindow);
  const HWND docked = ::GetParent(viewWindow);
  ASSERT_NE(docked, nullptr);
  EXPECT_EQ(::GetParent(docked), client->GetHandle());
  // The place the drag ended at, in client coordinates: docking must not move the view on the
  // screen.
  RECT expected = r;
  ::MapWindowPoints(nullptr, client->GetHandle(), reinterpret_cast<POINT *>(&expected), 2);
  EXPECT_EQ(ChildRect(docked).left, expected.left);
  EXPECT_EQ(ChildRect(docked).top, expected.top);
}

// With Alt down the frame asks for all views to be docked and does not dock itself. Nothing in
// this tree carries the request out, so the frame stays, and the main frame's dock count stays 0.
TEST_F(DockingTest, AltSendsDockAllAndARefusedDockKeepsTheFrameReporting) {
  FakeHosted &view = View("doc: A");
  FloatingFrame *floating = Float(view);
  ASSERT_NE(floating, nullptr);

  qv::win::InjectKey(VK_MENU, true);
  qv::testing::PumpUntilIdle();
  recorder->seen_.clear();
  floating->SendDockMessage(true);
  qv::testing::PumpUntilIdle();
  // Releases Alt; otherwise the second request would be another DockAll.
  qv::win::ResetInputState();
  EXPECT_EQ(recorder->Of(VEKIds::DockAll).size(), 1u);
  EXPECT_EQ(frame->docks, 0);
  EXPECT_EQ(FloatingViewFrameOf(FrameOf(view)), floating);

  // No taker: the frame stays and its later moves are reported again.
  frame->refuse = true;
  floating->SendDockMessage(true);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(frame->docks, 1);
  ASSERT_EQ(FloatingViewFrameOf(FrameOf(view)), floating);
  EXPECT_EQ(TrevoAppContext::FindContext(floating), view.Context());
  // Reports are held back while a dock is under way. After the refusal a plain move must show up
  // again, which proves that the frame went back to its normal state.
  recorder->seen_.clear();
  ::SetWindowPos(floating->GetHandle(), nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_FALSE(recorder->Of(VEKPlacement::PositionWindowEx).empty());
}

TEST_F(DockingTest, DockAllCascadesAndAMaximisedViewComesBackRestored) {
  FakeHosted &a = View("doc: A", 1);
  FakeHosted &b = View("doc: B", 2);
  FakeHosted &c = View("doc: C", 3);
  for (FakeHosted *v : {&a, &b, &c}) ASSERT_NE(Float(*v), nullptr);
  // A's saved state in the store says maximised.
  VEKMessageSender sender;
  // Goes to the recorder alone: the store then says maximised while the floating frame, which
  // would act on the message, is left as it is.
  zeltest::PersistantWnd::Send(
      sender, recorder,
      {VEKPlacement::SetViewState, VEKPlacement::WindowId::FromPacked(a.Id()), RECT{}, SC_MAXIMIZE,
       0x100020});
  std::vector<FloatingFrame *> frames;
  for (FakeHosted *v : {&a, &b, &c}) frames.push_back(FloatingViewFrameOf(FrameOf(*v)));
  recorder->seen_.clear();
  DockFloatingFrames(*frame, frame->GetHandle(), client->GetHandle(), frames);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(FloatingViewFrames().empty());
  // At 96 DPI the views land at 37, 74 and 111, in the order of the list passed in.
  int step = 37;
  for (FakeHosted *v : {&a, &b, &c}) {
    const RECT r = ChildRect(FrameOf(*v));
    EXPECT_EQ(r.left, step);
    EXPECT_EQ(r.top, step);
    step += 37;
  }
  const auto resets = recorder->Of(VEKPlacement::SetViewState);
  // Just A had a stored maximised state, so one reset is sent. Its flags include 1, which keeps it
  // out of a recording.
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].flags, 0x300021u);
  CComPtr<IUnknown> object;
  ASSERT_EQ(store->Lookup(SavedViewStateKey(a.Id()), &object.p), S_OK);
  CComPtr<IMessage> saved;
  object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&saved.p));
  ASSERT_TRUE(ReadSavedViewState(saved));
  // The stored SC_MAXIMIZE, 0xF030, has been replaced by SC_RESTORE, 0xF120. Without that, A's new
  // child would read the old state and come up maximised instead of taking its step in the
  // cascade.
  EXPECT_EQ(ReadSavedViewState(saved)->showState, 0xF120u);
}

TEST_F(DockingTest, ToolWindowsFollowTheViewAndStandWhereTheyWereAfterDocking) {
  FakeHosted &view = View("doc: A");
  TrevoMDIChild *child = Child(view);
  owl::TWindow *inView = new owl::TWindow(view.window, u"trace");
  inView->Attr.Style = WS_CHILD | WS_VISIBLE;
  ASSERT_TRUE(inView->Create());
  // Two tool windows with the same owner and place; they differ in the window their property
  // names. One names a window inside the view and must follow it, the other names the main frame
  // and must stay.
  const HWND tool = MakeSiteWindow(true);
  const HWND stranger = MakeSiteWindow(true);
  for (HWND w : {tool, stranger}) {
    ::SetWindowLongPtrW(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(frame->GetHandle()));
    ::SetWindowPos(w, nullptr, 600, 500, 120, 90, SWP_NOZORDER);
  }
  ::SetPropW(tool, kToolWindowProperty, inView->GetHandle());
  ::SetPropW(stranger, kToolWindowProperty, frame->GetHandle());
  child->RequestFloat();
  qv::testing::PumpUntilIdle();
  FloatingFrame *floating = FloatingViewFrameOf(FrameOf(view));
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(::GetWindow(tool, GW_OWNER), floating->GetHandle());
  EXPECT_EQ(::GetWindow(stranger, GW_OWNER), frame->GetHandle());

  ::SetWindowPos(tool, nullptr, 650, 520, 120, 90, SWP_NOZORDER);
  floating->SendDockMessage(true);
  qv::testing::PumpUntilIdle();
  // The owner changes back to the main frame, but the tool keeps the screen position it was moved
  // to while the view floated.
  EXPECT_EQ(::GetWindow(tool, GW_OWNER), frame->GetHandle());
  RECT r{};
  ::GetWindowRect(tool, &r);
  EXPECT_EQ(r.left, 650);
  EXPECT_EQ(r.top, 520);
}

TEST_F(DockingTest, TheMainFramesMoveKeepsTheFramesBehindItAndNeverDemotesATopmostOne) {
  FakeHosted &a = View("doc: A", 1);
  FakeHosted &b = View("doc: B", 2);
  FloatingFrame *fa = Float(a);
  FloatingFrame *fb = Float(b);
  ASSERT_TRUE(fa && fb);
  ::SetWindowPos(fb->GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  std::vector<HWND> during;
  std::vector<HWND> ownersDuring;
  // Inside the callback the floating frames have no owner, so moving the main frame in the window
  // order does not drag them along. The state is noted there and checked afterwards, when the
  // owners are back.
  MoveWithFloatingFrames(frame->GetHandle(), [&] {
    during = GetSuspendedFloatingViewsInZOrder();
    for (HWND h : {fa->GetHandle(), fb->GetHandle()})
      ownersDuring.push_back(::GetWindow(h, GW_OWNER));
  });
  EXPECT_EQ(during.size(), 2u);
  EXPECT_EQ(ownersDuring, (std::vector<HWND>{nullptr, nullptr}));
  // The plain frame lies right behind the main frame; the topmost one kept its state.
  EXPECT_EQ(::GetWindowLongPtrW(fb->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, WS_EX_TOPMOST);
  // Placing a topmost window behind an ordinary one would take its topmost state away, so the call
  // refuses and returns false.
  EXPECT_FALSE(PlaceFloatingViewAfter(fb->GetHandle(), frame->GetHandle()));
  for (FloatingFrame *f : {fa, fb}) {
    EXPECT_FALSE(f->IsOwnerSuspended());
    EXPECT_EQ(::GetWindow(f->GetHandle(), GW_OWNER), frame->GetHandle());
  }
  // Restoring while another owner holds the frame is refused.
  fa->SuspendMainFrameOwner(true);
  ::SetWindowLongPtrW(fa->GetHandle(), GWLP_HWNDPARENT,
                      reinterpret_cast<LONG_PTR>(fb->GetHandle()));
  // The frame has been given another owner in the meantime, and resuming must not overwrite it.
  // The frame stays suspended until the owner is cleared, after which the same call succeeds.
  fa->SuspendMainFrameOwner(false);
  EXPECT_TRUE(fa->IsOwnerSuspended());
  ::SetWindowLongPtrW(fa->GetHandle(), GWLP_HWNDPARENT, 0);
  fa->SuspendMainFrameOwner(false);
  EXPECT_EQ(::GetWindow(fa->GetHandle(), GW_OWNER), frame->GetHandle());
}

TEST_F(DockingTest, FullScreenMinimiseAndDisplayChange) {
  FakeHosted &view = View("doc: A");
  FloatingFrame *f = Float(view);
  ASSERT_NE(f, nullptr);
  const HWND h = f->GetHandle();
  ::SetWindowPos(h, nullptr, 100, 100, 500, 400, SWP_NOZORDER);
  ::SendMessageW(h, kFullScreenMessage, 1, 0);
  ::SendMessageW(h, kFullScreenMessage, 1, 0);
  RECT r{};
  ::GetWindowRect(h, &r);
  // The whole monitor, not its work area of 960. The message was sent twice: the second must not
  // save the full-screen rectangle as the place to return to, or the 100 and 500 below would be
  // lost.
  EXPECT_EQ(r.right - r.left, 1600);
  EXPECT_EQ(r.bottom - r.top, 1000);
  ::SendMessageW(h, kFullScreenMessage, 0, 0);
  ::GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right - r.left, 500);
  ::SendMessageW(h, kFullScreenMessage, 0, 0);  // not in full screen: nothing
  ::GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 100);

  ::SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // The system command is refused by the frame, while ShowWindow bypasses that command and does
  // minimise it. This is how the display change gets a minimised frame to restore.
  EXPECT_FALSE(::IsIconic(h));
  ::ShowWindow(h, SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(h));
  const HWND foreground = ::GetForegroundWindow();
  ::SendMessageW(h, WM_DISPLAYCHANGE, 32, 0);
  EXPECT_FALSE(::IsIconic(h));
  // The frame comes back without taking the foreground from the window that has it.
  EXPECT_EQ(::GetForegroundWindow(), foreground);
}

TEST_F(DockingTest, TheCaptionStripAnswersItsTopBorderAndTheBorderColourFollowsActivation) {
  FakeHosted &view = View("doc: A");
  FloatingFrame *f = Float(view);
  ASSERT_NE(f, nullptr);
  const HWND h = f->GetHandle();
  ::SetWindowPos(h, nullptr, 200, 200, 600, 400, SWP_NOZORDER);
  EXPECT_EQ(f->CaptionHeight(), FrameViewSiteBase::StripHeight());
  // The frame carries its own icons, which the strip shows.
  EXPECT_NE(::SendMessageW(h, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_NE(::SendMessageW(h, WM_GETICON, ICON_BIG, 0), 0);
  RECT client{};
  ::GetClientRect(h, &client);
  // The sizing border's thickness at 96 DPI. Corners are larger, at least 14 pixels, so that they
  // are easy to hit.
  const int b =
      GetSystemMetricsForDpi(SM_CXPADDEDBORDER, 96) + GetSystemMetricsForDpi(SM_CYFRAME, 96);
  const int g = std::max(14, b);
  // Takes client coordinates and passes HTCLIENT as the answer found so far; points the strip does
  // not claim therefore come back as HTCLIENT.
  const auto hit = [&](int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(h, &p);
    return f->StripHitTest(p, HTCLIENT);
  };
  // The last point inside the left corner and the first one inside the right corner, so a corner
  // too small by one pixel fails.
  EXPECT_EQ(hit(g - 1, g - 1), HTTOPLEFT);
  EXPECT_EQ(hit(client.right - g, 0), HTTOPRIGHT);
  if (b > 0) EXPECT_EQ(hit(client.right / 3, b - 1), HTTOP);
  EXPECT_EQ(hit(client.right / 3, f->CaptionHeight() - 2), HTCAPTION);
  EXPECT_EQ(hit(client.right / 3, f->CaptionHeight() + 5), HTCLIENT);  // below the strip
  ::ShowWindow(h, SW_MAXIMIZE);
  ::GetClientRect(h, &client);
  EXPECT_EQ(hit(client.right / 3, 0), HTCAPTION);  // no sizing border when maximised
  ::ShowWindow(h, SW_RESTORE);

  COLORREF border = 0;
  ::SendMessageW(h, WM_NCACTIVATE, TRUE, 0);
  DwmGetWindowAttribute(h, DWMWA_BORDER_COLOR, &border, sizeof border);
  EXPECT_EQ(border, COLORREF(FindCaptionColour(10)));
  ::SendMessageW(h, WM_NCACTIVATE, FALSE, 0);
  DwmGetWindowAttribute(h, DWMWA_BORDER_COLOR, &border, sizeof border);
  EXPECT_EQ(border, COLORREF(FindCaptionColour(9)));
}

// Records the flashes asked of the desktop.
class FlashNotes final : public qv::win::IPresenter {
 public:
  void WindowCreated(HWND) override {}
  void WindowShown(HWND, bool) override {}
  void WindowMoved(HWND, const RECT &) override {}
  void WindowDestroyed(HWND) override {}
  void SurfaceUpdated(HWND, const RECT &) override {}
  void TextChanged(HWND) override {}
  void Flash(HWND hwnd, DWORD flags, UINT count) override {
    flashes.push_back({hwnd, flags, count});
  }
  struct Flashed {
    HWND hwnd;
    DWORD flags;
    UINT count;
  };
  std::vector<Flashed> flashes;
};

TEST_F(DockingTest, AClickOnAFrameDisabledWithTheMainFrameFlashesTheDialog) {
  FlashNotes notes;
  qv::win::SetPresenter(&notes);
  FakeHosted &a = View("doc: A", 1);
  FakeHosted &b = View("doc: B", 2);
  FloatingFrame *fa = Float(a);
  FloatingFrame *fb = Float(b);
  ASSERT_TRUE(fa && fb);
  ::SetWindowPos(fb->GetHandle(), nullptr, 900, 600, 200, 150, SWP_NOZORDER);
  ::EnableWindow(fb->GetHandle(), FALSE);  // disabled before: stays disabled
  // The dialog is owned by the main frame and active when the main frame is disabled, as with a
  // modal dialog. That makes it the window to flash.
  const HWND dialog = MakeSiteWindow(true);
  ::SetWindowLongPtrW(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(frame->GetHandle()));
  ::SetActiveWindow(dialog);
  ::EnableWindow(frame->GetHandle(), FALSE);
  EXPECT_FALSE(::IsWindowEnabled(fa->GetHandle()));
  // Lists the frames disabled together with the main frame. The second one was disabled before and
  // is missing here, which is why enabling the main frame leaves it disabled at the end.
  EXPECT_EQ(DisabledFloatingFrames(), std::vector<HWND>{fa->GetHandle()});
  qv::testing::ClickAt(fa->GetHandle(), POINT{100, 100});
  // The notes live on this function's stack, and the assertion that follows can leave the
  // function, so the presenter is detached first.
  qv::win::SetPresenter(nullptr);
  ASSERT_EQ(notes.flashes.size(), 1u);
  EXPECT_EQ(notes.flashes[0].hwnd, dialog);
  EXPECT_EQ(notes.flashes[0].flags, FLASHW_CAPTION);
  EXPECT_EQ(notes.flashes[0].count, 6u);
  ::EnableWindow(frame->GetHandle(), TRUE);
  EXPECT_TRUE(::IsWindowEnabled(fa->GetHandle()));
  EXPECT_FALSE(::IsWindowEnabled(fb->GetHandle()));
  EXPECT_TRUE(DisabledFloatingFrames().empty());
}

// ---------------------------------------------------------------------------------------
// The floating frame as drawn: its client covers the standard caption but for one pixel, so
// the caption strip with its dock button is the top of the window, active and inactive.

class FloatingFrameShots : public DockingTest, public ::testing::WithParamInterface<UINT> {
 protected:
  void SetUp() override {
    // The base fixture sets up a single monitor and the main frame; awareness and the second
    // monitor come on top. The parameter is the DPI the frame is drawn at.
    DockingTest::SetUp();
    EnablePerMonitorDpiAwareness();
    SetTwoMonitors();
  }
  // Windows moved to the other monitor take its DPI when the monitors are set again.
  static void SetTwoMonitors() {
    // The second monitor adjoins the first on the right, 1920 by 1440 at 144 DPI, so a window at x
    // = 1800 lies wholly on it.
    const qv::win::MonitorConfig monitors[] = {{{0, 0, 1600, 1000}, {0, 0, 1600, 960}, 96},
                                               {{1600, 0, 3520, 1440}, {1600, 0, 3520, 1440}, 144}};
    qv::win::SetMonitors(monitors, 2);
  }
  void Compare(HWND h, const std::string &name) {
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    qv::testing::PumpUntilIdle();
    // The DPI is part of the file name, giving for example "floatingframe-active-96.png". An empty
    // result from the comparison means that the pictures match.
    const std::string full = name + "-" + std::to_string(GetParam());
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  h, std::string(QV_TREVO_DATA) + "/" + full + ".png", "qv-trevo-" + full),
              "");
  }
};

TEST_P(FloatingFrameShots, TheStripIsTheTopOfTheWindowActiveAndInactive) {
  FakeHosted &view = View("Recording 1: Chart View");
  FloatingFrame *f = Float(view);
  ASSERT_NE(f, nullptr);
  const HWND h = f->GetHandle();
  const int scale = int(GetParam());
  ::SetWindowPos(h, nullptr, scale == 144 ? 1800 : 200, 200, 480 * scale / 96, 320 * scale / 96,
                 SWP_NOZORDER);
  // The first move puts the frame on its monitor, and setting the monitors again gives it that
  // monitor's DPI. The second move then sets the size once more, 480 by 320 or 720 by 480, in case
  // the change of DPI altered it.
  SetTwoMonitors();
  ::SetWindowPos(h, nullptr, scale == 144 ? 1800 : 200, 200, 480 * scale / 96, 320 * scale / 96,
                 SWP_NOZORDER);
  qv::testing::PumpUntilIdle();
  // A reference picture would be compared at the wrong scale if the frame had not taken the
  // monitor's DPI, so the test stops here in that case.
  ASSERT_EQ(GetDpiForWindow(h), GetParam());
  // The client starts one pixel below the window's top.
  RECT window{};
  ::GetWindowRect(h, &window);
  POINT origin{0, 0};
  ::ClientToScreen(h, &origin);
  EXPECT_EQ(origin.y - window.top, 1);
  ::SetActiveWindow(h);
  ::SendMessageW(h, WM_NCACTIVATE, TRUE, 0);
  Compare(h, "floatingframe-active");
  ::SendMessageW(h, WM_NCACTIVATE, FALSE, 0);
  Compare(h, "floatingframe-inactive");
}

INSTANTIATE_TEST_SUITE_P(Dpi, FloatingFrameShots, ::testing::Values(96u, 144u));

}  // namespace
}  // namespace trevotest
