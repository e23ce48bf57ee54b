// libFuzzer entry for the key reader's value decoder: the first byte picks the type, the rest
// is the value's data. The decoder reads only those bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "trevo/app/registrysettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const DWORD types[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY};
  const DWORD type = types[data[0] % 6];
  // A copy of exactly the data, so that a read past it is caught.
  std::vector<BYTE> bytes(data + 1, data + size);
  RegKeyValueReader reader;
  const ZEL::String name(u"v");
  reader.StoreValue(name, type, bytes.empty() ? nullptr : bytes.data(), bytes.size());
  if (reader.GetValue(name).Length() > bytes.size() / 2 + 24) __builtin_trap();
  return 0;
}
