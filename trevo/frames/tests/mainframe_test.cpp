// The main MDI frame over the framework's command class: rebuilds only when the commands
// differ or the refresh is forced, the lock deferring it, the menu models and accelerators,
// the shown document's command overrides, the locked-command box, edit redirection and the
// keys left to edit controls, the top border and caption hit tests at two DPIs, the
// one-pixel top border and the least size.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

#include "controls/ui/monitordpi.h"
#include "data/settings/palette.h"
#include "framework/commands/commandoverride.h"
#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "platform/com/refcount.h"
#include "platform/kernel/atom.h"
#include "platform/kernel/memory.h"
#include "platform/owl/windows/framewin.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/win_testing.h"
#include "platform/win/clipboard.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/frames/floatframe.h"
#include "trevo/frames/mainwin.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/frame_fixtures.h"
#include "trevo/views/hostedview.h"
#include "vekexe/toolbar.h"

namespace trevotest {
namespace {

// Window messages an edit control of the test receives.
std::vector<UINT> g_editMessages;

// Stands in for an edit control's window procedure. It notes the four clipboard and undo messages
// the frame may redirect and leaves all handling to the default procedure, so a test can read from
// g_editMessages what arrived.
LRESULT RecordingEdit(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPY || msg == WM_PASTE || msg == WM_UNDO || msg == WM_CUT)
    g_editMessages.push_back(msg);
  return DefWindowProcW(w, msg, wp, lp);
}

// Gives each test the command class, two monitors with different DPIs and a message box that
// answers by itself. Tests make their commands with Command, open the frame with Frame, and then
// call the frame's handlers directly or inject input.
class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    if (!VEK::GetCommandClass()) registry->RegisterClassObject(VEK::CommandClassObject());
    ASSERT_NE(VEK::GetCommandClass(), nullptr);
    const qv::win::MonitorConfig monitors[] = {{{0, 0, 1600, 1000}, {0, 0, 1600, 960}, 96},
                                               {{1600, 0, 3200, 1200}, {1600, 0, 3200, 1200}, 144}};
    qv::win::SetMonitors(monitors, 2);
    EnablePerMonitorDpiAwareness();
    // Boxes are recorded and answered with OK at once, so no test waits for a user. The function
    // captures this fixture, so TearDown has to take it out again.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(r);
      return IDOK;
    });
  }
  void TearDown() override {
    // A test that has already deleted its frame sets the member to null, which makes this step
    // safe to skip. The frame is destroyed before the commands it shows are released.
    if (frame) {
      frame->Destroy();
      delete frame;
    }
    commands.clear();
    VEK::FireCommandEvent(TRUE);
    qv::win::SetMessageBoxService(nullptr);
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // Makes a command without status text or tooltip and keeps a reference in commands, so it stays
  // alive until TearDown even when the caller drops the returned pointer.
  CComPtr<IVEKCommand> Command(DWORD id, const char16_t *path, const char16_t *text, DWORD flags,
                               DWORD shortcut = 0, IUnknown *handler = nullptr) {
    CComPtr<IVEKCommand> c;
    ZEL::String p(path), t(text), none;
    VEK::GetCommandClass()->CreateCommand(id, p.AsInterface(), t.AsInterface(), none.AsInterface(),
                                          shortcut, nullptr, nullptr, nullptr, nullptr, flags,
                                          handler, nullptr, 0, &c.p);
    EXPECT_TRUE(c);
    commands.push_back(c);
    return c;
  }
  // Stores the new frame in the members, over whatever was there. A test that opens several has to
  // destroy and delete the previous one first.
  TrevoMDIFrame &Frame(int x = 100, int width = 1024, int height = 768) {
    client = new owl::TMDIClient();
    frame = new TrevoMDIFrame(nullptr, u"Quorvane", *client);
    frame->Attr.X = x;
    frame->Attr.Y = 50;
    frame->Attr.W = width;
    frame->Attr.H = height;
    frame->Attr.Style |= WS_VISIBLE;
    EXPECT_TRUE(frame->Create());
    qv::testing::PumpUntilIdle();
    return *frame;
  }
  // EvCommand and the enablers know a command by this handle, while CreateCommand and the document
  // overrides use the long id, such as 0x90000031. The two are not interchangeable.
  static DWORD Handle(IVEKCommand *c) {
    DWORD h = 0;
    c->GetHandle(&h);
    return h;
  }
  // Takes a point relative to the window's top left corner and adds the window's position, since
  // WM_NCHITTEST expects screen coordinates.
  LRESULT HitAt(int x, int y) {
    RECT r{};
    GetWindowRect(frame->GetHandle(), &r);
    return SendMessageW(frame->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + x, r.top + y));
  }

  std::deque<CComPtr<IVEKCommand>> commands;
  std::vector<qv::win::MessageBoxRequest> boxes;
  owl::TMDIClient *client = nullptr;
  TrevoMDIFrame *frame = nullptr;
};

