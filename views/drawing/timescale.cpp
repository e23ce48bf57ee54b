/*
 * Draws the time axis under the traces, with ticks and labels that start afresh at each record.
 * Draw finds the first visible position, clips to its bounds and walks from record to record,
 * letting TimeTicks supply the spacing and first tick. Comment marks come last, through an overlay
 * that shares the same layout and offsets. Text is measured on the attribute device while the
 * output goes to the drawing device.
 */
#include "views/drawing/timescale.h"

#include <cmath>
#include <string>

#include "platform/base/saturate.h"
#include "controls/ui/metricfont.h"

namespace TrevoDraw {

TrevoTimeScale::TrevoTimeScale(SpanLayout *layout, ZELData::TrevoMemData *data,
                               ItfTrevoDisplaySettings *settings)
    : ViewPosDependentObject(layout), displaySettings(settings), data(data) {}

void TrevoTimeScale::Draw(owl::TDC &tdc, DWORD flags) {
  const SpanLayout &layout = *viewPos;
  if (!viewPos || !layout.HasTable() || !displaySettings) return;
  HDC dc = tdc.GetHDC();
  HDC attr = tdc.GetAttributeHDC();
  TimeScaleMetrics metrics;
  metrics.Measure(attr);
  const VisibleSpan visible = FirstVisible(layout, bounds, xOffset, xEnd);
  if (!visible.first.Valid()) return;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The path only describes the rectangle for the clip and is not stroked. The clip cuts off
  // labels that are centred near an edge.
  BeginPath(dc);
  MoveToEx(dc, bounds.left, bounds.top, nullptr);
  LineTo(dc, bounds.right, bounds.top);
  LineTo(dc, bounds.right, bounds.bottom);
  LineTo(dc, bounds.left, bounds.bottom);
  CloseFigure(dc);
  EndPath(dc);
  SelectClipPath(dc, RGN_COPY);
  MetricFont font(attr, 10);
  HGDIOBJ oldFont = SelectObject(dc, font.GetHandle());
  const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);

  const double tpp = layout.TicksPerPixel();
  const LONG count = layout.SegmentCount();
  SegPos at = visible.first;
  bool pastRight = false;
  while (!pastRight && at.Valid() && at.segment <= layout.End().segment) {
    // Adds the gap, the record's table entry and the tick's own pixels, then takes off the scroll.
    // With records of 500 pixels and a 9-pixel gap, the second starts at 9 + 500 = 509.
    const double x = bounds.left +
                     (layout.GapBefore(at.segment) + layout.TableEntry(at.segment) + at.tick / tpp -
                      layout.Origin()) -
                     xOffset;
    TimeTicks ticks;
    ticks.labelTime.SetDecimalPlaces(6);
    ticks.labelTime.halfUnit = 0.51e-6;
    // A step near zero would keep the loop below running almost without end, so such a record gets
    // no ticks.
    if (ticks.Start(layout, attr, displaySettings->TimeFormat(), tpp, at, int(x), timeOffset) &&
        ticks.minorPixels > 0.001) {
      const double recordEnd = layout.RecordEndPixel(at.segment) + bounds.left - xOffset;
      double px = ticks.firstTickX;
      for (; px < bounds.right && px < recordEnd; px += ticks.minorPixels) {
        // Whole pixels nearest the tick: steps summed in floating point land a hair short.
        const int tx = qv::SaturatingCast<int>(roundTicks ? std::round(px) : px, 0);
        int length = metrics.minorTickLength;
        // The label is drawn before its time moves on to the next major tick. The counter is
        // refilled and then lowered in the same pass, so 4 subdivisions leave 3 minor ticks in
        // between.
        if (ticks.ticksToNextMajor == 0) {
          const WCHAR *text = ticks.labelTime.ToStaticText();
          TextOutW(dc, tx, bounds.top + metrics.labelTop, text,
                   int(std::char_traits<char16_t>::length(text)));
          ticks.labelTime.AddSeconds(ticks.majorSeconds);
          ticks.ticksToNextMajor = int(ticks.subdivisions);
          length = metrics.majorTickLength;
        }
        MoveToEx(dc, tx, bounds.top, nullptr);
        LineTo(dc, tx, bounds.top + length);
        --ticks.ticksToNextMajor;
      }
      // Tells apart the two ways out of the loop: at the right edge the drawing is finished, at
      // the record's end the next record follows.
      pastRight = px >= bounds.right;
    }
    // The next record's first segment.
    LONG next = at.segment + 1;
    while (next < count && !layout.Segment(next).startsRecord) ++next;
    at = next < count ? SegPos{next, 0} : SegPos{};
  }

  // Runs before the clip is removed, so the marks are cut to the axis as well.
  if (displaySettings->ShowComments() && showComments && data) DrawCommentMarks(tdc, flags);
  SelectClipRgn(dc, nullptr);
  SetTextAlign(dc, oldAlign);
  SelectObject(dc, oldFont);
  // GDI does not delete a pen that is still selected, so the old one goes back first.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// The overlay lives for this one call and takes over the axis's bounds and scroll, which puts each
// mark at the same x as the ticks.
void TrevoTimeScale::DrawCommentMarks(owl::TDC &tdc, DWORD flags) {
  ChannelCommentsOverlay overlay(viewPos, data, displaySettings, -1);
  overlay.SetBounds(bounds);
  overlay.xOffset = xOffset;
  overlay.xEnd = xEnd;
  overlay.include = true;
  overlay.labelOtherChannels = false;
  overlay.currentComment = currentComment;
  overlay.source = commentSource;
  overlay.Draw(tdc, flags);
}

}  // namespace TrevoDraw
