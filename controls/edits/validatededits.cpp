/*
 * Implements edits that judge their text after each typed character and show the outcome in an
 * error icon, plus the conversion between text and numbers. A keystroke runs EvChar and then
 * Revalidate, which combines IsWellFormed with the validator: a refusal goes to the validator's
 * Error, a pass empties and hides the provider. Attaching a provider swaps the range validator for
 * one with the same limits, so the range has to be installed before the provider. DoubleEdit
 * rounds when it reads and formats when it writes.
 */
#include "controls/edits/validatededits.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/controls/stdctrl.h"
#include "platform/win/window.h"

namespace {

constexpr int kStringEditId = 104;
constexpr int kIntEditId = 108;

int EffectiveDigits(int digits) { return digits > 0 ? digits : 9; }

}  // namespace

StringEdit::StringEdit(owl::TWindow *parent)
    : owl::TEdit(parent, kStringEditId, u"", 0, 0, 0, 0, ValidatingEdit::kTextLimit + 1) {}

StringEdit::StringEdit(owl::TWindow *parent, int resourceId, uint textLimit)
    : owl::TEdit(parent, resourceId, textLimit) {}

ValidatingEdit::ValidatingEdit(owl::TWindow *parent, int resourceId)
    : owl::TEdit(parent, resourceId, kTextLimit + 1) {}

void ValidatingEdit::SetErrorProvider(ZELControls::ErrorProvider *provider) {
  errorProvider = provider;
}

