/*
 * Widens a display range in place and reads a stored range in either of its two layouts.
 */
#include "data/settings/scalerange.h"

#include <cmath>

bool ExpandScaleRange(double &top, double &bottom) {
  const double d = (top - bottom) * 0.1;
  top += d;
  bottom -= d;
  if (top != bottom || !std::isfinite(top) || !std::isfinite(bottom)) return true;
  if (top == 0) {
    top = 10;
    bottom = -10;
    return false;
  }
  // The factor follows the sign so that top ends above bottom: 100 gives 110 and 90, -100 gives
  // -90 and -110.
  top *= top > 0 ? 1.1 : 0.9;
  bottom *= bottom > 0 ? 0.9 : 1.1;
  return true;
}

void ReadScaleRange(ZEL::BinIStream &in, ScaleRange &range) {
  if (in.FormatVersion() >= 4) {
    double top = 0, bottom = 0;
    if (in.ReadDouble(&top) != S_OK) top = 0;
    if (in.ReadDouble(&bottom) != S_OK) bottom = 0;
    range.top = top;
    range.bottom = bottom;
    return;
  }
  range.top = double(in.GetLong());
  range.bottom = double(in.GetLong());
}
