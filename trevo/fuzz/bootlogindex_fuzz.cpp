// libFuzzer entry for the start-up-log index reader: any bytes as "ZELQuorvaneBootLogs.ini".
// The reader must not crash, and what it keeps lies in the index's ranges.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "trevo/startup/startup.h"

namespace {

const std::string &Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/qvfuzz-bootlog-XXXXXX";
    const char *made = ::mkdtemp(pattern);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string folder = Folder();
  std::ofstream(folder + kBootLogIndexName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), std::streamsize(size));
  BootLogIndex::LatestBootLogId = 1;
  BootLogIndex::NumberOfBootLogs = 100;
  BootLogIndex::Read(ZEL::String::FromUtf8(folder));
  if (BootLogIndex::LatestBootLogId < 1 || BootLogIndex::LatestBootLogId > 1000) __builtin_trap();
  if (BootLogIndex::NumberOfBootLogs < 1 || BootLogIndex::NumberOfBootLogs > 1000) __builtin_trap();
  return 0;
}
