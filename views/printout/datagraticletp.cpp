/*
 * Draws the time and amplitude grid of a span, record by record. For each record with data,
 * DrawSpan works out its x range, sets the scale from that record's units and draws the vertical
 * lines or dots. A record's level lines wait until the next one is met or the loop ends, so lastX,
 * prevEnd and scale carry them over.
 */
#include "views/printout/datagraticletp.h"

#include <algorithm>
#include <cmath>

#include "views/drawing/timeticks.h"

namespace TrevoLib {

namespace {

bool RasterDisplay(HDC dc) { return GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY; }

}  // namespace

int PrintoutPenWidth(int w, HDC dc, HDC attr) {
  if (!attr) attr = dc;
  if (attr == dc && (GetDeviceCaps(dc, TECHNOLOGY) & 1) != 0 && w <= 1) return 0;
  // A width of 1 gives 6.25 at 600 dpi, cut to 6, and stays 1 at 72 dpi.
  return int(w * std::max(1.0, GetDeviceCaps(attr, LOGPIXELSX) / 96.0));
}

int GraticulePenWidth(HDC dc) {
  if (RasterDisplay(dc)) return 0;
  // Below 254 dpi this comes to 0, which GDI draws one pixel wide: 200 dpi gives 7, then 0.7, then
  // 0.
  return int(double(int(GetDeviceCaps(dc, LOGPIXELSX) / 25.4)) * 0.1);
}

DataGraticleTP::DataGraticleTP(RecordSpanLayout *layout, ItfTrevoDisplaySettings *settings,
                               int channel)
    : ViewPosDependentObject(layout),
      scale(true, 0, 0, true, 1e35),
      displaySettings(settings),
      channel(WORD(channel)) {}

void DataGraticleTP::DrawLevelLines(HDC dc, int x) {
  if (displaySettings && displaySettings->GraticuleStyle() == 0) {
    COLORREF colour = 0;
    displaySettings->GraticuleColour(colour);
    HPEN pen = CreatePen(PS_DOT, RasterDisplay(dc) ? 0 : 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    // Starts at 1, so the first tick gets no line.
    for (size_t i = 1; i < scale.allTicks.size(); ++i) {
      const int y = bounds.top + scale.allTicks[i];
      MoveToEx(dc, lastX, y, nullptr);
      LineTo(dc, x, y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  lastX = x;
}

void DataGraticleTP::DrawSpan(HDC dc, LONGLONG from, LONGLONG to) {
  RecordSpanLayout *layout = Layout();
  IRecordData *data = layout ? layout->RecordData() : nullptr;
  if (!layout || !layout->HasTable() || !data || !displaySettings) return;
  SegPos start = layout->Start();
  if (from > 0) layout->XToPosition(double(from), start);
  const LONGLONG width = bounds.right - bounds.left;
  // From 500 to 700 in bounds 400 wide gives 200; a to of -1 gives 400.
  const LONGLONG w = to != -1 && to - from < width ? to - from : width;
  const LONGLONG xEnd = bounds.left + w;
  const DWORD kind = displaySettings->GraticuleStyle();
  COLORREF colour = 0;
  displaySettings->GraticuleColour(colour);
  const int t = GraticulePenWidth(dc);
  const int height = bounds.bottom - bounds.top;
  const double tpp = layout->TicksPerPixel();
  haveSegment = false;
  int prevEnd = 0;
  for (LONG r = start.segment; r <= layout->End().segment; ++r) {
    SHORT has = 0;
    // prevEnd stays at the last record with data, so a skipped record's stretch gets no level
    // lines.
    if (FAILED(data->HasChannelData(channelKind, DWORD(r), channel, &has)) || !has) continue;
    const LONG tick = r == start.segment ? start.tick : 0;
    const double xr = double(bounds.left) + layout->PositionToX({r, tick}) - double(from);
    // Must run before lastX and scale are set anew, while they still describe the previous record.
    if (haveSegment && kind == 0) DrawLevelLines(dc, prevEnd);
    lastX = int(xr);
    haveSegment = true;
    prevEnd = int(layout->RecordEndToX(r) + bounds.left - double(from));

    TrevoDraw::TimeTicks ticks;
    ticks.Start(*layout, dc, displaySettings->TimeFormat(), tpp, {r, tick}, int(xr), timeOffset);
    UnitConvRep *rep = nullptr;
    conversion = UnitConvHandle();
    if (data->GetUnitsConversion(0xC0000000, DWORD(r), channel, &rep) == S_OK && rep)
      conversion.Adopt(rep);
    else
      UnitConvHandle::InitDefault(conversion);
    scale.SetFromChannel(pixelsPerUnit, negOffset, conversion, height);
    scale.Draw(dc, nullptr, true);

    // The loop stops short of this value, so the 1 added to xEnd lets a tick on xEnd itself be
    // drawn.
    const double stop = std::min<double>(
        {double(prevEnd), double(bounds.right), double(xEnd + 1)});
    // The lower limit keeps the loop's step above zero; with a zero step it would never end.
    if (ticks.minorPixels > 0.001 && kind <= 1) {
      // GDI draws dots only at a width of 1 or less, so a t of 2 is cut to 1.
      HPEN pen = kind == 0 ? CreatePen(PS_DOT, std::min(t, 1), colour)
                           : CreatePen(PS_SOLID, t, colour);
      HGDIOBJ old = SelectObject(dc, pen);
      for (double tx = ticks.firstTickX; tx < stop; tx += ticks.minorPixels) {
        const int at = int(tx);
        if (kind == 0) {
          MoveToEx(dc, at, bounds.top, nullptr);
          LineTo(dc, at, bounds.bottom);
        } else {
          for (size_t i = 1; i < scale.allTicks.size(); ++i) {
            const int y = bounds.top + scale.allTicks[i];
            MoveToEx(dc, at, y, nullptr);
            // LineTo leaves out its end point, so this marks just the crossing.
            LineTo(dc, at, y + 1);
          }
        }
      }
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    if (prevEnd >= bounds.right) break;
  }
  if (haveSegment && kind == 0) DrawLevelLines(dc, prevEnd);
}

}  // namespace TrevoLib
