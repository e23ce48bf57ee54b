// The top sizing border of a frame that draws its own caption: the frame's hit test and the
// toolbar band's both ask it. The frames' client calculation that covers the standard caption.
#pragma once

#include "platform/win/types.h"

// HTTOPLEFT, HTTOPRIGHT or HTTOP for a point (x, y) relative to the window's top-left corner
// of a window width pixels wide at dpi; 0 elsewhere and whenever the frame is maximised.
LRESULT TopBorderHitTest(int x, int y, int width, bool maximised, UINT dpi);

// After the default WM_NCCALCSIZE calculation gave client for a window whose proposed window
// rectangle was proposed: a maximised window's client starts at the top of the work area of
// the monitor nearest proposed; any other's moves up over the standard caption and frame,
// leaving one pixel of the window above it.
void ExtendClientOverCaption(HWND hwnd, const RECT &proposed, RECT &client);
