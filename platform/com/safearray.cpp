// SAFEARRAY: descriptors, data, bounds, locks and element access.
#include <cstdlib>
#include <cstring>

#include "platform/com/oaidl.h"
#include "platform/com/variant_internal.h"

namespace {

// Before each descriptor: 4 bytes padding, the IID (16), the VARTYPE (4).
constexpr size_t kPrefix = 24;
// Counted back from the descriptor, so the IID fills bytes -20 to -5 and the VARTYPE bytes -4 to
// -1. From the start of the block the IID lies at 24 - 20 = 4, just after the padding.
constexpr size_t kIidOffset = 20;  // bytes before the descriptor
constexpr size_t kVtOffset = 4;

// SAFEARRAY already contains one bound, so three dimensions add two more. cDims must be at least
// 1, or the unsigned subtraction wraps; SafeArrayAllocDescriptor checks that first.
size_t DescriptorSize(UINT cDims) {
  return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
}

// Gives back the address calloc returned. A descriptor has to be freed through this, since psa
// itself points 24 bytes into the block.
char *Raw(SAFEARRAY *psa) { return reinterpret_cast<char *>(psa) - kPrefix; }

void SetVt(SAFEARRAY *psa, VARTYPE vt) {
  DWORD v = vt;
  std::memcpy(reinterpret_cast<char *>(psa) - kVtOffset, &v, sizeof v);
}

// A result of 0 means the type can't be an array element; Create and SafeArrayAllocDescriptorEx
// both refuse it.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(void *);
    case VT_VARIANT:
      return sizeof(VARIANT);
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    default:
      return static_cast<ULONG>(qv::ScalarSize(vt));
  }
}

// Interface arrays get FADF_HAVEIID in place of FADF_HAVEVARTYPE, so SafeArrayGetVartype works out
// their type from the interface flag instead. The ownership flags set here also steer ClearCells,
// CopyCell and SafeArrayPutElement.
USHORT FeaturesOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_UNKNOWN:
      return FADF_UNKNOWN | FADF_HAVEIID;
    case VT_DISPATCH:
      return FADF_DISPATCH | FADF_HAVEIID;
    case VT_VARIANT:
      return FADF_VARIANT | FADF_HAVEVARTYPE;
    default:
      return FADF_HAVEVARTYPE;
  }
}

bool CellCount(const SAFEARRAY *psa, ULONG &count) {
  uint64_t n = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    n *= psa->rgsabound[i].cElements;
    // Checked after each factor, so n is below 2^32 before the next multiplication and the 64-bit
    // product can't overflow. Bounds of 3 and 4 give 12; 0x10000 by 0x10000 is refused. On failure
    // count is left unset.
    if (n > 0xFFFFFFFFull) return false;
  }
  count = static_cast<ULONG>(n);
  return true;
}

// Frees what the elements own and zeroes them.
HRESULT ClearCells(SAFEARRAY *psa) {
  if (!psa->pvData) return S_OK;
  ULONG n;
  if (!CellCount(psa, n)) return E_UNEXPECTED;
  if (psa->fFeatures & FADF_BSTR) {
    auto *p = static_cast<BSTR *>(psa->pvData);
    for (ULONG i = 0; i < n; ++i) SysFreeString(p[i]);
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto *p = static_cast<IUnknown **>(psa->pvData);
    for (ULONG i = 0; i < n; ++i)
      if (p[i]) p[i]->Release();
  } else if (psa->fFeatures & FADF_VARIANT) {
    auto *p = static_cast<VARIANT *>(psa->pvData);
    for (ULONG i = 0; i < n; ++i) {
      HRESULT hr = VariantClear(&p[i]);
      // Stops with the remaining variants untouched. Those already cleared are VT_EMPTY, so a
      // later call can go over them again without harm.
      if (FAILED(hr)) return hr;
    }
  }
  // The cells are zeroed because the memory may outlive this call, as with static or embedded
  // data; stale pointers would be freed a second time.
  std::memset(psa->pvData, 0, static_cast<size_t>(n) * psa->cbElements);
  return S_OK;
}

