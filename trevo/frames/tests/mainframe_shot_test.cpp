// The main frame as it is drawn, compared with reference images: 1024 x 768 at 96 and 144
// DPI with the menu titles, toolbar groups, the status bar and two MDI children, and with a
// maximised child; the menu titles reached by Alt, Alt+F and the arrows.
#include <gtest/gtest.h>

#include <deque>

#include "controls/ui/monitordpi.h"
#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "platform/kernel/sync.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "trevo/docmanager/docbuttons.h"
#include "trevo/frames/floatframe.h"
#include "trevo/frames/mainwin.h"
#include "trevo/frames/sidebar.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/frame_fixtures.h"
#include "trevo/views/hostedview.h"
#include "utility/guards.h"
#include "vekexe/statusbar.h"
#include "vekexe/toolbar.h"

namespace trevotest {
namespace {

// Each test runs once per DPI in the parameter. The parameter picks the monitor the frame opens on
// and ends the name of the reference picture, so the two runs never share a picture.
class MainFrameShots : public ::testing::TestWithParam<UINT> {
 protected:
  void SetUp() override {
    EnsureFramework();
    GdiplusStarter::Instance();
    // The command class stays registered between tests in one process, so it is registered here
    // just when it is not there yet.
    if (!VEK::GetCommandClass())
      VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
    const qv::win::MonitorConfig monitors[] = {{{0, 0, 1280, 1024}, {0, 0, 1280, 984}, 96},
                                               {{1280, 0, 3200, 1440}, {1280, 0, 3200, 1440}, 144}};
    qv::win::SetMonitors(monitors, 2);
    EnablePerMonitorDpiAwareness();
    struct Case {
      const char16_t *path, *text, *placement;
      DWORD flags;
    } cases[] = {
        {u"File|", u"&File", u"", VEKCommandFlags::InMenus},
        {u"Edit|", u"&Edit", u"", VEKCommandFlags::InMenus},
        {u"Window|", u"&Window", u"", VEKCommandFlags::InMenus},
        {u"Help|", u"&Help", u"", VEKCommandFlags::InMenus},
        {u"File|&Open", u"&Open", u"File_1",
         VEKCommandFlags::InMenus | VEKCommandFlags::OnToolbar |
             VEKCommandFlags::ToolbarWithoutImage},
        {u"File|&Save", u"&Save", u"File_2",
         VEKCommandFlags::InMenus | VEKCommandFlags::OnToolbar |
             VEKCommandFlags::ToolbarWithoutImage},
        {u"Edit|&Copy", u"&Copy", u"Edit_1",
         VEKCommandFlags::InMenus | VEKCommandFlags::OnToolbar |
             VEKCommandFlags::ToolbarWithoutImage},
    };
    DWORD id = 0x90000100;
    for (const Case &s : cases) {
      CComPtr<IVEKCommand> c;
      // These strings outlive the CreateCommand call, which receives interface pointers taken from
      // them. The text is passed a second time in the tooltip's place.
      ZEL::String path(s.path), text(s.text), placement(s.placement), none;
      VEK::GetCommandClass()->CreateCommand(
          id++, path.AsInterface(), text.AsInterface(), none.AsInterface(), 0, nullptr,
          placement.AsInterface(), text.AsInterface(), nullptr, s.flags, nullptr, nullptr, 0, &c.p);
      commands.push_back(c);
    }
  }
  void TearDown() override {
    // The frame goes first, while the commands it shows still exist. Then the commands are
    // released and the change is announced, and the window system and the monitors are reset last,
    // when no window of the test needs them.
    if (frame) {
      frame->Destroy();
      delete frame;
    }
    commands.clear();
    VEK::FireCommandEvent(TRUE);
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // Builds the scene the tests share: the frame with its status bar, then two visible MDI
  // children. It fills the members frame, statusBar and children, which Compare and the tests use
  // afterwards, so it has to be called first.
  TrevoMDIFrame &Frame() {
    auto *client = new owl::TMDIClient();
    frame = new TrevoMDIFrame(nullptr, u"Quorvane", *client);
    const int scale = int(GetParam());
    // The second monitor starts at 1280, so 1400 puts the whole 1024-wide frame on the 144 DPI
    // one, while 100 keeps it on the first, ending at 1124.
    frame->Attr.X = scale == 144 ? 1400 : 100;
    frame->Attr.Y = 40;
    frame->Attr.W = 1024;
    frame->Attr.H = 768;
    frame->Attr.Style |= WS_VISIBLE;
    auto *bar = new ZELControls::ZELDocStatusBar(frame);
    statusBar = bar;
    frame->Insert(*bar, owl::TDecoratedFrame::Bottom);
    EXPECT_TRUE(frame->Create());
    bar->MessageText()->SetText(u"Ready");
    for (const char16_t *title : {u"Recording 1: Chart View", u"Recording 1: Zoom View"}) {
      auto *child = new owl::TMDIChild(*client, title);
      // The children already made set the offset: the first goes to 10, 10 and the second to 70,
      // 70, partly over the first.
      child->Attr.X = int(children.size()) * 60 + 10;
      child->Attr.Y = int(children.size()) * 60 + 10;
      child->Attr.W = 420;
      child->Attr.H = 300;
      child->Attr.Style |= WS_VISIBLE;
      EXPECT_TRUE(child->Create());
      children.push_back(child);
    }
    qv::testing::PumpUntilIdle();
    return *frame;
  }
  void Compare(const std::string &name) { CompareWindow(frame->GetHandle(), name); }
  // A top-level window as drawn against its reference picture.
  void CompareWindow(HWND window, const std::string &name) {
    // The whole window, its children and its non-client frame are drawn again, so the picture does
    // not depend on which parts earlier steps had repainted.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    qv::testing::PumpUntilIdle();
    const std::string full = name + "-" + std::to_string(GetParam());
    // An empty string means that the pictures match. Any other text is the difference, which the
    // failed expectation prints.
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  window, std::string(QV_TREVO_DATA) + "/" + full + ".png", "qv-trevo-" + full),
              "");
  }
  std::deque<CComPtr<IVEKCommand>> commands;
  std::vector<owl::TMDIChild *> children;
  ZELControls::ZELDocStatusBar *statusBar = nullptr;
  TrevoMDIFrame *frame = nullptr;
};

TEST_P(MainFrameShots, TitlesGroupsStatusBarAndTwoChildren) {
  Frame();
  Compare("mainframe");
}

TEST_P(MainFrameShots, AMaximisedChild) {
  Frame();
  ShowWindow(children.back()->GetHandle(), SW_MAXIMIZE);
  qv::testing::PumpUntilIdle();
  Compare("mainframe-maximised-child");
}

// Keys as the program's loop takes them: the frames' PreProcessMsg first.
void PumpAsTheProgram() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    bool taken = false;
    // The message is offered to the target window first and then to its parents, until one of them
    // takes it. Handles without a TWindow are passed over.
    for (HWND h = msg.hwnd; h && !taken; h = GetParent(h))
      if (owl::TWindow *w = owl::TWindow::GetWindowPtr(h)) taken = w->PreProcessMsg(msg);
    // A message that was taken must not be dispatched as well, or one key press would act twice.
    if (taken) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Keys go down in the order given and come up in reverse, so {VK_MENU, 'F'} gives Alt down, F
// down, F up, Alt up, as a hand on the keyboard would.
void Press(std::initializer_list<int> keys) {
  for (int vk : keys) qv::win::InjectKey(vk, true);
  for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) qv::win::InjectKey(*k, false);
}

