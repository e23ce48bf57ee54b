/*
 * Looks up the application object's interfaces on demand and answers two questions through them:
 * whether the application is visible, and which button a message box returned. Both helpers go
 * through GetApplication and fall back to a fixed answer when it yields null. What has been found
 * is kept in function statics, guarded by a mutex beside them.
 */
#include "framework/application.h"

#include <mutex>

#include "framework/vekcore.h"
#include "platform/com/atlbase.h"
#include "platform/com/objbase.h"
#include "utility/text/zelstring.h"

namespace {

// The getter pattern of framework/vekcore.h on the application class: cached once had,
// without a reference, asked again after loading the framework.
template <class I>
I *FromApplication() {
  // Statics of a template exist once per I, so the two getters share neither the cache nor the
  // mutex.
  static std::mutex mutex;
  static I *cached = nullptr;
  std::lock_guard lock(mutex);
  if (cached) return cached;
  auto fetch = [] {
    I *p = nullptr;
    if (FAILED(CoGetClassObject(CLSID_VEKApplication, CLSCTX_ALL, nullptr, qv::IidOf<I>(),
                                reinterpret_cast<void **>(&p))))
      return static_cast<I *>(nullptr);
    if (p) p->Release();
    return p;
  };
  I *p = fetch();
  if (!p) {
    try {
      VEK::LoadFramework();
    } catch (...) {
      return nullptr;
    }
    p = fetch();
  }
  // A null result is stored too, but the test above ignores it, so a failed lookup is tried again
  // at the next call.
  cached = p;
  return p;
}

constexpr int kIdOk = 1;

}  // namespace

IVEKApplication *VEK::GetApplication() { return FromApplication<IVEKApplication>(); }
ITrevoApplication *VEK::GetTrevoApplication() { return FromApplication<ITrevoApplication>(); }

bool VEK::IsApplicationVisible() {
  static std::mutex mutex;
  static IXMLSettings *store = nullptr;
  IXMLSettings *settings = nullptr;
  {
    std::lock_guard lock(mutex);
    if (!store) {
      if (IVEKApplication *app = GetApplication()) {
        IXMLSettings *s = nullptr;
        if (SUCCEEDED(app->GetRuntimeSettings(&s)) && s) {
          store = s;
          s->Release();
        }
      }
    }
    settings = store;
  }
  if (!settings) return true;
  ZEL::String key(u"zel\\application\\visible");
  bool visible = true;
  if (FAILED(settings->GetBoolean(key.AsInterface(), &visible))) return true;
  return visible;
}

int VEK::AppMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, DWORD boxId) {
  IVEKApplication *app = GetApplication();
  if (!app) return kIdOk;
  LONG result = kIdOk;
  // The HRESULT is dropped: a call that fails without writing result reads as IDOK.
  app->MessageBox(owner, text, caption, style, LONG(boxId), &result, 0, nullptr, 0);
  return int(result);
}
