// The clipboard's data-object class (class id 0x8000001A, name "DataObjectBase"): it makes
// the inner object that the program's data objects aggregate to keep their list of offered
// formats, puts a data object on the OLE clipboard, and takes care of it when the
// application closes. GUI thread only (the OLE clipboard needs the thread that started OLE).
//
// The inner object keeps its own copy of each format, target-device record included. A
// format enumerator walks a copy of the formats made when it was asked for, so formats
// added later, or the end of the inner object, leave it untouched; each record it hands
// out carries its own task-memory copy of a target-device record, which the caller frees
// (CoTaskMemFree) by COM rules.
#pragma once

#include "platform/com/objidl_data.h"
#include "platform/vek/vek.h"

QV_DEFINE_IID(IVEKDataObjectInner, "{9546B81B-4557-4583-AD8C-DD043FF908B5}");
struct IVEKDataObjectInner : IDataObject {
  // Appends a copy of the record; E_POINTER for null, E_INVALIDARG for a target-device
  // record shorter than its own header.
  STDMETHOD(AddFormat)(const FORMATETC *format) PURE;  // 12
};

// The program's data objects. Only the first operation is the framework's business.
QV_DEFINE_IID(IVEKDataObject, "{E16AFE83-0F0D-4F32-8A36-E1FA3DCE4D00}");
struct IVEKDataObject : IDataObject {
  // Whether the data should stay on the clipboard after the program ends.
  STDMETHOD(KeepOnClipboard)(VARIANT_BOOL *keep) PURE;  // 12
};

QV_DEFINE_IID(IVEKDataObjectClass, "{9CDD1CAA-22E0-4468-9026-A92EE8B4844E}");
struct IVEKDataObjectClass : IVEKClassObject {
  // An inner object aggregated by outer; its inner IUnknown with one reference in *inner.
  STDMETHOD(CreateInner)(IUnknown *outer, IUnknown **inner) PURE;  // 7
  // OleSetClipboard(data) and its result; the object is remembered without a reference.
  STDMETHOD(SetClipboard)(IDataObject *data) PURE;  // 8
  // When the remembered object is still on the clipboard and answers IVEKDataObject, its
  // data is flushed (kept) or the clipboard emptied, as the object asks; the object is
  // then forgotten, unless it was on the clipboard without answering IVEKDataObject.
  STDMETHOD(ReleaseClipboard)() PURE;  // 9
};

namespace VEKClassIds {
inline constexpr DWORD DataObjectBase = 0x8000001A;
}

namespace VEK {

// A new data-object class object with one reference; start-up registers it with the class
// registry.
HRESULT CreateDataObjectClass(IVEKDataObjectClass **out);

// The registered data-object class (class id 0x8000001A), asked of the class registry
// once it answers and kept without a reference; null until then.
IVEKDataObjectClass *GetDataObjectClass();

}  // namespace VEK
