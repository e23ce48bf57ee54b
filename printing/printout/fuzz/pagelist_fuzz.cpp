// libFuzzer entry for the print dialog's page list: the first four bytes choose the page
// range, the rest is the UTF-16 list. Nothing may crash, and the set named never reaches past
// the range (so its memory stays bounded by the range, whatever the text says).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printing/printout/pagelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  // Ranges up to 4096 pages, or none (-1) when the first byte is odd.
  const int first = (data[0] & 1) ? -1 : 1 + (data[1] & 0x0F);
  const int last = (data[0] & 1) ? -1 : first + (data[2] | (data[3] & 0x0F) << 8);
  std::u16string text((size - 4) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(data[4 + 2 * i] | data[4 + 2 * i + 1] << 8);
  ZEL::Bitset pages;
  const TrevoLib::PageListResult result =
      TrevoLib::ParsePageList(text.c_str(), first, last, &pages);
  const ULONG bound = ULONG(first == -1 ? TrevoLib::kMaxListedPage : last);
  if (pages.FindLast() > bound) std::abort();
  if (pages.WordCount() > bound / 32 + 2) std::abort();
  if (result != TrevoLib::PageListResult::Valid && pages.FindLast() != 0) std::abort();
  return 0;
}
