// Access to the component framework's core library (libvek.so, platform/vek/vek.h).
//
// VEK::LoadFramework makes the core available: it loads the library from the executable's
// folder and registers its class objects (CLSID_VEKFrameWork and the boot log's) in the
// process's class-object table. A library or export that is missing ends the process after
// the box "Trevo failed to load <path>" (caption "Trevo load failed") with exit code -1
// (255). The registration is revoked at exit; the library is never unloaded, since cached
// getters and class objects may call into it until the process ends.
//
// Getters: each keeps one process-wide pointer without a reference, fetched under its own
// lock by CoGetClassObject(class, CLSCTX_ALL, IID) (or, for the classes of the class
// registry, by its GetClassObject), retried once after VEK::LoadFramework. They answer null
// when the service cannot be had, never throw, and keep asking until it can: the macro
// player and the shared object stay null until their subsystems register them. The
// services live as long as the process (the application object as long as its
// registration), so the caller neither releases what a getter answers nor keeps it past
// their lives.
#pragma once

#include "platform/vek/vek.h"
#include "platform/vek/vek_ids.h"
#include "utility/text/zelstring.h"

// Interfaces declared by the subsystems that implement them; only their ids are needed here.
QV_DEFINE_IID(IMacroPlayer, "{30841F91-7F4D-11D2-B7D1-008048C36FE8}");
QV_DEFINE_IID(IVEKAddonService, "{E901522B-EC71-4FE5-82C5-7D1691491487}");
// The product installer (implemented outside this system): it shows its window, and is told
// of add-ons by class identity.
struct IVEKAddonService : IUnknown {
  STDMETHOD(Present)(HWND owner) PURE;                                         // 3
  STDMETHOD(QueryAddon)(DWORD code, void *pointer, const GUID *classId) PURE;  // 4
  STDMETHOD(SelectAddon)(DWORD code, const GUID *classId) PURE;                // 5
};
// The class whose id space names the shared object's class.
inline constexpr GUID CLSID_VEKAddonService =
    qv::MakeGuid("{ED9ED3DA-1032-4D8A-AF0F-ACFF56F54374}");

namespace VEKClassIds {
inline constexpr DWORD BlockContainer = 0x80000003;  // the inner object of block messages
inline constexpr DWORD MacroPlayer = 0x80000015;
}  // namespace VEKClassIds

namespace VEK {

// Once per process: OleInitialize (XZEL on failure; balanced at exit); the library and its
// registration, unless CLSID_VEKFrameWork already answers. Failures other than a missing
// library or export throw XZEL.
void LoadFramework();

// The path LoadFramework loads: "libvek.so" in the executable's folder.
ZEL::String FrameworkLibraryPath();

IVEKClassRegistry *GetClassRegistry();
IMessageRouter *GetMessageRouter();
IVEKObserverRegistry *GetObserverRegistry();
IVEKMessageClassRegistry *GetMessageClassRegistry();
IVEKFrameworkCore *GetFrameworkCore();
ISettingsRegistrar *GetSettingsRegistrar();
IVEKBootLog *GetBootLog();  // class CLSID_VEKBootLog
IKeyFactory *GetKeyFactory();
IMacroPlayer *GetMacroPlayer();
// The class registry's class (id space of CLSID_VEKAddonService) << 16, IVEKAddonService.
IVEKAddonService *GetSharedObject();

}  // namespace VEK

template <class I>
struct COMClassObjectAccessor;

// The message factory (the id spaces of GUIDs).
template <>
struct COMClassObjectAccessor<IMessageFactory> {
  static IMessageFactory *Get();
};

struct VEKMessageMaker {
  static IVEKMessageMaker *Get();
};
