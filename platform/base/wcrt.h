// C run-time functions on char16_t text, with the results the Windows run time gives.
// Number parsing and printing here never depends on the C library's locale unless the
// function is documented to (_gcvt, wcsftime).
#pragma once

// The standard declarations come first: the char16_t overloads below must not join the
// overload sets that the standard library captured with its using-declarations.
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>

#include <cstdarg>
#include <cstddef>
#include <ctime>

#include "platform/base/hresult.h"
#include "platform/base/wintypes.h"

using errno_t = int;
inline constexpr size_t _TRUNCATE = static_cast<size_t>(-1);

// Bounded copies. 0 on success; EINVAL for null arguments, ERANGE when the destination
// is too small (the destination is then the empty text). wcsncpy_s with _TRUNCATE copies
// what fits and answers STRUNCATE.
inline constexpr errno_t STRUNCATE = 80;
errno_t wcscpy_s(char16_t *dst, size_t size, const char16_t *src);
errno_t wcsncpy_s(char16_t *dst, size_t size, const char16_t *src, size_t count);
errno_t wcscat_s(char16_t *dst, size_t size, const char16_t *src);

const char16_t *wcschr(const char16_t *s, char16_t c);
char16_t *wcschr(char16_t *s, char16_t c);
const char16_t *wcsrchr(const char16_t *s, char16_t c);
char16_t *wcsrchr(char16_t *s, char16_t c);
const char16_t *wcsstr(const char16_t *s, const char16_t *find);
char16_t *wcsstr(char16_t *s, const char16_t *find);

// Windows widths: LONG and ULONG are 32-bit. Leading white space, a sign and (base 0 or
// 16) a 0x prefix are accepted; out-of-range values saturate and set errno to ERANGE.
LONG wcstol(const char16_t *s, char16_t **end, int base);
ULONG wcstoul(const char16_t *s, char16_t **end, int base);
LONGLONG _wcstoi64(const char16_t *s, char16_t **end, int base);
ULONGLONG _wcstoui64(const char16_t *s, char16_t **end, int base);
// Decimal point '.', whatever the process locale; "inf", "nan" and exponents accepted.
double wcstod(const char16_t *s, char16_t **end);
int _wtoi(const char16_t *s);
LONG _wtol(const char16_t *s);
LONGLONG _wtoi64(const char16_t *s);
double _wtof(const char16_t *s);

int iswspace(char16_t c);
int iswdigit(char16_t c);
int iswalpha(char16_t c);
int iswalnum(char16_t c);
int iswupper(char16_t c);
int iswlower(char16_t c);
// The C locale's mapping: A-Z and a-z only.
char16_t towlower(char16_t c);
char16_t towupper(char16_t c);
char16_t *_wcslwr(char16_t *s);
char16_t *_wcsupr(char16_t *s);
errno_t _wcslwr_s(char16_t *s, size_t size);
errno_t _wcsupr_s(char16_t *s, size_t size);

// The user32/kernel32 text functions: Unicode case mapping.
int lstrlenW(const char16_t *s);
int lstrcmpW(const char16_t *a, const char16_t *b);
int lstrcmpiW(const char16_t *a, const char16_t *b);
// Copies at most n - 1 units and always terminates (n > 0).
char16_t *lstrcpynW(char16_t *dst, const char16_t *src, int n);
char16_t *lstrcpyW(char16_t *dst, const char16_t *src);
char16_t *lstrcatW(char16_t *dst, const char16_t *src);
// A pointer whose high bits are zero is a single character, converted and returned in
// the same form, as Windows does.
char16_t *CharUpperW(char16_t *s);
char16_t *CharLowerW(char16_t *s);
DWORD CharUpperBuffW(char16_t *s, DWORD n);
DWORD CharLowerBuffW(char16_t *s, DWORD n);
char16_t *CharNextW(const char16_t *s);
char16_t *CharPrevW(const char16_t *start, const char16_t *s);
BOOL IsCharAlphaW(char16_t c);
BOOL IsCharAlphaNumericW(char16_t c);
BOOL IsCharUpperW(char16_t c);
BOOL IsCharLowerW(char16_t c);

