/*
 * Checks two COM enumeration helpers with fakes whose reference counts can be read: an enumerator
 * made from an interface array, and a buffer that pulls items from an enumerator in batches. The
 * fakes' Release only decrements a number, so items can live on the stack or in a vector and still
 * be inspected after their last release. Source hands out referenced items and logs the size of
 * each request; KeyedSource wraps it and logs a key as well. The tests follow the counts from
 * their starting value of 1, which stands for the test's own reference, and a return to 1 shows
 * that the helper gave back what it took.
 */
#include "utility/arrays/interfaceenum.h"
#include "utility/arrays/interfaceenumbuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item : public IUnknown {
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

QV_DEFINE_IID(IEnumItems, "{6C1B2E3A-9D41-4F7B-8E2C-3A5D7F9B1C24}");
struct DECLSPEC_NOVTABLE IEnumItems : public IUnknown {
  STDMETHOD(Next)(ULONG count, Item **items, ULONG *fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumItems **copy) PURE;
};

using Enum = InterfaceEnum::EnumArray<IEnumItems, Item>;

}  // namespace

TEST(InterfaceEnum, NextSkipResetAndCloneOverASnapshot) {
  Item items[3];
  InterfaceArray<Item> source;
  for (Item &i : items) {
    // This reference is handed over to the array by Add. With the item's own 1 it makes 2; the
    // enumerator adds a third, and emptying the array takes one away, which leaves the 2 expected
    // below.
    i.AddRef();
    source.Add(&i);
  }
  Enum *e = Enum::Make(source);
  source.SetSize(0);  // the enumerator keeps its own references
  for (const Item &i : items) EXPECT_EQ(i.refs, 2u);

  Item *got[4] = {};
  // Starts at a value Next could not report here, so an unwritten count would show.
  ULONG fetched = 9;
  EXPECT_EQ(e->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1], &items[1]);
  // Three holders: the test, the enumerator's snapshot and the pointer just returned in got, which
  // the caller must release.
  EXPECT_EQ(items[1].refs, 3u);
  got[0]->Release();
  got[1]->Release();

  IEnumItems *clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(items[2].refs, 3u);  // the clone's own copy
  // The clone starts at index 2, so only one of the four requested items is left and the short
  // result is S_FALSE, not an error.
  EXPECT_EQ(clone->Next(4, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);  // at the same position
  EXPECT_EQ(got[0], &items[2]);
  got[0]->Release();
  clone->Release();

  // A null fetched pointer is accepted only when a single item is asked for, since otherwise the
  // caller could not learn how many slots were filled.
  EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER);
  // Skipping beyond the end still moves there, which is why the following Next finds nothing.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, got, nullptr), S_FALSE);
  e->Reset();
  // Skipping exactly the three items there are is a full success; S_FALSE is for fewer than asked.
  EXPECT_EQ(e->Skip(3), S_OK);
  e->Reset();
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], &items[0]);
  got[0]->Release();

  void *asked = nullptr;
  EXPECT_EQ(e->QueryInterface(__uuidof(IEnumItems), &asked), S_OK);
  // Gives back the reference added by the successful QueryInterface. The failed one below adds
  // none, so the next Release drops the reference from Make and ends the enumerator together with
  // its snapshot.
  e->Release();
  EXPECT_EQ(e->QueryInterface(IID_IDispatch, &asked), E_NOINTERFACE);
  e->Release();
  for (const Item &i : items) EXPECT_EQ(i.refs, 1u);
}

