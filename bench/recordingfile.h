// Recording files for the opening benchmarks: a temporary file, and the recording the tests'
// builder saves in the system's own compound file.
#pragma once

#include <unistd.h>

#include <string>

#include "data/testing/recording_builder.h"
#include "platform/kernel/file.h"

namespace qvbench {

inline std::string TempPath(const char *name) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "_" + std::to_string(getpid()) +
         ".zeltvo";
}

struct TempFile {
  explicit TempFile(const char *name) : path(ZEL::String::FromUtf8(TempPath(name))) {}
  ~TempFile() { DeleteFileW(path.c_str()); }
  ZEL::String path;
};

}  // namespace qvbench
