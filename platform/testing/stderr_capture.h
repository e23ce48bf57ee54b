// What work writes to the standard error output (file descriptor 2, where the start-up and
// boot logs go), caught through a temporary file and handed back as text.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace qv::testing {

inline std::string CaptureStderr(const std::function<void()> &work) {
  char path[] = "/tmp/qv_stderrXXXXXX";
  const int fd = mkstemp(path);
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(fd, 2);
  work();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

}  // namespace qv::testing
