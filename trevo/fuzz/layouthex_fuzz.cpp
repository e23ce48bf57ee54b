// libFuzzer entry for the replay of a stored message stream: any text as hex. The replay
// must stop cleanly, make no object of a class it does not accept, and hand over at most one
// message per 12 bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "trevo/layouts/layoutrestore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string hex(reinterpret_cast<const char *>(data),
                     reinterpret_cast<const char *>(data) + size);
  const std::vector<BYTE> bytes = Layout::HexToBytes(ZEL::String::FromStdWString(hex));
  if (bytes.size() > size / 2) __builtin_trap();
  size_t handled = Layout::ReplayMessageStream(
      bytes, [](DWORD classId) { return classId == 0x80000007; }, [](IMessage *) {});
  if (handled > bytes.size() / 12 + 1) __builtin_trap();
  return 0;
}
