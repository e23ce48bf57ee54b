// Repaints of themed gadgets that keep their last picture: after any change the next paint
// shows what a gadget drawing afresh shows, and a repaint with nothing changed gives the same
// pixels, over whatever background lies under the gadget.
#include <functional>
#include <vector>

#include "controls/ui/uxgadget.h"
#include "fixture.h"
#include "platform/testing/win_testing.h"
#include "utility/guards.h"

namespace {

using owl::TButtonGadget;
using owl::TButtonTextGadget;
using owl::TSize;
using Pixels = std::vector<uint32_t>;

// The same drawing through a class of its own, which keeps no picture: every paint draws.
class DrawnAfresh : public UxSizableButtonGadget {
 public:
  using UxSizableButtonGadget::UxSizableButtonGadget;
};

class KeptPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    uitest::UseMonitors({96, 144});
  }
  void TearDown() override {
    ::SetSysColors(1, &kTextIndex, &savedText);
    owl::TGadgetWindow::EnableFlatStyle(flatStyle);
    for (owl::TGadgetWindow *b : bars) {
      b->Destroy();
      delete b;
    }
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // A bar on the 144-DPI monitor holding one gadget with an SVG image and text below it.
  // Hidden unless asked: nothing but the test paints the gadget.
  UxSizableButtonGadget &Gadget(bool visible = false, bool afresh = false) {
    auto *bar = new owl::TGadgetWindow;
    bar->Attr.Style = WS_POPUP | (visible ? WS_VISIBLE : 0);
    bar->Attr.X = 1010;
    bar->Attr.Y = 10;
    bar->Attr.W = 200;
    bar->Attr.H = 70;
    EXPECT_TRUE(bar->Create());
    bars.push_back(bar);
    UxSizableButtonGadget *g =
        afresh ? new DrawnAfresh(600, 35, TButtonTextGadget::sBitmapText,
                                 TButtonGadget::NonExclusive, true, TButtonGadget::Up, 0,
                                 TSize(22, 14))
               : new UxSizableButtonGadget(600, 35, TButtonTextGadget::sBitmapText,
                                           TButtonGadget::NonExclusive, true, TButtonGadget::Up,
                                           0, TSize(22, 14));
    g->SetText(u"Item", false);
    g->SetShrinkWrap(true, true);
    bar->Insert(*g);
    bar->LayoutSession();
    return *g;
  }
  // The gadget painted into a memory DC holding background (one colour for every pixel when
  // it has one element).
  static Pixels Paint(UxSizableButtonGadget &g, const Pixels &background) {
    const int w = g.GetBounds().Width(), h = g.GetBounds().Height();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC mem = ::CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP bm = ::CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_TRUE(bm && bits);
    if (!bm || !bits) return {};
    auto *px = static_cast<uint32_t *>(bits);
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) px[i] = background.size() == 1 ? background[0] : background[i];
    HGDIOBJ old = ::SelectObject(mem, bm);
    {
      owl::TDC dc(mem);
      g.Paint(dc);
    }
    Pixels out(px, px + n);
    ::SelectObject(mem, old);
    ::DeleteObject(bm);
    ::DeleteDC(mem);
    return out;
  }
  // The gadget's area of its bar's surface after a paint of the whole bar.
  static Pixels PaintWindow(UxSizableButtonGadget &g, bool erase) {
    HWND h = g.GetGadgetWindow()->GetHandle();
    ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | (erase ? RDW_ERASE : 0));
    const owl::TRect b = g.GetBounds();
    Pixels out;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x)
        out.push_back(qv::testing::SurfacePixel(h, POINT{x, y}));
    return out;
  }

  static constexpr int kTextIndex = COLOR_BTNTEXT;
  COLORREF savedText = ::GetSysColor(COLOR_BTNTEXT);
  uint flatStyle = owl::TGadgetWindow::GetFlatStyle();
  std::vector<owl::TGadgetWindow *> bars;
};

const Pixels kGrey{0xFFC0C0C0u};

