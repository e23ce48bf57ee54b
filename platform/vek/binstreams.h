// The faces of the binary streams through which persisted objects (IPersistObject) load
// and save themselves. The streams are the storage layer's; the framework's own persisted
// objects read and write through these faces.
#pragma once

#include "platform/com/unknwn.h"
#include "platform/vek/vek.h"

struct IZELString;

// The output face of a binary stream. Plain streams answer the object operations with
// E_NOTIMPL; the object-persistence streams fill them in.
QV_DEFINE_IID(IBinOutStream, "{7B3091F2-7395-11D2-81F7-00C0DFE13362}");
struct DECLSPEC_NOVTABLE IBinOutStream : public IUnknown {
  STDMETHOD(GetStatus)() PURE;
  STDMETHOD(GetPosition)(DWORD *position) PURE;
  STDMETHOD(Seek)(DWORD position) PURE;
  STDMETHOD(Restart)() PURE;
  STDMETHOD(WriteByte)(BYTE value) PURE;
  STDMETHOD(WriteShort)(WORD value) PURE;
  STDMETHOD(WriteLong)(DWORD value) PURE;
  STDMETHOD(WriteFloat)(float value) PURE;
  STDMETHOD(WriteDouble)(double value) PURE;
  STDMETHOD(WriteBytes)(const void *data, DWORD n) PURE;
  STDMETHOD(WriteClassIndex)(WORD idSpace) PURE;
  STDMETHOD(WriteClassId)(DWORD classId) PURE;
  STDMETHOD(WriteObject)(IPersistObject *object) PURE;
  STDMETHOD(WriteSharedObject)(IPersistObject *object) PURE;
  STDMETHOD(WriteObjectUnknown)(IUnknown *object) PURE;
  STDMETHOD(WriteSharedObjectUnknown)(IUnknown *object) PURE;
  STDMETHOD(WriteString)(IZELString *text) PURE;
  STDMETHOD(WriteInt64)(LONGLONG value) PURE;
  STDMETHOD(Close)() PURE;
};

// The input face of a binary stream.
QV_DEFINE_IID(IBinInStream, "{7B3091F1-7395-11D2-81F7-00C0DFE13362}");
struct DECLSPEC_NOVTABLE IBinInStream : public IUnknown {
  STDMETHOD(GetStatus)() PURE;
  STDMETHOD(GetPosition)(DWORD *position) PURE;
  STDMETHOD(Rewind)() PURE;
  STDMETHOD(ReadByte)(BYTE *value) PURE;
  STDMETHOD(ReadShort)(WORD *value) PURE;
  STDMETHOD(ReadLong)(DWORD *value) PURE;
  STDMETHOD(ReadFloat)(float *value) PURE;
  STDMETHOD(ReadDouble)(double *value) PURE;
  STDMETHOD(ReadBytes)(void *data, DWORD n) PURE;
  STDMETHOD(ReadClassIndex)(WORD *idSpace) PURE;
  STDMETHOD(ReadClassId)(DWORD *classId) PURE;
  STDMETHOD(ReadObject)(IUnknown **object) PURE;
  STDMETHOD(ReadObjectAs)(REFIID iid, void **object) PURE;
  STDMETHOD(ReadSharedObject)(IUnknown **object) PURE;
  STDMETHOD(ReadSharedObjectAs)(REFIID iid, void **object) PURE;
  STDMETHOD(ReadString)(IZELString **text) PURE;
  STDMETHOD(GetFormatVersion)(DWORD *version) PURE;
  STDMETHOD(ReadUShort)(WORD *value) PURE;
  STDMETHOD(ReadULong)(DWORD *value) PURE;
  STDMETHOD(ReadInt64)(LONGLONG *value) PURE;
  STDMETHOD(ReadUInt64)(ULONGLONG *value) PURE;
};
