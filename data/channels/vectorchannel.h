// The record channel of a vector calculation: float blocks of 16000 values holding the vector
// elements one after another, computed on first read as a calculated channel's are, with the
// description of the vectors (IZELRecordChanVector). Readers get values and description
// together through MakeVectorEnum.
//
// Threads: as the calculated float channel.
#pragma once

#include "data/channels/calcfloat.h"
#include "data/enums/vectorinfo.h"

QV_DEFINE_IID(IZELRecordChanVector, "{EC5232BE-7463-450B-9D0C-1F8C5F3BA79D}");
struct DECLSPEC_NOVTABLE IZELRecordChanVector : public IZELVectorInfoBase {
  // The dimension's units pair and unit name for the flags.
  STDMETHOD(GetDimScaling)(LONG index, DWORD flags, double pair[2], IUnitName **unit) PURE;
  // With (g, o) the dimension's units pair: (o x g, (size - 1 + o) x g); the unit when asked.
  STDMETHOD(GetDimRange)(LONG index, DWORD flags, double range[2], IUnitName **unit) PURE;
};

namespace ZELData {

inline constexpr DWORD kVectorClassCode = 256;
inline constexpr DWORD kVectorElementType = 0x1000000;
inline constexpr DWORD kVectorDataFlags = 0x20000000;

class RecordChannelVector final : public RecordChannelCalcFloat, public IZELRecordChanVector {
 public:
  // The description comes from the calculation's vector enumerator face. The sample count is
  // what the calculation's own description gives for the tick of sample d, else d rounded to
  // whole vectors (up, or down for a negative information value).
  RecordChannelVector(IUnknown *owner, ULONGLONG numberAndKind, LONG recordIndex,
                      const UnitConvHandle *units, const RateRecord &rate,
                      const LONGLONG tickRate[2], LONGLONG samples, IUnknown *calculation);
  RecordChannelVector(const RecordChannelVector &other);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return RecordChannelBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return RecordChannelBase::Release(); }

  // IZELRecordChanVector
  STDMETHODIMP GetDimCount(DWORD *count) override;
  STDMETHODIMP GetDimSize(LONG index, DWORD *size) override;
  STDMETHODIMP GetDimUnits(LONG index, DWORD reserved, IUnitsConversion **units) override;
  STDMETHODIMP GetDimScaling(LONG index, DWORD flags, double pair[2], IUnitName **unit) override;
  STDMETHODIMP GetDimRange(LONG index, DWORD flags, double range[2], IUnitName **unit) override;

  HRESULT Clone(IZELRecordChannelCpp **out) override;
  // Vectors are read with MakeVectorEnum: element type 0x1000000 is not implemented; a
  // negative type gives MakeFloatEnum; others E_INVALIDARG.
  HRESULT MakeTypedEnum(DWORD flags, DWORD elementType, LONG start, LONG end, const double *scale,
                        IUnknown **out) override;
  HRESULT GetTypeCodes(DWORD flags, DWORD *classCode, DWORD *elementType) const override;
  // With enumerator flags 0x1000000: a VectorDataEnumShim over the first block's vector
  // enumerator (none without a block); else E_NOTIMPL.
  HRESULT MakeVectorEnum(DWORD flags, DWORD enumFlags, LONGLONG first, LONGLONG second,
                         const double *scale, IUnknown **out) override;
  // A plain block owner over the range, without the vector face.
  HRESULT CopyRange(DWORD reserved, LONG startTick, LONG endTick, IUnknown *newOwner,
                    LONGLONG recordStartTick, IHeap *allocator, DWORD newNumber,
                    IZELRecordChannelCpp **out) override;
  HRESULT NeedsRecalculation(DWORD, LONG, LONG, LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT Recalculate(DWORD, LONG, LONG) override { return E_NOTIMPL; }
  // count values from the calculation's vector data at firstSample; undelivered values are
  // 0x7F887000, finite ones go through the effective scaling.
  HRESULT ComputeBlockData(ULONGLONG position, DWORD count, LONGLONG firstSample,
                           IZELBlockDataCpp *block) override;

  const VectorInfo &Info() const { return m_info; }

 private:
  VectorInfo m_info;
};

namespace RecordChannelFactory {

// A vector channel (class code 256) with one reference.
HRESULT MakeVectorChannel(RecordChannelVector **out, IUnknown *owner, ULONGLONG numberAndKind,
                          LONG recordIndex, const UnitConvHandle *units, const RateRecord &rate,
                          const LONGLONG tickRate[2], LONGLONG samples, IUnknown *calculation);

}  // namespace RecordChannelFactory

}  // namespace ZELData
