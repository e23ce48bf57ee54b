// The time axis under the traces of a view: a tick at every minor time step, a longer tick
// with a label at every major one, restarted at every record's data, and the comment marks.
//
// Threads: GUI thread only.
#pragma once

#include "views/drawing/commentsoverlay.h"
#include "views/drawing/timeticks.h"
#include "views/drawing/viewpos.h"

namespace TrevoDraw {

class TrevoTimeScale : public ViewPosDependentObject, public TrevoDrawingObj {
 public:
  TrevoTimeScale(SpanLayout *layout, ZELData::TrevoMemData *data,
                 ItfTrevoDisplaySettings *settings);
  void Draw(owl::TDC &dc, DWORD flags) override;
  // The comment marks of all channels over the bounds (when the document shows comments).
  virtual void DrawCommentMarks(owl::TDC &dc, DWORD flags);

  CComPtr<ITrevoComment> currentComment;
  ItfTrevoDisplaySettings *displaySettings;
  ZELData::TrevoMemData *data;
  int xOffset = 0;
  int xEnd = -1;
  double timeOffset = 0;
  bool showComments = true;
  // Ticks at the nearest whole pixel (else truncated).
  bool roundTicks = true;
  CommentSource *commentSource = nullptr;  // null: the blocks' stored comments
};

}  // namespace TrevoDraw
