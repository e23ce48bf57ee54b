// The unit list of a time edit: it owns the edit, converts the shown number when the unit
// changes, checks that the text fits the unit and hands the value back in seconds.
#pragma once

#include "controls/edits/timeedit.h"
#include "controls/edits/validcombo.h"

namespace ZELTimeUnitCtrl {

class TimeUnitsCtrl : public ValidComboBox {
 public:
  // Option bits.
  static constexpr int OwnBalloon = 1;      // the list's own error balloon on hover
  static constexpr int UnderlineError = 2;  // underlined font while a unit error is shown

  // The edit is handed over; initial is in seconds.
  TimeUnitsCtrl(owl::TWindow *parent, int resourceId, STimeEdit *edit, const TimeValue &initial,
                double minimum, double maximum);
  ~TimeUnitsCtrl() override;

  // The edit's text read in its form, and the edit's value after it.
  virtual double GetEditValue();

  void SetupWindow() override;
  // time in seconds.
  void SetTimeValue(const TimeValue &time);
  // Validates, then the value in seconds, the selected unit, the code and the edit's text.
  TimeValue GetTimeValue();
  bool Validate(int &code);
  void ShowError(int code);
  bool EnableWindow(bool enable) override;
  bool ShowWindow(int cmdShow) override;

  // The list's label of unit (time separator of the edit for the clock units).
  static ZEL::String UnitLabel(int unit, WCHAR timeSeparator);

  STimeEdit *GetEdit() const { return edit; }
  int SelectedUnit() const { return GetSelIndex() + firstUnit; }

  int firstUnit = Microseconds;
  int lastUnit = HourMinSec;
  int options = 0;

  // State, readable by owners and tests.
  TimeValue stored;
  int previousUnit;
  bool fontNormal = true;
  bool errorShown = false;
  ZEL::String errorTitle, errorText;
  owl::TPoint lastBalloonPoint{0, 0};
  double minimum, maximum;

 protected:
  void EvMouseMove(uint modKeys, const owl::TPoint &point) override;
  void SelectionChanged();
  // Opens the list's own error balloon at anchor (screen); no balloon window is made yet.
  virtual void OpenBalloon(const owl::TPoint &anchor);
  void SelectUnit(int unit);

  STimeEdit *edit;

  DECLARE_RESPONSE_TABLE(TimeUnitsCtrl);
};

}  // namespace ZELTimeUnitCtrl
