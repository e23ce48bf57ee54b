// The smaller faces of a document's data object: its file texts, format information, message
// hooks, legacy storage access and the marker. The data object (trevo/document/docdatainfo.h) answers
// them; each getter of an interface adds a reference.
//
// Threads: GUI thread only.
#pragma once

#include "platform/com/objidl_storage.h"
#include "platform/vek/vek.h"
#include "platform/vek/zelstring.h"
#include "utility/arrays/bitset.h"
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

// The document's marker: IDataMarker2 over IDataMarker, one layout that the marker object and
// the data object's marker face both answer under either id.
QV_DEFINE_IID(IDataMarker, "{B7D62972-CC45-453E-9067-64C34D991534}");
struct IDataMarker : IUnknown {
  STDMETHOD(Unimplemented)() PURE;  // 3: always E_NOTIMPL
  // The value truncated toward zero (clamped to +-32767); E_FAIL when unplaced.
  STDMETHOD(GetValue)(SHORT *value) PURE;  // 4
  // Position (record << 32 | tick) and channel; E_FAIL when unplaced.
  STDMETHOD(GetPosition)(ULONGLONG *position, LONG *channel) PURE;  // 5
  // The data the position belongs to; S_OK.
  STDMETHOD(GetDataReference)(DataKindRecord *kind) PURE;  // 6
};

QV_DEFINE_IID(IDataMarker2, "{2D3B7EC2-BF24-11CF-97E6-00C0DF492697}");
struct IDataMarker2 : IDataMarker {
  // Holds the place of the marker object's destructor; does nothing.
  STDMETHOD_(void, Reserved)() PURE;  // 7
  // Centre-point drawing: the image's top left at (x - w/2, y - h/2 + 1).
  STDMETHOD_(void, Draw)(HDC dc, POINT centre, BOOL highlighted) PURE;  // 8
  STDMETHOD_(void, Erase)(HDC dc, POINT centre) PURE;                   // 9
  // Tip-point forms: the centre half the image's height above the point.
  STDMETHOD_(void, DrawHighlightedAtTip)(HDC dc, POINT tip) PURE;  // 10
  STDMETHOD_(void, EraseAtTip)(HDC dc, POINT tip) PURE;            // 11
  STDMETHOD_(void, DrawImage)(HDC dc, POINT point) PURE;           // 12
  STDMETHOD_(void, RedrawNow)(HWND window, POINT point) PURE;      // 13
  STDMETHOD_(void, Invalidate)(HWND window, POINT centre) PURE;    // 14
  STDMETHOD_(BOOL, HitTest)(POINT test, POINT markerPoint) PURE;   // 15
  // The image's size; 0 wide without an image.
  STDMETHOD_(SIZE, Size)() PURE;  // 16
};

// The data face of a selection: values, ticks and lengths of what it selects. Positions are
// record << 32 | tick; absolute ticks count from the start of the recording. E_FAIL where the
// selection holds nothing.
QV_DEFINE_IID(ITrevoDataSelection, "{39138841-3892-11D2-B795-008048C36FE8}");
struct ITrevoDataSelection : IUnknown {
  STDMETHOD(GetValueAtSelection)
  (DWORD kind, LONG channel, ULONGLONG *position, double *value) PURE;  // 3
  STDMETHOD(Reserved4)() PURE;                                          // 4
  // The active point: the tick halfway between start and end.
  STDMETHOD(GetMidPosition)(ULONGLONG *position) PURE;               // 5
  STDMETHOD(IsWithinOneRecord)(VARIANT_BOOL *one) PURE;              // 6
  STDMETHOD(GetAbsoluteTicks32)(LONG *start, LONG *end) PURE;        // 7
  STDMETHOD(GetLengthTicks32)(LONG *length) PURE;                    // 8
  STDMETHOD(GetFirstChannelWithData)(LONG *channel) PURE;            // 9
  STDMETHOD(GetAbsoluteTicks)(LONGLONG *start, LONGLONG *end) PURE;  // 10
  STDMETHOD(GetRecordData)(IRecordData **data) PURE;                 // 11
  STDMETHOD(GetLengthTicks)(LONGLONG *length) PURE;                  // 12
};

// The compact face of a selection for record-data code. Positions are record << 32 | tick.
QV_DEFINE_IID(IRecordDataSelection, "{30720619-2F9C-4A61-AB1F-EBE679C9321F}");
struct IRecordDataSelection : IUnknown {
  // The positions as stored (no check for the unset value).
  STDMETHOD(GetPositions)(ULONGLONG *start, ULONGLONG *end) PURE;               // 3
  STDMETHOD(SetRange)(const ULONGLONG *start, const ULONGLONG *end) PURE;       // 4
  STDMETHOD(IsRangeSelection)(VARIANT_BOOL *range) PURE;                        // 5
  STDMETHOD(IsPointSelection)(VARIANT_BOOL *point) PURE;                        // 6
  STDMETHOD(HasPosition)(VARIANT_BOOL *has) PURE;                               // 7
  STDMETHOD(QueryChannelSet)(IZELBitset **set) PURE;                            // 8
  // first: the lowest selected channel; end: the highest + 1; both 0 when none.
  STDMETHOD(GetSelectedChannelSpan)(LONG *first, LONG *end) PURE;               // 9
  STDMETHOD(HasSelection)(VARIANT_BOOL *has) PURE;                              // 10
  STDMETHOD(IsChannelSelected)(LONG channel, VARIANT_BOOL *selected) PURE;      // 11
  STDMETHOD(Reset)() PURE;                                                      // 12
  STDMETHOD(DeselectChannel)(LONG channel) PURE;                                // 13
  STDMETHOD(IsSameAs)(IRecordDataSelection *other, VARIANT_BOOL *same) PURE;    // 14
  // object: anything answering the selection interface.
  STDMETHOD(CopyFrom)(IUnknown *object) PURE;                                   // 15
  STDMETHOD(AssignChannelRange)(LONG channel, const double *band) PURE;         // 16
  STDMETHOD(SelectAllAndSetRange)
  (LONG n, const ULONGLONG *start, const ULONGLONG *end) PURE;  // 17
};
