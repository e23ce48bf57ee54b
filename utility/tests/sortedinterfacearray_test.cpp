/*
 * Checks an array of interface pointers that is sorted by one rule and matched by another. KeyLess
 * fixes the position of an item, and NameEqual picks among those with equal keys. Item counts its
 * references, so the tests can see when the array takes and drops them. The items live outside the
 * array and must outlive it.
 */
#include "utility/arrays/sortedinterfacearray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An element ordered by key and matched by name.
struct Item : public IUnknown {
  Item(int key, std::string name) : key(key), name(std::move(name)) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // Counts but never deletes, since the items are locals or vector elements. The starting count of
  // 1 stands for the test's own reference, so 2 means the array holds the item once.
  ULONG Release() override { return --refs; }
  int key;
  std::string name;
  ULONG refs = 1;
};

struct KeyLess {
  bool operator()(Item *a, Item *b) const { return a->key < b->key; }
};
struct NameEqual {
  bool operator()(Item *a, Item *b) const { return a->name == b->name; }
};

using Sorted = SortedInterfaceArray<Item, KeyLess, NameEqual>;
constexpr ULONG kNone = Sorted::kNotFound;

std::vector<std::string> Names(const Sorted &a) {
  std::vector<std::string> names;
  for (ULONG i = 0; i < a.GetCount(); ++i) names.push_back(a[i]->name);
  return names;
}

}  // namespace

TEST(SortedInterfaceArray, InsertKeepsOrderAndPutsEqualKeysLast) {
  std::vector<Item> items{{5, "a"}, {1, "b"}, {5, "c"}, {3, "d"}, {5, "e"}, {0, "f"}, {9, "g"}};
  std::vector<ULONG> at;
  {
    Sorted a;
    for (Item &item : items) at.push_back(a.InsertSorted(&item));
    // These are the positions at the time of each insertion: "d" enters at 1, and "f" later pushes
    // it to 2.
    EXPECT_EQ(at, (std::vector<ULONG>{0, 0, 2, 1, 4, 0, 6}));
    EXPECT_EQ(Names(a), (std::vector<std::string>{"f", "b", "d", "a", "c", "e", "g"}));
    for (const Item &item : items) EXPECT_EQ(item.refs, 2u) << item.name;

    Item probe(5, "x");
    // The sorted keys are 0 1 3 5 5 5 9, so the range for 5 runs from 3 up to, but not including,
    // 6.
    EXPECT_EQ(a.LowerBound(&probe), 3u);
    EXPECT_EQ(a.UpperBound(&probe), 6u);
  }
  for (const Item &item : items) EXPECT_EQ(item.refs, 1u) << "released with the array";
}

TEST(SortedInterfaceArray, FindMatchesOnlyInsideTheEqualRange) {
  Item a1(1, "a"), b2(2, "b"), c2(2, "c"), c2again(2, "c"), c3(3, "c");
  Sorted a;
  for (Item *p : {&a1, &b2, &c2, &c2again, &c3}) a.InsertSorted(p);

  struct Case {
    Item probe;
    ULONG expected;
  } cases[] = {
      {{2, "c"}, 2},      // the first of two matches
      {{2, "b"}, 1},      //
      {{1, "c"}, kNone},  // the name exists, but under other keys
      {{4, "c"}, kNone},  // past the end
      {{0, "a"}, kNone},  // before the start
  };
  for (Case &c : cases) EXPECT_EQ(a.Find(&c.probe), c.expected) << c.probe.key << c.probe.name;
  // The name "c" already occurs at 2 and 3, but the entry with key 3 is at 4.
  EXPECT_EQ(a.FindByName(&c3), 4u);
  EXPECT_EQ(a.Find(nullptr), kNone);
  EXPECT_EQ(Sorted().Find(&a1), kNone);
}

TEST(SortedInterfaceArray, AddByNameReplacesAMatchAndElseInserts) {
  Item old(2, "v"), other(2, "w"), replacement(2, "v"), fresh(2, "z");
  Sorted a;
  a.InsertSorted(&old);
  a.InsertSorted(&other);

  // The match is replaced in its slot: the array drops its reference to the old item and takes one
  // on the new.
  EXPECT_EQ(a.AddByName(&replacement), 0u);
  EXPECT_EQ(a[0], &replacement);
  EXPECT_EQ(old.refs, 1u);
  EXPECT_EQ(replacement.refs, 2u);

  EXPECT_EQ(a.AddByName(&fresh), 2u);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"v", "w", "z"}));
}

TEST(SortedInterfaceArray, NullIsRefused) {
  Sorted a;
  // Null must be turned away before any comparison, because both comparers dereference their
  // arguments.
  EXPECT_EQ(a.InsertSorted(nullptr), kNone);
  EXPECT_EQ(a.AddByName(nullptr), kNone);
  EXPECT_EQ(a.GetCount(), 0u);
}