// The frame's event observer answers IObserver and IUnknown with one pointer, nothing else.
TEST_F(MainFrameTest, TheEventObserverAnswersItsFaceTable) {
  TrevoMDIFrame &f = Frame();
  IObserver *observer = f.EventObserver();
  ASSERT_NE(observer, nullptr);
  qv::testing::ExpectFaces(observer, {QV_FACE(IUnknown, observer), QV_FACE(IObserver, observer)},
                           {&IID_ISubject, &IID_IVEKCommandHandler});
}

TEST_F(MainFrameTest, OnlyDifferentCommandsOrAForcedRefreshRebuild) {
  Command(0x90000001, u"File|&Open", u"&Open", VEKCommandFlags::InMenus);
  TrevoMDIFrame &f = Frame();
  ASSERT_NE(f.CurrentCommands(), nullptr);
  // The count after creation is the baseline. Opening the frame builds the menus at least once,
  // and the checks below look at the difference alone.
  const int first = f.RebuildCount();
  EXPECT_GE(first, 1);
  // The same commands again: nothing is built.
  f.SetCurrentSite(nullptr, false);
  f.RefreshMenuAndToolBar(false);
  EXPECT_EQ(f.RebuildCount(), first);
  // The site and the commands are unchanged, so this one rebuild comes from the force argument.
  f.SetCurrentSite(nullptr, true);
  EXPECT_EQ(f.RebuildCount(), first + 1);
  // Another command makes the set differ.
  Command(0x90000002, u"File|&Save", u"&Save", VEKCommandFlags::InMenus);
  // Not forced, yet it builds, because the new command makes the set differ from the one last
  // built.
  f.RefreshMenuAndToolBar(false);
  EXPECT_EQ(f.RebuildCount(), first + 2);

  // Under the lock nothing is built; the invalidation waits for the last unlock.
  TrevoAppContext::LockCommandContext();
  // Two forced requests arrive under the lock and neither builds; they leave the refresh pending.
  // The unlock then runs them as one rebuild, so the count goes from first + 2 to first + 3 and
  // not to first + 4.
  f.RefreshMenuAndToolBar(true);
  f.OnCommandClassInvalid(true);
  EXPECT_EQ(f.RebuildCount(), first + 2);
  EXPECT_TRUE(TrevoAppContext::IsRefreshPending());
  TrevoAppContext::UnlockCommandContext();
  EXPECT_EQ(f.RebuildCount(), first + 3);
  EXPECT_FALSE(TrevoAppContext::IsRefreshPending());
}

TEST_F(MainFrameTest, CommandsGoIntoTheMenusTheirBitsName) {
  // The commands cover the combinations of three flags. InMenus puts a command in the main menu,
  // 0x2000 in the tray menu, and 0x20 keeps it out although InMenus is set.
  Command(0x90000010, u"File|", u"&File", VEKCommandFlags::InMenus | 0x2000);
  Command(0x90000011, u"File|&Open", u"&Open", VEKCommandFlags::InMenus, 'O' << 16 | 0x9);
  Command(0x90000012, u"File|&Tray", u"&Tray", VEKCommandFlags::InMenus | 0x2000);
  Command(0x90000013, u"File|&Hidden", u"&Hidden", VEKCommandFlags::InMenus | 0x20);
  Command(0x90000014, u"File|T&ray only", u"Tray only", 0x2000);
  TrevoMDIFrame &f = Frame();
  // Adds up the entries of the drop-downs directly under the top level. The titles themselves are
  // not counted, so the File title adds nothing.
  auto count = [](const Menu &m) {
    int n = 0;
    for (MenuItem *top = m.First(); top; top = Menu::Next(top))
      if (auto *sub = dynamic_cast<Menu *>(top)) n += sub->Count();
    return n;
  };
  // The main menu has Open and Tray: Hidden is held back by its flag and the last command lacks
  // InMenus. The tray menu has Tray and the tray-only command.
  EXPECT_EQ(count(f.MainMenuModel()), 2);
  EXPECT_EQ(count(f.TrayMenuModel()), 2);
  // One accelerator entry for every command shown, none for the hidden one.
  HACCEL table = f.GetAccelerators();
  ASSERT_NE(table, nullptr);
  // With a null target CopyAcceleratorTableW copies nothing and returns the number of entries. The
  // command set still contains the hidden command, hence the minus one below.
  const int entries = CopyAcceleratorTableW(table, nullptr, 0);
  EXPECT_EQ(size_t(entries), f.CurrentCommands()->size() - 1);
  // The frame has no system menu bar: the band shows the titles.
  EXPECT_EQ(GetMenu(f.GetHandle()), nullptr);
  EXPECT_FALSE(f.GetToolBar()->GetMenuStrip().titles.empty());
}

TEST_F(MainFrameTest, ALockedCommandIsRefusedWithTheBox) {
  CComPtr<IVEKCommand> locked =
      Command(0x90000021, u"File|&Locked", u"&Locked", VEKCommandFlags::InMenus | 0x1);
  TrevoMDIFrame &f = Frame();
  // The result 1 says that the command was refused with a box. The unknown id further down gives 0
  // and leaves the number of boxes at one.
  EXPECT_EQ(f.EvCommand(Handle(locked), nullptr, 0), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, MB_OK);
  EXPECT_EQ(boxes[0].owner, f.GetHandle());
  // An id without a command does nothing.
  EXPECT_EQ(f.EvCommand(0x1FFE, nullptr, 0), 0);
  EXPECT_EQ(boxes.size(), 1u);
}

