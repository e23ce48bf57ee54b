/*
 * Draws the grid behind a trace one record at a time and lays out what surrounds the trace.
 * DrawGrid walks the records that carry the channel, places each along x from the layout, and
 * rebuilds scale and the time ticks for it. Vertical marks are drawn during that record's pass,
 * but its horizontal lines wait for the next drawn record or the end of the walk, with lineStart
 * holding their left end. The data scale, the axis and the printed channel's layout take no part
 * in that walk.
 */
#include "views/drawing/graticule.h"

#include <algorithm>
#include <cmath>

#include "platform/base/saturate.h"
#include "controls/ui/metricfont.h"

namespace TrevoDraw {

namespace {

bool RasterDisplay(HDC dc) { return GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY; }

}  // namespace

DataGraticle::DataGraticle(SpanLayout *layout, ZELData::TrevoMemData *data,
                           ItfTrevoDisplaySettings *settings, int channel)
    : ViewPosDependentObject(layout),
      displaySettings(settings),
      data(data),
      channel(SHORT(channel)) {}

// Needs lineStart and the ticks in scale to belong to the record being closed. Styles other than 0
// return before lineStart moves.
void DataGraticle::DrawHorizontalLines(HDC dc, int endX) {
  if (displaySettings->GraticuleStyle() != 0) return;
  COLORREF colour = 0;
  displaySettings->GraticuleColour(colour);
  // GDI honours PS_DOT only up to a width of one device unit; a wider pen comes out solid.
  HPEN pen = CreatePen(PS_DOT, RasterDisplay(dc) ? 0 : 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  for (size_t i = 1; i < scale.allTicks.size(); ++i) {
    const int y = bounds.top + scale.allTicks[i];
    MoveToEx(dc, lineStart, y, nullptr);
    LineTo(dc, endX, y);
  }
  // The old pen goes back first, because GDI does not delete an object still selected into a DC.
  SelectObject(dc, old);
  DeleteObject(pen);
  lineStart = endX;
}

// Draws with the pen the caller selected. LineTo leaves out its end point, so y to y + 1 makes one
// dot.
void DataGraticle::DrawDotColumn(HDC dc, int x) {
  for (size_t i = 1; i < scale.allTicks.size(); ++i) {
    const int y = bounds.top + scale.allTicks[i];
    MoveToEx(dc, x, y, nullptr);
    LineTo(dc, x, y + 1);
  }
}

void DataGraticle::DrawGrid(HDC dc, int a, int b) {
  const SpanLayout &layout = *viewPos;
  if (!layout.HasTable() || !data || !displaySettings) return;
  const SegPos first = a > 0 ? layout.PixelToPosition(a).position : layout.Start();
  if (!first.Valid()) return;
  const int width = bounds.right - bounds.left;
  // With a = 100, b = 250 and bounds 400 wide, w is 150; with b = -1 it is the full 400.
  const int w = b != -1 && b - a < width ? b - a : width;
  const int lastVisible = bounds.left + w;
  const double tpp = layout.TicksPerPixel();
  const DWORD firstRecord = DWORD(layout.Segment(first.segment).record);
  const DWORD lastRecord = DWORD(layout.Segment(layout.End().segment).record);
  const DWORD style = displaySettings->GraticuleStyle();
  COLORREF colour = 0;
  displaySettings->GraticuleColour(colour);
  const int height = bounds.bottom - bounds.top;
  haveRecord = false;
  int recordEnd = 0;
  for (DWORD r = firstRecord; r <= lastRecord; ++r) {
    SHORT has = 0;
    if (FAILED(static_cast<ITrevoData2 *>(data)->HasChannelInRecord(channelKind, r, DWORD(channel),
                                                                    &has)) ||
        !has)
      continue;
    LONG segment = first.segment, tick = first.tick;
    // Only the record the view starts in can begin partway; later ones start at tick 0 of their
    // first block.
    if (haveRecord || r != firstRecord) {
      DWORD block = 0;
      static_cast<ITrevoData2 *>(data)->GetRecordFirstBlock(r, &block);
      segment = LONG(block);
      tick = 0;
    }
    const double x =
        bounds.left +
        (layout.GapBefore(segment) + layout.TableEntry(segment) + tick / tpp - layout.Origin()) - a;
    // Has to run before lineStart and scale are overwritten, since both still describe the
    // previous record here.
    if (haveRecord && style == 0) DrawHorizontalLines(dc, recordEnd);
    lineStart = int(x);
    haveRecord = true;
    recordEnd = int(layout.RecordEndPixel(segment) + bounds.left - a);

    TimeTicks ticks;
    ticks.Start(layout, dc, displaySettings->TimeFormat(), tpp, {segment, tick}, int(x),
                timeOffset);
    UnitConvHandle units;
    IUnitsConversion *conversion = nullptr;
    if (static_cast<ITrevoData2 *>(data)->GetUnitsConversion(0, DWORD(segment), DWORD(channel),
                                                             &conversion) == S_OK &&
        conversion)
      units.Adopt(conversion);
    scale.SetFromChannel(pixelsPerUnit, originValue, units, height);
    scale.Draw(dc, nullptr, true);

    const double stop =
        std::min<double>({double(recordEnd), double(bounds.right), double(lastVisible + 1)});
    // The lower limit keeps a zero or tiny step from looping without end. Styles above 1 get no
    // vertical marks.
    if (ticks.minorPixels > 0.001 && style <= 1) {
      const int p = RasterDisplay(dc) ? 0 : int(DeviceMillimetre(dc) * 0.1);
      HPEN pen =
          style == 0 ? CreatePen(PS_DOT, std::min(p, 1), colour) : CreatePen(PS_SOLID, p, colour);
      HGDIOBJ old = SelectObject(dc, pen);
      // tx keeps its fraction and is rounded only for drawing, so errors do not add up: a step of
      // 12.4 from 0 gives 0, 12, 25, 37.
      for (double tx = ticks.firstTickX; tx < stop; tx += ticks.minorPixels) {
        const int at = qv::SaturatingCast<int>(std::round(tx), 0);  // as the time scale places its ticks
        if (style == 0) {
          MoveToEx(dc, at, bounds.top, nullptr);
          LineTo(dc, at, bounds.bottom);
        } else {
          DrawDotColumn(dc, at);
        }
      }
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    if (recordEnd >= bounds.right) break;
  }
  // Closes the last drawn record, which had no successor in the loop to do it.
  if (haveRecord && style == 0) DrawHorizontalLines(dc, recordEnd);
}

// ---- DataScale and TrevoAxis --------------------------------------------------------------

DataScale::DataScale() : TrevoScale(true, 0, 0, true, 1e35) { geometryFlag = 1; }

void DataScale::SetBounds(const RECT &rect) {
  TrevoDrawingObj::SetBounds(rect);
  x = bounds.right;
  y = bounds.top;
  SetSize(bounds.right - bounds.left, bounds.bottom - bounds.top);
}

void DataScale::Draw(owl::TDC &dc, DWORD) {
  CreateFonts(dc.GetHDC());
  TrevoScale::Draw(dc.GetHDC(), nullptr, false);
}

void TrevoAxis::Draw(owl::TDC &dc, DWORD) {
  HDC h = dc.GetHDC();
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(h, pen);
  MoveToEx(h, bounds.left, bounds.top, nullptr);
  LineTo(h, bounds.left, bounds.bottom);
  LineTo(h, bounds.right, bounds.bottom);
  SelectObject(h, old);
  DeleteObject(pen);
}

// ---- TrevoChannelMetrics -------------------------------------------------------------------

void TrevoChannelMetrics::LayoutScaleAndTrace(HDC dc, const RECT &rect) {
  const float px = float(GetDeviceCaps(dc, LOGPIXELSX)) / 25.4f;
  const float py = float(GetDeviceCaps(dc, LOGPIXELSY)) / 25.4f;
  Scale scale(false, 0, 0, 0, 0, true, 1e35);
  scale.CreateFonts(dc);
  int e = TextExtent(dc, scale.GetFont(Scale::kNormalFont), u"0000000000").cx +
          scale.majorTickLength + 4;
  halfMmX = int(px * 0.5f);
  halfMmY = int(py * 0.5f);
  traceHeight = (rect.bottom - rect.top) - halfMmY - 2;
  scaleWidth = reportedScaleWidth = e;
  zero = 0;
  // Asked only after reportedScaleWidth is set, because the base answers with that field. An
  // override shifts traceRect alone: with rect.left 0, a width of 80, an answer of 0 and halfMmX
  // 11, traceRect starts at 11 and dataRect at 91.
  e = GetScaleWidth();
  // The horizontal margins are half a millimetre of the horizontal resolution.
  traceRect = RECT{rect.left + e + halfMmX, rect.top, rect.right, rect.top + traceHeight};
  dataRect = traceRect;
  dataRect.left = reportedScaleWidth + rect.left + halfMmX;
}

void TrevoChannelMetrics::Layout(HDC dc, const RECT &rect, const TrevoChannelLabel &label) {
  titleWidth = MetricFont(dc, 10, 900).TextHeight() + 2;
  RECT r = rect;
  if (label.titleColumn) r.left += titleWidth;
  LayoutScaleAndTrace(dc, r);
}

}  // namespace TrevoDraw
