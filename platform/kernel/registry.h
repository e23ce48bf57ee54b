// The registry: per-user and per-machine hives kept in files under the settings folders
// (user: <user settings>/registry.qvreg; machine: <machine data>/registry.qvreg). Each
// change is written atomically (temporary file, fsync, rename) under a lock shared with
// other processes, and a hive changed by another process is read again. HKEY_CLASSES_ROOT
// is HKEY_CURRENT_USER\Software\Classes. Key and value names compare case-insensitively.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/systime.h"

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u));
inline HKEY const HKEY_PERFORMANCE_DATA =
    reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000004u));
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000005u));
using PHKEY = HKEY *;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;
inline constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueW type restrictions.
inline constexpr DWORD RRF_RT_REG_NONE = 0x1;
inline constexpr DWORD RRF_RT_REG_SZ = 0x2;
inline constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x4;
inline constexpr DWORD RRF_RT_REG_BINARY = 0x8;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x10;
inline constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x20;
inline constexpr DWORD RRF_RT_REG_QWORD = 0x40;
inline constexpr DWORD RRF_RT_ANY = 0xFFFF;
inline constexpr DWORD RRF_NOEXPAND = 0x10000000;

// All return Win32 error codes (ERROR_SUCCESS on success) and leave GetLastError alone.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR cls, DWORD options,
                        REGSAM sam, const SECURITY_ATTRIBUTES *sa, PHKEY result,
                        LPDWORD disposition);
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegCloseKey(HKEY key);
// With data null, *dataLen receives the size. ERROR_MORE_DATA (and the size) when the
// buffer is too small; ERROR_FILE_NOT_FOUND when there is no such value.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataLen);
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR name, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD dataLen);
// The data is kept as given; REG_SZ callers include the terminating NUL in the size.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE *data,
                       DWORD dataLen);
LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR subKey, LPCWSTR name, DWORD type, LPCVOID data,
                        DWORD dataLen);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
// Fails with ERROR_ACCESS_DENIED when the key has subkeys.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM sam, DWORD reserved);
// The key and everything below it.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey);
// Subkeys in name order; *nameLen in characters, without the NUL on success.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLen, LPDWORD reserved,
                      LPWSTR cls, LPDWORD clsLen, LPFILETIME lastWrite);
LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLen);
// Values in the order they were first set.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLen, LPDWORD reserved,
                      LPDWORD type, LPBYTE data, LPDWORD dataLen);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR cls, LPDWORD clsLen, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values,
                         LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD securityDescriptor,
                         LPFILETIME lastWrite);
LSTATUS RegFlushKey(HKEY key);

inline LSTATUS RegOpenKeyEx(HKEY k, LPCWSTR s, DWORD o, REGSAM m, PHKEY r) {
  return RegOpenKeyExW(k, s, o, m, r);
}
inline LSTATUS RegQueryValueEx(HKEY k, LPCWSTR n, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD l) {
  return RegQueryValueExW(k, n, r, t, d, l);
}
inline LSTATUS RegSetValueEx(HKEY k, LPCWSTR n, DWORD r, DWORD t, const BYTE *d, DWORD l) {
  return RegSetValueExW(k, n, r, t, d, l);
}

// Profile (INI) files: sections and keys compare case-insensitively. Without a file name
// the user's "win.ini" in the settings folder is used.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size,
                               LPCWSTR file);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);
// Rewrites the file atomically; a null key removes the section, a null value the key.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
DWORD GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size);
UINT GetProfileIntW(LPCWSTR section, LPCWSTR key, INT def);

namespace qv {
// The hive files in use (UTF-8); they follow the folders' environment variables.
std::string UserRegistryFile();
std::string MachineRegistryFile();
// Replaces the files of the hives (tests); empty texts return to the defaults.
void SetRegistryFiles(const std::string &user, const std::string &machine);
// Forgets everything read, so that the next access reads the files again.
void ResetRegistryCache();
// Writes `bytes` to `path` atomically: a temporary file beside it, fsync, rename, then
// fsync of the folder. On failure the old file is untouched.
bool WriteFileAtomically(const std::string &path, const std::string &bytes);
}  // namespace qv
