// The ATL-style object model (thread models in refcount.h): object roots with interface maps,
// object wrappers (plain, aggregated, contained), creators and class factories, the module lock
// count, smart pointers and the BSTR and VARIANT holders.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/com/com_error.h"
#include "platform/com/oaidl.h"
#include "platform/com/refcount.h"

namespace ATL {

// ---- Exceptions

class CAtlException : public ::qv::ComException {
 public:
  // Not explicit, so a bare HRESULT converts to an exception, and the operator below converts it
  // back in a handler that wants only the code.
  CAtlException(HRESULT hr = E_FAIL) : m_hr(hr) {}
  operator HRESULT() const { return m_hr; }
  // Lets a handler that catches the base ComException read the code without knowing this class.
  HRESULT GetCode() const noexcept override { return m_hr; }
  HRESULT m_hr;
};

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }

// ---- The module: its lock count (objects alive plus LockServer locks) and its LIBID.

class CAtlModule {
 public:
  // Makes this object the process's module by storing its address in _pAtlModule, except while the
  // default module itself is being built. The destructor puts the default module back if this one
  // is still current, not whichever module came before.
  CAtlModule();
  virtual ~CAtlModule();
  // _pAtlModule and the lock count refer to one particular object, so a copy would split the
  // count.
  CAtlModule(const CAtlModule &) = delete;
  CAtlModule &operator=(const CAtlModule &) = delete;

  // Called by object wrappers as they are built and by LockServer(TRUE); each call needs one
  // matching Unlock. Virtual, so a derived module can react to the count.
  virtual LONG Lock() { return CComGlobalsThreadModel::Increment(&m_nLockCnt); }
  virtual LONG Unlock() { return CComGlobalsThreadModel::Decrement(&m_nLockCnt); }
  // An atomic read, since other threads may be changing the count at the same moment.
  virtual LONG GetLockCount() { return __atomic_load_n(&m_nLockCnt, __ATOMIC_SEQ_CST); }

  GUID m_libid = GUID_NULL;
  LONG m_nLockCnt = 0;
};

// The process's module. A default one exists; a module the program makes (CComModule or
// a class derived from CAtlModule) takes its place while it lives.
extern CAtlModule *_pAtlModule;

class CComModule : public CAtlModule {
 public:
  // The object map is ignored, so no class gets registered through it. Without plibid the LIBID
  // keeps its earlier value, GUID_NULL at first.
  HRESULT Init(void * /*object map*/, HINSTANCE h, const GUID *plibid = nullptr) {
    m_hInst = h;
    if (plibid) m_libid = *plibid;
    return S_OK;
  }
  void Term() {}
  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE m_hInst = nullptr;
};

// ---- Interface maps

// One entry of an interface map. A simple entry gives the object's face for its IID
// through pCast; a function entry (pFunc) answers for its IID, or for every IID when piid
// is null (blind entries, tried in order). The map ends with an all-null entry.
struct _ATL_INTMAP_ENTRY {
  const IID *piid;
  void *(*pCast)(void *pThis);
  HRESULT (*pFunc)(void *pThis, REFIID riid, void **ppv, DWORD_PTR dw);
  DWORD_PTR dw;
};

using _ATL_CREATORFUNC = HRESULT(void *pv, REFIID riid, LPVOID *ppv);

// The hooks here are not virtual. A class replaces one by declaring a method of the same name, and
// _AtlConstruct finds it because it calls through the complete wrapper type. A call through a
// CComObjectRootBase pointer would reach the empty version instead.
class CComObjectRootBase {
 public:
  CComObjectRootBase() = default;
  HRESULT FinalConstruct() { return S_OK; }
  HRESULT _AtlFinalConstruct() { return S_OK; }
  void FinalRelease() {}
  void _AtlFinalRelease() {}
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}
  void SetVoid(void *) {}
  static void ObjectMain(bool) {}

  // Answers IUnknown with the first entry's face and every other IID from the map.
  static HRESULT InternalQueryInterface(void *pThis, const _ATL_INTMAP_ENTRY *pEntries, REFIID iid,
                                        void **ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // The first entry supplies the object's identity, so a map that starts with a function entry,
    // or is empty, answers nothing.
    if (!pEntries || !pEntries->pCast) return E_NOINTERFACE;
    // COM requires the same IUnknown pointer on each query, which is why the first entry is used
    // whatever the rest of the map holds. CComPtr::IsEqualObject depends on this. Reordering the
    // first entry changes the object's identity pointer.
    if (iid == IID_IUnknown) {
      // The void pointer is cast back without adjustment, so pCast must return a pointer to an
      // interface whose IUnknown part lies at its very start, as with single inheritance from
      // IUnknown.
      IUnknown *p = static_cast<IUnknown *>(pEntries->pCast(pThis));
      // A virtual call through the face: in a plain object it raises the object's own count, in a
      // contained one the outer object's.
      p->AddRef();
      *ppvObject = p;
      return S_OK;
    }
    // The end mark is an entry with neither function. A null piid alone does not end the map,
    // because blind entries have one too.
    for (const _ATL_INTMAP_ENTRY *e = pEntries; e->pCast || e->pFunc; ++e) {
      if (e->piid == nullptr) {  // blind
        HRESULT hr = e->pFunc(pThis, iid, ppvObject, e->dw);
        // Success with a null pointer counts as no answer, so the search goes on and the caller
        // can't receive S_OK without an interface.
        if (SUCCEEDED(hr) && *ppvObject) return hr;
        *ppvObject = nullptr;
        continue;
      }
      if (*e->piid != iid) continue;
      if (e->pCast) {
        IUnknown *p = static_cast<IUnknown *>(e->pCast(pThis));
        p->AddRef();
        *ppvObject = p;
        return S_OK;
      }
      // An entry that names its IID has the last word, even when it fails: later entries and
      // chained bases are not asked. COM_INTERFACE_ENTRY_NOINTERFACE relies on this.
      HRESULT hr = e->pFunc(pThis, iid, ppvObject, e->dw);
      if (FAILED(hr)) *ppvObject = nullptr;
      return hr;
    }
    return E_NOINTERFACE;
  }

  // These three need m_pOuterUnknown to be set, which CComContainedObject does in its constructor;
  // there is no null check.
  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void **ppvObject) {
    return m_pOuterUnknown->QueryInterface(iid, ppvObject);
  }

  // The count of a plain object; the controlling unknown of a contained one.
  LONG m_dwRef = 0;
  // Held without a reference. The outer object owns the inner one, so counting the outer here
  // would form a cycle that keeps both alive.
  IUnknown *m_pOuterUnknown = nullptr;
};

