// ATL-style implementations of standard interfaces: enumerators over arrays, IDispatch
// over type tables, connection points and their container, IProvideClassInfo2.
#pragma once

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/com/atlbase.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/objidl.h"
#include "platform/com/ocidl.h"

namespace ATL {

// ---- Copy policies of enumerators

template <class T>
class _Copy {
 public:
  // A raw byte copy, so this policy fits only element types that own nothing: no reference is
  // added and no memory is duplicated. Types that own something need a specialization or a policy
  // of their own.
  static HRESULT copy(T *p1, const T *p2) {
    std::memcpy(static_cast<void *>(p1), static_cast<const void *>(p2), sizeof(T));
    return S_OK;
  }
  static void init(T *) {}
  static void destroy(T *) {}
};

template <>
class _Copy<VARIANT> {
 public:
  static HRESULT copy(VARIANT *p1, const VARIANT *p2) {
    // The destination may be uninitialized memory, and VariantCopy clears its destination first,
    // so it must be a valid empty VARIANT before the call.
    VariantInit(p1);
    return VariantCopy(p1, p2);
  }
  static void init(VARIANT *p) { VariantInit(p); }
  static void destroy(VARIANT *p) { VariantClear(p); }
};

// Every copied string is its own CoTaskMemAlloc block, so whoever receives it from Next frees it
// with CoTaskMemFree, just as destroy does here.
template <>
class _Copy<LPOLESTR> {
 public:
  static HRESULT copy(LPOLESTR *p1, const LPOLESTR *p2) {
    *p1 = nullptr;
    // A null string is a valid element: it is copied as null and counts as success.
    if (!*p2) return S_OK;
    // Size in bytes including the terminator: for "ab" with a two-byte OLECHAR, (2 + 1) * 2 = 6.
    size_t n = (qv::StrLen(*p2) + 1) * sizeof(OLECHAR);
    *p1 = static_cast<LPOLESTR>(CoTaskMemAlloc(n));
    if (!*p1) return E_OUTOFMEMORY;
    std::memcpy(*p1, *p2, n);
    return S_OK;
  }
  static void init(LPOLESTR *p) { *p = nullptr; }
  static void destroy(LPOLESTR *p) { CoTaskMemFree(*p); }
};

// The struct is copied whole, cookie included, and the copy holds its own reference on pUnk, which
// destroy gives back.
template <>
class _Copy<CONNECTDATA> {
 public:
  static HRESULT copy(CONNECTDATA *p1, const CONNECTDATA *p2) {
    *p1 = *p2;
    if (p1->pUnk) p1->pUnk->AddRef();
    return S_OK;
  }
  static void init(CONNECTDATA *) {}
  static void destroy(CONNECTDATA *p) {
    if (p->pUnk) p->pUnk->Release();
  }
};

// Copy policy for arrays of interface pointers: each non-null copy carries one reference, and null
// elements are allowed.
template <class T>
class _CopyInterface {
 public:
  static HRESULT copy(T **p1, T *const *p2) {
    *p1 = *p2;
    if (*p1) (*p1)->AddRef();
    return S_OK;
  }
  static void init(T **) {}
  static void destroy(T **p) {
    if (*p) (*p)->Release();
  }
};

// ---- Enumerators over arrays

enum CComEnumFlags {
  AtlFlagNoCopy = 0,         // the array belongs to pUnk, which the enumerator holds
  AtlFlagTakeOwnership = 2,  // the array was made with new[]; the enumerator destroys it
  AtlFlagCopy = 3            // the enumerator copies the array
};

// Next/Skip/Reset/Clone over [begin, end). Clones share the array and hold a reference
// on the enumerator that owns it.
template <class Base, const IID *piid, class T, class Copy>
class CComEnumImpl : public Base {
 public:
  CComEnumImpl() = default;
  ~CComEnumImpl() {
    // Only an owned array is torn down here, each element through the copy policy and then the
    // block itself. A borrowed array stays untouched; its owner is let go afterwards, when m_spUnk
    // is destroyed.
    if (m_dwFlags & BitOwn) {
      for (T *p = m_begin; p != m_end; ++p) Copy::destroy(p);
      delete[] m_begin;
    }
  }
  CComEnumImpl(const CComEnumImpl &) = delete;
  CComEnumImpl &operator=(const CComEnumImpl &) = delete;

