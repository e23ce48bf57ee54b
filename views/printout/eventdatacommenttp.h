// The printout's event mark: a comment made on the fly for an event of the recording, which
// keeps the event's record position (record << 32 | tick) instead of a block and takes its
// text and colour from the describer of the event's class.
//
// Threads: GUI thread only; a mark lives for one walk. Ownership: its count starts at 0, the
// creator takes the first reference; it keeps no reference on the record data.
#pragma once

#include "data/comments/comment.h"
#include "data/comments/eventdatacomment.h"
#include "data/recording/datainterfaces.h"

namespace TrevoClient {

class EventDataCommentTP : public EventCommentBase {
 public:
  static constexpr COLORREF kDefaultColour = 0xFFFFFF;

  // data may be null (no tick or block resolved, no text); eventClass 0 asks no describer.
  EventDataCommentTP(IRecordData *data, const void *event, INT32 channel, ULONGLONG recordPosition,
                     DWORD eventClass);

  // The stored position answers: the record tick is its low 32 bits, SetTick replaces them.
  STDMETHODIMP GetRecordTick(INT32 *tick) override;
  STDMETHODIMP SetTick(INT32 tick) override;
  STDMETHODIMP GetRecordPosition(ULONGLONG *position) override;
  // Block positions are not kept: E_NOTIMPL.
  STDMETHODIMP GetTickAndBlock(INT32 *values) override;
  STDMETHODIMP GetTick(INT32 *tick) override;
  STDMETHODIMP GetBlockPosition(ULONGLONG *position) override;
  // A mark is not copied to another channel: E_FAIL.
  STDMETHODIMP CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) override;
  STDMETHODIMP GetEventClass(DWORD *eventClass) override;
  STDMETHODIMP GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) override;

  ULONGLONG StoredPosition() const { return m_position; }

 private:
  ULONGLONG m_position;
};

}  // namespace TrevoClient
