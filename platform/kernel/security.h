// Security descriptors of named objects and folders. Linux keeps no Windows ACLs: a
// descriptor only records its text, and objects given one are private to the user.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"

using PSECURITY_DESCRIPTOR = PVOID;
using PSID = PVOID;
struct ACL;
using PACL = ACL *;
using SECURITY_INFORMATION = DWORD;
inline constexpr DWORD SDDL_REVISION_1 = 1;
inline constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
inline constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x2;
inline constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;
inline constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x8;
enum SE_OBJECT_TYPE {
  SE_UNKNOWN_OBJECT_TYPE = 0,
  SE_FILE_OBJECT,
  SE_SERVICE,
  SE_PRINTER,
  SE_REGISTRY_KEY,
  SE_LMSHARE,
  SE_KERNEL_OBJECT,
  SE_WINDOW_OBJECT,
};

// A LocalAlloc block holding the descriptor text (free with LocalFree).
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision,
                                                          PSECURITY_DESCRIPTOR *descriptor,
                                                          ULONG *size);
// Accepted and ignored for kernel objects (a null DACL grants everyone access, which is
// what same-user lock files give already).
DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                      PSID group, PACL dacl, PACL sacl);
