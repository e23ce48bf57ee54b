// One printed page of recorded data: an optional centred title, a column of rotated channel
// titles, one band per shown channel (amplitude scale, trace with graticule and comment marks,
// axis), the time scale below the bands and dotted comment lines across them. Lengths come from
// the device's resolution: vertical ones from LOGPIXELSY, horizontal ones from LOGPIXELSX.
//
// Callers set the bounds, then Layout, SetDrawFromX and Draw. Threads: GUI thread only. The
// layout, the display settings, the header info and the data outlive the page; the page owns
// its channels, time scale and fonts.
#pragma once

#include <memory>
#include <vector>

#include "controls/ui/metricfont.h"
#include "printing/clipboard/channelsinfo.h"
#include "views/drawing/graticule.h"
#include "views/printout/channeldatatp.h"

namespace TrevoLib {

struct PageHeaderInfo {
  ZEL::String title;
  bool showTitle = false;
  bool secondFlag = false;
  bool showChannelTitles = true;
  bool showScales = true;
  bool overlay = false;  // all channels in one band
  int pageNumber = 1;    // 1-based
  int pageCount = 1;
  int reserved = 0;
};

// The channel-kind word of the units-text query of channel titles.
inline constexpr DWORD kUnitsTextKind = 0xC0002000;

class TrevoChannelTP : public TrevoDraw::ViewPosDependentObject,
                       public TrevoDraw::TrevoDrawingObj,
                       public TrevoDraw::TrevoChannelMetrics {
 public:
  TrevoChannelTP(RecordSpanLayout *layout, int channel, ItfTrevoDisplaySettings *settings,
                 const ChannelsDisplayInfo::Range &displayRange);

  // The band's rectangles on dc, handed to its parts.
  void Layout(HDC dc);
  void Draw(owl::TDC &dc, DWORD flags) override;
  // Drawing starts at x of the span; the amplitude scale fits the display range to the
  // conversion of the first record from there that holds the channel's data.
  void SetDrawFromX(LONGLONG x);
  RecordSpanLayout *SpanLayout() const { return static_cast<RecordSpanLayout *>(viewPos); }

  ChannelsDisplayInfo::Range displayRange;
  TrevoDraw::DataScale dataScale;
  ChannelDataTP data;
  TrevoDraw::TrevoAxis axis;
  ItfTrevoDisplaySettings *displaySettings;
  LONGLONG drawFromX = 0;
  LONGLONG dataWidth = 0;
  int scaleRight = 0, dataLeft = 0, bandRight = 0;
  int axisHeight = 0;
  int dataOffset = 0;  // the page places its time scale by it
  int channel;
  RECT scaleRect{}, dataBandRect{}, axisRect{};
  bool showScale = true;
  bool showScaleAndGrid = true;
  bool isFirst = false;
};

class TrevoPageTP : public TrevoDraw::ViewPosDependentObject, public TrevoDraw::TrevoDrawingObj {
 public:
  // commentData: the recording whose comment marks the page draws (null: none).
  TrevoPageTP(RecordSpanLayout *layout, const ChannelsDisplayInfo &channels,
              const PageHeaderInfo *pageInfo, ItfTrevoDisplaySettings *settings,
              ZELData::TrevoMemData *commentData = nullptr);

  void Layout(HDC dc);
  void Draw(owl::TDC &dc, DWORD flags) override;
  void SetDrawFromX(LONGLONG x);
  void DrawChannelTitle(HDC dc, int channel);
  void DrawCommentLines(HDC dc);
  // The start date and time of each record above the bands where it fits.
  void DrawRecordLabels(HDC dc);
  // The label of record at tick (the date, a blank, the time of day; " UT" for UTC).
  std::u16string RecordLabel(LONG record, LONG tick) const;

  // The band of channel (null when it is not shown).
  TrevoChannelTP *Channel(size_t channel) const {
    return channel < channels.size() ? channels[channel].get() : nullptr;
  }
  // The first shown channel's data width (0 when none is shown).
  LONGLONG FirstDataWidth() const;

  const PageHeaderInfo *pageInfo;
  ItfTrevoDisplaySettings *displaySettings;
  ChannelsDisplayInfo channelsInfo;
  std::vector<std::unique_ptr<TrevoChannelTP>> channels;
  std::unique_ptr<TrevoTimeScaleTP> timeScale;
  std::unique_ptr<MetricFont> titleFont, labelFont, channelTitleFont, headerFont;
  RECT titleRect{}, headerRect{}, channelsRect{};
  int labelBaseline = 0;
  POINT timeScaleCorner{};
  LONGLONG drawFromX = 0;
  LONGLONG drawToX = -1;
  ZELData::TrevoMemData *commentData;

 private:
  // The span drawn: its start and end positions.
  void SpanEnds(SegPos &start, SegPos &end) const;
  RecordSpanLayout *SpanLayout() const { return static_cast<RecordSpanLayout *>(viewPos); }
};

}  // namespace TrevoLib
