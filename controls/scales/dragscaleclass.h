// The "DragScale" class object: makes drag scales with their windows and the window-less
// scales for printing and copying. A static object on the framework's class-object list.
#pragma once

#include "controls/scales/colourscale.h"
#include "controls/scales/comdragscale.h"
#include "framework/classobject.h"

QV_DEFINE_IID(IDragScaleClassObject, "{EBAD47D2-A398-11D3-80C0-005004AD3C53}");
struct DECLSPEC_NOVTABLE IDragScaleClassObject : public IVEKClassObject {
  // parent: the parent window, or with style bit 0x8000 the window to build on.
  STDMETHOD(CreateDragScale)
  (HWND parent, int inset1, int inset2, int style, int id, IDragScale **out) PURE;
  STDMETHOD(CreateScale)(int inset1, int inset2, int style, IScale **out) PURE;
  // Text height of the shared label font.
  STDMETHOD(GetDefaultLabelHeight)(int *out) PURE;
  STDMETHOD(CreateColourDragScale)
  (HWND parent, int inset1, int inset2, int style, int id, int scheme, IColourScale **out) PURE;
  STDMETHOD(CreateColourScale)
  (int inset1, int inset2, int style, int scheme, IColourScale **out) PURE;
  STDMETHOD(Reserved12)() PURE;
  STDMETHOD(Reserved13)() PURE;
};

namespace ZELControls {

// The process's drag-scale class object (also keeps it linked into the program).
IDragScaleClassObject *GetDragScaleClass();

}  // namespace ZELControls
