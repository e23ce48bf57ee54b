// A job through CUPS: a private scheduler with a cups-pdf queue, found in the printer list
// and printed to by name; the job lands as a PDF in the job owner's PDF folder.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printers.h"
#include "platform/testing/private_cups.h"
#include "platform/testing/shell.h"

namespace {

TEST(Cups, AJobToACupsPdfQueueLandsAsAPdf) {
  const std::string skip = qv::testing::PrivateCups::SkipReason();
  if (!skip.empty()) GTEST_SKIP() << skip;
  qv::testing::PrivateCups cups;
  ASSERT_TRUE(cups.Started()) << "the scheduler did not start";
  ASSERT_TRUE(cups.AddPdfQueue("QvPdf"));
  cups.Use();
  qv::gdi::UseSystemPrinters();
  ASSERT_TRUE(qv::gdi::IsSystemQueue(u"QvPdf"));
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &count));
  auto *info = reinterpret_cast<PRINTER_INFO_4W *>(buf.data());
  bool listed = false;
  for (DWORD i = 0; i < count; ++i) listed |= std::u16string(info[i].pPrinterName) == u"QvPdf";
  EXPECT_TRUE(listed);

  const std::set<std::string> before =
      qv::testing::PrivateCups::PdfsIn(qv::testing::PrivateCups::PdfFolder());

  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 100;
  HDC dc = CreateDCW(u"winspool", u"QvPdf", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  // The title names the output file: one of this process's own, so that another run sharing
  // the PDF folder can neither take nor remove it.
  const std::string title = "QvCupsJob" + std::to_string(getpid());
  const std::u16string title16(title.begin(), title.end());
  DOCINFOW di{sizeof(DOCINFOW), title16.c_str(), nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    RECT r{100, 100, 400, 300};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  const std::string landed = cups.WaitForPdf("QvPdf", title, before);
  ASSERT_FALSE(landed.empty()) << "no PDF appeared in " << qv::testing::PrivateCups::PdfFolder();
  std::string pdf = qv::testing::RunShell("pdfinfo '" + landed + "' 2>&1");
  std::remove(landed.c_str());
  size_t at = pdf.find("Pages:");
  ASSERT_NE(at, std::string::npos) << pdf;
  EXPECT_EQ(std::atoi(pdf.c_str() + at + 6), 2) << pdf;
  qv::gdi::SetPrinterList({});
}

}  // namespace