// An MDI child showing a view of a document.
class DocumentSite : public FakeChild {
 public:
  // The frame finds a document's overrides by way of the site that the current view is associated
  // with, so this site has to answer GetDocument with the real document.
  DocumentSite(HWND window, owl::TDocument *document) : FakeChild(window), document(document) {}
  owl::TDocument *GetDocument() override { return document; }
  owl::TDocument *document;
};

TEST_F(MainFrameTest, TheShownDocumentsOverridesLockAndHideItsCommands) {
  Command(0x90000030, u"File|", u"&File", VEKCommandFlags::InMenus);
  CComPtr<IVEKCommand> keep =
      Command(0x90000031, u"File|&Keep", u"&Keep", VEKCommandFlags::InMenus);
  Command(0x90000032, u"File|&Gone", u"&Gone", VEKCommandFlags::InMenus);
  auto *doc = new DTrevoDocument();
  doc->InitDoc();
  Trevo::SettingsDocument *settings = doc->DataInfo()->SettingsDoc();
  ASSERT_NE(settings, nullptr);
  // A reference into the document's own settings, so what is set here is what the frame reads when
  // the view becomes the context. Entries are keyed by the long command id.
  CommandOverrideMap &overrides = settings->Rep().menuSettings;
  overrides.SetLocked(0x90000031, true, ZEL::String(u"File|&Keep"), ZEL::String(u"&Keep"));
  overrides.SetShownInMenus(0x90000032, false, ZEL::String(u"File|&Gone"), ZEL::String(u"&Gone"));
  // The site window and the document enclose the inner block: site and view are gone before the
  // window is destroyed and the document deleted.
  const HWND siteWindow = MakeSiteWindow();
  {
    DocumentSite site(siteWindow, doc);
    FakeDocument shown("shown");
    FakeView view("view", &shown);
    TrevoAppContext::Associate(&site, &view, ZEL::String(u"view"));
    TrevoMDIFrame &f = Frame();
    // Counts the drop-down entries from the model as it is at the time of the call, since a
    // rebuild changes them.
    auto items = [&] {
      int n = 0;
      for (MenuItem *top = f.MainMenuModel().First(); top; top = Menu::Next(top))
        if (auto *sub = dynamic_cast<Menu *>(top)) n += sub->Count();
      return n;
    };
    // Without a context nothing is overridden.
    f.SetCurrentSite(nullptr, true);
    const int plain = items();
    // Without a context the same command is not locked: it gives 0 and no box, which shows that
    // the later refusal comes from the document.
    EXPECT_EQ(f.EvCommand(Handle(keep), nullptr, 0), 0);
    EXPECT_TRUE(boxes.empty());
    // The context's document hides one command and locks the other.
    const int rebuilds = f.RebuildCount();
    // The switch is not forced. It still builds once, because the document's overrides make the
    // command set differ from the plain one.
    f.SetCurrentSite(&view, false);
    EXPECT_EQ(f.RebuildCount(), rebuilds + 1);
    // The hidden command is missing from the menu, while the locked one still has its entry and is
    // refused when it is run.
    EXPECT_EQ(items(), plain - 1);
    EXPECT_EQ(f.EvCommand(Handle(keep), nullptr, 0), 1);
    EXPECT_EQ(boxes.size(), 1u);
    // The overrides are the same objects while held: the same context builds nothing.
    f.RefreshMenuAndToolBar(false);
    EXPECT_EQ(f.RebuildCount(), rebuilds + 1);
    // The frame lives on until TearDown, so it is taken back to no context before the view is
    // removed and the document with the overrides is deleted.
    f.SetCurrentSite(nullptr, true);
    TrevoAppContext::RemoveContext(&view);
  }
  DestroyWindow(siteWindow);
  delete doc;
}

// A command handler that enables with a fixed text and check state.
class StateHandler final : public qv::ImmortalObject<IVEKCommandHandler> {
 public:
  // The text, the enabled state and the check state are fixed at construction, and EnableCommand
  // hands them to whichever enabler asks. What a test then reads from the frame is this state plus
  // what the frame or the overrides changed.
  StateHandler(const char16_t *text, bool enable, DWORD check) : text(text), enable(enable),
                                                                 check(check) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandHandler>(this, iid, out);
  }
  // Running the command leaves no trace here. Tests that need to know whether a command was
  // reached lock it and count the boxes.
  STDMETHODIMP OnCommand(DWORD) override { return S_OK; }
  STDMETHODIMP EnableCommand(DWORD, IVEKCommandEnabler *enabler) override {
    enabler->SetText(text.AsInterface());
    enabler->Enable(enable ? VARIANT_TRUE : VARIANT_FALSE);
    enabler->SetState(check, 0);
    return S_OK;
  }
  STDMETHODIMP DispatchCommand(DWORD, DWORD, void *, DWORD) override { return S_OK; }
  ZEL::String text;
  bool enable;
  DWORD check;
};

