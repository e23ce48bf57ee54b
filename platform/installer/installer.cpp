/*
 * Reports the program's folders as NUL-terminated UTF-16 in the caller's buffer. Each export picks
 * a folder function, some add a subfolder, and Deliver converts the UTF-8 result, checks the size
 * and copies. Exceptions become E_OUTOFMEMORY here so that none crosses the C interface.
 */
#include "platform/installer/installer.h"

#include <algorithm>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/error.h"
#include "platform/kernel/folders.h"

#define QV_INSTALLER_EXPORT __attribute__((visibility("default")))

namespace {

HRESULT Deliver(const std::string &folder, WCHAR *buffer, DWORD *size) {
  if (!buffer || !size) return E_POINTER;
  std::u16string text = qv::Utf8ToUtf16(folder);
  // Equality fails too because the NUL needs a place: 10 characters do not fit a size of 10, and
  // 11 is reported back. With a size of zero the buffer is not touched at all.
  if (*size == 0 || text.size() >= *size) {
    if (*size > 0) buffer[0] = 0;
    *size = static_cast<DWORD>(text.size() + 1);
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  *size = static_cast<DWORD>(text.size());
  return S_OK;
}

// The function-level try also covers the call of Folder and the appending of sub.
template <std::string (*Folder)()>
HRESULT DeliverFolder(const char *sub, WCHAR *buffer, DWORD *size) noexcept try {
  std::string folder = Folder();
  if (sub) folder += sub;
  return Deliver(folder, buffer, size);
} catch (...) {
  return E_OUTOFMEMORY;
}

}  // namespace

extern "C" QV_INSTALLER_EXPORT HRESULT GetUserSettingsPath(WCHAR *buffer, DWORD *size) {
  try {
    return Deliver(qv::UserSettingsFolder(), buffer, size);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

extern "C" QV_INSTALLER_EXPORT HRESULT GetUserDataPath(WCHAR *buffer, DWORD *size) {
  try {
    return Deliver(qv::UserDataFolder(), buffer, size);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

extern "C" QV_INSTALLER_EXPORT HRESULT GetQuorvaneGalleryDataPath(WCHAR *buffer, DWORD *size) {
  return DeliverFolder<qv::UserDataFolder>("/Gallery", buffer, size);
}

extern "C" QV_INSTALLER_EXPORT HRESULT GetSystemGettingStartedPath(WCHAR *buffer, DWORD *size) {
  return DeliverFolder<qv::ProgramFolder>("/Getting Started", buffer, size);
}

extern "C" QV_INSTALLER_EXPORT HRESULT GetSystemResourcesPath(WCHAR *buffer, DWORD *size) {
  return DeliverFolder<qv::ProgramFolder>("/Resources", buffer, size);
}
