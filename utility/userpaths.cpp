/*
 * Gets the user's settings and data folders from exports of the installer library and remembers
 * the answers for the process.
 */
#include "utility/userpaths.h"

#include <mutex>

#include "platform/installer/installer.h"
#include "platform/kernel/module.h"
#include "utility/paths.h"

namespace Util {

namespace {

// Asks the installer library's export; empty on any failure.
ZEL::String AskInstaller(const char *exportName) {
  ZEL::Path library = ZEL::Path::ModuleFolder();
  if (library.IsEmpty()) return {};
  library.AppendText(kInstallerLibraryName);
  // Loaded by its full path in the module's folder, not by the library search order.
  HMODULE module = LoadLibraryW(library.c_str());
  if (!module) return {};
  auto query = reinterpret_cast<PFN_INSTALLER_PATH>(GetProcAddress(module, exportName));
  if (!query) {
    FreeLibrary(module);
    return {};
  }
  WCHAR buffer[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  HRESULT hr = query(buffer, &size);
  // Guarantees a NUL whatever the export wrote.
  buffer[MAX_PATH - 1] = 0;
  FreeLibrary(module);
  if (FAILED(hr)) return {};
  return ZEL::String(buffer);
}

class CachedPath {
 public:
  explicit CachedPath(const char *exportName) : m_export(exportName) {}
  ZEL::String Get() {
    try {
      std::lock_guard lock(m_mutex);
      // Only a non-empty answer is kept, so after a failure the next call asks again. The lock
      // makes simultaneous first callers wait for one query.
      if (m_text.IsEmpty()) m_text = AskInstaller(m_export);
      return m_text;
    } catch (...) {
      // Exceptions end here; callers see an empty path.
      return {};
    }
  }

 private:
  const char *m_export;
  std::mutex m_mutex;
  ZEL::String m_text;
};

}  // namespace

ZEL::String GetUserSettingsPath() {
  static CachedPath cache("GetUserSettingsPath");
  return cache.Get();
}

ZEL::String GetUserDataPath() {
  static CachedPath cache("GetUserDataPath");
  return cache.Get();
}

}  // namespace Util