  // Copies up to celt elements from m_iter on and advances it. With 3 elements left, Next(5)
  // stores 3, sets *pceltFetched to 3 and returns S_FALSE; Next(3) returns S_OK. A null
  // pceltFetched is accepted only for celt of 0 or 1, since otherwise the caller could not tell
  // how many elements are valid.
  STDMETHOD(Next)(ULONG celt, T *rgelt, ULONG *pceltFetched) {
    if (pceltFetched) *pceltFetched = 0;
    if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
    if (!m_begin && m_end) return E_FAIL;
    ULONG n = 0;
    while (n < celt && m_iter != m_end) {
      HRESULT hr = Copy::copy(&rgelt[n], m_iter);
      // The caller gets nothing on failure: the n elements already copied are destroyed again, and
      // *pceltFetched still holds the 0 stored at the start.
      if (FAILED(hr)) {
        while (n > 0) Copy::destroy(&rgelt[--n]);
        return hr;
      }
      ++n;
      ++m_iter;
    }
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  // Compares with the distance left before moving, so m_iter cannot pass m_end. At element 7 of
  // 10, Skip(5) finds 3 left, stops at the end and returns S_FALSE; Skip(3) also reaches the end
  // but returns S_OK.
  STDMETHOD(Skip)(ULONG celt) {
    ULONG left = static_cast<ULONG>(m_end - m_iter);
    if (celt > left) {
      m_iter = m_end;
      return S_FALSE;
    }
    m_iter += celt;
    return S_OK;
  }
  STDMETHOD(Reset)() {
    m_iter = m_begin;
    return S_OK;
  }
  STDMETHOD(Clone)(Base **ppEnum);

  // Must run before the enumerator is handed out, and once only, because a second call would
  // replace m_begin without freeing an array already owned. Members are set only after everything
  // has succeeded, so after a failed Init the destructor finds no owned array and the object can
  // simply be deleted.
  HRESULT Init(T *begin, T *end, IUnknown *pUnk, CComEnumFlags flags = AtlFlagNoCopy) {
    if (flags == AtlFlagCopy) {
      size_t n = static_cast<size_t>(end - begin);
      // At least one element is allocated, so m_begin is not null even for an empty range;
      // iteration still ends at once because m_end equals m_begin.
      T *copy = new (std::nothrow) T[n ? n : 1];
      if (!copy) return E_OUTOFMEMORY;
      for (size_t i = 0; i < n; ++i) {
        HRESULT hr = Copy::copy(&copy[i], &begin[i]);
        // Only elements 0 to i-1 were copied completely, so just those are destroyed; the failed
        // one and those after it hold nothing to release.
        if (FAILED(hr)) {
          while (i > 0) Copy::destroy(&copy[--i]);
          delete[] copy;
          return hr;
        }
      }
      m_begin = copy;
      m_end = copy + n;
      m_dwFlags = BitOwn;
    } else {
      m_begin = begin;
      m_end = end;
      m_dwFlags = flags == AtlFlagTakeOwnership ? BitOwn : 0;
    }
    m_iter = m_begin;
    // The smart pointer takes its own reference. For a borrowed array this is what keeps the
    // storage alive, so pUnk must be the object whose lifetime covers [begin, end).
    m_spUnk = pUnk;
    return S_OK;
  }

  CComPtr<IUnknown> m_spUnk;
  T *m_begin = nullptr;
  T *m_end = nullptr;
  T *m_iter = nullptr;
  DWORD m_dwFlags = 0;

 protected:
  // Bits of m_dwFlags, which Init sets to either 0 or BitOwn. AtlFlagCopy and AtlFlagTakeOwnership
  // both end up as BitOwn, since in both cases the destructor has to free the array.
  enum { BitCopy = 1, BitOwn = 2 };
};

// The complete enumerator: CComEnumImpl supplies the iteration, CComObjectRootEx the reference
// counting, and the map exposes *piid. It still needs CComObject around it to be instantiated, as
// Clone does.
template <class Base, const IID *piid, class T, class Copy,
          class ThreadModel = CComObjectThreadModel>
class CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel> {
 public:
  using _CComEnum = CComEnum<Base, piid, T, Copy, ThreadModel>;
  using _CComEnumBase = CComEnumImpl<Base, piid, T, Copy>;
  BEGIN_COM_MAP(_CComEnum)
  COM_INTERFACE_ENTRY_IID(*piid, _CComEnumBase)
  END_COM_MAP()
};

// Defined after CComEnum because it creates one. The clone starts at the current position of this
// enumerator and then moves independently.
template <class Base, const IID *piid, class T, class Copy>
HRESULT CComEnumImpl<Base, piid, T, Copy>::Clone(Base **ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  using Enum = CComObject<CComEnum<Base, piid, T, Copy>>;
  Enum *p = nullptr;
  HRESULT hr = Enum::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  // If this enumerator owns the array, the clone keeps this enumerator alive; otherwise it holds
  // the same owner this one holds. A clone of a clone therefore refers straight to the real owner
  // instead of building a chain.
  IUnknown *keeper =
      (m_dwFlags & BitOwn) ? static_cast<IUnknown *>(static_cast<Base *>(this)) : m_spUnk.p;
  hr = p->Init(m_begin, m_end, keeper);
  if (SUCCEEDED(hr)) {
    // Must follow Init, which puts m_iter back at the beginning.
    p->m_iter = m_iter;
    hr = p->QueryInterface(*piid, reinterpret_cast<void **>(ppEnum));
  }
  // No reference has been handed out when a step fails, so the object is deleted directly and not
  // released.
  if (FAILED(hr)) delete p;
  return hr;
}

// ---- Dispatch over type tables

// The type information of one interface or coclass, loaded from the registered library
// on first use and kept. With registerLibrary, a library that does not load is registered
// by it and loaded once more; its failure is the answer.
class CComTypeInfoHolder {
 public:
  const GUID *m_pguid;
  const GUID *m_plibid;  // &GUID_NULL: the module's LIBID
  WORD m_wMajor;
  WORD m_wMinor;
  HRESULT (*m_pfnRegister)();

