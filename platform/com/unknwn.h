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

// Entry kinds of QueryInterfaceList besides a plain interface I (the IID of I answered with
// obj's face of I):
//   Via<I, Base>         the IID of I answered with the face of I inside obj's base Base, for
//                        an I that obj holds more than once; first, Via<IUnknown, Base>
//                        answers IUnknown with Base's face;
//   Member<Face, I...>   the IIDs of I... answered by the object Face reaches (a data member:
//                        an object, a plain or smart pointer; a member function or a
//                        function giving a pointer or a reference), which is AddRef'd; a
//                        null one answers nothing;
//   As<Tag, Face>        the IID of Tag (an IID that names no interface the object derives
//                        from, such as a private self-query) answered with obj's face of Face;
//   ThenAsk<Inner>       last: any other IID is asked of the inner object Inner reaches, and
//                        its answer is the answer (E_NOINTERFACE while it is null);
//   ThenBase<Base>       last: any other IID, IUnknown included, is answered by Base's own
//                        QueryInterface (a class adding faces in front of its base's);
//   NoUnknown            first: IUnknown is not answered (for objects whose design refuses it).
template <class I, class Base>
struct Via {};
template <auto Face, class... Is>
struct Member {};
template <class Tag, class Face>
struct As {};
template <auto Inner>
struct ThenAsk {};
template <class Base>
struct ThenBase {};
struct NoUnknown {};

namespace qi_detail {

// The pointer a member (or a member function's result) stands for.
template <class I, class M>
I *PointerOf(M &&m) {
  using D = std::remove_cvref_t<M>;
  if constexpr (std::is_pointer_v<D>) {
    return m;
  } else if constexpr (requires { m.get(); }) {
    return m.get();
  } else if constexpr (std::is_base_of_v<I, D>) {
    return &m;
  } else {
    return static_cast<I *>(m);
  }
}

template <class M, class T>
decltype(auto) Reach(M member, T *obj) {
  if constexpr (std::is_member_function_pointer_v<M>)
    return (obj->*member)();
  else if constexpr (std::is_member_object_pointer_v<M>)
    return (obj->*member);
  else
    return member();
}

inline HRESULT Give(IUnknown *face, void **ppv) {
  face->AddRef();
  *ppv = face;
  return S_OK;
}

template <class E>
struct Entry {
  static constexpr bool kFirstCanBeUnknown = true;
  template <class T>
  static IUnknown *Face(T *obj) {
    return static_cast<E *>(obj);
  }
  template <class T>
  static bool Try(T *obj, REFIID riid, void **ppv, HRESULT &hr) {
    if (riid != IidOf<E>()) return false;
    hr = Give(Face(obj), ppv);
    return true;
  }
};

template <class I, class Base>
struct Entry<Via<I, Base>> {
  static constexpr bool kFirstCanBeUnknown = true;
  template <class T>
  static IUnknown *Face(T *obj) {
    return static_cast<I *>(static_cast<Base *>(obj));
  }
  template <class T>
  static bool Try(T *obj, REFIID riid, void **ppv, HRESULT &hr) {
    if (riid != IidOf<I>()) return false;
    hr = Give(Face(obj), ppv);
    return true;
  }
};

template <auto FaceOf, class... Is>
struct Entry<Member<FaceOf, Is...>> {
  static constexpr bool kFirstCanBeUnknown = false;
  template <class I, class T>
  static bool TryOne(T *obj, REFIID riid, void **ppv, HRESULT &hr) {
    if (riid != IidOf<I>()) return false;
    I *face = PointerOf<I>(Reach(FaceOf, obj));
    if (!face) return false;
    hr = Give(face, ppv);
    return true;
  }
  template <class T>
  static bool Try(T *obj, REFIID riid, void **ppv, HRESULT &hr) {
    return (TryOne<Is>(obj, riid, ppv, hr) || ...);
  }
};

template <class Tag, class FaceI>
struct Entry<As<Tag, FaceI>> {
  static constexpr bool kFirstCanBeUnknown = false;
  template <class T>
  static bool Try(T *obj, REFIID riid, void **ppv, HRESULT &hr) {
    if (riid != IidOf<Tag>()) return false;
    hr = Give(static_cast<FaceI *>(obj), ppv);
    return true;
  }
};

template <class Base>
struct Entry<ThenBase<Base>> {
  static constexpr bool kFirstCanBeUnknown = false;
  template <class T>
  static bool Try(T *obj, REFIID riid, void **ppv, HRESULT &hr) {
    hr = static_cast<Base *>(obj)->Base::QueryInterface(riid, ppv);
    return true;
  }
};

template <auto Inner>
struct Entry<ThenAsk<Inner>> {
  static constexpr bool kFirstCanBeUnknown = false;
  template <class T>
  static bool Try(T *obj, REFIID riid, void **ppv, HRESULT &hr) {
    IUnknown *inner = PointerOf<IUnknown>(Reach(Inner, obj));
    if (!inner) return false;
    hr = inner->QueryInterface(riid, ppv);
    return true;
  }
};

template <>
struct Entry<NoUnknown> {
  static constexpr bool kFirstCanBeUnknown = false;
  template <class T>
  static bool Try(T *, REFIID, void **, HRESULT &) {
    return false;
  }
};

template <class E>
inline constexpr bool kIsThenAsk = false;
template <auto Inner>
inline constexpr bool kIsThenAsk<ThenAsk<Inner>> = true;
template <class Base>
inline constexpr bool kIsThenAsk<ThenBase<Base>> = true;

template <class E>
inline constexpr bool kIsThenBase = false;
template <class Base>
inline constexpr bool kIsThenBase<ThenBase<Base>> = true;

template <class... Es>
constexpr bool LastIsThenBase() {
  constexpr bool bases[] = {kIsThenBase<Es>...};
  return bases[sizeof...(Es) - 1];
}

template <class... Es>
constexpr bool ThenAskOnlyLast() {
  constexpr bool asks[] = {kIsThenAsk<Es>...};
  for (size_t i = 0; i + 1 < sizeof...(Es); ++i)
    if (asks[i]) return false;
  return true;
}

}  // namespace qi_detail

