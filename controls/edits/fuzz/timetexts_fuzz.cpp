// libFuzzer entry for the time texts: any text passes the grammar check and reads in every
// form and unit without failing, and any value read formats in every form without failing
// or giving an empty clock.
#include <cstdint>
#include <string>

#include "controls/edits/timecontrol.h"
#include "controls/edits/timeedit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using ZELTimeGUI::TSSTimeControl;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  for (char16_t &c : text)
    if (c == 0) c = u'?';
  static TSSTimeControl control(nullptr, 1, false);
  using ZELTimeUnitCtrl::STimeEdit;
  const int code = STimeEdit::CheckText(text, u'.', u':');
  if (code < 0 || code > 2) __builtin_trap();
  for (int unit = 0; unit < 8; ++unit) STimeEdit::SecondsOf(text, unit, u':');
  for (int form = 0; form < 5; ++form) {
    double v = TSSTimeControl::ParseTimeText(text.c_str(), form, u':', 1.0);
    for (int decimals : {0, 2, 6}) {
      control.SetDecimals(decimals, decimals == 6);
      WCHAR out[100];
      control.FormatNumber(out, v);
      control.FormatClock(out, 100, v);
      if (!out[0]) __builtin_trap();
      control.FormatShortClock(out, 100, v);
      if (!out[0]) __builtin_trap();
    }
  }
  return 0;
}
