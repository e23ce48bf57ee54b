/*
 * Makes gadget windows for dialogs whose commands go straight to TWindow's handling, past
 * TGadgetWindow's.
 */
#include "analysis/find/borderlessgadgetwindow.h"

FixedGadgetWindow::FixedGadgetWindow(owl::TWindow *parent, TTileDirection direction,
                                     owl::TFont *font)
    : owl::TGadgetWindow(parent, direction, font) {}

owl::TResult FixedGadgetWindow::EvCommand(owl::uint id, HWND control, owl::uint notifyCode) {
  return owl::TWindow::EvCommand(id, control, notifyCode);
}

BorderlessGadgetWindow::BorderlessGadgetWindow(owl::TWindow *parent, owl::TFont *font)
    : FixedGadgetWindow(parent, Horizontal, font) {
  // Setting WS_CHILD and clearing WS_BORDER leaves the other style bits as the base set them.
  Attr.Style = (Attr.Style | WS_CHILD) & ~DWORD(WS_BORDER);
}
