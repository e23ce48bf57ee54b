// The global atom table: case-insensitive strings of up to 255 characters mapped to 16-bit
// numbers. String atoms are 0xC000 and above and are reference counted; integer atoms
// (1..0xBFFF, written "#123" or passed as MAKEINTATOM) need no entry. The window system keeps
// its class names and registered messages here. Safe from any thread; the table's lock is taken
// last (callers may hold their own locks).
#pragma once

#include "platform/base/wintypes.h"

ATOM GlobalAddAtomW(LPCWSTR name);
ATOM GlobalFindAtomW(LPCWSTR name);
ATOM GlobalDeleteAtom(ATOM atom);
UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size);

inline LPCWSTR MAKEINTATOM(WORD atom) {
  return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom));
}
// True when a name pointer carries an integer atom or resource id in its low word.
inline bool IS_INTRESOURCE(const void *p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

inline ATOM GlobalAddAtom(LPCWSTR n) { return GlobalAddAtomW(n); }
inline ATOM GlobalFindAtom(LPCWSTR n) { return GlobalFindAtomW(n); }
