// Any UTF-16 text read as a version: no crash, and the text forms of what was read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "utility/text/stringstream.h"
#include "utility/system/versionnumber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  for (char16_t &c : text)
    if (c == 0) c = u' ';
  ZEL::IStringStream in{ZEL::String(text.c_str())};
  ZEL::VersionNumber v;
  ZEL::VersionNumber::Read(in, v);
  (void)v.DisplayText();
  (void)ZEL::VersionNumber::FromHalves(v.HighPart(), v.LowPart());
  return 0;
}
