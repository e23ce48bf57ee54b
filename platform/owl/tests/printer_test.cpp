/*
 * Runs print jobs through TPrinter and TPrintDialog and checks what comes out: the order of calls
 * on the printout, the error code and the PDF on disk. Most jobs go through the fixture's Target,
 * which sends the output to a file in a scratch folder, and use a printout that logs its calls.
 * Where a dialog needs answers, a form callback installed through qv::commdlg mostly gives them;
 * those callbacks are process-wide, so the fixture clears them after each test. Later tests cover
 * margins, page setup, the dialog hook, a template dialog and malformed device modes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/commdlg/commdlg.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/owl/owl.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/pdf_raster.h"
#include "platform/testing/shell.h"

using namespace owl;

namespace {

// An unset or empty TMPDIR falls back to /tmp, and the process id keeps parallel runs apart. The
// result of mkdir is ignored because the folder may already be there.
std::string TempDir() {
  const char *t = std::getenv("TMPDIR");
  std::string dir = std::string(t && *t ? t : "/tmp") + "/qv_owlprint_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  return dir;
}

// True for folders as well as files; a stat that fails for whatever reason counts as absent.
bool Exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// The drawing of page n, the same on every DC.
void DrawPage(HDC dc, int n) {
  // The page number shifts and stretches the box, so each page differs: page 1 covers x 50 to 150
  // and y 20 to 70, page 3 covers x 110 to 210 and y 20 to 170. A page drawn out of order would
  // therefore show in the raster comparison.
  RECT r{20 + 30 * n, 20, 120 + 30 * n, 20 + 50 * n};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  POINT line[] = {{10, 300}, {200, 250 + 10 * n}, {400, 320}, {150, 500}};
  Polyline(dc, line, 4);
}

// A printout that logs the print loop's calls.
class TLogPrintout : public TPrintout {
 public:
  explicit TLogPrintout(int pages) : TPrintout(u"Log"), Pages(pages) {}
  void SetPrintParams(TPrintDC *dc, TSize size) override {
    Log.push_back("SetPrintParams");
    // The base call has to stay: PrintPage draws through GetPrintDC(), which relies on the base
    // class having been given the DC.
    TPrintout::SetPrintParams(dc, size);
  }
  void GetDialogInfo(int &minPage, int &maxPage, int &from, int &to) override {
    Log.push_back("GetDialogInfo");
    minPage = 1;
    maxPage = Pages;
    // Zero for both ends asks for no particular range; with two pages the loop then runs 1-2.
    from = to = 0;
  }
  void BeginPrinting() override { Log.push_back("BeginPrinting"); }
  void BeginDocument(int from, int to, uint) override {
    Log.push_back("BeginDocument " + std::to_string(from) + "-" + std::to_string(to));
  }
  bool HasPage(int page) override {
    Log.push_back("HasPage " + std::to_string(page));
    // The answer depends on the page count alone, so the log shows when the print loop asks, not
    // only what it prints.
    return page <= Pages;
  }
  void PrintPage(int page, TRect &, uint) override {
    Log.push_back("PrintPage " + std::to_string(page));
    DrawPage(GetPrintDC()->GetHDC(), page);
    // Runs after the page is logged and drawn, so a hook that aborts on page 2 still leaves
    // "PrintPage 2" in the log.
    if (OnPage) OnPage(page);
  }
  void EndDocument() override { Log.push_back("EndDocument"); }
  void EndPrinting() override { Log.push_back("EndPrinting"); }
  int Pages;
  std::vector<std::string> Log;
  // Empty unless a test sets it; PrintPage checks first because calling an empty std::function
  // throws.
  std::function<void(int)> OnPage;
};

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TempDir();
    path = dir + "/job.pdf";
    // Removing a leftover job means that a later Exists(path) speaks for this test's own output.
    std::remove(path.c_str());
  }
  void TearDown() override {
    // A form left installed would answer dialogs in later tests, and might hold references to
    // locals of a finished test.
    qv::commdlg::SetPrintForm(nullptr);
    qv::commdlg::SetPageSetupForm(nullptr);
    qv::testing::RunShell("rm -rf '" + dir + "'");
  }
  // The printer's job goes to path at dpi.
  void Target(TPrinter &printer, int dpi) {
    TPrintDialog::TData &data = printer.GetSetup();
    ASSERT_NE(data.GetDevMode(), nullptr);
    // A positive dmPrintQuality is a resolution in dots per inch, while negative values are the
    // DMRES_ constants. The field is a short, hence the cast.
    data.GetDevMode()->dmPrintQuality = static_cast<short>(dpi);
    // The third name is the output. A file path there sends the job to that file, whereas the port
    // name "PDF:" does not.
    data.SetDevNames(u"winspool", qv::gdi::kPdfPrinterName, qv::Utf8ToUtf16(path).c_str());
  }
  // As a member it is built before SetUp and before the test body makes its first TPrinter, which
  // looks up the default printer.
  qv::testing::ScopedKernelFolders folders;  // the profile naming the default printer
  std::string dir, path;
};

TEST_F(PrinterTest, PrintCallsThePrintoutInOrder) {
  TPrinter printer;
  EXPECT_EQ(printer.GetSetup().Error, 0u);
  EXPECT_STREQ(qv::Utf16ToUtf8(printer.GetSetup().GetDeviceName()).c_str(), "PDF");
  Target(printer, 30);
  TLogPrintout out(2);
  // The last argument says whether to show the print dialog; false goes straight to the job with
  // the setup as it stands.
  ASSERT_TRUE(printer.Print(nullptr, out, false));
  EXPECT_EQ(printer.GetError(), 0);
  // HasPage comes before each PrintPage, and there is no "HasPage 3" because the range already
  // ends at page 2. BeginPrinting and EndPrinting enclose the document calls.
  EXPECT_EQ(out.Log,
            (std::vector<std::string>{"SetPrintParams", "GetDialogInfo", "BeginPrinting",
                                      "BeginDocument 1-2", "HasPage 1", "PrintPage 1", "HasPage 2",
                                      "PrintPage 2", "EndDocument", "EndPrinting"}));
  EXPECT_TRUE(Exists(path));
  EXPECT_GT(printer.GetPageSize().cx, 0);
}

TEST_F(PrinterTest, APortNameIsNoOutputFile) {
  // The default printer's data names its port, "PDF:": the job goes to the temporary
  // folder, not to a file of that name in the current folder.
  TPrinter printer;
  EXPECT_STREQ(qv::Utf16ToUtf8(printer.GetSetup().GetOutputName()).c_str(), "PDF:");
  printer.GetSetup().GetDevMode()->dmPrintQuality = 20;
  // Separate folders tell the two outcomes apart: the job belongs in tmp, and a file called "PDF:"
  // would turn up in work.
  const std::string tmp = dir + "/tmp", work = dir + "/work";
  qv::testing::RunShell("mkdir -p '" + tmp + "' '" + work + "'");
  const char *oldTmp = std::getenv("TMPDIR");
  // The value is copied now because setenv may invalidate the pointer that getenv returned. The
  // pointer itself is used later only to tell set from unset.
  const std::string savedTmp = oldTmp ? oldTmp : "";
  char cwd[4096] = {};
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  setenv("TMPDIR", tmp.c_str(), 1);
  ASSERT_EQ(chdir(work.c_str()), 0);
  TLogPrintout out(1);
  // The result is kept and checked further down: a fatal assertion here would leave the test with
  // the process still in the work folder and TMPDIR still changed.
  const bool printed = printer.Print(nullptr, out, false);
  EXPECT_EQ(chdir(cwd), 0);
  // A variable that was unset must be removed again, not set to an empty string.
  if (oldTmp)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_TRUE(printed);
  EXPECT_FALSE(Exists(work + "/PDF:"));
  int rc = -1;
  // The star stands outside the quotes so that the shell expands it. With no match ls gets the
  // pattern literally and fails, so a zero exit code means a job file exists.
  qv::testing::RunShell("ls '" + tmp + "'/quorvane-print-*.pdf", &rc);
  EXPECT_EQ(rc, 0);
}

TEST_F(PrinterTest, PageRangesAndSelection) {
  // The flags decide whether from and to count at all. PD_PAGENUMS with 4 to 9 on five pages
  // prints 4 and 5; PD_ALLPAGES ignores the same numbers and prints 1 to 5.
  struct Case {
    DWORD flags;
    int from, to;
    std::vector<std::string> pages;
  } cases[] = {
      {PD_PAGENUMS, 2, 3, {"PrintPage 2", "PrintPage 3"}},
      {PD_PAGENUMS, 4, 9, {"PrintPage 4", "PrintPage 5"}},  // cut at the printout's last page
      {PD_ALLPAGES,
       4,
       9,
       {"PrintPage 1", "PrintPage 2", "PrintPage 3", "PrintPage 4", "PrintPage 5"}},
  };
  for (const Case &c : cases) {
    // A new printer for each case keeps one case's range and flags out of the next.
    TPrinter printer;
    Target(printer, 20);
    printer.GetSetup().Flags = c.flags;
    printer.GetSetup().FromPage = c.from;
    printer.GetSetup().ToPage = c.to;
    TLogPrintout out(5);
    ASSERT_TRUE(printer.Print(nullptr, out, false));
    std::vector<std::string> printed;
    // Searching backwards from position 0 can match only at the start, which makes rfind a prefix
    // test; HasPage and the other entries drop out.
    for (const std::string &s : out.Log)
      if (s.rfind("PrintPage", 0) == 0) printed.push_back(s);
    EXPECT_EQ(printed, c.pages) << c.flags << " " << c.from << "-" << c.to;
  }
}

TEST_F(PrinterTest, AFailedOrAbortedJobAnswersFalseWithItsError) {
  {
    // The user aborts during page 2: nothing more is printed and no file is left.
    TPrinter printer;
    Target(printer, 20);
    TLogPrintout out(3);
    // The abort is raised from inside PrintPage, so page 2 is finished and the loop has to notice
    // before page 3.
    out.OnPage = [&](int page) {
      if (page == 2) printer.SetUserAbort();
    };
    EXPECT_FALSE(printer.Print(nullptr, out, false));
    EXPECT_EQ(printer.GetError(), SP_USERABORT);
    // EndPrinting is still called for an aborted job, so a printout can release there what it took
    // in BeginPrinting.
    EXPECT_EQ(out.Log.back(), "EndPrinting");
    EXPECT_EQ(std::count(out.Log.begin(), out.Log.end(), "PrintPage 3"), 0);
    EXPECT_FALSE(Exists(path));
  }
  {
    // The output cannot be written: the job never starts.
    TPrinter printer;
    Target(printer, 20);
    // Replaces the names set by Target but keeps its resolution. The folder does not exist, so the
    // file cannot be created.
    printer.GetSetup().SetDevNames(u"winspool", u"PDF", u"/nonexistent-dir/x/job.pdf");
    TLogPrintout out(1);
    EXPECT_FALSE(printer.Print(nullptr, out, false));
    EXPECT_EQ(printer.GetError(), SP_OUTOFDISK);
    EXPECT_EQ(std::count(out.Log.begin(), out.Log.end(), "BeginDocument 1-1"), 0);
  }
  {
    // The output's folder goes away during the last page: the job fails at its end.
    TPrinter printer;
    Target(printer, 20);
    TLogPrintout out(2);
    // Page 2 is the last, so the document has begun and its pages are drawn before the folder
    // disappears. Print must still answer false.
    out.OnPage = [&](int page) {
      if (page == 2) qv::testing::RunShell("rm -rf '" + dir + "'");
    };
    EXPECT_FALSE(printer.Print(nullptr, out, false));
    EXPECT_EQ(printer.GetError(), SP_OUTOFDISK);
    EXPECT_FALSE(Exists(path));
  }
  {
    // A cancelled print dialog prints nothing.
    TPrinter printer;
    Target(printer, 20);
    TLogPrintout out(1);
    // True asks for the dialog. No form is installed in this test, and the dialog comes back
    // cancelled, with the same error code as an abort during printing.
    EXPECT_FALSE(printer.Print(nullptr, out, true));
    EXPECT_EQ(printer.GetError(), SP_USERABORT);
    // Not even SetPrintParams or GetDialogInfo may reach the printout before the dialog is
    // accepted.
    EXPECT_TRUE(out.Log.empty());
  }
}

// A dark pixel of pdftoppm's raster: darker than mid grey on average.
bool Dark(const qv::testing::PpmRaster &pdf, int x, int y) {
  const unsigned char *p = pdf.At(x, y);
  // Comparing the sum with 384 avoids a division: 127, 128 and 128 add up to 383 and count as
  // dark, three times 128 does not.
  return p[0] + p[1] + p[2] < 3 * 128;
}

TEST_F(PrinterTest, ThreePagesToThePdfPrinterMatchTheSameDrawingOnARaster) {
  // The shell's command -v prints nothing for a program it cannot find, so empty output means
  // skip.
  if (qv::testing::RunShell("command -v pdftoppm").empty())
    GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
  // Printer and pdftoppm use the same resolution, so one device unit of the job is one pixel of
  // the raster and no scaling is needed.
  constexpr int dpi = 72;
  TPrinter printer;
  Target(printer, dpi);
  TLogPrintout out(3);
  ASSERT_TRUE(printer.Print(nullptr, out, false));
  qv::testing::RunShell("pdftoppm -r " + std::to_string(dpi) + " '" + path + "' '" + dir +
                        "/page'");
  // A DC made from the same device mode reports the geometry the job had. Its origin is the corner
  // of the printable area, while the raster shows the whole sheet; the physical offset links the
  // two.
  HDC probe = CreateDCW(u"winspool", u"PDF", nullptr, printer.GetSetup().GetDevMode());
  int offX = GetDeviceCaps(probe, PHYSICALOFFSETX), offY = GetDeviceCaps(probe, PHYSICALOFFSETY);
  int w = GetDeviceCaps(probe, HORZRES), h = GetDeviceCaps(probe, VERTRES);
  DeleteDC(probe);
  for (int page = 1; page <= 3; ++page) {
    qv::testing::PpmRaster pdf = qv::testing::ReadPpm(dir + "/page-" + std::to_string(page) + ".ppm");
    // The raster must hold the printable area at its offset, or the pixel comparison would run off
    // the sheet.
    ASSERT_GE(pdf.w, w + offX) << page;
    ASSERT_GE(pdf.h, h + offY) << page;
    qv::testing::GdiCanvas ref(w, h);
    DrawPage(ref.dc(), page);
    // Coordinates outside the canvas count as light, so a look at neighbours beyond the edge is
    // harmless. One colour byte is enough, since the drawing is black on a light ground.
    auto refDark = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < w && y < h && (ref.At(x, y) & 0xFF) < 128;
    };
    auto pdfDark = [&](int x, int y) {
      // Moves from printable-area to sheet coordinates before the bounds check.
      x += offX;
      y += offY;
      return x >= 0 && y >= 0 && x < pdf.w && y < pdf.h && Dark(pdf, x, y);
    };
    const auto [ink, differ] = qv::testing::CompareWithinOnePixel(w, h, refDark, pdfDark);
    // Guards against two blank pages agreeing: the box alone gives about 5000 pixels of ink per
    // page number, far above the limit.
    EXPECT_GT(ink, 100 * page) << page;
    // Allows one percent of the ink plus five pixels, so 5000 pixels of ink must give fewer than
    // 55 differences.
    EXPECT_LT(differ, ink / 100 + 5) << "page " << page << ": " << differ << " of " << ink;
  }
}

TEST_F(PrinterTest, MarginsInDeviceUnits) {
  struct Case {
    DWORD flags;
    int inset;
  } cases[] = {
      {0, 600},                              // thousandths of an inch at 600 dpi
      {PSD_INHUNDREDTHSOFMILLIMETERS, 235},  // 1000 / 2.54 = 393; 600 * 393 / 1000 = 235
  };
  for (const Case &c : cases) {
    TPrintDialog::TData data;
    data.PageSetupFlags = PSD_MARGINS | c.flags;
    data.Margin = TRect(1000, 1000, 1000, 1000);
    // The same inset applies to all four sides; in hundredths of a millimetre the division drops
    // 235.8 to 235, and the right edge lands at 4765.
    TRect r = data.InsetByMargin(TRect(0, 0, 5000, 7000), 600, 600);
    EXPECT_EQ(r, TRect(c.inset, c.inset, 5000 - c.inset, 7000 - c.inset)) << c.flags;
  }
}

TEST_F(PrinterTest, SetupRunsPageSetupWithMarginsAndKeepsTheChoice) {
  TPrinter printer;
  int forms = 0;
  qv::commdlg::SetPageSetupForm([&](PAGESETUPDLGW &psd) {
    ++forms;
    EXPECT_NE(psd.Flags & PSD_MARGINS, 0u);
    // Four different values, so that a swapped side would show in the comparison below.
    psd.rtMargin = RECT{500, 600, 700, 800};
    // The device mode sits in a global memory handle: it must be locked to get a pointer, and
    // unlocked once the change is made.
    auto *dm = static_cast<DEVMODEW *>(GlobalLock(psd.hDevMode));
    dm->dmOrientation = DMORIENT_LANDSCAPE;
    GlobalUnlock(psd.hDevMode);
    return true;
  });
  printer.GetSetup().PageSetupFlags |= PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  printer.Setup(nullptr);
  EXPECT_EQ(forms, 1);
  EXPECT_EQ(printer.GetSetup().Margin, TRect(500, 600, 700, 800));
  EXPECT_EQ(printer.GetSetup().PaperSize, TPoint(29700, 21000));  // A4 across, 1/100 mm
  EXPECT_EQ(printer.GetSetup().GetDevMode()->dmOrientation, DMORIENT_LANDSCAPE);

  // Without PSD_MARGINS the print dialog's set-up runs; its copies are kept.
  qv::commdlg::SetPrintForm([](PRINTDLGW &pd) {
    pd.nCopies = 3;
    return true;
  });
  // The page setup form is still installed, so the flag alone decides which of the two dialogs
  // Setup runs.
  printer.GetSetup().PageSetupFlags = 0;
  printer.Setup(nullptr);
  EXPECT_EQ(printer.GetSetup().Copies, 3);
}

// A print dialog that hears its form's messages in its DialogFunction.
class THookedPrintDialog : public TPrintDialog {
 public:
  using TPrintDialog::TPrintDialog;
  INT_PTR DialogFunction(TMsgId msg, TParam1 p1, TParam2 p2) override {
    Heard.push_back(msg);
    // Sampled here because IsModal is false again once Execute has returned.
    if (msg == WM_INITDIALOG) ModalWhileRunning = IsModal();
    return TPrintDialog::DialogFunction(msg, p1, p2);
  }
  std::vector<TMsgId> Heard;
  bool ModalWhileRunning = false;
};

TEST_F(PrinterTest, TheFormsHookReachesDialogFunction) {
  TPrintDialog::TData data;
  qv::commdlg::SetPrintForm([](PRINTDLGW &pd) {
    // The form plays the part of the real dialog and calls the hook itself, which must lead to
    // DialogFunction even with a null window handle.
    if (pd.lpfnPrintHook) pd.lpfnPrintHook(nullptr, WM_INITDIALOG, 0, 0);
    pd.nFromPage = 2;
    pd.nToPage = 4;
    pd.Flags |= PD_PAGENUMS;
    return true;
  });
  THookedPrintDialog dialog(nullptr, data);
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(dialog.Heard, std::vector<TMsgId>{WM_INITDIALOG});
  // Modal while its form runs (a frame disabling its popups leaves it enabled), not after.
  EXPECT_TRUE(dialog.ModalWhileRunning);
  EXPECT_FALSE(dialog.IsModal());
  // What the form wrote into PRINTDLGW has been copied back into the dialog's data.
  EXPECT_EQ(data.FromPage, 2);
  EXPECT_EQ(data.ToPage, 4);
  EXPECT_NE(data.Flags & PD_PAGENUMS, 0u);
  EXPECT_STREQ(qv::Utf16ToUtf8(data.GetDeviceName()).c_str(), "PDF");  // the default printer
  qv::commdlg::SetPrintForm([](PRINTDLGW &) { return false; });
  // The same object runs a second time, and a form that answers false stands for the Cancel
  // button.
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  EXPECT_EQ(data.Error, 0u);  // a cancel is no error
}

// A print dialog from a template of its own, which the object fills once it is set up.
class TTemplatePrintDialog : public TPrintDialog {
 public:
  TTemplatePrintDialog(TData &data) : TPrintDialog(nullptr, data, u"PRINTFORMDLG") {}
  INT_PTR DialogFunction(TMsgId msg, TParam1 p1, TParam2 p2) override {
    // Posted, not done in place, so that the controls are filled only after the handling of
    // WM_INITDIALOG is over; otherwise the dialog's own set-up could overwrite the choices.
    if (msg == WM_INITDIALOG) ::PostMessageW(GetHandle(), WM_APP, 0, 0);
    if (msg != WM_APP) return TPrintDialog::DialogFunction(msg, p1, p2);
    // CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent by hand to make the dialog take
    // the new printer. The rest enters two copies, collation and pages 2 to 3, and the click on
    // IDOK ends Execute.
    HWND dlg = GetHandle();
    ::SendDlgItemMessageW(dlg, cmb4, CB_SETCURSEL, 1, 0);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(cmb4, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dlg, cmb4)));
    ::SetDlgItemTextW(dlg, edt3, u"2");
    ::SendDlgItemMessageW(dlg, chx2, BM_CLICK, 0, 0);
    ::CheckRadioButton(dlg, rad1, rad3, rad3);
    ::SetDlgItemTextW(dlg, edt1, u"2");
    ::SetDlgItemTextW(dlg, edt2, u"3");
    ::SendDlgItemMessageW(dlg, IDOK, BM_CLICK, 0, 0);
    return TRUE;
  }
};

TEST_F(PrinterTest, TemplateFormChoicesComeBackInTheData) {
  // The list is process-wide, so the test empties it again at its end.
  qv::gdi::SetPrinterList({{u"Lab", u"ipp://lab"}});
  TPrintDialog::TData data;
  data.MinPage = 1;
  data.MaxPage = 5;
  TTemplatePrintDialog dialog(data);
  ASSERT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(data.Copies, 2);
  // Masked, so that other flags the dialog sets do not matter.
  EXPECT_EQ(data.Flags & (PD_COLLATE | PD_PAGENUMS), PD_COLLATE | PD_PAGENUMS);
  EXPECT_EQ(data.FromPage, 2);
  EXPECT_EQ(data.ToPage, 3);
  EXPECT_STREQ(qv::Utf16ToUtf8(data.GetDeviceName()).c_str(), "Lab");
  EXPECT_STREQ(qv::Utf16ToUtf8(data.GetOutputName()).c_str(), "ipp://lab");
  qv::gdi::SetPrinterList({});
}

// The rule under test: dmSize plus dmDriverExtra must fit in the length given, and dmSize must
// reach the fields that are read. An exact fit is accepted.
TEST_F(PrinterTest, DeviceModesThatOverrunTheirBufferAreRefused) {
  TPrintDialog::TData data;
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  EXPECT_TRUE(data.SetDevMode(&dm, sizeof dm));
  dm.dmDriverExtra = 16;  // claims bytes past the buffer
  EXPECT_FALSE(data.SetDevMode(&dm, sizeof dm));
  dm.dmDriverExtra = 0;
  dm.dmSize = sizeof(DEVMODEW) + 4;
  EXPECT_FALSE(data.SetDevMode(&dm, sizeof dm));
  dm.dmSize = 8;  // too short to hold the fields read
  EXPECT_FALSE(data.SetDevMode(&dm, sizeof dm));

  // The print dialog refuses such a block rather than reading past it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
  auto *bad = static_cast<DEVMODEW *>(GlobalLock(block));
  bad->dmSize = sizeof(DEVMODEW);
  bad->dmDriverExtra = 4096;
  GlobalUnlock(block);
  PRINTDLGW pd{};
  // PrintDlgW checks this size too; a wrong value would fail the call for another reason.
  pd.lStructSize = sizeof pd;
  pd.hDevMode = block;
  // This form would accept, so the failure has to come from the check on the device mode.
  qv::commdlg::SetPrintForm([](PRINTDLGW &) { return true; });
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
  GlobalFree(block);
}

}  // namespace
