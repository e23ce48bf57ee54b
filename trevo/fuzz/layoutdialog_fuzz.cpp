// libFuzzer entry for the layout description reader: any UTF-16 text as a "Dialog" value.
// It must parse or refuse without crashing, and what it reads must write back as it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "trevo/layouts/layouts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  Layout::LayoutButtonInfo info;
  if (!info.ReadText(ZEL::String::FromStdWString(text))) return 0;
  Layout::LayoutButtonInfo again;
  if (!again.ReadText(info.Text()) || again.options != info.options) __builtin_trap();
  return 0;
}
