// Small geometry and number helpers of dialogs: a control's rectangle in its dialog's client
// coordinates, a band drawn by inverting what lies under it, a rectangle kept on its
// monitor's work area, and the power of ten of a number's last significant digit.
// GUI thread only.
#pragma once

#include "platform/owl/geometry.h"
#include "platform/owl/windows/window.h"

namespace ZELControls {

// The rectangle of dialog item `id` in the client coordinates of `dialog`; empty when the
// dialog has no such item.
struct DialogControlRect {
  DialogControlRect(owl::TWindow *dialog, int id);

  owl::TWindow *window;
  RECT rect{0, 0, 0, 0};
  int id;
};

// A rectangle shown inverted on a window (whole-window coordinates), owned by the window
// that draws it.
struct InvertedBandRect {
  explicit InvertedBandRect(owl::TWindow *window) : window(window) {}

  // Shows r (normalised) inverted and restores what the previous band covered; what the
  // two have in common is not touched, so the band does not flicker.
  void MoveTo(const owl::TRect &r);

  owl::TWindow *window;
  owl::TRect rect;
  bool shown = false;
};

// Moves r (never resizing it) into the work area of the monitor nearest to it: bottom and
// right edges first, then top and left.
void KeepRectOnWorkArea(RECT &r);

// The power of ten of v's last significant digit when v is written with four significant
// digits (12.5 gives -1, 1000 gives 3); 0 for zero, NaN and the infinities. A caller shows
// max(0, -result) decimals.
int LastSignificantDigitPower(double v);

}  // namespace ZELControls
