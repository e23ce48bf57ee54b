/*
 * Checks that a point size becomes the right font height for a device, and that the font object
 * built from it has the expected attributes. A recording DC stands for the 96 DPI screen and a PDF
 * DC for a 600 DPI printer. The fonts are read back through their GDI handles, so the checks see
 * what GDI was really given. Each test deletes its DCs at the end.
 */
#include "controls/ui/metricfont.h"

#include <gtest/gtest.h>

namespace {

// Only the print quality is flagged as valid in the DEVMODE, and a positive value there means dots
// per inch. The caller must delete the DC.
HDC PrinterAt(int dpi) {
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = static_cast<short>(dpi);
  return CreateDCW(nullptr, u"PDF", nullptr, &dm);
}

LOGFONTW LogFontOf(const MetricFont &f) {
  LOGFONTW lf{};
  GetObjectW(f.GetHandle(), sizeof lf, &lf);
  return lf;
}

TEST(MetricFont, HeightFollowsTheResolutionAndTheMapping) {
  HDC screen = qv::gdi::CreateRecordingDC(100, 100);
  HDC printer = PrinterAt(600);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(ZEL::MetricFontHeight(screen, 10), 13);  // 10 x 96 / 72 = 13.3
  EXPECT_EQ(ZEL::MetricFontHeight(screen, 9), 12);   // 12 exactly
  // 10 x 600 / 72 = 83.3, rounded to 83.
  EXPECT_EQ(ZEL::MetricFontHeight(printer, 10), 83);
  EXPECT_EQ(ZEL::MetricFontHeight(nullptr, 10), 13);
  // Logical units twice the device's: the cell is half as many of them.
  SetMapMode(screen, MM_ANISOTROPIC);
  // The extents count only in a mapping mode such as MM_ANISOTROPIC. One logical unit now covers
  // two pixels, so 13.3 pixels become 6.7 units, rounded to 7.
  SetWindowExtEx(screen, 1, 1, nullptr);
  SetViewportExtEx(screen, 2, 2, nullptr);
  EXPECT_EQ(ZEL::MetricFontHeight(screen, 10), 7);
  DeleteDC(printer);
  DeleteDC(screen);
}

TEST(MetricFont, MakesTheDefaultGuiFaceAndReadsItsMetrics) {
  HDC screen = qv::gdi::CreateRecordingDC(100, 100);
  HDC printer = PrinterAt(600);
  LOGFONTW gui{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  HGDIOBJ probe = GetStockObject(DEFAULT_GUI_FONT);
  SelectObject(screen, probe);
  {
    MetricFont plain(screen, 10);
    LOGFONTW lf = LogFontOf(plain);
    EXPECT_EQ(std::u16string(lf.lfFaceName), std::u16string(gui.lfFaceName));
    EXPECT_EQ(lf.lfHeight, 13);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x12);
    EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS);
    EXPECT_GT(plain.TextHeight(), 0);
    // SelectObject returns the font selected until now. Getting the probe back shows that
    // measuring restored it.
    EXPECT_EQ(SelectObject(screen, probe), probe);  // not left selected
  }
  MetricFont rotated(printer, 10, 900, true);
  LOGFONTW lf = LogFontOf(rotated);
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfOrientation, 900);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_ONLY_PRECIS);
  MetricFont small(printer, 10);
  // The resolutions differ by 600 / 96 = 6.25, so a factor of 4 leaves room for rounding.
  EXPECT_GT(small.TextHeight(), MetricFont(screen, 10).TextHeight() * 4);
  DeleteDC(printer);
  DeleteDC(screen);
}

}  // namespace
