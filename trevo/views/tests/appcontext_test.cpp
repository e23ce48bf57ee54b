// The application context over fake frames and views: what each switch calls in order, the
// lock deferring a switch to the last unlock, removal and destruction of views, a document's
// view order, showing one document, and the tool windows of a document.
#include <gtest/gtest.h>

#include <memory>

#include "platform/kernel/showcmd.h"
#include "platform/win/geometry.h"
#include "trevo/testing/frame_fixtures.h"
#include "trevo/views/extensionview.h"

namespace trevotest {
namespace {

using Ctx = TrevoAppContext;

// Holds the fake sites, windows and views that a test registers with the application context. The
// context's functions are static, so whatever a test registers has to be taken out again before
// the fixture goes.
class AppContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mainWindow = MakeSiteWindow();
    main = std::make_unique<FakeMainFrame>(mainWindow, &log);
  }
  // Unwinds in dependency order: views leave the context first, then locks are released, then the
  // sites and the main frame are deleted, and the windows they were made on go last.
  void TearDown() override {
    // The tool windows' root is process-wide: a document no test uses takes it.
    static FakeDocument reset("reset");
    Ctx::HideShowContextualWindows(reset.Face(), nullptr);
    // Removing the views while a lock may still be held keeps the unlocks below from switching to
    // one of them. The list can hold a view twice, as after a move between sites; removing one
    // that is not registered is allowed.
    for (IDocView *v : associated) Ctx::RemoveContext(v);
    while (Ctx::IsCommandContextLocked()) Ctx::UnlockCommandContext();
    children.clear();
    frames.clear();
    main.reset();
    for (HWND w : windows) DestroyWindow(w);
    DestroyWindow(mainWindow);
  }
  // Records the window for TearDown, which destroys in creation order. A parent made here goes
  // before its children and takes them along, so the later DestroyWindow calls on those children
  // find no window.
  HWND Window(bool visible = true, HWND parent = nullptr) {
    windows.push_back(MakeSiteWindow(visible, parent));
    return windows.back();
  }
  // The returned pointer stays valid until TearDown, since the vector holds unique pointers and
  // growing it does not move the children themselves.
  FakeChild *Child(const std::string &name, bool visible = true, HWND parent = nullptr) {
    children.push_back(std::make_unique<FakeChild>(Window(visible, parent), name, &log));
    return children.back().get();
  }
  FakeFrame *Frame(const std::string &name) {
    frames.push_back(std::make_unique<FakeFrame>(Window(), name, &log));
    return frames.back().get();
  }
  // Tests register through this helper and not through Ctx::Associate, so that TearDown knows
  // which views to remove.
  void Associate(AbstractViewSite *site, FakeView &view) {
    Ctx::Associate(site, &view, ZEL::String::FromUtf8(view.name));
    associated.push_back(&view);
  }
  // Returns the calls logged since the last call, joined by semicolons, and empties the log.
  // Called as a bare statement it discards the setup's calls, so that the next expectation covers
  // one step only.
  std::string Calls() {
    std::string all = log.Joined();
    log.lines.clear();
    return all;
  }

  // Declared ahead of the frames, children and views that hold its address, so it is destroyed
  // after them.
  CallLog log;
  HWND mainWindow = nullptr;
  std::unique_ptr<FakeMainFrame> main;
  std::vector<std::unique_ptr<FakeChild>> children;
  std::vector<std::unique_ptr<FakeFrame>> frames;
  std::vector<HWND> windows;
  std::vector<IDocView *> associated;
  FakeDocument docA{"docA"}, docB{"docB"};
  // A and B share docA while C belongs to docB, so a test can switch within one document or across
  // two.
  FakeView a{"A", &docA, &log}, b{"B", &docA, &log}, c{"C", &docB, &log};
};

// An unregistered view, null and the view already current each give false and log nothing. The
// requested context stays A too, so a refused request leaves nothing behind for a later unlock.
TEST_F(AppContextTest, UnregisteredAndCurrentContextsChangeNothing) {
  FakeChild *one = Child("one");
  Associate(one, a);
  ASSERT_TRUE(Ctx::SetContext(&a));
  Calls();
  EXPECT_FALSE(Ctx::SetContext(&b));
  EXPECT_EQ(Ctx::GetRequestedContext(), &a);
  EXPECT_FALSE(Ctx::SetContext(nullptr));
  EXPECT_FALSE(Ctx::SetContext(&a));
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(Ctx::GetCurrentContext(), &a);
  EXPECT_EQ(Ctx::GetCurrentSite(), one);
}

