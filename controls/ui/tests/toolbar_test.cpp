// The split and menu gadgets: the arrow part, the dropped menu and its command at the target,
// the closing click, and the arrow's pixels.
#include "controls/ui/toolbargadgets.h"

#include <functional>

#include "fixture.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "utility/guards.h"

namespace {

using owl::TSize;

// What the target window saw, and what a test wants done while a menu is open. A test sets inMenu
// before the click, because the menu loop keeps control until the menu closes.
struct TargetLog {
  std::vector<std::pair<UINT, WPARAM>> log;  // WM_COMMAND and WM_INITMENUPOPUP
  std::function<void()> inMenu;              // run at the menu loop's first idle
};
// Global because a window procedure carries no object of its own; SetUp empties it for each test.
TargetLog g_target;

// Logs the two messages and still passes everything to the default handling. WM_ENTERIDLE comes
// from the menu loop when it has no input left, which is the moment to feed it keys.
LRESULT TargetProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COMMAND || msg == WM_INITMENUPOPUP) g_target.log.push_back({msg, w});
  if (msg == WM_ENTERIDLE && g_target.inMenu) {
    // Moved out and cleared before it runs, because the loop can go idle again and the action must
    // happen only once.
    auto run = std::move(g_target.inMenu);
    g_target.inMenu = nullptr;
    run();
  }
  return DefWindowProcW(h, msg, w, l);
}

void Key(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// A top-level target window with a gadget bar as its child. The gadgets are given alias as the
// target of their menus, so menu messages and commands arrive in TargetProc.
class Toolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    g_target = {};
    WNDCLASSW wc{};
    wc.lpfnWndProc = TargetProc;
    wc.lpszClassName = u"ToolbarTarget";
    RegisterClassW(&wc);
    target = CreateWindowExW(0, u"ToolbarTarget", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500,
                             300, nullptr, nullptr, nullptr, nullptr);
    // Wraps the existing window handle in an owl window, so it can serve as the bar's parent and
    // the gadgets' target.
    alias = std::make_unique<owl::TWindow>(target);
    bar = new owl::TGadgetWindow(alias.get());
    bar->Attr.Style = WS_CHILD | WS_VISIBLE;
    bar->Attr.W = 400;
    bar->Attr.H = 40;
    ASSERT_TRUE(bar->Create());
    menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 4001, u"First");
    AppendMenuW(menu, MF_STRING, 4002, u"Second");
  }
  void TearDown() override {
    DestroyMenu(menu);
    bar->Destroy();
    delete bar;
    qv::testing::ResetWindowSystem();
  }
  Gdiplus::Bitmap *Image() { return new Gdiplus::Bitmap(16, 16, Gdiplus::PixelFormat32bppPARGB); }
  // WM_INITMENUPOPUP comes once for each menu that opens, so counting it counts the openings.
  size_t MenusOpened() const {
    size_t n = 0;
    for (auto &e : g_target.log) n += e.first == WM_INITMENUPOPUP;
    return n;
  }
  // Returns the commands in the order of arrival, so a test can check both which ones came and
  // that no others did.
  std::vector<WPARAM> Commands() const {
    std::vector<WPARAM> c;
    for (auto &e : g_target.log)
      if (e.first == WM_COMMAND) c.push_back(e.second);
    return c;
  }
  HWND target = nullptr;
  std::unique_ptr<owl::TWindow> alias;
  owl::TGadgetWindow *bar = nullptr;
  HMENU menu = nullptr;
};

TEST_F(Toolbar, SplitGadgetIsTwelvePixelsWider) {
  // A plain button with the same text and image gives the width to compare with, so the test does
  // not depend on the font.
  auto *plain = new UxCustomButtonGadget(300, Image(), 1, owl::TButtonTextGadget::sBitmapText,
                                         owl::TButtonGadget::Command, true, 0);
  plain->SetText(u"Open", false);
  plain->SetShrinkWrap(true, true);
  auto *split = new ZEL::SplitGadget(menu, alias.get(), 301, u"Open", Image());
  bar->Insert(*plain);
  bar->Insert(*split);
  bar->LayoutSession();
  EXPECT_EQ(split->GetBounds().Width(), plain->GetBounds().Width() + 12);
  // The width is set by the gadget, to make room for the arrow, and so is not shrink-wrapped; the
  // height still is.
  EXPECT_FALSE(split->GetShrinkWrapWidth());
  EXPECT_TRUE(split->GetShrinkWrapHeight());
  EXPECT_EQ(split->ArrowRect().Width(), 12);
}

