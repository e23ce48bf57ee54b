// File version information (VS_VERSIONINFO blocks) and the operating-system version.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x3F;
inline constexpr DWORD VS_FF_DEBUG = 0x1;
inline constexpr DWORD VS_FF_PRERELEASE = 0x2;
inline constexpr DWORD VOS_NT_WINDOWS32 = 0x40004;
inline constexpr DWORD VFT_APP = 1;
inline constexpr DWORD VFT_DLL = 2;

// The size of the file's version block, 0 when it has none (ERROR_RESOURCE_TYPE_NOT_FOUND)
// or cannot be read. `handle` is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
// Copies the version block (up to `len` bytes). The copy's root length is lowered to the
// bytes copied, so VerQueryValueW on it stays within `len`. Under 6 bytes fails
// (ERROR_INSUFFICIENT_BUFFER).
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD len, LPVOID data);
// "\\" gives the VS_FIXEDFILEINFO, "\\VarFileInfo\\Translation" the language/code-page
// pairs, "\\StringFileInfo\\<lang><cp>\\<name>" a string (len in characters with the NUL).
// Sub-block names compare case-insensitively. The walk is bounded by the root length.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID *buffer, LPUINT len);
inline BOOL VerQueryValue(LPCVOID b, LPCWSTR s, LPVOID *p, LPUINT l) {
  return VerQueryValueW(b, s, p, l);
}

namespace qv {
// Reads the version block of a module file without loading it. Installed by the
// resources layer; the default reader finds nothing.
using VersionResourceReader = bool (*)(const char16_t *path, std::vector<BYTE> &out);
void SetVersionResourceReader(VersionResourceReader reader);
VersionResourceReader GetVersionResourceReader();
}  // namespace qv

// The operating-system version: Windows 10 (10.0, build 19041, NT platform) unless a
// test injects another.
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOW = OSVERSIONINFOW *;
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW *;
using OSVERSIONINFO = OSVERSIONINFOW;
using OSVERSIONINFOEX = OSVERSIONINFOEXW;
inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr DWORD VER_MINORVERSION = 0x1;
inline constexpr DWORD VER_MAJORVERSION = 0x2;
inline constexpr DWORD VER_BUILDNUMBER = 0x4;
inline constexpr DWORD VER_PLATFORMID = 0x8;
inline constexpr DWORD VER_SERVICEPACKMINOR = 0x10;
inline constexpr DWORD VER_SERVICEPACKMAJOR = 0x20;
inline constexpr DWORD VER_SUITENAME = 0x40;
inline constexpr DWORD VER_PRODUCT_TYPE = 0x80;
inline constexpr BYTE VER_EQUAL = 1;
inline constexpr BYTE VER_GREATER = 2;
inline constexpr BYTE VER_GREATER_EQUAL = 3;
inline constexpr BYTE VER_LESS = 4;
inline constexpr BYTE VER_LESS_EQUAL = 5;
inline constexpr BYTE VER_AND = 6;
inline constexpr BYTE VER_OR = 7;
inline constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;

// Accepts OSVERSIONINFOW and OSVERSIONINFOEXW by dwOSVersionInfoSize.
BOOL GetVersionExW(LPOSVERSIONINFOW info);
inline BOOL GetVersionEx(LPOSVERSIONINFOW info) { return GetVersionExW(info); }
// Low word: major | minor << 8; high word: build (NT).
DWORD GetVersion();
ULONGLONG VerSetConditionMask(ULONGLONG mask, DWORD typeBit, BYTE condition);
// FALSE with ERROR_OLD_WIN_VERSION when the comparison does not hold.
BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask);

namespace qv {
struct OsVersion {
  DWORD major, minor, build, platformId;
};
// Replaces the reported version (tests); returns the previous one.
OsVersion SetOsVersion(OsVersion v);
OsVersion GetOsVersion();
// The running system as a user names it: the distribution's name from os-release (under
// `root`, "/" by default) when there is one, then the kernel's name, release and machine,
// e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64".
std::string SystemDescription(const std::string &root = "/");
// The processor's model as the kernel reports it in proc/cpuinfo under `root` (the first
// "model name", else "Processor", "cpu model" or "cpu" line), e.g. "Intel(R) Xeon(R) CPU
// E5-2680 v4 @ 2.40GHz"; empty when none is given.
std::string ProcessorModel(const std::string &root = "/");
}  // namespace qv
