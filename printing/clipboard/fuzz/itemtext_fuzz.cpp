// libFuzzer entry for item texts: the bytes as UTF-16 text through both selection parsers,
// the data pad parser and the timestamp reader. Nothing may crash; a parsed channel set stays
// within the channel bound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printing/clipboard/itemmoniker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  // Texts are NUL-terminated where they come from; an inner NUL ends them early.
  const WCHAR *p = text.c_str();
  TimeDate start, end;
  ZEL::Bitset channels;
  if (SUCCEEDED(TrevoLib::ParseSelectionItemText(p, &start, &end, &channels, 1u << 20))) {
    const ULONG last = channels.FindLast();
    if (last != 0 && last > TrevoLib::kMaxItemChannels) std::abort();
  }
  Trevo::DataExportOptions options;
  bool link = false;
  if (SUCCEEDED(TrevoLib::ParseSelectionItemTextWithOptions(p, &start, &end, &channels, &options,
                                                            &link))) {
    if (options.downsampleFactor < 1 ||
        options.downsampleFactor > Trevo::DataExportOptions::kMaxDownsampleFactor)
      std::abort();
  }
  LONG sheet, r0, r1, c0, c1;
  TrevoLib::ParseDataPadItemText(p, &sheet, &r0, &r1, &c0, &c1);
  ZEL::ParseTimestamp(p, &start);
  return 0;
}
