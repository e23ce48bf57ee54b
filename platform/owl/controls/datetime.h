// The date-time picker control: one date, or none when the control has DTS_SHOWNONE. The date
// given before the window exists is set when it is made.
#pragma once

#include "platform/controls/commctrl.h"
#include "platform/owl/controls/control.h"

namespace owl {

class TDateTimePicker : public TControl {
 public:
  TDateTimePicker(TWindow *parent, int id, int x, int y, int w, int h, TModule *module = nullptr);
  TDateTimePicker(TWindow *parent, int resourceId, TModule *module = nullptr);

  // GDT_VALID with the date in st, GDT_NONE (st untouched) when no date is shown.
  LONG GetTime(SYSTEMTIME &st) const;
  // False when the control refuses the date.
  bool SetTime(const SYSTEMTIME &st);
  // No date shown; false without DTS_SHOWNONE.
  bool SetNoTime();

 protected:
  LPCWSTR GetClassName() override { return DATETIMEPICK_CLASSW; }
  void SetupWindow() override;

 private:
  SYSTEMTIME Time{};
  LONG State = GDT_ERROR;  // nothing set yet
};

}  // namespace owl
