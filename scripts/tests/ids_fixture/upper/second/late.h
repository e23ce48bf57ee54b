/*
 * Defines a single DWORD constant, usable at compile time by including files.
 */
#pragma once

inline constexpr DWORD kSecondName = 0x80030005;
