// Growable arrays: untyped pointers (CArrayVoidP), reference-counted interfaces
// (IUnknownArray, InterfaceArray), owned objects (CIArray) and values (CArrayCtor).
// Capacity grows by half and halves when SetSize leaves it a quarter full.
#pragma once

#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/com/unknwn.h"
#include "utility/text/zelstring.h"

template <class T>
class Array;

// The root: a block of capacity pointer slots.
template <>
class Array<void *> {
 public:
  explicit Array(ULONG capacity);
  Array(const Array &) = delete;
  Array &operator=(const Array &) = delete;
  virtual ~Array();

  ULONG GetCapacity() const { return m_capacity; }

 protected:
  ULONG m_capacity;
  void **m_block;
};

class CArrayVoidP : public Array<void *> {
 public:
  // A geometric array given grow-by 0 uses 8; any other array needs a grow-by above 0.
  CArrayVoidP(ULONG capacity, ULONG initialCount, ULONG growBy, bool ownsElements, bool geometric);
  // Frees the block without touching the elements.
  ~CArrayVoidP() override;
  // A block of n slots with the first min(n, count) pointers; elements beyond n are released.
  virtual void Reallocate(ULONG n);
  // Releases or deletes the elements of [from, to).
  virtual void ReleaseRange(ULONG from, ULONG to) = 0;

  // Appends, taking over the reference or ownership the caller passes.
  void Add(void *p);
  // Appends a null slot and returns its address.
  void **AddSlot();
  bool InsertAt(ULONG index, void *p);
  // Removes [from, min(to, count)); releases them first when owning and release is set.
  bool RemoveRange(ULONG from, ULONG to, bool release);
  void SetSize(ULONG n);
  // Raises the count to n with zeroed slots.
  void GrowTo(ULONG n);
  // Slot n, growing the count to n + 1 when needed.
  void *&ElementAt(ULONG n);

  ULONG GetCount() const { return m_count; }
  ULONG GetGrowBy() const { return m_growBy; }
  bool OwnsElements() const { return m_owns; }
  void *GetAt(ULONG i) const { return m_block[i]; }
  void *const *GetData() const { return m_block; }

 protected:
  // Capacity after growing a full array by one.
  ULONG GrownCapacity() const;

  ULONG m_count = 0;
  ULONG m_growBy;
  bool m_owns;
  bool m_geometric;
};

// Reference-counted interfaces: one reference per non-null element.
class IUnknownArray : public CArrayVoidP {
 public:
  explicit IUnknownArray(ULONG capacity = 0);
  IUnknownArray(const IUnknownArray &other);
  ~IUnknownArray() override;
  // Releases [from, to) from the last down, nulling the slots.
  void ReleaseRange(ULONG from, ULONG to) override;

  void RemoveAt(ULONG index);
  // Inserts the first m elements of other at index, adding a reference to each.
  bool InsertArrayAt(ULONG index, const IUnknownArray &other, ULONG m);
  IUnknown *GetUnknown(ULONG i) const { return static_cast<IUnknown *>(m_block[i]); }
};

class InterfaceArrayBase : public IUnknownArray {
 public:
  using IUnknownArray::IUnknownArray;
};

// Typed face of IUnknownArray for interface I.
template <class I>
class InterfaceArray : public InterfaceArrayBase {
 public:
  using InterfaceArrayBase::InterfaceArrayBase;
  // Takes over the caller's reference.
  void Add(I *p) { CArrayVoidP::Add(static_cast<IUnknown *>(p)); }
  bool InsertAt(ULONG index, I *p) {
    return CArrayVoidP::InsertAt(index, static_cast<IUnknown *>(p));
  }
  I *GetAt(ULONG i) const { return static_cast<I *>(static_cast<IUnknown *>(m_block[i])); }
  I *operator[](ULONG i) const { return GetAt(i); }
  bool InsertArrayAt(ULONG index, const InterfaceArray &other, ULONG m) {
    return IUnknownArray::InsertArrayAt(index, other, m);
  }
};

enum CIArrayPolicy { CIArray_CallDelete, CIArray_NeverCallDeleteAtRuntime };

// Pointers to objects of type T, deleted (or only forgotten) when owned.
template <class T, CIArrayPolicy Policy = CIArray_CallDelete>
class CIArray : public CArrayVoidP {
 public:
  explicit CIArray(ULONG capacity = 0, ULONG growBy = 8, bool ownsElements = true,
                   bool geometric = true)
      : CArrayVoidP(capacity, 0, growBy, ownsElements, geometric) {}
  ~CIArray() override {
    ReleaseRange(0, m_count);
    m_count = 0;
  }
  void ReleaseRange(ULONG from, ULONG to) override {
    if (!m_owns) return;
    if (to > m_count) to = m_count;
    for (ULONG i = to; i > from; --i) {
      if constexpr (Policy == CIArray_CallDelete) delete static_cast<T *>(m_block[i - 1]);
      m_block[i - 1] = nullptr;
    }
  }
  // Index of the first slot holding p, or 0xFFFFFFFF.
  virtual ULONG IndexOf(const T *p) const {
    for (ULONG i = 0; i < m_count; ++i)
      if (m_block[i] == p) return i;
    return 0xFFFFFFFF;
  }

