// Copy-on-write arrays of handle elements (each element a counted reference: strings, units
// conversions). Copies share one element block until one of them changes it.
//
// Threads: an array object is not locked; the block's share count is atomic, so arrays
// sharing a block may be copied and destroyed on different threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "utility/arrays/arrays.h"
#include "utility/xzel.h"

// New elements of an index-initialised array: Make(i) gives element i's first value.
template <class T>
struct AssignableArrayIndexTraits;

template <class T>
class AssignableArrayBase {
 public:
  static constexpr uint32_t kGrowthStep = 8;

  explicit AssignableArrayBase(uint32_t capacity = 0) : m_block(NewBlock(capacity, kGrowthStep)) {}
  AssignableArrayBase(const AssignableArrayBase &other) : m_block(other.m_block) {
    m_block->refs.fetch_add(1, std::memory_order_relaxed);
  }
  AssignableArrayBase &operator=(const AssignableArrayBase &other) {
    if (m_block != other.m_block) {
      other.m_block->refs.fetch_add(1, std::memory_order_relaxed);
      Drop(m_block);
      m_block = other.m_block;
    }
    return *this;
  }
  virtual ~AssignableArrayBase() { Drop(m_block); }

  uint32_t GetCount() const { return m_block->count; }
  uint32_t GetCapacity() const { return m_block->capacity; }
  bool IsShared() const { return m_block->refs.load(std::memory_order_acquire) > 1; }
  bool SharesWith(const AssignableArrayBase &other) const { return m_block == other.m_block; }

  // Throws XOutOfRange past the count.
  const T &operator[](uint32_t i) const { return Elements(m_block)[Checked(i)]; }
  const T &GetAt(uint32_t i) const { return (*this)[i]; }
  // Element i for change: the block is made unique first.
  T &GetMutable(uint32_t i) {
    Checked(i);
    MakeUnique();
    return Elements(m_block)[i];
  }
  void SetAt(uint32_t i, const T &value) {
    T copy(value);  // value may live in this block
    GetMutable(i) = std::move(copy);
  }
  void Add(const T &value) {
    T copy(value);
    const uint32_t n = GetCount();
    Reserve(n + 1);
    ::new (Elements(m_block) + n) T(std::move(copy));
    m_block->count = n + 1;
  }

  // Grows with new elements made by the array's kind, or drops the elements from n up.
  void SetSize(uint32_t n) {
    const uint32_t count = GetCount();
    if (n == count) return;
    if (n > count) {
      Reserve(n);
      T *elements = Elements(m_block);
      for (uint32_t i = count; i < n; ++i) {
        ::new (elements + i) T(MakeElement(i));
        m_block->count = i + 1;
      }
      return;
    }
    if (IsShared()) {
      Replace(CopyBlock(m_block, m_block->capacity, n));
      return;
    }
    DestroyFrom(m_block, n);
  }

  // Gives this array a block of its own (same capacity and growth step) when it shares one.
  void MakeUnique() {
    if (IsShared()) Replace(CopyBlock(m_block, m_block->capacity, m_block->count));
  }

  void RemoveAll() {
    if (IsShared())
      Replace(NewBlock(m_block->capacity, m_block->growBy));
    else
      DestroyFrom(m_block, 0);
  }

  const T *begin() const { return Elements(m_block); }
  const T *end() const { return Elements(m_block) + m_block->count; }

 protected:
  virtual T MakeElement(uint32_t index) const {
    (void)index;
    return T();
  }

  // Drops the elements (or a shared block) and gives room for capacity elements.
  void ResetForRead(uint32_t capacity) {
    if (IsShared() || m_block->capacity < capacity) {
      const uint32_t step = m_block->growBy;
      Replace(NewBlock(capacity > step ? capacity : step, step));
    } else {
      DestroyFrom(m_block, 0);
    }
  }

