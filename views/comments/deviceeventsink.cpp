/*
 * Turns a device event that reports a negative status and carries text into a document comment.
 * OnEvent first sifts the event, answering S_FALSE for those it passes over, then converts the
 * event's position to a block position and adds the comment there. Failures after the sifting come
 * back as error codes.
 */
#include "views/comments/deviceeventsink.h"

#include "trevodoccore/autotrevodoc.h"
#include "utility/text/zelstring.h"

STDMETHODIMP DeviceEventCommentSink::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IOnlineDataEventSink, IOnlineDataSink>(this, iid, out);
}

STDMETHODIMP DeviceEventCommentSink::GetSinkInfo(SHORT *first, SHORT *second) {
  if (first) *first = 0;
  if (second) *second = -1;
  return S_OK;
}

STDMETHODIMP DeviceEventCommentSink::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = comments::kDeviceSinkOrder;
  return S_OK;
}

STDMETHODIMP DeviceEventCommentSink::GetRequestFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = comments::kDeviceSinkRequest;
  return S_OK;
}

STDMETHODIMP DeviceEventCommentSink::OnEvent(DWORD id, IUnknown *event) {
  if (id != comments::kDeviceEventId || !event) return S_FALSE;
  CComPtr<IDeviceEvent> device;
  if (FAILED(event->QueryInterface(IID_IDeviceEvent, reinterpret_cast<void **>(&device.p))) ||
      !device)
    return S_FALSE;
  if (device->GetStatus() >= 0) return S_FALSE;
  CComPtr<IZELString> text;
  device->GetText(&text.p);
  if (!text || ZEL::String::FromInterface(text).IsEmpty()) return S_FALSE;
  // Tested only after the sifting, so an event of no interest gets S_FALSE even when there is no
  // document.
  if (!m_document) return E_FAIL;
  CComPtr<IRecordData> data;
  if (FAILED(m_document->GetRecordData(&data.p)) || !data) return E_FAIL;
  ULONGLONG position = 0, segment = 0;
  device->GetPosition(&position);
  const HRESULT hr = data->PositionToBlockPosition(position, &segment);
  if (FAILED(hr)) return hr;
  LONG channel = -1;
  device->GetChannel(&channel);
  // A channel the document does not have takes the comment onto all channels, as a negative
  // one does, so that no remark is lost.
  LONG channels = 0;
  m_document->GetNumDataChannels(&channels);
  // With 4 channels, 0 to 3 stay and 4 becomes -1. The count starts at 0, so if none is delivered
  // the comment goes onto all channels.
  if (channel < 0 || channel >= channels) channel = -1;
  return m_document->AddCommentEx(comments::kDeviceCommentOptions, channel, segment, text, 0,
                                  comments::kDeviceCommentFlags);
}
