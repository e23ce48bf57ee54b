/*
 * Wraps one recorded event as a comment that can be drawn like the others. The constructor does
 * all the reading: it converts the position to a block position, then asks the event class's
 * describer for colour and text. A step that fails leaves the earlier value in place, so
 * construction still completes, and the methods answer from stored fields.
 */
#include "views/printout/eventdatacommenttp.h"

#include "framework/vekcore.h"
#include "views/printout/recordspanlayout.h"

namespace TrevoClient {

EventDataCommentTP::EventDataCommentTP(IRecordData *data, const void *event, INT32 channel,
                                       ULONGLONG recordPosition, DWORD eventClass)
    : EventCommentBase(ZEL::String(), channel, 0, eventClass, 0, kDefaultColour),
      m_position(recordPosition) {
  // The high half is the record and the low half the tick: 0x0000000300000011 is record 3, tick
  // 17.
  const LONG record = LONG(recordPosition >> 32);
  if (data) {
    CComPtr<ITrevoData2> blocks;
    ULONGLONG blockPosition = 0;
    if (SUCCEEDED(data->QueryInterface(IID_ITrevoData2, reinterpret_cast<void **>(&blocks))) &&
        SUCCEEDED(blocks->DataPositionToBlockPosition(recordPosition, &blockPosition))) {
      m_tick = INT32(blockPosition >> 32);
      m_blockIndex = DWORD(blockPosition);
    }
  }
  if (eventClass == 0) return;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IEventDataDescriber> describer;
  if (!registry ||
      FAILED(registry->CreateInstance(nullptr, eventClass, IID_IEventDataDescriber,
                                      reinterpret_cast<void **>(&describer))) ||
      !describer)
    return;
  // The call works on a copy, so a failed one cannot alter m_colour.
  COLORREF colour = m_colour;
  if (SUCCEEDED(describer->GetEventColour(0, event, &colour))) m_colour = colour;
  double secondsPerTick = 0;
  if (data) data->GetTickInterval(TrevoLib::kRecordLengthKind, DWORD(record), &secondsPerTick);
  ZEL::String text;
  if (SUCCEEDED(describer->GetEventText(0, data, record, event, secondsPerTick, text.Out())))
    m_text = text;
}

STDMETHODIMP EventDataCommentTP::GetRecordTick(INT32 *tick) {
  if (!tick) return E_INVALIDARG;
  *tick = INT32(DWORD(m_position));
  return S_OK;
}

STDMETHODIMP EventDataCommentTP::SetTick(INT32 tick) {
  // The DWORD cast stops a negative tick from spreading sign bits into the record half: -1 gives
  // 0xFFFFFFFF below an unchanged record.
  m_position = (m_position & 0xFFFFFFFF00000000ull) | DWORD(tick);
  return S_OK;
}

STDMETHODIMP EventDataCommentTP::GetRecordPosition(ULONGLONG *position) {
  if (!position) return E_INVALIDARG;
  *position = m_position;
  return S_OK;
}

STDMETHODIMP EventDataCommentTP::GetTickAndBlock(INT32 *) { return E_NOTIMPL; }
STDMETHODIMP EventDataCommentTP::GetTick(INT32 *) { return E_NOTIMPL; }
STDMETHODIMP EventDataCommentTP::GetBlockPosition(ULONGLONG *) { return E_NOTIMPL; }

STDMETHODIMP EventDataCommentTP::CloneInto(IAllChan *, INT32, ITrevoComment **copy) {
  // Copying always fails here, but the caller's pointer is still cleared so that it holds no stale
  // value.
  if (copy) *copy = nullptr;
  return E_FAIL;
}

STDMETHODIMP EventDataCommentTP::GetEventClass(DWORD *eventClass) {
  if (!eventClass) return E_POINTER;
  *eventClass = m_kind;
  return S_OK;
}

STDMETHODIMP EventDataCommentTP::GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) {
  if (eventClass) *eventClass = m_kind;
  if (colour) *colour = m_colour;
  if (third) *third = 0;
  return S_OK;
}

}  // namespace TrevoClient
