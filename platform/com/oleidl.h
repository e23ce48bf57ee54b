// OLE objects and containers: IOleObject and its client site, the OLE advise holder, verbs,
// the container interfaces that parse and bind item names, the object descriptor of the
// clipboard, and user type names from the registry.
#pragma once

#include <cstddef>

#include "platform/com/objidl_data.h"

struct MSG;
struct LOGPALETTE;

struct POINTL {
  LONG x;
  LONG y;
};
using SIZEL = SIZE;

struct IOleContainer;

// OLEWHICHMK_ and OLEGETMONIKER_: which moniker GetMoniker answers and how.
inline constexpr DWORD OLEWHICHMK_CONTAINER = 1;
inline constexpr DWORD OLEWHICHMK_OBJREL = 2;
inline constexpr DWORD OLEWHICHMK_OBJFULL = 3;
inline constexpr DWORD OLEGETMONIKER_ONLYIFTHERE = 1;
inline constexpr DWORD OLEGETMONIKER_FORCEASSIGN = 2;
inline constexpr DWORD OLEGETMONIKER_UNASSIGN = 3;
inline constexpr DWORD OLEGETMONIKER_TEMPFORUSER = 4;

// USERCLASSTYPE_: the forms of a class's user type name.
inline constexpr DWORD USERCLASSTYPE_FULL = 1;
inline constexpr DWORD USERCLASSTYPE_SHORT = 2;
inline constexpr DWORD USERCLASSTYPE_APPNAME = 3;

// OLECLOSE_ options of IOleObject::Close.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;
inline constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// OLEMISC_ status bits.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_ONLYICONIC = 0x2;
inline constexpr DWORD OLEMISC_INSERTNOTREPLACE = 0x4;
inline constexpr DWORD OLEMISC_STATIC = 0x8;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr DWORD OLEMISC_CANLINKBYOLE1 = 0x20;
inline constexpr DWORD OLEMISC_ISLINKOBJECT = 0x40;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr DWORD OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200;

// OLEIVERB_: the standard verbs.
inline constexpr LONG OLEIVERB_PRIMARY = 0;
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_OPEN = -2;
inline constexpr LONG OLEIVERB_HIDE = -3;
inline constexpr LONG OLEIVERB_UIACTIVATE = -4;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
inline constexpr LONG OLEIVERB_DISCARDUNDOSTATE = -6;

struct OLEVERB {
  LONG lVerb;
  LPOLESTR lpszVerbName;
  DWORD fuFlags;
  DWORD grfAttribs;
};
using LPOLEVERB = OLEVERB *;

QV_DEFINE_IID(IEnumOLEVERB, "{00000104-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IEnumOLEVERB : public IUnknown {
  STDMETHOD(Next)(ULONG celt, OLEVERB *rgelt, ULONG *pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumOLEVERB **ppenum) PURE;
};

QV_DEFINE_IID(IOleClientSite, "{00000118-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IOleClientSite : public IUnknown {
  STDMETHOD(SaveObject)() PURE;
  STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker **ppmk) PURE;
  STDMETHOD(GetContainer)(IOleContainer **ppContainer) PURE;
  STDMETHOD(ShowObject)() PURE;
  STDMETHOD(OnShowWindow)(BOOL fShow) PURE;
  STDMETHOD(RequestNewObjectLayout)() PURE;
};
using LPOLECLIENTSITE = IOleClientSite *;

QV_DEFINE_IID(IOleObject, "{00000112-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IOleObject : public IUnknown {
  STDMETHOD(SetClientSite)(IOleClientSite *pClientSite) PURE;
  STDMETHOD(GetClientSite)(IOleClientSite **ppClientSite) PURE;
  STDMETHOD(SetHostNames)(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) PURE;
  STDMETHOD(Close)(DWORD dwSaveOption) PURE;
  STDMETHOD(SetMoniker)(DWORD dwWhichMoniker, IMoniker *pmk) PURE;
  STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker **ppmk) PURE;
  STDMETHOD(InitFromData)(IDataObject *pDataObject, BOOL fCreation, DWORD dwReserved) PURE;
  STDMETHOD(GetClipboardData)(DWORD dwReserved, IDataObject **ppDataObject) PURE;
  STDMETHOD(DoVerb)
  (LONG iVerb, MSG *lpmsg, IOleClientSite *pActiveSite, LONG lindex, HWND hwndParent,
   LPCRECT lprcPosRect) PURE;
  STDMETHOD(EnumVerbs)(IEnumOLEVERB **ppEnumOleVerb) PURE;
  STDMETHOD(Update)() PURE;
  STDMETHOD(IsUpToDate)() PURE;
  STDMETHOD(GetUserClassID)(CLSID *pClsid) PURE;
  STDMETHOD(GetUserType)(DWORD dwFormOfType, LPOLESTR *pszUserType) PURE;
  STDMETHOD(SetExtent)(DWORD dwDrawAspect, SIZEL *psizel) PURE;
  STDMETHOD(GetExtent)(DWORD dwDrawAspect, SIZEL *psizel) PURE;
  STDMETHOD(Advise)(IAdviseSink *pAdvSink, DWORD *pdwConnection) PURE;
  STDMETHOD(Unadvise)(DWORD dwConnection) PURE;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA **ppenumAdvise) PURE;
  STDMETHOD(GetMiscStatus)(DWORD dwAspect, DWORD *pdwStatus) PURE;
  STDMETHOD(SetColorScheme)(LOGPALETTE *pLogpal) PURE;
};
using LPOLEOBJECT = IOleObject *;

