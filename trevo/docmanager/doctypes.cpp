/*
 * Builds the application's tables of document types from the class registry and takes them down
 * again. RegisterDocumentTypes walks one registry category after another, starting global
 * singletons first, then document classes, view classes and file descriptors, and finally makes
 * the templates that open foreign kinds. The arrays in DocumentTypes hold the references that the
 * enumeration obtained, and Clear gives them up. Objects that can observe are attached to the
 * manager's and the application's subjects on the way.
 */
#include "trevo/docmanager/doctypes.h"

#include "framework/vekids.h"
#include "platform/vek/vek_ids.h"
#include "trevo/docmanager/doctemplates.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/document/trevo_res.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/trace.h"

namespace Trevo {

namespace {

utl::trace::TraceGroup &DocInfoTrace() {
  static utl::trace::TraceGroup group(u"docinfo", false);
  return group;
}

// Calls visit with each object of the category until the enumerator stops.
template <class F>
void ForEachInCategory(IVEKClassRegistry *registry, const GUID &category, F &&visit) {
  // A missing registry counts as an empty category, so registration still yields the built-in
  // kinds.
  if (!registry) return;
  CComPtr<IEnumUnknown> items;
  if (FAILED(registry->EnumCategory(category, &items.p)) || !items) return;
  for (;;) {
    CComPtr<IUnknown> item;
    ULONG fetched = 0;
    // Objects are fetched one at a time, and the walk ends at the first answer that is not S_OK
    // with exactly one object. The smart pointer drops its reference after each visit, so a
    // visitor that keeps an object must take its own.
    if (items->Next(1, &item.p, &fetched) != S_OK || fetched != 1 || !item) return;
    visit(item.p);
  }
}

// The result is null both for a null object and for one without the interface, so callers test
// only the pointer.
template <class I>
CComPtr<I> Ask(IUnknown *object) {
  CComPtr<I> face;
  if (object) object->QueryInterface(qv::IidOf<I>(), reinterpret_cast<void **>(&face.p));
  return face;
}

void AttachObserver(IUnknown *object, const DocumentTypesContext &context) {
  CComPtr<IObserver> observer = Ask<IObserver>(object);
  // Observing is optional: an object without IObserver is passed over, and each subject may be
  // missing on its own.
  if (!observer) return;
  if (context.managerSubject) context.managerSubject->Attach(observer);
  if (context.applicationSubject) context.applicationSubject->Attach(observer);
}

void CollectDocClasses(IVEKClassRegistry *registry, const GUID &category,
                       InterfaceArray<ICustomDocClass> &list) {
  ForEachInCategory(registry, category, [&](IUnknown *item) {
    CComPtr<ICustomDocClass> docClass = Ask<ICustomDocClass>(item);
    if (!docClass) return;
    DWORD id = 0;
    docClass->GetClassId(&id);
    // Detach moves the reference into the list, which adds none of its own.
    list.Add(docClass.Detach());
  });
}

std::string Narrow(BSTR text) { return text ? ZEL::String(text).ToUtf8() : std::string(); }

IDocFileDescr *Built(WORD kind, const WCHAR *extension, const ZEL::String &text, LONG flags,
                     LONG usage) {
  return VEKFileDescriptor::Make(LONG(FileKindId(kind)), ZEL::String(extension), text, flags,
                                 usage);
}

// Each view class of [first, last) is registered, counted in counter for the trace.
void RegisterViewClasses(const InterfaceArray<IViewClass> &classes, ULONG first, ULONG last,
                         ULONG &counter) {
  // The range is half-open and also held to the list's size. The counter belongs to the caller, so
  // numbering in the trace can run on over several calls.
  for (ULONG i = first; i < last && i < classes.GetCount(); ++i, ++counter) {
    IViewClass *viewClass = classes[i];
    BSTR name = nullptr;
    viewClass->GetInternalName(&name);
    // The name is traced before Initialise, so the trace shows which class was being started.
    UTL_TRACE(DocInfoTrace(), utl::trace::kLevelInfo,
              "ViewClass: " << counter << " Calling IDocViewClass::OnRegister " << Narrow(name));
    SysFreeString(name);
    viewClass->Initialise();
  }
}

// The file kinds that extensions register, after the built-in ones.
void CollectFileDescriptors(IVEKClassRegistry *registry, DocumentTypes &types) {
  ForEachInCategory(registry, kFileKindCategory, [&](IUnknown *item) {
    if (CComPtr<IDocFileDescr> descriptor = Ask<IDocFileDescr>(item))
      types.fileDescriptors.Add(descriptor.Detach());
  });
}

}  // namespace

DocumentTypes &RegisteredDocumentTypes() {
  static DocumentTypes types;
  return types;
}

void DocumentTypes::Clear() {
  // Every singleton is shut down before the first one is released, so they can still reach each
  // other while closing.
  for (ULONG i = 0; i < globalSingletons.GetCount(); ++i)
    if (IGlobalSingleton *singleton = globalSingletons[i]) singleton->Shutdown(0);
  globalSingletons.RemoveRange(0, globalSingletons.GetCount(), true);
  deviceClasses.RemoveRange(0, deviceClasses.GetCount(), true);
  addOnClasses.RemoveRange(0, addOnClasses.GetCount(), true);
  viewClasses.RemoveRange(0, viewClasses.GetCount(), true);
  fileDescriptors.RemoveRange(0, fileDescriptors.GetCount(), true);
  recordingsClass.Release();
  nativeDescriptor.Release();
  // This pointer carries no reference of its own, so it is only set to null.
  defaultSaveDescriptor = nullptr;
}

// The lists are added to, not emptied. Call Clear before registering into the same object again,
// or earlier singletons are initialised a second time and the built-in kinds appear twice.
void RegisterDocumentTypes(const DocumentTypesContext &context, DocumentTypes &types) {
  IVEKClassRegistry *registry = context.registry;
  // Bound as a reference to the list head itself, so that each new template links into the
  // caller's list, or into the static one when none is given.
  owl::TDocTemplate *&head =
      context.templateHead ? *context.templateHead : owl::DocTemplateStaticHead();

  // Global singletons: collected first, then told the core and attached in list order.
  ForEachInCategory(registry, kGlobalSingletonCategory, [&](IUnknown *item) {
    if (CComPtr<IGlobalSingleton> singleton = Ask<IGlobalSingleton>(item))
      types.globalSingletons.Add(singleton.Detach());
  });
  for (ULONG i = 0; i < types.globalSingletons.GetCount(); ++i) {
    IGlobalSingleton *singleton = types.globalSingletons[i];
    // Initialise comes before attaching, so a singleton gets no notifications until it knows the
    // application core.
    singleton->Initialise(context.applicationCore);
    AttachObserver(singleton, context);
  }

  // Document classes: a device class stands in both lists.
  CollectDocClasses(registry, kDeviceClassCategory, types.deviceClasses);
  // The device category is read a second time because only addOnClasses is walked below for
  // SetUpCommands. Device classes therefore come first in it, then the add-ons, then the other
  // document classes.
  for (const GUID &category : {kDeviceClassCategory, kAddOnClassCategory, kDocClassCategory})
    CollectDocClasses(registry, category, types.addOnClasses);

  // The registrant: the IDocumentClass face of the recordings' document class.
  if (!types.recordingsClass) {
    // An existing instance is preferred, and the program's own class stands in when there is none.
    // A recordings class that is already set is kept.
    TrevoDocumentClass *recordings = TrevoDocumentClass::GetInstance();
    if (!recordings) recordings = &ProgramDocumentClass();
    types.recordingsClass = Ask<ICustomDocClass>(recordings->FrameworkClass());
  }
  // Stays null when the class has no IDocumentClass interface, and is passed on to SetUpCommands
  // as it is.
  CComPtr<IDocumentClass> registrant = Ask<IDocumentClass>(types.recordingsClass);

  for (ULONG j = 0; j < types.addOnClasses.GetCount(); ++j) {
    ICustomDocClass *docClass = types.addOnClasses[j];
    BSTR name = nullptr;
    docClass->GetDocumentClassName(&name);
    UTL_TRACE(DocInfoTrace(), utl::trace::kLevelInfo,
              "DocClass: " << j << "Calling ICustomDocClass::OnRegister : " << Narrow(name));
    SysFreeString(name);
    docClass->SetUpCommands(registrant);
    AttachObserver(docClass, context);
  }

  ForEachInCategory(registry, CATID_VEKViewClasses, [&](IUnknown *item) {
    if (CComPtr<IViewClass> viewClass = Ask<IViewClass>(item))
      types.viewClasses.Add(viewClass.Detach());
  });
  ULONG counter = 0;
  RegisterViewClasses(types.viewClasses, 0, types.viewClasses.GetCount(), counter);

  // The built-in kinds, the native one first.
  static const ZEL::String dataText = ZEL::GetResString(nullptr, IDS_DATA_FILE, true);
  static const ZEL::String settingsText = ZEL::GetResString(nullptr, IDS_SETTINGS_FILE, true);
  static const ZEL::String textText = ZEL::GetResString(nullptr, IDS_TEXT_FILE, true);
  IDocFileDescr *native = Built(kFileKindRecording, u"zeltvo", dataText, 11, 10);
  // The old descriptor is released by hand because writing to p directly would not do it. The
  // maker's single reference goes to nativeDescriptor, and the AddRef below provides the second
  // one, which the list takes over; Clear gives up both.
  types.nativeDescriptor.Release();
  types.nativeDescriptor.p = native;  // the maker's reference
  types.defaultSaveDescriptor = native;
  native->AddRef();
  types.fileDescriptors.Add(native);
  types.fileDescriptors.Add(Built(kFileKindSettings, u"zelset", settingsText, 2, 12));
  types.fileDescriptors.Add(Built(kFileKindText, u"txt", textText, 2, 1));

  CollectFileDescriptors(registry, types);

  // Kinds that open through storage get a template over their descriptor.
  ForEachInCategory(registry, kStorageFileKindCategory, [&](IUnknown *item) {
    CComPtr<ILockBytesProvider> kind = Ask<ILockBytesProvider>(item);
    if (!kind) return;
    LONG flags = 0;
    kind->GetKindFlags(nullptr, &flags);
    // A negative value means the top bit is set, and such a kind gets no template. So 0x20000000
    // is accepted and becomes the default for saving, while 0xA0000000 is skipped although it has
    // that bit too. If several kinds carry the bit, the last one enumerated wins.
    if (flags < 0) return;
    CComPtr<IDocFileDescr> descriptor = Ask<IDocFileDescr>(item);
    if (!descriptor) return;
    // The pointer is not kept here: the constructor links the template into the list at head, as
    // with the importers below.
    new TrevoDocTemplateLockBytes(descriptor, kind, head);
    if (flags & 0x20000000) types.defaultSaveDescriptor = descriptor;
  });

  ForEachInCategory(registry, CATID_VEKImporters, [&](IUnknown *item) {
    if (CComPtr<IDocFileDescr> descriptor = Ask<IDocFileDescr>(item))
      new ImportDocTemplate(descriptor, head);
  });
}

bool IsKnownViewClassId(DWORD id, const DocumentTypes &types) {
  for (ULONG i = 0; i < types.viewClasses.GetCount(); ++i) {
    DWORD classId = 0;
    // An id counts only when the call succeeds, so a class that fails to answer cannot match by a
    // leftover value. Ids not found among the registered classes are then compared with four view
    // ids of the framework itself.
    if (SUCCEEDED(types.viewClasses[i]->GetClassId(&classId)) && classId == id) return true;
  }
  return id == VEKIds::Framework_2() || id == VEKIds::Framework_3() ||
         id == VEKIds::Framework_5() || id == VEKDynamicId<GUID_VEKFrameworkSpace, 6>();
}

}  // namespace Trevo
