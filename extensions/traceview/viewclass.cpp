/*
 * Obtains a view class's IVEKClassObject face and hands it to a class registry, all within one
 * qv::ComBoundary call.
 */
#include "extensions/traceview/viewclass.h"

#include "framework/vekcore.h"
#include "platform/com/com_error.h"

namespace TraceView {

HRESULT RegisterViewClass(IVEKApplication *application, IViewClass *viewClass) {
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<IVEKClassRegistry> registry;
    if (application) application->GetClassRegistry(&registry.p);
    // The pointer alone decides, since the call's HRESULT is ignored: a null application ends up
    // here too.
    if (!registry) registry = VEK::GetClassRegistry();
    if (!registry || !viewClass) return E_FAIL;
    CComPtr<IVEKClassObject> object;
    HRESULT hr =
        viewClass->QueryInterface(IID_IVEKClassObject, reinterpret_cast<void **>(&object.p));
    if (FAILED(hr) || !object) return E_FAIL;
    hr = registry->RegisterClassObject(object);
    // Other success codes, such as S_FALSE, become S_OK.
    return FAILED(hr) ? hr : S_OK;
  });
}

}  // namespace TraceView
