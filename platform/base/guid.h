// GUID, IID and CLSID, their text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and comparison.
#pragma once

#include <compare>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/hresult.h"
#include "platform/base/wintypes.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend constexpr bool operator==(const GUID &a, const GUID &b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
  // Field order, as memcmp of the in-memory form on a little-endian machine is not.
  friend constexpr std::strong_ordering operator<=>(const GUID &a, const GUID &b) {
    if (auto c = a.Data1 <=> b.Data1; c != 0) return c;
    if (auto c = a.Data2 <=> b.Data2; c != 0) return c;
    if (auto c = a.Data3 <=> b.Data3; c != 0) return c;
    for (int i = 0; i < 8; ++i)
      if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0) return c;
    return std::strong_ordering::equal;
  }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using FMTID = GUID;
using REFGUID = const GUID &;
using REFIID = const IID &;
using REFCLSID = const CLSID &;
using REFFMTID = const FMTID &;
using LPGUID = GUID *;
using LPIID = IID *;
using LPCLSID = CLSID *;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
constexpr bool InlineIsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

namespace qv {

namespace detail {
template <typename Ch>
constexpr int HexDigit(Ch c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses exactly "{8-4-4-4-12}" (38 characters, hex digits of either case).
template <typename Ch>
constexpr std::optional<GUID> ParseGuid(std::basic_string_view<Ch> s) {
  if (s.size() != 38 || s[0] != '{' || s[37] != '}') return std::nullopt;
  if (s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-') return std::nullopt;
  auto hex = [&](size_t pos, size_t n, uint64_t &out) {
    out = 0;
    for (size_t i = 0; i < n; ++i) {
      int d = HexDigit(s[pos + i]);
      if (d < 0) return false;
      out = out * 16 + static_cast<uint64_t>(d);
    }
    return true;
  };
  GUID g{};
  uint64_t v = 0;
  if (!hex(1, 8, v)) return std::nullopt;
  g.Data1 = static_cast<uint32_t>(v);
  if (!hex(10, 4, v)) return std::nullopt;
  g.Data2 = static_cast<uint16_t>(v);
  if (!hex(15, 4, v)) return std::nullopt;
  g.Data3 = static_cast<uint16_t>(v);
  constexpr size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex(bytePos[i], 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}
}  // namespace detail

// The GUID of a text, or nothing when the text is not exactly the braced form.
constexpr std::optional<GUID> GuidFromString(std::u16string_view s) { return detail::ParseGuid(s); }
constexpr std::optional<GUID> GuidFromString(std::string_view s) { return detail::ParseGuid(s); }

// A GUID from a literal at compile time: qv::MakeGuid("{...}"). A malformed literal
// fails to compile when used in a constant expression.
consteval GUID MakeGuid(const char *text) {
  auto g = detail::ParseGuid(std::string_view(text));
  if (!g) throw "malformed GUID literal";
  return *g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hex.
std::u16string GuidToString(REFGUID g);
std::string GuidToNarrowString(REFGUID g);

}  // namespace qv

// Writes the 38-character form and its NUL; answers the characters written including
// the NUL (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

// Braced form only: NOERROR, or CO_E_CLASSSTRING for a malformed text (pclsid is then
// CLSID_NULL). A null text gives CLSID_NULL and NOERROR. Program ids are resolved by
// the COM layer's registry, not here.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// Braced form only: S_OK, or E_INVALIDARG for a malformed text.
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

template <>
struct std::hash<GUID> {
  size_t operator()(const GUID &g) const noexcept {
    uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char *>(&g) + 8, 8);
    return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
