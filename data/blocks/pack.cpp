#include "data/blocks/pack.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "utility/xzel.h"

namespace Pack {

namespace {

constexpr size_t kNoFit = SIZE_MAX;
// The largest transformed buffer: 16000 double samples.
constexpr size_t kMaxTransformed = (kMaxSamples + 31) / 32 * 256;

// Copies a record's n bytes (at most 129): whole 16-byte moves, the last one overlapping,
// which small records do faster than a string move.
inline void CopyRecord(BYTE *to, const BYTE *from, size_t n) {
  if (n < 16) {
    // Two overlapping moves of 8, 4 or 1 bytes.
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
    return;
  }
  size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(to + i, from + i, 16);
  if (i < n) std::memcpy(to + n - 16, from + n - 16, 16);
}

// Fills a run record's n bytes (at most 129) the same way.
inline void FillRecord(BYTE *to, BYTE b, size_t n) {
  const uint64_t w = 0x0101010101010101ull * b;
  if (n < 16) {
    if (n >= 8) {
      std::memcpy(to, &w, 8);
      std::memcpy(to + n - 8, &w, 8);
    } else if (n >= 4) {
      std::memcpy(to, &w, 4);
      std::memcpy(to + n - 4, &w, 4);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = b;
    }
    return;
  }
  const uint64_t pair[2] = {w, w};
  size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(to + i, pair, 16);
  if (i < n) std::memcpy(to + n - 16, pair, 16);
}

// Appends PackBits records to out, stopping at the limit or the capacity.
class Coder {
 public:
  Coder(BYTE *out, size_t capacity, size_t limit)
      : m_out(out), m_capacity(capacity), m_limit(limit) {}

  // False once the output passed the limit or the capacity (Result tells which).
  bool Literal(const BYTE *p, size_t n) {
    while (n) {
      size_t k = std::min<size_t>(n, 128);
      if (!Room(k + 1)) return false;
      m_last = m_size;
      m_out[m_size++] = BYTE(k - 1);
      CopyRecord(m_out + m_size, p, k);
      m_size += k;
      p += k;
      n -= k;
    }
    return true;
  }
  bool Run(BYTE b, size_t n) {
    while (n >= 128) {
      if (!Record(BYTE(-127), b)) return false;
      n -= 128;
    }
    if (n == 1) return Record(0, b);
    if (n) return Record(BYTE(1 - int(n)), b);
    return true;
  }
  // One more copy of the last record's byte.
  void Lengthen() { m_out[m_last] = BYTE(int8_t(m_out[m_last]) - 1); }
  size_t Result() const { return m_result ? m_result : m_size; }

 private:
  bool Record(BYTE control, BYTE b) {
    if (!Room(2)) return false;
    m_last = m_size;
    m_out[m_size++] = control;
    m_out[m_size++] = b;
    return true;
  }
  bool Room(size_t k) {
    if (m_size + k > m_limit) {
      m_result = m_limit + 1;
      return false;
    }
    if (m_size + k > m_capacity) {
      m_result = m_capacity + 1;
      return false;
    }
    return true;
  }

