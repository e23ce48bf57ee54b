// Process start to the first painted main window on the desktop (the start-up log's "Main
// window shown", written when the presenter first shows the frame), against a bare Qt program
// from its start to its first painted window, on the same display in the same run. Needs a
// desktop (run the benchmarks under xvfb-run); without DISPLAY it reports an error and is
// not measured.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.h"

namespace {

namespace fs = std::filesystem;

std::string ProgramBeside(const char *name) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / name).string();
}

// Starts program with its own folders under root; its standard output goes to out.
pid_t Start(const std::string &program, const std::string &root, const std::string &out) {
  fs::create_directories(root + "/tmp");
  fs::create_directories(root + "/run");
  ::chmod((root + "/run").c_str(), 0700);
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("QUORVANE_MACHINE_DIR", (root + "/machine").c_str(), 1);
  ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("QV_HEADLESS");
  ::unsetenv("ZELTRACE");
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
  ::_exit(127);
}

bool FileHolds(const std::string &path, const std::string &text) {
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

// Waits until path holds text, or the child ends, or 60 s pass; true when it was seen.
bool WaitFor(pid_t child, const std::string &path, const std::string &text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (FileHolds(path, text)) return true;
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return FileHolds(path, text);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

void Stop(pid_t child) {
  if (child <= 0) return;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// firstRun: every timed start is a first-ever start (empty folders: the desktop registration
// and the user settings are written by the start itself); else starts after the first.
void StartupToFirstPaint(benchmark::State &state, bool firstRun) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run the start-up benchmark on a desktop (xvfb-run)");
    return;
  }
  const std::string program = ProgramBeside("quorvane");
  const std::string bare = ProgramBeside("quorvane_bench_bareqt");
  char pattern[] = "/tmp/qv-startup-bench-XXXXXX";
  const char *made = ::mkdtemp(pattern);
  if (!made) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string root = made;
  const std::string bootLog = "/machine/Morvelanthics/Quorvane9Reader/ZELTrevoBootLog1-Latest.txt";
  // A start after the first gets the desktop registration and the user settings that a first
  // run writes, copied in, untimed, from one first run; the machine folder (logs, disk
  // buffers) is new each time.
  if (!firstRun) {
    const pid_t first = Start(program, root + "/w", root + "/w.out");
    const bool shown = WaitFor(first, root + "/w" + bootLog, ": Main window shown");
    Stop(first);
    if (!shown) {
      state.SkipWithError("the program's first run logged no painted main window");
      return;
    }
  }
  const auto prepare = [&](int n) {
    const std::string folder = root + "/q" + std::to_string(n);
    std::error_code error;
    fs::create_directories(folder, error);
    if (firstRun) return;
    for (const char *kept : {"/data", "/config"})
      fs::copy(root + "/w" + kept, folder + kept, fs::copy_options::recursive, error);
  };
  int run = 0;
  prepare(run);
  pid_t subjectChild = -1, baselineChild = -1;
  bool subjectSeen = false, baselineSeen = false;
  qvbench::Paired(
      state,
      [&] {
        const std::string folder = root + "/q" + std::to_string(run);
        subjectChild = Start(program, folder, folder + ".out");
        subjectSeen =
            WaitFor(subjectChild, folder + bootLog, ": Main window shown");
      },
      [&] {
        const std::string folder = root + "/b" + std::to_string(run);
        baselineChild = Start(bare, folder, folder + ".out");
        baselineSeen = WaitFor(baselineChild, folder + ".out", "painted");
      },
      [&]() -> const char * {
        Stop(subjectChild);
        Stop(baselineChild);
        prepare(++run);
        if (!baselineSeen) return "the bare Qt program painted no window";
        if (!subjectSeen) return "the program logged no painted main window";
        return nullptr;
      });
  std::error_code error;
  fs::remove_all(root, error);
}
void BM_StartupToFirstPaintedMainWindow(benchmark::State &state) {
  StartupToFirstPaint(state, false);
}
BENCHMARK(BM_StartupToFirstPaintedMainWindow)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FirstEverStartupToFirstPaintedMainWindow(benchmark::State &state) {
  StartupToFirstPaint(state, true);
}
BENCHMARK(BM_FirstEverStartupToFirstPaintedMainWindow)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
