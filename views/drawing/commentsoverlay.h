// Comments and event marks over the traces and along the time axis: the walk of a range's
// comments and events in time order, and the overlay that asks each comment to draw itself
// with the request this view makes for it.
//
// Threads: GUI thread only; the overlay and its walk live for one draw.
#pragma once

#include <cstddef>
#include <memory>

#include "data/comments/comment.h"
#include "data/comments/commentdraw.h"
#include "data/recording/mergediter.h"
#include "data/recording/trevomemdata.h"
#include "data/settings/displayinterfaces.h"
#include "utility/arrays/bitset.h"
#include "views/drawing/drawingobj.h"

namespace TrevoDraw {

// Request flags.
inline constexpr DWORD kRequestBase = CommentDraw::kEventStem;
inline constexpr DWORD kRequestOwnChannel = CommentDraw::kBox;
inline constexpr DWORD kRequestLines = CommentDraw::kStem;
inline constexpr DWORD kRequestLabels = CommentDraw::kText;
inline constexpr DWORD kRequestStaggered = CommentDraw::kStacked;
inline constexpr DWORD kRequestHighlight = CommentDraw::kHighlight;
inline constexpr DWORD kRequestHighlightActive = CommentDraw::kActive;
// Enumeration flags of the walk.
inline constexpr DWORD kWalkFlags = 0x80000000;

// An event of the recording: its record position (record << 32 | tick), its channels, its
// record as its source gave it and its source's event class (the source's tag; 0 none).
struct EventMark {
  ULONGLONG recordPosition = 0;
  ZEL::Bitset channels;
  MergedEventCommentIter::Item event;
  DWORD eventClass = 0;
};

// Where the walk takes its items from: the stored comments and the events of a record range,
// each in time order. RecordingCommentSource is the recording's own.
class CommentSource {
 public:
  virtual ~CommentSource() = default;
  // start, end: record positions; channel -1 for all; flags as the walk's enumeration flags.
  virtual void Begin(ULONGLONG start, ULONGLONG end, LONG channel, DWORD flags) = 0;
  virtual bool NextComment(CComPtr<ITrevoComment> &comment, ULONGLONG &recordPosition) = 0;
  virtual bool NextEvent(EventMark &mark) = 0;
};

// The stored comments of the blocks of the range. With flag bit 0 every channel's comments;
// without, those of the channel and of all channels.
class BlockCommentSource final : public CommentSource {
 public:
  explicit BlockCommentSource(ZELData::TrevoMemData *data) : m_data(data) {}
  void Begin(ULONGLONG start, ULONGLONG end, LONG channel, DWORD flags) override;
  bool NextComment(CComPtr<ITrevoComment> &comment, ULONGLONG &recordPosition) override;
  bool NextEvent(EventMark &) override { return false; }

 private:
  ZELData::TrevoMemData *m_data;
  std::vector<std::pair<CComPtr<ITrevoComment>, ULONGLONG>> m_items;
  size_t m_next = 0;
};

// The recording's comments and events: the blocks' stored comments, and the events of the
// channels' event sources record by record through the merged walk (events of every channel
// with flag bit 0 or channel -1, else of the one channel). An event's channel set holds the
// channel whose source gave it.
class RecordingCommentSource final : public CommentSource {
 public:
  explicit RecordingCommentSource(ZELData::TrevoMemData *data) : m_data(data), m_blocks(data) {}
  ~RecordingCommentSource() override;
  void Begin(ULONGLONG start, ULONGLONG end, LONG channel, DWORD flags) override;
  bool NextComment(CComPtr<ITrevoComment> &comment, ULONGLONG &recordPosition) override {
    return m_blocks.NextComment(comment, recordPosition);
  }
  bool NextEvent(EventMark &mark) override;

 private:
  void OpenRecord();
  ZELData::TrevoMemData *m_data;
  BlockCommentSource m_blocks;
  std::unique_ptr<MergedEventCommentIter> m_events;
  ULONGLONG m_start = 0;
  ULONGLONG m_end = 0;
  LONG m_channel = -1;
  bool m_allChannels = true;
  DWORD m_record = 0;
};

class CommentWalk {
 public:
  // The comment an event is shown as: the mark, its position in the span, the walk's channel;
  // with no reference yet.
  using EventMaker = ITrevoComment *(*)(ZELData::TrevoMemData *data, const EventMark &mark,
                                        SegPos position, LONG channel);

  // source: null walks the recording's own comments and events. makeEvent: null shows events
  // as Trevo::EventDataComment.
  CommentWalk(ZELData::TrevoMemData *data, const SpanLayout &layout, SegPos start, SegPos end,
              LONG channel, bool include, CommentSource *source = nullptr,
              EventMaker makeEvent = nullptr);
  // The next comment or event in time order (events first at equal ticks); false at the end.
  bool Next();
  // The current item and its x; null when the walk has ended.
  ITrevoComment *Current(double *x = nullptr) const;
  // The current item's record position (record << 32 | tick).
  ULONGLONG CurrentPosition() const { return m_position; }

 private:
  ZELData::TrevoMemData *m_data;
  const SpanLayout &m_layout;
  RecordingCommentSource m_recording;
  CommentSource *m_source;
  LONG m_channel;
  EventMaker m_makeEvent;
  CComPtr<ITrevoComment> m_current;
  double m_x = 0;
  ULONGLONG m_position = 0;
  CComPtr<ITrevoComment> m_pendingComment;
  ULONGLONG m_pendingCommentPosition = 0;
  bool m_havePendingEvent = false;
  EventMark m_pendingEvent;
};

class ChannelCommentsOverlay : public ViewPosDependentObject, public TrevoDrawingObj {
 public:
  ChannelCommentsOverlay(SpanLayout *layout, ZELData::TrevoMemData *data,
                         ItfTrevoDisplaySettings *settings, int channel);
  void Draw(owl::TDC &dc, DWORD flags) override;
  // The requests this overlay prepares: for its own channel and for the others.
  CommentDrawRequest OwnRequest() const;
  CommentDrawRequest OtherRequest() const;

  ZELData::TrevoMemData *data;
  ItfTrevoDisplaySettings *displaySettings;
  int channel;
  int xOffset = 0;
  int xEnd = -1;
  bool include = true;
  bool labelOtherChannels = true;
  CComPtr<ITrevoComment> currentComment;
  CommentSource *source = nullptr;  // null: the recording's own comments and events
};

}  // namespace TrevoDraw
