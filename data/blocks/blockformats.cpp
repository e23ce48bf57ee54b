/*
 * Holds the blob handling for four sample formats in one class template, with the sample type,
 * reading factor and packer taken from a traits type. A blob enters through AttachMemory or
 * RecoverMemory, which check its length words and checksum, grows through AppendSamples or
 * FillFromEnum, and is read by the value getters, ComputeMinMax and CopyRange. While it grows, the
 * blob's length word, its running checksum and the count in m_header must move together; readers
 * take the smaller of that count and what the blob can hold. Growing leaves the -n word behind, so
 * a blob still being filled has length words that disagree, and the checks allow for that. The
 * Make methods build no enumerator themselves: they pack their arguments into a request for
 * MakeEnumerator.
 */
#include "data/blocks/blockformats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/blocks/block_errors.h"
#include "platform/com/com_error.h"
#include "storage/persistheap.h"

using ZELData::BlobHeader;
using ZELData::BlockHeader;
using ZELData::BlockRange;

namespace {

// Maps a traits type to the concrete block class, so that CreateEmpty and CopyRange can make an
// object of the full class from inside the template.
template <class Traits>
struct LeafOf;
template <>
struct LeafOf<Block12BitEnums> {
  using Type = BlockData12Bit;
};
template <>
struct LeafOf<Block16BitEnums> {
  using Type = BlockData16Bit;
};
template <>
struct LeafOf<BlockFloatEnums> {
  using Type = BlockDataFloat;
};
template <>
struct LeafOf<ZELData::BlockDoubleEnums> {
  using Type = ZELData::BlockDataDouble;
};

// sqrt of the largest float, as a float, made at start.
const float kPatternFloat = std::sqrt(3.4028235e38f);

// Copies the bytes out instead of dereferencing, so the address needs no alignment for S.
template <class S>
inline S Load(const void *p) {
  S v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// True for infinities and NaNs, the unset float among them: their exponent bits are all ones.
// Integer samples have no such values.
template <class S>
inline bool IsSpecial(S v) {
  if constexpr (std::is_same_v<S, float>) {
    return (std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0x7F800000u;
  } else if constexpr (std::is_same_v<S, double>) {
    return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
  } else {
    return false;
  }
}

// What one sample adds to the checksum. A 16-bit sample is sign-extended, so -1 adds 0xFFFFFFFF; a
// double adds only its low 32 bits, so 1.0 adds 0.
template <class S>
inline DWORD ChecksumWord(S v) {
  if constexpr (std::is_same_v<S, int16_t>)
    return DWORD(int32_t(v));
  else if constexpr (std::is_same_v<S, float>)
    return std::bit_cast<uint32_t>(v);
  else
    return DWORD(std::bit_cast<uint64_t>(v));
}

// Samples the blob can hold: bounded by its length and its allocation.
inline DWORD PayloadSamples(const void *blob, DWORD allocSize, DWORD sampleSize) {
  DWORD n = Pack::BlobWord(blob, 0);
  // The length word counts the 12 header bytes after itself; a smaller value would wrap in the
  // subtraction and is taken as no samples. With 2-byte samples, n = 212 gives 100, and an
  // allocation of 176 bytes then limits the result to 80.
  DWORD byN = n >= 12 ? (n - 12) / sampleSize : 0;
  DWORD byAlloc = allocSize >= 16 ? (allocSize - 16) / sampleSize : 0;
  return std::min(byN, byAlloc);
}

// Rounds toward zero and saturates at the 16-bit range (NaN gives 0).
inline int16_t SaturateToInt16(double v) {
  if (!(v == v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return int16_t(v);
}

}  // namespace

// A plain 32-bit wrapping sum. Because the sum of two runs is the sum of both, AppendSamples and
// FillFromEnum can add just the new samples to the stored value.
template <class Traits>
DWORD BlockDataImp<Traits>::Checksum(const Sample *samples, size_t count) {
  DWORD sum = 0;
  const BYTE *p = reinterpret_cast<const BYTE *>(samples);
  size_t i = 0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Sample, int16_t>) {
    // Pairs of sign-extended samples summed into 32-bit lanes, which wrap as the sum does.
    const __m128i ones = _mm_set1_epi16(1);
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    // Takes 16 samples a round; the loop after the lanes are joined adds the rest. 35 samples make
    // two rounds and leave three for it.
    for (; i + 16 <= count; i += 16) {
      const auto *v = reinterpret_cast<const __m128i *>(p + i * 2);
      a = _mm_add_epi32(a, _mm_madd_epi16(_mm_loadu_si128(v), ones));
      b = _mm_add_epi32(b, _mm_madd_epi16(_mm_loadu_si128(v + 1), ones));
    }
    uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), _mm_add_epi32(a, b));
    sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
#endif
  for (; i < count; ++i) sum += ChecksumWord(Load<Sample>(p + i * kSampleSize));
  return sum;
}

// Gives one of two full-length blobs per format, built on first use and then shared by the blocks
// that hold pattern data. A block must therefore not free it or write into it; FillWithPattern
// arranges both.
template <class Traits>
void *BlockDataImp<Traits>::PatternBlob(bool kindOne) {
  auto make = [](bool one) -> void * {
    // For 2-byte samples n is 12 + 32000 = 32012 and the allocation 32018 bytes: the 16-byte
    // header, the samples and one spare sample.
    const DWORD n = 12 + ZELData::kMaxBlockSamples * kSampleSize;
    void *blob = ZELData::PlainHeap()->Alloc(n + 4 + kSampleSize);
    BYTE *p = static_cast<BYTE *>(blob);
    for (DWORD i = 0; i < ZELData::kMaxBlockSamples; ++i) {
      Sample v;
      if constexpr (std::is_same_v<Sample, int16_t>) {
        // A reading factor of 16 marks the 12-bit format, whose raw limit is 2047 rather than
        // 32767. The single-value pattern uses 2048 there, one step beyond that limit, and -32768
        // in the other integer format.
        const int16_t full = Traits::kReading == 16.0 ? 2047 : 32767;
        if (one)
          v = Traits::kReading == 16.0 ? int16_t(0x0800) : int16_t(-32768);
        else
          v = (i & 1) ? int16_t(-full) : full;
      } else {
        if (one)
          v = -std::numeric_limits<Sample>::infinity();
        else
          v = (i & 1) ? -Sample(kPatternFloat) : Sample(kPatternFloat);
      }
      std::memcpy(p + 16 + i * kSampleSize, &v, kSampleSize);
    }
    BlobHeader h{n, Checksum(reinterpret_cast<const Sample *>(p + 16), ZELData::kMaxBlockSamples),
                 ZELData::NegativeOf(n), ZELData::kBlobPatternData | ZELData::kBlobChecksumValid};
    std::memcpy(p, &h, sizeof h);
    return blob;
  };
  // Function-local statics, so two threads asking for the first time still build each blob once.
  static void *const one = make(true);
  static void *const other = make(false);
  return kindOne ? one : other;
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::GetFormatCode(DWORD *code) {
  if (!code) return E_POINTER;
  *code = Traits::kCode;
  return S_OK;
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::SetHeader(const BlockHeader *header) {
  if (!header) return E_POINTER;
  // Emptying a filled double block also resets its blob to length 12, and -12 to match.
  // AppendSamples places new samples by the blob's length word and not by the header count, so
  // without this they would land after the old ones. The other formats change the header alone.
  if constexpr (std::is_same_v<Traits, ZELData::BlockDoubleEnums>) {
    if (header->count == 0 && m_header.count != 0 && m_memory) {
      Pack::SetBlobWord(m_memory, 0, 12);
      Pack::SetBlobWord(m_memory, 8, DWORD(-12));
    }
  }
  m_header = *header;
  return S_OK;
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::GetMaxBlobSize(DWORD *n) {
  if (!n) return E_POINTER;
  *n = kMaxBlob;
  return S_OK;
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::GetMaxPackedSize(DWORD *bytes) {
  if (!bytes) return E_POINTER;
  *bytes = Traits::Munger::MaxPacked(ZELData::kMaxBlockSamples);
  return S_OK;
}

// The base part of the copy takes over just the backing stream, so the new block starts without
// samples or memory. The caller gets it with one reference.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::CreateEmpty(IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  using Leaf = typename LeafOf<Traits>::Type;
  auto *made = new (std::nothrow) Leaf(static_cast<const Leaf &>(*this));
  *block = made;
  if (!made) return E_OUTOFMEMORY;
  made->AddRef();
  return S_OK;
}

// Room for the 16-byte header, count samples and two more. For 100 samples of 2 bytes that is 220
// bytes, in which AppendSamples finds room for 101, since it holds back one sample.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::GetAllocSize(DWORD count, DWORD *bytes) {
  if (!bytes) return E_POINTER;
  *bytes = 16 + (count + 2) * kSampleSize;
  return S_OK;
}

// Copies the samples from first up to, but not including, last into a new block whose memory comes
// from heap. When this block has no samples in memory they are loaded for the copy and unlocked
// again afterwards.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::CopyRange(IHeap *heap, DWORD first, DWORD last,
                                             IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  using Leaf = typename LeafOf<Traits>::Type;
  const DWORD count = m_header.count;
  // Clips the span to the header count without letting it turn negative. With a count of 100,
  // first 40 and last 0xFFFFFFFF give 60 samples; first 120 gives end 120 and an empty span.
  DWORD end = std::max(std::min(count, last), first);
  // From here *block holds the new block with one reference even if a later step fails, so the
  // caller has to release it on failure as well.
  auto *copy = new Leaf(BlockHeader{0, 0, 0});
  copy->AddRef();
  *block = copy;
  // The new block's memory: room for the span and the spare sample.
  const DWORD bytes = (end - first + 1) * kSampleSize + 16;
  void *handle = nullptr;
  // The heap lock keeps the piece from being discarded until the samples are in it; the matching
  // Unlock is at the end of the method.
  void *piece = AllocLocked(heap, bytes, &handle);
  if (!piece) return E_OUTOFMEMORY;
  // AttachMemory checks the length words and AppendSamples reads its position from them, so the
  // piece must be a valid empty blob first.
  WriteEmptyBlob(piece);
  IPersistHeapCpp *persistent = nullptr;
  // A heap that lies in a file gives the piece a place in that file. The copy is bound to the
  // heap's stream and that offset, which then serves as both its stored and its new-file position.
  if (SUCCEEDED(
          heap->QueryInterface(IID_IPersistHeapCpp, reinterpret_cast<void **>(&persistent))) &&
      persistent) {
    HBlkIStream stream;
    if (SUCCEEDED(persistent->GetBlockStream(&stream)) && stream) copy->m_backing = stream;
    ULONGLONG offset = 0;
    heap->GetFileOffset(piece, &offset);
    copy->m_position = copy->m_newFilePosition = LONGLONG(offset);
    persistent->Release();
  }
  copy->AttachMemory(heap, bytes, piece, VARIANT_FALSE);

  IZELBlockDataCpp *locked = nullptr;
  // Loading makes sense only for a backing stream with a file behind it. A successful load hands
  // back a lock, which keeps the memory in place during the copy and is given up below. If there
  // are still no samples, the result stays E_OUTOFMEMORY.
  if (!m_memory && count && m_backing && !m_backing->FileName().IsEmpty())
    LoadFromBacking(0, &locked);
  HRESULT hr = E_OUTOFMEMORY;
  if (m_memory) {
    const DWORD available = std::min(count, PayloadSamples(m_memory, m_allocSize, kSampleSize));
    const DWORD stop = std::min(available, end);
    // When the blob holds fewer samples than first, the count becomes 0xFFFFFFFF, which
    // AppendSamples refuses with E_FAIL for lack of room. With 50 samples present, first 60 gives
    // E_FAIL, while first 50 gives a count of 0 and S_FALSE.
    const DWORD n = stop >= first ? stop - first : 0xFFFFFFFFu;
    // Taking the smaller index keeps the pointer within the blob in the refused case too.
    const BYTE *source =
        static_cast<BYTE *>(m_memory) + 16 + size_t(std::min(first, stop)) * kSampleSize;
    DWORD appended = 0;
    // Flag 1 skips computing the range, because this block's cached range, which covers the whole
    // source, is copied in next.
    hr = copy->AppendSamples(1, n, kSampleSize, source, VARIANT_TRUE, &appended);
    std::memcpy(&copy->m_range, &m_range, sizeof m_range);
  }
  if (locked) locked->Unlock();
  heap->Unlock(piece);
  return hr;
}

// Takes over an existing blob after checking it. The header has to be set beforehand, since its
// count decides how many samples the checksum covers. A refused blob leaves the block without
// memory and gives S_FALSE, as does a null one.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::AttachMemory(IHeap *heap, DWORD allocSize, void *blob,
                                                VARIANT_BOOL checkLength) {
  // Clears the lock half of the state and keeps the references: earlier locks do not carry over to
  // the new memory.
  m_state.fetch_and(~kLockMask);
  m_memory = blob;
  if (!blob) return S_FALSE;
  BlobHeader h;
  std::memcpy(&h, blob, sizeof h);
  // Disagreeing lengths are normal for a blob that was still growing: ten 2-byte samples appended
  // to an empty one leave n = 32 beside -12. Such a blob is accepted when it has a valid checksum
  // that matches its samples.
  if (!ZELData::LengthsAgree(h.n, h.negN)) {
    if (!(h.flags & ZELData::kBlobChecksumValid)) {
      m_memory = nullptr;
      return S_FALSE;
    }
    DWORD k = std::min(m_header.count, PayloadSamples(blob, allocSize, kSampleSize));
    if (Checksum(reinterpret_cast<const Sample *>(static_cast<BYTE *>(blob) + 16), k) !=
        h.checksum) {
      m_memory = nullptr;
      return S_FALSE;
    }
  }
  // Asks for an exact fit: 100 samples of 2 bytes need n = 212. The product is taken in 64 bits so
  // that a large count cannot wrap into a match.
  if (checkLength && (h.n < 12 || ULONGLONG(m_header.count) * kSampleSize != h.n - 12)) {
    m_memory = nullptr;
    return S_FALSE;
  }
  m_allocSize = allocSize;
  SetHeap(heap);
  // The heap gets the address of the m_memory field rather than the blob's, because it clears that
  // field when it discards the piece.
  if (heap) heap->Touch(&m_memory);
  return S_OK;
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::GetPackKind(DWORD *kind) {
  if (kind) *kind = 1;
  return S_OK;
}

// On entry the first word of destination must hold its capacity, counted like n, without the word
// itself.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::UnpackBlob(const void *source, void *destination) {
  if (!source || !destination) return E_POINTER;
  const BYTE *s = static_cast<const BYTE *>(source);
  // Byte 12 is the pack method. For a packed blob the unpacked payload size follows the header, so
  // 32000 there needs a capacity of 32012; an unpacked blob needs its own n.
  DWORD needed = s[12] ? Pack::BlobWord(s, 16) + 12 : Pack::BlobWord(s, 0);
  if (Pack::BlobWord(destination, 0) < needed) return E_FAIL;
  return typename Traits::Munger(source).Unpack(destination);
}

// As in UnpackBlob, destination's first word gives its capacity. It must cover the worst case for
// the sample count, not the size the packed data turns out to have. The level is ignored.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::PackBlob(const void *source, void *destination, LONG) {
  if (!source || !destination) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    DWORD n = Pack::BlobWord(source, 0);
    DWORD count = n >= 12 ? (n - 12) / kSampleSize : 0;
    if (Pack::BlobWord(destination, 0) < Traits::Munger::MaxPacked(count)) return E_FAIL;
    return typename Traits::Munger(source).Pack(destination, Traits::Munger::kMethod);
  });
}

