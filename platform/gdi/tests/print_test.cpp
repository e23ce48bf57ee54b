/*
 * Drives the PDF printer DC through whole print jobs and checks the result from outside, with the
 * poppler command-line tools. A job runs StartDocW, then StartPage, drawing and EndPage for each
 * page, then EndDoc, and the output file may appear under its final name only after that last
 * step. Where a tool is not installed the test is skipped. The page tests render the PDF at the
 * resolution it was printed with, so a drawing coordinate plus the page margin is directly a pixel
 * position in the rendered image.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/shell.h"

namespace {

// The process id keeps test runs that go on at the same time apart; within one run each test
// passes its own name. An unset or empty TMPDIR falls back to /tmp.
std::string TempPath(const std::string &name) {
  const char *t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/qv_gdi_" + std::to_string(getpid()) + "_" + name;
}

// Any failure of stat counts as "not there", including a directory that cannot be searched.
bool Exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

TEST(Printer, DeviceCapsDescribeThePage) {
  HDC dc = CreateDCW(u"WINSPOOL", u"PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  // 210 mm / 25.4 * 300 gives 2480 and 297 mm gives 3508. The printable width leaves out a margin
  // of 50 on both sides, and those 2380 pixels are 201.5 mm, reported as 202.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2480);  // A4 at 300 dpi
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 3508);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 50);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480 - 100);
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 202);
  EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
  DeleteDC(dc);
  DEVMODEW dm{};
  // dmFields tells which members of the zeroed structure count. Landscape swaps the sides, so the
  // width is 297 mm / 25.4 * 150 = 1754.
  dm.dmFields = DM_ORIENTATION | DM_PRINTQUALITY;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmPrintQuality = 150;
  dc = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 1754);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 150);
  DeleteDC(dc);
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  DeleteDC(screen);
}

TEST(Printer, TwoPagePdfIsReadByPdfinfo) {
  std::string path = TempPath("doc.pdf");
  std::u16string wpath = qv::Utf8ToUtf16(path);
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 100;  // keeps the page rasters small
  HDC dc = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  DOCINFOW di{sizeof(DOCINFOW), u"Two pages", wpath.c_str(), nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  // The refused second call must leave the first document open, since the pages below still go
  // into it.
  EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);  // one document at a time
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    RECT r{100, 100, 400, 300};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    TextOutW(dc, 100, 400, u"Page", 4);
    // The pixel is read while the page is still open, so the printer DC has to answer for what was
    // drawn on it so far.
    EXPECT_EQ(GetPixel(dc, 150, 150), RGB(0, 0, 0));
    ASSERT_GT(EndPage(dc), 0);
  }
  EXPECT_FALSE(Exists(path));  // complete only at the end
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(Exists(path));
  EXPECT_FALSE(Exists(path + ".part"));
  DeleteDC(dc);
  // The shell prints the path of the tool if it finds one, so empty output means it is missing.
  if (qv::testing::RunShell("command -v pdfinfo").empty())
    GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
  std::string info = qv::testing::RunShell("pdfinfo '" + path + "' 2>&1");
  size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // Six characters skip "Pages:"; atoi then passes over the blanks and stops at the end of the
  // number.
  EXPECT_EQ(std::atoi(info.c_str() + at + 6), 2) << info;
  EXPECT_NE(info.find("Two pages"), std::string::npos) << info;
  EXPECT_NE(info.find("595 x 842"), std::string::npos) << info;  // A4 in points
  std::remove(path.c_str());
}

TEST(Printer, AbortLeavesNoFile) {
  std::string path = TempPath("aborted.pdf");
  std::u16string wpath = qv::Utf8ToUtf16(path);
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 50;
  // Here the output path is given when the DC is created, and StartDocW gets no document info at
  // all.
  HDC dc = CreateDCW(nullptr, u"PDF", wpath.c_str(), &dm);
  ASSERT_GT(StartDocW(dc, nullptr), 0);
  StartPage(dc);
  EndPage(dc);
  AbortDoc(dc);
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + ".part"));
  // After the abort no document is open, so ending one is an error, while the same DC can still
  // start a new one.
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  // Deleting a DC in the middle of a document drops the document too.
  ASSERT_GT(StartDocW(dc, nullptr), 0);
  StartPage(dc);
  // The page is still open here: neither EndPage nor EndDoc has run.
  DeleteDC(dc);
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + ".part"));
}

// A page of text and lines goes into the PDF as text and vectors: its words are read back as
// text, the page holds no image, and the lines are drawn where they were put, in their colour.
TEST(Printer, TextAndLinesArePrintedAsTextAndVectors) {
  for (const char *tool : {"pdftotext", "pdfimages", "pdftoppm"})
    if (qv::testing::RunShell(std::string("command -v ") + tool).empty())
      GTEST_SKIP() << tool << " (poppler-utils) not installed";
  std::string path = TempPath("vectors.pdf");
  std::u16string wpath = qv::Utf8ToUtf16(path);
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  // At 72 dpi one device pixel is one PDF point, and pdftoppm renders at 72 below, so no scaling
  // is needed when reading pixels.
  dm.dmPrintQuality = 72;
  HDC dc = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  DOCINFOW di{sizeof(DOCINFOW), u"Vectors", wpath.c_str(), nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  // A font and a pen chosen before the page start are those the page draws with.
  LOGFONTW lf{};
  lf.lfHeight = -20;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 220));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  ASSERT_GT(StartPage(dc), 0);
  TextOutW(dc, 60, 40, u"ECG channel", 11);
  const POINT wave[] = {{60, 200}, {160, 120}, {260, 200}, {360, 120}};
  Polyline(dc, wave, 4);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  TextOutW(dc, 60, 40, u"Second page", 11);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  // Read while the DC still exists; the pixel lookup below needs it after the DC is deleted.
  const int off = GetDeviceCaps(dc, PHYSICALOFFSETX);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(font);
  DeleteObject(pen);
  DeleteDC(dc);
  const std::string text = qv::testing::RunShell("pdftotext '" + path + "' - 2>&1");
  EXPECT_NE(text.find("ECG channel"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page"), std::string::npos) << text;
  // "pdfimages -list" prints two heading lines and one line an image.
  const std::string images = qv::testing::RunShell("pdfimages -list '" + path + "' | wc -l");
  EXPECT_EQ(std::atoi(images.c_str()), 2) << images;
  const std::string base = TempPath("vectors_page");
  qv::testing::RunShell("pdftoppm -r 72 -f 1 -l 1 -singlefile '" + path + "' '" + base + "'");
  FILE *f = std::fopen((base + ".ppm").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int w = 0, h = 0, max = 0;
  ASSERT_EQ(std::fscanf(f, "P6 %d %d %d", &w, &h, &max), 3);
  // The PPM header ends with exactly one whitespace character, which the scan leaves unread;
  // without this step every byte would be shifted by one.
  std::fgetc(f);
  std::string rgb(static_cast<size_t>(w) * h * 3, '\0');
  ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
  std::fclose(f);
  std::remove((base + ".ppm").c_str());
  // Drawing starts at the printable area and the image at the paper's corner, so the margin is
  // added to both axes. The wide thresholds accept a pen of (0, 0, 220) that smoothing has mixed
  // with some white.
  auto blue = [&](int x, int y) {
    size_t i = (static_cast<size_t>(y + off) * w + x + off) * 3;
    auto c = [&](size_t k) { return static_cast<unsigned char>(rgb[i + k]); };
    return c(2) > 150 && c(0) < 100 && c(1) < 100;
  };
  // The first stroke runs from (60, 200) to (160, 120), so its midpoint is (110, 160); the
  // neighbours allow for rounding.
  EXPECT_TRUE(blue(110, 160) || blue(110, 161) || blue(111, 160));  // on the first stroke
  EXPECT_FALSE(blue(110, 60));
  std::remove(path.c_str());
}

// Colour and black pages read back as drawn.
TEST(Printer, ColourAndBilevelPagesReadBackAsDrawn) {
  if (qv::testing::RunShell("command -v pdftoppm").empty())
    GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
  std::string path = TempPath("colour.pdf");
  std::u16string wpath = qv::Utf8ToUtf16(path);
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 72;
  HDC dc = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  DOCINFOW di{sizeof(DOCINFOW), u"Colour", wpath.c_str(), nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  const COLORREF colours[] = {RGB(200, 30, 40), RGB(0, 0, 0)};
  for (COLORREF c : colours) {
    ASSERT_GT(StartPage(dc), 0);
    HBRUSH brush = CreateSolidBrush(c);
    RECT r{100, 100, 300, 200};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  int off = GetDeviceCaps(dc, PHYSICALOFFSETX);
  DeleteDC(dc);
  // One pixel inside the block and one outside, per page, as "r g b" lines.
  for (int page = 1; page <= 2; ++page) {
    std::string base = TempPath("colour_" + std::to_string(page));
    qv::testing::RunShell("pdftoppm -r 72 -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " -singlefile '" + path + "' '" + base + "'");
    std::string ppm = base + ".ppm";
    FILE *f = std::fopen(ppm.c_str(), "rb");
    ASSERT_NE(f, nullptr) << page;
    int w = 0, h = 0, max = 0;
    ASSERT_EQ(std::fscanf(f, "P6 %d %d %d", &w, &h, &max), 3);
    std::fgetc(f);
    std::string rgb(static_cast<size_t>(w) * h * 3, '\0');
    ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
    std::fclose(f);
    std::remove(ppm.c_str());
    auto at = [&](int x, int y) {
      size_t i = (static_cast<size_t>(y + off) * w + x + off) * 3;
      return RGB(static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                 static_cast<unsigned char>(rgb[i + 2]));
    };
    // The first point is the centre of the block, which spans 100 to 300 by 100 to 200; the second
    // lies on bare paper.
    COLORREF in = at(200, 150), out = at(50, 50);
    COLORREF want = colours[page - 1];
    // The block may differ by up to 8 a channel after its way through the PDF, while the paper has
    // to be exactly white.
    EXPECT_NEAR(GetRValue(in), GetRValue(want), 8) << page;
    EXPECT_NEAR(GetGValue(in), GetGValue(want), 8) << page;
    EXPECT_NEAR(GetBValue(in), GetBValue(want), 8) << page;
    EXPECT_EQ(out, RGB(255, 255, 255)) << page;
  }
  std::remove(path.c_str());
}

}  // namespace
