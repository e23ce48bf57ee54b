/*
 * Fills a drop-down list with one row for each unit from firstUnit to lastUnit and keeps the
 * number in the paired edit in step with the row chosen. Values come in and go out in seconds,
 * while stored.value holds the number in the terms of stored.unit once the window is set up. A new
 * choice runs through SelectionChanged, which reads the edit, converts, writes the number back and
 * validates. Validate rereads the edit into stored and raises or clears the error display, so
 * GetTimeValue runs it before converting.
 */
#include "controls/edits/timeunits.h"

#include <cmath>

#include "controls/edits/balloonhelp.h"
#include "controls/ui/controltables.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"

namespace ZELTimeUnitCtrl {

namespace {

bool IsClock(int unit) { return unit == MinSec || unit == HourMinSec; }

ZEL::String Res(UINT id) {
  ZEL::String s;
  ZEL::LoadResString(s, nullptr, id, true);
  return s;
}

}  // namespace

TimeUnitsCtrl::TimeUnitsCtrl(owl::TWindow *parent, int resourceId, STimeEdit *timeEdit,
                             const TimeValue &initial, double minimumSeconds, double maximumSeconds)
    : ValidComboBox(parent, resourceId),
      stored(initial),
      previousUnit(initial.unit),
      minimum(minimumSeconds),
      maximum(maximumSeconds),
      edit(timeEdit) {}

TimeUnitsCtrl::~TimeUnitsCtrl() { delete edit; }

double TimeUnitsCtrl::GetEditValue() {
  if (!edit) return 0;
  edit->ParseText();
  return edit->value;
}

ZEL::String TimeUnitsCtrl::UnitLabel(int unit, WCHAR separator) {
  const WCHAR sep[2] = {separator, 0};
  switch (unit) {
    case Microseconds: {
      owl::tstring micro = ZELControls::MicroSign;
      micro += Res(454).c_str();
      return ZEL::String(micro.c_str());
    }
    case Milliseconds:
      return Res(455);
    case Seconds:
      return Res(454);
    case Minutes:
      return Res(453);
    case Hours:
      return Res(452);
    case MinSec:
    case HourMinSec: {
      ZEL::OFormatStringStream format(Res(unit == MinSec ? 451 : 450));
      format << ZEL::String(sep);
      if (unit == HourMinSec) format << ZEL::String(sep);
      return format.str();
    }
    default:
      return ZEL::String();
  }
}

// A row is the unit less firstUnit: with firstUnit at Seconds (2), Hours (4) is row 2. A unit
// outside the range selects row 0.
void TimeUnitsCtrl::SelectUnit(int unit) {
  SetSelIndex(unit >= firstUnit && unit <= lastUnit ? unit - firstUnit : 0);
}

void TimeUnitsCtrl::SetupWindow() {
  ValidComboBox::SetupWindow();
  SetText(u"");
  ClearList();
  const WCHAR separator = edit ? edit->GetTimeSeparator() : u':';
  for (int u = firstUnit; u <= lastUnit; ++u) AddString(UnitLabel(u, separator).c_str());
  // The unit is clamped before ToUnit runs below, so the number is converted for the unit the list
  // really shows: 90 seconds in Hours with lastUnit at Minutes come out as 1.5.
  if (stored.unit < firstUnit) {
    stored.unit = previousUnit = firstUnit;
    SetSelIndex(0);
  } else if (stored.unit > lastUnit) {
    stored.unit = previousUnit = lastUnit;
    SetSelIndex(lastUnit - firstUnit);
  } else {
    SetSelIndex(stored.unit - firstUnit);
  }
  stored.value = ToUnit(stored.value, stored.unit);
  if (!edit) return;
  edit->minimum = minimum;
  edit->maximum = maximum;
  edit->SetTimeValue(stored);
  if (stored.error == WrongUnit) ShowError(WrongUnit);
}

void TimeUnitsCtrl::SetTimeValue(const TimeValue &time) {
  stored = time;
  stored.value = ToUnit(time.value, time.unit);
  if (edit) edit->SetTimeValue(stored);
  // The edit's own SetTimeValue does not show error 3, so the list raises it.
  if (stored.error == WrongUnit) ShowError(WrongUnit);
  if (GetHandle()) SelectUnit(stored.unit);
}

// Judges the text against stored.unit, not the selected row, so a caller that changes the unit
// must update stored first, as SelectionChanged does. The separator test precedes the grammar:
// with a colon as separator, "1:30" under Minutes and "90" under MinSec both give WrongUnit. Empty
// text gives Empty whatever the unit. stored.value is reread on success and on failure, and
// without an edit the text counts as empty, so the check fails.
bool TimeUnitsCtrl::Validate(int &code) {
  code = NoError;
  owl::tstring text = edit && edit->IsWindow() ? edit->GetText() : owl::tstring();
  const bool hasSeparator = edit && text.find(edit->GetTimeSeparator()) != owl::tstring::npos;
  bool ok;
  if (text.empty()) {
    code = Empty;
    ok = false;
  } else if (stored.unit >= Microseconds && stored.unit <= Hours && hasSeparator) {
    code = WrongUnit;
    ok = false;
  } else if (IsClock(stored.unit) && !hasSeparator) {
    code = WrongUnit;
    ok = false;
  } else {
    ok = edit && edit->ValidateWithRange(code);
  }
  if (ok) {
    if (GetHandle()) stored.unit = SelectedUnit();
    stored.value = GetEditValue();
    // Only the change from invalid to valid undoes the list's own error marks; fontNormal spares a
    // needless WM_SETFONT.
    if (!valid) {
      if ((options & UnderlineError) && !fontNormal && GetHandle()) {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(ZELControls::DialogGuiFont().GetHandle()),
                    TRUE);
        fontNormal = true;
      }
      if (options & OwnBalloon) {
        errorTitle = ZEL::String();
        errorText = ZEL::String();
        errorShown = false;
      }
    }
    // The edit's icon may still carry a range error from leaving it.
    edit->SetError(false, ZEL::String(), ZEL::String());
    valid = true;
  } else {
    ShowError(code);
    stored.value = GetEditValue();
    valid = false;
  }
  return ok;
}