TEST_F(Toolbar, ArrowDropsTheMenuAndTheCommandPartRunsTheCommand) {
  auto *split = new ZEL::SplitGadget(menu, alias.get(), 301, u"Open", Image());
  bar->Insert(*split);
  bar->LayoutSession();
  qv::testing::PumpUntilIdle();
  const RECT b = split->GetBounds();
  // The arrow: the menu opens; Down, Down, Enter chooses the second item at the target.
  g_target.inMenu = [] {
    // The first Down selects "First", the second "Second", and Enter chooses it, which sends 4002.
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
  };
  // 4 pixels from the right edge is inside the 12-pixel arrow part; the later click, 4 pixels from
  // the left, is in the command part.
  qv::testing::ClickAt(bar->GetHandle(), {b.right - 4, (b.top + b.bottom) / 2});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(MenusOpened(), 1u);
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{4002}));
  // The button must not stay pressed once the menu has closed.
  EXPECT_FALSE(split->IsPressed());

  // The command part: the gadget's own command and no menu.
  g_target.log.clear();
  qv::testing::ClickAt(bar->GetHandle(), {b.left + 4, (b.top + b.bottom) / 2});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(MenusOpened(), 0u);
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{301}));
}

TEST_F(Toolbar, ClosingClickOnTheGadgetDoesNotReopenTheMenu) {
  auto *split = new ZEL::SplitGadget(menu, alias.get(), 301, u"Open", Image());
  bar->Insert(*split);
  bar->LayoutSession();
  qv::testing::PumpUntilIdle();
  const RECT b = split->GetBounds();
  // Relative to the bar's client area, as WM_LBUTTONDOWN expects; the LButtonDown call below takes
  // a point relative to the gadget instead.
  const LPARAM onArrow = MAKELPARAM(b.right - 4, (b.top + b.bottom) / 2);
  HWND w = bar->GetHandle();
  // The click that closes the menu lands on the arrow and waits in the bar's queue.
  g_target.inMenu = [w, onArrow] {
    // Posted before Escape, so the click is already waiting in the queue when the menu closes.
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, onArrow);
    Key(VK_ESCAPE);
  };
  // Returns only after the menu has closed, so the queue can be examined straight afterwards.
  split->LButtonDown(0, owl::TPoint(b.right - b.left - 4, 5));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, w, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE))
      << "taken off the queue";
  // Had the click been left in the queue, it would be handled here and open the menu a second
  // time.
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(MenusOpened(), 1u);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(Toolbar, ArrowRowsAndFringe) {
  auto *split = new ZEL::SplitGadget(menu, alias.get(), 301, nullptr, Image(), TSize(16, 16));
  bar->Insert(*split);
  bar->LayoutSession();
  const RECT b = split->GetBounds();
  const int w = b.right - b.left, h = b.bottom - b.top;
  for (bool enabled : {true, false}) {
    split->SetEnabled(enabled);
    // A new white canvas for each state, so the counts include nothing from the previous pass.
    qv::testing::GdiCanvas canvas(w, h, RGB(255, 255, 255));
    owl::TDC dc(canvas.dc());
    split->PaintArrow(dc);
    const COLORREF ink = enabled ? ZEL::SplitArrowColour : ZEL::SplitArrowDisabledColour;
    // The arrow starts 2 pixels into its 12-pixel part. For a gadget 34 wide and 22 high, x0 is 24
    // and y0 is 10, so the top row covers columns 24 to 30.
    const int x0 = w - 12 + 2, y0 = 1 + (h - 4) / 2;
    // Each row is two pixels shorter than the one above and starts one further right, which gives
    // a triangle pointing down.
    const int widths[] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i) {
      int inked = 0, fringe = 0;
      // The whole row is counted, so ink or shadow anywhere else in the gadget would fail as well.
      for (int x = 0; x < w; ++x) {
        inked += canvas.At(x, y0 + i) == ink;
        fringe += canvas.At(x, y0 + i) == ZEL::SplitArrowShadowColour;
      }
      EXPECT_EQ(inked, widths[i]) << "row " << i;
      EXPECT_EQ(canvas.At(x0 + i, y0 + i), ink);
      // Beside rows 1 to 3 the shadow of the row above shows one pixel each side.
      EXPECT_EQ(fringe, i == 0 ? 0 : 2) << "row " << i;
    }
  }
}

