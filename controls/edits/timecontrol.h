// A single-line edit holding one time in seconds, shown as a clock, a short clock, a decimal
// or a whole number, and read back with the same separators.
#pragma once

#include "platform/owl/controls/edit.h"

namespace ZELTimeGUI {

class TSSTimeControl : public owl::TEdit {
 public:
  enum Form { Clock = 0, Decimal = 1, Whole = 2, ShortClock = 3 };
  // Notification codes (WM_NOTIFY to the parent, sender handle null).
  static constexpr UINT EnterPressed = 0x200;
  static constexpr UINT TextChanged = 0x300;

  TSSTimeControl(owl::TWindow *parent, int resourceId, bool blockLetters);

  // Text of the clock and short clock forms of value into buffer (size characters).
  virtual void FormatClock(WCHAR *buffer, int size, double value);
  virtual void FormatShortClock(WCHAR *buffer, int size, double value);

  // Stores the value and takes the decimals from the step (none: 6, trimmed), then
  // rewrites the text.
  void SetValue(double value, double step);
  // Rewrites the text from the value and the form; nothing before ready is set.
  void UpdateText();
  // Reads the text into the value (clock forms from the last field to the first).
  void ParseText();
  // The decimal text of value with the decimals and trim mode; buffer holds 100 characters.
  void FormatNumber(WCHAR *buffer, double value);

  bool PreProcessMsg(MSG &msg) override;

  int GetDecimals() const { return decimals; }
  bool GetTrimZeros() const { return trimZeros != 0; }
  void SetDecimals(int n, bool trim) {
    decimals = n;
    trimZeros = trim;
  }
  WCHAR GetDecimalSeparator() const { return decimalSeparator; }
  WCHAR GetTimeSeparator() const { return timeSeparator; }

  int displayForm = Clock;
  double value = 0;
  bool ready = false;

  // The number at the start of text, 0 when it does not begin with one.
  static double ParseNumber(const WCHAR *text);
  // The value of text in form (clock fields split at separator); current for other forms.
  static double ParseTimeText(const WCHAR *text, int form, WCHAR separator, double current);

 protected:
  // The sign, the whole seconds split into fields and the fraction text of value, rounded
  // to the decimals first so that a fraction that rounds up carries into the seconds.
  struct ClockParts {
    const char16_t *sign;
    double hours;
    int minutes, seconds;
    WCHAR fraction[100];
  };
  ClockParts SplitClock(double value);
  // Writes the sign, lead (a number in leadFormat: the hours, or the minutes of a short
  // clock), the minutes when withMinutes, the seconds and the fraction, cut to size - 1.
  void WriteClock(WCHAR *buffer, int size, const ClockParts &parts, const char *leadFormat,
                  double lead, bool withMinutes) const;
  void Notify(UINT code);
  void EnChange();

  int trimZeros = 0;
  bool updating = false;
  USHORT blockLetters = 0;
  WCHAR decimalSeparator = u'.';
  WCHAR timeSeparator = u':';
  int decimals = 6;

  DECLARE_RESPONSE_TABLE(TSSTimeControl);
};

}  // namespace ZELTimeGUI
