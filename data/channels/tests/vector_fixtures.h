// A vector calculation for the vector channel tests: its vector data are the values 0.5 x i
// for value index i, with a description of its own (dimensions, length, rate record).
#pragma once

#include <atomic>
#include <bit>
#include <cmath>
#include <vector>

#include "data/enums/vectorinfo.h"
#include "data/recording/datainterfaces.h"

namespace vectortest {

using ZELData::VectorRate;

// The defaults describe one dimension of 256 values without units. The vector length and the
// dimension sizes are independent here, so a test can give sizes {1024, 3} and keep a length of
// 256.
struct Description {
  DWORD length = 256;
  // The sign matters to the channel: a negative value makes it drop an incomplete last vector
  // instead of counting it as a whole one.
  LONG infoValue = 0;
  std::vector<DWORD> sizes = {256};
  UnitConvHandle units;  // of every dimension; none when empty
  VectorRate rate;
};

// The calculation's vector data from a value index; delivers at most `most` values a call.
class VectorSource final : public IEnumVectorFloatEx, public IEnumVectorInfo {
 public:
  // position is the index of the first value delivered, and special replaces values by absolute
  // index, not by their place in a call. The object starts without a reference, so the creator has
  // to obtain one through QueryInterface.
  VectorSource(const Description &d, LONGLONG position, ULONG most, std::vector<float> special)
      : m_d(d), m_position(position), m_most(most), m_special(std::move(special)) {}
  // Both bases bring their own IUnknown, so IUnknown is answered through the float face whichever
  // face is asked; COM identity needs one fixed pointer.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (iid == IID_IUnknown || iid == IID_IEnumVectorFloatEx) {
      *object = static_cast<IEnumVectorFloatEx *>(this);
    } else if (iid == IID_IEnumVectorInfo) {
      *object = static_cast<IEnumVectorInfo *>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first because m_ref no longer exists after delete.
    const ULONG left = --m_ref;
    if (!left) delete this;
    return left;
  }
  // IEnumVectorFloatEx
  STDMETHODIMP Clone(IEnumEx64Base **) override { return E_NOTIMPL; }
  // There is no end to run into, so the full count is reported as skipped. A negative count moves
  // back.
  STDMETHODIMP Skip(LONGLONG count, LONGLONG *skipped) override {
    m_position += count;
    if (skipped) *skipped = count;
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONGLONG *position) override {
    *position = m_position;
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    *has = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }
  // A short delivery answers S_FALSE and leaves the rest of the buffer untouched. With a limit of
  // 100 and a request for 256, values 0 to 99 are written, the last being 0.5 x 99 = 49.5, and the
  // position moves by 100.
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    const ULONG n = std::min(count, m_most);
    for (ULONG i = 0; i < n; ++i, ++m_position)
      values[i] = size_t(m_position) < m_special.size() ? m_special[size_t(m_position)]
                                                        : 0.5f * float(m_position);
    *delivered = n;
    return n == count ? S_OK : S_FALSE;
  }
  // IEnumVectorInfo
  STDMETHODIMP GetDimCount(DWORD *count) override {
    *count = DWORD(m_d.sizes.size());
    return S_OK;
  }
  STDMETHODIMP GetDimSize(LONG index, DWORD *size) override {
    // Index -1 asks for the vector length; indexes from 0 name a dimension.
    if (index == -1) {
      *size = m_d.length;
      return S_OK;
    }
    if (index < 0 || size_t(index) >= m_d.sizes.size()) return E_INVALIDARG;
    *size = m_d.sizes[size_t(index)];
    return S_OK;
  }
  STDMETHODIMP GetDimUnits(LONG index, DWORD, IUnitsConversion **units) override {
    *units = nullptr;
    if (index < 0 || size_t(index) >= m_d.sizes.size()) return E_INVALIDARG;
    *units = m_d.units.Get();
    // The caller receives a reference of its own. A description without units still answers S_OK,
    // with a null pointer.
    if (*units) (*units)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetInfoValue(DWORD, LONG *value) override {
    *value = m_d.infoValue;
    return S_OK;
  }
  STDMETHODIMP TickToValueOffset(LONGLONG, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetVectorRate(DWORD, VectorRate *rate) override {
    *rate = m_d.rate;
    return S_OK;
  }
  STDMETHODIMP VectorToTick(DWORD, LONGLONG, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP TickToVector(DWORD, LONGLONG, LONGLONG *) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> m_ref{0};
  Description m_d;
  LONGLONG m_position;
  ULONG m_most;
  std::vector<float> m_special;
};

// The calculation: ICalculationOutput, with the vector face of a source made for it; with ownInfo
// it also answers IEnumVectorInfo itself, whose value offset of tick t is 2t.
class VectorCalculation final : public ICalculationOutput, public IEnumVectorInfo {
 public:
  explicit VectorCalculation(Description d) : m_d(std::move(d)) {}
  // The float face is a separate object with its own reference count, so that branch returns
  // without adding a reference to the calculation. Without ownInfo the info face is refused, and
  // the channel then derives its sample count from the description.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICalculationOutput) {
      *object = static_cast<ICalculationOutput *>(this);
    } else if (iid == IID_IEnumVectorInfo && ownInfo) {
      *object = static_cast<IEnumVectorInfo *>(this);
    } else if (iid == IID_IEnumVectorFloatEx) {
      // This source starts at 0 with no limit and no special values; most and special apply to
      // sources from MakeDataEnum.
      auto *face = new VectorSource(m_d, 0, 0xFFFFFFFF, {});
      return face->QueryInterface(iid, object);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_ref;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP GetScaling(double pair[2]) override {
    // A gain of 0 stands for no scaling: the answer is S_FALSE and pair is left as it was.
    if (gain == 0) return S_FALSE;
    pair[0] = gain;
    pair[1] = 0;
    return S_OK;
  }
  STDMETHODIMP MakeDataEnum(DWORD flags, ULONGLONG, LONGLONG firstSample, IUnknown *,
                            IUnknown **out) override {
    // Kept so a test can check the flags the channel passed.
    lastFlags = flags;
    // Positioned at 0: the channel moves it to the first sample.
    auto *source = new VectorSource(m_d, 0, most, special);
    (void)firstSample;
    // QueryInterface gives the new source its first reference, which passes to the caller.
    return source->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(out));
  }
  // The calculation's own info face describes no dimensions; its useful answer is
  // TickToValueOffset.
  STDMETHODIMP GetDimCount(DWORD *count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetDimSize(LONG, DWORD *) override { return E_INVALIDARG; }
  STDMETHODIMP GetDimUnits(LONG, DWORD, IUnitsConversion **) override { return E_INVALIDARG; }
  STDMETHODIMP GetInfoValue(DWORD, LONG *value) override {
    *value = 0;
    return S_OK;
  }
  STDMETHODIMP TickToValueOffset(LONGLONG tick, LONGLONG *offset) override {
    *offset = 2 * tick;
    return S_OK;
  }
  STDMETHODIMP GetVectorRate(DWORD, VectorRate *rate) override {
    *rate = VectorRate{};
    return S_OK;
  }
  STDMETHODIMP VectorToTick(DWORD, LONGLONG, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP TickToVector(DWORD, LONGLONG, LONGLONG *) override { return E_NOTIMPL; }

  bool ownInfo = false;
  double gain = 0;
  // This and special are read when MakeDataEnum runs, so a test may set them after the channel is
  // made but before it asks for a block.
  ULONG most = 0xFFFFFFFF;
  std::vector<float> special;  // values that replace the first ones delivered
  DWORD lastFlags = 0;

 private:
  // Starts at zero, so whoever creates the calculation must add a reference before passing it on.
  std::atomic<ULONG> m_ref{0};
  Description m_d;
};

}  // namespace vectortest
