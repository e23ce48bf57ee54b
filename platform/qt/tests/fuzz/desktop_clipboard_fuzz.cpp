// libFuzzer entry for the desktop's clipboard and drop data as it enters the store: the
// first byte picks the desktop's name (UTF-8 text, UTF-16 text, URI list, PNG or the native
// format), the rest is the data. What converts is read back in every name the store offers.
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt/mime.h"
#include "platform/win/clipboard.h"

namespace {

const char *const kNames[] = {"text/plain;charset=utf-8", "text/plain;charset=utf-16",
                              "text/uri-list", "image/png", "application/x-trevodata"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const UINT native = RegisterClipboardFormatW(reinterpret_cast<LPCWSTR>(u"TrevoData"));
  (void)native;
  if (size == 0) return 0;
  std::string mime = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  const uint8_t *body = data + 1;
  size_t n = size - 1;
  // The body is copied so that a read past its end shows.
  std::vector<uint8_t> copy(body, body + n);
  UINT format = qv::qt::FormatForMime(mime);
  if (mime == "text/uri-list") qv::qt::LocalFilesFromUriList(copy.data(), copy.size());
  HANDLE h = qv::qt::ImportFormat(format, mime, copy.data(), copy.size());
  if (!h) return 0;
  std::vector<uint8_t> out;
  for (auto &name : qv::qt::MimeTypesFor(format)) qv::qt::ExportFormat(format, h, name, &out);
  qv::qt::FreeFormat(format, h);
  return 0;
}