// Appends all the samples or none: a wrong sample size, missing memory or too little room gives
// E_FAIL before anything is written, and a count of 0 gives S_FALSE.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::AppendSamples(DWORD flags, DWORD count, DWORD bytesPerSample,
                                                 const void *source, VARIANT_BOOL flush,
                                                 DWORD *appended) {
  if (appended) *appended = 0;
  if (bytesPerSample != kSampleSize) return E_FAIL;
  if (count == 0) return S_FALSE;
  if (!m_memory || !source) return E_FAIL;
  BYTE *blob = static_cast<BYTE *>(m_memory);
  const DWORD n = Pack::BlobWord(blob, 0);
  // Asks for at least one free sample, so that neither the subtraction nor the -1 below can wrap.
  if (ULONGLONG(m_allocSize) < ULONGLONG(n) + 4 + kSampleSize) return E_FAIL;
  // One sample is held back for the repeated last value. An allocation of 138 bytes with an empty
  // blob of 2-byte samples gives (138 - 12 - 4) / 2 - 1 = 60.
  const ULONGLONG room = (ULONGLONG(m_allocSize) - n - 4) / kSampleSize - 1;
  if (room < count) return E_FAIL;
  // The length word does not count itself, so the payload ends 4 + n bytes into the blob.
  BYTE *place = blob + 4 + n;
  const size_t bytes = size_t(count) * kSampleSize;
  std::memmove(place, source, bytes);
  // Repeats the last sample just past the end. The copy is in neither the length nor the checksum,
  // and the next append writes over it.
  std::memcpy(place + bytes, place + bytes - kSampleSize, kSampleSize);
  Pack::SetBlobWord(blob, 0, DWORD(n + bytes));
  Pack::SetBlobWord(blob, 12, Pack::BlobWord(blob, 12) | ZELData::kBlobChecksumValid);
  Pack::SetBlobWord(
      blob, 4, Pack::BlobWord(blob, 4) + Checksum(reinterpret_cast<const Sample *>(place), count));
  m_header.count += count;
  // The range is computed over the whole block and not just the new samples. It has to come after
  // the count is raised, since ComputeMinMax stops at that count.
  if (!(flags & 1)) {
    BlockRange r;
    ComputeMinMax(0, 0xFFFFFFFFu, &r);
    std::memcpy(&m_range, &r, sizeof r);
  }
  if (flush) FlushMemory(VARIANT_TRUE);
  if (appended) *appended = count;
  return S_OK;
}

