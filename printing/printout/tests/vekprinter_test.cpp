// The printer object over the application's printer: the flows of Print and PrintWithOptions
// with the page layout and print dialogs, a failing job, the preview and the OWL printouts'
// face, and a printer without a usable device.
#include "printing/printout/vekprinter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/testing/messaging_fixtures.h"
#include "platform/base/utf16.h"
#include "platform/commdlg/commdlg.h"
#include "platform/gdi/printers.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/private_cups.h"
#include "platform/testing/shell.h"
#include "platform/testing/win_testing.h"
#include "platform/win/msgbox.h"
#include "data/settings/displayinfo.h"
#include "platform/testing/gdi_canvas.h"
#include "printing/printout/channelprintouttp.h"
#include "printing/printout/decoratedprintout.h"
#include "printing/printout/decorators.h"
#include "printing/printout/tests/pdfraster.h"
#include "views/testing/recording_fixture.h"
#include "printing/printout/printdialogdata.h"
#include "printing/printout/printout_res.h"
#include "views/printout/vekprintout.h"

namespace {

// Logs what the print loop asks of it.
class LogPrintout final : public VEKPrintout {
 public:
  LogPrintout() : VEKPrintout(nullptr, ZEL::String(u"Log"), 1, nullptr) {}
  STDMETHODIMP SetDCs(const RECT *rect, HDC drawing, HDC attribute) override {
    log.push_back("SetDCs");
    area = rect ? *rect : RECT{};
    return VEKPrintout::SetDCs(rect, drawing, attribute);
  }
  STDMETHODIMP BeginPrinting() override { return log.push_back("BeginPrinting"), S_OK; }
  STDMETHODIMP BeginDocument(int a, int b) override {
    log.push_back("BeginDocument " + std::to_string(a) + "-" + std::to_string(b));
    return S_OK;
  }
  STDMETHODIMP HasPage(int page) override {
    log.push_back("HasPage " + std::to_string(page));
    return VEKPrintout::HasPage(page);
  }
  STDMETHODIMP EndDocument() override { return log.push_back("EndDocument"), S_OK; }
  STDMETHODIMP EndPrinting() override { return log.push_back("EndPrinting"), S_OK; }
  void DrawPage(int page, owl::TDC &, const RECT &) override {
    log.push_back("PrintPage " + std::to_string(page));
    printed.push_back(page);
  }
  int Paginate() override { return log.push_back("CountPages"), 2; }
  std::vector<std::string> log;
  std::vector<int> printed;
  RECT area{};
};

class PrinterApp : public owl::TApplication, public OwlApp {
 public:
  PrinterApp() : owl::TApplication(u"PrinterApp") {}
  owl::TPrinter *GetPrinter() override { return &printer; }
  void RunPrintPreview(owl::TPrinter &, owl::TPrintout &printout) override {
    previewed = printout.GetTitle();
  }
  owl::TPrinter printer;
  std::u16string previewed;
};

// Print options as the application's are.
class Options final : public qv::ImmortalObject<ITrevoAppPrintDialogData> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ITrevoAppPrintDialogData>(this, iid, out);
  }
  STDMETHODIMP GetShowCommentOption(bool *v) override { return *v = false, S_OK; }
  STDMETHODIMP GetShowPageOptions(bool *v) override { return *v = showPages, S_OK; }
  STDMETHODIMP GetSelectionAvailable(bool *v) override { return *v = false, S_OK; }
  STDMETHODIMP SetShowCommentOption(bool) override { return S_OK; }
  STDMETHODIMP SetShowPageOptions(bool v) override { return showPages = v, S_OK; }
  STDMETHODIMP SetSelectionAvailable(bool) override { return S_OK; }
  STDMETHODIMP GetPrintCommentList(bool *v) override { return *v = false, S_OK; }
  STDMETHODIMP IsChannelSetNotEmpty(bool *v) override { return *v = false, S_OK; }
  STDMETHODIMP SetPrintCommentList(bool) override { return S_OK; }
  STDMETHODIMP SetFifthFlag(bool) override { return S_OK; }
  STDMETHODIMP AssignChannelSet(const ZEL::Bitset &set) override { return pages = set, S_OK; }
  STDMETHODIMP CopyChannelSet(ZEL::Bitset *set) override { return *set = pages, S_OK; }
  STDMETHODIMP GetFlags(DWORD *f) override { return *f = flags, S_OK; }
  STDMETHODIMP SetFlags(DWORD bits, DWORD mask) override {
    return flags = bits | (flags & ~mask), S_OK;
  }
  STDMETHODIMP Clone(ITrevoAppPrintDialogData **) override { return E_NOTIMPL; }
  bool showPages = true;
  DWORD flags = 0;
  ZEL::Bitset pages;
};

