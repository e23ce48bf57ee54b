// Basic Windows-shaped types: fixed widths as on 64-bit Windows (LONG is 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>

using WCHAR = char16_t;
using OLECHAR = WCHAR;
using CHAR = char;
using UCHAR = unsigned char;
using BYTE = uint8_t;
using BOOLEAN = BYTE;
using SHORT = int16_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using INT = int;
using UINT = unsigned int;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using BOOL = int;
using FLOAT = float;
using DOUBLE = double;
using INT8 = int8_t;
using UINT8 = uint8_t;
using INT16 = int16_t;
using UINT16 = uint16_t;
using INT32 = int32_t;
using UINT32 = uint32_t;
using INT64 = int64_t;
using UINT64 = uint64_t;
using LONG32 = int32_t;
using ULONG32 = uint32_t;
using LONG64 = int64_t;
using ULONG64 = uint64_t;
using DWORD32 = uint32_t;
using DWORD64 = uint64_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORDLONG = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = ULONG_PTR;
using SIZE_T = size_t;
using SSIZE_T = ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using LCID = DWORD;
using LANGID = WORD;
using COLORREF = DWORD;
using HRESULT = LONG;
using SCODE = LONG;

using PVOID = void *;
using LPVOID = void *;
using LPCVOID = const void *;
using LPBYTE = BYTE *;
using LPWORD = WORD *;
using LPDWORD = DWORD *;
using LPLONG = LONG *;
using LPBOOL = BOOL *;
using LPINT = int *;
using LPUINT = UINT *;
using LPSTR = char *;
using LPCSTR = const char *;
using LPWSTR = WCHAR *;
using LPCWSTR = const WCHAR *;
using PWSTR = WCHAR *;
using PCWSTR = const WCHAR *;
using LPOLESTR = OLECHAR *;
using LPCOLESTR = const OLECHAR *;
using LPTSTR = LPWSTR;
using LPCTSTR = LPCWSTR;
using TCHAR = WCHAR;

// BOOL is a plain int, so a function may answer true with a nonzero value other than 1. Test for
// nonzero or compare with FALSE, not with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// Counts the terminator, so a buffer of this size holds 259 characters of path.
inline constexpr UINT MAX_PATH = 260;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// Handles are distinct opaque pointer types, so they do not convert into one another.
using HANDLE = void *;
// Declares a struct that is never defined and names a pointer to it, so a handle can be passed and
// compared but not dereferenced. A distinct tag per name is what makes the compiler reject an HWND
// where an HDC is wanted; HANDLE, being void *, still accepts any of them.
#define QV_DECLARE_HANDLE(name) \
  struct name##__;              \
  using name = name##__ *
QV_DECLARE_HANDLE(HINSTANCE);
QV_DECLARE_HANDLE(HWND);
QV_DECLARE_HANDLE(HMENU);
QV_DECLARE_HANDLE(HDC);
QV_DECLARE_HANDLE(HBITMAP);
QV_DECLARE_HANDLE(HBRUSH);
QV_DECLARE_HANDLE(HPEN);
QV_DECLARE_HANDLE(HFONT);
QV_DECLARE_HANDLE(HRGN);
QV_DECLARE_HANDLE(HPALETTE);
QV_DECLARE_HANDLE(HICON);
QV_DECLARE_HANDLE(HACCEL);
QV_DECLARE_HANDLE(HKEY);
QV_DECLARE_HANDLE(HRSRC);
QV_DECLARE_HANDLE(HMONITOR);
QV_DECLARE_HANDLE(HHOOK);
QV_DECLARE_HANDLE(HENHMETAFILE);
QV_DECLARE_HANDLE(HMETAFILE);
QV_DECLARE_HANDLE(HIMAGELIST);
QV_DECLARE_HANDLE(HDROP);
QV_DECLARE_HANDLE(HDWP);
QV_DECLARE_HANDLE(HTREEITEM);
#undef QV_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void *;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HTHEME = HANDLE;
using HGLRC = HANDLE;

// By Windows convention right and bottom lie just outside the area, so the width is right - left
// with no 1 added.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using tagRECT = RECT;
using LPRECT = RECT *;
using LPCRECT = const RECT *;

struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT *;

struct POINTS {
  SHORT x;
  SHORT y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};
using LPSIZE = SIZE *;

// Two 32-bit halves with 4-byte alignment. To do arithmetic, copy them into a ULARGE_INTEGER
// instead of casting the address to a 64-bit pointer.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME *;

// Months run from 1 to 12, and wDayOfWeek counts from 0 for Sunday.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME *;

// The low half comes first, so the halves line up with QuadPart on a little-endian machine only.
// HighPart is signed because it carries the sign of the whole value.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER *;

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER *;

// LONG must stay at 32 bits even where the native long has 64; these checks stop the build if an
// alias or a struct layout drifts.
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WCHAR) == 2);
static_assert(sizeof(RECT) == 16 && sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(LARGE_INTEGER) == 8);

// The result is unsigned: a packed coordinate of -1 comes back as 65535 and needs a cast to SHORT
// to regain its sign.
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 only; the upper half of a 64-bit argument is ignored.
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(DWORD_PTR v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(DWORD_PTR v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
constexpr WORD MAKEWORD(DWORD_PTR lo, DWORD_PTR hi) {
  return static_cast<WORD>((lo & 0xFF) | ((hi & 0xFF) << 8));
}
// Goes through DWORD so that the bits are assembled unsigned: MAKELONG(1, 2) is 0x00020001, and a
// high word of 0x8000 or more gives a negative LONG.
constexpr LONG MAKELONG(DWORD_PTR lo, DWORD_PTR hi) {
  return static_cast<LONG>(static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}

// Red sits in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x00563412.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// a * b / c with a 64-bit intermediate, rounded half away from zero; -1 when c is 0
// or the result does not fit in 32 bits.
constexpr int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product of two 32-bit values has a magnitude of at most 2^62, so neither it nor its
  // negation below can overflow.
  int64_t p = static_cast<int64_t>(a) * b;
  bool neg = (p < 0) != (c < 0);
  uint64_t up = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  uint64_t uc = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  // Adding half the divisor to magnitudes rounds halves away from zero for both signs: 5 * 1 / 2
  // gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3.
  uint64_t q = (up + uc / 2) / uc;
  // A negative result may reach 2^31, one more than a positive one, because INT_MIN is
  // representable.
  if (q > 0x7FFFFFFFull + (neg ? 1 : 0)) return -1;
  return neg ? static_cast<int>(-static_cast<int64_t>(q)) : static_cast<int>(q);
}
