// libFuzzer entry for the layout "Text" line reader: any UTF-16 text. No crash, no more
// windows than lines, and every window read has a type of at least 0x10000.
#include <cstddef>
#include <cstdint>
#include <string>

#include "trevo/layouts/layoutrestore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  Layout::TypeText types;
  types.toText = [](DWORD) { return ZEL::String(); };
  types.toId = [](const ZEL::String &t, DWORD *id) {
    const std::u16string s = t.ToStdWString();
    *id = 0;
    for (char16_t c : s) *id = *id * 31 + c;
    return s.size() < 64;
  };
  size_t lines = 1;
  for (char16_t c : text) lines += c == u'\n';
  const auto windows = Layout::ReadTextLines(ZEL::String::FromStdWString(text), types);
  if (windows.size() > lines) __builtin_trap();
  for (const Layout::WinInfo &w : windows)
    if (w.Type() < 0x10000) __builtin_trap();
  return 0;
}
