// Compound-file entry points: creating and opening OLE compound files on paths and on lock
// bytes, and the class-id helpers for storages and streams.
#pragma once

#include "platform/com/objidl_storage.h"

// Options of StgCreateStorageEx. usVersion 1 or 2; version 2 with ulSectorSize 4096 makes
// a version-4 file (4096-byte sectors), 512 a version-3 file.
struct STGOPTIONS {
  USHORT usVersion;
  USHORT reserved;
  ULONG ulSectorSize;
  const WCHAR *pwcsTemplateFile;
};

// Creates a compound file. A null name makes a temporary file, deleted on release.
// Without STGM_CREATE an existing file gives STG_E_FILEALREADYEXISTS.
HRESULT StgCreateDocfile(const OLECHAR *pwcsName, DWORD grfMode, DWORD reserved,
                         IStorage **ppstgOpen);
// As StgCreateDocfile; stgfmt must be STGFMT_DOCFILE or STGFMT_STORAGE, riid IID_IStorage;
// pStgOptions (may be null) chooses the sector size.
HRESULT StgCreateStorageEx(const WCHAR *pwcsName, DWORD grfMode, DWORD stgfmt, DWORD grfAttrs,
                           STGOPTIONS *pStgOptions, void *pSecurityDescriptor, REFIID riid,
                           void **ppObjectOpen);
HRESULT StgOpenStorage(const OLECHAR *pwcsName, IStorage *pstgPriority, DWORD grfMode,
                       SNB snbExclude, DWORD reserved, IStorage **ppstgOpen);
HRESULT StgCreateDocfileOnILockBytes(ILockBytes *plkbyt, DWORD grfMode, DWORD reserved,
                                     IStorage **ppstgOpen);
HRESULT StgOpenStorageOnILockBytes(ILockBytes *plkbyt, IStorage *pstgPriority, DWORD grfMode,
                                   SNB snbExclude, DWORD reserved, IStorage **ppstgOpen);
// S_OK for a compound file, S_FALSE for any other file, STG_E_FILENOTFOUND when missing.
HRESULT StgIsStorageFile(const OLECHAR *pwcsName);
HRESULT StgIsStorageILockBytes(ILockBytes *plkbyt);
// Sets the file's access and modification times (the creation time is not kept on Linux).
HRESULT StgSetTimes(const OLECHAR *lpszName, const FILETIME *pctime, const FILETIME *patime,
                    const FILETIME *pmtime);

HRESULT ReadClassStg(IStorage *pStg, CLSID *pclsid);
HRESULT WriteClassStg(IStorage *pStg, REFCLSID rclsid);
// The 16 bytes of the class id at the stream's position; a short stream gives
// STG_E_READFAULT.
HRESULT ReadClassStm(IStream *pStm, CLSID *pclsid);
HRESULT WriteClassStm(IStream *pStm, REFCLSID rclsid);
