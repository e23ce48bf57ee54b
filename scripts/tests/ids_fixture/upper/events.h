#pragma once

// An event that shares its number with a message, on purpose.
inline constexpr DWORD kEventShared = 0x80010005;
inline constexpr DWORD kUpperOnly = 0x80020002;
// A second name for a message the lower folder names.
inline constexpr DWORD kOpenThingAgain = 0x80010000;
