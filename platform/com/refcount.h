// Reference counting: the critical sections and thread models of the ATL-style object
// model, and the one count base every hand-made COM object uses.
//
// Threads: CComSingleThreadModel counts with plain arithmetic (one thread owns the object);
// the multi-threaded models count atomically. Ownership: what happens at zero is the
// object's Lifetime; see qv::RefCounted. Nothing here throws.
#pragma once

#include <mutex>
#include <type_traits>

#include "platform/com/unknwn.h"

namespace ATL {

// ---- Critical sections and thread models

class CComFakeCriticalSection {
 public:
  HRESULT Lock() { return S_OK; }
  HRESULT Unlock() { return S_OK; }
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
};

class CComCriticalSection {
 public:
  HRESULT Lock() {
    m_sec.lock();
    return S_OK;
  }
  HRESULT Unlock() {
    m_sec.unlock();
    return S_OK;
  }
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }

 private:
  std::recursive_mutex m_sec;
};

class CComAutoCriticalSection : public CComCriticalSection {};
class CComSafeDeleteCriticalSection : public CComCriticalSection {};

class CComCritSecLock {
 public:
  explicit CComCritSecLock(CComCriticalSection &cs) : m_cs(cs) { m_cs.Lock(); }
  ~CComCritSecLock() { m_cs.Unlock(); }
  CComCritSecLock(const CComCritSecLock &) = delete;
  CComCritSecLock &operator=(const CComCritSecLock &) = delete;

 private:
  CComCriticalSection &m_cs;
};

class CComSingleThreadModel {
 public:
  static LONG Increment(LONG *p) { return ++*p; }
  static LONG Decrement(LONG *p) { return --*p; }
  using AutoCriticalSection = CComFakeCriticalSection;
  using AutoDeleteCriticalSection = CComFakeCriticalSection;
  using CriticalSection = CComFakeCriticalSection;
  using ThreadModelNoCS = CComSingleThreadModel;
};

class CComMultiThreadModelNoCS {
 public:
  static LONG Increment(LONG *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
  static LONG Decrement(LONG *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
  using AutoCriticalSection = CComFakeCriticalSection;
  using AutoDeleteCriticalSection = CComFakeCriticalSection;
  using CriticalSection = CComFakeCriticalSection;
  using ThreadModelNoCS = CComMultiThreadModelNoCS;
};

class CComMultiThreadModel : public CComMultiThreadModelNoCS {
 public:
  using AutoCriticalSection = CComAutoCriticalSection;
  using AutoDeleteCriticalSection = CComSafeDeleteCriticalSection;
  using CriticalSection = CComCriticalSection;
};

using CComObjectThreadModel = CComMultiThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;

}  // namespace ATL

namespace qv {

// ---- Lifetimes: the count an object starts with and what its last Release does.
// Initial is 1 when `new` gives the creator its reference, 0 when the first reference is
// the first QueryInterface's.

// A heap object: deleted when its count falls to zero.
template <LONG Initial = 1>
struct DeleteAtZero {
  static constexpr LONG kInitialCount = Initial;
  template <class T>
  static void AtZero(T *object) {
    delete object;
  }
};

// A static, immortal or owned object (the process's services, a member, a stack object):
// counted, never deleted.
template <LONG Initial = 1>
struct NeverDelete {
  static constexpr LONG kInitialCount = Initial;
  template <class T>
  static void AtZero(T *) {}
};

// An object whose end is more than a delete (a commit first, or a delete only of the
// objects it counts): the last Release calls Derived::LastRelease(), which may delete it.
template <class Derived, LONG Initial = 1>
struct CallsLastRelease {
  static constexpr LONG kInitialCount = Initial;
  template <class T>
  static void AtZero(T *object) {
    static_cast<Derived *>(object)->LastRelease();
  }
};

// An object embedded in its owner (a member or a base, never deleted) whose callers may give
// back one reference more than they took: counted from Initial, never deleted, and a release
// at 0 leaves the count at 0 instead of wrapping it.
template <LONG Initial = 0>
struct NeverDeleteNorBelowZero {
  static constexpr LONG kInitialCount = Initial;
  static constexpr bool kStaysAtZero = true;
  template <class T>
  static void AtZero(T *) {}
};

// An object whose life is its owner's scope and whose count nobody reads: not counted,
// never deleted; AddRef and Release answer the fixed values.
template <ULONG AddRefAnswer = 1, ULONG ReleaseAnswer = 1>
struct FixedCount {
  static constexpr LONG kInitialCount = 1;
  static constexpr ULONG kAddRefAnswer = AddRefAnswer;
  static constexpr ULONG kReleaseAnswer = ReleaseAnswer;
  template <class T>
  static void AtZero(T *) {}
};

// A heap object whose destructor may take and drop references to itself (its parts count on
// it while they end): deleted once. At zero the count is parked at kDestroying before the
// delete, so that those references never bring it to zero again.
template <LONG Initial = 0>
struct DeleteOnce {
  static constexpr LONG kInitialCount = Initial;
  static constexpr LONG kDestroying = LONG(0xC0000001);
  template <class T>
  static void AtZero(T *object) {
    delete object;
  }
};

template <class L>
concept FixedAnswers = requires {
  L::kAddRefAnswer;
};

template <class L>
concept ParksWhileDestroying = requires {
  L::kDestroying;
};

template <class L>
concept StaysAtZero = requires {
  L::kStaysAtZero;
};

// A release's count handed on: at zero, Lifetime ends the object.
template <class Lifetime, class T>
ULONG EndAtZero(ULONG count, T *object) {
  if (count == 0) Lifetime::AtZero(object);
  return count;
}

// The count of one object under ThreadModel, with Lifetime deciding the start and the end.
// RefCounted holds one; a class that cannot take RefCounted as its base (its AddRef and
// Release are declared by several bases it joins, or its destructor is private to it) holds
// one as a member and forwards AddRef and Release to it.
template <class ThreadModel, class Lifetime>
class ObjectCount {
 public:
  ULONG AddRef() { return static_cast<ULONG>(ThreadModel::Increment(&m_count)); }
  // At zero, Lifetime ends object.
  template <class T>
  ULONG Release(T *object) {
    if constexpr (StaysAtZero<Lifetime>) {
      if (Count() == 0) return 0;
    }
    const LONG n = ThreadModel::Decrement(&m_count);
    if constexpr (ParksWhileDestroying<Lifetime>) {
      if (n == 0) m_count = Lifetime::kDestroying;
    }
    return EndAtZero<Lifetime>(static_cast<ULONG>(n), object);
  }
  // For a destructor that runs without a release (a member's end, an explicit delete).
  void MarkDestroying()
    requires ParksWhileDestroying<Lifetime>
  {
    m_count = Lifetime::kDestroying;
  }
  // Adds a reference unless the count is 0 or below (the last release is under way): for a
  // cache that hands out objects it holds no reference on.
  bool TryAddRef() {
    LONG c = __atomic_load_n(&m_count, __ATOMIC_SEQ_CST);
    while (c > 0)
      if (__atomic_compare_exchange_n(&m_count, &c, c + 1, true, __ATOMIC_SEQ_CST,
                                      __ATOMIC_SEQ_CST))
        return true;
    return false;
  }
  // A reference the object takes on itself while it is built or its parts are asked for, and
  // gives back without ending it.
  void Hold() { ThreadModel::Increment(&m_count); }
  void Unhold() { ThreadModel::Decrement(&m_count); }
  // Holds the object while it is being built and its parts may count on it.
  void Set(LONG count) { __atomic_store_n(&m_count, count, __ATOMIC_SEQ_CST); }
  // The count now (for tests and diagnostics; another thread may change it at once).
  ULONG Count() const { return static_cast<ULONG>(__atomic_load_n(&m_count, __ATOMIC_SEQ_CST)); }

