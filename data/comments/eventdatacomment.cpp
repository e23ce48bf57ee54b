/*
 * Fills an event mark from the describer object of its kind. The base starts it white and without
 * text, and each describer answer replaces its part only when the call succeeds, so a failure
 * leaves a usable mark.
 */
#include "data/comments/eventdatacomment.h"

#include "storage/persist.h"

namespace Trevo {

EventDataComment::EventDataComment(ULONGLONG blockPosition, INT32 channel,
                                   const ZEL::Bitset &channels, DWORD flags)
    : EventCommentStd(ZEL::String(), channel, blockPosition, 0, flags, kDefaultColour),
      m_channels(channels) {}

EventDataComment::EventDataComment(IRecordData *data, const void *event, INT32 channel,
                                   ULONGLONG blockPosition, DWORD eventKind)
    : EventCommentStd(ZEL::String(), channel, blockPosition, eventKind, 0, kDefaultColour) {
  if (eventKind == 0) return;
  IVEKClassRegistry *registry = ZEL::PersistClassRegistry();
  CComPtr<IEventDataDescriber> describer;
  if (!registry ||
      FAILED(registry->CreateInstance(nullptr, eventKind, IID_IEventDataDescriber,
                                      reinterpret_cast<void **>(&describer.p))) ||
      !describer)
    return;
  COLORREF colour = m_colour;
  if (SUCCEEDED(describer->GetEventColour(0, event, &colour))) m_colour = colour;
  // The record index is the high half of the position: (2 << 32) | 1005 gives record 2. Without
  // data, or when the lookup fails, the describer is still asked, with record -1 and 0 seconds per
  // tick.
  LONG record = -1;
  double secondsPerTick = 0;
  ULONGLONG position = 0;
  if (data && SUCCEEDED(data->BlockPositionToPosition(&blockPosition, &position))) {
    record = LONG(position >> 32);
    data->GetTickInterval(0, DWORD(record), &secondsPerTick);
  }
  ZEL::String text;
  if (SUCCEEDED(describer->GetEventText(0, data, record, event, secondsPerTick, text.Out())))
    m_text = text;
}

STDMETHODIMP EventDataComment::CloneInto(IAllChan *, INT32, ITrevoComment **copy) {
  if (copy) *copy = nullptr;
  return E_NOTIMPL;
}

}  // namespace Trevo