  BYTE *m_out;
  size_t m_capacity;
  size_t m_limit;
  size_t m_size = 0;
  size_t m_last = 0;
  size_t m_result = 0;
};

// The end of the run of bytes equal to in[i], scanning whole words where they match.
inline size_t RunEnd(const BYTE *in, size_t i, size_t end) {
  const BYTE b = in[i];
  const uint64_t pattern = 0x0101010101010101ull * b;
  size_t j = i + 1;
  while (j + 8 <= end) {
    uint64_t w;
    std::memcpy(&w, in + j, 8);
    uint64_t diff = w ^ pattern;
    if (diff) return j + (std::countr_zero(diff) >> 3);
    j += 8;
  }
  while (j < end && in[j] == b) ++j;
  return j;
}

bool EncodeChunk(Coder &coder, const BYTE *in, size_t begin, size_t end) {
  size_t literal = begin;
  size_t i = begin;
  while (i < end) {
    // Three equal bytes start a run: look for one eight places at a time.
    while (i + 10 <= end) {
      uint64_t a, b, c;
      std::memcpy(&a, in + i, 8);
      std::memcpy(&b, in + i + 1, 8);
      std::memcpy(&c, in + i + 2, 8);
      const uint64_t x = (a ^ b) | (a ^ c);
      const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
      if (zero) {
        i += size_t(std::countr_zero(zero)) >> 3;
        break;
      }
      i += 8;
    }
    if (i + 2 < end && (in[i] != in[i + 1] || in[i] != in[i + 2])) {
      ++i;
      continue;
    }
    size_t j = RunEnd(in, i, end);
    if (j - i < 3) {
      i = j;
      continue;
    }
    if (!coder.Literal(in + literal, i - literal)) return false;
    if (j == end) {
      if (!coder.Run(in[i], j - i - 1)) return false;
      coder.Lengthen();
    } else if (!coder.Run(in[i], j - i)) {
      return false;
    }
    i = literal = j;
  }
  return coder.Literal(in + literal, end - literal);
}

inline bool AllOnesExponent(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u; }
inline bool AllOnesExponent(uint64_t bits) {
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

inline void PutPlane(BYTE *transformed, size_t groups, size_t plane, size_t group, uint32_t w) {
  std::memcpy(transformed + (plane * groups + group) * 4, &w, 4);
}
inline uint32_t GetPlane(const BYTE *transformed, size_t groups, size_t plane, size_t group) {
  uint32_t w;
  std::memcpy(&w, transformed + (plane * groups + group) * 4, 4);
  return w;
}

// The stored values of the delta rule for floats and doubles; false when a sample would not
// come back bit for bit from its stored difference.
template <class F, class U>
bool FloatDeltas(const BYTE *samples, size_t count, U *stored) {
  F previous = 0;
  bool exact = true;
  for (size_t i = 0; i < count; ++i) {
    F x;
    std::memcpy(&x, samples + i * sizeof(F), sizeof(F));
    U bits = std::bit_cast<U>(x);
    if (AllOnesExponent(bits)) {
      stored[i] = bits;
      previous = 0;
      continue;
    }
    F d = x - previous;
    U dbits = std::bit_cast<U>(d);
    F back = d + previous;
    if (AllOnesExponent(dbits) || std::bit_cast<U>(back) != bits) exact = false;
    stored[i] = dbits;
    previous = x;
  }
  return exact;
}

template <class F, class U>
void FloatSums(const U *stored, size_t count, BYTE *samples) {
  F previous = 0;
  for (size_t i = 0; i < count; ++i) {
    F x;
    if (AllOnesExponent(stored[i])) {
      x = std::bit_cast<F>(stored[i]);
      previous = 0;
    } else {
      x = std::bit_cast<F>(stored[i]) + previous;
      previous = x;
    }
    std::memcpy(samples + i * sizeof(F), &x, sizeof(F));
  }
}

// Bit b of byte j of bytes becomes bit j of words[b].
inline void BytePlanes(const BYTE bytes[32], uint32_t words[8]) {
#if defined(__SSE2__)
  __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
  __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes + 16));
  for (int b = 7; b >= 0; --b) {
    words[b] = uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16;
    lo = _mm_add_epi8(lo, lo);
    hi = _mm_add_epi8(hi, hi);
  }
#else
  for (int b = 0; b < 8; ++b) {
    uint32_t w = 0;
    for (int j = 0; j < 32; ++j) w |= uint32_t(bytes[j] >> b & 1) << j;
    words[b] = w;
  }
#endif
}

#if defined(__SSE2__)
// The inverse of BytePlanes for the words 0 to 3 in a and 4 to 7 in b. The words' bytes are
// regrouped so that a vector holds byte c of words 0 to 7, then byte c + 1; bit i of those
// sixteen bytes is then bytes 8c + i and 8(c + 1) + i, one movemask each.
inline void PlaneBytes(__m128i a, __m128i b, BYTE bytes[32]) {
  __m128i t0 = _mm_unpacklo_epi8(a, b), t1 = _mm_unpackhi_epi8(a, b);
  __m128i u0 = _mm_unpacklo_epi8(t0, t1), u1 = _mm_unpackhi_epi8(t0, t1);
  __m128i pairs[2] = {_mm_unpacklo_epi8(u0, u1), _mm_unpackhi_epi8(u0, u1)};
  const __m128i low = _mm_set1_epi16(0xFF);
  for (int p = 0; p < 2; ++p) {
    // Lane i: bytes 16p + i (low) and 16p + 8 + i (high).
    __m128i y = pairs[p], lanes = _mm_setzero_si128();
#define QV_PLANE_LANE(i)                                    \
  lanes = _mm_insert_epi16(lanes, _mm_movemask_epi8(y), i); \
  y = _mm_add_epi8(y, y);
    QV_PLANE_LANE(7)
    QV_PLANE_LANE(6)
    QV_PLANE_LANE(5)
    QV_PLANE_LANE(4)
    QV_PLANE_LANE(3)
    QV_PLANE_LANE(2)
    QV_PLANE_LANE(1)
    QV_PLANE_LANE(0)
#undef QV_PLANE_LANE
    _mm_store_si128(reinterpret_cast<__m128i *>(bytes + 16 * p),
                    _mm_packus_epi16(_mm_and_si128(lanes, low), _mm_srli_epi16(lanes, 8)));
  }
}
#endif

// The inverse: bit j of words[b] becomes bit b of byte j.
inline void PlaneBytes(const uint32_t words[8], BYTE bytes[32]) {
#if defined(__SSE2__)
  PlaneBytes(_mm_setr_epi32(int(words[0]), int(words[1]), int(words[2]), int(words[3])),
             _mm_setr_epi32(int(words[4]), int(words[5]), int(words[6]), int(words[7])), bytes);
#else
  for (int j = 0; j < 32; ++j) {
    BYTE v = 0;
    for (int b = 0; b < 8; ++b) v |= BYTE((words[b] >> j & 1) << b);
    bytes[j] = v;
  }
#endif
}

#if defined(__SSE2__)
inline bool AllZero(const BYTE bytes[32]) {
  __m128i a = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
  __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes + 16));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), _mm_setzero_si128())) == 0xFFFF;
}

