// The string face the framework's interfaces pass (IZELString) and the representation of
// kind 9 behind it: a 32-byte header, then the UTF-16 text with its NUL, in one heap block.
//
// Two modules make representations: the utility library (ZEL::String) and the core library
// libvek.so. Each holds, counts and reads the other's in place, through StringRepBase, which
// pins the header and carries every operation common to both. Only the module that made a
// representation frees it: the count's last holder calls Destroy, which each module
// implements with its own allocator, as it does Allocate (behind CreateNew).
//
// Threads: the count is atomic; the text, length and narrow copy change only while the
// count is 1. Operations return HRESULTs and never throw. A null out-pointer or IsEqual
// operand answers E_POINTER (GetBSTR and CopyTo: E_FAIL); a null BSTR is the empty text.
// A failed allocation answers E_OUTOFMEMORY.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/base/base.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"

struct IZELString;

QV_DEFINE_IID(IAutoZELString, "{2D3B7EC5-BF24-11CF-97E6-00C0DF492697}");
struct DECLSPEC_NOVTABLE IAutoZELString : public IUnknown {
  // Replaces the text in place; E_FAIL when shared or when the BSTR does not fit.
  STDMETHOD(SetFromBSTR)(BSTR text) PURE;  // 3
  // A new BSTR of the text (null for an empty text); frees the BSTR already in *out.
  // E_FAIL when out is null; E_OUTOFMEMORY, with *out null, when memory runs out.
  STDMETHOD(GetBSTR)(BSTR *out) PURE;                             // 4
  STDMETHOD(IsEmpty)(VARIANT_BOOL *out) PURE;                     // 5
  STDMETHOD(GetLength)(LONG *out) PURE;                           // 6: without the NUL
  STDMETHOD(IsEqual)(IZELString *other, VARIANT_BOOL *out) PURE;  // 7
  STDMETHOD(IsShared)(VARIANT_BOOL *out) PURE;                    // 8
};

QV_DEFINE_IID(IZELString, "{3904AA0E-3E8D-11D1-997F-00C0DF492697}");
struct DECLSPEC_NOVTABLE IZELString : public IAutoZELString {
  // 9 marks an object laid out as ZELString::StringRepBase.
  STDMETHOD_(ULONG, GetKind)() PURE;  // 9
  // Copies the text with its NUL (charSize bytes a character); E_FAIL when buffer is null
  // or byteSize is too small.
  STDMETHOD(CopyTo)(ULONG byteSize, void *buffer) PURE;  // 10
  // Length without the NUL and the bytes of one character (2, or 1 for 8-bit text).
  STDMETHOD(GetLengthAndCharSize)(ULONG *length, ULONG *charSize) PURE;  // 11
  STDMETHOD(GetCapacity)(ULONG *out) PURE;  // 12: without room for the NUL
  // A new empty representation with room for n characters, made by this object's module.
  STDMETHOD(CreateNew)(ULONG n, IZELString **out) PURE;  // 13
  // VT_BSTR with a new BSTR of the text; the old content of *out is not cleared.
  // E_OUTOFMEMORY, with *out untouched, when memory runs out.
  STDMETHOD(GetVariant)(VARIANT *out) PURE;  // 14
  STDMETHOD_(ULONG, Length)() PURE;          // 15: without the NUL
  // Frees the object once its count has reached 0, in the module that made it.
  STDMETHOD_(void, Destroy)() PURE;           // 16
  STDMETHOD_(LONG, Reserved)() PURE;          // 17
  STDMETHOD_(const WCHAR *, GetData)() PURE;  // 18
};

namespace ZELString {

inline constexpr ULONG kKind = 9;

// The representation's header and its common operations. Capacity and length count the
// terminating NUL; the characters follow the header.
class StringRepBase : public IZELString {
 public:
  static constexpr size_t kHeaderSize = 32;
  // Largest capacity, so that byte sizes (2 * capacity) and lengths never wrap a ULONG.
  static constexpr ULONG kMaxCapacity = 0x3FFFFFF0;

  // The representation whose characters start at chars.
  static StringRepBase *FromChars(const WCHAR *chars) {
    return reinterpret_cast<StringRepBase *>(
        const_cast<char *>(reinterpret_cast<const char *>(chars) - kHeaderSize));
  }
  WCHAR *Chars() { return reinterpret_cast<WCHAR *>(reinterpret_cast<char *>(this) + kHeaderSize); }
  const WCHAR *Chars() const {
    return reinterpret_cast<const WCHAR *>(reinterpret_cast<const char *>(this) + kHeaderSize);
  }

  // The count, changed in place by every holder of either module.
  LONG AddRefInPlace() { return m_refs.fetch_add(1) + 1; }
  // The count left; at 0 the caller frees the representation with Destroy.
  LONG ReleaseInPlace() { return m_refs.fetch_sub(1) - 1; }

  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAutoZELString || riid == IID_IZELString) {
      *ppv = static_cast<IZELString *>(this);
      AddRefInPlace();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(AddRefInPlace()); }
  STDMETHOD_(ULONG, Release)() override {
    LONG n = ReleaseInPlace();
    if (n == 0) Destroy();
    return static_cast<ULONG>(n);
  }

