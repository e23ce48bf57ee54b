// The edit classes that dialogs bind to their edits: a plain text edit, and edits whose
// range validator reports into an error icon beside the field while the user types.
#pragma once

#include "controls/edits/errorprovider.h"
#include "platform/owl/controls/edit.h"
#include "utility/text/zelstring.h"

class StringEdit : public owl::TEdit {
 public:
  // Made in code: control 104, empty, an empty rectangle, 255 characters; the owner places it.
  explicit StringEdit(owl::TWindow *parent);
  StringEdit(owl::TWindow *parent, int resourceId, uint textLimit);
};

// Typed characters are filtered by the validator; after each one the text is checked and
// the provider, when one is attached, shows the range message or is cleared and hidden.
class ValidatingEdit : public owl::TEdit {
 public:
  static constexpr int kTextLimit = 255;
  // Characters read by IsWellFormed and the value readers.
  static constexpr int kReadLimit = 29;

  ValidatingEdit(owl::TWindow *parent, int resourceId);

  // Whether the whole text (its first 29 characters) is one number.
  virtual bool IsWellFormed() = 0;
  virtual void SetErrorProvider(ZELControls::ErrorProvider *provider);
  ZELControls::ErrorProvider *GetErrorProvider() const { return errorProvider; }

  // Shows or clears the provider for the current text; nothing without a provider.
  void Revalidate();
  void EvChar(uint key, uint repeatCount, uint flags) override;

 protected:
  owl::tstring ReadText() const;

  ZELControls::ErrorProvider *errorProvider = nullptr;
};

// Numbers in [minimum, maximum], read and written with the user's decimal separator.
class DoubleEdit : public ValidatingEdit {
 public:
  DoubleEdit(owl::TWindow *parent, int resourceId, double minimum, double maximum);

  bool IsWellFormed() override;
  // Swaps the validator for one of the same range that reports into provider (or a plain
  // one without a provider).
  void SetErrorProvider(ZELControls::ErrorProvider *provider) override;

  // The text's value rounded half up to digits significant places (9 when digits <= 0);
  // 0 for a text that is no number.
  double GetValue() const;
  // At most digits significant digits, or with fixed that many decimals and the point.
  void SetValue(double value);

  // Rounding and formatting of GetValue and SetValue, for a text or value alone.
  static double RoundToDigits(double value, int digits);
  static owl::tstring FormatValue(double value, int digits, bool fixed);

  int digits = 0;
  bool fixed = false;
};

// Whole numbers: control 108 with ES_NUMBER; the owner installs a range validator before
// attaching a provider.
class IntEdit : public ValidatingEdit {
 public:
  explicit IntEdit(owl::TWindow *parent);

  bool IsWellFormed() override;
  void SetErrorProvider(ZELControls::ErrorProvider *provider) override;

 protected:
  void SetupWindow() override;
};

namespace ZELControls {

// The control's whole window text.
ZEL::String GetControlText(owl::TWindow &control);

}  // namespace ZELControls
