// The hand-off message reader: any bytes give names or nothing, and names read back encode
// to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/kernel/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size >= 8) qv::HandOffMessageSize(data);
  auto files = qv::DecodeHandOff(data, size);
  if (files) {
    auto again = qv::EncodeHandOff(*files);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  }
  return 0;
}
