// The per-stream tables of shared objects: numbers in order of first writing, one reference
// per object, released with the table or a reset of the stream.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "storage/binstream.h"

namespace {

class Counted : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **o) override {
    *o = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  int refs = 1;
};

}  // namespace

TEST(HandleTables, SaveMapNumbersObjectsOnceAcrossSharedBuckets) {
  std::vector<Counted> objects(300);
  {
    ZEL::SaveHandleMap map;
    for (size_t i = 0; i < objects.size(); ++i) {
      EXPECT_EQ(map.Find(&objects[i]), 0u);
      EXPECT_EQ(map.Add(&objects[i]), DWORD(i + 1));
    }
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(map.Find(&objects[i]), DWORD(i + 1));
    EXPECT_EQ(map.Count(), 300u);
    EXPECT_EQ(objects[7].refs, 2);
    // Addresses 1023 * 16 apart share a bucket.
    EXPECT_EQ(ZEL::SaveHandleMap::BucketOf(reinterpret_cast<void *>(0x1000)),
              ZEL::SaveHandleMap::BucketOf(reinterpret_cast<void *>(0x1000 + 1023 * 16)));
  }
  for (const Counted &c : objects) EXPECT_EQ(c.refs, 1);
}

TEST(HandleTables, LoadArrayHoldsItsObjectsAndStreamsOwnTheirTables) {
  Counted a, b;
  {
    ZEL::LoadHandleArray array;
    array.Add(&a);
    array.Add(&b);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_EQ(array.At(1), &b);
    EXPECT_EQ(array.At(2), nullptr);
    EXPECT_EQ(a.refs, 2);
  }
  EXPECT_EQ(a.refs, 1);
  EXPECT_EQ(b.refs, 1);

  std::stringbuf buffer(std::ios::out | std::ios::binary);
  ZEL::BinOStream out(&buffer, false);
  EXPECT_FALSE(out.HasHandleMap());
  out.HandleMap().Add(&a);
  EXPECT_EQ(&out.HandleMap(), &out.HandleMap());
  EXPECT_EQ(a.refs, 2);
  out.Reset();  // a reset stream numbers its shared objects afresh
  EXPECT_FALSE(out.HasHandleMap());
  EXPECT_EQ(a.refs, 1);
}