TEST_F(Toolbar, MenuGadgetTakesItsFirstItemsTextAndButtonMode) {
  auto *m = new ZEL::UxMenuGadget(menu, alias.get(), 302, nullptr, Image());
  EXPECT_EQ(std::u16string(m->GetText()), u"First");
  HMENU empty = CreatePopupMenu();
  auto *blank = new ZEL::UxMenuGadget(empty, alias.get(), 303, nullptr, Image());
  EXPECT_EQ(std::u16string(blank->GetText()), u"");
  // The text was taken when the gadget was made, so the menu can go now. This gadget is only laid
  // out and painted afterwards, not clicked.
  DestroyMenu(empty);
  // In button mode a click sends the gadget's own id, 302, and does not drop the menu.
  m->ButtonMode = true;
  bar->Insert(*m);
  bar->Insert(*blank);
  bar->LayoutSession();
  qv::testing::PumpUntilIdle();
  const RECT b = m->GetBounds();
  qv::testing::ClickAt(bar->GetHandle(), {b.left + 3, b.top + 3});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{302})) << "button mode runs the command";
  EXPECT_EQ(MenusOpened(), 0u);
}

}  // namespace

namespace {

TEST_F(Toolbar, ThemedSplitDrawsWholeAndCommandPart) {
  // Has to exist before the gadget joins the bar, so that the gadget finds a theme to open.
  uitest::RecordingTheme theme;
  auto *split = new ZEL::SplitGadget(menu, alias.get(), 301, nullptr, Image(), TSize(16, 16));
  bar->Insert(*split);
  bar->LayoutSession();
  ASSERT_NE(split->GetTheme(), nullptr);
  const RECT b = split->GetBounds();
  const int w = b.right - b.left, h = b.bottom - b.top;
  // The cases run in order on the same gadget and build on each other: it is still hot when it
  // goes down, and still down when it is disabled. The later state has to win each time.
  struct Case {
    const char *name;
    std::function<void()> set;
    int state;
  } cases[] = {
      {"normal", [] {}, 1},
      {"hot", [&] { split->MouseEnter(0, owl::TPoint(1, 1)); }, 2},
      {"down", [&] { split->SetButtonState(owl::TButtonGadget::Down); }, 3},
      {"disabled", [&] { split->SetEnabled(false); }, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    // Changing the state may itself draw, so the log is emptied just before the call under test.
    uitest::RecordingTheme::Calls().clear();
    qv::testing::GdiCanvas canvas(w, h);
    owl::TDC dc(canvas.dc());
    split->PaintThemedBackground(dc, owl::TRect(0, 0, w, h));
    const auto &calls = uitest::RecordingTheme::Calls();
    // The order matters: the background of the whole gadget first, then the parent's background,
    // then the command part's own. The last two replace the left of the first, and the arrow part
    // keeps what the first call drew.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "background");
    EXPECT_EQ(calls[0].rect.right, w) << "the whole gadget";
    EXPECT_EQ(calls[1].what, "parent");
    EXPECT_EQ(calls[2].what, "background");
    EXPECT_EQ(calls[2].rect.right, w - 12) << "the command part";
    EXPECT_EQ(calls[0].state, c.state);
    EXPECT_EQ(calls[2].state, c.state);
  }
  EXPECT_TRUE(split->GetInteractionFlags() & UxSizableButtonGadget::DisabledBit);
  // No mouse-leave was sent, so it is disabling that must have cleared the hot bit.
  EXPECT_FALSE(split->GetInteractionFlags() & UxSizableButtonGadget::HotBit);
}

TEST_F(Toolbar, ThemedGadgetWindowReopensItsTheme) {
  uitest::RecordingTheme theme;
  ZELControls::UxGadgetWindow w;
  w.Attr.Style = WS_POPUP;
  ASSERT_TRUE(w.Create());
  ASSERT_NE(w.GetTheme(), nullptr);
  w.ThemeSelector = 0;
  // Drops the calls made during creation, so the log starts with the theme change.
  uitest::RecordingTheme::Calls().clear();
  SendMessageW(w.GetHandle(), WM_THEMECHANGED, 0, 0);
  const auto &calls = uitest::RecordingTheme::Calls();
  ASSERT_GE(calls.size(), 2u);
  // The old theme handle is closed before the new one is opened, so none is left behind.
  EXPECT_EQ(calls[0].what, "close");
  EXPECT_EQ(calls[1].what, "open TOOLBAR");
  w.Destroy();
}

}  // namespace
