// Validators of floating-point ranges, and the reading and writing of numbers with the
// user's decimal separator that the numeric edits share.
#pragma once

#include "platform/owl/controls/validate.h"
#include "utility/text/zelstring.h"

namespace ZELControls {

// The first character of the user's decimal separator ("." without one).
char16_t DecimalSeparator();

// The value of the number at the start of text, as the C run-time reads it ("1e" is 1,
// "x" is 0, leading blanks skipped, a value too large for a double is infinite), with the
// user's decimal separator or "." as the decimal point. used, when given, receives how many
// characters the number took (0 when there is none).
double ReadNumber(const owl::tstring &text, size_t *used = nullptr);
// "%lg" with the user's decimal separator.
owl::tstring FormatNumber(double value);

}  // namespace ZELControls

// Accepts numbers from minimum to maximum (both included) made of "-+eE", digits, "." and
// the user's decimal separator. With voTransfer the transfer buffer holds a double.
class FltRangeValidator : public owl::TFilterValidator {
 public:
  FltRangeValidator(double maximum, double minimum);

  void Error(owl::TWindow *owner) override;
  bool IsValid(const owl::tstring &input) override;
  uint Transfer(owl::tstring &text, void *buffer, owl::TTransferDirection direction) override;
  // "Value not in range <minimum> to <maximum>."
  owl::tstring ErrorText() const override;

  double GetMaximum() const { return maximum; }
  double GetMinimum() const { return minimum; }

 protected:
  double maximum;
  double minimum;
};
