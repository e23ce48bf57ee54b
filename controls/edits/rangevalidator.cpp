/*
 * Converts between text and doubles with the user's decimal separator, and checks typed text
 * against a closed range. Input must first consist of allowed characters, then the value
 * ReadNumber finds in it must lie in the range. Transfer uses the same reader, with FormatNumber
 * for the way back, so the check and the stored value agree on what a text means.
 */
#include "controls/edits/rangevalidator.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/owl/app/applicat.h"
#include "platform/owl/windows/window.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "utility/text/formatstream.h"
#include "utility/locale/localesetup.h"
#include "utility/text/resstring.h"

namespace ZELControls {

namespace {

constexpr UINT kRangeTextId = 20001;

}  // namespace

char16_t DecimalSeparator() {
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  return info && info->decimalSep[0] ? info->decimalSep[0] : u'.';
}

double ReadNumber(const owl::tstring &text, size_t *used) {
  const char16_t dec = DecimalSeparator();
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  // std::from_chars knows only '.' as the decimal point, so the number is rebuilt in plain chars:
  // with ',' as the separator, "1,5" and "1.5" both become "1.5".
  std::string narrow;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // The sign is applied at the end, since std::from_chars refuses a leading '+'. start lies behind
  // it, so used counts blanks and sign too: " -12x" gives 2 + 2 = 4.
  const size_t start = i;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == dec || c == u'.')
      narrow.push_back('.');
    else if ((c >= u'0' && c <= u'9') || c == u'e' || c == u'E' || c == u'+' || c == u'-')
      narrow.push_back(static_cast<char>(c));
    else
      break;
  }
  // A second sign is not part of a number.
  if (!narrow.empty() && (narrow[0] == '-' || narrow[0] == '+')) narrow.clear();
  double value = 0;
  // The longest prefix that is a number.
  const auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  const size_t taken = static_cast<size_t>(r.ptr - narrow.data());
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond a double: infinite when the exponent is positive, else 0, as the run-time has it.
    const std::string part = narrow.substr(0, taken);
    const size_t e = part.find_first_of("eE");
    const bool tiny = e != std::string::npos && part.find('-', e) != std::string::npos;
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    value = 0;
  }
  if (used) *used = r.ec == std::errc::invalid_argument ? 0 : start + taken;
  return negative ? -value : value;
}

owl::tstring FormatNumber(double value) {
  char buffer[64];
  // Six significant digits are kept: 1234567 is written as 1.23457e+06.
  std::snprintf(buffer, sizeof buffer, "%lg", value);
  const char16_t dec = DecimalSeparator();
  owl::tstring out;
  for (const char *p = buffer; *p; ++p) out.push_back(*p == '.' ? dec : static_cast<char16_t>(*p));
  return out;
}

}  // namespace ZELControls

namespace {

owl::tstring AllowedChars() {
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  owl::tstring chars = u"-+eE0-9.";
  if (info && info->decimalSep[0] && info->decimalSep[0] != u'-') chars += info->decimalSep[0];
  return chars;
}

const ZEL::String &RangeText() {
  static const ZEL::String text = ZEL::GetResString(nullptr, ZELControls::kRangeTextId, true);
  return text;
}

}  // namespace

// The maximum comes first. With the two swapped the range is empty and IsValid refuses every
// number.
FltRangeValidator::FltRangeValidator(double maximum, double minimum)
    : owl::TFilterValidator(AllowedChars()), maximum(maximum), minimum(minimum) {}

bool FltRangeValidator::IsValid(const owl::tstring &input) {
  for (char16_t c : input)
    if (!ValidChars.Has(c)) return false;
  // Empty text passes the character test and reads as 0, so it is valid only when the range
  // includes 0.
  const double v = ZELControls::ReadNumber(input);
  return v >= minimum && v <= maximum;
}

uint FltRangeValidator::Transfer(owl::tstring &text, void *buffer,
                                 owl::TTransferDirection direction) {
  // A result of 0 means that nothing was transferred. The buffer is copied bytewise, so it need
  // not be aligned for a double.
  if (!HasOption(owl::voTransfer) || !buffer) return 0;
  if (direction == owl::tdGetData) {
    const double v = ZELControls::ReadNumber(text);
    std::memcpy(buffer, &v, sizeof v);
  } else if (direction == owl::tdSetData) {
    double v;
    std::memcpy(&v, buffer, sizeof v);
    text = ZELControls::FormatNumber(v);
  }
  return sizeof(double);
}

owl::tstring FltRangeValidator::ErrorText() const {
  ZEL::OFormatStringStream f(RangeText());
  f << minimum << maximum;
  return f.str().ToStdWString();
}

void FltRangeValidator::Error(owl::TWindow *) {
  const owl::tstring text = ErrorText();
  owl::TApplication *app = owl::GetApplicationObject();
  const owl::tstring caption = app && app->GetName() ? app->GetName() : u"";
  owl::TWindow *main = app ? app->GetMainWindow() : nullptr;
  const HWND popup = main && main->GetHandle() ? GetLastActivePopup(main->GetHandle()) : nullptr;
  if (owl::TWindow *target = popup ? owl::TWindow::GetWindowPtr(popup) : nullptr) {
    MessageBoxExW(target->GetHandle(), text.c_str(), caption.c_str(), MB_ICONWARNING, 0);
    return;
  }
  // Without an OWL window to own the box, task modality still blocks this thread's windows when
  // GetActiveWindow returns null.
  MessageBoxExW(GetActiveWindow(), text.c_str(), caption.c_str(), MB_TASKMODAL | MB_ICONWARNING, 0);
}
