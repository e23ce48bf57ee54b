/*
 * Provides a float channel whose blocks are filled on demand from a calculation that delivers
 * vectors. Construction reads the calculation's description once for the sample count and once for
 * m_info, and the dimension queries answer from m_info afterwards. ComputeBlockData asks the
 * calculation for an enumerator, moves it to the block's first sample, then reads, scales and pads
 * the values. MakeVectorEnum lets block 0 build the reader's enumerator and wraps it in a shim
 * that adds the description. The factory checks the rates before it constructs anything.
 */
#include "data/channels/vectorchannel.h"

#include <algorithm>
#include <bit>

#include "data/recording/datainterfaces.h"
#include "data/units/unitname.h"

namespace ZELData {

namespace {

// The description of the calculation's vector data: read through its vector enumerator face.
VectorInfo InfoOf(IUnknown *calculation) {
  // Stays at its defaults when there is no calculation or it lacks the float face, so callers
  // needn't handle a failure.
  VectorInfo info;
  CComPtr<IEnumVectorFloatEx> vectors;
  if (calculation && SUCCEEDED(calculation->QueryInterface(IID_IEnumVectorFloatEx,
                                                           reinterpret_cast<void **>(&vectors.p))))
    info.ReadFrom(vectors);
  return info;
}

// Gives the number of values the channel will report. The calculation's own mapping from ticks
// wins; otherwise the requested samples are fitted to whole vectors of the described length.
LONGLONG VectorSampleCount(IUnknown *calculation, const RateRecord &rate, LONGLONG samples) {
  CComPtr<IEnumVectorInfo> own;
  // This runs while the base class is being constructed, so a zero in the rate has to be caught
  // here before the division.
  if (calculation && rate.numerator != 0 && rate.denominator != 0 &&
      SUCCEEDED(
          calculation->QueryInterface(IID_IEnumVectorInfo, reinterpret_cast<void **>(&own.p)))) {
    const double r = double(rate.numerator) / double(rate.denominator);
    LONGLONG count = 0;
    // The sample count is turned into a tick first: 1000 samples at rate 1/1 and offset 0 give
    // tick 1000. Any answer other than S_OK falls through to the count by vectors.
    if (own->TickToValueOffset(LONGLONG((double(samples) - rate.offset) / r), &count) == S_OK)
      return count;
  }
  const VectorInfo info = InfoOf(calculation);
  // At least 1, so that a description without a length doesn't divide by zero; the samples then
  // pass through unchanged.
  const LONGLONG length = std::max<LONGLONG>(info.vectorLength, 1);
  const LONGLONG whole = samples / length * length;
  // For 1000 samples and length 256, whole is 768. A negative info value keeps 768, any other
  // gives 1024, and an exact multiple such as 512 is left alone.
  return info.infoValue < 0 || whole == samples ? whole : whole + length;
}

// An exponent of all ones marks infinities and NaN, so one mask test excludes both.
bool FiniteBits(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u; }

}  // namespace

// The base needs its sample count before m_info exists, so VectorSampleCount reads the description
// for itself.
RecordChannelVector::RecordChannelVector(IUnknown *owner, ULONGLONG numberAndKind, LONG recordIndex,
                                         const UnitConvHandle *units, const RateRecord &rate,
                                         const LONGLONG tickRate[2], LONGLONG samples,
                                         IUnknown *calculation)
    : RecordChannelCalcFloat(owner, numberAndKind, recordIndex, units, rate, tickRate,
                             VectorSampleCount(calculation, rate, samples)),
      m_info(InfoOf(calculation)) {
  if (calculation) SetCalcSource(calculation);
  // Comes after SetCalcSource so that the calculation is already in place when the scaling is
  // worked out.
  UpdateEffectiveScaling();
}

// The description is copied, not read from the calculation again.
RecordChannelVector::RecordChannelVector(const RecordChannelVector &other)
    : RecordChannelCalcFloat(other), IZELRecordChanVector(), m_info(other.m_info) {}

STDMETHODIMP RecordChannelVector::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IZELRecordChanVector, qv::ThenBase<RecordChannelCalcFloat>>(
      this, iid, object);
}

STDMETHODIMP RecordChannelVector::GetDimCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = m_info.dimCount;
  return S_OK;
}

STDMETHODIMP RecordChannelVector::GetDimSize(LONG index, DWORD *size) {
  return m_info.DimSize(index, size);
}

STDMETHODIMP RecordChannelVector::GetDimUnits(LONG index, DWORD, IUnitsConversion **units) {
  return m_info.DimUnits(index, units);
}

