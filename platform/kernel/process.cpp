/*
 * Serves the cross-process memory calls within one process: the current process's pseudo-handle
 * leads to the local memory functions or a plain copy, and another handle is refused. OpenProcess
 * hands out that same pseudo-handle, so its result passes the check.
 */
#include "platform/kernel/process.h"

#include <cstring>

#include "platform/kernel/memory.h"
#include "platform/kernel/sync.h"

namespace {
bool IsSelf(HANDLE p) { return p == GetCurrentProcess(); }
}  // namespace

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  if (processId == GetCurrentProcessId()) return GetCurrentProcess();
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

LPVOID VirtualAllocEx(HANDLE process, LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (IsSelf(process)) return VirtualAlloc(address, size, type, protect);
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

BOOL VirtualFreeEx(HANDLE process, LPVOID address, SIZE_T size, DWORD freeType) {
  if (IsSelf(process)) return VirtualFree(address, size, freeType);
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T *read) {
  if (read) *read = 0;
  if (!IsSelf(process)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Both ranges are tested in full before a byte moves, so a bad range copies nothing and `*read`
  // stays 0, despite the name of the error code.
  if (IsBadReadPtr(address, size) || IsBadWritePtr(buffer, size)) {
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  std::memcpy(buffer, address, size);
  if (read) *read = size;
  return TRUE;
}

BOOL WriteProcessMemory(HANDLE process, LPVOID address, LPCVOID buffer, SIZE_T size,
                        SIZE_T *written) {
  if (written) *written = 0;
  if (!IsSelf(process)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The roles turn round here: the target must be writable and the caller's buffer readable.
  if (IsBadWritePtr(address, size) || IsBadReadPtr(buffer, size)) {
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  std::memcpy(address, buffer, size);
  if (written) *written = size;
  return TRUE;
}

HRESULT CLRCreateInstance(REFCLSID, REFIID, LPVOID *out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
