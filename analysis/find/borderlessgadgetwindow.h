// Gadget windows for toolbar-style button gadgets inside a dialog: FixedGadgetWindow hands
// every command that reaches it to the plain window handling (so a gadget's click reaches the
// dialog as WM_COMMAND); BorderlessGadgetWindow is a horizontal one shown as a child window
// without a border. GUI thread only.
#pragma once

#include "platform/owl/gadgets/gadgetwi.h"

class FixedGadgetWindow : public owl::TGadgetWindow {
 public:
  FixedGadgetWindow(owl::TWindow *parent, TTileDirection direction, owl::TFont *font);
  owl::TResult EvCommand(owl::uint id, HWND control, owl::uint notifyCode) override;
};

class BorderlessGadgetWindow : public FixedGadgetWindow {
 public:
  // The window owns the font; null takes the gadget window's default.
  BorderlessGadgetWindow(owl::TWindow *parent, owl::TFont *font);
};