template <class ThreadModel>
class CComObjectRootEx;

// Holds an object's lock for a scope.
template <class ThreadModel>
class CComObjectLockT {
 public:
  // A null pointer is accepted and makes the guard do nothing.
  explicit CComObjectLockT(CComObjectRootEx<ThreadModel> *p) : m_p(p) {
    if (m_p) m_p->Lock();
  }
  ~CComObjectLockT() {
    if (m_p) m_p->Unlock();
  }
  // A copy would unlock the same object a second time.
  CComObjectLockT(const CComObjectLockT &) = delete;
  CComObjectLockT &operator=(const CComObjectLockT &) = delete;

 private:
  CComObjectRootEx<ThreadModel> *m_p;
};

// The count a wrapper sets while it destroys its object.
inline constexpr LONG kAtlDestroyingRefCount = static_cast<LONG>(0xC0000001u);

// Supplies the count and the lock according to ThreadModel, but no AddRef or Release: the wrapper
// class chosen for the object decides whether those use this count or go to an outer object.
template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  using _ThreadModel = ThreadModel;
  using _CritSec = typename ThreadModel::AutoCriticalSection;
  using _AutoDelCritSec = typename ThreadModel::AutoDeleteCriticalSection;
  using ObjectLock = CComObjectLockT<ThreadModel>;

  ULONG InternalAddRef() { return static_cast<ULONG>(ThreadModel::Increment(&m_dwRef)); }
  // Only lowers the count and returns the new value. Destruction at 0 is left to the wrapper's
  // Release, which is why a temporary construction reference can be dropped through here without
  // deleting the object.
  ULONG InternalRelease() { return static_cast<ULONG>(ThreadModel::Decrement(&m_dwRef)); }
  // _AtlConstruct runs this before FinalConstruct, so FinalConstruct may already take the lock. A
  // failure here ends the construction.
  HRESULT _AtlInitialConstruct() { return m_critsec.Init(); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

  _AutoDelCritSec m_critsec;
};

using CComObjectRoot = CComObjectRootEx<CComObjectThreadModel>;

}  // namespace ATL

// BEGIN_COM_MAP(x) ... END_COM_MAP() inside class x: QueryInterface answers the entries in
// order, IUnknown with the first. The first entry must be a simple one.
#define BEGIN_COM_MAP(x)                                                                       \
 public:                                                                                       \
  using _ComMapClass = x;                                                                      \
  HRESULT _InternalQueryInterface(REFIID iid, void **ppvObject) {                              \
    return this->InternalQueryInterface(static_cast<_ComMapClass *>(this), _GetEntries(), iid, \
                                        ppvObject);                                            \
  }                                                                                            \
  IUnknown *GetUnknown() {                                                                     \
    return static_cast<IUnknown *>(_GetEntries()->pCast(static_cast<_ComMapClass *>(this)));   \
  }                                                                                            \
  IUnknown *_GetRawUnknown() { return GetUnknown(); }                                          \
  static const ::ATL::_ATL_INTMAP_ENTRY *_GetEntries() {                                       \
    static const ::ATL::_ATL_INTMAP_ENTRY _entries[] = {
#define COM_INTERFACE_ENTRY2_IID(iid, I, via)                                     \
  {&(iid),                                                                        \
   +[](void *p) -> void * {                                                       \
     return static_cast<I *>(static_cast<via *>(static_cast<_ComMapClass *>(p))); \
   },                                                                             \
   nullptr, 0},
#define COM_INTERFACE_ENTRY_IID(iid, I) COM_INTERFACE_ENTRY2_IID(iid, I, I)
#define COM_INTERFACE_ENTRY(I) COM_INTERFACE_ENTRY2_IID(__uuidof(I), I, I)
#define COM_INTERFACE_ENTRY2(I, via) COM_INTERFACE_ENTRY2_IID(__uuidof(I), I, via)
// punk: a member holding the inner object's unknown; piid null: every IID (blind).
#define COM_INTERFACE_ENTRY_AGGREGATE_AT(piid, punk)             \
  {piid, nullptr,                                                \
   +[](void *p, REFIID riid, void **ppv, DWORD_PTR) -> HRESULT { \
     IUnknown *inner = static_cast<_ComMapClass *>(p)->punk;     \
     if (!inner) return E_NOINTERFACE;                           \
     return inner->QueryInterface(riid, ppv);                    \
   },                                                            \
   0},
// Answers for one IID, and the inner object's refusal is then final.
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk) COM_INTERFACE_ENTRY_AGGREGATE_AT(&(iid), punk)
// Passes any IID to the inner object, so its place matters: entries above it win, and entries
// below are reached only for what the inner object refuses.
#define COM_INTERFACE_ENTRY_AGGREGATE_BLIND(punk) COM_INTERFACE_ENTRY_AGGREGATE_AT(nullptr, punk)
// The interfaces of a base class's map, after this class's own entries so far.
#define COM_INTERFACE_ENTRY_CHAIN(base)                                                           \
  {nullptr, nullptr,                                                                              \
   +[](void *p, REFIID riid, void **ppv, DWORD_PTR) -> HRESULT {                                  \
     base *b = static_cast<base *>(static_cast<_ComMapClass *>(p));                               \
     return ::ATL::CComObjectRootBase::InternalQueryInterface(b, base::_GetEntries(), riid, ppv); \
   },                                                                                             \
   0},
// func: static HRESULT func(void *pThis, REFIID riid, void **ppv, DWORD_PTR dw).
#define COM_INTERFACE_ENTRY_FUNC(iid, dw, func) {&(iid), nullptr, &func, dw},
// A failing or null answer lets the search continue with the next entry, unlike the form with an
// IID.
#define COM_INTERFACE_ENTRY_FUNC_BLIND(dw, func) {nullptr, nullptr, &func, dw},
// Put it above the entry or chain that would otherwise supply I, since the first match wins.
// Inside a chained base it ends only that base's search; the derived map carries on.
#define COM_INTERFACE_ENTRY_NOINTERFACE(I) \
  {&__uuidof(I), nullptr,                  \
   +[](void *, REFIID, void **, DWORD_PTR) -> HRESULT { return E_NOINTERFACE; }, 0},
// Closes the table with the null entry, then declares the IUnknown methods pure. That gives one
// unambiguous AddRef, Release and QueryInterface in a class with several interfaces, and leaves
// the class abstract, so it can be created only through a wrapper that implements them. The
// template takes the IID from the type of the out pointer.
#define END_COM_MAP()                                                  \
  { nullptr, nullptr, nullptr, 0 }                                     \
  }                                                                    \
  ;                                                                    \
  return _entries;                                                     \
  }                                                                    \
  virtual ULONG AddRef() = 0;                                          \
  virtual ULONG Release() = 0;                                         \
  virtual HRESULT QueryInterface(REFIID, void **) = 0;                 \
  template <class Q>                                                   \
  HRESULT QueryInterface(Q **pp) {                                     \
    return QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp)); \
  }

