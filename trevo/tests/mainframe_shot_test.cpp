// The main frame as it is drawn, compared with reference images: 1024 x 768 at 96 and 144
// DPI with the menu titles, toolbar groups, the status bar and two MDI children, and with a
// maximised child.
#include <gtest/gtest.h>

#include <deque>

#include "controls/ui/monitordpi.h"
#include "framework/commands.h"
#include "framework/vekcore.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "trevo/mainwin.h"
#include "trevo/tests/doc_fixtures.h"
#include "utility/guards.h"
#include "vekexe/statusbar.h"
#include "vekexe/toolbar.h"

namespace trevotest {
namespace {

// Builds a complete main frame, lets it draw and compares its surface with a stored PNG, once for
// each DPI value. SetUp lays out two monitors and creates the menu and toolbar commands, Frame
// then opens the window with its status bar and children, and Compare repaints it and checks the
// picture. A test must call Frame before Compare, which uses the stored frame pointer. TearDown
// destroys the frame before it releases the commands and resets the window system.
class MainFrameShots : public ::testing::TestWithParam<UINT> {
 protected:
  void SetUp() override {
    EnsureFramework();
    GdiplusStarter::Instance();
    // The command class may still be registered from an earlier test in the same process, so it is
    // added only when absent.
    if (!VEK::GetCommandClass())
      VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
    // The monitors lie side by side, 96 DPI for x from 0 to 1280 and 144 DPI from there to 3200,
    // so a window's position decides its DPI.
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
    // Numbers follow the table's order: the seven commands get 0x90000100 to 0x90000106.
    DWORD id = 0x90000100;
    for (const Case &s : cases) {
      CComPtr<IVEKCommand> c;
      ZEL::String path(s.path), text(s.text), placement(s.placement), none;
      VEK::GetCommandClass()->CreateCommand(
          id++, path.AsInterface(), text.AsInterface(), none.AsInterface(), 0, nullptr,
          placement.AsInterface(), text.AsInterface(), nullptr, s.flags, nullptr, nullptr, 0, &c.p);
      commands.push_back(c);
    }
  }
  void TearDown() override {
    // The pointer is still null when a test ends before calling Frame.
    if (frame) {
      frame->Destroy();
      delete frame;
    }
    commands.clear();
    VEK::FireCommandEvent(TRUE);
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  TrevoMDIFrame &Frame() {
    auto *client = new owl::TMDIClient();
    frame = new TrevoMDIFrame(nullptr, u"Quorvane", *client);
    const int scale = int(GetParam());
    // An x of 1400 falls on the 144 DPI monitor and 100 on the 96 DPI one. At a width of 1024 the
    // frame stays within its monitor in both cases.
    frame->Attr.X = scale == 144 ? 1400 : 100;
    frame->Attr.Y = 40;
    frame->Attr.W = 1024;
    frame->Attr.H = 768;
    frame->Attr.Style |= WS_VISIBLE;
    auto *bar = new ZELControls::ZELDocStatusBar(frame);
    frame->Insert(*bar, owl::TDecoratedFrame::Bottom);
    EXPECT_TRUE(frame->Create());
    bar->MessageText()->SetText(u"Ready");
    for (const char16_t *title : {u"Recording 1: Chart View", u"Recording 1: Zoom View"}) {
      auto *child = new owl::TMDIChild(*client, title);
      // The number of children made so far sets the offset: the first sits at (10, 10), the second
      // at (70, 70), partly over the first.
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
  void Compare(const std::string &name) {
    // Invalidates the borders and the child windows as well as the client area, so the comparison
    // does not pick up stale pixels.
    RedrawWindow(frame->GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    qv::testing::PumpUntilIdle();
    // The DPI is part of the file name, as in "mainframe-96", so each scale has its own reference.
    const std::string full = name + "-" + std::to_string(GetParam());
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  frame->GetHandle(), std::string(QV_TREVO_DATA) + "/" + full + ".png",
                  "qv-trevo-" + full),
              "");
  }
  std::deque<CComPtr<IVEKCommand>> commands;
  std::vector<owl::TMDIChild *> children;
  TrevoMDIFrame *frame = nullptr;
};

TEST_P(MainFrameShots, TitlesGroupsStatusBarAndTwoChildren) {
  Frame();
  Compare("mainframe");
}

TEST_P(MainFrameShots, AMaximisedChild) {
  Frame();
  // The last child made is the Zoom View one, which was created on top of the other.
  ShowWindow(children.back()->GetHandle(), SW_MAXIMIZE);
  qv::testing::PumpUntilIdle();
  Compare("mainframe-maximised-child");
}

INSTANTIATE_TEST_SUITE_P(Dpi, MainFrameShots, ::testing::Values(96u, 144u));

}  // namespace
}  // namespace trevotest
