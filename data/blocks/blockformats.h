// The four sample formats of blocks: the operations that differ by sample type, reading
// (12-bit values read as value x 16, only when read), special floating-point values and
// checksums. Sizes: largest blob 12 + 16000 samples, allocation 16 + (k + 2) samples.
#pragma once

#include <limits>

#include "data/blocks/blockdata.h"
#include "data/blocks/pack.h"

// Supplies four sets of compile-time constants and one class template that turns each set into a
// block class for one sample format. The template takes its sample type, sizes and format codes
// from the set and passes its constructor arguments to BlockDataBase, which also holds the memory
// pointer. The base gets the sample size and factory code back through virtual calls, so it needs
// no knowledge of the sample type. The concrete classes at the end only name the instantiations.
struct Block16BitEnums {
  using Sample = int16_t;
  using Munger = Pack::Int16Munger;
  static constexpr DWORD kCode = ZELData::kFormat16Bit;
  static constexpr DWORD kFactoryCode = ZELData::kFormat16Bit;
  static constexpr double kReading = 1.0;
  static constexpr bool kFloating = false;
};
// Sample, Munger and kFloating come from the 16-bit set; the constants below hide the inherited
// ones. Hiding works because the template names them through its own Traits type, with no virtual
// lookup.
struct Block12BitEnums : Block16BitEnums {
  static constexpr DWORD kCode = ZELData::kFormat12Bit;
  // Must be redefined along with kCode, or this format would inherit the 16-bit factory code.
  static constexpr DWORD kFactoryCode = ZELData::kFormat12Bit;
  // A stored value of 100 reads as 1600, while the stored sample itself stays 100.
  static constexpr double kReading = 16.0;
};
// Has no base set, so it must define each name itself, including Sample and Munger.
struct BlockFloatEnums {
  using Sample = float;
  using Munger = Pack::FloatMunger;
  static constexpr DWORD kCode = ZELData::kFormatFloat;
  static constexpr DWORD kFactoryCode = ZELData::kFormatFloat;
  static constexpr double kReading = 1.0;
  static constexpr bool kFloating = true;
};
namespace ZELData {
// Double blocks report and write the float code; they are made only from 0x80020004.
struct BlockDoubleEnums {
  using Sample = double;
  using Munger = Pack::DoubleMunger;
  // This is the one set where kCode and kFactoryCode differ. The code alone therefore can't tell
  // 4-byte from 8-byte samples; use the sample size or the factory code for that.
  static constexpr DWORD kCode = kFormatFloat;
  static constexpr DWORD kFactoryCode = kFormatDouble;
  static constexpr double kReading = 1.0;
  static constexpr bool kFloating = true;
};
}  // namespace ZELData

// Adds no data members, so differences between formats come from Traits alone. A new Traits type
// needs the same two types and four constants.
template <class Traits>
class BlockDataImp : public BlockDataBase {
 public:
  using Sample = typename Traits::Sample;
  static constexpr DWORD kSampleSize = sizeof(Sample);
  // With 16000 samples this gives 32012 bytes for both integer formats, 64012 for float and 128012
  // for double.
  static constexpr DWORD kMaxBlob = 12 + ZELData::kMaxBlockSamples * kSampleSize;

  explicit BlockDataImp(const BlockHeader &header) : BlockDataBase(header) {}
  // The stream is taken by value and detached, so its pointer passes on to the base's handle
  // instead of staying with the parameter.
  BlockDataImp(const BlockHeader &header, HBlkIStream backing)
      : BlockDataBase(header, HBlkIStream(backing.Detach())) {}
  // Copying the base is enough, because this class has no state of its own.
  BlockDataImp(const BlockDataImp &other) : BlockDataBase(other) {}