// Copies one cell from src into the zeroed cell dst, duplicating what it owns.
HRESULT CopyCell(const SAFEARRAY *psa, void *dst, const void *src) {
  if (psa->fFeatures & FADF_BSTR) {
    BSTR s = *static_cast<const BSTR *>(src);
    BSTR d = nullptr;
    if (s) {
      // Copied by byte length, so embedded nulls and odd lengths survive. A null BSTR stays null
      // instead of becoming an empty string.
      d = SysAllocStringByteLen(reinterpret_cast<const char *>(s), SysStringByteLen(s));
      if (!d) return E_OUTOFMEMORY;
    }
    *static_cast<BSTR *>(dst) = d;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown *p = *static_cast<IUnknown *const *>(src);
    if (p) p->AddRef();
    *static_cast<IUnknown **>(dst) = p;
  } else if (psa->fFeatures & FADF_VARIANT) {
    // VariantCopy first clears its destination, so dst has to be a valid empty VARIANT before the
    // call.
    VariantInit(static_cast<VARIANT *>(dst));
    return VariantCopy(static_cast<VARIANT *>(dst), static_cast<const VARIANT *>(src));
  } else {
    std::memcpy(dst, src, psa->cbElements);
  }
  return S_OK;
}

// Turns one index per dimension into a byte offset, the first index varying fastest. rgsabound
// keeps the dimensions in reverse, hence the index from the end. With 3 elements from 0 and 4
// elements from 1, indices {2, 3} give 2 + (3 - 1) * 3 = cell 8, or byte 32 for 4-byte elements.
// Returns false if an index is out of its bounds.
bool CellOffset(SAFEARRAY *psa, const LONG *rgIndices, size_t &offset) {
  uint64_t cell = 0, stride = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND &b = psa->rgsabound[psa->cDims - 1 - i];
    // Subtracted in 64 bits, because an index and a lower bound at opposite ends of LONG would
    // overflow 32.
    int64_t k = static_cast<int64_t>(rgIndices[i]) - b.lLbound;
    if (k < 0 || k >= static_cast<int64_t>(b.cElements)) return false;
    cell += static_cast<uint64_t>(k) * stride;
    stride *= b.cElements;
  }
  offset = static_cast<size_t>(cell * psa->cbElements);
  return true;
}

// The four public create functions end here. They report failure just as a null pointer, so the
// cause is lost to the caller.
SAFEARRAY *Create(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND *bounds, const GUID *iid) {
  if (!bounds || cDims == 0 || ElementSize(vt) == 0) return nullptr;
  SAFEARRAY *psa = nullptr;
  if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
  // The caller lists the leftmost dimension first and the descriptor stores it last; CellOffset
  // and the bound getters rely on this order.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = bounds[i];
  // Replaces the default IID that SafeArrayAllocDescriptorEx stored. For types without
  // FADF_HAVEIID the argument is ignored.
  if (iid && (psa->fFeatures & FADF_HAVEIID))
    std::memcpy(Raw(psa) + kPrefix - kIidOffset, iid, sizeof(GUID));
  if (FAILED(SafeArrayAllocData(psa))) {
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

}  // namespace

HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY **ppsaOut) {
  if (!ppsaOut) return E_POINTER;
  *ppsaOut = nullptr;
  if (cDims == 0 || cDims > 0xFFFF) return E_INVALIDARG;
  // Zeroed memory starts the array with no locks, no features and a null pvData, which the element
  // functions take as a descriptor without data.
  char *raw = static_cast<char *>(std::calloc(1, kPrefix + DescriptorSize(cDims)));
  if (!raw) return E_OUTOFMEMORY;
  auto *psa = reinterpret_cast<SAFEARRAY *>(raw + kPrefix);
  psa->cDims = static_cast<USHORT>(cDims);
  *ppsaOut = psa;
  return S_OK;
}

// Adds element size, features and type to a bare descriptor. The bounds are still zero, so the
// caller fills them in before SafeArrayAllocData, which sizes the data from them.
HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY **ppsaOut) {
  ULONG size = ElementSize(vt);
  if (size == 0) return E_INVALIDARG;
  HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
  if (FAILED(hr)) return hr;
  SAFEARRAY *psa = *ppsaOut;
  psa->cbElements = size;
  psa->fFeatures = FeaturesOf(vt);
  SetVt(psa, vt);
  if (vt == VT_UNKNOWN) std::memcpy(Raw(psa) + kPrefix - kIidOffset, &IID_IUnknown, sizeof(GUID));
  if (vt == VT_DISPATCH) std::memcpy(Raw(psa) + kPrefix - kIidOffset, &IID_IDispatch, sizeof(GUID));
  return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY *psa) {
  if (!psa || psa->cbElements == 0) return E_INVALIDARG;
  ULONG n;
  if (!CellCount(psa, n)) return E_OUTOFMEMORY;
  uint64_t bytes = static_cast<uint64_t>(n) * psa->cbElements;
  // Data is limited to 2^31 - 1 bytes: 0x20000000 cells of 4 bytes make 0x80000000 and are
  // refused.
  if (bytes > 0x7FFFFFFFull) return E_OUTOFMEMORY;
  // An array with no elements still gets one byte, so its pvData is not null and it stays distinct
  // from a descriptor without data. Zeroed cells are valid empty values: null strings, null
  // interfaces and VT_EMPTY variants.
  void *data = std::calloc(1, bytes ? static_cast<size_t>(bytes) : 1);
  if (!data) return E_OUTOFMEMORY;
  psa->pvData = data;
  return S_OK;
}

SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound) {
  return Create(vt, cDims, rgsabound, nullptr);
}

SAFEARRAY *SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound, PVOID pvExtra) {
  return Create(vt, cDims, rgsabound, static_cast<const GUID *>(pvExtra));
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND b{cElements, lLbound};
  return Create(vt, 1, &b, nullptr);
}

SAFEARRAY *SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra) {
  SAFEARRAYBOUND b{cElements, lLbound};
  return Create(vt, 1, &b, static_cast<const GUID *>(pvExtra));
}

HRESULT SafeArrayDestroyData(SAFEARRAY *psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  HRESULT hr = ClearCells(psa);
  if (FAILED(hr)) return hr;
  // Data that is not a heap block of its own can't go to free. Its cells have been emptied, and
  // pvData keeps pointing at them.
  if (!(psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED))) {
    std::free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

// Leaves pvData alone, so the data has to be destroyed first, as SafeArrayDestroy does.
HRESULT SafeArrayDestroyDescriptor(SAFEARRAY *psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  std::free(Raw(psa));
  return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY *psa) {
  // A null array counts as already destroyed, while the two partial destroy functions answer
  // E_INVALIDARG.
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  return SafeArrayDestroyDescriptor(psa);
}

// Makes a deep copy: strings and variants are duplicated and interfaces gain a reference. A null
// source succeeds with a null result, and a descriptor without data is copied as one. Locks are
// not carried over.
HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  SAFEARRAY *out = nullptr;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &out);
  if (FAILED(hr)) return hr;
  // Takes the IID and VARTYPE along, which lie in front of the descriptor.
  std::memcpy(Raw(out), Raw(psa), kPrefix);
  // The copy's data comes from the heap, so the flags that describe the source's storage are
  // dropped; with them SafeArrayDestroyData would not free it.
  out->fFeatures = psa->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE);
  out->cbElements = psa->cbElements;
  for (USHORT i = 0; i < psa->cDims; ++i) out->rgsabound[i] = psa->rgsabound[i];
  if (psa->pvData) {
    hr = SafeArrayAllocData(out);
    if (FAILED(hr)) {
      SafeArrayDestroyDescriptor(out);
      return hr;
    }
    ULONG n = 0;
    CellCount(psa, n);
    for (ULONG i = 0; i < n; ++i) {
      size_t off = static_cast<size_t>(i) * psa->cbElements;
      hr = CopyCell(psa, static_cast<char *>(out->pvData) + off,
                    static_cast<char *>(psa->pvData) + off);
      if (FAILED(hr)) {
        // The cells not yet reached are still zero, so destroying the partial copy releases just
        // what was duplicated so far.
        SafeArrayDestroy(out);
        return hr;
      }
    }
  }
  *ppsaOut = out;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY *psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY *psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  // Dimensions count from 1, and dimension 1 is the last stored bound: with three dimensions, nDim
  // 1 reads rgsabound[2].
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND &b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY *psa) {
  if (!psa) return E_INVALIDARG;
  // Adds first and takes the lock back if it went past the limit, so 65535 locks can be held and
  // the next attempt fails. A lock doesn't exclude other users; it makes the destroy functions
  // refuse.
  if (__atomic_add_fetch(&psa->cLocks, 1, __ATOMIC_SEQ_CST) > 0xFFFF) {
    __atomic_sub_fetch(&psa->cLocks, 1, __ATOMIC_SEQ_CST);
    return E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY *psa) {
  if (!psa) return E_INVALIDARG;
  // A compare-and-swap loop keeps the count from passing below zero, where a plain decrement would
  // wrap to 0xFFFFFFFF. A failed exchange reloads cur, so zero is tested again on each round.
  ULONG cur = __atomic_load_n(&psa->cLocks, __ATOMIC_SEQ_CST);
  do {
    if (cur == 0) return E_UNEXPECTED;
  } while (!__atomic_compare_exchange_n(&psa->cLocks, &cur, cur - 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST));
  return S_OK;
}

// On success the lock stays held until SafeArrayUnaccessData, so each success needs its matching
// call. A descriptor without data succeeds with a null pointer.
HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY *psa) { return SafeArrayUnlock(psa); }

