// The device object's faces the document reaches: its input and output objects (through the
// automation face) and its link to the document's message handler. Device extensions answer
// them on the device object.
#pragma once

#include "messages/actions/actionsappend.h"

struct IMessageHandler;

QV_DEFINE_IID(IDeviceInputObject, "{3D2B8F61-7C4E-4B19-9E0A-51C6F2D87A13}");
struct IDeviceInputObject : IUnknown {
  STDMETHOD(Reserved3)() PURE;
  STDMETHOD(Reserved4)() PURE;
  STDMETHOD(Reserved5)() PURE;
  STDMETHOD(Reserved6)() PURE;
  STDMETHOD(Reserved7)() PURE;
  STDMETHOD(Reserved8)() PURE;
  STDMETHOD(Call)(DWORD a, DWORD b) PURE;  // 9
};

QV_DEFINE_IID(IDeviceOutputObject, "{8A41C0E7-25D3-4F6B-B8E9-0C7D3A5E9F24}");
struct IDeviceOutputObject : IUnknown {
  STDMETHOD(Reserved3)() PURE;
  STDMETHOD(Reserved4)() PURE;
  STDMETHOD(Reserved5)() PURE;
  STDMETHOD(Reserved6)() PURE;
  STDMETHOD(Reserved7)() PURE;
  STDMETHOD(Reserved8)() PURE;
  STDMETHOD(Reserved9)() PURE;
  STDMETHOD(Reserved10)() PURE;
  STDMETHOD(Reserved11)() PURE;
  STDMETHOD(Reserved12)() PURE;
  STDMETHOD(Reserved13)() PURE;
  STDMETHOD(Call)(DWORD a, DWORD c) PURE;  // 14
};

QV_DEFINE_IID(ISamplingDeviceIO, "{C5E07B92-6F18-4A3D-9D41-7B2E8C0F6A35}");
struct ISamplingDeviceIO : ISamplingDevice {
  STDMETHOD(Reserved24)() PURE;
  // The device joins a document whose components are being made (mode 1, flags 0x80000000
  // and the settings' creation word).
  STDMETHOD(JoinDocument)(DWORD reserved, DWORD mode, DWORD flags, DWORD creationWord) PURE;  // 25
  STDMETHOD(Reserved26)() PURE;
  STDMETHOD(Reserved27)() PURE;
  STDMETHOD(Reserved28)() PURE;
  STDMETHOD(Reserved29)() PURE;
  STDMETHOD(Reserved30)() PURE;
  STDMETHOD(Reserved31)() PURE;
  STDMETHOD(Reserved32)() PURE;
  STDMETHOD(Reserved33)() PURE;
  STDMETHOD(Reserved34)() PURE;
  STDMETHOD(Reserved35)() PURE;
  STDMETHOD(Reserved36)() PURE;
  // The input object for (b, c) (counted; may stay null).
  STDMETHOD(GetInputObject)(DWORD b, DWORD c, IDeviceInputObject **input) PURE;  // 37
  STDMETHOD(Reserved38)() PURE;
  STDMETHOD(Reserved39)() PURE;
  // The output object for (reserved, b) (counted; may stay null).
  STDMETHOD(GetOutputObject)(DWORD reserved, DWORD b, IDeviceOutputObject **output) PURE;  // 40
  STDMETHOD(Reserved41)() PURE;
  STDMETHOD(Reserved42)() PURE;
  STDMETHOD(Reserved43)() PURE;
  STDMETHOD(Reserved44)() PURE;
  STDMETHOD(Reserved45)() PURE;
  STDMETHOD(Reserved46)() PURE;
  STDMETHOD(Reserved47)() PURE;
  // Asked once the device has joined the document; the document does not use the answer.
  STDMETHOD(QueryJoined)(DWORD reserved, LONG *answer) PURE;  // 48
};

// The device's link to the document's message handler, given once the components are made.
QV_DEFINE_IID(IDeviceDocumentLink, "{91FDC3FB-CAED-4107-88E1-9A2C9A58A03F}");
struct IDeviceDocumentLink : IUnknown {
  STDMETHOD(SetDocumentHandlers)
  (DWORD reserved, IMessageHandler *handler, IMessageHandler *target) PURE;  // 3
};