  void Add(T *p) { CArrayVoidP::Add(p); }
  bool InsertAt(ULONG index, T *p) { return CArrayVoidP::InsertAt(index, p); }
  T *GetAt(ULONG i) const { return static_cast<T *>(m_block[i]); }
  T *operator[](ULONG i) const { return GetAt(i); }
  bool RemoveAt(ULONG index, bool release = true) { return RemoveRange(index, index + 1, release); }
};

// A list of interfaces held without references.
template <class I>
using WeakInterfaceArray = CIArray<I, CIArray_NeverCallDeleteAtRuntime>;

namespace ZEL::detail {
[[noreturn]] void ThrowArrayTooBig();
ULONG GeometricStep(ULONG capacity);  // (3c + 1) / 2 without wrapping
}  // namespace ZEL::detail

// Values constructed and destroyed in place. Capacity starts at InitialCapacity; GrowBy is
// the floor of each growth.
template <class T, int InitialCapacity, int GrowBy>
class CArrayCtor {
  static_assert(GrowBy > 0, "grow-by must be above 0");

 public:
  CArrayCtor() { Reallocate(InitialCapacity > 0 ? InitialCapacity : 0); }
  CArrayCtor(const CArrayCtor &other) : CArrayCtor() {
    for (ULONG i = 0; i < other.m_count; ++i) Add(other[i]);
  }
  CArrayCtor &operator=(const CArrayCtor &other) {
    if (this != &other) {
      RemoveAll();
      for (ULONG i = 0; i < other.m_count; ++i) Add(other[i]);
    }
    return *this;
  }
  virtual ~CArrayCtor() {
    DestroyElements();
    ::operator delete(m_block);
  }
  // A block of n elements; the used ones move over, those beyond n are destroyed.
  virtual void Reallocate(ULONG n) {
    if (n < m_count) DestroyFrom(n);
    if (static_cast<uint64_t>(n) * sizeof(T) > 0x7FFFFFFFull) ZEL::detail::ThrowArrayTooBig();
    T *block = static_cast<T *>(::operator new(static_cast<size_t>(n) * sizeof(T) + (n == 0)));
    for (ULONG i = 0; i < m_count; ++i) {
      ::new (block + i) T(std::move(m_block[i]));
      m_block[i].~T();
    }
    ::operator delete(m_block);
    m_block = block;
    m_capacity = n;
  }
  // Destroys the elements from the last down; the count becomes 0.
  void DestroyElements() { DestroyFrom(0); }
  void RemoveAll() { DestroyElements(); }

  void Add(const T &value) {
    if (m_count == m_capacity) {
      T copy(value);  // value may live in this array
      Reallocate(Grown());
      ::new (m_block + m_count) T(std::move(copy));
    } else {
      ::new (m_block + m_count) T(value);
    }
    ++m_count;
  }
  void RemoveAt(ULONG index) {
    if (index >= m_count) return;
    for (ULONG i = index; i + 1 < m_count; ++i) m_block[i] = std::move(m_block[i + 1]);
    m_block[--m_count].~T();
  }
  ULONG GetCount() const { return m_count; }
  ULONG GetCapacity() const { return m_capacity; }
  T &operator[](ULONG i) { return m_block[i]; }
  const T &operator[](ULONG i) const { return m_block[i]; }
  T *begin() { return m_block; }
  T *end() { return m_block + m_count; }
  const T *begin() const { return m_block; }
  const T *end() const { return m_block + m_count; }

 protected:
  // A full array grows to the larger of (3c + 1) / 2 and the grow-by.
  ULONG Grown() const {
    ULONG g = static_cast<ULONG>(GrowBy);
    ULONG half = ZEL::detail::GeometricStep(m_capacity);
    const ULONG grown = half > g ? half : g;
    if (grown <= m_capacity) ZEL::detail::ThrowArrayTooBig();
    return grown;
  }
  void DestroyFrom(ULONG n) {
    while (m_count > n) m_block[--m_count].~T();
  }

  T *m_block = nullptr;
  ULONG m_capacity = 0;
  ULONG m_count = 0;
  ULONG m_growBy = static_cast<ULONG>(GrowBy);
};

template <class T, int InitialCapacity, int GrowBy>
class CArrayCtorInit : public CArrayCtor<T, InitialCapacity, GrowBy> {
  using Base = CArrayCtor<T, InitialCapacity, GrowBy>;

 public:
  // Raises the count to n with default-constructed elements; false, unchanged, when the
  // block cannot be allocated.
  virtual bool GrowTo(ULONG n) {
    if (this->m_count >= n) return true;
    if (this->m_capacity < n) {
      ULONG g = this->m_growBy;
      uint64_t step = static_cast<uint64_t>(g) + n - (n % g);
      uint64_t half = ZEL::detail::GeometricStep(this->m_capacity);
      uint64_t cap = half > step ? half : step;
      if (cap > 0xFFFFFFFFull) return false;
      try {
        this->Reallocate(static_cast<ULONG>(cap));
      } catch (const std::bad_alloc &) {
        return false;
      }
    }
    ConstructRange(n);
    return true;
  }
  virtual void ConstructRange(ULONG n) {
    while (this->m_count < n) {
      ::new (this->m_block + this->m_count) T();
      ++this->m_count;
    }
  }
};

namespace ZEL {
using StringArray = CArrayCtor<String, 1, 1>;
}
