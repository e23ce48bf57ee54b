// A child window's share of its parent's background, for children that let the parent show
// through. GUI thread.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

namespace ZELControls {

// Has the parent of `child` draw its background into dc, as it lies under the child: the
// parent gets WM_ERASEBKGND and then WM_PRINTCLIENT with dc, whose origin is moved so that
// dc's (0, 0) shows the child's client point `at`. The DC's origin is restored afterwards.
// False when the child has no parent.
bool PaintParentBackground(HWND child, HDC dc, POINT at = {0, 0});

}  // namespace ZELControls
