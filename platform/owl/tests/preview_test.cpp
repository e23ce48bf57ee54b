#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/owl/owl.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

// Pages with a block that moves with the page number and a line across; sizes are taken
// from the DC's own caps, as a printout does.
class TBlockPrintout : public TPrintout {
 public:
  explicit TBlockPrintout(int pages) : TPrintout(u"Blocks"), Pages(pages) {}
  void GetDialogInfo(int &minPage, int &maxPage, int &from, int &to) override {
    minPage = 1;
    maxPage = Pages;
    from = to = 0;
  }
  bool HasPage(int page) override { return page <= Pages; }
  void PrintPage(int page, TRect &, uint) override {
    ++Printed;
    LastPage = page;
    TPrintDC &dc = *GetPrintDC();
    int dpi = dc.GetDeviceCaps(LOGPIXELSX);  // the printer's, also in preview
    RECT r{dpi / 2 + page * dpi / 4, dpi / 2, dpi * 2 + page * dpi / 4, dpi * 3};
    ::FillRect(dc.GetHDC(), &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    POINT line[] = {{0, dpi * 4}, {dpi * 6, dpi * 5}};
    ::Polyline(dc.GetHDC(), line, 2);
  }
  int Pages, Printed = 0, LastPage = 0;
};

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::testing::ResetWindowSystem(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

TEST_F(PreviewTest, APreviewPageIsThePrinterPageScaledDown) {
  TPrinter printer;
  printer.GetSetup().GetDevMode()->dmPrintQuality = 80;
  std::unique_ptr<TPrintDC> prn(printer.GetSetup().MakeDC());
  ASSERT_NE(prn, nullptr);
  printer.SetPageSizes(*prn);
  TSize page = printer.GetPageSize();
  TBlockPrintout out(2);

  // The printer's raster: the page drawn at the printer's resolution.
  qv::testing::GdiCanvas full(page.cx, page.cy);
  {
    TPrintDC onFull(full.dc());
    TPrintPreviewDC same(onFull, *prn, TRect(0, 0, page.cx, page.cy),
                         TRect(0, 0, page.cx, page.cy));
    out.SetPrintParams(&same, page);
    TRect r(0, 0, page.cx, page.cy);
    out.PrintPage(2, r, pfBoth);
  }
  // The preview at a third of the size.
  int w = page.cx / 3, h = page.cy / 3;
  qv::testing::GdiCanvas small(w, h);
  TDC screen(small.dc());
  TSize extent = page;
  TPreviewPage preview(nullptr, out, *prn, extent, 2);
  preview.PaintPage(screen, TRect(0, 0, w, h));
  EXPECT_EQ(out.LastPage, 2);

  auto fullDark = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < page.cx && y < page.cy && (full.At(x, y) & 0xFF) < 128;
  };
  auto smallDark = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && (small.At(x, y) & 0xFF) < 128;
  };
  // A preview pixel is dark when its 3x3 block of the printer raster holds ink, give or take
  // one pixel of rounding.
  auto blockDark = [&](int x, int y) {
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx)
        if (fullDark(3 * x + dx, 3 * y + dy)) return true;
    return false;
  };
  int ink = 0, differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool s = smallDark(x, y), b = blockDark(x, y);
      ink += s;
      if (s == b) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          near = s ? blockDark(x + dx, y + dy) : smallDark(x + dx, y + dy);
      differ += !near;
    }
  EXPECT_GT(ink, 200);
  EXPECT_LT(differ, ink / 100 + 3) << differ << " of " << ink;
}

TEST_F(PreviewTest, PreviewDCAnswersThePrintersCaps) {
  TPrinter printer;
  std::unique_ptr<TPrintDC> prn(printer.GetSetup().MakeDC());
  qv::testing::GdiCanvas canvas(100, 140);
  TDC screen(canvas.dc());
  TPrintPreviewDC pdc(screen, *prn, TRect(0, 0, 100, 140), TRect(0, 0, 100, 140));
  EXPECT_EQ(pdc.GetAttributeHDC(), prn->GetHDC());
  for (int cap : {LOGPIXELSX, HORZRES, VERTRES, HORZSIZE, PHYSICALWIDTH})
    EXPECT_EQ(pdc.GetDeviceCaps(cap), prn->GetDeviceCaps(cap)) << cap;
  EXPECT_EQ(pdc.GetPageSize(), TSize(prn->GetDeviceCaps(HORZRES), prn->GetDeviceCaps(VERTRES)));
}

