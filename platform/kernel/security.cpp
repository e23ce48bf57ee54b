/*
 * Keeps a security descriptor as a plain copy of its text, which is never parsed, and reduces
 * setting an object's security to a check of the handle.
 */
#include "platform/kernel/security.h"

#include <algorithm>

#include "platform/base/utf16.h"
#include "platform/kernel/memory.h"

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision,
                                                          PSECURITY_DESCRIPTOR *descriptor,
                                                          ULONG *size) {
  if (!sddl || !descriptor || revision != SDDL_REVISION_1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t n = qv::StrLen(sddl);
  // LPTR zero-fills the block, so copying just the n characters leaves it terminated: "D:" takes 3
  // characters, 6 bytes, which is also the reported size.
  auto *block = static_cast<WCHAR *>(LocalAlloc(LPTR, (n + 1) * sizeof(WCHAR)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::copy(sddl, sddl + n, block);
  *descriptor = block;
  if (size) *size = static_cast<ULONG>((n + 1) * sizeof(WCHAR));
  return TRUE;
}

DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) {
  return handle && handle != INVALID_HANDLE_VALUE ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
