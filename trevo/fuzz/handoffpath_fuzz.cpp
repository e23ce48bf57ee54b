// libFuzzer entry for the hand-off's received paths: any bytes as a whole message, each name
// it decodes through the receiver's check. An accepted path must be absolute and fit an atom.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kernel/single_instance.h"
#include "trevo/startup/singleinstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto files = qv::DecodeHandOff(data, size);
  if (!files) return 0;
  for (const std::u16string &file : *files) {
    std::string reason;
    if (AcceptHandedOverPath(file, &reason)) {
      if (file.empty() || file[0] != u'/' || file.size() > kMaxHandOffPath) __builtin_trap();
    } else if (reason.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