  CComTypeInfoHolder(const GUID *pguid, const GUID *plibid, WORD major, WORD minor,
                     HRESULT (*registerLibrary)() = nullptr)
      : m_pguid(pguid),
        m_plibid(plibid),
        m_wMajor(major),
        m_wMinor(minor),
        m_pfnRegister(registerLibrary) {}
  ~CComTypeInfoHolder() {
    if (m_pInfo) m_pInfo->Release();
  }

  // Returns the cached type information with a reference for the caller. The lcid matters only for
  // the call that loads it; later calls get the same object whatever language they ask for. A
  // failure is not remembered, so the next call tries again.
  HRESULT GetTI(LCID lcid, ITypeInfo **ppInfo) {
    if (!ppInfo) return E_POINTER;
    *ppInfo = nullptr;
    // Held through loading and registration, so concurrent first calls load only once. The mutex
    // is not recursive: m_pfnRegister must not call back into this holder.
    std::lock_guard lock(m_mutex);
    if (!m_pInfo) {
      GUID libid = *m_plibid == GUID_NULL ? _pAtlModule->m_libid : *m_plibid;
      ITypeLib *lib = nullptr;
      HRESULT hr = LoadRegTypeLib(libid, m_wMajor, m_wMinor, lcid, &lib);
      if (FAILED(hr) && m_pfnRegister) {
        hr = m_pfnRegister();
        if (SUCCEEDED(hr)) hr = LoadRegTypeLib(libid, m_wMajor, m_wMinor, lcid, &lib);
      }
      if (FAILED(hr)) return hr;
      hr = lib->GetTypeInfoOfGuid(*m_pguid, &m_pInfo);
      // The library was needed only for the lookup; from here on the holder keeps just m_pInfo.
      lib->Release();
      if (FAILED(hr)) return hr;
    }
    // The holder keeps its own reference until its destructor, and this additional one belongs to
    // the caller.
    m_pInfo->AddRef();
    *ppInfo = m_pInfo;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo **pptinfo) {
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    // There is exactly one type description, matching the count of 1 that IDispatchImpl reports,
    // so 0 is the only valid index.
    if (itinfo != 0) return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid,
                        DISPID *rgdispid) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo *ti = nullptr;
    HRESULT hr = GetTI(lcid, &ti);
    if (FAILED(hr)) return hr;
    hr = ti->GetIDsOfNames(rgszNames, cNames, rgdispid);
    ti->Release();
    return hr;
  }
  HRESULT Invoke(IDispatch *p, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags,
                 DISPPARAMS *pdispparams, VARIANT *pvarResult, EXCEPINFO *pexcepinfo,
                 UINT *puArgErr) {
    // The riid parameter of IDispatch::Invoke is reserved and has to be IID_NULL; the same check
    // guards GetIDsOfNames.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo *ti = nullptr;
    HRESULT hr = GetTI(lcid, &ti);
    if (FAILED(hr)) return hr;
    hr = ti->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
    ti->Release();
    return hr;
  }

