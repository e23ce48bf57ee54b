#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// LeakSanitizer: fontconfig keeps its caches (patterns, language sets) until the process ends
// and frees nothing at exit. Only its allocations are exempt; ours are all checked.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer: the races it cannot see through in uninstrumented third-party libraries.
extern "C" const char *__tsan_default_options() { return "suppressions=" QV_TSAN_SUPPRESSIONS; }
#endif

namespace {

// Tests never write into the account's own folders: the home, the user and machine folders and
// the runtime folder of a test program lie in a temporary folder of its own, removed at exit.
// Child programs started by a test inherit the parent's folders (or those the test gives).
std::string g_home;
pid_t g_owner = 0;

void RemoveHome() {
  std::error_code ec;
  // A forked child that exits leaves the folder to the process that made it.
  if (!g_home.empty() && getpid() == g_owner) std::filesystem::remove_all(g_home, ec);
}

void UseTemporaryHome() {
  if (std::getenv("QV_TEST_HOME")) return;
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-test-home-XXXXXX";
  if (!mkdtemp(pattern.data())) return;
  g_home = pattern;
  g_owner = getpid();
  const struct {
    const char *name, *sub;
  } vars[] = {{"HOME", ""},
              {"XDG_CONFIG_HOME", "/config"},
              {"XDG_DATA_HOME", "/data"},
              {"XDG_STATE_HOME", "/state"},
              {"XDG_CACHE_HOME", "/cache"},
              {"XDG_RUNTIME_DIR", "/run"},
              {"QUORVANE_MACHINE_DIR", "/machine"}};
  for (const auto &v : vars) {
    const std::string path = g_home + v.sub;
    mkdir(path.c_str(), 0700);
    setenv(v.name, path.c_str(), 1);
  }
  setenv("QV_TEST_HOME", g_home.c_str(), 1);
  std::atexit(RemoveHome);
}

}  // namespace

int main(int argc, char **argv) {
  // Tests never need a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Tests answer the boxes of the in-process window system themselves.
  setenv("QV_INPROCESS_BOXES", "1", 0);
  UseTemporaryHome();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
