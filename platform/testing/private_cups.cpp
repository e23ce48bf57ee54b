#include "platform/testing/private_cups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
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

constexpr const char *kCupsPdfConf = "/etc/cups/cups-pdf.conf";

// In a child: a mount namespace of its own in which conf stands over the system's cups-pdf
// configuration; false when it cannot be had.
bool OwnCupsPdfConf(const char *conf) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(conf, kCupsPdfConf, nullptr, MS_BIND, nullptr) == 0;
}

// Whether a child can have its own mount namespace here (root in a container may not).
bool MountNamespaceWorks() {
  const pid_t child = fork();
  if (child == 0) _exit(unshare(CLONE_NEWNS) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

std::string PrivateCups::SkipReason() {
  if (!Exists("/usr/sbin/cupsd") || !Exists("/usr/sbin/lpadmin") ||
      !Exists("/usr/lib/cups/backend/cups-pdf"))
    return "cupsd, lpadmin or printer-driver-cups-pdf not installed";
  if (geteuid() != 0) return "the cups-pdf backend runs only under a root scheduler";
  if (RunShell("command -v pdfinfo").empty()) return "pdfinfo (poppler-utils) not installed";
  if (!Exists(kCupsPdfConf) || !MountNamespaceWorks())
    return "no mount namespace to give cups-pdf a configuration of the test's own";
  return {};
}

PrivateCups::PrivateCups() {
  const char *t = std::getenv("TMPDIR");
  dir_ = std::string(t && *t ? t : "/tmp") + "/qvcups_" + std::to_string(getpid());
  for (const char *sub : {"", "/spool", "/tmp", "/cache", "/state", "/ppd", "/PDF", "/pdfspool"})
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
  // The system's cups-pdf settings, with every folder it writes in this one.
  {
    std::ifstream system(kCupsPdfConf);
    std::ofstream own(dir_ + "/cups-pdf.conf");
    for (std::string line; std::getline(system, line);) {
      const size_t word = line.find_first_not_of(" \t");
      const std::string key = word == std::string::npos
                                  ? ""
                                  : line.substr(word, line.find_first_of(" \t", word) - word);
      if (key != "Out" && key != "AnonDirName" && key != "Spool" && key != "Log")
        own << line << "\n";
    }
    own << "Out " << PdfFolder() << "\nAnonDirName " << PdfFolder() << "\nSpool " << dir_
        << "/pdfspool\nLog " << dir_ << "\n";
  }
  const std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf",
                    pdfConf = dir_ + "/cups-pdf.conf", out = dir_ + "/cupsd.out";
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Killed when the thread that started it ends, even by SIGKILL; gone at once if that
    // happened before the signal was asked for.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    // None of the test's descriptors: a runner waiting for the test's output waits for the
    // test alone.
    const int null = open("/dev/null", O_RDONLY);
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || log < 0 || dup2(null, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0)
      _exit(125);
    closefrom(3);
    if (!OwnCupsPdfConf(pdfConf.c_str())) _exit(124);
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100 && !Exists(socket_) && pid_ > 0; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;  // it ended before its socket came
      break;
    }
    Pause(100);
  }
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
