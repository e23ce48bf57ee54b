// Private helpers of the core library: its critical section, hand-outs and enumerators.
// Counts, counted pointers and the exception boundary are platform/com's.
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/com/atlbase.h"
#include "platform/com/com_error.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/sync.h"
#include "platform/vek/vek.h"

namespace vek {

// A critical section usable with std::lock_guard.
class CriticalSection {
 public:
  // Spins up to 4000 times on a held section before sleeping, so short waits stay cheap.
  CriticalSection() { InitializeCriticalSectionAndSpinCount(&cs_, 4000); }
  ~CriticalSection() { DeleteCriticalSection(&cs_); }
  CriticalSection(const CriticalSection &) = delete;
  CriticalSection &operator=(const CriticalSection &) = delete;
  void lock() { EnterCriticalSection(&cs_); }
  void unlock() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

// On failure *out is null. On success the caller owns the reference QueryInterface added, and p
// keeps its own.
template <class T>
HRESULT GiveOut(T *p, REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!p) return E_NOINTERFACE;
  return p->QueryInterface(iid, out);
}

// An enumerator over a snapshot of counted objects.
class UnknownEnum final : public qv::UnknownImpl<IEnumUnknown> {
 public:
  explicit UnknownEnum(std::vector<CComPtr<IUnknown>> items, size_t pos = 0)
      : items_(std::move(items)), pos_(pos) {}

  // Copies out up to count items from pos_ on, each with a reference the caller must release.
  // S_FALSE means the end came first, and a count of 0 gives S_OK.
  STDMETHODIMP Next(ULONG count, IUnknown **items, ULONG *fetched) override {
    if (fetched) *fetched = 0;
    if (!items) return E_POINTER;
    // A short result for several slots can be told only through fetched, so it is required once
    // count exceeds 1.
    if (count > 1 && !fetched) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) {
      items[n] = items_[pos_++].p;
      items[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    std::lock_guard lock(mutex_);
    size_t left = items_.size() - pos_;
    // Clamped to the end, so pos_ stays at most items_.size() and left cannot wrap on the next
    // call. From position 1 of 4, Skip(9) lands on 4.
    pos_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    std::lock_guard lock(mutex_);
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumUnknown **copy) override {
    if (!copy) return E_POINTER;
    return qv::ComBoundary([&] {
      *copy = nullptr;
      // Items and position are copied under one lock; the clone then advances independently of
      // this enumerator.
      std::lock_guard lock(mutex_);
      *copy = new UnknownEnum(items_, pos_);
      return S_OK;
    });
  }

 private:
  CriticalSection mutex_;
  std::vector<CComPtr<IUnknown>> items_;
  size_t pos_;
};

// Hands out a new enumerator over the items.
inline HRESULT MakeEnum(std::vector<CComPtr<IUnknown>> items, IEnumUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // If the allocation throws, the boundary turns it into an HRESULT and *out is still null.
  return qv::ComBoundary([&] {
    *out = new UnknownEnum(std::move(items));
    return S_OK;
  });
}

}  // namespace vek