// Method 4 with 16-bit lanes: |d| fits 16 bits, and its sign is x < previous. Bytes 0 and 1
// of v = 2|d| + sign come from (|d| << 1) | sign, byte 2 (plane 16) from |d| >> 15.
void ForwardInt16(const int16_t *x, size_t count, size_t groups, BYTE *transformed) {
  const __m128i low = _mm_set1_epi16(0xFF), one = _mm_set1_epi16(1);
  __m128i previousLast = _mm_setzero_si128();  // lane 7: the sample before the next eight
  for (size_t g = 0; g < groups; ++g) {
    alignas(16) int16_t in[32];
    size_t n = std::min<size_t>(32, count - g * 32);
    if (n < 32) std::memset(in, 0, sizeof in);
    std::memcpy(in, x + g * 32, n * 2);
    alignas(16) BYTE bytes[3][32];
    __m128i parts[3][2];
    for (int q = 0; q < 4; ++q) {
      __m128i cur = _mm_load_si128(reinterpret_cast<const __m128i *>(in + 8 * q));
      __m128i prev = _mm_or_si128(_mm_slli_si128(cur, 2), _mm_srli_si128(previousLast, 14));
      previousLast = cur;
      __m128i d = _mm_sub_epi16(cur, prev);
      __m128i sign = _mm_cmpgt_epi16(prev, cur);
      __m128i a = _mm_sub_epi16(_mm_xor_si128(d, sign), sign);
      // The places after the count hold 0 in every plane.
      if (8 * q + 8 > int(n)) {
        alignas(16) int16_t keep[8];
        for (int i = 0; i < 8; ++i) keep[i] = 8 * q + i < int(n) ? -1 : 0;
        __m128i k = _mm_load_si128(reinterpret_cast<const __m128i *>(keep));
        a = _mm_and_si128(a, k);
        sign = _mm_and_si128(sign, k);
      }
      __m128i v = _mm_or_si128(_mm_slli_epi16(a, 1), _mm_and_si128(sign, one));
      __m128i top = _mm_srli_epi16(a, 15);
      __m128i b0 = _mm_and_si128(v, low), b1 = _mm_srli_epi16(v, 8);
      const int half = q & 1, at = (q >> 1) * 16;
      parts[0][half] = b0;
      parts[1][half] = b1;
      parts[2][half] = top;
      if (half) {
        for (int k = 0; k < 3; ++k)
          _mm_store_si128(reinterpret_cast<__m128i *>(bytes[k] + at),
                          _mm_packus_epi16(parts[k][0], parts[k][1]));
      }
    }
    for (int k = 0; k < 2; ++k) {
      uint32_t words[8] = {};
      if (!AllZero(bytes[k])) BytePlanes(bytes[k], words);
      for (int b = 0; b < 8; ++b) PutPlane(transformed, groups, 8 * k + b, g, words[b]);
    }
    // Plane 16: byte 2 is 0 or 1.
    __m128i lo = _mm_slli_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(bytes[2])), 7);
    __m128i hi =
        _mm_slli_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(bytes[2] + 16)), 7);
    PutPlane(transformed, groups, 16, g,
             uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16);
  }
}

void InverseInt16(int16_t *x, size_t count, size_t groups, const BYTE *transformed) {
  const __m128i one = _mm_set1_epi16(1);
  __m128i carry = _mm_setzero_si128();  // every lane: the last sample so far
  for (size_t g = 0; g < groups; ++g) {
    alignas(16) BYTE bytes[3][32];
    // Plane words straight into registers: a vector load of words just stored would stall.
    auto planes = [&](size_t p) {
      return _mm_setr_epi32(int(GetPlane(transformed, groups, p, g)),
                            int(GetPlane(transformed, groups, p + 1, g)),
                            int(GetPlane(transformed, groups, p + 2, g)),
                            int(GetPlane(transformed, groups, p + 3, g)));
    };
    for (int k = 0; k < 2; ++k) PlaneBytes(planes(8 * k), planes(8 * k + 4), bytes[k]);
    PlaneBytes(_mm_cvtsi32_si128(int(GetPlane(transformed, groups, 16, g))), _mm_setzero_si128(),
               bytes[2]);
    alignas(16) int16_t out[32];
    for (int q = 0; q < 4; ++q) {
      const int at = (q >> 1) * 16, shift = (q & 1) * 8;
      __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes[0] + at + shift));
      __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes[1] + at + shift));
      __m128i b2 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes[2] + at + shift));
      __m128i v = _mm_unpacklo_epi8(b0, b1);
      __m128i top = _mm_unpacklo_epi8(b2, _mm_setzero_si128());
      __m128i a = _mm_or_si128(_mm_srli_epi16(v, 1), _mm_slli_epi16(top, 15));
      __m128i mask = _mm_sub_epi16(_mm_setzero_si128(), _mm_and_si128(v, one));
      __m128i d = _mm_sub_epi16(_mm_xor_si128(a, mask), mask);
      d = _mm_add_epi16(d, _mm_slli_si128(d, 2));
      d = _mm_add_epi16(d, _mm_slli_si128(d, 4));
      d = _mm_add_epi16(d, _mm_slli_si128(d, 8));
      d = _mm_add_epi16(d, carry);
      carry = _mm_shufflehi_epi16(d, 0xFF);
      carry = _mm_unpackhi_epi64(carry, carry);
      _mm_store_si128(reinterpret_cast<__m128i *>(out + 8 * q), d);
    }
    std::memcpy(x + g * 32, out, std::min<size_t>(32, count - g * 32) * 2);
  }
}

// Floats: bytes[k][j] is byte k of the stored pattern of sample 31 - j, and back.
void ReversedBytes(const uint32_t v[32], BYTE bytes[4][32]) {
  __m128i q[8];
  for (int i = 0; i < 8; ++i)
    q[i] =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v + 28 - 4 * i)), 0x1B);
  const __m128i mask = _mm_set1_epi32(0xFF);
  for (int k = 0; k < 4; ++k) {
    const __m128i count = _mm_cvtsi32_si128(8 * k);
    __m128i p[8];
    for (int i = 0; i < 8; ++i) p[i] = _mm_and_si128(_mm_srl_epi32(q[i], count), mask);
    _mm_store_si128(reinterpret_cast<__m128i *>(bytes[k]),
                    _mm_packus_epi16(_mm_packs_epi32(p[0], p[1]), _mm_packs_epi32(p[2], p[3])));
    _mm_store_si128(reinterpret_cast<__m128i *>(bytes[k] + 16),
                    _mm_packus_epi16(_mm_packs_epi32(p[4], p[5]), _mm_packs_epi32(p[6], p[7])));
  }
}

void FromReversedBytes(const BYTE bytes[4][32], uint32_t v[32]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc[8];
  for (auto &a : acc) a = zero;
  for (int k = 0; k < 4; ++k) {
    const __m128i count = _mm_cvtsi32_si128(8 * k);
    for (int c = 0; c < 2; ++c) {
      __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes[k] + 16 * c));
      __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
      __m128i parts[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                          _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
      for (int t = 0; t < 4; ++t)
        acc[4 * c + t] = _mm_or_si128(acc[4 * c + t], _mm_sll_epi32(parts[t], count));
    }
  }
  for (int m = 0; m < 8; ++m)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(v + 28 - 4 * m), _mm_shuffle_epi32(acc[m], 0x1B));
}
#endif

