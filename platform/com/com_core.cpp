// Task memory, the task allocator, the class-object table, initialisation counts and
// external locks.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/com/refcount.h"

namespace {

// Each task-memory block carries its size in a header of 16 bytes (keeps the
// alignment malloc gives).
constexpr size_t kHeader = 16;

size_t &BlockSize(void *user) {
  return *reinterpret_cast<size_t *>(static_cast<char *>(user) - kHeader);
}

void *TaskAlloc(size_t cb) {
  if (cb > SIZE_MAX - kHeader) return nullptr;
  char *raw = static_cast<char *>(std::malloc(cb + kHeader));
  if (!raw) return nullptr;
  *reinterpret_cast<size_t *>(raw) = cb;
  return raw + kHeader;
}

void TaskFree(void *pv) {
  if (pv) std::free(static_cast<char *>(pv) - kHeader);
}

void *TaskRealloc(void *pv, size_t cb) {
  if (!pv) return TaskAlloc(cb);
  if (cb == 0) {
    TaskFree(pv);
    return nullptr;
  }
  if (cb > SIZE_MAX - kHeader) return nullptr;
  char *raw = static_cast<char *>(std::realloc(static_cast<char *>(pv) - kHeader, cb + kHeader));
  if (!raw) return nullptr;
  *reinterpret_cast<size_t *>(raw) = cb;
  return raw + kHeader;
}

// The process's one task allocator: a static object, its count not kept.
class TaskMalloc final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IMalloc> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<IMalloc>(this, riid, ppv);
  }
  STDMETHODIMP_(void *) Alloc(SIZE_T cb) override { return TaskAlloc(cb); }
  STDMETHODIMP_(void *) Realloc(void *pv, SIZE_T cb) override { return TaskRealloc(pv, cb); }
  STDMETHODIMP_(void) Free(void *pv) override { TaskFree(pv); }
  STDMETHODIMP_(SIZE_T) GetSize(void *pv) override {
    return pv ? BlockSize(pv) : static_cast<SIZE_T>(-1);
  }
  // Blocks carry no mark of their allocator: -1 means "cannot tell", as Windows allows.
  STDMETHODIMP_(int) DidAlloc(void *pv) override { return pv ? -1 : 0; }
  STDMETHODIMP_(void) HeapMinimize() override {}
};

TaskMalloc g_malloc;

// Class-object table, one per process (this library is shared).
struct ClassEntry {
  CLSID clsid;
  IUnknown *object;
  DWORD context;
  DWORD flags;
  bool used;  // a single-use object already handed out
};

struct ClassTable {
  std::mutex mutex;
  std::map<DWORD, ClassEntry> entries;  // by cookie; newer cookies are larger
  DWORD nextCookie = 1;
};

ClassTable &Classes() {
  static ClassTable *table = new ClassTable;  // outlives static destruction
  return *table;
}

// Initialisation counts of the calling thread.
struct ThreadInit {
  ULONG comCount = 0;
  DWORD mode = 0;
  ULONG oleCount = 0;
};
thread_local ThreadInit t_init;

// External locks, by object identity.
struct ExternalLock {
  ULONG count = 0;
  bool pinned = false;  // one reference kept after the last unlock
};

struct LockTable {
  std::mutex mutex;
  std::map<IUnknown *, ExternalLock> locks;
};

LockTable &Locks() {
  static LockTable *table = new LockTable;
  return *table;
}

IUnknown *Identity(IUnknown *p) {
  IUnknown *id = nullptr;
  if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&id))) || !id) return p;
  id->Release();  // the identity is only compared; the caller holds the object
  return id;
}

}  // namespace

extern "C" LPVOID CoTaskMemAlloc(SIZE_T cb) { return TaskAlloc(cb); }
extern "C" LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return TaskRealloc(pv, cb); }
extern "C" void CoTaskMemFree(LPVOID pv) { TaskFree(pv); }

HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC *ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  if (dwMemContext != MEMCTX_TASK) {
    *ppMalloc = nullptr;
    return E_INVALIDARG;
  }
  *ppMalloc = &g_malloc;
  return S_OK;
}

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
  DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
  if (t_init.comCount > 0) {
    if (t_init.mode != mode) return RPC_E_CHANGED_MODE;
    ++t_init.comCount;
    return S_FALSE;
  }
  t_init.comCount = 1;
  t_init.mode = mode;
  return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
  if (t_init.comCount > 0) --t_init.comCount;
}

