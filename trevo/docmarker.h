// The document's marker record: one counted object that the data object and its marker face
// share. A new one is unset: no position, channel -1, not placed, on the recording data.
//
// Counted from 1 (the maker's reference). Threads: GUI thread only.
#pragma once

#include <atomic>

#include "trevodoccore/autotrevodoc.h"

namespace ZEL {

class AspectMarker final : public IUnknown {
 public:
  static constexpr TMarkerInfo kUnset{kNoPosition, -1, 0, 0, 0, kMainDataKind, 0, 0};

  AspectMarker() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = --m_refs;
    if (n == 0) delete this;
    return ULONG(n);
  }

  TMarkerInfo info = kUnset;
  bool IsPlaced() const { return info.valid != 0; }
  void Unplace() { info.valid = 0; }

 private:
  ~AspectMarker() = default;
  std::atomic<LONG> m_refs{1};
};

}  // namespace ZEL
