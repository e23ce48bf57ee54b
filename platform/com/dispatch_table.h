// Type descriptions held in C++ tables, in place of binary type libraries: interfaces with
// their members and parameters, coclasses and libraries. ITypeInfo and ITypeLib objects
// are served from them, and ITypeInfo::Invoke calls the members through thunks made from
// member-function pointers.
//
//   static const qv::disp::Param kAddParams[] = {
//       {u"a", VT_I4}, {u"b", VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, u"1"},
//       {u"sum", VT_BYREF | VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
//   static const qv::disp::Member kCalcMembers[] = {
//       {1, u"Add", INVOKE_FUNC, kAddParams, qv::disp::Call<&ICalc::Add>, u"Adds"}};
//   static const qv::disp::Interface kCalc = {&IID_ICalc, u"ICalc", kCalcMembers};
#pragma once

#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/com/oaidl.h"

namespace qv::disp {

// A parameter, in declaration order. Pointer parameters ([out], [in,out], [out,retval])
// have VT_BYREF in vt; VT_VARIANT is a VARIANT passed by value.
struct Param {
  const OLECHAR *name;
  VARTYPE vt;
  USHORT flags = PARAMFLAG_FIN;
  // The text of a default value (PARAMFLAG_FHASDEFAULT), converted to vt as for 0x409.
  const OLECHAR *defaultValue = nullptr;
};

// Calls a member on the interface pointer; args in declaration order, each of its
// parameter's vt (pointer parameters as VT_BYREF, by-value VARIANTs as they came).
using Invoker = HRESULT (*)(void *pInterface, VARIANT *args);

struct Member {
  MEMBERID memid;
  const OLECHAR *name;
  INVOKEKIND invkind;
  std::span<const Param> params;
  Invoker invoke;
  const OLECHAR *helpString = nullptr;
  DWORD helpContext = 0;
};

struct Interface {
  const IID *iid;
  const OLECHAR *name;
  std::span<const Member> members;
  const OLECHAR *helpString = nullptr;
  WORD typeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
};

struct ImplType {
  const Interface *itf;
  INT flags;  // IMPLTYPEFLAG_
};

struct CoClass {
  const CLSID *clsid;
  const OLECHAR *name;
  std::span<const ImplType> interfaces;
  const OLECHAR *helpString = nullptr;
  WORD typeFlags = TYPEFLAG_FCANCREATE;
};

struct Library {
  const GUID *libid;
  const OLECHAR *name;
  WORD majorVersion;
  WORD minorVersion;
  std::span<const Interface *const> interfaces;
  std::span<const CoClass *const> coclasses;
  const OLECHAR *helpString = nullptr;
};

// Type information over a table, with one reference. The tables must outlive it.
HRESULT CreateTypeInfo(const Interface &itf, const Library *lib, ITypeInfo **ppTInfo);
HRESULT CreateTypeInfo(const CoClass &cls, const Library *lib, ITypeInfo **ppTInfo);
HRESULT CreateTypeLib(const Library &lib, ITypeLib **ppTLib);

// Makes a library known to LoadRegTypeLib (by LIBID and version) for this process. The
// same LIBID and major version registered again replaces the earlier table.
HRESULT RegisterLibrary(const Library *lib);
HRESULT UnregisterLibrary(const Library *lib);

// ---- Thunks from member-function pointers

template <class T>
T ArgOf(VARIANT &v) {
  if constexpr (std::is_same_v<T, VARIANT>) {
    return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
  } else if constexpr (std::is_same_v<T, VARIANT *> || std::is_same_v<T, const VARIANT *>) {
    return v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : &v;
  } else if constexpr (std::is_pointer_v<T>) {
    if (v.vt & VT_BYREF) return reinterpret_cast<T>(v.byref);
    T t;
    std::memcpy(&t, &v.llVal, sizeof t);
    return t;
  } else {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 16,
                  "parameter type not supported");
    T t;
    std::memcpy(&t, &v.llVal, sizeof t);
    return t;
  }
}

template <auto M>
struct Thunk;

template <class I, class... A, HRESULT (I::*M)(A...)>
struct Thunk<M> {
  static HRESULT Call(void *p, VARIANT *args) {
    return Run(static_cast<I *>(p), args, std::index_sequence_for<A...>{});
  }
  template <size_t... K>
  static HRESULT Run(I *obj, [[maybe_unused]] VARIANT *args, std::index_sequence<K...>) {
    return (obj->*M)(ArgOf<A>(args[K])...);
  }
};

// The invoker of a member function of an interface: qv::disp::Call<&ICalc::Add>.
template <auto M>
inline constexpr Invoker Call = &Thunk<M>::Call;

}  // namespace qv::disp

// Standard entry points over type information.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib **pptlib);
HRESULT DispGetIDsOfNames(ITypeInfo *ptinfo, LPOLESTR *rgszNames, UINT cNames, DISPID *rgdispid);
HRESULT DispInvoke(void *_this, ITypeInfo *ptinfo, DISPID dispidMember, WORD wFlags,
                   DISPPARAMS *pparams, VARIANT *pvarResult, EXCEPINFO *pexcepinfo, UINT *puArgErr);
