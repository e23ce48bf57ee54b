/*
 * Checks the input validators on plain strings, without an edit control. IsValidInput judges text
 * while it is being typed and may rewrite it, whereas IsValid judges the finished entry. The
 * picture cases also cover the three results of a partial match and the pictures refused by the
 * constructor.
 */
#include <gtest/gtest.h>

#include "platform/base/utf16.h"
#include "platform/owl/owl.h"

using namespace owl;

namespace {

TEST(Validators, FilterAndRange) {
  TFilterValidator digits(u"0-9");
  tstring ok = u"0123", bad = u"12a";
  EXPECT_TRUE(digits.IsValidInput(ok, false));
  EXPECT_FALSE(digits.IsValidInput(bad, false));
  EXPECT_FALSE(digits.IsValid(u"1 2"));

  // Both ends belong to the range. A lone sign, trailing letters and a number too big for 32 bits
  // are invalid, not cut or wrapped.
  TRangeValidator range(-5, 250);
  struct Case {
    const char16_t *text;
    bool valid;
  } cases[] = {{u"0", true},    {u"250", true},         {u"251", false}, {u"-5", true},
               {u"-6", false},  {u"+7", true},          {u"", false},    {u"-", false},
               {u"12x", false}, {u"99999999999", false}};
  for (const Case &c : cases) EXPECT_EQ(range.IsValid(c.text), c.valid) << qv::Utf16ToUtf8(c.text);
  EXPECT_EQ(range.ErrorText(), u"Value is not in the range -5 to 250.");
  // A non-negative range refuses the minus sign while typing.
  TRangeValidator positive(0, 10);
  // A named string is needed because IsValidInput takes text that it may change.
  tstring minus = u"-1";
  EXPECT_FALSE(positive.IsValidInput(minus, false));

  // With voTransfer the number itself is transferred.
  int32 value = 0;
  tstring text = u"42";
  // Zero bytes tells the caller that the validator did not transfer, so the text is left to the
  // control.
  EXPECT_EQ(range.Transfer(text, &value, tdGetData), 0u);
  range.SetOption(voTransfer);
  EXPECT_EQ(range.Transfer(text, &value, tdGetData), sizeof(int32));
  EXPECT_EQ(value, 42);
  value = -3;
  range.Transfer(text, &value, tdSetData);
  EXPECT_EQ(text, u"-3");
}

TEST(Validators, Pictures) {
  // Brackets make a part optional, braces list alternatives, a star repeats, with a count if one
  // follows, and a semicolon takes the next character literally. So #;*# accepts 4*2, and *3#
  // calls 12 incomplete but 1234 an error.
  struct Case {
    const char16_t *pic;
    const char16_t *input;
    TPXPictureValidator::TPicResult result;
  } cases[] = {
      {u"###-####", u"555-1234", TPXPictureValidator::prComplete},
      {u"###-####", u"555-12", TPXPictureValidator::prIncomplete},
      {u"###-####", u"55a", TPXPictureValidator::prError},
      {u"###-####", u"555-12345", TPXPictureValidator::prError},
      {u"&&##", u"ab12", TPXPictureValidator::prComplete},
      {u"#[#][#]", u"7", TPXPictureValidator::prComplete},
      {u"#[#][#]", u"789", TPXPictureValidator::prComplete},
      {u"{Yes,No}", u"no", TPXPictureValidator::prComplete},
      {u"{Yes,No}", u"Ma", TPXPictureValidator::prError},
      {u"*#", u"123456", TPXPictureValidator::prComplete},
      {u"*3#", u"12", TPXPictureValidator::prIncomplete},
      {u"*3#", u"1234", TPXPictureValidator::prError},
      {u"#;*#", u"4*2", TPXPictureValidator::prComplete},
  };
  for (const Case &c : cases) {
    TPXPictureValidator v(c.pic);
    // Copied because Picture may rewrite its argument.
    tstring in = c.input;
    EXPECT_EQ(v.Picture(in), c.result) << qv::Utf16ToUtf8(c.pic) << " " << qv::Utf16ToUtf8(c.input);
  }
  // Case forms and literals are applied to the text; autofill adds the literals due next.
  TPXPictureValidator plate(u"&&-###", true);
  // Each & turns its letter into upper case, and autofill then adds the dash that is due: ab
  // becomes AB-.
  tstring in = u"ab";
  EXPECT_TRUE(plate.IsValidInput(in, false));
  EXPECT_EQ(in, u"AB-");
  tstring yes = u"yes";
  TPXPictureValidator yesNo(u"{Yes,No}");
  yesNo.Picture(yes);
  EXPECT_EQ(yes, u"Yes");
  // Incomplete text is fine while typing but not as a finished entry.
  EXPECT_FALSE(plate.IsValid(u"AB-12"));
  EXPECT_TRUE(plate.IsValid(u"AB-123"));
  // A malformed picture is refused when made.
  EXPECT_THROW(TPXPictureValidator(u"[##"), TXValidator);
  EXPECT_THROW(TPXPictureValidator(u"#;"), TXValidator);
  EXPECT_THROW(TPXPictureValidator(u"*"), TXValidator);
}

TEST(Validators, Lookup) {
  // Only an exact entry of the list passes; empty text is not let through.
  TStringLookupValidator v({u"EEG", u"ECG"});
  EXPECT_TRUE(v.IsValid(u"EEG"));
  EXPECT_FALSE(v.IsValid(u"EMG"));
  EXPECT_FALSE(v.IsValid(u""));
}

}  // namespace
