/*
 * Reads a vector description from a source object, converts between ticks, value offsets and
 * vector indices with it, and serves it through a COM shim. ReadFrom fills the rate, lengths and
 * dimensions once; the conversions then work from those fields without going back to the source.
 * The shim keeps its own copy of the description and forwards its calls to it, while interface
 * requests go first to an inner object if one was set.
 */
#include "data/enums/vectorinfo.h"

#include <algorithm>

namespace ZELData {

namespace {

// A zero denominator gives ratio 0, which VectorToTick then tests before it divides.
double Ratio(const VectorRate &rate) {
  return rate.denominator ? double(rate.numerator) / double(rate.denominator) : 0.0;
}

}  // namespace

void VectorInfo::Resize(DWORD count) {
  const size_t old = dims.size();
  dims.resize(count);
  // Only the added entries are initialised; dimensions that were already there keep their units
  // and sizes.
  for (size_t i = old; i < dims.size(); ++i) UnitConvHandle::InitDefault(dims[i].units);
  dimCount = count;
}

void VectorInfo::ReadFrom(IUnknown *source) {
  CComPtr<IEnumVectorInfo> described;
  // Leaving here keeps whatever the description held before, which is the defaults for a fresh
  // one.
  if (!source ||
      FAILED(
          source->QueryInterface(IID_IEnumVectorInfo, reinterpret_cast<void **>(&described.p))) ||
      !described)
    return;
  described->GetVectorRate(0, &rate);
  described->GetInfoValue(0, &infoValue);
  DWORD length = 1;
  // The length is taken on S_OK alone, so another result leaves the earlier value in place.
  if (described->GetDimSize(-1, &length) == S_OK) vectorLength = length;
  DWORD count = 0;
  described->GetDimCount(&count);
  // A description claiming more dimensions than it can have is cut.
  Resize(std::min<DWORD>(count, 1024));
  for (DWORD i = 0; i < dimCount; ++i) {
    DWORD size = 0;
    if (described->GetDimSize(LONG(i), &size) == S_OK) dims[i].size = size;
    IUnitsConversion *units = nullptr;
    if (SUCCEEDED(described->GetDimUnits(LONG(i), 0, &units)) && units) {
      UnitConvHandle::BindConversion(dims[i].units, units);
      // GetDimUnits handed over a reference, which is given back once the handle has been bound.
      units->Release();
    }
  }
}

LONGLONG VectorInfo::TickToValueOffset(LONGLONG tick) const {
  const LONGLONG v = LONGLONG(Ratio(rate) * double(tick) + rate.origin);
  if (rate.step == 0) return 0;
  // Counts the vectors begun at or before v. With first 0 and step 256, v = 255 gives 511 / 256 =
  // 1 and v = 256 gives 2. A v before the first vector gives 0 or less, and the next line holds
  // that at 0.
  const LONGLONG i = (v - (LONGLONG(rate.first) - rate.step)) / rate.step;
  return std::max<LONGLONG>(i, 0) * vectorLength;
}

LONGLONG VectorInfo::VectorToTick(LONGLONG vector) const {
  const double r = Ratio(rate);
  if (r == 0) return 0;
  const LONGLONG b = rate.step;
  // Aims at the middle of the vector, hence the added b / 2, so that truncation in TickToVector is
  // less likely to land on a neighbour. The first offset takes no part in either direction.
  return LONGLONG((double(b * vector + b / 2) * rate.scale - rate.origin) / r);
}

LONGLONG VectorInfo::TickToVector(LONGLONG tick) const {
  const LONGLONG b = rate.step;
  if (b == 0 || rate.scale == 0) return 0;
  // Inverse of VectorToTick, cut toward zero: with step 256 and a plain rate, tick 300 gives (300
  // - 128) / 256 = 0.67, so vector 0, and vector 1 is reached at tick 384.
  return LONGLONG(((Ratio(rate) * double(tick) + rate.origin) / rate.scale - double(b / 2)) /
                  double(b));
}

HRESULT VectorInfo::DimSize(LONG index, DWORD *size) const {
  if (!size) return E_POINTER;
  if (index == -1) {
    *size = vectorLength;
    return S_OK;
  }
  // dimCount and dims are separate public fields, so the index is checked against both before dims
  // is read.
  if (index < 0 || DWORD(index) >= dimCount || DWORD(index) >= dims.size()) return E_INVALIDARG;
  *size = dims[size_t(index)].size;
  return S_OK;
}

HRESULT VectorInfo::DimUnits(LONG index, IUnitsConversion **units) const {
  if (!units) return E_POINTER;
  *units = nullptr;
  if (index < 0 || DWORD(index) >= dimCount || DWORD(index) >= dims.size()) return E_INVALIDARG;
  *units = dims[size_t(index)].units.Get();
  // The caller owns this reference. A handle without a conversion gives a null pointer together
  // with S_OK.
  if (*units) (*units)->AddRef();
  return S_OK;
}

// ---- The shim

VectorDataEnumShim::VectorDataEnumShim(const VectorInfo &info, const Rational &samplesPerTick,
                                       double offset)
    : m_info(info), m_rate(samplesPerTick), m_offset(offset) {}

VectorDataEnumShim::~VectorDataEnumShim() {
  if (m_inner) m_inner->Release();
}

// By hand: the inner enumerator is asked before the shim's own face.
STDMETHODIMP VectorDataEnumShim::QueryInterface(REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown is never passed to the inner object: COM identity requires the aggregate to answer
  // with one and the same IUnknown pointer, the shim's.
  if (m_inner && iid != IID_IUnknown && SUCCEEDED(m_inner->QueryInterface(iid, object)))
    return S_OK;
  if (iid == IID_IUnknown || iid == IID_IEnumVectorInfo) {
    *object = static_cast<IEnumVectorInfo *>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) VectorDataEnumShim::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) VectorDataEnumShim::Release() { return m_refs.Release(this); }

STDMETHODIMP VectorDataEnumShim::GetDimCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = m_info.dimCount;
  return S_OK;
}

STDMETHODIMP VectorDataEnumShim::GetDimSize(LONG index, DWORD *size) {
  return m_info.DimSize(index, size);
}

STDMETHODIMP VectorDataEnumShim::GetDimUnits(LONG index, DWORD, IUnitsConversion **units) {
  return m_info.DimUnits(index, units);
}

STDMETHODIMP VectorDataEnumShim::GetInfoValue(DWORD, LONG *value) {
  if (!value) return E_POINTER;
  *value = m_info.infoValue;
  return S_OK;
}

STDMETHODIMP VectorDataEnumShim::TickToValueOffset(LONGLONG tick, LONGLONG *offset) {
  // Null gives E_FAIL here, unlike the E_POINTER of the neighbouring methods; the interface
  // promises that code.
  if (!offset) return E_FAIL;
  *offset = m_info.TickToValueOffset(tick);
  return S_OK;
}

STDMETHODIMP VectorDataEnumShim::GetVectorRate(DWORD, VectorRate *rate) {
  if (!rate) return E_POINTER;
  *rate = m_info.rate;
  return S_OK;
}

STDMETHODIMP VectorDataEnumShim::VectorToTick(DWORD, LONGLONG vector, LONGLONG *tick) {
  if (!tick) return E_POINTER;
  *tick = m_info.VectorToTick(vector);
  return S_OK;
}

STDMETHODIMP VectorDataEnumShim::TickToVector(DWORD, LONGLONG tick, LONGLONG *vector) {
  if (!vector) return E_POINTER;
  *vector = m_info.TickToVector(tick);
  return S_OK;
}

}  // namespace ZELData
