// The channel printout: a span of recorded data, with the channels, heights and ranges a view
// shows, printed as one page drawn by a TrevoPageTP, the span fitted to the width of the page's
// data area. A framework printout: the printer object counts its pages and draws them.
//
// Threads: GUI thread only. Holds the record data; the display settings and the comment data
// outlive the printout.
#pragma once

#include <memory>

#include "printing/printout/channelpagetp.h"
#include "views/printout/vekprintout.h"

namespace TrevoLib {

struct PrintOutOptions {
  ZEL::String title;
  ZEL::String footerText;  // of the decorated printout
  bool showScales = true;
  bool overlayChannels = false;
  bool commentList = false;
  bool reserved1 = true;
  bool pageNumbers = false;      // option bit 1
  bool reserved2 = true;
  bool footerDecoration = false;  // option bit 2
};

class TrevoChannelPrintoutTP final : public VEKPrintout, public PrintOutOptions {
 public:
  TrevoChannelPrintoutTP(const PrintOutOptions &options, const ChannelsDisplayInfo &channels,
                         ItfTrevoDisplaySettings *settings, IRecordData *data, SegPos start,
                         SegPos end, const RECT &target, ZELData::TrevoMemData *commentData);

  // A new layout on the drawing DC, fitted to a band's data width over the target; 1 page.
  int Paginate() override;
  void DrawPage(int page, owl::TDC &dc, const RECT &rect) override;

  const ChannelsDisplayInfo &Channels() const { return m_channels; }
  RecordSpanLayout *SpanLayout() const { return m_layout.get(); }

 protected:
  ~TrevoChannelPrintoutTP() override;

 private:
  ChannelsDisplayInfo m_channels;
  IRecordData *m_data;
  SegPos m_start, m_end;
  ItfTrevoDisplaySettings *m_settings;
  std::unique_ptr<RecordSpanLayout> m_layout;
  int m_pageCount = 0;
  RECT m_target;
  ZELData::TrevoMemData *m_commentData;
};

}  // namespace TrevoLib
