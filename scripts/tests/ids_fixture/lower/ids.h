#pragma once

inline constexpr DWORD OpenThing = 0x80010000;
inline constexpr DWORD PositionThing = 0x80010005, CloseThing = 0x80010001u;
// A flag bit, not an id.
inline constexpr DWORD kTopFlag = 0x80000000;
inline constexpr GUID kThingSpace = qv::MakeGuid("{0A1B2C3D-0000-4000-8000-000000000001}");
// The same number as a constant of another type names it; it is no raw use.
inline constexpr HRESULT kCloseAsResult = HRESULT(0x80010001);