// FinalConstruct runs with a temporary reference, so that faces handed out and released
// inside it do not destroy the object.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                         \
  void InternalFinalConstructAddRef() { this->InternalAddRef(); } \
  void InternalFinalConstructRelease() { this->InternalRelease(); }

namespace ATL {

// ---- Object wrappers

// The IUnknown of an object of class Base over its own count and interface map; Lifetime
// (qv::DeleteAtZero<> or qv::NeverDelete<>) decides what the last Release does.
template <class Base, class Lifetime>
class CComObjectCounted : public Base {
 public:
  using _BaseClass = Base;
  // Release passes a pointer of this class on for deletion, so the destructor must be virtual for
  // the derived wrapper's cleanup to run.
  virtual ~CComObjectCounted() = default;
  STDMETHOD_(ULONG, AddRef)() { return this->InternalAddRef(); }
  // The count is lowered first and its new value decides. The object may be gone when this
  // returns, so nothing here may touch members after the call.
  STDMETHOD_(ULONG, Release)() { return ::qv::EndAtZero<Lifetime>(this->InternalRelease(), this); }
  STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  // Repeated from END_COM_MAP because the QueryInterface declared just above hides the base
  // class's overloads of that name.
  template <class Q>
  HRESULT QueryInterface(Q **pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
  }
};

// A heap object of class Base: counted, destroyed at 0, holding a module lock.
template <class Base>
class CComObject : public CComObjectCounted<Base, ::qv::DeleteAtZero<>> {
 public:
  // The unused argument lets CComCreator pass its pv to any wrapper. The lock taken here is
  // returned in the destructor, so an object whose construction fails leaves the module count
  // balanced.
  explicit CComObject(void * = nullptr) { _pAtlModule->Lock(); }
  ~CComObject() override {
    // Set before FinalRelease, which may hand out and release this object's faces while it cleans
    // up.
    this->m_dwRef = kAtlDestroyingRefCount;
    // Called here and not in a base destructor, while the object is still complete and virtual
    // calls reach the wrapper's methods.
    this->FinalRelease();
    // Comes after FinalRelease, so the module still counts as in use while that cleanup runs.
    _pAtlModule->Unlock();
  }
  // A new object with count 0 (FinalConstruct run); E_OUTOFMEMORY or FinalConstruct's error.
  static HRESULT CreateInstance(CComObject<Base> **pp);
};

// As CComObject, without the module lock (class factories).
template <class Base>
class CComObjectNoLock : public CComObjectCounted<Base, ::qv::DeleteAtZero<>> {
 public:
  // Since no module lock is taken, a client that holds only a class factory does not keep the
  // module busy; it calls LockServer for that.
  explicit CComObjectNoLock(void * = nullptr) {}
  ~CComObjectNoLock() override {
    this->m_dwRef = kAtlDestroyingRefCount;
    this->FinalRelease();
  }
};

// A static object: counted, but its Release never destroys it.
template <class Base>
class CComObjectGlobal : public CComObjectCounted<Base, ::qv::NeverDelete<>> {
 public:
  // A constructor can't return an error, so the result is kept in m_hResFinalConstruct for the
  // user of the object to check.
  explicit CComObjectGlobal(void * = nullptr) { m_hResFinalConstruct = this->FinalConstruct(); }
  // The count plays no part in the lifetime: references still held when the object goes out of
  // scope are left dangling.
  ~CComObjectGlobal() override { this->FinalRelease(); }
  HRESULT m_hResFinalConstruct;
};

// Base inside an aggregate: every face's IUnknown goes to the controlling unknown.
template <class Base>
class CComContainedObject : public Base {
 public:
  using _BaseClass = Base;
  // The void pointer must have been made from an IUnknown pointer exactly; one made from another
  // interface type would be cast back unadjusted. No reference is added.
  explicit CComContainedObject(void *pv) { this->m_pOuterUnknown = static_cast<IUnknown *>(pv); }
  STDMETHOD_(ULONG, AddRef)() { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() { return this->OuterRelease(); }
  // Asks the outer object even for interfaces that Base implements, so a client sees one identity
  // whichever face it holds.
  STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) {
    return this->OuterQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT QueryInterface(Q **pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
  }
  // Returned without a reference; the caller adds one if it keeps the pointer.
  IUnknown *GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: its own IUnknown is the non-delegating inner unknown (own count,
// answers IUnknown with itself and the contained object's interfaces); the contained
// object's faces delegate to the outer object.
template <class contained>
class CComAggObject : public IUnknown,
                      public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
 public:
  using _BaseClass = contained;
  // Only the contained part learns the outer object. This object keeps its own count, which is the
  // one the outer holds through the inner unknown.
  explicit CComAggObject(void *pv) : m_contained(pv) { _pAtlModule->Lock(); }
  virtual ~CComAggObject() {
    this->m_dwRef = kAtlDestroyingRefCount;
    FinalRelease();
    _pAtlModule->Unlock();
  }
  HRESULT _AtlInitialConstruct() {
    // The contained part's lock is made first, then this object's own base, whose thread model is
    // the NoCS variant.
    HRESULT hr = m_contained._AtlInitialConstruct();
    if (SUCCEEDED(hr))
      hr = CComObjectRootEx<
          typename contained::_ThreadModel::ThreadModelNoCS>::_AtlInitialConstruct();
    return hr;
  }
  HRESULT FinalConstruct() {
    // The contained part gets its hooks run here because _AtlConstruct sees only this wrapper. Its
    // temporary reference is given back on failure as well.
    m_contained.InternalFinalConstructAddRef();
    HRESULT hr = m_contained.FinalConstruct();
    if (SUCCEEDED(hr)) hr = m_contained._AtlFinalConstruct();
    m_contained.InternalFinalConstructRelease();
    return hr;
  }
  // Forwards to the contained class, where the real cleanup is written; the destructor calls it
  // once.
  void FinalRelease() { m_contained.FinalRelease(); }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    return ::qv::EndAtZero<::qv::DeleteAtZero<>>(this->InternalRelease(), this);
  }
  STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // The one query that must not delegate: the outer object keeps this pointer to control the
    // inner lifetime. Answering with the outer's IUnknown would leave it no way to release this
    // object.
    if (iid == IID_IUnknown) {
      *ppvObject = static_cast<IUnknown *>(this);
      AddRef();
      return S_OK;
    }
    // Searches the map directly. The contained object's QueryInterface would go back to the outer
    // object, which may ask here again without end. The reference on the returned face is counted
    // by the outer object.
    return m_contained._InternalQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT QueryInterface(Q **pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
  }
  // A new aggregate with count 0 whose controlling unknown is pUnkOuter.
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, CComAggObject<contained> **pp);

