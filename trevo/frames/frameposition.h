// The main frame's remembered position: the registry value "Position" (REG_BINARY, 18 packed
// little-endian bytes: u16 maximised, i32 left, top, width, height) under the application's
// key of the current user; and the frame's least size of 800 x 600.
//
// Threads: any (the registry serialises its own access).
#pragma once

#include <array>
#include <optional>

#include "platform/win/types.h"
#include "utility/text/zelstring.h"

namespace Trevo {

inline constexpr int kMinFrameWidth = 800;
inline constexpr int kMinFrameHeight = 600;
inline constexpr size_t kPositionBytes = 18;

struct FramePosition {
  WORD maximised = 1;
  LONG left = 0, top = 0, width = 0, height = 0;
  bool operator==(const FramePosition &) const = default;
};

std::array<BYTE, kPositionBytes> PositionToBytes(const FramePosition &position);
// The record of a value's data; nothing unless it is 18 bytes of REG_BINARY.
std::optional<FramePosition> PositionFromBytes(DWORD type, const BYTE *data, size_t size);

// The rectangle made usable: one that lies on no monitor is centred, unchanged in size, on
// the nearest work area; one narrower than 800 or lower than 600 is widened or heightened to
// that and centred on the nearest work area. The maximised flag is kept.
FramePosition PlacePosition(FramePosition position);

// Reads "Position" under HKEY_CURRENT_USER\<appKey>; a missing or malformed value gives the
// default record (maximised, 0 x 0 at 0, 0), which is written back. Not yet placed.
FramePosition LoadFramePosition(const ZEL::String &appKey);
bool SaveFramePosition(const ZEL::String &appKey, const FramePosition &position);

// WM_SIZING: keeps the dragged rectangle at least 800 x 600 by moving the dragged edges.
void KeepMinimumFrameSize(WPARAM edge, RECT &rect);

}  // namespace Trevo
