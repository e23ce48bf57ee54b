// The hook through which the controls library draws and drives the scroll bars of
// WS_HSCROLL/WS_VSCROLL windows in their non-client area.
#pragma once

#include "platform/win/types.h"

namespace qv::win {

struct NcScrollHandler {
  // Draws the window's scroll bars into a DC whose origin is the window's top left;
  // client is the client rectangle in the same coordinates.
  void (*paint)(HWND hwnd, HDC dc, const RECT &client);
  // A left button press on HTHSCROLL or HTVSCROLL at a screen point; runs the tracking.
  void (*press)(HWND hwnd, LRESULT hit, POINT screen);
};
// Null handler members (or a null pointer) keep the plain scroll-bar background.
void SetNcScrollHandler(const NcScrollHandler *handler);

}  // namespace qv::win
