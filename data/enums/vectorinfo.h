// Vector data: the description of the vectors a calculation produces at each of its sample
// points (dimensions with their sizes and units, the vector length, and the rate record that
// relates vector indices to ticks), and the enumerator shim that hands readers both the
// values (an aggregated vector enumerator) and the description.
//
// Threads: a description is a value; the shim is used by one caller at a time.
#pragma once

#include <atomic>
#include <vector>

#include "data/enums/enumfamily.h"
#include "data/recording/recordchannel.h"
#include "data/units/unitsconv.h"
#include "platform/com/refcount.h"

// The operations a vector description and a vector record channel share.
struct DECLSPEC_NOVTABLE IZELVectorInfoBase : public IUnknown {
  STDMETHOD(GetDimCount)(DWORD *count) PURE;
  // Index -1: the vector length; E_INVALIDARG at or past the count.
  STDMETHOD(GetDimSize)(LONG index, DWORD *size) PURE;
  // A new reference; E_INVALIDARG at or past the count.
  STDMETHOD(GetDimUnits)(LONG index, DWORD reserved, IUnitsConversion **units) PURE;
};

namespace ZELData {

// How vector indices relate to ticks: with r = numerator / denominator, the value position of
// tick t is truncate(r x t + origin); vectors start at the first offset f and come every b
// values; k scales vector positions.
struct VectorRate {
  LONGLONG reserved = 0;
  LONGLONG numerator = 1;
  LONGLONG denominator = 1;
  double origin = 0.0;
  LONG first = 0;
  LONG step = 0;
  double scale = 1.0;
  LONG last = 0;
};
static_assert(sizeof(VectorRate) == 56 && offsetof(VectorRate, first) == 32 &&
              offsetof(VectorRate, step) == 36 && offsetof(VectorRate, scale) == 40 &&
              offsetof(VectorRate, last) == 48);

}  // namespace ZELData

QV_DEFINE_IID(IEnumVectorInfo, "{42AFC308-9251-4106-99BD-A9E781E0864F}");
struct DECLSPEC_NOVTABLE IEnumVectorInfo : public IZELVectorInfoBase {
  STDMETHOD(GetInfoValue)(DWORD reserved, LONG *value) PURE;
  // The value offset of the tick (VectorInfo::TickToValueOffset); E_FAIL for a null out.
  STDMETHOD(TickToValueOffset)(LONGLONG tick, LONGLONG *offset) PURE;
  STDMETHOD(GetVectorRate)(DWORD reserved, ZELData::VectorRate *rate) PURE;
  STDMETHOD(VectorToTick)(DWORD reserved, LONGLONG vector, LONGLONG *tick) PURE;
  STDMETHOD(TickToVector)(DWORD reserved, LONGLONG tick, LONGLONG *vector) PURE;
};

// The position-setting face of calculation enumerators: used, when present, in place of a Skip
// by the difference to GetPosition.
QV_DEFINE_IID(ICalcEnumPosition, "{A0F5004C-B4A2-4659-A2A9-AE0E7F9CBD76}");
struct DECLSPEC_NOVTABLE ICalcEnumPosition : public IUnknown {
  STDMETHOD(SetPosition)(LONGLONG position) PURE;
};

namespace ZELData {

struct VectorDimInfo {
  UnitConvHandle units;
  DWORD size = 0;
};

struct VectorInfo {
  DWORD dimCount = 0;
  DWORD vectorLength = 1;
  LONG infoValue = 0;
  std::vector<VectorDimInfo> dims;
  VectorRate rate;

  // The description the source gives through IEnumVectorInfo; the defaults without one. A
  // dimension the source gives no units keeps the default conversion.
  void ReadFrom(IUnknown *source);
  // Grows new dimensions with the default conversion and size 0.
  void Resize(DWORD count);

  // The conversions (integer division truncates toward zero).
  LONGLONG TickToValueOffset(LONGLONG tick) const;
  LONGLONG VectorToTick(LONGLONG vector) const;
  LONGLONG TickToVector(LONGLONG tick) const;

  // The operations of IZELVectorInfoBase and IEnumVectorInfo over this description.
  HRESULT DimSize(LONG index, DWORD *size) const;
  HRESULT DimUnits(LONG index, IUnitsConversion **units) const;
};

// What readers of a vector channel get: the vector enumerator the channel's first block made
// (aggregated, asked first for every interface) with a copy of the channel's description.
class VectorDataEnumShim final : public IEnumVectorInfo {
 public:
  // Count 1; inner is made afterwards with this shim as its outer object (SetInner).
  VectorDataEnumShim(const VectorInfo &info, const Rational &samplesPerTick, double offset);
  // Takes the inner object's IUnknown (its reference).
  void SetInner(IUnknown *inner) { m_inner = inner; }
  // The IUnknown to give an inner object as its outer.
  IUnknown *Outer() { return static_cast<IEnumVectorInfo *>(this); }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetDimCount(DWORD *count) override;
  STDMETHODIMP GetDimSize(LONG index, DWORD *size) override;
  STDMETHODIMP GetDimUnits(LONG index, DWORD reserved, IUnitsConversion **units) override;
  STDMETHODIMP GetInfoValue(DWORD reserved, LONG *value) override;
  STDMETHODIMP TickToValueOffset(LONGLONG tick, LONGLONG *offset) override;
  STDMETHODIMP GetVectorRate(DWORD reserved, VectorRate *rate) override;
  STDMETHODIMP VectorToTick(DWORD reserved, LONGLONG vector, LONGLONG *tick) override;
  STDMETHODIMP TickToVector(DWORD reserved, LONGLONG tick, LONGLONG *vector) override;

  const Rational &SamplesPerTick() const { return m_rate; }
  double Offset() const { return m_offset; }

 private:
  friend struct qv::DeleteAtZero<1>;
  ~VectorDataEnumShim();
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
  IUnknown *m_inner = nullptr;
  VectorInfo m_info;
  Rational m_rate;
  double m_offset;
};

}  // namespace ZELData
