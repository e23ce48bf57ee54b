// BSTR allocation: [32-bit byte count][bytes][NUL character], the pointer at the bytes.
#include <cstdlib>
#include <cstring>

#include "platform/com/oleauto.h"

namespace {

// Larger texts are refused; the byte count must fit the 32-bit prefix with room for NULs.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

BSTR AllocBytes(const void *src, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  // Prefix, bytes, and three NUL bytes so that an odd length still ends in a NUL character.
  char *raw = static_cast<char *>(std::malloc(sizeof(DWORD) + bytes + 3));
  if (!raw) return nullptr;
  DWORD n = bytes;
  std::memcpy(raw, &n, sizeof n);
  char *text = raw + sizeof(DWORD);
  if (src)
    std::memmove(text, src, bytes);
  else
    std::memset(text, 0, bytes);
  text[bytes] = text[bytes + 1] = text[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(text);
}

}  // namespace

BSTR SysAllocString(const OLECHAR *psz) {
  if (!psz) return nullptr;
  size_t n = qv::StrLen(psz);
  if (n > kMaxBytes / 2) return nullptr;
  return AllocBytes(psz, static_cast<UINT>(n * 2));
}

BSTR SysAllocStringLen(const OLECHAR *strIn, UINT ui) {
  if (ui > kMaxBytes / 2) return nullptr;
  return AllocBytes(strIn, ui * 2);
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, len);  // psz may lie inside *pbstr
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR *pbstr, const OLECHAR *psz) {
  if (!pbstr) return FALSE;
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  size_t n = qv::StrLen(psz);
  if (n > kMaxBytes / 2) return FALSE;
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(reinterpret_cast<char *>(bstrString) - sizeof(DWORD));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  DWORD n;
  std::memcpy(&n, reinterpret_cast<char *>(bstr) - sizeof(DWORD), sizeof n);
  return n;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / 2; }
