// The MDI child over fake view windows: created maximised or hidden, its caption, hiding
// instead of closing and the Window menu's show, no close record for the last visible view,
// activation making the view current (never for a condemned one), the view's least size and
// the site notifications.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "controls/ui/monitordpi.h"
#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "trevo/frames/mdichild.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/frame_fixtures.h"

namespace trevotest {
namespace {

// The child takes Window() as its client window and asks the rest through the HostedView calls.
// Tests steer the answers by setting the public fields, and read hidden back to see what the child
// did to it.
class FakeHostedView : public HostedView {
 public:
  FakeHostedView(const char *title, FakeView *context, std::vector<DWORD> *notes)
      : window(new owl::TWindow(nullptr, u"view")), context(context), title(title), notes(notes) {}
  owl::TWindow *Window() override { return window; }
  IDocView *Context() override { return context; }
  bool IsHidden() override { return hidden; }
  void SetHidden(bool h) override { hidden = h; }
  DWORD ViewClassId() override { return 0x90010002; }
  LONG Instance() override { return 1; }
  DWORD ViewClassFlags() override { return classFlags; }
  ZEL::String Title() override { return ZEL::String::FromUtf8(title); }
  owl::TDocument *Document() override { return nullptr; }
  bool IsLastVisibleView() override { return lastVisible; }
  // The id is noted before the record is touched, so notes keeps the order of arrival. Only a
  // sizing notification has its record cast and filled in; a null notes switches the recording off
  // but not the answer.
  void Notify(DWORD id, void *record) override {
    if (notes) notes->push_back(id);
    if (id == SiteNotification::Sizing) {
      auto *r = static_cast<SiteNotification::SizingRecord *>(record);
      r->minimum[0] = minWidth;
      r->minimum[1] = minHeight;
    }
  }
  owl::TWindow *window;
  FakeView *context;
  std::string title;
  std::vector<DWORD> *notes;
  bool hidden = false;
  bool lastVisible = false;
  DWORD classFlags = 0;
  int minWidth = 0, minHeight = 0;
};

// Close records of every child (a closed child is deleted with its window), and what the
// children announced.
int g_closeRecords = 0;
// Shared by every test in the process, so SetUp empties it together with g_closeRecords.
std::vector<zeltest::PersistantWnd::Announcement> g_announced;

// Keeps its findings in the globals rather than in members, since a test reads the count after the
// child object has gone.
class CountingChild : public TrevoMDIChild {
 public:
  // The OWL child is a virtual base: the most derived class constructs it.
  CountingChild(owl::TMDIClient &client, HostedView *view, bool hideOnClose, bool hidden)
      : owl::TMDIChild(client, nullptr, view->Window()),
        TrevoMDIChild(client, nullptr, view, hideOnClose, hidden) {}
  // The call is not passed on to the base class, so announcements end here. Only those with the
  // OpenCloseWindow message count as close records.
  void Announce(const Announcement &a) override {
    g_announced.push_back(a);
    if (a.message == VEKIds::OpenCloseWindow) ++g_closeRecords;
  }
};

class MDIChildTest : public ::testing::Test {
 protected:
  // The order matters: the framework comes before the command class is looked up, the client
  // before the frame that takes it by reference, and the frame's window before FakeMainFrame,
  // which needs its handle.
  void SetUp() override {
    g_closeRecords = 0;
    g_announced.clear();
    EnsureFramework();
    // The registry outlives a single test, so the class object is registered only when no earlier
    // test has done it.
    if (!VEK::GetCommandClass())
      VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
    client = new owl::TMDIClient();
    frame = new owl::TDecoratedMDIFrame(u"Frame", owl::TResId(), *client);
    frame->Attr.W = 900;
    frame->Attr.H = 700;
    // IsWindowVisible also looks at the parents: with a hidden frame the tests would find every
    // child hidden, however it was created.
    frame->Attr.Style |= WS_VISIBLE;
    ASSERT_TRUE(frame->Create());
    main = std::make_unique<FakeMainFrame>(frame->GetHandle(), &log);
    main->client = client->GetHandle();
  }
  // The frame's window goes first and takes the children's windows with it. The Window menu list
  // is static and would otherwise carry its entries into the next test.
  void TearDown() override {
    frame->Destroy();
    delete frame;
    main.reset();
    ViewSiteBase::ClearWindowMenu();
    qv::testing::ResetWindowSystem();
  }
  // The returned pointer is good only while the child's window lives. A test that really closes a
  // child keeps the HWND instead and asks IsWindow about that. The pump lets messages posted
  // during creation arrive before the test looks at anything.
  CountingChild *Child(FakeHostedView &view, bool hideOnClose = false, bool hidden = false) {
    auto *child = new CountingChild(*client, &view, hideOnClose, hidden);
    child->Attr.W = 300;
    child->Attr.H = 200;
    EXPECT_TRUE(child->Create());
    qv::testing::PumpUntilIdle();
    return child;
  }
  // Texts come in list order with their mnemonic numbers, as in "&1 doc: A", so a comparison
  // checks both the order and the numbering.
  std::vector<std::string> MenuEntries() {
    std::vector<std::string> texts;
    for (const CComPtr<IVEKCommand> &c : ViewSiteBase::WindowMenuCommands()) {
      ZEL::String text;
      c->GetMenuText(text.Out());
      texts.push_back(text.ToUtf8());
    }
    return texts;
  }

