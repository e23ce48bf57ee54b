// libFuzzer entry for channel lists: any text parses without growing past the channel limit,
// and the text of the result reads back as the same set.
#include <cstdint>
#include <string>

#include "controls/edits/channellist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  for (char16_t &c : text)
    if (c == 0) c = u'?';
  const ZEL::Bitset set = ZELControls::ParseChannelList(ZEL::String::FromStdWString(text), u"All");
  if (set.Fill()) return 0;
  if (set.WordCount() > (ZEL::bitsetparser<ZEL::Bitset>::kMaxPosition + 1) / 32) __builtin_trap();
  const ZEL::String formatted = ZELControls::FormatChannelList(set, u"All");
  if (!(ZELControls::ParseChannelList(formatted, u"All") == set)) __builtin_trap();
  return 0;
}