#if defined(__x86_64__)
// AVX2 forms of the transforms, chosen at run time: a 32-byte vector holds one byte of each of
// a group's 32 samples, so one movemask is one plane word.
#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 inline __m256i Bcast32(__m256i v) {  // every lane: element 15 of v
  __m256i s = _mm256_shufflehi_epi16(v, 0xFF);
  s = _mm256_unpackhi_epi64(s, s);
  return _mm256_permute2x128_si256(s, s, 0x11);
}

// Byte j of the result holds bit j % 8 of byte j / 8 of w (0 or 1), for the 8 words of one
// byte slot: each 64-bit lane c is the 8 x 8 bit matrix of byte c of the words, transposed.
QV_AVX2 inline __m256i PlaneWords8(const BYTE *w, ptrdiff_t stride) {
  auto at = [&](int b) {
    uint32_t v;
    std::memcpy(&v, w + b * stride, 4);
    return int(v);
  };
  return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

// The words of 8 planes (w + b * stride, b = 0 .. 7) for 8 consecutive groups: out[i] holds
// group i's words, one per plane, as PlaneWords8 would load them.
QV_AVX2 inline void PlaneWords8x8(const BYTE *w, ptrdiff_t stride, __m256i out[8]) {
  __m256i r[8];
#pragma GCC unroll 8
  for (int b = 0; b < 8; ++b)
    r[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + b * stride));
  __m256i t[8], u[8];
#pragma GCC unroll 8
  for (int q = 0; q < 4; ++q) {
    t[2 * q] = _mm256_unpacklo_epi32(r[2 * q], r[2 * q + 1]);
    t[2 * q + 1] = _mm256_unpackhi_epi32(r[2 * q], r[2 * q + 1]);
  }
#pragma GCC unroll 8
  for (int h = 0; h < 2; ++h) {
    u[4 * h + 0] = _mm256_unpacklo_epi64(t[4 * h], t[4 * h + 2]);
    u[4 * h + 1] = _mm256_unpackhi_epi64(t[4 * h], t[4 * h + 2]);
    u[4 * h + 2] = _mm256_unpacklo_epi64(t[4 * h + 1], t[4 * h + 3]);
    u[4 * h + 3] = _mm256_unpackhi_epi64(t[4 * h + 1], t[4 * h + 3]);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    out[i] = _mm256_permute2x128_si256(u[i], u[4 + i], 0x20);
    out[4 + i] = _mm256_permute2x128_si256(u[i], u[4 + i], 0x31);
  }
}

QV_AVX2 inline __m256i PlaneBytes8(__m256i v) {
  // Byte 4b + c (byte c of word b) to 8c + b.
  const __m256i regroup = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                           4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  v = _mm256_shuffle_epi8(v, regroup);
  v = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  __m256i t = _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi64(v, 7)),
                               _mm256_set1_epi64x(0x00AA00AA00AA00AAll));
  v = _mm256_xor_si256(v, _mm256_xor_si256(t, _mm256_slli_epi64(t, 7)));
  t = _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi64(v, 14)),
                       _mm256_set1_epi64x(0x0000CCCC0000CCCCll));
  v = _mm256_xor_si256(v, _mm256_xor_si256(t, _mm256_slli_epi64(t, 14)));
  t = _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi64(v, 28)),
                       _mm256_set1_epi64x(0x00000000F0F0F0F0ll));
  return _mm256_xor_si256(v, _mm256_xor_si256(t, _mm256_slli_epi64(t, 28)));
}

// The 8 planes of the bytes of v, bit 7 first, to words[plane(b)] for b = 7 .. 0.
template <class PlaneFor>
QV_AVX2 inline void StorePlanes(__m256i v, BYTE *transformed, size_t groups, size_t g,
                                PlaneFor plane) {
#pragma GCC unroll 8
  for (int b = 7; b >= 0; --b) {
    PutPlane(transformed, groups, plane(b), g, uint32_t(_mm256_movemask_epi8(v)));
    v = _mm256_add_epi8(v, v);
  }
}

// Lanes at or after the count (n of the group's 16 starting at base) hold 0.
QV_AVX2 inline __m256i Below16(size_t n, int base) {
  const __m256i index = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm256_cmpgt_epi16(_mm256_set1_epi16(short(int(n) - base)), index);
}
QV_AVX2 inline __m256i Below8(size_t n, int base) {
  const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(int(n) - base), index);
}

// Group g's n samples, each one's predecessor just before it: the source itself, or for the
// first and a partial group a copy in stage after 0 or the predecessor, zeros after it.
template <class T>
inline const BYTE *GroupSource(const BYTE *x, size_t g, size_t n, T (&stage)[48]) {
  const BYTE *cur = x + g * 32 * sizeof(T);
  if (g == 0 || n < 32) {
    std::memset(stage, 0, sizeof stage);
    if (g) std::memcpy(stage + 15, cur - sizeof(T), sizeof(T));
    std::memcpy(stage + 16, cur, n * sizeof(T));
    cur = reinterpret_cast<const BYTE *>(stage + 16);
  }
  return cur;
}