inline int lstrlen(const char16_t *s) { return lstrlenW(s); }
inline int lstrcmpi(const char16_t *a, const char16_t *b) { return lstrcmpiW(a, b); }
inline int lstrcmp(const char16_t *a, const char16_t *b) { return lstrcmpW(a, b); }
inline char16_t *lstrcpyn(char16_t *dst, const char16_t *src, int n) {
  return lstrcpynW(dst, src, n);
}
inline char16_t *CharUpper(char16_t *s) { return CharUpperW(s); }
inline char16_t *CharLower(char16_t *s) { return CharLowerW(s); }
inline char16_t *CharNext(const char16_t *s) { return CharNextW(s); }

// Wide printf in the Windows manner: %s, %c and %ls take wide text, %hs, %S and %hc
// narrow; %d %i %u %x %X %o %ld %lu %lld %I64d %zu %p %e %f %g %a with flags, width and
// precision (including '*'); %% and %n (refused). Numbers use '.' as the decimal point.
// Answers the units written without the terminator, or -1 when the buffer is too small
// (the output is then cut and terminated).
int qv_vswprintf(char16_t *dst, size_t count, const char16_t *fmt, va_list args);
int swprintf_s(char16_t *dst, size_t count, const char16_t *fmt, ...);
int _snwprintf_s(char16_t *dst, size_t count, size_t maxCount, const char16_t *fmt, ...);
int vswprintf_s(char16_t *dst, size_t count, const char16_t *fmt, va_list args);
// The length the formatted text would have, without the terminator.
int _vscwprintf(const char16_t *fmt, va_list args);
int _scwprintf(const char16_t *fmt, ...);

// strsafe forms: S_OK, or STRSAFE_E_INSUFFICIENT_BUFFER with the text cut and terminated,
// or STRSAFE_E_INVALID_PARAMETER for a zero-size or null destination.
inline constexpr DWORD STRSAFE_IGNORE_NULLS = 0x00000100;
inline constexpr DWORD STRSAFE_FILL_BEHIND_NULL = 0x00000200;
inline constexpr DWORD STRSAFE_FILL_ON_FAILURE = 0x00000400;
inline constexpr DWORD STRSAFE_NULL_ON_FAILURE = 0x00000800;
inline constexpr DWORD STRSAFE_NO_TRUNCATION = 0x00001000;
HRESULT StringCchPrintfW(char16_t *dst, size_t cch, const char16_t *fmt, ...);
HRESULT StringCbPrintfW(char16_t *dst, size_t cb, const char16_t *fmt, ...);
HRESULT StringCchVPrintfW(char16_t *dst, size_t cch, const char16_t *fmt, va_list args);
HRESULT StringCbPrintfExW(char16_t *dst, size_t cb, char16_t **destEnd, size_t *remaining,
                          DWORD flags, const char16_t *fmt, ...);
HRESULT StringCchPrintfExW(char16_t *dst, size_t cch, char16_t **destEnd, size_t *remaining,
                           DWORD flags, const char16_t *fmt, ...);
HRESULT StringCchCopyW(char16_t *dst, size_t cch, const char16_t *src);
HRESULT StringCbCopyW(char16_t *dst, size_t cb, const char16_t *src);
HRESULT StringCchCatW(char16_t *dst, size_t cch, const char16_t *src);
HRESULT StringCbCatW(char16_t *dst, size_t cb, const char16_t *src);
HRESULT StringCchLengthW(const char16_t *s, size_t cchMax, size_t *length);

// strftime on wide text, in the C library's current locale.
size_t wcsftime(char16_t *dst, size_t max, const char16_t *fmt, const struct tm *t);

// Path text functions on POSIX paths: the separator is '/', there are no drives (drive
// outputs are always empty). Each output size counts the terminator; 0 or EINVAL/ERANGE.
errno_t _wsplitpath_s(const char16_t *path, char16_t *drive, size_t driveSize, char16_t *dir,
                      size_t dirSize, char16_t *fname, size_t fnameSize, char16_t *ext,
                      size_t extSize);
// dir gets a trailing '/' when it has none; ext gets a leading '.' when it has none.
errno_t _wmakepath_s(char16_t *path, size_t size, const char16_t *drive, const char16_t *dir,
                     const char16_t *fname, const char16_t *ext);

// The shortest form of a value with `digits` significant digits, in the current C locale's
// decimal separator; the mantissa always holds the separator ("512." for 512), exponents
// have at least two digits. Answers buffer.
char *_gcvt(double value, int digits, char *buffer);
