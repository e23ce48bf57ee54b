// Kernel object handles.
#pragma once

#include "platform/base/wintypes.h"

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

inline constexpr DWORD HANDLE_FLAG_INHERIT = 0x1;
inline constexpr DWORD HANDLE_FLAG_PROTECT_FROM_CLOSE = 0x2;
inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES *;
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES *;

// Closes a handle of any kernel object (file, event, mutex, semaphore, thread, process,
// file mapping). ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE h);
// Another handle to the same object, within this process.
BOOL DuplicateHandle(HANDLE srcProcess, HANDLE src, HANDLE dstProcess, HANDLE *dst, DWORD access,
                     BOOL inherit, DWORD options);
BOOL GetHandleInformation(HANDLE h, DWORD *flags);
BOOL SetHandleInformation(HANDLE h, DWORD mask, DWORD flags);
