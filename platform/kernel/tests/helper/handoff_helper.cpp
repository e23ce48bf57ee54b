// A stand-in for the program's start-up in the hand-off tests:
//   qv_handoff_helper <log file> [file names...]
// The first instance writes "first" to the log, then a line per handed-over name, and runs
// until killed; a later instance hands its names over and exits 0 when they were taken
// (1 when not, 2 when the instance could not be set up).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/single_instance.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::string logPath = argv[1];
  auto append = [&](const std::string &line) {
    if (FILE *f = std::fopen(logPath.c_str(), "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  };
  qv::SingleInstance instance(u"QvHandOffTest");
  if (instance.IsFirst()) {
    if (!instance.Listen([&](const std::vector<std::u16string> &files) {
          for (auto &f : files) append(qv::Utf16ToUtf8(f));
        }))
      return 2;
    append("first");
    for (;;) pause();
  }
  if (!instance.AlreadyExists()) return 2;
  std::vector<std::u16string> files;
  for (int i = 2; i < argc; ++i) files.push_back(qv::Utf8ToUtf16(argv[i]));
  return instance.HandOff(files) ? 0 : 1;
}
