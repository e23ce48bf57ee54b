/*
 * Checks the pointer, interface, owning and value arrays for capacity growth, range handling and
 * who releases an element. Counted logs releases, Owned counts deletions and PlainArray counts the
 * slots it is told to release, so ownership shows up as plain numbers. The expected capacities and
 * counts follow from the exact order of calls in each test; inserting a step shifts the later
 * ones.
 */
#include "utility/arrays/arrays.h"

#include <gtest/gtest.h>

#include "utility/tests/print_string.h"

#include <vector>

namespace {

// An interface that records the order of its releases.
struct Counted : public IUnknown {
  Counted(int id, std::vector<int> *log) : id(id), log(log) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    if (log) log->push_back(id);
    return --refs;
  }
  int id;
  std::vector<int> *log;
  // Starts with the creator's reference. Release only counts down and never deletes, so a Counted
  // can live on the stack and be examined after the arrays are gone.
  ULONG refs = 1;
};

struct Owned {
  explicit Owned(int *deleted) : deleted(deleted) {}
  virtual ~Owned() { ++*deleted; }
  int *deleted;
};

// A plain pointer array that counts what it is asked to release.
class PlainArray : public CArrayVoidP {
 public:
  PlainArray(ULONG capacity, ULONG growBy, bool geometric)
      : CArrayVoidP(capacity, 0, growBy, true, geometric) {}
  // The range is half-open: shrinking from 40 to 20 elements passes 20 and 40 and counts 20.
  void ReleaseRange(ULONG from, ULONG to) override { released += to - from; }
  ULONG released = 0;
};

// Makes recognizable pointer values from small numbers; they are compared but never dereferenced.
void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }

}  // namespace

TEST(Arrays, GeometricGrowthByHalf) {
  IUnknownArray a(0);
  std::vector<ULONG> capacities;
  Counted item(0, nullptr);
  for (int i = 0; i < 20; ++i) {
    // Add takes over one reference, so each round supplies one. The count reaches 21, and emptying
    // the array brings it back to the creator's 1.
    item.AddRef();
    a.Add(&item);
    if (capacities.empty() || capacities.back() != a.GetCapacity())
      capacities.push_back(a.GetCapacity());
  }
  // Each step adds half: 8 + 4, 12 + 6, 18 + 9. The twentieth element fits in 27.
  EXPECT_EQ(capacities, (std::vector<ULONG>{8, 12, 18, 27}));
  a.SetSize(0);
  EXPECT_EQ(item.refs, 1u);
}

TEST(Arrays, FixedStepGrowth) {
  PlainArray a(10, 10, false);
  for (uintptr_t i = 1; i <= 11; ++i) a.Add(P(i));
  EXPECT_EQ(a.GetCapacity(), 20u);
  // Two fixed steps are visible: the eleventh element took 10 to 20, and 25 elements take it to
  // 30. The slots added by GrowTo must read as null.
  a.GrowTo(25);
  EXPECT_EQ(a.GetCapacity(), 30u);
  EXPECT_EQ(a.GetCount(), 25u);
  for (ULONG i = 11; i < 25; ++i) EXPECT_EQ(a.GetAt(i), nullptr);
  EXPECT_EQ(a.GetAt(10), P(11));
  EXPECT_THROW(PlainArray(4, 0, false), std::invalid_argument);
}

TEST(Arrays, SetSizeHalvesAtAQuarter) {
  PlainArray a(64, 8, true);
  a.GrowTo(40);
  // 20 is still above a quarter of 64, so the capacity stays.
  a.SetSize(20);
  EXPECT_EQ(a.GetCapacity(), 64u);
  EXPECT_EQ(a.released, 20u);
  PlainArray b(64, 8, true);
  b.GrowTo(40);
  b.ElementAt(0) = P(7);
  // 1 is far below the quarter, yet one call halves only once, from 64 to 32.
  b.SetSize(1);
  EXPECT_EQ(b.GetCapacity(), 32u);
  EXPECT_EQ(b.released, 39u);
  EXPECT_EQ(b.GetAt(0), P(7));
  // The grow-by value is the floor: no halving below it.
  PlainArray c(16, 8, true);
  c.GrowTo(10);
  c.SetSize(1);
  EXPECT_EQ(c.GetCapacity(), 8u);
  c.GrowTo(5);
  c.SetSize(1);
  EXPECT_EQ(c.GetCapacity(), 8u);
}

TEST(Arrays, RemoveRangeAndInsertAt) {
  PlainArray a(0, 8, true);
  for (uintptr_t i = 0; i < 6; ++i) a.Add(P(i + 1));
  // An empty range is refused and releases nothing, which the released count further down relies
  // on.
  EXPECT_FALSE(a.RemoveRange(3, 3, true));
  EXPECT_EQ(a.GetCount(), 6u);
  // An index may equal the count, which appends, but not exceed it: with six elements 7 fails and
  // 6 works.
  EXPECT_FALSE(a.InsertAt(7, P(99)));
  EXPECT_TRUE(a.InsertAt(6, P(7)));
  EXPECT_EQ(a.GetAt(6), P(7));
  EXPECT_TRUE(a.InsertAt(0, P(100)));
  EXPECT_EQ(a.GetAt(0), P(100));
  EXPECT_EQ(a.GetAt(1), P(1));
  // The end is cut to the count. Of the eight elements, those from index 2 on go, which makes six
  // releases.
  EXPECT_TRUE(a.RemoveRange(2, 100, true));
  EXPECT_EQ(a.GetCount(), 2u);
  EXPECT_EQ(a.released, 6u);
  // ElementAt past the end grows the array, so index 30 makes 31 elements with the new ones null.
  void *&slot = a.ElementAt(30);
  EXPECT_EQ(a.GetCount(), 31u);
  EXPECT_EQ(slot, nullptr);
  EXPECT_GE(a.GetCapacity(), 31u);
}

