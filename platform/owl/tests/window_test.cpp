/*
 * Exercises TWindow: how messages find their handlers, how windows are created and destroyed, and
 * how parents deal with children. Handlers and overrides write to a global log, and the tests
 * compare it with the expected sequence, so the order of calls is checked along with the calls. A
 * ladder of three classes shows that response tables are searched from the derived class towards
 * the base. The last two groups cover view notifications and child notifications, outside the
 * fixture, so they reset the window system themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

constexpr uint CM_BOTH = 201;    // handled at the top and the middle level
constexpr uint CM_MIDDLE = 202;  // handled only in the middle
constexpr uint CM_BASE = 203;    // handled only at the bottom level
constexpr uint CM_NONE = 204;    // handled nowhere
constexpr TMsgId WM_PRIVATE = WM_USER + 40;

// Shared by the window classes below; the fixture clears it before each test, and tests clear it
// again to drop entries from set-up.
std::vector<std::string> g_log;

// Three levels: TLevel1 (on TWindow), TLevel2, TLevel3.
class TLevel1 : public TWindow {
 public:
  explicit TLevel1(TWindow *parent = nullptr) : TWindow(parent, u"Level") {}
  void CmBoth() { g_log.push_back("1:both"); }
  void CmBase() { g_log.push_back("1:base"); }
  void CeBase(TCommandEnabler &ce) { ce.Enable(false); }
  TResult Private(TParam1 p1, TParam2) {
    g_log.push_back("1:private");
    // An answer computed from the parameter shows that both directions work: 41 sent gives 42
    // back.
    return static_cast<TResult>(p1) + 1;
  }
  void Paint(TDC &, bool, TRect &) override { g_log.push_back("paint"); }

  DECLARE_RESPONSE_TABLE(TLevel1);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TLevel1, TWindow)
  EV_COMMAND(CM_BOTH, CmBoth),
  EV_COMMAND(CM_BASE, CmBase),
  EV_COMMAND_ENABLE(CM_BASE, CeBase),
  EV_MESSAGE(WM_PRIVATE, Private),
END_RESPONSE_TABLE;
// clang-format on

class TLevel2 : public TLevel1 {
 public:
  using TLevel1::TLevel1;
  void CmBoth() { g_log.push_back("2:both"); }
  void CmMiddle(uint id) { g_log.push_back("2:middle " + std::to_string(id)); }
  void CeMiddle(TCommandEnabler &ce) {
    ce.Enable(true);
    ce.SetCheck(TCommandEnabler::Checked);
  }
  // An override, not a table entry of this class: TWindow's own entry for the message must still
  // reach it.
  void EvSize(uint type, const TSize &size) override {
    g_log.push_back("2:size " + std::to_string(size.cx));
    TLevel1::EvSize(type, size);
  }

  DECLARE_RESPONSE_TABLE(TLevel2);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TLevel2, TLevel1)
  EV_COMMAND(CM_BOTH, CmBoth),
  EV_COMMAND_AND_ID(CM_MIDDLE, CmMiddle),
  EV_COMMAND_ENABLE(CM_MIDDLE, CeMiddle),
END_RESPONSE_TABLE;
// clang-format on

class TLevel3 : public TLevel2 {
 public:
  using TLevel2::TLevel2;
  void CmBoth() { g_log.push_back("3:both"); }
  // EvTimer is virtual, and this class also lists it in its table with EV_WM_TIMER.
  void EvTimer(uint id) override { g_log.push_back("3:timer " + std::to_string(id)); }

  DECLARE_RESPONSE_TABLE(TLevel3);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TLevel3, TLevel2)
  EV_COMMAND(CM_BOTH, CmBoth),
  EV_WM_TIMER,
END_RESPONSE_TABLE;
// clang-format on

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    // Resetting on both sides of a test keeps windows of a failed test out of the next one.
    qv::testing::ResetWindowSystem();
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  // Built before SetUp runs, so the application object exists for the whole test body.
  TApplication app{u"OwlTest"};
};

TEST_F(WindowTest, TablesAreSearchedFromTheMostDerivedClassDown) {
  auto *w = new TLevel3;
  app.SetMainWindow(w);
  w->Create();
  w->ShowWindow(SW_SHOW);
  qv::testing::PumpUntilIdle();
  // Showing the window has already logged sizes and paints, which do not belong to the search.
  g_log.clear();

  struct Case {
    uint id;
    const char *expect;
  } cases[] = {{CM_BOTH, "3:both"}, {CM_MIDDLE, "2:middle 202"}, {CM_BASE, "1:base"}};
  for (const Case &c : cases) {
    g_log.clear();
    // The low word of the first parameter carries the command id. The null second parameter means
    // that no control sent it, so it is handled as a menu command.
    w->SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
    ASSERT_EQ(g_log, std::vector<std::string>{c.expect}) << c.id;
  }
  // An accelerator (code 1) reaches the same handler.
  g_log.clear();
  w->SendMessage(WM_COMMAND, MAKEWPARAM(CM_BOTH, 1), 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"3:both"});
  // A command nobody handles reaches the default procedure and changes nothing.
  g_log.clear();
  EXPECT_EQ(w->SendMessage(WM_COMMAND, MAKEWPARAM(CM_NONE, 0), 0), 0);
  EXPECT_TRUE(g_log.empty());

  // Messages: the base's EV_MESSAGE entry answers; TWindow's own entries reach overrides.
  g_log.clear();
  EXPECT_EQ(w->SendMessage(WM_PRIVATE, 41, 0), 42);
  w->SetWindowPos(nullptr, 0, 0, 333, 200, SWP_NOMOVE | SWP_NOZORDER);
  w->Invalidate();
  w->UpdateWindow();
  // The 333 asked for is the outer width; the expected client width is read back instead of being
  // assumed equal.
  std::string size = "2:size " + std::to_string(w->GetClientRect().Width());
  // The size change is logged during SetWindowPos, and the paint follows at UpdateWindow, because
  // Invalidate only marks the area.
  EXPECT_EQ(g_log, (std::vector<std::string>{"1:private", size, "paint"}));
}

TEST_F(WindowTest, CommandEnablersFollowTheSameSearch) {
  // Never created: the table search works on the object and needs no window handle.
  TLevel3 w;
  struct Case {
    uint id;
    bool handled, enabled;
    int check;
  } cases[] = {
      {CM_MIDDLE, true, true, TCommandEnabler::Checked},
      {CM_BASE, true, false, TCommandEnabler::Unchecked},
      // No enabler, but a command handler: enabled.
      {CM_BOTH, true, true, TCommandEnabler::Unchecked},
      // Neither: left for the caller to decide.
      {CM_NONE, false, true, TCommandEnabler::Unchecked},
  };
  for (const Case &c : cases) {
    TCommandEnabler ce(c.id);
    // The enabler travels as a pointer in the second parameter, and the handler writes its answer
    // into it.
    w.HandleMessage(WM_COMMAND_ENABLE, 0, reinterpret_cast<TParam2>(&ce));
    // Handled and enabled are separate answers: CM_BASE has a handler that disables it, so it
    // counts as handled but not enabled.
    EXPECT_EQ(ce.GetHandled(), c.handled) << c.id;
    EXPECT_EQ(ce.GetEnabled(), c.enabled) << c.id;
    EXPECT_EQ(ce.GetCheck(), c.check) << c.id;
  }
}

// Records the creation protocol.
class TTraced : public TWindow {
 public:
  TTraced(TWindow *parent, const std::string &name) : TWindow(parent, u"T"), Name(name) {
    g_log.push_back(Name + " constructed");
  }
  ~TTraced() override { g_log.push_back(Name + " destroyed"); }
  bool Create() override {
    g_log.push_back(Name + " Create");
    return TWindow::Create();
  }
  void SetupWindow() override {
    g_log.push_back(Name + " SetupWindow");
    // The base class creates the children here, which is why their entries fall between this
    // window's "SetupWindow" and "SetupWindow done".
    TWindow::SetupWindow();
    g_log.push_back(Name + " SetupWindow done");
  }
  void CleanupWindow() override {
    g_log.push_back(Name + " CleanupWindow");
    TWindow::CleanupWindow();
  }
  std::string Name;
};

TEST_F(WindowTest, CreationAndDestructionFollowTheProtocol) {
  auto *parent = new TTraced(nullptr, "P");
  // Passing the parent links the child to it. The parent deletes it later, so the test keeps no
  // pointer to A.
  new TTraced(parent, "A");
  auto *b = new TTraced(parent, "B");
  // The id is read when the window is made, so it has to be set before Create.
  b->Attr.Id = 12;
  parent->Create();
  HWND ph = parent->GetHandle();
  ASSERT_TRUE(::IsWindow(ph));
  EXPECT_EQ(TWindow::GetWindowPtr(ph), parent);
  EXPECT_EQ(TWindow::GetWindowPtr(b->GetHandle()), b);
  EXPECT_EQ(::GetParent(b->GetHandle()), ph);
  EXPECT_EQ(b->GetId(), 12);
  EXPECT_EQ(parent->ChildWithId(12), b);
  EXPECT_EQ(parent->NumChildren(), 2u);
  // Destroy ends the window handles but not the objects, so b can still be asked afterwards.
  parent->Destroy();
  EXPECT_FALSE(b->IsWindow());
  delete parent;
  EXPECT_FALSE(::IsWindow(ph));
  // Clean-up runs children first and in creation order, while the parent's destructor deletes the
  // children from the last to the first.
  EXPECT_EQ(g_log, (std::vector<std::string>{
                       "P constructed", "A constructed", "B constructed", "P Create",
                       "P SetupWindow", "A Create", "A SetupWindow", "A SetupWindow done",
                       "B Create", "B SetupWindow", "B SetupWindow done", "P SetupWindow done",
                       "A CleanupWindow", "B CleanupWindow", "P CleanupWindow",
                       // The parent's own destructor body runs, then it deletes its children.
                       "P destroyed", "B destroyed", "A destroyed"}));
}

TEST_F(WindowTest, DestroyingTheHandleCleansUpOnceAndCreateMakesItAgain) {
  TTraced w(nullptr, "W");
  w.Create();
  HWND first = w.GetHandle();
  ::DestroyWindow(first);  // from outside the object
  // The destruction comes back to the object as a message, which clears the handle and the mapping
  // from handle to object, so that Create can start afresh.
  EXPECT_EQ(w.GetHandle(), nullptr);
  EXPECT_EQ(TWindow::GetWindowPtr(first), nullptr);
  w.Create();
  EXPECT_TRUE(w.IsWindow());
  w.Destroy();
  // There is no "destroyed" entry, because w lives until the end of the test.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"W constructed", "W Create", "W SetupWindow",
                                      "W SetupWindow done", "W CleanupWindow", "W Create",
                                      "W SetupWindow", "W SetupWindow done", "W CleanupWindow"}));
}

TEST_F(WindowTest, AliasesWrapForeignWindowsWithoutOwningThem) {
  TWindow owner(nullptr, u"Owner");
  owner.Create();
  // Made straight through the API, so no TWindow object belongs to it yet.
  HWND foreign = ::CreateWindowExW(0, owner.GetClassName(), u"Foreign", WS_CHILD, 0, 0, 10, 10,
                                   owner.GetHandle(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(foreign);
  {
    TWindow alias(foreign);
    EXPECT_TRUE(alias.IsFlagSet(wfAlias));
    EXPECT_EQ(TWindow::GetWindowPtr(foreign), &alias);
    // The alias finds its parent object through the window's parent handle.
    EXPECT_EQ(alias.GetParentO(), &owner);
    EXPECT_EQ(alias.GetWindowText(), u"Foreign");
    // A child made under the alias parent.
    auto *child = new TWindow(&alias, u"Child");
    child->Create();
    EXPECT_EQ(::GetParent(child->GetHandle()), foreign);
  }
  EXPECT_TRUE(::IsWindow(foreign));
  EXPECT_EQ(TWindow::GetWindowPtr(foreign), nullptr);
  // Leaving the block also took the alias off its parent's list of children.
  EXPECT_EQ(owner.NumChildren(), 0u);
}

TEST_F(WindowTest, ChildrenAreWalkedInCreationOrder) {
  TWindow p(nullptr, u"P");
  auto *a = new TWindow(&p, u"a");
  auto *b = new TWindow(&p, u"b");
  auto *c = new TWindow(&p, u"c");
  std::u16string order;
  // The void pointer hands the string to a callback that captures nothing.
  p.ForEach([](TWindow *w, void *s) { *static_cast<std::u16string *>(s) += w->GetCaption(); },
            &order);
  EXPECT_EQ(order, u"abc");
  EXPECT_EQ(p.FirstThat([](TWindow &w) { return w.GetCaption()[0] == u'b'; }), b);
  EXPECT_EQ(a->Next(), b);
  EXPECT_EQ(c->Previous(), b);
  // Deleting a child unlinks it, so its neighbours join up and the count falls.
  delete b;
  EXPECT_EQ(a->Next(), c);
  EXPECT_EQ(p.NumChildren(), 2u);
}

TEST_F(WindowTest, CanCloseAsksEveryChild) {
  struct TRefuse : TWindow {
    using TWindow::TWindow;
    bool CanClose() override { return Allow; }
    bool Allow = false;
  };
  TWindow p(nullptr, u"P");
  auto *r = new TRefuse(&p, u"r");
  p.Create();
  // One refusing child is enough to make the parent refuse.
  EXPECT_FALSE(p.CanClose());
  r->Allow = true;
  EXPECT_TRUE(p.CanClose());
}

// A control-like child that transfers one int.
class TIntField : public TWindow {
 public:
  // Transfer is opted into here; the test takes one field out again with DisableTransfer.
  TIntField(TWindow *parent) : TWindow(parent) { EnableTransfer(); }
  uint Transfer(void *buffer, TTransferDirection direction) override {
    if (direction == tdGetData)
      *static_cast<int *>(buffer) = Value;
    else if (direction == tdSetData)
      Value = *static_cast<int *>(buffer);
    // The size is returned whatever the direction, so a caller can ask for it without moving data
    // and knows how far to step through the buffer.
    return sizeof(int);
  }
  int Value = 0;
};

TEST_F(WindowTest, TransferWalksTheChildrenThroughTheBuffer) {
  struct Buffer {
    int first;
    int second;
  } buffer{7, 9};
  TWindow p(nullptr, u"P");
  auto *f1 = new TIntField(&p);
  auto *skipped = new TIntField(&p);
  // A child without transfer takes no room in the buffer, so f2 reads the second int, 9, and not a
  // third.
  skipped->DisableTransfer();
  auto *f2 = new TIntField(&p);
  p.SetTransferBuffer(&buffer);
  p.Create();  // set up transfers the buffer in
  EXPECT_EQ(f1->Value, 7);
  EXPECT_EQ(skipped->Value, 0);
  EXPECT_EQ(f2->Value, 9);
  f1->Value = 70;
  f2->Value = 90;
  p.TransferData(tdGetData);
  EXPECT_EQ(buffer.first, 70);
  EXPECT_EQ(buffer.second, 90);

  // A buffer smaller than the children's data is refused, not overrun.
  int small = 0;
  // Two fields need two ints and the buffer holds one. Giving the size is what lets TransferData
  // notice.
  p.SetTransferBuffer(&small, sizeof small);
  EXPECT_THROW(p.TransferData(tdGetData), TXOwl);
}

TEST_F(WindowTest, TimersArriveAtTheHandler) {
  qv::testing::FakeTime time;
  TLevel3 w;
  w.Create();
  g_log.clear();
  w.SetTimer(5, 100);
  // Exactly one interval has passed, so the timer fires once. After KillTimer a further 300 adds
  // nothing to the log.
  time.Advance(100);
  w.KillTimer(5);
  time.Advance(300);
  EXPECT_EQ(g_log, std::vector<std::string>{"3:timer 5"});
}

TEST_F(WindowTest, TheCursorIsSetOverTheClientArea) {
  TWindow w(nullptr, u"W");
  w.Create();
  ASSERT_TRUE(w.SetCursor(nullptr, TResId(IDC_CROSS)));
  // Loading a stock cursor twice gives the same shared handle, so the two can be compared.
  HCURSOR cross = ::LoadCursorW(nullptr, IDC_CROSS);
  ::SetCursor(nullptr);
  // The cursor was cleared just before, so finding the cross shows that this message set it.
  // HTCLIENT is what makes it the client area's business.
  EXPECT_TRUE(w.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.GetHandle()),
                            MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(::GetCursor(), cross);
}

TEST_F(WindowTest, AHandlersExceptionComesOutOfTheMessageLoop) {
  struct TThrower : TWindow {
    using TWindow::TWindow;
    void EvTimer(uint) override { throw TXOwl(u"from a handler"); }
  };
  auto *w = new TThrower(nullptr, u"T");
  app.SetMainWindow(w);
  w->Create();
  // Posting WM_TIMER directly calls the handler without a running timer or any waiting.
  w->PostMessage(WM_TIMER, 1, 0);
  EXPECT_THROW(app.PumpWaitingMessages(), TXOwl);
  // The exception is held back while it crosses the window procedure and thrown again from the
  // loop; nothing may stay stored afterwards.
  EXPECT_FALSE(HasSuspendedThrow());
}

}  // namespace

namespace {

class TViewLike : public owl::TWindow {
 public:
  TViewLike() : TWindow(nullptr, u"View") {}
  // Takes the second parameter as a window handle; true goes back to the sender as 1.
  bool VnIsWindow(HWND hwnd) { return hwnd == GetHandle(); }
  // Receives the second parameter as an int and keeps it, so the test can see that the value
  // arrived.
  bool VnDocClosed(int mode) {
    ClosedMode = mode;
    return true;
  }
  bool VnIsDirty() { return true; }
  int ClosedMode = 0;
  DECLARE_RESPONSE_TABLE(TViewLike);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TViewLike, owl::TWindow)
  EV_VN_ISWINDOW,
  EV_VN_DOCCLOSED,
  EV_VN_ISDIRTY,
END_RESPONSE_TABLE;
// clang-format on

TEST(ViewNotifications, AreKeyedByTheirEventCode) {
  qv::testing::ResetWindowSystem();
  TViewLike v;
  v.Create();
  using owl::TParam1;
  using owl::TParam2;
  // WM_OWLVIEW is one message for every view event; the first parameter holds the event code that
  // picks the table entry.
  EXPECT_EQ(
      v.SendMessage(owl::WM_OWLVIEW, owl::vnIsWindow, reinterpret_cast<TParam2>(v.GetHandle())), 1);
  EXPECT_EQ(v.SendMessage(owl::WM_OWLVIEW, owl::vnIsWindow, 0), 0);
  EXPECT_EQ(v.SendMessage(owl::WM_OWLVIEW, owl::vnDocClosed, 3), 1);
  EXPECT_EQ(v.ClosedMode, 3);
  EXPECT_EQ(v.SendMessage(owl::WM_OWLVIEW, owl::vnIsDirty, 0), 1);
  EXPECT_EQ(v.SendMessage(owl::WM_OWLVIEW, owl::vnCommit, 0), 0);  // no handler
  v.Destroy();
  // v is still alive here, so its window is destroyed before the system beneath it is reset.
  qv::testing::ResetWindowSystem();
}

}  // namespace

namespace {

std::vector<std::string> g_notes;

class TNotifyingChild : public owl::TWindow {
 public:
  // The id is set in the constructor, before the parent creates its children, and matches the 30
  // in the parent's table.
  explicit TNotifyingChild(owl::TWindow *parent) : TWindow(parent, u"Child") { Attr.Id = 30; }
  void OwnCode() { g_notes.push_back("child:own"); }
  DECLARE_RESPONSE_TABLE(TNotifyingChild);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TNotifyingChild, owl::TWindow)
  EV_NOTIFY_AT_CHILD(5, OwnCode),
END_RESPONSE_TABLE;
// clang-format on

class TNotifiedParent : public owl::TWindow {
 public:
  TNotifiedParent() : TWindow(nullptr, u"Parent") {}
  void Code6() { g_notes.push_back("parent:6"); }
  // Gets the code as an argument because its table entry matches on the id alone.
  void AnyCode(owl::uint code) { g_notes.push_back("parent:any " + std::to_string(code)); }
  owl::TResult Clicked(owl::TNotify &n) {
    g_notes.push_back("parent:notify " + std::to_string(n.idFrom));
    // A value no default handling would give, so 77 at the sender proves that the handler's result
    // came through.
    return 77;
  }
  DECLARE_RESPONSE_TABLE(TNotifiedParent);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TNotifiedParent, owl::TWindow)
  EV_CHILD_NOTIFY(30, 6, Code6),
  EV_CHILD_NOTIFY_ALL_CODES(31, AnyCode),
  EV_NOTIFY(30, static_cast<owl::uint>(-2), Clicked),
END_RESPONSE_TABLE;
// clang-format on

TEST(Notifications, TheChildThenTheParentSeesThem) {
  qv::testing::ResetWindowSystem();
  g_notes.clear();
  TNotifiedParent p;
  auto *c = new TNotifyingChild(&p);
  p.Create();
  HWND ch = c->GetHandle();
  // Builds the WM_COMMAND that a control sends its parent: id in the low word, code in the high
  // word, the child's handle as second parameter. The handle always names c, even when the id is
  // 31.
  auto command = [&](int id, int code) {
    p.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(ch));
  };
  command(30, 5);                                      // the child handles its own notification
  command(30, 6);                                      // the parent's entry for that id and code
  command(31, 9);                                      // any code of id 31
  command(30, 7);                                      // nobody
  // The code is negative but stored unsigned, so it gets the same cast as in the parent's table.
  owl::TNotify n(ch, 30, static_cast<owl::uint>(-2));  // NM_CLICK
  EXPECT_EQ(p.SendMessage(WM_NOTIFY, 30, reinterpret_cast<LPARAM>(&n)), 77);
  // Code 7 leaves no entry, and code 5, taken by the child, leaves none for the parent.
  EXPECT_EQ(g_notes, (std::vector<std::string>{"child:own", "parent:6", "parent:any 9",
                                               "parent:notify 30"}));
  p.Destroy();
  qv::testing::ResetWindowSystem();
}

}  // namespace