  // Views outlive the children, which go in TearDown.
  FakeHostedView &View(const char *title, FakeView *context, std::vector<DWORD> *notes = nullptr) {
    return views.emplace_back(title, context, notes);
  }

  CallLog log;
  // A deque, because the children hold pointers to its elements: adding at the end of a deque
  // leaves earlier elements in place, where a vector could move them.
  std::deque<FakeHostedView> views;
  owl::TMDIClient *client = nullptr;
  owl::TDecoratedMDIFrame *frame = nullptr;
  std::unique_ptr<FakeMainFrame> main;
  // Declared after log and before the two views, which take the addresses of both.
  FakeDocument doc{"doc"};
  FakeView a{"A", &doc, &log}, b{"B", &doc, &log};
  std::vector<DWORD> notes;
};

TEST_F(MDIChildTest, ChildrenComeMaximisedAfterAMaximisedOneAndHiddenWhenAsked) {
  FakeHostedView &va = View("doc: A", &a, nullptr);
  FakeHostedView &vb = View("doc: B", &b, nullptr);
  FakeView c{"C", &doc, &log};
  FakeHostedView &vc = View("doc: C", &c, nullptr);
  // Created first so that the last check can show that neither a later child nor a maximised one
  // brings it into view.
  CountingChild *hidden = Child(vc, false, true);
  EXPECT_FALSE(IsWindowVisible(hidden->GetHandle()));
  EXPECT_TRUE(vc.IsHidden());
  CountingChild *first = Child(va);
  EXPECT_FALSE(IsZoomed(first->GetHandle()));
  ShowWindow(first->GetHandle(), SW_MAXIMIZE);
  // The child active at this moment is maximised, and the new one takes over that state; first,
  // created with no maximised child about, came up at normal size.
  CountingChild *second = Child(vb);
  EXPECT_TRUE(IsZoomed(second->GetHandle()));
  EXPECT_FALSE(IsWindowVisible(hidden->GetHandle()));
  // Each child is a registered context of its view, named by the view's title.
  EXPECT_EQ(TrevoAppContext::FindContext(second), &b);
  EXPECT_EQ(TrevoAppContext::GetViewSiteType(&a), MDIChildViewSite);
}

// Maximised, the child's client area (the view, with its scroll bar at the bottom) ends at
// the MDI client's bottom and right edges, also after the frame is sized again.
TEST_F(MDIChildTest, AMaximisedChildsClientAreaEndsWhereTheMDIClientEnds) {
  FakeHostedView &va = View("doc: A", &a, nullptr);
  CountingChild *child = Child(va);
  ShowWindow(child->GetHandle(), SW_MAXIMIZE);
  qv::testing::PumpUntilIdle();
  // The 0 stands for the frame as SetUp made it, checked without sizing; the second round makes
  // the frame 700 by 560 and checks that the maximised child has followed.
  for (int height : {0, 560}) {
    if (height) {
      SetWindowPos(frame->GetHandle(), nullptr, 0, 0, 700, height, SWP_NOMOVE | SWP_NOZORDER);
      qv::testing::PumpUntilIdle();
    }
    RECT area{}, inner{};
    GetClientRect(client->GetHandle(), &area);
    GetClientRect(child->GetHandle(), &inner);
    // The rectangle is passed as its two corner points, which brings it into the MDI client's
    // coordinates, where it can be compared with area.
    MapWindowPoints(child->GetHandle(), client->GetHandle(), reinterpret_cast<POINT *>(&inner), 2);
    EXPECT_TRUE(IsZoomed(child->GetHandle()));
    EXPECT_EQ(inner.left, area.left) << height;
    EXPECT_EQ(inner.right, area.right) << height;
    EXPECT_EQ(inner.bottom, area.bottom) << height;
    // Only the caption bar lies above it, inside the client.
    EXPECT_EQ(inner.top, area.top + child->CaptionHeight()) << height;
  }
}

TEST_F(MDIChildTest, TheCaptionTakesTheIndexWhenPositive) {
  FakeHostedView &va = View("doc: A", &a, nullptr);
  CountingChild *child = Child(va);
  struct Case {
    const char16_t *name;
    int index;
    const char *caption;
  } cases[] = {{u"Data", 2, "Data:2"}, {u"Data", 0, "Data"}, {u"Other", -1, "Data"}};
  // The cases run on one child and depend on their order: an index of 0 gives the bare name, while
  // -1 leaves the caption as it was, so "Other" never shows and "Data" remains from the case
  // before. The call returns true even then.
  for (const Case &c : cases) {
    EXPECT_TRUE(child->SetDocTitle(c.name, c.index));
    EXPECT_EQ(child->CaptionText().ToUtf8(), c.caption) << c.index;
  }
}

TEST_F(MDIChildTest, HidingInsteadOfClosingAndTheWindowMenuShowingItAgain) {
  FakeHostedView &va = View("doc: A", &a, nullptr);
  FakeHostedView &vb = View("doc: B", &b, nullptr);
  CountingChild *first = Child(va, true);
  CountingChild *second = Child(vb, true);
  EXPECT_EQ(MenuEntries(), (std::vector<std::string>{"&1 doc: A", "&2 doc: B"}));
  // With hideOnClose set, WM_CLOSE leaves the window and its context registration in place, so
  // first may still be used below.
  SendMessageW(first->GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(first->GetHandle()));
  EXPECT_TRUE(va.IsHidden());
  EXPECT_EQ(TrevoAppContext::FindContext(first), &a);
  // The Window menu's entry of the site shows it again through the command table.
  ASSERT_FALSE(ViewSiteBase::WindowMenuCommands().empty());
  DWORD handle = 0;
  // Goes through the command's handle rather than calling CmShowWindow directly, so the command's
  // registration is tested too.
  ViewSiteBase::WindowMenuCommands().front()->GetHandle(&handle);
  EXPECT_EQ(VEK::GetCommandClass()->ExecuteByHandle(handle), S_OK);
  EXPECT_TRUE(IsWindowVisible(first->GetHandle()));
  EXPECT_FALSE(va.IsHidden());
  // An iconic child comes back restored.
  ShowWindow(first->GetHandle(), SW_MINIMIZE);
  first->CmShowWindow();
  EXPECT_FALSE(IsIconic(first->GetHandle()));
  EXPECT_EQ(g_closeRecords, 0);

  // The document's last visible view closes, without a close record.
  vb.lastVisible = true;
  // This child was also created with hideOnClose, but the last visible view overrides that and the
  // window is destroyed. The handle is taken beforehand because second is no longer usable after
  // the close.
  HWND gone = second->GetHandle();
  SendMessageW(gone, WM_CLOSE, 0, 0);
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(g_closeRecords, 0);
  EXPECT_EQ(TrevoAppContext::GetViewSiteType(&b), UnknownViewSite);
  EXPECT_EQ(MenuEntries(), (std::vector<std::string>{"&1 doc: A"}));
}

// A child that notes where its caption buttons stood at each frame paint.
class PaintNotingChild final : public CountingChild {
 public:
  // As the most derived class here, this one constructs the virtual base; the owl::TMDIChild
  // initialiser in CountingChild is then skipped.
  PaintNotingChild(owl::TMDIClient &client, HostedView *view)
      : owl::TMDIChild(client, nullptr, view->Window()),
        CountingChild(client, view, false, false) {}
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    // The base handles the message first, so the bar is read with the layout that was just
    // painted.
    const owl::TResult result = CountingChild::WindowProc(msg, p1, p2);
    if (msg == WM_NCPAINT && GetHandle() && !::IsIconic(GetHandle())) {
      RECT r{};
      ::GetWindowRect(GetHandle(), &r);
      // The bar is measured from the window's left edge, so its right end can be compared with the
      // plain window width: at a width of 600, barRight should be 600 and buttonsLeft above 300.
      painted.push_back({Bar().barRect.right, Bar().buttonsLeft, int(r.right - r.left)});
    }
    return result;
  }
  struct Paint {
    int barRight, buttonsLeft, width;
  };
  std::vector<Paint> painted;
};

// After a minimise and a restore the caption is painted over the restored window: the bar
// spans it and its buttons stand at its right end.
TEST_F(MDIChildTest, TheCaptionFollowsAMinimiseAndARestore) {
  FakeHostedView &va = View("doc: A", &a, nullptr);
  auto *child = new PaintNotingChild(*client, &va);
  child->Attr.W = 600;
  child->Attr.H = 300;
  ASSERT_TRUE(child->Create());
  qv::testing::PumpUntilIdle();
  const HWND hwnd = child->GetHandle();
  ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  qv::testing::PumpUntilIdle();
  ASSERT_TRUE(::IsIconic(hwnd));
  // Drops the paints from creation and minimising, so that what remains belongs to the restore.
  child->painted.clear();
  ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  qv::testing::PumpUntilIdle();
  ASSERT_FALSE(::IsIconic(hwnd));
  // Without this the loop below would pass on an empty list. Each paint has to be right, not just
  // the last, so a first paint with the iconic layout fails too.
  ASSERT_FALSE(child->painted.empty()) << "no frame paint after the restore";
  for (const PaintNotingChild::Paint &p : child->painted) {
    EXPECT_EQ(p.barRight, p.width);
    EXPECT_GT(p.buttonsLeft, p.width / 2) << "the buttons on the left";
  }
  ASSERT_NE(child->Bar().DockOrFloatButton(), nullptr);
  EXPECT_TRUE(child->Bar().DockOrFloatButton()->visible);
}

// Here hideOnClose and lastVisible are both false: the window is destroyed and the close is
// announced exactly once, in contrast to the last visible view.
TEST_F(MDIChildTest, AViewThatIsNotTheLastRecordsItsCloseOnce) {
  FakeHostedView &va = View("doc: A", &a, nullptr);
  CountingChild *child = Child(va);
  HWND gone = child->GetHandle();
  SendMessageW(gone, WM_CLOSE, 0, 0);
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(g_closeRecords, 1);
  EXPECT_EQ(TrevoAppContext::GetViewSiteType(&a), UnknownViewSite);
}

TEST_F(MDIChildTest, ActivationMakesTheViewCurrentUnlessItIsCondemned) {
  FakeHostedView &va = View("doc: A", &a, nullptr);
  FakeHostedView &vb = View("doc: B", &b, nullptr);
  CountingChild *first = Child(va);
  CountingChild *second = Child(vb);
  // The child created last is the active one, so activating first is a real change and a has to
  // become current through it.
  SendMessageW(client->GetHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first->GetHandle()),
               0);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(TrevoAppContext::GetCurrentContext(), &a);
  second->ViewIsCondemned(nullptr);
  // Emptied so that the log shows only what the next call does, which for a condemned view is
  // nothing.
  log.lines.clear();
  second->EstablishMenuToolBarContext();
  EXPECT_EQ(TrevoAppContext::GetCurrentContext(), &a);
  EXPECT_EQ(log.Joined(), "");
  // A condemned site has no Window-menu entry.
  first->RebuildWindowMenu();
  EXPECT_EQ(MenuEntries(), std::vector<std::string>{"&1 doc: A"});
}