  CComContainedObject<contained> m_contained;
};

// ---- Creators

// The construction of a new object p: SetVoid(pv), then the initial and final constructions
// under a temporary reference. S_OK or the first failure.
template <class T>
HRESULT _AtlConstruct(T *p, void *pv) {
  // Comes before FinalConstruct so that the value is already in place there; CComClassFactory
  // receives its creator function this way.
  p->SetVoid(pv);
  // Does nothing unless the class uses DECLARE_PROTECT_FINAL_CONSTRUCT. With it the count goes 0,
  // 1, back to 0, and a face handed out and released in FinalConstruct moves it from 1 to 2 and
  // back without reaching 0.
  p->InternalFinalConstructAddRef();
  HRESULT hr = p->_AtlInitialConstruct();
  if (SUCCEEDED(hr)) hr = p->FinalConstruct();
  if (SUCCEEDED(hr)) hr = p->_AtlFinalConstruct();
  p->InternalFinalConstructRelease();
  return hr;
}

template <class T1>
class CComCreator {
 public:
  static HRESULT CreateInstance(void *pv, REFIID riid, LPVOID *ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The nothrow form turns an allocation failure into a null pointer, so it can be reported as
    // an HRESULT.
    T1 *p = new (std::nothrow) T1(pv);
    if (!p) return E_OUTOFMEMORY;
    HRESULT hr = _AtlConstruct(p, pv);
    // The object still has count 0; this query takes the first reference, which belongs to the
    // caller.
    if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
    if (FAILED(hr)) {
      *ppv = nullptr;
      // No reference was handed out, so Release can't end the object and it is deleted directly.
      // The destructor still runs FinalRelease, which must therefore cope with a FinalConstruct
      // that stopped halfway.
      delete p;
    }
    return hr;
  }
};

// Stands in for a creator where one way of creation is not allowed, answering with a fixed error
// and a null pointer.
template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT CreateInstance(void *, REFIID, LPVOID *ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

// T1 without an outer unknown, T2 with one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT CreateInstance(void *pv, REFIID riid, LPVOID *ppv) {
    // pv is the outer unknown. Exactly one of the two creators is used, so the
    // DECLARE_..._AGGREGATABLE macros express their rules by choosing T1 and T2.
    return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv)
                         : T2::CreateInstance(pv, riid, ppv);
  }
};

template <class Base>
HRESULT CComObject<Base>::CreateInstance(CComObject<Base> **pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  // The caller gets the object with count 0 and should AddRef it before using its faces: a query
  // followed by a Release would go from 1 to 0 and destroy it. If it is never referenced, delete
  // is the way to end it.
  auto *p = new (std::nothrow) CComObject<Base>();
  if (!p) return E_OUTOFMEMORY;
  HRESULT hr = _AtlConstruct(p, nullptr);
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  *pp = p;
  return hr;
}

