#include "data/blocks/pack.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <type_traits>

#include "utility/xzel.h"

namespace Pack {

namespace {

constexpr size_t kNoFit = SIZE_MAX;
// The largest transformed buffer: 16000 double samples.
constexpr size_t kMaxTransformed = (kMaxSamples + 31) / 32 * 256;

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
      std::memcpy(m_out + m_size, p, k);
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
    // Three equal bytes start a run; look for them cheaply first.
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

// Plane words of one group, most significant bit first: plane p holds bit 31 - p of the
// patterns, and bit 31 - i of a plane word belongs to sample i.
inline void PlanesMsbFirst(const uint32_t patterns[32], uint32_t planes[32]) {
  uint32_t a[32];
  for (int i = 0; i < 32; ++i) a[i] = patterns[31 - i];
  Transpose32(a);
  for (int p = 0; p < 32; ++p) planes[p] = a[31 - p];
}
inline void PatternsMsbFirst(const uint32_t planes[32], uint32_t patterns[32]) {
  uint32_t a[32];
  for (int j = 0; j < 32; ++j) a[j] = planes[31 - j];
  Transpose32(a);
  for (int i = 0; i < 32; ++i) patterns[i] = a[31 - i];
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

}  // namespace

void Transpose32(uint32_t a[32]) {
  uint32_t m = 0x0000FFFFu;
  for (int j = 16; j != 0; j >>= 1, m ^= m << j) {
    for (int k = 0; k < 32; k = ((k | j) + 1) & ~j) {
      uint32_t t = ((a[k] >> j) ^ a[k | j]) & m;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
  }
}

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
      if (o + k <= size) std::memcpy(out + o, in + i, k);
      i += k;
      o += k;
    } else {
      size_t k = size_t(1 - c);
      if (i >= inSize) return kNoFit;
      if (o + k <= size) std::memset(out + o, in[i], k);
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

template <class Traits>
HRESULT DataMunger<Traits>::Forward(DWORD rawBytes, const void *samples, BYTE *transformed) {
  const size_t count = rawBytes / kSampleSize;
  const size_t groups = (count + 31) / 32;
  const BYTE *src = static_cast<const BYTE *>(samples);
  bool exact = true;
  if constexpr (std::is_same_v<Sample, int16_t>) {
    int32_t previous = 0;
    for (size_t g = 0; g < groups; ++g) {
      uint32_t v[32] = {};
      uint32_t any = 0;
      size_t n = std::min<size_t>(32, count - g * 32);
      for (size_t i = 0; i < n; ++i) {
        int16_t x;
        std::memcpy(&x, src + (g * 32 + i) * 2, 2);
        int32_t d = int32_t(x) - previous;
        previous = x;
        v[i] = d < 0 ? uint32_t(-d) * 2 + 1 : uint32_t(d) * 2;
        any |= v[i];
      }
      if (any) Transpose32(v);
      for (size_t p = 0; p < Traits::kPlanes; ++p) PutPlane(transformed, groups, p, g, v[p]);
    }
  } else if constexpr (std::is_same_v<Sample, float>) {
    // The delta rule runs across groups: the stored values first, then the planes.
    if (count > kMaxSamples) return E_FAIL;
    uint32_t all[kMaxSamples];
    uint32_t stored[32], planes[32];
    exact = FloatDeltas<float, uint32_t>(src, count, all);
    for (size_t g = 0; g < groups; ++g) {
      size_t n = std::min<size_t>(32, count - g * 32);
      std::memset(stored, 0, sizeof stored);
      std::memcpy(stored, all + g * 32, n * 4);
      PlanesMsbFirst(stored, planes);
      for (size_t p = 0; p < 32; ++p) PutPlane(transformed, groups, p, g, planes[p]);
    }
  } else {
    if (count > kMaxSamples) return E_FAIL;
    uint64_t all[kMaxSamples];
    exact = FloatDeltas<double, uint64_t>(src, count, all);
    uint32_t high[32], low[32], planes[32];
    for (size_t g = 0; g < groups; ++g) {
      size_t n = std::min<size_t>(32, count - g * 32);
      for (size_t i = 0; i < 32; ++i) {
        uint64_t s = i < n ? all[g * 32 + i] : 0;
        high[i] = uint32_t(s >> 32);
        low[i] = uint32_t(s);
      }
      PlanesMsbFirst(high, planes);
      for (size_t p = 0; p < 32; ++p) PutPlane(transformed, groups, p, g, planes[p]);
      PlanesMsbFirst(low, planes);
      for (size_t p = 0; p < 32; ++p) PutPlane(transformed, groups, 32 + p, g, planes[p]);
    }
  }
  return exact ? S_OK : S_FALSE;
}

template <class Traits>
void DataMunger<Traits>::Inverse(DWORD rawBytes, void *samples, const BYTE *transformed) {
  const size_t count = std::min<size_t>(rawBytes / kSampleSize, kMaxSamples);
  const size_t groups = (count + 31) / 32;
  BYTE *dst = static_cast<BYTE *>(samples);
  if constexpr (std::is_same_v<Sample, int16_t>) {
    int32_t previous = 0;
    for (size_t g = 0; g < groups; ++g) {
      uint32_t v[32] = {};
      uint32_t any = 0;
      for (size_t p = 0; p < Traits::kPlanes; ++p)
        any |= v[p] = GetPlane(transformed, groups, p, g);
      if (any) Transpose32(v);
      size_t n = std::min<size_t>(32, count - g * 32);
      for (size_t i = 0; i < n; ++i) {
        int32_t d = int32_t(v[i] >> 1);
        if (v[i] & 1) d = -d;
        int16_t x = int16_t(uint16_t(uint32_t(previous + d)));
        previous = x;
        std::memcpy(dst + (g * 32 + i) * 2, &x, 2);
      }
    }
  } else if constexpr (std::is_same_v<Sample, float>) {
    uint32_t all[kMaxSamples];
    uint32_t planes[32], stored[32];
    for (size_t g = 0; g < groups; ++g) {
      for (size_t p = 0; p < 32; ++p) planes[p] = GetPlane(transformed, groups, p, g);
      PatternsMsbFirst(planes, stored);
      size_t n = std::min<size_t>(32, count - g * 32);
      std::memcpy(all + g * 32, stored, n * 4);
    }
    FloatSums<float, uint32_t>(all, count, dst);
  } else {
    uint64_t all[kMaxSamples];
    uint32_t planes[32], high[32], low[32];
    for (size_t g = 0; g < groups; ++g) {
      for (size_t p = 0; p < 32; ++p) planes[p] = GetPlane(transformed, groups, p, g);
      PatternsMsbFirst(planes, high);
      for (size_t p = 0; p < 32; ++p) planes[p] = GetPlane(transformed, groups, 32 + p, g);
      PatternsMsbFirst(planes, low);
      size_t n = std::min<size_t>(32, count - g * 32);
      for (size_t i = 0; i < n; ++i) all[g * 32 + i] = (uint64_t(high[i]) << 32) | low[i];
    }
    FloatSums<double, uint64_t>(all, count, dst);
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
    SetBlobWord(d, 8, DWORD(-LONG(packed + 16)));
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
