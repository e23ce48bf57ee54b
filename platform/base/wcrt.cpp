/*
 * Provides the Windows wide-character run-time, string-safe and character functions on 16-bit
 * text. Integer parsing goes through ParseInteger, which yields a magnitude and sign that
 * SignedParse and UnsignedParse clamp to the target width. The printf family goes through
 * FormatInto, which builds the complete text first; the wrappers then differ in how they treat
 * text that does not fit, by cutting it, emptying the buffer or returning an HRESULT. Case mapping
 * comes in two strengths: the C run-time names change ASCII letters only, while the Char functions
 * and lstrcmpiW use a Unicode locale. The locale objects are created on first use and kept.
 */
#include "platform/base/wcrt.h"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

#include "platform/base/utf16.h"

namespace {

// A locale with full Unicode case mapping, independent of the process locale.
locale_t UnicodeLocale() {
  // The static initializer runs once, even with several threads. Where "C.UTF-8" is not installed,
  // plain "C" takes its place and case mapping covers less.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

locale_t ClassicLocale() {
  // Covers every category, so numbers formatted under it use '.' as the decimal separator.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

char16_t UniUpper(char16_t c) {
  if (c < 0x80) return qv::ToUpperAscii(c);
  // Half of a surrogate pair is not a character by itself, so it has no case mapping.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  wint_t u = towupper_l(c, UnicodeLocale());
  // A mapping that does not fit one 16-bit unit cannot be stored in place, so the character stays
  // as it was.
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

char16_t UniLower(char16_t c) {
  if (c < 0x80) return qv::ToLowerAscii(c);
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  wint_t u = towlower_l(c, UnicodeLocale());
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

// A fixed table rather than a locale query, so number parsing skips the same leading characters
// whatever the process locale is.
bool IsSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  // 99 lies above the highest base, 36, so one comparison with the base rejects both foreign
  // characters and digits that are too large.
  return 99;
}

// Parses an unsigned magnitude with C rules; `neg` reports a leading '-'. Returns false
// when no digits were found (end is then s).
bool ParseInteger(const char16_t *s, char16_t **end, int base, unsigned long long limit,
                  unsigned long long &value, bool &neg, bool &overflow) {
  const char16_t *p = s;
  value = 0;
  neg = false;
  overflow = false;
  if (!s || base < 0 || base == 1 || base > 36) {
    if (end) *end = const_cast<char16_t *>(s);
    errno = EINVAL;
    return false;
  }
  while (IsSpace(*p)) ++p;
  if (*p == u'+' || *p == u'-') neg = *p++ == u'-';
  // The prefix counts only if a hex digit follows. For "0xG" in base 16 it is not skipped, so the
  // number is the single "0" and end points at the 'x'.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
      DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // The leading 0 is not skipped, as it is a valid octal digit itself: "017" gives 15 with three
    // units consumed.
    base = p[0] == u'0' ? 8 : 10;
  }
  const char16_t *digits = p;
  for (; DigitValue(*p) < base; ++p) {
    unsigned d = static_cast<unsigned>(DigitValue(*p));
    // Tests before multiplying, so the product cannot wrap. With a limit of 2^64 - 1, base 10 and
    // next digit 6, the bound is 1844674407370955160; a value of 1844674407370955161 therefore
    // overflows. The loop still runs over the remaining digits so that end lands after the whole
    // number.
    if (value > (limit - d) / static_cast<unsigned>(base)) {
      overflow = true;
      value = limit;
    } else if (!overflow) {
      value = value * static_cast<unsigned>(base) + d;
    }
  }
  // Without digits nothing counts as consumed, not even the spaces or sign already skipped.
  if (p == digits) {
    if (end) *end = const_cast<char16_t *>(s);
    return false;
  }
  if (end) *end = const_cast<char16_t *>(p);
  return true;
}

// Clamps a parsed magnitude to the range of S. The parse runs with the full 64-bit limit, so
// narrower types are checked here and 64-bit overflow arrives through ovf.
template <typename S>
S SignedParse(const char16_t *s, char16_t **end, int base, S minv, S maxv) {
  unsigned long long v;
  bool neg, ovf;
  // For LONG this is 2147483648, so "-2147483648" is accepted while "2147483648" is clamped to the
  // maximum.
  unsigned long long limit = static_cast<unsigned long long>(maxv) + 1;  // magnitude of min
  if (!ParseInteger(s, end, base, ~0ull, v, neg, ovf)) return 0;
  if (ovf || (neg && v > limit) || (!neg && v > static_cast<unsigned long long>(maxv))) {
    errno = ERANGE;
    return neg ? minv : maxv;
  }
  // Subtracting in unsigned arithmetic avoids negating the minimum, whose magnitude S cannot hold.
  return neg ? static_cast<S>(0 - v) : static_cast<S>(v);
}

// The range check applies to the magnitude before the sign is used. For ULONG, "-1" passes and
// becomes 0xFFFFFFFF, whereas "-4294967296" is clamped to the maximum with ERANGE.
template <typename U>
U UnsignedParse(const char16_t *s, char16_t **end, int base, U maxv) {
  unsigned long long v;
  bool neg, ovf;
  if (!ParseInteger(s, end, base, ~0ull, v, neg, ovf)) return 0;
  if (ovf || v > static_cast<unsigned long long>(maxv)) {
    errno = ERANGE;
    return maxv;
  }
  return neg ? static_cast<U>(0 - v) : static_cast<U>(v);
}

}  // namespace

// Copies the whole text or nothing: on failure a usable dst is left empty, so the caller still has
// a terminated string.
errno_t wcscpy_s(char16_t *dst, size_t size, const char16_t *src) {
  if (!dst || size == 0) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = qv::StrLen(src);
  // Equality fails too, because the terminator needs a unit: "abcd" does not fit in four.
  if (n >= size) {
    dst[0] = 0;
    return ERANGE;
  }
  std::memcpy(dst, src, (n + 1) * sizeof(char16_t));
  return 0;
}

errno_t wcsncpy_s(char16_t *dst, size_t size, const char16_t *src, size_t count) {
  if (!dst || size == 0) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return count == 0 ? 0 : EINVAL;
  }
  // Counts what would be copied, stopping at count or the source's terminator. With _TRUNCATE the
  // count is so large that the terminator decides.
  size_t n = 0;
  while (n < count && src[n]) ++n;
  if (n >= size) {
    // Only _TRUNCATE permits a cut: "abcdef" into four units leaves "abc" and returns STRUNCATE.
    // With another count the same shortage empties dst.
    if (count == _TRUNCATE) {
      std::memcpy(dst, src, (size - 1) * sizeof(char16_t));
      dst[size - 1] = 0;
      return STRUNCATE;
    }
    dst[0] = 0;
    return ERANGE;
  }
  std::memcpy(dst, src, n * sizeof(char16_t));
  dst[n] = 0;
  return 0;
}

errno_t wcscat_s(char16_t *dst, size_t size, const char16_t *src) {
  if (!dst || size == 0) return EINVAL;
  // The search for the end stays within size, so an unterminated buffer is detected instead of
  // being read past.
  size_t d = 0;
  while (d < size && dst[d]) ++d;
  if (d == size) {  // unterminated destination
    dst[0] = 0;
    return EINVAL;
  }
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = qv::StrLen(src);
  // d + n must leave one unit for the terminator: "abc" plus "d" fails in a buffer of four.
  if (d + n >= size) {
    dst[0] = 0;
    return ERANGE;
  }
  std::memcpy(dst + d, src, (n + 1) * sizeof(char16_t));
  return 0;
}

const char16_t *wcschr(const char16_t *s, char16_t c) {
  if (!s) return nullptr;
  for (;; ++s) {
    // Compared before the end test, so searching for 0 returns the terminator's position.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
char16_t *wcschr(char16_t *s, char16_t c) {
  return const_cast<char16_t *>(wcschr(static_cast<const char16_t *>(s), c));
}

const char16_t *wcsrchr(const char16_t *s, char16_t c) {
  if (!s) return nullptr;
  const char16_t *found = nullptr;
  for (;; ++s) {
    // Recorded before the end test, so searching for 0 finds the terminator here as well.
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
char16_t *wcsrchr(char16_t *s, char16_t c) {
  return const_cast<char16_t *>(wcsrchr(static_cast<const char16_t *>(s), c));
}

const char16_t *wcsstr(const char16_t *s, const char16_t *find) {
  if (!s || !find) return nullptr;
  std::u16string_view hay(s), needle(find);
  // An empty search text matches at position 0, so s itself is returned.
  size_t pos = hay.find(needle);
  return pos == std::u16string_view::npos ? nullptr : s + pos;
}
char16_t *wcsstr(char16_t *s, const char16_t *find) {
  return const_cast<char16_t *>(wcsstr(static_cast<const char16_t *>(s), find));
}

LONG wcstol(const char16_t *s, char16_t **end, int base) {
  return SignedParse<LONG>(s, end, base, INT32_MIN, INT32_MAX);
}
ULONG wcstoul(const char16_t *s, char16_t **end, int base) {
  return UnsignedParse<ULONG>(s, end, base, UINT32_MAX);
}
LONGLONG _wcstoi64(const char16_t *s, char16_t **end, int base) {
  return SignedParse<LONGLONG>(s, end, base, INT64_MIN, INT64_MAX);
}
ULONGLONG _wcstoui64(const char16_t *s, char16_t **end, int base) {
  return UnsignedParse<ULONGLONG>(s, end, base, UINT64_MAX);
}

// Skips spaces and the sign itself, then gives an ASCII copy to from_chars, which ignores the
// locale. Setting end to s first means that the early returns report nothing consumed.
double wcstod(const char16_t *s, char16_t **end) {
  if (end) *end = const_cast<char16_t *>(s);
  if (!s) return 0.0;
  const char16_t *p = s;
  while (IsSpace(*p)) ++p;
  const char16_t *start = p;
  bool neg = false;
  if (*p == u'+' || *p == u'-') neg = *p++ == u'-';
  // Only ASCII can be part of a number: copy the candidate run.
  std::string narrow;
  // The copy may include text after the number, as in "1.5e3 rest"; from_chars stops at the first
  // character that does not belong.
  for (const char16_t *q = p; *q && *q < 0x80 && narrow.size() < 512; ++q)
    narrow.push_back(static_cast<char>(*q));
  // from_chars accepts a minus sign of its own, so a second sign has to be rejected before calling
  // it.
  if (!narrow.empty() && (narrow[0] == '+' || narrow[0] == '-')) return 0.0;  // "+-1"
  double v = 0.0;
  const char *b = narrow.data();
  auto fmt = std::chars_format::general;
  // from_chars reads hex digits without a prefix, so b moves past "0x". The consumed length is
  // still measured from the start of narrow and so includes it.
  if (narrow.size() > 1 && narrow[0] == '0' && (narrow[1] == 'x' || narrow[1] == 'X')) {
    fmt = std::chars_format::hex;
    b += 2;
  }
  auto r = std::from_chars(b, narrow.data() + narrow.size(), v, fmt);
  if (r.ec == std::errc::invalid_argument) {
    if (fmt == std::chars_format::hex) {  // "0x" with no hex digits: just the 0
      if (end) *end = const_cast<char16_t *>(p + 1);
      return neg ? -0.0 : 0.0;
    }
    (void)start;
    return 0.0;
  }
  size_t used = static_cast<size_t>(r.ptr - narrow.data());
  if (r.ec == std::errc::result_out_of_range) {
    errno = ERANGE;
    // Decide between overflow and underflow from the exponent's sign and the digits.
    std::string tok(narrow.data(), used);
    double approx = std::strtod(tok.c_str(), nullptr);  // digits and 'e' only: locale-safe
    v = std::isinf(approx) ? HUGE_VAL : 0.0;
  }
  // p already stands after the spaces and sign, so adding the number's length gives the position
  // in the original text.
  if (end) *end = const_cast<char16_t *>(p + used);
  return neg ? -v : v;
}

// Values out of range are clamped and set ERANGE instead of wrapping; text without a number gives
// 0.
int _wtoi(const char16_t *s) {
  return static_cast<int>(SignedParse<LONG>(s, nullptr, 10, INT32_MIN, INT32_MAX));
}
LONG _wtol(const char16_t *s) { return SignedParse<LONG>(s, nullptr, 10, INT32_MIN, INT32_MAX); }
LONGLONG _wtoi64(const char16_t *s) {
  return SignedParse<LONGLONG>(s, nullptr, 10, INT64_MIN, INT64_MAX);
}
double _wtof(const char16_t *s) { return wcstod(s, nullptr); }

int iswspace(char16_t c) { return IsSpace(c) ? 1 : 0; }
int iswdigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// The locale functions may return any nonzero value for true; this group reduces it to 1.
int iswalpha(char16_t c) { return iswalpha_l(c, UnicodeLocale()) ? 1 : 0; }
int iswalnum(char16_t c) { return iswalnum_l(c, UnicodeLocale()) ? 1 : 0; }
int iswupper(char16_t c) { return iswupper_l(c, UnicodeLocale()) ? 1 : 0; }
int iswlower(char16_t c) { return iswlower_l(c, UnicodeLocale()) ? 1 : 0; }
// ASCII only, unlike UniLower: U+00C4 comes back unchanged. The same holds for towupper and the
// in-place _wcslwr and _wcsupr.
char16_t towlower(char16_t c) { return qv::ToLowerAscii(c); }
char16_t towupper(char16_t c) { return qv::ToUpperAscii(c); }

char16_t *_wcslwr(char16_t *s) {
  for (char16_t *p = s; p && *p; ++p) *p = qv::ToLowerAscii(*p);
  return s;
}
char16_t *_wcsupr(char16_t *s) {
  for (char16_t *p = s; p && *p; ++p) *p = qv::ToUpperAscii(*p);
  return s;
}
errno_t _wcslwr_s(char16_t *s, size_t size) {
  if (!s) return EINVAL;
  size_t i = 0;
  for (; i < size && s[i]; ++i) s[i] = qv::ToLowerAscii(s[i]);
  // Reaching size means no terminator was found. The text may already be partly converted, so it
  // is emptied rather than left half changed; with size 0 nothing is written.
  if (i == size) {
    if (size) s[0] = 0;
    return EINVAL;
  }
  return 0;
}
errno_t _wcsupr_s(char16_t *s, size_t size) {
  if (!s) return EINVAL;
  size_t i = 0;
  for (; i < size && s[i]; ++i) s[i] = qv::ToUpperAscii(s[i]);
  if (i == size) {
    if (size) s[0] = 0;
    return EINVAL;
  }
  return 0;
}

int lstrlenW(const char16_t *s) { return static_cast<int>(qv::StrLen(s)); }

int lstrcmpW(const char16_t *a, const char16_t *b) {
  int r = qv::StrCmp(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Compares unit by unit after UniLower, so U+00C4 equals U+00E4. The order follows the folded
// values, not a language's sorting rules.
int lstrcmpiW(const char16_t *a, const char16_t *b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    char16_t ca = UniLower(*a), cb = UniLower(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// n counts the terminator, so "hello" with n = 3 gives "he". With n of 0 or less dst is left
// untouched.
char16_t *lstrcpynW(char16_t *dst, const char16_t *src, int n) {
  if (!dst || n <= 0) return dst;
  if (!src) src = u"";
  int i = 0;
  for (; i < n - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

char16_t *lstrcpyW(char16_t *dst, const char16_t *src) {
  if (!dst) return nullptr;
  if (!src) src = u"";
  size_t n = qv::StrLen(src);
  // memmove lets source and destination overlap. The length was measured beforehand, and dst must
  // have room for all of it.
  std::memmove(dst, src, (n + 1) * sizeof(char16_t));
  return dst;
}

char16_t *lstrcatW(char16_t *dst, const char16_t *src) {
  if (!dst) return nullptr;
  lstrcpyW(dst + qv::StrLen(dst), src);
  return dst;
}

char16_t *CharUpperW(char16_t *s) {
  auto v = reinterpret_cast<uintptr_t>(s);
  // An argument with nothing above its low 16 bits is a character rather than a pointer: 'q'
  // returns 'Q'. Null also takes this path and comes back as null, so the loop below is not
  // entered with it.
  if ((v >> 16) == 0)
    return reinterpret_cast<char16_t *>(static_cast<uintptr_t>(UniUpper(static_cast<char16_t>(v))));
  for (char16_t *p = s; *p; ++p) *p = UniUpper(*p);
  return s;
}

char16_t *CharLowerW(char16_t *s) {
  auto v = reinterpret_cast<uintptr_t>(s);
  if ((v >> 16) == 0)
    return reinterpret_cast<char16_t *>(static_cast<uintptr_t>(UniLower(static_cast<char16_t>(v))));
  for (char16_t *p = s; *p; ++p) *p = UniLower(*p);
  return s;
}

// Converts exactly n units. A NUL does not stop it, so the buffer must really hold n units.
DWORD CharUpperBuffW(char16_t *s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = UniUpper(s[i]);
  return n;
}

DWORD CharLowerBuffW(char16_t *s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = UniLower(s[i]);
  return n;
}

char16_t *CharNextW(const char16_t *s) {
  if (!s) return nullptr;
  // At the terminator the pointer stays put, so repeated calls cannot run past the end.
  return const_cast<char16_t *>(*s ? s + 1 : s);
}

char16_t *CharPrevW(const char16_t *start, const char16_t *s) {
  if (!s) return nullptr;
  // Does not step back beyond start.
  return const_cast<char16_t *>(s > start ? s - 1 : start);
}

BOOL IsCharAlphaW(char16_t c) { return iswalpha(c) ? TRUE : FALSE; }
BOOL IsCharAlphaNumericW(char16_t c) { return iswalnum(c) ? TRUE : FALSE; }
BOOL IsCharUpperW(char16_t c) { return iswupper(c) ? TRUE : FALSE; }
BOOL IsCharLowerW(char16_t c) { return iswlower(c) ? TRUE : FALSE; }

// ---- wide printf ----

namespace {

// Formats into a growing UTF-16 string; false when the format is malformed.
bool FormatInto(std::u16string &out, const char16_t *fmt, va_list args) {
  if (!fmt) return false;
  // uselocale switches the calling thread alone, so snprintf writes '.' without disturbing other
  // threads. Restore switches back on every return path, including the early failures.
  locale_t old = uselocale(ClassicLocale());
  struct Restore {
    locale_t l;
    ~Restore() { uselocale(l); }
  } restore{old};
  for (const char16_t *p = fmt; *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.push_back(u'%');
      continue;
    }
    // Collects flags, width and precision in narrow form. Numbers pass it to snprintf with a new
    // length modifier, while text conversions read it again in padText.
    std::string spec = "%";
    // Units outside ASCII are replaced by 1, which is not in the set, so narrowing cannot turn
    // them into a flag by accident.
    while (*p && std::strchr("-+ #0", static_cast<char>(*p < 0x80 ? *p : 1)))
      spec.push_back(static_cast<char>(*p++));
    auto number = [&](bool allowStar) {
      if (allowStar && *p == u'*') {
        // The argument's value replaces the star in the specification. A negative width of -5 is
        // written as "-5", which reads as the left-align flag followed by 5.
        spec += std::to_string(va_arg(args, int));
        ++p;
        return;
      }
      while (*p >= u'0' && *p <= u'9') spec.push_back(static_cast<char>(*p++));
    };
    number(true);
    if (*p == u'.') {
      spec.push_back('.');
      ++p;
      number(true);
    }
    // Length modifiers.
    enum { kNone, kH, kHH, kL, kLL, kZ, kI64, kI32, kBigL } len = kNone;
    if (*p == u'h') {
      ++p;
      len = kH;
      if (*p == u'h') {
        ++p;
        len = kHH;
      }
    } else if (*p == u'l') {
      ++p;
      len = kL;
      if (*p == u'l') {
        ++p;
        len = kLL;
      }
    } else if (*p == u'z' || *p == u'j' || *p == u't') {
      ++p;
      len = kZ;
    } else if (*p == u'L') {
      ++p;
      len = kBigL;
    } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
      p += 3;
      len = kI64;
    } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
      p += 3;
      len = kI32;
    } else if (*p == u'I') {
      ++p;
      len = kZ;
    }
    char16_t conv = *p;
    // The format ended in the middle of a specification.
    if (!conv) return false;
    char buf[512];
    auto emitNarrow = [&](int n) {
      if (n < 0) return false;
      if (static_cast<size_t>(n) < sizeof buf) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(buf[i]));
      }
      return true;
    };
    // Reads width and precision back out of spec and applies them to UTF-16 units, which a narrow
    // snprintf could not count. "%-5s" with "ab" gives "ab" and three spaces; "%5.1s" with "cd"
    // gives four spaces and "c".
    auto padText = [&](std::u16string_view text) {
      // Width and precision apply to characters; '-' pads on the right.
      bool left = spec.find('-') != std::string::npos;
      int width = 0, prec = -1;
      size_t i = 1;
      while (i < spec.size() && std::strchr("-+ #0", spec[i])) ++i;
      while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9')
        width = width * 10 + (spec[i++] - '0');
      if (i < spec.size() && spec[i] == '.') {
        prec = 0;
        ++i;
        while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9')
          prec = prec * 10 + (spec[i++] - '0');
      }
      // The text is cut before the padding is computed, so the width applies to what is actually
      // printed.
      if (prec >= 0 && text.size() > static_cast<size_t>(prec))
        text = text.substr(0, static_cast<size_t>(prec));
      size_t pad = width > 0 && static_cast<size_t>(width) > text.size()
                       ? static_cast<size_t>(width) - text.size()
                       : 0;
      if (!left) out.append(pad, u' ');
      out.append(text);
      if (left) out.append(pad, u' ');
    };
    switch (conv) {
      case u'd':
      case u'i': {
        // Each va_arg type must match what the caller passed, or later arguments are misread.
        // Short and char values arrive promoted to int and are narrowed afterwards: %hd with 65537
        // prints 1.
        long long v;
        if (len == kLL || len == kI64)
          v = va_arg(args, long long);
        else if (len == kZ)
          v = static_cast<long long>(va_arg(args, ptrdiff_t));
        else if (len == kH)
          v = static_cast<short>(va_arg(args, int));
        else if (len == kHH)
          v = static_cast<signed char>(va_arg(args, int));
        else
          v = va_arg(args, int);  // %ld is 32-bit, as LONG is
        // v is already widened with its sign, so one modifier suits every length read above.
        spec += "lld";
        if (!emitNarrow(std::snprintf(buf, sizeof buf, spec.c_str(), v))) return false;
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        // A 32-bit argument is read as unsigned before widening, so -1 under %u prints 4294967295
        // rather than a 64-bit value.
        unsigned long long v;
        if (len == kLL || len == kI64)
          v = va_arg(args, unsigned long long);
        else if (len == kZ)
          v = va_arg(args, size_t);
        else if (len == kH)
          v = static_cast<unsigned short>(va_arg(args, unsigned));
        else if (len == kHH)
          v = static_cast<unsigned char>(va_arg(args, unsigned));
        else
          v = va_arg(args, unsigned);
        spec += "ll";
        spec.push_back(static_cast<char>(conv));
        if (!emitNarrow(std::snprintf(buf, sizeof buf, spec.c_str(), v))) return false;
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        double v =
            len == kBigL ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double);
        spec.push_back(static_cast<char>(conv));
        int n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
        // snprintf returns the length it needed, so a second pass can use an exact buffer. For
        // example, "%.600f" of 1.0 needs 602 characters, more than buf holds.
        if (n >= static_cast<int>(sizeof buf)) {
          std::string big(static_cast<size_t>(n) + 1, '\0');
          std::snprintf(big.data(), big.size(), spec.c_str(), v);
          for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(big[i]));
        } else if (!emitNarrow(n)) {
          return false;
        }
        break;
      }
      case u'p': {
        void *v = va_arg(args, void *);
        // Prints 16 uppercase hex digits without a prefix; the width and flags collected in spec
        // are not used.
        int n = std::snprintf(buf, sizeof buf, "%016llX",
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        if (!emitNarrow(n)) return false;
        break;
      }
      case u'c':
      case u'C': {
        int v = va_arg(args, int);
        // h reverses the default of each letter: %c is wide and %hc narrow, while %C is narrow and
        // %hC wide.
        bool narrow = (conv == u'C') != (len == kH);
        if (conv == u'c' && len == kL) narrow = false;
        char16_t ch = narrow ? static_cast<char16_t>(static_cast<unsigned char>(v))
                             : static_cast<char16_t>(v);
        padText(std::u16string_view(&ch, 1));
        break;
      }
      case u's':
      case u'S': {
        // Follows Windows wide printf: %s takes char16_t text, while %S and %hs take narrow text,
        // which is decoded as UTF-8. An l makes either letter wide.
        bool narrow = (conv == u'S') != (len == kH);
        if (conv == u's' && len == kL) narrow = false;
        if (conv == u'S' && len == kL) narrow = false;
        if (narrow) {
          const char *s = va_arg(args, const char *);
          std::u16string w = qv::Utf8ToUtf16(s ? s : "(null)");
          padText(w);
        } else {
          const char16_t *s = va_arg(args, const char16_t *);
          padText(s ? std::u16string_view(s) : std::u16string_view(u"(null)"));
        }
        break;
      }
      default:
        return false;  // %n and unknown conversions
    }
  }
  return true;
}

}  // namespace

// Returns the length without the terminator, or -1 if the text was cut or the format is malformed.
// A cut text keeps its first count - 1 units; a malformed format leaves dst empty. Formatting
// works on a copy of args, so the caller's list is not advanced.
int qv_vswprintf(char16_t *dst, size_t count, const char16_t *fmt, va_list args) {
  if (!dst || count == 0) return -1;
  std::u16string out;
  va_list copy;
  va_copy(copy, args);
  bool ok = FormatInto(out, fmt, copy);
  va_end(copy);
  if (!ok) {
    dst[0] = 0;
    return -1;
  }
  // Equality counts as too long, since the terminator needs the last unit.
  if (out.size() >= count) {
    std::memcpy(dst, out.data(), (count - 1) * sizeof(char16_t));
    dst[count - 1] = 0;
    return -1;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  dst[out.size()] = 0;
  return static_cast<int>(out.size());
}

int vswprintf_s(char16_t *dst, size_t count, const char16_t *fmt, va_list args) {
  int n = qv_vswprintf(dst, count, fmt, args);
  // Discards the cut text that qv_vswprintf leaves behind.
  if (n < 0 && dst && count) dst[0] = 0;  // the _s form does not truncate
  return n;
}

int swprintf_s(char16_t *dst, size_t count, const char16_t *fmt, ...) {
  va_list a;
  va_start(a, fmt);
  int n = vswprintf_s(dst, count, fmt, a);
  va_end(a);
  return n;
}

int _snwprintf_s(char16_t *dst, size_t count, size_t maxCount, const char16_t *fmt, ...) {
  va_list a;
  va_start(a, fmt);
  size_t limit = count;
  // _TRUNCATE is excluded first because adding 1 to it would wrap to 0.
  if (maxCount != _TRUNCATE && maxCount + 1 < limit) limit = maxCount + 1;
  int n = qv_vswprintf(dst, limit, fmt, a);
  va_end(a);
  // With _TRUNCATE the cut text stays in dst, although the result is still -1.
  if (n < 0 && maxCount != _TRUNCATE && dst && count) dst[0] = 0;
  return n;
}

// Formats the text only to measure it; a caller needs room for one unit more than the result.
int _vscwprintf(const char16_t *fmt, va_list args) {
  std::u16string out;
  va_list copy;
  va_copy(copy, args);
  bool ok = FormatInto(out, fmt, copy);
  va_end(copy);
  return ok ? static_cast<int>(out.size()) : -1;
}

int _scwprintf(const char16_t *fmt, ...) {
  va_list a;
  va_start(a, fmt);
  int n = _vscwprintf(fmt, a);
  va_end(a);
  return n;
}

namespace {

// Common core of the StringCch and StringCb printf functions, with sizes in units. A bad dst or
// cch returns before dst, destEnd or remaining is written; later failures still leave a terminated
// text and fill in both outputs.
HRESULT PrintfEx(char16_t *dst, size_t cch, char16_t **destEnd, size_t *remaining, DWORD flags,
                 const char16_t *fmt, va_list args) {
  if (!dst || cch == 0 || cch > 0x7FFFFFFF) return STRSAFE_E_INVALID_PARAMETER;
  if (!fmt && (flags & STRSAFE_IGNORE_NULLS)) fmt = u"";
  std::u16string out;
  va_list copy;
  va_copy(copy, args);
  bool ok = FormatInto(out, fmt, copy);
  va_end(copy);
  HRESULT hr = S_OK;
  size_t n = out.size();
  if (!ok) {
    n = 0;
    hr = STRSAFE_E_INVALID_PARAMETER;
  } else if (n >= cch) {
    // The cut keeps cch - 1 units: 1234567 in six units becomes "12345".
    n = cch - 1;
    hr = STRSAFE_E_INSUFFICIENT_BUFFER;
  }
  // Either flag replaces the cut text with an empty one.
  if (FAILED(hr) && (flags & (STRSAFE_NO_TRUNCATION | STRSAFE_NULL_ON_FAILURE))) n = 0;
  std::memcpy(dst, out.data(), n * sizeof(char16_t));
  dst[n] = 0;
  if (destEnd) *destEnd = dst + n;
  // Counts the terminator's unit, so a full buffer reports 1 rather than 0.
  if (remaining) *remaining = cch - n;
  return hr;
}

}  // namespace

HRESULT StringCchVPrintfW(char16_t *dst, size_t cch, const char16_t *fmt, va_list args) {
  return PrintfEx(dst, cch, nullptr, nullptr, 0, fmt, args);
}

HRESULT StringCchPrintfW(char16_t *dst, size_t cch, const char16_t *fmt, ...) {
  va_list a;
  va_start(a, fmt);
  HRESULT hr = PrintfEx(dst, cch, nullptr, nullptr, 0, fmt, a);
  va_end(a);
  return hr;
}

HRESULT StringCbPrintfW(char16_t *dst, size_t cb, const char16_t *fmt, ...) {
  va_list a;
  va_start(a, fmt);
  // Division rounds down, so an odd last byte goes unused and a size of 1 is rejected as 0 units.
  HRESULT hr = PrintfEx(dst, cb / sizeof(char16_t), nullptr, nullptr, 0, fmt, a);
  va_end(a);
  return hr;
}

HRESULT StringCbPrintfExW(char16_t *dst, size_t cb, char16_t **destEnd, size_t *remaining,
                          DWORD flags, const char16_t *fmt, ...) {
  va_list a;
  va_start(a, fmt);
  // Starts at zero because PrintfEx can return without setting it.
  size_t remCch = 0;
  HRESULT hr = PrintfEx(dst, cb / sizeof(char16_t), destEnd, &remCch, flags, fmt, a);
  va_end(a);
  // Converts back to bytes and adds the odd byte lost in the division. With 12 bytes and five
  // units written, one unit or 2 bytes remain.
  if (remaining) *remaining = remCch * sizeof(char16_t) + cb % sizeof(char16_t);
  return hr;
}

HRESULT StringCchPrintfExW(char16_t *dst, size_t cch, char16_t **destEnd, size_t *remaining,
                           DWORD flags, const char16_t *fmt, ...) {
  va_list a;
  va_start(a, fmt);
  HRESULT hr = PrintfEx(dst, cch, destEnd, remaining, flags, fmt, a);
  va_end(a);
  return hr;
}

HRESULT StringCchCopyW(char16_t *dst, size_t cch, const char16_t *src) {
  if (!dst || cch == 0 || cch > 0x7FFFFFFF) return STRSAFE_E_INVALID_PARAMETER;
  if (!src) src = u"";
  size_t i = 0;
  for (; i < cch - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  // If src still has a character at i, the loop stopped for lack of room. The part that fitted
  // stays in dst, terminated.
  return src[i] ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

HRESULT StringCbCopyW(char16_t *dst, size_t cb, const char16_t *src) {
  return StringCchCopyW(dst, cb / sizeof(char16_t), src);
}

HRESULT StringCchCatW(char16_t *dst, size_t cch, const char16_t *src) {
  if (!dst || cch == 0 || cch > 0x7FFFFFFF) return STRSAFE_E_INVALID_PARAMETER;
  size_t d = 0;
  while (d < cch && dst[d]) ++d;
  // No terminator within cch: the buffer is refused and left unchanged.
  if (d == cch) return STRSAFE_E_INVALID_PARAMETER;
  // d is below cch, so at least one unit remains. An append that is too long is cut, not undone.
  return StringCchCopyW(dst + d, cch - d, src);
}

HRESULT StringCbCatW(char16_t *dst, size_t cb, const char16_t *src) {
  return StringCchCatW(dst, cb / sizeof(char16_t), src);
}

HRESULT StringCchLengthW(const char16_t *s, size_t cchMax, size_t *length) {
  if (!s || cchMax > 0x7FFFFFFF) {
    if (length) *length = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  size_t n = 0;
  while (n < cchMax && s[n]) ++n;
  // The terminator must lie within cchMax, so a text of exactly cchMax characters is refused and
  // reported with length 0.
  if (n == cchMax) {
    if (length) *length = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  if (length) *length = n;
  return S_OK;
}

// Formats through UTF-8 with the narrow strftime and converts the result back. Returns 0 and
// leaves dst empty when the text does not fit.
size_t wcsftime(char16_t *dst, size_t max, const char16_t *fmt, const struct tm *t) {
  if (!dst || max == 0 || !fmt || !t) return 0;
  std::string nf = qv::Utf16ToUtf8(fmt);
  // A UTF-16 unit takes at most three UTF-8 bytes, so a result too long for this buffer would not
  // fit in dst either.
  std::string buf(max * 4 + 64, '\0');
  size_t n = std::strftime(buf.data(), buf.size(), nf.c_str(), t);
  // strftime returns 0 both for lack of room and for an empty result; the two end alike, with
  // empty text.
  if (n == 0 && !nf.empty()) {
    dst[0] = 0;
    return 0;
  }
  std::u16string w = qv::Utf8ToUtf16(std::string_view(buf.data(), n));
  if (w.size() >= max) {
    dst[0] = 0;
    return 0;
  }
  std::memcpy(dst, w.data(), w.size() * sizeof(char16_t));
  dst[w.size()] = 0;
  return w.size();
}

namespace {

// Stores one path part whole or leaves dst empty. A null dst is accepted only together with size
// 0.
errno_t PutPart(char16_t *dst, size_t size, std::u16string_view part) {
  if (!dst) return size == 0 ? 0 : EINVAL;
  if (size == 0) return EINVAL;
  if (part.size() >= size) {
    dst[0] = 0;
    return ERANGE;
  }
  if (!part.empty()) std::memcpy(dst, part.data(), part.size() * sizeof(char16_t));
  dst[part.size()] = 0;
  return 0;
}

}  // namespace

errno_t _wsplitpath_s(const char16_t *path, char16_t *drive, size_t driveSize, char16_t *dir,
                      size_t dirSize, char16_t *fname, size_t fnameSize, char16_t *ext,
                      size_t extSize) {
  if (!path) return EINVAL;
  // Each buffer and its size must be given together or left out together; a mismatch is refused
  // before anything is written.
  if ((!drive) != (driveSize == 0) || (!dir) != (dirSize == 0) || (!fname) != (fnameSize == 0) ||
      (!ext) != (extSize == 0))
    return EINVAL;
  std::u16string_view p(path);
  // Splits after the last '/', and the directory keeps that slash: "/home/user/rec.v2.zeltvo"
  // gives "/home/user/".
  size_t slash = p.rfind(u'/');
  std::u16string_view d =
      slash == std::u16string_view::npos ? std::u16string_view() : p.substr(0, slash + 1);
  std::u16string_view rest = slash == std::u16string_view::npos ? p : p.substr(slash + 1);
  // Searching only after the slash keeps dots in directory names out of it, so "/a.b/c" has no
  // extension. The last dot splits "rec.v2.zeltvo" into "rec.v2" and ".zeltvo", and the extension
  // keeps its dot.
  size_t dot = rest.rfind(u'.');
  std::u16string_view f = dot == std::u16string_view::npos ? rest : rest.substr(0, dot);
  std::u16string_view e =
      dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot);
  errno_t r = 0;
  auto put = [&](char16_t *out, size_t size, std::u16string_view part) {
    if (!out) return;
    errno_t x = PutPart(out, size, part);
    // The first error is kept; later parts are still tried but do not replace it.
    if (x && !r) r = x;
  };
  // Paths here have no drive letter, so this part is always empty.
  put(drive, driveSize, std::u16string_view());
  put(dir, dirSize, d);
  put(fname, fnameSize, f);
  put(ext, extSize, e);
  if (r) {  // all outputs are emptied on failure
    if (drive) drive[0] = 0;
    if (dir) dir[0] = 0;
    if (fname) fname[0] = 0;
    if (ext) ext[0] = 0;
  }
  return r;
}

// Joins the parts, adding a '/' or '.' only where it is not already there: "/tmp", "file" and
// "txt" give "/tmp/file.txt", as do "/tmp/" and ".txt". The result is built separately and copied
// only if it fits; otherwise path is left empty with ERANGE.
errno_t _wmakepath_s(char16_t *path, size_t size, const char16_t *drive, const char16_t *dir,
                     const char16_t *fname, const char16_t *ext) {
  if (!path || size == 0) return EINVAL;
  std::u16string out;
  if (drive && *drive) out += drive;
  if (dir && *dir) {
    out += dir;
    if (out.back() != u'/') out.push_back(u'/');
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (*ext != u'.') out.push_back(u'.');
    out += ext;
  }
  return PutPart(path, size, out);
}

char *_gcvt(double value, int digits, char *buffer) {
  if (!buffer) return nullptr;
  // Limiting digits to 1 through 17 keeps the %g result well within tmp.
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  const char *sepText = localeconv()->decimal_point;
  char sep = sepText && *sepText ? *sepText : '.';
  char tmp[64];
  std::snprintf(tmp, sizeof tmp, "%.*g", digits, value);  // the current C locale, as _gcvt
  std::string s(tmp);
  // Infinity and NaN have no mantissa to which a separator could be added.
  if (std::isfinite(value)) {
    size_t epos = s.find_first_of("eE");
    std::string mant = s.substr(0, epos == std::string::npos ? s.size() : epos);
    std::string exp = epos == std::string::npos ? std::string() : s.substr(epos);
    // %g drops the separator from whole numbers, so it is put back before the exponent: 512
    // becomes "512." and 1e+20 becomes "1.e+20".
    if (mant.find(sep) == std::string::npos) mant.push_back(sep);
    s = mant + exp;
  }
  // No size is passed in, so the caller's buffer must hold the complete text and its terminator.
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return buffer;
}