template <class contained>
HRESULT CComAggObject<contained>::CreateInstance(LPUNKNOWN pUnkOuter,
                                                 CComAggObject<contained> **pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  // The outer unknown goes in through the constructor, which is why _AtlConstruct below can be
  // given null.
  auto *p = new (std::nothrow) CComAggObject<contained>(pUnkOuter);
  if (!p) return E_OUTOFMEMORY;
  HRESULT hr = _AtlConstruct(p, nullptr);
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  *pp = p;
  return hr;
}

// ---- Class factories

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  // An outer unknown is accepted only with IID_IUnknown (else CLASS_E_NOAGGREGATION).
  STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void **ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    // True until SetVoid has stored a creator, so a factory built by other means fails cleanly.
    if (!m_pfnCreateInstance) return E_UNEXPECTED;
    // The outer object must first receive the non-delegating inner unknown; a face of another type
    // would send its AddRef and Release to the outer object and leave nothing to hold the inner
    // one with.
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
  }
  STDMETHOD(LockServer)(BOOL fLock) override {
    // Acts on whichever module is current at the time of the call. Each TRUE needs a later FALSE.
    if (fLock)
      _pAtlModule->Lock();
    else
      _pAtlModule->Unlock();
    return S_OK;
  }
  // Hides the empty hook of the root class. The function pointer arrives as void * because the
  // creators pass a single untyped argument; it must really be an _ATL_CREATORFUNC.
  void SetVoid(void *pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC *>(pv); }

  _ATL_CREATORFUNC *m_pfnCreateInstance = nullptr;
};

}  // namespace ATL

// Defines _CreatorClass: a plain CComObject without an outer unknown, a CComAggObject with one.
// CComCoClass already does this for T; a class that uses one of the other two macros itself hides
// that default.
#define DECLARE_AGGREGATABLE(x)                                                       \
 public:                                                                              \
  using _CreatorClass = ::ATL::CComCreator2<::ATL::CComCreator<::ATL::CComObject<x>>, \
                                            ::ATL::CComCreator<::ATL::CComAggObject<x>>>;
#define DECLARE_NOT_AGGREGATABLE(x)                                                   \
 public:                                                                              \
  using _CreatorClass = ::ATL::CComCreator2<::ATL::CComCreator<::ATL::CComObject<x>>, \
                                            ::ATL::CComFailCreator<CLASS_E_NOAGGREGATION>>;
// Creation without an outer unknown fails with E_FAIL.
#define DECLARE_ONLY_AGGREGATABLE(x)                                        \
 public:                                                                    \
  using _CreatorClass = ::ATL::CComCreator2<::ATL::CComFailCreator<E_FAIL>, \
                                            ::ATL::CComCreator<::ATL::CComAggObject<x>>>;
// Factories are wrapped without a module lock. A class can name its own cf, which must accept the
// creator function through SetVoid.
#define DECLARE_CLASSFACTORY_EX(cf) \
 public:                            \
  using _ClassFactoryCreatorClass = ::ATL::CComCreator<::ATL::CComObjectNoLock<cf>>;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(::ATL::CComClassFactory)

namespace ATL {

// A creatable class with its CLSID: aggregatable, with the standard class factory.
template <class T, const CLSID *pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  // Defaults only. The methods below look the names up through T, so a declaration of the same
  // macro family in T takes precedence.
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)
  static const CLSID &GetObjectCLSID() { return *pclsid; }
  // The class object of T, with one reference: an IClassFactory making T.
  static HRESULT GetClassObject(REFIID riid, void **ppv) {
    // The address of T's creator travels as pv through CComCreator and _AtlConstruct into the
    // factory's SetVoid. A later IClassFactory::CreateInstance calls it, so the factory needs no
    // knowledge of T.
    return T::_ClassFactoryCreatorClass::CreateInstance(
        reinterpret_cast<void *>(&T::_CreatorClass::CreateInstance), riid, ppv);
  }
  template <class Q>
  static HRESULT CreateInstance(IUnknown *punkOuter, Q **pp) {
    // The IID comes from Q, so the pointer type and the interface asked for can't disagree.
    return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void **>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q **pp) {
    return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void **>(pp));
  }
};

// ---- Smart pointers

template <class T>
class CComPtr {
 public:
  using _PtrClass = T;
  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  // Adds its own reference. A pointer whose reference the caller already owns belongs in Attach,
  // or that reference leaks.
  CComPtr(T *lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr &other) noexcept : CComPtr(other.p) {}
  // Takes over the reference without touching the count, leaving the source empty.
  CComPtr(CComPtr &&other) noexcept : p(other.p) { other.p = nullptr; }
  template <class Q>
  CComPtr(const CComPtr<Q> &other) noexcept : CComPtr(static_cast<T *>(other.p)) {}
  ~CComPtr() {
    if (p) p->Release();
  }

