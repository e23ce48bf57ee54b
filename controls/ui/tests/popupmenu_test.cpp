// Popup-menu buttons: the two commands to the target, exclusive checks across submenus, the
// label text, re-click suppression and the focus through the real menu loop, the grid's ids
// and columns, line samples, and the colour choices; the tooltip button's menu resource,
// tooltip, hot look, face states and flat, themed and classic faces.
#include "controls/ui/popupmenu.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/testing/menu_loop.h"
#include "fixture.h"
#include "platform/controls/commctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/metrics.h"

namespace {

// The raw parameters of one WM_COMMAND, kept undecoded so that a test can compare both words of
// wParam and the sender's handle at once.
struct Sent {
  WPARAM wp;
  LPARAM lp;
  bool operator==(const Sent &) const = default;
};

class Target : public owl::TWindow {
 public:
  Target() : owl::TWindow(static_cast<owl::TWindow *>(nullptr), u"Target") {
    Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    Attr.X = 100;
    Attr.Y = 100;
    Attr.W = 400;
    Attr.H = 300;
  }
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    // Caught ahead of the base class's dispatch, so commands are recorded whether or not a handler
    // exists, in the order they come in.
    if (msg == WM_COMMAND) sent.push_back({p1, p2});
    return owl::TWindow::WindowProc(msg, p1, p2);
  }
  std::vector<Sent> sent;
};

using LoopButton = controlstest::MenuLoopButton<PopupMenu>;

// The ids in the main menu and the submenu do not overlap. That matters because a lookup by
// command also searches submenus and must find one item only.
constexpr uint kRed = 10, kGreen = 11, kDeepA = 20, kDeepB = 21;

class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixed before a window exists, so the sizes and pixel positions in these tests hold at 96
    // DPI.
    uitest::UseMonitors({96});
    ASSERT_TRUE(target.Create());
  }
  // Items "&Red", "Green", and a submenu of two.
  LoopButton *MakeButton(int flags, owl::TWindow *to = nullptr) {
    // With no target given, the commands go to the parent, here the recording target window. The
    // button is created before its menu is filled, and sub keeps the submenu of the latest call.
    auto *b = new LoopButton(&target, 300, 0, 0, 0, 0, to, flags);
    b->Attr.X = 20;
    b->Attr.Y = 20;
    b->Attr.W = 40;
    b->Attr.H = 24;
    EXPECT_TRUE(b->Create());
    // The class inherits both a window and a menu, each with a GetHandle, so the menu's has to be
    // named.
    HMENU m = b->ExclusivePopupMenu::GetHandle();
    ::AppendMenuW(m, MF_STRING, kRed, u"&Red");
    ::AppendMenuW(m, MF_STRING, kGreen, u"Green");
    sub = ::CreatePopupMenu();
    ::AppendMenuW(sub, MF_STRING, kDeepA, u"Deep A");
    ::AppendMenuW(sub, MF_STRING, kDeepB, u"Deep B");
    ::AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    return b;
  }
  static bool Checked(HMENU menu, UINT item, UINT by) {
    // For an item that does not exist GetMenuState returns all bits set, which reads as checked
    // here. Use it only with items known to be in the menu.
    return (::GetMenuState(menu, item, by) & MF_CHECKED) != 0;
  }
  Target target;
  HMENU sub = nullptr;
};

TEST_F(PopupMenuTest, CommandThenNoticeToTheTarget) {
  LoopButton *b = MakeButton(0);
  // The high word of 7 has no meaning to the button. It is there to show that wParam reaches the
  // target unchanged.
  b->SendMessage(WM_COMMAND, MAKEWPARAM(kGreen, 7), 0);
  ASSERT_EQ(target.sent.size(), 2u);
  EXPECT_EQ(target.sent[0], (Sent{MAKEWPARAM(kGreen, 7), 0}));
  // The second message is the button's own notice: its control id 300 with code 0xF000, and its
  // handle in lParam. The target learns the item from the first message and the sender from this
  // one.
  EXPECT_EQ(target.sent[1],
            (Sent{MAKEWPARAM(300, 0xF000), reinterpret_cast<LPARAM>(b->GetHandle())}));
  EXPECT_EQ(b->current, kGreen);
  EXPECT_FALSE(Checked(b->ExclusivePopupMenu::GetHandle(), kGreen, MF_BYCOMMAND))
      << "checks only with the exclusive flag";

  // An id outside the menu is not passed on.
  target.sent.clear();
  b->SendMessage(WM_COMMAND, MAKEWPARAM(999, 0), 0);
  EXPECT_TRUE(target.sent.empty());
}

// Where the chosen item sits matters only with kTextItems: a top-level item becomes current, while
// one in the submenu leaves kNoItem. The other two settings accept the submenu's items as well.
TEST_F(PopupMenuTest, CurrentItemByFlagsAndPlace) {
  struct Case {
    int flags;
    uint chosen;
    uint16_t current;
  } cases[] = {
      {0, kRed, kRed},
      {0, kDeepA, kDeepA},
      {ExclusivePopupMenu::kExclusive, kDeepA, kDeepA},  // through SetCurrent
      {ExclusivePopupMenu::kTextItems, kRed, kRed},
      {ExclusivePopupMenu::kTextItems, kDeepA, ExclusivePopupMenu::kNoItem},
  };
  for (const auto &c : cases) {
    LoopButton *b = MakeButton(c.flags);
    b->SendMessage(WM_COMMAND, MAKEWPARAM(c.chosen, 0), 0);
    EXPECT_EQ(b->current, c.current) << c.flags << " " << c.chosen;
    // The window goes first and then the object, so the next case can create a button with the
    // same id under the same parent.
    b->Destroy();
    delete b;
  }
}

