// The balloon help window: sizes by DPI, quadrants and the tail, push-back onto the work
// area, wrapping, the mouse rules, links and addresses, the time-out and theme failures.
#include "controls/edits/balloonhelp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/edits/tests/dpiguard.h"
#include "controls/ui/uxtheme.h"
#include "platform/kernel/shell.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"

namespace {

using qv::win::MouseEvent;
using WTL::CBalloonHelp;

// A balloon that tells the test when it is deleted.
class TrackedBalloon : public CBalloonHelp {
 public:
  explicit TrackedBalloon(bool *deleted) : deleted(deleted) {}
  ~TrackedBalloon() override {
    // The destructor writes through the pointer, so the flag must outlive the balloon; null turns
    // the report off.
    if (deleted) *deleted = true;
  }
  bool *deleted;
};

class Balloon : public ::testing::Test {
 protected:
  void TearDown() override {
    // The balloons go before the window system is reset, so that their destructors still run
    // against the system they were shown in.
    for (CBalloonHelp *b : owned) delete b;
    qv::testing::ResetWindowSystem();
  }
  // Shown at anchor (screen) with the options; the test deletes it unless 0x1000 is set.
  CBalloonHelp *Open(POINT anchor, DWORD options, const char16_t *text = u"Body text",
                     const char16_t *url = nullptr, int timeout = 0) {
    auto *b = new CBalloonHelp();
    // A balloon with DeleteThisOnClose deletes itself when it closes; keeping it here as well
    // would delete it a second time in TearDown.
    if (!(options & CBalloonHelp::DeleteThisOnClose)) owned.push_back(b);
    // A non-fatal check, because the fatal gtest macros need a function returning void; the
    // balloon is handed back even when Show fails.
    EXPECT_EQ(b->Show(nullptr, u"Title", text, &anchor, options, url, timeout,
                      CBalloonHelp::DefaultLayout),
              1);
    return b;
  }
  static RECT WindowRect(CBalloonHelp *b) {
    RECT r{};
    GetWindowRect(b->m_hWnd, &r);
    return r;
  }
  // Each test gets a new fixture and so starts at 96 DPI, even when the one before moved on with
  // dpi.Use.
  editstest::DpiGuard dpi{96};
  std::vector<CBalloonHelp *> owned;
};

TEST_F(Balloon, SizesFollowTheDpi) {
  // None of these balloons is shown, so the sizes must already be in place after construction.
  // Each is built after the DPI it tests is set: at 144 the factor is 1.5, giving 8 x 1.5 = 12 and
  // 20 x 1.5 = 30.
  CBalloonHelp at96;
  EXPECT_EQ(at96.margin, 8);
  EXPECT_EQ(at96.tailSize, 20);
  dpi.Use(144);
  CBalloonHelp at144;
  EXPECT_EQ(at144.margin, 12);
  EXPECT_EQ(at144.tailSize, 30);
  dpi.Use(120);
  CBalloonHelp at120;  // 8 x 1.25 = 10, 20 x 1.25 = 25
  EXPECT_EQ(at120.margin, 10);
  EXPECT_EQ(at120.tailSize, 25);
}

TEST_F(Balloon, QuadrantsOfTheWorkArea) {
  // Work area 1000 x 760: the middle is (500, 380).
  struct Case {
    POINT anchor;
    // The quadrants run 0 upper right, 1 upper left, 2 lower left, 3 lower right. The middle lines
    // count as right and lower: x = 500 is right and 499 left, y = 380 is lower and 379 upper,
    // which the last four cases check one pixel apart.
    int quadrant;
  } cases[] = {{{700, 100}, 0}, {{100, 100}, 1}, {{100, 600}, 2}, {{700, 600}, 3},
               {{500, 380}, 3}, {{499, 379}, 1}, {{500, 379}, 0}, {{499, 380}, 2}};
  for (const Case &c : cases) {
    CBalloonHelp b;
    // Setting the anchor is enough here; the quadrant is worked out without showing a window.
    b.anchor = c.anchor;
    EXPECT_EQ(b.GetQuadrant(), c.quadrant) << c.anchor.x << "," << c.anchor.y;
  }
}

TEST_F(Balloon, TailTipPointsAtTheAnchor) {
  for (int d : {96, 144}) {
    dpi.Use(d);
    // One anchor for each quadrant, so the tip is checked with the tail on every side the layout
    // can choose.
    for (POINT anchor : {POINT{700, 600}, POINT{100, 100}, POINT{700, 100}, POINT{100, 600}}) {
      CBalloonHelp *b = Open(anchor, CBalloonHelp::LayOutOnly);
      const RECT r = WindowRect(b);
      // Point 1 of the tail is its tip, relative to the window's corner, so adding the window's
      // screen position must give back the screen anchor exactly.
      const POINT tip = b->GetTail()[1];
      EXPECT_EQ(r.left + tip.x, anchor.x) << d;
      EXPECT_EQ(r.top + tip.y, anchor.y) << d;
    }
  }
  // Quadrant 3 at 96 DPI: the tail at the bottom, its tip at 20 + 3 ((W - 20) / 4).
  dpi.Use(96);
  CBalloonHelp *b = Open({700, 600}, CBalloonHelp::LayOutOnly);
  const RECT r = WindowRect(b);
  const int W = r.right - r.left, H = r.bottom - r.top;
  // With a width of 220, for example, a quarter step is (220 - 20) / 4 = 50 and the tip lies at 20
  // + 150 = 170. The division is in whole pixels and comes before the multiplication; the other
  // order can differ by a pixel or two.
  EXPECT_EQ(b->GetTail()[1].x, 20 + 3 * ((W - 20) / 4));
  EXPECT_EQ(b->GetTail()[1].y, H - 2);
  // The tail's base lies one tail size of 20 above its tip, so the two heights are H - 22 and H -
  // 2.
  EXPECT_EQ(b->GetTail()[0].y, H - 20 - 2);
}

TEST_F(Balloon, PushedBackOntoTheWorkAreaKeepsTheTip) {
  for (bool moveTail : {false, true}) {
    // The anchor is 5 pixels from the left edge, but in quadrant 1 the tip normally sits q from
    // the window's left side. The window would begin at 5 - q, off the work area, and is pushed
    // back to 0.
    CBalloonHelp *b =
        Open({5, 100}, CBalloonHelp::LayOutOnly | (moveTail ? CBalloonHelp::MoveTailWithTip : 0));
    const RECT r = WindowRect(b);
    const POINT *tail = b->GetTail();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(tail[1].x, 5) << "the tip still points at the anchor";
    const int W = r.right - r.left, q = (W - 20) / 4;
    // Quadrant 1: P0 (T + q), P2 (q) before the shift of q - 5.
    const int shift = moveTail ? q - 5 : 0;
    EXPECT_EQ(tail[0].x, 20 + q - shift) << moveTail;
    EXPECT_EQ(tail[2].x, q - shift) << moveTail;
  }
  // At the bottom edge the window moves up so that its body stays inside.
  CBalloonHelp *low = Open({700, 790}, CBalloonHelp::LayOutOnly);
  const RECT r = WindowRect(low);
  EXPECT_LE(r.bottom - 20, 760);
}

TEST_F(Balloon, BodyWrapsAtHalfTheWorkArea) {
  std::u16string words;
  // 120 words of 9 characters make 1080 characters, far too wide for one line within half of the
  // 1000 pixel work area.
  for (int i = 0; i < 120; ++i) words += u"wrapping ";
  for (int d : {96, 144}) {
    dpi.Use(d);
    CBalloonHelp *b = Open({300, 300}, CBalloonHelp::LayOutOnly, words.c_str());
    const RECT r = WindowRect(b);
    const int margin = d == 96 ? 8 : 12;
    // The text gets at most 500 pixels at either DPI, and the margins come on top: 516 at 96 DPI,
    // 524 at 144. The two lower bounds rule out a needlessly narrow column and a single cut-off
    // line.
    EXPECT_LE(r.right - r.left, 500 + 2 * margin) << d;
    EXPECT_GT(r.right - r.left, 400) << d;
    EXPECT_GT(r.bottom - r.top, 100) << d;
  }
}

TEST_F(Balloon, LayOutOnlyStaysHiddenAndRegionIsSetOnceUnchanged) {
  CBalloonHelp *b = Open({300, 300}, CBalloonHelp::LayOutOnly);
  EXPECT_FALSE(IsWindowVisible(b->m_hWnd));
  EXPECT_EQ(b->regionChanges, 1);
  b->Reposition();
  EXPECT_EQ(b->regionChanges, 1) << "the same region is not handed over again";
  // Changing the text alone does nothing to the window; the region follows at the next Reposition,
  // which has to notice the new shape.
  b->bodyText = u"A longer body text that changes the shape";
  b->Reposition();
  EXPECT_EQ(b->regionChanges, 2);
  CBalloonHelp *shown = Open({300, 300}, CBalloonHelp::NoFadeIn);
  EXPECT_TRUE(IsWindowVisible(shown->m_hWnd));
  // A shown balloon holds the mouse capture, which is how it gets moves and releases that happen
  // outside its window.
  EXPECT_EQ(GetCapture(), shown->m_hWnd);
}

TEST_F(Balloon, MouseMoveClosesBeyondTheTolerance) {
  // Three pixels from the launch point are tolerated and the fourth closes, along either axis and
  // in either direction. The last case shows that without the option the same move has no effect.
  struct Case {
    POINT to;
    DWORD options;
    bool closes;
  } cases[] = {
      {{203, 200}, CBalloonHelp::CloseOnMouseMove, false},
      {{204, 200}, CBalloonHelp::CloseOnMouseMove, true},
      {{200, 197}, CBalloonHelp::CloseOnMouseMove, false},
      {{200, 196}, CBalloonHelp::CloseOnMouseMove, true},
      {{204, 200}, 0, false},
  };
  for (const Case &c : cases) {
    // The cursor is placed before Show, since the distance is measured from where it was when the
    // balloon opened, not from the anchor at (600, 500).
    SetCursorPos(200, 200);
    bool deleted = false;
    auto *b = new TrackedBalloon(&deleted);
    POINT anchor{600, 500};
    ASSERT_EQ(b->Show(nullptr, u"T", u"Body", &anchor,
                      c.options | CBalloonHelp::DeleteThisOnClose | CBalloonHelp::NoFadeIn, nullptr,
                      0, CBalloonHelp::DefaultLayout),
              1);
    qv::testing::MouseAt(MouseEvent::Move, nullptr, c.to);
    // Messages still in the queue are handled before the flag is read, so a deletion that follows
    // the move is counted.
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(deleted, c.closes) << c.to.x << "," << c.to.y;
    // This balloon was not made by Open, so TearDown does not know it; one that stayed open is
    // deleted here, while the flag it writes is still in scope.
    if (!deleted) delete b;
  }
}

TEST_F(Balloon, MovingInsideTheBalloonKeepsItOpen) {
  SetCursorPos(200, 200);
  bool deleted = false;
  auto *b = new TrackedBalloon(&deleted);
  POINT anchor{600, 500};
  b->Show(nullptr, u"T", u"Body", &anchor,
          CBalloonHelp::CloseOnMouseMove | CBalloonHelp::AllowMouseInside |
              CBalloonHelp::DeleteThisOnClose | CBalloonHelp::NoFadeIn,
          nullptr, 0, CBalloonHelp::DefaultLayout);
  const RECT r = WindowRect(b);
  // The middle of the window is much further than three pixels from the launch point, so only
  // AllowMouseInside keeps the balloon open.
  qv::testing::MouseAt(MouseEvent::Move, nullptr, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(deleted);
  // Between the launch point and the window (widened rectangle spans the launch row).
  qv::testing::MouseAt(MouseEvent::Move, nullptr, {r.left - 2, 202});
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(deleted) << "within the widened rectangle";
  // Ten pixels left of the window and 50 above the launch row is outside the window and its
  // widened rectangle, so the ordinary distance rule applies again.
  qv::testing::MouseAt(MouseEvent::Move, nullptr, {r.left - 10, 150});
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(deleted);
}

TEST_F(Balloon, ReleaseOpensOnlyWebAddressesAndLinksCallBack) {
  std::vector<std::string> opened;
  // The handler records the targets instead of opening them. It holds a reference to a local
  // vector and has to be removed before the test returns.
  qv::SetShellOpenHandler([&](const std::string &target) {
    opened.push_back(target);
    return true;
  });
  struct Case {
    const char16_t *url;
    bool opens;
  } cases[] = {{u"https://example.org/help", true},
               {u"HTTP://example.org", true},
               {u"/bin/sh", false},
               {u"file:///etc/passwd", false},
               {u"http://", false}};
  for (const Case &c : cases) {
    opened.clear();
    bool deleted = false;
    auto *b = new TrackedBalloon(&deleted);
    POINT anchor{600, 500};
    b->Show(nullptr, u"T", u"Body", &anchor,
            CBalloonHelp::DeleteThisOnClose | CBalloonHelp::NoFadeIn, c.url, 0,
            CBalloonHelp::DefaultLayout);
    // Without ClickableLink the position of the release does not matter, so any client point will
    // do.
    SendMessageW(b->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 30));
    qv::testing::PumpUntilIdle();
    EXPECT_TRUE(deleted) << "any release closes a balloon with an address";
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << std::u16string(c.url).size();
  }
  // With a clickable link only a release on the link line acts, and calls back.
  opened.clear();
  int calls = 0;
  bool deleted = false;
  auto *b = new TrackedBalloon(&deleted);
  b->linkText = u"More about it";
  b->linkCallback = [&] { ++calls; };
  POINT anchor{600, 500};
  b->Show(nullptr, u"T", u"Body", &anchor,
          CBalloonHelp::DeleteThisOnClose | CBalloonHelp::NoFadeIn | CBalloonHelp::ClickableLink,
          u"https://example.org", 0, CBalloonHelp::DefaultLayout);
  // The link rectangle is filled in while painting, so the window is painted at once before the
  // rectangle is read; otherwise the clicks below would aim at an empty one.
  RedrawWindow(b->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const RECT link = b->linkRect;
  ASSERT_GT(link.bottom, link.top) << "painting places the link line";
  SendMessageW(b->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(link.left + 1, link.top - 3));
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(deleted);
  SendMessageW(b->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(link.left + 1, link.top + 1));
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(calls, 1);
  // The balloon has an address too, but with a callback set the release calls that and opens
  // nothing.
  EXPECT_TRUE(opened.empty());
  qv::SetShellOpenHandler(nullptr);
}

TEST_F(Balloon, TimeoutClosesAndDeletes) {
  // The fake clock is in place before Show starts the timer, so the 7000 ms run on it: 6999 must
  // leave the balloon open and one more closes it.
  qv::testing::FakeTime time;
  bool deleted = false;
  auto *b = new TrackedBalloon(&deleted);
  POINT anchor{600, 500};
  b->Show(nullptr, u"T", u"Body", &anchor, CBalloonHelp::DeleteThisOnClose | CBalloonHelp::NoFadeIn,
          nullptr, 7000, CBalloonHelp::DefaultLayout);
  // Kept apart, because the balloon object is gone by the time the window is checked.
  const HWND window = b->m_hWnd;
  time.Advance(6999);
  EXPECT_FALSE(deleted);
  time.Advance(1);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(window));
}

// The handle is made up and only has to be non-null; the replaced functions below ignore it.
HTHEME FakeOpen(HWND, LPCWSTR) { return reinterpret_cast<HTHEME>(0x1234); }
HRESULT FakeClose(HTHEME) { return S_OK; }
BOOL Yes() { return TRUE; }
// A fixed size that the test can recognise in closeSize, which shows that the theme was asked.
HRESULT PartSize(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE *size) {
  *size = SIZE{16, 16};
  return S_OK;
}
HRESULT FailingPartSize(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE *) { return E_FAIL; }
HRESULT FailingExtent(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPCRECT, LPRECT) {
  return E_FAIL;
}
HRESULT FailingText(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT) { return E_FAIL; }
HRESULT FailingBackground(HTHEME, HDC, int, int, LPCRECT, LPCRECT) { return E_FAIL; }

TEST_F(Balloon, ThemeFailureInsideAMessageFallsBackToClassic) {
  using ZELLinkingUtils::UxThemeDLL;
  if (!ZEL::VisualStylesVersion()) GTEST_SKIP() << "no visual styles on this system version";
  // Starting from the platform's table leaves every entry that is not replaced below usable.
  ZELLinkingUtils::UxThemeFunctions themed = UxThemeDLL::PlatformFunctions();
  themed.OpenThemeData = FakeOpen;
  themed.CloseThemeData = FakeClose;
  themed.IsAppThemed = Yes;
  themed.IsThemeActive = Yes;
  themed.GetThemePartSize = PartSize;
  themed.GetThemeTextExtent = FailingExtent;
  themed.DrawThemeText = FailingText;
  themed.DrawThemeBackground = FailingBackground;
  const ZELLinkingUtils::UxThemeFunctions previous = UxThemeDLL::SetFunctions(themed);
  // Failing text calls fall back where they happen.
  CBalloonHelp *b = Open({300, 300}, CBalloonHelp::ShowCloseButton | CBalloonHelp::NoFadeIn);
  EXPECT_EQ(b->closeSize.cx, 16) << "the theme's close-button size";
  // Failing text and background calls alone do not give up the theme; each falls back by itself.
  EXPECT_FALSE(b->IsClassicOnly());
  // The close-button size query failing while painting: caught in the window procedure.
  themed.GetThemePartSize = FailingPartSize;
  UxThemeDLL::SetFunctions(themed);
  // RDW_UPDATENOW paints before the call returns, so the failure happens inside the window
  // procedure and its effect can be checked on the next line.
  RedrawWindow(b->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(b->IsClassicOnly());
  // A second paint, now in classic mode with the size query still failing, must leave the window
  // standing.
  RedrawWindow(b->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(IsWindow(b->m_hWnd));
  UxThemeDLL::SetFunctions(previous);
}

}  // namespace
