#include "data/comments/eventdatacomment.h"

namespace Trevo {

EventDataComment::EventDataComment(ULONGLONG blockPosition, INT32 channel,
                                   const ZEL::Bitset &channels, DWORD flags)
    : EventCommentBase(ZEL::String(), channel, blockPosition, 0, flags, RGB(0, 0, 0)),
      m_channels(channels) {}

STDMETHODIMP EventDataComment::CloneInto(IAllChan *, INT32, ITrevoComment **copy) {
  if (copy) *copy = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP EventDataComment::GetEventClass(DWORD *eventClass) {
  if (!eventClass) return E_POINTER;
  *eventClass = VEKIds::Framework_18();
  return S_OK;
}

STDMETHODIMP EventDataComment::GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) {
  if (eventClass) *eventClass = VEKIds::Framework_18();
  if (colour) *colour = m_colour;
  if (third) *third = 0;
  return S_OK;
}

}  // namespace Trevo
