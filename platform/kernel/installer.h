// The package installer behind the Windows Installer calls the system makes. Linux has no
// Windows Installer: the calls go to an IPackageInstaller that the program or a test
// installs; without one, packages cannot be opened (ERROR_INSTALL_PACKAGE_OPEN_FAILED)
// and installs fail (ERROR_INSTALL_SERVICE_FAILURE).
#pragma once

#include <map>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"

using MSIHANDLE = DWORD;
enum INSTALLUILEVEL : int {
  INSTALLUILEVEL_NOCHANGE = 0,
  INSTALLUILEVEL_DEFAULT = 1,
  INSTALLUILEVEL_NONE = 2,
  INSTALLUILEVEL_BASIC = 3,
  INSTALLUILEVEL_REDUCED = 4,
  INSTALLUILEVEL_FULL = 5,
  INSTALLUILEVEL_HIDECANCEL = 0x20,
  INSTALLUILEVEL_PROGRESSONLY = 0x40,
  INSTALLUILEVEL_ENDDIALOG = 0x80,
};

// Returns the previous level; the window is ignored.
INSTALLUILEVEL MsiSetInternalUI(INSTALLUILEVEL level, HWND *window);
UINT MsiOpenPackageW(LPCWSTR packagePath, MSIHANDLE *handle);
// *len in characters without the NUL; ERROR_MORE_DATA (and the length) when too small.
UINT MsiGetProductPropertyW(MSIHANDLE handle, LPCWSTR property, LPWSTR buf, LPDWORD len);
UINT MsiCloseHandle(MSIHANDLE handle);
// 0 on success, ERROR_INSTALL_USEREXIT (1602) when the user cancelled.
UINT MsiInstallProductW(LPCWSTR packagePath, LPCWSTR commandLine);

namespace qv {
class IPackageInstaller {
 public:
  virtual ~IPackageInstaller() = default;
  // The product properties of a package ("ProductName", ...); false when unreadable.
  virtual bool ReadProperties(const std::u16string &path,
                              std::map<std::u16string, std::u16string> &props) = 0;
  // Installs, or removes with "REMOVE=ALL", at the given interface level.
  virtual UINT Install(const std::u16string &path, const std::u16string &commandLine,
                       int uiLevel) = 0;
};
// Installs the installer (not owned); returns the previous one.
IPackageInstaller *SetPackageInstaller(IPackageInstaller *installer);
}  // namespace qv