QV_AVX2 void ForwardInt16Avx2(const BYTE *x, size_t count, size_t groups, BYTE *transformed) {
  const __m256i one = _mm256_set1_epi16(1), low = _mm256_set1_epi16(0xFF);
  for (size_t g = 0; g < groups; ++g) {
    const size_t n = std::min<size_t>(32, count - g * 32);
    alignas(32) int16_t stage[48];
    const BYTE *cur = GroupSource(x, g, n, stage);
    __m256i v[2], top[2];
#pragma GCC unroll 8
    for (int h = 0; h < 2; ++h) {
      __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cur + 32 * h));
      __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cur + 32 * h - 2));
      __m256i sign = _mm256_cmpgt_epi16(p, c);
      __m256i a = _mm256_sub_epi16(_mm256_xor_si256(_mm256_sub_epi16(c, p), sign), sign);
      if (n < 32) {
        __m256i keep = Below16(n, 16 * h);
        a = _mm256_and_si256(a, keep);
        sign = _mm256_and_si256(sign, keep);
      }
      v[h] = _mm256_or_si256(_mm256_slli_epi16(a, 1), _mm256_and_si256(sign, one));
      top[h] = _mm256_srli_epi16(a, 15);
    }
    __m256i b0 = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_and_si256(v[0], low), _mm256_and_si256(v[1], low)), 0xD8);
    __m256i b1 = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_srli_epi16(v[0], 8), _mm256_srli_epi16(v[1], 8)), 0xD8);
    __m256i b2 = _mm256_permute4x64_epi64(_mm256_packus_epi16(top[0], top[1]), 0xD8);
    StorePlanes(b0, transformed, groups, g, [](int b) { return size_t(b); });
    StorePlanes(b1, transformed, groups, g, [](int b) { return size_t(8 + b); });
    PutPlane(transformed, groups, 16, g, uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(b2, 7))));
  }
}

QV_AVX2 void InverseInt16Avx2(BYTE *x, size_t count, size_t groups, const BYTE *transformed) {
  const __m256i one = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
  const ptrdiff_t plane = ptrdiff_t(groups) * 4;
  __m256i carry = zero;
  __m256i words[2][8];
  for (size_t g = 0; g < groups; ++g) {
    const size_t i = g % 8;
    if (i == 0 && g + 8 <= groups)
#pragma GCC unroll 8
      for (int k = 0; k < 2; ++k)
        PlaneWords8x8(transformed + 8 * k * plane + g * 4, plane, words[k]);
    if (g / 8 * 8 + 8 > groups)
#pragma GCC unroll 8
      for (int k = 0; k < 2; ++k)
        words[k][i] = PlaneWords8(transformed + 8 * k * plane + g * 4, plane);
    __m256i b0 = PlaneBytes8(words[0][i]);
    __m256i b1 = PlaneBytes8(words[1][i]);
    // Plane 16: byte j is bit j of the word.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(int64_t(0x8040201008040201ull));
    uint32_t w16;
    std::memcpy(&w16, transformed + (16 * groups + g) * 4, 4);
    __m256i b2 = _mm256_shuffle_epi8(_mm256_set1_epi32(int(w16)), spread);
    b2 = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(b2, bit), bit), _mm256_set1_epi8(1));
    b0 = _mm256_permute4x64_epi64(b0, 0xD8);
    b1 = _mm256_permute4x64_epi64(b1, 0xD8);
    b2 = _mm256_permute4x64_epi64(b2, 0xD8);
    alignas(32) int16_t part[32];
    const size_t n = std::min<size_t>(32, count - g * 32);
    BYTE *out = n == 32 ? x + g * 64 : reinterpret_cast<BYTE *>(part);
#pragma GCC unroll 8
    for (int h = 0; h < 2; ++h) {
      __m256i v = h ? _mm256_unpackhi_epi8(b0, b1) : _mm256_unpacklo_epi8(b0, b1);
      __m256i top = h ? _mm256_unpackhi_epi8(b2, zero) : _mm256_unpacklo_epi8(b2, zero);
      __m256i a = _mm256_or_si256(_mm256_srli_epi16(v, 1), _mm256_slli_epi16(top, 15));
      __m256i mask = _mm256_sub_epi16(zero, _mm256_and_si256(v, one));
      __m256i d = _mm256_sub_epi16(_mm256_xor_si256(a, mask), mask);
      d = _mm256_add_epi16(d, _mm256_slli_si256(d, 2));
      d = _mm256_add_epi16(d, _mm256_slli_si256(d, 4));
      d = _mm256_add_epi16(d, _mm256_slli_si256(d, 8));
      __m256i s = _mm256_shufflehi_epi16(d, 0xFF);
      s = _mm256_unpackhi_epi64(s, s);
      d = _mm256_add_epi16(d, _mm256_permute2x128_si256(s, s, 0x08));
      d = _mm256_add_epi16(d, carry);
      carry = Bcast32(d);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32 * h), d);
    }
    if (n < 32) std::memcpy(x + g * 64, part, n * 2);
  }
}

// Floats: vector k holds byte k of the stored patterns of samples 31 to 0, and back.
QV_AVX2 inline void ReversedBytesAvx2(const __m256i s[4], __m256i k[4]) {
  // Per 128-bit lane: dword k = byte k of the lane's samples 3, 2, 1, 0.
  const __m256i gather = _mm256_setr_epi8(12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3, 12,
                                          8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3);
  __m256i a = _mm256_shuffle_epi8(s[0], gather), b = _mm256_shuffle_epi8(s[1], gather);
  __m256i c = _mm256_shuffle_epi8(s[2], gather), d = _mm256_shuffle_epi8(s[3], gather);
  __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpackhi_epi32(a, b);
  __m256i t2 = _mm256_unpacklo_epi32(c, d), t3 = _mm256_unpackhi_epi32(c, d);
  const __m256i order = _mm256_setr_epi32(7, 3, 6, 2, 5, 1, 4, 0);
  k[0] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(t0, t2), order);
  k[1] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(t0, t2), order);
  k[2] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(t1, t3), order);
  k[3] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(t1, t3), order);
}

QV_AVX2 inline void FromReversedBytesAvx2(const __m256i k[4], __m256i s[4]) {
  const __m256i order = _mm256_setr_epi32(7, 5, 3, 1, 6, 4, 2, 0);
  __m256i k0 = _mm256_permutevar8x32_epi32(k[0], order);
  __m256i k1 = _mm256_permutevar8x32_epi32(k[1], order);
  __m256i k2 = _mm256_permutevar8x32_epi32(k[2], order);
  __m256i k3 = _mm256_permutevar8x32_epi32(k[3], order);
  __m256i t0 = _mm256_unpacklo_epi32(k0, k1), t1 = _mm256_unpackhi_epi32(k0, k1);
  __m256i t2 = _mm256_unpacklo_epi32(k2, k3), t3 = _mm256_unpackhi_epi32(k2, k3);
  const __m256i scatter = _mm256_setr_epi8(3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12, 3,
                                           7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12);
  s[0] = _mm256_shuffle_epi8(_mm256_unpacklo_epi64(t0, t2), scatter);
  s[1] = _mm256_shuffle_epi8(_mm256_unpackhi_epi64(t0, t2), scatter);
  s[2] = _mm256_shuffle_epi8(_mm256_unpacklo_epi64(t1, t3), scatter);
  s[3] = _mm256_shuffle_epi8(_mm256_unpackhi_epi64(t1, t3), scatter);
}

