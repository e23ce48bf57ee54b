// Other processes and outside runtimes. Reaching into another process's memory cannot be
// done here: those calls fail with ERROR_NOT_SUPPORTED. The .NET runtime is absent.
#pragma once

#include "platform/base/guid.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"

inline constexpr DWORD PROCESS_VM_OPERATION = 0x0008;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_VM_WRITE = 0x0020;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

// Null with ERROR_NOT_SUPPORTED for any process but this one, which gets its pseudo-handle.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
LPVOID VirtualAllocEx(HANDLE process, LPVOID address, SIZE_T size, DWORD type, DWORD protect);
BOOL VirtualFreeEx(HANDLE process, LPVOID address, SIZE_T size, DWORD freeType);
// Within this process these copy; for others they fail.
BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T *read);
BOOL WriteProcessMemory(HANDLE process, LPVOID address, LPCVOID buffer, SIZE_T size,
                        SIZE_T *written);

// The .NET host: no runtime, so no meta host (E_NOTIMPL, *out null).
HRESULT CLRCreateInstance(REFCLSID clsid, REFIID iid, LPVOID *out);
