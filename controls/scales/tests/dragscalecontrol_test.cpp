// The drag-scale control: expand and shrink by drag mode and modifier keys, with the commands
// of another scale's buttons ignored; menu commands from the button and the right-click menu;
// the menu items the style word offers; the popup button on its menu resource, the gadget bars
// and where they sit, enabling, the auto-scale tip and the zone cursors.
#include "controls/scales/dragscalecontrol.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/ui/controltables.h"
#include "controls/ui/popupmenu.h"
#include "controls/ui/toolbargadgets.h"
#include "platform/controls/commctrl.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"

namespace {

// Gives the control empty overrides except for OnUserRescale, which logs its codes in order. Tests
// can thus tell which rescale was reported, how often, and that an ignored command reported
// nothing.
struct Control : DragScaleControl {
  Control(owl::TWindow *parent, int style, bool vertical)
      : DragScaleControl(parent, 3, 0, 0, style, 5, vertical, 1e35) {}
  void OnScaleChanged() override {}
  void OnUnitsTextChanged() override {}
  void OnUserRescale(int code) override { rescales.push_back(code); }
  std::vector<int> rescales;
};

std::u16string ItemText(HMENU menu, UINT id) {
  // The zeroed buffer makes a missing item read as an empty string. Text is cut at 63 characters
  // plus the terminator.
  WCHAR buffer[64] = {};
  GetMenuStringW(menu, id, buffer, 64, MF_BYCOMMAND);
  return buffer;
}

class ControlTest : public ::testing::Test {
 protected:
  // The control goes before the frame that is its parent window. The scale range runner is static,
  // so one installed by a test would carry over into the next unless it is cleared here. Tests
  // that never call Make delete a null pointer, which does nothing.
  void TearDown() override {
    delete control;
    frame.Destroy();
    DragScaleControl::SetScaleRangeRunner(nullptr);
    qv::testing::ResetWindowSystem();
  }
  // Call this once per test: the fixture owns the control through a single pointer, and a second
  // call would overwrite it. The client sizes set here, 50 by 400 or 400 by 50, are the numbers
  // the layout tests calculate with.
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
  // The lowest bit turns expand into shrink, so this horizontal scale answers to 0x102 and 0x103.
  const UINT expand = c.ExpandCommand(), shrink = expand | 1;
  EXPECT_EQ(expand, 0x102u);
  // Each case starts from -10 to 10, a span of 20. Expand halves the span to 10: about the middle
  // that is -5 to 5, with Ctrl -10 to 0, with Alt 0 to 10. Shrink doubles it to 40: -20 to 20, -10
  // to 30 or -30 to 10.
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
    // The key has to be down while the synchronous SendMessage runs, because the modifier is not
    // part of the command. It is let go straight afterwards so that it cannot alter the next case.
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
  // 0x100 and 0x101 are the pair a vertical scale uses, and 0x106 and 0x107 differ from this
  // scale's own pair only in bit 2. One differing bit is enough for the command to be ignored.
  for (UINT foreign : {0x100u, 0x101u, 0x106u, 0x107u}) c.SendMessage(WM_COMMAND, foreign, 0);
  EXPECT_DOUBLE_EQ(c.top, -10) << "another scale's buttons";
  EXPECT_DOUBLE_EQ(c.bottom, 10);
  EXPECT_TRUE(c.rescales.empty());
}

TEST_F(ControlTest, ModeOneOnAVerticalScaleWaitsForTheLowerLimit) {
  Control &c = Make(0, true);
  c.dragMode = 1;
  EXPECT_EQ(c.CurrentDragMode(), 0) << "bottom above the lower limit";
  // Mode 1 takes effect once the bottom of the scale sits at the lower limit, so the limit and the
  // range are both brought to -10.
  c.minimum = -10;
  c.SetRange(10, -10);
  EXPECT_EQ(c.CurrentDragMode(), 1);
  // With the lower end held at -10, halving the span of 20 leaves 10 units above it, so only the
  // top moves, from 10 to 0.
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
  // Setting the field by hand puts the control in the state it has while its menu is showing. The
  // same command that was ignored above is now accepted, and handling it resets the field to null.
  c.contextMenu = c.menu;
  c.SendMessage(WM_COMMAND, DragScaleControl::kInvertItem, 0);
  EXPECT_EQ(c.rescales, std::vector<int>{10});
  EXPECT_DOUBLE_EQ(c.top, -10);
  EXPECT_EQ(c.contextMenu, nullptr) << "the menu is done with";
  // The button passes a chosen item on as the item's command (not this scale's: no menu is
  // showing) and then its own 0xF000 notice, which runs the item.
  ASSERT_NE(c.menuPopup, nullptr);
  ASSERT_EQ(c.menuButton, c.menuPopup->GetHandle());
  c.menuPopup->SendMessage(WM_COMMAND, DragScaleControl::kUnipolarItem, 0);
  // The log still holds the 10 from the invert command. A single 7 after it shows that the two
  // messages sent by the button run the item once, not twice.
  EXPECT_EQ(c.rescales, (std::vector<int>{10, 7}));
  EXPECT_DOUBLE_EQ(c.top, 32000);
  EXPECT_DOUBLE_EQ(c.bottom, 0);
  // A notice from another window is not the button's.
  c.SendMessage(WM_COMMAND, MAKEWPARAM(PopupMenuWithTooltip::kControlId, 0xF000),
                reinterpret_cast<LPARAM>(frame.GetHandle()));
  EXPECT_EQ(c.rescales.size(), 2u);
  // The scale range dialog: cancelled until one is installed.
  c.rescales.clear();
  // Without a runner the item counts as cancelled, so no rescale is reported. Only once the runner
  // installed below returns IDOK does code 9 appear.
  c.menuPopup->SendMessage(WM_COMMAND, DragScaleControl::kSetScaleItem, 0);
  EXPECT_TRUE(c.rescales.empty());
  DragScaleControl::SetScaleRangeRunner([](DragScaleControl &, HWND) { return IDOK; });
  c.menuPopup->SendMessage(WM_COMMAND, DragScaleControl::kSetScaleItem, 0);
  EXPECT_EQ(c.rescales, std::vector<int>{9});
  c.rescales.clear();
  // The value 6 sets bits 1 and 2, which for the resize commands tell one scale's buttons from
  // another's. Here they make no difference.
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
    // The menu is built by the constructor from the style alone, so these controls need neither a
    // parent nor a window.
    Control c(nullptr, k.style, true);
    ASSERT_NE(c.menu, nullptr);
    // GetMenuState returns -1 for an item that is not there, and that value has the grey bit set
    // as well. A true result therefore means greyed or absent, and only the next helper tells the
    // two apart.
    auto greyed = [&](UINT id) {
      return (GetMenuState(c.menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    auto present = [&](UINT id) { return GetMenuState(c.menu, id, MF_BYCOMMAND) != UINT(-1); };
    EXPECT_EQ(ItemText(c.menu, DragScaleControl::kBipolarItem), k.fullText) << k.style;
    EXPECT_EQ(present(DragScaleControl::kIncludeItem), k.include) << k.style;
    EXPECT_EQ(present(DragScaleControl::kGuideLinesItem), k.guides) << k.style;
    EXPECT_EQ(greyed(DragScaleControl::kAutoScaleItem), k.autoGrey) << k.style;
    EXPECT_EQ(greyed(DragScaleControl::kSetScaleItem), k.setGrey) << k.style;
    // The second and third rows both carry kNoFullPreset, yet the item is greyed only in the
    // third. With kDefaultText it stays usable under the text "Default".
    EXPECT_EQ(greyed(DragScaleControl::kBipolarItem), k.fullGrey) << k.style;
  }
  Control allGrey(nullptr, 0x1D00, true);
  EXPECT_EQ(allGrey.menu, nullptr) << "every item greyed: no menu at all";
}

TEST_F(ControlTest, ButtonOnTheChannelMenuAndBarsFromTheStyle) {
  Control &c = Make(DragScaleControl::kAutoScaleButton | DragScaleControl::kResizeButtons, true);
  ASSERT_NE(c.menuPopup, nullptr);
  const std::vector<UINT> order = {
      DragScaleControl::kAutoScaleItem, DragScaleControl::kUnipolarItem,
      DragScaleControl::kBipolarItem, DragScaleControl::kInvertItem,
      DragScaleControl::kSetScaleItem};  // the include item goes without style bit 0x800000
  std::vector<UINT> items;
  // Walking by position rather than by id means that a separator or an additional entry would also
  // land in the list and break the comparison, so both the set of items and their order are fixed.
  for (int i = 0; i < GetMenuItemCount(c.menu); ++i) items.push_back(GetMenuItemID(c.menu, i));
  EXPECT_EQ(items, order);
  EXPECT_EQ(c.menuPopup->toolTipText, u"Channel options");
  RECT button{};
  GetClientRect(c.menuButton, &button);
  EXPECT_EQ(button.right, 16);
  EXPECT_EQ(button.bottom, 16);

  ASSERT_NE(c.autoBar, nullptr);
  ASSERT_NE(c.resizeBar, nullptr);
  EXPECT_EQ(c.autoButton->GetId(), 0x200);
  EXPECT_EQ(c.expandButton->GetId(), 0x100);
  EXPECT_EQ(c.shrinkButton->GetId(), 0x101);
  EXPECT_EQ(c.resizeBar->FirstGadget(), c.expandButton) << "vertical: expand, then shrink";

  // Vertical, near side: a column at the right edge, the menu button on top.
  auto at = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    // A null source window stands for screen coordinates. A RECT is passed as two points, so both
    // corners are converted and the results can be compared with the control's own 50 by 400
    // client area.
    MapWindowPoints(nullptr, c.GetHandle(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  const RECT m = at(c.menuButton), a = at(c.autoBar->GetHandle()), z = at(c.resizeBar->GetHandle());
  // The margin and the gaps are 2 pixels and the button is 16: its left edge is 50 - 16 - 2 = 32,
  // and the bar below it starts at 2 + 16 + 2 = 20.
  EXPECT_EQ(m.left, 50 - 16 - 2);
  EXPECT_EQ(m.top, 2);
  EXPECT_EQ(a.right, 50 - 2);
  EXPECT_EQ(a.top, 16 + 4);
  EXPECT_EQ(z.right, 50 - 2);
  EXPECT_EQ(z.bottom, 400 - 2);
  // The title begins where the auto-scale bar ends, at 20 plus the bar's height, so a taller bar
  // pushes it down.
  EXPECT_EQ(c.titleTop, 16 + 2 + (a.bottom - a.top) + 2);
  EXPECT_EQ(c.titleBottom, 400 - (z.bottom - z.top));

  // Enabling follows the window.
  c.EnableWindow(false);
  EXPECT_FALSE(IsWindowEnabled(c.menuButton));
  EXPECT_FALSE(c.autoButton->GetEnabled());
  EXPECT_FALSE(c.shrinkButton->GetEnabled());
  c.EnableWindow(true);
  EXPECT_TRUE(IsWindowEnabled(c.menuButton));
  EXPECT_TRUE(c.expandButton->GetEnabled());

  // A click on the expand button halves the range about its middle.
  c.SetRange(10, -10);
  c.rescales.clear();
  const RECT e = c.expandButton->GetBounds();
  // The gadget's bounds are relative to its bar, so the click goes to the bar's window and not to
  // the control's. This covers the whole path from mouse to gadget, command and rescale.
  qv::testing::ClickAt(c.resizeBar->GetHandle(), {(e.left + e.right) / 2, (e.top + e.bottom) / 2});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(c.rescales, std::vector<int>{12});
  EXPECT_DOUBLE_EQ(c.top, 5);
}

TEST_F(ControlTest, HorizontalBarsAndNoButtonStyles) {
  Control &c = Make(DragScaleControl::kAutoScaleButton | DragScaleControl::kResizeButtons, false);
  // A horizontal scale's button ids have bit 1 set: 0x200 becomes 0x202 and 0x100 becomes 0x102.
  EXPECT_EQ(c.autoButton->GetId(), 0x202);
  EXPECT_EQ(c.expandButton->GetId(), 0x102);
  EXPECT_EQ(c.resizeBar->FirstGadget(), c.shrinkButton) << "horizontal: shrink, then expand";
  RECT m{}, z{};
  GetWindowRect(c.menuButton, &m);
  GetWindowRect(c.resizeBar->GetHandle(), &z);
  MapWindowPoints(nullptr, c.GetHandle(), reinterpret_cast<POINT *>(&m), 2);
  MapWindowPoints(nullptr, c.GetHandle(), reinterpret_cast<POINT *>(&z), 2);
  EXPECT_EQ(m.left, 400 - 16 - 2);
  EXPECT_EQ(m.bottom, 50 - 2);
  EXPECT_EQ(z.left, 2);
  EXPECT_EQ(z.bottom, 50 - 2);
  // Here the bars take nothing from the title, which keeps the full height of 50. Only a vertical
  // scale shortens it.
  EXPECT_EQ(c.titleTop, 0);
  EXPECT_EQ(c.titleBottom, 50);

  // Either style ends without a popup button: the first asks for none, and the second greys every
  // item, so there is no menu to put on one.
  for (int style : {DragScaleControl::kNoMenuButton, 0x1D00}) {
    Control none(nullptr, style, true);
    EXPECT_EQ(none.menuPopup, nullptr) << style;
    EXPECT_EQ(none.autoBar, nullptr);
    EXPECT_EQ(none.resizeBar, nullptr);
  }
}

// Flat bars are erased with what lies under them (the scale's background, or through a
// transparent scale its parent's); other bars keep the button-face colour. The menu button
// lets its parent show through and carries the items' tips.
TEST(ControlLooks, FlatBarsShowTheBackgroundAndTheButtonHasItemTips) {
  constexpr COLORREF kBackdrop = RGB(10, 120, 30);
  class Backdrop : public owl::TWindow {
   public:
    Backdrop() : owl::TWindow(static_cast<owl::TWindow *>(nullptr), u"Backdrop") {}
    owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
      // Both messages carry the device context in wParam, so one branch can fill for either.
      // Returning 1 reports the background as erased, which keeps the default handling from
      // painting over the colour.
      if (msg == WM_ERASEBKGND || msg == WM_PRINTCLIENT) {
        RECT c{};
        ::GetClientRect(GetHandle(), &c);
        HBRUSH b = ::CreateSolidBrush(kBackdrop);
        ::FillRect(reinterpret_cast<HDC>(p1), &c, b);
        ::DeleteObject(b);
        return 1;
      }
      return owl::TWindow::WindowProc(msg, p1, p2);
    }
  };
  const int flatResize = DragScaleControl::kResizeButtons | DragScaleControl::kFlatControls;
  struct Case {
    int style;
    // Used as an index into the want array below, so the two orders must stay in step.
    int want;  // 0 the scale's background, 1 the backdrop, 2 the button face
  } cases[] = {{flatResize, 0},
               {flatResize | DragScale::kTransparent, 1},
               {DragScaleControl::kResizeButtons, 2}};
  for (const Case &k : cases) {
    Backdrop backdrop;
    backdrop.Attr.Style = WS_POPUP | WS_VISIBLE;
    backdrop.Attr.W = backdrop.Attr.H = 300;
    ASSERT_TRUE(backdrop.Create());
    auto *c = new Control(&backdrop, k.style, true);
    c->Attr.Style |= WS_VISIBLE;
    c->Attr.W = 50;
    c->Attr.H = 250;
    ASSERT_TRUE(c->Create());
    // RDW_UPDATENOW and RDW_ALLCHILDREN make the windows paint before the call returns, so the
    // pixel read below comes from a finished drawing.
    RedrawWindow(backdrop.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    const COLORREF want[] = {COLORREF(ZELControls::ScaleColourTable()[5]), kBackdrop,
                             GetSysColor(COLOR_BTNFACE)};
    // If the scale's background and the button face had the same colour, the flat and the ordinary
    // bar could not be told apart and the pixel check would prove nothing.
    ASSERT_NE(want[0], want[2]);
    ASSERT_NE(c->resizeBar, nullptr);
    HDC dc = GetDC(c->resizeBar->GetHandle());
    EXPECT_EQ(GetPixel(dc, 0, 0), want[k.want]) << "style " << std::hex << k.style;
    ReleaseDC(c->resizeBar->GetHandle(), dc);

    ASSERT_NE(c->menuPopup, nullptr);
    EXPECT_TRUE(c->menuPopup->transparentBackground);
    const std::map<uint, std::u16string> tips = {
        {DragScaleControl::kBipolarItem, u"Show full +ve and -ve range"},
        {DragScaleControl::kInvertItem, u"Place minimum scale value at top"},
        {DragScaleControl::kUnipolarItem, u"Offset display to show +ve values only"}};
    // The whole map is compared, so the auto-scale and set-scale items must have no entry at all.
    EXPECT_EQ(c->menuPopup->itemTips, tips);
    delete c;
    backdrop.Destroy();
    qv::testing::ResetWindowSystem();
  }
}

// The right-click menu is the button's menu and shows the same item tips.
TEST(ControlLooks, RightClickMenuShowsTheItemTips) {
  // Showing a menu runs a modal loop inside the SendMessage call, so the test cannot act after it
  // in the usual way. Windows sends the owner WM_ENTERIDLE whenever that loop runs out of
  // messages, and each such message runs one step. The index moves on before the step is called,
  // and idle messages after the last step do nothing.
  struct Looping : Control {
    Looping(owl::TWindow *parent) : Control(parent, 0, true) {}
    owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
      if (msg == WM_ENTERIDLE && p1 == MSGF_MENU) {
        if (next < steps.size()) steps[next++]();
        return 0;
      }
      return Control::WindowProc(msg, p1, p2);
    }
    std::vector<std::function<void()>> steps;  // each posts input or ends the menu
    size_t next = 0;
  };
  owl::TWindow frame(static_cast<owl::TWindow *>(nullptr), u"Frame");
  frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  frame.Attr.W = frame.Attr.H = 500;
  ASSERT_TRUE(frame.Create());
  auto *c = new Looping(&frame);
  c->Attr.Style |= WS_VISIBLE;
  c->Attr.W = 50;
  c->Attr.H = 400;
  ASSERT_TRUE(c->Create());
  // The tip belongs to the control's menu button, so this reference, and the helper that uses it,
  // are valid only until the control is deleted.
  ZEL::ToolTip &tip = *c->menuPopup->toolTip;
  auto shown = [&]() -> std::u16string {
    TTTOOLINFOW info{};
    // The tooltip control recognises the structure by its size, so this must be set before the
    // message is sent.
    info.cbSize = sizeof info;
    if (!tip.SendMessage(TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&info)) ||
        !IsWindowVisible(tip.GetHandle()))
      return u"";
    // The 80 passed as wParam below is this buffer's length in characters. Change both together.
    WCHAR text[80] = {};
    info.lpszText = text;
    tip.SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    return text;
  };
  auto key = [](int vk) {
    qv::win::InjectKey(vk, true);
    qv::win::InjectKey(vk, false);
  };
  std::vector<std::u16string> seen;
  // A key is handled by the menu loop after the step that injected it has returned. Each step
  // therefore first reads the tip left by the previous key and then presses the next: the first
  // Down leads to no tip, the second to the Unipolar tip.
  c->steps = {[&] { key(VK_DOWN); },  // Auto Scale: no tip
              [&] {
                seen.push_back(shown());
                key(VK_DOWN);  // Unipolar
              },
              [&] {
                seen.push_back(shown());
                // Ends the modal loop. Without it the WM_CONTEXTMENU call below would not return.
                EndMenu();
              }};
  POINT at{10, 100};
  // WM_CONTEXTMENU carries screen coordinates, so the client point is converted first.
  ClientToScreen(c->GetHandle(), &at);
  c->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c->GetHandle()), MAKELPARAM(at.x, at.y));
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"", u"Offset display to show +ve values only"}));
  EXPECT_EQ(shown(), u"") << "gone with the menu";
  delete c;
  frame.Destroy();
  qv::testing::ResetWindowSystem();
}

