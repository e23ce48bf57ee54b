// The document's window handlers with fake views: an existing view comes forward, the
// reuse and no-activation flags, views made when none fits, closing, the view keys, the
// layouts and the next document.
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/win/window.h"
#include "analysis/selection/setselectiondialog.h"
#include "framework/vekids.h"
#include "trevo/frames/sidebar.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/views/extensionview.h"

namespace trevotest {
namespace {


// Counts close requests and does nothing else, so the view stays open after being asked and a test
// can check exactly which views a close message reached.
class ClosingView : public TrevoExtensionView {
 public:
  using TrevoExtensionView::TrevoExtensionView;
  void RequestClose() override { ++closeRequests; }
  int closeRequests = 0;
};

// The main frame's side-bar face, recording what the documents ask of it.
class FakeMainWindow : public ITrevoMainWindow {
 public:
  // Takes ownership of the bar: the `placed` entry deletes it when this fake goes out of scope,
  // which matches the raw pointer that `MakeSideBar` hands out.
  void SetSideBar(ZEL::QuorvaneSideBar *bar, IDocument *document) override {
    calls.push_back("set");
    documents.push_back(document);
    placed.emplace_back(bar);
  }
  void LayoutSideBar() override {}
  void RemoveSideBar(IDocument *) override {}
  // The answer steers the document. With `showAnswer` false the document treats the side bar as
  // not shown and goes on to make and place a new one.
  bool ShowSideBar(bool show, IDocument *document) override {
    calls.push_back(show ? "show" : "hide");
    documents.push_back(document);
    return showAnswer;
  }
  bool showAnswer = true;
  std::vector<std::string> calls;
  std::vector<IDocument *> documents;
  std::vector<std::unique_ptr<ZEL::QuorvaneSideBar>> placed;
};

// Stands in for the application behind the document. Requests are logged, and the answers come
// from plain fields that a test sets before it sends a message. The log fields keep growing until
// a test clears them or `TearDown` replaces the whole object.
class WindowServices : public trevotest::FakeHost {
 public:
  ITrevoMainWindow *MainWindowFace() override { return main; }
  // The request is logged before `makesSideBar` is looked at, so a refused side bar still leaves
  // its class in `sideBarsMade`. The caller owns the returned bar.
  ZEL::QuorvaneSideBar *MakeSideBar(DWORD viewClass, DTrevoDocument &) override {
    sideBarsMade.push_back(viewClass);
    return makesSideBar ? new ZEL::QuorvaneSideBar(nullptr, nullptr, 1) : nullptr;
  }
  bool IsApplicationVisible() override { return visible; }
  // Failed lookups are counted too. A class missing from `classFlags` has no class object, which
  // is a different case from a class present with flags 0, and `found` is left untouched for it.
  bool FindViewClass(DWORD viewClass, ViewClassRef *found) override {
    ++lookups;
    auto it = classFlags.find(viewClass);
    if (it == classFlags.end()) return false;
    found->flags = it->second;
    return true;
  }
  // Logged before the factory runs, so a test with an empty `make` can still see what was asked
  // for. The null return then stands for a class that yields no view.
  TrevoExtensionView *CreateView(DWORD flags, const ViewClassRef &, DWORD viewClass,
                                 DTrevoDocument &, DWORD instanceWord) override {
    created.push_back({flags, viewClass, instanceWord});
    return make ? make(viewClass, instanceWord) : nullptr;
  }
  size_t DocumentButtonCount() override { return buttons; }
  int ActiveDocumentButton() override { return active; }
  // Only logs the choice; `active` does not move. Each later request therefore starts from the
  // same button until a test changes it.
  void SelectDocumentButton(size_t i) override { selected.push_back(i); }
  void DeleteLayout(DWORD id) override { layouts.push_back({"delete", id}); }
  void SaveLayout(DWORD id) override { layouts.push_back({"save", id}); }
  void RestoreLayout(DWORD n) override { layouts.push_back({"restore", n}); }
  void AddLayout(const ZEL::String &tip, const ZEL::String &label, DWORD options) override {
    layouts.push_back({"add " + tip.ToUtf8() + "|" + label.ToUtf8(), options});
  }
  void EditLayout(DWORD n, const ZEL::String &tip, const ZEL::String &label,
                  DWORD options) override {
    layouts.push_back(
        {"edit " + std::to_string(n) + " " + tip.ToUtf8() + "|" + label.ToUtf8(), options});
  }
  void StartSmartTile() override { layouts.push_back({"smart tile", 0}); }
  void TileMiniWindows() override { layouts.push_back({"tile minis", 0}); }
  void CloseMiniWindows(DTrevoDocument &, DWORD id) override {
    layouts.push_back({"close minis", id});
  }
  void ShowSetSelectionDialog(DTrevoDocument &document) override {
    setSelectionShown.push_back(&document);
  }

