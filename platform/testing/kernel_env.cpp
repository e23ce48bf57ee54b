/*
 * Gives a test private folders by pointing environment variables at a temporary tree, and runs
 * single tests of the same executable in child processes. ScopedKernelFolders changes the
 * environment of the whole process, which a child started later inherits along with the entries
 * passed to it; WaitChild polls that child and turns its end into one number. The debug capture
 * works apart from this: its sink appends to text shared by the process, under a mutex.
 */
#include "platform/testing/kernel_env.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/registry.h"

extern char **environ;

namespace qv::testing {

ScopedTempDir::ScopedTempDir() {
  const char *t = getenv("TMPDIR");
  std::string base = t && *t ? t : "/tmp";
  std::string templ = base + "/qvtest-XXXXXX";
  // When mkdtemp fails, the name is rebuilt from the process id and the mkdir below creates the
  // folder; after a success that mkdir finds the folder in place and changes nothing.
  if (!mkdtemp(templ.data())) templ = base + "/qvtest-" + std::to_string(getpid());
  mkdir(templ.c_str(), 0700);
  path_ = templ;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::u16string ScopedTempDir::wpath() const { return Utf8ToUtf16(path_); }
std::u16string ScopedTempDir::WFile(const std::string &name) const {
  return Utf8ToUtf16(File(name));
}

namespace {
const char *kVars[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME",        "XDG_RUNTIME_DIR",
                       "QUORVANE_MACHINE_DIR", "TMPDIR",        "XDG_STATE_HOME",
                       "XDG_CACHE_HOME"};
// Paired with kVars by index, so both arrays need the same order and length: "tmp" at index 4 is
// the folder for TMPDIR.
const char *kDirs[] = {"config", "data", "runtime", "machine", "tmp", "state", "cache"};
constexpr size_t kFolderCount = sizeof kVars / sizeof kVars[0];
}  // namespace

ScopedKernelFolders::ScopedKernelFolders() {
  for (size_t i = 0; i < kFolderCount; ++i) {
    const char *old = getenv(kVars[i]);
    // The marker keeps an unset variable apart from one set to an empty string, which must come
    // back empty.
    saved_.emplace_back(kVars[i], old ? old : "\1");
    std::string dir = root_.File(kDirs[i]);
    mkdir(dir.c_str(), 0700);
    setenv(kVars[i], dir.c_str(), 1);
  }
  qv::ResetRegistryCache();
}

ScopedKernelFolders::~ScopedKernelFolders() {
  for (auto &[name, value] : saved_) {
    if (value == "\1")
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  // root_ is destroyed after this body, so its folder goes once the variables no longer point into
  // it.
  qv::ResetRegistryCache();
}

std::vector<std::string> ScopedKernelFolders::Environment() const {
  std::vector<std::string> env;
  for (size_t i = 0; i < kFolderCount; ++i) env.push_back(std::string(kVars[i]) + "=" + root_.File(kDirs[i]));
  return env;
}

int StartChildTest(const std::string &name, const std::vector<std::string> &env) {
  std::vector<std::string> all;
  for (char **e = environ; *e; ++e) all.emplace_back(*e);
  for (auto &e : env) all.push_back(e);
  std::vector<char *> envp;
  // Pointers are taken once `all` is complete, because a growing vector moves its strings and
  // would leave them dangling.
  for (auto &e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=" + name;
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string exe = "/proc/self/exe";
  char *argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
  // The child's report goes to standard error only, to keep the parent's output readable.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int r = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return r == 0 ? pid : -1;
}

int WaitChild(int pid, int timeoutMs) {
  // Rejects the -1 of a failed start; waitpid and kill take zero and negative ids as groups of
  // processes.
  if (pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // Death by a signal becomes 128 plus its number, so SIGKILL (9) gives 137.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Blocks until the killed child is reaped, so that no zombie stays behind.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int RunChildTest(const std::string &name, const std::vector<std::string> &env, int timeoutMs) {
  return WaitChild(StartChildTest(name, env), timeoutMs);
}

bool WaitForFile(const std::string &path, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  struct stat st;
  while (stat(path.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TouchFile(const std::string &path) { std::ofstream(path).put('x'); }

namespace {
std::mutex g_debugMutex;
std::u16string g_debugText;
}  // namespace

ScopedDebugCapture::ScopedDebugCapture() {
  {
    std::lock_guard lock(g_debugMutex);
    g_debugText.clear();
  }
  // The sink is a plain function pointer, so the lambda captures nothing and writes to the
  // globals.
  previous_ = qv::SetDebugSink([](const char16_t *text) {
    std::lock_guard lock(g_debugMutex);
    if (text) g_debugText += text;
  });
}

ScopedDebugCapture::~ScopedDebugCapture() { qv::SetDebugSink(previous_); }

std::string ScopedDebugCapture::Text() const {
  std::lock_guard lock(g_debugMutex);
  return qv::Utf16ToUtf8(g_debugText);
}

}  // namespace qv::testing
