// Standard enumerators of interfaces and strings, the persistence interfaces and
// IOleWindow.
#pragma once

#include "platform/com/objidl_storage.h"

// Declares pure virtual COM contracts: pull-style enumerators, a persistence family rooted in
// IPersist, and access to an object's window. A saver asks IPersist for the class id, then passes
// the object a stream, storage or file name; a loader creates that class and gives it the same
// kind of medium. Calls go through vtable slots, so the order of the methods is part of the binary
// contract.
QV_DEFINE_IID(IEnumUnknown, "{00000100-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IEnumUnknown : public IUnknown {
  // Returned pointers carry a reference that the caller releases. With three items left, a request
  // for five stores 3 in pceltFetched and answers S_FALSE.
  STDMETHOD(Next)(ULONG celt, IUnknown **rgelt, ULONG *pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumUnknown **ppenum) PURE;
};

QV_DEFINE_IID(IEnumString, "{00000101-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IEnumString : public IUnknown {
  // The caller frees each string it receives with CoTaskMemFree.
  STDMETHOD(Next)(ULONG celt, LPOLESTR *rgelt, ULONG *pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumString **ppenum) PURE;
};

QV_DEFINE_IID(IPersist, "{0000010C-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IPersist : public IUnknown {
  STDMETHOD(GetClassID)(CLSID *pClassID) PURE;
};
using LPPERSIST = IPersist *;

QV_DEFINE_IID(IPersistStream, "{00000109-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IPersistStream : public IPersist {
  // S_OK means changed and S_FALSE unchanged; SUCCEEDED accepts both, so compare with S_OK.
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(IStream *pStm) PURE;
  STDMETHOD(Save)(IStream *pStm, BOOL fClearDirty) PURE;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER *pcbSize) PURE;
};
using LPPERSISTSTREAM = IPersistStream *;

QV_DEFINE_IID(IPersistStreamInit, "{7FD52380-4E07-101B-AE2D-08002B2EC713}");
// Derives from IPersist, not IPersistStream, so a pointer to one cannot stand in for the other
// despite the matching methods.
struct DECLSPEC_NOVTABLE IPersistStreamInit : public IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(IStream *pStm) PURE;
  STDMETHOD(Save)(IStream *pStm, BOOL fClearDirty) PURE;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER *pCbSize) PURE;
  STDMETHOD(InitNew)() PURE;
};

QV_DEFINE_IID(IPersistStorage, "{0000010A-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IPersistStorage : public IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(InitNew)(IStorage *pStg) PURE;
  STDMETHOD(Load)(IStorage *pStg) PURE;
  STDMETHOD(Save)(IStorage *pStgSave, BOOL fSameAsLoad) PURE;
  // Ends the no-write period that Save begins; after HandsOffStorage, pStgNew supplies the storage
  // to continue with.
  STDMETHOD(SaveCompleted)(IStorage *pStgNew) PURE;
  STDMETHOD(HandsOffStorage)() PURE;
};
using LPPERSISTSTORAGE = IPersistStorage *;

QV_DEFINE_IID(IPersistFile, "{0000010B-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IPersistFile : public IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) PURE;
  STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) PURE;
  STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) PURE;
  STDMETHOD(GetCurFile)(LPOLESTR *ppszFileName) PURE;
};
using LPPERSISTFILE = IPersistFile *;

QV_DEFINE_IID(IOleWindow, "{00000114-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IOleWindow : public IUnknown {
  STDMETHOD(GetWindow)(HWND *phwnd) PURE;
  STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) PURE;
};
using LPOLEWINDOW = IOleWindow *;