TEST_F(MainFrameTest, EnablersTakeTheCommandsTextShortcutAndStateAsTheOverridesHaveThem) {
  StateHandler keepHandler(u"&Keep", true, 1), toolHandler(u"&Tool", false, 0);
  CComPtr<IVEKCommand> keep;
  CComPtr<IVEKCommand> tool;
  {
    // Created directly and not through Command, because this test also needs a status text and a
    // tooltip, which differ so that the hints below can be told apart.
    ZEL::String path(u"File|&Keep"), text(u"&Keep"), tip(u"Keep it"), none,
        status(u"Keeps the data");
    VEK::GetCommandClass()->CreateCommand(0x90000060, path.AsInterface(), text.AsInterface(),
                                          status.AsInterface(), 'K' << 16 | 0x9, nullptr, nullptr,
                                          tip.AsInterface(), nullptr, VEKCommandFlags::InMenus,
                                          &keepHandler, nullptr, 0, &keep.p);
    ZEL::String toolPath(u"File|&Tool"), toolText(u"&Tool");
    // Tool has OnToolbar without InMenus, so its menu text must come out empty. Its handler also
    // reports it as disabled.
    VEK::GetCommandClass()->CreateCommand(0x90000061, toolPath.AsInterface(),
                                          toolText.AsInterface(), none.AsInterface(), 0, nullptr,
                                          nullptr, none.AsInterface(), nullptr,
                                          VEKCommandFlags::OnToolbar, &toolHandler, nullptr, 0,
                                          &tool.p);
    ASSERT_TRUE(keep && tool);
    commands.push_back(keep);
    commands.push_back(tool);
  }
  auto *doc = new DTrevoDocument();
  doc->InitDoc();
  Trevo::SettingsDocument *settings = doc->DataInfo()->SettingsDoc();
  ASSERT_NE(settings, nullptr);
  const HWND siteWindow = MakeSiteWindow();
  {
    DocumentSite site(siteWindow, doc);
    FakeDocument shown("shown");
    FakeView view("view", &shown);
    TrevoAppContext::Associate(&site, &view, ZEL::String(u"view"));
    TrevoMDIFrame &f = Frame();
    // The items at positions 0, 1 and 2 belong to Keep, to Tool and to no command. All start with
    // the text "old", so text left behind by mistake would be noticed.
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, Handle(keep), u"old");
    AppendMenuW(menu, MF_STRING, Handle(tool), u"old");
    AppendMenuW(menu, MF_STRING, 0x1FFE, u"old");
    struct Seen {
      std::u16string text;
      bool enabled, handled;
      int check;
    };
    // Sends one menu item through EvCommandEnable as the frame would for an opening menu, and
    // copies what the enabler holds afterwards. The position has to be that of the item with this
    // id.
    const auto query = [&](UINT id, int position) {
      owl::TMenuItemEnabler e(menu, id, f.GetHandle(), position);
      f.EvCommandEnable(e);
      return Seen{e.GetText(), e.GetEnabled(), e.GetHandled(), e.GetCheck()};
    };
    // No context: the command's own shortcut; the item not in menus keeps its text.
    f.SetCurrentSite(nullptr, true);
    Seen s = query(Handle(keep), 0);
    // The handler supplies "&Keep"; the tab and the shortcut are added from the command's own 'K'
    // << 16 | 0x9.
    EXPECT_EQ(s.text, u"&Keep\tCtrl+K");
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.check, 1);
    s = query(Handle(tool), 1);
    EXPECT_EQ(s.text, u"");
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.handled);
    // A handle without a command is disabled.
    s = query(0x1FFE, 2);
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.handled);
    // A tooltip reads the command's tooltip and nothing else.
    NMTTDISPINFOW info{};
    info.hdr.idFrom = Handle(keep);
    // The enabler wraps info, and the text set during EvCommandEnable arrives in its szText.
    owl::TTooltipEnabler tip(info, f.GetHandle());
    f.EvCommandEnable(tip);
    EXPECT_EQ(std::u16string(info.szText), u"Keep it");
    // The status bar's hint of a menu item and the hints of the status gadgets.
    struct Hint {
      UINT id;
      int kind;
      const char16_t *text;
    } hints[] = {{Handle(keep), 0, u"Keeps the data"}, {Handle(keep), 1, u"Keeps the data"},
                 {Handle(keep), 2, u"Keep it"},        {0x1FFE, 1, u""},
                 {32763, 2, u"Disk buffer usage"},    {32764, 2, u"Available storage"},
                 {32761, 2, u""},                      {32765, 2, u""}};
    // Kinds 0 and 1 give a command's status text and kind 2 its tooltip. The ids 32763 and 32764
    // have fixed texts without being commands, while the ids without a command or a fixed text
    // give an empty string.
    for (const Hint &h : hints)
      EXPECT_EQ(f.GetHintText(h.id, h.kind), owl::tstring(h.text)) << h.id << " " << h.kind;

    // The shown document's overrides: another shortcut, then the command out of the menus.
    CommandOverrideMap &overrides = settings->Rep().menuSettings;
    // An override holds its key 32 bits up, where CreateCommand has it 16 bits up. The cast to
    // ULONGLONG is needed, since a shift by 32 does not fit a 32-bit int.
    overrides.SetShortcut(0x90000060, ULONGLONG('J') << 32 | 0x9, ZEL::String(u"File|&Keep"),
                          ZEL::String(u"&Keep"));
    f.SetCurrentSite(&view, true);
    EXPECT_EQ(query(Handle(keep), 0).text, u"&Keep\tCtrl+J");
    overrides.SetShownInMenus(0x90000060, false, ZEL::String(u"File|&Keep"),
                              ZEL::String(u"&Keep"));
    // The overrides changed while their context was current, so the context is left and entered
    // again, both forced, before the menu text is read.
    f.SetCurrentSite(nullptr, true);
    f.SetCurrentSite(&view, true);
    s = query(Handle(keep), 0);
    // Taking the command out of the menus empties its menu text but does not disable it: the
    // enabled state still comes from the handler.
    EXPECT_EQ(s.text, u"");
    EXPECT_TRUE(s.enabled);
    f.SetCurrentSite(nullptr, true);
    TrevoAppContext::RemoveContext(&view);
    // The menu was never attached to a window, so nothing else would destroy it.
    DestroyMenu(menu);
  }
  DestroyWindow(siteWindow);
  delete doc;
}