TEST_F(PopupMenuTest, ExclusiveChecksAcrossSubmenusAndLabel) {
  LoopButton *b = MakeButton(ExclusivePopupMenu::kExclusive);
  auto *label = new owl::TStatic(&target, 301, u"", 80, 20, 100, 20);
  ASSERT_TRUE(label->Create());
  b->label = label;
  HMENU m = b->ExclusivePopupMenu::GetHandle();

  b->SendMessage(WM_COMMAND, MAKEWPARAM(kDeepB, 0), 0);
  EXPECT_TRUE(Checked(sub, kDeepB, MF_BYCOMMAND));
  // "More" is the third entry, after "&Red" and "Green", and has position 2. A submenu has no
  // command id of its own to look it up by.
  EXPECT_TRUE(Checked(m, 2, MF_BYPOSITION)) << "the submenu leading to it";
  EXPECT_EQ(label->GetText(), u"Deep B");

  b->SendMessage(WM_COMMAND, MAKEWPARAM(kRed, 0), 0);
  EXPECT_TRUE(Checked(m, kRed, MF_BYCOMMAND));
  for (UINT id : {kGreen, kDeepA, kDeepB}) EXPECT_FALSE(Checked(m, id, MF_BYCOMMAND)) << id;
  EXPECT_FALSE(Checked(m, 2, MF_BYPOSITION)) << "only the chosen item stays checked";
  // The item's text is "&Red", and the label gets it without the mnemonic mark.
  EXPECT_EQ(label->GetText(), u"Red");

  // Chosen in code: the same checks and label, no command.
  target.sent.clear();
  // SelectItem shares the check and label handling with a menu choice but sends neither of the two
  // messages.
  b->SelectItem(kGreen);
  EXPECT_EQ(b->current, kGreen);
  EXPECT_TRUE(Checked(m, kGreen, MF_BYCOMMAND));
  EXPECT_FALSE(Checked(m, kRed, MF_BYCOMMAND));
  EXPECT_EQ(label->GetText(), u"Green");
  EXPECT_TRUE(target.sent.empty());
}

TEST_F(PopupMenuTest, TargetItselfGetsNothingPassedOn) {
  auto *b = new LoopButton(&target, 300, 0, 0, 0, 0, nullptr, ExclusivePopupMenu::kExclusive);
  // Set after construction, since the button cannot be passed to its own constructor. Passing the
  // command on to this target would bring it straight back to the button.
  b->target = b;
  ASSERT_TRUE(b->Create());
  ::AppendMenuW(b->ExclusivePopupMenu::GetHandle(), MF_STRING, kRed, u"Red");
  b->SendMessage(WM_COMMAND, MAKEWPARAM(kRed, 0), 0);
  EXPECT_TRUE(target.sent.empty());
  EXPECT_EQ(b->current, kRed);
}

