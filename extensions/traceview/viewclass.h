// What the extension views share of their view classes: a view class whose documents are
// those with the document automation face, and its registration from a library's entry
// point.
#pragma once

#include "framework/application.h"
#include "framework/views/views.h"
#include "trevodoccore/autotrevodoc.h"

namespace TraceView {

template <class T>
class ExtensionViewClass final : public VEKOwlDocViewClass<T> {
 public:
  ExtensionViewClass(DWORD (*classId)(), const ZEL::String &name, const WCHAR *display)
      : VEKOwlDocViewClass<T>(nullptr, classId, name, nullptr, 0, display) {}
  // A document qualifies when it has the document automation face.
  STDMETHODIMP EnumInterfaces(IEnumInterface **items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    auto *e = new (std::nothrow) InterfaceEnum(nullptr, s_required, s_required + 1);
    if (!e) return E_OUTOFMEMORY;
    e->AddRef();
    *items = e;
    return S_OK;
  }

 private:
  static inline const GUID *const s_required[1] = {&IID_IAutoTrevoDoc};
};

// Registers the view class with the application's class registry (the framework's when the
// application gives none). S_OK, or the failure; never throws.
HRESULT RegisterViewClass(IVEKApplication *application, IViewClass *viewClass);

}  // namespace TraceView

// The two registration entry points of an extension library whose one class is the view
// class viewClass() gives: the reader's has nothing to register, the second registers it.
#define QV_EXTENSION_VIEW_ENTRY_POINTS(viewClass)                                                 \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjectsInDuzirArovoz( \
      IVEKApplication *) {                                                                        \
    return S_OK;                                                                                  \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjects(              \
      IVEKApplication *application) {                                                             \
    return TraceView::RegisterViewClass(application, viewClass());                                \
  }
