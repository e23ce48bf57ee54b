// The blocking sample enumerator: the raw input of one device channel while it is being
// recorded, never read past the samples that the recording has announced.
//
// Threads: no lock; announcements and reads happen on the GUI thread.
#pragma once

#include <new>

#include "data/enums/enumfamily.h"
#include "platform/com/refcount.h"

QV_DEFINE_IID(IOnlineRecordUpdate, "{A196CAB3-9624-44E1-95F4-5BA76B907204}");
struct DECLSPEC_NOVTABLE IOnlineRecordUpdate : public IUnknown {
  // count more samples are available (a negative count takes some back).
  STDMETHOD(OnRecordUpdate)(LONG count) PURE;
};

namespace ZEL {

template <class IEnum>
struct BlockingEnumValue;
template <>
struct BlockingEnumValue<IEnumShortEx> {
  using type = SHORT;
};

// Wraps the source's enumerator; every read and skip is capped at the announced count. The
// count starts at 0: the creator's AddRef makes it 1.
template <class IEnum>
class BlockingEnum final : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>,
                                                 IEnum, IOnlineRecordUpdate> {
 public:
  using Value = typename BlockingEnumValue<IEnum>::type;

  explicit BlockingEnum(IEnum *source) : m_source(source) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IEnum, IOnlineRecordUpdate>(this, iid, object);
  }

  // The same source object (a further reference), position, announced count and state.
  STDMETHODIMP Clone(IEnumExBase **clone) override {
    if (!clone) return E_POINTER;
    auto *made = new (std::nothrow) BlockingEnum(m_source);
    *clone = made;
    if (!made) return E_OUTOFMEMORY;
    made->m_position = m_position;
    made->m_available = m_available;
    made->m_started = m_started;
    made->AddRef();
    return S_OK;
  }

  // Backward never past the start, forward never past the announced count. S_OK when all
  // count were skipped; S_FALSE when the cap stopped the skip; else the source's answer.
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    LONG done = 0;
    if (!skipped) skipped = &done;
    *skipped = 0;
    if (!m_source) return E_FAIL;
    LONG capped = count;
    if (count < 0) {
      if (LONGLONG(m_position) + count < 0) capped = -m_position;
    } else if (LONGLONG(m_position) + count > m_available) {
      // Never backward: samples taken back leave the position where it is.
      capped = m_available > m_position ? m_available - m_position : 0;
    }
    const HRESULT hr = m_source->Skip(capped, skipped);
    m_position += *skipped;
    if (*skipped == count) return S_OK;
    if (count < 0 ? *skipped != capped : *skipped < capped) return hr;
    return S_FALSE;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    if (!position) return E_POINTER;
    *position = m_position;
    return S_OK;
  }
  // False once everything announced has been read; before that the source's answer.
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    if (!has) return E_POINTER;
    if (m_started && m_position >= m_available) {
      *has = VARIANT_FALSE;
      return S_FALSE;
    }
    return m_source ? m_source->HasData(has) : E_FAIL;
  }
  STDMETHODIMP GetRate(EnumRate *rate) override {
    if (!rate) return E_POINTER;
    *rate = EnumRate{1, 1, 0.0};
    return S_OK;
  }
  // S_OK when count values were delivered, S_FALSE when the cap stopped the read, else the
  // source's answer. Nothing is read while nothing is announced beyond the position.
  STDMETHODIMP Next(ULONG count, Value *values, ULONG *delivered) override {
    ULONG got = 0;
    if (!delivered) delivered = &got;
    *delivered = 0;
    if (!m_source) return E_FAIL;
    LONGLONG capped = count;
    if (LONGLONG(m_position) + count > m_available) capped = LONGLONG(m_available) - m_position;
    if (capped < 0) capped = 0;
    HRESULT hr = S_OK;
    if (capped > 0) {
      if (!values) return E_POINTER;
      hr = m_source->Next(ULONG(capped), values, delivered);
    }
    m_position += LONG(*delivered);
    if (*delivered == count) return S_OK;
    if (*delivered == capped) return S_FALSE;
    return hr;
  }

  // IOnlineRecordUpdate
  STDMETHODIMP OnRecordUpdate(LONG count) override {
    if (count > 0) m_started = true;
    m_available += count;
    return S_OK;
  }

  LONG Available() const { return m_available; }

 private:
  CComPtr<IEnum> m_source;
  LONG m_position = 0;
  LONG m_available = 0;
  bool m_started = false;
};

}  // namespace ZEL
