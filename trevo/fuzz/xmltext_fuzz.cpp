// libFuzzer target: a device's settings description from any bytes (read as UTF-8 and as
// UTF-16) turned into indented text. No crash, and every line is an element or an attribute:
// at most one line per '<' or '=' of the input, each ending in "\r\n".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "utility/text/xmltext.h"

namespace {

void Check(const ZEL::String &xml, size_t markup) {
  const std::u16string text = GetXMLSettingsNodeTextString(xml, u"  ").ToStdWString();
  size_t lines = 0;
  for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 2))
    ++lines;
  if (lines > markup) std::abort();
  if (!text.empty() && text.compare(text.size() - 2, 2, u"\r\n") != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  size_t markup = 0;
  for (char c : bytes) markup += c == '<' || c == '=';
  Check(ZEL::String::FromUtf8(bytes), markup);
  std::u16string wide(size / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  size_t wideMarkup = 0;
  for (char16_t c : wide) wideMarkup += c == u'<' || c == u'=';
  Check(ZEL::String::FromStdWString(wide), wideMarkup);
  return 0;
}
