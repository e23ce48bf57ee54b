// The system's own compound file: the added faces of its storages, streams and lock bytes,
// the creation flags and the entry points that create and open files, lock bytes and
// folder storages.
#pragma once

#include "platform/com/objidl_storage.h"
#include "utility/system/paths.h"
#include "utility/xzel.h"
#include "utility/text/zelstring.h"

QV_DEFINE_IID(IZELLockBytes, "{DA70517F-8F03-403C-B8B2-4D850F81A60D}");
struct DECLSPEC_NOVTABLE IZELLockBytes : public ILockBytes {
  // Base address of the file's mapping; null when the file is not mapped.
  STDMETHOD_(void *, GetMappedBase)() PURE;
  STDMETHOD(GetMappedFlag)(ULONG *flag) PURE;
  STDMETHOD(Control)(ULONG value) PURE;
};

QV_DEFINE_IID(IZELStorage, "{4676C05E-64A5-4278-A545-698DC73D18B7}");
struct DECLSPEC_NOVTABLE IZELStorage : public IStorage {
  STDMETHOD(GetMappedFlag)(ULONG *flag) PURE;
  STDMETHOD(GetLockBytes)(ILockBytes **lockBytes) PURE;
  STDMETHOD(LockBytesControl)(ULONG value) PURE;
};

QV_DEFINE_IID(IZELStream, "{C0245550-1852-11D1-994C-00C0DF492697}");
struct DECLSPEC_NOVTABLE IZELStream : public IStream {
  // The address of [offset, offset + length) inside a memory-mapped file when its clusters
  // are consecutive (S_OK); S_FALSE with a null address otherwise.
  STDMETHOD(GetDirectPointer)(ULONGLONG offset, ULONG length, void **address) PURE;
  STDMETHOD(GetMappedFlag)(ULONG *flag) PURE;
  STDMETHOD(GetLockBytes)(ILockBytes **lockBytes) PURE;
};

namespace ZEL {

// Creation flags: the last integer argument of the entry points.
inline constexpr DWORD kStgTryMapped = 0x80000000;  // memory-mapped lock bytes first
inline constexpr DWORD kStgNoDiskFullPrompt = 0x40000000;
inline constexpr DWORD kStgVersion22 = 0x20000000;        // a new file gets format version 22
inline constexpr DWORD kStgDeleteOnRelease = 0x10000000;  // delete the file with its lock bytes
inline constexpr DWORD kStgExponentMask = 0xFF;           // cluster-size exponent, 0 means 10

// The program's own error codes of the compound file.
inline constexpr HRESULT kErrNotOemFile = static_cast<HRESULT>(0xA0048206);
inline constexpr HRESULT kErrNewerVersion = static_cast<HRESULT>(0xA0048205);
inline constexpr HRESULT kErrStorage = static_cast<HRESULT>(0xA0048210);

// Thrown when lock bytes cannot be made: HRESULT_FROM_WIN32 of the last system error.
class XLockBytesCreate : public XZEL {
 public:
  XLockBytesCreate();
};

// The disk-full question of file lock bytes: true to retry the write, false to give up.
// The GUI installs a prompt that shows text in a task-modal Retry/Cancel box captioned
// with the application's name; without one a full disk fails the write at once.
using DiskFullPrompt = bool (*)(const String &text);
void SetDiskFullPrompt(DiskFullPrompt prompt);
// String 20000 with branding, or its built-in text when the resources lack it.
String DiskFullText();

// Lock bytes over a file (XLockBytesCreate when it cannot be opened) and over a
// memory-mapped view of it (XZEL; an empty file cannot be mapped).
ILockBytes *CreateFileLockBytes(const String &path, DWORD mode, bool create, DWORD creationFlags);
ILockBytes *CreateMappedLockBytes(const String &path, DWORD mode, bool create);
// A plain stream over a file.
IStream *CreateFileAsStream(const Path &path, DWORD mode, bool create);

// The description of what the last entry point below answered on this thread with a failure
// (an HRESULT cannot carry it): "Error reading Cluster Map" for a file cut short. Empty after
// a success or a failure without a description.
String LastEntryPointErrorText();

}  // namespace ZEL

HRESULT ZELStgCreateStorageOnLockBytes(ILockBytes *lockBytes, DWORD mode, DWORD creationFlags,
                                       IStorage **result);
HRESULT ZELStgOpenStorageOnLockBytes(ILockBytes *lockBytes, DWORD mode, DWORD creationFlags,
                                     IStorage **result);
// An empty path makes a temporary file "ZEL*.tmp" in the temporary folder.
HRESULT ZELStgCreateStorage(const ZEL::String &path, DWORD mode, DWORD creationFlags,
                            IStorage **result);
HRESULT ZELStgOpenStorage(const ZEL::String &path, IStorage *priority, DWORD mode, SNB exclusions,
                          DWORD creationFlags, IStorage **result);
// As above with creation flags 0.
HRESULT ZELStgOpenStorage(const ZEL::Path &path, IStorage *priority, DWORD mode, SNB exclusions,
                          IStorage **result);
HRESULT ZELStgOpenFolderStorage(const ZEL::Path &folder, IStorage *priority, DWORD mode,
                                DWORD reserved, IStorage **result);
