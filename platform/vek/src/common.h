// Private helpers of the core library: counted pointers, object bases, enumerators and the
// boundary guard that turns exceptions into HRESULTs.
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/kernel/sync.h"
#include "platform/vek/vek.h"

namespace vek {

// A critical section usable with std::lock_guard.
class CriticalSection {
 public:
  // A thread that finds the section held spins up to 4000 times before it goes to sleep, which
  // spares a context switch when the holder leaves soon.
  CriticalSection() { InitializeCriticalSectionAndSpinCount(&cs_, 4000); }
  ~CriticalSection() { DeleteCriticalSection(&cs_); }
  CriticalSection(const CriticalSection &) = delete;
  CriticalSection &operator=(const CriticalSection &) = delete;
  void lock() { EnterCriticalSection(&cs_); }
  void unlock() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

// Owns one reference per non-null pointer. Construction from a raw pointer adds a reference, while
// Adopt takes over one the caller already holds. An object fresh from new starts at count 1, so it
// belongs in Adopt: the plain constructor would raise it to 2 and it would never be deleted.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T *p) : p_(p) {
    if (p_) p_->AddRef();
  }  // NOLINT: implicit by design
  Ref(const Ref &o) : Ref(o.p_) {}
  Ref(Ref &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~Ref() {
    if (p_) p_->Release();
  }
  // The argument is taken by value, so its reference exists before the swap. The old pointer
  // leaves in o and is released when o dies, which keeps the object alive even when a Ref is
  // assigned to itself.
  Ref &operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  static Ref Adopt(T *p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For calls that write an owned pointer: the current reference is released first, since the
  // callee overwrites p_ without looking at it.
  T **Out() {
    *this = Ref();
    return &p_;
  }
  // Hands the pointer out with the reference this holds.
  T *Detach() { return std::exchange(p_, nullptr); }

 private:
  T *p_ = nullptr;
};

// QueryInterface has already counted the reference it returns, so the result is adopted, not
// counted again. A null p or a refused interface gives an empty Ref.
template <class Q, class T>
Ref<Q> QueryRef(T *p) {
  Q *q = nullptr;
  if (p && SUCCEEDED(p->QueryInterface(__uuidof(Q), reinterpret_cast<void **>(&q))))
    return Ref<Q>::Adopt(q);
  return {};
}

// Runs f at an interface boundary: no exception gets out.
template <class F>
HRESULT Guard(F &&f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Clears *out before anything can fail, so a caller never reads a stale pointer. The reference p
// already has is left alone; the caller gets the one QueryInterface adds.
template <class T>
HRESULT GiveOut(T *p, REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!p) return E_NOINTERFACE;
  return p->QueryInterface(iid, out);
}

// The reference count of heap objects: atomic, deletes at zero.
#define VEK_HEAP_REFCOUNT                                    \
  std::atomic<ULONG> refs_{1};                               \
                                                             \
 public:                                                     \
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; } \
  STDMETHODIMP_(ULONG) Release() override {                  \
    ULONG n = --refs_;                                       \
    if (n == 0) delete this;                                 \
    return n;                                                \
  }

// Immortal objects (the services and built-in class objects): counted, never deleted.
#define VEK_IMMORTAL_REFCOUNT                                \
  std::atomic<ULONG> refs_{1};                               \
                                                             \
 public:                                                     \
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; } \
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }

// An enumerator over a snapshot of counted objects.
class UnknownEnum final : public IEnumUnknown {
  // The count starts at 1 on behalf of whoever calls new, which is why Clone and MakeEnum hand out
  // the new object without an AddRef.
  VEK_HEAP_REFCOUNT
 public:
  explicit UnknownEnum(std::vector<Ref<IUnknown>> items, size_t pos = 0)
      : items_(std::move(items)), pos_(pos) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumUnknown) {
      *out = static_cast<IEnumUnknown *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP Next(ULONG count, IUnknown **items, ULONG *fetched) override {
    if (fetched) *fetched = 0;
    if (!items) return E_POINTER;
    // Without fetched the caller could not learn how many of several slots were filled, so it may
    // be null only when count is 0 or 1.
    if (count > 1 && !fetched) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) {
      items[n] = items_[pos_++].get();
      items[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    // With 3 items and pos_ at 2, Next(2) fills one slot, sets fetched to 1 and returns S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    std::lock_guard lock(mutex_);
    // pos_ never passes items_.size(), so this cannot wrap. With 5 items and pos_ at 3, left is 2:
    // Skip(4) moves to 5 and returns S_FALSE.
    size_t left = items_.size() - pos_;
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
    return Guard([&] {
      *copy = nullptr;
      // Held while the copy is built, so the clone starts at a position no concurrent Next is
      // halfway through changing.
      std::lock_guard lock(mutex_);
      *copy = new UnknownEnum(items_, pos_);
      return S_OK;
    });
  }

 private:
  CriticalSection mutex_;
  // Fixed after construction; the methods move only pos_. Each clone holds its own references.
  std::vector<Ref<IUnknown>> items_;
  size_t pos_;
};

// Hands out a new enumerator over the items.
inline HRESULT MakeEnum(std::vector<Ref<IUnknown>> items, IEnumUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guard([&] {
    *out = new UnknownEnum(std::move(items));
    return S_OK;
  });
}

}  // namespace vek
