// The popup tip: size from the wrapped text, placement inside the work area, visibility.
#include "controls/ui/popup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"

namespace {

using owl::TPoint;
using owl::TRect;
using ZEL::Popup;

class PopupTip : public ::testing::Test {
 protected:
  // One 1000 x 800 monitor with a 40-pixel task bar at the bottom of its work area.
  void SetUp() override {
    const qv::win::MonitorConfig monitor{RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}, 96};
    qv::win::SetMonitors(&monitor, 1);
  }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  std::unique_ptr<Popup> Make(int x, int y, const char16_t *text) {
    auto p = std::make_unique<Popup>(nullptr, TPoint(x, y), ZEL::String(text));
    EXPECT_NE(p->GetHandle(), nullptr);
    return p;
  }
};

TEST_F(PopupTip, SizeFollowsTheTextWrappedAt300Pixels) {
  const auto shortTip = Make(100, 100, u"Short");
  const TRect s = shortTip->GetWindowRect();
  EXPECT_EQ(s.TopLeft(), TPoint(102, 102));
  EXPECT_LT(s.Width(), 100);

  std::u16string words;
  for (int i = 0; i < 40; ++i) words += u"word ";
  const auto wrapped = Make(100, 100, words.c_str());
  const TRect w = wrapped->GetWindowRect();
  EXPECT_LE(w.Width(), Popup::kWrapWidth + 5);
  EXPECT_GT(w.Width(), Popup::kWrapWidth / 2);
  EXPECT_GT(w.Height(), 3 * (s.Height() - 2));

  // One long word cannot wrap and keeps its measured width on one line.
  const auto wide = Make(10, 100, std::u16string(80, u'W').c_str());
  const TRect l = wide->GetWindowRect();
  EXPECT_GT(l.Width(), Popup::kWrapWidth + 5);
  EXPECT_EQ(l.Height(), s.Height());
}

TEST_F(PopupTip, StaysInsideTheWorkArea) {
  // Near the right edge: moved left to keep 10 pixels inside.
  const auto right = Make(960, 100, u"Near the right edge");
  const TRect r = right->GetWindowRect();
  EXPECT_EQ(r.right, 1000 - Popup::kRightMargin);
  EXPECT_EQ(r.top, 102);
  // Reaching below the work area (760): put above the requested point.
  const auto low = Make(100, 750, u"Near the bottom");
  const TRect b = low->GetWindowRect();
  EXPECT_EQ(b.left, 102);
  EXPECT_EQ(b.top, 752 - b.Height() - 3);
  // Inside: left where asked.
  const auto inside = Make(400, 300, u"Inside");
  EXPECT_EQ(inside->GetWindowRect().TopLeft(), TPoint(402, 302));
}

TEST_F(PopupTip, ShownDisabledWithoutActivation) {
  const auto shown = Make(100, 100, u"Tip");
  EXPECT_TRUE(IsWindowVisible(shown->GetHandle()));
  EXPECT_NE(GetActiveWindow(), shown->GetHandle());
  EXPECT_TRUE(GetWindowLongW(shown->GetHandle(), GWL_STYLE) & WS_DISABLED);
}

}  // namespace

namespace {

TEST_F(PopupTip, Screenshot) {
  const auto tip =
      Make(100, 100, u"Value must be in range 1 to 10. The text wraps at three hundred pixels.");
  RedrawWindow(tip->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                tip->GetHandle(), std::string(QV_CONTROLS_edits_DATA) + "/popup.png",
                "qv-controls-edits-popup"),
            "");
}

}  // namespace
