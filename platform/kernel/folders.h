// Known folders, mapped onto the freedesktop folders and overridable by environment
// variables: user settings $XDG_CONFIG_HOME/Quorvane, user data $XDG_DATA_HOME/Quorvane,
// machine data $QUORVANE_MACHINE_DIR (default /var/lib/quorvane, else a folder beside the
// program), temporary files $TMPDIR, program files beside the executable.
#pragma once

#include <string>

#include "platform/base/guid.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_MYDOCUMENTS = 0x0005;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 0x002A;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002B;
inline constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 0x002C;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr int CSIDL_FLAG_DONT_VERIFY = 0x4000;
inline constexpr int CSIDL_FLAG_MASK = 0xFF00;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Fills a MAX_PATH buffer. S_OK, or E_INVALIDARG for an unknown folder, or the Win32
// error as an HRESULT when the folder cannot be made.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
// The folder with `subDir` appended (created with CSIDL_FLAG_CREATE).
HRESULT SHGetFolderPathAndSubDirW(HWND owner, int csidl, HANDLE token, DWORD flags, LPCWSTR subDir,
                                  LPWSTR path);
inline HRESULT SHGetFolderPath(HWND o, int c, HANDLE t, DWORD f, LPWSTR p) {
  return SHGetFolderPathW(o, c, t, f, p);
}

using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID &;
extern const KNOWNFOLDERID FOLDERID_RoamingAppData;
extern const KNOWNFOLDERID FOLDERID_LocalAppData;
extern const KNOWNFOLDERID FOLDERID_ProgramData;
extern const KNOWNFOLDERID FOLDERID_Desktop;
extern const KNOWNFOLDERID FOLDERID_Documents;
extern const KNOWNFOLDERID FOLDERID_ProgramFiles;
extern const KNOWNFOLDERID FOLDERID_ProgramFilesX86;
extern const KNOWNFOLDERID FOLDERID_ProgramFilesCommon;
extern const KNOWNFOLDERID FOLDERID_ProgramFilesCommonX86;
extern const KNOWNFOLDERID FOLDERID_Profile;
inline constexpr DWORD KF_FLAG_CREATE = 0x00008000;
inline constexpr DWORD KF_FLAG_DONT_VERIFY = 0x00004000;
// *path receives a malloc'ed text (CoTaskMemFree releases it).
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR *path);

// Creates the folder and any missing parents. ERROR_SUCCESS, ERROR_ALREADY_EXISTS (183)
// or ERROR_FILE_EXISTS (80) when it is there already, or the failure. Security
// attributes with a descriptor make the new folders private to the user (mode 0700).
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES *sa);
inline int SHCreateDirectory(HWND o, LPCWSTR p) { return SHCreateDirectoryExW(o, p, nullptr); }

namespace qv {
// The folders in UTF-8, without a trailing '/'. They are read from the environment on
// every call.
std::string UserSettingsFolder();
std::string UserDataFolder();
std::string MachineDataFolder();
// The account's state ($XDG_STATE_HOME, default ~/.local/state) and cache ($XDG_CACHE_HOME,
// default ~/.cache) folders, each with "/Quorvane".
std::string UserStateFolder();
std::string UserCacheFolder();
// Whether the administrator named the machine folder ($QUORVANE_MACHINE_DIR).
bool MachineFolderSet();
std::string TempFolder();
std::string ProgramFolder();  // the executable's folder
std::string HomeFolder();
// Creates a folder and its parents (mode 0777 less umask, or 0700 when `private`).
bool MakeFolders(const std::string &path, bool privateMode = false);
}  // namespace qv