  CComPtr &operator=(T *lp) noexcept {
    // The new pointer is counted before the old one is released. Assigning the pointer already
    // held goes from count 1 to 2 and back to 1 instead of destroying the object in between.
    if (lp) lp->AddRef();
    T *old = p;
    p = lp;
    if (old) old->Release();
    return *this;
  }
  CComPtr &operator=(const CComPtr &other) noexcept { return *this = other.p; }
  CComPtr &operator=(CComPtr &&other) noexcept {
    // addressof is needed because the overloaded & would release the pointer. Without this test a
    // self-move would clear p and then drop its reference.
    if (this != std::addressof(other)) {
      T *old = p;
      p = other.p;
      other.p = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  CComPtr &operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  operator T *() const noexcept { return p; }
  T &operator*() const { return *p; }
  T *operator->() const noexcept { return p; }
  bool operator!() const noexcept { return p == nullptr; }
  // The address of the held pointer, for an out parameter; a held reference is given up.
  T **operator&() noexcept {
    // Makes the address fit for an out parameter, as the callee overwrites the pointer without
    // releasing it. It also means that & on a filled pointer empties it, even if the callee then
    // fails.
    Release();
    return &p;
  }

  void Release() noexcept {
    // The member is cleared before Release is called, so code that the object's destruction runs
    // finds this pointer empty and can't release it twice.
    T *old = p;
    p = nullptr;
    if (old) old->Release();
  }
  // Takes over a reference the caller owns, with no AddRef, and drops the one held before.
  void Attach(T *p2) noexcept {
    T *old = p;
    p = p2;
    if (old) old->Release();
  }
  // The reference passes to the caller, who must release it.
  T *Detach() noexcept {
    T *old = p;
    p = nullptr;
    return old;
  }
  HRESULT CopyTo(T **ppT) const noexcept {
    if (!ppT) return E_POINTER;
    *ppT = p;
    // The copy handed out has its own reference; an empty pointer gives null with S_OK.
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q **pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // An empty pointer is an error here, unlike in CopyTo.
    if (!p) return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
  }
  bool IsEqualObject(IUnknown *pOther) const noexcept {
    if (!p && !pOther) return true;
    if (!p || !pOther) return false;
    IUnknown *a = nullptr, *b = nullptr;
    // Two interface pointers to one object can differ in address, so their IUnknown pointers are
    // compared; COM guarantees those are equal for the same object.
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a));
    pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b));
    bool same = a == b;
    if (a) a->Release();
    if (b) b->Release();
    return same;
  }
  HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr,
                           DWORD dwClsContext = CLSCTX_ALL) noexcept {
    // The call writes straight into p, so the old reference has to go first.
    Release();
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T),
                              reinterpret_cast<void **>(&p));
  }

  // The spellings of a counted-pointer type.
  T *Get() const noexcept { return p; }
  T *const *GetAddressOf() const noexcept { return &p; }
  // Unlike the & operator, this keeps the held reference. Writing a new pointer over it loses that
  // reference, so use ReleaseAndGetAddressOf for an out parameter of a filled pointer.
  T **GetAddressOf() noexcept { return &p; }
  T **ReleaseAndGetAddressOf() noexcept {
    Release();
    return &p;
  }
  void Reset() noexcept { Release(); }
  // p.As(&other): &other is the other pointer's out address.
  template <class Q>
  HRESULT As(Q **out) const noexcept {
    return QueryInterface(out);
  }
  explicit operator bool() const noexcept { return p != nullptr; }

  T *p = nullptr;
};

// A pointer that queries for its interface when given any other.
template <class T, const IID *piid = &::qv::IidOf<T>()>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  // A pointer that already has type T is counted without a query.
  CComQIPtr(T *lp) noexcept : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr &other) noexcept : CComPtr<T>(other.p) {}
  // Excluded for T = IUnknown, where it would duplicate the constructor above. If the object lacks
  // the interface the pointer stays null and no error is raised, so test it before use.
  CComQIPtr(IUnknown *lp) noexcept requires(!std::is_same_v<T, IUnknown>) {
    if (lp) lp->QueryInterface(*piid, reinterpret_cast<void **>(&this->p));
  }
  CComQIPtr &operator=(T *lp) noexcept {
    CComPtr<T>::operator=(lp);
    return *this;
  }
  CComQIPtr &operator=(const CComQIPtr &other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr &operator=(IUnknown *lp) noexcept requires(!std::is_same_v<T, IUnknown>) {
    T *q = nullptr;
    // Queries before the old pointer is released, because the old reference may be what keeps lp
    // alive. A null lp or a refused query leaves q null, and the holder ends up empty.
    if (lp) lp->QueryInterface(*piid, reinterpret_cast<void **>(&q));
    this->Attach(q);
    return *this;
  }
};

// ---- BSTR holder

