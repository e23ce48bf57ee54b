/*
 * Forks a child that limits itself, runs the work and passes the result back as its exit status.
 * The parent measures its own size before the fork, collects the child's status and resource usage
 * with wait4, and turns them into a BoundedRun.
 */
#include "platform/testing/bounded.h"

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

#include "platform/base/sanitizers.h"

namespace qv::testing {

std::string BoundedRun::Describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "%s %d, %.2f s of processor time, %.1f MiB peak",
                exited ? "exit status" : "signal", exited ? exitCode : signal, cpuSeconds,
                static_cast<double>(peakBytes) / (1 << 20));
  return text;
}

namespace {
// The process's virtual and resident sizes in bytes, from /proc/self/statm.
void CurrentSizes(uint64_t &virtualBytes, uint64_t &residentBytes) {
  virtualBytes = residentBytes = 0;
  unsigned long long pages = 0, resident = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    // A partial read counts as none. With a resident size of 0, RunBounded reports the child's
    // whole peak as growth.
    if (std::fscanf(f, "%llu %llu", &pages, &resident) != 2) pages = resident = 0;
    std::fclose(f);
  }
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  virtualBytes = pages * page;
  residentBytes = resident * page;
}
}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

BoundedRun RunBounded(const std::function<int()> &work, const Bounds &bounds) {
  // Output still buffered at the fork would be copied into the child and written twice.
  std::fflush(nullptr);
  BoundedRun run;
  uint64_t virtualBytes = 0, residentBytes = 0;
  CurrentSizes(virtualBytes, residentBytes);
  pid_t pid = fork();
  // The defaults have exited false, so a failed fork is never Clean.
  if (pid < 0) return run;
  if (pid == 0) {
    // This limits processor time, not elapsed time: work that sleeps or blocks is not stopped by
    // it.
    rlimit cpu{static_cast<rlim_t>(bounds.cpuSeconds), static_cast<rlim_t>(bounds.cpuSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(QV_ADDRESS_SANITIZER) && !defined(QV_THREAD_SANITIZER)
    // The sanitizers reserve far more address space than they use; there the peak resident
    // size alone is the bound.
    const auto room = static_cast<rlim_t>(virtualBytes + bounds.memoryBytes);
    rlimit as{room, room};
    setrlimit(RLIMIT_AS, &as);
#endif
    int code = 3;
    try {
      code = work();
    } catch (const std::exception &) {
      // An allocation refused by the address space limit usually arrives here as std::bad_alloc
      // and becomes exit status 4.
      code = 4;
    } catch (...) {
      code = 4;
    }
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent, and stdio
    // flushing with them, hence the flush above.
    _exit(code);
  }
  int status = 0;
  rusage use{};
  while (wait4(pid, &status, 0, &use) < 0) {
  }
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  // The child starts with the parent's resident pages; what it grew by is its own.
  const uint64_t peak = static_cast<uint64_t>(use.ru_maxrss) * 1024;
  run.peakBytes = peak > residentBytes ? peak - residentBytes : 0;
  return run;
}

}  // namespace qv::testing
