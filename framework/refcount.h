// The reference count of the framework's own COM objects: atomic, from 0 (the first
// reference is the first holder's), and destroying its object once. At zero it is set to
// 0xC0000001 before the object is deleted, so that references the destructor takes and
// drops never bring it to zero again.
#pragma once

#include <atomic>

#include "platform/base/base.h"

class VEKObjectCount {
 public:
  static constexpr LONG kDestroying = LONG(0xC0000001);

  ULONG AddRef() { return ULONG(++m_refs); }
  // Deletes object when the count reaches zero.
  template <class T>
  ULONG Release(T *object) {
    LONG n = --m_refs;
    if (n == 0) {
      m_refs = kDestroying;
      delete object;
    }
    return ULONG(n);
  }
  // For a destructor that runs without a release (a member's end, an explicit delete).
  void MarkDestroying() { m_refs = kDestroying; }
  // Holds the object while it is being built and its parts may count on it.
  void Set(LONG count) { m_refs = count; }
  ULONG Count() const { return ULONG(m_refs.load()); }

 private:
  std::atomic<LONG> m_refs{0};
};