 private:
  LONG m_count = Lifetime::kInitialCount;
};

// The count of an object that can be aggregated. COM aggregation gives the outer object the
// count of the whole: while there is one, AddRef and Release are the outer's; without one,
// and for the inner unknown that the outer holds (Own()), the object's own count.
template <class ThreadModel, class Lifetime>
class AggregatableCount {
 public:
  void SetOuter(IUnknown *outer) { m_outer = outer; }
  IUnknown *Outer() const { return m_outer; }
  ULONG AddRef() { return m_outer ? m_outer->AddRef() : m_own.AddRef(); }
  template <class T>
  ULONG Release(T *object) {
    return m_outer ? m_outer->Release() : m_own.Release(object);
  }
  ObjectCount<ThreadModel, Lifetime> &Own() { return m_own; }

 private:
  IUnknown *m_outer = nullptr;
  ObjectCount<ThreadModel, Lifetime> m_own;
};

// AddRef and Release of an object made of Bases (its interfaces, and any class it builds
// on), counted under ThreadModel (ATL::CComSingleThreadModel: plain; ATL::
// CComMultiThreadModelNoCS: atomic) with Lifetime deciding the start and the end. The
// constructors of Bases are inherited. A class that needs more at zero than a delete uses
// CallsLastRelease<itself>.
//   class Enum final : public qv::RefCounted<ATL::CComSingleThreadModel,
//                                            qv::DeleteAtZero<>, IEnumSTATSTG> { ... };
template <class ThreadModel, class Lifetime, class... Bases>
class RefCounted : public Bases... {
 public:
  using Bases::Bases...;

  STDMETHODIMP_(ULONG) AddRef() override {
    if constexpr (FixedAnswers<Lifetime>)
      return Lifetime::kAddRefAnswer;
    else
      return m_refCount.AddRef();
  }
  STDMETHODIMP_(ULONG) Release() override {
    if constexpr (FixedAnswers<Lifetime>)
      return Lifetime::kReleaseAnswer;
    else
      return m_refCount.Release(this);
  }
  // The count now (for tests and diagnostics; another thread may change it at once).
  ULONG RefCount() const { return m_refCount.Count(); }

  virtual ~RefCounted() = default;

 protected:
  // The count itself, for a class that holds itself while it is built or parks the count
  // in a destructor that runs without a release.
  ObjectCount<ThreadModel, Lifetime> &Counter() { return m_refCount; }

 private:
  ObjectCount<ThreadModel, Lifetime> m_refCount;
};

// The usual forms: atomic counts, deleted at zero or never.
template <class... Bases>
using HeapObject = RefCounted<ATL::CComMultiThreadModelNoCS, DeleteAtZero<>, Bases...>;
template <class... Bases>
using ImmortalObject = RefCounted<ATL::CComMultiThreadModelNoCS, NeverDelete<>, Bases...>;
// Atomic, from 0, deleted once (see DeleteOnce).
template <class... Bases>
using SharedObject = RefCounted<ATL::CComMultiThreadModelNoCS, DeleteOnce<>, Bases...>;

}  // namespace qv
