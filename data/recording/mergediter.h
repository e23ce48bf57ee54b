// MergedEventCommentIter: walks the event comments and the events of a range of one record in
// time order, forward or backward, merging one comment enumerator with one event iterator per
// event source found through the virtual-channel mappings (type 0x801D0001). On equal ticks
// the lower source wins: comments before events, earlier event sources before later ones.
// Events whose value is NaN or infinite are left out.
//
// Items are byte buffers whose first four bytes are the tick within the record: a comment is
// 16 bytes (the tick, then zeros), an event one record as its enumerator delivers it.
//
// GUI thread; made on its user's stack for one walk. It holds references on the comment
// enumerator, the event enumerators and the current comment, not on the data.
#pragma once

#include <memory>
#include <vector>

#include "data/comments/comment.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/eventinterfaces.h"

class MergedEventCommentIter {
 public:
  static constexpr DWORD kWithComments = 8;
  static constexpr DWORD kWithEvents = 4;
  static constexpr LONG kEventMapping = 0x801D0001;
  using Item = std::shared_ptr<const std::vector<BYTE>>;

  // mode 2: every channel of the data; otherwise the one channel identifier.
  MergedEventCommentIter(DWORD sources, IRecordData *data, LONG record, ULONGLONG channel,
                         LONG mode, bool forward, LONG rangeStart, LONG rangeEnd);
  ~MergedEventCommentIter();
  MergedEventCommentIter(const MergedEventCommentIter &) = delete;
  MergedEventCommentIter &operator=(const MergedEventCommentIter &) = delete;

  bool HasNext();
  // 0 and the earliest item (latest when backward); 1 when none is left; E_FAIL when items
  // are pending but none has a tick inside the walk.
  HRESULT Next(Item *item);
  // The enumerator (a new reference) and index of the event iterator that gave the last item;
  // E_FAIL when there are none or the last item was a comment.
  HRESULT GetCurrentSource(IEnumEventEx **source, LONG *index);

  size_t EventSourceCount() const { return m_events.size(); }
  const std::vector<ULONGLONG> &EventChannels() const { return m_eventChannels; }

 private:
  struct EventIter {
    CComPtr<IEnumEventEx> source;
    DWORD size = 0;
    std::vector<BYTE> buffer;
    LONG cursor = 0;
    LONG count = 0;
    LONG held = 0;  // backward: events read by the last refill
    bool ended = false;
  };
  void AddEventSource(ULONGLONG sourceChannel, ULONGLONG virtualChannel);
  void Fill();
  bool FillComment();
  bool FillEvent(EventIter &it, std::vector<BYTE> &slot);

  IRecordData *m_data;
  LONG m_record;
  ULONGLONG m_channel;
  LONG m_start;
  LONG m_end;
  bool m_forward;
  LONG m_mode;
  CComPtr<ITrevoComment> m_comment;
  std::vector<EventIter> m_events;
  CComPtr<IEnumTrevoCommentEx> m_comments;
  std::vector<std::vector<BYTE>> m_pending;  // empty: nothing pending
  DWORD m_last = 0;
  std::vector<ULONGLONG> m_eventChannels;
};