// Takes over a blob read back from a file and mends its header where it can. S_FALSE with a
// message means it could not be mended; the block then still holds the blob and the heap.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::RecoverMemory(DWORD allocSize, void *blob, IHeap *heap,
                                                 DWORD *count, VARIANT_BOOL *repaired,
                                                 ZEL::String *message) {
  // The allocation becomes what the blob holds, whatever the caller allocated.
  (void)allocSize;
  if (repaired) *repaired = VARIANT_FALSE;
  if (!blob) return E_POINTER;
  const DWORD limit = ZELData::kMaxBlockSamples * kSampleSize - 1;
  m_memory = blob;
  SetHeap(heap);
  BYTE *p = static_cast<BYTE *>(blob);
  BlobHeader h;
  std::memcpy(&h, p, sizeof h);
  auto fail = [&]() {
    if (message) *message = BlockDataErrors::ChecksumFailureText();
    return S_FALSE;
  };
  auto sumOf = [&](DWORD n) {
    return Checksum(reinterpret_cast<const Sample *>(p + 16), n >= 12 ? (n - 12) / kSampleSize : 0);
  };
  // Without a valid checksum the two length words are the only evidence. If they agree, the blob
  // is taken as it is, the header's own count is reported and the open flag stays.
  if (!(h.flags & ZELData::kBlobChecksumValid)) {
    if (!ZELData::LengthsAgree(h.n, h.negN)) return fail();
    m_allocSize = h.n + 4;
    if (count) *count = m_header.count;
    return S_OK;
  }
  bool fixed = false;
  if (sumOf(h.n) != h.checksum) {
    // Lengths that agree while the sum does not point to damaged samples, which cannot be mended.
    if (ZELData::LengthsAgree(h.n, h.negN)) return fail();
    DWORD other = 0u - DWORD(h.negN);
    // One of the two lengths is out of date, and the shorter one is used: n = 232 with -212
    // becomes 212, or 100 samples of 2 bytes.
    h.n = std::min(h.n, other);
    if (h.n < 12 || h.n - 12 > limit) return fail();
    fixed = true;
  }
  // Reached with a matching sum as well, when appending had left -n behind; only that word needs
  // correcting then, and it still counts as a repair.
  if (!ZELData::LengthsAgree(h.n, h.negN)) {
    h.negN = ZELData::NegativeOf(h.n);
    fixed = true;
  }
  if (fixed) h.checksum = sumOf(h.n);
  std::memcpy(p, &h, sizeof h);
  if (repaired) *repaired = fixed ? VARIANT_TRUE : VARIANT_FALSE;
  m_allocSize = h.n + 4;
  // A recovered block takes no more samples, so it is closed. The count goes to the caller and
  // m_header.count is not changed here.
  m_header.flags &= ~ZELData::kBlockOpen;
  if (count) *count = (h.n - 12) / kSampleSize;
  return S_OK;
}

