// The dialogs of macro steps recorded by hand: the wait step, the repeat count of a repeat
// block and the message box a macro shows, and the seam that runs the multiple-add dialog
// of the data pad.
//
// Each dialog is modal, lives on its caller's stack, edits only the record its caller owns
// and writes it only when OK is pressed; Cancel leaves it as it was. The templates and texts
// are in dialogs/macro/macro.rc (string ids in macrodialogs_res.h). GUI thread only.
#pragma once

#include "controls/edits/spinedit.h"
#include "controls/edits/typedcombo.h"
#include "controls/ui/placement.h"
#include "messages/macro/macrodata.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/owl/controls/edit.h"

struct RepeatSelectData;

// "Macro Wait": a duration, a clock time (hours 0 to 12 with AM/PM) or the next whole
// interval. Opens as "Wait For" 0:00:01 whatever the record holds; OK stores mode, flag and
// seconds (modes 0 and 1: h x 3600 + m x 60 + s, the clock time on the 24-hour scale;
// mode 2: the interval's seconds) with the zone not set.
class MacroWaitDlg : public owl::TDialog {
 public:
  enum IntervalEnum : ULONG {
    Minute = 0,
    TwoMinutes,
    FiveMinutes,
    TenMinutes,
    QuarterHour,
    TwentyMinutes,
    HalfHour,
    Hour
  };
  struct Interval {
    ZEL::String text;
    ULONG seconds;
    IntervalEnum value;
  };
  // The eight intervals in order, their texts from string ids 19401 to 19408.
  static const Interval *Intervals();
  static constexpr int kIntervalCount = 8;

  MacroWaitDlg(owl::TWindow *parent, MacroWaitData *data);

  void ModeChanged();
  void IntervalChanged();
  void UpdateExample();
  // The hours set to the nearer limit when outside [minimum, maximum].
  void ClampHours(double minimum, double maximum);

  TypedComboBox<MacroWaitData::WaitMode> *ModeCombo;
  TypedComboBox<IntervalEnum> *IntervalCombo;
  TwoStateCheckBox *ShowDialogCheck;
  owl::TStatic *ExampleText;
  TRangeSpinEdit *HoursEdit;
  TRangeSpinEdit *MinutesEdit;
  TRangeSpinEdit *SecondsEdit;
  TListSpinEdit *AmPmEdit;
  owl::TStatic *HoursLabel;
  owl::TStatic *MinutesLabel;
  owl::TStatic *SecondsLabel;

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  MacroWaitData *Data;
  DECLARE_RESPONSE_TABLE(MacroWaitDlg);
};

// "Macro Repeat": the repeat count, shown in decimal; OK reads at most 9 characters, blanks
// around them dropped: empty gives 1, else the leading digits (0 when none).
class RepeatMacroDlg : public owl::TDialog, public WindowLocation {
 public:
  RepeatMacroDlg(owl::TWindow *parent, int *count);

  owl::TEdit *CountEdit;

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  int *Count;
  DECLARE_RESPONSE_TABLE(RepeatMacroDlg);
};

// "Macro Message": the text (Enter makes a new line), the icon (a click on an icon picks
// its radio button) and whether the box offers Cancel. Opens with the warning icon.
class MacroMessageDlg : public owl::TDialog {
 public:
  MacroMessageDlg(owl::TWindow *parent, MacroMessageData *data);

  void SelectWarningIcon();
  void SelectInformationIcon();
  void SelectErrorIcon();

  owl::TEdit *TextEdit;
  owl::TCheckBox *CancelCheck;
  owl::TRadioButton *WarningRadio;
  owl::TRadioButton *ErrorRadio;
  owl::TRadioButton *InformationRadio;

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  MacroMessageData *Data;
  DECLARE_RESPONSE_TABLE(MacroMessageDlg);
};

// The Repeat Select Every dialog (the multiple add to the data pad for mode 1, the macro
// block for 0) over settings, run modally; IDOK when the user accepted, the settings then
// changed. IDCANCEL without settings. caption may be null.
int RunMultipleAddDialog(owl::TWindow *parent, IUnknown *document, int mode,
                         RepeatSelectData *settings, bool recording, const ZEL::String *caption);
