// The display titles of a document's channels, for the lists that name channels.
#pragma once

#include <cstdint>
#include <map>

#include "data/recording/datainterfaces.h"
#include "utility/text/zelstring.h"

// What the channel titles ask of a document: the largest of its data's, settings' and
// display's channel counts, and its data. The document object answers it.
QV_DEFINE_IID(IChannelTitleSource, "{2C4C6AF8-48AB-4935-B5F8-FACCCA2E6484}");
struct DECLSPEC_NOVTABLE IChannelTitleSource : public IUnknown {
  STDMETHOD(GetChannelCount)(LONG *count) PURE;
  // S_FALSE with null when the document has no data.
  STDMETHOD(GetData)(ITrevoData2 **data) PURE;
};

namespace ZELControls {

// The data's selector for display titles.
inline constexpr DWORD kDisplayTitleSelector = 0xC0000000;

// At most this many titles are made, whatever index is asked for.
inline constexpr uint64_t kMaxChannelTitles = 65536;

// Titles of channels 0 to max(highest, the document's count - 1), without gaps and at most
// kMaxChannelTitles; a title the data refuses is empty. Empty without a document or data.
std::map<unsigned, ZEL::String> GetChannelTitles(IChannelTitleSource *document, unsigned highest);

}  // namespace ZELControls
