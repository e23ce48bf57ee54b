// The faces of the recording data object, and the watcher interfaces its notifications call.
//
// Faces whose operations are not built yet carry no slots beyond IUnknown: QueryInterface
// answers them in their fixed order so that callers can already tell the object apart.
#pragma once

#include "platform/com/com.h"

// ---- Watchers

// The state and sampling notifications of a sink; the data object tells its data observers
// and online interface channels of state changes through OnStateChange.
QV_DEFINE_IID(IOnlineDataSinkBase, "{5B7B3C60-2D3E-4C61-9A49-1C0E9E5A7B10}");
struct DECLSPEC_NOVTABLE IOnlineDataSinkBase : public IUnknown {
  STDMETHOD(OnStateChange)(HRESULT code, LONG_PTR value) PURE;
};

QV_DEFINE_IID(IOnlineDataSink, "{C4AEA2A0-0F3D-11D4-80F2-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IOnlineDataSink : public IOnlineDataSinkBase {
  // The order in which the sinks are sorted when sampling starts; smaller comes first.
  STDMETHOD(GetSortOrder)(LONG *order) PURE;
};

// The data side of a channel calculation.
QV_DEFINE_IID(IOffLineData, "{4021A446-7899-11D4-8110-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IOffLineData : public IUnknown {
  STDMETHOD(OnDataChanged)
  (DWORD flags, ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
  STDMETHOD(OnRecordsChanged)(IUnknown *sender, DWORD firstRecord, DWORD recordEnd) PURE;
};

// A data aspect (the page data among them).
QV_DEFINE_IID(IZELAspectData, "{DEFD2433-8E0A-4ECD-946B-AA2F957A7CBD}");
struct DECLSPEC_NOVTABLE IZELAspectData : public IUnknown {
  STDMETHOD(OnDataChanged)
  (ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
  STDMETHOD(OnRecordsChanged)(IUnknown *sender, DWORD firstRecord, DWORD recordEnd) PURE;
};

// A calculated-data child of the data.
QV_DEFINE_IID(ITrevoDataChildData, "{9C1F4E2B-6A7D-4E58-8B13-2F6D0A4C9E71}");
struct DECLSPEC_NOVTABLE ITrevoDataChildData : public IUnknown {
  STDMETHOD(OnDataChanged)
  (ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
  STDMETHOD(OnRecordsChanged)(IUnknown *sender, DWORD firstRecord, DWORD recordEnd) PURE;
};

// ---- Faces of the data object, in QueryInterface order

QV_DEFINE_IID(ITrevoData, "{2BC6F320-B62F-11D2-8227-00C0DFE13362}");
struct DECLSPEC_NOVTABLE ITrevoData : public IUnknown {};
QV_DEFINE_IID(ITrevoData2, "{2BC6F321-B62F-11D2-8227-00C0DFE13362}");
struct DECLSPEC_NOVTABLE ITrevoData2 : public ITrevoData {};
QV_DEFINE_IID(IRecordData, "{AD6CD303-7868-4A12-B4AE-97C02EE8F5E3}");
struct DECLSPEC_NOVTABLE IRecordData : public IUnknown {};
QV_DEFINE_IID(ICommentContainer, "{1BDB49D0-273D-4FAE-809F-1CAE9093DF05}");
struct DECLSPEC_NOVTABLE ICommentContainer : public IUnknown {};
QV_DEFINE_IID(IRecordDataServices, "{61E90691-D087-4454-A234-A132834C7D1C}");
struct DECLSPEC_NOVTABLE IRecordDataServices : public IUnknown {
  // Writes the range [from, to] of the data into the storage's "Map" and "Blocks_0".
  STDMETHOD(Save)(DWORD flags, IStorage *storage, ULONGLONG from, ULONGLONG to) PURE;
  // Replaces nothing on failure of the header; see the data object.
  STDMETHOD(Load)(IStorage *storage) PURE;
};
QV_DEFINE_IID(ISetVirtualChans, "{920CDDCC-3748-4EC1-83F8-59EFEE7ED007}");
struct DECLSPEC_NOVTABLE ISetVirtualChans : public IUnknown {};
QV_DEFINE_IID(IZELCalcVariablesAccess, "{6F8B9090-D18A-4D44-B33E-71921A2BFC5F}");
struct DECLSPEC_NOVTABLE IZELCalcVariablesAccess : public IUnknown {};
QV_DEFINE_IID(IZELChannelInfo, "{453B0805-8F54-4EBA-AAD4-2EE4914498E2}");
struct DECLSPEC_NOVTABLE IZELChannelInfo : public IUnknown {};
QV_DEFINE_IID(ITrevoDataSink, "{53E49453-8EE6-11D2-8211-00C0DFE13362}");
struct DECLSPEC_NOVTABLE ITrevoDataSink : public IOnlineDataSinkBase {};
QV_DEFINE_IID(ITrevoDataServices, "{788A2810-F230-11D2-809B-00A0C9E26433}");
struct DECLSPEC_NOVTABLE ITrevoDataServices : public IUnknown {};
QV_DEFINE_IID(ITrevoSetCalcData, "{C2406F50-F163-11D2-8098-00A0C9E26433}");
struct DECLSPEC_NOVTABLE ITrevoSetCalcData : public ITrevoDataServices {};
QV_DEFINE_IID(ITrevoDataObservers, "{91BC9AF0-D20B-11D3-80E8-00A0C9E26433}");
struct DECLSPEC_NOVTABLE ITrevoDataObservers : public IUnknown {
  STDMETHOD(AddObserver)(IOnlineDataSink *observer) PURE;
  STDMETHOD(RemoveObserver)(IOnlineDataSink *observer) PURE;
  STDMETHOD(ObserverReserved1)() PURE;
  STDMETHOD(ObserverReserved2)() PURE;
};
QV_DEFINE_IID(IEventCommentContainer, "{F2A1CAB8-A683-410D-8307-9424303CFD13}");
struct DECLSPEC_NOVTABLE IEventCommentContainer : public IUnknown {};
QV_DEFINE_IID(ISetTrevoData, "{B8B7A576-8192-47D1-BCC0-545E6965E508}");
struct DECLSPEC_NOVTABLE ISetTrevoData : public IUnknown {};
QV_DEFINE_IID(IVimbeTriggerSettingsSink, "{C40248BA-C76A-4582-8F57-C69D1D7F9E9F}");
struct DECLSPEC_NOVTABLE IVimbeTriggerSettingsSink : public IUnknown {};
QV_DEFINE_IID(IZELData, "{4A0A2EDF-C81C-411E-ABB7-2CC0457DFB16}");
struct DECLSPEC_NOVTABLE IZELData : public IUnknown {};
QV_DEFINE_IID(IZELDataSink, "{C594A482-908C-46FC-A106-F0E9417E75F3}");
struct DECLSPEC_NOVTABLE IZELDataSink : public IUnknown {};