 private:
  ITypeInfo *m_pInfo = nullptr;
  std::mutex m_mutex;
};

// IDispatch of the dual interface T, served from the type table of T in the registered
// library plibid (the module's LIBID by default).
template <class T, const IID *piid = &::qv::IidOf<T>(), const GUID *plibid = &GUID_NULL,
          WORD wMajor = 1, WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
 public:
  using _tihclass = tihclass;
  STDMETHOD(GetTypeInfoCount)(UINT *pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo **pptinfo) {
    return _tih().GetTypeInfo(itinfo, lcid, pptinfo);
  }
  STDMETHOD(GetIDsOfNames)
  (REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgdispid) {
    return _tih().GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
  }
  STDMETHOD(Invoke)
  (DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pdispparams,
   VARIANT *pvarResult, EXCEPINFO *pexcepinfo, UINT *puArgErr) {
    // The type information calls through the vtable of the interface it describes, so it must be
    // given the T pointer and not some other base of the object.
    return _tih().Invoke(static_cast<T *>(this), dispidMember, riid, lcid, wFlags, pdispparams,
                         pvarResult, pexcepinfo, puArgErr);
  }

 protected:
  // One holder per template instantiation, created on first use and shared by all objects with the
  // same arguments. It is built with four arguments, so no registration function is set; a
  // tihclass that wants one has to supply it in its own constructor.
  static tihclass &_tih() {
    static tihclass holder(piid, plibid, wMajor, wMinor);
    return holder;
  }
};

// A coclass without a default source interface passes a null psrcid and gets E_FAIL, while GetGUID
// has already set the result to GUID_NULL.
inline HRESULT _CopySource(const IID *psrcid, GUID *pGUID) {
  if (!psrcid) return E_FAIL;
  *pGUID = *psrcid;
  return S_OK;
}

// IProvideClassInfo2 of a coclass in a registered library; psrcid is its default source
// (event) interface.
template <const CLSID *pcoclsid, const IID *psrcid, const GUID *plibid = &GUID_NULL,
          WORD wMajor = 1, WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
 public:
  STDMETHOD(GetClassInfo)(ITypeInfo **pptinfo) { return _tih().GetTypeInfo(0, 0x400, pptinfo); }
  STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID *pGUID) {
    if (!pGUID) return E_POINTER;
    *pGUID = GUID_NULL;
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    return _CopySource(psrcid, pGUID);
  }

 protected:
  static tihclass &_tih() {
    static tihclass holder(pcoclsid, plibid, wMajor, wMinor);
    return holder;
  }
};

// ---- Connection points

