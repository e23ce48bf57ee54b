// The notifications a frame sends to the view it hosts, with their records; the frames send
// them and the views answer them.
#pragma once

#include "platform/win/types.h"

// Site notifications a frame sends to its view: enter and exit of a move or size, sizing,
// non-client activation and the min/max query.
namespace SiteNotification {
inline constexpr DWORD EnterSizeMove = 0x80080000;
inline constexpr DWORD ExitSizeMove = 0x80080001;
inline constexpr DWORD Sizing = 0x80080002;
inline constexpr DWORD NcActivate = 0x80080003;
inline constexpr DWORD MinMaxInfo = 0x80080004;

// The record of Sizing: the edge, the proposed window rectangle and the least size the view
// asks for (both 0 on entry).
struct SizingRecord {
  int edge;
  RECT *rect;
  int *minimum;
};
// The record of MinMaxInfo.
struct MinMaxRecord {
  int zero;
  MINMAXINFO *info;
};
}  // namespace SiteNotification
