// Data objects: formats and storage media, IDataObject and its enumerators, advise sinks
// and the data advise holder.
//
// A medium's owner is named by pUnkForRelease: when it is null the receiver frees the
// medium by its kind (ReleaseStgMedium, platform/ole); otherwise releasing pUnkForRelease
// is all the receiver does. Nothing here throws.
#pragma once

#include "platform/com/objidl_moniker.h"

using CLIPFORMAT = WORD;
using HMETAFILEPICT = HANDLE;

// A target device (unused: formats here are device independent, ptd is null).
struct DVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
};

struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE *ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
using LPFORMATETC = FORMATETC *;

// TYMED_: the kinds of storage medium (bits, so that a FORMATETC may accept several).
inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

// ADVF_: advise flags.
inline constexpr DWORD ADVF_NODATA = 1;
inline constexpr DWORD ADVF_PRIMEFIRST = 2;
inline constexpr DWORD ADVF_ONLYONCE = 4;
inline constexpr DWORD ADVF_DATAONSTOP = 64;
inline constexpr DWORD ADVFCACHE_NOHANDLER = 8;
inline constexpr DWORD ADVFCACHE_FORCEBUILTIN = 16;
inline constexpr DWORD ADVFCACHE_ONSAVE = 32;

struct STGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HMETAFILEPICT hMetaFilePict;
    HENHMETAFILE hEnhMetaFile;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream *pstm;
    IStorage *pstg;
  };
  IUnknown *pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM *;
using uSTGMEDIUM = STGMEDIUM;

QV_DEFINE_IID(IEnumFORMATETC, "{00000103-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IEnumFORMATETC : public IUnknown {
  STDMETHOD(Next)(ULONG celt, FORMATETC *rgelt, ULONG *pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFORMATETC **ppenum) PURE;
};
using LPENUMFORMATETC = IEnumFORMATETC *;

QV_DEFINE_IID(IAdviseSink, "{0000010F-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IAdviseSink : public IUnknown {
  STDMETHOD_(void, OnDataChange)(FORMATETC *pFormatetc, STGMEDIUM *pStgmed) PURE;
  STDMETHOD_(void, OnViewChange)(DWORD dwAspect, LONG lindex) PURE;
  STDMETHOD_(void, OnRename)(IMoniker *pmk) PURE;
  STDMETHOD_(void, OnSave)() PURE;
  STDMETHOD_(void, OnClose)() PURE;
};
using LPADVISESINK = IAdviseSink *;

struct STATDATA {
  FORMATETC formatetc;
  DWORD advf;
  IAdviseSink *pAdvSink;
  DWORD dwConnection;
};

QV_DEFINE_IID(IEnumSTATDATA, "{00000105-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IEnumSTATDATA : public IUnknown {
  STDMETHOD(Next)(ULONG celt, STATDATA *rgelt, ULONG *pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumSTATDATA **ppenum) PURE;
};
using LPENUMSTATDATA = IEnumSTATDATA *;

// Formats match exactly, tymed included: a GetData whose FORMATETC the object does not
// offer answers DV_E_FORMATETC and leaves the medium empty (TYMED_NULL, nothing to free).
QV_DEFINE_IID(IDataObject, "{0000010E-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IDataObject : public IUnknown {
  STDMETHOD(GetData)(FORMATETC *pformatetcIn, STGMEDIUM *pmedium) PURE;
  STDMETHOD(GetDataHere)(FORMATETC *pformatetc, STGMEDIUM *pmedium) PURE;
  STDMETHOD(QueryGetData)(FORMATETC *pformatetc) PURE;
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC *pformatectIn, FORMATETC *pformatetcOut) PURE;
  STDMETHOD(SetData)(FORMATETC *pformatetc, STGMEDIUM *pmedium, BOOL fRelease) PURE;
  STDMETHOD(EnumFormatEtc)(DWORD dwDirection, IEnumFORMATETC **ppenumFormatEtc) PURE;
  STDMETHOD(DAdvise)
  (FORMATETC *pformatetc, DWORD advf, IAdviseSink *pAdvSink, DWORD *pdwConnection) PURE;
  STDMETHOD(DUnadvise)(DWORD dwConnection) PURE;
  STDMETHOD(EnumDAdvise)(IEnumSTATDATA **ppenumAdvise) PURE;
};
using LPDATAOBJECT = IDataObject *;

QV_DEFINE_IID(IDataAdviseHolder, "{00000110-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IDataAdviseHolder : public IUnknown {
  STDMETHOD(Advise)
  (IDataObject *pDataObject, FORMATETC *pFetc, DWORD advf, IAdviseSink *pAdvise,
   DWORD *pdwConnection) PURE;
  STDMETHOD(Unadvise)(DWORD dwConnection) PURE;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA **ppenumAdvise) PURE;
  STDMETHOD(SendOnDataChange)(IDataObject *pDataObject, DWORD dwReserved, DWORD advf) PURE;
};
using LPDATAADVISEHOLDER = IDataAdviseHolder *;

// A holder of data advise connections. Advise with ADVF_PRIMEFIRST sends one OnDataChange
// at once; ADVF_ONLYONCE removes the connection after its first notification; without
// ADVF_NODATA the sink receives the data (fetched with GetData from the object and released
// after the call). Cookies start at 1; an unknown cookie gives OLE_E_NOCONNECTION.
HRESULT CreateDataAdviseHolder(LPDATAADVISEHOLDER *ppDAHolder);

// An enumerator over a copy of the n formats (ptd must be null in each). E_INVALIDARG for
// n == 0 or a null list.
HRESULT CreateFormatEnumerator(UINT cfmtetc, FORMATETC *rgfmtetc, IEnumFORMATETC **ppenumfmtetc);

namespace qv {
// Frees a medium as ReleaseStgMedium (platform/ole) does: with no pUnkForRelease by its
// kind (kernel and COM kinds here, the GDI kinds through the releaser platform/ole
// installs; without one they are left alone), then pUnkForRelease is released. The medium
// is left TYMED_NULL.
void ReleaseMedium(STGMEDIUM *medium);
using GdiMediumReleaser = void (*)(STGMEDIUM *medium);
void SetGdiMediumReleaser(GdiMediumReleaser releaser);

// Whether two formats are the same one: format, aspect, index and medium kinds all equal
// (target devices are not used).
bool SameFormatEtc(const FORMATETC &a, const FORMATETC &b);
}  // namespace qv