TEST_F(KeptPictures, AChangeAfterTheFirstPaintShowsOnTheNextPaint) {
  struct Case {
    const char *name;
    std::function<void(UxSizableButtonGadget &)> change;
  };
  const Case cases[] = {
      {"text", [](UxSizableButtonGadget &g) { g.SetTextNoLayout(u"Itex"); }},
      {"pressed", [](UxSizableButtonGadget &g) { g.LButtonDown(0, owl::TPoint(3, 3)); }},
      {"down", [](UxSizableButtonGadget &g) { g.SetButtonState(TButtonGadget::Down); }},
      {"hot (flat style)",
       [](UxSizableButtonGadget &g) {
         owl::TGadgetWindow::EnableFlatStyle(owl::TGadgetWindow::FlatStandard);
         g.MouseEnter(0, owl::TPoint(3, 3));
       }},
      {"disabled", [](UxSizableButtonGadget &g) { g.SetEnabled(false); }},
      {"text colour",
       [](UxSizableButtonGadget &) {
         const INT index = COLOR_BTNTEXT;
         const COLORREF red = RGB(220, 0, 0);
         ::SetSysColors(1, &index, &red);
       }},
      {"image pixels",
       [](UxSizableButtonGadget &g) {
         Gdiplus::Bitmap *image = g.GetNormalImage();
         for (uint32_t &p : image->Pixels()) p = 0xFF20A040u;
       }},
      {"DPI",
       [](UxSizableButtonGadget &g) {
         ::SetWindowPos(g.GetGadgetWindow()->GetHandle(), nullptr, 20, 10, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER);
         g.GetGadgetWindow()->LayoutSession();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UxSizableButtonGadget &g = Gadget();
    UxSizableButtonGadget &fresh = Gadget(false, true);
    const Pixels before = Paint(g, kGrey);
    ASSERT_EQ(Paint(g, kGrey), before);
    ASSERT_EQ(Paint(fresh, kGrey), before);
    c.change(g);
    const Pixels after = Paint(g, kGrey);
    EXPECT_NE(after, before) << "the change shows";
    EXPECT_EQ(Paint(g, kGrey), after);
    c.change(fresh);
    EXPECT_EQ(after, Paint(fresh, kGrey));
    ::SetSysColors(1, &kTextIndex, &savedText);
    owl::TGadgetWindow::EnableFlatStyle(flatStyle);
  }
}

TEST_F(KeptPictures, RepaintsOverAnyBackgroundMatchAFreshPaint) {
  UxSizableButtonGadget &g = Gadget();
  UxSizableButtonGadget &fresh = Gadget(false, true);
  const Pixels grey = Paint(g, kGrey);
  EXPECT_EQ(grey, Paint(fresh, kGrey));
  EXPECT_EQ(Paint(g, kGrey), grey) << "unchanged repaint";
  // Other backgrounds: a colour, one pixel changed, then the last picture itself (a repaint
  // without erasing), twice.
  Pixels spot(grey.size(), 0xFFC0C0C0u);
  spot[spot.size() / 2 + 3] = 0xFF102030u;
  for (const Pixels &background : {Pixels{0xFFFFFFFFu}, spot, grey, grey}) {
    const Pixels drawn = Paint(fresh, background);
    EXPECT_EQ(Paint(g, background), drawn);
    EXPECT_EQ(Paint(g, background), drawn);
  }
}

TEST_F(KeptPictures, WindowRepaintsMatchAFreshPaint) {
  UxSizableButtonGadget &g = Gadget(true);
  UxSizableButtonGadget &fresh = Gadget(true, true);
  const Pixels first = PaintWindow(g, true);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(PaintWindow(fresh, true), first);
  EXPECT_EQ(PaintWindow(g, true), first);
  // Without erasing, each paint draws over the last one.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PaintWindow(g, false), PaintWindow(fresh, false));
  }
  // Something drawn over the window between paints is painted over as a fresh paint does.
  for (UxSizableButtonGadget *each : {&g, &fresh}) {
    HWND h = each->GetGadgetWindow()->GetHandle();
    HDC dc = ::GetDC(h);
    RECT r = each->GetBounds();
    ::InflateRect(&r, -4, -4);
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::ReleaseDC(h, dc);
  }
  EXPECT_EQ(PaintWindow(g, false), PaintWindow(fresh, false));
  EXPECT_EQ(PaintWindow(g, true), first);
}

}  // namespace
