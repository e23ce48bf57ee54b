// libFuzzer target: hotkey entries of the user settings store read from any text (the bytes
// taken as UTF-16 code units).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/fuzz/hotkey_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  fwfuzz::CheckHotkeyEntry(text);
  return 0;
}
