// libFuzzer entry for the compound-file reader and writer (built with clang's
// -fsanitize=fuzzer; the CfbFuzz test builds and runs it when clang is present).
#include <cstdlib>

#include "platform/com/tests/cfb_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  bool write = size > 0 && (data[size - 1] & 1);
  if (cfbfuzz::OpenAndWalk(data, size, write) == E_UNEXPECTED) std::abort();
  return 0;
}