// Sums the samples covered by both the header count and the blob. With store set, the new sum is
// written before the comparison, so the result is then S_OK.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::ComputeChecksum(DWORD *sum, VARIANT_BOOL store) {
  if (sum) *sum = 0;
  if (!m_memory) return E_FAIL;
  DWORD k = std::min(m_header.count, PayloadSamples(m_memory, m_allocSize, kSampleSize));
  DWORD s = Checksum(Samples(), k);
  if (sum) *sum = s;
  BYTE *blob = static_cast<BYTE *>(m_memory);
  if (store) {
    Pack::SetBlobWord(blob, 4, s);
    Pack::SetBlobWord(blob, 12, Pack::BlobWord(blob, 12) | ZELData::kBlobChecksumValid);
  }
  return s == Pack::BlobWord(blob, 4) ? S_OK : S_FALSE;
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::FillWithPattern(LONG kind) {
  std::lock_guard guard(m_lock);
  // The order matters: the old memory is freed through its heap, so the heap may be dropped only
  // afterwards. The null heap then keeps the shared pattern blob from being freed with this block.
  FreeMemory();
  SetHeap(nullptr);
  // A negative kind also cuts the block off from its stored samples.
  if (kind < 0) m_backing = ZELData::EmptyBlockStream();
  m_memory = PatternBlob(kind == 1);
  // The spare sample is left out of the size, so neither AppendSamples nor FillFromEnum finds room
  // to write into the shared blob.
  m_allocSize = Pack::BlobWord(m_memory, 0) + 4;
  return S_OK;
}

