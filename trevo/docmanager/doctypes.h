// The process's document types: the extensions' global singletons, the document classes
// (device and add-on lists), the view classes and the file descriptors, with the built-in
// kinds native, settings and text ahead of the extensions' kinds. RegisterDocumentTypes
// collects them once at start-up from the class registry's categories; the document's
// components (DocDataInfo) and the save and file-kind code read them.
//
// Every list holds one reference per entry. Threads: GUI thread only.
#pragma once

#include "framework/documents/docclass.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/uiservices/filedialogs.h"
#include "platform/owl/docview/doctpl.h"
#include "trevo/saving/docsave.h"
#include "trevodoccore/storagedocbase.h"
#include "utility/arrays/arrays.h"

// A process-wide object of an extension: told the application core at start-up (slot 3)
// and 0 before it is let go (slot 4).
QV_DEFINE_IID(IGlobalSingleton, "{45B88BDF-ECB1-449B-8A7B-6EEEA36DA604}");
struct IGlobalSingleton : IUnknown {
  STDMETHOD(Initialise)(IUnknown *applicationCore) PURE;  // 3
  STDMETHOD(Shutdown)(DWORD reserved) PURE;               // 4
};

namespace Trevo {

inline constexpr GUID kGlobalSingletonCategory =
    qv::MakeGuid("{1CDB136E-63BD-4778-996B-A1881A30260A}");
inline constexpr GUID kDeviceClassCategory = qv::MakeGuid("{858B61BB-0BB8-409E-92C1-E4D51712C13E}");
inline constexpr GUID kAddOnClassCategory = qv::MakeGuid("{552DFA59-7CC6-4E1D-8973-D01BD0FB21C9}");
inline constexpr GUID kDocClassCategory = qv::MakeGuid("{D6F52E84-B34D-11D3-80C7-005004AD3C53}");
inline constexpr GUID kFileKindCategory = qv::MakeGuid("{13D86663-7C6C-11D3-A6E1-005004D0F872}");

struct DocumentTypes {
  InterfaceArray<IGlobalSingleton> globalSingletons;
  InterfaceArray<ICustomDocClass> deviceClasses;
  InterfaceArray<ICustomDocClass> addOnClasses;
  InterfaceArray<IViewClass> viewClasses;
  InterfaceArray<IDocFileDescr> fileDescriptors;
  // The recordings' document class, its ICustomDocClass face: its IDocumentClass face is the
  // registrant every add-on class registers with.
  CComPtr<ICustomDocClass> recordingsClass;
  CComPtr<IDocFileDescr> nativeDescriptor;
  // The native descriptor, or (uncounted) an extension kind flagged 0x20000000.
  IDocFileDescr *defaultSaveDescriptor = nullptr;

  // Empties every list; each singleton hears slot 4 with 0 first.
  void Clear();
};

// The process's lists.
DocumentTypes &RegisteredDocumentTypes();

// What RegisterDocumentTypes works with.
struct DocumentTypesContext {
  IVEKClassRegistry *registry = nullptr;
  IUnknown *applicationCore = nullptr;  // handed to the global singletons
  ISubject *managerSubject = nullptr;   // the document manager's subject (may be null)
  ISubject *applicationSubject = nullptr;
  owl::TDocTemplate **templateHead = nullptr;  // null: the static template list
};

// The eleven steps, in order; traces "DocClass: " / "ViewClass: " lines (level 3, group
// "docinfo"). The recordings' document class is the installed one, else the program's, made
// then. Kinds whose storage-face flags are negative get no template.
void RegisterDocumentTypes(const DocumentTypesContext &context,
                           DocumentTypes &types = RegisteredDocumentTypes());

// Whether a view class id is a registered view class's or Framework+2, 3, 5 or 6.
bool IsKnownViewClassId(DWORD id, const DocumentTypes &types = RegisteredDocumentTypes());

}  // namespace Trevo
