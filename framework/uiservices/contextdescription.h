// The command context of a view: the identities whose commands apply while it is active.
#pragma once

#include "platform/vek/vek.h"

QV_DEFINE_IID(IVEKContextDescription, "{EEF25970-E039-11D3-80E6-005004AD3C53}");
struct IVEKContextDescription : IUnknown {
  STDMETHOD(GetId)(DWORD *id) PURE;              // 3: 0xFFFFFFFF
  STDMETHOD(Contains)(IUnknown *identity) PURE;  // 4: S_OK when listed, else S_FALSE
  STDMETHOD(Reserved5)() PURE;                   // 5: E_NOTIMPL
};
