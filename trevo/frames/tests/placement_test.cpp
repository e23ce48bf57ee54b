// Windows that report and restore their own placement: what a stored position does by the
// window's state and the position's kind, what is announced with which flags (no id,
// maximised, the close), where a stored rectangle goes (same place, off every monitor,
// before creation), and a drag of an MDI child: unrecorded moves, one recorded at the end.
#include <gtest/gtest.h>

#include <deque>

#include "framework/application.h"
#include "framework/views/mdichildhandler.h"
#include "framework/vekids.h"
#include "platform/kernel/showcmd.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"

namespace {

using namespace VEKPlacement;
using Announcement = zeltest::PersistantWnd::Announcement;

// A persistent window that records instead of acting: what it would announce lands in announced
// and each dock or float request in floats, so the tests can read back both the order and the
// contents. The constructor names owl::TWindow itself because it is a virtual base, which the most
// derived class must initialise.
class PlacedWindow : public zeltest::PersistantWnd {
 public:
  PlacedWindow(const uint64_t *id, DWORD flags)
      : owl::TWindow(nullptr, u"placed"), zeltest::PersistantWnd(nullptr, id, flags) {
    // A popup without a parent is placed in screen coordinates, so Attr.X and Attr.Y can be
    // compared directly with announced rectangles and with GetWindowRect.
    Attr.Style = WS_POPUP | WS_VISIBLE | WS_THICKFRAME;
    Attr.X = 100;
    Attr.Y = 100;
    Attr.W = 300;
    Attr.H = 200;
  }
  void Announce(const Announcement &a) override { announced.push_back(a); }
  void SetFloatState(bool floating) override { floats.push_back(floating); }
  std::vector<Announcement> announced;
  std::vector<bool> floats;
};

// The two halves of an id reach the handlers as separate arguments, low half first: this one
// matches (0x90010002, 7).
constexpr uint64_t kId = uint64_t(7) << 32 | 0x90010002;
// A low half of 0xFFFF means that the window has no id, even though the high half is set.
constexpr uint64_t kNoId = uint64_t(7) << 32 | 0xFFFF;

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The work area is 40 pixels shorter than the monitor, so a test can tell which of the two a
    // window is centred in.
    const qv::win::MonitorConfig monitors[] = {{{0, 0, 1600, 1000}, {0, 0, 1600, 960}, 96}};
    qv::win::SetMonitors(monitors, 1);
  }
  void TearDown() override {
    // The windows go before the window system and the monitors are reset, since Destroy still
    // needs their handles.
    for (PlacedWindow *w : windows) {
      w->Destroy();
      delete w;
    }
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // The fixture owns the window. The list holds pointers, so a returned reference stays valid when
  // a later call makes the list grow.
  PlacedWindow &Window(const uint64_t *id, DWORD flags, bool create = true) {
    windows.push_back(new PlacedWindow(id, flags));
    if (create) EXPECT_TRUE(windows.back()->Create());
    return *windows.back();
  }
  std::vector<PlacedWindow *> windows;
};