// Answers what the command enabler is told.
struct TextEnabler : owl::TCommandEnabler {
  explicit TextEnabler(uint id) : owl::TCommandEnabler(id) {}
  // The text stays empty if the handler never calls this, which is how an id that was left alone
  // is recognised.
  void SetText(LPCWSTR t) override { text = t; }
  void SetCheck(int) override {}
  std::u16string text;
};

TEST_F(ControlTest, AutoScaleTipAndZoneCursors) {
  Control &c = Make(0, true);
  // These are the first id, one inside and the last of the range 0x200 to 0x2FF. The 0x100 tried
  // afterwards lies outside it.
  for (uint id : {512u, 0x206u, 767u}) {
    TextEnabler e(id);
    c.EvCommandEnable(e);
    EXPECT_EQ(e.text, u"Auto Scale") << id;
  }
  TextEnabler other(0x100);
  c.EvCommandEnable(other);
  EXPECT_TRUE(other.text.empty());

  HINSTANCE program = GetModuleHandleW(nullptr);
  for (int first :
       {DragScale::kVerticalCursors, DragScale::kFarSideCursors, DragScale::kHorizontalCursors})
    for (int zone = 0; zone < 4; ++zone)
      EXPECT_NE(LoadCursorW(program, MAKEINTRESOURCEW(first + zone)), nullptr) << first + zone;
  // Beside a middle tick the either-end cursor shows: the program's resource, not the arrow.
  qv::testing::PumpUntilIdle();  // painting records the ticks
  const std::vector<int> &t = c.labelEveryTick ? c.allTicks : c.majorTicks;
  ASSERT_FALSE(t.empty());
  // The middle entry of the tick list keeps the pointer away from both ends, where other zones
  // apply.
  qv::testing::MouseAt(qv::win::MouseEvent::Move, c.GetHandle(), {5, t[t.size() / 2]});
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(c.cursorShown, DragScale::kVerticalCursors);
  // LoadCursorW returns the same handle for a resource that is already loaded, so comparing
  // handles identifies the cursor.
  EXPECT_EQ(GetCursor(), LoadCursorW(program, MAKEINTRESOURCEW(c.cursorShown)));
  EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
