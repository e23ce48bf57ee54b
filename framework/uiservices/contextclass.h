// The context class (class id 0x80000016, name "VEKContextDescription"): the command
// context of a view as a shared description of the identities whose commands apply while it
// is active. The identities, each the IUnknown its object answers, are in order: the view's
// view class, then each document from the view's document up through its parents followed
// by its document class, last the application. Without a view only the application is
// listed. Equal lists (same pointers in the same order) share one description, which lives
// while it is referenced and keeps its identities alive. GUI thread only.
#pragma once

#include "framework/uiservices/contextdescription.h"
#include "platform/vek/vek.h"

QV_DEFINE_IID(IVEKContextClass, "{EEF25971-E039-11D3-80E6-005004AD3C53}");
struct IVEKContextClass : IVEKClassObject {
  // The description for the object (a view, asked for IDocView) or null, with one
  // reference in *description; E_POINTER for a null out.
  STDMETHOD(GetDescription)(IUnknown *object, IVEKContextDescription **description) PURE;  // 7
};

namespace VEKClassIds {
inline constexpr DWORD ContextDescription = 0x80000016;
}

namespace VEK {

// A new context class for the framework application (held with a reference), with one
// reference in *out; start-up registers it with the class registry. E_POINTER for a null out.
HRESULT CreateContextClass(IUnknown *application, IVEKContextClass **out);

// The number of live descriptions.
ULONG LiveContextDescriptionCount();

}  // namespace VEK