// What an open drop-down shows each time the menu loop waits, and the keys it gets next.
struct MenuWaits {
  // names and next run in parallel: at stop n the pictures of names[n] are compared and then the
  // keys of next[n] are sent. results gets two entries per stop, the frame's and the drop-down's.
  std::vector<std::string> names;
  std::vector<std::vector<int>> next;
  std::vector<std::string> results;
  UINT dpi = 96;
  HWND frame = nullptr;
};
// The hook procedure has no parameter for the test's own data, so it reaches the running test
// through this pointer. It is null while no test is following a menu.
MenuWaits *g_waits = nullptr;

// Sees messages before they reach their window procedure. A menu loop with nothing to do sends
// WM_ENTERIDLE with MSGF_MENU and the menu's window in lParam, which is the moment when the
// drop-down stands open and can be compared.
LRESULT OnMenuWait(int code, WPARAM wParam, LPARAM lParam) {
  const auto *call = reinterpret_cast<const CWPSTRUCT *>(lParam);
  if (code >= 0 && g_waits && call->message == WM_ENTERIDLE && call->wParam == MSGF_MENU) {
    MenuWaits &w = *g_waits;
    // Two results per stop make half the size the number of stops done: 0 results is stop 0, 2 is
    // stop 1, and 4 is past the two names, where Esc is sent.
    const size_t n = w.results.size() / 2;
    if (n < w.names.size()) {
      const std::string full = w.names[n] + "-" + std::to_string(w.dpi);
      w.results.push_back(qv::testing::CompareSurfaceWithReference(
          w.frame, std::string(QV_TREVO_DATA) + "/" + full + ".png", "qv-trevo-" + full));
      const std::string drop = full + "-dropdown";
      w.results.push_back(qv::testing::CompareSurfaceWithReference(
          reinterpret_cast<HWND>(call->lParam), std::string(QV_TREVO_DATA) + "/" + drop + ".png",
          "qv-trevo-" + drop));
      for (int vk : w.next[n]) {
        qv::win::InjectKey(vk, true);
        qv::win::InjectKey(vk, false);
      }
    } else {
      // Never left waiting: the loop ends.
      qv::win::InjectKey(VK_ESCAPE, true);
      qv::win::InjectKey(VK_ESCAPE, false);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_P(MainFrameShots, TheMenuTitlesReachedFromTheKeyboard) {
  Frame();
  SetActiveWindow(frame->GetHandle());
  SetFocus(frame->GetHandle());
  qv::testing::PumpUntilIdle();
  // Alt alone selects the first title; Right moves to the next; Esc leaves.
  Press({VK_MENU});
  PumpAsTheProgram();
  Compare("mainframe-key-alt");
  Press({VK_RIGHT});
  PumpAsTheProgram();
  Compare("mainframe-key-alt-right");
  Press({VK_ESCAPE});
  PumpAsTheProgram();
  // After Esc the frame must match the picture from the first test again, so no title may stay
  // highlighted.
  Compare("mainframe");

  // Alt+F opens File; Right at its top level opens Edit; Esc twice leaves.
  MenuWaits waits;
  waits.names = {"mainframe-key-altf", "mainframe-key-altf-right"};
  waits.next = {{VK_RIGHT}, {VK_ESCAPE, VK_ESCAPE}};
  waits.dpi = GetParam();
  waits.frame = frame->GetHandle();
  g_waits = &waits;
  // The hook is limited to this thread and set after the Alt-alone part. g_waits is filled and set
  // before it, as the hook reads it from the first waiting menu on.
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, OnMenuWait, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  Press({VK_MENU, 'F'});
  // The menu runs its own loop while a message is being handled here, so both stops happen inside
  // this call and the hook can go right after it.
  PumpAsTheProgram();
  UnhookWindowsHookEx(hook);
  g_waits = nullptr;
  // Two stops with two pictures make four. Without this check a menu that never opened would leave
  // an empty list, and the loop below would pass.
  ASSERT_EQ(waits.results.size(), 4u);
  for (const std::string &r : waits.results) EXPECT_EQ(r, "");
}

// Two open documents for the status bar's buttons.
class ShotDocuments final : public SBDocumentBtnManager::DocButtonOwner {
 public:
  IDocument *ActiveDocument() override { return active; }
  void SetActiveDocument(IDocument *document) override { active = document; }
  std::vector<IDocument *> OpenDocuments() override { return {a.Face(), b.Face()}; }
  void CloseDocument(IDocument *) override {}
  ZEL::String DocumentName(IDocument *document) override {
    // The cast holds because the documents handed out here are the faces of a and b, both
    // FakeDocument.
    return ZEL::String::FromUtf8(static_cast<FakeDocument *>(document)->name);
  }
  DWORD DocumentStatus(IDocument *) override { return 0; }
  bool ApplicationVisible() override { return true; }
  void ShowDocumentWindows(IDocument *, int) override {}
  void ShowOnly(IDocument *) override {}
  void FireDocumentsShown() override {}
  FakeDocument a{"Recording 1"}, b{"Recording 2"};
  IDocument *active = nullptr;
};
// The whole main window: document buttons on the status bar, a side bar, two MDI children, and
// a floating frame over it, active, then the main frame active again.
TEST_P(MainFrameShots, DocumentButtonsASideBarAndAFloatingFrame) {
  Frame();
  ShotDocuments documents;
  // Declared after documents, so it is destroyed before the owner it points to.
  SBDocumentBtnManager::DocButtonManager buttons(statusBar, &documents, 0x4321, false);
  buttons.AddDocument(documents.a.Face());
  buttons.AddDocument(documents.b.Face());
  auto *side = new ZEL::QuorvaneSideBar(nullptr, documents.a.Face(), 0);
  side->Attr.H = 400;
  frame->MainWindowFace()->SetSideBar(side, documents.a.Face());
  frame->ShowSideBar(true, documents.a.Face());
  // The side bar's view fills it inside its sunken edge.
  RECT inSide{};
  // The side bar's client size is read after ShowSideBar, when the frame has taken it in. The view
  // starts at 2, 2 and is 4 smaller both ways, which leaves two pixels free on every side.
  GetClientRect(side->GetHandle(), &inSide);
  auto *sideView = new owl::TWindow(side, u"side view");
  sideView->Attr.Style = WS_CHILD | WS_VISIBLE;
  sideView->Attr.X = sideView->Attr.Y = 2;
  sideView->Attr.W = inSide.right - 4;
  sideView->Attr.H = inSide.bottom - 4;
  ASSERT_TRUE(sideView->Create());
  trevotest::LoneView view(u"Recording 2: Trace");
  auto *floating = new class FrameViewSite(frame, &view, nullptr, nullptr, false, false);
  RECT main{};
  GetWindowRect(frame->GetHandle(), &main);
  const int scale = int(GetParam());
  // The offset grows with the DPI: 560 * 96 / 96 / 2 = 280 at 96 and 560 * 144 / 96 / 2 = 420 at
  // 144.
  floating->Attr.X = main.left + 560 * scale / 96 / 2;
  floating->Attr.Y = main.top + 300;
  floating->Attr.W = 420;
  floating->Attr.H = 300;
  ASSERT_TRUE(floating->Create());
  SetActiveWindow(floating->GetHandle());
  qv::testing::PumpUntilIdle();
  Compare("mainframe-documents");
  CompareWindow(floating->GetHandle(), "mainframe-documents-floating-active");
  SetActiveWindow(frame->GetHandle());
  qv::testing::PumpUntilIdle();
  CompareWindow(floating->GetHandle(), "mainframe-documents-floating-inactive");
  // The floating frame is closed while view, a local it was given, still exists, and before
  // TearDown destroys the main frame that is its parent.
  SendMessageW(floating->GetHandle(), WM_CLOSE, 0, 0);
  qv::testing::PumpUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(Dpi, MainFrameShots, ::testing::Values(96u, 144u));

}  // namespace
}  // namespace trevotest
