// The smaller faces of a document's data object: its file texts, format information, message
// hooks, legacy storage access and the marker. The data object (trevo/docdatainfo.h) answers
// them; each getter of an interface adds a reference.
//
// Threads: GUI thread only.
#pragma once

#include "platform/com/objidl_storage.h"
#include "platform/vek/vek.h"
#include "platform/vek/zelstring.h"
#include "trevodoccore/autotrevodoc.h"

QV_DEFINE_IID(IFileDocumentInfo, "{78E62D9B-4AE4-478B-9D9E-A105693478D5}");
struct IFileDocumentInfo : IUnknown {
  STDMETHOD(GetCurrentPath)(IZELString **path) PURE;   // 3
  STDMETHOD(GetCreationPath)(IZELString **path) PURE;  // 4
  STDMETHOD(GetTitleText)(IZELString **title) PURE;    // 5
};

QV_DEFINE_IID(IDocFormatInfo, "{23527328-06EF-4D59-956A-12E0C93BA553}");
struct IDocFormatInfo : IUnknown {
  STDMETHOD(GetFormatValue)(LONG *value) PURE;         // 3
  STDMETHOD(GetFormatObject)(IUnknown **format) PURE;  // 4
  // S_FALSE without a root storage or when it has no format answer.
  STDMETHOD(GetStorageFormat)(DWORD *value) PURE;  // 5
};

// A hook consulted before a message reaches the document: 1 stops it.
QV_DEFINE_IID(IMessageHook, "{0F3C2B8A-6D41-4E2B-9C57-8A1E3D4B6F20}");
struct IMessageHook : IUnknown {
  STDMETHOD_(BYTE, StopsMessage)(IMessage *message) PURE;  // 3
};

QV_DEFINE_IID(IMessageInterceptor, "{65215E3B-AB57-40DD-8507-6E642FDFF2A3}");
struct IMessageInterceptor : IUnknown {
  // E_FAIL when the hook is there already.
  STDMETHOD(AddMessageHook)(IMessageHook *hook) PURE;  // 3
  // E_FAIL when it is not there.
  STDMETHOD(RemoveMessageHook)(IMessageHook *hook) PURE;  // 4
};

QV_DEFINE_IID(ILegacyDocAccess, "{58F0EB39-3F14-4550-868E-CE1DAA443295}");
struct ILegacyDocAccess : IUnknown {
  // The document's open storage (counted) or null; always S_OK.
  STDMETHOD(GetStorage)(IStorage **storage) PURE;  // 3
};

// The document's marker.
QV_DEFINE_IID(IDataMarker, "{2D3B7EC2-BF24-11CF-97E6-00C0DF492697}");
struct IDataMarker : IUnknown {
  STDMETHOD(GetMarkerInfo)(TMarkerInfo *record) PURE;  // 3
  STDMETHOD(IsPlaced)(VARIANT_BOOL *placed) PURE;      // 4
  STDMETHOD(Unplace)() PURE;                           // 5
  // Three words: the data kind's id and flags, and 0.
  STDMETHOD(GetDataKind)(DWORD *kind) PURE;  // 6
};

QV_DEFINE_IID(IDataMarker2, "{B7D62972-CC45-453E-9067-64C34D991534}");
struct IDataMarker2 : IDataMarker {
  STDMETHOD(SetMarkerInfo)(const TMarkerInfo *record) PURE;  // 7
};