owl::tstring ValidatingEdit::ReadText() const {
  if (!GetHandle()) return {};
  WCHAR buffer[kReadLimit + 1] = {};
  // The count passed in includes the terminating null, so at most 29 characters arrive. A failed
  // call returns 0 and yields an empty string.
  const int n = ::GetWindowTextW(GetHandle(), buffer, kReadLimit + 1);
  return owl::tstring(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

void ValidatingEdit::Revalidate() {
  if (!errorProvider) return;
  const owl::tstring text = GetText();
  // Both tests have to pass; a field without a validator is judged by its form alone.
  if (IsWellFormed() && (!Validator || Validator->IsValid(text))) {
    errorProvider->title = ZEL::String();
    errorProvider->text = ZEL::String();
    errorProvider->ShowWindow(SW_HIDE);
    return;
  }
  if (Validator) Validator->Error(this);
}

void ValidatingEdit::EvChar(uint key, uint repeatCount, uint flags) {
  // The base class puts the character into the text first, so that Revalidate judges the text
  // including it.
  owl::TEdit::EvChar(key, repeatCount, flags);
  Revalidate();
}

DoubleEdit::DoubleEdit(owl::TWindow *parent, int resourceId, double minimum, double maximum)
    : ValidatingEdit(parent, resourceId) {
  // This validator takes the maximum before the minimum, the reverse of the constructor's own
  // order.
  SetValidator(new FltRangeValidator(maximum, minimum));
}

bool DoubleEdit::IsWellFormed() {
  const owl::tstring text = ReadText();
  size_t used = 0;
  ZELControls::ReadNumber(text, &used);
  // The number has to use up the whole text: "12x" leaves a tail and is refused, and so is an
  // empty text.
  return used > 0 && used == text.size();
}

void DoubleEdit::SetErrorProvider(ZELControls::ErrorProvider *provider) {
  ValidatingEdit::SetErrorProvider(provider);
  auto *current = dynamic_cast<FltRangeValidator *>(GetValidator());
  if (!current) return;
  // Limits and option are read out before SetValidator replaces current.
  const double maximum = current->GetMaximum(), minimum = current->GetMinimum();
  const bool transfer = current->HasOption(owl::voTransfer);
  FltRangeValidator *next;
  if (provider) {
    auto *reporting = new ZELControls::FltRangeValidatorErrProv(maximum, minimum);
    reporting->errorProvider = provider;
    next = reporting;
  } else {
    next = new FltRangeValidator(maximum, minimum);
  }
  if (transfer) next->SetOption(owl::voTransfer);
  SetValidator(next);
}

// The exponent e is rounded to the nearest whole number, which decides the scale c. With 3 digits,
// 5678 gives e = 4, c = 0.1 and the result 5680, while 1234.6 gives e = 3, c = 1 and 1235.
double DoubleEdit::RoundToDigits(double v, int digits) {
  if (v == 0 || !std::isfinite(v)) return v;
  const int n = EffectiveDigits(digits);
  const double e = std::floor(std::log10(std::fabs(v)) + 0.5);
  const double c = std::pow(10.0, n - e);
  // Very small values overflow the scale: 1e-305 with 9 digits would need 10 to the 314th. Such a
  // value is returned unrounded.
  if (!std::isfinite(c) || !std::isfinite(c * v)) return v;
  return std::floor(c * v + 0.5) / c;
}

double DoubleEdit::GetValue() const {
  return RoundToDigits(ZELControls::ReadNumber(ReadText()), digits);
}

owl::tstring DoubleEdit::FormatValue(double v, int digits, bool fixed) {
  const int n = EffectiveDigits(digits);
  std::vector<char> buffer(400);
  const int len = fixed ? std::snprintf(buffer.data(), buffer.size(), "%#.*f", n, v)
                        : std::snprintf(buffer.data(), buffer.size(), "%.*g", n, v);
  if (len < 0) return {};
  // snprintf returns the length it needed, without the null. 1e308 with 9 decimals takes 319
  // characters and fits; with 100 decimals it takes 410, so the buffer grows to 411 and the text
  // is made again.
  if (static_cast<size_t>(len) >= buffer.size()) {
    buffer.resize(static_cast<size_t>(len) + 1);
    if (fixed)
      std::snprintf(buffer.data(), buffer.size(), "%#.*f", n, v);
    else
      std::snprintf(buffer.data(), buffer.size(), "%.*g", n, v);
  }
  const char16_t dec = ZELControls::DecimalSeparator();
  owl::tstring out;
  for (const char *p = buffer.data(); *p; ++p) out.push_back(*p == '.' ? dec : char16_t(*p));
  return out;
}

void DoubleEdit::SetValue(double v) { SetText(FormatValue(v, digits, fixed).c_str()); }

IntEdit::IntEdit(owl::TWindow *parent) : ValidatingEdit(parent, kIntEditId) {
  Attr.Style |= ES_NUMBER;
}

void IntEdit::SetupWindow() {
  ValidatingEdit::SetupWindow();
  // The dialog's control keeps its template style: add the digits-only style to it.
  ::SetWindowLongW(GetHandle(), GWL_STYLE, ::GetWindowLongW(GetHandle(), GWL_STYLE) | ES_NUMBER);
}

bool IntEdit::IsWellFormed() {
  // ES_NUMBER restricts typing but not pasting, hence the full check. Leading white space and one
  // sign are accepted, so " -12" passes, while "-" and "12 " do not.
  const owl::tstring text = ReadText();
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  const size_t digitsStart = i;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
  return i > digitsStart && i == text.size();
}

void IntEdit::SetErrorProvider(ZELControls::ErrorProvider *provider) {
  ValidatingEdit::SetErrorProvider(provider);
  auto *current = dynamic_cast<owl::TRangeValidator *>(GetValidator());
  if (!current) return;
  const long minimum = current->GetMin(), maximum = current->GetMax();
  if (provider) {
    // Here the minimum comes first, unlike the floating-point validators in DoubleEdit.
    auto *reporting = new ZELControls::LongRangeValidatorErrProv(minimum, maximum);
    reporting->errorProvider = provider;
    SetValidator(reporting);
  } else {
    SetValidator(new ZELControls::ZELRangeValidator(minimum, maximum));
  }
}

namespace ZELControls {

ZEL::String GetControlText(owl::TWindow &control) {
  if (!control.GetHandle()) return ZEL::String();
  const int length = ::GetWindowTextLengthW(control.GetHandle());
  // One more element for the null also keeps the buffer non-empty for an empty text. The count
  // copied decides the length of the result, since the length asked for beforehand may be larger
  // than the text.
  std::vector<WCHAR> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, 0);
  const int n =
      ::GetWindowTextW(control.GetHandle(), buffer.data(), static_cast<int>(buffer.size()));
  return ZEL::String::FromStdWString(
      std::u16string(buffer.data(), static_cast<size_t>(n > 0 ? n : 0)));
}

}  // namespace ZELControls
