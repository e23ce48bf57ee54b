// VARIANT life cycle: init, clear, copy and copy through references.
#include <cstring>

#include "platform/com/oaidl.h"
#include "platform/com/variant_internal.h"

namespace qv {

// Splits vt into a base type and its flags; a flag other than VT_BYREF or VT_ARRAY makes the whole
// type invalid. VT_VARIANT needs at least one of them, while VT_EMPTY and VT_NULL accept neither.
bool IsValidVariantType(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  VARTYPE extra = vt & ~VT_TYPEMASK;
  if (extra & ~(VT_BYREF | VT_ARRAY)) return false;
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      return extra == 0;
    case VT_VARIANT:
      return extra != 0;
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    case VT_RECORD:
      return (extra & VT_ARRAY) == 0;
    default:
      return false;
  }
}

// Gives the byte size of types whose value is plain data. Zero means "not raw bytes": VariantEqual
// then answers false and Dereference refuses the type, so strings and interfaces have to be
// handled before asking.
size_t ScalarSize(VARTYPE base) {
  switch (base) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 0;
  }
}

bool VariantEqual(const VARIANT &a, const VARIANT &b) {
  if (a.vt != b.vt) return false;
  // References and arrays are equal only when they hold the same pointer; the contents are not
  // compared.
  if (a.vt & (VT_BYREF | VT_ARRAY)) return a.byref == b.byref;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR: {
      // Lengths are in bytes, so embedded nulls count. A null BSTR has length 0 and equals an
      // empty one.
      UINT n = SysStringByteLen(a.bstrVal);
      return n == SysStringByteLen(b.bstrVal) &&
             (n == 0 || std::memcmp(a.bstrVal, b.bstrVal, n) == 0);
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return a.punkVal == b.punkVal;
    case VT_R4:
      return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
      return a.dblVal == b.dblVal;
    default: {
      // Compares just the bytes the type uses, since the rest of the union may hold leftovers.
      size_t n = ScalarSize(a.vt);
      return n != 0 && std::memcmp(&a.llVal, &b.llVal, n) == 0;
    }
  }
}

}  // namespace qv

// Releases nothing, so it suits fresh storage; a variant that owns a value needs VariantClear.
void VariantInit(VARIANTARG *pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG *pvarg) {
  if (!pvarg) return E_INVALIDARG;
  VARTYPE vt = pvarg->vt;
  if (!qv::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  // A by-reference variant does not own its target, so only the type is reset.
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      // The type stays as it was on failure, so the variant still describes its array.
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!qv::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  // The copy is built in tmp, so a failed allocation leaves the destination untouched. This
  // bitwise copy still shares the source's pointers until the branches below duplicate or AddRef
  // them.
  VARIANT tmp = *pvargSrc;
  VARTYPE vt = tmp.vt;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      HRESULT hr = SafeArrayCopy(pvargSrc->parray, &tmp.parray);
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      BSTR s = pvargSrc->bstrVal;
      if (s) {
        tmp.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char *>(s), SysStringByteLen(s));
        if (!tmp.bstrVal) return E_OUTOFMEMORY;
      }
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (tmp.punkVal) tmp.punkVal->AddRef();
    }
  }
  // Cleared only now that tmp holds its own references: releasing the old destination value may
  // drop the last other reference to the same object.
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&tmp);
    return hr;
  }
  *pvargDest = tmp;
  return S_OK;
}

namespace qv {

// The value a by-reference variant points at, as a variant of its own (owned).
HRESULT Dereference(const VARIANT *src, VARIANT *out) {
  // Treats out as uninitialised, so a value it already owned would leak.
  VariantInit(out);
  VARTYPE base = src->vt & ~VT_BYREF;
  if (!src->byref) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    const VARIANT *inner = src->pvarVal;
    // Refusing a reference to a reference to a variant also limits the recursion below to one
    // extra level.
    if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    if (inner->vt & VT_BYREF) return Dereference(inner, out);
    return VariantCopy(out, inner);
  }
  VARIANT v;
  VariantInit(&v);
  v.vt = base;
  if (base & VT_ARRAY) {
    HRESULT hr = SafeArrayCopy(*src->pparray, &v.parray);
    if (FAILED(hr)) return hr;
  } else if (base == VT_BSTR) {
    BSTR s = *src->pbstrVal;
    v.bstrVal = nullptr;
    if (s) {
      v.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char *>(s), SysStringByteLen(s));
      if (!v.bstrVal) return E_OUTOFMEMORY;
    }
  } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
    v.punkVal = *src->ppunkVal;
    if (v.punkVal) v.punkVal->AddRef();
  } else if (base == VT_DECIMAL || base == VT_RECORD) {
    return DISP_E_BADVARTYPE;
  } else {
    size_t n = ScalarSize(base);
    if (n == 0) return DISP_E_BADVARTYPE;
    // Zeroed first because the copy may fill only part of the eight bytes.
    v.llVal = 0;
    std::memcpy(&v.llVal, src->byref, n);
  }
  *out = v;
  return S_OK;
}

}  // namespace qv

HRESULT VariantCopyInd(VARIANT *pvarDest, const VARIANTARG *pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!qv::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  VARIANT tmp;
  HRESULT hr = qv::Dereference(pvargSrc, &tmp);
  if (FAILED(hr)) return hr;
  // When both are the same variant it is a reference owning nothing, so overwriting is enough.
  // Otherwise the destination is cleared after the read, as the source may point into it.
  if (pvarDest != pvargSrc) {
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
      VariantClear(&tmp);
      return hr;
    }
  }
  *pvarDest = tmp;
  return S_OK;
}
