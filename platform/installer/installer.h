// The exports of the package-installer library (libplatform_installer.so, the Linux form of
// the maker's installer library). The program loads the library at run time and looks the
// exports up by name; it never links them.
//
// Each path export takes a buffer and a pointer to its size in characters (the program
// passes 260). On success it answers S_OK with the NUL-terminated folder in the buffer and
// the folder's length (without the NUL) in *size. A folder that does not fit gives
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), an empty buffer and the size needed (with
// the NUL) in *size; null pointers give E_POINTER. The user's folders are freedesktop
// folders: settings $XDG_CONFIG_HOME/Quorvane, data $XDG_DATA_HOME/Quorvane, gallery
// $XDG_DATA_HOME/Quorvane/Gallery. The getting-started and resources folders are the
// installation's: "Getting Started" and "Resources" in the program's folder. All are read
// from the environment at every call, come without a trailing '/', and are not created.
#pragma once

#include "platform/base/base.h"

inline constexpr char16_t kInstallerLibraryName[] = u"libplatform_installer.so";

using PFN_INSTALLER_PATH = HRESULT (*)(WCHAR *buffer, DWORD *size);

extern "C" {
HRESULT GetUserSettingsPath(WCHAR *buffer, DWORD *size);
HRESULT GetUserDataPath(WCHAR *buffer, DWORD *size);
HRESULT GetQuorvaneGalleryDataPath(WCHAR *buffer, DWORD *size);
HRESULT GetSystemGettingStartedPath(WCHAR *buffer, DWORD *size);
HRESULT GetSystemResourcesPath(WCHAR *buffer, DWORD *size);
}