// The dragged edge gives way and the opposite one stays. With a least size of 300 by 200, dragging
// the left edge of a rectangle from 100 to 300 (200 wide) puts left at 300 - 300 = 0. At the top
// right, right becomes 100 + 300 = 400 and top 200 - 200 = 0. The 500 by 500 case is large enough
// and stays unchanged.
TEST_F(MDIChildTest, TheViewsLeastSizeHoldsTheOppositeEdge) {
  FakeHostedView &va = View("doc: A", &a, &notes);
  va.minWidth = 300;
  va.minHeight = 200;
  CountingChild *child = Child(va);
  struct Case {
    uint edge;
    owl::TRect in, out;
  } cases[] = {
      {WMSZ_LEFT, {100, 100, 300, 400}, {0, 100, 300, 400}},
      {WMSZ_TOPRIGHT, {100, 100, 300, 200}, {100, 0, 400, 200}},
      {WMSZ_BOTTOMRIGHT, {100, 100, 300, 200}, {100, 100, 400, 300}},
      {WMSZ_BOTTOMLEFT, {100, 100, 300, 200}, {0, 100, 300, 300}},
      {WMSZ_BOTTOM, {0, 0, 500, 500}, {0, 0, 500, 500}},
  };
  for (const Case &c : cases) {
    owl::TRect r = c.in;
    EXPECT_TRUE(child->EvSizing(c.edge, r));
    EXPECT_EQ(r, c.out) << c.edge;
  }
}

