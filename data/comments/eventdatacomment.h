// A temporary event mark made from a recording's event for drawing: its position, the
// channels the event names and its flags. Marks of this kind are not stored.
#pragma once

#include "data/comments/comment.h"
#include "utility/bitset.h"

namespace Trevo {

class EventDataComment : public EventCommentBase {
 public:
  // blockPosition: (tick << 32) | block index, as every comment holds it; channel is the
  // channel it is drawn for (-1 all).
  EventDataComment(ULONGLONG blockPosition, INT32 channel, const ZEL::Bitset &channels,
                   DWORD flags);

  // Event marks are made afresh for every walk: E_NOTIMPL.
  STDMETHODIMP CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) override;
  STDMETHODIMP GetEventClass(DWORD *eventClass) override;
  STDMETHODIMP GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) override;

  const ZEL::Bitset &Channels() const { return m_channels; }

 private:
  ZEL::Bitset m_channels;
};

}  // namespace Trevo