QV_AVX2 inline __m256i AllOnesExponent8(__m256i bits) {
  const __m256i e = _mm256_set1_epi32(0x7F800000);
  return _mm256_cmpeq_epi32(_mm256_and_si256(bits, e), e);
}

// The float delta rule eight samples at a time; false when a sample would not come back.
QV_AVX2 bool ForwardFloatAvx2(const BYTE *x, size_t count, size_t groups, BYTE *transformed) {
  __m256i bad = _mm256_setzero_si256();
  for (size_t g = 0; g < groups; ++g) {
    const size_t n = std::min<size_t>(32, count - g * 32);
    alignas(32) float stage[48];
    const BYTE *cur = GroupSource(x, g, n, stage);
    __m256i s[4];
#pragma GCC unroll 8
    for (int r = 0; r < 4; ++r) {
      __m256 xv = _mm256_loadu_ps(reinterpret_cast<const float *>(cur + 32 * r));
      __m256 pv = _mm256_loadu_ps(reinterpret_cast<const float *>(cur + 32 * r - 4));
      __m256i xb = _mm256_castps_si256(xv);
      __m256i special = AllOnesExponent8(xb);
      __m256 previous =
          _mm256_andnot_ps(_mm256_castsi256_ps(AllOnesExponent8(_mm256_castps_si256(pv))), pv);
      __m256 d = _mm256_sub_ps(xv, previous);
      __m256i db = _mm256_castps_si256(d);
      __m256i back = _mm256_castps_si256(_mm256_add_ps(d, previous));
      __m256i wrong =
          _mm256_or_si256(AllOnesExponent8(db),
                          _mm256_xor_si256(_mm256_cmpeq_epi32(back, xb), _mm256_set1_epi32(-1)));
      wrong = _mm256_andnot_si256(special, wrong);
      __m256i stored = _mm256_blendv_epi8(db, xb, special);
      if (n < 32) {
        __m256i keep = Below8(n, 8 * r);
        stored = _mm256_and_si256(stored, keep);
        wrong = _mm256_and_si256(wrong, keep);
      }
      bad = _mm256_or_si256(bad, wrong);
      s[r] = stored;
    }
    __m256i k[4];
    ReversedBytesAvx2(s, k);
#pragma GCC unroll 8
    for (int b = 0; b < 4; ++b)
      StorePlanes(k[b], transformed, groups, g, [b](int bit) { return size_t(31 - 8 * b - bit); });
  }
  return _mm256_testz_si256(bad, bad);
}

QV_AVX2 void InverseFloatAvx2(BYTE *x, size_t count, size_t groups, const BYTE *transformed) {
  const ptrdiff_t plane = ptrdiff_t(groups) * 4;
  float previous = 0;
  __m256i words[4][8];
  for (size_t g = 0; g < groups; ++g) {
    __m256i k[4], s[4];
    // Byte k's bit b is plane 31 - 8k - b.
    const size_t i = g % 8;
    auto at = [&](int b) { return transformed + (31 - 8 * b) * plane + ptrdiff_t(g) * 4; };
    if (i == 0 && g + 8 <= groups)
#pragma GCC unroll 8
      for (int b = 0; b < 4; ++b) PlaneWords8x8(at(b), -plane, words[b]);
    if (g / 8 * 8 + 8 > groups)
#pragma GCC unroll 8
      for (int b = 0; b < 4; ++b) words[b][i] = PlaneWords8(at(b), -plane);
#pragma GCC unroll 8
    for (int b = 0; b < 4; ++b) k[b] = PlaneBytes8(words[b][i]);
    FromReversedBytesAvx2(k, s);
    alignas(32) uint32_t stored[32];
#pragma GCC unroll 8
    for (int r = 0; r < 4; ++r)
      _mm256_store_si256(reinterpret_cast<__m256i *>(stored + 8 * r), s[r]);
    alignas(32) float part[32];
    const size_t n = std::min<size_t>(32, count - g * 32);
    BYTE *out = n == 32 ? x + g * 128 : reinterpret_cast<BYTE *>(part);
    auto put = [out](size_t i, float v) { std::memcpy(out + 4 * i, &v, 4); };
    __m256i any = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int r = 0; r < 4; ++r) any = _mm256_or_si256(any, AllOnesExponent8(s[r]));
    if (_mm256_testz_si256(any, any)) {
      for (size_t i = 0; i < n; ++i) put(i, previous = std::bit_cast<float>(stored[i]) + previous);
    } else {
      for (size_t i = 0; i < n; ++i) {
        if (AllOnesExponent(stored[i])) {
          put(i, std::bit_cast<float>(stored[i]));
          previous = 0;
        } else {
          put(i, previous = std::bit_cast<float>(stored[i]) + previous);
        }
      }
    }
    if (n < 32) std::memcpy(x + g * 128, part, n * 4);
  }
}

const bool kAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

size_t PackBitsEncode(const BYTE *in, size_t size, BYTE *out, size_t capacity, size_t limit) {
  Coder coder(out, capacity, limit);
  for (size_t begin = 0; begin < size; begin += kChunkSize) {
    size_t end = std::min(begin + kChunkSize, size);
    if (!EncodeChunk(coder, in, begin, end)) break;
  }
  return coder.Result();
}

