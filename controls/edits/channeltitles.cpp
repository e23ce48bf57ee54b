/*
 * Asks a document's data for the title of each channel index, counting up from 0, and collects the
 * answers in a map keyed by index.
 */
#include "controls/edits/channeltitles.h"

#include <algorithm>
#include <cstdint>

namespace ZELControls {

std::map<unsigned, ZEL::String> GetChannelTitles(IChannelTitleSource *document, unsigned highest) {
  std::map<unsigned, ZEL::String> titles;
  if (!document) return titles;
  // Counted wide: the highest index plus one does not wrap.
  uint64_t count = uint64_t(highest) + 1;
  LONG documentCount = 0;
  if (SUCCEEDED(document->GetChannelCount(&documentCount)) && documentCount > 0)
    count = std::max<uint64_t>(count, uint64_t(documentCount));
  // The cap bounds the loop: a highest of 0xFFFFFFFF counts as 4294967296 and is cut here to
  // 65536.
  count = std::min(count, kMaxChannelTitles);
  ITrevoData2 *data = nullptr;
  if (FAILED(document->GetData(&data)) || !data) return titles;
  for (uint64_t i = 0; i < count; ++i) {
    ZEL::String text;
    if (FAILED(
            data->QueryChannelTitle(kDisplayTitleSelector, DWORD(i), kDisplayTitleSelector, &text)))
      text = ZEL::String();
    titles.emplace(unsigned(i), text);
  }
  // Gives back the reference that GetData handed out.
  data->Release();
  return titles;
}

}  // namespace ZELControls