// Points into the array itself, without copying or locking. The caller must keep the data alive
// while using the pointer.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  if (!psa->pvData || psa->cbElements == 0) return E_UNEXPECTED;  // a descriptor without data
  size_t off;
  if (!CellOffset(psa, rgIndices, off)) return DISP_E_BADINDEX;
  *ppvData = static_cast<char *>(psa->pvData) + off;
  return S_OK;
}

// Hands out a copy that the caller owns and must free, clear or release. What pv held before is
// overwritten without being freed.
HRESULT SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  if (!psa->pvData || psa->cbElements == 0) return E_UNEXPECTED;  // a descriptor without data
  size_t off;
  if (!CellOffset(psa, rgIndices, off)) return DISP_E_BADINDEX;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  const void *cell = static_cast<char *>(psa->pvData) + off;
  if (psa->fFeatures & FADF_VARIANT) {
    VariantInit(static_cast<VARIANT *>(pv));
    hr = VariantCopy(static_cast<VARIANT *>(pv), static_cast<const VARIANT *>(cell));
  } else {
    hr = CopyCell(psa, pv, cell);
  }
  SafeArrayUnlock(psa);
  return hr;
}

// Stores a copy of the value and gives up what the cell held. A null pv empties a string or
// interface cell; for the other types pv is the address of the value, so null is refused.
HRESULT SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  if (!psa->pvData || psa->cbElements == 0) return E_UNEXPECTED;  // a descriptor without data
  size_t off;
  if (!CellOffset(psa, rgIndices, off)) return DISP_E_BADINDEX;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  void *cell = static_cast<char *>(psa->pvData) + off;
  if (psa->fFeatures & FADF_BSTR) {
    // pv is the BSTR itself.
    BSTR s = static_cast<BSTR>(pv);
    BSTR d = nullptr;
    // Duplicated before the old string is freed, so a failed allocation leaves the cell as it was,
    // and storing a cell's own string back into it works.
    if (s) d = SysAllocStringByteLen(reinterpret_cast<const char *>(s), SysStringByteLen(s));
    if (s && !d) {
      hr = E_OUTOFMEMORY;
    } else {
      SysFreeString(*static_cast<BSTR *>(cell));
      *static_cast<BSTR *>(cell) = d;
    }
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    // pv is the interface pointer itself.
    auto *p = static_cast<IUnknown *>(pv);
    // The new reference comes before the old one is released; if both are the same object,
    // releasing first could destroy it.
    if (p) p->AddRef();
    IUnknown *old = *static_cast<IUnknown **>(cell);
    *static_cast<IUnknown **>(cell) = p;
    if (old) old->Release();
  } else if (psa->fFeatures & FADF_VARIANT) {
    if (!pv)
      hr = E_INVALIDARG;
    else
      hr = VariantCopy(static_cast<VARIANT *>(cell), static_cast<const VARIANT *>(pv));
  } else {
    if (!pv)
      hr = E_INVALIDARG;
    else
      std::memcpy(cell, pv, psa->cbElements);
  }
  SafeArrayUnlock(psa);
  return hr;
}

// Reads the stored VARTYPE where the features say there is one, otherwise infers it from the kind
// flag. A bare descriptor from SafeArrayAllocDescriptor has neither and gives E_INVALIDARG.
HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    DWORD v;
    std::memcpy(&v, reinterpret_cast<char *>(psa) - kVtOffset, sizeof v);
    *pvt = static_cast<VARTYPE>(v);
  } else if (psa->fFeatures & FADF_RECORD) {
    *pvt = VT_RECORD;
  } else if (psa->fFeatures & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (psa->fFeatures & FADF_UNKNOWN) {
    *pvt = VT_UNKNOWN;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT SafeArrayGetIID(SAFEARRAY *psa, GUID *pguid) {
  if (!psa || !pguid) return E_INVALIDARG;
  if (!(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  std::memcpy(pguid, Raw(psa) + kPrefix - kIidOffset, sizeof(GUID));
  return S_OK;
}
