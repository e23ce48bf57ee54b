/*
 * Checks how the arrays of channel ids, ranges, floats and flags size their blocks, fill new
 * elements and share storage. Count and capacity are read apart, since a block may be larger than
 * its contents. The id tests follow growth from an initial block and from none, and the range test
 * follows sharing between copies.
 */
#include "utility/arrays/channelarrays.h"

#include <gtest/gtest.h>

namespace {

TEST(ChannelIdArray, SetCountGrowsWithUnsetIds) {
  struct Case {
    ULONG count;
    ULONG capacity;
  };
  // From the initial block of 8: (3 * 8 + 1) / 2 = 12 loses to the multiple of 8 above n.
  for (const Case &c : {Case{10, 16}, Case{16, 24}, Case{8, 8}, Case{3, 8}}) {
    // An exact multiple moves on to the next one: 16 ends at 24, while 8 and 3 fit the initial
    // block.
    TChannelIdArrayInit ids;
    ASSERT_EQ(ids.GetCapacity(), 8u);
    ASSERT_EQ(ids.GetCount(), 0u);
    EXPECT_TRUE(ids.SetCount(c.count));
    EXPECT_EQ(ids.GetCount(), c.count);
    EXPECT_EQ(ids.GetCapacity(), c.capacity) << c.count;
    for (const TChannelId &id : ids) {
      EXPECT_EQ(id.low, 0x80000000u);
      EXPECT_EQ(id.high, 0xC0000000u);
    }
  }
}

TEST(ChannelIdArray, SetCountBelowCountKeepsEverything) {
  TChannelIdArrayInit ids;
  ids.SetCount(5);
  ids[2] = {7, 0x40000000};
  // A smaller count succeeds without shrinking: five elements remain, including the one at index
  // 2.
  EXPECT_TRUE(ids.SetCount(2));
  EXPECT_EQ(ids.GetCount(), 5u);
  EXPECT_EQ(ids.GetCapacity(), 8u);
  EXPECT_EQ(ids[2], (TChannelId{7, 0x40000000}));
}

TEST(ChannelIdArray, AppendGrowsGeometricallyFromEight) {
  TChannelIdArray ids;
  EXPECT_EQ(ids.GetCapacity(), 0u);
  std::vector<ULONG> capacities;
  for (DWORD i = 0; i < 20; ++i) {
    ids.Add({i, 0});
    if (capacities.empty() || capacities.back() != ids.GetCapacity())
      capacities.push_back(ids.GetCapacity());
  }
  // Growth is (3 * n + 1) / 2 in integers: 8 gives 12, 12 gives 18 and 18 gives 27.
  EXPECT_EQ(capacities, (std::vector<ULONG>{8, 12, 18, 27}));
  for (DWORD i = 0; i < 20; ++i) EXPECT_EQ(ids[i].low, i);
}

TEST(ChannelRangeArray, MadeFullScaleAndUnshared) {
  ChannelRangeArray ranges(3);
  ASSERT_EQ(ranges.GetCount(), 3u);
  for (const ChannelMLRange &r : ranges) EXPECT_EQ(r, (ChannelMLRange{32000.0, -32000.0}));
  EXPECT_FALSE(ranges.IsShared());
  {
    // Copying shares the block until the inner scope ends.
    ChannelRangeArray copy = ranges;
    EXPECT_TRUE(ranges.IsShared());
  }
  EXPECT_FALSE(ranges.IsShared());
  EXPECT_EQ(ChannelRangeArray(0).GetCount(), 0u);
}

TEST(ElementArrays, CapacityConstructorsMakeEmptyBlocks) {
  FloatArray floats(5);
  ChannelRangeList ranges(7);
  FlagArray flags(9);
  EXPECT_EQ(floats.GetCapacity(), 5u);
  EXPECT_EQ(ranges.GetCapacity(), 7u);
  EXPECT_EQ(flags.GetCapacity(), 9u);
  EXPECT_EQ(floats.GetCount() + ranges.GetCount() + flags.GetCount(), 0u);
  flags.Add(true);
  floats.Add(1.5f);
  EXPECT_TRUE(flags[0]);
  EXPECT_EQ(floats[0], 1.5f);
}

}  // namespace