// The expected log fixes the order of a switch. The floating frame hears of it although no view
// was associated with it.
TEST_F(AppContextTest, ASwitchActivatesTheViewThenTellsFloatingFramesAndTheMainFrame) {
  FakeFrame *floating = Frame("float");
  FakeChild *one = Child("one");
  Associate(one, a);
  Calls();
  ASSERT_TRUE(Ctx::SetContext(&a));
  EXPECT_EQ(Calls(), "A active; sidebar show docA; float changed; site A");
  EXPECT_EQ(Ctx::GetViewSiteType(&a), MDIChildViewSite);
  EXPECT_EQ(Ctx::GetCurrentRootDocument(), docA.Face());
  (void)floating;
}

// Only top has the sink, and the view belongs to sub. The log names top for both the sidebar and
// the event, so the switch works on the root of the view's document; the event comes before the
// main frame's site call.
TEST_F(AppContextTest, TheEventSinkOfTheTopDocumentHearsOfTheSwitch) {
  FakeDocument top("top", nullptr, &log);
  top.sink = true;
  FakeDocument sub("sub", &top, &log);
  FakeView v("V", &sub, &log);
  Associate(Child("one"), v);
  Calls();
  ASSERT_TRUE(Ctx::SetContext(&v));
  EXPECT_EQ(Calls(), "V active; sidebar show top; top event 80060002 self; site V");
  // The group is keyed by the root: the sub-document's view is in it.
  EXPECT_EQ(Ctx::ViewsOf(top.Face()), std::vector<IDocView *>{&v});
}

// Under a lock SetContext gives false even for a registered view, but here that means deferred and
// not refused: the request is kept and applied when the count falls back to 0.
TEST_F(AppContextTest, LockedSwitchesWaitForTheOutermostUnlock) {
  Associate(Child("one"), a);
  Associate(Child("two"), b);
  Associate(Child("three"), c);
  Calls();

  // Nested locks: the inner unlock applies nothing.
  Ctx::LockCommandContext();
  Ctx::LockCommandContext();
  EXPECT_FALSE(Ctx::SetContext(&a));
  Ctx::UnlockCommandContext();
  EXPECT_EQ(Ctx::GetCurrentContext(), nullptr);
  EXPECT_EQ(Calls(), "");
  Ctx::UnlockCommandContext();
  EXPECT_EQ(Ctx::GetCurrentContext(), &a);
  EXPECT_EQ(Calls(), "A active; sidebar show docA; site A");

  // A then B under one lock: only B, once.
  {
    // The guard unlocks at the closing brace, so the switch has been applied when the log is read
    // below the block. The request for B leaves no trace because the one for C replaces it.
    TrevoAppContext::CommandContextLock hold;
    EXPECT_FALSE(Ctx::SetContext(&b));
    EXPECT_FALSE(Ctx::SetContext(&c));
  }
  EXPECT_EQ(Calls(), "C active; sidebar show docB; site C");

  // Asking for the current one again under the lock leaves nothing to apply.
  {
    TrevoAppContext::CommandContextLock hold;
    Ctx::SetContext(&c);
  }
  EXPECT_EQ(Calls(), "");
}

// B is current and A is requested when A is removed. The request becomes null and does not fall
// back to B, so the unlock applies null: B stops being current and the main frame gets a null
// site.
TEST_F(AppContextTest, AViewGoneWhileLockedLeavesNoCurrentContext) {
  Associate(Child("one"), a);
  Associate(Child("two"), b);
  ASSERT_TRUE(Ctx::SetContext(&b));
  Calls();
  Ctx::LockCommandContext();
  Ctx::SetContext(&a);
  Ctx::RemoveContext(&a);
  EXPECT_EQ(Ctx::GetRequestedContext(), nullptr);
  Ctx::UnlockCommandContext();
  EXPECT_EQ(Ctx::GetCurrentContext(), nullptr);
  EXPECT_EQ(Calls(), "site null");
}