// Clicking the button while its menu is open first closes the menu and then arrives as a new
// click. The button remembers the dismissal in reclick and swallows that one click, or the menu
// would reopen at once. The pointer is placed over the button because its position at closing
// decides whether reclick is set.
TEST_F(PopupMenuTest, ReclickAndChoosingThroughTheMenuLoop) {
  LoopButton *b = MakeButton(ExclusivePopupMenu::kExclusive);
  RECT r{};
  ::GetWindowRect(b->GetHandle(), &r);
  ::SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The menu loop runs inside the first SendMessage, which returns only when the menu has closed.
  // The counters can therefore be read directly after a click.
  auto click = [&] {
    b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    b->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  };

  click();  // opens; closed while the pointer is over the button
  EXPECT_EQ(b->idles, 1);
  EXPECT_TRUE(b->reclick);
  click();  // the dismissing click: no menu
  EXPECT_EQ(b->idles, 1);
  EXPECT_FALSE(b->reclick);

  // The following click opens it again; a key chooses "Green".
  b->steps = {[] {
    // The first Down highlights "Red", the second "Green", and Return chooses it.
    for (int vk : {VK_DOWN, VK_DOWN, VK_RETURN}) {
      qv::win::InjectKey(vk, true);
      qv::win::InjectKey(vk, false);
    }
  }};
  // Rewinds the step list so that the new step runs at the next idle.
  b->next = 0;
  target.sent.clear();
  click();
  EXPECT_GE(b->idles, 2);
  // The chosen command arrives through the message queue after the menu loop ends, so it has to be
  // pumped before the target is checked.
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(target.sent.size(), 2u);
  EXPECT_EQ(LOWORD(target.sent[0].wp), kGreen);
  EXPECT_EQ(HIWORD(target.sent[1].wp), 0xF000);
  EXPECT_EQ(b->current, kGreen);
  EXPECT_EQ(b->SendMessage(BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "released after the menu";
}

// The edit window has the focus before the click. Without the flag the focus ends on the button,
// with kRestoreFocus it returns to the edit. The pointer sits at the screen's corner, away from
// the button, so the closing is not taken for a re-click.
TEST_F(PopupMenuTest, FocusAfterTheMenu) {
  for (bool restore : {false, true}) {
    LoopButton *b = MakeButton(restore ? ExclusivePopupMenu::kRestoreFocus : 0);
    auto *edit = new owl::TWindow(&target, u"");
    edit->Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    edit->Attr.X = 100;
    edit->Attr.W = 50;
    edit->Attr.H = 20;
    ASSERT_TRUE(edit->Create());
    ::SetCursorPos(0, 0);
    ::SetFocus(edit->GetHandle());
    b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    b->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(b->idles, 1);
    EXPECT_FALSE(b->reclick) << "dismissed away from the button";
    EXPECT_EQ(::GetFocus(), restore ? edit->GetHandle() : b->GetHandle()) << restore;
    b->Destroy();
    edit->Destroy();
    delete b;
    delete edit;
  }
}

// Ids and item data pack a cell as row x 256 + column, with 1000 added for the id. Item 8 is row
// 1, column 2, so its id is 1258 and its data 258. Both forms must decode to the same cell.
TEST_F(PopupMenuTest, GridOfTwoRowsBySixColumns) {
  auto *g = new GridPopupMenu(&target, 302, 2, 6, 1000);
  ASSERT_TRUE(g->Create());
  g->AppendGridItems();
  HMENU m = g->ExclusivePopupMenu::GetHandle();
  ASSERT_EQ(::GetMenuItemCount(m), 12);
  for (int i = 0; i < 12; ++i) {
    const int r = i / 6, c = i % 6;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA | MIIM_ID | MIIM_FTYPE;
    ASSERT_TRUE(::GetMenuItemInfoW(m, UINT(i), TRUE, &info));
    EXPECT_EQ(info.wID, UINT(1000 + r * 256 + c)) << i;
    EXPECT_EQ(info.dwItemData, ULONG_PTR(c + r * 256)) << i;
    // The bar break starts a new menu column at item 6, so the six cells of a grid row are stacked
    // on screen and the two rows stand next to each other.
    EXPECT_EQ((info.fType & MFT_MENUBARBREAK) != 0, i == 6) << i;
    EXPECT_EQ(g->ColumnOfCommand(info.wID), c);
    EXPECT_EQ(g->RowOfCommand(info.wID), r);
    EXPECT_EQ(g->ColumnOf(info.dwItemData), c);
    EXPECT_EQ(g->RowOf(info.dwItemData), r);
  }
  // Ids keep 16 bits.
  GridPopupMenu high(&target, 303, 1, 1, 0xFFF0);
  // The arguments are column, then row. 0xFFF0 + 256 = 0x100F0, of which 0x00F0 remains.
  EXPECT_EQ(high.MakeCommandId(0, 1), (0xFFF0u + 256) & 0xFFFF);

  // Cells measure 50 x 20 plus the check mark's width; plain items 100 x 20.
  MEASUREITEMSTRUCT mi{ODT_MENU, 0, 1257, 0, 0, g->MakeItemData(1, 1)};
  // The id 1257 is 1000 + 256 + 1, the same cell as the item data for column 1, row 1.
  g->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
  EXPECT_EQ(mi.itemWidth, UINT(50 + GetSystemMetrics(SM_CXMENUCHECK)));
  EXPECT_EQ(mi.itemHeight, 20u);
  LoopButton *plain = MakeButton(0);
  MEASUREITEMSTRUCT pm{ODT_MENU, 0, kRed, 0, 0, 0};
  plain->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&pm));
  EXPECT_EQ(pm.itemWidth, 100u);
  EXPECT_EQ(pm.itemHeight, 20u);
}

// Pixels of one painted row of a cell on white.
std::vector<bool> PaintedRow(const std::function<void(HDC, const RECT &)> &paint, int width,
                             int y) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // Made for the screen DC, because a new memory DC holds a monochrome bitmap and one compatible
  // with it would lose the colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, 20);
  ::ReleaseDC(nullptr, screen);
  // The previous bitmap is kept so that it can be selected back, since a bitmap should not be
  // deleted while it is selected in a DC.
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  RECT all{0, 0, width, 20};
  HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
  ::FillRect(dc, &all, white);
  ::DeleteObject(white);
  paint(dc, all);
  std::vector<bool> row;
  // True marks a pixel that is no longer white. A paint function that draws in white therefore
  // counts as drawing nothing.
  for (int x = 0; x < width; ++x) row.push_back(::GetPixel(dc, x, y) != RGB(255, 255, 255));
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  return row;
}

// The cell is 30 pixels wide, so samples run from x = 5 to 24. The dots fall on 5, 8, 11, 14, 17,
// 20 and 23.
TEST_F(PopupMenuTest, LineSamples) {
  LineStyleSelectionMenu lines(&target, 304, 2000, RGB(0, 0, 255));
  EXPECT_EQ(lines.rows, 2);
  EXPECT_EQ(lines.columns, 6);
  // Dotted (row 0), width 1: a dot every 3 pixels from 5 while below right - 5.
  auto dotted = PaintedRow([&](HDC dc, const RECT &r) { lines.DrawCell(dc, r, 0, 0); }, 30, 10);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(dotted[x], x >= 5 && x < 25 && (x - 5) % 3 == 0) << x;
  // Solid (row 1), width 1: from 5 to right - 5.
  auto solid = PaintedRow([&](HDC dc, const RECT &r) { lines.DrawCell(dc, r, 0, 1); }, 30, 10);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(solid[x], x >= 5 && x < 25) << x;
  // The menu resets the colour; the face keeps it.
  lines.currentColour = RGB(255, 0, 0);
  auto onFace = [&](bool face) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    RECT r{0, 0, 30, 20};
    // Item data (0, 1) selects the solid line in the narrowest width. The last argument tells the
    // button's face from the menu.
    lines.DrawItemContent(dc, r, 2000, lines.MakeItemData(0, 1), ODA_DRAWENTIRE, 0, face);
    ::DeleteDC(dc);
    return lines.currentColour;
  };
  // The face is tried first, because drawing for the menu overwrites the current colour with the
  // blue given at construction.
  EXPECT_EQ(onFace(true), RGB(255, 0, 0));
  EXPECT_EQ(onFace(false), RGB(0, 0, 255));
  // Width index 5 gives 8 pixels, and an index of 9, beyond the six columns, gives the same 8.
  EXPECT_EQ(
      (std::vector<int>{LineStyleSelectionMenu::WidthOf(0), LineStyleSelectionMenu::WidthOf(5),
                        LineStyleSelectionMenu::WidthOf(9)}),
      (std::vector<int>{1, 8, 8}));
  EXPECT_EQ(GridPopupMenu::CellColour(7), RGB(255, 0, 0));
  EXPECT_EQ(GridPopupMenu::CellColour(40), RGB(0, 0, 0));
}

