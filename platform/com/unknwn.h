// IUnknown, the interface-id mechanism and the COM method macros.
#pragma once

#include <type_traits>

#include "platform/base/base.h"

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
#define STDAPI extern "C" HRESULT
#define STDAPI_(type) extern "C" type
#define PURE = 0
#define DECLSPEC_NOVTABLE

// Declares interface I and its IID_I. Usable in any namespace: the IID of an interface is
// found through argument-dependent lookup of QvIidOf(I *).
#define QV_DEFINE_IID(I, text)                         \
  struct I;                                            \
  inline constexpr IID IID_##I = ::qv::MakeGuid(text); \
  constexpr const IID &QvIidOf(I *) { return IID_##I; }

namespace qv {
template <class T>
constexpr const IID &IidOf() {
  return QvIidOf(static_cast<T *>(nullptr));
}
}  // namespace qv

#define __uuidof(T) ::qv::IidOf<T>()
#define IID_PPV_ARGS(pp)                                                          \
  ::qv::IidOf<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), \
      reinterpret_cast<void **>(pp)

QV_DEFINE_IID(IUnknown, "{00000000-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void **ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

  template <class Q>
  HRESULT QueryInterface(Q **pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
  }
};
using LPUNKNOWN = IUnknown *;

namespace qv {
// QueryInterface over a fixed list of faces of obj, in order: IUnknown is answered with
// the first, each other IID with the face of that interface (AddRef'd); anything else
// gives E_NOINTERFACE and a null *ppv.
//   STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
//     return qv::QueryInterfaceList<IFoo, IBar>(this, riid, ppv);
//   }
template <class First, class... Rest, class T>
HRESULT QueryInterfaceList(T *obj, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown *face = nullptr;
  if (riid == IID_IUnknown || riid == IidOf<First>()) {
    face = static_cast<First *>(obj);
  } else {
    ((face == nullptr && riid == IidOf<Rest>() ? (face = static_cast<Rest *>(obj), true) : false),
     ...);
  }
  if (!face) return E_NOINTERFACE;
  face->AddRef();
  *ppv = face;
  return S_OK;
}
}  // namespace qv
