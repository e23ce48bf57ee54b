// The ASCII fast path of UTF-8 decoding.
#pragma once

#include <cstddef>

namespace qv::detail {

// Widens the ASCII bytes at the front of p[0, n) into o, 16 at a time while every byte of a
// block of 16 is ASCII; answers the bytes widened (a multiple of 16). Vector code of the best
// target the processor supports.
size_t WidenAsciiBlocks(const unsigned char *p, size_t n, char16_t *o);

}  // namespace qv::detail
