// A colour value as hue, saturation and value, and back; the palette's nearest-hue choice and the
// colour scales use it.
#pragma once

#include "platform/base/base.h"

struct HsvColour {
  double red = 0, green = 0, blue = 0;  // 0 to 1
  DWORD alpha = 0;                      // the top byte of the colour value, in place
  double hue = 0;                       // degrees, 0 to below 360; -1 for black
  double saturation = 0;                // 0 to 1
  double value = 0;                     // 0 to 1

  void FromColour(COLORREF c);
  // Recomputes red, green and blue from hue, saturation and value; returns blue.
  double ToRgb();
  // The components as a colour value (alpha kept).
  COLORREF ToColour() const;
};