 private:
  struct Block {
    std::atomic<int32_t> refs;
    uint32_t capacity;
    uint32_t count;
    uint32_t growBy;
  };
  static constexpr size_t kHeader = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);

  static T *Elements(Block *b) {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(b) + kHeader);
  }

  static Block *NewBlock(uint32_t capacity, uint32_t growBy) {
    if (uint64_t(capacity) * sizeof(T) > 0x7FFFFFFFull) ZEL::detail::ThrowArrayTooBig();
    void *memory = ::operator new(kHeader + size_t(capacity) * sizeof(T));
    Block *b = ::new (memory) Block;
    b->refs.store(1, std::memory_order_relaxed);
    b->capacity = capacity;
    b->count = 0;
    b->growBy = growBy;
    return b;
  }
  // A new block of the given capacity holding copies (new references) of the first n elements.
  static Block *CopyBlock(Block *from, uint32_t capacity, uint32_t n) {
    Block *b = NewBlock(capacity, from->growBy);
    try {
      for (uint32_t i = 0; i < n; ++i) {
        ::new (Elements(b) + i) T(Elements(from)[i]);
        b->count = i + 1;
      }
    } catch (...) {
      Drop(b);
      throw;
    }
    return b;
  }
  static void DestroyFrom(Block *b, uint32_t n) {
    while (b->count > n) Elements(b)[--b->count].~T();
  }
  static void Drop(Block *b) {
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    DestroyFrom(b, 0);
    b->~Block();
    ::operator delete(b);
  }
  void Replace(Block *b) {
    Drop(m_block);
    m_block = b;
  }
  // Room for n elements in a block of this array's own.
  void Reserve(uint32_t n) {
    const uint32_t capacity = m_block->capacity;
    if (capacity >= n) {
      MakeUnique();
      return;
    }
    const uint32_t step = m_block->growBy;
    const uint64_t stepped = (uint64_t(n) / step + 1) * step;  // the next multiple above n
    uint64_t grown = ZEL::detail::GeometricStep(capacity);
    if (stepped > grown) grown = stepped;
    if (grown > 0xFFFFFFFFull) ZEL::detail::ThrowArrayTooBig();
    if (IsShared()) {
      Replace(CopyBlock(m_block, uint32_t(grown), m_block->count));
      return;
    }
    Block *b = NewBlock(uint32_t(grown), step);
    T *from = Elements(m_block);
    T *to = Elements(b);
    for (uint32_t i = 0; i < m_block->count; ++i) {
      ::new (to + i) T(std::move(from[i]));
      from[i].~T();
    }
    b->count = m_block->count;
    m_block->count = 0;
    Replace(b);
  }
  uint32_t Checked(uint32_t i) const {
    if (i >= m_block->count) throw XOutOfRange();
    return i;
  }

  Block *m_block;
};

// New elements are default-constructed (empty handles).
template <class T>
class AssignableArray : public AssignableArrayBase<T> {
 public:
  using AssignableArrayBase<T>::AssignableArrayBase;
};

// The first value of new elements of an AssignableArrayInit: T() unless a kind whose empty
// value is not its first one specialises it.
template <class T>
struct AssignableArrayInitTraits {
  static T Make() { return T(); }
};

// New elements hold AssignableArrayInitTraits<T>::Make(); InitialCapacity is the capacity of
// a new array.
template <class T, int InitialCapacity>
class AssignableArrayInit : public AssignableArrayBase<T> {
 public:
  AssignableArrayInit() : AssignableArrayBase<T>(uint32_t(InitialCapacity)) {}
  explicit AssignableArrayInit(uint32_t capacity) : AssignableArrayBase<T>(capacity) {}

 protected:
  T MakeElement(uint32_t) const override { return AssignableArrayInitTraits<T>::Make(); }
};

// New element i is AssignableArrayIndexTraits<T>::Make(i).
template <class T, int InitialCapacity>
class AssignableArrayIndexInit : public AssignableArrayBase<T> {
 public:
  AssignableArrayIndexInit() : AssignableArrayBase<T>(uint32_t(InitialCapacity)) {}
  explicit AssignableArrayIndexInit(uint32_t capacity) : AssignableArrayBase<T>(capacity) {}

 protected:
  T MakeElement(uint32_t index) const override {
    return AssignableArrayIndexTraits<T>::Make(index);
  }
};
