/*
 * Draws comments and event marks on a page by walking a span and asking each mark to draw itself.
 * The walk is given MakeEventMark to turn an event into a comment object, so the draw loop treats
 * both sorts alike. The loop carries the last label's left and right edges from one mark to the
 * next, which makes the order of the walk matter.
 */
#include "views/printout/commentmarkstp.h"

#include "controls/ui/metricfont.h"
#include "views/printout/eventdatacommenttp.h"

namespace TrevoLib {

namespace {

ITrevoComment *MakeEventMark(ZELData::TrevoMemData *data, const TrevoDraw::EventMark &mark, SegPos,
                             LONG channel) {
  return new TrevoClient::EventDataCommentTP(data, mark.event ? mark.event->data() : nullptr,
                                             channel, mark.recordPosition, mark.eventClass);
}

}  // namespace

PrintCommentIterator::PrintCommentIterator(ZELData::TrevoMemData *data,
                                           const TrevoDraw::SpanLayout &layout, SegPos start,
                                           SegPos end, LONG channel, bool include,
                                           TrevoDraw::CommentSource *source)
    : CommentWalk(data, layout, start, end, channel, include, source, MakeEventMark) {}

ChannelCommentsOverlayTP::ChannelCommentsOverlayTP(RecordSpanLayout *layout,
                                                   ZELData::TrevoMemData *data,
                                                   ItfTrevoDisplaySettings *settings, int channel)
    : ChannelCommentsOverlay(layout, data, settings, channel) {}

void ChannelCommentsOverlayTP::Draw(owl::TDC &tdc, DWORD) {
  if (!viewPos || !viewPos->HasTable() || !data || !displaySettings) return;
  HDC dc = tdc.GetHDC();
  const bool show = displaySettings->ShowComments();
  MetricFont font(tdc.GetAttributeHDC(), 10);
  HGDIOBJ oldFont = SelectObject(dc, font.GetHandle());
  const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const CommentDrawRequest own = OwnRequest(), other = OtherRequest();
  INT32 lastLeft = -1, lastRight = -1;
  for (PrintCommentIterator walk(data, *viewPos, viewPos->Start(), viewPos->End(), channel, include,
                                 source);
       walk.Current(); walk.Next()) {
    double cx = 0;
    ITrevoComment *c = walk.Current(&cx);
    DWORD flags = 0;
    c->GetFlags(&flags);
    // Hiding comments drops only those flagged ordinary; other marks are still drawn.
    if (!show && (flags & CommentFlags::kOrdinary)) continue;
    INT32 commentChannel = -1;
    c->QueryChannel(&commentChannel);
    CommentDrawRequest request = commentChannel == channel && channel >= 0 ? own : other;
    // With bounds.left 100, drawFromX 500 and cx 620.7 the mark lands at x 220, the fraction of cx
    // being cut.
    request.x = INT32(LONGLONG(bounds.left) - drawFromX + LONGLONG(cx));
    // If the last label ran from 80 to 150, a mark at 120 is staggered and gets 80 in labelRow;
    // one at 150 is not.
    if (request.x < lastRight) {
      request.flags |= TrevoDraw::kRequestStaggered;
      request.labelRow = lastLeft;
    }
    // Pointers are compared first, then IsSame, as two objects may stand for one comment. A
    // comment with channel -1 is highlighted only when the overlay itself covers all channels.
    if (currentComment && (c == currentComment.p || c->IsSame(currentComment) == S_OK) &&
        (commentChannel != -1 || channel < 0))
      request.flags |= flags & CommentFlags::kActiveMark ? TrevoDraw::kRequestHighlightActive
                                                         : TrevoDraw::kRequestHighlight;
    // Also covers a GetFlags call that failed and left the 0.
    if (flags == 0) continue;
    CommentDrawResult result;  // the label's left and right x
    if (SUCCEEDED(c->Draw(dc, tdc.GetAttributeHDC(), &request, &result, nullptr))) {
      lastLeft = result.labelRow;
      lastRight = result.labelRight;
    }
  }
  SetTextAlign(dc, oldAlign);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
}

}  // namespace TrevoLib
