// The drag-scale control: expand and shrink by drag mode and modifier keys, with the commands
// of another scale's buttons ignored; menu commands from the button and the right-click menu;
// the menu items the style word offers.
#include "controls/scales/dragscalecontrol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/win_testing.h"
#include "platform/win/input.h"

namespace {

struct Control : DragScaleControl {
  Control(owl::TWindow *parent, int style, bool vertical)
      : DragScaleControl(parent, 3, 0, 0, style, 5, vertical, 1e35) {}
  void OnScaleChanged() override {}
  void OnUnitsTextChanged() override {}
  void OnUserRescale(int code) override { rescales.push_back(code); }
  std::vector<int> rescales;
};

std::u16string ItemText(HMENU menu, UINT id) {
  WCHAR buffer[64] = {};
  GetMenuStringW(menu, id, buffer, 64, MF_BYCOMMAND);
  return buffer;
}

class ControlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    delete control;
    frame.Destroy();
    DragScaleControl::SetScaleRangeRunner(nullptr);
    qv::testing::ResetWindowSystem();
  }
  Control &Make(int style, bool vertical) {
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr.W = 500;
    frame.Attr.H = 500;
    EXPECT_TRUE(frame.Create());
    control = new Control(&frame, style, vertical);
    control->Attr.Style |= WS_VISIBLE;
    control->Attr.W = vertical ? 50 : 400;
    control->Attr.H = vertical ? 400 : 50;
    EXPECT_TRUE(control->Create());
    return *control;
  }
  owl::TWindow frame{static_cast<owl::TWindow *>(nullptr), u"Frame"};
  Control *control = nullptr;
};

TEST_F(ControlTest, ExpandAndShrinkByMode) {
  Control &c = Make(0, false);
  const UINT expand = c.ExpandCommand(), shrink = expand | 1;
  EXPECT_EQ(expand, 0x102u);
  struct Case {
    UINT command;
    int key;  // held while the command arrives
    double wantLeft, wantRight;
    int code;
  } cases[] = {
      {expand, 0, -5, 5, 12},         {expand, VK_CONTROL, -10, 0, 12},  // the lower value stays
      {expand, VK_MENU, 0, 10, 12},                                      // the upper value stays
      {shrink, 0, -20, 20, 11},       {shrink, VK_CONTROL, -10, 30, 11},
      {shrink, VK_MENU, -30, 10, 11},
  };
  for (const Case &k : cases) {
    c.SetRange(-10, 10);
    c.rescales.clear();
    if (k.key) qv::win::InjectKey(k.key, true);
    c.SendMessage(WM_COMMAND, k.command, 0);
    if (k.key) qv::win::InjectKey(k.key, false);
    qv::testing::PumpUntilIdle();
    EXPECT_DOUBLE_EQ(c.top, k.wantLeft) << k.command << " key " << k.key;
    EXPECT_DOUBLE_EQ(c.bottom, k.wantRight) << k.command << " key " << k.key;
    EXPECT_EQ(c.rescales, std::vector<int>{k.code});
  }
  c.SetRange(-10, 10);
  c.rescales.clear();
  for (UINT foreign : {0x100u, 0x101u, 0x106u, 0x107u}) c.SendMessage(WM_COMMAND, foreign, 0);
  EXPECT_DOUBLE_EQ(c.top, -10) << "another scale's buttons";
  EXPECT_DOUBLE_EQ(c.bottom, 10);
  EXPECT_TRUE(c.rescales.empty());
}

TEST_F(ControlTest, ModeOneOnAVerticalScaleWaitsForTheLowerLimit) {
  Control &c = Make(0, true);
  c.dragMode = 1;
  EXPECT_EQ(c.CurrentDragMode(), 0) << "bottom above the lower limit";
  c.minimum = -10;
  c.SetRange(10, -10);
  EXPECT_EQ(c.CurrentDragMode(), 1);
  c.SendMessage(WM_COMMAND, c.ExpandCommand(), 0);
  EXPECT_DOUBLE_EQ(c.top, 0);
  EXPECT_DOUBLE_EQ(c.bottom, -10);
}

