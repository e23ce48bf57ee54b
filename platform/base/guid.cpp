/*
 * Converts GUIDs to braced text and back. One template writes the digits for both character
 * widths, each caller supplying room for 39 characters. The two parsing entry points store the
 * null GUID before they look at the text, so a null or malformed one never leaves the old value
 * behind.
 */
#include "platform/base/guid.h"

#include "platform/base/utf16.h"

namespace qv {

namespace {
template <typename Ch>
void FormatGuid(REFGUID g, Ch *out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t p = 0;
  // Takes the highest nibble first and keeps leading zeros: put(0x00EF, 4) shifts by 12, 8, 4 and
  // 0, giving 00EF.
  auto put = [&](uint64_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) out[p++] = static_cast<Ch>(kHex[(v >> (i * 4)) & 0xF]);
  };
  out[p++] = '{';
  put(g.Data1, 8);
  out[p++] = '-';
  put(g.Data2, 4);
  out[p++] = '-';
  put(g.Data3, 4);
  out[p++] = '-';
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  out[p++] = '-';
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  out[p++] = '}';
  out[p] = 0;
}
}  // namespace

std::u16string GuidToString(REFGUID g) {
  char16_t buf[39];
  FormatGuid(g, buf);
  return std::u16string(buf, 38);
}

std::string GuidToNarrowString(REFGUID g) {
  char buf[39];
  FormatGuid(g, buf);
  return std::string(buf, 38);
}

}  // namespace qv

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < 39) return 0;
  qv::FormatGuid(rguid, lpsz);
  return 39;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = CLSID_NULL;
  if (!lpsz) return NOERROR;
  auto g = qv::GuidFromString(std::u16string_view(lpsz, qv::StrLen(lpsz)));
  if (!g) return CO_E_CLASSSTRING;
  *pclsid = *g;
  return NOERROR;
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  *lpiid = IID_NULL;
  if (!lpsz) return S_OK;
  auto g = qv::GuidFromString(std::u16string_view(lpsz, qv::StrLen(lpsz)));
  // Same parse as CLSIDFromString, but a different failure code.
  if (!g) return E_INVALIDARG;
  *lpiid = *g;
  return S_OK;
}