// DeferRefresh(false) marks nothing, while true makes the outermost unlock activate the current
// view again and pass its site on as forced, although the context has not changed.
TEST_F(AppContextTest, AForcedRefreshWhileLockedRunsOnceAtTheUnlock) {
  Associate(Child("one"), a);
  ASSERT_TRUE(Ctx::SetContext(&a));
  Calls();
  Ctx::LockCommandContext();
  Ctx::DeferRefresh(false);
  EXPECT_FALSE(Ctx::IsRefreshPending());
  Ctx::DeferRefresh(true);
  Ctx::UnlockCommandContext();
  EXPECT_EQ(Calls(), "A active; site A forced");
  EXPECT_FALSE(Ctx::IsRefreshPending());
  // Applied once: the next lock and unlock do nothing.
  Ctx::LockCommandContext();
  Ctx::UnlockCommandContext();
  EXPECT_EQ(Calls(), "");
  // An unlock without a lock is ignored.
  Ctx::UnlockCommandContext();
  // The surplus unlock leaves the count at 0 and not at -1, which would make the next lock
  // ineffective.
  EXPECT_EQ(Ctx::LockCount(), 0);
}

TEST_F(AppContextTest, RemovingTheLastContextClearsAndTellsTheMainFrame) {
  FakeChild *one = Child("one");
  Associate(one, a);
  ASSERT_TRUE(Ctx::SetContext(&a));
  Calls();
  // Removing one never associated only clears the fields that held it.
  Ctx::RemoveContext(&b);
  EXPECT_EQ(Ctx::GetCurrentContext(), &a);
  EXPECT_EQ(Calls(), "");
  Ctx::ContextDestroyed(&a);
  EXPECT_EQ(Ctx::GetCurrentContext(), nullptr);
  EXPECT_EQ(Ctx::GetRequestedContext(), nullptr);
  EXPECT_EQ(Ctx::FindContext(one), nullptr);
  // The null site is passed on as forced here, unlike the plain "site null" of a view removed
  // under a lock.
  EXPECT_EQ(Calls(), "site null forced");
  EXPECT_TRUE(Ctx::ViewsOf(docA.Face()).empty());
  // The site left the child list with its context.
  EXPECT_TRUE(Ctx::MDIChildList().empty());
}

// B was the last child view to be current before C, so its site gets the context when the floating
// frame's view goes. The main frame is brought to the foreground after that switch.
TEST_F(AppContextTest, TheOnlyFloatingFramesViewGoingGivesTheLatestVisibleChildTheContext) {
  FakeChild *older = Child("older");
  FakeChild *hidden = Child("hidden", false);
  FakeChild *newer = Child("newer");
  FakeFrame *floating = Frame("float");
  FakeView d{"D", &docB, &log};
  Associate(older, a);
  Associate(newer, b);
  Associate(hidden, d);
  Associate(floating, c);
  ASSERT_TRUE(Ctx::SetContext(&a));
  ASSERT_TRUE(Ctx::SetContext(&d));
  ASSERT_TRUE(Ctx::SetContext(&b));
  ASSERT_TRUE(Ctx::SetContext(&c));
  Calls();
  // The frame leaves the frame list with its view; the hidden child is passed over.
  Ctx::ContextDestroyed(&c);
  EXPECT_TRUE(Ctx::FrameList().empty());
  EXPECT_EQ(Ctx::GetCurrentContext(), &b);
  EXPECT_EQ(Calls(), "B active; sidebar show docA; site B; main foreground");
  // An MDI child's view going only removes it.
  Ctx::ContextDestroyed(&b);
  // The site older is still visible and A is still registered, yet no view is promoted in place of
  // B.
  EXPECT_EQ(Ctx::GetCurrentContext(), nullptr);
  EXPECT_EQ(Calls(), "");
}

