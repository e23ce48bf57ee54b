// Tick position ranges, channel entries and their array.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "messages/selection/selection.h"

namespace {

TEST(Selection, NormalisedRangeOrdersByBlockThenOffset) {
  struct Case {
    TickPosition s, e, start, end;
  } cases[] = {
      {{5, 1}, {3, 2}, {5, 1}, {3, 2}},  // later block: kept
      {{3, 2}, {5, 1}, {5, 1}, {3, 2}},  // earlier block: swapped
      {{9, 1}, {4, 1}, {4, 1}, {9, 1}},  // same block, smaller offset: swapped
      {{-1, 0}, {-5, 0}, {-5, 0}, {-1, 0}},
  };
  for (const Case &c : cases) {
    NormalisedTickPositionRange n;
    // Set is called through the base reference, so the swapped results hold only if the call
    // dispatches to the derived type. The plain range below keeps the order it was given.
    TickPositionRange &r = n;
    r.Set(c.s, c.e);
    EXPECT_EQ(n.start, c.start);
    EXPECT_EQ(n.end, c.end);
    TickPositionRange plain;
    plain.Set(c.s, c.e);
    EXPECT_EQ(plain.start, c.s);
  }
  NormalisedTickPositionRange n;
  n.Set({1, 1}, {2, 2});
  n.Clear();
  EXPECT_TRUE(n.start.IsUnset() && n.end.IsUnset());
}

TEST(Selection, EntriesAndTheirGrowth) {
  ChannelInfo e(4);
  EXPECT_EQ(e.channel, 4u);
  EXPECT_EQ(e.prefixIndex, 1u);
  // The bit pattern is compared because a NaN never equals itself, so EXPECT_EQ on the double
  // would fail.
  EXPECT_EQ(std::bit_cast<uint64_t>(e.unitsScale), 0x7FF8700000000000u);
  EXPECT_TRUE(std::isnan(e.fullRangeTop));

  SelectionContainer c;
  EXPECT_EQ(c.GetCapacity(), 32u);
  ASSERT_TRUE(c.SetCount(32));
  EXPECT_EQ(c.GetCapacity(), 32u);
  // This name marks an entry before the growth, to show that the contents move to the new storage.
  c[3].unitName = u"mV";
  ASSERT_TRUE(c.SetCount(33));
  // Growing by half gives 32 + 16 = 48, which beats 33 rounded down to 8, plus 8, which is 40.
  EXPECT_EQ(c.GetCapacity(), 48u);
  EXPECT_EQ(c[32].channel, 32u);
  EXPECT_EQ(c[3].unitName.ToStdWString(), u"mV");
  ASSERT_TRUE(c.SetCount(2));  // not above the count: nothing changes
  EXPECT_EQ(c.GetCount(), 33u);
  ASSERT_TRUE(c.SetCount(100));
  EXPECT_EQ(c.GetCapacity(), 104u);  // 100 rounded down to 8, plus 8, beats 72
  SelectionContainer copy(c);
  EXPECT_TRUE(copy[3].unitName.SharesWith(c[3].unitName));
  c.Clear();
  EXPECT_EQ(c.GetCount(), 0u);
  EXPECT_EQ(c.GetCapacity(), 104u);
  // A count this large is reported as a failure through the return value. The copy taken earlier
  // still has its 100 entries, since clearing the source does not reach it.
  EXPECT_FALSE(c.SetCount(0xFFFFFFF0u));
  EXPECT_EQ(copy.GetCount(), 100u);
}

}  // namespace
