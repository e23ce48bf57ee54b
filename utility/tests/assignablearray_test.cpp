// Copy-on-write arrays: growth, sharing and the release of elements.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "utility/arrays/assignablearray.h"

namespace {

using Handle = std::shared_ptr<int>;
using Array = AssignableArray<Handle>;

}  // namespace

// A specialization must stand in a namespace enclosing its template, so the unnamed namespace is
// closed around it. It must also come before the first use of AssignableArrayIndexInit<int, 1>.
template <>
struct AssignableArrayIndexTraits<int> {
  // Squares show which index made an element: 2 gives 4, 3 gives 9.
  static int Make(uint32_t index) { return int(index * index); }
};

namespace {

TEST(AssignableArray, GrowsByHalfAndAtLeastToTheNextStep) {
  Array a(8);
  const struct {
    uint32_t size, capacity;
  } steps[] = {{8, 8}, {9, 16}, {16, 16}, {17, 24}, {40, 48}};
  // One array goes through all the steps, so each capacity depends on the one before. For 9, half
  // more than 8 is 12 but the next multiple of 8 is 16, and the larger wins; 16 then fits without
  // growing.
  for (const auto &s : steps) {
    a.SetSize(s.size);
    EXPECT_EQ(a.GetCount(), s.size);
    EXPECT_EQ(a.GetCapacity(), s.capacity) << s.size;
  }
  Array empty;
  empty.Add(Handle());
  EXPECT_EQ(empty.GetCapacity(), 8u);
}

TEST(AssignableArray, CopiesShareUntilOneChanges) {
  Handle one = std::make_shared<int>(1), two = std::make_shared<int>(2);
  Array a(8);
  a.Add(one);
  Array b = a;
  EXPECT_TRUE(b.SharesWith(a));
  EXPECT_EQ(one.use_count(), 2);  // one reference for the shared block

  // Writing to a shared block first gives b a block of its own, so a keeps its element.
  b.SetAt(0, two);
  EXPECT_FALSE(b.SharesWith(a));
  EXPECT_EQ(a[0], one);
  EXPECT_EQ(b[0], two);
  EXPECT_EQ(b.GetCapacity(), a.GetCapacity());

  Array c = a;
  c.SetSize(20);  // growing a shared block copies it
  EXPECT_EQ(a.GetCount(), 1u);
  EXPECT_EQ(c.GetCount(), 20u);
  // Held by the variable, a's block and c's new block.
  EXPECT_EQ(one.use_count(), 3);
  c.SetSize(0);
  // Emptying c gave up its hold on one, and b's block contains only two, so the variable and a
  // remain.
  c = b;
  EXPECT_EQ(one.use_count(), 2);
}

TEST(AssignableArray, ShrinkingAndEmptyingASharedBlockLeaveTheOtherCopy) {
  std::vector<Handle> items;
  Array a;
  for (int i = 0; i < 5; ++i) {
    items.push_back(std::make_shared<int>(i));
    a.Add(items.back());
  }
  Array shrunk = a, emptied = a;
  // All three arrays share one block here. Shrinking must copy the two kept elements and emptying
  // must let go of the block, without releasing anything a still uses.
  shrunk.SetSize(2);
  emptied.RemoveAll();
  EXPECT_EQ(a.GetCount(), 5u);
  EXPECT_EQ(shrunk.GetCount(), 2u);
  EXPECT_EQ(emptied.GetCount(), 0u);
  EXPECT_EQ(items[1].use_count(), 3);  // a's block and shrunk's
  EXPECT_EQ(items[4].use_count(), 2);
  // The other two have left the block, so a is its only holder.
  a.SetSize(1);  // unshared: releases the rest in place
  EXPECT_EQ(items[4].use_count(), 1);
  EXPECT_EQ(items[0].use_count(), 3);
}

TEST(AssignableArray, AddCopiesAnElementOfItsOwnBlock) {
  Array a(1);
  a.Add(std::make_shared<int>(7));
  a.Add(a[0]);  // the block moves while the value is read
  ASSERT_EQ(a.GetCount(), 2u);
  EXPECT_EQ(*a[1], 7);
  EXPECT_EQ(a[0], a[1]);
  // Both elements hold the same integer, and no reference is left behind in the old block.
  EXPECT_EQ(a[0].use_count(), 2);
}

TEST(AssignableArray, IndexPastTheCountThrows) {
  Array a;
  a.SetSize(2);
  // The index equal to the count is already out of range, and SetAt does not grow the array.
  EXPECT_THROW(a[2], XOutOfRange);
  EXPECT_THROW(a.SetAt(5, Handle()), XOutOfRange);
}

TEST(AssignableArray, IndexInitMakesEachNewElementFromItsIndex) {
  AssignableArrayIndexInit<int, 1> a;
  EXPECT_EQ(a.GetCapacity(), 1u);
  a.SetSize(3);
  // Cutting to one element and growing again must remake elements 1 to 3 from their indices.
  a.SetSize(1);
  a.SetSize(4);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 1, 4, 9}));
  AssignableArrayInit<int, 0> plain;
  plain.SetSize(2);
  EXPECT_EQ(std::vector<int>(plain.begin(), plain.end()), (std::vector<int>{0, 0}));
}

TEST(AssignableArray, CopiesOnManyThreadsReleaseTheBlockOnce) {
  Handle item = std::make_shared<int>(1);
  {
    Array source;
    source.Add(item);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&source] {
        for (int i = 0; i < 2000; ++i) {
          // Each round takes and drops two references to the block that all threads share. A lost
          // decrement would keep item alive at the end, and an extra one would free the block
          // under the source.
          Array copy = source;
          Array other = copy;
        }
      });
    // The threads use source by reference, so they must end before it leaves the scope.
    for (auto &t : threads) t.join();
    EXPECT_EQ(item.use_count(), 2);
  }
  EXPECT_EQ(item.use_count(), 1);
}

}  // namespace