class ColourButton : public PopupMenu, public ColourMenuBase {
 public:
  using PopupMenu::PopupMenu;
  // Lets the colour logic work on this object's own menu items.
  ExclusivePopupMenu &ColourItems() override { return *this; }
};

TEST_F(PopupMenuTest, ColourChoices) {
  // Static because the items hold pointers to these elements and not copies. Blue appears twice,
  // as ids 42 and 43, to show which of two equal colours is chosen.
  static COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 255)};
  // No window is created: choosing colours needs only the menu part of the button, filled here
  // with ids 40 to 43.
  auto make = [&](int mode) {
    auto *b = new ColourButton(&target, 305, 0, 0, 0, 0, nullptr, ExclusivePopupMenu::kExclusive);
    b->missingMode = mode;
    for (int i = 0; i < 4; ++i)
      ::AppendMenuW(b->ExclusivePopupMenu::GetHandle(), MF_OWNERDRAW, UINT(40 + i),
                    reinterpret_cast<LPCWSTR>(&colours[i]));
    return std::unique_ptr<ColourButton>(b);
  };
  COLORREF out = RGB(1, 2, 3);
  {
    auto b = make(0);
    EXPECT_EQ(b->GetSelectedColour(out), 0u);
    EXPECT_EQ(out, RGB(1, 2, 3)) << "untouched without a current item";
    b->SelectColour(RGB(0, 0, 255), *b);
    EXPECT_EQ(b->GetSelectedColour(out), 42u) << "the first item of the colour";
    EXPECT_EQ(out, RGB(0, 0, 255));
    b->SelectColour(RGB(9, 9, 9), *b);
    // Mode 0 has no item for an unknown colour, so the earlier choice of 42 stands.
    EXPECT_EQ(b->current, 42) << "other modes leave the current item";
  }
  {
    auto b = make(ColourMenuBase::kUseCustomItem);
    HMENU m = b->ExclusivePopupMenu::GetHandle();
    b->SelectColour(RGB(10, 20, 30), *b);
    ASSERT_EQ(::GetMenuItemCount(m), 5);
    // The custom colour gets an appended item whose id follows the last one, 43 + 1 = 44.
    EXPECT_EQ(::GetMenuItemID(m, 4), 44u);
    EXPECT_EQ(b->GetSelectedColour(out), 44u);
    EXPECT_EQ(out, RGB(10, 20, 30));
    b->SelectColour(RGB(40, 50, 60), *b);
    EXPECT_EQ(::GetMenuItemCount(m), 5) << "the custom item is reused";
    EXPECT_EQ(b->GetSelectedColour(out), 44u);
    EXPECT_EQ(out, RGB(40, 50, 60));
  }
  {
    auto b = make(ColourMenuBase::kNearestItem);
    struct Case {
      COLORREF asked;
      uint16_t chosen;
    } cases[] = {{RGB(200, 30, 0), 40}, {RGB(0, 90, 100), 42}, {RGB(0, 100, 100), 41}};
    // The distance is the sum of the differences of the three channels. (200, 30, 0) is 55 + 30 =
    // 85 from red. (0, 90, 100) is 165 + 100 = 265 from green but 90 + 155 = 245 from blue, so 42
    // is chosen.
    for (auto &c : cases) {
      b->SelectColour(c.asked, *b);
      EXPECT_EQ(b->current, c.chosen) << std::hex << c.asked;
    }
    // {0,100,100}: 155 + 100 to green, 100 + 155 to blue: the earlier item wins.
  }
  {
    auto b = make(0);
    ::AppendMenuW(b->ExclusivePopupMenu::GetHandle(), MF_OWNERDRAW, 50, nullptr);
    b->SelectItem(50);
    // All bits set means that there is a current item but no colour for it, unlike the 0 returned
    // when nothing is current. The item was added with null data.
    EXPECT_EQ(b->GetSelectedColour(out), ~0u) << "an item without a colour";
  }
  // The swatch: inset 1 and 2, shifted right by 1; white when disabled.
  for (UINT state : {0u, UINT(ODS_DISABLED)}) {
    auto row = PaintedRow(
        [&](HDC dc, const RECT &) {
          ColourMenuBase::DrawSwatch(dc, RECT{0, 0, 10, 20},
                                     reinterpret_cast<ULONG_PTR>(&colours[0]), state);
        },
        12, 10);
    // The rectangle is 0 to 10 wide: the inset of 1 makes it 1 to 9 and the shift 2 to 10, so
    // pixels 2 to 9 are painted. A disabled swatch leaves the row white.
    for (int x = 0; x < 12; ++x) EXPECT_EQ(row[x], state == 0 && x >= 2 && x < 10) << x;
  }
}

