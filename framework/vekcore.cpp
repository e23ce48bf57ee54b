/*
 * Hands out process-wide framework interfaces and loads the framework library when they cannot be
 * had. A getter asks COM for a class object, or the class registry for an object by number; if
 * that yields nothing, LoadFramework initialises OLE, loads the library and registers its two
 * class objects, and the getter asks once more. The registry itself comes from such a getter.
 * Callers receive no reference of their own and must not release the pointer without an AddRef.
 */
#include "framework/vekcore.h"

#include <cstdlib>
#include <mutex>

#include "framework/messaging/messages.h"
#include "platform/com/atlbase.h"
#include "platform/com/objbase.h"
#include "platform/kernel/module.h"
#include "platform/win/msgbox.h"
#include "utility/guards.h"
#include "utility/xzel.h"

namespace {

// True when the class object can already be had through COM, whoever registered it; then nothing
// needs loading. A success code with a null pointer counts as no.
bool FrameworkAnswers() {
  CComPtr<IUnknown> core;
  return SUCCEEDED(CoGetClassObject(CLSID_VEKFrameWork, CLSCTX_ALL, nullptr, IID_IUnknown,
                                    reinterpret_cast<void **>(&core.p))) &&
         core;
}

// Made once OLE is initialised, so that it goes before what OLE made at start-up.
struct OleRelease {
  ~OleRelease() { OleUninitialize(); }
};

// Made once the class objects are registered (after the class-object table exists), so that
// it revokes them at exit while the table still stands. The library stays loaded.
struct Registrations {
  DWORD cookies[2] = {};
  ~Registrations() {
    for (DWORD cookie : cookies)
      if (cookie) CoRevokeClassObject(cookie);
  }
};

// Never returns, so the caller goes on with a handle and entry point known to be non-null.
// std::exit still runs static destructors, among them OleRelease's.
[[noreturn]] void LoadFailed(const ZEL::String &path) {
  ZEL::String text(u"Trevo failed to load ");
  text += path;
  ZEL::LoaderMessageBox(nullptr, text.c_str(), u"Trevo load failed", MB_OK | MB_ICONSTOP);
  std::exit(-1);
}

void LoadFrameworkDll() {
  ZEL::String path = VEK::FrameworkLibraryPath();
  HMODULE library = nullptr;
  try {
    library = LoadLibraryW(path.c_str());
  } catch (...) {
    library = nullptr;
  }
  if (!library) LoadFailed(path);
  auto get = reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(library, "DllGetClassObject"));
  if (!get) LoadFailed(path);

  CComPtr<IUnknown> core, bootLog;
  HRESULT hr = get(CLSID_VEKFrameWork, IID_IUnknown, reinterpret_cast<void **>(&core.p));
  // A success code with a null object is turned into E_FAIL, so the exception carries a failure
  // code. Throwing leaves the once flag in LoadFramework unset, and the next call starts this
  // function again.
  if (FAILED(hr) || !core) throw XZEL(FAILED(hr) ? hr : E_FAIL);
  hr = get(CLSID_VEKBootLog, IID_IUnknown, reinterpret_cast<void **>(&bootLog.p));
  if (FAILED(hr) || !bootLog) throw XZEL(FAILED(hr) ? hr : E_FAIL);

  DWORD cookies[2] = {};
  hr = CoRegisterClassObject(CLSID_VEKFrameWork, core, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                             &cookies[0]);
  if (FAILED(hr)) throw XZEL(hr);
  hr = CoRegisterClassObject(CLSID_VEKBootLog, bootLog, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                             &cookies[1]);
  if (FAILED(hr)) {
    // Takes back the first registration, since a later attempt would register the same class
    // again.
    CoRevokeClassObject(cookies[0]);
    throw XZEL(hr);
  }
  // Constructed only when both registrations stand. Statics are destroyed in reverse order, so the
  // revoking happens before OleUninitialize.
  static Registrations registrations;
  registrations.cookies[0] = cookies[0];
  registrations.cookies[1] = cookies[1];
}

// A process-wide pointer kept without a reference: fetched under the getter's own lock,
// fetched again once after loading the framework, cached once it is had.
template <class I>
class Getter {
 public:
  template <class Fetch>
  I *Get(Fetch &&fetch) {
    // Held through fetch and load, so threads arriving together wait and share one result. The
    // mutex is not recursive: a fetch must not come back to the same getter.
    std::lock_guard lock(m_mutex);
    if (m_cached) return m_cached;
    I *p = Take(fetch);
    if (!p) {
      try {
        VEK::LoadFramework();
      } catch (...) {
        return nullptr;
      }
      p = Take(fetch);
    }
    // A null stored here is the same as nothing cached, so the next call tries again.
    m_cached = p;
    return p;
  }

 private:
  template <class Fetch>
  static I *Take(Fetch &fetch) {
    I *p = nullptr;
    try {
      p = fetch();
    } catch (...) {
      return nullptr;
    }
    // Gives back the fetched reference at once; the pointer stays valid only while something else
    // holds the object, such as its class registration.
    if (p) p->Release();
    return p;
  }

