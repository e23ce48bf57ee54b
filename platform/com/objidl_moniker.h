// Monikers, bind contexts, the running object table and active objects.
//
// Threads: every object here may be used from any thread; the running object table and the
// active-object table are process-wide and locked. Ownership: out pointers are AddRef'd;
// display names are task memory (CoTaskMemFree). Nothing here throws.
//
// Binding: only in process. A file moniker binds to what the running object table holds
// for it; other programs cannot bind to this process's monikers on Linux.
#pragma once

#include "platform/com/objidl.h"

struct IBindCtx;
struct IEnumMoniker;
struct IRunningObjectTable;

// MKSYS_: IMoniker::IsSystemMoniker answers.
inline constexpr DWORD MKSYS_NONE = 0;
inline constexpr DWORD MKSYS_GENERICCOMPOSITE = 1;
inline constexpr DWORD MKSYS_FILEMONIKER = 2;
inline constexpr DWORD MKSYS_ANTIMONIKER = 3;
inline constexpr DWORD MKSYS_ITEMMONIKER = 4;
inline constexpr DWORD MKSYS_POINTERMONIKER = 5;

// MKRREDUCE_: how far IMoniker::Reduce goes.
inline constexpr DWORD MKRREDUCE_ONE = 3 << 16;
inline constexpr DWORD MKRREDUCE_TOUSER = 2 << 16;
inline constexpr DWORD MKRREDUCE_THROUGHUSER = 1 << 16;
inline constexpr DWORD MKRREDUCE_ALL = 0;

// The classes of the system monikers (their stream form starts with the class id).
inline constexpr CLSID CLSID_FileMoniker = qv::MakeGuid("{00000303-0000-0000-C000-000000000046}");
inline constexpr CLSID CLSID_ItemMoniker = qv::MakeGuid("{00000304-0000-0000-C000-000000000046}");
inline constexpr CLSID CLSID_CompositeMoniker =
    qv::MakeGuid("{00000309-0000-0000-C000-000000000046}");

QV_DEFINE_IID(IMoniker, "{0000000F-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IMoniker : public IPersistStream {
  STDMETHOD(BindToObject)
  (IBindCtx *pbc, IMoniker *pmkToLeft, REFIID riidResult, void **ppvResult) PURE;
  STDMETHOD(BindToStorage)(IBindCtx *pbc, IMoniker *pmkToLeft, REFIID riid, void **ppvObj) PURE;
  STDMETHOD(Reduce)
  (IBindCtx *pbc, DWORD dwReduceHowFar, IMoniker **ppmkToLeft, IMoniker **ppmkReduced) PURE;
  STDMETHOD(ComposeWith)(IMoniker *pmkRight, BOOL fOnlyIfNotGeneric, IMoniker **ppmkComposite) PURE;
  STDMETHOD(Enum)(BOOL fForward, IEnumMoniker **ppenumMoniker) PURE;
  STDMETHOD(IsEqual)(IMoniker *pmkOtherMoniker) PURE;
  STDMETHOD(Hash)(DWORD *pdwHash) PURE;
  STDMETHOD(IsRunning)(IBindCtx *pbc, IMoniker *pmkToLeft, IMoniker *pmkNewlyRunning) PURE;
  STDMETHOD(GetTimeOfLastChange)(IBindCtx *pbc, IMoniker *pmkToLeft, FILETIME *pFileTime) PURE;
  STDMETHOD(Inverse)(IMoniker **ppmk) PURE;
  STDMETHOD(CommonPrefixWith)(IMoniker *pmkOther, IMoniker **ppmkPrefix) PURE;
  STDMETHOD(RelativePathTo)(IMoniker *pmkOther, IMoniker **ppmkRelPath) PURE;
  STDMETHOD(GetDisplayName)(IBindCtx *pbc, IMoniker *pmkToLeft, LPOLESTR *ppszDisplayName) PURE;
  STDMETHOD(ParseDisplayName)
  (IBindCtx *pbc, IMoniker *pmkToLeft, LPOLESTR pszDisplayName, ULONG *pchEaten,
   IMoniker **ppmkOut) PURE;
  STDMETHOD(IsSystemMoniker)(DWORD *pdwMksys) PURE;
};
using LPMONIKER = IMoniker *;

QV_DEFINE_IID(IEnumMoniker, "{00000102-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IEnumMoniker : public IUnknown {
  STDMETHOD(Next)(ULONG celt, IMoniker **rgelt, ULONG *pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumMoniker **ppenum) PURE;
};

