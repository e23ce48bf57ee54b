// The core library for a fuzz target: libvek.so beside the fuzzer's folder
// (build/bin/fuzz/..), loaded and registered as the program would.
#pragma once

#include <string>

#include "framework/vekcore.h"
#include "platform/com/objbase.h"
#include "platform/kernel/module.h"

namespace fwfuzz {

inline bool RegisterCoreBesideFuzzer() {
  WCHAR exe[1024] = {};
  DWORD n = GetModuleFileNameW(nullptr, exe, 1024);
  std::u16string path(exe, n);
  path = path.substr(0, path.rfind(u'/'));
  path = path.substr(0, path.rfind(u'/') + 1) + u"libvek.so";
  HMODULE library = LoadLibraryW(path.c_str());
  if (!library) return false;
  auto get = reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(library, "DllGetClassObject"));
  IUnknown *core = nullptr;
  if (!get || FAILED(get(CLSID_VEKFrameWork, IID_IUnknown, reinterpret_cast<void **>(&core))))
    return false;
  DWORD cookie = 0;
  CoRegisterClassObject(CLSID_VEKFrameWork, core, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie);
  core->Release();
  return true;
}

}  // namespace fwfuzz
