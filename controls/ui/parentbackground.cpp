/*
 * Borrows the parent's own painting by shifting the DC's origin around two messages.
 */
#include "controls/ui/parentbackground.h"

namespace ZELControls {

bool PaintParentBackground(HWND child, HDC dc, POINT at) {
  HWND parent = child ? ::GetParent(child) : nullptr;
  if (!parent || !dc) return false;
  // For a child at (30, 40) this becomes (30, 40), and the shift by (-30, -40) brings that parent
  // point to (0, 0).
  POINT origin = at;
  ::MapWindowPoints(child, parent, &origin, 1);
  POINT old{};
  ::OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
  ::SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ::SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
  return true;
}

}  // namespace ZELControls
