// The time edit of a time-with-units pair: it checks what is typed against a small grammar
// and a range in seconds, reads the text by its unit and rewrites it when it loses the focus.
#pragma once

#include "controls/edits/errorprovider.h"
#include "controls/edits/timecontrol.h"
#include "utility/text/zelstring.h"

namespace ZELTimeUnitCtrl {

// Units, in the order of the full unit list.
enum Unit { Microseconds = 0, Milliseconds, Seconds, Minutes, Hours, MinSec, HourMinSec };

// Error codes of a time text.
enum TimeError {
  NoError = 0,
  Empty = 1,
  Invalid = 2,
  WrongUnit = 3,
  BelowMinimum = 4,
  AboveMaximum = 5
};

struct TimeValue {
  double value = 0;
  int unit = Seconds;
  int error = NoError;
  ZEL::String text;
};

// Seconds in the terms of unit (what the edit shows for a plain unit), and back.
double ToUnit(double seconds, int unit);
double FromUnit(double value, int unit);
// The number the edit shows after the unit list changes from previous to next, for the
// number b it showed: between plain units the number stays; to or from a clock unit it is
// converted, so the time it stands for is kept.
double SwitchUnit(double b, int previous, int next);

// Sends WM_NOTIFY with code to the parent of from, sender from's window and id idFrom.
void NotifyParent(owl::TWindow &from, UINT_PTR idFrom, UINT code, WPARAM wParam);

class STimeEdit : public ZELTimeGUI::TSSTimeControl {
 public:
  // Notification codes to the parent (WM_NOTIFY, sender the edit).
  static constexpr UINT FocusGained = 7;
  static constexpr UINT FocusLost = 8;
  static constexpr UINT Changed = 0x4E;

  // The error provider is handed over; it may be null.
  STimeEdit(owl::TWindow *parent, int resourceId,
            ZELControls::ErrorProvider *errorProvider = nullptr);
  ~STimeEdit() override;

  // Stores the record and shows it; an error other than 0 and 3 is shown as well.
  void SetTimeValue(const TimeValue &time);
  // Shows the stored value in the unit's form, then the stored text again when it had an
  // error.
  void ShowStoredValue();
  // Shows the title and text of code on the error provider while the edit is enabled.
  void ShowError(int code);
  void SetError(bool show, const ZEL::String &title, const ZEL::String &text);
  ZELControls::ErrorProvider *GetErrorProvider() const { return errorProvider; }
  // The title and text of an error code (empty for codes without them).
  static void ErrorTexts(int code, double minimum, double maximum, ZEL::String &title,
                         ZEL::String &text);

  // Clock forms without a leading hours zero; the short clock counts hours in its minutes.
  void FormatClock(WCHAR *buffer, int size, double value) override;
  void FormatShortClock(WCHAR *buffer, int size, double value) override;

  // The grammar check of the text; code gets the error (0 when accepted).
  bool ValidateText(int &code);
  // The grammar, then the range in seconds (codes 4 and 5).
  bool ValidateWithRange(int &code);
  // The text in seconds by the edit's unit, with that unit and no error.
  TimeValue GetSeconds();

  // The same checks and reading on a given text (the window's text for the members above).
  static int CheckText(const owl::tstring &text, WCHAR decimalSeparator, WCHAR timeSeparator);
  static double SecondsOf(const owl::tstring &text, int unit, WCHAR timeSeparator);
  // A clock read from its last field, every field (one ending at "-" too) worth 60 times
  // the one after it; without clock, or under 2 characters, the whole text as a number.
  static double ParseClock(const owl::tstring &text, bool clock, WCHAR timeSeparator);

  ZELControls::ErrorProvider *errorProvider = nullptr;
  TimeValue stored;
  int unit = Seconds;
  double minimum = 0, maximum = 0;
  bool wholeSeconds = false;
  bool quiet[2] = {false, false};

 protected:
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND getting) override;
  void TextChangedByUser();
  void SendToParent(UINT code);

  DECLARE_RESPONSE_TABLE(STimeEdit);
};

}  // namespace ZELTimeUnitCtrl