TEST_F(MainFrameTest, ASwitchToAViewWithTheSameCommandsBuildsNothing) {
  Command(0x90000050, u"File|", u"&File", VEKCommandFlags::InMenus);
  Command(0x90000051, u"File|&Open", u"&Open", VEKCommandFlags::InMenus);
  TrevoMDIFrame &f = Frame();
  const HWND windows[2] = {MakeSiteWindow(), MakeSiteWindow()};
  {
    FakeChild one(windows[0]), two(windows[1]);
    FakeDocument document("d");
    FakeView a("a", &document), b("b", &document);
    TrevoAppContext::Associate(&one, &a, ZEL::String(u"a"));
    TrevoAppContext::Associate(&two, &b, ZEL::String(u"b"));
    // The first switch happens before the baseline is read, so it does not matter whether it built
    // anything. What counts is the move from a to b, two views whose sites bring no different
    // commands.
    ASSERT_TRUE(TrevoAppContext::SetContext(&a));
    const int built = f.RebuildCount();
    ASSERT_TRUE(TrevoAppContext::SetContext(&b));
    EXPECT_EQ(f.RebuildCount(), built);
    // A forced refresh asked for under the lock still builds with the switch the unlock runs.
    TrevoAppContext::LockCommandContext();
    // The forced refresh and the switch back to a both wait for the unlock, which does the two
    // with one rebuild. Without the remembered force there would be none, as the commands of a and
    // b are the same.
    f.OnCommandClassInvalid(true);
    TrevoAppContext::SetContext(&a);
    TrevoAppContext::UnlockCommandContext();
    EXPECT_EQ(f.RebuildCount(), built + 1);
    EXPECT_EQ(TrevoAppContext::GetCurrentContext(), &a);
    // Both contexts are removed while their sites and views still exist, since these are locals of
    // this block.
    TrevoAppContext::RemoveContext(&a);
    TrevoAppContext::RemoveContext(&b);
  }
  for (HWND w : windows) DestroyWindow(w);
}

TEST_F(MainFrameTest, TheLeftEdgeDraggedByTheMouseStopsAtTheLeastWidth) {
  TrevoMDIFrame &f = Frame(100, 1024, 768);
  RECT before{};
  GetWindowRect(f.GetHandle(), &before);
  const POINT edge{before.left + 1, before.top + 300};
  // A precondition: if the point were not on the sizing border, the mouse moves would not resize
  // anything.
  ASSERT_EQ(SendMessageW(f.GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTLEFT);
  qv::win::InjectMouse(qv::win::MouseEvent::Move, edge);
  qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, edge);
  // The width starts at 1024. Moves of 100 and 200 leave 924 and 824, and the move of 400 would
  // leave 624, so the last one runs into the least width of 800.
  for (int dx : {100, 200, 400})
    qv::win::InjectMouse(qv::win::MouseEvent::Move, POINT{edge.x + dx, edge.y});
  qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, POINT{edge.x + 400, edge.y});
  qv::testing::PumpUntilIdle();
  RECT after{};
  GetWindowRect(f.GetHandle(), &after);
  // The edge that is not dragged must stay where it was: the limit holds back the left edge and
  // does not push the frame to the right.
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.right - after.left, 800);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

