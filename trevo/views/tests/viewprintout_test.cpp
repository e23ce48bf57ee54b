#include "trevo/views/viewprintout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/owl/owl.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/shell.h"
#include "platform/testing/win_testing.h"

namespace {

TEST(FitPicture, KeepsTheProportionsAtTheTopCentred) {
  struct Case {
    int w, h;
    RECT area, expected;
  } cases[] = {
      {200, 100, {0, 0, 1000, 1000}, {0, 0, 1000, 500}},        // wide: the area's width
      {100, 200, {0, 0, 1000, 1000}, {250, 0, 750, 1000}},      // tall: centred across
      {400, 300, {100, 50, 500, 350}, {100, 50, 500, 350}},     // exactly fits
      {0, 100, {0, 0, 1000, 1000}, {0, 0, 0, 0}},               // an empty picture
      {100, 100, {10, 20, 10, 500}, {10, 20, 10, 20}},          // an empty area
  };
  for (const Case &c : cases) {
    const RECT r = FitPicture(c.w, c.h, c.area);
    EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.expected.top) << c.w << "x" << c.h;
    EXPECT_EQ(r.right, c.expected.right) << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.w << "x" << c.h;
  }
}

// A view that paints its left half blue and its right half black.
class HalvesWindow : public owl::TWindow {
 public:
  HalvesWindow() : owl::TWindow(nullptr, u"Halves") {
    Attr.W = 200;
    Attr.H = 100;
  }
  void Paint(owl::TDC &dc, bool, owl::TRect &) override {
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    RECT left{0, 0, client.right / 2, client.bottom}, right{client.right / 2, 0, client.right,
                                                           client.bottom};
    HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
    ::FillRect(dc.GetHDC(), &left, blue);
    ::DeleteObject(blue);
    ::FillRect(dc.GetHDC(), &right, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  }
};

class ViewPrintoutTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::testing::ResetWindowSystem(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

// The page shows the window's picture as it paints, fitted into the page under the title.
TEST_F(ViewPrintoutTest, ThePageShowsTheWindowAsItPaints) {
  HalvesWindow window;
  ASSERT_TRUE(window.Create());
  owl::TPrinter printer;
  printer.GetSetup().GetDevMode()->dmPrintQuality = 60;
  std::unique_ptr<owl::TPrintDC> prn(printer.GetSetup().MakeDC());
  ASSERT_NE(prn, nullptr);
  printer.SetPageSizes(*prn);
  const owl::TSize page = printer.GetPageSize();
  ViewWindowPrintout out(u"ecg: Trace view", window);
  // The page at its printer's size, through a preview DC as the preview draws it.
  qv::testing::GdiCanvas canvas(page.cx, page.cy);
  owl::TDC screen(canvas.dc());
  owl::TSize extent = page;
  owl::TPreviewPage preview(nullptr, out, *prn, extent, 1);
  preview.PaintPage(screen, owl::TRect(0, 0, page.cx, page.cy));

  // The picture fills the page's width, half as high, below the title's two lines.
  const int line = 60 / 6;
  const RECT place = FitPicture(200, 100, RECT{0, 2 * line, page.cx, page.cy});
  const int y = (place.top + place.bottom) / 2;
  const uint32_t leftPixel = canvas.At(place.left + page.cx / 4, y);
  const uint32_t rightPixel = canvas.At(place.left + 3 * page.cx / 4, y);
  EXPECT_EQ(leftPixel & 0xFFFFFF, RGB(0, 0, 255)) << std::hex << leftPixel;
  EXPECT_EQ(rightPixel & 0xFFFFFF, RGB(0, 0, 0)) << std::hex << rightPixel;
  // Paper below the picture.
  EXPECT_EQ(canvas.At(page.cx / 2, place.bottom + (page.cy - place.bottom) / 2) & 0xFFFFFF,
            0xFFFFFFu);
  // Ink of the title in its line.
  int ink = 0;
  for (int yy = 0; yy < line; ++yy)
    for (int xx = 0; xx < page.cx / 2; ++xx) ink += (canvas.At(xx, yy) & 0xFF) < 128;
  EXPECT_GT(ink, 5) << "the title";
}

// Without a usable printer the commands leave the message to others.
TEST_F(ViewPrintoutTest, NoPrinterNoCommand) {
  HalvesWindow window;
  ASSERT_TRUE(window.Create());
  EXPECT_FALSE(RunViewPrintCommand(ViewPrintCommand::Preview, window, window, u"x"));
  EXPECT_FALSE(RunViewPrintCommand(ViewPrintCommand::Print, window, window, u"x"));
}

// A view like the trace view: its plot a picture of pixels, its channels' titles text on it.
class TitledPlotWindow : public owl::TWindow {
 public:
  TitledPlotWindow() : owl::TWindow(nullptr, u"Plot") {
    Attr.W = 300;
    Attr.H = 200;
  }
  void Paint(owl::TDC &dc, bool, owl::TRect &) override {
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    const int w = client.right, h = client.bottom;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xFFFFFF);
    for (int x = 0; x < w; ++x) pixels[size_t(h / 2) * size_t(w) + size_t(x)] = 0x0000C0;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    ::SetDIBitsToDevice(dc.GetHDC(), 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), pixels.data(),
                        &info, DIB_RGB_COLORS);
    ::SetBkMode(dc.GetHDC(), TRANSPARENT);
    ::TextOutW(dc.GetHDC(), 4, 4, u"ECG", 3);
    ::TextOutW(dc.GetHDC(), 4, h / 2 + 4, u"Respiration", 11);
  }
};

// Printed to a PDF, the channels' titles drawn on the view are text there, beside its picture.
TEST_F(ViewPrintoutTest, TextTheWindowDrawsIsPrintedAsText) {
  for (const char *tool : {"pdftotext", "pdfimages"})
    if (qv::testing::RunShell(std::string("command -v ") + tool).empty())
      GTEST_SKIP() << tool << " (poppler-utils) not installed";
  TitledPlotWindow window;
  ASSERT_TRUE(window.Create());
  const std::string path =
      (std::filesystem::temp_directory_path() / ("viewprintout-" + std::to_string(::getpid()) + ".pdf"))
          .string();
  const std::u16string wpath(path.begin(), path.end());
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 150;
  owl::TPrintDC prn(nullptr, u"PDF", nullptr, &dm);
  ASSERT_NE(prn.GetHDC(), nullptr);
  ViewWindowPrintout out(u"ecg: Trace view", window);
  const owl::TSize page(::GetDeviceCaps(prn.GetHDC(), HORZRES), ::GetDeviceCaps(prn.GetHDC(), VERTRES));
  out.SetPrintParams(&prn, page);
  ASSERT_GT(prn.StartDoc(u"Plot", wpath.c_str()), 0);
  ASSERT_GT(prn.StartPage(), 0);
  owl::TRect rect(0, 0, page.cx, page.cy);
  out.PrintPage(1, rect, 0);
  ASSERT_GT(prn.EndPage(), 0);
  ASSERT_GT(prn.EndDoc(), 0);
  const std::string text = qv::testing::RunShell("pdftotext '" + path + "' - 2>&1");
  for (const char *title : {"ecg: Trace view", "ECG", "Respiration"})
    EXPECT_NE(text.find(title), std::string::npos) << title << " in " << text;
  // "pdfimages -list" prints two heading lines and one line an image: the plot's picture only.
  const std::string images = qv::testing::RunShell("pdfimages -list '" + path + "' | wc -l");
  EXPECT_EQ(std::atoi(images.c_str()), 3) << images;
  std::filesystem::remove(path);
}

}  // namespace
