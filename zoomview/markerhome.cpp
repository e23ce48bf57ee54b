/*
 * Turns the steps of a marker drag into messages for a sink: Start sends the home message and
 * opens the drag, Drop closes it with either a placed marker or the home message again, and a Drop
 * without a drag does nothing.
 */
#include "zoomview/markerhome.h"

#include "framework/vekids.h"
#include "messages/docmessages.h"

namespace ZoomView {

namespace {

template <class M>
void SendNew(MarkerMessageSink &sink, M *message) {
  IMessage *m = message->AsMessage();
  m->AddRef();
  sink.SendMarkerMessage(m);
  m->Release();
}

}  // namespace

MarkerBitmapIds MarkerBitmapsFor(double s) {
  // Written as a negated comparison so that a NaN scale also takes this first pair.
  if (!(s > 1.0)) return {6008, 6005};
  if (s <= 1.5) return {6009, 6006};
  return {6010, 6007};
}

void MarkerDrag::SendHome(DWORD flags) {
  auto *m = new MarkerMessage(VEKIds::MarkerMsg, flags);
  m->offset = 0;
  m->block = 0;
  m->channel = 0;
  m->value = 0;
  m->active = 0;
  m->second = 1;
  SendNew(m_sink, m);
}

void MarkerDrag::Start() {
  SendHome(0x20 | 1);
  m_dragging = true;
  m_overTarget = true;
}

bool MarkerDrag::Track(MarkerTargetWnd *target, POINT p) {
  m_overTarget = target && target->CanDropAt(p);
  return m_overTarget;
}

void MarkerDrag::Drop(MarkerTargetWnd *target, bool onHome, POINT p, IRecordData *data) {
  if (!m_dragging) return;
  m_dragging = false;
  DataSpaceId space;
  ULONGLONG position = 0x7FFFFFFF7FFFFFFFull;
  LONG channel = 0;
  if (onHome || !target || !target->CanDropAt(p) ||
      !target->DropPositionAt(p, space, position, channel)) {
    SendHome();
    return;
  }
  auto *m = new TrevoClient::MarkerMessage2(VEKIds::SetMarker, 0x20);
  // The high half is the block and the low half the offset: 0x0000000200000005 gives block 2,
  // offset 5.
  m->blockIndex = LONG(DWORD(position >> 32));
  m->blockOffset = LONG(DWORD(position));
  m->channel = channel;
  m->value = 0;
  m->active = 1;
  m->aspectType = space.id;
  m->aspectIndex = LONG(space.word);
  m->further1 = 0;
  m->further2 = 0x80000000;
  DWORD records = 0;
  float value = 0;
  // The value is read for a block below the record count; when one of these steps fails the marker
  // is still sent, with value 0.
  if (data && SUCCEEDED(data->GetNumRecords(0xC0000000, &records)) &&
      DWORD(position >> 32) < records &&
      SUCCEEDED(data->GetValueAtFloat(0xC0000000, position, DWORD(channel), nullptr, &value)))
    m->value = value;
  SendNew(m_sink, m);
}

}  // namespace ZoomView
