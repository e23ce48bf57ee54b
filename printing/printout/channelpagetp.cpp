/*
 * Lays out and draws a printed page of channel bands on a device context. The page's Layout
 * divides its bounds from top to bottom, sets the bounds of the bands and lays them out;
 * SetDrawFromX then picks the part of the span to show and fits the amplitude scales, which needs
 * the trace heights from the layout. Draw repeats the layout for its own device context but does
 * not refit the scales. Comment lines and record labels come last, because they take their left
 * edge from the time scale, whose final bounds depend on the bands' data offset.
 */
#include "printing/printout/channelpagetp.h"

#include <algorithm>
#include <string>

#include "utility/locale/zeltime.h"

namespace TrevoLib {

namespace {

// The pixels of a millimetre of the device: trunc(LOGPIXELS / 25.4).
int PixelsPerMm(HDC dc, int index) { return int(GetDeviceCaps(dc, index) / 25.4); }

// Measures with the font selected in dc, so the caller selects its font first. The size stays 0 by
// 0 if the call fails.
SIZE Extent(HDC dc, const std::u16string &text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  return size;
}

}  // namespace

// ---- TrevoChannelTP --------------------------------------------------------------------------

TrevoChannelTP::TrevoChannelTP(RecordSpanLayout *layout, int channel,
                               ItfTrevoDisplaySettings *settings,
                               const ChannelsDisplayInfo::Range &range)
    : ViewPosDependentObject(layout),
      displayRange(range),
      data(layout, channel, settings),
      displaySettings(settings),
      channel(channel) {}

void TrevoChannelTP::Layout(HDC dc) {
  // The margin between scale and data is horizontal: half a millimetre of LOGPIXELSX.
  LayoutScaleAndTrace(dc, bounds);
  const int width = bounds.right - bounds.left;
  // A hidden scale gives its width to the data. With 1000 pixels of width, a scale of 80 and a
  // margin of 12, the data get 908 pixels; without the scale they get 988.
  const int s = showScale ? scaleWidth : 0;
  scaleRight = bounds.left + s;
  dataOffset = halfMmX + s;
  dataLeft = bounds.left + dataOffset;
  dataWidth = width - dataOffset;
  bandRight = bounds.right;
  axisHeight = bounds.bottom - bounds.top - 1;
  scaleRect = RECT{bounds.left, bounds.top, scaleRight, bounds.top + traceHeight};
  dataBandRect = RECT{dataLeft, bounds.top, bandRight, bounds.top + traceHeight};
  axisRect = RECT{scaleRight, bounds.top, bandRight, bounds.top + axisHeight};
  dataScale.x = dataScale.y = 0;
  dataScale.CreateFonts(dc);
  dataScale.SetBounds(scaleRect);
  data.graticule.scale.CreateFonts(dc);
  // Handed over again at each layout, so that the trace keeps the start chosen in SetDrawFromX.
  data.drawFromX = drawFromX;
  data.SetBounds(dataBandRect);
  axis.SetBounds(axisRect);
}

// Needs a layout first: with a trace height of 0 the search for units is skipped and the scale
// keeps its range. The search begins at the record under x, or at the start of the span when x is
// 0 or less. If no record up to the end has data for the channel, the earlier range stays as well.
void TrevoChannelTP::SetDrawFromX(LONGLONG x) {
  drawFromX = x;
  data.drawFromX = x;
  RecordSpanLayout *layout = SpanLayout();
  IRecordData *records = layout ? layout->RecordData() : nullptr;
  SegPos p = layout ? layout->Start() : SegPos{};
  if (layout && x > 0) layout->XToPosition(double(x), p);
  if (records && layout->HasTable() && traceHeight != 0) {
    for (LONG r = p.segment; r <= layout->End().segment; ++r) {
      SHORT has = 0;
      if (FAILED(records->HasChannelData(kRecordLengthKind, DWORD(r), DWORD(channel), &has)) ||
          !has)
        continue;
      UnitConvHandle units;
      UnitConvRep *rep = nullptr;
      if (records->GetUnitsConversion(kRecordLengthKind, DWORD(r), DWORD(channel), &rep) == S_OK &&
          rep)
        units.Adopt(rep);
      else
        UnitConvHandle::InitDefault(units);
      // The first record with data decides the units for the whole band, so later records with
      // another conversion do not change the scale.
      dataScale.SetRangeAndUnits(displayRange[0], displayRange[1], units, traceHeight);
      break;
    }
  }
  // The trace follows the amplitude scale.
  data.pixelsPerUnit = dataScale.pixelsPerDataUnit;
  // The trace is placed by an offset added to the value, hence the negated origin of the scale.
  data.unitOffset = -dataScale.originValue;
}

void TrevoChannelTP::Draw(owl::TDC &dc, DWORD flags) {
  // The graticule goes with the scale: turning off either switch removes both, and also the scale
  // drawn in gaps.
  data.drawScaleInGaps = data.drawGraticule = showScale && showScaleAndGrid;
  Layout(dc.GetHDC());
  if (traceHeight != 0) {
    if (showScale && showScaleAndGrid) dataScale.Draw(dc, flags);
    data.Draw(dc, flags);
  }
  axis.Draw(dc, flags);
}

// ---- TrevoPageTP -----------------------------------------------------------------------------

TrevoPageTP::TrevoPageTP(RecordSpanLayout *layout, const ChannelsDisplayInfo &info,
                         const PageHeaderInfo *header, ItfTrevoDisplaySettings *settings,
                         ZELData::TrevoMemData *comments)
    : ViewPosDependentObject(layout),
      pageInfo(header),
      displaySettings(settings),
      channelsInfo(info),
      commentData(comments) {
  // One slot per channel, hidden ones included and left null, so that the index is the channel
  // number. Loops over the bands must therefore test for null.
  channels.resize(channelsInfo.Count());
  bool first = true;
  for (size_t i = 0; i < channelsInfo.Count(); ++i) {
    if (!channelsInfo.Shown(i)) continue;
    auto band = std::make_unique<TrevoChannelTP>(layout, int(i), settings, channelsInfo.RangeOf(i));
    band->showScale = pageInfo ? pageInfo->showScales : true;
    band->isFirst = first;
    // Comment labels belong to the first shown band alone; otherwise they would be repeated in
    // each band down the page.
    band->data.labelComments = first;
    band->data.commentData = commentData;
    first = false;
    channels[i] = std::move(band);
  }
  timeScale = std::make_unique<TrevoTimeScaleTP>(settings, layout, commentData);
}

// The width is set by the band's Layout, so before that the result is 0 even with channels shown.
LONGLONG TrevoPageTP::FirstDataWidth() const {
  for (const auto &band : channels)
    if (band) return band->dataWidth;
  return 0;
}

void TrevoPageTP::Layout(HDC dc) {
  titleFont = std::make_unique<MetricFont>(dc, 12);
  labelFont = std::make_unique<MetricFont>(dc, 10);
  channelTitleFont = std::make_unique<MetricFont>(dc, 10, 900);
  headerFont = std::make_unique<MetricFont>(dc, 10);
  TrevoDraw::TimeScaleMetrics metrics;
  metrics.Measure(dc);
  const int mmY = PixelsPerMm(dc, LOGPIXELSY);
  int y = bounds.top;
  if (pageInfo && pageInfo->showTitle) {
    HGDIOBJ old = SelectObject(dc, titleFont->GetHandle());
    const SIZE size = Extent(dc, pageInfo->title.ToStdWString());
    SelectObject(dc, old);
    titleRect = RECT{bounds.left, y, bounds.right, y + size.cy + 4 * mmY};
    y = titleRect.bottom;
  } else {
    titleRect = RECT{};
  }
  // The strip between the title and the bands is one header line high. Its lower edge is both the
  // top of the bands and the line on which the bottom-aligned record labels stand.
  labelBaseline = y + headerFont->TextHeight();
  const int gap = mmY * 5;
  const bool titles = !pageInfo || pageInfo->showChannelTitles;
  channelsRect = bounds;
  if (titles) channelsRect.left += channelTitleFont->TextHeight() + 2;
  channelsRect.top = labelBaseline;
  channelsRect.bottom -= metrics.totalHeight;
  timeScaleCorner = POINT{channelsRect.left, channelsRect.bottom};
  int n = 0;
  for (const auto &band : channels) n += band != nullptr;
  // The gaps lie between bands, so n bands have n - 1 of them. Three bands in 1000 pixels with
  // gaps of 40 share 920.
  const int available = (channelsRect.bottom - channelsRect.top) - (n > 0 ? n - 1 : 0) * gap;
  const bool overlay = pageInfo && pageInfo->overlay;
  int top = channelsRect.top, seen = 0;
  for (size_t i = 0; i < channels.size(); ++i) {
    TrevoChannelTP *band = channels[i].get();
    if (!band) continue;
    ++seen;
    if (overlay) {
      band->SetBounds(channelsRect);
      // Bands laid over one another would draw their scales on the same spot, so scale and
      // graticule are shown just for a single channel. Both switches are set before the band's
      // Layout, which reads showScale.
      band->showScale = n == 1;
      band->showScaleAndGrid = n == 1 && band->isFirst;
    } else {
      // The last band runs to the bottom edge and takes up what truncation lost. With 920 pixels
      // in three equal shares, the first two get 306 and the last 308.
      const int bottom = seen == n ? channelsRect.bottom
                                   : top + int(float(available) * channelsInfo.Height(i));
      band->SetBounds(RECT{channelsRect.left, top, channelsRect.right, bottom});
      top = bottom + gap;
    }
    band->Layout(dc);
  }
  timeScale->SetBounds(RECT{channelsRect.left, channelsRect.bottom, channelsRect.right, bounds.bottom});
}

void TrevoPageTP::SetDrawFromX(LONGLONG x) {
  drawFromX = x;
  for (auto &band : channels)
    if (band) band->SetDrawFromX(x);
  timeScale->xOffset = int(std::clamp<LONGLONG>(x, INT32_MIN, INT32_MAX));
}

void TrevoPageTP::SpanEnds(SegPos &start, SegPos &end) const {
  RecordSpanLayout *layout = SpanLayout();
  // A drawToX of -1 means no set end. With drawFromX 2000, drawToX 2500 and a page 1000 wide, the
  // span is 500 wide; if the end lies a page width or more away, the first band's data width is
  // used.
  const LONGLONG width = drawToX != -1 && drawToX - drawFromX < bounds.right - bounds.left
                             ? drawToX - drawFromX
                             : FirstDataWidth();
  start = end = layout->Start();
  if (drawFromX > 0) layout->XToPosition(double(drawFromX), start);
  if (drawFromX + width > 0) layout->XToPosition(double(drawFromX + width), end);
}

void TrevoPageTP::DrawChannelTitle(HDC dc, int ch) {
  TrevoChannelTP *band = Channel(size_t(ch));
  if (!band || !displaySettings) return;
  // The title runs up the page, so its length is held against the band's height.
  // GetTextExtentPoint32W measures as if the text were horizontal, which makes cx the length along
  // the rotated line.
  const int h = band->dataBandRect.bottom - band->dataBandRect.top;
  HGDIOBJ oldFont = SelectObject(dc, channelTitleFont->GetHandle());
  ZEL::String name;
  std::u16string title = displaySettings->ChannelTitle(name, UINT(ch)).ToStdWString();
  RecordSpanLayout *layout = SpanLayout();
  if (IRecordData *data = layout->RecordData()) {
    SegPos from = layout->Start();
    if (drawFromX > 0) layout->XToPosition(double(drawFromX), from);
    for (LONG r = from.segment; r <= layout->End().segment; ++r) {
      ZEL::String units;
      if (data->GetUnitsText(kUnitsTextKind, DWORD(r), DWORD(ch), &units) == S_OK) {
        title += u" (" + units.ToStdWString() + u")";
        break;
      }
    }
  }
  const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
  if (Extent(dc, title).cx > h && title.size() >= 2) {
    // The first prefix that is too long ends the search, and the one before it is kept with dots:
    // if 9 characters overflow, 8 remain. If even one character is too long, the title becomes
    // empty and is not drawn.
    for (size_t n = 1; n < title.size(); ++n) {
      if (Extent(dc, title.substr(0, n)).cx > h) {
        title = n - 1 == 0 ? std::u16string() : title.substr(0, n - 1) + u"...";
        break;
      }
    }
  }
  if (!title.empty())
    TextOutW(dc, bounds.left + 1, band->dataBandRect.top + h / 2, title.c_str(), int(title.size()));
  SetTextAlign(dc, oldAlign);
  SelectObject(dc, oldFont);
}

void TrevoPageTP::DrawCommentLines(HDC dc) {
  RecordSpanLayout *layout = SpanLayout();
  if (!layout->HasTable() || !commentData) return;
  SegPos start, end;
  SpanEnds(start, end);
  MetricFont font(dc, 10);
  HGDIOBJ oldFont = SelectObject(dc, font.GetHandle());
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const LONGLONG left = timeScale->Bounds().left;
  for (PrintCommentIterator walk(commentData, *layout, start, end, -1, true); walk.Current();
       walk.Next()) {
    double cx = 0;
    walk.Current(&cx);
    // Turns a position in the span into a device position: with left 200 and drawFromX 5000, a
    // comment at 5300 is drawn at 500.
    const int x = int(left + LONGLONG(cx) - drawFromX);
    MoveToEx(dc, x, channelsRect.top, nullptr);
    LineTo(dc, x, channelsRect.bottom);
  }
  // The old pen goes back first, because GDI must not delete a pen that is still selected in a
  // device context.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
}

std::u16string TrevoPageTP::RecordLabel(LONG record, LONG tick) const {
  TrevoDraw::SegmentTime time;
  if (!SpanLayout()->TimeOf(record, time)) return {};
  // The time format with its mode forced to clock time.
  const DWORD word = ((displaySettings ? displaySettings->TimeFormat() : 2) & 0xFFFFFF03u) | 3;
  const bool utc = (word & 0x40000000u) != 0;
  TimeDate when;
  // The start time belongs to the tick preTrigger, so earlier ticks give earlier times. With
  // preTrigger 100 and 0.001 seconds per tick, tick 0 is 0.1 seconds before the start time.
  when.seconds = time.record.startTime + double(tick - time.record.preTrigger) * time.secondsPerTick;
  when.utcOffset = time.record.offset;
  ZEL::String text;
  ZEL::FormatDateTime(when, text, utc, 0, false);
  std::u16string label = text.ToStdWString();
  if (utc) label += u" UT";
  return label;
}

void TrevoPageTP::DrawRecordLabels(HDC dc) {
  RecordSpanLayout *layout = SpanLayout();
  if (!layout->HasTable()) return;
  SegPos start, end;
  SpanEnds(start, end);
  HGDIOBJ oldFont = SelectObject(dc, headerFont->GetHandle());
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
  const LONGLONG left = timeScale->Bounds().left;
  const bool firstPage = !pageInfo || pageInfo->pageNumber == 1;
  for (LONG r = start.segment; r <= end.segment; ++r) {
    const bool startRecord = r == start.segment;
    // A record continued from an earlier page gets no second label: page 2 starting at tick 500
    // leaves its first record unlabelled. The first page labels its start at any tick, with the
    // time of that tick.
    if (startRecord && !(start.tick == 0 || firstPage)) continue;
    const bool pageStart = startRecord && firstPage;
    const std::u16string label = RecordLabel(r, pageStart ? start.tick : 0);
    if (label.empty()) continue;
    const LONGLONG x =
        pageStart ? left + 5
                  : LONGLONG(double(left - drawFromX) + layout->TableEntry(r) - layout->Origin() +
                             layout->GapBefore(r));
    const LONGLONG w = Extent(dc, label).cx;
    // A label that would reach the right edge of the page is left out whole, not cut.
    if (x + w >= bounds.right) continue;
    if (r + 1 < end.segment &&
        x + w > LONGLONG(double(left - drawFromX) + layout->TableEntry(r + 1) - layout->Origin()))
      continue;
    TextOutW(dc, int(x), labelBaseline, label.c_str(), int(label.size()));
  }
  SetTextAlign(dc, oldAlign);
  SelectObject(dc, oldFont);
}

void TrevoPageTP::Draw(owl::TDC &tdc, DWORD flags) {
  HDC dc = tdc.GetHDC();
  Layout(dc);
  const bool overlay = pageInfo && pageInfo->overlay;
  if (pageInfo && pageInfo->showTitle) {
    const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
    HGDIOBJ old = SelectObject(dc, titleFont->GetHandle());
    const std::u16string title = pageInfo->title.ToStdWString();
    TextOutW(dc, (titleRect.left + titleRect.right) / 2, titleRect.top, title.c_str(),
             int(title.size()));
    SelectObject(dc, old);
    SetTextAlign(dc, oldAlign);
  }
  int n = 0;
  for (const auto &band : channels) n += band != nullptr;
  const bool titles = !pageInfo || pageInfo->showChannelTitles;
  int lastOffset = 0;
  for (size_t i = 0; i < channels.size(); ++i) {
    if (!channels[i]) continue;
    // Overlaid channels would write their titles over each other in the one column, so an overlay
    // has a title just when a single channel is shown.
    if (titles && (!overlay || n == 1)) DrawChannelTitle(dc, int(i));
    channels[i]->Draw(tdc, flags);
    // The offset of the last shown band places the time scale; it stays 0 when no channel is
    // shown.
    lastOffset = channels[i]->dataOffset;
  }
  // The time axis starts under the data.
  timeScale->SetBounds(RECT{channelsRect.left + lastOffset, channelsRect.bottom,
                            channelsRect.right, bounds.bottom});
  timeScale->Draw(tdc, flags);
  if (displaySettings && displaySettings->ShowComments() && displaySettings->DrawCommentLines())
    DrawCommentLines(dc);
  if (SpanLayout()->HasTable()) DrawRecordLabels(dc);
}

}  // namespace TrevoLib