  std::mutex m_mutex;
  I *m_cached = nullptr;
};

template <class I>
I *FromClassObject(REFCLSID clsid) {
  I *p = nullptr;
  if (FAILED(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, qv::IidOf<I>(),
                              reinterpret_cast<void **>(&p))))
    return nullptr;
  return p;
}

template <class I>
I *FromRegistry(DWORD classId, REFIID iid) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  I *p = nullptr;
  if (!registry || classId == 0 ||
      FAILED(registry->GetClassObject(classId, iid, reinterpret_cast<void **>(&p))))
    return nullptr;
  return p;
}

template <class I>
I *Service(REFCLSID clsid = CLSID_VEKFrameWork) {
  // One getter exists per interface type, not per class id: the first pointer cached answers every
  // later call for I, so an interface must always be asked for with the same clsid.
  static Getter<I> getter;
  return getter.Get([&] { return FromClassObject<I>(clsid); });
}

}  // namespace

ZEL::String VEK::FrameworkLibraryPath() {
  WCHAR buffer[1024] = {};
  DWORD n = GetModuleFileNameW(nullptr, buffer, 1024);
  ZEL::String exe = ZEL::String::FromWideN(buffer, int(n));
  std::u16string s = exe.ToStdWString();
  size_t slash = s.rfind(u'/');
  // Keeps the slash: "/opt/app/run" gives "/opt/app/" and so "/opt/app/libvek.so". Without a slash
  // the bare library name is left.
  s = slash == std::u16string::npos ? std::u16string() : s.substr(0, slash + 1);
  return ZEL::String::FromStdWString(s + u"libvek.so");
}

// OLE comes first because registering class objects needs COM initialised. A step that throws is
// not marked done and runs again on the next call; one that succeeded is skipped.
void VEK::LoadFramework() {
  if (FrameworkAnswers()) return;
  static std::once_flag oleOnce;
  std::call_once(oleOnce, [] {
    HRESULT hr = OleInitialize(nullptr);
    if (FAILED(hr)) throw XZEL(hr);
    static OleRelease release;
  });
  static std::once_flag dllOnce;
  std::call_once(dllOnce, LoadFrameworkDll);
}

IVEKClassRegistry *VEK::GetClassRegistry() { return Service<IVEKClassRegistry>(); }
IMessageRouter *VEK::GetMessageRouter() { return Service<IMessageRouter>(); }
IVEKObserverRegistry *VEK::GetObserverRegistry() { return Service<IVEKObserverRegistry>(); }
IVEKMessageClassRegistry *VEK::GetMessageClassRegistry() {
  return Service<IVEKMessageClassRegistry>();
}
IVEKFrameworkCore *VEK::GetFrameworkCore() { return Service<IVEKFrameworkCore>(); }
ISettingsRegistrar *VEK::GetSettingsRegistrar() { return Service<ISettingsRegistrar>(); }
IVEKBootLog *VEK::GetBootLog() { return Service<IVEKBootLog>(CLSID_VEKBootLog); }
IMessageFactory *COMClassObjectAccessor<IMessageFactory>::Get() {
  return Service<IMessageFactory>();
}

// The fetch takes the registry getter's lock while holding this one; they are separate objects, so
// the nesting does not block itself.
IVEKMessageMaker *VEKMessageMaker::Get() {
  static Getter<IVEKMessageMaker> getter;
  return getter.Get([] {
    return FromRegistry<IVEKMessageMaker>(VEKClassIds::MessageMaker, IID_IVEKMessageMaker);
  });
}

IKeyFactory *VEK::GetKeyFactory() {
  static Getter<IKeyFactory> getter;
  return getter.Get(
      [] { return FromRegistry<IKeyFactory>(VEKClassIds::KeyFactory, IID_IKeyFactory); });
}

// The macro player's and the shared object's interfaces are declared by their subsystems;
// each derives from IUnknown alone, so the pointer is handled as its IUnknown.
IMacroPlayer *VEK::GetMacroPlayer() {
  static Getter<IUnknown> getter;
  return reinterpret_cast<IMacroPlayer *>(getter.Get(
      [] { return FromRegistry<IUnknown>(VEKClassIds::MacroPlayer, IID_IMacroPlayer); }));
}

IVEKAddonService *VEK::GetSharedObject() {
  static Getter<IUnknown> getter;
  return reinterpret_cast<IVEKAddonService *>(getter.Get([] {
    WORD space = VEK::IdSpaceOf(CLSID_VEKAddonService);
    // The id space forms the high word of the class number: 0x0012 gives 0x00120000. Space 0
    // counts as not found, which makes the getter load the framework and look the space up again.
    return space ? FromRegistry<IUnknown>(DWORD(space) << 16, IID_IVEKAddonService) : nullptr;
  }));
}
