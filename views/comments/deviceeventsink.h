// The device-event comment sink: while a document samples, events that the acquisition
// device reports with a text (a remark entered on the device) become comments of the
// document at the event's position and channel. The document's data object makes one sink,
// registers it with its recording data's online sinks and releases it at its close.
//
// Threads: called by the recording data on the thread that passes device events; the sink
// keeps no state between calls.
#pragma once

#include "data/recording/datainterfaces.h"
#include "platform/com/refcount.h"

struct IAutoTrevoDoc;

// The event object of a device extension, as far as the sink reads it.
QV_DEFINE_IID(IDeviceEvent, "{28764739-909E-43A0-A587-21704C21E38A}");
struct DECLSPEC_NOVTABLE IDeviceEvent : public IUnknown {
  STDMETHOD(Reserved3)() PURE;                 // 3
  STDMETHOD(Reserved4)() PURE;                 // 4
  STDMETHOD(Reserved5)() PURE;                 // 5
  STDMETHOD(Reserved6)() PURE;                 // 6
  STDMETHOD(GetText)(IZELString **text) PURE;  // 7: with a reference
  STDMETHOD(Reserved8)() PURE;                 // 8
  STDMETHOD(Reserved9)() PURE;                 // 9
  STDMETHOD(Reserved10)() PURE;                // 10
  // 11: negative for an event that is to become a comment.
  STDMETHOD(GetStatus)() PURE;
  STDMETHOD(GetChannel)(LONG *channel) PURE;  // 12
  STDMETHOD(Reserved13)() PURE;               // 13
  STDMETHOD(Reserved14)() PURE;               // 14
  // 15: the record position of the event.
  STDMETHOD(GetPosition)(ULONGLONG *position) PURE;
};

// The sampling notifications an online sink answers, in their order.
QV_DEFINE_IID(IOnlineDataEventSink, "{6D0C1E52-7A43-4B8F-9C21-3E5B7F0A8D64}");
struct DECLSPEC_NOVTABLE IOnlineDataEventSink : public IUnknown {
  STDMETHOD(GetSinkInfo)(SHORT *first, SHORT *second) PURE;  // 3
  STDMETHOD(OnSamplingStart)(DWORD value) PURE;              // 4
  STDMETHOD(OnRecordStart)(DWORD record) PURE;               // 5
  STDMETHOD(OnNewData)(ULONGLONG ticks) PURE;                // 6
  STDMETHOD(OnRecordEnd)(HRESULT reason) PURE;               // 7
  STDMETHOD(OnSamplingStop)(LONG value) PURE;                // 8
  STDMETHOD(OnEvent)(DWORD id, IUnknown *event) PURE;        // 9
  STDMETHOD(Reserved10)() PURE;                              // 10
  STDMETHOD(Reserved11)() PURE;                              // 11
  STDMETHOD(OnReset)() PURE;                                 // 12
  STDMETHOD(GetOrder)(LONG *order) PURE;                     // 13
  STDMETHOD(GetRequestFlags)(DWORD *flags) PURE;             // 14
};

namespace comments {
inline constexpr DWORD kDeviceEventId = 0x80070012;
inline constexpr LONG kDeviceSinkOrder = 1001;
inline constexpr DWORD kDeviceSinkRequest = 0x80000000;
inline constexpr DWORD kDeviceCommentFlags = 0xF7F40000;
// Added straight into the data: a remark from the device is no user edit to undo.
inline constexpr DWORD kDeviceCommentOptions = 0x40000000;
}  // namespace comments

class DeviceEventCommentSink final : public qv::HeapObject<IOnlineDataEventSink, IOnlineDataSink> {
 public:
  // document: the document's data object, not counted (it owns the sink).
  explicit DeviceEventCommentSink(IAutoTrevoDoc *document) : m_document(document) {}

  // IUnknown and the two sink faces; nothing else.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  STDMETHODIMP GetSinkInfo(SHORT *first, SHORT *second) override;
  STDMETHODIMP OnSamplingStart(DWORD) override { return S_OK; }
  STDMETHODIMP OnRecordStart(DWORD) override { return S_OK; }
  STDMETHODIMP OnNewData(ULONGLONG) override { return S_OK; }
  STDMETHODIMP OnRecordEnd(HRESULT) override { return S_OK; }
  STDMETHODIMP OnSamplingStop(LONG) override { return S_OK; }
  // A device event with a text becomes a comment: S_FALSE for any other notification, an
  // event that is not to become one or an empty text; E_FAIL without a document or data.
  STDMETHODIMP OnEvent(DWORD id, IUnknown *event) override;
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP OnReset() override { return S_OK; }
  STDMETHODIMP GetOrder(LONG *order) override;
  STDMETHODIMP GetRequestFlags(DWORD *flags) override;

  // The recording data's face of a sink: its order among the sinks.
  STDMETHODIMP OnStateChange(HRESULT, LONG_PTR) override { return S_OK; }
  STDMETHODIMP GetSortOrder(LONG *order) override { return GetOrder(order); }

 private:
  IAutoTrevoDoc *m_document;
};
