// Default page names, the base and number of a name, and unique names.
#include <gtest/gtest.h>

#include "data/pages/pagenames.h"

namespace {

using namespace ZELData;

// Checks the page-naming helpers against fixed expectations. The display and splitting tests run
// tables of independent cases, while the registry test is one ordered sequence in which each
// registered name changes the answers that follow.
TEST(PageNames, DefaultNamesAndCountSuffix) {
  struct Case {
    const char16_t *stored;
    // Page and sub-page indexes count from zero, and a sub of -1 means the page itself. With 5
    // sub-pages and 3 accepted the suffix is "(3/5)"; with all 4 accepted it is just "(4)".
    LONG flags, page, sub, shownPage, shownSub, subPages, accepted;
    const char16_t *expected;
    bool isDefault;
  } cases[] = {
      {u"", 0, 2, -1, 2, -1, 1, 1, u"page 3", true},
      {u"", 0, 2, -1, 2, -1, 4, 4, u"page 3 (4)", true},
      {u"", 0, 2, -1, 2, -1, 4, 3, u"page 3 (3/4)", true},
      {u"", kNameWithoutCount, 2, -1, 2, -1, 4, 3, u"page 3", true},
      {u"", 0, 2, 0, 2, 0, 4, 4, u"subpage 1", true},
      {u"Trial", 0, 2, -1, 2, -1, 5, 3, u"Trial (3/5)", false},
      {u"Sweep", 0, 2, 1, 2, 1, 5, 3, u"Sweep", false},
      // A filtered page shows its number in the page list.
      {u"", 0, 0, -1, 7, -1, 1, 1, u"page 8", true},
  };
  for (const Case &c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
    // fails.
    bool isDefault = !c.isDefault;
    const ZEL::String name =
        ShownPageName(ZEL::String(c.stored), c.flags, c.page, c.sub, c.shownPage, c.shownSub,
                      c.subPages, c.accepted, &isDefault);
    EXPECT_EQ(name.ToStdWString(), std::u16string(c.expected));
    EXPECT_EQ(isDefault, c.isDefault) << name.ToUtf8();
  }
}

TEST(PageNames, SplitAndJoin) {
  struct Case {
    const char16_t *name, *base;
    // 0 means no number was split off: "Trial12" has no space before its digits and stays whole.
    // Too large a number saturates at 0x7FFFFFFF.
    LONG number;
  } cases[] = {
      {u"page 12", u"page", 12},
      {u"Trial", u"Trial", 0},
      {u"Trial12", u"Trial12", 0},
      {u"12", u"12", 0},
      {u"a b 3", u"a b", 3},
      {u"x ", u"x ", 0},
      {u"", u"", 0},
      {u" 7", u"", 7},
      {u"big 99999999999", u"big", 0x7FFFFFFF},
  };
  for (const Case &c : cases) {
    ZEL::String base;
    LONG n = -1;
    SplitPageName(ZEL::String(c.name), &base, &n);
    EXPECT_EQ(base.ToStdWString(), std::u16string(c.base)) << ZEL::String(c.name).ToUtf8();
    EXPECT_EQ(n, c.number);
  }
  EXPECT_EQ(JoinPageName(u"Trial", 0).ToStdWString(), u"Trial");
  EXPECT_EQ(JoinPageName(u"Trial", 3).ToStdWString(), u"Trial 3");
}

TEST(PageNames, RegistryMakesNamesUnique) {
  PageNameRegistry r;
  EXPECT_EQ(r.NextNumber(u"Trial"), 0);
  const auto name = [&](const char16_t *wanted) {
    const ZEL::String u = r.MakeUnique(ZEL::String(wanted));
    r.Register(u);
    return u.ToStdWString();
  };
  EXPECT_EQ(name(u"Trial"), u"Trial");
  // The plain name holds number 0, so numbering goes on at 2, whatever the letter case.
  EXPECT_EQ(r.NextNumber(u"trial"), 2);
  EXPECT_EQ(name(u"TRIAL"), u"TRIAL 2");
  // Number 2 is already held by "TRIAL 2", so the wanted "Trial 2" moves to 3.
  EXPECT_EQ(name(u"Trial 2"), u"Trial 3");
  EXPECT_EQ(r.Count(), 3u);
  r.Unregister(u"trial 3");
  EXPECT_EQ(r.Count(), 2u);
  // Removing a number that was not registered leaves the count alone.
  r.Unregister(u"Trial 9");
  EXPECT_EQ(r.Count(), 2u);

  PageNameRegistry only;
  only.Register(u"Trial");
  EXPECT_EQ(only.MakeUnique(u"Trial 1").ToStdWString(), u"Trial 1");
  EXPECT_FALSE(only.IsUsed(u"Trial", 1));
  EXPECT_TRUE(only.IsUsed(u"trial", 0));
  // An empty name is not entered.
  only.Register(u"");
  EXPECT_EQ(only.Count(), 1u);
  // Registering a name already taken enters it under the next number.
  only.Register(u"Trial");
  EXPECT_TRUE(only.IsUsed(u"Trial", 2));
}

}  // namespace
