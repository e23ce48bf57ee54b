#include "trevo/views/viewfactory.h"

#include "framework/documentinterfaces.h"
#include "framework/vekcore.h"
#include "platform/com/atlbase.h"
#include "trevo/views/extensionview.h"
#include "trevo/views/frametrace.h"

namespace {

ViewFactory::ViewMaker &Maker() {
  static ViewFactory::ViewMaker maker;
  return maker;
}

}  // namespace

TrevoExtensionView *ViewFactory::DefaultViewMaker(DWORD flags, IViewClass *viewClass,
                                                  owl::TDocument &document, DWORD, DWORD viewId) {
  return new TrevoExtensionView(flags, viewClass, document, viewId);
}

void ViewFactory::SetViewMaker(ViewMaker maker) { Maker() = std::move(maker); }

owl::TView *ViewFactory::CreateView(DWORD flags, DWORD viewClassId, owl::TDocument &document,
                                    DWORD viewId) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) return nullptr;
  CComPtr<IViewClass> viewClass;
  if (FAILED(registry->GetClassObject(viewClassId, IID_IViewClass,
                                      reinterpret_cast<void **>(&viewClass.p))) ||
      !viewClass)
    return nullptr;
  ZEL::String name;
  BSTR text = nullptr;
  if (SUCCEEDED(viewClass->GetInternalName(&text)) && text) name = ZEL::String::FromBSTR(&text);
  Trevo::frames::TraceAt(u"TrevoApp", utl::trace::kLevelInfo,
                         "ViewFactory::CreateView view name = ", name.ToUtf8());
  // The host keeps an uncounted pointer: the registry keeps the class alive.
  TrevoExtensionView *view =
      Maker() ? Maker()(flags, viewClass.p, document, viewClassId, viewId)
              : DefaultViewMaker(flags, viewClass.p, document, viewClassId, viewId);
  return view;
}
