// The COM core: task memory, IMalloc, class factories, the in-process class-object table,
// apartment initialisation counts and external locks.
#pragma once

#include "platform/com/unknwn.h"

// Task memory. CoTaskMemAlloc(0) answers a valid, distinct block; CoTaskMemFree(nullptr)
// does nothing; CoTaskMemRealloc(nullptr, n) allocates and CoTaskMemRealloc(p, 0) frees
// (answering null).
extern "C" LPVOID CoTaskMemAlloc(SIZE_T cb);
extern "C" LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
extern "C" void CoTaskMemFree(LPVOID pv);

QV_DEFINE_IID(IMalloc, "{00000002-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IMalloc : public IUnknown {
  STDMETHOD_(void *, Alloc)(SIZE_T cb) PURE;
  STDMETHOD_(void *, Realloc)(void *pv, SIZE_T cb) PURE;
  STDMETHOD_(void, Free)(void *pv) PURE;
  STDMETHOD_(SIZE_T, GetSize)(void *pv) PURE;
  STDMETHOD_(int, DidAlloc)(void *pv) PURE;
  STDMETHOD_(void, HeapMinimize)() PURE;
};
using LPMALLOC = IMalloc *;

inline constexpr DWORD MEMCTX_TASK = 1;
inline constexpr DWORD MEMCTX_SHARED = 2;

// The task allocator (dwMemContext 1); any other context gives E_INVALIDARG. The
// allocator is a static whose Release never destroys it.
HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC *ppMalloc);

QV_DEFINE_IID(IClassFactory, "{00000001-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IClassFactory : public IUnknown {
  STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) PURE;
  STDMETHOD(LockServer)(BOOL fLock) PURE;
};
using LPCLASSFACTORY = IClassFactory *;

// CLSCTX_: where a class object may run. Only in-process objects exist; a local-server
// registration is kept in the same in-process table.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_INPROC_SERVER16 = 0x8;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// REGCLS_: how a registered class object may be used.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
inline constexpr DWORD REGCLS_SUSPENDED = 4;
inline constexpr DWORD REGCLS_SURROGATE = 8;

// COINIT_: apartment kinds.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Per-thread initialisation counts: the first call on a thread answers S_OK, later ones
// S_FALSE; asking for the other apartment kind while initialised gives RPC_E_CHANGED_MODE
// (and adds no count). Each successful call is balanced by one CoUninitialize.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
HRESULT CoInitialize(LPVOID pvReserved);
void CoUninitialize();
// OLE initialisation is counted per thread on top of COM's: S_OK the first time, S_FALSE
// after; OleUninitialize balances one call.
HRESULT OleInitialize(LPVOID pvReserved);
void OleUninitialize();

// The process-wide in-process class-object table. The table holds a reference on each
// registered object; the cookie is never 0. Registering the same class again adds a
// second entry (the newest one answers). A REGCLS_SINGLEUSE object answers one
// CoGetClassObject and is then hidden until revoked.
HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister);
// CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD dwRegister);
// REGDB_E_CLASSNOTREG when no class object of the class is registered in the contexts asked.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                         LPVOID *ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID *ppv);

// The signature of the DllGetClassObject export of an in-process server.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID *);
using LPFNCANUNLOADNOW = HRESULT (*)();

// External locks, kept by the object's identity. fLock TRUE takes one reference per call;
// FALSE gives one back, except that the last one is kept (until CoDisconnectObject) when
// fLastUnlockReleases is FALSE. Unlocking an object without locks does nothing.
// CoDisconnectObject gives back every reference the external locks hold.
HRESULT CoLockObjectExternal(LPUNKNOWN pUnk, BOOL fLock, BOOL fLastUnlockReleases);
HRESULT CoDisconnectObject(LPUNKNOWN pUnk, DWORD dwReserved);

// The current time as a FILETIME (100 ns since 1601-01-01, UTC).
HRESULT CoFileTimeNow(FILETIME *lpFileTime);

namespace qv {
// References held by external locks on an object (by identity).
ULONG ExternalLockCount(IUnknown *pUnk);
}  // namespace qv
