/*
 * Asks exports of the installer library for folders and keeps an answer that is not empty. A
 * public getter owns one static CachedPath, whose Get calls AskInstaller only while its text is
 * empty; AskInstaller loads the library through OpenInstaller, calls the export and unloads the
 * library again. Setting the file associations takes the same route without a cache.
 */
#include "utility/system/userpaths.h"

#include <mutex>

#include "platform/installer/installer.h"
#include "platform/kernel/module.h"
#include "utility/system/paths.h"
#include "utility/system/productfinder.h"

namespace Util {

namespace {

// The installer library of the installation this program belongs to; for a build that no
// installed entry names, the library beside the program. Null when neither loads.
HMODULE OpenInstaller() {
  HMODULE module = nullptr;
  switch (FindInstallerDll(module)) {
    case InstallerSearch::kLoaded:
      return module;
    case InstallerSearch::kNotLoaded:
      // An installation was named but its library did not load. The library beside the program is
      // not tried then, since only an unnamed build falls back to it.
      return nullptr;
    case InstallerSearch::kNotNamed:
      break;
  }
  ZEL::Path library = ZEL::Path::ModuleFolder();
  if (library.IsEmpty()) return nullptr;
  library.AppendText(kInstallerLibraryName);
  return LoadLibraryW(library.c_str());
}

// Asks the installer library's export; empty on any failure.
ZEL::String AskInstaller(const char *exportName, bool consultResult) {
  HMODULE module = OpenInstaller();
  if (!module) return {};
  auto query = reinterpret_cast<PFN_INSTALLER_PATH>(GetProcAddress(module, exportName));
  if (!query) {
    FreeLibrary(module);
    return {};
  }
  WCHAR buffer[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  HRESULT hr = query(buffer, &size);
  // Ends the text even if the export filled the buffer to its last character; at most MAX_PATH - 1
  // characters remain.
  buffer[MAX_PATH - 1] = 0;
  FreeLibrary(module);
  if (consultResult && FAILED(hr)) return {};
  return ZEL::String(buffer);
}

class CachedPath {
 public:
  explicit CachedPath(const char *exportName, bool consultResult = true)
      : m_export(exportName), m_consultResult(consultResult) {}
  ZEL::String Get() {
    try {
      // Held across the load and the call, so simultaneous first callers wait for one answer
      // instead of each loading the library.
      std::lock_guard lock(m_mutex);
      if (m_text.IsEmpty()) m_text = AskInstaller(m_export, m_consultResult);
      return m_text;
    } catch (...) {
      return {};
    }
  }

 private:
  // Kept as a bare pointer, so the name must outlive the object; the getters pass string literals.
  const char *m_export;
  bool m_consultResult;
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

ZEL::String GetGalleryDataPath() {
  static CachedPath cache("GetQuorvaneGalleryDataPath");
  return cache.Get();
}

ZEL::String GetSystemGettingStartedPath() {
  static CachedPath cache("GetSystemGettingStartedPath", false);
  return cache.Get();
}

ZEL::String GetSystemResourcesPath() {
  static CachedPath cache("GetSystemResourcesPath", false);
  return cache.Get();
}

bool SetUserAssociationsIfNoneSet() {
  try {
    HMODULE module = OpenInstaller();
    if (!module) return false;
    auto set = reinterpret_cast<DWORD (*)()>(
        GetProcAddress(module, "DllGetUserAssociationsIfNoneAlreadySet"));
    const bool done = set && set() == 0;
    FreeLibrary(module);
    return done;
  } catch (...) {
    return false;
  }
}

}  // namespace Util