// A view sits on one site at a time: the second call empties the first site's entry and does not
// list the view twice under its document, hence the size of 1.
TEST_F(AppContextTest, AssociatingAgainMovesTheContextToTheNewSite) {
  FakeChild *one = Child("one");
  FakeFrame *floating = Frame("float");
  Associate(one, a);
  Associate(floating, a);
  EXPECT_EQ(Ctx::FindContext(one), nullptr);
  EXPECT_EQ(Ctx::FindContext(floating), &a);
  EXPECT_EQ(Ctx::GetViewSiteType(&a), FrameViewSite);
  EXPECT_EQ(Ctx::ViewsOf(docA.Face()).size(), 1u);
}

// The frame stubborn does not unregister when closed, so a loop that merely waited for the list to
// shrink would not end. Each frame is closed once, the one made last first, and the list is empty
// afterwards.
TEST_F(AppContextTest, FloatingFramesCloseUntilNoneIsLeft) {
  FakeFrame *first = Frame("first");
  FakeFrame *stubborn = Frame("stubborn");
  stubborn->unregisterOnClose = false;
  Calls();
  TrevoAppFrameWindow::CloseFloatingFrames();
  EXPECT_EQ(Calls(), "stubborn close; first close");
  EXPECT_TRUE(Ctx::FrameList().empty());
  (void)first;
}

TEST_F(AppContextTest, ViewZOrderListsChildrenLeastRecentFirstThenFrames) {
  auto *doc = new owl::TDocument(static_cast<owl::TDocManager *>(nullptr));
  auto *other = new owl::TDocument(static_cast<owl::TDocManager *>(nullptr));
  FakeChild *one = Child("one");
  FakeChild *two = Child("two", false);
  FakeChild *foreign = Child("foreign");
  FakeFrame *floating = Frame("float");
  one->view = new TrevoExtensionView(*doc, 0x11, 1, nullptr);
  two->view = new TrevoExtensionView(*doc, 0x12, 2, nullptr);
  foreign->view = new TrevoExtensionView(*other, 0x13, 3, nullptr);
  floating->view = new TrevoExtensionView(*doc, 0x14, -1, nullptr);
  FakeView v2{"V2", &docA, &log};
  Associate(one, a);
  Associate(two, v2);
  ASSERT_TRUE(Ctx::SetContext(&v2));
  ASSERT_TRUE(Ctx::SetContext(&a));
  // V2 was made current before A, so 0x12 comes ahead of 0x11, and the floating frame's 0x14
  // follows the children. The view of the other document is left out, which gives three entries.
  const std::vector<Trevo::ZOrderEntry> order = Ctx::GetViewZOrder(*doc);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].viewClass, 0x12u);
  EXPECT_FALSE(order[0].visible);
  EXPECT_EQ(order[1].viewClass, 0x11u);
  EXPECT_TRUE(order[1].visible);
  EXPECT_EQ(order[2].viewClass, 0x14u);
  EXPECT_EQ(order[2].instance, -1);
  // A view with the hidden mark makes its site count as not visible.
  EXPECT_TRUE(Ctx::IsViewSiteVisible(one));
  one->view->SetHidden(true);
  EXPECT_FALSE(Ctx::IsViewSiteVisible(one));
  // The sites live until TearDown but the documents are deleted here, so the sites drop their view
  // pointers first.
  for (FakeChild *child : {one, two, foreign}) child->view = nullptr;
  floating->view = nullptr;
  delete doc;
  delete other;
}

// The children of the client window in Z order, by name.
std::string ClientOrder(HWND client, const std::vector<std::pair<HWND, std::string>> &names) {
  std::string order;
  // GW_CHILD gives the topmost child and GW_HWNDNEXT goes downwards, so the first name is the
  // window on top. Windows missing from the list are skipped.
  for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    for (auto &[window, name] : names)
      if (window == w) order += (order.empty() ? "" : " ") + name;
  return order;
}

