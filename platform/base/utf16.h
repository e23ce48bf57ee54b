// UTF-16 text helpers. Text is char16_t code units as on Windows; conversion to UTF-8
// happens only where text leaves for the operating system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace qv {

// Length in code units of a NUL-terminated text; 0 for a null pointer.
size_t StrLen(const char16_t *s);
// Code-unit order: negative, zero or positive. Null pointers sort as empty texts.
int StrCmp(const char16_t *a, const char16_t *b);
int StrNCmp(const char16_t *a, const char16_t *b, size_t n);
// Case-insensitive in ASCII only (A-Z fold to a-z, as the C locale does); other code
// units compare by value after folding.
int StrICmpAscii(const char16_t *a, const char16_t *b);
int StrNICmpAscii(const char16_t *a, const char16_t *b, size_t n);
int StrICmpAscii(std::u16string_view a, std::u16string_view b);
constexpr char16_t ToLowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }
constexpr char16_t ToUpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }

// UTF-8 to UTF-16. Each maximal ill-formed subsequence (bad lead byte, missing or
// unexpected continuation, overlong form, encoded surrogate, value above U+10FFFF)
// becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
inline std::string Utf16ToUtf8(const char16_t *s) {
  return Utf16ToUtf8(std::u16string_view(s ? s : u""));
}

// Plain ASCII/Latin-1 widening, for literals and narrow texts known to be ASCII.
std::u16string Widen(std::string_view s);

}  // namespace qv

// The C run-time names on char16_t text.
inline size_t wcslen(const char16_t *s) { return qv::StrLen(s); }
inline int wcscmp(const char16_t *a, const char16_t *b) { return qv::StrCmp(a, b); }
inline int wcsncmp(const char16_t *a, const char16_t *b, size_t n) { return qv::StrNCmp(a, b, n); }
inline int _wcsicmp(const char16_t *a, const char16_t *b) { return qv::StrICmpAscii(a, b); }
inline int _wcsnicmp(const char16_t *a, const char16_t *b, size_t n) {
  return qv::StrNICmpAscii(a, b, n);
}
