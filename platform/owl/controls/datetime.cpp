/*
 * Holds the picker's date in Time and State until the window exists, after which reads and writes
 * go straight to the control by message; SetupWindow is the one handover between the two.
 */
#include "platform/owl/controls/datetime.h"

namespace owl {

TDateTimePicker::TDateTimePicker(TWindow *parent, int id, int x, int y, int w, int h,
                                 TModule *module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT;
  // Registers the common control classes, which must happen before the window is created.
  InitCommonControls();
  DisableTransfer();
}

TDateTimePicker::TDateTimePicker(TWindow *parent, int resourceId, TModule *module)
    : TControl(parent, resourceId, module) {
  InitCommonControls();
  DisableTransfer();
}

void TDateTimePicker::SetupWindow() {
  TControl::SetupWindow();
  // The initial GDT_ERROR matches neither test, so the control keeps its own starting date.
  if (State == GDT_VALID)
    SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&Time));
  if (State == GDT_NONE) SendMessage(DTM_SETSYSTEMTIME, GDT_NONE, 0);
}

LONG TDateTimePicker::GetTime(SYSTEMTIME &st) const {
  if (!GetHandle()) {
    if (State == GDT_VALID) st = Time;
    // A value never set is reported as no date.
    return State == GDT_ERROR ? GDT_NONE : State;
  }
  return static_cast<LONG>(
      ::SendMessageW(GetHandle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)));
}

bool TDateTimePicker::SetTime(const SYSTEMTIME &st) {
  if (!GetHandle()) {
    Time = st;
    State = GDT_VALID;
    return true;
  }
  // Time and State are left alone from here on; the control holds the date.
  return ::SendMessageW(GetHandle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)) !=
         0;
}

bool TDateTimePicker::SetNoTime() {
  if (!GetHandle()) {
    State = GDT_NONE;
    return true;
  }
  return ::SendMessageW(GetHandle(), DTM_SETSYSTEMTIME, GDT_NONE, 0) != 0;
}

}  // namespace owl
