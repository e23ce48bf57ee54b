/*
 * Keeps pointers in one block of slots, of which the first m_count are in use. Methods that need
 * room go through Reallocate, which moves the pointers to a new block, so a slot address obtained
 * earlier is no longer valid. What happens to a dropped element is left to the virtual
 * ReleaseRange. A derived destructor has to call it itself, because the base destructor can no
 * longer reach the override and frees just the block.
 */
#include "utility/arrays/arrays.h"

#include <algorithm>
#include <vector>

namespace ZEL::detail {

void ThrowArrayTooBig() { throw std::bad_alloc(); }

// Rounds half up: 5 gives 8 and 8 gives 12, but 0 stays 0, so callers need the grow-by as a floor.
ULONG GeometricStep(ULONG capacity) {
  uint64_t step = (3 * static_cast<uint64_t>(capacity) + 1) / 2;
  return step > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<ULONG>(step);
}

}  // namespace ZEL::detail

namespace {

// Slot counts whose byte size does not fit a 32-bit count of bytes are refused.
void **NewBlock(ULONG n) {
  if (static_cast<uint64_t>(n) * sizeof(void *) > 0x7FFFFFFFull) ZEL::detail::ThrowArrayTooBig();
  return static_cast<void **>(::operator new(static_cast<size_t>(n) * sizeof(void *) + (n == 0)));
}

}  // namespace

Array<void *>::Array(ULONG capacity) : m_capacity(capacity), m_block(NewBlock(capacity)) {}

Array<void *>::~Array() { ::operator delete(m_block); }

CArrayVoidP::CArrayVoidP(ULONG capacity, ULONG initialCount, ULONG growBy, bool ownsElements,
                         bool geometric)
    : Array<void *>(capacity), m_growBy(growBy), m_owns(ownsElements), m_geometric(geometric) {
  if (m_geometric && m_growBy == 0) m_growBy = 8;
  // GrowTo computes n % m_growBy, so 0 would divide by zero.
  if (m_growBy == 0) throw std::invalid_argument("CArrayVoidP: grow-by must be above 0");
  GrowTo(initialCount);
}

CArrayVoidP::~CArrayVoidP() = default;

void CArrayVoidP::Reallocate(ULONG n) {
  if (n < m_count) {
    // Must run before m_count is lowered: the overrides clamp the range to m_count and would
    // otherwise release nothing.
    ReleaseRange(n, m_count);
    m_count = n;
  }
  void **block = NewBlock(n);
  if (m_count) std::memcpy(block, m_block, m_count * sizeof(void *));
  ::operator delete(m_block);
  m_block = block;
  m_capacity = n;
}

ULONG CArrayVoidP::GrownCapacity() const {
  uint64_t c = m_capacity;
  // With grow-by 8 a geometric array goes 0, 8, 12, 18.
  uint64_t next = m_geometric ? std::max<uint64_t>(m_growBy, ZEL::detail::GeometricStep(m_capacity))
                              : c + m_growBy;
  if (next <= c || next > 0xFFFFFFFFull) ZEL::detail::ThrowArrayTooBig();
  return static_cast<ULONG>(next);
}

void CArrayVoidP::Add(void *p) { *AddSlot() = p; }

void **CArrayVoidP::AddSlot() {
  if (m_count == m_capacity) Reallocate(GrownCapacity());
  m_block[m_count] = nullptr;
  return &m_block[m_count++];
}

bool CArrayVoidP::InsertAt(ULONG index, void *p) {
  if (index > m_count) return false;
  if (m_count == m_capacity) Reallocate(GrownCapacity());
  std::memmove(m_block + index + 1, m_block + index, (m_count - index) * sizeof(void *));
  m_block[index] = p;
  ++m_count;
  return true;
}

bool CArrayVoidP::RemoveRange(ULONG from, ULONG to, bool release) {
  if (to > m_count) to = m_count;
  if (from >= to) return false;
  if (m_owns && release) ReleaseRange(from, to);
  std::memmove(m_block + from, m_block + to, (m_count - to) * sizeof(void *));
  m_count -= to - from;
  return true;
}