  bool visible = true;
  std::map<DWORD, DWORD> classFlags;
  int lookups = 0;
  std::vector<std::array<DWORD, 3>> created;
  // Called with the view class and the instance word. `SetUp` points it at the fixture's `View`;
  // setting it to null makes view creation fail.
  std::function<TrevoExtensionView *(DWORD, DWORD)> make;
  size_t buttons = 0;
  // -1 means that no document button is active.
  int active = -1;
  std::vector<size_t> selected;
  std::vector<std::pair<std::string, DWORD>> layouts;
  ITrevoMainWindow *main = nullptr;
  bool makesSideBar = true;
  std::vector<DWORD> sideBarsMade;
  std::vector<DTrevoDocument *> setSelectionShown;
};

// Records the OpenCloseWindowEx messages the handler tree carries.
class WindowRecorder : public MessageHandler {
 public:
  // Every path returns 0, so the recorder only watches and claims no message.
  STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
    DWORD id = 0, flags = 0;
    m->GetId(&id);
    m->GetFlags(&flags);
    if (id != VEKIds::OpenCloseWindowEx) return 0;
    const void *data = nullptr;
    m->GetData(&data);
    // Zeroed first, so a message without data is recorded as zeros. The copy takes all five
    // DWORDs, so any data must be at least 20 bytes long. The first DWORD is not kept; the message
    // flags take its place in `seen`.
    DWORD record[5] = {};
    if (data) std::memcpy(record, data, sizeof record);
    seen.push_back({flags, record[1], record[2], record[3], record[4]});
    return 0;
  }
  std::vector<std::array<DWORD, 5>> seen;  // flags, window, instance word, open, flags
};

// Gives each test a document, the fake application and real top-level frame windows, because the
// tests check z-order, visibility and minimising through the Windows API. The fixture owns the
// views and frames, including those made through the factory.
class WindowTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The host keeps the address of `services`, so this member has to stay installed until
    // `RestoreHost` runs in `TearDown`.
    Trevo::Host::Set(&services);
    // Registering the same window class twice in a process fails, and `SetUp` runs many times. The
    // static keeps the first result for every later call.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"QvWindowFrame";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // The instance word holds the instance in its high 16 bits and the sub-index in its low 16.
    // For example 3 << 16 | 1 is 0x30001, which gives instance 3, sub-index 1.
    services.make = [this](DWORD viewClass, DWORD word) {
      return View(viewClass, LONG(word >> 16), WORD(word));
    };
  }
  // Views go first, since they were built on the document and a frame window, then the frames, and
  // the document last in the base class. The vectors must be emptied because one test calls
  // `TearDown` and `SetUp` by hand for each case; stale pointers would be deleted a second time.
  void TearDown() override {
    for (TrevoExtensionView *v : views) delete v;
    for (HWND h : frames) DestroyWindow(h);
    views.clear();
    frames.clear();
    services = WindowServices();
    trevotest::RestoreHost();
    DocTest::TearDown();
  }
  // Building the view is enough to put it among the document's views. Its frame is created visible
  // and lands on top of earlier ones, so the view made last starts in front; the z-order checks
  // depend on this.
  ClosingView *View(DWORD viewClass, LONG instance, WORD sub = 1) {
    HWND frame = CreateWindowExW(0, u"QvWindowFrame", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    frames.push_back(frame);
    auto *view = new ClosingView(*doc, viewClass, instance, frame, sub);
    views.push_back(view);
    return view;
  }
  size_t ViewCount() { return doc->GetViews().size(); }

  WindowServices services;
  std::vector<HWND> frames;
  std::vector<TrevoExtensionView *> views;
  const DWORD a = VEKIds::Framework_2(), b = VEKIds::Framework_3();
};

