// One message exception: the utility library's xmsg is the framework's, so the name stays
// unambiguous with both headers and the framework's namespace in use.
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/owl/app/except.h"
#include "utility/text/zelstring.h"

using namespace owl;

static_assert(std::is_same_v<xmsg, owl::xmsg> && std::is_same_v<::xmsg, owl::xmsg>);

TEST(Xmsg, TheSystemAndTheFrameworkThrowOneClass) {
  try {
    ZEL::String::FromWideN(u"abc", -1);
    FAIL() << "no exception";
  } catch (const xmsg &e) {
    EXPECT_EQ(e.why(), "ZEL::String size too big");
  }
  try {
    TXOwl::Raise(u"framework failure");
    FAIL() << "no exception";
  } catch (const xmsg &e) {
    EXPECT_STREQ(e.what(), "framework failure");
  }
  EXPECT_STREQ(xmsg(static_cast<const char *>(nullptr)).what(), "");
}