// The program's message loop: each window up from the target may take a message first.
void PumpAsTheProgram() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    bool taken = false;
    // Starts at the window the message is for and goes up through its parents until one takes it,
    // so a key typed in a child can still reach the frame's accelerators.
    for (HWND h = msg.hwnd; h && !taken; h = GetParent(h))
      if (owl::TWindow *w = owl::TWindow::GetWindowPtr(h)) taken = w->PreProcessMsg(msg);
    if (taken) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TEST_F(MainFrameTest, KeysReachCommandsThroughTheMenuTitlesAndTheAccelerators) {
  // Both commands are enabled and locked, so reaching one shows the box.
  StateHandler open(u"&Open", true, 0), quick(u"&Quick", true, 0);
  Command(0x90000040, u"&File|", u"&File", VEKCommandFlags::InMenus);
  Command(0x90000041, u"&File|&Open", u"&Open", VEKCommandFlags::InMenus | 0x1, 0, &open);
  Command(0x90000042, u"&File|&Quick", u"&Quick", VEKCommandFlags::InMenus | 0x1, 'K' << 16 | 0x9,
          &quick);
  TrevoMDIFrame &f = Frame();
  SetFocus(f.GetHandle());
  struct Case {
    const char *what;
    std::vector<std::pair<int, bool>> keys;
    // The running total of boxes after the case, as all cases use the same frame. "K alone" stays
    // at 3, because the shortcut needs Ctrl.
    size_t boxes;
  } cases[] = {
      {"Alt+F then O",
       {{VK_MENU, true}, {'F', true}, {'F', false}, {VK_MENU, false}, {'O', true}, {'O', false}},
       1},
      {"Alt alone then Down and O",
       {{VK_MENU, true},
        {VK_MENU, false},
        {VK_DOWN, true},
        {VK_DOWN, false},
        {'O', true},
        {'O', false}},
       2},
      {"Ctrl+K", {{VK_CONTROL, true}, {'K', true}, {'K', false}, {VK_CONTROL, false}}, 3},
      {"K alone", {{'K', true}, {'K', false}}, 3},
  };
  for (const Case &c : cases) {
    for (auto [vk, down] : c.keys) qv::win::InjectKey(vk, down);
    // All keys of a case are queued first and taken here, including those meant for the menu that
    // an earlier key opens.
    PumpAsTheProgram();
    EXPECT_EQ(boxes.size(), c.boxes) << c.what;
  }
}
TEST_F(MainFrameTest, AnActiveFloatingFrameTakesTheAcceleratorsButIsNoCommandTarget) {
  Command(0x90000070, u"&File|", u"&File", VEKCommandFlags::InMenus);
  // The command is locked, so the box serves as the sign that Ctrl+K was recognised.
  Command(0x90000071, u"&File|&Quick", u"&Quick", VEKCommandFlags::InMenus | 0x1,
          'K' << 16 | 0x9);
  TrevoMDIFrame &f = Frame();
  trevotest::LoneView view(u"Floating");
  auto *floating = new class FrameViewSite(&f, &view, nullptr, nullptr, false, false);
  floating->Attr.X = 300;
  floating->Attr.Y = 200;
  floating->Attr.W = 400;
  floating->Attr.H = 300;
  ASSERT_TRUE(floating->Create());
  const HWND h = floating->GetHandle();
  SetActiveWindow(h);
  SetFocus(view.window->GetHandle());
  qv::testing::PumpUntilIdle();
  // Both checks are preconditions: activation and focus have to be in the floating frame, or the
  // key would reach the main frame in the ordinary way and prove nothing.
  ASSERT_EQ(GetActiveWindow(), h);
  ASSERT_EQ(GetFocus(), view.window->GetHandle());
  // The target for commands must be neither the floating frame nor a window inside it, even while
  // that frame is active.
  const HWND target = f.GetCommandTarget();
  EXPECT_TRUE(target != h && !IsChild(h, target));
  for (auto [vk, down] : std::vector<std::pair<int, bool>>{
           {VK_CONTROL, true}, {'K', true}, {'K', false}, {VK_CONTROL, false}})
    qv::win::InjectKey(vk, down);
  PumpAsTheProgram();
  EXPECT_EQ(boxes.size(), 1u);
  // Closed while view still exists, as the floating frame was given a pointer to it.
  SendMessageW(h, WM_CLOSE, 0, 0);
  qv::testing::PumpUntilIdle();
}

