// What selections are made of: tick positions and their ranges, the 72-byte channel entry
// and the array of entries that the selection messages and the selection object share.
//
// Threads: values; used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/base.h"
#include "utility/text/zelstring.h"

// A data position: the sample offset within the block (low half) and the block index (high
// half). Positions compare by block, then offset, both signed. (0x7FFFFFFF, 0x7FFFFFFF)
// marks an unset position.
struct TickPosition {
  LONG offset = 0x7FFFFFFF;
  LONG block = 0x7FFFFFFF;

  bool IsUnset() const { return offset == 0x7FFFFFFF && block == 0x7FFFFFFF; }
  friend bool operator<(const TickPosition &a, const TickPosition &b) {
    return a.block != b.block ? a.block < b.block : a.offset < b.offset;
  }
  friend bool operator==(const TickPosition &a, const TickPosition &b) {
    return a.block == b.block && a.offset == b.offset;
  }
};

class TickPositionRange {
 public:
  virtual ~TickPositionRange() = default;
  virtual void SetStart(const TickPosition &p) { start = p; }
  virtual void SetEnd(const TickPosition &p) { end = p; }
  // Both stored unchanged.
  virtual void Set(const TickPosition &s, const TickPosition &e) {
    start = s;
    end = e;
  }
  virtual void Clear() { start = end = TickPosition(); }
  virtual void Swap();

  TickPosition start;
  TickPosition end;
};

// A range whose Set keeps start <= end.
class NormalisedTickPositionRange : public TickPositionRange {
 public:
  void Set(const TickPosition &s, const TickPosition &e) override;
};

// One channel's entry of a selection. Scale and offset turn a raw value v into (v + offset)
// * scale in the channel's units; NaN without a units conversion.
struct ChannelInfo {
  explicit ChannelInfo(DWORD index = 0);

  double rangeTop = 0;
  double rangeBottom = 0;
  DWORD channel;
  SHORT selected = 0;  // VARIANT_BOOL: 0 or -1
  double unitsScale;
  double unitsOffset = 0;
  DWORD unitFlag = 0;
  DWORD prefixIndex = 1;
  ZEL::String unitName;
  double fullRangeBottom;
  double fullRangeTop;
};
static_assert(sizeof(void *) != 8 || sizeof(ChannelInfo) == 72);
static_assert(offsetof(ChannelInfo, channel) == 16 && offsetof(ChannelInfo, selected) == 20 &&
              offsetof(ChannelInfo, unitsScale) == 24 && offsetof(ChannelInfo, unitFlag) == 40);
static_assert(sizeof(void *) != 8 || (offsetof(ChannelInfo, fullRangeBottom) == 56 &&
                                      offsetof(ChannelInfo, fullRangeTop) == 64));

// The quiet NaN of unset units: bits 0x7FF8700000000000.
double SelectionNaN();

// The entries of a selection, entry i made for channel i. Capacity grows to the larger of
// (capacity * 3 + 1) / 2 and n rounded down to the growth step plus one step.
class SelectionContainer {
 public:
  explicit SelectionContainer(uint32_t capacity = 32, uint32_t growBy = 8);
  SelectionContainer(const SelectionContainer &other);
  SelectionContainer &operator=(const SelectionContainer &other);
  virtual ~SelectionContainer();

  // Storage of exactly n entries (not below the count).
  virtual void SetCapacity(uint32_t n);
  // Grows to n entries; n not above the count changes nothing. False when out of memory.
  virtual bool SetCount(uint32_t n);
  virtual void AddEntries(uint32_t n) { SetCount(n); }
  // Drops the entries from n on (none when n is not below the count), keeping the storage.
  void Truncate(uint32_t n);
  // Drops every entry, keeping the storage.
  void Clear() { Truncate(0); }

  uint32_t GetCount() const { return m_count; }
  uint32_t GetCapacity() const { return m_capacity; }
  ChannelInfo &operator[](uint32_t i) { return m_entries[i]; }
  const ChannelInfo &operator[](uint32_t i) const { return m_entries[i]; }

 private:
  ChannelInfo *m_entries = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
  uint32_t m_growBy;
};
