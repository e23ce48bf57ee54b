// A decorated page printed through the print loop's adapter to the PDF printer matches the
// same decorated page drawn on a raster DC of the printer's resolution.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/testing/messaging_fixtures.h"
#include "platform/base/utf16.h"
#include "platform/gdi/printers.h"
#include "platform/owl/gdi/printer.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/shell.h"
#include "printing/printout/decoratedprintout.h"
#include "printing/printout/decorators.h"
#include "printing/printout/tests/pdfraster.h"
#include "views/printout/vekprintout.h"

namespace {

// A framed block in the content area and a line of text.
class BlockPrintout final : public VEKPrintout {
 public:
  BlockPrintout() : VEKPrintout(nullptr, ZEL::String(u"Block printout"), 3, nullptr) {}
  // Sizes are in pixels, so the PDF and the raster page agree only because both are drawn at the
  // same resolution. The block is 200 by 100, or 20000 pixels.
  void DrawPage(int, owl::TDC &dc, const RECT &rect) override {
    RECT block{rect.left + 20, rect.top + 20, rect.left + 220, rect.top + 120};
    ::FillRect(dc.GetHDC(), &block, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::MoveToEx(dc.GetHDC(), rect.left, rect.bottom - 1, nullptr);
    ::LineTo(dc.GetHDC(), rect.right, rect.top + 200);
  }
};

class DecoratedPdfTest : public fwtest::FrameworkTest {
 protected:
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(VEK::RegisterPrintoutDecorators(VEK::GetClassRegistry())));
    const char *t = std::getenv("TMPDIR");
    // The process id keeps test runs that go on at the same time out of each other's folder.
    dir = std::string(t && *t ? t : "/tmp") + "/qv_decoratedpdf_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    path = dir + "/job.pdf";
  }
  void TearDown() override { qv::testing::RunShell("rm -rf '" + dir + "'"); }
  qv::testing::ScopedKernelFolders folders;
  std::string dir, path;
};

TEST_F(DecoratedPdfTest, ThePdfPageMatchesTheRasterPage) {
  // The shell prints the tool's path when it finds it, so empty output means it is not installed.
  if (qv::testing::RunShell("command -v pdftoppm").empty())
    GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
  constexpr int dpi = 96;
  owl::TPrinter printer;
  owl::TPrintDialog::TData &data = printer.GetSetup();
  ASSERT_NE(data.GetDevMode(), nullptr);
  // A positive dmPrintQuality is a resolution in dots per inch. The probe DC below uses the same
  // DEVMODE and so reports matching measures.
  data.GetDevMode()->dmPrintQuality = short(dpi);
  // The third name is the output port; giving a file path there sends the job to job.pdf.
  data.SetDevNames(u"winspool", qv::gdi::kPdfPrinterName, qv::Utf8ToUtf16(path).c_str());
  // At 96 dpi this is a margin of 48 pixels on each side.
  data.Margin = owl::TRect(500, 500, 500, 500);  // half an inch

  CComPtr<BlockPrintout> content;
  content.Attach(new BlockPrintout);
  {
    CComPtr<DecoratedPrintout> decorated;
    decorated.Attach(new DecoratedPrintout(&data, content));
    Printout adapter(decorated);
    // The last argument turns off the print dialog, which nobody could answer here.
    ASSERT_TRUE(printer.Print(nullptr, adapter, false));
  }
  // Rasterised at the print resolution, so one pixel of the picture stands for one pixel of the
  // reference.
  qv::testing::RunShell("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 '" + path + "' '" +
                        dir + "/page'");
  printtest::Raster pdf = printtest::ReadPpm(dir + "/page-1.ppm");
  HDC probe = CreateDCW(u"winspool", qv::gdi::kPdfPrinterName, nullptr, data.GetDevMode());
  ASSERT_NE(probe, nullptr);
  // The PDF picture shows the whole sheet, the reference only its printable area. These offsets
  // say where that area begins on the sheet.
  const int offX = GetDeviceCaps(probe, PHYSICALOFFSETX), offY = GetDeviceCaps(probe, PHYSICALOFFSETY);
  const int w = GetDeviceCaps(probe, HORZRES), h = GetDeviceCaps(probe, VERTRES);
  qv::testing::GdiCanvas ref(w, h, RGB(255, 255, 255), probe);
  {
    CComPtr<DecoratedPrintout> decorated;
    decorated.Attach(new DecoratedPrintout(&data, content));
    const RECT page{0, 0, w, h};
    decorated->SetDCs(&page, ref.dc(), nullptr);
    // The count itself is not wanted; the call keeps the order of setting DCs, counting and
    // printing.
    decorated->CountPages(nullptr);
    decorated->PrintPage(0, nullptr);
  }
  DeleteDC(probe);
  // Each reference pixel, once shifted, needs a counterpart on the sheet.
  ASSERT_GE(pdf.w, w + offX);
  ASSERT_GE(pdf.h, h + offY);
  const printtest::Comparison c = printtest::Compare(pdf, ref, offX, offY);
  const int ink = c.ink, differ = c.differ;
  // The block alone makes 20000, so the line or the text must have been drawn too.
  EXPECT_GT(ink, 20000);  // the block, the line and the bands' text
  // Drawn from vectors and text the edges are smoothed: the same page, its edges differing.
  EXPECT_LT(differ, ink / 6 + 5) << differ << " of " << ink;
}

}  // namespace
