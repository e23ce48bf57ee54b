// Painting: update regions, paint and erase messages, window device contexts and scrolling.
#pragma once

#include "platform/win/types.h"

BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT *rect);
BOOL ValidateRgn(HWND hwnd, HRGN rgn);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT *update, HRGN updateRgn, UINT flags);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *ps);
HDC GetDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
BOOL LockWindowUpdate(HWND hwnd);
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update,
                   LPRECT updateRect, UINT flags);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip);
BOOL PrintWindow(HWND hwnd, HDC hdc, UINT flags);

namespace qv::win {

// The pixels of the surface that a top-level window (and its children) paint into:
// premultiplied ARGB32, stride in bytes, origin at the window rectangle's top left.
// Null pixels when hwnd is not a window.
struct SurfaceView {
  const uint32_t *pixels;
  int width;
  int height;
  int stride;
};
SurfaceView GetSurface(HWND topLevel);

}  // namespace qv::win
