// The stream "ZOrderStream" of a document's settings storage: which of its views were
// visible, in stacking order. An object-persistence stream (its header, then the values
// below as raw little-endian bytes, then its empty tables):
//
//   0   i32  version (1 written; 1 and every negative value read)
//   4   i32  count
//   8   26 × count entries: GUID of the class id's space (16), class number (u16),
//            instance (i32, -1 without one), visible (i32, 1 or 0)
//
// Reading stops at the first short entry and never allocates by the count.
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <streambuf>
#include <vector>

#include "platform/com/objidl_storage.h"

namespace Trevo {

inline constexpr const WCHAR *kZOrderStreamName = u"ZOrderStream";
inline constexpr size_t kZOrderEntrySize = 26;

struct ZOrderEntry {
  DWORD viewClass;
  LONG instance;
  bool visible;
  bool operator==(const ZOrderEntry &) const = default;
};

// Creates the stream in storage and writes the entries: E_FAIL when the stream cannot be
// made or any write fails.
HRESULT WriteZOrderStream(IStorage *storage, const std::vector<ZOrderEntry> &entries);
// The entries of the stream of storage, empty when there is none or its version is not read.
std::vector<ZOrderEntry> ReadZOrderStream(IStorage *storage);
// The id-space index of a space GUID (the framework's type-id registry by default).
using SpaceIndexOf = std::function<WORD(const GUID &)>;
// The same from the bytes of a whole stream; the buffer is owned by the reader.
std::vector<ZOrderEntry> ReadZOrderEntries(std::streambuf *buffer,
                                           const SpaceIndexOf &spaceIndex = nullptr);

}  // namespace Trevo
