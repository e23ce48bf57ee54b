/*
 * Checks the GUID text functions, comparison and hash against two fixed values and the null GUID.
 * Formatting is tied to parsing by a round trip, and to the exact layout by a literal, since a
 * round trip alone would miss an error made the same way in both directions. Malformed texts go
 * through the parser and both API functions built on it.
 */
#include <gtest/gtest.h>

#include "platform/base/base.h"

namespace {

constexpr GUID kUnknown = qv::MakeGuid("{00000000-0000-0000-C000-000000000046}");
// Zero bytes and small values such as 0x00EF and 0x0E make dropped leading zeros visible.
constexpr GUID kSample = {
    0x1234ABCD, 0x00EF, 0xFA01, {0x00, 0x9B, 0xC7, 0xD5, 0x0E, 0xF1, 0x20, 0x3A}};

TEST(Guid, TextRoundTrip) {
  for (const GUID &g : {kUnknown, kSample, GUID_NULL}) {
    std::u16string text = qv::GuidToString(g);
    ASSERT_EQ(text.size(), 38u);
    auto back = qv::GuidFromString(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, g);
  }
  EXPECT_EQ(qv::GuidToNarrowString(kSample), "{1234ABCD-00EF-FA01-009B-C7D50EF1203A}");
  // Data4 follows text order, byte by byte: C0 opens the fourth group and 46 ends the fifth.
  EXPECT_EQ(kUnknown.Data4[0], 0xC0);
  EXPECT_EQ(kUnknown.Data4[7], 0x46);
}

TEST(Guid, ParsesEitherCaseAndFormatsUpper) {
  auto g = qv::GuidFromString(u"{1234abcd-00ef-fa01-009b-c7d50ef1203a}");
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, kSample);
  WCHAR buf[39];
  EXPECT_EQ(StringFromGUID2(*g, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{1234ABCD-00EF-FA01-009B-C7D50EF1203A}");
  // 38 holds the text but not its NUL, so the call refuses.
  EXPECT_EQ(StringFromGUID2(*g, buf, 38), 0);
}

TEST(Guid, RejectsMalformedTexts) {
  const char16_t *bad[] = {
      u"",
      u"1234ABCD-00EF-FA01-009B-C7D50EF1203A",     // no braces
      u"{1234ABCD-00EF-FA01-009B-C7D50EF1203A",    // no closing brace
      u"{1234ABCD-00EF-FA01-009B-C7D50EF1203A}x",  // trailing text
      u"{1234ABCD-00EF-FA01-009BC7D50EF1203A0}",   // dash misplaced
      u"{1234ABCD_00EF-FA01-009B-C7D50EF1203A}",   // wrong separator
      u"{1234ABCG-00EF-FA01-009B-C7D50EF1203A}",   // not hex
      u"{ 234ABCD-00EF-FA01-009B-C7D50EF1203A}",   // space
      u"{+234ABCD-00EF-FA01-009B-C7D50EF1203A}",   // sign
      u"(1234ABCD-00EF-FA01-009B-C7D50EF1203A)",   // parentheses
  };
  for (const char16_t *t : bad) {
    EXPECT_FALSE(qv::GuidFromString(t)) << qv::Utf16ToUtf8(t);
    // Starts non-null, so the check below proves that failure resets it.
    CLSID c = kSample;
    EXPECT_EQ(CLSIDFromString(t, &c), CO_E_CLASSSTRING) << qv::Utf16ToUtf8(t);
    EXPECT_EQ(c, CLSID_NULL);
    IID i;
    EXPECT_EQ(IIDFromString(t, &i), E_INVALIDARG);
  }
}

TEST(Guid, ApiFunctions) {
  CLSID c;
  EXPECT_EQ(CLSIDFromString(u"{00000000-0000-0000-C000-000000000046}", &c), NOERROR);
  EXPECT_TRUE(IsEqualCLSID(c, kUnknown));
  EXPECT_EQ(CLSIDFromString(nullptr, &c), NOERROR);
  EXPECT_EQ(c, CLSID_NULL);
  EXPECT_EQ(CLSIDFromString(u"{00000000-0000-0000-C000-000000000046}", nullptr), E_INVALIDARG);
}

TEST(Guid, OrderingAndHash) {
  GUID a = kSample, b = kSample;
  // The last byte goes from 0x3A to 0x3B, so all earlier fields tie.
  b.Data4[7]++;
  EXPECT_LT(a, b);
  EXPECT_NE(a, b);
  GUID c = kSample;
  c.Data1 = 0x1234ABCC;  // differs in the first field, which decides
  EXPECT_LT(c, b);
  EXPECT_EQ(std::hash<GUID>()(a), std::hash<GUID>()(kSample));
}

}  // namespace
