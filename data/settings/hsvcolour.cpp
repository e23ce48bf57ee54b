/*
 * Converts between a packed colour value and hue, saturation and value. FromColour fills every
 * field, while ToRgb recomputes red, green and blue from the other three. ToColour packs the
 * components as they stand, so ToRgb has to run first after a change of hue, saturation or value.
 */
#include "data/settings/hsvcolour.h"

#include <algorithm>
#include <cmath>

void HsvColour::FromColour(COLORREF c) {
  // Each byte over 255, so that a colour converts back to itself.
  red = (c & 0xFF) / 255.0;
  green = ((c >> 8) & 0xFF) / 255.0;
  blue = ((c >> 16) & 0xFF) / 255.0;
  alpha = c & 0xFF000000u;
  double hi = std::max({red, green, blue}), lo = std::min({red, green, blue});
  value = hi;
  // Returning here avoids a division by zero below; hue -1 keeps black apart from the greys, which
  // get 0.
  if (hi == 0) {
    saturation = 0;
    hue = -1;
    return;
  }
  saturation = (hi - lo) / hi;
  if (hi == lo) {
    hue = 0;
    return;
  }
  double d = hi - lo, h;
  if (red == hi)
    h = (green - blue) / d;
  else if (green == hi)
    h = (blue - red) / d + 2;
  else
    h = (red - green) / d + 4;
  hue = 60 * h;
  // Red with more blue than green comes out negative: Rgb(255, 0, 255) gives -60, stored as 300.
  if (hue < 0) hue += 360;
}

double HsvColour::ToRgb() {
  // Hue plays no part without saturation, so the -1 of black does not reach the switch.
  if (saturation == 0) {
    red = green = blue = value;
    return blue;
  }
  double d = hue / 60, i = std::floor(d), f = d - i;
  double p = (1 - saturation) * value, q = (1 - saturation * f) * value,
         t = (1 - (1 - f) * saturation) * value;
  switch (static_cast<int>(i)) {
    case 0:
      red = value, green = t, blue = p;
      break;
    case 1:
      red = q, green = value, blue = p;
      break;
    case 2:
      red = p, green = value, blue = t;
      break;
    case 3:
      red = p, green = q, blue = value;
      break;
    case 4:
      red = t, green = p, blue = value;
      break;
    default:
      red = value, green = p, blue = q;
      break;
  }
  return blue;
}

COLORREF HsvColour::ToColour() const {
  // Rounded: the components came from bytes over 255 and may sit a hair below them.
  auto byte = [](double v) { return DWORD(std::clamp(std::lround(v * 255), 0L, 255L)); };
  return alpha | byte(red) | (byte(green) << 8) | (byte(blue) << 16);
}
