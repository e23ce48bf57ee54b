// BSTR helpers over the COM layer's allocator.
#pragma once

#include <string_view>

#include "platform/base/base.h"

namespace vek {

// Stop-gap until the COM layer's BSTR functions are available: no BSTR is made, and
// BSTRs handed in are read up to their NUL and not freed.
inline DWORD BstrLen(const WCHAR *b) { return b ? DWORD(std::u16string_view(b).size()) : 0; }
inline WCHAR *BstrAlloc(const WCHAR *, DWORD) { return nullptr; }
inline void BstrFree(WCHAR *) {}

}  // namespace vek
