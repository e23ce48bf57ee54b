// Conversion between code pages and UTF-16.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_MACCP = 2;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_SYMBOL = 42;
inline constexpr UINT CP_UTF7 = 65000;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr UINT CP_US_ASCII = 20127;
inline constexpr UINT CP_WINDOWS_1252 = 1252;
inline constexpr UINT CP_ISO_8859_1 = 28591;

inline constexpr DWORD MB_PRECOMPOSED = 0x1;
inline constexpr DWORD MB_COMPOSITE = 0x2;
inline constexpr DWORD MB_USEGLYPHCHARS = 0x4;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD WC_COMPOSITECHECK = 0x200;
inline constexpr DWORD WC_DEFAULTCHAR = 0x40;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// The ANSI code page: that of the process's POSIX locale charset (65001 for UTF-8,
// 1252 for ISO-8859-1/CP1252, others by charset name; UTF-8 also for the C locale), or
// what a test set.
UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT cp);

// srcLen -1 converts through the terminating NUL and counts it. dstLen 0 returns the
// size needed. Invalid input becomes U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION
// under MB_ERR_INVALID_CHARS. ERROR_INSUFFICIENT_BUFFER when the output does not fit.
int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
// Unmappable characters become `defaultChar` (default "?") and set *usedDefault. For
// CP_UTF8 and CP_UTF7 defaultChar and usedDefault must be null (ERROR_INVALID_PARAMETER).
int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault);

namespace qv {
// Overrides the ANSI code page (0 returns to the locale's). Returns the previous override.
UINT SetAnsiCodePage(UINT cp);
}  // namespace qv
