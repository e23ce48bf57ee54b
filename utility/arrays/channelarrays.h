// Element arrays the document code passes around: channel-id lists (growable, owning their
// block) and the copy-on-write float, channel-range and flag arrays.
//
// Elements move bytewise when a block grows, so every element kind here is trivially
// copyable. Threads: as CArrayCtor and AssignableArrayBase.
#pragma once

#include <type_traits>

#include "utility/arrays/arrays.h"
#include "utility/arrays/assignablearray.h"

// A channel id: two words. The unset value, (0x80000000, 0xC0000000), also means "no
// particular channel" where a channel id is passed.
struct TChannelId {
  DWORD low = 0x80000000u;
  DWORD high = 0xC0000000u;
  bool operator==(const TChannelId &) const = default;
};
inline constexpr TChannelId kUnsetChannelId{};
static_assert(sizeof(TChannelId) == 8 && std::is_trivially_copyable_v<TChannelId>);

// A list of channel ids: empty, capacity 0, growing by at least 8.
using TChannelIdArray = CArrayCtor<TChannelId, 0, 8>;

// The initialising form: starts with room for 8; SetCount grows it with unset ids.
class TChannelIdArrayInit : public CArrayCtorInit<TChannelId, 8, 8> {
 public:
  // Raises the count to n with unset ids; a smaller n changes nothing. A short block grows
  // to the larger of (3c + 1) / 2 and the multiple of 8 above n. False when it cannot.
  bool SetCount(ULONG n) { return GrowTo(n); }
};

// A channel's display range.
struct ChannelMLRange {
  double top;
  double bottom;
  bool operator==(const ChannelMLRange &) const = default;
};
static_assert(sizeof(ChannelMLRange) == 16);
inline constexpr ChannelMLRange kFullScaleRange{32000.0, -32000.0};

template <>
struct AssignableArrayInitTraits<ChannelMLRange> {
  static ChannelMLRange Make() { return kFullScaleRange; }
};

// n channel ranges, each full scale (32000, -32000).
class ChannelRangeArray : public AssignableArrayInit<ChannelMLRange, 1> {
 public:
  explicit ChannelRangeArray(uint32_t n) : AssignableArrayInit<ChannelMLRange, 1>(n) { SetSize(n); }
};

using FloatArray = AssignableArray<float>;
using ChannelRangeList = AssignableArray<ChannelMLRange>;
using FlagArray = AssignableArray<bool>;