  STDMETHODIMP GetFormatCode(DWORD *code) override;
  STDMETHODIMP SetHeader(const BlockHeader *header) override;
  STDMETHODIMP GetMaxBlobSize(DWORD *n) override;
  STDMETHODIMP GetMaxPackedSize(DWORD *bytes) override;
  STDMETHODIMP CreateEmpty(IZELBlockDataCpp **block) override;
  STDMETHODIMP CopyRange(IHeap *heap, DWORD first, DWORD last, IZELBlockDataCpp **block) override;
  STDMETHODIMP GetAllocSize(DWORD count, DWORD *bytes) override;
  STDMETHODIMP AttachMemory(IHeap *heap, DWORD allocSize, void *blob,
                            VARIANT_BOOL checkLength) override;
  STDMETHODIMP GetPackKind(DWORD *kind) override;
  STDMETHODIMP UnpackBlob(const void *source, void *destination) override;
  STDMETHODIMP PackBlob(const void *source, void *destination, LONG level) override;
  STDMETHODIMP AppendSamples(DWORD flags, DWORD count, DWORD bytesPerSample, const void *source,
                             VARIANT_BOOL flush, DWORD *appended) override;
  STDMETHODIMP RecoverMemory(DWORD allocSize, void *blob, IHeap *heap, DWORD *count,
                             VARIANT_BOOL *repaired, ZEL::String *message) override;
  STDMETHODIMP ComputeChecksum(DWORD *sum, VARIANT_BOOL store) override;
  STDMETHODIMP FillWithPattern(LONG kind) override;
  STDMETHODIMP GetSampleValue(DWORD reserved, DWORD index, const double *scale,
                              double *value) override;
  STDMETHODIMP GetSampleValueFloat(DWORD reserved, DWORD index, const double *scale,
                                   float *value) override;
  STDMETHODIMP GetDataBounds(DWORD reserved, void **first, void **end) override;
  STDMETHODIMP MakeFloatEnum(DWORD flags, IUnknown *channel, LONGLONG start, LONGLONG end,
                             const double *scale, VARIANT_BOOL live, IEnumFloatEx **out) override;
  STDMETHODIMP MakeMinMaxPixEnum(DWORD flags, IUnknown *channel, const LONGLONG *ticksPerPixel,
                                 const void *rate, LONG startPixel, LONG endPixel,
                                 const double *scale, VARIANT_BOOL live, DWORD kind,
                                 IEnumTripleFloatPixEx **out) override;
  STDMETHODIMP MakeMeanPixEnum(DWORD flags, IUnknown *channel, const LONGLONG *ticksPerPixel,
                               const void *rate, LONG startPixel, LONG endPixel,
                               const double *scale, VARIANT_BOOL live, DWORD extra,
                               IEnumFloatPixEx **out) override;
  STDMETHODIMP FillFromEnum(DWORD flags, IEnumFloatEx *source, LONG target, DWORD most, DWORD *read,
                            const double *scale, VARIANT_BOOL *full) override;
  STDMETHODIMP MakeFloatEnum64(IUnknown *outer, DWORD flags, IUnknown *channel, LONGLONG start,
                               LONGLONG end, const double *scale, VARIANT_BOOL live,
                               IUnknown **out) override;
  STDMETHODIMP MakeVectorEnum(IUnknown *outer, DWORD flags, IUnknown *channel, LONGLONG start,
                              LONGLONG end, const double *scale, VARIANT_BOOL live,
                              IUnknown **out) override;
  STDMETHODIMP MakeEnum(IUnknown *outer, DWORD flags, IUnknown *channel, LONGLONG start,
                        LONGLONG end, const double *scale, VARIANT_BOOL live, DWORD kind,
                        IUnknown **out) override;
  // This method and the next three return plain HRESULT, without the stdcall convention that
  // STDMETHODIMP adds. An override must keep the convention of its base declaration.
  HRESULT WriteWithCode(ZEL::BinOStream &out, VARIANT_BOOL withReference) override;
  HRESULT ByteSwap(void *blob) override;
  HRESULT MakeFloatEnum64Plain(DWORD flags, IUnknown *channel, LONGLONG start, LONGLONG end,
                               const double *scale, VARIANT_BOOL live,
                               IEnumFloatEx64 **out) override;
  HRESULT ComputeMinMax(DWORD first, DWORD end, ZELData::BlockRange *range) override;

  // The checksum rule over count samples.
  static DWORD Checksum(const Sample *samples, size_t count);
  // The format's shared pattern blob for kind 1 or any other kind (never freed).
  static void *PatternBlob(bool kindOne);

 protected:
  // Lets base code work out byte offsets and sizes without knowing Sample.
  DWORD SampleSize() const override { return kSampleSize; }
  // For double blocks this returns kFormatDouble, not the float code in kCode.
  DWORD FactoryCode() const override { return Traits::kFactoryCode; }
  // Samples start 16 bytes into the allocation, an offset that keeps 8-byte doubles aligned when
  // the allocation is. m_memory isn't checked, so memory must be attached before the result is
  // used. The pointer is writable even though the method is const.
  Sample *Samples() const { return reinterpret_cast<Sample *>(static_cast<BYTE *>(m_memory) + 16); }
};

// A separate type from the 16-bit class although both store int16_t, because the template argument
// differs.
class BlockData12Bit : public BlockDataImp<Block12BitEnums> {
 public:
  using BlockDataImp::BlockDataImp;
};
class BlockData16Bit : public BlockDataImp<Block16BitEnums> {
 public:
  using BlockDataImp::BlockDataImp;
};
class BlockDataFloat : public BlockDataImp<BlockFloatEnums> {
 public:
  using BlockDataImp::BlockDataImp;
};
namespace ZELData {
class BlockDataDouble : public BlockDataImp<BlockDoubleEnums> {
 public:
  using BlockDataImp::BlockDataImp;
};
}  // namespace ZELData

// These declarations stop including files from instantiating the templates implicitly, so one
// source file must hold the matching explicit instantiations. A further format needs a line here
// and its counterpart there, or its out-of-line members won't link.
extern template class BlockDataImp<Block12BitEnums>;
extern template class BlockDataImp<Block16BitEnums>;
extern template class BlockDataImp<BlockFloatEnums>;
extern template class BlockDataImp<ZELData::BlockDoubleEnums>;