// Activation leaves the child's own caption: what WM_NCACTIVATE shows is what the child's
// own frame painting draws in that state (not the standard caption drawn over it).
TEST_F(MDIChildTest, ActivationKeepsTheChildsOwnCaption) {
  FakeHostedView &va = View("doc: A", &a, nullptr);
  CountingChild *child = Child(va);
  HWND h = child->GetHandle();
  ShowWindow(h, SW_SHOW);
  qv::testing::PumpUntilIdle();
  RECT window{}, client{};
  GetWindowRect(h, &window);
  GetClientRect(h, &client);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  // In client coordinates the caption lies above the origin, so this is negative: a caption 24
  // high gives -12.
  const int captionY = (window.top - origin.y) / 2;  // the middle of the caption row
  auto row = [&] {
    std::vector<COLORREF> px;
    for (int x = 0; x < client.right; x += 3) px.push_back(qv::testing::SurfacePixel(h, {x, captionY}));
    return px;
  };
  // Inactive comes first because the new child starts active, so both rounds change the state.
  for (BOOL state : {FALSE, TRUE}) {
    SendMessageW(h, WM_NCACTIVATE, state, 0);
    qv::testing::PumpUntilIdle();
    const std::vector<COLORREF> shown = row();
    // Forces a full frame paint in the same state; the row read before it must already look the
    // same.
    RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(shown, row()) << state;
    EXPECT_EQ(child->IsActive(), state != FALSE);
  }
}

