// The top sizing border of a frame that draws its own caption: the frame's hit test and the
// toolbar band's both ask it.
#pragma once

#include "platform/win/types.h"

// HTTOPLEFT, HTTOPRIGHT or HTTOP for a point (x, y) relative to the window's top-left corner
// of a window width pixels wide at dpi; 0 elsewhere and whenever the frame is maximised.
LRESULT TopBorderHitTest(int x, int y, int width, bool maximised, UINT dpi);
