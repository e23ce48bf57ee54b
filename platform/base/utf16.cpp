/*
 * Compares, measures and converts char16_t text without using the locale. The null-terminated
 * comparisons funnel into StrNCmp and StrNICmpAscii, which return on the first differing unit or a
 * shared terminator. Utf8ToUtf16 alternates between widening ASCII in blocks and decoding one
 * sequence byte by byte, writing into a buffer sized in advance. Utf16ToUtf8 goes the other way,
 * joining surrogate pairs before encoding. Malformed input is not reported as an error in either
 * direction; it turns into U+FFFD.
 */
#include "platform/base/utf16.h"

#include "platform/base/asciirun_internal.h"

#include <cstdint>
#include <cstring>

namespace qv {

size_t StrLen(const char16_t *s) {
  if (!s) return 0;
  const char16_t *p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

// The largest size_t serves as "no limit", so the terminator ends the comparison.
int StrCmp(const char16_t *a, const char16_t *b) { return StrNCmp(a, b, static_cast<size_t>(-1)); }

int StrNCmp(const char16_t *a, const char16_t *b, size_t n) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // Both units are equal here, so a zero means both texts end; going on would read past them.
    if (!a[i]) return 0;
  }
  return 0;
}

int StrNICmpAscii(const char16_t *a, const char16_t *b, size_t n) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (size_t i = 0; i < n; ++i) {
    // Folding down rather than up decides how letters sort against the signs between 'Z' and 'a':
    // '_' (0x5F) comes before 'a' (0x61).
    char16_t ca = ToLowerAscii(a[i]), cb = ToLowerAscii(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
  return 0;
}

int StrICmpAscii(const char16_t *a, const char16_t *b) {
  return StrNICmpAscii(a, b, static_cast<size_t>(-1));
}

// The views carry their own lengths, so an embedded NUL is compared like any other unit. When the
// common part is equal, the shorter text sorts first.
int StrICmpAscii(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t ca = ToLowerAscii(a[i]), cb = ToLowerAscii(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

// Widens the ASCII bytes at the front of [p, end) into o, 16 at a time while every byte of
// the block is ASCII; the bytes after the last whole block are left to the caller.
void WidenAsciiRun(const unsigned char *&p, const unsigned char *end, char16_t *&o) {
  if (end - p < 16) return;  // no whole block: the bytes are the caller's (no call for them)
  // The result counts both bytes read and units written, since each ASCII byte becomes one unit,
  // so both pointers move by the same amount.
  const size_t n = detail::WidenAsciiBlocks(p, static_cast<size_t>(end - p), o);
  p += n;
  o += n;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
  // No sequence, whole or ill-formed, gives more code units than it has bytes.
  std::u16string out(s.size(), u'\0');
  char16_t *o = out.data();
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const unsigned char *const end = p + s.size();
  auto cont = [&](const unsigned char *q) { return q < end && (*q & 0xC0) == 0x80; };
  while (p < end) {
    WidenAsciiRun(p, end, o);
    if (p == end) break;
    // This may still be ASCII: a tail shorter than a block is copied here one byte at a time.
    unsigned char b0 = *p;
    if (b0 < 0x80) {
      *o++ = b0;
      ++p;
      continue;
    }
    int len;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms; they fall through to
    // the bad lead byte case.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;  // no overlongs
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;  // no overlongs
      if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      *o++ = 0xFFFD;
      ++p;
      continue;
    }
    const unsigned char *q = p + 1;
    bool ok = true;
    for (int k = 1; k < len; ++k, ++q) {
      if (!cont(q) || (k == 1 && (*q < lo || *q > hi))) {
        ok = false;
        break;
      }
      // Each continuation adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (*q & 0x3F);
    }
    // q is at least p + 1, so the loop always advances. The offending byte is looked at again as a
    // new start: F0 9F 98 'z' gives one U+FFFD and then 'z'.
    p = q;  // an ill-formed sequence's maximal subpart ends before the offending byte
    if (!ok) {
      *o++ = 0xFFFD;
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600; its upper ten bits 0x3D give D83D and its lower ten bits 0x200 give
      // DE00.
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
  }
  // Multi-byte sequences use fewer units than bytes, so the unused end is cut off.
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate that reaches this branch has no partner. U+FFFD then takes the three-byte form
      // EF BF BD.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string Widen(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  // Going through unsigned char prevents sign extension where char is signed: byte E9 becomes
  // U+00E9, not 0xFFE9.
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
  return out;
}

}  // namespace qv
