// Block packing: the lossless stored form of a blob. Samples become differences from their
// predecessors, the differences are regrouped into bit planes of 32 samples, and the planes
// are run-length coded (PackBits). Stored only when it takes at most three quarters of the
// raw samples; otherwise the blob stays raw with the packer's version mark.
//
// Packed blob (little-endian): u32 n = 16 + P, u32 0, i32 -n, u8 method (4 or 5), u8 packer
// version 1, u16 0, u32 R (raw sample bytes), then P PackBits bytes.
//
// Threads: packers are plain objects on the caller's stack; nothing is shared. Nothing here
// throws except Pack's destination overrun (XZEL 0xA0048210).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/com/com.h"

namespace Pack {

inline constexpr HRESULT kErrDestinationTooSmall = static_cast<HRESULT>(0xA004820C);
inline constexpr HRESULT kErrPackVersion = static_cast<HRESULT>(0xA004820D);
inline constexpr HRESULT kErrPackMethod = static_cast<HRESULT>(0xA004820E);

inline constexpr BYTE kMethodRaw = 0;
inline constexpr BYTE kMethodInt16 = 4;
inline constexpr BYTE kMethodFloat = 5;
inline constexpr BYTE kPackerVersion = 1;
// The writer cuts the transformed buffer into chunks that records never cross.
inline constexpr size_t kChunkSize = 32766;
// The most samples a blob holds.
inline constexpr DWORD kMaxSamples = 16000;

// Blob words, read and written little-endian at byte offsets.
inline DWORD BlobWord(const void *blob, size_t offset) {
  DWORD v;
  std::memcpy(&v, static_cast<const BYTE *>(blob) + offset, 4);
  return v;
}
inline void SetBlobWord(void *blob, size_t offset, DWORD v) {
  std::memcpy(static_cast<BYTE *>(blob) + offset, &v, 4);
}

// PackBits coding of one buffer in chunks of kChunkSize. Runs of three or more equal bytes
// become repeat records of at most 128 (control -127; a remainder of r bytes is control
// 1 - r, one byte a one-byte literal); other bytes literal records of at most 128. A run that
// reaches the end of its chunk is coded one shorter and its last record then lengthened by
// one (down to control -128, 129 copies). Stops as soon as the output passes limit and
// returns limit + 1; never writes beyond capacity (returns capacity + 1 when the code, at
// most limit, would not fit).
size_t PackBitsEncode(const BYTE *in, size_t size, BYTE *out, size_t capacity, size_t limit);
// Decodes records from in until its end into out of size bytes. Records running past size are
// not written but counted. Returns the decoded length, or SIZE_MAX for a record cut off by
// the end of the input.
size_t PackBitsDecode(const BYTE *in, size_t inSize, BYTE *out, size_t size);

struct DataMungerTraitsInt16 {
  using Sample = int16_t;
  static constexpr BYTE kMethod = kMethodInt16;
  static constexpr DWORD kPlanes = 17;
};
struct DataMungerTraitsFloat {
  using Sample = float;
  static constexpr BYTE kMethod = kMethodFloat;
  static constexpr DWORD kPlanes = 32;
};
// Double planes: 64 a group, the most significant bit first, as the float planes.
struct DataMungerTraitsDouble {
  using Sample = double;
  static constexpr BYTE kMethod = kMethodFloat;
  static constexpr DWORD kPlanes = 64;
};

// In slot order.
struct IDataMunger {
  // The method must be the packer's (0xA004820E); the destination's n at least the largest
  // packed size for the source's count (0xA004820C).
  virtual HRESULT CheckPack(BYTE method, const void *destination, const void *source) = 0;
  // Byte 12 the packer's method (0xA004820E), byte 13 version 1 (0xA004820D).
  virtual HRESULT CheckUnpack(const void *packed) = 0;
  // Builds the transformed buffer of TransformedSize(R) bytes. S_FALSE when the float
  // differences would not give every sample back bit for bit (the blob is then kept raw).
  virtual HRESULT Forward(DWORD rawBytes, const void *samples, BYTE *transformed) = 0;
  // Rebuilds rawBytes / sample size samples.
  virtual void Inverse(DWORD rawBytes, void *samples, const BYTE *transformed) = 0;
  virtual size_t TransformedSize(DWORD rawBytes) = 0;
  virtual BYTE Version() = 0;
  virtual ~IDataMunger() = default;
  // T + ceil(T / 127) + 16 with T the transformed size of count samples.
  virtual DWORD MaxPackedSize(DWORD count) = 0;
};

template <class Traits>
class DataMunger : public IDataMunger {
 public:
  using Sample = typename Traits::Sample;
  static constexpr DWORD kSampleSize = sizeof(Sample);
  static constexpr DWORD kGroupBytes = Traits::kPlanes * 4;
  static constexpr BYTE kMethod = Traits::kMethod;

  // The source blob: n + 4 readable bytes.
  explicit DataMunger(const void *source) : m_source(static_cast<const BYTE *>(source)) {}

  HRESULT CheckPack(BYTE method, const void *destination, const void *source) override;
  HRESULT CheckUnpack(const void *packed) override;
  HRESULT Forward(DWORD rawBytes, const void *samples, BYTE *transformed) override;
  void Inverse(DWORD rawBytes, void *samples, const BYTE *transformed) override;
  size_t TransformedSize(DWORD rawBytes) override { return Transformed(rawBytes); }
  BYTE Version() override { return kPackerVersion; }
  DWORD MaxPackedSize(DWORD count) override { return MaxPacked(count); }

  static size_t Transformed(DWORD rawBytes) {
    size_t groups = (size_t(rawBytes / kSampleSize) + 31) / 32;
    return groups * kGroupBytes;
  }
  static DWORD MaxPacked(DWORD count) {
    size_t t = Transformed(count * kSampleSize);
    return DWORD(t + (t + 126) / 127 + 16);
  }

  // Packs the source into destination, whose n holds its capacity (bytes after the first
  // word) on entry. Method 0 copies the source.
  HRESULT Pack(void *destination, BYTE method);
  // Unpacks the source (packed or raw) into destination, whose n holds its capacity.
  HRESULT Unpack(void *destination);

 private:
  const BYTE *m_source;
};

using Int16Munger = DataMunger<DataMungerTraitsInt16>;
using FloatMunger = DataMunger<DataMungerTraitsFloat>;
using DoubleMunger = DataMunger<DataMungerTraitsDouble>;

extern template class DataMunger<DataMungerTraitsInt16>;
extern template class DataMunger<DataMungerTraitsFloat>;
extern template class DataMunger<DataMungerTraitsDouble>;

}  // namespace Pack