// The page layout dialog's stand-in: its answer, and on OK the area it chose.
struct LayoutScript {
  int answer = IDOK;
  RECT area{100, 100, 400, 500};
  int runs = 0;
};
LayoutScript *g_layout = nullptr;

int ScriptedLayout(owl::TWindow *, owl::TPrinter &, IVEKPrintoutEx *printout) {
  ++g_layout->runs;
  if (g_layout->answer == IDOK) {
    CComPtr<IVEKDecoratedPrintout> decorated;
    printout->QueryInterface(IID_IVEKDecoratedPrintout, reinterpret_cast<void **>(&decorated.p));
    decorated->SetPageRect(&g_layout->area);
  }
  return g_layout->answer;
}

// Answers the next print dialog with a click on button id once it is up; before that,
// check runs on it.
struct DialogScript {
  int button = IDCANCEL;
  std::function<void(HWND)> check;
  int shown = 0;
};
DialogScript *g_dialog = nullptr;

void AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dlg = qv::testing::FindWindowByText(nullptr, u"#32770", u"Print");
  if (!dlg || !::IsWindowVisible(dlg)) return;
  ::KillTimer(nullptr, timer);
  ++g_dialog->shown;
  if (g_dialog->check) g_dialog->check(dlg);
  HWND button = ::GetDlgItem(dlg, g_dialog->button);
  RECT r{};
  ::GetClientRect(button, &r);
  qv::testing::ClickAt(button, {r.right / 2, r.bottom / 2});
}

class PrinterTest : public fwtest::FrameworkTest {
 protected:
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(VEK::RegisterPrintoutDecorators(VEK::GetClassRegistry())));
    const char *t = std::getenv("TMPDIR");
    dir = std::string(t && *t ? t : "/tmp") + "/qv_vekprinter_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    Target(dir + "/job.pdf");
    g_layout = &layout;
    g_dialog = &dialog;
    VEKPrinter::SetLayoutRunner(&ScriptedLayout);
    printer.Attach(new VEKPrinter(&app));
    printout.Attach(new LogPrintout);
    // The box that tells where a printout the printer named went.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &box) {
      boxes.push_back(qv::Utf16ToUtf8(box.text));
      return IDOK;
    });
  }
  void TearDown() override {
    qv::win::SetMessageBoxService(nullptr);
    VEKPrinter::SetLayoutRunner(nullptr);
    g_layout = nullptr;
    g_dialog = nullptr;
    qv::commdlg::SetPageSetupForm(nullptr);
    qv::testing::ResetWindowSystem();
    qv::testing::RunShell("rm -rf '" + dir + "'");
  }
  void Target(const std::string &path) {
    owl::TPrintDialog::TData &data = app.printer.GetSetup();
    ASSERT_NE(data.GetDevMode(), nullptr);
    data.GetDevMode()->dmPrintQuality = 72;
    data.SetDevNames(u"winspool", qv::gdi::kPdfPrinterName, qv::Utf8ToUtf16(path).c_str());
  }
  // The next print dialog is answered with button.
  void AnswerWith(int button, std::function<void(HWND)> check = nullptr) {
    dialog.button = button;
    dialog.check = std::move(check);
    ::SetTimer(nullptr, 0, 5, &AnswerDialog);
  }
  bool Printed() const {
    struct stat st;
    return stat((dir + "/job.pdf").c_str(), &st) == 0 && st.st_size > 0;
  }
  qv::testing::ScopedKernelFolders folders;
  PrinterApp app;
  std::string dir;
  LayoutScript layout;
  DialogScript dialog;
  CComPtr<VEKPrinter> printer;
  CComPtr<LogPrintout> printout;
  std::vector<std::string> boxes;
};

