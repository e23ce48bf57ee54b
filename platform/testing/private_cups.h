// A CUPS scheduler of the test's own, with its configuration, spool and socket in a temporary
// folder, and a cups-pdf queue on it; jobs to the queue land as PDFs in that folder too (the
// scheduler runs in a mount namespace of its own that shows it a cups-pdf configuration
// writing there). The scheduler ends with the thread that made it, however that ends (a
// parent-death signal), and holds none of the test's output. Tests that use it skip when
// SkipReason() is not empty.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace qv::testing {

class PrivateCups {
 public:
  // Why a cups-pdf queue cannot be had here (a missing tool, not root, no mount namespace),
  // or empty.
  static std::string SkipReason();

  // Starts the scheduler and waits for its socket.
  PrivateCups();
  // Stops the scheduler, removes its folder and leaves CUPS_SERVER unset.
  ~PrivateCups();
  PrivateCups(const PrivateCups &) = delete;
  PrivateCups &operator=(const PrivateCups &) = delete;

  bool Started() const;
  // Adds the cups-pdf queue name; true when lpadmin succeeded.
  bool AddPdfQueue(const std::string &name);
  // Points this process's CUPS clients at the scheduler.
  void Use() const;
  // The prefix that points a shell command at the scheduler.
  std::string Env() const { return "CUPS_SERVER='" + socket_ + "' "; }

  // The scheduler's process.
  pid_t Pid() const { return pid_; }
  // The folder where cups-pdf writes the jobs, inside the scheduler's folder.
  std::string PdfFolder() const { return dir_ + "/PDF"; }
  static std::set<std::string> PdfsIn(const std::string &folder);
  // Waits for a PDF whose name begins with title and was not in before, then for the queue
  // to empty; the path, or empty when none came.
  std::string WaitForPdf(const std::string &queue, const std::string &title,
                         const std::set<std::string> &before) const;

 private:
  std::string dir_, socket_;
  pid_t pid_ = -1;
};

}  // namespace qv::testing
