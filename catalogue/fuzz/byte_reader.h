// The catalogue fuzz targets' reader of their input: bytes and little-endian words, zeros
// once the input is used up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace catalogue_fuzz {

struct Reader {
  const uint8_t *data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | uint32_t(Byte()) << 24; }
};

}  // namespace catalogue_fuzz
