// A package's manifest text and member names of any form through the installer's checks:
// no crash; an accepted member stays below the program's folder, and an accepted manifest's
// Main does too.
//
// Input: [type byte] member name, "\n", then the manifest's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/utf16.h"
#include "vekexe/packageinstaller.h"

namespace {

bool Below(const std::string &relative) {
  if (relative.empty() || relative[0] == '/') return false;
  for (size_t at = 0;;) {
    const size_t end = std::min(relative.find('/', at), relative.size());
    const std::string part = relative.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == relative.size()) return true;
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
  const size_t newline = std::min(text.find('\n'), text.size());
  const std::string name(text.substr(0, newline));
  std::string relative;
  const PackageMember verdict = CheckPackageMember(name, data[0], relative);
  if ((verdict == PackageMember::kFile || verdict == PackageMember::kFolder) && !Below(relative))
    std::abort();
  PackageManifest manifest;
  if (ParsePackageManifest(text.substr(std::min(newline + 1, text.size())), manifest) &&
      (manifest.productName.empty() || !Below(qv::Utf16ToUtf8(manifest.main))))
    std::abort();
  return 0;
}