TEST_F(ControlTest, MenuCommandsFromTheButtonAndTheContextMenu) {
  Control &c = Make(0, true);
  c.SetRange(10, -10);
  // Without the menu showing, a menu id is not this scale's command.
  c.SendMessage(WM_COMMAND, DragScaleControl::kInvertItem, 0);
  EXPECT_TRUE(c.rescales.empty());
  c.contextMenu = c.menu;
  c.SendMessage(WM_COMMAND, DragScaleControl::kInvertItem, 0);
  EXPECT_EQ(c.rescales, std::vector<int>{10});
  EXPECT_DOUBLE_EQ(c.top, -10);
  EXPECT_EQ(c.contextMenu, nullptr) << "the menu is done with";
  c.menuButton = frame.GetHandle();
  c.SendMessage(WM_COMMAND, MAKEWPARAM(DragScaleControl::kUnipolarItem, 0xF000),
                reinterpret_cast<LPARAM>(frame.GetHandle()));
  EXPECT_EQ(c.rescales.back(), 7);
  EXPECT_DOUBLE_EQ(c.top, 32000);
  EXPECT_DOUBLE_EQ(c.bottom, 0);
  c.SendMessage(WM_COMMAND, MAKEWPARAM(DragScaleControl::kBipolarItem, 0),
                reinterpret_cast<LPARAM>(frame.GetHandle()));
  EXPECT_EQ(c.rescales.back(), 7) << "the button's commands carry 0xF000";
  // The scale range dialog: cancelled until one is installed.
  c.rescales.clear();
  const WPARAM setScale = MAKEWPARAM(DragScaleControl::kSetScaleItem, 0xF000);
  c.SendMessage(WM_COMMAND, setScale, reinterpret_cast<LPARAM>(frame.GetHandle()));
  EXPECT_TRUE(c.rescales.empty());
  DragScaleControl::SetScaleRangeRunner([](DragScaleControl &, HWND) { return IDOK; });
  c.SendMessage(WM_COMMAND, setScale, reinterpret_cast<LPARAM>(frame.GetHandle()));
  EXPECT_EQ(c.rescales, std::vector<int>{9});
  c.rescales.clear();
  c.SendMessage(WM_COMMAND, DragScaleControl::kAutoScaleCommand | 6, 0);
  EXPECT_EQ(c.rescales, std::vector<int>{8}) << "auto scale ignores the id bits";
}

TEST_F(ControlTest, MenuItemsFromTheStyle) {
  struct Case {
    int style;
    const char16_t *fullText;
    bool include, guides, autoGrey, setGrey, fullGrey;
  } cases[] = {
      {0, u"Bipolar", false, false, true, false, false},
      {DragScale::kDefaultText | DragScale::kNoFullPreset | DragScale::kAutoPreset, u"Default",
       false, false, false, false, false},
      {DragScale::kNoFullPreset | DragScale::kFixedEnds, u"Bipolar", false, false, true, true,
       true},
      {DragScaleControl::kIncludeInAutoScale | DragScaleControl::kGuideLines, u"Bipolar", true,
       true, true, false, false},
  };
  for (const Case &k : cases) {
    Control c(nullptr, k.style, true);
    ASSERT_NE(c.menu, nullptr);
    auto greyed = [&](UINT id) {
      return (GetMenuState(c.menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    auto present = [&](UINT id) { return GetMenuState(c.menu, id, MF_BYCOMMAND) != UINT(-1); };
    EXPECT_EQ(ItemText(c.menu, DragScaleControl::kBipolarItem), k.fullText) << k.style;
    EXPECT_EQ(present(DragScaleControl::kIncludeItem), k.include) << k.style;
    EXPECT_EQ(present(DragScaleControl::kGuideLinesItem), k.guides) << k.style;
    EXPECT_EQ(greyed(DragScaleControl::kAutoScaleItem), k.autoGrey) << k.style;
    EXPECT_EQ(greyed(DragScaleControl::kSetScaleItem), k.setGrey) << k.style;
    EXPECT_EQ(greyed(DragScaleControl::kBipolarItem), k.fullGrey) << k.style;
  }
  Control allGrey(nullptr, 0x1D00, true);
  EXPECT_EQ(allGrey.menu, nullptr) << "every item greyed: no menu at all";
}

}  // namespace
