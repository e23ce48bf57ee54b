// What the layer asks of Qt (implemented in .cpp files that include Qt). No Qt types here.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/internal.h"

namespace qv::gdi {

// Makes sure Qt has an application object (for fonts); never needs a display.
void EnsureQt();

// The pixels a wide pen covers along a polyline (target pixels), non-antialiased.
struct WidePen {
  double width = 1;
  DWORD endcap = PS_ENDCAP_ROUND;
  DWORD join = PS_JOIN_ROUND;
  DWORD dash = PS_SOLID;
  const std::vector<DWORD> *user = nullptr;
  double miter = 10;
};
RegionData StrokeRegion(const std::vector<std::pair<double, double>> &pts, bool closed,
                        const WidePen &pen);

}  // namespace qv::gdi