TEST_F(WindowTest, OpenViewSendsTheWindowMessageAndBringsAnExistingViewForward) {
  CComPtr<WindowRecorder> recorder(new WindowRecorder());
  doc->AsHandler()->AddHandler(recorder);
  ClosingView *first = View(a, 0);
  ClosingView *second = View(a, 1);
  // Checks the starting point: `second` was made last and covers `first`. Without this, finding
  // `first` on top later would prove nothing.
  ASSERT_EQ(GetTopWindow(nullptr), second->FrameWindow());
  Record open = U32(a);
  Send(VEKIds::OpenView, &open);
  EXPECT_EQ(GetTopWindow(nullptr), first->FrameWindow());
  EXPECT_TRUE(services.created.empty());
  ASSERT_EQ(recorder->seen.size(), 1u);
  // `OpenView` carries only the class, and the window message sent for it has instance word 1,
  // which is instance 0 with sub-index 1. That is the key of `first`, so nothing needs to be made.
  EXPECT_EQ(recorder->seen[0], (std::array<DWORD, 5>{0x100021, a, 1, 1, 0}));
  // A new instance of a class is made by the factory with its instance word.
  Record instance = Values({{4, a}, {1, 3}});
  Send(VEKIds::CreateViewInstance, &instance);
  ASSERT_EQ(services.created.size(), 1u);
  EXPECT_EQ(services.created[0], (std::array<DWORD, 3>{0, a, 3u << 16 | 1}));
  // The window message a macro replays looks the class up once, for its flags and the view.
  services.lookups = 0;
  // Instance 4 does not exist yet, so this opens a new view rather than finding one.
  Record window = Values({{4, a}, {1, 4u << 16 | 1}, {1, 1}, {1, 0}});
  Send(VEKIds::OpenCloseWindowEx, &window);
  ASSERT_EQ(services.created.size(), 2u);
  EXPECT_EQ(services.lookups, 1);
  // Two views made by the test and two made through the factory.
  EXPECT_EQ(ViewCount(), 4u);
  // Taken out of the handler tree before the local pointer releases the recorder.
  doc->AsHandler()->RemoveHandler(recorder);
}

