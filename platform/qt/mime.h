// Conversions between the window system's clipboard formats and the desktop's MIME data.
// Data from other programs is untrusted: sizes are capped, images are decoded under an
// allocation limit, text is converted with replacement characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace qv::qt {

// The most bytes taken from the desktop for one format.
inline constexpr size_t kMaxDesktopBytes = size_t{64} << 20;
// The largest picture decoded from the desktop, in megabytes of pixels.
inline constexpr int kMaxImageMegabytes = 128;

// The desktop names offered for a store format, best first (empty: not offered).
std::vector<std::string> MimeTypesFor(UINT format);
// A store format's data as the desktop's bytes for one of its names; false when it cannot.
bool ExportFormat(UINT format, HANDLE data, const std::string &mime, std::vector<uint8_t> *out);

// The store format for a desktop name (0: none). Registered formats are only found, never
// made, from another program's names.
UINT FormatForMime(const std::string &mime);
// A store handle (owned by the caller) made from the desktop's bytes; null when they do not
// convert.
HANDLE ImportFormat(UINT format, const std::string &mime, const uint8_t *data, size_t size);
// The local files of a URI list (file: without a host or with localhost); other URLs are left
// out.
std::vector<std::u16string> LocalFilesFromUriList(const uint8_t *data, size_t size);
// Frees a store handle of a format (for handles nobody took).
void FreeFormat(UINT format, HANDLE data);

}  // namespace qv::qt