class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(std::nullptr_t) noexcept {}
  // A null psz gives a null string without error; a null result for a non-null psz means no memory
  // and throws.
  CComBSTR(LPCOLESTR psz) : m_str(SysAllocString(psz)) { Check(psz); }
  // The length is explicit, so the text may contain null characters. With sz null the characters
  // are left for the caller to fill.
  CComBSTR(int nSize, LPCOLESTR sz = nullptr)
      : m_str(SysAllocStringLen(sz, static_cast<UINT>(nSize))) {
    if (!m_str && nSize >= 0) AtlThrow(E_OUTOFMEMORY);
  }
  CComBSTR(const CComBSTR &src) : m_str(src.Copy()) { Check(src.m_str); }
  CComBSTR(CComBSTR &&src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR &operator=(const CComBSTR &src) {
    // Equal pointers mean self-assignment or two null strings, both with nothing to do.
    if (m_str != src.m_str) {
      // The copy is made and checked before the old string is freed, so an exception leaves this
      // object as it was.
      BSTR fresh = src.Copy();
      Check(src.m_str, fresh);
      SysFreeString(m_str);
      m_str = fresh;
    }
    return *this;
  }
  CComBSTR &operator=(CComBSTR &&src) noexcept {
    if (this != std::addressof(src)) {
      SysFreeString(m_str);
      m_str = src.m_str;
      src.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR &operator=(LPCOLESTR psz) {
    if (psz != m_str) {
      // Copying before freeing also allows psz to point into the middle of the current text.
      BSTR fresh = SysAllocString(psz);
      Check(psz, fresh);
      SysFreeString(m_str);
      m_str = fresh;
    }
    return *this;
  }

  // The returned string still belongs to this object and must not be freed by the receiver.
  operator BSTR() const noexcept { return m_str; }
  BSTR *operator&() noexcept {
    // Frees the held string, since a callee that fills an out parameter overwrites it.
    Empty();
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }
  // Compares texts; a null BSTR equals an empty text.
  bool operator==(const CComBSTR &o) const noexcept {
    return Equal(m_str, Length(), o.m_str, o.Length());
  }
  bool operator==(LPCOLESTR psz) const noexcept {
    return Equal(m_str, Length(), psz, static_cast<UINT>(qv::StrLen(psz)));
  }
  bool operator!=(LPCOLESTR psz) const noexcept { return !(*this == psz); }

  UINT Length() const noexcept { return SysStringLen(m_str); }
  UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }
  BSTR Copy() const {
    // Keeps null distinct from an allocated empty string.
    if (!m_str) return nullptr;
    // Copies by byte count, so embedded null characters and an odd number of bytes survive.
    return SysAllocStringByteLen(reinterpret_cast<const char *>(m_str), SysStringByteLen(m_str));
  }
  HRESULT CopyTo(BSTR *pbstr) const {
    if (!pbstr) return E_POINTER;
    *pbstr = Copy();
    // Null from Copy is a failure only when there was something to copy.
    if (!*pbstr && m_str) return E_OUTOFMEMORY;
    return S_OK;
  }
  // Takes ownership of src, which must be a real BSTR. Attaching the string already held does
  // nothing instead of freeing it.
  void Attach(BSTR src) noexcept {
    if (m_str != src) {
      SysFreeString(m_str);
      m_str = src;
    }
  }
  // Ownership passes to the caller, who frees the string with SysFreeString.
  BSTR Detach() noexcept {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  HRESULT Append(LPCOLESTR lpsz, int nLen) {
    // Nothing to append is success, and the string stays as it is, null included.
    if (!lpsz || nLen <= 0) return S_OK;
    UINT old = Length();
    // Sized for both parts; the allocator adds the terminator. Appending 3 characters to "ab"
    // allocates 5, copies the old 2 to index 0 and the new ones to index 2 to 4.
    BSTR fresh = SysAllocStringLen(nullptr, old + static_cast<UINT>(nLen));
    if (!fresh) return E_OUTOFMEMORY;
    // m_str may be null when the old length is 0, so the copy is skipped.
    if (old) std::char_traits<OLECHAR>::copy(fresh, m_str, old);
    std::char_traits<OLECHAR>::copy(fresh + old, lpsz, static_cast<size_t>(nLen));
    // Freed only after both copies, so lpsz may point into this very string, as when a string is
    // appended to itself.
    SysFreeString(m_str);
    m_str = fresh;
    return S_OK;
  }
  HRESULT Append(LPCOLESTR lpsz) { return Append(lpsz, static_cast<int>(qv::StrLen(lpsz))); }
  HRESULT Append(const CComBSTR &s) { return Append(s.m_str, static_cast<int>(s.Length())); }
  HRESULT AppendBSTR(BSTR p) { return Append(p, static_cast<int>(SysStringLen(p))); }
  HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
  CComBSTR &operator+=(const CComBSTR &s) {
    // Operators have no result code, so a failed Append becomes an exception; the old text is
    // kept.
    if (FAILED(Append(s))) AtlThrow(E_OUTOFMEMORY);
    return *this;
  }
  CComBSTR &operator+=(LPCOLESTR psz) {
    if (FAILED(Append(psz))) AtlThrow(E_OUTOFMEMORY);
    return *this;
  }

  BSTR m_str = nullptr;

 private:
  static void Check(const void *src, BSTR made) {
    if (src && !made) AtlThrow(E_OUTOFMEMORY);
  }
  void Check(const void *src) const { Check(src, m_str); }
  static bool Equal(const OLECHAR *a, UINT na, const OLECHAR *b, UINT nb) noexcept {
    // With equal lengths of 0 the loop never runs, so null pointers are not read.
    if (na != nb) return false;
    for (UINT i = 0; i < na; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
};

// ---- VARIANT holder

class CComVariant : public VARIANT {
 public:
  // Adds no data to VARIANT, so the address of this object can be passed wherever a VARIANT is
  // expected. The type must be set to empty before anything clears or copies into it, as the raw
  // memory could look like an owned string or pointer.
  CComVariant() noexcept { VariantInit(this); }
  ~CComVariant() { Clear(); }
  CComVariant(const VARIANT &src) {
    VariantInit(this);
    InternalCopy(&src);
  }
  CComVariant(const CComVariant &src) : CComVariant(static_cast<const VARIANT &>(src)) {}
  CComVariant(CComVariant &&src) noexcept {
    *static_cast<VARIANT *>(this) = src;
    // Marks the source empty without freeing: its string, array or reference now belongs to this
    // object, and clearing it would release that twice.
    VariantInit(&src);
  }
  CComVariant(LPCOLESTR psz) {
    // Needed first because the assignment that follows clears the current value.
    VariantInit(this);
    *this = psz;
  }
  CComVariant(const CComBSTR &s) : CComVariant(static_cast<LPCOLESTR>(s.m_str)) {}
  CComVariant(bool b) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    // VARIANT_TRUE is -1, all bits set, so a C++ true can't be stored directly.
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  // VT_I4, VT_INT or VT_ERROR.
  CComVariant(int n, VARTYPE vtSrc = VT_I4) noexcept {
    VariantInit(this);
    // Any other type falls back to VT_I4. All three are 32-bit values in the same storage, so lVal
    // serves for each.
    vt = (vtSrc == VT_INT || vtSrc == VT_ERROR) ? vtSrc : VARTYPE(VT_I4);
    lVal = n;
  }
  // VT_UI4 or VT_UINT.
  CComVariant(unsigned int n, VARTYPE vtSrc = VT_UI4) noexcept {
    VariantInit(this);
    vt = vtSrc == VT_UINT ? vtSrc : VARTYPE(VT_UI4);
    ulVal = n;
  }
  CComVariant(BYTE n) noexcept { Set(VT_UI1, &VARIANT::bVal, n); }
  CComVariant(char n) noexcept { Set(VT_I1, &VARIANT::cVal, n); }
  CComVariant(short n) noexcept { Set(VT_I2, &VARIANT::iVal, n); }
  CComVariant(unsigned short n) noexcept { Set(VT_UI2, &VARIANT::uiVal, n); }
  CComVariant(LONGLONG n) noexcept { Set(VT_I8, &VARIANT::llVal, n); }
  CComVariant(ULONGLONG n) noexcept { Set(VT_UI8, &VARIANT::ullVal, n); }
  CComVariant(float f) noexcept { Set(VT_R4, &VARIANT::fltVal, f); }
  // VT_R8 or VT_DATE.
  CComVariant(double d, VARTYPE vtSrc = VT_R8) noexcept {
    VariantInit(this);
    vt = vtSrc == VT_DATE ? vtSrc : VARTYPE(VT_R8);
    dblVal = d;
  }
  CComVariant(CY c) noexcept { Set(VT_CY, &VARIANT::cyVal, c); }
  CComVariant(IDispatch *p) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    // Matches the Release that clearing the variant performs.
    if (p) p->AddRef();
  }
  CComVariant(IUnknown *p) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p) p->AddRef();
  }
  // A copy of the array.
  CComVariant(const SAFEARRAY *psa) {
    VariantInit(this);
    VARTYPE et = VT_EMPTY;
    SAFEARRAY *copy = nullptr;
    SAFEARRAY *src = const_cast<SAFEARRAY *>(psa);
    // The element type is read first because it becomes part of the tag: an array of VT_I4 gets
    // VT_ARRAY | VT_I4, 0x2003. A null source leaves the variant empty; a failure in either step
    // stores VT_ERROR.
    if (src && SUCCEEDED(SafeArrayGetVartype(src, &et)) && SUCCEEDED(SafeArrayCopy(src, &copy))) {
      vt = static_cast<VARTYPE>(VT_ARRAY | et);
      parray = copy;
    } else if (src) {
      vt = VT_ERROR;
      scode = E_OUTOFMEMORY;
    }
  }

  CComVariant &operator=(const CComVariant &src) {
    if (this != &src) InternalCopy(&src);
    return *this;
  }
  CComVariant &operator=(const VARIANT &src) {
    if (static_cast<const VARIANT *>(this) != &src) InternalCopy(&src);
    return *this;
  }
  CComVariant &operator=(CComVariant &&src) noexcept {
    if (this != std::addressof(src)) {
      // Frees the old value before its bits are overwritten.
      Clear();
      *static_cast<VARIANT *>(this) = src;
      VariantInit(&src);
    }
    return *this;
  }
  CComVariant &operator=(LPCOLESTR psz) {
    // Allocated before Clear, since psz may point into the string this variant holds.
    BSTR b = SysAllocString(psz);
    Clear();
    vt = VT_BSTR;
    bstrVal = b;
    // A null psz is not an error and gives a VT_BSTR with a null string; only a failed allocation
    // turns into VT_ERROR.
    if (psz && !b) {
      vt = VT_ERROR;
      scode = E_OUTOFMEMORY;
    }
    return *this;
  }
  // Accepts whatever a constructor accepts: builds a temporary and moves it in, so the type tag
  // follows the constructor's choice.
  template <class V>
  CComVariant &operator=(V v) requires requires {
    CComVariant(v);
  }
  { return *this = CComVariant(v); }

  // Same type and value (texts compared by content).
  bool operator==(const VARIANT &o) const noexcept { return ::qv::VariantEqual(*this, o); }
  bool operator!=(const VARIANT &o) const noexcept { return !(*this == o); }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT *pSrc) { return VariantCopy(this, pSrc); }
  HRESULT CopyTo(BSTR *pstrDest) const {
    if (!pstrDest) return E_POINTER;
    *pstrDest = nullptr;
    // Converts into a temporary, leaving this variant unchanged. The temporary is not cleared
    // because its string is handed to the caller, who frees it.
    VARIANT tmp;
    VariantInit(&tmp);
    HRESULT hr = VariantChangeType(&tmp, this, 0, VT_BSTR);
    if (SUCCEEDED(hr)) *pstrDest = tmp.bstrVal;
    return hr;
  }
  HRESULT Attach(VARIANT *pSrc) {
    if (!pSrc) return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    *static_cast<VARIANT *>(this) = *pSrc;
    // Only the tag is reset; the contents now belong to this object, so the source must not free
    // them.
    pSrc->vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT Detach(VARIANT *pDest) {
    if (!pDest) return E_POINTER;
    // The target's old value is freed, so pDest must be an initialised VARIANT and not raw memory.
    HRESULT hr = VariantClear(pDest);
    if (FAILED(hr)) return hr;
    *pDest = *static_cast<VARIANT *>(this);
    vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT *pSrc = nullptr) {
    // Without pSrc the value is converted in place.
    return VariantChangeType(this, pSrc ? pSrc : this, 0, vtNew);
  }

 private:
  template <class M, class V>
  void Set(VARTYPE t, M VARIANT::*member, V v) noexcept {
    // Overwrites without clearing, so it suits only a variant under construction.
    VariantInit(this);
    vt = t;
    this->*member = v;
  }
  void InternalCopy(const VARIANT *pSrc) {
    HRESULT hr = VariantCopy(this, pSrc);
    if (FAILED(hr)) {
      // Constructors and assignments can't return the HRESULT, so it is stored as the value;
      // callers detect a failed copy by testing for VT_ERROR.
      vt = VT_ERROR;
      scode = hr;
    }
  }
};

}  // namespace ATL

using namespace ATL;

namespace qv {
// A counted interface pointer.
template <class T>
using ComPtr = ::ATL::CComPtr<T>;
}  // namespace qv
