// Dates in the user's short date picture.
#include "utility/locale/localedate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "utility/text/stringstream.h"
#include "utility/tests/locale_pin.h"
#include "utility/tests/print_string.h"

using ZEL::String;
using ZEL::testing::PinnedLocale;

namespace {

// The stream is made on each call, after the caller has pinned its locale.
String DateText(double seconds) {
  ZEL::OStringStream out;
  ZEL::WriteLocaleDate(out, seconds);
  return out.str();
}

TEST(LocaleDate, TheShortDatePictureOfTheUsersLocaleAndNothingUpTo1970) {
  // 29 February 2024, 13:05.
  const double leapDay = 1709211900.0;
  {
    PinnedLocale us("en_US");
    const std::u16string picture = ZEL::ShortDatePicture().ToStdWString();
    ASSERT_FALSE(picture.empty());
    std::u16string expected = picture;
    // Longer tokens come first, so that "MM" or "dd" is not eaten by the single letters. With a
    // picture of M/d/yyyy the first pass gives M/d/2024, the two-letter passes find nothing, and
    // the last two give 2/29/2024.
    for (auto [from, to] : {std::pair<std::u16string, std::u16string>{u"yyyy", u"2024"},
                            {u"MM", u"02"},
                            {u"dd", u"29"},
                            {u"M", u"2"},
                            {u"d", u"29"}})
      if (size_t at = expected.find(from); at != std::u16string::npos)
        expected.replace(at, from.size(), to);
    EXPECT_EQ(DateText(leapDay).ToStdWString(), expected)
        << String::FromStdWString(picture).ToUtf8();
  }
  {
    PinnedLocale de("de_DE");
    EXPECT_EQ(DateText(leapDay), String(u"29.02.2024"));
  }
  EXPECT_EQ(DateText(0), String());
  EXPECT_EQ(DateText(-86400), String());
  // NaN needs its own case because every ordered comparison with it is false, so a plain check for
  // values up to zero would let it through.
  EXPECT_EQ(DateText(NAN), String());
}

}  // namespace