TEST_F(MDIChildTest, MovesSizingAndActivationReachTheView) {
  FakeHostedView &va = View("doc: A", &a, &notes);
  CountingChild *child = Child(va);
  // Creating the child notifies the view as well; the exact comparison at the end must see only
  // the four messages sent here.
  notes.clear();
  SendMessageW(child->GetHandle(), WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_TRUE(child->InSizeMove());
  SendMessageW(child->GetHandle(), WM_EXITSIZEMOVE, 0, 0);
  SendMessageW(child->GetHandle(), WM_NCACTIVATE, TRUE, 0);
  MINMAXINFO info{};
  SendMessageW(child->GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_FALSE(child->InSizeMove());
  EXPECT_TRUE(child->IsActive());
  const std::vector<DWORD> expected = {SiteNotification::EnterSizeMove,
                                       SiteNotification::ExitSizeMove, SiteNotification::NcActivate,
                                       SiteNotification::MinMaxInfo};
  EXPECT_EQ(notes, expected);
}

}  // namespace
}  // namespace trevotest

namespace trevotest {
namespace {

// The children on a 144-DPI monitor.
class MDIChildFrameTest : public MDIChildTest {
 protected:
  // Monitor and awareness are set before the base SetUp, as that creates the frame, which must
  // already find 144 DPI. TearDown goes the other way round and destroys the windows before the
  // monitors are reset.
  void SetUp() override {
    const qv::win::MonitorConfig monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144};
    qv::win::SetMonitors(&monitor, 1);
    EnablePerMonitorDpiAwareness();
    MDIChildTest::SetUp();
  }
  void TearDown() override {
    MDIChildTest::TearDown();
    qv::win::ResetMonitors();
  }
};

TEST_F(MDIChildFrameTest, TheSelfDrawnFrameScalesWithTheDpi) {
  struct Case {
    int dpi, border, ellipse, pen;
  } cases[] = {{96, 6, 12, 2}, {144, 9, 18, 3}, {120, 7, 15, 2}};
  for (const Case &c : cases) {
    EXPECT_EQ(TrevoMDIChild::FrameBorder(c.dpi), c.border) << c.dpi;
    EXPECT_EQ(TrevoMDIChild::CornerEllipse(c.dpi), c.ellipse) << c.dpi;
    EXPECT_EQ(TrevoMDIChild::OutlinePen(c.dpi), c.pen) << c.dpi;
  }
  FakeHostedView &va = View("doc: A", &a, nullptr);
  CountingChild *child = Child(va);
  RECT window{}, client{};
  GetWindowRect(child->GetHandle(), &window);
  GetClientRect(child->GetHandle(), &client);
  POINT origin{0, 0};
  ClientToScreen(child->GetHandle(), &origin);
  // The 9 is the border for 144 DPI from the table above. It holds for left, right and bottom; at
  // the top the caption takes the place of the border.
  EXPECT_EQ(origin.x - window.left, 9);
  EXPECT_EQ(window.right - (origin.x + client.right), 9);
  EXPECT_EQ(window.bottom - (origin.y + client.bottom), 9);
  EXPECT_EQ(origin.y - window.top, child->CaptionHeight());
  // The maximise button answers as border.
  const RECT maxButton = child->Bar().MaximiseButton()->GetRect();
  const POINT inMax{window.left + (maxButton.left + maxButton.right) / 2,
                    window.top + (maxButton.top + maxButton.bottom) / 2};
  EXPECT_EQ(SendMessageW(child->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(inMax.x, inMax.y)),
            HTBORDER);
  // Painting the rounded frame has the MDI client repaint what lies under the window.
  qv::testing::PumpUntilIdle();
  // Empties the update region, so that whatever is due afterwards comes from the frame paint. The
  // member needs this-> because the local RECT has the same name.
  ValidateRect(this->client->GetHandle(), nullptr);
  SendMessageW(child->GetHandle(), WM_NCPAINT, 1, 0);
  RECT under = window, due{};
  MapWindowPoints(nullptr, this->client->GetHandle(), reinterpret_cast<POINT *>(&under), 2);
  // The repaint has to reach 2 pixels beyond the window on each side, then cut to the client area,
  // since an update region cannot extend past it.
  InflateRect(&under, 2, 2);
  RECT area{};
  GetClientRect(this->client->GetHandle(), &area);
  IntersectRect(&under, &under, &area);
  ASSERT_TRUE(GetUpdateRect(this->client->GetHandle(), &due, FALSE));
  RECT all{};
  // The union equals due only when due already contains all of under; a larger repaint is accepted
  // as well.
  UnionRect(&all, &due, &under);
  EXPECT_TRUE(EqualRect(&all, &due)) << due.left << "," << due.top << " " << due.right << ","
                                      << due.bottom;
  // Maximised: only the caption stays.
  ShowWindow(child->GetHandle(), SW_MAXIMIZE);
  GetWindowRect(child->GetHandle(), &window);
  origin = {0, 0};
  ClientToScreen(child->GetHandle(), &origin);
  EXPECT_EQ(origin.x, window.left);
  EXPECT_EQ(origin.y - window.top, child->CaptionHeight());
}

}  // namespace
}  // namespace trevotest
