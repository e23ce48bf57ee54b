/*
 * Gathers the stored comments and events of a range, merges them by position and has each draw
 * itself with a request prepared here. A source is started with Begin and then read item by item;
 * CommentWalk holds one pending comment and one pending event and gives out the earlier. Data
 * positions, with the record in the upper 32 bits and the tick in the lower, decide the order, and
 * the layout turns them into x. The overlay carries the last label's row and right edge from item
 * to item, so label staggering depends on the walk's order.
 */
#include "views/drawing/commentsoverlay.h"

#include <climits>
#include <cstring>

#include "controls/ui/metricfont.h"
#include "data/comments/eventdatacomment.h"
#include "data/recording/blockposition.h"

namespace TrevoDraw {

namespace {

ULONGLONG ToRecordPosition(ZELData::TrevoMemData *data, SegPos p) {
  ULONGLONG out = 0;
  static_cast<ITrevoData2 *>(data)->BlockPositionToDataPosition(PackSegPos(p), &out);
  return out;
}

}  // namespace

// ---- BlockCommentSource -------------------------------------------------------------------

void BlockCommentSource::Begin(ULONGLONG start, ULONGLONG end, LONG channel, DWORD flags) {
  // Clearing comes before the early returns, so a failed start yields nothing instead of the
  // previous range's items.
  m_items.clear();
  m_next = 0;
  if (!m_data) return;
  ULONGLONG a = 0, b = 0;
  ITrevoData2 *td = m_data;
  if (FAILED(td->DataPositionToBlockPosition(start, &a)) ||
      FAILED(td->DataPositionToBlockPosition(end, &b)))
    return;
  const SegPos from = UnpackSegPos(a), to = UnpackSegPos(b);
  // The lock covers all direct use of block and comment pointers; a return added inside the loop
  // would have to release it first. The collected items hold their own references.
  m_data->LockData();
  for (LONG s = std::max<LONG>(from.segment, 0); s <= to.segment; ++s) {
    const ZELData::AllChan *block = m_data->BlockAt(DWORD(s));
    const CommentArray *comments = block ? block->Comments() : nullptr;
    if (!comments) continue;
    for (ULONG i = 0; i < comments->GetCount(); ++i) {
      ITrevoComment *c = comments->GetAt(i);
      INT32 tick = 0, ch = -1;
      c->GetTick(&tick);
      c->QueryChannel(&ch);
      // Ticks are tested only in the two end blocks, both limits included. For block 2 tick 100 to
      // block 4 tick 50, tick 99 of block 2 and tick 51 of block 4 are dropped, while block 3 is
      // kept whole.
      if ((s == from.segment && tick < from.tick) || (s == to.segment && tick > to.tick)) continue;
      if (!(flags & 1) && channel >= 0 && ch != channel && ch != -1) continue;
      // Items stay in block and array order without sorting, so time order within a block rests on
      // the order of its comment array.
      m_items.emplace_back(c, ToRecordPosition(m_data, {s, tick}));
    }
  }
  m_data->LeaveDataLock();
}

bool BlockCommentSource::NextComment(CComPtr<ITrevoComment> &comment, ULONGLONG &position) {
  if (m_next >= m_items.size()) return false;
  comment = m_items[m_next].first;
  position = m_items[m_next].second;
  ++m_next;
  return true;
}

// ---- RecordingCommentSource ---------------------------------------------------------------

RecordingCommentSource::~RecordingCommentSource() = default;

void RecordingCommentSource::Begin(ULONGLONG start, ULONGLONG end, LONG channel, DWORD flags) {
  m_blocks.Begin(start, end, channel, flags);
  // A null iterator means no more events, so a reversed range or missing data ends the event side
  // at once.
  m_events.reset();
  m_start = start;
  m_end = end;
  m_channel = channel;
  m_allChannels = (flags & 1) || channel < 0;
  m_record = ZELData::RecordOf(start);
  if (m_data && start <= end) OpenRecord();
}

void RecordingCommentSource::OpenRecord() {
  constexpr LONG kToEnd = 0x7FFFFFFF;
  constexpr ULONGLONG kAllKinds = 0xC0000000ull << 32;
  // Only the first and last records are cut. From record 1 tick 500 to record 3 tick 200, the
  // iterators cover 500 to the end, then 0 to the end, then 0 to 200.
  const LONG from = m_record == ZELData::RecordOf(m_start) ? LONG(ZELData::TickOf(m_start)) : 0;
  const LONG to = m_record == ZELData::RecordOf(m_end) ? LONG(ZELData::TickOf(m_end)) : kToEnd;
  // The DWORD cast keeps a channel of -1 in the low half; sign extension would otherwise set all
  // the kind bits above it.
  m_events = std::make_unique<MergedEventCommentIter>(
      MergedEventCommentIter::kWithEvents, static_cast<IRecordData *>(m_data), LONG(m_record),
      kAllKinds | DWORD(m_channel), m_allChannels ? 2 : 0, true, from, to);
}

bool RecordingCommentSource::NextEvent(EventMark &mark) {
  // Loops so that records without events are passed over instead of ending the walk.
  while (m_events) {
    MergedEventCommentIter::Item item;
    // The tick is read from the item's first four bytes, so a shorter item, like a failed read,
    // ends the current record.
    if (m_events->HasNext() && m_events->Next(&item) == 0 && item && item->size() >= 4) {
      LONG tick = 0;
      std::memcpy(&tick, item->data(), 4);
      mark.recordPosition = ULONGLONG(m_record) << 32 | DWORD(tick);
      // The caller reuses its mark, so channels and class are reset. If the source cannot be
      // identified, the event is still returned with an empty channel set.
      mark.channels = ZEL::Bitset();
      mark.event = item;
      mark.eventClass = 0;
      LONG index = -1;
      CComPtr<IEnumEventEx> source;
      if (m_events->GetCurrentSource(&source.p, &index) == S_OK && index >= 0 &&
          size_t(index) < m_events->EventChannels().size()) {
        mark.channels.SetBit(DWORD(m_events->EventChannels()[size_t(index)]), true);
        if (source) source->GetEventTag(&mark.eventClass);
      }
      return true;
    }
    m_events.reset();
    if (m_record >= ZELData::RecordOf(m_end) || m_record + 1 >= m_data->RecordCount()) break;
    ++m_record;
    OpenRecord();
  }
  return false;
}

// ---- CommentWalk ---------------------------------------------------------------------------

CommentWalk::CommentWalk(ZELData::TrevoMemData *data, const SpanLayout &layout, SegPos start,
                         SegPos end, LONG channel, bool include, CommentSource *source,
                         EventMaker makeEvent)
    : m_data(data),
      m_layout(layout),
      m_recording(data),
      m_source(source ? source : &m_recording),
      m_channel(channel),
      m_makeEvent(makeEvent) {
  // With a null source, Next returns false and Current stays null, so callers need no separate
  // check.
  if (!data || !start.Valid() || !end.Valid()) {
    m_source = nullptr;
    return;
  }
  ULONGLONG from = 0, to = 0;
  layout.ToDataPosition(start, from);
  layout.ToDataPosition(end, to);
  m_source->Begin(from, to, channel, kWalkFlags | (include ? 1u : 0u));
  // The first item is loaded here, so a loop tests Current before it calls Next.
  Next();
}

bool CommentWalk::Next() {
  m_current.Release();
  if (!m_source) return false;
  // Each slot is refilled only when empty, so the item that lost the last comparison waits. A
  // comment at tick 120 with events at 100 and 120 in the same record comes out third. A source
  // that has run out is asked again on later steps and must keep returning false.
  if (!m_pendingComment) m_source->NextComment(m_pendingComment, m_pendingCommentPosition);
  if (!m_havePendingEvent) m_havePendingEvent = m_source->NextEvent(m_pendingEvent);
  if (!m_pendingComment && !m_havePendingEvent) return false;
  // The stored comment only when strictly earlier: at equal ticks the event comes first.
  if (m_pendingComment &&
      (!m_havePendingEvent || m_pendingCommentPosition < m_pendingEvent.recordPosition)) {
    m_current = m_pendingComment;
    m_pendingComment.Release();
    m_position = m_pendingCommentPosition;
    m_x = m_layout.PositionToPixel(m_layout.FromDataPosition(m_pendingCommentPosition));
    return true;
  }
  const SegPos p = m_layout.FromDataPosition(m_pendingEvent.recordPosition);
  // Assigning to the smart pointer takes a reference to the new object, which the next step
  // releases.
  if (m_makeEvent)
    m_current = m_makeEvent(m_data, m_pendingEvent, p, m_channel);
  else
    m_current = new Trevo::EventDataComment(PackSegPos(p), m_channel, m_pendingEvent.channels, 0);
  m_havePendingEvent = false;
  m_position = m_pendingEvent.recordPosition;
  m_x = m_layout.PositionToPixel(p);
  return true;
}

// The pointer carries no added reference; a caller keeping it past the next step must take its
// own.
ITrevoComment *CommentWalk::Current(double *x) const {
  if (x) *x = m_x;
  return m_current;
}

// ---- ChannelCommentsOverlay ----------------------------------------------------------------

ChannelCommentsOverlay::ChannelCommentsOverlay(SpanLayout *layout, ZELData::TrevoMemData *data,
                                               ItfTrevoDisplaySettings *settings, int channel)
    : ViewPosDependentObject(layout), data(data), displaySettings(settings), channel(channel) {}

CommentDrawRequest ChannelCommentsOverlay::OwnRequest() const {
  CommentDrawRequest r;
  r.top = bounds.top;
  r.bottom = bounds.bottom;
  r.labelRow = bounds.bottom;
  r.flags = kRequestBase | kRequestOwnChannel;
  if (displaySettings->DrawCommentLines()) r.flags |= kRequestLines;
  if (displaySettings->DrawTextLabels()) r.flags |= kRequestLabels;
  return r;
}

CommentDrawRequest ChannelCommentsOverlay::OtherRequest() const {
  CommentDrawRequest r;
  r.top = bounds.top;
  r.bottom = bounds.bottom;
  r.labelRow = bounds.bottom;
  r.flags = kRequestBase;
  if (displaySettings->DrawCommentLines()) r.flags |= kRequestLines;
  if (displaySettings->DrawTextLabels() && labelOtherChannels) r.flags |= kRequestLabels;
  // Without a channel of its own, the overlay uses this request for every comment, hence the
  // own-channel flag here.
  if (channel < 0) {
    r.flags |= kRequestOwnChannel;
    r.top += 2;
  }
  return r;
}

void ChannelCommentsOverlay::Draw(owl::TDC &tdc, DWORD) {
  if (!viewPos || !viewPos->HasTable() || !data || !displaySettings) return;
  HDC dc = tdc.GetHDC();
  const bool show = displaySettings->ShowComments();
  MetricFont font(tdc.GetAttributeHDC(), 10);
  HGDIOBJ oldFont = SelectObject(dc, font.GetHandle());
  const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const CommentDrawRequest own = OwnRequest(), other = OtherRequest();
  // INT_MIN as the right edge keeps the first item from being staggered.
  INT32 lastRow = bounds.bottom, lastRight = INT_MIN;
  for (CommentWalk walk(data, *viewPos, viewPos->Start(), viewPos->End(), channel, include, source);
       walk.Current(); walk.Next()) {
    double cx = 0;
    ITrevoComment *c = walk.Current(&cx);
    DWORD flags = 0;
    c->GetFlags(&flags);
    // Hiding comments drops only the ordinary ones; other items are still drawn.
    if (!show && (flags & CommentFlags::kOrdinary)) continue;
    INT32 commentChannel = -1;
    c->QueryChannel(&commentChannel);
    CommentDrawRequest request = commentChannel == channel && channel >= 0 ? own : other;
    request.x = int(bounds.left - xOffset + cx);
    // After a label ending at x 140, an item at 120 is staggered from that label's row, while one
    // at 140 starts again at the bottom.
    if (request.x < lastRight) {
      request.flags |= kRequestStaggered;
      request.labelRow = lastRow;
    }
    // A comment belonging to all channels is highlighted only when the overlay itself has no
    // channel, so it does not light up in each channel's overlay.
    if (currentComment && (c == currentComment.p || c->IsSame(currentComment) == S_OK) &&
        (commentChannel != -1 || channel < 0))
      request.flags |=
          flags & CommentFlags::kActiveMark ? kRequestHighlightActive : kRequestHighlight;
    CommentDrawResult result;
    result.labelRow = request.labelRow;
    // If Draw reports no right edge, this preset leaves the next item unstaggered.
    result.labelRight = INT_MIN;
    if (SUCCEEDED(c->Draw(dc, tdc.GetAttributeHDC(), &request, &result, nullptr))) {
      lastRow = result.labelRow;
      lastRight = result.labelRight;
    }
  }
  SetTextAlign(dc, oldAlign);
  // The pen must be out of the device context before it is deleted, and the old font goes back
  // before the MetricFont object is destroyed at the end of the scope.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
}

}  // namespace TrevoDraw