TEST_F(PrinterTest, FlagsZeroPrintsAtOnceInThePrintLoopsOrder) {
  ASSERT_EQ(printer->Print(printout, 0), S_OK);
  EXPECT_TRUE(Printed());
  EXPECT_TRUE(boxes.empty());  // the file was named: nothing to tell
  // The decorated printout the job wrapped it in has ended and let it go: ours is its one
  // reference again.
  EXPECT_EQ(printout.p->AddRef(), 2u);
  EXPECT_EQ(printout.p->Release(), 1u);
  EXPECT_EQ(layout.runs, 0);
  // The standard footer asks for the page count of each numbered page it draws.
  EXPECT_EQ(printout->log,
            (std::vector<std::string>{"SetDCs", "CountPages", "BeginPrinting", "BeginDocument 0-1",
                                      "HasPage 0", "CountPages", "PrintPage 0", "HasPage 1",
                                      "CountPages", "PrintPage 1", "EndDocument", "EndPrinting"}));
}

TEST_F(PrinterTest, ThePageLayoutDialogFirst) {
  // OK: printed at once in the area chosen, without a print dialog.
  ASSERT_EQ(printer->Print(printout, kPrintPageLayoutFirst), S_OK);
  EXPECT_EQ(layout.runs, 1);
  EXPECT_EQ(dialog.shown, 0);
  EXPECT_EQ(printout->printed, (std::vector<int>{0, 1}));
  EXPECT_EQ(printout->area.left, layout.area.left);
  EXPECT_LT(printout->area.bottom, layout.area.bottom);  // the footers above its bottom

  // Cancel: nothing printed, and S_OK.
  printout->printed.clear();
  std::remove((dir + "/job.pdf").c_str());
  layout.answer = IDCANCEL;
  EXPECT_EQ(printer->Print(printout, kPrintPageLayoutFirst), S_OK);
  EXPECT_TRUE(printout->printed.empty());
  EXPECT_FALSE(Printed());
}

TEST_F(PrinterTest, ACancelledPrintDialogAnswersSFalse) {
  AnswerWith(IDCANCEL);
  EXPECT_EQ(printer->Print(printout, kPrintDialogFirst), S_FALSE);
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_TRUE(printout->printed.empty());
  AnswerWith(IDOK);
  EXPECT_EQ(printer->Print(printout, kPrintDialogFirst), S_OK);
  EXPECT_EQ(printout->printed, (std::vector<int>{0, 1}));
}

TEST_F(PrinterTest, AFailingJobAnswersAFailure) {
  Target(dir + "/missing/folder/job.pdf");
  const HRESULT hr = printer->Print(printout, 0);
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  // The OWL face says so too.
  class Page final : public owl::TPrintout {
   public:
    Page() : owl::TPrintout(u"Page") {}
    void PrintPage(int, owl::TRect &, owl::uint) override {}
  } page;
  VEKPrinterOwlFace *face = VEKPrinterOwlFaceOf(printer);
  ASSERT_NE(face, nullptr);
  EXPECT_FALSE(face->PrintOwl(page, false));
  Target(dir + "/job.pdf");
  EXPECT_TRUE(face->PrintOwl(page, false));
}

TEST_F(PrinterTest, PrintWithOptionsRunsBothDialogsAndHandsOverTheChoices) {
  Options options;
  options.flags = 0x80000000u;
  // Layout OK, then the print dialog with the page range 1 to the page count.
  AnswerWith(IDOK, [](HWND dlg) {
    WCHAR list[32] = {};
    ::GetDlgItemTextW(dlg, kIdPageListEdit, list, 32);
    EXPECT_EQ(std::u16string(list), u"1-2");
  });
  ASSERT_EQ(printer->PrintWithOptions(printout, 3, &options, nullptr, nullptr), S_OK);
  EXPECT_EQ(layout.runs, 1);
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(printout->printed, (std::vector<int>{0, 1}));
  // The sign bit unchanged, the current page chosen by default.
  EXPECT_EQ(DWORD(printout->Flags()), 0x80000001u);

  // Cancelling either dialog prints nothing and answers S_OK; the print dialog is shown
  // after a cancelled layout as well.
  for (int cancelLayout : {1, 0}) {
    printout->printed.clear();
    layout.answer = cancelLayout ? IDCANCEL : IDOK;
    AnswerWith(cancelLayout ? IDOK : IDCANCEL);
    const int shown = dialog.shown;
    EXPECT_EQ(printer->PrintWithOptions(printout, 3, &options, nullptr, nullptr), S_OK);
    EXPECT_EQ(dialog.shown, shown + 1);
    EXPECT_TRUE(printout->printed.empty()) << cancelLayout;
  }
}

