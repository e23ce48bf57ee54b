// libFuzzer entry for the Z-order reader: any bytes as a whole "ZOrderStream". The reader
// must neither crash nor loop or allocate by a count the bytes do not back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "trevo/document/zorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const auto entries =
      Trevo::ReadZOrderEntries(new std::stringbuf(bytes), [](const GUID &) -> WORD { return 1; });
  if (entries.size() > size / Trevo::kZOrderEntrySize + 1) __builtin_trap();
  return 0;
}