struct BIND_OPTS {
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
};
using LPBIND_OPTS = BIND_OPTS *;
inline constexpr DWORD BIND_MAYBOTHERUSER = 1;
inline constexpr DWORD BIND_JUSTTESTEXISTENCE = 2;

QV_DEFINE_IID(IBindCtx, "{0000000E-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IBindCtx : public IUnknown {
  STDMETHOD(RegisterObjectBound)(IUnknown *punk) PURE;
  STDMETHOD(RevokeObjectBound)(IUnknown *punk) PURE;
  STDMETHOD(ReleaseBoundObjects)() PURE;
  STDMETHOD(SetBindOptions)(BIND_OPTS *pbindopts) PURE;
  STDMETHOD(GetBindOptions)(BIND_OPTS *pbindopts) PURE;
  STDMETHOD(GetRunningObjectTable)(IRunningObjectTable **pprot) PURE;
  STDMETHOD(RegisterObjectParam)(LPOLESTR pszKey, IUnknown *punk) PURE;
  STDMETHOD(GetObjectParam)(LPOLESTR pszKey, IUnknown **ppunk) PURE;
  STDMETHOD(EnumObjectParam)(IEnumString **ppenum) PURE;
  STDMETHOD(RevokeObjectParam)(LPOLESTR pszKey) PURE;
};
using LPBC = IBindCtx *;
using LPBINDCTX = IBindCtx *;

inline constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;
inline constexpr DWORD ROTFLAGS_ALLOWANYCLIENT = 0x2;

QV_DEFINE_IID(IRunningObjectTable, "{00000010-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IRunningObjectTable : public IUnknown {
  STDMETHOD(Register)
  (DWORD grfFlags, IUnknown *punkObject, IMoniker *pmkObjectName, DWORD *pdwRegister) PURE;
  STDMETHOD(Revoke)(DWORD dwRegister) PURE;
  STDMETHOD(IsRunning)(IMoniker *pmkObjectName) PURE;
  STDMETHOD(GetObject)(IMoniker *pmkObjectName, IUnknown **ppunkObject) PURE;
  STDMETHOD(NoteChangeTime)(DWORD dwRegister, FILETIME *pfiletime) PURE;
  STDMETHOD(GetTimeOfLastChange)(IMoniker *pmkObjectName, FILETIME *pfiletime) PURE;
  STDMETHOD(EnumRunning)(IEnumMoniker **ppenumMoniker) PURE;
};
using LPRUNNINGOBJECTTABLE = IRunningObjectTable *;

// A file moniker for a path (kept as given). E_INVALIDARG for a null path.
HRESULT CreateFileMoniker(LPCOLESTR lpszPathName, LPMONIKER *ppmk);
// An item moniker: its display name is the delimiter followed by the item.
HRESULT CreateItemMoniker(LPCOLESTR lpszDelim, LPCOLESTR lpszItem, LPMONIKER *ppmk);
// The generic composite of left and right (either may itself be a composite: the result is
// flat). A null side answers the other one.
HRESULT CreateGenericComposite(LPMONIKER pmkFirst, LPMONIKER pmkRest, LPMONIKER *ppmkComposite);
// reserved must be 0.
HRESULT CreateBindCtx(DWORD reserved, LPBC *ppbc);
// The process's table; reserved must be 0. The table is a static whose Release never
// destroys it.
HRESULT GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE *pprot);

// Saves an object as its class id followed by IPersistStream::Save.
HRESULT OleSaveToStream(IPersistStream *pPStm, IStream *pStm);
// Reads a class id and the object's data saved by OleSaveToStream. Only the system
// monikers (file, item and composite) can be made from a stream; any other class gives
// REGDB_E_CLASSNOTREG. A malformed stream gives STG_E_READFAULT or E_INVALIDARG and no object.
HRESULT OleLoadFromStream(IStream *pStm, REFIID iidInterface, void **ppvObj);

// Active objects: a table by class id inside the running object table. ACTIVEOBJECT_STRONG
// holds a reference on the object; ACTIVEOBJECT_WEAK holds none (the object revokes itself
// before it goes).
inline constexpr DWORD ACTIVEOBJECT_STRONG = 0x0;
inline constexpr DWORD ACTIVEOBJECT_WEAK = 0x1;
HRESULT RegisterActiveObject(IUnknown *punk, REFCLSID rclsid, DWORD dwFlags, DWORD *pdwRegister);
// E_INVALIDARG for an unknown cookie.
HRESULT RevokeActiveObject(DWORD dwRegister, void *pvReserved);
// MK_E_UNAVAILABLE when no object of the class is registered.
HRESULT GetActiveObject(REFCLSID rclsid, void *pvReserved, IUnknown **ppunk);
