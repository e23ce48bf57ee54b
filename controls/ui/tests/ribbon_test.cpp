// The ribbon group: its width, caption placement and shortening, and the separator line.
#include "controls/ui/ribbon.h"

#include <vector>

#include "controls/ui/uxgadget.h"
#include "fixture.h"
#include "platform/testing/win_testing.h"
#include "utility/guards.h"

namespace {

using ZELRibbonToolbar::ToolbarRibbonGroup;

// Holds one group at a time in group. A test that wants a second one must destroy and delete the
// first and set group to null, because Group() simply overwrites the pointer.
class Ribbon : public ::testing::Test {
 protected:
  void SetUp() override { GdiplusStarter::Instance(); }
  void TearDown() override {
    // A null group is normal here: tests that release their groups themselves leave null behind.
    // The group goes first, so its window is destroyed before the window system is reset.
    if (group) {
      group->Destroy();
      delete group;
    }
    qv::testing::ResetWindowSystem();
  }
  // Makes a created and visible popup group with the given number of 16 x 16 image buttons,
  // numbered from 700. The reference is good only until group is deleted.
  ToolbarRibbonGroup &Group(const char16_t *caption, int buttons) {
    group = new ToolbarRibbonGroup(nullptr, caption, u"name");
    // Style and size go into Attr before Create(), which makes the window from them.
    group->Attr.Style = WS_POPUP | WS_VISIBLE;
    group->Attr.W = 200;
    group->Attr.H = 60;
    for (int i = 0; i < buttons; ++i) {
      auto *g = new UxCustomButtonGadget(
          700 + i, new Gdiplus::Bitmap(16, 16, Gdiplus::PixelFormat32bppPARGB), 1,
          owl::TButtonTextGadget::sBitmap, owl::TButtonGadget::Command, true, 0);
      g->SetShrinkWrap(true, true);
      group->Insert(*g);
    }
    EXPECT_TRUE(group->Create());
    return *group;
  }
  // Measures in the screen context with the stock GUI font, so the expected widths hold only while
  // the group measures its caption with the same font. A stock font needs no DeleteObject, but the
  // old font is selected again before the context is released.
  int TextWidth(const std::u16string &s) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE z{};
    GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &z);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return z.cx;
  }
  ToolbarRibbonGroup *group = nullptr;
};

TEST_F(Ribbon, WidthFollowsVisibleGadgetsAndCaption) {
  ToolbarRibbonGroup &g = Group(u"Go", 2);
  owl::TSize layout, size;
  // The qualified call bypasses the group's own override and gives the plain gadget layout,
  // without the caption's share.
  g.owl::TGadgetWindow::GetDesiredSize(layout);
  g.GetDesiredSize(size);
  // The wider of the two decides: with a layout of 40 and a caption of 50 the group is 58 wide.
  EXPECT_EQ(size.cx, std::max<int>(layout.cx, g.CaptionRect().Width() + 8));
  EXPECT_EQ(size.cy, 60) << "the height is the set height";
  // Hiding the buttons leaves the caption set, so the 0 below shows that a caption alone gives the
  // group no width.
  for (owl::TGadget *x = g.FirstGadget(); x; x = g.NextGadget(*x)) x->SetVisible(false);
  g.GetDesiredSize(size);
  EXPECT_EQ(size.cx, 0) << "all buttons hidden";
}

