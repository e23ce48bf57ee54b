// The printout twins of the screen trace and time scale: the same drawing loops over a
// record span layout, with the printout's own rules: a NaN in a column makes the column a
// gap, the part-column at a record's end clamps after the top is added, the channel kind
// follows the channel's interpolation type, and ticks fall on truncated pixels.
//
// Threads: GUI thread only. The layout, the display settings and the data outlive the
// objects; the objects are not counted.
#pragma once

#include "views/drawing/channeldata.h"
#include "views/drawing/timescale.h"
#include "views/printout/commentmarkstp.h"
#include "views/printout/datagraticletp.h"
#include "views/printout/recordspanlayout.h"

namespace TrevoLib {

// 0xC0000000 for interpolation type 2, else 0xC0000100.
DWORD ChannelKindFor(int interpType);
TrevoDraw::TraceRules PrintoutTraceRules(int interpType);

class ChannelDataTP : public TrevoDraw::ViewPosDependentObject, public TrevoDraw::TrevoDrawingObj {
 public:
  ChannelDataTP(RecordSpanLayout *layout, int channel, ItfTrevoDisplaySettings *settings);

  // Also the graticule's bounds.
  void SetBounds(const RECT &rect) override;
  void Draw(owl::TDC &dc, DWORD flags) override;
  // The gap mark at x, the left edge of record's gap.
  void DrawRecordGap(HDC dc, int x, LONG record);
  TrevoDraw::TraceSpan Span() const;
  RecordSpanLayout *Layout() const { return static_cast<RecordSpanLayout *>(viewPos); }

  double pixelsPerUnit = 1;
  double unitOffset = 0;
  CComPtr<ITrevoComment> activeComment;
  DWORD channelKind = 0xC0000000;
  ItfTrevoDisplaySettings *displaySettings;
  DataGraticleTP graticule;
  LONGLONG drawFromX = 0;
  LONGLONG drawToX = -1;
  int channel;
  bool drawScaleInGaps = true;
  bool drawGraticule = true;
  bool labelComments = true;
  // The recording whose comments and events are marked over the trace; null: no marks.
  ZELData::TrevoMemData *commentData = nullptr;
  // The marks' walk; null: the recording's own comments and events.
  TrevoDraw::CommentSource *commentSource = nullptr;
};

class TrevoTimeScaleTP : public TrevoDraw::TrevoTimeScale {
 public:
  // commentData: the recording whose comment marks it draws; null: none.
  TrevoTimeScaleTP(ItfTrevoDisplaySettings *settings, RecordSpanLayout *layout,
                   ZELData::TrevoMemData *commentData = nullptr);
  // Through the printout's overlay, its labels off.
  void DrawCommentMarks(owl::TDC &dc, DWORD flags) override;
};

}  // namespace TrevoLib