TEST_F(PreviewTest, PreviewWindowPagesThroughThePrintout) {
  TPrinter printer;
  printer.GetSetup().GetDevMode()->dmPrintQuality = 40;
  TBlockPrintout out(3);
  TWindow main(nullptr, u"Main");
  main.Create();
  auto *client = new TLayoutWindow(nullptr);
  TPreviewWin win(&main, printer, out, main, u"Preview", client);
  win.Attr.W = 800;
  win.Attr.H = 600;
  ASSERT_TRUE(win.Create());
  // A frame of its own, owned by its parent: it shows while the parent hides.
  EXPECT_FALSE(::GetWindowLongW(win.GetHandle(), GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(::GetWindow(win.GetHandle(), GW_OWNER), main.GetHandle());
  main.ShowWindow(SW_HIDE);
  win.ShowWindow(SW_SHOW);
  EXPECT_TRUE(::IsWindowVisible(win.GetHandle()));
  ASSERT_NE(win.GetPage1(), nullptr);
  EXPECT_EQ(win.GetPage2(), nullptr);
  EXPECT_NE(win.GetPreviewBar(), nullptr);
  auto command = [&](uint id) { win.HandleMessage(WM_COMMAND, id, 0); };
  command(CM_TWOUP);
  ASSERT_NE(win.GetPage2(), nullptr);
  EXPECT_EQ(win.GetPage2()->GetPageNumber(), 2);
  // Side by side, the page's aspect ratio kept.
  TRect a = win.GetPage1()->GetWindowRect(), b = win.GetPage2()->GetWindowRect();
  EXPECT_LT(a.right, b.left);
  EXPECT_EQ(a.Height(), b.Height());
  TSize ps = win.GetPrinterPageSize();
  EXPECT_NEAR(double(a.Width()) / a.Height(), double(ps.cx) / ps.cy, 0.02);

  command(CM_NEXTPAGE);  // pages 2 and 3
  EXPECT_EQ(win.GetPage1()->GetPageNumber(), 2);
  command(CM_NEXTPAGE);  // no page 4: stays
  EXPECT_EQ(win.GetPage1()->GetPageNumber(), 2);
  command(CM_ONEUP);
  EXPECT_EQ(win.GetPage2(), nullptr);
  command(CM_NEXTPAGE);
  EXPECT_EQ(win.GetPage1()->GetPageNumber(), 3);
  command(CM_PREVPAGE);
  command(CM_PREVPAGE);
  command(CM_PREVPAGE);
  EXPECT_EQ(win.GetPage1()->GetPageNumber(), 1);
}

// The bar's buttons are as wide as their labels ("Previous" wider than "Next"), and Escape
// anywhere in the preview closes it.
TEST_F(PreviewTest, EscapeClosesThePreviewAndTheBarShowsWholeLabels) {
  TPrinter printer;
  TBlockPrintout out(2);
  TWindow main(nullptr, u"Main");
  main.Create();
  auto *win = new TPreviewWin(&main, printer, out, main, u"Preview", new TLayoutWindow(nullptr));
  win->Attr.W = 800;
  win->Attr.H = 600;
  ASSERT_TRUE(win->Create());
  win->ShowWindow(SW_SHOW);
  std::vector<int> widths;
  TControlBar *bar = win->GetPreviewBar();
  for (TGadget *g = bar->FirstGadget(); g; g = bar->NextGadget(*g))
    widths.push_back(g->GetBounds().Width());
  ASSERT_EQ(widths.size(), 5u);  // Previous, Next, One, Two, Close
  EXPECT_GT(widths[0], widths[1]);
  EXPECT_GT(widths[4], widths[2]);
  HWND h = win->GetHandle();
  MSG other{h, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_FALSE(win->PreProcessMsg(other));
  MSG esc{win->GetPage1()->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_TRUE(win->PreProcessMsg(esc));
  EXPECT_FALSE(::IsWindow(h));
}

}  // namespace
