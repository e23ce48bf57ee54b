// The faces of a data pad function and of its class object.
//
// A data pad cell is one function applied to one channel of a document: the data pad makes a
// function through its class object (IDataPadFunctionClass2::CreateFunction), hands it the
// data, the selected channels, the selection and the marker through IZELDataFunction, asks
// it to Calculate, and reads the result (a VARIANT), the units text and the names back.
//
// Strings are handed out as new IZELString references that the caller releases. Results are
// VT_R8 for measured values, VT_I4 for counts and numbers, VT_BSTR for texts and for the
// status texts that stand in a cell instead of a value. Nothing throws across these faces.
// Threads: the data pad's (GUI) thread only; counts change atomically.
#pragma once

#include "framework/vekids.h"
#include "platform/com/oaidl.h"
#include "platform/vek/vek.h"

struct IRecordData;
struct IAutoTrevoDoc;
namespace ZEL {
class Bitset;
}

// Which data a position refers to: source id (0x801E0000 continuous data, 0x801E0001 page
// data), qualifier and extra. Two keys are compared on their first two words.
struct SelectionDataKey {
  DWORD source = VEKIds::DataSpaceRecords;
  DWORD qualifier = 0;
  DWORD extra = 0;
  bool SameData(const SelectionDataKey &other) const {
    return source == other.source && qualifier == other.qualifier;
  }
};
static_assert(sizeof(SelectionDataKey) == 12);

// The kind GUID all data pad function classes answer, and the id spaces of their class ids
// and category ids.
inline constexpr GUID kDataPadFunctionKind = qv::MakeGuid("{08CDA760-E581-11D3-80EC-00A0C9E26433}");
inline constexpr GUID kDataPadFunctionIdSpace =
    qv::MakeGuid("{08CDA762-E581-11D3-80EC-00A0C9E26433}");
inline constexpr GUID kDataPadCategoryIdSpace =
    qv::MakeGuid("{7A2D8C00-82F3-11D4-8110-00A0C9E26433}");

struct IDataPadFunctionClass;

QV_DEFINE_IID(IDataPadFunction, "{4021A443-7899-11D4-8110-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IDataPadFunction : public IUnknown {
  // The channel's title when the function reads a channel (flags bit 0x20000000) and data
  // is set; else null and S_FALSE.
  STDMETHOD(GetChannelName)(IZELString **name, DWORD reserved) PURE;  // 3
  // kind 2: short name 2, else 1, else the display name; kind 1: short name 1, else the
  // display name; any other kind: the display name.
  STDMETHOD(GetName)(LONG kind, IZELString **name) PURE;  // 4
  // With a selection set the result's units text; else null and S_FALSE.
  STDMETHOD(GetUnitsText)(IZELString **text) PURE;  // 5
  // change kind: 0 everything, 1 selection, 2 marker, 8 data, 16 other; result may be null.
  // E_ABORT when an abort was asked meanwhile, whatever the calculation gave.
  STDMETHOD(Calculate)(LONG changeKind, LONG channel, VARIANT *result) PURE;  // 6
  // Copies the result; answers the status of the last calculation.
  STDMETHOD(GetResult)(VARIANT *result) PURE;                      // 7
  STDMETHOD(ClearResult)() PURE;                                   // 8
  STDMETHOD(Detach)() PURE;                                        // 9: drops the host and data
  STDMETHOD(GetCategoryId)(DWORD *id) PURE;                        // 10
  STDMETHOD(GetClassId)(DWORD *id) PURE;                           // 11
  STDMETHOD(GetClassObject)(IDataPadFunctionClass **object) PURE;  // 12
};

QV_DEFINE_IID(IZELDataFunction, "{4F494211-007B-43D4-8E02-384898BAC8EC}");
struct DECLSPEC_NOVTABLE IZELDataFunction : public IUnknown {
  STDMETHOD(SetData)(IRecordData *data) PURE;            // 3
  STDMETHOD(SetChannels)(const ZEL::Bitset *channels) PURE;  // 4
  // Positions record << 32 | tick; a record part of 0x7FFFFFFF is no selection.
  STDMETHOD(SetSelection)(const SelectionDataKey *key, ULONGLONG start, ULONGLONG end) PURE;  // 5
  STDMETHOD(SetMarker)(const SelectionDataKey *key, ULONGLONG position, LONG channel) PURE;  // 6
  STDMETHOD(Calculate)(LONG changeKind, LONG channel, VARIANT *result) PURE;  // 7
  STDMETHOD(SetAbort)(VARIANT_BOOL abort) PURE;                              // 8
  STDMETHOD(GetChannelName)(IZELString **name, DWORD reserved) PURE;         // 9
  STDMETHOD(GetName)(LONG kind, IZELString **name) PURE;                     // 10
  STDMETHOD(GetUnitsText)(IZELString **text) PURE;                           // 11
  STDMETHOD(GetResult)(VARIANT *result) PURE;                                // 12
  STDMETHOD(ClearResult)() PURE;                                             // 13
  STDMETHOD(Detach)() PURE;                                                  // 14
  STDMETHOD(GetCategoryId)(DWORD *id) PURE;                                  // 15
  STDMETHOD(GetClassId)(DWORD *id) PURE;                                     // 16
  STDMETHOD(ReservedFunction)() PURE;                                        // 17: E_NOTIMPL
  // "General" for the functions whose values are times, texts or integers; else E_NOTIMPL.
  STDMETHOD(GetNumberFormat)(DWORD reserved1, DWORD reserved2, IZELString **format) PURE;  // 18
};

// The class object of a data pad function (one per class and category).
QV_DEFINE_IID(IDataPadFunctionClass, "{4021A442-7899-11D4-8110-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IDataPadFunctionClass : public IVEKClassObject {
  STDMETHOD(GetCategoryName)(DWORD reserved, IZELString **name) PURE;        // 7
  STDMETHOD(GetCategoryOrder)(DWORD reserved, LONG *order) PURE;             // 8
  STDMETHOD(GetDisplayName)(DWORD reserved, IZELString **name) PURE;         // 9
  STDMETHOD(GetSortOrder)(DWORD reserved, LONG *order) PURE;                 // 10
  STDMETHOD(GetDescription)(DWORD reserved, IZELString **text) PURE;         // 11
  STDMETHOD(GetFlags)(DWORD reserved, DWORD flags[2]) PURE;                  // 12
  STDMETHOD(GetReservedValue)(DWORD reserved1, DWORD reserved2, ULONGLONG *value) PURE;  // 13
  STDMETHOD(ReservedQuery)
  (DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, ULONGLONG *out) PURE;  // 14: E_NOTIMPL
  // host: the document (required); channel -1 for none in particular; outer must be null.
  // E_FAIL and a null *function otherwise.
  STDMETHOD(CreateFunction)
  (IAutoTrevoDoc *host, LONG channel, IUnknown *outer, IDataPadFunction **function) PURE;  // 15
};

QV_DEFINE_IID(IDataPadFunctionClass2, "{B5FACEB6-192E-4804-9F80-72ED8E4E6C96}");
struct DECLSPEC_NOVTABLE IDataPadFunctionClass2 : public IDataPadFunctionClass {
  // As CreateFunction; reserved is not read.
  STDMETHOD(CreateFunction2)
  (IAutoTrevoDoc *host, LONG channel, DWORD reserved, IUnknown *outer,
   IDataPadFunction **function) PURE;  // 16
};
