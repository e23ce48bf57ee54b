#include "platform/testing/private_cups.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/testing/shell.h"

namespace qv::testing {
namespace {

bool Exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::string PrivateCups::SkipReason() {
  if (!Exists("/usr/sbin/cupsd") || !Exists("/usr/sbin/lpadmin") ||
      !Exists("/usr/lib/cups/backend/cups-pdf"))
    return "cupsd, lpadmin or printer-driver-cups-pdf not installed";
  if (geteuid() != 0) return "the cups-pdf backend runs only under a root scheduler";
  if (RunShell("command -v pdfinfo").empty()) return "pdfinfo (poppler-utils) not installed";
  return {};
}

PrivateCups::PrivateCups() {
  const char *t = std::getenv("TMPDIR");
  dir_ = std::string(t && *t ? t : "/tmp") + "/qvcups_" + std::to_string(getpid());
  for (const char *sub : {"", "/spool", "/tmp", "/cache", "/state", "/ppd"})
    mkdir((dir_ + sub).c_str(), 0755);
  chmod((dir_ + "/tmp").c_str(), 01777);  // the filters run as another user
  socket_ = dir_ + "/cups.sock";
  std::ofstream(dir_ + "/cupsd.conf")
      << "Listen " << socket_ << "\nLogLevel warn\n<Location />\n  Order allow,deny\n"
      << "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
      << "  </Limit>\n</Policy>\n";
  std::ofstream(dir_ + "/cups-files.conf")
      << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nTempDir " << dir_
      << "/tmp\nCacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\nErrorLog " << dir_
      << "/error_log\nAccessLog " << dir_ << "/access_log\nPageLog " << dir_
      << "/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
  pid_ = fork();
  if (pid_ == 0) {
    std::string c = dir_ + "/cupsd.conf", s = dir_ + "/cups-files.conf";
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100 && !Exists(socket_); ++i) Pause(100);
}

PrivateCups::~PrivateCups() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  unsetenv("CUPS_SERVER");
  RunShell("rm -rf '" + dir_ + "'");
}

bool PrivateCups::Started() const { return Exists(socket_); }

bool PrivateCups::AddPdfQueue(const std::string &name) {
  int rc = -1;
  RunShell(Env() + "lpadmin -p '" + name +
               "' -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd 2>&1",
           &rc);
  return rc == 0;
}

void PrivateCups::Use() const { setenv("CUPS_SERVER", socket_.c_str(), 1); }

std::string PrivateCups::PdfFolder() {
  const passwd *pw = getpwuid(geteuid());
  return std::string(pw ? pw->pw_dir : "/root") + "/PDF";
}

std::set<std::string> PrivateCups::PdfsIn(const std::string &folder) {
  std::set<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pdf") == 0) names.insert(n);
    }
    closedir(d);
  }
  return names;
}

std::string PrivateCups::WaitForPdf(const std::string &queue, const std::string &title,
                                    const std::set<std::string> &before) const {
  const std::string out = PdfFolder();
  std::string landed;
  for (int i = 0; i < 300 && landed.empty(); ++i) {
    for (const std::string &n : PdfsIn(out))
      if (!before.count(n) && n.compare(0, title.size(), title) == 0) landed = out + "/" + n;
    if (landed.empty()) Pause(100);
  }
  if (landed.empty()) return {};
  // The backend writes the file in place: wait for the job to end.
  for (int i = 0; i < 300; ++i) {
    if (RunShell(Env() + "lpstat -o '" + queue + "' 2>/dev/null").empty()) break;
    Pause(100);
  }
  Pause(200);
  return landed;
}

}  // namespace qv::testing