// The no-value NaN is stored first, so callers find it in *value when there is no memory (S_FALSE)
// or the index is out of range (E_FAIL).
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::GetSampleValue(DWORD, DWORD index, const double *scale,
                                                  double *value) {
  if (!value) return E_POINTER;
  *value = std::bit_cast<double>(ZELData::kNoValueDoubleBits);
  if (!m_memory) return S_FALSE;
  if (index >= std::min(m_header.count, PayloadSamples(m_memory, m_allocSize, kSampleSize)))
    return E_FAIL;
  double r = double(Load<Sample>(Samples() + index)) * Traits::kReading;
  // The offset is added before the factor is applied: a raw 100 in the 12-bit format reads 1600,
  // and with factor 0.5 and offset 10 gives 805.
  if (scale) r = (r + scale[1]) * scale[0];
  *value = r;
  return S_OK;
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::GetSampleValueFloat(DWORD, DWORD index, const double *scale,
                                                       float *value) {
  if (!value) return E_POINTER;
  // Stored through its bits, because passing this NaN through a floating-point register may alter
  // it.
  const uint32_t unset = ZELData::kUnsetFloatBits;
  std::memcpy(value, &unset, 4);
  if (!m_memory) return S_FALSE;
  if (index >= std::min(m_header.count, PayloadSamples(m_memory, m_allocSize, kSampleSize)))
    return E_FAIL;
  float r = float(double(Load<Sample>(Samples() + index)) * Traits::kReading);
  if (scale) r = float((double(r) + scale[1]) * scale[0]);
  std::memcpy(value, &r, 4);
  return S_OK;
}

// Gives the first sample and the address after the last. Both S_OK (block open) and S_FALSE (block
// closed) come with valid bounds; E_FAIL means no memory. The pointers hold only while the memory
// stays locked.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::GetDataBounds(DWORD, void **first, void **end) {
  if (!m_memory) {
    if (first) *first = nullptr;
    if (end) *end = nullptr;
    return E_FAIL;
  }
  DWORD k = std::min(m_header.count, PayloadSamples(m_memory, m_allocSize, kSampleSize));
  if (first) *first = Samples();
  if (end) *end = Samples() + k;
  return (m_header.flags & ZELData::kBlockOpen) ? S_OK : S_FALSE;
}

