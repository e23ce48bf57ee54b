#include "utility/interfaceenum.h"

#include <gtest/gtest.h>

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
    i.AddRef();
    source.Add(&i);
  }
  Enum *e = Enum::Make(source);
  source.SetSize(0);  // the enumerator keeps its own references
  for (const Item &i : items) EXPECT_EQ(i.refs, 2u);

  Item *got[4] = {};
  ULONG fetched = 9;
  EXPECT_EQ(e->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1], &items[1]);
  EXPECT_EQ(items[1].refs, 3u);
  got[0]->Release();
  got[1]->Release();

  IEnumItems *clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(items[2].refs, 3u);  // the clone's own copy
  EXPECT_EQ(clone->Next(4, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);  // at the same position
  EXPECT_EQ(got[0], &items[2]);
  got[0]->Release();
  clone->Release();

  EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER);
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, got, nullptr), S_FALSE);
  e->Reset();
  EXPECT_EQ(e->Skip(3), S_OK);
  e->Reset();
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], &items[0]);
  got[0]->Release();

  void *asked = nullptr;
  EXPECT_EQ(e->QueryInterface(__uuidof(IEnumItems), &asked), S_OK);
  e->Release();
  EXPECT_EQ(e->QueryInterface(IID_IDispatch, &asked), E_NOINTERFACE);
  e->Release();
  for (const Item &i : items) EXPECT_EQ(i.refs, 1u);
}
