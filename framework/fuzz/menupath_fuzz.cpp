// libFuzzer target: menu trees built from any path strings (the bytes taken as UTF-16 code
// units, one path a line).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/fuzz/menupath_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  std::vector<std::u16string> paths(1);
  for (char16_t c : text) {
    if (c == u'\n')
      paths.emplace_back();
    else
      paths.back() += c;
  }
  fwfuzz::CheckMenuPaths(paths);
  return 0;
}
