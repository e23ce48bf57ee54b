// The floating-point range validator and the numbers written and read with the user's
// decimal separator.
#include "controls/edits/rangevalidator.h"

#include <gtest/gtest.h>

#include <vector>

#include "pinnedlocale.h"
#include "platform/win/msgbox.h"

namespace {

using editstest::PinnedLocale;
using owl::tstring;

// One row of the table below: a text as it would stand in the field and whether the validator
// should accept it.
struct ValidCase {
  const char16_t *text;
  bool valid;
};

TEST(FltRange, AcceptsOnlyNumbersOfItsCharactersWithinTheRange) {
  PinnedLocale us("en_US");
  // The maximum comes first and the minimum second, so this range is -10 to 10.
  FltRangeValidator v(10, -10);
  // A row can fail on its characters or on its value. "5,5" fails because the comma is no
  // separator in en_US, while "1e3" is a well-formed number that fails only because 1000 exceeds
  // 10. "1e" and the empty text pass, so a number still being typed is not refused.
  const ValidCase cases[] = {
      {u"-10", true},      {u"1e1", true},  {u"10", true},   {u"+3.5", true},
      {u"10.0001", false}, {u"1x", false},  {u"1e3", false}, {u"-10.5", false},
      {u"1e", true},       {u"5,5", false}, {u"", true},     {u" 1", false},
  };
  for (const ValidCase &c : cases)
    EXPECT_EQ(v.IsValid(c.text), c.valid) << ZEL::String(c.text).ToUtf8();
  // The same "1e3" passes once the maximum is 1,000,000, which shows that the refusal above came
  // from the range and not from the exponent.
  FltRangeValidator wide(1e6, 0);
  EXPECT_TRUE(wide.IsValid(u"1e3"));
  EXPECT_DOUBLE_EQ(ZELControls::ReadNumber(u"1e3"), 1000);
}

TEST(FltRange, NumbersFollowTheUsersDecimalSeparator) {
  PinnedLocale de("de_DE");
  EXPECT_DOUBLE_EQ(ZELControls::ReadNumber(u"1,5"), 1.5);
  EXPECT_DOUBLE_EQ(ZELControls::ReadNumber(u"1.5"), 1.5);
  // Reading stops at the first character that does not fit: -2,25e1 gives -2.25 * 10 = -22.5 and
  // the trailing x is ignored.
  EXPECT_DOUBLE_EQ(ZELControls::ReadNumber(u"-2,25e1x"), -22.5);
  EXPECT_EQ(ZELControls::FormatNumber(1.5), u"1,5");
  // Six significant digits are kept and leading zeros do not count, so 0.000123456789123 is
  // written as 0,000123457.
  EXPECT_EQ(ZELControls::FormatNumber(0.000123456789123), u"0,000123457");

  FltRangeValidator v(2, 0);
  EXPECT_TRUE(v.IsValid(u"1,5"));
  EXPECT_FALSE(v.IsValid(u"2,5"));
  // A transferred value passes its own validator.
  v.SetOption(owl::voTransfer);
  double value = 0.000123456789123;
  tstring text;
  EXPECT_EQ(v.Transfer(text, &value, owl::tdSetData), sizeof(double));
  EXPECT_EQ(text, u"0,000123457");
  EXPECT_TRUE(v.IsValid(text));
  double back = 0;
  text = u"1,75";
  EXPECT_EQ(v.Transfer(text, &back, owl::tdGetData), sizeof(double));
  EXPECT_DOUBLE_EQ(back, 1.75);
}

TEST(FltRange, TransferNeedsTheOption) {
  PinnedLocale us("en_US");
  FltRangeValidator v(10, 0);
  double value = 3;
  tstring text = u"7";
  // Without voTransfer both directions return 0 and touch neither the text nor the double.
  EXPECT_EQ(v.Transfer(text, &value, owl::tdGetData), 0u);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(v.Transfer(text, &value, owl::tdSetData), 0u);
  EXPECT_EQ(text, u"7");
}

TEST(FltRange, ErrorTellsTheRangeInAWarningBox) {
  PinnedLocale us("en_US");
  std::vector<qv::win::MessageBoxRequest> boxes;
  // The lambda captures nothing, so it reaches the local vector through this static pointer.
  static std::vector<qv::win::MessageBoxRequest> *seen;
  seen = &boxes;
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &r) {
    seen->push_back(r);
    return IDOK;
  });
  FltRangeValidator v(2.5, -0.125);
  EXPECT_EQ(v.ErrorText(), u"Value not in range -0.125 to 2.5.");
  v.Error(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Value not in range -0.125 to 2.5.");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_TASKMODAL | MB_ICONWARNING));
  // The service goes while boxes still exists; a later message box would otherwise push into a
  // destroyed vector.
  qv::win::SetMessageBoxService(nullptr);
}

}  // namespace