TEST_F(MainFrameTest, EditCommandsGoToAFocusedEditControl) {
  // The class has an edit control's name but the recording procedure, so the frame treats the
  // window as an edit control and the test sees which messages it gets.
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingEdit;
  wc.lpszClassName = u"ATL:Edit";
  RegisterClassW(&wc);
  CComPtr<IVEKCommand> copy =
      Command(VEKIds::CmdCopyData, u"Edit|&Copy", u"&Copy", VEKCommandFlags::InMenus);
  CComPtr<IVEKCommand> redo =
      Command(VEKIds::CmdRedo, u"Edit|&Redo", u"&Redo", VEKCommandFlags::InMenus);
  TrevoMDIFrame &f = Frame();
  HWND edit = CreateWindowExW(0, u"ATL:Edit", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 50, 20,
                              f.GetHandle(), nullptr, nullptr, nullptr);
  SetFocus(edit);
  g_editMessages.clear();
  EXPECT_EQ(f.EvCommand(Handle(copy), nullptr, 0), 0);
  // Comparing with the whole vector also makes sure that the message came once and that no other
  // recorded message came with it.
  EXPECT_EQ(g_editMessages, std::vector<UINT>{WM_COPY});
  // Redo is left to the command itself.
  g_editMessages.clear();
  f.EvCommand(Handle(redo), nullptr, 0);
  EXPECT_TRUE(g_editMessages.empty());

  // Their enablers: the command's menu text; Paste in a plain edit control only with text on
  // the clipboard; Redo is not redirected and keeps its command's state.
  CComPtr<IVEKCommand> paste =
      Command(VEKIds::CmdPaste, u"Edit|&Paste", u"&Paste", VEKCommandFlags::InMenus);
  WNDCLASSW plainClass{};
  plainClass.lpfnWndProc = DefWindowProcW;
  plainClass.lpszClassName = u"Edit";
  RegisterClassW(&plainClass);
  HWND plain = CreateWindowExW(0, u"Edit", nullptr, WS_CHILD | WS_VISIBLE, 0, 30, 50, 20,
                               f.GetHandle(), nullptr, nullptr, nullptr);
  SetFocus(plain);
  // True when the frame both handled the enabler and left it enabled. The text is copied out if
  // the caller wants it.
  const auto enabled = [&](IVEKCommand *c, std::u16string *text = nullptr) {
    owl::TCommandEnabler e(Handle(c), f.GetHandle());
    f.EvCommandEnable(e);
    if (text) *text = e.GetText();
    return e.GetHandled() && e.GetEnabled();
  };
  // Emptied first, so that text left on the clipboard from elsewhere cannot enable Paste.
  ASSERT_TRUE(OpenClipboard(f.GetHandle()));
  EmptyClipboard();
  CloseClipboard();
  std::u16string text;
  EXPECT_FALSE(enabled(paste, &text));
  EXPECT_EQ(text, u"&Paste");
  // Copy has no handler either, so being enabled here comes from the focused edit control. Redo,
  // which is not redirected, comes out disabled below.
  EXPECT_TRUE(enabled(copy));
  ASSERT_TRUE(OpenClipboard(f.GetHandle()));
  // Three bytes hold "ab" and its closing zero, which CF_TEXT needs. SetClipboardData wants
  // movable memory and takes it over, so it is not freed here.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(h), "ab", 3);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
  EXPECT_TRUE(enabled(paste));
  EXPECT_FALSE(enabled(redo, &text));  // no handler: the command's own state
  EXPECT_EQ(text, u"");
  SetFocus(edit);

  // Arrows and Delete in an edit control are never taken by accelerators.
  for (WPARAM key : {VK_LEFT, VK_RIGHT, VK_DELETE}) {
    // The message is built by hand and shown to the frame without being queued. False means that
    // it is left for the edit control.
    MSG msg{edit, WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_FALSE(f.PreProcessMsg(msg)) << key;
  }
  // The class name has to match as a whole, so EditPlus does not count. An edit control inside a
  // MenuCombo does not count either, which is why a row can name a parent class.
  struct Case {
    const char16_t *cls, *parent;
    bool edit;
  } cases[] = {{u"Edit", nullptr, true},     {u"EDIT", u"MenuCombo", false},
               {u"ATL:Edit", nullptr, true}, {u"RichEdit", nullptr, true},
               {u"Button", nullptr, false},  {u"EditPlus", nullptr, false}};
  for (const Case &c : cases) {
    WNDCLASSW k{};
    k.lpfnWndProc = DefWindowProcW;
    k.lpszClassName = c.cls;
    RegisterClassW(&k);
    HWND parent = f.GetHandle();
    if (c.parent) {
      WNDCLASSW p{};
      p.lpfnWndProc = DefWindowProcW;
      p.lpszClassName = c.parent;
      RegisterClassW(&p);
      parent = CreateWindowExW(0, c.parent, nullptr, WS_CHILD, 0, 0, 10, 10, f.GetHandle(), nullptr,
                               nullptr, nullptr);
    }
    HWND w = CreateWindowExW(0, c.cls, nullptr, WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr,
                             nullptr);
    EXPECT_EQ(TrevoMDIFrame::IsEditControl(w), c.edit) << ZEL::String(c.cls).ToUtf8();
  }
}

TEST_F(MainFrameTest, TheTopBorderAndCornersFollowTheDpi) {
  struct Case {
    // The second monitor starts at 1600, so 1700 opens the frame at 144 DPI and 100 at 96. In
    // these rows the corner reaches 14 pixels in at 96: 13 is still the corner, 14 is the plain
    // top edge. At 144 it is 14 * 1.5 = 21, so 20 from the left and 21 from the right are corners.
    int x;       // frame left: 96 or 144 DPI monitor
    int px, py;  // point from the window's top-left; px < 0 counts from the right edge
    LRESULT hit;
  } cases[] = {
      {100, 3, 3, HTTOPLEFT},      {100, 13, 13, HTTOPLEFT}, {100, -3, 13, HTTOPRIGHT},
      {100, 14, 3, HTTOP},         {100, 500, 7, HTTOP},     {1700, 20, 20, HTTOPLEFT},
      {1700, -21, 20, HTTOPRIGHT}, {1700, 500, 3, HTTOP},
  };
  for (const Case &c : cases) {
    Frame(c.x);
    RECT r{};
    GetWindowRect(frame->GetHandle(), &r);
    // A negative px is taken from the right edge: with a width of 1024, -3 becomes 1021.
    const int x = c.px < 0 ? (r.right - r.left) + c.px : c.px;
    EXPECT_EQ(HitAt(x, c.py), c.hit) << c.x << ": " << c.px << "," << c.py;
    frame->Destroy();
    delete frame;
    // Cleared so that TearDown does not delete the frame a second time if the test ends before
    // another one is opened.
    frame = nullptr;
  }
  // Maximised: no border, no corners, and the client starts at the work-area top.
  Frame();
  ShowWindow(frame->GetHandle(), SW_MAXIMIZE);
  qv::testing::PumpUntilIdle();
  RECT r{};
  GetWindowRect(frame->GetHandle(), &r);
  // The top rows of the screen: no sizing there.
  for (POINT at : {POINT{3, 3}, POINT{500, 2}, POINT{1596, 3}}) {
    // The points are screen positions, and a maximised window need not start at 0, 0. Taking off
    // the window's corner cancels what HitAt adds.
    const LRESULT hit = HitAt(at.x - r.left, at.y - r.top);
    EXPECT_TRUE(hit != HTTOPLEFT && hit != HTTOP && hit != HTTOPRIGHT) << at.x << ": " << hit;
  }
  POINT origin{0, 0};
  ClientToScreen(frame->GetHandle(), &origin);
  EXPECT_EQ(origin.y, 0);
}

TEST_F(MainFrameTest, TheClientReachesToOnePixelBelowTheTopAndTheSizeStaysAtLeast800By600) {
  TrevoMDIFrame &f = Frame();
  RECT window{};
  GetWindowRect(f.GetHandle(), &window);
  POINT origin{0, 0};
  ClientToScreen(f.GetHandle(), &origin);
  // The client area begins one row below the window's top, so the top border is a single pixel,
  // and there is no caption above the client.
  EXPECT_EQ(origin.y, window.top + 1);
  // The left edge of a 900 x 700 frame dragged to make it 700 wide stops at 800.
  RECT drag{300, 0, 1000, 700};
  // WM_SIZING passes the proposed rectangle by pointer and the frame changes it in place. TRUE
  // reports that it did so, and the left edge returns to 1000 - 800 = 200.
  EXPECT_EQ(SendMessageW(f.GetHandle(), WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&drag)),
            TRUE);
  EXPECT_EQ(drag.left, 200);
}

