// The themed button gadgets: images for the monitor's DPI, desired sizes and face layouts,
// the themed states and the image looks.
#include "controls/ui/uxgadget.h"

#include "controls/ui/gdiplusbitmaps.h"
#include "fixture.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/win_testing.h"
#include "utility/guards.h"

namespace {

using owl::TButtonTextGadget;
using owl::TRect;
using owl::TSize;

// Provides two monitors side by side, at 96 and 144 DPI, so a test picks its scale of 1 or 1.5 by
// where it puts the bar.
class Gadgets : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    uitest::UseMonitors({96, 144});
  }
  void TearDown() override {
    delete bar;
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // Creates the bar 10 pixels inside the monitor that starts at x: 0 gives 96 DPI and 1000 gives
  // 144. TearDown deletes only the bar held in the member, so a test calls this once.
  owl::TGadgetWindow &Bar(int x) {
    bar = new owl::TGadgetWindow;
    bar->Attr.Style = WS_POPUP | WS_VISIBLE;
    bar->Attr.X = x + 10;
    bar->Attr.Y = 10;
    bar->Attr.W = 300;
    bar->Attr.H = 60;
    EXPECT_TRUE(bar->Create());
    return *bar;
  }
  owl::TGadgetWindow *bar = nullptr;
};

TEST_F(Gadgets, SvgImagesFollowTheMonitorDpi) {
  owl::TGadgetWindow &w = Bar(1000);
  // The size given at the end, 22 x 14, is meant for 96 DPI; the rendered bitmap follows the
  // monitor.
  auto *g =
      new UxSizableButtonGadget(501, 35, TButtonTextGadget::sBitmap, owl::TButtonGadget::Command,
                                true, owl::TButtonGadget::Up, 0, TSize(22, 14));
  EXPECT_EQ(g->GetNormalImage(), nullptr) << "loaded lazily";
  w.Insert(*g);
  w.LayoutSession();
  ASSERT_NE(g->GetNormalImage(), nullptr);
  // 22 x 144 / 96 = 33 and 14 x 144 / 96 = 21.
  EXPECT_EQ(g->GetNormalImage()->GetWidth(), 33u);
  EXPECT_EQ(g->GetNormalImage()->GetHeight(), 21u);
  // The reported size stays in 96 DPI units although the bitmap holds 33 x 21 pixels.
  EXPECT_EQ(g->GetImageSize(), TSize(22, 14));
  // An unchanged pointer after the repaint shows that the cached bitmap was kept.
  Gdiplus::Bitmap *first = g->GetNormalImage();
  RedrawWindow(w.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(g->GetNormalImage(), first) << "no render on a second paint at the same DPI";

  // Moves the bar to x = 20 on the 96 DPI monitor. SWP_NOSIZE makes the two zero sizes ignored.
  SetWindowPos(w.GetHandle(), nullptr, 20, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RedrawWindow(w.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(g->GetNormalImage()->GetWidth(), 22u) << "re-rendered at 96 DPI";
  EXPECT_EQ(g->GetNormalImage()->GetHeight(), 14u);
}

TEST_F(Gadgets, PngKeepsItsNaturalSizeAtEveryDpi) {
  owl::TGadgetWindow &w = Bar(1000);
  // 36 has a broken SVG form and a 20 x 12 PNG form.
  auto *g =
      new UxSizableButtonGadget(502, 36, TButtonTextGadget::sBitmap, owl::TButtonGadget::Command,
                                true, owl::TButtonGadget::Up, 0, TSize(22, 14));
  w.Insert(*g);
  w.LayoutSession();
  ASSERT_NE(g->GetNormalImage(), nullptr);
  // The PNG's own 20 x 12 replaces the requested 22 x 14.
  EXPECT_EQ(g->GetImageSize(), TSize(20, 12));
  // Only the drawn size scales: 20 x 1.5 = 30 and 12 x 1.5 = 18.
  EXPECT_EQ(g->GetScaledImageSize(), TSize(30, 18));
  EXPECT_EQ(g->GetNormalImage()->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
}

TEST_F(Gadgets, DesiredSizesAndFaceLayouts) {
  owl::TGadgetWindow &w = Bar(0);
  using L = TButtonTextGadget;
  const struct {
    L::TStyle style;
    L::TLayoutStyle layout;
  } cases[] = {{L::sBitmap, L::lTextLeft},      {L::sText, L::lTextLeft},
               {L::sBitmapText, L::lTextLeft},  {L::sBitmapText, L::lTextTop},
               {L::sBitmapText, L::lTextRight}, {L::sBitmapText, L::lTextBottom}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << "/" << c.layout);
    auto *g = new UxSizableButtonGadget(600, 35, c.style, owl::TButtonGadget::Command, true,
                                        owl::TButtonGadget::Up, 0, TSize(22, 14));
    g->SetText(u"Wide text", false);
    g->SetLayoutStyle(c.layout, false);
    g->SetShrinkWrap(true, true);
    g->SetExtraMargin(TSize(3, 1));
    w.Insert(*g);
    TSize b, desired;
    // The base class call yields the border share alone, which the expectations below add to the
    // image, text and gap.
    g->owl::TGadget::GetDesiredSize(b);
    g->GetDesiredSize(desired);
    // Layout style 0 puts the text at its own width: that measures it.
    TRect text, image;
    g->SetLayoutStyle(L::lTextLeft, false);
    g->LayoutFace(TRect(0, 0, 200, 100), text, image);
    // Stays 0 for the styles that show only an image or only a text, whose checks do not use it.
    const int tw = c.style == L::sBitmapText ? text.Width() : 0;
    g->SetLayoutStyle(c.layout, false);
    // The second layout, now in the style under test, overwrites the rectangles that served for
    // measuring.
    g->LayoutFace(TRect(0, 0, 200, 100), text, image);
    const TRect all(0, 0, 200, 100);
    if (c.style == L::sBitmap) {
      EXPECT_EQ(image, all);
      // The extra margin counts once per axis: 3 in width and 1 in height.
      EXPECT_EQ(desired, TSize(b.cx + 22 + 3, b.cy + 14 + 1));
    } else if (c.style == L::sText) {
      EXPECT_EQ(text, all);
    } else {
      // With the text on top its height is that of its rectangle; otherwise it is the distance
      // from the text's top to the face's bottom at 100.
      const int th = c.layout == L::lTextTop ? text.Height() : 100 - text.top;
      switch (c.layout) {
        case L::lTextLeft:
          // The text takes its own width at the left, then come 2 pixels of gap, and the image
          // gets the rest.
          EXPECT_EQ(image, TRect(tw + 2, 0, 200, 100));
          EXPECT_EQ(desired.cx, b.cx + 22 + 2 + tw + 3);
          break;
        case L::lTextTop:
          EXPECT_EQ(image, TRect(0, th + 2, 200, 100));
          EXPECT_EQ(desired.cx, std::max(b.cx + 22, b.cx + tw) + 3) << "text width once";
          // Stacked parts add up in height: image 14, text, gap 2 and extra margin 1, on top of
          // the border.
          EXPECT_EQ(desired.cy, b.cy + 14 + th + 2 + 1);
          break;
        case L::lTextRight:
          // Here the image is held to its 22 pixels and the text starts after the gap, at 22 + 2 =
          // 24.
          EXPECT_EQ(image, TRect(0, 0, 22, 100));
          EXPECT_EQ(text, TRect(24, 0, 200, 100));
          break;
        case L::lTextBottom:
          EXPECT_EQ(text.top, 100 - th);
          // The image ends 2 pixels above the text that sits on the bottom edge.
          EXPECT_EQ(image, TRect(0, 0, 200, 100 - 2 - th));
          EXPECT_EQ(desired.cx, std::max(b.cx + 22, b.cx + tw) + 3) << "text width once";
          break;
      }
    }
    // Taken off the bar before it is deleted, so the bar keeps no pointer to it and the next case
    // starts with an empty bar.
    w.Remove(*g);
    delete g;
  }
}

TEST_F(Gadgets, TextBelowCountsTheTextWidthOnce) {
  owl::TGadgetWindow &w = Bar(0);
  auto *wide = new UxSizableButtonGadget(601, 35, TButtonTextGadget::sBitmapText,
                                         owl::TButtonGadget::Command, true, owl::TButtonGadget::Up,
                                         0, TSize(22, 14));
  wide->SetText(u"A much wider text than the image", false);
  wide->SetLayoutStyle(TButtonTextGadget::lTextBottom, false);
  wide->SetShrinkWrap(true, true);
  w.Insert(*wide);
  auto *plain =
      new UxSizableButtonGadget(602, 35, TButtonTextGadget::sText, owl::TButtonGadget::Command,
                                true, owl::TButtonGadget::Up, 0, TSize(22, 14));
  plain->SetText(u"A much wider text than the image", false);
  plain->SetShrinkWrap(true, true);
  w.Insert(*plain);
  // Both gadgets have the same text and neither has an extra margin, so a difference in width
  // could come only from the image.
  TSize a, b;
  wide->GetDesiredSize(a);
  plain->GetDesiredSize(b);
  // Text only: border + text; text below a narrower image: the same width, not image + that.
  EXPECT_EQ(a.cx, b.cx);
}

// The measured text is kept between layouts: a new text or font is measured again.
TEST_F(Gadgets, DesiredSizeFollowsTextAndFontChanges) {
  owl::TGadgetWindow &w = Bar(0);
  auto *g = new UxSizableButtonGadget(603, 35, TButtonTextGadget::sText,
                                      owl::TButtonGadget::Command, true, owl::TButtonGadget::Up,
                                      0, TSize(22, 14));
  g->SetText(u"Go", false);
  g->SetShrinkWrap(true, true);
  w.Insert(*g);
  auto desired = [&] {
    TSize s;
    g->GetDesiredSize(s);
    return s;
  };
  const TSize shortText = desired();
  // Asking again with nothing changed must give the same width.
  EXPECT_EQ(desired().cx, shortText.cx);
  g->SetText(u"Go further than before", false);
  const TSize longText = desired();
  EXPECT_GT(longText.cx, shortText.cx);
  // In GDI a negative height asks for that character height, so -30 gives clearly larger text.
  g->SetFont(new owl::TFont(u"Arial", -30), false);
  const TSize bigFont = desired();
  EXPECT_GT(bigFont.cx, longText.cx);
  EXPECT_GT(bigFont.cy, longText.cy);
  // Going back to a small font shows that the size also shrinks and does not just keep its largest
  // value.
  g->SetFont(new owl::TFont(u"Arial", -12), false);
  EXPECT_LT(desired().cx, bigFont.cx);
}

TEST_F(Gadgets, ThemedStatesAndOverlay) {
  // Installed before the gadget is inserted, so that the opening of its theme is logged too.
  uitest::RecordingTheme theme;
  owl::TGadgetWindow &w = Bar(0);
  auto *g =
      new UxCustomButtonGadget(700, 35, TButtonTextGadget::sBitmap, owl::TButtonGadget::Command,
                               true, owl::TButtonGadget::Up, 0, TSize(22, 14));
  w.Insert(*g);
  w.LayoutSession();
  ASSERT_NE(g->GetTheme(), nullptr) << "opened in Created";
  EXPECT_EQ(uitest::RecordingTheme::Calls().front().what, "open BUTTON");
  const TRect b = g->GetBounds();
  // The cases build on one another. For "down" the button is first released and the mouse moved
  // away, so that the Down state alone accounts for state 3. The button is still Down when it is
  // disabled, so state 4 without a tint shows that disabling comes first.
  struct Case {
    const char *name;
    std::function<void()> set;
    int state;
    bool overlay;
  } cases[] = {
      {"normal", [] {}, 1, false},
      {"hot", [&] { g->MouseEnter(0, owl::TPoint(2, 2)); }, 2, false},
      {"pressed", [&] { g->LButtonDown(0, owl::TPoint(2, 2)); }, 3, true},
      {"down",
       [&] {
         g->LButtonUp(0, owl::TPoint(2, 2));
         g->MouseLeave(0, owl::TPoint(-1, -1));
         g->SetButtonState(owl::TButtonGadget::Down);
       },
       3, true},
      {"disabled", [&] { g->SetEnabled(false); }, 4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    // Cleared after the state change, so that only calls made by PaintBorder are counted.
    uitest::RecordingTheme::Calls().clear();
    qv::testing::GdiCanvas canvas(b.Width(), b.Height(), RGB(255, 255, 255));
    owl::TDC dc(canvas.dc());
    g->PaintBorder(dc);
    // Must stop the test on a mismatch, because the next line reads the first entry.
    ASSERT_EQ(uitest::RecordingTheme::Calls().size(), 1u) << "no parent background";
    const uitest::ThemeCall &call = uitest::RecordingTheme::Calls()[0];
    EXPECT_EQ(call.what, "background");
    EXPECT_EQ(call.part, 1);
    EXPECT_EQ(call.state, c.state);
    EXPECT_EQ(call.rect.right, b.Width());
    // The overlay: alpha 20 of (0, 126, 210) over white, inset 2 pixels.
    const COLORREF tinted = canvas.At(2, 2), corner = canvas.At(1, 1);
    EXPECT_EQ(corner, RGB(255, 255, 255));
    if (c.overlay) {
      // White keeps 235/255 of its weight, which gives 235; green adds 126 x 20 / 255, about 10,
      // and blue 210 x 20 / 255, about 16.
      EXPECT_NEAR(GetRValue(tinted), 235, 2);
      EXPECT_NEAR(GetGValue(tinted), 245, 2);
      EXPECT_NEAR(GetBValue(tinted), 251, 2);
    } else {
      EXPECT_EQ(tinted, RGB(255, 255, 255));
    }
  }
  EXPECT_EQ(g->GetGadgetClassName(), std::u16string(u"UxCustomButtonGadget"));
}

TEST_F(Gadgets, ImageLooksByState) {
  TGdiPlusBitmapResource png(36, u"PNG", GetModuleHandleW(nullptr));
  std::unique_ptr<Gdiplus::Bitmap> bmp(
      Gdiplus::Bitmap::FromResource(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(37)));
  ASSERT_NE(png.GetBitmap(), nullptr);
  ASSERT_NE(bmp, nullptr);
  // A premultiplied copy of the PNG, as the gadgets make it.
  Gdiplus::Bitmap pargb(20, 12, Gdiplus::PixelFormat32bppPARGB);
  {
    Gdiplus::Graphics g(&pargb);
    g.DrawImage(png.GetBitmap(), 0, 0, 20, 12);
  }
  struct Case {
    const char *name;
    Gdiplus::Bitmap *image;
    UxThemeUIFace::TState state;
    COLORREF grey, red;  // at (2, 5) and (15, 5)
  } cases[] = {
      {"bitmap resource keys light grey", bmp.get(), UxThemeUIFace::Normal, RGB(0, 200, 0),
       RGB(255, 0, 0)},
      {"premultiplied copy keeps it", &pargb, UxThemeUIFace::Normal, RGB(192, 192, 192),
       RGB(255, 0, 0)},
      {"indeterminate draws nothing", &pargb, UxThemeUIFace::Indeterminate, RGB(0, 200, 0),
       RGB(0, 200, 0)},
      // Disabled: each channel k (R + G + B) + 0.4: red 255 gives 57 + 102, 57 + 102, 63 + 102.
      {"disabled matrix", &pargb, UxThemeUIFace::Disabled, RGB(230, 230, 244), RGB(158, 158, 164)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The green ground shows through wherever a pixel is keyed out or not drawn, which is what the
    // expected RGB(0, 200, 0) stands for.
    qv::testing::GdiCanvas canvas(20, 12, RGB(0, 200, 0));
    owl::TDC dc(canvas.dc());
    UxThemeUIFace::DrawImageState(c.image, Gdiplus::Rect(0, 0, 20, 12), TRect(0, 0, 20, 12), dc,
                                  TRect(0, 0, 20, 12), c.state, 0);
    const COLORREF grey = canvas.At(2, 5), red = canvas.At(15, 5);
    // One step of tolerance per channel absorbs rounding in the blending.
    EXPECT_NEAR(GetRValue(grey), GetRValue(c.grey), 1);
    EXPECT_NEAR(GetGValue(grey), GetGValue(c.grey), 1);
    EXPECT_NEAR(GetBValue(grey), GetBValue(c.grey), 1);
    EXPECT_NEAR(GetRValue(red), GetRValue(c.red), 1);
    EXPECT_NEAR(GetGValue(red), GetGValue(c.red), 1);
    EXPECT_NEAR(GetBValue(red), GetBValue(c.red), 1);
  }
  // For the light grey pixel R + G + B is 576: 576 x 0.2229 + 102 is about 230 for red and green,
  // and 576 x 0.2463 + 102 about 244 for blue.
  EXPECT_FLOAT_EQ(UxThemeUIFace::DisabledWeight(0), 0.2228831f);
  EXPECT_FLOAT_EQ(UxThemeUIFace::DisabledWeight(2), 0.2462646f);
}

TEST_F(Gadgets, EnablerSetsTextCheckAndEnabled) {
  owl::TGadgetWindow &w = Bar(0);
  // Built disabled, so that the Enable call below has something to change.
  auto *g = new UxSizableButtonGadget(800, 35, TButtonTextGadget::sBitmapText,
                                      owl::TButtonGadget::NonExclusive, false,
                                      owl::TButtonGadget::Up, 0, TSize(22, 14));
  w.Insert(*g);
  w.LayoutSession();
  qv::testing::PumpUntilIdle();
  UxSizableButtonGadgetEnabler e(w.GetHandle(), g);
  e.Enable(true);
  EXPECT_TRUE(g->GetEnabled());
  e.SetText(u"Run");
  EXPECT_EQ(std::u16string(g->GetText()), u"Run");
  EXPECT_TRUE(GetUpdateRect(w.GetHandle(), nullptr, FALSE));
  // Drains the pending paint; an update region found after the second SetText could then come only
  // from that call.
  qv::testing::PumpUntilIdle();
  e.SetText(u"Run");
  EXPECT_FALSE(GetUpdateRect(w.GetHandle(), nullptr, FALSE)) << "same text: no repaint";
  e.SetCheck(1);
  EXPECT_EQ(g->GetButtonState(), owl::TButtonGadget::Down);
  // A value without a matching state leaves the button as the previous call set it.
  e.SetCheck(7);
  EXPECT_EQ(g->GetButtonState(), owl::TButtonGadget::Down) << "no such state";
}

}  // namespace

namespace {

TEST_F(Gadgets, DownImageAndReplacedImages) {
  owl::TGadgetWindow &w = Bar(0);
  // Normal: the blue SVG 35; down: the PNG 36 (light grey left, red right).
  auto *g = new UxSizableButtonGadget(820, 35, TButtonTextGadget::sBitmap,
                                      owl::TButtonGadget::NonExclusive, true,
                                      owl::TButtonGadget::Up, 0, TSize(20, 12), 36);
  w.Insert(*g);
  w.LayoutSession();
  const TRect b = g->GetBounds();
  // Paints only the face image on a fresh white canvas and reads a pixel relative to the image's
  // own origin, so borders and margins do not shift the coordinates.
  auto paintAt = [&](int x, int y) {
    qv::testing::GdiCanvas canvas(b.Width(), b.Height(), RGB(255, 255, 255));
    owl::TDC dc(canvas.dc());
    TRect inner;
    g->GetInnerRect(inner);
    g->PaintFaceImage(dc, inner);
    return canvas.At(g->GetBitmapOrigin().x + x, g->GetBitmapOrigin().y + y);
  };
  EXPECT_EQ(paintAt(15, 6), RGB(0, 0, 255));
  g->SetButtonState(owl::TButtonGadget::Down);
  EXPECT_EQ(paintAt(15, 6), RGB(255, 0, 0)) << "the down image in the Down state";
  g->SetButtonState(owl::TButtonGadget::Up);

  // The same size keeps the layout; another size lays the gadget out again.
  const TRect before = g->GetBounds();
  // ReplaceImage hands the former bitmap back, and the caller has to delete it.
  Gdiplus::Bitmap *old =
      g->ReplaceImage(0, new Gdiplus::Bitmap(20, 12, Gdiplus::PixelFormat32bppPARGB));
  ASSERT_NE(old, nullptr);
  delete old;
  EXPECT_EQ(g->GetImageSize(), TSize(20, 12));
  EXPECT_EQ(g->GetBounds(), before);
  // The bitmap has 40 x 30 pixels but is to be shown at 30 x 20, so the two sizes can be told
  // apart in the checks.
  delete g->ReplaceImage(0, new Gdiplus::Bitmap(40, 30, Gdiplus::PixelFormat32bppPARGB),
                         TSize(30, 20));
  EXPECT_EQ(g->GetImageSize(), TSize(30, 20)) << "the display size wins";
  // At 96 DPI the scale is 1, so the drawn size equals the display size.
  EXPECT_EQ(g->GetScaledImageSize(), TSize(30, 20));
}

}  // namespace