size_t PackBitsDecode(const BYTE *in, size_t inSize, BYTE *out, size_t size) {
  size_t o = 0;
  size_t i = 0;
  while (i < inSize) {
    int c = int8_t(in[i++]);
    if (c >= 0) {
      size_t k = size_t(c) + 1;
      if (k > inSize - i) return kNoFit;
      if (o + k <= size) CopyRecord(out + o, in + i, k);
      i += k;
      o += k;
    } else {
      size_t k = size_t(1 - c);
      if (i >= inSize) return kNoFit;
      if (o + k <= size) FillRecord(out + o, in[i], k);
      ++i;
      o += k;
    }
  }
  return o;
}

// ---- DataMunger

template <class Traits>
HRESULT DataMunger<Traits>::CheckPack(BYTE method, const void *destination, const void *source) {
  if (method != Traits::kMethod) return kErrPackMethod;
  DWORD n = BlobWord(source, 0);
  DWORD count = n >= 12 ? (n - 12) / kSampleSize : 0;
  if (BlobWord(destination, 0) < MaxPacked(count)) return kErrDestinationTooSmall;
  return S_OK;
}

template <class Traits>
HRESULT DataMunger<Traits>::CheckUnpack(const void *packed) {
  const BYTE *p = static_cast<const BYTE *>(packed);
  if (p[12] != Traits::kMethod) return kErrPackMethod;
  if (p[13] != kPackerVersion) return kErrPackVersion;
  return S_OK;
}

// The stored value of each sample, the unit the planes are cut from: the folded 16-bit
// difference, or the float and double patterns of the delta rule.
template <class Traits>
struct StoredOf;
template <>
struct StoredOf<DataMungerTraitsInt16> {
  using Type = uint32_t;
  static constexpr int kBytes = 3;  // 17 planes
};
template <>
struct StoredOf<DataMungerTraitsFloat> {
  using Type = uint32_t;
  static constexpr int kBytes = 4;
};
template <>
struct StoredOf<DataMungerTraitsDouble> {
  using Type = uint64_t;
  static constexpr int kBytes = 8;
};

// Plane p and group bit i of sample s: method 4 counts both from the least significant end
// (plane p = bit p, word bit i = sample i); floats from the most significant end (plane p =
// bit W - 1 - p, word bit 31 - i = sample i). Bytes are gathered so that bit b of byte slot j
// lands in word bit j of one plane.
template <class Traits>
constexpr bool kMsbFirst = !std::is_same_v<Traits, DataMungerTraitsInt16>;

template <class Traits>
constexpr size_t PlaneOf(int byte, int bit) {
  if constexpr (kMsbFirst<Traits>)
    return Traits::kPlanes - 1 - size_t(8 * byte + bit);
  else
    return size_t(8 * byte + bit);
}

template <class Traits>
HRESULT DataMunger<Traits>::Forward(DWORD rawBytes, const void *samples, BYTE *transformed) {
  using Stored = typename StoredOf<Traits>::Type;
  const size_t count = rawBytes / kSampleSize;
  if (count > kMaxSamples) return E_FAIL;
  const size_t groups = (count + 31) / 32;
  const BYTE *src = static_cast<const BYTE *>(samples);
  Stored all[kMaxSamples + 32];
  bool exact = true;
#if defined(__x86_64__)
  if (kAvx2) {
    if constexpr (std::is_same_v<Sample, int16_t>) {
      ForwardInt16Avx2(src, count, groups, transformed);
      return S_OK;
    } else if constexpr (std::is_same_v<Sample, float>) {
      return ForwardFloatAvx2(src, count, groups, transformed) ? S_OK : S_FALSE;
    }
  }
#endif
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Sample, int16_t>) {
    int16_t x[kMaxSamples];
    std::memcpy(x, src, count * 2);
    ForwardInt16(x, count, groups, transformed);
    return S_OK;
  }
#endif
  if constexpr (std::is_same_v<Sample, int16_t>) {
    int16_t x[kMaxSamples + 1];
    x[0] = 0;
    std::memcpy(x + 1, src, count * 2);
    for (size_t i = 0; i < count; ++i) {
      int32_t d = int32_t(x[i + 1]) - int32_t(x[i]);
      uint32_t sign = uint32_t(d >> 31);
      all[i] = (((uint32_t(d) ^ sign) - sign) << 1) | (sign & 1);
    }
  } else {
    exact = FloatDeltas<Sample, Stored>(src, count, all);
  }
  std::memset(all + count, 0, (groups * 32 - count) * sizeof(Stored));
  for (size_t g = 0; g < groups; ++g) {
    const Stored *v = all + g * 32;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Sample, float>) {
      alignas(16) BYTE bytes[4][32];
      ReversedBytes(v, bytes);
      for (int k = 0; k < 4; ++k) {
        uint32_t words[8];
        BytePlanes(bytes[k], words);
        for (int b = 0; b < 8; ++b)
          PutPlane(transformed, groups, PlaneOf<Traits>(k, b), g, words[b]);
      }
      continue;
    }
#endif
    for (int k = 0; k < StoredOf<Traits>::kBytes; ++k) {
      alignas(16) BYTE bytes[32];
      for (int i = 0; i < 32; ++i) bytes[kMsbFirst<Traits> ? 31 - i : i] = BYTE(v[i] >> (8 * k));
      uint32_t words[8];
      BytePlanes(bytes, words);
      for (int b = 0; b < 8; ++b) {
        size_t plane = PlaneOf<Traits>(k, b);
        if (8 * k + b < int(Traits::kPlanes)) PutPlane(transformed, groups, plane, g, words[b]);
      }
    }
  }
  return exact ? S_OK : S_FALSE;
}

