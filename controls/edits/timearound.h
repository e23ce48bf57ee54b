// A child dialog choosing a span of data around an event: a first and a second time, each
// with its unit and a side (before or after the event). The span runs from `before`
// seconds ahead of the event to `after` seconds past it.
#pragma once

#include "controls/edits/timeunits.h"
#include "controls/ui/dialogbase.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/controls/listbox.h"

namespace ZELControls {

class TimeAroundControl : public ZEL::DialogBase {
 public:
  enum Kind { Trigger = 0, Comment = 2, Event = 1 };
  // Dialog resources: labels "&From:" and "&Select:".
  static constexpr int FromResource = 131;
  static constexpr int SelectResource = 132;
  // The notification to the parent (WM_NOTIFY, id 131).
  static constexpr UINT NotifyId = 131;
  static constexpr UINT Changed = 0x4E;

  TimeAroundControl(owl::TWindow *parent, int resourceId, int kind, double beforeSeconds,
                    double afterSeconds);

  virtual ZEL::String BeforeText();
  virtual ZEL::String AfterText();

  void SetupWindow() override;
  // Puts `before` and `after` into the controls.
  void ShowValues();
  // Takes the values of the controls into `before` and `after`.
  void ReadValues();
  // Reads, validates both rows and checks the width; the width error goes to the first
  // or the second row's icon.
  bool CheckFirst();
  bool CheckSecond();
  void EnableChildren(bool enable);

  ZELTimeUnitCtrl::TimeValue beforeTime, afterTime;
  owl::TStatic *firstLabel;
  ZELTimeUnitCtrl::TimeUnitsCtrl *firstUnits;
  ErrorProvider *firstIcon;
  owl::TComboBox *firstSide;
  owl::TStatic *secondLabel;
  ZELTimeUnitCtrl::TimeUnitsCtrl *secondUnits;
  ErrorProvider *secondIcon;
  owl::TComboBox *secondSide;
  USHORT ready = 0;
  int kind;
  double before;
  double after;

 protected:
  owl::TResult EvNotify(uint id, owl::TNotify &info) override;
  bool EvEraseBkgnd(HDC dc) override;
  void FirstSideChanged();
  void SecondSideChanged();

 private:
  bool Check(ErrorProvider *widthIcon, UINT titleId, UINT textId);
  void SelectSides();
  owl::TRect firstLabelRect;

  DECLARE_RESPONSE_TABLE(TimeAroundControl);
};

}  // namespace ZELControls
