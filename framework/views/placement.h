// The rules of a window that reports and restores its own placement as window messages: its
// window id, the flags its announcements carry, the rectangle it announces, what a stored
// "PositionWindowEx" does to it, where a stored rectangle is applied and the show command of
// a "SetViewState".
//
// Threads: GUI thread only (the window rules read the window system).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/guid.h"
#include "platform/vek/vek.h"
#include "platform/win/types.h"

namespace VEKPlacement {

// Bits of a placing window's flags.
inline constexpr DWORD KeepSize = 0x01;
inline constexpr DWORD ChildWindow = 0x02;
inline constexpr DWORD CloseNotRecorded = 0x08;
inline constexpr DWORD Docked = 0x10;
inline constexpr DWORD Floating = 0x20;

// The window messages and the flags they are announced with.
inline constexpr DWORD PositionWindow = 0x80010005;
inline constexpr DWORD PositionWindowEx = 0x80010026;
inline constexpr DWORD SetViewState = 0x80010015;
inline constexpr DWORD PositionFlags = 0x00180028;
inline constexpr DWORD ViewStateFlags = 0x00100028;
inline constexpr DWORD CloseFlags = 0x00180028;
// Added to an announcement the macro recorder leaves out.
inline constexpr DWORD NotRecorded = 0x1;

// The view type id in the low 32 bits, the instance in the high 32 bits.
struct WindowId {
  DWORD viewTypeId = 0;
  LONG instance = 0;
  // A view type id of at most 0xFFFF is no id.
  bool IsValid() const { return viewTypeId > 0xFFFF; }
  bool operator==(const WindowId &) const = default;
  static WindowId FromPacked(uint64_t packed) {
    return {DWORD(packed & 0xFFFFFFFFu), LONG(uint32_t(packed >> 32))};
  }
};

// The key class of every window message the document's store keeps.
inline constexpr GUID WindowKeySpace = qv::MakeGuid("{43059510-E8DD-11D3-80EB-005004AD3C53}");

// The data records of the window messages.
#pragma pack(push, 4)
struct PositionRecord {
  DWORD signature = VEKARG_ID | VEKARG_UINT32 << 4 | VEKARG_RECT << 8 | VEKARG_UINT32 << 12;
  DWORD type = 0, instance = 0;
  RECT rect{};
  DWORD kind = 0;
};
struct StateRecord {
  DWORD signature = VEKARG_ID | VEKARG_UINT32 << 4 | VEKARG_UINT32 << 8;
  DWORD type = 0, instance = 0, value = 0;
};
#pragma pack(pop)
static_assert(sizeof(PositionRecord) == 32 && offsetof(PositionRecord, rect) == 12);
static_assert(sizeof(StateRecord) == 16 && offsetof(StateRecord, value) == 12);

// "WindowId: { VEKId: 0x%08X, second, first}" of a packed id (type low, instance high; the
// instance's high word is written first).
std::string WindowIdText(uint64_t packed);

// The "Flags" of an announced position: 1 docked, 2 floating.
inline DWORD PositionKind(DWORD windowFlags) { return (windowFlags >> 4) & 3; }

inline DWORD AnnouncementFlags(DWORD base, bool recorded) {
  return recorded ? base : base | NotRecorded;
}

// The rectangle a window announces (relative to its parent's client area for a child
// window); nothing without an id or while maximised or minimised.
std::optional<RECT> AnnouncedRect(HWND window, DWORD windowFlags, const WindowId &id);

// What a stored "PositionWindowEx" with its kind (1 docked, 2 floating) does to a window.
enum class PositionAction { None, Apply, Float, Dock };
PositionAction PositionExAction(DWORD windowFlags, DWORD kind);

// Screen coordinates held within +-2^29 (the monitor lookups add edges together).
RECT HeldRect(int64_t left, int64_t top, int64_t right, int64_t bottom);
// The rectangle centred, keeping its size, on the work area of the monitor nearest to it.
RECT CentreOnNearestWorkArea(const RECT &rect);

// Moves the window to a stored rectangle: nothing when it is there already; a rectangle on
// no monitor is centred, keeping its size, on the nearest work area. True when it moved.
bool ApplyRect(HWND window, RECT rect, DWORD windowFlags);

// The show command of a "SetViewState" command.
int ShowCommandOf(DWORD command, bool applicationVisible);
// The creation style of a window not created yet, changed as the command asks.
DWORD CreationStyleFor(DWORD style, DWORD command, bool applicationVisible);

}  // namespace VEKPlacement