// Advised sinks by cookie (index + 1; freed slots are reused).
class CComDynamicUnkArray {
 public:
  CComDynamicUnkArray() = default;
  CComDynamicUnkArray(const CComDynamicUnkArray &) = delete;
  CComDynamicUnkArray &operator=(const CComDynamicUnkArray &) = delete;
  // Stores pUnk (the caller's reference passes to the array); 0 when full.
  DWORD Add(IUnknown *pUnk) {
    for (size_t i = 0; i < m_p.size(); ++i)
      if (!m_p[i]) {
        m_p[i] = pUnk;
        return static_cast<DWORD>(i + 1);
      }
    m_p.push_back(pUnk);
    return static_cast<DWORD>(m_p.size());
  }
  // The sink removed (its reference now the caller's), or null for an unknown cookie.
  IUnknown *Remove(DWORD dwCookie) {
    if (dwCookie == 0 || dwCookie > m_p.size()) return nullptr;
    IUnknown *p = m_p[dwCookie - 1];
    m_p[dwCookie - 1] = nullptr;
    return p;
  }
  // Counts slots, including emptied ones, so it is not the number of advised sinks. Loops over
  // GetAt or begin/end must skip nulls.
  int GetSize() const { return static_cast<int>(m_p.size()); }
  IUnknown *GetAt(int i) const {
    return i >= 0 && i < GetSize() ? m_p[static_cast<size_t>(i)] : nullptr;
  }
  static DWORD GetCookie(IUnknown **pp, IUnknown **begin) {
    return static_cast<DWORD>(pp - begin + 1);
  }
  // Pointers from begin and end are good only until the next Add, which may reallocate the
  // storage.
  IUnknown **begin() { return m_p.data(); }
  IUnknown **end() { return m_p.data() + m_p.size(); }

 private:
  std::vector<IUnknown *> m_p;
};

// At most nMax sinks; more give CONNECT_E_ADVISELIMIT.
template <unsigned nMax>
class CComUnkArray {
 public:
  DWORD Add(IUnknown *pUnk) {
    for (unsigned i = 0; i < nMax; ++i)
      if (!m_arr[i]) {
        m_arr[i] = pUnk;
        return i + 1;
      }
    // With no free slot the array takes no reference; the caller still owns pUnk and must release
    // it, as Advise does.
    return 0;
  }
  IUnknown *Remove(DWORD dwCookie) {
    if (dwCookie == 0 || dwCookie > nMax) return nullptr;
    IUnknown *p = m_arr[dwCookie - 1];
    m_arr[dwCookie - 1] = nullptr;
    return p;
  }
  int GetSize() const { return static_cast<int>(nMax); }
  IUnknown *GetAt(int i) const { return i >= 0 && i < static_cast<int>(nMax) ? m_arr[i] : nullptr; }
  IUnknown **begin() { return m_arr; }
  IUnknown **end() { return m_arr + nMax; }

 private:
  IUnknown *m_arr[nMax] = {};
};

// Finds the connection point of an event interface among an object's bases.
template <const IID *piid>
class _ICPLocator {
 public:
  IConnectionPoint *_LocCP() { return m_pLocatedCP; }

 protected:
  IConnectionPoint *m_pLocatedCP = nullptr;
};

