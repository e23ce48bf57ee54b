// Window surfaces: the window system owns the pixels; the DC draws into them.
#pragma once

#include <cstdint>

#include "platform/gdi/gdidefs.h"

namespace qv::gdi {
// A window surface: 32-bit premultiplied ARGB pixels (QImage::Format_ARGB32_Premultiplied layout),
// owned by the window system; stride in bytes.
struct SurfaceBits {
  uint32_t *pixels;
  int width;
  int height;
  int stride;
};
// A DC drawing into a surface. Device point (0,0) is `origin` in surface pixels; output is
// clipped to `visible` (a region in surface pixels, copied by the call; nullptr means the whole
// surface). The DC is released with DeleteDC; WindowFromDC answers `hwnd`.
HDC CreateSurfaceDC(const SurfaceBits &bits, POINT origin, HRGN visible, HWND hwnd);
// Moves a surface DC to other pixels or another visible region (e.g. after a resize);
// the DC's state and selected objects stay.
BOOL ResetSurfaceDC(HDC dc, const SurfaceBits &bits, POINT origin, HRGN visible);
}  // namespace qv::gdi

HWND WindowFromDC(HDC dc);
