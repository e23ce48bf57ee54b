// A job through CUPS: a private scheduler with a cups-pdf queue, found in the printer list
// and printed to by name; the job lands as a PDF in the scheduler's own folder. A scheduler
// ends with the test process that held it, killed or not.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printers.h"
#include "platform/testing/private_cups.h"
#include "platform/testing/shell.h"

namespace {

// The job holds the pages' text as text and their shapes as vectors, as a PDF file's do.
TEST(Cups, AJobToACupsPdfQueueLandsAsAPdfOfTextAndVectors) {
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

  const std::set<std::string> before = qv::testing::PrivateCups::PdfsIn(cups.PdfFolder());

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
    const std::u16string words = page == 0 ? u"Queued trace" : u"Second page";
    TextOutW(dc, 100, 40, words.c_str(), int(words.size()));
    const POINT wave[] = {{100, 400}, {200, 340}, {300, 400}, {400, 340}};
    Polyline(dc, wave, 4);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  const std::string landed = cups.WaitForPdf("QvPdf", title, before);
  ASSERT_FALSE(landed.empty()) << "no PDF appeared in " << cups.PdfFolder();
  std::string pdf = qv::testing::RunShell("pdfinfo '" + landed + "' 2>&1");
  // "pdfimages -list" and "pdffonts" print two heading lines and one line an image or a font.
  // (The queue's PostScript pass keeps the words as text in their font, not their letters'
  // codes, so that pdftotext cannot read them back.)
  const std::string images = qv::testing::RunShell("pdfimages -list '" + landed + "' | wc -l");
  const std::string fonts = qv::testing::RunShell("pdffonts '" + landed + "' | wc -l");
  std::remove(landed.c_str());
  EXPECT_EQ(std::atoi(images.c_str()), 2) << images;
  EXPECT_GT(std::atoi(fonts.c_str()), 2) << fonts;
  size_t at = pdf.find("Pages:");
  ASSERT_NE(at, std::string::npos) << pdf;
  EXPECT_EQ(std::atoi(pdf.c_str() + at + 6), 2) << pdf;
  qv::gdi::SetPrinterList({});
}

// Whether the process is there and not only a zombie waiting to be reaped.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits up to a minute for the condition, polling.
bool WaitFor(const std::function<bool()> &condition) {
  for (int i = 0; i < 600; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

// The test process below: starts a scheduler, names its process in $QV_CUPS_PID_FILE and
// waits to be killed.
TEST(Cups, DISABLED_HoldsASchedulerUntilKilled) {
  const char *file = std::getenv("QV_CUPS_PID_FILE");
  if (!file) GTEST_SKIP() << "run by Cups.ASchedulerEndsWithTheTestProcessThatHeldIt";
  qv::testing::PrivateCups cups;
  ASSERT_TRUE(cups.Started());
  const std::string part = std::string(file) + ".part";
  std::ofstream(part) << cups.Pid() << "\n";
  std::rename(part.c_str(), file);
  WaitFor([] { return false; });
}

// A test process that dies without its destructors (an abort, a kill) leaves no scheduler
// behind to hold the runner's output.
TEST(Cups, ASchedulerEndsWithTheTestProcessThatHeldIt) {
  const std::string skip = qv::testing::PrivateCups::SkipReason();
  if (!skip.empty()) GTEST_SKIP() << skip;
  const char *t = std::getenv("TMPDIR");
  const std::string tmp = t && *t ? t : "/tmp";
  const std::string file = tmp + "/qvcups_pid_" + std::to_string(getpid());
  std::remove(file.c_str());
  // The holder's environment: this one and the file, made before the fork.
  std::vector<std::string> env{"QV_CUPS_PID_FILE=" + file};
  for (char **e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    execle("/proc/self/exe", "cups_holder", "--gtest_also_run_disabled_tests",
           "--gtest_filter=Cups.DISABLED_HoldsASchedulerUntilKilled", static_cast<char *>(nullptr),
           envp.data());
    _exit(127);
  }
  pid_t scheduler = -1;
  const bool named = WaitFor([&] {
    std::ifstream in(file);
    return bool(in >> scheduler) && scheduler > 0;
  });
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  std::remove(file.c_str());
  qv::testing::RunShell("rm -rf '" + tmp + "/qvcups_" + std::to_string(holder) + "'");
  ASSERT_TRUE(named) << "the test process named no scheduler";
  EXPECT_TRUE(WaitFor([&] { return !Running(scheduler); }))
      << "the scheduler " << scheduler << " outlived the test process that held it";
  if (Running(scheduler)) kill(scheduler, SIGKILL);
}

}  // namespace
