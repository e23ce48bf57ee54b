// libFuzzer entry for the registry's file layer: the input is the user hive's file. Every key
// and value is read through the API, then a value is written (saving the hive, a damaged one
// kept aside first) and must read back from the file written.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/registry.h"

namespace {

// Never destroyed: the exit handler that removes it runs after static destructors.
std::string &Folder() {
  static std::string &dir = *new std::string([] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string d = base + "/qv_registry_fuzz_" + std::to_string(getpid());
    std::string cmd = "mkdir -p '" + d + "'";
    if (system(cmd.c_str()) != 0) __builtin_trap();
    std::atexit([] { (void)!system(("rm -rf '" + Folder() + "'").c_str()); });
    return d;
  }());
  return dir;
}

void Walk(HKEY key, int depth, int &budget) {
  DWORD subKeys = 0, values = 0, maxName = 0, maxValue = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxName,
                   &maxValue, nullptr, nullptr);
  for (DWORD i = 0; i < values && i < 512 && --budget > 0; ++i) {
    WCHAR name[256];
    DWORD nameLen = 256, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      continue;
    std::vector<BYTE> data(size + 4);  // room for the 3-byte query below
    DWORD got = static_cast<DWORD>(data.size());
    RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
    got = 3;  // too small for most: the needed size comes back
    RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
    DWORD anySize = static_cast<DWORD>(data.size());
    RegGetValueW(key, nullptr, name, RRF_RT_ANY, &type, data.data(), &anySize);
  }
  for (DWORD i = 0; i < subKeys && i < 512 && --budget > 0; ++i) {
    WCHAR name[256];
    DWORD nameLen = 256;
    if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      continue;
    HKEY sub = nullptr;
    if (depth < 8 && RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      Walk(sub, depth + 1, budget);
      RegCloseKey(sub);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string user = Folder() + "/user.qvreg", machine = Folder() + "/machine.qvreg";
  {
    std::ofstream f(user, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  qv::SetRegistryFiles(user, machine);
  qv::ResetRegistryCache();
  int budget = 2000;  // API calls: each looks at the file again
  Walk(HKEY_CURRENT_USER, 0, budget);

  const char16_t text[] = u"written";
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) == ERROR_SUCCESS) {
    if (RegSetValueExW(key, u"v", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text) ==
        ERROR_SUCCESS) {
      qv::ResetRegistryCache();
      char16_t back[16] = {};
      DWORD n = sizeof back;
      if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Fuzz", u"v", RRF_RT_REG_SZ, nullptr, back,
                       &n) != ERROR_SUCCESS ||
          std::memcmp(back, text, sizeof text) != 0)
        __builtin_trap();  // the saved hive does not hold what was written
    }
    RegCloseKey(key);
  }
  return 0;
}
