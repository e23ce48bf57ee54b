// The pieces around a trace: the data graticule behind it (lines or dots at the amplitude
// ticks and the time ticks, record by record), the data scale and the axis as drawing objects,
// and the layout of a printed channel's rectangle.
//
// Threads: GUI thread only.
#pragma once

#include "controls/scales/scale.h"
#include "data/recording/trevomemdata.h"
#include "data/settings/displayinterfaces.h"
#include "views/drawing/drawingobj.h"
#include "views/drawing/timeticks.h"
#include "views/drawing/viewpos.h"

namespace TrevoDraw {

class DataGraticle : public ViewPosDependentObject, public TrevoDrawingObj {
 public:
  DataGraticle(SpanLayout *layout, ZELData::TrevoMemData *data, ItfTrevoDisplaySettings *settings,
               int channel);

  // The trace calls DrawGrid itself.
  void Draw(owl::TDC &, DWORD) override {}
  // The grid of the layout range from xOffset to xEnd (-1: to the right edge).
  void DrawGrid(HDC dc, int xOffset, int xEnd);
  void DrawHorizontalLines(HDC dc, int endX);
  void DrawDotColumn(HDC dc, int x);

  TrevoScale scale;  // places the horizontal lines; never drawn
  int lineStart = 0;
  ItfTrevoDisplaySettings *displaySettings;
  ZELData::TrevoMemData *data;
  double pixelsPerUnit = 1;
  double originValue = 0;
  SHORT channel;
  bool haveRecord = false;
  double timeOffset = 0;
  DWORD channelKind = kChannelKindAuto;
};

class DataScale : public TrevoDrawingObj, public TrevoScale {
 public:
  DataScale();
  // Places the axis line at (right, top) and sizes the scale to the rectangle.
  void SetBounds(const RECT &rect) override;
  // Fonts made for the device, then ticks and labels.
  void Draw(owl::TDC &dc, DWORD flags) override;
  using TrevoScale::Draw;

  std::u16string text;
};

class TrevoAxis : public TrevoDrawingObj {
 public:
  // A black one-pixel line down the left edge and along the bottom.
  void Draw(owl::TDC &dc, DWORD flags) override;
};

// What the channel printout carries for one channel's title column.
struct TrevoChannelLabel {
  TrevoChannelLabel(const std::u16string &text, bool flag1, bool flag2, bool flag4, int value1,
                    int value2, int value4)
      : text(text),
        flag1(flag1),
        flag2(flag2),
        flag4(flag4),
        value1(value1),
        value2(value2),
        value4(value4) {}
  std::u16string text;
  bool flag1, flag2;
  bool titleColumn = true;  // reserve a title column
  bool flag4;
  int value1, value2;
  int value3 = 0;
  int value4;
};

// The layout of one printed channel: a title column, a scale column and the trace area.
class TrevoChannelMetrics {
 public:
  virtual ~TrevoChannelMetrics() = default;
  // The scale width as reported; subclasses may answer another.
  virtual int GetScaleWidth() const { return reportedScaleWidth; }
  void Layout(HDC dc, const RECT &rect, const TrevoChannelLabel &label);
  void LayoutScaleAndTrace(HDC dc, const RECT &rect);

  int halfMmX = 0;
  int halfMmY = 0;
  int scaleWidth = 0;
  int traceHeight = 0;
  int reportedScaleWidth = 0;
  int zero = 0;
  RECT dataRect{};
  RECT traceRect{};
  int titleWidth = 0;
};

}  // namespace TrevoDraw