void TimeUnitsCtrl::ShowError(int code) {
  if (!edit) return;
  if (code != WrongUnit) {
    edit->ShowError(code);
    return;
  }
  edit->SetError(true, Res(456), Res(457));
  if (options & UnderlineError) {
    if (fontNormal && GetHandle()) {
      fontNormal = false;
      SendMessage(WM_SETFONT,
                  reinterpret_cast<WPARAM>(ZELControls::DialogGuiFontUnderlined().GetHandle()),
                  TRUE);
    }
  } else if (options & OwnBalloon) {
    errorTitle = Res(456);
    errorText = Res(457);
    errorShown = true;
  }
}

TimeValue TimeUnitsCtrl::GetTimeValue() {
  int code = 0;
  const bool ok = Validate(code);
  TimeValue out;
  out.unit = GetHandle() ? SelectedUnit() : stored.unit;
  // Seconds and the clock units already parse to seconds, so "1:30" in MinSec gives 90 directly;
  // the other units need FromUnit, which turns 1.5 in Minutes into 90.
  switch (stored.unit) {
    case Microseconds:
    case Milliseconds:
    case Minutes:
    case Hours:
      out.value = FromUnit(stored.value, stored.unit);
      break;
    default:
      out.value = GetEditValue();
      break;
  }
  if (edit && edit->IsWindow()) out.text = ZEL::String(edit->GetText().c_str());
  out.error = ok ? NoError : code;
  return out;
}

bool TimeUnitsCtrl::EnableWindow(bool enable) {
  if (enable && edit) {
    int code = 0;
    if (!Validate(code)) {
      if (ZELControls::ErrorProvider *p = edit->GetErrorProvider()) p->ShowWindow(SW_SHOW);
    } else if (ZELControls::ErrorProvider *p = edit->GetErrorProvider()) {
      p->ShowWindow(SW_HIDE);
    }
  }
  if (edit && edit->IsWindow()) edit->EnableWindow(enable);
  return ValidComboBox::EnableWindow(enable);
}

bool TimeUnitsCtrl::ShowWindow(int cmdShow) {
  if (edit && edit->IsWindow()) edit->ShowWindow(cmdShow);
  return ValidComboBox::ShowWindow(cmdShow);
}

void TimeUnitsCtrl::SelectionChanged() {
  if (!edit) return;
  const int next = SelectedUnit();
  // The number must be read before SetTimeValue replaces what the edit shows, and previousUnit
  // must still name the old unit for SwitchUnit. From MinSec to Minutes "1:30" reads as 90 and
  // becomes 1.5; from Minutes to Seconds 90 stays 90.
  const double b = GetEditValue();
  TimeValue shown;
  shown.value = SwitchUnit(b, previousUnit, next);
  shown.unit = next;
  stored = shown;
  edit->SetTimeValue(shown);
  edit->UpdateText();
  previousUnit = next;
  int code = 0;
  // Runs after stored has the new unit, since the check goes by stored.unit. The code is dropped;
  // the call is made for the error display and stored.
  Validate(code);
  edit->SetSelection(0, -1);
  edit->SetFocus();
  if (edit->quiet[0] || edit->quiet[1]) return;
  NotifyParent(*this, static_cast<UINT_PTR>(GetId()), STimeEdit::Changed,
               static_cast<WPARAM>(GetId()));
}

void TimeUnitsCtrl::EvMouseMove(uint modKeys, const owl::TPoint &point) {
  ValidComboBox::EvMouseMove(modKeys, point);
  if (!errorShown || !(options & OwnBalloon)) return;
  const double dx = point.x - lastBalloonPoint.x, dy = point.y - lastBalloonPoint.y;
  // The pointer must be more than 3 pixels from the last recorded point: an offset of (2, 2) is
  // about 2.8 and does nothing, (3, 1) is about 3.2 and opens a balloon.
  if (std::sqrt(dx * dx + dy * dy) <= 3) return;
  lastBalloonPoint = point;
  RECT r{};
  ::GetWindowRect(GetHandle(), &r);
  OpenBalloon(owl::TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// The list's own error in a balloon at the anchor (screen point); the balloon deletes itself
// when it closes.
void TimeUnitsCtrl::OpenBalloon(const owl::TPoint &anchor) {
  auto *balloon = new WTL::CBalloonHelp();
  balloon->mouseTolerance = 3;
  balloon->SetStockIcon(SIID_ERROR);
  const POINT at{anchor.x, anchor.y};
  // Self-deletion happens on closing, so a balloon that was not shown has to be deleted here.
  if (!balloon->Show(GetHandle(), errorTitle.c_str(), errorText.c_str(), &at, 0x7E00, nullptr, 0,
                     0x2111))
    delete balloon;
}

// clang-format off
DEFINE_RESPONSE_TABLE1(TimeUnitsCtrl, ValidComboBox)
  EV_NOTIFY_AT_CHILD(CBN_SELCHANGE, SelectionChanged),
END_RESPONSE_TABLE;
// clang-format on

}  // namespace ZELTimeUnitCtrl
