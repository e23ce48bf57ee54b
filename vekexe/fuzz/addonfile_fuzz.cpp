// Any bytes as an add-on's files: read as a ".wmkdef" definition file, and as a library
// whose version block is read from its ELF section and queried as the loader queries it;
// its version texts through the add-on version reader. No crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/version.h"
#include "vekexe/extensionmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int fd = memfd_create("addonfile_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != ssize_t(size)) std::abort();
  const std::u16string path = u"/proc/self/fd/" + qv::Utf8ToUtf16(std::to_string(fd));

  const ExtManager::DefinitionRecord record =
      ExtManager::ReadDefinitionFile(ZEL::String(path.c_str()), [](const ZEL::String &) {});
  if (record.valid) {
    (void)ExtManager::ParseAddonVersion(qv::Utf8ToUtf16(record.internalversion));
    (void)ExtManager::ParseAddonVersion(qv::Utf8ToUtf16(record.fileversion));
  }

  DWORD handle = 0;
  const DWORD length = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (length && length < (1u << 24)) {
    std::vector<BYTE> block(length);
    if (GetFileVersionInfoW(path.c_str(), handle, length, block.data())) {
      for (const char16_t *query :
           {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904b0\\InternalVersion",
            u"\\StringFileInfo\\040904b0\\CompanyName",
            u"\\StringFileInfo\\040904b0\\ExtensionCLSID"}) {
        void *value = nullptr;
        UINT valueLength = 0;
        if (VerQueryValueW(block.data(), query, &value, &valueLength) && value) {
          const auto *bytes = static_cast<const BYTE *>(value);
          if (bytes < block.data() || bytes > block.data() + block.size()) std::abort();
          if (query[1] == u'S') {
            const auto *text = static_cast<const char16_t *>(value);
            size_t n = 0;
            while (n < valueLength && text[n]) ++n;
            (void)ExtManager::ParseAddonVersion(std::u16string(text, n));
          }
        }
      }
    }
  }
  close(fd);
  return 0;
}
