/*
 * Turns a view class id into a class object through the registry, traces the class's internal name
 * and has the current maker build the host. The overload that takes an id only does the lookup and
 * passes the result on, so an unknown id ends at the null check of the other one. The maker is one
 * function for the whole process.
 */
#include "trevo/views/viewfactory.h"

#include "framework/documents/documentinterfaces.h"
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

IViewClass *ViewFactory::FindViewClass(DWORD viewClassId) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) return nullptr;
  CComPtr<IViewClass> viewClass;
  if (FAILED(registry->GetClassObject(viewClassId, IID_IViewClass,
                                      reinterpret_cast<void **>(&viewClass.p))))
    return nullptr;
  // The local smart pointer releases its reference on return, so a caller that keeps the pointer
  // must add its own.
  return viewClass.p;
}

TrevoExtensionView *ViewFactory::CreateView(DWORD flags, IViewClass *viewClass,
                                            DWORD viewClassId, owl::TDocument &document,
                                            DWORD viewId) {
  if (!viewClass) return nullptr;
  ZEL::String name;
  BSTR text = nullptr;
  if (SUCCEEDED(viewClass->GetInternalName(&text)) && text) name = ZEL::String::FromBSTR(&text);
  Trevo::frames::TraceAt(u"TrevoApp", utl::trace::kLevelInfo,
                         "ViewFactory::CreateView view name = ", name.ToUtf8());
  // The maker is looked up at each call, so a replacement takes effect from the next view on.
  return Maker() ? Maker()(flags, viewClass, document, viewClassId, viewId)
                 : DefaultViewMaker(flags, viewClass, document, viewClassId, viewId);
}

TrevoExtensionView *ViewFactory::CreateView(DWORD flags, DWORD viewClassId,
                                            owl::TDocument &document, DWORD viewId) {
  return CreateView(flags, FindViewClass(viewClassId), viewClassId, document, viewId);
}
