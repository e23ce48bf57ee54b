// Rounding of axis steps and ranges: the tick-step functions of the time axis and the grid
// that drag scales snap their range ends to.
#pragma once

namespace TickStep {

// Rewrites a positive step to 2, 5 or 10 times its power of ten, never smaller (a step of
// exactly the power becomes twice it), and returns that factor; 0 (step unchanged) for a
// step that is not a positive finite number.
int RoundDecimal(double &step);
// The same with the clock factors 2, 6 and 12.
int RoundClock(double &step);

}  // namespace TickStep

// A grid of values base + n * step; no snapping while step <= 0.
struct SnapGrid {
  double step = 0;
  double base = 0;

  bool IsOn() const { return step > 0; }
  // The nearest grid value.
  double Round(double value) const;
  // value pulled onto the nearest grid line when it lies within 10 pixels of it, at
  // pixelsPerUnit pixels per unit.
  double SnapValue(double value, double pixelsPerUnit) const;
  // Both ends rounded (rounding) or kept, and one step apart when they would collapse onto
  // less than half a step.
  void SnapRange(double &first, double &second, bool rounding) const;
};
