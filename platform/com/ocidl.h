// Connection points: IConnectionPointContainer, IConnectionPoint and their enumerators.
#pragma once

#include "platform/com/unknwn.h"

// Defines how an object sends outgoing calls to sinks supplied by its clients. A client asks the
// container for the point matching an interface id, passes its sink to Advise and keeps the cookie
// for Unadvise. The enumerators list the points of a container and the live connections of a
// point, each connection as a sink and its cookie.
struct CONNECTDATA {
  IUnknown *pUnk;
  DWORD dwCookie;
};
using LPCONNECTDATA = CONNECTDATA *;

QV_DEFINE_IID(IEnumConnections, "{B196B287-BAB4-101A-B69C-00AA00341D07}");
struct DECLSPEC_NOVTABLE IEnumConnections : public IUnknown {
  // The caller releases pUnk in each entry it receives.
  STDMETHOD(Next)(ULONG cConnections, LPCONNECTDATA rgcd, ULONG *pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cConnections) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnections **ppEnum) PURE;
};

// Declared ahead because points and containers refer to each other.
struct IConnectionPointContainer;

QV_DEFINE_IID(IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}");
struct DECLSPEC_NOVTABLE IConnectionPoint : public IUnknown {
  STDMETHOD(GetConnectionInterface)(IID *pIID) PURE;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **ppCPC) PURE;
  STDMETHOD(Advise)(IUnknown *pUnkSink, DWORD *pdwCookie) PURE;
  // Breaks the reference cycle that arises when the sink also holds the source.
  STDMETHOD(Unadvise)(DWORD dwCookie) PURE;
  STDMETHOD(EnumConnections)(IEnumConnections **ppEnum) PURE;
};
using LPCONNECTIONPOINT = IConnectionPoint *;

QV_DEFINE_IID(IEnumConnectionPoints, "{B196B285-BAB4-101A-B69C-00AA00341D07}");
struct DECLSPEC_NOVTABLE IEnumConnectionPoints : public IUnknown {
  STDMETHOD(Next)(ULONG cConnections, LPCONNECTIONPOINT *ppCP, ULONG *pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cConnections) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnectionPoints **ppEnum) PURE;
};

QV_DEFINE_IID(IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}");
struct DECLSPEC_NOVTABLE IConnectionPointContainer : public IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **ppEnum) PURE;
  // Fails with CONNECT_E_NOCONNECTION when the object has no point for riid.
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint **ppCP) PURE;
};
using LPCONNECTIONPOINTCONTAINER = IConnectionPointContainer *;