// The children of the two documents are interleaved, so the test can tell that each document's own
// order survives: b1 a1 b2 a2 has to become a1 a2 b1 b2.
TEST_F(AppContextTest, ShowDocumentSinksTheOtherDocumentsChildrenInTheirOrder) {
  HWND client = Window(true, mainWindow);
  main->client = client;
  FakeChild *b1 = Child("b1", true, client);
  FakeChild *a1 = Child("a1", true, client);
  FakeChild *b2 = Child("b2", true, client);
  FakeChild *a2 = Child("a2", true, client);
  FakeView c2{"C2", &docB, &log};
  Associate(b1, c);
  Associate(a1, a);
  Associate(b2, c2);
  Associate(a2, b);
  const std::vector<std::pair<HWND, std::string>> names = {
      {b1->window, "b1"}, {a1->window, "a1"}, {b2->window, "b2"}, {a2->window, "a2"}};
  // Raising the windows from the last name to the first leaves the first on top: a2, b2, a1 and b1
  // are raised in turn, which gives b1 a1 b2 a2.
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    SetWindowPos(it->first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(ClientOrder(client, names), "b1 a1 b2 a2");
  ASSERT_TRUE(Ctx::SetContext(&a));
  Calls();

  // A document without an entry changes nothing.
  FakeDocument none("none");
  Ctx::ShowDocument(none.Face());
  EXPECT_EQ(Calls(), "");

  Ctx::ShowDocument(docA.Face());
  EXPECT_EQ(ClientOrder(client, names), "a1 a2 b1 b2");
  EXPECT_FALSE(IsWindowVisible(b1->window));
  EXPECT_FALSE(IsWindowVisible(b2->window));
  EXPECT_TRUE(IsWindowVisible(a2->window));
  // The document's active view is already current: nothing switches.
  EXPECT_EQ(Ctx::GetCurrentContext(), &a);

  // The other document has no active view yet: one of its registered views is activated.
  Ctx::ShowDocument(docB.Face());
  EXPECT_TRUE(IsWindowVisible(b1->window));
  EXPECT_FALSE(IsWindowVisible(a1->window));
  EXPECT_EQ(Ctx::GetRequestedContext() == &c || Ctx::GetRequestedContext() == &c2, true);
  EXPECT_EQ(Ctx::GetCurrentRootDocument(), docB.Face());
}

// A tool window owned by the main frame answering the context question.
LRESULT ToolProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Equal strings give the same registered message id, so the question is recognised whoever
  // registered the name.
  static const UINT ask = RegisterWindowMessageW(u"VEKGetWindowContext");
  if (msg == ask) return GetWindowLongPtrW(w, GWLP_USERDATA);
  return DefWindowProcW(w, msg, wp, lp);
}

TEST_F(AppContextTest, ToolWindowsFollowTheirRootDocumentAndSilentOnesStay) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ToolProc;
  wc.lpszClassName = u"QvFrameTestTool";
  RegisterClassW(&wc);
  // Makes a popup owned by the main window. The answer is stored after creation, so a question
  // before that gets 0, just as from the silent tool with its null document.
  auto tool = [&](IDocument *answer, bool visible) {
    HWND w = CreateWindowExW(0, u"QvFrameTestTool", nullptr, WS_POPUP | (visible ? WS_VISIBLE : 0),
                             0, 0, 10, 10, mainWindow, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(answer));
    windows.push_back(w);
    return w;
  };
  // The tool of A starts hidden and that of B visible, the reverse of what the switch to A should
  // leave, so both have to change.
  HWND ofA = tool(docA.Face(), false);
  HWND ofB = tool(docB.Face(), true);
  HWND silent = tool(nullptr, true);
  Associate(Child("one"), a);
  Associate(Child("two"), c);
  ASSERT_TRUE(Ctx::SetContext(&a));
  EXPECT_TRUE(IsWindowVisible(ofA));
  EXPECT_FALSE(IsWindowVisible(ofB));
  EXPECT_TRUE(IsWindowVisible(silent));
  ASSERT_TRUE(Ctx::SetContext(&c));
  EXPECT_FALSE(IsWindowVisible(ofA));
  EXPECT_TRUE(IsWindowVisible(ofB));
  EXPECT_TRUE(IsWindowVisible(silent));
}

TEST_F(AppContextTest, UnregisteringTwiceIsHarmless) {
  auto child = std::make_unique<FakeChild>(Window(), "x", &log);
  Ctx::UnRegisterMDIChildWindow(child.get());
  Ctx::UnRegisterMDIChildWindow(child.get());
  EXPECT_TRUE(Ctx::MDIChildList().empty());
  EXPECT_EQ(Ctx::SiteTypeName(7), std::string("Invalid"));
}

}  // namespace
}  // namespace trevotest
