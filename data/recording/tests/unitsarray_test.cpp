/*
 * Checks that growing a units array fills it with the default conversion, and that a copy shares
 * storage until it is written, leaving the original unchanged.
 */
#include "data/recording/unitsarray.h"

#include <gtest/gtest.h>

TEST(UnitsArray, NewElementsHoldTheDefaultConversionAndCopiesShare) {
  ZELData::UnitsArray units;
  units.SetSize(3);
  UnitConvHandle defaults;
  UnitConvHandle::InitDefault(defaults);
  for (const UnitConvHandle &u : units) EXPECT_EQ(u.Get(), defaults.Get());

  ZELData::UnitsArray copy = units;
  EXPECT_TRUE(copy.SharesWith(units));
  copy.SetAt(1, UnitConvHandle());
  EXPECT_FALSE(copy.SharesWith(units));
  EXPECT_TRUE(copy[1].IsEmpty());
  EXPECT_EQ(units[1].Get(), defaults.Get());
}
