// The printout's comment marks: the overlay that asks each comment and event mark of a
// channel (or of all channels, over the time scale) to draw itself on the page, with the
// printout's requests, and the walk that gives the marks of a span in time order.
//
// Threads: GUI thread only; an overlay and its walk live for one draw. The layout, data and
// display settings outlive them.
#pragma once

#include "views/drawing/commentsoverlay.h"
#include "views/printout/recordspanlayout.h"

namespace TrevoLib {

// The comments and event marks of a span in time order, each with its x in the span; at equal
// ticks an event mark comes before a comment (a comment goes first only when strictly
// earlier). Its query word is 0x80000001. Events come as TrevoClient::EventDataCommentTP.
class PrintCommentIterator : public TrevoDraw::CommentWalk {
 public:
  PrintCommentIterator(ZELData::TrevoMemData *data, const TrevoDraw::SpanLayout &layout,
                       SegPos start, SegPos end, LONG channel, bool include,
                       TrevoDraw::CommentSource *source = nullptr);
};

class ChannelCommentsOverlayTP : public TrevoDraw::ChannelCommentsOverlay {
 public:
  // channel -1: the marks of all channels (the time scale's).
  ChannelCommentsOverlayTP(RecordSpanLayout *layout, ZELData::TrevoMemData *data,
                           ItfTrevoDisplaySettings *settings, int channel);

  // Each mark over the layout's whole span, at its x less drawFromX; a mark left of the
  // previous label's right edge is told so (0x02000000) with that label's left edge.
  void Draw(owl::TDC &dc, DWORD flags) override;

  LONGLONG drawFromX = 0;
  LONGLONG drawToX = -1;
};

}  // namespace TrevoLib