template <class Traits>
HRESULT BlockDataImp<Traits>::ComputeMinMax(DWORD first, DWORD end, BlockRange *range) {
  if (!range) return E_POINTER;
  const float unset = ZELData::UnsetFloat();
  std::memcpy(&range->minimum, &unset, 4);
  std::memcpy(&range->maximum, &unset, 4);
  if (!m_memory) return S_FALSE;
  DWORD count = std::min(m_header.count, PayloadSamples(m_memory, m_allocSize, kSampleSize));
  DWORD last = end < count ? end : count;
  // An empty span is not an error: the range stays at the unset NaN, which means not computed.
  if (first >= last) return S_OK;
  const Sample *s = Samples();
  if constexpr (std::is_same_v<Sample, int16_t>) {
    int lo = 32767, hi = -32768;
    for (DWORD i = first; i < last; ++i) {
      int v = s[i];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // Integer limits are turned into readings at the end: raw -3 and 5 in the 12-bit format give
    // -48 and 80.
    range->minimum = float(lo * Traits::kReading);
    range->maximum = float(hi * Traits::kReading);
  } else {
    Sample lo = Sample(3.4028235e38f), hi = -Sample(3.4028235e38f);
    for (DWORD i = first; i < last; ++i) {
      Sample v = s[i];
      // Infinities and NaNs would swamp the range, so they are passed over. If nothing else is in
      // the span, the start values remain and minimum lies above maximum.
      if (IsSpecial(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    range->minimum = float(lo);
    range->maximum = float(hi);
  }
  return S_OK;
}

// Reads samples from an enumerator straight into the blob until the block holds target samples,
// most have been read, or the source runs dry. A target of 0 gives S_FALSE, a negative one or a
// null source E_FAIL.
template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::FillFromEnum(DWORD flags, IEnumFloatEx *source, LONG target,
                                                DWORD most, DWORD *read, const double *scale,
                                                VARIANT_BOOL *full) {
  if (read) *read = 0;
  HRESULT result = S_OK;
  if (target <= 0 || !source) {
    result = target == 0 ? S_FALSE : E_FAIL;
  } else {
    if (!m_memory) return E_FAIL;
    BYTE *blob = static_cast<BYTE *>(m_memory);
    const DWORD n = Pack::BlobWord(blob, 0);
    DWORD room = ULONGLONG(m_allocSize) >= ULONGLONG(n) + 4
                     ? DWORD((ULONGLONG(m_allocSize) - n - 4) / kSampleSize)
                     : 0;
    // target is the block's total and not the number to add: with a target of 16000 and 15900
    // samples present, at most 100 are read.
    room = std::min<ULONGLONG>(room, target > LONG(m_header.count) ? target - m_header.count : 0);
    const DWORD ask = std::min(most, room);
    BYTE *place = blob + 4 + n;
    // Floats arrive first; the samples are written over them in place, front to back.
    float buffer[256];
    ULONG delivered = 0;
    if (ask) {
      if constexpr (std::is_same_v<Sample, float>) {
        result = source->Next(ask, reinterpret_cast<float *>(place), &delivered);
      } else {
        // Narrower or wider than float: read in pieces through a buffer.
        delivered = 0;
        while (delivered < ask) {
          ULONG piece = std::min<ULONG>(256, ask - delivered), got = 0;
          result = source->Next(piece, buffer, &got);
          // Caps the reported number, so that a source claiming too many cannot drive the loop
          // past the buffer.
          got = std::min(got, piece);
          for (ULONG i = 0; i < got; ++i) {
            Sample v;
            if constexpr (std::is_same_v<Sample, int16_t>) {
              double x = buffer[i];
              // Integer samples are scaled before they are narrowed, and the result saturates:
              // 40000 is stored as 32767.
              v = SaturateToInt16(scale ? (x + scale[1]) * scale[0] : x);
            } else {
              v = Sample(buffer[i]);
            }
            std::memcpy(place + size_t(delivered + i) * kSampleSize, &v, kSampleSize);
          }
          delivered += got;
          // A short piece or any result but S_OK ends the reading; what arrived up to then is kept
          // and counted below.
          if (got < piece || result != S_OK) break;
        }
      }
      delivered = std::min<ULONG>(delivered, ask);
    }
    if (read) *read = delivered;
    if (delivered) {
      BlockRange r = m_range;
      double lo, hi;
      // A NaN minimum means no range has been computed yet, so the limits start inverted and the
      // first sample replaces them. Otherwise the cached range is widened, which avoids reading
      // the older samples again.
      if (std::isnan(r.minimum)) {
        lo = std::is_same_v<Sample, int16_t> ? 32767.0 : 3.4028235e38;
        hi = -lo - (std::is_same_v<Sample, int16_t> ? 1.0 : 0.0);
      } else {
        lo = r.minimum;
        hi = r.maximum;
      }
      DWORD sum = Pack::BlobWord(blob, 4);
      for (ULONG i = 0; i < delivered; ++i) {
        BYTE *at = place + size_t(i) * kSampleSize;
        Sample v = Load<Sample>(at);
        if constexpr (std::is_same_v<Sample, int16_t>) {
          // Scaled and narrowed as they arrived.
          lo = std::min(lo, double(v));
          hi = std::max(hi, double(v));
        } else if (!IsSpecial(v)) {
          if (scale) {
            v = Sample((double(v) + scale[1]) * scale[0]);
            std::memcpy(at, &v, kSampleSize);
          }
          lo = std::min(lo, double(v));
          hi = std::max(hi, double(v));
        }
        // Added after scaling, since the checksum has to match the bits that are stored. Special
        // values are summed too.
        sum += ChecksumWord(v);
      }
      m_range.minimum = float(lo);
      m_range.maximum = float(hi);
      Pack::SetBlobWord(blob, 4, sum);
      Pack::SetBlobWord(blob, 12, Pack::BlobWord(blob, 12) | ZELData::kBlobChecksumValid);
      Pack::SetBlobWord(blob, 0, n + delivered * kSampleSize);
      m_header.count += delivered;
    }
  }
  bool isFull = target > 0 && m_header.count >= DWORD(target);
  if (full) *full = isFull ? VARIANT_TRUE : VARIANT_FALSE;
  // Reaching the target closes the block, also when this call read nothing.
  if (isFull) m_header.flags &= ~ZELData::kBlockOpen;
  // With this flag the -n word is brought up to date and the whole blob, n + 4 bytes, is flushed.
  // A source that ends with another result, such as S_FALSE, skips this even if it delivered
  // samples.
  if (result == S_OK && (flags & 0x4000000) && m_heap && m_memory) {
    DWORD n = Pack::BlobWord(m_memory, 0);
    Pack::SetBlobWord(m_memory, 8, DWORD(ZELData::NegativeOf(n)));
    m_heap->FlushBlock(m_memory, n + 4);
  }
  return result;
}

// ---- Enumerator factories

namespace {
inline LONGLONG StartOf(LONGLONG start) { return start < 0 ? 0 : start; }
// Request for an enumerator over a span of samples; the pixel fields stay null or 0, and extra
// travels in the policy field.
inline ZELData::BlockEnumRequest SampleRequest(ZELData::BlockEnumKind kind, IUnknown *outer,
                                               DWORD flags, IUnknown *channel, LONGLONG start,
                                               LONGLONG end, const double *scale, VARIANT_BOOL live,
                                               DWORD extra = 0) {
  return {kind, flags, channel, start, end, scale, live, outer, nullptr, nullptr, 0, 0, extra};
}
// Request for a per-pixel enumerator: the span is given in pixels, so start and end stay 0, and it
// cannot be aggregated.
inline ZELData::BlockEnumRequest PixelRequest(ZELData::BlockEnumKind kind, DWORD flags,
                                              IUnknown *channel, const LONGLONG *ticksPerPixel,
                                              const void *rate, LONG startPixel, LONG endPixel,
                                              const double *scale, VARIANT_BOOL live,
                                              DWORD policy) {
  return {kind,    flags,         channel, 0,          0,        scale, live,
          nullptr, ticksPerPixel, rate,    startPixel, endPixel, policy};
}
template <class T>
inline void **Out(T **out) {
  return reinterpret_cast<void **>(out);
}
}  // namespace

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::MakeFloatEnum(DWORD flags, IUnknown *channel, LONGLONG start,
                                                 LONGLONG end, const double *scale,
                                                 VARIANT_BOOL live, IEnumFloatEx **out) {
  return MakeEnumerator(SampleRequest(ZELData::BlockEnumKind::Float, nullptr, flags, channel,
                                      StartOf(start), end, scale, live),
                        Out(out));
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::MakeMinMaxPixEnum(DWORD flags, IUnknown *channel,
                                                     const LONGLONG *ticksPerPixel,
                                                     const void *rate, LONG startPixel,
                                                     LONG endPixel, const double *scale,
                                                     VARIANT_BOOL live, DWORD kind,
                                                     IEnumTripleFloatPixEx **out) {
  if (kind != 3 && kind != 5) {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return MakeEnumerator(PixelRequest(ZELData::BlockEnumKind::MinMaxPix, flags, channel,
                                     ticksPerPixel, rate, startPixel, endPixel, scale, live, kind),
                        Out(out));
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::MakeMeanPixEnum(DWORD flags, IUnknown *channel,
                                                   const LONGLONG *ticksPerPixel, const void *rate,
                                                   LONG startPixel, LONG endPixel,
                                                   const double *scale, VARIANT_BOOL live,
                                                   DWORD extra, IEnumFloatPixEx **out) {
  if (extra != 0) {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return MakeEnumerator(PixelRequest(ZELData::BlockEnumKind::MeanPix, flags, channel, ticksPerPixel,
                                     rate, startPixel, endPixel, scale, live, 0),
                        Out(out));
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::MakeFloatEnum64(IUnknown *outer, DWORD flags, IUnknown *channel,
                                                   LONGLONG start, LONGLONG end,
                                                   const double *scale, VARIANT_BOOL live,
                                                   IUnknown **out) {
  return MakeEnumerator(SampleRequest(ZELData::BlockEnumKind::Float64, outer, flags, channel,
                                      StartOf(start), end, scale, live),
                        Out(out));
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::MakeVectorEnum(IUnknown *outer, DWORD flags, IUnknown *channel,
                                                  LONGLONG start, LONGLONG end, const double *scale,
                                                  VARIANT_BOOL live, IUnknown **out) {
  // Unlike the other sample enumerators, a vector request keeps a negative start as given.
  return MakeEnumerator(
      SampleRequest(ZELData::BlockEnumKind::Vector, outer, flags, channel, start, end, scale, live),
      Out(out));
}

template <class Traits>
STDMETHODIMP BlockDataImp<Traits>::MakeEnum(IUnknown *outer, DWORD flags, IUnknown *channel,
                                            LONGLONG start, LONGLONG end, const double *scale,
                                            VARIANT_BOOL live, DWORD kind, IUnknown **out) {
  ZELData::BlockEnumKind which;
  // Short enumerators exist for the integer formats alone; a floating block asked for one clears
  // *out and answers E_INVALIDARG.
  if (kind == 0x800000 && !Traits::kFloating) {
    which = ZELData::BlockEnumKind::Short;
  } else if (kind == 0x80000000u) {
    which = ZELData::BlockEnumKind::Float;
  } else {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return MakeEnumerator(
      SampleRequest(which, outer, flags, channel, StartOf(start), end, scale, live, kind),
      Out(out));
}

template <class Traits>
HRESULT BlockDataImp<Traits>::MakeFloatEnum64Plain(DWORD flags, IUnknown *channel, LONGLONG start,
                                                   LONGLONG end, const double *scale,
                                                   VARIANT_BOOL live, IEnumFloatEx64 **out) {
  return MakeEnumerator(SampleRequest(ZELData::BlockEnumKind::Float64Plain, nullptr, flags, channel,
                                      StartOf(start), end, scale, live),
                        Out(out));
}

// ---- Stream form and byte order

template <class Traits>
HRESULT BlockDataImp<Traits>::WriteWithCode(ZEL::BinOStream &out, VARIANT_BOOL withReference) {
  return WriteRecord(out, Traits::kCode, withReference != 0);
}

// Reverses the bytes of each sample in place, so a second call restores them. The header words are
// left alone and must already be in the machine's order, because the sample count is taken from
// the length word.
template <class Traits>
HRESULT BlockDataImp<Traits>::ByteSwap(void *blob) {
  if (!blob) return E_POINTER;
  BYTE *p = static_cast<BYTE *>(blob);
  DWORD n = Pack::BlobWord(p, 0);
  DWORD k = n >= 12 ? (n - 12) / kSampleSize : 0;
  for (DWORD i = 0; i < k; ++i)
    std::reverse(p + 16 + i * kSampleSize, p + 16 + (i + 1) * kSampleSize);
  return S_OK;
}

// The template's members are defined in this source file, so each format has to be instantiated
// here for other sources to link against it. A new format needs a line here and its own LeafOf
// entry.
template class BlockDataImp<Block12BitEnums>;
template class BlockDataImp<Block16BitEnums>;
template class BlockDataImp<BlockFloatEnums>;
template class BlockDataImp<ZELData::BlockDoubleEnums>;
