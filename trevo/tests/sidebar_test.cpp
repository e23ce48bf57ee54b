// The side bar in a decorated frame: the grip along its right edge (3 pixels, the width the
// pointer gives, the limits the frame sets), a second close, the active query, and the main
// frame's bookkeeping: hidden at width 0, shown again at the last width.
#include <gtest/gtest.h>

#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "trevo/sidebar.h"
#include "trevo/tests/frame_fixtures.h"

namespace trevotest {
namespace {

using ZEL::QuorvaneSideBar;

TEST(SideBarGrip, TheLastThreePixelsGripAndThePointerGivesTheWidth) {
  EXPECT_TRUE(QuorvaneSideBar::InGrip({249, 10}, 252, 400));
  EXPECT_FALSE(QuorvaneSideBar::InGrip({248, 10}, 252, 400));
  EXPECT_FALSE(QuorvaneSideBar::InGrip({252, 10}, 252, 400));
  struct Case {
    int x, width, expected;
  } cases[] = {
      {100, 252, 103},  // left of the grip: x + 3
      {249, 252, -1},   // within the grip: unchanged
      {252, 252, -1},   // the right edge itself
      {300, 252, 300},  // right of the edge: x
  };
  for (const Case &c : cases) EXPECT_EQ(QuorvaneSideBar::GripWidthAt(c.x, c.width), c.expected);
  // Never below 24 nor past the frame's client width less 200, scaled by DPI.
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(-5, 1000, 96), 24);
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(900, 1000, 96), 800);
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(900, 1000, 144), 700);
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(10, 1000, 144), 36);
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(100, 150, 96), 24);  // a frame too narrow for any room
}

class SideBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new owl::TDecoratedFrame(nullptr, u"Main", new owl::TWindow(nullptr, u"client"));
    frame->Attr.W = 1000;
    frame->Attr.H = 600;
    frame->Attr.Style |= WS_VISIBLE;
    ASSERT_TRUE(frame->Create());
    bars = std::make_unique<Trevo::SideBars>(*frame);
  }
  void TearDown() override {
    bars.reset();
    frame->Destroy();
    delete frame;
    qv::testing::ResetWindowSystem();
  }
  QuorvaneSideBar *Bar(FakeDocument &document) {
    auto *bar = new QuorvaneSideBar(nullptr, document.Face(), 0);
    bar->Attr.H = 400;
    bars->SetSideBar(bar, document.Face());
    return bar;
  }
  static int Width(owl::TWindow *w) {
    RECT r{};
    ::GetWindowRect(w->GetHandle(), &r);
    return r.right - r.left;
  }
  owl::TDecoratedFrame *frame = nullptr;
  std::unique_ptr<Trevo::SideBars> bars;
  FakeDocument a{"a"}, b{"b"};
};

TEST_F(SideBarTest, TheGripDragsTheWidthWithinTheFramesLimits) {
  QuorvaneSideBar *bar = Bar(a);
  ASSERT_EQ(Width(bar), 252);
  const HWND h = bar->GetHandle();
  // A press left of the grip starts nothing.
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, h, {248, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(bar->IsDragging());
  qv::testing::MouseAt(qv::win::MouseEvent::Move, h, {100, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Width(bar), 252);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, h, {100, 50});
  qv::testing::PumpUntilIdle();
  // At width - 3 it drags: inside the strip nothing changes, left of it x + 3.
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, h, {249, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(bar->IsDragging());
  qv::testing::MouseAt(qv::win::MouseEvent::Move, h, {250, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Width(bar), 252);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, h, {140, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Width(bar), 143);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, h, {2, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Width(bar), 24);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, h, {2, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(SideBarTest, HiddenAtWidthZeroAndShownAgainAtTheLastWidth) {
  EXPECT_FALSE(bars->ShowSideBar(false, a.Face()));  // no current document
  QuorvaneSideBar *bar = Bar(a);
  EXPECT_EQ(bars->Current(), a.Face());
  ::SetWindowPos(bar->GetHandle(), nullptr, 0, 0, 180, 400, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(bars->ShowSideBar(false, a.Face()));
  EXPECT_EQ(Width(bar), 0);
  EXPECT_TRUE(bars->ShowSideBar(true, a.Face()));
  EXPECT_EQ(Width(bar), 180);
  // The client lies right of the side bar.
  RECT client{};
  ::GetWindowRect(frame->GetClientWindow()->GetHandle(), &client);
  POINT left{client.left, client.top};
  ::ScreenToClient(frame->GetHandle(), &left);
  EXPECT_EQ(left.x, 180);

  // Another document's side bar takes the place at its own width, which the frame keeps.
  QuorvaneSideBar *other = new QuorvaneSideBar(nullptr, b.Face(), 0);
  bars->SetSideBar(other, b.Face());
  EXPECT_EQ(bars->Current(), b.Face());
  EXPECT_EQ(Width(bar), 0);
  EXPECT_EQ(Width(other), 252);
  // Removing the side bar of a document that is not current leaves the current one shown.
  EXPECT_TRUE(bars->ShowSideBar(true, a.Face()));
  bars->RemoveSideBar(b.Face());
  EXPECT_EQ(bars->Current(), a.Face());
  EXPECT_EQ(Width(bar), 252);
}

TEST_F(SideBarTest, ASecondCloseSendsNothingAndNoContextMeansInactive) {
  QuorvaneSideBar *bar = Bar(a);
  VARIANT_BOOL active = VARIANT_TRUE;
  EXPECT_EQ(bar->IsActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_FALSE);
  EXPECT_EQ(bar->IsActive(nullptr), E_POINTER);
  EXPECT_EQ(bar->Close(), S_OK);
  EXPECT_FALSE(::IsWindow(bar->GetHandle()));
  EXPECT_EQ(bar->Close(), S_OK);
  HWND parent = reinterpret_cast<HWND>(1);
  EXPECT_EQ(bar->GetWindowHandle(&parent), S_OK);
  EXPECT_EQ(parent, nullptr);
}

}  // namespace
}  // namespace trevotest
