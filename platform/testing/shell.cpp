/*
 * Runs a shell command through a pipe, gathers its output until end of file, and only then
 * collects the exit status.
 */
#include "platform/testing/shell.h"

#include <sys/wait.h>

#include <cstdio>

namespace qv::testing {

std::string RunShell(const std::string &cmd, int *rc) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) {
    if (rc) *rc = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace qv::testing