  STDMETHOD(SetFromBSTR)(BSTR text) override {
    if (m_refs.load() > 1) return E_FAIL;
    ULONG n = SysStringLen(text);
    if (n >= m_capacity) return E_FAIL;
    if (text && n) std::memcpy(Chars(), text, 2 * static_cast<size_t>(n));
    Chars()[n] = 0;
    m_length = n + 1;
    m_narrowValid = 0;
    return S_OK;
  }
  STDMETHOD(GetBSTR)(BSTR *out) override {
    if (!out) return E_FAIL;
    SysFreeString(*out);
    *out = nullptr;
    if (m_length < 2) return S_OK;
    *out = SysAllocStringLen(Chars(), m_length - 1);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHOD(IsEmpty)(VARIANT_BOOL *out) override {
    if (!out) return E_POINTER;
    *out = m_length < 2 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(GetLength)(LONG *out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(m_length - 1);
    return S_OK;
  }
  // Texts compare up to their first NUL. Another implementation is read through GetBSTR,
  // whose null (an empty text) differs from an empty BSTR.
  STDMETHOD(IsEqual)(IZELString *other, VARIANT_BOOL *out) override {
    if (!out || !other) return E_POINTER;
    if (other == this || other->GetKind() == kKind) {
      *out = other == this || wcscmp(Chars(), other->GetData()) == 0 ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    BSTR b = nullptr;
    HRESULT hr = other->GetBSTR(&b);
    if (FAILED(hr)) return hr;
    bool equal;
    if (m_length < 2 || !b) {
      equal = m_length < 2 && !b;
    } else {
      ULONG n = SysStringLen(b);
      equal = n == m_length - 1 && std::memcmp(Chars(), b, 2 * static_cast<size_t>(n)) == 0;
    }
    SysFreeString(b);
    *out = equal ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(IsShared)(VARIANT_BOOL *out) override {
    if (!out) return E_POINTER;
    *out = m_refs.load() > 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  STDMETHOD_(ULONG, GetKind)() override { return kKind; }
  STDMETHOD(CopyTo)(ULONG byteSize, void *buffer) override {
    if (!buffer || byteSize < 2 * m_length) return E_FAIL;
    std::memcpy(buffer, Chars(), 2 * static_cast<size_t>(m_length));
    return S_OK;
  }
  STDMETHOD(GetLengthAndCharSize)(ULONG *length, ULONG *charSize) override {
    if (!length || !charSize) return E_POINTER;
    *length = m_length - 1;
    *charSize = 2;
    return S_OK;
  }
  STDMETHOD(GetCapacity)(ULONG *out) override {
    if (!out) return E_POINTER;
    *out = m_capacity - 1;
    return S_OK;
  }
  STDMETHOD(CreateNew)(ULONG n, IZELString **out) override {
    if (!out) return E_POINTER;
    *out = n < kMaxCapacity ? Allocate(n + 1) : nullptr;
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHOD(GetVariant)(VARIANT *out) override {
    if (!out) return E_POINTER;
    BSTR b = nullptr;
    if (m_length > 1 && !(b = SysAllocStringLen(Chars(), m_length - 1))) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return S_OK;
  }
  STDMETHOD_(ULONG, Length)() override { return m_length - 1; }
  STDMETHOD_(LONG, Reserved)() override { return 0; }
  STDMETHOD_(const WCHAR *, GetData)() override { return Chars(); }

  // The header after the interface table pointer.
  char *m_narrow = nullptr;  // the module's narrow copy of the text (new[]), or null
  LONG m_narrowValid = 0;
  std::atomic<LONG> m_refs{1};
  ULONG m_capacity = 0;
  ULONG m_length = 1;

 protected:
  explicit StringRepBase(ULONG capacity) : m_capacity(capacity) {}
  virtual ~StringRepBase() { delete[] m_narrow; }
  // A new empty representation of max(8, capacity) code units with count 1, made by this
  // module; null when memory runs out. capacity is at most kMaxCapacity.
  virtual StringRepBase *Allocate(ULONG capacity) = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"  // the interface table pointer comes first
static_assert(sizeof(StringRepBase) == StringRepBase::kHeaderSize &&
              offsetof(StringRepBase, m_narrow) == 8 &&
              offsetof(StringRepBase, m_narrowValid) == 16 &&
              offsetof(StringRepBase, m_refs) == 20 && offsetof(StringRepBase, m_capacity) == 24 &&
              offsetof(StringRepBase, m_length) == 28);
#pragma GCC diagnostic pop
static_assert(sizeof(std::atomic<LONG>) == sizeof(LONG) && std::atomic<LONG>::is_always_lock_free);

}  // namespace ZELString