// ---- The button with a tooltip

constexpr int kChoices = 500;
constexpr uint kChoiceRed = 510, kChoiceGreen = 511;

// Paints a face of the button into a white bitmap and reads pixels back.
class Face {
 public:
  Face(int w, int h) : w_(w), h_(h) {
    HDC screen = ::GetDC(nullptr);
    dc_ = ::CreateCompatibleDC(screen);
    bitmap_ = ::CreateCompatibleBitmap(screen, w, h);
    ::ReleaseDC(nullptr, screen);
    // The old bitmap is kept so that the destructor can select it back before it deletes the
    // face's bitmap.
    old_ = ::SelectObject(dc_, bitmap_);
  }
  ~Face() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  // Clears to white first, so one Face can be used for several looks without pixels of the last
  // one showing through.
  void Draw(PopupMenuWithTooltip &b, UINT itemState, bool pushed) {
    RECT all{0, 0, w_, h_};
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    ::FillRect(dc_, &all, white);
    ::DeleteObject(white);
    b.DrawButtonFace(dc_, all, b.current, 0, itemState, pushed);
  }
  COLORREF At(int x, int y) const { return ::GetPixel(dc_, x, y); }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST_F(PopupMenuTest, TooltipButtonOnItsMenuResource) {
  auto *b = new PopupMenuWithTooltip(&target, 30, 20, kChoices, 0);
  // Set before Create, when there is no tooltip window yet. The button has to keep the text and
  // register it when its window appears.
  b->SetToolTipText(u"Pick one");
  ASSERT_TRUE(b->Create());
  EXPECT_EQ(::GetDlgCtrlID(b->GetHandle()), PopupMenuWithTooltip::kControlId);
  EXPECT_EQ(::GetWindowLongW(b->GetHandle(), GWL_STYLE) & WS_TABSTOP, 0);
  RECT r{};
  ::GetClientRect(b->GetHandle(), &r);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 20);
  // The popup menu is the resource's first submenu.
  HMENU popup = b->ExclusivePopupMenu::GetHandle();
  EXPECT_EQ(popup, ::GetSubMenu(b->holder.GetHandle(), 0));
  EXPECT_EQ(::GetMenuItemID(popup, 0), kChoiceRed);
  EXPECT_EQ(::GetMenuItemID(popup, 1), kChoiceGreen);

  // The text given before the window exists is the tip of the whole button, once.
  ASSERT_NE(b->toolTip, nullptr);
  // Changing the text later must update this one tool. A second one for the same window would show
  // up in the count.
  EXPECT_EQ(b->toolTip->GetToolCount(), 1);
  auto tipText = [&] {
    WCHAR text[80] = {};
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = b->GetHandle();
    // The tool is identified by the button's own window handle, and the same value has to be given
    // to find it again. The 80 passed with the message is the size of the text buffer.
    info.uId = reinterpret_cast<UINT_PTR>(b->GetHandle());
    info.lpszText = text;
    b->toolTip->SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    return std::u16string(text);
  };
  EXPECT_EQ(tipText(), u"Pick one");
  b->SetToolTipText(u"Pick another");
  EXPECT_EQ(b->toolTip->GetToolCount(), 1);
  EXPECT_EQ(tipText(), u"Pick another");

  b->SendMessage(WM_COMMAND, kChoiceGreen, 0);
  ASSERT_EQ(target.sent.size(), 2u);
  EXPECT_EQ(target.sent[0], (Sent{kChoiceGreen, 0}));
  EXPECT_EQ(target.sent[1], (Sent{MAKEWPARAM(PopupMenuWithTooltip::kControlId, 0xF000),
                                  reinterpret_cast<LPARAM>(b->GetHandle())}));
  delete b;

  // A menu resource that is not there leaves an empty menu, not a crash.
  PopupMenuWithTooltip missing(&target, 10, 10, 9999, 0);
  EXPECT_EQ(::GetMenuItemCount(missing.ExclusivePopupMenu::GetHandle()), 0);
}