TEST_F(PlacementTest, AStoredPositionActsByTheWindowsStateAndThePositionsKind) {
  // Kind 1 docks and kind 2 floats a window that is in the other state, and applies the rectangle
  // to one already there. Kind 3 gives Float in both states, and kind 0 does nothing to them. With
  // neither state flag set, the position is applied.
  struct Case {
    DWORD windowFlags;
    DWORD kind;
    PositionAction action;
  } cases[] = {
      {Docked, 1, PositionAction::Apply},   {Docked, 2, PositionAction::Float},
      {Docked, 3, PositionAction::Float},   {Floating, 1, PositionAction::Dock},
      {Floating, 3, PositionAction::Float}, {Floating, 2, PositionAction::Apply},
      {Docked, 0, PositionAction::None},    {Floating, 0, PositionAction::None},
      {0, 1, PositionAction::Apply},        {0, 2, PositionAction::Apply},
      {0x09, 0, PositionAction::Apply},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PositionExAction(c.windowFlags, c.kind), c.action)
        << "flags " << c.windowFlags << " kind " << c.kind;

  // Through the window: its own id only, and never handled.
  PlacedWindow &docked = Window(&kId, Docked | ChildWindow);
  const RECT r{10, 10, 200, 200};
  // Kind 2 on a docked window floats it, yet the result is false: the return value does not tell
  // whether the window acted.
  EXPECT_FALSE(docked.OnPositionWindowEx(0x90010002, 7, r, 2));
  EXPECT_EQ(docked.floats, std::vector<bool>{true});
  // The low half matches but 8 is not 7, so no second entry is added to floats.
  EXPECT_FALSE(docked.OnPositionWindowEx(0x90010002, 8, r, 2));
  EXPECT_EQ(docked.floats.size(), 1u);
  PlacedWindow &floating = Window(&kId, Floating);
  floating.OnPositionWindowEx(0x90010002, 7, r, 1);
  // The call without a kind also docks a floating window, which gives the second false.
  floating.OnPositionWindow(0x90010002, 7, r);
  EXPECT_EQ(floating.floats, (std::vector<bool>{false, false}));
}

TEST_F(PlacementTest, AnnouncementsCarryTheirFlagsAndNeedAnIdAndANormalWindow) {
  PlacedWindow &w = Window(&kId, Floating);
  w.RecordPosition(false);
  w.RecordPosition(true);
  w.SendViewState(SC_MINIMIZE, false);
  ASSERT_EQ(w.announced.size(), 3u);
  EXPECT_EQ(w.announced[0].message, PositionWindowEx);
  // The argument of RecordPosition decides the lowest bit, NotRecorded: false gives 0x00180029,
  // true gives 0x00180028.
  EXPECT_EQ(w.announced[0].flags, 0x00180029u);
  // The value is the position's kind, 2 for a floating window, as OnPositionWindowEx takes it.
  EXPECT_EQ(w.announced[0].value, 2u);
  EXPECT_EQ(w.announced[0].id, (WindowId{0x90010002, 7}));
  EXPECT_EQ(w.announced[0].rect.left, 100);
  EXPECT_EQ(w.announced[1].flags, 0x00180028u);
  EXPECT_EQ(w.announced[2].message, SetViewState);
  EXPECT_EQ(w.announced[2].flags, 0x00100029u);
  // Maximised: no position.
  ShowWindow(w.GetHandle(), SW_MAXIMIZE);
  // The three earlier announcements are still in the list and would fail the check for an empty
  // one.
  w.announced.clear();
  w.RecordPosition(true);
  EXPECT_TRUE(w.announced.empty());

  // Without an id nothing but the close, which the flags may keep out of macros.
  PlacedWindow &none = Window(&kNoId, CloseNotRecorded);
  none.RecordPosition(true);
  none.SendViewState(SC_RESTORE, true);
  EXPECT_TRUE(none.announced.empty());
  none.RecordClose();
  ASSERT_EQ(none.announced.size(), 1u);
  EXPECT_EQ(none.announced[0].message, VEKIds::OpenCloseWindow);
  EXPECT_EQ(none.announced[0].flags, 0x00180029u);
  EXPECT_TRUE(none.IsClosedByCommand());
}