TEST(Arrays, InterfaceArrayReferences) {
  std::vector<int> log;
  Counted a(1, &log), b(2, &log), c(3, &log);
  {
    InterfaceArray<IUnknown> arr;
    arr.Add(&a);  // takes over the callers' references
    arr.Add(nullptr);
    arr.Add(&b);
    arr.Add(&c);
    {
      IUnknownArray copy(arr);
      EXPECT_EQ(a.refs, 2u);
      EXPECT_EQ(copy.GetCount(), 4u);
    }
    EXPECT_EQ(a.refs, 1u);
    // Drops the releases made by the copy, which held references of its own.
    log.clear();
    InterfaceArray<IUnknown> other;
    EXPECT_FALSE(other.InsertArrayAt(1, arr, 2));
    EXPECT_FALSE(other.InsertArrayAt(0, arr, 0));
    EXPECT_FALSE(other.InsertArrayAt(0, arr, 9));  // more than the source holds
    EXPECT_TRUE(other.InsertArrayAt(0, arr, 3));
    EXPECT_EQ(b.refs, 2u);
    // The source is the array being changed, so its four elements must be taken as they were
    // before the insertion: [a, a, null, b, c, null, b, c].
    EXPECT_TRUE(arr.InsertArrayAt(1, arr, 4));  // from itself
    EXPECT_EQ(arr.GetCount(), 8u);
    EXPECT_EQ(arr[1], &a);
    arr.RemoveAt(0);
    arr.RemoveAt(100);
    EXPECT_EQ(arr.GetCount(), 7u);
    log.clear();
  }
  // Each array releases its last element first: other = [a, null, b], then
  // arr = [a, null, b, c, null, b, c].
  EXPECT_EQ(log, (std::vector<int>{2, 1, 3, 2, 3, 2, 1}));
  EXPECT_EQ(a.refs, 0u);
  EXPECT_EQ(b.refs, 0u);
  EXPECT_EQ(c.refs, 0u);
}

TEST(Arrays, OwningArraysDeleteOrForget) {
  int deleted = 0;
  {
    CIArray<Owned> owned;
    Owned *kept = new Owned(&deleted);
    owned.Add(new Owned(&deleted));
    owned.Add(kept);
    owned.Add(nullptr);
    EXPECT_EQ(owned.IndexOf(kept), 1u);
    Owned stranger(&deleted);
    EXPECT_EQ(owned.IndexOf(&stranger), 0xFFFFFFFFu);
    owned.RemoveAt(0);
    EXPECT_EQ(deleted, 1);
    owned.SetSize(0);
    EXPECT_EQ(deleted, 2);
    // On leaving the block the stranger is destroyed first, then the array deletes this one, which
    // takes the count from 2 to 4.
    owned.Add(new Owned(&deleted));
  }
  EXPECT_EQ(deleted, 4);  // the stranger and the last one
  deleted = 0;
  Owned a(&deleted), b(&deleted);
  {
    WeakInterfaceArray<Owned> weak;
    weak.Add(&a);
    weak.Add(&b);
    // The third argument turns ownership off, so emptying the array must leave a alone.
    CIArray<Owned> notOwning(0, 8, false);
    notOwning.Add(&a);
    notOwning.SetSize(0);
  }
  EXPECT_EQ(deleted, 0);
}

TEST(Arrays, ValueArrays) {
  ZEL::StringArray strings;
  ZEL::String shared(u"shared");
  for (int i = 0; i < 10; ++i) strings.Add(shared);
  strings.Add(strings[0]);  // an element of itself while growing
  EXPECT_EQ(strings.GetCount(), 11u);
  // Eleven elements and the local variable share one text.
  EXPECT_EQ(shared.RefCount(), 12);
  strings.RemoveAt(3);
  EXPECT_EQ(shared.RefCount(), 11);
  strings.RemoveAll();
  EXPECT_EQ(shared.RefCount(), 1);
  EXPECT_EQ(strings.GetCount(), 0u);

  CArrayCtorInit<ZEL::String, 0, 4> init;
  EXPECT_TRUE(init.GrowTo(6));
  EXPECT_EQ(init.GetCount(), 6u);
  EXPECT_EQ(init.GetCapacity(), 8u);
  EXPECT_TRUE(init[5].IsEmpty());
  // GrowTo never shrinks: a smaller size succeeds and leaves the six elements.
  EXPECT_TRUE(init.GrowTo(2));
  EXPECT_EQ(init.GetCount(), 6u);
}

TEST(Arrays, ValueArraysGrowByHalfOrByTheGrowBy) {
  auto capacities = [](auto &a) {
    std::vector<ULONG> seen{a.GetCapacity()};
    for (int i = 0; i < 20; ++i) {
      a.Add(i);
      if (seen.back() != a.GetCapacity()) seen.push_back(a.GetCapacity());
    }
    return seen;
  };
  CArrayCtor<int, 1, 1> small;
  // Half of an odd capacity is rounded up: 3 becomes 5 and 5 becomes 8.
  EXPECT_EQ(capacities(small), (std::vector<ULONG>{1, 2, 3, 5, 8, 12, 18, 27}));
  CArrayCtor<int, 0, 8> stepped;
  // Half of 0 would add nothing, so the grow-by of 8 makes the first block. After that halves
  // apply, even the 4 that is smaller than the grow-by.
  EXPECT_EQ(capacities(stepped), (std::vector<ULONG>{0, 8, 12, 18, 27}));
  EXPECT_EQ(stepped[19], 19);
}
