// The document's marker: the views' marker object (ZEL::Marker) with a COM identity of its
// own, shared by the data object and its marker face. A new one is unset: position
// (INT_MAX, INT_MAX), channel 0, not placed, on the recording data. Its record (`info`) is
// the document's marker record.
//
// Counted from 1 (the maker's reference). Threads: GUI thread only.
#pragma once

#include <atomic>

#include "trevodoccore/autotrevodoc.h"
#include "views/marker/marker.h"

namespace ZEL {

class AspectMarker final : public Marker, public IUnknown {
 public:
  // The record of a marker nobody placed, as the document keeps for its other data.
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

 private:
  ~AspectMarker() = default;
  std::atomic<LONG> m_refs{1};
};

}  // namespace ZEL
