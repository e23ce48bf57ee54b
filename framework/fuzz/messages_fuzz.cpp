// libFuzzer target: framework messages (VEKIdMessage, AbstractMessageBase, block messages)
// loaded from bytes. A failed load must leave the message as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/fuzz/block_container.h"
#include "framework/fuzz/message_load_check.h"
#include "framework/vekcore.h"
#include "platform/com/objbase.h"
#include "platform/kernel/module.h"

namespace {

// The core library beside the fuzzer's folder (build/bin/fuzz/..), registered as the
// program would, with the block container the library does not have yet.
bool Setup() {
  WCHAR exe[1024] = {};
  DWORD n = GetModuleFileNameW(nullptr, exe, 1024);
  std::u16string path(exe, n);
  path = path.substr(0, path.rfind(u'/'));
  path = path.substr(0, path.rfind(u'/') + 1) + u"libvek.so";
  HMODULE lib = LoadLibraryW(path.c_str());
  if (!lib) return false;
  auto get = reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(lib, "DllGetClassObject"));
  IUnknown *core = nullptr;
  if (!get || FAILED(get(CLSID_VEKFrameWork, IID_IUnknown, reinterpret_cast<void **>(&core))))
    return false;
  DWORD cookie = 0;
  CoRegisterClassObject(CLSID_VEKFrameWork, core, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie);
  core->Release();
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  return registry && SUCCEEDED(registry->RegisterClassObject(&fwtest::TheContainerClass()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = Setup();
  if (!ready) std::abort();
  if (!fwtest::LoadLeavesMessageWhole(data, size)) std::abort();
  return 0;
}