STDMETHODIMP RecordChannelVector::GetDimScaling(LONG index, DWORD flags, double pair[2],
                                                IUnitName **unit) {
  if (unit) *unit = nullptr;
  CComPtr<IUnitsConversion> units;
  const HRESULT hr = m_info.DimUnits(index, &units.p);
  // On failure *unit is already null, but pair has not been written.
  if (hr != S_OK) return hr;
  if (pair) {
    // A dimension without units gets the identity scaling, so its values are plain indexes.
    pair[0] = 1.0;
    pair[1] = 0.0;
    if (units) units->GetScaleAndOffset(flags, pair);
  }
  if (unit && units) units->GetUnitName(flags, unit);
  return S_OK;
}

// Gives the scaled positions of the first and last index. The index is not checked here: the
// lookup in dims relies on GetDimScaling having refused one that is out of range.
STDMETHODIMP RecordChannelVector::GetDimRange(LONG index, DWORD flags, double range[2],
                                              IUnitName **unit) {
  if (!range) return E_POINTER;
  double pair[2] = {1.0, 0.0};
  const HRESULT hr = GetDimScaling(index, flags, pair, unit);
  if (hr != S_OK) return hr;
  const double length = double(m_info.dims[size_t(index)].size);
  range[0] = pair[1] * pair[0];
  // The offset is in index units and is added before the gain. Size 1024 with gain 0.5 and offset
  // 10 gives 5 to 516.5.
  range[1] = (length - 1 + pair[1]) * pair[0];
  return S_OK;
}

HRESULT RecordChannelVector::Clone(IZELRecordChannelCpp **out) {
  if (!out) return E_POINTER;
  auto *copy = new RecordChannelVector(*this);
  copy->AddRef();
  *out = copy;
  return S_OK;
}

HRESULT RecordChannelVector::MakeTypedEnum(DWORD flags, DWORD elementType, LONG start, LONG end,
                                           const double *scale, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The vector bit is tested first, so a type that also has its top bit set is still refused here.
  // Other types with the top bit set get a float enumerator.
  if (elementType & kVectorElementType) return E_NOTIMPL;
  if (LONG(elementType) < 0)
    return MakeFloatEnum(flags, start, end, scale, reinterpret_cast<IEnumFloatEx **>(out));
  return E_INVALIDARG;
}

// Bits 4 or 8 select the class code and bit 2 the element type; an output that wasn't asked for
// keeps its old value.
HRESULT RecordChannelVector::GetTypeCodes(DWORD flags, DWORD *classCode, DWORD *elementType) const {
  if (classCode && (flags & (4 | 8))) *classCode = kVectorClassCode;
  if (elementType && (flags & 2)) *elementType = kVectorElementType;
  return S_OK;
}

HRESULT RecordChannelVector::MakeVectorEnum(DWORD flags, DWORD enumFlags, LONGLONG first,
                                            LONGLONG second, const double *scale, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(enumFlags & kVectorElementType)) return E_NOTIMPL;
  auto *shim = new VectorDataEnumShim(m_info, m_rate, m_offset);
  // Has to stay in scope until the block has made its enumerator, because resolved may point into
  // it.
  double pair[2];
  const double *resolved = ResolveScaling(flags, scale, pair);
  IZELBlockDataCpp *block = nullptr;
  // Block 0 makes the enumerator whatever range is asked for. If there is no such block, the
  // caller still gets S_OK and a shim that has the description but no inner enumerator.
  GetBlock(0, &block);
  if (block) {
    IUnknown *inner = nullptr;
    // The shim is passed as the outer object, so a query on the inner enumerator's faces leads
    // back to the shim and can reach the description.
    block->MakeVectorEnum(shim->Outer(), flags, static_cast<IZELRecordChannel *>(this), first,
                          second, resolved, IsSampling() ? VARIANT_TRUE : VARIANT_FALSE, &inner);
    shim->SetInner(inner);
    block->Release();
  }
  *out = shim->Outer();
  return S_OK;
}

HRESULT RecordChannelVector::CopyRange(DWORD reserved, LONG startTick, LONG endTick,
                                       IUnknown *newOwner, LONGLONG recordStartTick,
                                       IHeap *allocator, DWORD newNumber,
                                       IZELRecordChannelCpp **out) {
  // Names the block owner's version explicitly, which makes the copy a channel without the vector
  // face.
  return RecordChannelBlockOwner::CopyRange(reserved, startTick, endTick, newOwner, recordStartTick,
                                            allocator, newNumber, out);
}

