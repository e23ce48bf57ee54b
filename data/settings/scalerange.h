// Display ranges: widening a value range for display and reading a stored range pair.
#pragma once

#include "storage/binstream.h"

struct ScaleRange {
  double top = 32000.0;
  double bottom = -32000.0;
};

// Widens {top, bottom} by 10 % of its span; an empty range becomes +-10 % of its value, or
// (10, -10) at zero, which answers false. True otherwise (also when an end is not finite).
bool ExpandScaleRange(double &top, double &bottom);
inline bool ExpandScaleRange(ScaleRange &range) {
  return ExpandScaleRange(range.top, range.bottom);
}

// Two f64 (top, bottom) from streams of format version 4 and above, two u32 read as
// unsigned before. A short read sets state 2; values read after that are 0.
void ReadScaleRange(ZEL::BinIStream &in, ScaleRange &range);
