// The toolbar band: groups and buttons rebuilt from commands, the flow and wrap of the
// groups, the group menu and its toggles, and the band's hit codes in the strip.
#include "vekexe/toolbar.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "bars_fixture.h"
#include "controls/ui/monitordpi.h"
#include "platform/controls/commctrl.h"
#include "platform/owl/controls/commctrl.h"
#include "platform/owl/windows/layoutwi.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "utility/guards.h"

namespace {

using barstest::FakeCommand;
using barstest::FakeSettings;
using VEKToolBar::ToolBar;
using VEKToolBar::ToolBarGroup;

// Replaces the user's stored settings with a FakeSettings that the test can read and change. The
// store is borrowed, not owned, and a test may set it to null to get the case of no settings at
// all.
class TestToolBar : public ToolBar {
 public:
  TestToolBar(owl::TWindow *parent, FakeSettings *store, std::function<void()> callback)
      : ToolBar(ZEL::String(), parent, true, true, std::move(callback)), store(store) {}
  // On failure the caller gets a null pointer along with E_FAIL. On success a reference is added,
  // because by COM's rule the caller releases what it was given.
  HRESULT UserSettings(IXMLSettings **out) override {
    *out = store;
    if (!store) return E_FAIL;
    store->AddRef();
    return S_OK;
  }
  FakeSettings *store;
};

class ToolBarTest : public barstest::BarsTest {
 protected:
  // The groups are let go while the toolbar still exists, before the base fixture cleans up. Tests
  // that build their bars on the stack leave toolbar null.
  void TearDown() override {
    if (toolbar) toolbar->ReleaseGroups();
    BarsTest::TearDown();
  }
  // A created frame window holding a created toolbar width pixels wide.
  TestToolBar &Make(int width) {
    frame = &MakeFrame(width, 400);
    toolbar = new TestToolBar(frame, &settings, [this] { ++callbacks; });
    toolbar->Attr.Style |= WS_CHILD | WS_VISIBLE;
    toolbar->Attr.W = width;
    EXPECT_TRUE(toolbar->Create());
    return *toolbar;
  }
  // Handles count up from 0x1000 in order of creation, since the size is read before the new
  // element is added: the first command gets 0x1000, the second 0x1001. Tests rely on these
  // numbers. Commands added directly to the deque choose their own handle but still move the count
  // on.
  FakeCommand &Command(const char16_t *placement, DWORD flags, const char16_t *title = u"Title") {
    return commands.emplace_back(ZEL::String(placement), flags, 0x1000 + DWORD(commands.size()),
                                 ZEL::String(title));
  }
  // Builds the toolbar again from the commands not listed in dropped, in order of creation. Adding
  // a command or changing a setting shows on the band only after this call.
  void Apply() {
    std::vector<IVEKCommand *> list;
    for (FakeCommand &c : commands)
      if (std::find(dropped.begin(), dropped.end(), &c) == dropped.end()) list.push_back(&c);
    toolbar->SetCommands(list.data(), list.data() + list.size());
  }
  // The handles of a group's buttons in their sorted order, which lets a test compare the order
  // with plain numbers.
  static std::vector<DWORD> Handles(const ToolBarGroup &g) {
    std::vector<DWORD> out;
    for (int i = 0; i < g.buttonInfos.Size(); ++i) {
      DWORD h = 0;
      g.buttonInfos[i].command->GetHandle(&h);
      out.push_back(h);
    }
    return out;
  }

