// The lock-bytes provider: the byte store under a file of a kind that extension libraries
// supply, registered with the class registry by kind (a block stream's lock-bytes kind, a
// document's file kind). The same object describes the kind: slot 7 gives its flags.
#pragma once

#include "platform/com/objidl_storage.h"
#include "platform/com/unknwn.h"

QV_DEFINE_IID(ILockBytesProvider, "{5264FAD7-86A6-4654-A3F5-CAA375D4AB66}");
struct ILockBytesProvider : IUnknown {
  // (lock-bytes class, name, STGM mode, creation parameter, 0, result): new lock bytes.
  STDMETHOD(CreateLockBytes)
  (const GUID *lockBytesClass, const WCHAR *name, DWORD mode, LONG creationParameter,
   DWORD reserved, ILockBytes **result) PURE;  // 3
  // (0, name, STGM mode, 0x80000000 or 0, 0, result): lock bytes over an existing file.
  STDMETHOD(OpenLockBytes)
  (const GUID *reserved1, const WCHAR *name, DWORD mode, DWORD lockBytesValue, DWORD reserved,
   ILockBytes **result) PURE;  // 4
  STDMETHOD(Reserved5)() PURE;  // 5
  STDMETHOD(Reserved6)() PURE;  // 6
  // The kind's flags for the document (may be null); bit 31: no template; bit 30: not
  // offered for the document; bit 29: the default save kind.
  STDMETHOD(GetKindFlags)(IUnknown *document, LONG *flags) PURE;  // 7
};
