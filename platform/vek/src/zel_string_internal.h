// The library's own strings: representations of the shared kind 9 (platform/vek/zelstring.h)
// made and freed here, and the reading of any IZELString.
#pragma once

#include <string>
#include <string_view>

#include "platform/vek/zelstring.h"

namespace vek {

inline constexpr DWORD kStringKind = ZELString::kKind;

// A new string with one reference, or null when memory runs out.
IZELString *MakeString(std::u16string_view text);
// The text of any IZELString (null reads as empty). A kind-9 string is read in place;
// another implementation through GetLengthAndCharSize and CopyTo, its 8-bit text from the
// ANSI code page, up to its first NUL.
std::u16string ReadString(IZELString *s);
// Stores a new string in *out (null when out is null); E_OUTOFMEMORY on failure.
HRESULT PutString(std::u16string_view text, IZELString **out);

}  // namespace vek