// The states are ranked: disabled wins over pressed, pressed over hot, hot over defaulted. Focus
// gives the defaulted look only to a button that is a tab stop.
TEST_F(PopupMenuTest, TooltipButtonHotLookAndFaceStates) {
  auto *b = new PopupMenuWithTooltip(&target, 30, 20, kChoices, ExclusivePopupMenu::kFlat);
  ASSERT_TRUE(b->Create());
  b->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(b->hot);
  EXPECT_EQ(b->StateOf(0, false), PopupMenuWithTooltip::kHot);
  b->SendMessage(WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(b->hot);

  struct Case {
    UINT itemState;
    bool pushed, hot, tabStop;
    int state;
  } cases[] = {
      {ODS_DISABLED, true, true, true, PopupMenuWithTooltip::kDisabled},
      {0, true, true, false, PopupMenuWithTooltip::kPressed},
      {ODS_FOCUS, false, true, true, PopupMenuWithTooltip::kHot},
      {ODS_FOCUS, false, false, true, PopupMenuWithTooltip::kDefaulted},
      {ODS_FOCUS, false, false, false, PopupMenuWithTooltip::kNormal},
      {0, false, false, true, PopupMenuWithTooltip::kNormal},
  };
  for (const Case &c : cases) {
    b->hot = c.hot;
    // Only Attr.Style is changed and the real window keeps its style, so this relies on StateOf
    // reading the attribute.
    b->Attr.Style = c.tabStop ? (b->Attr.Style | WS_TABSTOP) : (b->Attr.Style & ~WS_TABSTOP);
    EXPECT_EQ(b->StateOf(c.itemState, c.pushed), c.state) << c.itemState << c.pushed << c.hot;
  }
  b->hot = false;

  // The flat scheme: the state's fill and outline, the arrow black or grey.
  struct Look {
    UINT itemState;
    bool pushed;
    COLORREF fill, pen, arrow;
  } looks[] = {
      {0, false, RGB(255, 255, 255), RGB(0, 63, 109), RGB(0, 0, 0)},
      {0, true, RGB(152, 181, 226), RGB(61, 61, 111), RGB(0, 0, 0)},
      {ODS_DISABLED, false, RGB(255, 255, 255), RGB(172, 168, 153), RGB(102, 102, 102)},
  };
  Face face(30, 20);
  // Arrow arithmetic at 96 DPI: (30 - 8) / 2 = 11 is the left edge and (20 - 4) / 2 = 8 the top.
  // Each row loses a pixel at both ends, so the fourth, y = 11, covers x = 14 and 15.
  for (const Look &l : looks) {
    face.Draw(*b, l.itemState, l.pushed);
    EXPECT_EQ(face.At(0, 0), l.pen);
    EXPECT_EQ(face.At(29, 19), l.pen);
    EXPECT_EQ(face.At(2, 2), l.fill);
    // 8 x 4 at 96 DPI, centred: rows 8 to 11, the top row from x = 11 to 18.
    EXPECT_EQ(face.At(11, 8), l.arrow);
    EXPECT_EQ(face.At(18, 8), l.arrow);
    EXPECT_EQ(face.At(10, 8), l.fill);
    EXPECT_EQ(face.At(19, 8), l.fill);
    EXPECT_EQ(face.At(14, 11), l.arrow);
    EXPECT_EQ(face.At(13, 11), l.fill) << "each row a pixel shorter at both ends";
    EXPECT_EQ(face.At(14, 12), l.fill);
  }
  // An odd width moves the arrow one pixel further left.
  Face odd(31, 20);
  odd.Draw(*b, 0, false);
  // (31 - 8) / 2 = 11.5 is truncated to 11, so the arrow again covers 11 to 18 and x = 19 is
  // background.
  EXPECT_EQ(odd.At(11, 8), RGB(0, 0, 0));
  EXPECT_EQ(odd.At(19, 8), RGB(255, 255, 255));
  delete b;
}

TEST_F(PopupMenuTest, TooltipButtonArrowFollowsTheDpi) {
  // Replaces the fixture's 96 DPI monitor before the button exists. At 192 DPI the arrow doubles
  // to 16 x 8, with its left edge at (40 - 16) / 2 = 12 and its top at (30 - 8) / 2 = 11.
  uitest::UseMonitors({192});
  auto *b = new PopupMenuWithTooltip(&target, 40, 30, kChoices, ExclusivePopupMenu::kFlat);
  ASSERT_TRUE(b->Create());
  Face face(40, 30);
  face.Draw(*b, 0, false);
  // 16 x 8: rows 11 to 18, the top row from x = 12 to 27.
  EXPECT_EQ(face.At(12, 11), RGB(0, 0, 0));
  EXPECT_EQ(face.At(27, 11), RGB(0, 0, 0));
  EXPECT_EQ(face.At(28, 11), RGB(255, 255, 255));
  EXPECT_EQ(face.At(19, 18), RGB(0, 0, 0));
  EXPECT_EQ(face.At(19, 19), RGB(255, 255, 255));
  delete b;
}

TEST_F(PopupMenuTest, TooltipButtonThemedFace) {
  // Installed before the button is created, because the button opens its theme during creation and
  // that call has to be recorded.
  uitest::RecordingTheme theme;
  auto *b = new PopupMenuWithTooltip(&target, 30, 20, kChoices, 0);
  ASSERT_TRUE(b->Create());
  ASSERT_FALSE(uitest::RecordingTheme::Calls().empty());
  EXPECT_EQ(uitest::RecordingTheme::Calls()[0].what, "open BUTTON");
  uitest::RecordingTheme::Calls().clear();
  Face face(30, 20);
  b->hot = true;
  face.Draw(*b, 0, false);
  // A reference to the live list and not a copy. The checks after each later clear read the new
  // calls through it.
  const auto &calls = uitest::RecordingTheme::Calls();
  ASSERT_EQ(calls.size(), 2u);
  // The parent's background comes first, since a themed button may leave parts such as its corners
  // undrawn.
  EXPECT_EQ(calls[0].what, "parent");
  EXPECT_EQ(calls[1].what, "background");
  EXPECT_EQ(calls[1].part, 1);
  EXPECT_EQ(calls[1].state, PopupMenuWithTooltip::kHot);
  EXPECT_EQ(face.At(11, 8), RGB(0, 0, 0)) << "the arrow over the themed button";
  uitest::RecordingTheme::Calls().clear();
  b->SendMessage(WM_THEMECHANGED, 0, 0);
  ASSERT_EQ(calls.size(), 2u);
  // The old theme handle is closed before a new one is opened, so a theme change leaves one handle
  // open.
  EXPECT_EQ(calls[0].what, "close");
  EXPECT_EQ(calls[1].what, "open BUTTON");
  uitest::RecordingTheme::Calls().clear();
  delete b;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "close") << "the theme goes with the button";
}

