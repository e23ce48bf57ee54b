// Enumerators over a copy of an array, made with the ATL-style enumerator, and the copy
// policies of the element types this folder enumerates.
#pragma once

#include <vector>

#include "platform/com/atlcom.h"
#include "platform/com/objidl_data.h"

namespace qv::com::detail {

// STATDATA: the sink is shared.
struct CopyStatData {
  static HRESULT copy(STATDATA *to, const STATDATA *from) {
    *to = *from;
    if (to->pAdvSink) to->pAdvSink->AddRef();
    return S_OK;
  }
  static void init(STATDATA *) {}
  static void destroy(STATDATA *p) {
    if (p->pAdvSink) p->pAdvSink->Release();
  }
};

// A new enumerator over a copy of items.
template <class Base, const IID *piid, class T, class Copy>
HRESULT MakeCopyEnum(std::vector<T> &items, Base **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  using Enum = ATL::CComObject<ATL::CComEnum<Base, piid, T, Copy>>;
  Enum *e = nullptr;
  HRESULT hr = Enum::CreateInstance(&e);
  if (FAILED(hr)) return hr;
  T *begin = items.data();
  hr = e->Init(begin, begin + items.size(), nullptr, ATL::AtlFlagCopy);
  if (SUCCEEDED(hr)) hr = e->QueryInterface(*piid, reinterpret_cast<void **>(out));
  if (FAILED(hr)) delete e;
  return hr;
}

}  // namespace qv::com::detail
