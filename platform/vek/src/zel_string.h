// The string face the framework's interfaces pass (IZELString), and the library's own
// strings: the shared kind-9 representation (a 32-byte header, then the UTF-16 text).
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/base/base.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"

QV_DEFINE_IID(IAutoZELString, "{2D3B7EC5-BF24-11CF-97E6-00C0DF492697}");
struct IAutoZELString : IUnknown {};

QV_DEFINE_IID(IZELString, "{3904AA0E-3E8D-11D1-997F-00C0DF492697}");
struct IZELString : IAutoZELString {
  STDMETHOD(SetFromBSTR)(BSTR bstr) PURE;                                // 3
  STDMETHOD(GetBSTR)(BSTR *bstr) PURE;                                   // 4
  STDMETHOD(IsEmpty)(VARIANT_BOOL *empty) PURE;                          // 5
  STDMETHOD(GetLength)(LONG *length) PURE;                               // 6
  STDMETHOD(IsEqual)(IZELString *other, VARIANT_BOOL *equal) PURE;       // 7
  STDMETHOD(IsShared)(VARIANT_BOOL *shared) PURE;                        // 8
  STDMETHOD_(DWORD, GetKind)() PURE;                                     // 9
  STDMETHOD(CopyTo)(DWORD byteSize, WCHAR *buffer) PURE;                 // 10
  STDMETHOD(GetLengthAndCharSize)(DWORD *length, DWORD *charSize) PURE;  // 11
  STDMETHOD(GetCapacity)(DWORD *capacity) PURE;                          // 12
  STDMETHOD(CreateNew)(UINT capacity, IZELString **out) PURE;            // 13
  STDMETHOD(GetVariant)(VARIANT *variant) PURE;                          // 14
  STDMETHOD_(DWORD, Length)() PURE;                                      // 15
  STDMETHOD_(void, Destroy)() PURE;                                      // 16
  STDMETHOD_(DWORD, Reserved)() PURE;                                    // 17
  STDMETHOD_(const WCHAR *, GetData)() PURE;                             // 18
};

namespace vek {

inline constexpr DWORD kStringKind = 9;

// A new string with one reference, or null when memory runs out.
IZELString *MakeString(std::u16string_view text);
// The text of any IZELString (null reads as empty). A kind-9 string is read in place;
// another implementation through GetLength and CopyTo.
std::u16string ReadString(IZELString *s);
// Stores a new string in *out (null when out is null); E_OUTOFMEMORY on failure.
HRESULT PutString(std::u16string_view text, IZELString **out);

}  // namespace vek
