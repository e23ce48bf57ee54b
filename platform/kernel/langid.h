// Language and locale ids: primary language in the low 10 bits, sublanguage above.
#pragma once

#include "platform/base/wintypes.h"

// Values for the low 10 bits of a language id. One used alone as a locale id names a language
// without a country; ForLcid in localeinfo.cpp resolves LANG_GERMAN to its de_DE row.
inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_INVARIANT = 0x7F;
inline constexpr WORD LANG_CHINESE = 0x04;
inline constexpr WORD LANG_GERMAN = 0x07;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_SPANISH = 0x0A;
inline constexpr WORD LANG_FRENCH = 0x0C;
inline constexpr WORD LANG_ITALIAN = 0x10;
inline constexpr WORD LANG_JAPANESE = 0x11;

// Sublanguage numbers repeat between languages, so one has meaning only beside its primary
// language.
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
inline constexpr WORD SUBLANG_ENGLISH_US = 0x01;
inline constexpr WORD SUBLANG_ENGLISH_UK = 0x02;
inline constexpr WORD SUBLANG_ENGLISH_AUS = 0x03;
inline constexpr WORD SUBLANG_ENGLISH_CAN = 0x04;
inline constexpr WORD SUBLANG_ENGLISH_NZ = 0x05;
inline constexpr WORD SUBLANG_GERMAN = 0x01;
inline constexpr WORD SUBLANG_FRENCH = 0x01;

// English (0x09) with sublanguage 1 gives 0x0400 | 0x09 = 0x0409. A primary above 0x3FF would
// spill into the sublanguage bits.
constexpr WORD MAKELANGID(WORD primary, WORD sub) {
  return static_cast<WORD>((sub << 10) | primary);
}
constexpr WORD PRIMARYLANGID(WORD lang) { return static_cast<WORD>(lang & 0x3FF); }
constexpr WORD SUBLANGID(WORD lang) { return static_cast<WORD>(lang >> 10); }
// These come to 0x0400 and 0x0800, the same values as LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT.
inline constexpr WORD LANG_USER_DEFAULT = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
inline constexpr WORD LANG_SYSTEM_DEFAULT = MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT);

inline constexpr WORD SORT_DEFAULT = 0x0;
constexpr LCID MAKELCID(WORD lang, WORD sort) { return (static_cast<DWORD>(sort) << 16) | lang; }
constexpr WORD LANGIDFROMLCID(LCID lcid) { return static_cast<WORD>(lcid & 0xFFFF); }
