// libFuzzer target: a document's "MenuSettings" stream read from any bytes.
#include <cstddef>
#include <cstdint>

#include "framework/fuzz/command_settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fwfuzz::CheckMenuSettings(std::string(reinterpret_cast<const char *>(data), size));
  return 0;
}
