// Tick position ranges, channel entries and their array.
#include "messages/selection/selection.h"

#include "messages/values/valueio.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

void TickPositionRange::Swap() { std::swap(start, end); }

// The block decides before the offset: a start at block 3, offset 10 and an end at block 2, offset
// 500 are swapped. Only Set orders the two; SetStart and SetEnd are inherited and store what they
// are given.
void NormalisedTickPositionRange::Set(const TickPosition &s, const TickPosition &e) {
  TickPositionRange::Set(s, e);
  if (end < start) Swap();
}

double SelectionNaN() { return msgio::UnsetNaN(); }

ChannelInfo::ChannelInfo(DWORD index)
    : channel(index),
      unitsScale(SelectionNaN()),
      fullRangeBottom(SelectionNaN()),
      fullRangeTop(SelectionNaN()) {}

namespace {

// Raw storage without constructed entries; a capacity of 0 still allocates room for one.
ChannelInfo *Allocate(uint32_t n) {
  return static_cast<ChannelInfo *>(::operator new(sizeof(ChannelInfo) * std::max<uint32_t>(n, 1)));
}

}  // namespace

SelectionContainer::SelectionContainer(uint32_t capacity, uint32_t growBy)
    : m_entries(Allocate(capacity)), m_capacity(capacity), m_growBy(growBy ? growBy : 1) {}

SelectionContainer::SelectionContainer(const SelectionContainer &other)
    : m_entries(Allocate(other.m_capacity)),
      m_capacity(other.m_capacity),
      m_growBy(other.m_growBy) {
  for (; m_count < other.m_count; ++m_count) new (&m_entries[m_count]) ChannelInfo(other[m_count]);
}

// The copy is complete before anything here changes, so a failed allocation leaves this array as
// it was. The old entries go when the local copy is destroyed.
SelectionContainer &SelectionContainer::operator=(const SelectionContainer &other) {
  if (this != &other) {
    SelectionContainer copy(other);
    std::swap(m_entries, copy.m_entries);
    std::swap(m_capacity, copy.m_capacity);
    std::swap(m_count, copy.m_count);
    std::swap(m_growBy, copy.m_growBy);
  }
  return *this;
}

SelectionContainer::~SelectionContainer() {
  Clear();
  ::operator delete(m_entries);
}

// Moves every entry to new storage, so references and pointers to entries taken earlier no longer
// hold.
void SelectionContainer::SetCapacity(uint32_t n) {
  n = std::max(n, m_count);
  ChannelInfo *entries = Allocate(n);
  for (uint32_t i = 0; i < m_count; ++i) {
    new (&entries[i]) ChannelInfo(std::move(m_entries[i]));
    m_entries[i].~ChannelInfo();
  }
  ::operator delete(m_entries);
  m_entries = entries;
  m_capacity = n;
}

bool SelectionContainer::SetCount(uint32_t n) {
  if (n <= m_count) return true;
  try {
    if (n > m_capacity) {
      // With capacity 32 and step 8, a count of 33 gives 48 here and 40 below, so 48 is used; a
      // count of 64 gives 48 and 72, so 72 is used. The 64-bit arithmetic keeps large counts from
      // wrapping.
      const uint64_t grown = (uint64_t(m_capacity) * 3 + 1) / 2;
      const uint64_t stepped = uint64_t(n) / m_growBy * m_growBy + m_growBy;
      const uint64_t capacity = std::max(grown, stepped);
      if (capacity > 0xFFFFFFFFu / sizeof(ChannelInfo)) return false;
      SetCapacity(uint32_t(capacity));
    }
    // The count rises only after an entry is constructed, so it never covers unbuilt storage.
    for (; m_count < n; ++m_count) new (&m_entries[m_count]) ChannelInfo(m_count);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void SelectionContainer::Truncate(uint32_t n) {
  while (m_count > n) m_entries[--m_count].~ChannelInfo();
}
