// A job through CUPS: a private scheduler with a cups-pdf queue, found in the printer list
// and printed to by name; the job lands as a PDF in the job owner's PDF folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printers.h"
#include "platform/testing/shell.h"

namespace {

bool Exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

std::set<std::string> PdfsIn(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pdf") == 0) names.insert(n);
    }
    closedir(d);
  }
  return names;
}

// A scheduler of its own: configuration, spool and socket in a temporary folder.
class PrivateCups {
 public:
  PrivateCups() {
    const char *t = std::getenv("TMPDIR");
    dir = std::string(t && *t ? t : "/tmp") + "/qvcups_" + std::to_string(getpid());
    for (const char *sub : {"", "/spool", "/tmp", "/cache", "/state", "/ppd"})
      mkdir((dir + sub).c_str(), 0755);
    chmod((dir + "/tmp").c_str(), 01777);  // the filters run as another user
    socket = dir + "/cups.sock";
    std::ofstream(dir + "/cupsd.conf")
        << "Listen " << socket << "\nLogLevel warn\n<Location />\n  Order allow,deny\n"
        << "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
        << "  </Limit>\n</Policy>\n";
    std::ofstream(dir + "/cups-files.conf")
        << "ServerRoot " << dir << "\nRequestRoot " << dir << "/spool\nTempDir " << dir
        << "/tmp\nCacheDir " << dir << "/cache\nStateDir " << dir << "/state\nErrorLog " << dir
        << "/error_log\nAccessLog " << dir << "/access_log\nPageLog " << dir
        << "/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
    pid = fork();
    if (pid == 0) {
      std::string c = dir + "/cupsd.conf", s = dir + "/cups-files.conf";
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !Exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~PrivateCups() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    qv::testing::RunShell("rm -rf '" + dir + "'");
  }
  std::string Env() const { return "CUPS_SERVER='" + socket + "' "; }
  std::string dir, socket;
  pid_t pid = -1;
};

TEST(Cups, AJobToACupsPdfQueueLandsAsAPdf) {
  if (!Exists("/usr/sbin/cupsd") || !Exists("/usr/sbin/lpadmin") ||
      !Exists("/usr/lib/cups/backend/cups-pdf"))
    GTEST_SKIP() << "cupsd, lpadmin or printer-driver-cups-pdf not installed";
  if (geteuid() != 0) GTEST_SKIP() << "the cups-pdf backend runs only under a root scheduler";
  if (qv::testing::RunShell("command -v pdfinfo").empty())
    GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
  PrivateCups cups;
  ASSERT_TRUE(Exists(cups.socket)) << "the scheduler did not start";
  int rc = -1;
  qv::testing::RunShell(cups.Env() +
                            "lpadmin -p QvPdf -E -v cups-pdf:/ "
                            "-m lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd 2>&1",
                        &rc);
  ASSERT_EQ(rc, 0);
  setenv("CUPS_SERVER", cups.socket.c_str(), 1);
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

  const passwd *pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  std::string out = std::string(pw->pw_dir) + "/PDF";
  std::set<std::string> before = PdfsIn(out);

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

  std::string landed;
  for (int i = 0; i < 300 && landed.empty(); ++i) {
    for (const std::string &n : PdfsIn(out))
      if (!before.count(n) && n.compare(0, title.size(), title) == 0) landed = out + "/" + n;
    if (landed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(landed.empty()) << "no PDF appeared in " << out;
  // The backend writes the file in place: wait for the job to end.
  for (int i = 0; i < 300; ++i) {
    if (qv::testing::RunShell(cups.Env() + "lpstat -o QvPdf 2>/dev/null").empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string pdf = qv::testing::RunShell("pdfinfo '" + landed + "' 2>&1");
  std::remove(landed.c_str());
  size_t at = pdf.find("Pages:");
  ASSERT_NE(at, std::string::npos) << pdf;
  EXPECT_EQ(std::atoi(pdf.c_str() + at + 6), 2) << pdf;
  qv::gdi::SetPrinterList({});
  unsetenv("CUPS_SERVER");
}

}  // namespace