// Atoms hold at most 255 characters: a longer path never arrives whole.
TEST(MainFrameHandOver, OnlyAWholePathIsTaken) {
  struct Case {
    size_t length;
    bool taken;
  } cases[] = {{10, true}, {255, true}, {256, false}, {300, false}};
  for (const Case &c : cases) {
    // The prefix "/d/" is three characters long, so the name has exactly c.length of them. 255 is
    // the longest an atom takes; at 256 GlobalAddAtomW fails and gives 0.
    const std::u16string name = u"/d/" + std::u16string(c.length - 3, u'x');
    const ATOM atom = GlobalAddAtomW(name.c_str());
    const ZEL::String path = TrevoMDIFrame::HandedOverPath(atom);
    // For a path that is too long the answer is an empty string and not a shortened path, which
    // could name another file.
    EXPECT_EQ(!path.IsEmpty(), c.taken) << c.length;
    if (c.taken) EXPECT_EQ(path.ToStdWString(), name);
    if (atom) GlobalDeleteAtom(atom);
  }
  EXPECT_TRUE(TrevoMDIFrame::HandedOverPath(0).IsEmpty());
}

// The palette starts small (a 256-colour display) in this test's own process; the frame's
// WM_SYSCOLORCHANGE chooses again from the screen, now true colour, and the large palette
// then stays.
TEST_F(MainFrameTest, SystemColourChangeChoosesThePaletteAgain) {
  ColourPalette::ChooseForDepth(8);
  // The large palette cannot be undone within a process, so if something before this test chose
  // it, the small starting state is out of reach and the test is skipped.
  if (!ColourPalette::Get().lowColour) GTEST_SKIP() << "the large palette was chosen already";
  EXPECT_EQ(ColourPalette::Get().graticuleCount, 12);
  TrevoMDIFrame &f = Frame();
  ::SendMessageW(f.GetHandle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_FALSE(ColourPalette::Get().lowColour);
  EXPECT_EQ(ColourPalette::Get().graticuleCount, 19);
  // Asks for the small palette once more and sends the message again. Neither takes the palette
  // back from 19 graticule colours to 12.
  ColourPalette::ChooseForDepth(8);
  ::SendMessageW(f.GetHandle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_FALSE(ColourPalette::Get().lowColour) << "kept large once large";
}


}  // namespace
}  // namespace trevotest