TEST_F(PlacementTest, StoredRectanglesAreAppliedOnAMonitorAndOnlyWhenTheyDiffer) {
  PlacedWindow &w = Window(&kId, Floating);
  RECT now{};
  GetWindowRect(w.GetHandle(), &now);
  // The window already has this rectangle, so nothing is applied and the result is false.
  EXPECT_FALSE(w.ApplyPosition(0x90010002, 7, now));
  EXPECT_FALSE(w.ApplyPosition(0x90010003, 7, RECT{0, 0, 400, 300}));
  EXPECT_TRUE(w.ApplyPosition(0x90010002, 7, RECT{5000, 4000, 5400, 4300}));
  GetWindowRect(w.GetHandle(), &now);
  // The rectangle lies off the monitor, so its 400 x 300 size is kept and centred in the work
  // area: left 600, top 330.
  EXPECT_EQ(now.left, (1600 - 400) / 2);
  EXPECT_EQ(now.top, (960 - 300) / 2);
  EXPECT_EQ(now.right - now.left, 400);
  // Keep-size windows move only.
  PlacedWindow &fixed = Window(&kId, KeepSize);
  // The rectangle asks for a width of 880, but the window keeps its 300 and takes just the new
  // corner.
  fixed.ApplyPosition(0x90010002, 7, RECT{20, 30, 900, 900});
  GetWindowRect(fixed.GetHandle(), &now);
  EXPECT_EQ(now.left, 20);
  EXPECT_EQ(now.right - now.left, 300);
}

TEST_F(PlacementTest, ViewStatesAndClosesComingBack) {
  PlacedWindow &w = Window(&kId, Floating);
  EXPECT_FALSE(w.OnOpenCloseWindow(0x90010002, 7, true));
  EXPECT_TRUE(w.OnSetViewState(0x90010002, 7, SC_MAXIMIZE));
  EXPECT_TRUE(IsZoomed(w.GetHandle()));
  EXPECT_FALSE(w.OnSetViewState(0x90010002, 9, SC_RESTORE));
  // Before creation the creation style changes instead.
  PlacedWindow &later = Window(&kId, Floating, false);
  // There is no window handle yet, so the state is kept in Attr.Style for Create to use.
  EXPECT_TRUE(later.OnSetViewState(0x90010002, 7, SC_MAXIMIZE));
  EXPECT_NE(later.Attr.Style & WS_MAXIMIZE, 0u);
  // SC_MAXIMIZE | 2 must act as SC_MAXIMIZE, because Windows uses the low four bits of a system
  // command itself. A hidden window gives SW_HIDE even when the command is to maximise.
  struct Case {
    DWORD command;
    bool visible;
    int show;
  } cases[] = {{SC_MINIMIZE, true, SW_MINIMIZE},
               {SC_MAXIMIZE, true, SW_SHOWMAXIMIZED},
               {SC_RESTORE, true, SW_RESTORE},
               {SC_CLOSE, true, SW_SHOW},
               {SC_MAXIMIZE | 2, true, SW_SHOWMAXIMIZED},
               {SC_MAXIMIZE, false, SW_HIDE}};
  for (const Case &c : cases) EXPECT_EQ(ShowCommandOf(c.command, c.visible), c.show) << c.command;
  EXPECT_EQ(CreationStyleFor(WS_VISIBLE, SC_RESTORE, false), 0u);
}

TEST_F(PlacementTest, ADragAnnouncesUnrecordedMovesAndOneRecordedAtItsEnd) {
  PlacedWindow &w = Window(&kId, Floating);
  w.announced.clear();
  for (int x : {120, 140, 160})
    SetWindowPos(w.GetHandle(), nullptr, x, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Zeroed flags contain neither SWP_NOSIZE nor SWP_NOMOVE, so the handler takes this as a real
  // change.
  WINDOWPOS pos{};
  for (int i = 0; i < 3; ++i) w.PlacementWindowPosChanged(pos);
  w.PlacementExitSizeMove();
  // Three handler calls and the end of the drag make four; the SetWindowPos calls above add none
  // of their own.
  ASSERT_EQ(w.announced.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.announced[size_t(i)].flags & NotRecorded, 1u);
  EXPECT_EQ(w.announced[3].flags, PositionFlags);
  // The position comes from the window, last moved to 160, and not from pos, whose x is 0.
  EXPECT_EQ(w.announced[3].rect.left, 160);
  // A change of neither place nor size announces nothing.
  w.announced.clear();
  pos.flags = SWP_NOSIZE | SWP_NOMOVE;
  w.PlacementWindowPosChanged(pos);
  EXPECT_TRUE(w.announced.empty());
}

}  // namespace