TEST_F(Ribbon, CaptionPlacementAndShortening) {
  ToolbarRibbonGroup &narrow = Group(u"A caption much wider than its one button", 1);
  owl::TSize own;
  narrow.owl::TGadgetWindow::GetDesiredSize(own);
  const owl::TRect r = narrow.CaptionRect();
  EXPECT_EQ(r.left, 4) << "wider than the group: from 4 pixels in";
  EXPECT_EQ(r.bottom, own.cy - 3);
  const std::u16string fitted = narrow.FitCaption(own.cx);
  ASSERT_GE(fitted.size(), 3u);
  EXPECT_EQ(fitted.substr(fitted.size() - 3), u"...");
  EXPECT_LE(TextWidth(fitted), own.cx);
  // A fitted text of n characters holds n - 3 of the caption plus three dots. Taking n - 2 adds
  // one more: for "A ca..." n is 7, four characters were kept and five are tried here. That must
  // be too wide, or the shortening cut too early.
  EXPECT_GT(TextWidth(narrow.GetCaption().substr(0, fitted.size() - 2) + u"..."), own.cx)
      << "as long as fits";
  EXPECT_EQ(narrow.FitCaption(10000), narrow.GetCaption());
  // The first group is released by hand because Group() below reuses the pointer.
  group->Destroy();
  delete group;
  group = nullptr;
  ToolbarRibbonGroup &one = Group(u"W", 1);
  const int dots = TextWidth(u"..."), w = TextWidth(u"W");
  // The condition matters: if "W" were no wider than the dots, it would fit whole and come back
  // unshortened.
  if (w > dots) EXPECT_EQ(one.FitCaption(dots), u"...") << "the dots alone when they fit";
  // One pixel less than the narrower of the two leaves room for neither the letter nor the dots.
  EXPECT_EQ(one.FitCaption(std::min(w, dots) - 1), u"");
  EXPECT_EQ(one.FitCaption(0), u"") << "not even the dots fit";
}

TEST_F(Ribbon, SeparatorLineWithAndWithoutTheme) {
  for (bool themed : {false, true}) {
    // The theme is made before the group, so that it is there when the window is created, and it
    // outlives the group, which is deleted at the end of the pass.
    std::unique_ptr<uitest::RecordingTheme> theme;
    if (themed) theme = std::make_unique<uitest::RecordingTheme>();
    ToolbarRibbonGroup &g = Group(u"Go", 2);
    // Set in both passes, yet the line is still expected without a theme; only the themed group
    // leaves it out.
    g.NoSeparator = true;
    EXPECT_EQ(g.GetTheme() != nullptr, themed);
    RedrawWindow(g.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    owl::TSize size;
    g.GetDesiredSize(size);
    // The line is looked for in the last column of the desired width, halfway down.
    const COLORREF line = qv::testing::SurfacePixel(g.GetHandle(), {size.cx - 1, size.cy / 2});
    EXPECT_EQ(line == ToolbarRibbonGroup::SeparatorColour, !themed) << themed;
    group->Destroy();
    delete group;
    group = nullptr;
  }
}

// The paint bitmap lives from one paint to the next: what an earlier paint drew never shows
// through, and a resized window is painted over its whole new area.
TEST_F(Ribbon, RepaintAfterLayoutChangeAndResizeLeavesNothingStale) {
  auto paint = [](HWND h) {
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
  };
  // Reads the client area row by row, so two results are equal only if each pixel agrees.
  auto pixels = [](HWND h) {
    RECT c;
    GetClientRect(h, &c);
    std::vector<COLORREF> all;
    for (int y = 0; y < c.bottom; ++y)
      for (int x = 0; x < c.right; ++x) all.push_back(qv::testing::SurfacePixel(h, {x, y}));
    return all;
  };
  // The reference comes from a group painted just once, which has no earlier paint to show
  // through.
  ToolbarRibbonGroup &fresh = Group(u"Go", 3);
  paint(fresh.GetHandle());
  const std::vector<COLORREF> expected = pixels(fresh.GetHandle());
  group->Destroy();
  delete group;
  group = nullptr;

  ToolbarRibbonGroup &g = Group(u"Go", 3);
  const HWND h = g.GetHandle();
  owl::TGadget *third = g.NextGadget(*g.NextGadget(*g.FirstGadget()));
  // The first paint has two buttons and the second three, so the layout changes between two paints
  // of one window.
  third->SetVisible(false);
  g.LayoutSession();
  paint(h);
  third->SetVisible(true);
  g.LayoutSession();
  paint(h);
  EXPECT_EQ(pixels(h), expected) << "an earlier paint shows through";

  RECT before;
  GetClientRect(h, &before);
  // Only the width grows, by 100 pixels, which makes a strip that no earlier paint has covered.
  MoveWindow(h, 0, 0, before.right + 100, before.bottom, TRUE);
  paint(h);
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  // Samples near the start of the new strip and in its last column. For an old width of 200 these
  // are columns 210 and 299 of a window now 300 wide.
  for (int x : {int(before.right) + 10, int(before.right) + 99})
    EXPECT_EQ(qv::testing::SurfacePixel(h, {x, 5}), face) << x;
}

}  // namespace
