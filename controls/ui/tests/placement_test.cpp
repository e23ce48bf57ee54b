// Window placement in the work area, the colour cache, the two-colour frame and the clean-up
// of separators.
#include "controls/ui/placement.h"

#include "fixture.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/win_testing.h"

namespace {

using qv::win::MonitorConfig;

// Both work areas are smaller than their monitors, 40 pixels short at the bottom of the first and
// 20 at the top of the second. Using monitor bounds by mistake would give other results in the
// first.
class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    const MonitorConfig monitors[] = {
        {{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96},
        {{1000, 0, 1800, 600}, {1000, 20, 1800, 600}, 96},
    };
    qv::win::SetMonitors(monitors, 2);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PlacementTestWindow";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    // The application object outlives the test, so it must not keep a handle that is about to go.
    uitest::App().mainWindow = nullptr;
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  HWND Popup(int x, int y, int w, int h) {
    return CreateWindowExW(0, u"PlacementTestWindow", u"", WS_POPUP, x, y, w, h, nullptr, nullptr,
                           nullptr, nullptr);
  }
  static RECT Rect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
};

// Half the size is truncated before it is taken from the centre. With no main window, 1000 / 2 -
// 201 / 2 = 500 - 100 = 400 and 380 - 50 = 330. The main window's centre (250, 200) less (50, 25)
// gives (200, 175). A height of 900 gives a top of 380 - 450 = -70, which is pulled to 0.
TEST_F(Placement, CentresOnTheMainWindowAndPullsIntoTheWorkArea) {
  struct Case {
    const char *name;
    bool main;
    RECT start;  // left, top, width, height
    int mode, flags;
    POINT point, cursor;
    POINT expected;
  } cases[] = {
      // No main window: the primary work area (0..1000, 0..760) is the reference.
      {"no main window", false, {5, 5, 201, 101}, 0, 0, {0, 0}, {0, 0}, {400, 330}},
      // Main window 100..400 x 100..300; its parent would not matter.
      {"main window", true, {5, 5, 100, 50}, 0, 0, {0, 0}, {0, 0}, {200, 175}},
      // Taller than the work area: the top ends on the work area's top.
      {"taller than the area", false, {0, 0, 300, 900}, 0, 0, {0, 0}, {0, 0}, {350, 0}},
      // At the cursor in the bottom-right corner: moved up and left into the area.
      {"cursor at a corner", false, {0, 0, 200, 100}, 1, 0, {0, 0}, {995, 795}, {800, 660}},
      // On the second monitor, kept there with flags 0 ...
      {"second monitor", false, {0, 0, 200, 100}, 2, 0, {1700, 550}, {0, 0}, {1600, 500}},
      // ... and moved into the primary work area with flags set.
      {"second monitor, flags", false, {0, 0, 200, 100}, 2, 1, {1700, 550}, {0, 0}, {800, 550}},
      // Another mode leaves the position and only pulls it in.
      {"mode 3", false, {940, 10, 100, 50}, 3, 0, {0, 0}, {0, 0}, {900, 10}},
  };
  // The pulls at the edges follow from the work areas: the cursor case ends at 1000 - 200 and 760
  // - 100, the second monitor at 1800 - 200 and 600 - 100. With flags set only x changes to 800,
  // because 550 + 100 still fits above 760.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND main = c.main ? Popup(100, 100, 300, 200) : nullptr;
    uitest::App().mainWindow = main;
    SetCursorPos(c.cursor.x, c.cursor.y);
    HWND h = Popup(c.start.left, c.start.top, c.start.right, c.start.bottom);
    // Wraps the window that already exists, so PositionWindow acts on the handle whose rectangle
    // is read back below.
    owl::TWindow w(h);
    owl::TPoint p(c.point.x, c.point.y);
    ZELControls::PositionWindow(w, c.mode, &p, c.flags);
    RECT r = Rect(h);
    EXPECT_EQ(r.left, c.expected.x);
    EXPECT_EQ(r.top, c.expected.y);
    EXPECT_EQ(r.right - r.left, c.start.right) << "never resized";
    EXPECT_EQ(r.bottom - r.top, c.start.bottom);
    DestroyWindow(h);
    if (main) DestroyWindow(main);
    uitest::App().mainWindow = nullptr;
  }
}

// Mode starts at 2 so that the 0 written by the default placement can be told from an untouched
// value.
struct Located : owl::TWindow, WindowLocation {
  explicit Located(HWND h) : owl::TWindow(h) { Mode = 2; }
};

TEST_F(Placement, DefaultPlacementLeavesALocatedWindowToItsSetUp) {
  HWND a = Popup(10, 10, 100, 100);
  Located located(a);
  ZELControls::PlaceWindowDefault(located);
  EXPECT_EQ(located.Mode, 0);
  EXPECT_EQ(Rect(a).left, 10) << "not moved yet";
  HWND b = Popup(10, 10, 100, 100);
  owl::TWindow plain(b);
  ZELControls::PlaceWindowDefault(plain);
  // Centred in the primary work area: (1000 - 100) / 2 = 450 and (760 - 100) / 2 = 330.
  EXPECT_EQ(Rect(b).left, 450);
  EXPECT_EQ(Rect(b).top, 330);
}

