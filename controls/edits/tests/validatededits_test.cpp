// The validating edits: the range message shown and hidden while typing, the filter, the
// well-formed test, reading and writing values in the user's locale, and the validators
// swapped when a provider is attached.
#include "controls/edits/validatededits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "controls/edits/tests/dialogfixture.h"
#include "controls/edits/tests/dpiguard.h"
#include "controls/edits/tests/pinnedlocale.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"
#include "platform/win/keys.h"

namespace {

using ZELControls::ErrorProvider;

// Gives both sides of a comparison the same string type, so the checks below can compare a
// ZEL::String with a u"" literal by content.
owl::tstring Str(const ZEL::String &s) { return s.c_str(); }

// The dialog hands itself to its controls as their parent and keeps plain pointers to them for the
// tests. It never deletes them itself.
class EditsDialog : public owl::TDialog {
 public:
  EditsDialog() : owl::TDialog(nullptr, owl::TResId(u"ErrorIcons")) {
    number = new DoubleEdit(this, 401, 0, 10);
    numberIcon = new ErrorProvider(this, 402);
    whole = new IntEdit(this);
    wholeIcon = new ErrorProvider(this, 405);
    label = new StringEdit(this);
  }
  DoubleEdit *number;
  ErrorProvider *numberIcon;
  IntEdit *whole;
  ErrorProvider *wholeIcon;
  StringEdit *label;
};

// Fixes the DPI at 96 and the locale at en_US, so the expected texts, such as 2.5 with a full
// stop, don't depend on the machine running the tests.
class ValidatedEdits : public editstest::DialogTest<EditsDialog> {
 protected:
  editstest::DpiGuard dpi{96};
  editstest::PinnedLocale locale{"en_US"};
};

TEST_F(ValidatedEdits, RangeMessageShownAndHiddenWhileTyping) {
  DoubleEdit &edit = *dialog.number;
  edit.SetErrorProvider(dialog.numberIcon);
  ASSERT_NE(dynamic_cast<ZELControls::FltRangeValidatorErrProv *>(edit.GetValidator()), nullptr);
  edit.SetFocus();
  Type(edit, u"1");
  EXPECT_FALSE(dialog.numberIcon->IsShown());
  // 12 is above the maximum of 10, yet the character stays in the edit: a value out of range is
  // reported, not refused. Refusing it would block typing a number whose first digits are not yet
  // in range.
  Type(edit, u"2");
  EXPECT_EQ(edit.GetText(), u"12");
  EXPECT_TRUE(dialog.numberIcon->IsShown());
  EXPECT_EQ(Str(dialog.numberIcon->title), u"Invalid Value");
  EXPECT_EQ(Str(dialog.numberIcon->text), u"Value must be in range 0 to 10.");
  // The backspace brings the value back to 1. Hiding the icon must also empty its text, which the
  // last check of this step covers.
  Type(edit, u"\b");
  EXPECT_EQ(edit.GetText(), u"1");
  EXPECT_FALSE(dialog.numberIcon->IsShown());
  EXPECT_EQ(Str(dialog.numberIcon->text), u"");
  // Letters are filtered out, except the exponent's.
  Type(edit, u"x");
  EXPECT_EQ(edit.GetText(), u"1");
  // 1e reads as 1, which lies within 0 to 10, so the icon appearing here shows that the form of
  // the text is tested apart from its range.
  Type(edit, u"e");
  EXPECT_EQ(edit.GetText(), u"1e");
  EXPECT_TRUE(dialog.numberIcon->IsShown()) << "1e is not well formed";
  Type(edit, u"0");
  EXPECT_FALSE(dialog.numberIcon->IsShown()) << "1e0 is 1";
}

// IsWellFormed and GetValue answer separately: a text that is not well formed still yields the
// number it starts with, so 2.5x gives 2.5, and it yields 0 when it starts with none, as --5 does.
// Leading spaces are accepted but trailing ones are not. The value also comes back rounded, so
// 0.000123456789123 reads as 0.0001234567891.
TEST_F(ValidatedEdits, WellFormedAndValuesInTwoLocales) {
  DoubleEdit &edit = *dialog.number;
  struct Case {
    const char16_t *text;
    bool wellFormed;
    double value;
  } cases[] = {
      {u"1e3", true, 1000},
      {u"1e", false, 1},
      {u"", false, 0},
      {u"  2.5", true, 2.5},
      {u"2.5 ", false, 2.5},
      {u"2.5x", false, 2.5},
      {u"-", false, 0},
      {u"--5", false, 0},
      {u"+.5", true, 0.5},
      {u"1e999", true, HUGE_VAL},
      {u"1e-999", true, 0},
      {u"0.000123456789123", true, 0.0001234567891},
      {u"1234.56789", true, 1234.56789},
  };
  // A failure prints the length of the text, which several rows share, so compare the reported
  // values as well to find the row.
  for (const Case &c : cases) {
    edit.SetText(c.text);
    EXPECT_EQ(edit.IsWellFormed(), c.wellFormed) << std::u16string(c.text).size();
    EXPECT_DOUBLE_EQ(edit.GetValue(), c.value) << std::u16string(c.text).size();
  }
  // A value beyond every range is not 0: it fails a range that holds 0.
  EXPECT_FALSE(FltRangeValidator(10, -10).IsValid(u"1e999"));
  // This pin takes over from the fixture's en_US until the test ends. The comma becomes the
  // decimal separator for reading and writing, while the full stop is still read.
  editstest::PinnedLocale de{"de_DE"};
  edit.SetText(u"1,5");
  EXPECT_TRUE(edit.IsWellFormed());
  EXPECT_DOUBLE_EQ(edit.GetValue(), 1.5);
  edit.SetText(u"1.5");
  EXPECT_DOUBLE_EQ(edit.GetValue(), 1.5) << "the full stop is read too";
  edit.SetValue(2.5);
  EXPECT_EQ(edit.GetText(), u"2,5");
  // The validator is given its upper bound first, unlike the edit, which is built with 0, 10.
  EXPECT_TRUE(FltRangeValidator(10, 0).IsValid(edit.GetText()))
      << "a written value passes a validator of the same locale";
}

// Rounding keeps digits minus the decimal exponent as decimals. 0.000123456789123 has exponent -4,
// so 9 digits leave 13 decimals; 1234.5678949 has exponent 3, so 3 digits leave none. Zero digits
// gives the same result as 9, and a value of zero stays zero.
TEST_F(ValidatedEdits, RoundingAndFormatting) {
  struct Round {
    double in;
    int digits;
    double out;
  } rounds[] = {{0.000123456789123, 9, 0.0001234567891},
                {0.000123456789123, 0, 0.0001234567891},
                {1234.56789, 9, 1234.56789},
                {1234.5678949, 3, 1235},  // 3 - 3 decimals
                {0.5, 9, 0.5},
                {0, 4, 0},
                {-1.25, 1, -1.2}};  // half up: floor(-12.5 + 0.5) / 10
  for (const Round &r : rounds) EXPECT_DOUBLE_EQ(DoubleEdit::RoundToDigits(r.in, r.digits), r.out);
  // With fixed set, digits counts the decimals and zeros are kept; without it, digits counts
  // significant digits and 0 stands for nine of them.
  struct Format {
    double value;
    int digits;
    bool fixed;
    const char16_t *text;
  } formats[] = {{2.5, 0, false, u"2.5"},
                 {2.5, 3, true, u"2.500"},
                 {1.0 / 3, 0, false, u"0.333333333"},
                 {1.0 / 3, 4, false, u"0.3333"},
                 {1e20, 0, false, u"1e+20"},
                 {3, 0, false, u"3"}};
  for (const Format &f : formats)
    EXPECT_EQ(DoubleEdit::FormatValue(f.value, f.digits, f.fixed), f.text);
}

TEST_F(ValidatedEdits, IntEditBindsControl108AndSwapsItsValidator) {
  IntEdit &edit = *dialog.whole;
  EXPECT_EQ(edit.GetId(), 108);
  // ES_NUMBER makes Windows refuse typed characters other than digits, but text set by the program
  // gets past it. That is how the cases below can hold a sign, a space or a full stop.
  EXPECT_TRUE(GetWindowLongW(edit.GetHandle(), GWL_STYLE) & ES_NUMBER);
  EXPECT_EQ(edit.GetValidator(), nullptr);
  edit.SetErrorProvider(dialog.wholeIcon);
  EXPECT_EQ(edit.GetValidator(), nullptr) << "no range to take over";
  // With a range in place, attaching the same provider again replaces the validator by a reporting
  // one that must carry over both bounds.
  edit.SetValidator(new owl::TRangeValidator(-5, 20));
  edit.SetErrorProvider(dialog.wholeIcon);
  auto *reporting = dynamic_cast<ZELControls::LongRangeValidatorErrProv *>(edit.GetValidator());
  ASSERT_NE(reporting, nullptr);
  EXPECT_EQ(reporting->GetMin(), -5);
  EXPECT_EQ(reporting->GetMax(), 20);
  edit.SetText(u"21");
  edit.Revalidate();
  EXPECT_EQ(Str(dialog.wholeIcon->text), u"Value must be in range -5 to 20.");
  struct Case {
    const char16_t *text;
    bool wellFormed;
  } cases[] = {{u"12", true},  {u" -3", true}, {u"", false},
               {u"1 ", false}, {u"+", false},  {u"1.5", false}};
  for (const Case &c : cases) {
    edit.SetText(c.text);
    EXPECT_EQ(edit.IsWellFormed(), c.wellFormed) << std::u16string(c.text).size();
  }
  // Detaching the provider must leave a range validator that doesn't report. The first check alone
  // would also pass with no validator at all, hence the second.
  edit.SetErrorProvider(nullptr);
  EXPECT_EQ(dynamic_cast<ZELControls::LongRangeValidatorErrProv *>(edit.GetValidator()), nullptr);
  EXPECT_NE(dynamic_cast<ZELControls::ZELRangeValidator *>(edit.GetValidator()), nullptr);
}

TEST_F(ValidatedEdits, StringEditAndControlText) {
  EXPECT_EQ(dialog.label->GetId(), 104);
  EXPECT_EQ(Str(ZELControls::GetControlText(*dialog.label)), u"");
  // 200 characters is long enough to reveal a reader that cuts the text at a short fixed buffer;
  // the empty label before it covers the other end.
  std::u16string long_(200, u'w');
  dialog.label->SetText(long_.c_str());
  EXPECT_EQ(Str(ZELControls::GetControlText(*dialog.label)), long_);
}

}  // namespace