// The connection point of the event interface *piid, as a base of T (which must also
// derive from IConnectionPointContainerImpl<T>). m_vec holds the advised sinks, each a
// pointer to *piid with one reference.
template <class T, const IID *piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public _ICPLocator<piid> {
 public:
  // The point stores the address of this object and the locator stores the address of the point,
  // which is why copying is disabled.
  IConnectionPointImpl() : m_point(this) { this->m_pLocatedCP = &m_point; }
  ~IConnectionPointImpl() {
    for (IUnknown *p : m_vec)
      if (p) p->Release();
  }
  IConnectionPointImpl(const IConnectionPointImpl &) = delete;
  IConnectionPointImpl &operator=(const IConnectionPointImpl &) = delete;

  IConnectionPoint *GetConnectionPoint() { return &m_point; }

  // The advised sinks at this moment, each with a reference the caller releases. Events
  // go to this snapshot, so a sink may unadvise while an event is delivered.
  std::vector<IUnknown *> Sinks() {
    // The references are added under the lock, so a concurrent Unadvise cannot drop a sink's last
    // reference between reading the pointer and securing it.
    std::lock_guard lock(m_mutex);
    std::vector<IUnknown *> out;
    for (IUnknown *p : m_vec)
      if (p) {
        p->AddRef();
        out.push_back(p);
      }
    return out;
  }

  // Calls f(sink) for every advised sink (as *piid's interface pointer).
  template <class F>
  void ForEachSink(F f) {
    // The lock is no longer held while f runs, so a sink may call Advise or Unadvise from inside
    // its event. A sink removed midway is still called in this round, since the snapshot has it.
    // The pointer is borrowed: f must not release it.
    for (IUnknown *p : Sinks()) {
      f(p);
      p->Release();
    }
  }

  // Invokes the event dispid as a method on every sink through IDispatch; args in
  // declaration order. S_OK, or the first failure a sink gave (every sink is called).
  HRESULT FireEvent(DISPID dispid, VARIANT *args = nullptr, UINT cArgs = 0) {
    // DISPPARAMS expects the last argument first, hence the reversal: a, b, c becomes c, b, a,
    // with one swap for cArgs = 3 and the middle left in place. The VARIANTs are copied bitwise,
    // so their contents still belong to the caller and are not cleared here.
    std::vector<VARIANT> reversed(args, args + cArgs);
    for (UINT i = 0; i < cArgs / 2; ++i) std::swap(reversed[i], reversed[cArgs - 1 - i]);
    HRESULT result = S_OK;
    ForEachSink([&](IUnknown *sink) {
      IDispatch *disp = nullptr;
      // A sink without IDispatch is passed over and does not affect the result; the return leaves
      // only the lambda, and the next sink follows.
      if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&disp))) || !disp)
        return;
      DISPPARAMS dp{cArgs ? reversed.data() : nullptr, nullptr, cArgs, 0};
      VARIANT ret;
      VariantInit(&ret);
      HRESULT hr =
          disp->Invoke(dispid, IID_NULL, 0x400, DISPATCH_METHOD, &dp, &ret, nullptr, nullptr);
      // The sink's return value is discarded, but it may own a string or a reference that has to
      // be freed.
      VariantClear(&ret);
      disp->Release();
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    });
    return result;
  }

  CDV m_vec;

 private:
  // The connection point object itself. It is a member of the owner, with its own QueryInterface
  // but no reference count of its own.
  class Point final : public IConnectionPoint {
   public:
    explicit Point(IConnectionPointImpl *owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
      return qv::QueryInterfaceList<IConnectionPoint>(this, riid, ppv);
    }
    // Counting is passed on to the containing object, so a client that holds only the connection
    // point keeps the whole object alive.
    STDMETHODIMP_(ULONG) AddRef() override { return Object()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Object()->Release(); }
    STDMETHODIMP GetConnectionInterface(IID *pIID) override {
      if (!pIID) return E_POINTER;
      *pIID = *piid;
      return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer **ppCPC) override {
      if (!ppCPC) return E_POINTER;
      return Object()->QueryInterface(IID_IConnectionPointContainer,
                                      reinterpret_cast<void **>(ppCPC));
    }
    STDMETHODIMP Advise(IUnknown *pUnkSink, DWORD *pdwCookie) override {
      if (!pdwCookie) return E_POINTER;
      *pdwCookie = 0;
      if (!pUnkSink) return E_POINTER;
      // The sink is asked for *piid itself, so the stored pointer really is that interface
      // although its type is IUnknown. ForEachSink callers depend on this when they cast it back.
      // The reference gained here passes to the array on success.
      IUnknown *sink = nullptr;
      if (FAILED(pUnkSink->QueryInterface(*piid, reinterpret_cast<void **>(&sink))) || !sink)
        return CONNECT_E_CANNOTCONNECT;
      DWORD cookie;
      {
        std::lock_guard lock(m_owner->m_mutex);
        cookie = m_owner->m_vec.Add(sink);
      }
      if (cookie == 0) {
        sink->Release();
        return CONNECT_E_ADVISELIMIT;
      }
      *pdwCookie = cookie;
      return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD dwCookie) override {
      IUnknown *sink;
      {
        // The lock covers only the removal. Release runs after it, because dropping the last
        // reference may execute the sink's own code.
        std::lock_guard lock(m_owner->m_mutex);
        sink = m_owner->m_vec.Remove(dwCookie);
      }
      if (!sink) return CONNECT_E_NOCONNECTION;
      sink->Release();
      return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections **ppEnum) override {
      if (!ppEnum) return E_POINTER;
      *ppEnum = nullptr;
      using Enum = CComObject<
          CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, _Copy<CONNECTDATA>>>;
      std::vector<CONNECTDATA> data;
      {
        std::lock_guard lock(m_owner->m_mutex);
        DWORD cookie = 0;
        for (IUnknown *p : m_owner->m_vec) {
          // Advanced for empty slots too, so that it stays equal to index + 1. For slots A, null,
          // C the result is A with cookie 1 and C with cookie 3, the values Advise returned.
          ++cookie;
          if (p) data.push_back({p, cookie});
        }
      }
      Enum *e = nullptr;
      HRESULT hr = Enum::CreateInstance(&e);
      if (FAILED(hr)) return hr;
      // The vector is local, so the enumerator has to make its own copy; it needs no owner object
      // and gets null.
      hr = e->Init(data.data(), data.data() + data.size(), nullptr, AtlFlagCopy);
      if (SUCCEEDED(hr))
        hr = e->QueryInterface(IID_IEnumConnections, reinterpret_cast<void **>(ppEnum));
      if (FAILED(hr)) delete e;
      return hr;
    }

   private:
    // Valid because T derives from this IConnectionPointImpl, which makes the downcast from the
    // base to the complete object correct.
    T *Object() { return static_cast<T *>(m_owner); }
    IConnectionPointImpl *m_owner;
  };

  Point m_point;
  std::recursive_mutex m_mutex;
};

