// The event mark made from a recording's event that is not stored as a comment: an event
// comment with no text of its own, the event's channel, position and kind, white. For a kind
// other than 0 the kind's class object (made through the class registry) gives its colour
// and text from the event's data. Marks of this kind are not stored.
//
// Threads: GUI thread only. Ownership: the count starts at 0, the creator takes the first
// reference; no reference on the record data is kept.
#pragma once

#include "data/comments/comment.h"
#include "data/recording/datainterfaces.h"
#include "utility/arrays/bitset.h"

// The describer of one event kind: the colour and the text of an event of that kind (event:
// the event's data, as its source gave it).
QV_DEFINE_IID(IEventDataDescriber, "{2DE99796-4D8F-4666-97C0-4F6F7203229E}");
struct DECLSPEC_NOVTABLE IEventDataDescriber : public IUnknown {
  STDMETHOD(GetEventColour)(DWORD reserved, const void *event, COLORREF *colour) PURE;  // 3
  STDMETHOD(GetEventText)
  (DWORD reserved, IRecordData *data, LONG record, const void *event, double secondsPerTick,
   IZELString **text) PURE;  // 4
};

namespace Trevo {

class EventDataComment : public EventCommentStd {
 public:
  static constexpr COLORREF kDefaultColour = 0xFFFFFF;

  // A mark drawn for an event: blockPosition (tick << 32) | block index, as every comment
  // holds it; channel the channel it is drawn for (-1 all); channels those the event names.
  EventDataComment(ULONGLONG blockPosition, INT32 channel, const ZEL::Bitset &channels,
                   DWORD flags);
  // The mark of an event of the kind at the block position; data may be null (no record,
  // no text). A kind of 0 asks no describer.
  EventDataComment(IRecordData *data, const void *event, INT32 channel, ULONGLONG blockPosition,
                   DWORD eventKind);

  // Event marks are made afresh for every walk: E_NOTIMPL.
  STDMETHODIMP CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) override;

  const ZEL::Bitset &Channels() const { return m_channels; }

 private:
  ZEL::Bitset m_channels;
};

}  // namespace Trevo