// Fills block with count floats starting at firstSample. A short or failed delivery is not an
// error: with 100 of 256 values delivered, the other 156 become unset and the result is S_OK.
HRESULT RecordChannelVector::ComputeBlockData(ULONGLONG position, DWORD count, LONGLONG firstSample,
                                              IZELBlockDataCpp *block) {
  CComPtr<IUnknown> source = GetCalcSource();
  CComPtr<ICalculationOutput> calculation;
  if (!source || FAILED(source->QueryInterface(IID_ICalculationOutput,
                                               reinterpret_cast<void **>(&calculation.p))))
    return E_FAIL;
  CComPtr<IUnknown> result;
  const HRESULT made = calculation->MakeDataEnum(kVectorDataFlags, position, firstSample,
                                                 static_cast<IZELRecordChannel *>(this), &result.p);
  CComPtr<IEnumVectorFloatEx> values;
  if (!result ||
      FAILED(result->QueryInterface(IID_IEnumVectorFloatEx, reinterpret_cast<void **>(&values.p))))
    return FAILED(made) ? made : E_FAIL;
  if (!block) return E_FAIL;
  CComPtr<ICalcEnumPosition> seek;
  if (SUCCEEDED(result->QueryInterface(IID_ICalcEnumPosition, reinterpret_cast<void **>(&seek.p))))
    seek->SetPosition(firstSample);
  else {
    // Preset to firstSample, so a GetPosition that writes nothing leads to no skip. An enumerator
    // standing at 0 with firstSample 512 is moved by 512; one that is too far ahead gets a
    // negative count.
    LONGLONG at = firstSample;
    values->GetPosition(&at);
    if (at != firstSample) {
      LONGLONG skipped = 0;
      values->Skip(firstSample - at, &skipped);
    }
  }
  const BlockHeader empty{0, 0, 0};
  const BlockRange unset{UnsetFloat(), UnsetFloat()};
  block->SetHeaderAndRange(&empty, &unset);
  IZELBlockDataCpp *same = nullptr;
  // The channel's own heap is preferred over the sample heap.
  if (block->AllocateInHeap(Heap() ? Heap() : SampleHeap(), count, &same) != S_OK) return E_FAIL;
  DWORD length = 0;
  void *blob = nullptr;
  if (block->GetMemory(&length, &blob) != S_OK || !blob) {
    // Undoes the allocation's lock on this failure path; on success the method returns without
    // unlocking.
    block->Unlock();
    return E_FAIL;
  }
  auto *samples = reinterpret_cast<float *>(static_cast<BYTE *>(blob) + sizeof(BlobHeader));
  ULONG delivered = 0;
  // S_FALSE counts as success and keeps its partial count; a failure discards whatever was
  // reported.
  if (FAILED(values->Next(count, samples, &delivered))) delivered = 0;
  // Keeps the scaling loop and the fill below inside the block if the enumerator reports more than
  // was asked for.
  delivered = std::min<ULONG>(delivered, count);
  if (const auto &scaling = EffectiveScaling()) {
    const double gain = (*scaling)[0];
    const double offset = (*scaling)[1];
    for (ULONG i = 0; i < delivered; ++i)
      if (FiniteBits(samples[i])) samples[i] = float((double(samples[i]) + offset) * gain);
  }
  // Runs from the end of the delivered values to count, so no sample keeps what the memory held
  // before.
  std::fill(samples + delivered, samples + count, UnsetFloat());
  auto *words = static_cast<DWORD *>(blob);
  // Grows by the bytes of all count samples, unset ones included: 256 samples add 1024. words[2]
  // is derived from this word and must be set after it.
  words[0] += DWORD(count * sizeof(float));
  words[2] = DWORD(NegativeOf(words[0]));
  // The header gives count and not delivered, so a partly filled block still covers its full
  // stretch of the channel.
  const BlockHeader filled{0, count, 0};
  block->SetHeader(&filled);
  BlockRange range;
  block->GetRange(&range);
  return S_OK;
}

namespace RecordChannelFactory {

HRESULT MakeVectorChannel(RecordChannelVector **out, IUnknown *owner, ULONGLONG numberAndKind,
                          LONG recordIndex, const UnitConvHandle *units, const RateRecord &rate,
                          const LONGLONG tickRate[2], LONGLONG samples, IUnknown *calculation) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Rational check;
  // A null tickRate is accepted and not checked. On a refusal *out is already null.
  if (!MakeRational(rate.numerator, rate.denominator, &check) ||
      (tickRate && !MakeRational(tickRate[0], tickRate[1], &check)))
    return E_INVALIDARG;
  // *out is assigned after the constructor has finished, so it stays null if construction throws.
  // The AddRef gives the caller its reference.
  return qv::ComBoundary([&]() -> HRESULT {
    *out = new RecordChannelVector(owner, numberAndKind, recordIndex, units, rate, tickRate,
                                   samples, calculation);
    (*out)->AddRef();
    return S_OK;
  });
}

}  // namespace RecordChannelFactory

}  // namespace ZELData