// One row of a class's connection point map. A null piid marks the end, and pGet expects the
// address of the map's class passed as void pointer.
struct _ATL_CONNMAP_ENTRY {
  const IID *piid;
  IConnectionPoint *(*pGet)(void *pThis);
};

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  // Gathers borrowed pointers from the map in declaration order; the copy policy then adds a
  // reference for each one the enumerator keeps. An empty map yields an enumerator with no
  // elements, not an error.
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    std::vector<IConnectionPoint *> points;
    for (const _ATL_CONNMAP_ENTRY *e = T::GetConnMap(); e->piid; ++e)
      points.push_back(e->pGet(static_cast<T *>(this)));
    using Enum = CComObject<CComEnum<IEnumConnectionPoints, &IID_IEnumConnectionPoints,
                                     IConnectionPoint *, _CopyInterface<IConnectionPoint>>>;
    Enum *en = nullptr;
    HRESULT hr = Enum::CreateInstance(&en);
    if (FAILED(hr)) return hr;
    hr = en->Init(points.data(), points.data() + points.size(), nullptr, AtlFlagCopy);
    if (SUCCEEDED(hr))
      hr = en->QueryInterface(IID_IEnumConnectionPoints, reinterpret_cast<void **>(ppEnum));
    if (FAILED(hr)) delete en;
    return hr;
  }
  // The first entry with an equal IID wins. The reference added to the point counts on the
  // containing object, and the caller must release it.
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint **ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    for (const _ATL_CONNMAP_ENTRY *e = T::GetConnMap(); e->piid; ++e)
      if (*e->piid == riid) {
        *ppCP = e->pGet(static_cast<T *>(this));
        (*ppCP)->AddRef();
        return S_OK;
      }
    return CONNECT_E_NOCONNECTION;
  }
};

}  // namespace ATL

// Opens GetConnMap in class x. It must name the very class given to IConnectionPointContainerImpl,
// because that template passes its T pointer as void pointer and the entries cast it back to
// _CPMapClass.
#define BEGIN_CONNECTION_POINT_MAP(x)                    \
  using _CPMapClass = x;                                 \
  static const ::ATL::_ATL_CONNMAP_ENTRY *GetConnMap() { \
    static const ::ATL::_ATL_CONNMAP_ENTRY _entries[] = {
// The unary plus turns the captureless lambda into a plain function pointer. The iid must be the
// same object whose address was given to IConnectionPointImpl, since the cast picks the base
// _ICPLocator by that address.
#define CONNECTION_POINT_ENTRY(iid)                                                             \
  {&(iid), +[](void *p) -> IConnectionPoint * {                                                 \
     return static_cast<::ATL::_ICPLocator<&(iid)> *>(static_cast<_CPMapClass *>(p))->_LocCP(); \
   }},
// Adds the null row at which the loops over the map stop, then closes the table and the function.
#define END_CONNECTION_POINT_MAP() \
  { nullptr, nullptr }             \
  }                                \
  ;                                \
  return _entries;                 \
  }
