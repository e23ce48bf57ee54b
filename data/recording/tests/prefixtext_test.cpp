// The prefixed unit text over the SI prefix table.
#include <gtest/gtest.h>

#include "data/recording/prefixtext.h"

namespace {

using ZEL::String;
using ZEL::UnitInfo;

TEST(PrefixedUnitText, PutsThePrefixCharacterDirectlyBeforeTheName) {
  const UnitInfo volt(0, 1, String(u"V"));
  // Index 8 is the bare unit between m at 7 and k at 9. Indices 0 and 1 and those outside the
  // table, here -1, 15 and both 32-bit extremes, must leave the plain name and not read past the
  // table.
  const struct {
    INT32 index;
    const char16_t *text;
  } cases[] = {
      {0, u"V"},       {1, u"V"},  {8, u"V"},          {2, u"aV"},
      {6, u"\u00b5V"}, {7, u"mV"}, {9, u"kV"},         {14, u"EV"},
      {-1, u"V"},      {15, u"V"}, {0x7FFFFFFF, u"V"}, {INT32(0x80000000), u"V"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ZEL::GetPrefixedUnitText(volt, c.index), String(c.text)) << c.index;
}

TEST(PrefixedUnitText, AnEmptyNameGivesNoTextForAnyIndex) {
  const UnitInfo none(0, 6, String());
  for (INT32 index : {-1, 0, 1, 6, 8, 14, 15})
    EXPECT_TRUE(ZEL::GetPrefixedUnitText(none, index).IsEmpty()) << index;
}

TEST(PrefixedUnitText, LeavesTheUnitAlone) {
  const UnitInfo unit(3, 7, String(u"mmHg"));
  // The index passed in decides, not the 7 stored in the unit.
  EXPECT_EQ(ZEL::GetPrefixedUnitText(unit, 9), String(u"kmmHg"));
  EXPECT_EQ(unit.name, String(u"mmHg"));
  EXPECT_EQ(unit.prefixIndex, 7);
}

}  // namespace
