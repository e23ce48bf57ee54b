/*
 * Imitates the Windows Installer calls on top of a pluggable `IPackageInstaller`. Opening a
 * package has the installer read its properties into a table keyed by handle; later queries use
 * that copy until the handle is closed. One mutex guards the installer pointer, UI level and
 * table.
 */
#include "platform/kernel/installer.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex g_mu;
qv::IPackageInstaller *g_installer = nullptr;
INSTALLUILEVEL g_level = INSTALLUILEVEL_DEFAULT;
std::map<MSIHANDLE, std::map<std::u16string, std::u16string>> g_packages;
// Starts at 1 because 0 means no package; closing 0 succeeds without effect.
MSIHANDLE g_next = 1;
}  // namespace

namespace qv {
IPackageInstaller *SetPackageInstaller(IPackageInstaller *installer) {
  std::lock_guard lk(g_mu);
  IPackageInstaller *prev = g_installer;
  g_installer = installer;
  return prev;
}
}  // namespace qv

INSTALLUILEVEL MsiSetInternalUI(INSTALLUILEVEL level, HWND *) {
  std::lock_guard lk(g_mu);
  INSTALLUILEVEL prev = g_level;
  if (level != INSTALLUILEVEL_NOCHANGE) g_level = level;
  return prev;
}

UINT MsiOpenPackageW(LPCWSTR path, MSIHANDLE *handle) {
  if (!path || !handle) return ERROR_INVALID_PARAMETER;
  *handle = 0;
  std::lock_guard lk(g_mu);
  std::map<std::u16string, std::u16string> props;
  // Runs with the mutex held, so `ReadProperties` must not call back into these functions.
  if (!g_installer || !g_installer->ReadProperties(path, props))
    return ERROR_INSTALL_PACKAGE_OPEN_FAILED;
  MSIHANDLE h = g_next++;
  g_packages.emplace(h, std::move(props));
  *handle = h;
  return ERROR_SUCCESS;
}

UINT MsiGetProductPropertyW(MSIHANDLE handle, LPCWSTR property, LPWSTR buf, LPDWORD len) {
  if (!property) return ERROR_INVALID_PARAMETER;
  std::lock_guard lk(g_mu);
  auto it = g_packages.find(handle);
  if (it == g_packages.end()) return ERROR_INVALID_HANDLE;
  auto p = it->second.find(property);
  // A property the package lacks reads as empty text, not as an error.
  std::u16string v = p == it->second.end() ? std::u16string() : p->second;
  if (!len) return buf ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // "1.0" needs a buffer of 4; with less, `*len` becomes 3, so the caller must add one for the
  // NUL.
  if (!buf || *len <= v.size()) {
    *len = static_cast<DWORD>(v.size());
    return buf ? ERROR_MORE_DATA : ERROR_SUCCESS;
  }
  std::copy(v.begin(), v.end(), buf);
  buf[v.size()] = 0;
  *len = static_cast<DWORD>(v.size());
  return ERROR_SUCCESS;
}

UINT MsiCloseHandle(MSIHANDLE handle) {
  std::lock_guard lk(g_mu);
  if (handle == 0) return ERROR_SUCCESS;
  return g_packages.erase(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

UINT MsiInstallProductW(LPCWSTR path, LPCWSTR commandLine) {
  if (!path) return ERROR_INVALID_PARAMETER;
  qv::IPackageInstaller *inst;
  int level;
  {
    // Copied so that the installation runs unlocked; a replaced installer must therefore outlive
    // any installation still using it.
    std::lock_guard lk(g_mu);
    inst = g_installer;
    level = g_level;
  }
  if (!inst) return ERROR_INSTALL_SERVICE_FAILURE;
  return inst->Install(path, commandLine ? commandLine : u"", level);
}