// The view on hand is instance 0, sub-index 1. A word of 9 << 16 | 1 does not match it, so flags 0
// make a new view while 0x20 settles for the existing one. The 0x40 cases use the matching word
// and start from a minimised, hidden or plain visible frame.
TEST_F(WindowTest, TheWindowFlagsChooseAndShowTheView) {
  struct Case {
    const char *name;
    DWORD flags;
    bool minimise, hide;
    DWORD instanceWord;
    bool madeNew;
  } cases[] = {
      {"0x20 reuses the first view whatever its instance", 0x20, false, false, 9u << 16 | 1, false},
      {"another instance is made", 0, false, false, 9u << 16 | 1, true},
      {"0x40 restores a minimised view", 0x40, true, false, 0u << 16 | 1, false},
      {"0x40 shows a hidden view", 0x40, false, true, 0u << 16 | 1, false},
      {"0x40 on a visible view", 0x40, false, false, 0u << 16 | 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with a new document, no views and empty logs; otherwise a view from an
    // earlier case could be found and reused.
    TearDown();
    SetUp();
    ClosingView *view = View(b, 0);
    if (c.minimise) ShowWindow(view->FrameWindow(), SW_MINIMIZE);
    if (c.hide) ShowWindow(view->FrameWindow(), SW_HIDE);
    Record open = Values({{4, b}, {1, c.instanceWord}, {1, 1}, {1, c.flags}});
    Send(VEKIds::OpenCloseWindowEx, &open);
    EXPECT_EQ(services.created.size(), c.madeNew ? 1u : 0u);
    if (!c.madeNew) {
      // Both checks are needed: Windows still reports a minimised window as visible, so only
      // `IsIconic` shows that it was restored.
      EXPECT_TRUE(IsWindowVisible(view->FrameWindow()));
      EXPECT_FALSE(IsIconic(view->FrameWindow()));
    }
  }
}

TEST_F(WindowTest, NothingOpensWhenClosingHiddenOrNotADocumentWindow) {
  ClosingView *view = View(a, 0);
  // Hidden up front, so that a message which wrongly opens this view would show it. The checks at
  // the end then cover all four messages at once.
  ShowWindow(view->FrameWindow(), SW_HIDE);
  Record close = Values({{4, a}, {1, 1}, {1, 0}});
  Send(VEKIds::OpenCloseWindow, &close);
  Record other = Values({{4, 0x800D0005}, {1, 1}, {1, 1}});
  Send(VEKIds::OpenCloseWindow, &other);
  Record unknown = Values({{4, VEKIds::Channel_11()}, {1, 1}, {1, 1}});
  Send(VEKIds::OpenCloseWindow, &unknown);
  // The next message names a class with an existing view and asks to open it, so the hidden
  // application is the only thing that holds it back.
  services.visible = false;
  Record open = Values({{4, a}, {1, 1}, {1, 1}});
  Send(VEKIds::OpenCloseWindow, &open);
  EXPECT_FALSE(IsWindowVisible(view->FrameWindow()));
  EXPECT_TRUE(services.created.empty());
}

// The Set Selection window is the dialog's, not a view: opening it while the application is
// visible shows the document's dialog; closing it, or a hidden application, does nothing.
TEST_F(WindowTest, TheSetSelectionWindowShowsTheDocumentsDialog) {
  struct Case {
    const char *what;
    bool visible;
    DWORD open;
    size_t shown;
  } cases[] = {
      {"opened", true, 1, 1},
      {"closed", true, 0, 0},
      {"a hidden application", false, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so the log is emptied for each. `created` is deliberately left
    // to accumulate, as no case may add to it.
    services.setSelectionShown.clear();
    services.visible = c.visible;
    Record open = Values({{4, SetSelection::kDialogViewType}, {1, 0}, {1, c.open}});
    Send(VEKIds::OpenCloseWindow, &open);
    EXPECT_EQ(services.setSelectionShown.size(), c.shown);
    if (c.shown) EXPECT_EQ(services.setSelectionShown[0], doc);
    EXPECT_TRUE(services.created.empty()) << "no view is made for it";
  }
}

// The message asks for instance word 0 and the factory is asked for word 1. With no factory
// function the request is logged but the document gains no view, and `ShowOrCreateView` reports
// false.
TEST_F(WindowTest, AReusedClassOpensInstanceOneAndAFactoryWithoutAViewMakesNone) {
  services.classFlags[b] = 1;
  services.make = nullptr;
  Record open = Values({{4, b}, {1, 0}, {1, 1}, {1, 0}});
  Send(VEKIds::OpenCloseWindowEx, &open);
  ASSERT_EQ(services.created.size(), 1u);
  EXPECT_EQ(services.created[0][2], 1u);
  EXPECT_EQ(ViewCount(), 0u);
  EXPECT_FALSE(doc->ShowOrCreateView(b, 0, 0));
}

// The data object's view request (the framework's show-view relay reaches it) is the
// document's: an existing view of the class is brought forward, a missing one is made.
TEST_F(WindowTest, TheDataObjectShowsOrMakesTheDocumentsViews) {
  ClosingView *first = View(a, 0);
  // Only there to cover `first`, so that bringing it forward makes a visible difference.
  View(b, 0);
  ASSERT_NE(GetTopWindow(nullptr), first->FrameWindow());
  ASSERT_TRUE(doc->DataInfo());
  // Word 0 does not name an instance, yet it finds the view whose own word is 1. The later call
  // with instance 5 has to match and so makes a view, although one of the class is already open.
  EXPECT_TRUE(doc->DataInfo()->ShowView(a, 0, 0));
  EXPECT_EQ(GetTopWindow(nullptr), first->FrameWindow());
  EXPECT_TRUE(services.created.empty());
  EXPECT_TRUE(doc->DataInfo()->ShowView(a, 5u << 16 | 1, 0));
  ASSERT_EQ(services.created.size(), 1u);
  EXPECT_EQ(services.created[0], (std::array<DWORD, 3>{0, a, 5u << 16 | 1}));
  services.make = nullptr;
  // Instance 6 does not exist and the factory now makes nothing, so the answer is false.
  EXPECT_FALSE(doc->DataInfo()->ShowView(a, 6u << 16 | 1, 0));
}

// Sub-indexes are counted per instance. Instance 2 already holds 1 and 2, so its next is 3, while
// instance 4 has none and starts at 1. The search only happens for a known class that is not
// reused: without a class object, or with flag 1, the key gets sub-index 1 even though it is
// taken.
TEST_F(WindowTest, ViewKeysTakeTheLowestFreeSubIndex) {
  View(b, 2, 1);
  View(b, 2, 2);
  View(b, 3, 1);
  EXPECT_EQ(doc->MakeViewKey(b, 2), (DTrevoDocument::ViewKey{b, 2u << 16 | 1}));  // no class
  services.classFlags[b] = 0;
  EXPECT_EQ(doc->MakeViewKey(b, 2), (DTrevoDocument::ViewKey{b, 2u << 16 | 3}));
  EXPECT_EQ(doc->MakeViewKey(b, 4), (DTrevoDocument::ViewKey{b, 4u << 16 | 1}));
  services.classFlags[b] = 1;
  EXPECT_EQ(doc->MakeViewKey(b, 2), (DTrevoDocument::ViewKey{b, 2u << 16 | 1}));
}

// The message carries the plain instance number, not the packed instance word. `one` and `two`
// share class and instance, so both are asked; a different instance or a different class is not.
TEST_F(WindowTest, CloseViewAsksEveryViewOfTheClassAndInstance) {
  ClosingView *one = View(a, 1), *two = View(a, 1), *other = View(a, 2), *none = View(b, 1);
  ClosingView *noInstance = View(a, -1);
  Record close = Values({{4, a}, {1, 1}});
  Send(VEKIds::CloseView, &close);
  EXPECT_EQ(one->closeRequests, 1);
  EXPECT_EQ(two->closeRequests, 1);
  EXPECT_EQ(other->closeRequests + none->closeRequests + noInstance->closeRequests, 0);
  // -1 travels as the DWORD 0xFFFFFFFF and must still match a view whose signed instance is -1.
  Record minusOne = Values({{4, a}, {1, DWORD(-1)}});
  Send(VEKIds::CloseView, &minusOne);
  EXPECT_EQ(noInstance->closeRequests, 1);
}

TEST_F(WindowTest, TilingMiniWindowsAndLayoutEditsReachTheApplication) {
  Send(VEKIds::SmartTile);
  Send(VEKIds::TileMiniWindows);
  Record kind = U32(0x800D0005);
  Send(VEKIds::CloseMiniWindows, &kind);
  EXPECT_EQ(doc->OnAddLayout(u"Review", u"R", 3), 1);
  EXPECT_EQ(doc->OnEditLayout(2, u"Review all", u"RA", 7), 1);
  // The handler still answers 1, but no edit entry reaches the application, as the expected list
  // below shows.
  EXPECT_EQ(doc->OnEditLayout(0, u"none", u"", 1), 1);  // layout 0 is nothing
  EXPECT_EQ(services.layouts,
            (std::vector<std::pair<std::string, DWORD>>{{"smart tile", 0},
                                                        {"tile minis", 0},
                                                        {"close minis", 0x800D0005},
                                                        {"add Review|R", 3},
                                                        {"edit 2 Review all|RA", 7}}));
}

// Layout numbers in messages start at 1. Removing and refreshing turn them into ids from
// 0x801C0000 upwards, so layout 1 becomes 0x801C0000 and layout 2 becomes 0x801C0001, while
// restoring passes the number on unchanged.
TEST_F(WindowTest, LayoutsAndTheNextDocument) {
  Record one = U32(1), two = U32(2);
  Send(VEKIds::RemoveLayout, &one);
  Send(VEKIds::RefreshLayout, &two);
  Send(VEKIds::RestoreLayout, &one);
  EXPECT_EQ(services.layouts, (std::vector<std::pair<std::string, DWORD>>{
                                  {"delete", 0x801C0000}, {"save", 0x801C0001}, {"restore", 1}}));
  // The choice wraps at both ends: of three buttons, going back from 0 selects 2 and going forward
  // from 2 selects 0. With a single button, or with none active, nothing is selected.
  struct Case {
    size_t buttons;
    int active;
    bool forward;
    std::vector<size_t> selected;
  } cases[] = {
      {3, 0, false, {2}}, {3, 2, true, {0}}, {3, 1, true, {2}}, {1, 0, true, {}}, {3, -1, true, {}},
  };
  for (const Case &c : cases) {
    services.buttons = c.buttons;
    services.active = c.active;
    services.selected.clear();
    Record forward = Bool(c.forward);
    Send(VEKIds::ActivateNextDocument, &forward);
    EXPECT_EQ(services.selected, c.selected) << c.buttons << " " << c.active;
  }
  // The application's next and previous document commands send the same message.
  services.buttons = 3;
  services.active = 0;
  services.selected.clear();
  doc->SendActivateNextDocument(false);
  doc->SendActivateNextDocument(true);
  // Back from 0 gives 2. Forward gives 1 rather than 0, because the fake leaves `active` at 0
  // after the first selection.
  EXPECT_EQ(services.selected, (std::vector<size_t>{2, 1}));
}

// The message acts only for a document window whose class is reused, with the application visible
// and a main frame present. It first asks the frame to show the side bar, and only a refusal leads
// to making and placing a new one.
TEST_F(WindowTest, SideBarMessagesShowTheDocumentsSideBarOrPlaceANewOne) {
  const DWORD notDocumentWindow = VEKIds::Channel_11();
  struct Case {
    const char *name;
    DWORD window;
    std::optional<DWORD> classFlags;  // none: no class object
    bool open, visible, hasMain, showAnswer, makesBar;
    std::vector<std::string> calls;
    std::vector<DWORD> made;
  } cases[] = {
      {"a reused class shows the side bar", b, 1, true, true, true, true, true, {"show"}, {}},
      {"a side bar that does not show gets a new window", b, 1, true, true, true, false, true,
       {"show", "set"}, {b}},
      {"a class that makes no window places nothing", b, 1, true, true, true, false, false,
       {"show"}, {b}},
      {"closing hides the side bar", b, 1, false, true, true, true, true, {"hide"}, {}},
      {"a class not reused", b, 0, true, true, true, true, true, {}, {}},
      {"no class object", b, std::nullopt, true, true, true, true, true, {}, {}},
      {"not a document window", notDocumentWindow, 1, true, true, true, true, true, {}, {}},
      {"the application hidden", b, 1, true, false, true, true, true, {}, {}},
      {"no main frame", b, 1, true, true, false, true, true, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeMainWindow main;
    main.showAnswer = c.showAnswer;
    // Set again on every pass, because the frame belongs to one pass of the loop and is gone
    // afterwards.
    services.main = c.hasMain ? &main : nullptr;
    services.visible = c.visible;
    services.makesSideBar = c.makesBar;
    services.sideBarsMade.clear();
    services.classFlags.clear();
    if (c.classFlags) services.classFlags[c.window] = *c.classFlags;
    Record message = Values({{4, c.window}, {1, c.open ? 1u : 0u}});
    Send(VEKIds::OpenCloseSidebar, &message);
    EXPECT_EQ(main.calls, c.calls);
    EXPECT_EQ(services.sideBarsMade, c.made);
    // The frame must be given the interface that the document's data object hands out, whichever
    // call it was.
    for (IDocument *document : main.documents)
      EXPECT_EQ(document, doc->DataInfo()->DocumentInterface());
  }

  // Opened directly: a class without a class object counts as reused; one not reused gets
  // a new window at once; without the main frame the answer is false.
  FakeMainWindow main;
  services.main = &main;
  services.classFlags.clear();
  EXPECT_TRUE(doc->OpenSidebarWindow(a));
  services.classFlags[b] = 0;
  EXPECT_TRUE(doc->OpenSidebarWindow(b));
  // "show" comes from class `a`, whose side bar the frame agreed to show. "set" comes from class
  // `b`, which was placed without asking the frame to show anything first.
  EXPECT_EQ(main.calls, (std::vector<std::string>{"show", "set"}));
  Record hide = Bool(false);
  Send(VEKIds::ShowSidebar, &hide);
  EXPECT_EQ(main.calls.back(), "hide");
  services.main = nullptr;
  EXPECT_FALSE(doc->OpenSidebarWindow(b));
  Send(VEKIds::ShowSidebar, &hide);  // nothing to ask
}

}  // namespace
}  // namespace trevotest
