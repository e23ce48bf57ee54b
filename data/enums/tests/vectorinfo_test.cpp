// The vector description: its conversions between ticks, value offsets and vectors, and what
// a source without a description leaves.
#include "data/enums/vectorinfo.h"

#include <gtest/gtest.h>

namespace {

using namespace ZELData;

// The rate keeps its 1/1 ratio, zero origin and unit scale at first, so the early cases depend on
// the step, first offset and length alone.
TEST(VectorInfo, Conversions) {
  VectorInfo info;
  info.vectorLength = 256;
  info.rate.step = 256;
  // With step and length 256, tick 300 gives (300 + 256) / 256 = 2 vectors, so offset 512. With
  // the first vector at 1000 it gives (300 - 744) / 256 = -1, which is held at 0.
  struct Case {
    LONG first;
    LONGLONG tick;
    LONGLONG offset;
  } cases[] = {{0, 300, 512}, {0, 0, 256}, {0, 255, 256}, {1000, 0, 0}, {1000, 300, 0}};
  for (const Case &c : cases) {
    info.rate.first = c.first;
    EXPECT_EQ(info.TickToValueOffset(c.tick), c.offset) << c.first << " " << c.tick;
  }
  info.rate.first = 0;
  // The middle of vector 2: 256 x 2 + 128 = 640.
  EXPECT_EQ(info.VectorToTick(2), 640);
  EXPECT_EQ(info.TickToVector(640), 2);
  // The rate and the scale enter both ways.
  info.rate.numerator = 1;
  info.rate.denominator = 2;
  info.rate.scale = 2.0;
  // Out: 640 x 2.0 / 0.5 = 2560. Back: (2560 x 0.5 / 2.0 - 128) / 256 = 2.
  EXPECT_EQ(info.VectorToTick(2), 2560);
  EXPECT_EQ(info.TickToVector(2560), 2);
  // A description without a step has no vector positions.
  info.rate.step = 0;
  EXPECT_EQ(info.TickToValueOffset(300), 0);
  EXPECT_EQ(info.TickToVector(300), 0);
}

TEST(VectorInfo, SourceWithoutDescriptionKeepsTheDefaults) {
  VectorInfo info;
  info.ReadFrom(nullptr);
  // Refuses every interface, so ReadFrom returns before it changes a field, as it does for null.
  struct NoInfo final : qv::ImmortalObject<IUnknown> {
    STDMETHODIMP QueryInterface(REFIID, void **object) override {
      *object = nullptr;
      return E_NOINTERFACE;
    }
  } source;
  info.ReadFrom(&source);
  EXPECT_EQ(info.dimCount, 0u);
  EXPECT_EQ(info.vectorLength, 1u);
  EXPECT_EQ(info.rate.numerator, 1);
  EXPECT_EQ(info.rate.denominator, 1);
  DWORD size = 0;
  EXPECT_EQ(info.DimSize(-1, &size), S_OK);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(info.DimSize(0, &size), E_INVALIDARG);
  // No inner object is set, so the shim can answer for its own two interfaces only.
  VectorDataEnumShim *shim = new VectorDataEnumShim(info, Rational(1, 1), 0);
  LONGLONG out = 0;
  EXPECT_EQ(shim->TickToValueOffset(5, nullptr), E_FAIL);
  EXPECT_EQ(shim->TickToValueOffset(5, &out), S_OK);
  IUnknown *unknown = nullptr;
  EXPECT_EQ(shim->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  unknown->Release();
  EXPECT_EQ(shim->QueryInterface(IID_IEnumVectorFloatEx, reinterpret_cast<void **>(&unknown)),
            E_NOINTERFACE);
  shim->Release();
}

}  // namespace