// The themed face of a transparent button shows the parent where the theme draws nothing
// and cannot draw the parent itself (as on this platform).
TEST_F(PopupMenuTest, TooltipButtonTransparentUnderItsThemedFace) {
  uitest::RecordingTheme theme;
  // SetFunctions returns the table it replaces. Installing the platform's table is a way to get
  // hold of the recording one, which is then altered and put back.
  ZELLinkingUtils::UxThemeFunctions f = ZELLinkingUtils::UxThemeDLL::SetFunctions(
      ZELLinkingUtils::UxThemeDLL::PlatformFunctions());  // the recording table
  // Makes the theme's own way of drawing the parent fail, so the button has to fall back on asking
  // the parent to paint itself.
  f.DrawThemeParentBackground = [](HWND, HDC, const RECT *) -> HRESULT { return E_HANDLE; };
  ZELLinkingUtils::UxThemeDLL::SetFunctions(f);

  class Backdrop : public owl::TWindow {
   public:
    explicit Backdrop(owl::TWindow *parent) : owl::TWindow(parent, u"Backdrop") {}
    owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
      // The parent is asked to paint into the button's DC, which arrives in p1. It draws in its
      // own coordinates, so the colours land in the right place only if the button has shifted the
      // origin by its position.
      if (msg == WM_PRINTCLIENT) {
        // Red left of the parent's x = 50, blue from there on.
        HDC dc = reinterpret_cast<HDC>(p1);
        HBRUSH red = ::CreateSolidBrush(RGB(200, 0, 0)), blue = ::CreateSolidBrush(RGB(0, 0, 200));
        RECT left{0, 0, 50, 100}, right{50, 0, 100, 100};
        ::FillRect(dc, &left, red);
        ::FillRect(dc, &right, blue);
        ::DeleteObject(red);
        ::DeleteObject(blue);
        return 0;
      }
      return owl::TWindow::WindowProc(msg, p1, p2);
    }
  };
  auto *backdrop = new Backdrop(&target);
  backdrop->Attr.Style = WS_CHILD | WS_VISIBLE;
  backdrop->Attr.W = backdrop->Attr.H = 100;
  ASSERT_TRUE(backdrop->Create());
  auto *b = new PopupMenuWithTooltip(backdrop, 30, 20, kChoices, 0);
  ASSERT_TRUE(b->Create());
  ::SetWindowPos(b->GetHandle(), nullptr, 40, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Face face(30, 20);
  face.Draw(*b, 0, false);
  EXPECT_EQ(face.At(0, 0), RGB(255, 255, 255)) << "opaque: the face's own background";
  b->SetTransparentBackground(true);
  face.Draw(*b, 0, false);
  // The button stands at x = 40 in its parent, so the parent's boundary at 50 falls on the
  // button's x = 10: column 9 is red and column 10 blue.
  EXPECT_EQ(face.At(0, 0), RGB(200, 0, 0));
  EXPECT_EQ(face.At(9, 19), RGB(200, 0, 0));
  EXPECT_EQ(face.At(10, 0), RGB(0, 0, 200)) << "the parent's x = 50 under the button's x = 10";
  EXPECT_EQ(face.At(11, 8), RGB(0, 0, 0)) << "the arrow on top";
  delete b;
  delete backdrop;
}

// Runs one step each time the menu loop goes idle, for the tooltip button.
class LoopTipButton : public PopupMenuWithTooltip {
 public:
  using PopupMenuWithTooltip::PopupMenuWithTooltip;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    // The menu loop sends this message when its queue is empty, so the input posted by one step
    // has been handled before the next step runs.
    if (msg == WM_ENTERIDLE && p1 == MSGF_MENU) {
      // When the steps run out the menu is ended, so a short list cannot leave the loop waiting
      // for input.
      if (next < steps.size())
        steps[next++]();
      else
        ::EndMenu();
      return 0;
    }
    return PopupMenuWithTooltip::WindowProc(msg, p1, p2);
  }
  // Each step but the last posts input; the last ends the menu.
  std::vector<std::function<void()>> steps;
  size_t next = 0;
};

