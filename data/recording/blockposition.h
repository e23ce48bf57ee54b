// Block positions as one 64-bit value: the block index in the low half, the signed tick
// within the block in the high half; and the data position's halves (record << 32 | tick).
#pragma once

#include "platform/base/wintypes.h"

namespace ZELData {

inline constexpr DWORD kNoBlock = 0xFFFFFFFF;
// The current end of the record being sampled.
inline constexpr ULONGLONG kLivePosition = (ULONGLONG(0xFFFF) << 32) | kNoBlock;
// The position that names no block.
inline constexpr ULONGLONG kNoBlockPosition = kNoBlock;

constexpr DWORD BlockOf(ULONGLONG position) { return DWORD(position); }
constexpr LONG TickIn(ULONGLONG position) { return LONG(DWORD(position >> 32)); }
constexpr ULONGLONG BlockPos(DWORD block, LONG tick) {
  return (ULONGLONG(DWORD(tick)) << 32) | block;
}
constexpr DWORD RecordOf(ULONGLONG dataPosition) { return DWORD(dataPosition >> 32); }
constexpr DWORD TickOf(ULONGLONG dataPosition) { return DWORD(dataPosition); }

}  // namespace ZELData
