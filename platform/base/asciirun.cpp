// The ASCII fast path of UTF-8 decoding. SSE2 is part of every x86-64 processor, so the vector
// form needs no run-time choice of target: text is decoded from the first static initialiser
// on, before anything else of the program's SIMD code is wanted.
#include "platform/base/asciirun_internal.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::detail {

size_t WidenAsciiBlocks(const unsigned char *p, size_t n, char16_t *o) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto widen = [&](__m128i v, size_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at + 8), _mm_unpackhi_epi8(v, zero));
  };
  // Two blocks a turn while both are ASCII (no byte with its top bit set), then one.
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
    widen(a, i);
    widen(b, i + 16);
  }
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    if (_mm_movemask_epi8(a) != 0) break;
    widen(a, i);
  }
#else
  for (; i + 16 <= n; i += 16) {
    uint64_t w[2];
    std::memcpy(w, p + i, sizeof w);
    if (((w[0] | w[1]) & 0x8080808080808080ull) != 0) break;
    for (size_t k = 0; k < 16; ++k) o[i + k] = p[i + k];
  }
#endif
  return i;
}

}  // namespace qv::detail
