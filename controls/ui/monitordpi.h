// The DPI of a window's monitor, cached process-wide: the pair asked for last is what a call
// without a window answers (the screen's DPI before any window was asked for). GUI thread.
#pragma once

#include "platform/owl/geometry.h"
#include "platform/win/win.h"

// Makes the process per-monitor DPI aware (on 8.1 or later); the application calls it once.
void EnablePerMonitorDpiAwareness();
// Horizontal DPI in the low, vertical DPI in the high 32 bits. Never fails: a window on no
// monitor answers the cached pair.
ULONGLONG GetMonitorDpi(HWND window);
inline int DpiX(ULONGLONG dpi) { return static_cast<int>(static_cast<uint32_t>(dpi)); }
inline int DpiY(ULONGLONG dpi) { return static_cast<int>(static_cast<uint32_t>(dpi >> 32)); }
// A 96-DPI size for the DPI answered without a window, each side truncated toward zero.
owl::TSize ScaleSizeForDpi(const owl::TSize &size);
