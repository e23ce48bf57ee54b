/*
 * Defines a single DWORD constant that including files share without duplicate definitions.
 */
#pragma once

inline constexpr DWORD kFirstName = 0x80030006;
