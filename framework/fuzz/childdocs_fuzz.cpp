// libFuzzer target: a document's child documents loaded from any compound-file bytes. A load
// answers, writes nothing and creates only children it can read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/fuzz/childdocs_check.h"
#include "framework/vekcore.h"
#include "platform/com/objbase.h"
#include "platform/kernel/module.h"

namespace {

// The core library beside the fuzzer's folder (build/bin/fuzz/..), registered as the
// program would.
bool Setup() {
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
  if (IVEKFrameworkCore *framework = VEK::GetFrameworkCore()) framework->Start();
  return VEK::GetClassRegistry() && fwfuzz::TheReaderClass();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = Setup();
  if (!ready) std::abort();
  if (!fwfuzz::ChildLoadIsClean(data, size)) std::abort();
  return 0;
}