void CArrayVoidP::GrowTo(ULONG n) {
  if (m_count >= n) return;
  if (m_capacity < n) {
    uint64_t g = m_growBy;
    // The next multiple of g above n: with g 8, 10 gives 16, and 16 gives 24.
    uint64_t step = g + n - (n % g);
    uint64_t cap =
        m_geometric ? std::max<uint64_t>(ZEL::detail::GeometricStep(m_capacity), step) : step;
    if (cap > 0xFFFFFFFFull) ZEL::detail::ThrowArrayTooBig();
    Reallocate(static_cast<ULONG>(cap));
  }
  std::memset(m_block + m_count, 0, (n - m_count) * sizeof(void *));
  m_count = n;
}

void CArrayVoidP::SetSize(ULONG n) {
  if (n > m_count) {
    GrowTo(n);
    return;
  }
  if (n == m_count) return;
  ULONG c = m_capacity;
  // Halves the block once it is under a quarter used: from 64 slots, size 10 moves to 32, while
  // size 16 stays. The new block is obtained before anything is released, so a failed allocation
  // leaves the array as it was.
  if (n < c / 4 && c / 2 >= m_growBy) {
    void **block = NewBlock(c / 2);
    if (n) std::memcpy(block, m_block, n * sizeof(void *));
    ReleaseRange(n, m_count);
    ::operator delete(m_block);
    m_block = block;
    m_capacity = c / 2;
  } else {
    ReleaseRange(n, m_count);
  }
  m_count = n;
}

void *&CArrayVoidP::ElementAt(ULONG n) {
  if (n >= m_capacity) {
    if (n == 0xFFFFFFFF || static_cast<uint64_t>(n) + m_growBy > 0xFFFFFFFFull)
      ZEL::detail::ThrowArrayTooBig();
    ULONG half = ZEL::detail::GeometricStep(m_capacity);
    // From 8 slots with grow-by 8, index 8 compares 12 with 16 and takes 16; from 64, index 64
    // compares 96 with 72 and takes 96.
    Reallocate(m_geometric && half >= n + m_growBy ? half : n + m_growBy);
  }
  if (n >= m_count) GrowTo(n + 1);
  return m_block[n];
}

IUnknownArray::IUnknownArray(ULONG capacity) : CArrayVoidP(capacity, 0, 8, true, true) {}

IUnknownArray::IUnknownArray(const IUnknownArray &other)
    : CArrayVoidP(other.m_capacity, 0, other.m_growBy, true, other.m_geometric) {
  if (other.m_count) std::memcpy(m_block, other.m_block, other.m_count * sizeof(void *));
  m_count = other.m_count;
  for (ULONG i = 0; i < m_count; ++i)
    if (m_block[i]) static_cast<IUnknown *>(m_block[i])->AddRef();
}

IUnknownArray::~IUnknownArray() {
  ReleaseRange(0, m_count);
  m_count = 0;
}

void IUnknownArray::ReleaseRange(ULONG from, ULONG to) {
  if (to > m_count) to = m_count;
  for (ULONG i = to; i > from; --i) {
    if (IUnknown *p = static_cast<IUnknown *>(m_block[i - 1])) {
      // Cleared before Release, so code run by the release finds null here and not a pointer
      // already given up.
      m_block[i - 1] = nullptr;
      p->Release();
    }
  }
}

void IUnknownArray::RemoveAt(ULONG index) {
  if (index >= m_count) return;
  IUnknown *p = static_cast<IUnknown *>(m_block[index]);
  std::memmove(m_block + index, m_block + index + 1, (m_count - index - 1) * sizeof(void *));
  --m_count;
  // Comes last, when the gap is closed and the count is right, since Release may run code that
  // looks at this array.
  if (p) p->Release();
}

bool IUnknownArray::InsertArrayAt(ULONG index, const IUnknownArray &other, ULONG m) {
  if (index > m_count || m == 0 || m > other.m_count) return false;
  if (static_cast<uint64_t>(m_count) + m > 0xFFFFFFFFull) ZEL::detail::ThrowArrayTooBig();
  // Copy first: other may be this array.
  std::vector<void *> items(other.m_block, other.m_block + m);
  if (m_count + m > m_capacity) {
    uint64_t cap = std::max<uint64_t>(static_cast<uint64_t>(m_capacity) + m_growBy, m_count + m);
    Reallocate(static_cast<ULONG>(std::min<uint64_t>(cap, 0xFFFFFFFFull)));
  }
  std::memmove(m_block + index + m, m_block + index, (m_count - index) * sizeof(void *));
  std::memcpy(m_block + index, items.data(), m * sizeof(void *));
  m_count += m;
  for (void *p : items)
    if (p) static_cast<IUnknown *>(p)->AddRef();
  return true;
}