HRESULT OleInitialize(LPVOID) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return hr;
  if (t_init.oleCount++ > 0) return S_FALSE;
  return hr;
}

void OleUninitialize() {
  if (t_init.oleCount == 0) return;
  --t_init.oleCount;
  CoUninitialize();
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
  if (!lpdwRegister || !pUnk) return E_INVALIDARG;
  *lpdwRegister = 0;
  if ((dwClsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  pUnk->AddRef();
  ClassTable &t = Classes();
  std::lock_guard lock(t.mutex);
  DWORD cookie = t.nextCookie++;
  if (t.nextCookie == 0) t.nextCookie = 1;
  t.entries.emplace(cookie, ClassEntry{rclsid, pUnk, dwClsContext, flags, false});
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown *object = nullptr;
  {
    ClassTable &t = Classes();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(dwRegister);
    if (it == t.entries.end()) return CO_E_OBJNOTREG;
    object = it->second.object;
    t.entries.erase(it);
  }
  object->Release();  // outside the lock: the object may revoke or register in its destructor
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  IUnknown *object = nullptr;
  {
    ClassTable &t = Classes();
    std::lock_guard lock(t.mutex);
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
      ClassEntry &e = it->second;
      if (e.clsid != rclsid || (e.context & dwClsContext) == 0 || e.used) continue;
      if ((e.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) e.used = true;
      object = e.object;
      object->AddRef();
      break;
    }
  }
  if (!object) return REGDB_E_CLASSNOTREG;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IClassFactory *factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void **>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoLockObjectExternal(LPUNKNOWN pUnk, BOOL fLock, BOOL fLastUnlockReleases) {
  if (!pUnk) return E_INVALIDARG;
  IUnknown *id = Identity(pUnk);
  bool release = false;
  {
    LockTable &t = Locks();
    std::lock_guard lock(t.mutex);
    if (fLock) {
      ExternalLock &l = t.locks[id];
      if (l.pinned) {
        l.pinned = false;  // the kept reference becomes this lock's
      } else {
        id->AddRef();
      }
      ++l.count;
      return S_OK;
    }
    auto it = t.locks.find(id);
    if (it == t.locks.end() || it->second.count == 0) return S_OK;
    if (--it->second.count == 0) {
      if (fLastUnlockReleases) {
        t.locks.erase(it);
        release = true;
      } else {
        it->second.pinned = true;
      }
    } else {
      release = true;
    }
  }
  if (release) id->Release();
  return S_OK;
}

HRESULT CoDisconnectObject(LPUNKNOWN pUnk, DWORD) {
  if (!pUnk) return E_INVALIDARG;
  IUnknown *id = Identity(pUnk);
  ULONG refs = 0;
  {
    LockTable &t = Locks();
    std::lock_guard lock(t.mutex);
    auto it = t.locks.find(id);
    if (it == t.locks.end()) return S_OK;
    refs = it->second.count + (it->second.pinned ? 1 : 0);
    t.locks.erase(it);
  }
  // The caller holds its own reference, so the object outlives all but possibly the last.
  for (ULONG i = 0; i < refs; ++i) id->Release();
  return S_OK;
}

HRESULT CoFileTimeNow(FILETIME *lpFileTime) {
  if (!lpFileTime) return E_INVALIDARG;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // 1601-01-01 to 1970-01-01 is 11644473600 seconds.
  uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(ts.tv_nsec) / 100;
  lpFileTime->dwLowDateTime = static_cast<DWORD>(t);
  lpFileTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
  return S_OK;
}

namespace qv {
ULONG ExternalLockCount(IUnknown *pUnk) {
  if (!pUnk) return 0;
  IUnknown *id = Identity(pUnk);
  LockTable &t = Locks();
  std::lock_guard lock(t.mutex);
  auto it = t.locks.find(id);
  if (it == t.locks.end()) return 0;
  return it->second.count + (it->second.pinned ? 1 : 0);
}
}  // namespace qv
