// The picture-and-caption button: clicks only on release inside, the hot and pressed looks,
// the tip's timing on a fake clock, the themed states, the greyed picture and the drawn
// caption.
#include "controls/ui/bmptxtbutton.h"

#include <string>

#include "fixture.h"
#include "platform/gdi/gdiplus.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/metrics.h"
#include "utility/guards.h"

namespace {

using qv::win::MouseEvent;
using ZELControls::TBmpTxtButton;

class ButtonDialog : public owl::TDialog {
 public:
  ButtonDialog() : owl::TDialog(nullptr, owl::TResId(u"BmpButtons")) {
    for (int i = 0; i < 5; ++i)
      buttons[i] =
          new TBmpTxtButton(this, 201 + i, i == 0 ? ZEL::String(u"Opens it") : ZEL::String());
  }
  owl::TResult EvCommand(uint id, HWND control, uint code) override {
    if (code == BN_CLICKED && id >= 201 && id <= 205) clicks[id - 201]++;
    return owl::TDialog::EvCommand(id, control, code);
  }
  TBmpTxtButton *buttons[5];
  int clicks[5] = {};
};

// A picture of three columns: light grey, black, white.
owl::TBitmap *Stripes() {
  owl::TScreenDC screen;
  auto *bitmap = new owl::TBitmap(screen, 12, 12);
  owl::TMemoryDC mem(*bitmap);
  mem.FillRect(owl::TRect(0, 0, 4, 12), owl::TBrush(owl::TColor(192, 192, 192)));
  mem.FillRect(owl::TRect(4, 0, 8, 12), owl::TBrush(owl::TColor(0, 0, 0)));
  mem.FillRect(owl::TRect(8, 0, 12, 12), owl::TBrush(owl::TColor(255, 255, 255)));
  return bitmap;
}

class BmpTxtButton : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    uitest::UseMonitors({96});
    // The classic face colour, so that the picture's light grey reaches the greyed drawing.
    const INT index = COLOR_BTNFACE;
    oldFace = GetSysColor(COLOR_BTNFACE);
    const COLORREF grey = RGB(192, 192, 192);
    SetSysColors(1, &index, &grey);
    ASSERT_TRUE(dialog.Create());
    SetWindowPos(dialog.GetHandle(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  void TearDown() override {
    dialog.Destroy();
    const INT index = COLOR_BTNFACE;
    SetSysColors(1, &index, &oldFace);
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  TBmpTxtButton &B(int i) { return *dialog.buttons[i]; }
  void Mouse(MouseEvent e, int i, POINT at) {
    qv::testing::MouseAt(e, B(i).GetHandle(), at);
    qv::testing::PumpUntilIdle();
  }
  void Repaint() {
    RedrawWindow(dialog.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qv::testing::PumpUntilIdle();
  }
  COLORREF oldFace = 0;
  ButtonDialog dialog;
};

TEST_F(BmpTxtButton, ClicksOnlyOnAReleaseInside) {
  qv::testing::FakeTime time;
  struct Case {
    POINT up;
    int clicks;
  } cases[] = {{{10, 10}, 1}, {{200, 10}, 0}, {{-5, 5}, 0}, {{12, 8}, 1}};
  for (const Case &c : cases) {
    time.Advance(1000);  // no double click with the press before
    dialog.clicks[1] = 0;
    Mouse(MouseEvent::Move, 1, {10, 10});
    Mouse(MouseEvent::LeftDown, 1, {10, 10});
    EXPECT_TRUE(B(1).IsSet(owl::TGlyphButton::sfPressed));
    EXPECT_TRUE(B(1).IsHot());
    EXPECT_EQ(GetCapture(), B(1).GetHandle());
    Mouse(MouseEvent::LeftUp, 1, c.up);
    EXPECT_EQ(dialog.clicks[1], c.clicks) << c.up.x;
    EXPECT_FALSE(B(1).IsSet(owl::TGlyphButton::sfPressed));
    EXPECT_NE(GetCapture(), B(1).GetHandle());
    if (c.clicks) EXPECT_TRUE(B(1).WasClicked());
    SendMessageW(B(1).GetHandle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(B(1).WasClicked() || B(1).IsHot());
  }
  // A release message outside while still captured sends nothing either.
  time.Advance(1000);
  dialog.clicks[1] = 0;
  Mouse(MouseEvent::LeftDown, 1, {10, 10});
  SendMessageW(B(1).GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 5));
  EXPECT_EQ(dialog.clicks[1], 0);
  EXPECT_TRUE(B(1).WasClicked());
  EXPECT_NE(GetCapture(), B(1).GetHandle());
}

TEST_F(BmpTxtButton, TipTiming) {
  qv::testing::FakeTime time;
  TBmpTxtButton &b = B(0);
  Mouse(MouseEvent::Move, 0, {8, 8});
  time.Advance(TBmpTxtButton::kTipStep - 1);
  EXPECT_EQ(b.GetTip(), nullptr);
  time.Advance(1);
  ASSERT_NE(b.GetTip(), nullptr) << "the first tick after 500 ms";
  EXPECT_EQ(b.GetTip()->GetText(), ZEL::String(u"Opens it"));
  EXPECT_TRUE(b.IsTipShown());
  // One tick at a time: each adds 500 ms.
  for (int t = 2 * TBmpTxtButton::kTipStep; t <= TBmpTxtButton::kTipLimit;
       t += TBmpTxtButton::kTipStep)
    time.Advance(TBmpTxtButton::kTipStep);
  EXPECT_EQ(b.GetTipTime(), TBmpTxtButton::kTipLimit);
  EXPECT_NE(b.GetTip(), nullptr) << "still up at 5000 ms";
  time.Advance(TBmpTxtButton::kTipStep);
  EXPECT_EQ(b.GetTip(), nullptr) << "gone when the counted time passes 5000 ms";
  EXPECT_EQ(b.GetTipTime(), 0);
  // A press removes the tip and, once released, none comes until the mouse leaves.
  SendMessageW(b.GetHandle(), WM_MOUSELEAVE, 0, 0);
  Mouse(MouseEvent::Move, 0, {8, 8});
  time.Advance(TBmpTxtButton::kTipStep);
  ASSERT_NE(b.GetTip(), nullptr);
  Mouse(MouseEvent::LeftDown, 0, {8, 8});
  EXPECT_EQ(b.GetTip(), nullptr);
  Mouse(MouseEvent::LeftUp, 0, {8, 8});
  Mouse(MouseEvent::Move, 0, {9, 9});
  for (int i = 0; i < 4; ++i) time.Advance(TBmpTxtButton::kTipStep);
  EXPECT_EQ(b.GetTip(), nullptr);
  // A button without a tip text never starts the timer.
  Mouse(MouseEvent::Move, 2, {8, 8});
  for (int i = 0; i < 2; ++i) time.Advance(TBmpTxtButton::kTipStep);
  EXPECT_EQ(B(2).GetTip(), nullptr);
}

TEST_F(BmpTxtButton, StatesFromKeysFocusAndEnabling) {
  TBmpTxtButton &b = B(4);
  SetFocus(b.GetHandle());
  EXPECT_TRUE(b.IsSet(owl::TGlyphButton::sfFocus));
  SendMessageW(b.GetHandle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, FALSE);
  EXPECT_TRUE(b.IsSet(owl::TGlyphButton::sfDefault));
  SendMessageW(b.GetHandle(), WM_KEYUP, VK_TAB, 0);
  EXPECT_TRUE(b.HasKeyboardCue());
  EXPECT_FALSE(b.IsSet(owl::TGlyphButton::sfDefault));
  SendMessageW(b.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_TRUE(b.IsSet(owl::TGlyphButton::sfPressed));
  SendMessageW(b.GetHandle(), WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(b.IsSet(owl::TGlyphButton::sfPressed));
  EXPECT_NE(GetCapture(), b.GetHandle());
  SendMessageW(b.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EnableWindow(b.GetHandle(), FALSE);
  EXPECT_TRUE(b.IsSet(owl::TGlyphButton::sfDisabled));
  EXPECT_FALSE(b.IsSet(owl::TGlyphButton::sfPressed)) << "disabling ends a press";
  EnableWindow(b.GetHandle(), TRUE);
  EXPECT_FALSE(b.IsSet(owl::TGlyphButton::sfDisabled));
  SetFocus(dialog.GetHandle());
  EXPECT_FALSE(b.IsSet(owl::TGlyphButton::sfFocus));
}

TEST_F(BmpTxtButton, ThemedStatesAndTheClassicFallBack) {
  uitest::RecordingTheme theme;
  TBmpTxtButton &b = B(1);
  SendMessageW(b.GetHandle(), WM_THEMECHANGED, 0, 0);
  ASSERT_FALSE(b.IsClassic());
  auto paintedState = [&] {
    uitest::RecordingTheme::Calls().clear();
    RedrawWindow(b.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    for (const uitest::ThemeCall &c : uitest::RecordingTheme::Calls())
      if (c.what == "background" && c.part == 1) return c.state;
    return 0;
  };
  EXPECT_EQ(paintedState(), 1);
  Mouse(MouseEvent::Move, 1, {6, 6});
  EXPECT_TRUE(b.IsHot());
  EXPECT_EQ(paintedState(), 2) << "hot";
  SendMessageW(b.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, 6));
  EXPECT_EQ(paintedState(), 3) << "pressed";
  SendMessageW(b.GetHandle(), WM_CANCELMODE, 0, 0);
  SendMessageW(b.GetHandle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(b.IsHot());
  EXPECT_EQ(paintedState(), 1);
  EnableWindow(b.GetHandle(), FALSE);
  EXPECT_EQ(paintedState(), 4) << "disabled";
  EnableWindow(b.GetHandle(), TRUE);
  SendMessageW(B(4).GetHandle(), WM_THEMECHANGED, 0, 0);
  SendMessageW(B(4).GetHandle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  {
    uitest::RecordingTheme::Calls().clear();
    RedrawWindow(B(4).GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    bool defaulted = false;
    for (const uitest::ThemeCall &c : uitest::RecordingTheme::Calls())
      defaulted |= c.what == "background" && c.state == 5;
    EXPECT_TRUE(defaulted);
  }
  // A theme that no longer opens at paint time turns the button classic.
  ZELLinkingUtils::UxThemeFunctions none = ZELLinkingUtils::UxThemeDLL::PlatformFunctions();
  none.OpenThemeData = [](HWND, LPCWSTR) -> HTHEME { return nullptr; };
  const auto previous = ZELLinkingUtils::UxThemeDLL::SetFunctions(none);
  RedrawWindow(b.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(b.IsClassic());
  ZELLinkingUtils::UxThemeDLL::SetFunctions(previous);
}

TEST_F(BmpTxtButton, GreyedPictureAndDrawnCaption) {
  struct Case {
    const char16_t *caption, *drawn;
  } cases[] = {
      {u"&Open", u"Open"}, {u"Fish && Chips", u"Fish  Chips"}, {u"A&&&B", u"AB"}, {u"", u""}};
  for (const Case &c : cases)
    EXPECT_EQ(TBmpTxtButton::DrawnText(ZEL::String(c.caption)), ZEL::String(c.drawn))
        << static_cast<int>(&c - cases);

  TBmpTxtButton &b = B(3);
  SetWindowTextW(b.GetHandle(), u"");
  b.SetGlyph(Stripes());
  EnableWindow(b.GetHandle(), FALSE);
  Repaint();
  RECT r{};
  GetClientRect(b.GetHandle(), &r);
  const int cx = (r.right - 12) / 2, cy = (r.bottom - 12) / 2;
  const COLORREF face = qv::testing::SurfacePixel(b.GetHandle(), {cx - 6, cy + 6});
  EXPECT_EQ(qv::testing::SurfacePixel(b.GetHandle(), {cx + 2, cy + 6}), face)
      << "light grey is transparent";
  const COLORREF black = qv::testing::SurfacePixel(b.GetHandle(), {cx + 6, cy + 6});
  EXPECT_NEAR(GetRValue(black), 102, 1);
  EXPECT_EQ(GetRValue(black), GetBValue(black));
  EXPECT_EQ(qv::testing::SurfacePixel(b.GetHandle(), {cx + 10, cy + 6}), RGB(255, 255, 255));
  // Enabled, the picture's top-left colour is transparent and black stays black.
  EnableWindow(b.GetHandle(), TRUE);
  Repaint();
  EXPECT_EQ(qv::testing::SurfacePixel(b.GetHandle(), {cx + 6, cy + 6}), RGB(0, 0, 0));
}

TEST_F(BmpTxtButton, PictureFromTheSvgOrTheBitmapResource) {
  struct Case {
    int id;
    owl::TSize size;
    owl::TSize glyph;  // 0 x 0: none
  } cases[] = {
      {35, {16, 16}, {16, 16}},  // the SVG at the size asked for
      {37, {16, 16}, {20, 12}},  // no SVG: the bitmap of the same id
      {37, {0, 0}, {20, 12}},    // no size: the bitmap
      {36, {16, 16}, {0, 0}},    // an unreadable SVG and no bitmap
      {99, {16, 16}, {0, 0}},    // neither
  };
  for (const Case &c : cases) {
    B(0).SetGlyphResource(c.id, c.size, nullptr);
    const owl::TBitmap *g = B(0).GetGlyph(owl::TGlyphButton::gtUp);
    EXPECT_EQ(g ? g->Size() : owl::TSize(0, 0), c.glyph) << c.id;
  }
}

TEST_F(BmpTxtButton, Screenshot) {
  for (int i = 0; i < 5; ++i) B(i).SetGlyph(Stripes());
  Mouse(MouseEvent::Move, 1, {6, 6});
  SendMessageW(B(2).GetHandle(), BM_SETSTATE, TRUE, 0);
  EnableWindow(B(3).GetHandle(), FALSE);
  SetFocus(B(4).GetHandle());
  Repaint();
  uitest::CompareSurface(dialog.GetHandle(), "bmptxtbuttons");
}

}  // namespace
