// The printout twin of the data graticule: vertical lines (or dots) at the minor time ticks and
// horizontal lines at the amplitude ticks, record by record over a record span layout, with
// lengths from the device's resolution.
//
// Threads: GUI thread only. The layout and the display settings outlive the object.
#pragma once

#include "controls/scales/scale.h"
#include "data/settings/displayinterfaces.h"
#include "data/units/unitsconv.h"
#include "views/drawing/drawingobj.h"
#include "views/printout/recordspanlayout.h"

namespace TrevoLib {

// The width of a printed line of lineWidth on dc, whose attribute DC is attr: 0 (a cosmetic
// pen) when dc draws straight to itself on a raster display, camera or metafile (odd
// TECHNOLOGY) and lineWidth is at most 1; else trunc(lineWidth × max(1, LOGPIXELSX / 96)) of
// the attribute DC.
int PrintoutPenWidth(int lineWidth, HDC dc, HDC attr);

// The width of the graticule's pens: trunc(trunc(LOGPIXELSX / 25.4) × 0.1) off raster
// displays (2 at 600 dpi, 1 at 300 dpi), 0 on a raster display.
int GraticulePenWidth(HDC dc);

class DataGraticleTP : public TrevoDraw::ViewPosDependentObject, public TrevoDraw::TrevoDrawingObj {
 public:
  DataGraticleTP(RecordSpanLayout *layout, ItfTrevoDisplaySettings *settings, int channel);

  // Its owner draws it through DrawSpan.
  void Draw(owl::TDC &, DWORD) override {}
  // The graticule of the span from x from to x to (-1: the right edge of bounds).
  void DrawSpan(HDC dc, LONGLONG from, LONGLONG to);
  // The level lines of the current record segment from lastX to x.
  void DrawLevelLines(HDC dc, int x);
  RecordSpanLayout *Layout() const { return static_cast<RecordSpanLayout *>(viewPos); }

  TrevoScale scale;  // places the level lines; never drawn
  UnitConvHandle conversion;
  int lastX = 0;
  ItfTrevoDisplaySettings *displaySettings;
  double pixelsPerUnit = 1;
  double negOffset = 0;
  WORD channel;
  bool haveSegment = false;
  double timeOffset = 0;
  DWORD channelKind = 0xC0000000;
};

}  // namespace TrevoLib
