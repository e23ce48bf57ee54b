// Test helpers for kernel services: temporary folders behind the folder environment
// variables, and child processes that run one test of the same program.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir &) = delete;
  ScopedTempDir &operator=(const ScopedTempDir &) = delete;
  const std::string &path() const { return path_; }
  std::u16string wpath() const;
  // path() + "/" + name.
  std::string File(const std::string &name) const { return path_ + "/" + name; }
  std::u16string WFile(const std::string &name) const;

 private:
  std::string path_;
};

// Points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR,
// QUORVANE_MACHINE_DIR and TMPDIR
// at subfolders of a temporary folder, and forgets cached registry contents; restores
// both on destruction.
class ScopedKernelFolders {
 public:
  ScopedKernelFolders();
  ~ScopedKernelFolders();
  ScopedKernelFolders(const ScopedKernelFolders &) = delete;
  ScopedKernelFolders &operator=(const ScopedKernelFolders &) = delete;
  const ScopedTempDir &root() const { return root_; }
  // The variables as NAME=value, for a child process.
  std::vector<std::string> Environment() const;

 private:
  ScopedTempDir root_;
  std::vector<std::pair<std::string, std::string>> saved_;  // name, old value ("\1" unset)
};

// Runs the test `name` (Suite.Test, usually a DISABLED_ one) of this program in a child
// process with `env` added to the environment. Returns its exit status (0 = passed), or
// -1 when it ran longer than `timeoutMs` (it is killed then).
int RunChildTest(const std::string &name, const std::vector<std::string> &env,
                 int timeoutMs = 20000);
// Starts such a child and returns its process id without waiting.
int StartChildTest(const std::string &name, const std::vector<std::string> &env);
// Waits for a started child; -1 on timeout (the child is killed).
int WaitChild(int pid, int timeoutMs = 20000);

// Waits until `path` exists; false after `timeoutMs`.
bool WaitForFile(const std::string &path, int timeoutMs = 20000);
void TouchFile(const std::string &path);

// Collects the debug output (OutputDebugString) while it lives, as UTF-8; the sink it
// replaced is put back on destruction. One at a time.
class ScopedDebugCapture {
 public:
  ScopedDebugCapture();
  ~ScopedDebugCapture();
  ScopedDebugCapture(const ScopedDebugCapture &) = delete;
  ScopedDebugCapture &operator=(const ScopedDebugCapture &) = delete;
  std::string Text() const;

 private:
  void (*previous_)(const char16_t *);
};

}  // namespace qv::testing