TEST_F(PopupMenuTest, TooltipButtonItemTipWhileTheItemIsHighlighted) {
  auto *b = new LoopTipButton(&target, 30, 20, kChoices, 0);
  b->SetToolTipText(u"Pick one");
  b->SetItemToolTip(kChoiceGreen, u"The colour of grass");
  b->SetItemToolTip(kChoiceRed, u"gone");
  b->SetItemToolTip(kChoiceRed, u"");  // an empty text removes the tip
  ASSERT_TRUE(b->Create());
  // What the tooltip shows: the tool's id and text, or nothing.
  auto showing = [&]() -> std::u16string {
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    // The first request carries no text buffer and only asks which tool is current; zero means
    // none. The text is fetched in a second request once the tool is known. Visibility is checked
    // as well, since a hidden tooltip counts as showing nothing.
    if (!b->toolTip->SendMessage(TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&info)) ||
        !::IsWindowVisible(b->toolTip->GetHandle()))
      return u"";
    WCHAR text[80] = {};
    info.lpszText = text;
    b->toolTip->SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    return (info.uId == PopupMenuWithTooltip::kItemTipTool ? u"item: " : u"other: ") +
           std::u16string(text);
  };
  auto key = [](int vk) {
    qv::win::InjectKey(vk, true);
    qv::win::InjectKey(vk, false);
  };
  std::vector<std::u16string> seen;
  RECT green{};
  // Each step records what the previous key led to and then sends the next key, so seen lags one
  // key behind: Red, Green, Red, Green. Only Green has a tip. Its rectangle is taken in the third
  // step, since it can be measured only while the menu is open.
  b->steps = {[&] { key(VK_DOWN); },  // Red: no tip
              [&] {
                seen.push_back(showing());
                key(VK_DOWN);  // Green
              },
              [&] {
                seen.push_back(showing());
                ::GetMenuItemRect(nullptr, b->ExclusivePopupMenu::GetHandle(), 1, &green);
                key(VK_UP);  // back to Red
              },
              [&] {
                seen.push_back(showing());
                key(VK_DOWN);
              },
              [&] {
                seen.push_back(showing());
                ::EndMenu();
              }};
  // Returns only after the last step has ended the menu, so the results are complete on the next
  // line.
  b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"", u"item: The colour of grass", u"",
                                               u"item: The colour of grass"}));
  RECT tip{};
  ::GetWindowRect(b->toolTip->GetHandle(), &tip);
  // The tip starts 2 pixels to the right of the item's edge, level with its top.
  EXPECT_EQ(tip.left, green.right + 2) << "beside the item";
  EXPECT_EQ(tip.top, green.top);
  EXPECT_EQ(showing(), u"") << "closing the menu hides the tip";
  EXPECT_EQ(b->tipItem, 0u);
  delete b;
}

// A colour button: swatches as items, the chosen one on the face.
class SwatchButton : public LoopButton, public ColourMenuBase {
 public:
  SwatchButton(owl::TWindow *parent, int flags)
      : LoopButton(parent, 400, 0, 0, 0, 0, nullptr, flags) {}
  // The menu's items and the sample on the face are drawn by this same method; the swatch needs
  // only the item's data and state.
  void DrawItemContent(HDC dc, const RECT &rect, uint, ULONG_PTR data, UINT, UINT state,
                       bool) override {
    DrawSwatch(dc, rect, data, state);
  }
  void MeasureItem(HDC, const MEASUREITEMSTRUCT &, SIZE &size) override { size = {50, 20}; }

 protected:
  ExclusivePopupMenu &ColourItems() override { return *this; }
};

TEST_F(PopupMenuTest, ButtonLooksAndAnOpenColourMenu) {
  static COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255)};
  // Gives each button the same 44 x 22 size. The callers step x by 54, which leaves a gap of 10
  // pixels between neighbours in the captured picture.
  auto place = [&](owl::TWindow *w, int x) {
    w->Attr.X = x;
    w->Attr.Y = 20;
    w->Attr.W = 44;
    w->Attr.H = 22;
    EXPECT_TRUE(w->Create());
  };
  auto *colour =
      new SwatchButton(&target, ExclusivePopupMenu::kExclusive | ExclusivePopupMenu::kShowSample);
  place(colour, 10);
  for (UINT i = 0; i < 3; ++i)
    ::AppendMenuW(colour->ExclusivePopupMenu::GetHandle(), MF_OWNERDRAW, 60 + i,
                  reinterpret_cast<LPCWSTR>(&colours[i]));
  // Chosen before the capture, so the face shows the green sample.
  colour->SelectColour(colours[1], *colour);
  place(new PopupMenu(&target, 301, 0, 0, 0, 0, nullptr, 0), 64);
  place(new PopupMenu(&target, 302, 0, 0, 0, 0, nullptr, ExclusivePopupMenu::kFlat), 118);
  auto *flat = new PopupMenuWithTooltip(&target, 0, 0, kChoices, ExclusivePopupMenu::kFlat);
  place(flat, 172);
  auto *hot = new PopupMenuWithTooltip(&target, 0, 0, kChoices, ExclusivePopupMenu::kFlat);
  place(hot, 226);
  // Set directly, because a real mouse move could make only one button hot and would depend on the
  // pointer.
  hot->hot = true;  // as after a mouse move over it
  auto *off = new PopupMenuWithTooltip(&target, 0, 0, kChoices, ExclusivePopupMenu::kFlat);
  place(off, 280);
  off->EnableWindow(false);
  ::SetWindowPos(target.GetHandle(), nullptr, 0, 0, 350, 90, SWP_NOMOVE | SWP_NOZORDER);
  ::RedrawWindow(target.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Painting must be finished before the surface is compared with the stored picture.
  qv::testing::PumpUntilIdle();
  uitest::CompareSurface(target.GetHandle(), "popup-buttons");

  // The open menu: its window is captured while the menu loop idles.
  bool seen = false;
  colour->steps.push_back([&] {
    // Atom 32768 is the window class the system uses for popup menus. The window exists only while
    // the menu is open, so it has to be captured from inside a step.
    HWND menuWindow = ::FindWindowW(MAKEINTATOM(32768), nullptr);
    ASSERT_NE(menuWindow, nullptr);
    ::UpdateWindow(menuWindow);
    seen = true;
    uitest::CompareSurface(menuWindow, "colour-menu-open");
    ::EndMenu();  // nothing else would wake the menu loop
  });
  colour->OpenMenu();
  // Without this check the test would also pass if the menu never opened and the step with its
  // comparison never ran.
  EXPECT_TRUE(seen);
}

}  // namespace