  FakeSettings settings;
  // A deque, because tests keep references to commands while adding more, and the toolbar is given
  // their addresses.
  std::deque<FakeCommand> commands;
  // Commands left out of the next build; they stay alive, as the previous build's gadgets
  // still hold them until the rebuild lets them go.
  std::vector<const FakeCommand *> dropped;
  barstest::RecordingFrame *frame = nullptr;
  TestToolBar *toolbar = nullptr;  // a child of frame
  int callbacks = 0;
};

// The group ends at the first underscore and the order is the leading number after it, or 0
// without one. So A_B_2 gives group A and order 0, as B_2 does not start with a digit, while A_12x
// gives 12.
TEST(ToolbarPlacement, NameAndOrder) {
  struct Case {
    const char16_t *text;
    const char *group;
    int order;
  } cases[] = {
      {u"Edit", "Edit", 0}, {u"Edit_5", "Edit", 5}, {u"Edit_", "Edit", 0}, {u"Edit_-3", "Edit", -3},
      {u"A_B_2", "A", 0},   {u"A_12x", "A", 12},    {u"_4", "", 4},        {u"", "", 0},
  };
  for (const Case &c : cases) {
    const VEKToolBar::ToolbarPlacement p = VEKToolBar::ParseToolbarPlacement(ZEL::String(c.text));
    EXPECT_EQ(p.group.ToUtf8(), c.group) << ZEL::String(c.text).ToUtf8();
    EXPECT_EQ(p.order, c.order) << ZEL::String(c.text).ToUtf8();
  }
}

// Equal orders keep their order of arrival. The orders 5, 1, 5, 0, 1 arrive as numbers 0 to 4;
// sorted they are 0, 1, 1, 5, 5, which are arrivals 3, 1, 4, 0, 2.
TEST(ButtonInfos, SortedByOrderAndGrowingByHalf) {
  VEKToolBar::ButtonInfos infos;
  for (int order : {5, 1, 5, 0, 1}) {
    VEKToolBar::ButtonInfo info;
    info.order = order;
    info.flags = static_cast<int>(infos.Size());  // arrival number
    infos.InsertSorted(std::move(info));
  }
  std::vector<int> arrival;
  for (int i = 0; i < infos.Size(); ++i) arrival.push_back(infos[i].flags);
  EXPECT_EQ(arrival, (std::vector<int>{3, 1, 4, 0, 2}));
  EXPECT_GE(infos.Capacity(), 5u);
}

// Groups are listed in the order in which commands first name them, while the buttons within a
// group follow their order numbers. A command may name a group without adding a button, or add
// neither.
TEST_F(ToolBarTest, CommandsMakeGroupsAndButtons) {
  TestToolBar &bar = Make(900);
  Command(u"Edit", 0x08);                    // no "_": group Edit, order 0
  Command(u"Defs_1", 0x20, u"Definitions");  // a group without a button
  Command(u"Nav_5", 0x08);                   // A
  Command(u"Nav_1", 0x08);                   // B: goes before A
  Command(u"Nav_5", 0x08);                   // C: after A
  Command(u"", 0x08);                        // no placement: skipped
  commands.emplace_back(ZEL::String(u"Skip"), 0x08, 0x1100, ZEL::String(u"T"), false);
  commands.emplace_back(ZEL::String(u"Texts"), 0x88, 0x1101, ZEL::String(u"T"), false);
  Command(u"Right_2", 0x08 | 0x10000, u"Right side");
  Apply();

  std::vector<std::string> names;
  for (ToolBarGroup *g : bar.AllGroups()) names.push_back(g->name.ToUtf8());
  EXPECT_EQ(names, (std::vector<std::string>{"Edit", "Defs", "Nav", "Texts", "Right"}))
      << "a command without an image and without text mode names no group";
  ToolBarGroup &defs = *bar.AllGroups()[1];
  EXPECT_EQ(defs.title.ToUtf8(), "Definitions");
  EXPECT_EQ(defs.buttonInfos.Size(), 0);
  EXPECT_FALSE(defs.IsWindowVisible()) << "a group without buttons is not on the band";
  // Order 1 comes first, then the two commands of order 5 as they were added.
  EXPECT_EQ(Handles(*bar.AllGroups()[2]), (std::vector<DWORD>{0x1003, 0x1002, 0x1004}));
  EXPECT_EQ(bar.AllGroups()[3]->buttonInfos[0].text.ToUtf8(), "Text") << "flag 0x80 keeps text";
  EXPECT_TRUE(bar.AllGroups()[0]->buttonInfos[0].text.empty());

  // Edit, Nav and Texts are on the left. Defs has no button, so it appears in AllGroups but in
  // neither side's list.
  ASSERT_EQ(bar.LeftGroups().size(), 3u);
  ASSERT_EQ(bar.RightGroups().size(), 1u);
  EXPECT_EQ(bar.RightGroups()[0]->name.ToUtf8(), "Right");
  EXPECT_TRUE(bar.LeftGroups()[2]->NoSeparator) << "the last left group";
  EXPECT_FALSE(bar.LeftGroups()[0]->NoSeparator);
  EXPECT_TRUE(bar.RightGroups()[0]->NoSeparator);
  EXPECT_EQ(bar.LeftGroups()[1]->GadgetCount(), 3u);
  for (ToolBarGroup *g : bar.LeftGroups()) EXPECT_TRUE(g->IsWindowVisible());

  // A rebuild reuses the cached groups; a group no command names is hidden and empty.
  ToolBarGroup *nav = bar.AllGroups()[2];
  // Elements 2 to 4 are the three Nav commands; the end of the range is excluded.
  for (auto it = commands.begin() + 2; it != commands.begin() + 5; ++it) dropped.push_back(&*it);
  Apply();
  for (ToolBarGroup *g : bar.AllGroups()) EXPECT_NE(g, nav);
  // The pointer stays valid after the group has left AllGroups, because the cache keeps the group
  // object alive.
  EXPECT_EQ(nav->GadgetCount(), 0u);
  EXPECT_FALSE(nav->IsWindowVisible());
  Command(u"Nav_7", 0x08);
  Apply();
  // Its only remaining command is now the last one, so the group comes back at the end of the list
  // rather than in its old third place.
  EXPECT_EQ(bar.AllGroups().back(), nav) << "the cache gives the same group again";
}

// Group titles come from menu texts; the mnemonic marks are not shown. A button's text keeps
// them: the button draws its mnemonic underlined.
TEST_F(ToolBarTest, GroupTitlesShowNoMnemonicMarks) {
  TestToolBar &bar = Make(900);
  Command(u"Layouts", 0x08, u"N&ew Layout");
  Command(u"File", 0x08, u"&New");
  Command(u"Both", 0x08, u"Save && Clos&e");
  Command(u"Texts", 0x88).v.text = ZEL::String(u"Te&xt");
  Apply();
  std::vector<std::string> titles;
  for (ToolBarGroup *g : bar.AllGroups()) titles.push_back(g->title.ToUtf8());
  // A single mark is removed and a doubled one becomes one ampersand. The fourth title is the
  // default title of Command, since only that command's button text was changed.
  EXPECT_EQ(titles, (std::vector<std::string>{"New Layout", "New", "Save & Close", "Title"}));
  EXPECT_EQ(bar.AllGroups()[0]->GetCaption(), owl::tstring(u"New Layout")) << "the title drawn";
  EXPECT_EQ(bar.AllGroups()[3]->buttonInfos[0].text.ToUtf8(), "Te&xt");
}

TEST_F(ToolBarTest, GadgetKindsFollowTheFlags) {
  TestToolBar &bar = Make(900);
  Command(u"G_1", 0x08);
  Command(u"G_2", 0x08 | 0x200);
  Command(u"G_3", 0x08 | 0x20000);
  Command(u"G_4", 0x08 | 0x80000);
  Command(u"G_5", 0x08 | 0x80000 | 0x200);
  Apply();
  ToolBarGroup &g = *bar.AllGroups()[0];
  std::vector<std::string> kinds;
  for (owl::TGadget *x = g.FirstGadget(); x; x = g.NextGadget(*x)) {
    // The special kinds are tested before ButtonGadget, so one that is also a ButtonGadget still
    // gets its own name.
    if (dynamic_cast<VEKToolBar::MenuGadget *>(x))
      kinds.push_back("menu");
    else if (dynamic_cast<VEKToolBar::TBSplitGadget *>(x))
      kinds.push_back("split");
    else if (dynamic_cast<VEKToolBar::ButtonGadget *>(x))
      kinds.push_back("button");
  }
  // Flags 0x200 and 0x20000 each give a menu gadget and 0x80000 a split one. In the last command
  // 0x200 wins over 0x80000.
  EXPECT_EQ(kinds, (std::vector<std::string>{"button", "menu", "menu", "split", "menu"}));
  EXPECT_EQ(g.FirstGadget()->GetId(), 0x1000) << "the gadget id is the command's handle";
  EXPECT_FALSE(g.FirstGadget()->GetEnabled()) << "command enabling turns it on";
}

TEST_F(ToolBarTest, ClicksReachTheFrameAndDropDownChoicesTheirCommand) {
  TestToolBar &bar = Make(900);
  Command(u"G_1", 0x08);
  FakeCommand &menu = Command(u"G_2", 0x08 | 0x200);
  Apply();
  ToolBarGroup &g = *bar.AllGroups()[0];
  owl::TGadget *button = g.FirstGadget();
  auto *dropDown = dynamic_cast<VEKToolBar::MenuGadget *>(g.NextGadget(*button));
  ASSERT_NE(dropDown, nullptr);
  // Gadgets start disabled and no idle pass has run yet, so the clicks would have no effect
  // without this.
  button->SetEnabled(true);
  dropDown->SetEnabled(true);
  const owl::TRect b = button->GetBounds();
  qv::testing::ClickAt(g.GetHandle(), owl::TPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
  EXPECT_EQ(frame->ids, (std::vector<uint>{0x1000})) << "a plain button reaches the frame";

  // The drop-down opens (code 6 fills it), Down and Enter choose its item (code 7).
  frame->ids.clear();
  // The keys wait in the queue for the menu's own loop, because LButtonDown below does not return
  // while the menu is open.
  PostMessageW(g.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(g.GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
  const owl::TRect m = dropDown->GetBounds();
  const owl::TPoint at((m.left + m.right) / 2, (m.top + m.bottom) / 2);
  // Gadget methods take points relative to the gadget, so its top left corner is subtracted from
  // the window point.
  dropDown->LButtonDown(0, at - m.TopLeft());  // returns when the drop-down closes
  // The open mark outlasts the menu itself. It is still needed to lead the choice, handled when
  // messages are pumped, to this gadget's command.
  EXPECT_TRUE(dropDown->IsMenuOpen());
  dropDown->LButtonUp(0, at - m.TopLeft());
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(menu.calls.size(), 2u);
  EXPECT_EQ(menu.calls[0].kind, 6u);
  EXPECT_EQ(menu.calls[0].object, dropDown->GetMenu());
  EXPECT_EQ(menu.calls[0].value, DWORD(-1));
  EXPECT_EQ(menu.calls[1].kind, 7u);
  EXPECT_EQ(menu.calls[1].value, 500u);
  EXPECT_TRUE(frame->ids.empty()) << "the choice is the command's, not the frame's";
}

// The buttons ask the frame, as their clicks reach it, whether their commands are enabled.
TEST_F(ToolBarTest, TheFrameEnablesTheButtons) {
  TestToolBar &bar = Make(900);
  Command(u"G_1", 0x08);
  Command(u"G_2", 0x08);
  Apply();
  frame->enabled = {0x1001};
  ToolBarGroup &g = *bar.AllGroups()[0];
  owl::TGadget *first = g.FirstGadget();
  owl::TGadget *second = g.NextGadget(*first);
  ASSERT_NE(second, nullptr);
  // Starting with the first button on and the second off makes the idle pass change both, so
  // enabling and disabling are each shown to come from the frame.
  first->SetEnabled(true);
  g.IdleAction(0);
  EXPECT_FALSE(first->GetEnabled());
  EXPECT_TRUE(second->GetEnabled());
}

TEST_F(ToolBarTest, EachButtonHasATooltipThatTheFrameFills) {
  TestToolBar &bar = Make(900);
  Command(u"G_1", 0x08);
  Command(u"G_2", 0x08);
  Apply();
  ToolBarGroup &g = *bar.AllGroups()[0];
  owl::TTooltip *tooltip = g.GetTooltip();
  ASSERT_NE(tooltip, nullptr);
  ASSERT_NE(tooltip->GetHandle(), nullptr);
  EXPECT_EQ(tooltip->SendMessage(TTM_GETTOOLCOUNT, 0, 0), 2);
  // The tooltip asks for the second button's text: the frame's tooltip of its command.
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = tooltip->GetHandle();
  // The id in the notification is the command's handle; 0x1001 is 4097 in decimal, the number in
  // the expected text.
  info.hdr.idFrom = 0x1001;
  info.hdr.code = TTN_GETDISPINFOW;
  SendMessageW(g.GetHandle(), WM_NOTIFY, 0x1001, reinterpret_cast<LPARAM>(&info));
  ASSERT_NE(info.lpszText, nullptr);
  EXPECT_EQ(std::u16string(info.lpszText), u"Tip 4097");
}

TEST_F(ToolBarTest, UserHiddenGroupsStayOffTheBand) {
  TestToolBar &bar = Make(900);
  Command(u"A_1", 0x08);
  Command(u"B_1", 0x08);
  Command(u"C_1", 0x08);
  Apply();
  ToolBarGroup *b = bar.AllGroups()[1];
  // Only the stored value changes here; the band follows at the next Apply. The top bit means
  // shown, so 0 hides the group and 0x80000000 shows it.
  settings.values["B"] = 0;  // hidden
  Apply();
  ASSERT_EQ(bar.LeftGroups().size(), 2u);
  EXPECT_FALSE(b->IsWindowVisible()) << "a hidden group's window does not stay on the band";
  EXPECT_EQ(b->buttonInfos.Size(), 1) << "it keeps its buttons for the menu's sake";
  settings.values["B"] = LONG(0x80000000u);
  Apply();
  EXPECT_EQ(bar.LeftGroups().size(), 3u);
  EXPECT_TRUE(b->IsWindowVisible());
}

// Layout over groups of set widths on a band that has no window (at 96 DPI: gap 3, rows 50).
struct LayoutCase {
  const char *what;
  int bandWidth;
  // Group widths in the order of adding. The first group on the right is the one nearest the
  // band's right edge.
  std::vector<int> left, right;
  std::vector<RECT> leftRects, rightRects;  // without the strip's offset
  int rows;
};

// Left groups start at 3 and keep a gap of 3. The first right group ends at the band width less 3,
// and the next one ends 3 pixels inside it: 600 gives 497 to 597, then 420 to 500. In the first
// row a left group must end before the leftmost right group. With that limit at 397, width 394
// ends at 3 + 394 = 397 and wraps, while 393 ends at 396 and stays. In the second row 306 + 190 =
// 496 passes that limit but fits the band of 500.
TEST_F(ToolBarTest, LayoutFlowsWrapsAndAlignsRight) {
  const LayoutCase cases[] = {
      {"one row", 600, {100, 200}, {}, {{3, 0, 103, 50}, {106, 0, 306, 50}}, {}, 1},
      {"right groups overlap by the gap",
       600,
       {},
       {100, 80},
       {},
       {{497, 0, 597, 50}, {420, 0, 500, 50}},
       1},
      {"right edge exactly on the left limit wraps",
       500,
       {394},
       {100},
       {{3, 50, 397, 100}},
       {{397, 0, 497, 50}},
       2},
      {"one pixel short of the limit stays",
       500,
       {393},
       {100},
       {{3, 0, 396, 50}},
       {{397, 0, 497, 50}},
       1},
      {"later rows are limited by the band width only",
       500,
       {300, 300, 190},
       {100},
       {{3, 0, 303, 50}, {3, 50, 303, 100}, {306, 50, 496, 100}},
       {{397, 0, 497, 50}},
       2},
      {"a group reaching the band width wraps",
       300,
       {150, 147},
       {},
       {{3, 0, 153, 50}, {3, 50, 150, 100}},
       {},
       2},
  };
  for (const LayoutCase &c : cases) {
    TestToolBar bar(nullptr, &settings, nullptr);
    std::vector<std::unique_ptr<ToolBarGroup>> groups;
    auto add = [&](int width, bool right) {
      // The vector owns the groups and the bar gets plain pointers. These stay valid as the vector
      // grows, since only the unique_ptrs move.
      groups.push_back(
          std::make_unique<ToolBarGroup>(nullptr, ZEL::String(u"g"), ZEL::String(u"g"), nullptr));
      groups.back()->Attr.W = width;
      bar.AddGroup(groups.back().get(), right);
    };
    for (int w : c.left) add(w, false);
    for (int w : c.right) add(w, true);
    bar.LayoutGroups(owl::TSize(c.bandWidth, 0), owl::TSize(c.bandWidth, 0));
    const int strip = bar.StripHeight();
    auto check = [&](const std::vector<ToolBarGroup *> &list, const std::vector<RECT> &want) {
      // A failed ASSERT returns from this lambda only, so the remaining checks and cases still
      // run.
      ASSERT_EQ(list.size(), want.size()) << c.what;
      for (size_t i = 0; i < want.size(); ++i) {
        // The expected rectangles count from the first row, which begins below the caption strip.
        const RECT w = {want[i].left, want[i].top + strip, want[i].right, want[i].bottom + strip};
        EXPECT_EQ(owl::TRect(list[i]->layoutRect), owl::TRect(w)) << c.what << " group " << i;
      }
    };
    check(bar.LeftGroups(), c.leftRects);
    check(bar.RightGroups(), c.rightRects);
    EXPECT_EQ(bar.Rows(), c.rows) << c.what;
    EXPECT_EQ(bar.BandHeight(), strip + 50 * c.rows) << c.what;
  }
}

TEST_F(ToolBarTest, ResizingChangesRowsAndBandHeight) {
  TestToolBar &bar = Make(1000);
  for (const char16_t *p : {u"A_1", u"B_1", u"C_1", u"D_1", u"E_1", u"F_1"}) Command(p, 0x08);
  Apply();
  const int strip = bar.StripHeight();
  const int width = bar.LeftGroups()[0]->GetWindowRect().Width();
  ASSERT_GT(width, 0);
  EXPECT_EQ(bar.Rows(), 1);
  EXPECT_EQ(bar.GetWindowRect().Height(), strip + 50);
  const owl::TRect first = bar.LeftGroups()[0]->GetWindowRect();
  // Room for the left gap and two groups with a gap after each. The second group ends at 2 * width
  // + 6, within 2 * width + 9, and a third would pass the edge, so six groups need three rows. The
  // height passed is still that of one row; the band has to correct it itself.
  bar.SetWindowPos(nullptr, 0, 0, 3 + 2 * (width + 3), bar.BandHeight(), SWP_NOMOVE | SWP_NOZORDER);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(bar.Rows(), 3) << "two groups a row";
  EXPECT_EQ(bar.BandHeight(), strip + 150);
  EXPECT_EQ(bar.GetWindowRect().Height(), strip + 150) << "the band itself grew";
  // Index 2 is the first group of the second row, so it takes the left edge of the first group.
  // The window positions can be compared because the band is resized without being moved.
  const owl::TRect moved = bar.LeftGroups()[2]->GetWindowRect();
  EXPECT_EQ(moved.left, first.left);
  EXPECT_EQ(moved.top, first.top + 50) << "the group moved down a row";
  bar.SetWindowPos(nullptr, 0, 0, 1000, bar.BandHeight(), SWP_NOMOVE | SWP_NOZORDER);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(bar.Rows(), 1);
  EXPECT_EQ(bar.BandHeight(), strip + 50);
}

// In a layout window the band's height goes through its layout metrics: the window lays the
// band out again at the new height.
TEST_F(ToolBarTest, InALayoutWindowTheHeightIsTheBandsLayoutMetric) {
  // The band must not simply resize itself here, because the next layout pass would set the height
  // back to the old metric. It changes the metric instead, and the sibling below shows whether the
  // layout used the new value.
  auto *layout = new owl::TLayoutWindow(nullptr, u"Layout");
  layout->Attr.Style = WS_POPUP | WS_VISIBLE;
  layout->Attr.X = layout->Attr.Y = 10;
  layout->Attr.W = 1000;
  layout->Attr.H = 500;
  top = layout;
  ASSERT_TRUE(layout->Create());
  toolbar = new TestToolBar(layout, &settings, [this] { ++callbacks; });
  toolbar->Attr.Style |= WS_CHILD | WS_VISIBLE;
  toolbar->Attr.W = 1000;
  ASSERT_TRUE(toolbar->Create());
  owl::TLayoutMetrics bandMetrics;
  bandMetrics.X.Absolute(owl::lmLeft, 0);
  bandMetrics.Y.Absolute(owl::lmTop, 0);
  bandMetrics.Width.SameAs(owl::lmParent, owl::lmWidth);
  // A fixed height that the band is expected to replace whenever its number of rows changes.
  bandMetrics.Height.Absolute(toolbar->BandHeight());
  bandMetrics.SetMeasurementUnits(owl::lmPixels);
  layout->SetChildLayoutMetrics(*toolbar, bandMetrics);
  // A sibling placed below the band follows its height.
  auto *below = new owl::TWindow(layout, u"below");
  below->Attr.Style = WS_CHILD | WS_VISIBLE;
  ASSERT_TRUE(below->Create());
  owl::TLayoutMetrics belowMetrics;
  belowMetrics.SetMeasurementUnits(owl::lmPixels);
  belowMetrics.X.Absolute(owl::lmLeft, 0);
  belowMetrics.Y.Below(toolbar);
  belowMetrics.Width.SameAs(owl::lmParent, owl::lmWidth);
  // Ties the lower edge to the parent's bottom, so the window fills what the band leaves free and
  // only its top depends on the band.
  belowMetrics.Height.SameAs(owl::lmParent, owl::lmBottom);
  layout->SetChildLayoutMetrics(*below, belowMetrics);
  layout->Layout();
  // GetWindowRect gives screen coordinates; mapping both corners of the rectangle turns them into
  // coordinates of the layout window.
  const auto belowTop = [&] {
    owl::TRect r = below->GetWindowRect();
    ::MapWindowPoints(nullptr, layout->GetHandle(), reinterpret_cast<POINT *>(&r), 2);
    return int(r.top);
  };
  for (const char16_t *p : {u"A_1", u"B_1", u"C_1", u"D_1", u"E_1", u"F_1"}) Command(p, 0x08);
  Apply();
  qv::testing::PumpUntilIdle();
  const int strip = toolbar->StripHeight();
  const int width = toolbar->LeftGroups()[0]->GetWindowRect().Width();
  ASSERT_EQ(toolbar->Rows(), 1);
  // Reads the metrics back from the layout window, to show that the stored metric changed and not
  // just the window's size.
  const auto heightMetric = [&] {
    owl::TLayoutMetrics m;
    EXPECT_TRUE(layout->GetChildLayoutMetrics(*toolbar, m));
    return m.Height.Value;
  };
  EXPECT_EQ(heightMetric(), strip + 50);
  // Narrower: three rows, through the metrics and the layout.
  layout->SetWindowPos(nullptr, 0, 0, 3 + 2 * (width + 3), 500, SWP_NOMOVE | SWP_NOZORDER);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(toolbar->Rows(), 3);
  EXPECT_EQ(heightMetric(), strip + 150);
  // Only the outer window was resized. The layout passed the new width to the band, which wrapped
  // to three rows and raised its own metric.
  EXPECT_EQ(toolbar->GetWindowRect().Height(), strip + 150);
  EXPECT_EQ(belowTop(), strip + 150) << "the band grew inside the layout's own pass";
}

TEST_F(ToolBarTest, LayoutScalesWithTheDpi) {
  barstest::SetMonitorDpi(144);
  TestToolBar bar(nullptr, &settings, nullptr);
  ToolBarGroup a(nullptr, ZEL::String(u"a"), ZEL::String(u"a"), nullptr);
  ToolBarGroup b(nullptr, ZEL::String(u"b"), ZEL::String(u"b"), nullptr);
  a.Attr.W = 100;
  b.Attr.W = 100;
  bar.AddGroup(&a, false);
  bar.AddGroup(&b, false);
  bar.LayoutGroups(owl::TSize(600, 0), owl::TSize(600, 0));
  const int strip = bar.StripHeight();
  // A scale of 1.5 makes the row 75 high and turns the gap of 3 into 4.5, which is cut to 4. The
  // second group therefore starts at 104 + 4 = 108.
  EXPECT_EQ(owl::TRect(a.layoutRect), owl::TRect(4, strip, 104, strip + 75)) << "gap 4, row 75";
  EXPECT_EQ(b.layoutRect.left, 108);
}

TEST_F(ToolBarTest, TheInitialHeightFollowsTheGuiFont) {
  TestToolBar bar(nullptr, &settings, nullptr);
  // The fraction is dropped after the addition: a font height of 16 would give 36.8 + 10 and so
  // 46. This height holds until a layout computes one from the rows.
  EXPECT_EQ(bar.BandHeight(), int(DefaultGuiFontHeight() * 2.3 + 10));
  EXPECT_EQ(bar.Attr.H, bar.BandHeight());
  // Keeps the band from painting over the groups, which are its child windows.
  EXPECT_TRUE(bar.Attr.Style & WS_CLIPCHILDREN);
}

TEST_F(ToolBarTest, GroupMenuListsChecksAndTogglesEveryGroup) {
  TestToolBar &bar = Make(900);
  Command(u"A_1", 0x08, u"Alpha");
  Command(u"B", 0x20, u"Beta");
  Command(u"C_1", 0x08, u"Gamma");
  Apply();
  // A non-zero value without the top bit still means hidden, so the check depends on that bit
  // alone.
  settings.values["C"] = 5;  // hidden, low bits 5
  // Down twice selects Beta.
  for (WPARAM key : {WPARAM(VK_DOWN), WPARAM(VK_DOWN), WPARAM(VK_RETURN)})
    PostMessageW(bar.GetHandle(), WM_KEYDOWN, key, 0);
  bar.ShowGroupMenu(owl::TPoint(100, 100));
  HMENU menu = bar.GroupMenu();
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  // An item's id is 7088 plus the group's index in AllGroups. Beta has no button but is listed as
  // well.
  EXPECT_EQ(GetMenuItemID(menu, 0), 7088u);
  EXPECT_EQ(GetMenuItemID(menu, 2), 7090u);
  WCHAR text[32] = {};
  GetMenuStringW(menu, 2, text, 32, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"Gamma");
  EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED) << "no stored value: shown";
  // The check marks date from when the menu was filled, before Beta was chosen, so Beta is still
  // checked although it is now stored as hidden.
  EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_CHECKED);
  ASSERT_EQ(settings.values.count("B"), 1u);
  EXPECT_EQ(settings.values["B"], 0) << "the first toggle of an unstored group hides it";
  EXPECT_EQ(callbacks, 1);

  bar.ToggleGroup(1);
  // Toggling flips the top bit only. For Beta 0 becomes 0x80000000, and for Gamma 5 becomes
  // 0x80000005 and then 5 again.
  EXPECT_EQ(settings.values["B"], LONG(0x80000000u));
  bar.ToggleGroup(2);
  EXPECT_EQ(settings.values["C"], LONG(0x80000005u)) << "shown again, the low bits kept";
  bar.ToggleGroup(2);
  EXPECT_EQ(settings.values["C"], 5);
  // One callback for the menu choice and one for each of the three direct toggles.
  EXPECT_EQ(callbacks, 4);

  // Esc chooses nothing.
  PostMessageW(bar.GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  bar.ShowGroupMenu(owl::TPoint(100, 100));
  EXPECT_EQ(callbacks, 4);
}

// Toggling must work from the group's index, not from a mask of 32 bits. The choice must also come
// from the menu itself, as its ids can equal those of ordinary commands.
TEST_F(ToolBarTest, GroupsPastThirtyTwoToggleAndToggleIdsStayCommands) {
  TestToolBar &bar = Make(1300);
  std::vector<std::u16string> names;
  for (int i = 0; i < 34; ++i)
    names.push_back(u"G" + ZEL::String::FromUtf8(std::to_string(i)).ToStdWString());
  for (const std::u16string &n : names) Command(n.c_str(), 0x20);
  Command(u"Tools_1", 0x08);
  Apply();
  ASSERT_EQ(bar.AllGroups().size(), 35u);
  // The 34th group (index 33) through the menu: 34 presses of Down, then Enter.
  for (int i = 0; i < 34; ++i) PostMessageW(bar.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  // The first press of Down selects item 0, so 34 presses end on index 33, whose id is 7088 + 33.
  PostMessageW(bar.GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
  bar.ShowGroupMenu(owl::TPoint(10, 10));
  ASSERT_EQ(settings.values.count("G33"), 1u);
  EXPECT_EQ(settings.values["G33"], 0);
  EXPECT_EQ(callbacks, 1);
  // A command whose id equals a group item's id is no toggle.
  bar.EvCommand(7088 + 1, nullptr, 0);
  bar.EvCommand(7088 + 34, nullptr, 0);
  EXPECT_EQ(settings.values.size(), 1u);
  EXPECT_EQ(callbacks, 1);
}

TEST_F(ToolBarTest, WithoutASettingsStoreEveryGroupShows) {
  TestToolBar &bar = Make(900);
  // Cleared before Apply, so the build that reads the settings already gets E_FAIL.
  bar.store = nullptr;
  Command(u"A_1", 0x08);
  Apply();
  EXPECT_TRUE(bar.IsGroupShown(ZEL::String(u"A")));
  EXPECT_EQ(bar.LeftGroups().size(), 1u);
  bar.ToggleGroup(0);
  EXPECT_EQ(callbacks, 0) << "nothing to store, nothing to rebuild";
  bar.ToggleGroup(5);  // past the list
}

TEST_F(ToolBarTest, StripHitCodes) {
  TestToolBar &bar = Make(800);
  // An empty list of commands leaves the band without groups, so these points meet only the strip
  // and the client area.
  Apply();
  bar.SetWindowPos(nullptr, 0, 0, 800, bar.BandHeight(), SWP_NOMOVE | SWP_NOZORDER);
  qv::testing::PumpUntilIdle();
  const int strip = bar.StripHeight();
  const RECT close = bar.GetMenuStrip().CloseButtonWidget()->GetRect();
  const owl::TPoint inClose((close.left + close.right) / 2, (close.top + close.bottom) / 2 + 2);
  EXPECT_EQ(bar.StripHitTest(inClose), HTCLOSE);
  // HTTRANSPARENT passes the hit test on to the window beneath in the same thread, which lets the
  // parent treat the point as its own border or caption.
  EXPECT_EQ(bar.StripHitTest(owl::TPoint(300, 1)), HTTRANSPARENT) << "the sizing border";
  // The point lies in the close button's columns but in the top row of pixels, so the border has
  // to be tested before the buttons.
  EXPECT_EQ(bar.StripHitTest(owl::TPoint(close.left + 2, 0)), HTTRANSPARENT)
      << "the border wins over the button";
  EXPECT_EQ(bar.StripHitTest(owl::TPoint(300, strip / 2)), HTTRANSPARENT) << "the caption";
  EXPECT_EQ(bar.StripHitTest(owl::TPoint(300, strip + 5)), HTCLIENT) << "below the strip";
  owl::TPoint screen(300, strip + 5);
  bar.ClientToScreen(screen);
  // The message must give the same answer as the direct call, after turning its screen coordinates
  // into the band's own.
  EXPECT_EQ(SendMessageW(bar.GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)),
            HTCLIENT);
}

TEST_F(ToolBarTest, CaptionButtonsPressAndReleaseInTheStrip) {
  TestToolBar &bar = Make(800);
  Apply();
  bar.SetWindowPos(nullptr, 0, 0, 800, bar.BandHeight(), SWP_NOMOVE | SWP_NOZORDER);
  qv::testing::PumpUntilIdle();
  // Non-client mouse messages carry screen coordinates. The point is passed by value, since
  // ClientToScreen overwrites it.
  const auto screenCentre = [&](owl::TPoint p) {
    bar.ClientToScreen(p);
    return MAKELPARAM(p.x, p.y);
  };
  const auto centre = [](const RECT &r) {
    return owl::TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2 + 2);
  };
  const LPARAM close = screenCentre(centre(bar.GetMenuStrip().CloseButtonWidget()->GetRect()));
  const LPARAM minimise = screenCentre(centre(bar.GetMenuStrip().MinimiseButton()->GetRect()));
  HWND h = bar.GetHandle();
  SendMessageW(h, WM_NCLBUTTONDOWN, HTCLOSE, close);
  EXPECT_EQ(bar.GetMenuStrip().buttonContext.pressed, CaptionHit::Close);
  // A button acts only if the release comes over the one that was pressed. Released elsewhere, the
  // press is dropped, and neither close nor minimise is sent.
  SendMessageW(h, WM_NCLBUTTONUP, HTMINBUTTON, minimise);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(frame->sysCommands.empty()) << "released over another button";
  SendMessageW(h, WM_NCLBUTTONDOWN, HTCLOSE, close);
  SendMessageW(h, WM_NCLBUTTONUP, HTCLOSE, close);
  qv::testing::PumpUntilIdle();
  // Exactly one command, so the abandoned first press has left nothing that the second click could
  // set off.
  EXPECT_EQ(frame->sysCommands, (std::vector<uint>{SC_CLOSE}));
}

}  // namespace