TEST_F(PrinterTest, APrinterWithAnErrorCannotPrint) {
  VARIANT_BOOL can = VARIANT_FALSE;
  ASSERT_EQ(printer->CanPrint(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  app.printer.GetSetup().Error = PDERR_NODEFAULTPRN;
  ASSERT_EQ(printer->CanPrint(&can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  int setups = 0;
  qv::commdlg::SetPageSetupForm([&](PAGESETUPDLGW &) { return ++setups, true; });
  EXPECT_EQ(printer->PageSetup(), S_OK);
  EXPECT_EQ(setups, 0);
  EXPECT_EQ(printer->Print(printout, 0), E_FAIL);
  EXPECT_EQ(printer->Preview(printout), E_FAIL);
  EXPECT_EQ(printer->PrintWithOptions(printout, 0, nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_TRUE(printout->log.empty());
  app.printer.GetSetup().Error = 0;
  EXPECT_EQ(printer->Print(nullptr, 0), E_FAIL);

  // With a usable printer PageSetup asks for the margins.
  EXPECT_EQ(printer->PageSetup(), S_OK);
  EXPECT_EQ(setups, 1);
  EXPECT_NE(app.printer.GetSetup().PageSetupFlags & PSD_MARGINS, 0u);
}

TEST_F(PrinterTest, PreviewShowsTheAdapterThroughTheApplicationsFrame) {
  EXPECT_EQ(printer->Preview(printout), S_OK);
  EXPECT_EQ(app.previewed, u"Log");
}

}  // namespace

namespace {

// The zoom view's printout of a two-record recording printed through the printer object to
// the PDF printer, against the same decorated page drawn on a raster DC of its resolution.
TEST_F(PrinterTest, AChannelPrintoutToThePdfPrinterIsItsPageAsVectorsAndText) {
  if (qv::testing::RunShell("command -v pdftoppm").empty())
    GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
  std::vector<float> wave(1000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = float(std::sin(double(i) / 40.0) * 8.0);
  drawtest::Recording rec({{{wave}}, {{wave}}});
  TrevoDisplayInfo settings{8};
  TrevoLib::ChannelsDisplayInfo channels(1);
  (*channels.shown)[0] = 1;
  (*channels.heights)[0] = 1.0f;
  (*channels.ranges)[0] = {10.0, -10.0};
  TrevoLib::PrintOutOptions options;
  options.title = ZEL::String(u"Two records");
  options.footerText = ZEL::String(u"Printed");
  auto make = [&] {
    CComPtr<TrevoLib::TrevoChannelPrintoutTP> p;
    p.Attach(new TrevoLib::TrevoChannelPrintoutTP(options, channels, &settings, rec.data, {0, 0},
                                                  {1, 999}, RECT{}, nullptr));
    return p;
  };
  app.printer.GetSetup().GetDevMode()->dmPrintQuality = 150;
  ASSERT_EQ(printer->Print(make(), 0), S_OK);
  ASSERT_TRUE(Printed());
  qv::testing::RunShell("pdftoppm -r 150 -f 1 -l 1 '" + dir + "/job.pdf' '" + dir + "/page'");
  const printtest::Raster pdf = printtest::ReadPpm(dir + "/page-1.ppm");
  owl::TPrintDialog::TData &data = app.printer.GetSetup();
  HDC probe = CreateDCW(u"winspool", qv::gdi::kPdfPrinterName, nullptr, data.GetDevMode());
  ASSERT_NE(probe, nullptr);
  const int offX = GetDeviceCaps(probe, PHYSICALOFFSETX), offY = GetDeviceCaps(probe, PHYSICALOFFSETY);
  const int w = GetDeviceCaps(probe, HORZRES), h = GetDeviceCaps(probe, VERTRES);
  qv::testing::GdiCanvas ref(w, h, RGB(255, 255, 255), probe);
  DeleteDC(probe);
  {
    CComPtr<DecoratedPrintout> decorated;
    decorated.Attach(new DecoratedPrintout(&data, make()));
    const RECT page{0, 0, w, h};
    decorated->SetDCs(&page, ref.dc(), nullptr);
    decorated->CountPages(nullptr);
    decorated->PrintPage(0, nullptr);
  }
  ASSERT_GE(pdf.w, w + offX);
  const printtest::Comparison c = printtest::Compare(pdf, ref, offX, offY);
  EXPECT_GT(c.ink, 2000);
  // Drawn from vectors the strokes' and glyphs' edges are smoothed: the same page, with its
  // edges differing.
  EXPECT_LT(c.differ, c.ink / 6 + 5) << c.differ << " of " << c.ink;
  // Its title is text, and the page holds no image (pdfimages lists a heading of two lines).
  const std::string text = qv::testing::RunShell("pdftotext '" + dir + "/job.pdf' -");
  EXPECT_NE(text.find("Two records"), std::string::npos) << text;
  if (!qv::testing::RunShell("command -v pdfimages").empty())
    EXPECT_EQ(std::atoi(qv::testing::RunShell("pdfimages -list '" + dir + "/job.pdf' | wc -l").c_str()), 2);
}

}  // namespace

namespace {

// The printer chosen in the print dialog of one print is the printer of the next one.
TEST_F(PrinterTest, APrinterChosenInOnePrintIsThePrinterOfTheNext) {
  qv::gdi::SetPrinterList({{u"Office", u"usb://office"}});
  auto comboText = [](HWND dlg) {
    WCHAR text[64] = {};
    ::GetDlgItemTextW(dlg, 1139, text, 64);
    return std::u16string(text);
  };
  AnswerWith(IDOK, [&](HWND dlg) {
    HWND combo = ::GetDlgItem(dlg, 1139);
    const LRESULT at = ::SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1),
                                      reinterpret_cast<LPARAM>(u"Office"));
    ASSERT_GE(at, 0);
    ::SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1139, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  });
  EXPECT_EQ(printer->ShowPrintDialog(), S_OK);
  EXPECT_EQ(std::u16string(app.printer.GetSetup().GetDeviceName()), u"Office");
  std::u16string shown;
  AnswerWith(IDCANCEL, [&](HWND dlg) { shown = comboText(dlg); });
  EXPECT_EQ(printer->Print(printout, kPrintDialogFirst), S_FALSE);
  EXPECT_EQ(shown, u"Office");
  qv::gdi::SetPrinterList({});
}

}  // namespace

namespace {

// Two pages with a block of ink each, under a title of this process's own: cups-pdf names
// its output after the title.
class InkPrintout final : public VEKPrintout {
 public:
  explicit InkPrintout(const std::u16string &title)
      : VEKPrintout(nullptr, ZEL::String(title.c_str()), 1, nullptr) {}
  void DrawPage(int, owl::TDC &dc, const RECT &) override {
    RECT r{100, 100, 400, 300};
    ::FillRect(dc.GetHDC(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  int Paginate() override { return 2; }
};

// A private scheduler with a cups-pdf queue, up before the fixture's printer asks CUPS for
// its queues: the client keeps the first server it finds.
struct CupsFirst {
  CupsFirst() : skip(qv::testing::PrivateCups::SkipReason()) {
    if (!skip.empty()) return;
    cups = std::make_unique<qv::testing::PrivateCups>();
    added = cups->Started() && cups->AddPdfQueue("QvVekPdf");
    cups->Use();
  }
  std::string skip;
  std::unique_ptr<qv::testing::PrivateCups> cups;
  bool added = false;
};

class CupsPrinterTest : private CupsFirst, public PrinterTest {
 protected:
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(added) << "no cups-pdf queue on the private scheduler";
    PrinterTest::SetUp();
  }
  void TearDown() override {
    if (!skip.empty()) return;
    qv::gdi::SetPrinterList({});
    PrinterTest::TearDown();
  }
  qv::testing::PrivateCups &Cups() { return *cups; }
};

// A job through the printer object to a cups-pdf queue lands as a PDF of the printout's
// pages.
TEST_F(CupsPrinterTest, AJobToACupsPdfQueueLandsAsAPdf) {
  qv::gdi::UseSystemPrinters();
  ASSERT_TRUE(qv::gdi::IsSystemQueue(u"QvVekPdf"));
  app.printer.GetSetup().SetDevNames(u"winspool", u"QvVekPdf", nullptr);

  const std::string title = "QvVekJob" + std::to_string(getpid());
  const std::set<std::string> before = qv::testing::PrivateCups::PdfsIn(Cups().PdfFolder());
  CComPtr<InkPrintout> job;
  job.Attach(new InkPrintout(std::u16string(title.begin(), title.end())));
  EXPECT_EQ(printer->Print(job, 0), S_OK);

  const std::string landed = Cups().WaitForPdf("QvVekPdf", title, before);
  ASSERT_FALSE(landed.empty()) << "no PDF appeared in " << Cups().PdfFolder();
  const std::string info = qv::testing::RunShell("pdfinfo '" + landed + "' 2>&1");
  std::remove(landed.c_str());
  const size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(std::atoi(info.c_str() + at + 6), 2) << info;
}

}  // namespace