TEST(SysColours, CacheFrameAndFill) {
  ZEL::RefreshSysColors();
  const owl::TColor *table = ZEL::SysColorTable();
  // The order is that of the table's indices, so a reordered entry shows up here. The fifth is
  // plain white and not a system colour.
  const COLORREF expected[] = {GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNSHADOW),
                               GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT),
                               RGB(255, 255, 255),         GetSysColor(COLOR_WINDOW)};
  for (int i = 0; i < ZEL::SysColorCount; ++i) EXPECT_EQ(table[i].GetValue(), expected[i]) << i;
  EXPECT_EQ(ZEL::CachedSysColors().BtnShadow.GetValue(), expected[1]);

  qv::testing::GdiCanvas canvas(6, 5, RGB(1, 2, 3));
  owl::TDC dc(canvas.dc());
  // A background colour found nowhere else here. Both drawing functions must leave it selected in
  // the DC.
  dc.SetBkColor(RGB(9, 9, 9));
  ZEL::DrawFrame3D(dc, owl::TRect(0, 0, 6, 5), RGB(255, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetBkColor().GetValue(), RGB(9, 9, 9));
  // The first colour takes the left and top edges, but the corners at their far ends belong to the
  // second colour, which takes the right column 5 and the bottom row 4.
  EXPECT_EQ(canvas.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(0, 3), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(2, 0), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(5, 0), RGB(0, 0, 255)) << "top-right corner";
  EXPECT_EQ(canvas.At(0, 4), RGB(0, 0, 255)) << "bottom-left corner";
  EXPECT_EQ(canvas.At(5, 2), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(2, 2), RGB(1, 2, 3)) << "inside untouched";

  // Right and bottom are exclusive, so pixels 1 and 2 are filled in each direction and (3, 3)
  // stays as it was.
  ZEL::FillSysColorRect(dc, owl::TRect(1, 1, 3, 3), ZEL::SysWhite);
  EXPECT_EQ(canvas.At(2, 2), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(3, 3), RGB(1, 2, 3));
  EXPECT_EQ(dc.GetBkColor().GetValue(), RGB(9, 9, 9));
  ZEL::FillSysColorRect(dc, owl::TRect(0, 0, 6, 5), 6);  // no such entry
  EXPECT_EQ(canvas.At(3, 3), RGB(1, 2, 3));
}

// Builds a menu from a pattern: 'a' an item, '-' a separator, '[' ... ']' a sub-menu.
HMENU Build(const char *&p) {
  HMENU m = CreatePopupMenu();
  // Numbering restarts in each submenu. The repeated ids do no harm, since Shape reads the items
  // by position.
  UINT id = 1;
  while (*p && *p != ']') {
    char c = *p++;
    if (c == '-') AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    if (c == 'a') AppendMenuW(m, MF_STRING, id++, u"x");
    if (c == '[') {
      // The pattern pointer is passed by reference, so the recursive call moves it up to the
      // closing bracket and the step after it skips that bracket. Each '[' in a pattern therefore
      // needs its ']'.
      HMENU sub = Build(p);
      ++p;
      AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"sub");
    }
  }
  return m;
}

std::string Shape(HMENU m) {
  std::string s;
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    // Submenus are tested first because GetMenuState puts their item count in the high byte, where
    // it could be taken for the separator flag.
    if (HMENU sub = GetSubMenu(m, i))
      s += "[" + Shape(sub) + "]";
    else
      s += (GetMenuState(m, i, MF_BYPOSITION) & MF_SEPARATOR) ? "-" : "a";
  }
  return s;
}

// Separators go at the start and end of a menu, and a run between items shrinks to one, so
// "--a--a--" becomes "a-a". A submenu counts as an item for its neighbours and is cleaned by the
// same rule inside.
TEST(Separators, RedundantOnesGoAtEveryLevel) {
  const struct {
    const char *menu, *expected;
  } cases[] = {
      {"-", ""},         {"a--", "a"}, {"--a--a--", "a-a"}, {"a[-a-]-a", "a[a]-a"}, {"[a]-", "[a]"},
      {"a---a-", "a-a"}, {"", ""},
  };
  for (const auto &c : cases) {
    // Build advances its argument, so a copy is passed and the pattern stays whole for the failure
    // message.
    const char *p = c.menu;
    HMENU m = Build(p);
    ZEL::RemoveRedundantSeparators(m);
    EXPECT_EQ(Shape(m), c.expected) << c.menu;
    // Destroying the top menu also destroys the submenus attached to it.
    DestroyMenu(m);
  }
}

}  // namespace