QV_DEFINE_IID(IOleAdviseHolder, "{00000111-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IOleAdviseHolder : public IUnknown {
  STDMETHOD(Advise)(IAdviseSink *pAdvise, DWORD *pdwConnection) PURE;
  STDMETHOD(Unadvise)(DWORD dwConnection) PURE;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA **ppenumAdvise) PURE;
  STDMETHOD(SendOnRename)(IMoniker *pmk) PURE;
  STDMETHOD(SendOnSave)() PURE;
  STDMETHOD(SendOnClose)() PURE;
};
using LPOLEADVISEHOLDER = IOleAdviseHolder *;

// A holder of OLE advise sinks; the Send functions call every sink in the order of
// advising. Cookies start at 1; an unknown cookie gives OLE_E_NOCONNECTION.
HRESULT CreateOleAdviseHolder(LPOLEADVISEHOLDER *ppOAHolder);

// BINDSPEED_ of IOleItemContainer::GetObject.
inline constexpr DWORD BINDSPEED_INDEFINITE = 1;
inline constexpr DWORD BINDSPEED_MODERATE = 2;
inline constexpr DWORD BINDSPEED_IMMEDIATE = 3;

// OLECONTF_ of IOleContainer::EnumObjects.
inline constexpr DWORD OLECONTF_EMBEDDINGS = 1;
inline constexpr DWORD OLECONTF_LINKS = 2;
inline constexpr DWORD OLECONTF_OTHERS = 4;
inline constexpr DWORD OLECONTF_ONLYUSER = 8;
inline constexpr DWORD OLECONTF_ONLYIFRUNNING = 16;

QV_DEFINE_IID(IParseDisplayName, "{0000011A-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IParseDisplayName : public IUnknown {
  STDMETHOD(ParseDisplayName)
  (IBindCtx *pbc, LPOLESTR pszDisplayName, ULONG *pchEaten, IMoniker **ppmkOut) PURE;
};

QV_DEFINE_IID(IOleContainer, "{0000011B-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IOleContainer : public IParseDisplayName {
  STDMETHOD(EnumObjects)(DWORD grfFlags, IEnumUnknown **ppenum) PURE;
  STDMETHOD(LockContainer)(BOOL fLock) PURE;
};

QV_DEFINE_IID(IOleItemContainer, "{0000011C-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IOleItemContainer : public IOleContainer {
  STDMETHOD(GetObject)
  (LPOLESTR pszItem, DWORD dwSpeedNeeded, IBindCtx *pbc, REFIID riid, void **ppvObject) PURE;
  STDMETHOD(GetObjectStorage)(LPOLESTR pszItem, IBindCtx *pbc, REFIID riid, void **ppvStorage) PURE;
  STDMETHOD(IsRunning)(LPOLESTR pszItem) PURE;
};

// The "Object Descriptor" and "Link Source Descriptor" block: this header, then the full
// user type name and the source of the copy as NUL-terminated UTF-16 texts at the offsets
// given (0 when absent). cbSize counts the whole block.
struct OBJECTDESCRIPTOR {
  ULONG cbSize;
  CLSID clsid;
  DWORD dwDrawAspect;
  SIZEL sizel;
  POINTL pointl;
  DWORD dwStatus;
  DWORD dwFullUserTypeName;
  DWORD dwSrcOfCopy;
};
using LPOBJECTDESCRIPTOR = OBJECTDESCRIPTOR *;
static_assert(offsetof(OBJECTDESCRIPTOR, clsid) == 4);
static_assert(offsetof(OBJECTDESCRIPTOR, dwDrawAspect) == 20);
static_assert(offsetof(OBJECTDESCRIPTOR, sizel) == 24);
static_assert(offsetof(OBJECTDESCRIPTOR, pointl) == 32);
static_assert(offsetof(OBJECTDESCRIPTOR, dwStatus) == 40);
static_assert(offsetof(OBJECTDESCRIPTOR, dwFullUserTypeName) == 44);
static_assert(offsetof(OBJECTDESCRIPTOR, dwSrcOfCopy) == 48);
static_assert(sizeof(OBJECTDESCRIPTOR) == 52);

// The user type name of a class from the registry: HKEY_CLASSES_ROOT\CLSID\{clsid}'s
// default value for USERCLASSTYPE_FULL, its AuxUserType\2 and \3 values for the short and
// application names (the full name when those are missing). Task memory; REGDB_E_CLASSNOTREG
// when the class has no name, E_INVALIDARG for another form.
HRESULT OleRegGetUserType(REFCLSID clsid, DWORD dwFormOfType, LPOLESTR *pszUserType);