template <class Traits>
void DataMunger<Traits>::Inverse(DWORD rawBytes, void *samples, const BYTE *transformed) {
  using Stored = typename StoredOf<Traits>::Type;
  const size_t count = std::min<size_t>(rawBytes / kSampleSize, kMaxSamples);
  const size_t groups = (count + 31) / 32;
#if defined(__x86_64__)
  if (kAvx2) {
    if constexpr (std::is_same_v<Sample, int16_t>) {
      InverseInt16Avx2(static_cast<BYTE *>(samples), count, groups, transformed);
      return;
    } else if constexpr (std::is_same_v<Sample, float>) {
      InverseFloatAvx2(static_cast<BYTE *>(samples), count, groups, transformed);
      return;
    }
  }
#endif
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Sample, int16_t>) {
    int16_t x[kMaxSamples];
    InverseInt16(x, count, groups, transformed);
    std::memcpy(samples, x, count * 2);
    return;
  }
#endif
  Stored all[kMaxSamples + 32];
  for (size_t g = 0; g < groups; ++g) {
    Stored *v = all + g * 32;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Sample, float>) {
      alignas(16) BYTE bytes[4][32];
      auto planes = [&](int k, int b) {
        return _mm_setr_epi32(int(GetPlane(transformed, groups, PlaneOf<Traits>(k, b), g)),
                              int(GetPlane(transformed, groups, PlaneOf<Traits>(k, b + 1), g)),
                              int(GetPlane(transformed, groups, PlaneOf<Traits>(k, b + 2), g)),
                              int(GetPlane(transformed, groups, PlaneOf<Traits>(k, b + 3), g)));
      };
      for (int k = 0; k < 4; ++k) PlaneBytes(planes(k, 0), planes(k, 4), bytes[k]);
      FromReversedBytes(bytes, v);
      continue;
    }
#endif
    std::memset(v, 0, 32 * sizeof(Stored));
    for (int k = 0; k < StoredOf<Traits>::kBytes; ++k) {
      uint32_t words[8] = {};
      uint32_t any = 0;
      for (int b = 0; b < 8 && 8 * k + b < int(Traits::kPlanes); ++b)
        any |= words[b] = GetPlane(transformed, groups, PlaneOf<Traits>(k, b), g);
      if (!any) continue;
      alignas(16) BYTE bytes[32];
      PlaneBytes(words, bytes);
      for (int i = 0; i < 32; ++i) v[i] |= Stored(bytes[kMsbFirst<Traits> ? 31 - i : i]) << (8 * k);
    }
  }
  BYTE *dst = static_cast<BYTE *>(samples);
  if constexpr (std::is_same_v<Sample, int16_t>) {
    uint32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
      uint32_t d = all[i] >> 1;
      if (all[i] & 1) d = 0u - d;
      previous = uint32_t(uint16_t(previous + d));
      int16_t x = int16_t(uint16_t(previous));
      std::memcpy(dst + i * 2, &x, 2);
    }
  } else {
    FloatSums<Sample, Stored>(all, count, dst);
  }
}

template <class Traits>
HRESULT DataMunger<Traits>::Pack(void *destination, BYTE method) {
  BYTE *d = static_cast<BYTE *>(destination);
  const DWORD n = BlobWord(m_source, 0);
  if (method == kMethodRaw) {
    if (d != m_source) std::memmove(d, m_source, size_t(n) + 4);
    return S_OK;
  }
  HRESULT hr = CheckPack(method, destination, m_source);
  if (FAILED(hr)) return hr;
  if (n < 12 || n - 12 > kMaxSamples * kSampleSize) return E_FAIL;
  const DWORD raw = n - 12;
  const DWORD capacity = BlobWord(d, 0);
  alignas(16) BYTE transformed[kMaxTransformed];
  const size_t t = Transformed(raw);
  const size_t limit = size_t(double(raw) * 0.75);
  size_t packed = limit + 1;
  if (Forward(raw, m_source + 16, transformed) == S_OK) {
    const size_t room = capacity >= 16 ? capacity - 16 : 0;
    packed = PackBitsEncode(transformed, t, d + 20, room, limit);
    if (packed > room && packed <= limit) {
      std::fputs("ZELBOOTLOG: PackBytes destination buffer overrun\n", stderr);
      throw XZEL(ZEL::String(u"PackBytes destination buffer overrun"),
                 static_cast<HRESULT>(0xA0048210));
    }
  }
  if (packed > limit) {
    if (d != m_source) std::memmove(d, m_source, size_t(n) + 4);
    d[12] = 0;
  } else {
    SetBlobWord(d, 0, DWORD(packed + 16));
    SetBlobWord(d, 4, 0);
    SetBlobWord(d, 8, 0u - DWORD(packed + 16));
    SetBlobWord(d, 12, method);
    SetBlobWord(d, 16, raw);
  }
  d[13] = kPackerVersion;
  return S_OK;
}

template <class Traits>
HRESULT DataMunger<Traits>::Unpack(void *destination) {
  BYTE *d = static_cast<BYTE *>(destination);
  const DWORD n = BlobWord(m_source, 0);
  if (m_source[12] == 0) {
    if (d != m_source) std::memmove(d, m_source, size_t(n) + 4);
    return S_OK;
  }
  if (n < 16) return E_FAIL;
  const DWORD raw = BlobWord(m_source, 16);
  const DWORD room = BlobWord(d, 0);
  if (room < 12 || room - 12 < raw) return kErrDestinationTooSmall;
  HRESULT hr = CheckUnpack(m_source);
  if (FAILED(hr)) return hr;
  if (raw > kMaxSamples * kSampleSize || raw % kSampleSize) return E_FAIL;
  alignas(16) BYTE transformed[kMaxTransformed];
  const size_t t = Transformed(raw);
  if (PackBitsDecode(m_source + 20, n - 16, transformed, t) != t) return E_FAIL;
  Inverse(raw, d + 16, transformed);
  SetBlobWord(d, 0, raw + 12);
  return S_OK;
}

template class DataMunger<DataMungerTraitsInt16>;
template class DataMunger<DataMungerTraitsFloat>;
template class DataMunger<DataMungerTraitsDouble>;

}  // namespace Pack
