// Texts of system error codes and message formatting.
#pragma once

#include <cstdarg>

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/langid.h"

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// FORMAT_MESSAGE_FROM_SYSTEM serves the texts of Win32 codes and HRESULTs from a table
// (ERROR_MR_MID_NOT_FOUND for others); FROM_STRING formats `source`. Inserts %1..%99
// with optional !fmt! (printf form of one argument), %n, %%, %0, %. and %!; arguments
// come from `args` as an array of DWORD_PTR under FORMAT_MESSAGE_ARGUMENT_ARRAY,
// otherwise from a va_list*. Returns the length without the NUL; with ALLOCATE_BUFFER
// `buffer` receives a LocalAlloc'ed block (free with LocalFree).
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list *args);
inline DWORD FormatMessage(DWORD f, LPCVOID s, DWORD id, DWORD l, LPWSTR b, DWORD n, va_list *a) {
  return FormatMessageW(f, s, id, l, b, n, a);
}

namespace qv {
// The system text for a code ("" when unknown), with its trailing CRLF.
const char16_t *SystemMessageText(DWORD code);
}  // namespace qv