// QueryInterface over a fixed list of entries, asked in order: IUnknown is answered with
// the first entry's face (unless the first is NoUnknown or the last a ThenBase), each other
// IID by the first entry that has it (AddRef'd); anything else gives E_NOINTERFACE and a
// null *ppv. The first entry is an interface or a Via (or anything, before a ThenBase); a
// ThenAsk or a ThenBase comes last.
//   STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
//     return qv::QueryInterfaceList<IFoo, qv::Via<IPersist, IPersistStream>, IPersistStream,
//                                   qv::Member<&Doc::m_site, ISite>>(this, riid, ppv);
//   }
template <class First, class... Rest, class T>
HRESULT QueryInterfaceList(T *obj, REFIID riid, void **ppv) {
  using qi_detail::Entry;
  constexpr bool baseAnswersUnknown = qi_detail::LastIsThenBase<First, Rest...>();
  static_assert(Entry<First>::kFirstCanBeUnknown || std::is_same_v<First, NoUnknown> ||
                    baseAnswersUnknown,
                "the first entry answers IUnknown: an interface or a Via");
  static_assert(qi_detail::ThenAskOnlyLast<First, Rest...>(),
                "ThenAsk or ThenBase is the last entry");
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if constexpr (!std::is_same_v<First, NoUnknown> && !baseAnswersUnknown) {
    if (riid == IID_IUnknown) return qi_detail::Give(Entry<First>::Face(obj), ppv);
  }
  HRESULT hr = E_NOINTERFACE;
  if (Entry<First>::Try(obj, riid, ppv, hr) || (Entry<Rest>::Try(obj, riid, ppv, hr) || ...))
    return hr;
  return E_NOINTERFACE;
}
}  // namespace qv
