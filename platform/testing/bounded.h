// Runs a piece of work in a child process under a ceiling of processor time and memory, so
// that a test of damaged input can show a clean result in bounded time and memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::testing {

struct Bounds {
  int cpuSeconds = 60;                         // the child is killed past this
  uint64_t memoryBytes = uint64_t{512} << 20;  // memory the work may add
};

struct BoundedRun {
  bool exited = false;  // exited normally (not killed, not crashed)
  int exitCode = -1;    // its exit status when it did
  int signal = 0;       // the signal that ended it otherwise
  double cpuSeconds = 0;
  uint64_t peakBytes = 0;  // how far the child grew past the resident size it started with
  // True when it exited with 0 within both bounds.
  bool Clean(const Bounds &b) const {
    return exited && exitCode == 0 && peakBytes <= b.memoryBytes && cpuSeconds <= b.cpuSeconds;
  }
  std::string Describe() const;
};

// Forks; the child runs `work` and exits with what it returns. Without a sanitizer the
// child's address space is also limited to its size at the fork plus the memory bound, so an
// allocation past it fails there instead of succeeding.
BoundedRun RunBounded(const std::function<int()> &work, const Bounds &bounds = {});

// The bytes of a file, empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string &path);

}  // namespace qv::testing