namespace {

QV_DEFINE_IID(IEnumBufferItems, "{0B54F0C1-7E3A-4D8B-9C21-5F6A7B8C9D0E}");
struct DECLSPEC_NOVTABLE IEnumBufferItems : public IUnknown {
  STDMETHOD(Next)(ULONG count, Item **items, ULONG *fetched) PURE;
};

// Hands out its items in order and records each request's count.
struct Source final : public IEnumBufferItems {
  // The vector gets its full size here and does not grow later, so the item pointers handed out
  // stay valid for the life of the source.
  explicit Source(size_t n) : items(n) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Next(ULONG count, Item **out, ULONG *fetched) override {
    requests.push_back(count);
    ULONG n = 0;
    for (; n < count && position < items.size(); ++n) {
      out[n] = &items[position++];
      // The caller owns this reference and has to release it.
      out[n]->AddRef();
    }
    *fetched = overReport ? count + 5 : n;
    return n == count ? S_OK : S_FALSE;
  }
  std::vector<Item> items;
  size_t position = 0;
  std::vector<ULONG> requests;
  ULONG refs = 1;
  // When set, Next claims five more than were asked for, whatever it really wrote.
  bool overReport = false;
};

using Buffer = InterfaceEnumBuffer<IEnumBufferItems, Item>;

TEST(InterfaceEnumBuffer, WalksFortyItemsInBatchesOfSixteen) {
  Source source(40);
  {
    // Construction takes a reference on the source and already requests the first batch of 16.
    Buffer buffer(&source);
    EXPECT_EQ(source.refs, 2u);
    std::vector<Item *> seen;
    // The collected pointers carry no reference, because the buffer releases a batch when it moves
    // on. They are only compared by address, and the items themselves belong to the source.
    for (Item *item = nullptr; buffer.Next(item);) seen.push_back(item);
    ASSERT_EQ(seen.size(), 40u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], &source.items[i]);
    // 16, 16, 8, then one empty request ends the walk.
    EXPECT_EQ(source.requests, (std::vector<ULONG>{16, 16, 16, 16}));
    EXPECT_EQ(buffer.TotalCount(), 40u);
    EXPECT_EQ(buffer.LastResult(), S_FALSE);
    for (const Item &item : source.items) EXPECT_EQ(item.refs, 1u);  // each batch released

    // A smaller batch asks for exactly that many; the buffer holds them until the next.
    source.position = 0;
    source.requests.clear();
    EXPECT_TRUE(buffer.NextBatch(3));
    EXPECT_EQ(source.requests, (std::vector<ULONG>{3}));
    EXPECT_EQ(buffer.end() - buffer.begin(), 3);
    EXPECT_EQ(source.items[2].refs, 2u);
    // The total runs on across batches: 40 from the walk plus these 3.
    EXPECT_EQ(buffer.TotalCount(), 43u);
    // Reset does not rewind this source, whose position is now 3. The new batch therefore covers
    // indices 3 to 18, and item 2 is left with the test's reference alone.
    buffer.Reset();
    EXPECT_EQ(source.items[2].refs, 1u);
    EXPECT_EQ(buffer.TotalCount(), 16u);  // cleared, then the first batch of 16
  }
  EXPECT_EQ(source.refs, 1u);
  for (const Item &item : source.items) EXPECT_EQ(item.refs, 1u);
}

TEST(InterfaceEnumBuffer, StopTextAndMissingSourceRequestNothing) {
  Source source(5);
  Buffer buffer(&source);
  // Drops the request made by the constructor, so that anything logged from here on comes from the
  // calls below.
  source.requests.clear();
  buffer.SetStopText(ZEL::String(u"stop"));
  EXPECT_FALSE(buffer.NextBatch(16));
  EXPECT_TRUE(source.requests.empty());
  EXPECT_EQ(source.items[0].refs, 1u);  // the first batch was released
  Item *item = nullptr;
  EXPECT_FALSE(buffer.Next(item));

  Buffer empty;
  EXPECT_FALSE(empty.Next(item));
  EXPECT_EQ(empty.TotalCount(), 0u);
}

TEST(InterfaceEnumBuffer, SourceReportingTooManyIsHeldToTheRequest) {
  Source source(2);
  source.overReport = true;
  Buffer buffer(&source);
  EXPECT_EQ(buffer.BatchCount(), 16u);  // reported 21, asked 16
  // The slots it did not fill are empty, and walking them reads no stale pointer.
  size_t n = 0, nulls = 0;
  // The bound on n is needed: this source reports a full batch even when it has nothing left, so a
  // walk without it would not end. Of the 16 slots 2 hold items, which leaves 14 nulls.
  for (Item *item = nullptr; n < 16 && buffer.Next(item); ++n) nulls += item == nullptr;
  EXPECT_EQ(nulls, 14u);
}

// A keyed source: each request carries the buffer's key.
QV_DEFINE_IID(IEnumKeyedItems, "{0B54F0C2-7E3A-4D8B-9C21-5F6A7B8C9D0E}");
struct DECLSPEC_NOVTABLE IEnumKeyedItems : public IUnknown {
  STDMETHOD(Next)(DWORD key, ULONG count, Item **items, ULONG *fetched) PURE;
};
// Reference counting is passed on to the inner source, so both share one count and the test can
// read it there.
struct KeyedSource final : public IEnumKeyedItems {
  explicit KeyedSource(size_t n) : inner(n) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return inner.AddRef(); }
  ULONG Release() override { return inner.Release(); }
  HRESULT Next(DWORD key, ULONG count, Item **out, ULONG *fetched) override {
    keys.push_back(key);
    return inner.Next(count, out, fetched);
  }
  Source inner;
  std::vector<DWORD> keys;
};

TEST(InterfaceEnumBuffer2, PassesItsKeyWithEveryBatch) {
  KeyedSource source(20);
  {
    // The key 7 is fixed at construction and goes out with the first batch, which is requested
    // right here.
    InterfaceEnumBuffer2<IEnumKeyedItems, Item> buffer(7, &source);
    size_t n = 0;
    for (Item *item = nullptr; buffer.Next(item);) ++n;
    EXPECT_EQ(n, 20u);
    // 16, 4, then one empty request ends the walk.
    EXPECT_EQ(source.inner.requests, (std::vector<ULONG>{16, 16, 16}));
    EXPECT_EQ(source.keys, (std::vector<DWORD>{7, 7, 7}));
    EXPECT_EQ(buffer.TotalCount(), 20u);
  }
  EXPECT_EQ(source.inner.refs, 1u);
  for (const Item &item : source.inner.items) EXPECT_EQ(item.refs, 1u);
}

}  // namespace
