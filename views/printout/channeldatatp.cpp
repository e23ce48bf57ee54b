/*
 * Draws one channel's trace on a printed page, and the comment marks of the page's time scale, by
 * filling in parameters for shared drawing loops. Draw first sets channelKind from the channel's
 * settings; Span, the graticule and DrawRecordGap depend on that value, so it has to come before
 * them. The graticule goes down first, the trace over it and the comment marks last. While the
 * trace is drawn, the output object is given a callback into DrawRecordGap for the gaps.
 */
#include "views/printout/channeldatatp.h"

#include <algorithm>

namespace TrevoLib {

namespace {

// Limits a 64-bit x to the 32-bit range of the span's fields, since a plain cast would wrap:
// 3000000000 becomes 2147483647, not a negative number.
LONG ClampToInt(LONGLONG v) {
  return LONG(std::clamp<LONGLONG>(v, -2147483647LL - 1, 2147483647LL));
}

}  // namespace

DWORD ChannelKindFor(int interpType) { return interpType == 2 ? 0xC0000000 : 0xC0000100; }

TrevoDraw::TraceRules PrintoutTraceRules(int interpType) {
  TrevoDraw::TraceRules rules;
  rules.nanColumnBreaks = true;
  rules.nanColumnIsGap = true;
  rules.partClampAfterTop = true;
  rules.channelKind = ChannelKindFor(interpType);
  return rules;
}

ChannelDataTP::ChannelDataTP(RecordSpanLayout *layout, int channel,
                             ItfTrevoDisplaySettings *settings)
    : ViewPosDependentObject(layout),
      displaySettings(settings),
      graticule(layout, settings, channel),
      channel(channel) {}

void ChannelDataTP::SetBounds(const RECT &rect) {
  TrevoDrawingObj::SetBounds(rect);
  graticule.SetBounds(rect);
}

TrevoDraw::TraceSpan ChannelDataTP::Span() const {
  TrevoDraw::TraceSpan span;
  span.layout = viewPos;
  span.records = Layout() ? Layout()->RecordData() : nullptr;
  span.channel = channel;
  span.pixelsPerUnit = pixelsPerUnit;
  span.offset = unitOffset;
  span.bounds = bounds;
  span.xOffset = ClampToInt(drawFromX);
  span.xEnd = ClampToInt(drawToX);
  // Maps the kind back to an interpolation type. ChannelKindFor tells only 2 apart, so 0 stands
  // for the rest: 0xC0000100 gives 0, which gives 0xC0000100 again.
  span.rules = PrintoutTraceRules(channelKind == 0xC0000000 ? 2 : 0);
  return span;
}

void ChannelDataTP::Draw(owl::TDC &tdc, DWORD) {
  RecordSpanLayout *layout = Layout();
  if (!layout || !layout->HasTable() || !layout->RecordData()) return;
  HDC dc = tdc.GetHDC();
  // A negative channel reads the settings of channel 0. Without settings the pen is black, its
  // nominal width is 1, and channelKind keeps its earlier value.
  ChannelDisplayInfo *entry =
      displaySettings ? &displaySettings->ChannelInfo(UINT(std::max(channel, 0))) : nullptr;
  if (entry) channelKind = ChannelKindFor(entry->InterpType());
  const int width = PrintoutPenWidth(entry ? int(entry->style) : 1, dc, tdc.GetAttributeHDC());
  TrevoDraw::ClipToRect(dc, bounds);
  if (displaySettings && displaySettings->GraticuleShown() && drawGraticule) {
    graticule.pixelsPerUnit = pixelsPerUnit;
    graticule.negOffset = -unitOffset;
    graticule.channelKind = channelKind;
    graticule.DrawSpan(dc, drawFromX, drawToX);
  }
  HPEN pen = CreatePen(PS_SOLID, width, entry ? entry->colour : RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  TrevoDraw::DCTraceOutput out(dc,
                               [this](HDC d, int x, LONG record) { DrawRecordGap(d, x, record); });
  const bool points = entry && entry->DrawFlag() == 0;
  // At one tick per pixel or fewer the line loop is used; at 20 ticks per pixel many ticks share
  // an x, so the column loop takes over. Points go through the line loop at any density.
  if (layout->TicksPerPixel() <= 1.0 || points)
    TrevoDraw::DrawTraceLines(Span(), points, out);
  else
    TrevoDraw::DrawTraceColumns(Span(), out);
  if (commentData && displaySettings) {
    ChannelCommentsOverlayTP overlay(layout, commentData, displaySettings, channel);
    overlay.SetBounds(bounds);
    overlay.drawFromX = drawFromX;
    overlay.drawToX = drawToX;
    overlay.currentComment = activeComment;
    overlay.labelOtherChannels = labelComments;
    overlay.include = true;
    overlay.source = commentSource;
    overlay.Draw(tdc, 0);
  }
  SelectClipRgn(dc, nullptr);
  // The pen has to leave the DC before DeleteObject, as GDI does not delete a selected pen.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void ChannelDataTP::DrawRecordGap(HDC dc, int x, LONG record) {
  RecordSpanLayout *layout = Layout();
  IRecordData *data = layout ? layout->RecordData() : nullptr;
  if (!data) return;
  CComPtr<ITrevoData2> blocks;
  if (FAILED(data->QueryInterface(IID_ITrevoData2, reinterpret_cast<void **>(&blocks))) || !blocks)
    return;
  TrevoDraw::GapMark m;
  m.data = blocks;
  blocks->GetRecordFirstBlock(DWORD(record), &m.block);
  m.channel = channel;
  m.bounds = bounds;
  m.pixelsPerUnit = pixelsPerUnit;
  m.offset = unitOffset;
  m.lineWidth = layout->separatorWidth;
  m.narrowInset = layout->separatorInsetLeft;
  m.wideInset = layout->separatorInsetRight;
  m.wideGap = layout->wideGap;
  m.lines = !displaySettings || displaySettings->LinesBetweenBlocks();
  // Stays 0 if the query fails without writing it, so the gap then gets no scales.
  SHORT has = 0;
  data->HasChannelData(channelKind, DWORD(record), DWORD(channel), &has);
  m.scales = drawScaleInGaps && has != 0;
  TrevoDraw::DrawGapMark(dc, x, m);
}

TrevoTimeScaleTP::TrevoTimeScaleTP(ItfTrevoDisplaySettings *settings, RecordSpanLayout *layout,
                                   ZELData::TrevoMemData *commentData)
    : TrevoTimeScale(layout, commentData, settings) {
  roundTicks = false;
}

// Builds a new overlay for each call, so the bounds, offsets, current comment and source are those
// the scale holds at that moment.
void TrevoTimeScaleTP::DrawCommentMarks(owl::TDC &dc, DWORD flags) {
  ChannelCommentsOverlayTP overlay(static_cast<RecordSpanLayout *>(viewPos), data,
                                   displaySettings, -1);
  overlay.SetBounds(bounds);
  overlay.drawFromX = xOffset;
  overlay.drawToX = xEnd;
  overlay.include = true;
  overlay.labelOtherChannels = false;
  overlay.currentComment = currentComment;
  overlay.source = commentSource;
  overlay.Draw(dc, flags);
}

}  // namespace TrevoLib
