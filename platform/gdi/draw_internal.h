// Shared pieces of the drawing calls. Internal.
#pragma once

#include "platform/gdi/internal.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/gdi/raster_internal.h"

namespace qv::gdi {

// A drawing call's view of its DC: the target pixels and the clip (target pixels), which the
// DC keeps for the call.
struct Ctx {
  ThreadDC dc;
  Target t;
  const RegionData *clip;
  LineClip lines;
  Ctx();
  Ctx(const Ctx &) = delete;
  ~Ctx();
  // A device-unit region moved to target pixels and clipped.
  RegionData Clip(RegionData devRgn) const;
};
// False for a bad handle. Recording, information and metafile DCs have no target.
bool Begin(HDC h, Ctx &c);

struct PenInfo {
  bool null = true;
  bool cosmetic = true;
  bool insideFrame = false;
  int width = 1;
  LineStyle line;
  WidePen wide;
};
PenInfo PenOf(DC *dc, const Target &t);
PenInfo PenOf(DC *dc, const Target &t, const Xf &logicalToDevice);
// What stroking needs of the DC (which a drawing call does not change), worked out once.
struct StrokeSetup {
  explicit StrokeSetup(Ctx &c);
  Xf x;
  PenInfo pi;
  bool shift = false;  // x moves by whole pixels only, by `by`
  POINT by{0, 0};
};
// The set-up for the DC as it stands, kept in the DC while its state and pen stay.
const StrokeSetup &CachedStroke(Ctx &c);
void StrokePolyline(Ctx &c, const POINT *pts, size_t n, bool closed);
void StrokePolyline(Ctx &c, const StrokeSetup &setup, const POINT *pts, size_t n, bool closed);
void FillDeviceRegion(Ctx &c, const RegionData &devRgn, HBRUSH brush, int rop2);
std::vector<std::pair<double, double>> ArcPoints(const DC *dc, RECT box, POINT s, POINT e,
                                                 bool full);
void BezierPoints(const POINT *p4, std::vector<std::pair<double, double>> &out);
std::vector<POINT> Rounded(const std::vector<std::pair<double, double>> &v);
RegionData DevicePolygons(const DC *dc, const std::vector<std::vector<POINT>> &polys, bool winding,
                          const RECT *limit = nullptr);

// Paths (logical points are mapped to device units when added).
void PathLineTo(DC *dc, int x, int y);
void PathClose(DC *dc);

}  // namespace qv::gdi
