/*
 * Converts two signed offsets around an event into a positive time plus a before or after side for
 * each row, and back again. A change in a row or a side leads to one shared check, which reads the
 * controls into the members, validates both rows and requires the span to have a positive width.
 * The `ready` flag guards these handlers: it stays zero until SetupWindow has filled the controls
 * and drops to zero while ShowValues rewrites them, so half-updated rows are not read back.
 */
#include "controls/edits/timearound.h"

#include <cmath>

#include "platform/gdi/dc.h"
#include "utility/text/resstring.h"

namespace ZELControls {

namespace {

using ZELTimeUnitCtrl::STimeEdit;
using ZELTimeUnitCtrl::TimeUnitsCtrl;
using ZELTimeUnitCtrl::TimeValue;

constexpr double kListMaximum = 604800, kMaximum = 10000;

// Each text once per process.
const ZEL::String &Loaded(UINT id) {
  struct Slot {
    UINT id;
    ZEL::String text;
    bool loaded = false;
  };
  // The slots cover ids 22008 to 22017 and the index is not checked, so a new text outside that
  // run needs a larger array. They are static, so the returned reference stays valid.
  static Slot slots[10];
  Slot &s = slots[id - 22008];
  if (!s.loaded) {
    ZEL::LoadResString(s.text, nullptr, id, true);
    s.loaded = true;
  }
  return s.text;
}

// The icon is created first because the edit takes it in its constructor and deletes it in its
// destructor; the caller's `icon` is a borrowed pointer. Its id is the edit's plus 2, giving 113
// and 118 for the two rows.
TimeUnitsCtrl *MakeRow(owl::TWindow *parent, int editId, int listId, ErrorProvider *&icon,
                       TimeValue &time) {
  icon = new ErrorProvider(parent, editId + 2);
  auto *edit = new STimeEdit(parent, editId, icon);
  edit->Attr.Style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  edit->Attr.ExStyle = WS_EX_CLIENTEDGE;
  auto *units = new TimeUnitsCtrl(parent, listId, edit, time, 0, kListMaximum);
  // The row and its edit hold separate limits, so both are set. The edit compares them with
  // seconds whatever the unit: 2 hours is 7200 and passes, 3 hours is 10800 and exceeds 10000.
  units->minimum = 0;
  units->maximum = kMaximum;
  edit->minimum = 0;
  edit->maximum = kMaximum;
  units->Attr.Style &= ~CBS_SORT;
  return units;
}

}  // namespace

TimeAroundControl::TimeAroundControl(owl::TWindow *parent, int resourceId, int eventKind,
                                     double beforeSeconds, double afterSeconds)
    : ZEL::DialogBase(parent, owl::TResId(resourceId)),
      kind(eventKind),
      before(beforeSeconds),
      after(afterSeconds) {
  beforeTime.value = before;
  beforeTime.unit = ZELTimeUnitCtrl::Seconds;
  afterTime.value = after;
  afterTime.unit = ZELTimeUnitCtrl::Seconds;
  firstLabel = new owl::TStatic(this, 110);
  firstUnits = MakeRow(this, 111, 112, firstIcon, beforeTime);
  firstSide = new owl::TComboBox(this, 114);
  // The side is known by its index, 0 for before and 1 for after, so sorting the entries by their
  // text could swap the meaning.
  firstSide->Attr.Style &= ~CBS_SORT;
  secondLabel = new owl::TStatic(this, 115);
  secondUnits = MakeRow(this, 116, 117, secondIcon, afterTime);
  secondSide = new owl::TComboBox(this, 119);
  secondSide->Attr.Style &= ~CBS_SORT;
}

// Kinds other than Trigger and Comment fall back to the event texts.
ZEL::String TimeAroundControl::BeforeText() {
  return Loaded(kind == Trigger ? 22010 : kind == Comment ? 22012 : 22008);
}

ZEL::String TimeAroundControl::AfterText() {
  return Loaded(kind == Trigger ? 22011 : kind == Comment ? 22013 : 22009);
}

// A negative offset lies on the opposite side of the event: before = -2 and after = 5 select
// "after" twice, a span from 2 to 5 seconds past it. Zero selects "before" in the first row and
// "after" in the second.
void TimeAroundControl::SelectSides() {
  firstSide->SetSelIndex(before < 0 ? 1 : 0);
  secondSide->SetSelIndex(after >= 0 ? 1 : 0);
}

void TimeAroundControl::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  ::SetWindowLongW(GetHandle(), GWL_STYLE,
                   ::GetWindowLongW(GetHandle(), GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  for (owl::TComboBox *side : {firstSide, secondSide}) {
    side->AddString(BeforeText().c_str());
    side->AddString(AfterText().c_str());
  }
  SelectSides();
  RECT r{};
  ::GetWindowRect(firstLabel->GetHandle(), &r);
  ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT *>(&r), 2);
  firstLabelRect = owl::TRect(r);
  // From here the rows carry magnitudes; the signs live in `before` and `after` and show as the
  // selected sides.
  beforeTime.value = std::fabs(beforeTime.value);
  afterTime.value = std::fabs(afterTime.value);
  firstUnits->SetTimeValue(beforeTime);
  secondUnits->SetTimeValue(afterTime);
  ready = 0xFFFF;
}

void TimeAroundControl::ShowValues() {
  // Quiet while the rows change: the first row's change notice would read the second row
  // back from its edit before that shows the new value.
  const USHORT wasReady = ready;
  ready = 0;
  SelectSides();
  beforeTime.value = std::fabs(before);
  afterTime.value = std::fabs(after);
  firstUnits->SetTimeValue(beforeTime);
  secondUnits->SetTimeValue(afterTime);
  // Putting the old value back, rather than setting it, keeps a call made before setup has
  // finished from enabling the handlers.
  ready = wasReady;
}

// Reverses SelectSides: 2 with "after" in the first row gives before = -2. With nothing selected
// both values stay positive.
void TimeAroundControl::ReadValues() {
  beforeTime = firstUnits->GetTimeValue();
  afterTime = secondUnits->GetTimeValue();
  before = firstSide->GetSelIndex() == 1 ? -beforeTime.value : beforeTime.value;
  after = secondSide->GetSelIndex() == 0 ? -afterTime.value : afterTime.value;
}

// The members take the new values even when the check fails. An invalid row returns before the
// width is tested, leaving that error to the row.
bool TimeAroundControl::Check(ErrorProvider *widthIcon, UINT titleId, UINT textId) {
  ReadValues();
  int code = 0;
  if (!firstUnits->Validate(code)) return false;
  if (!secondUnits->Validate(code)) return false;
  // The width is the sum of the offsets: -2 and 5 give 3 and pass, while 2 and -2 give 0 and fail.
  // On success both icons are cleared, because an earlier width error may sit on either row.
  if (before + after > 0) {
    firstIcon->SetError(ZEL::String(), ZEL::String(), false);
    secondIcon->SetError(ZEL::String(), ZEL::String(), false);
    ::RedrawWindow(GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return true;
  }
  widthIcon->SetError(Loaded(titleId), Loaded(textId), true);
  return false;
}

bool TimeAroundControl::CheckFirst() { return Check(firstIcon, 22014, 22015); }
bool TimeAroundControl::CheckSecond() { return Check(secondIcon, 22016, 22017); }

void TimeAroundControl::EnableChildren(bool enable) {
  owl::TWindow *order[] = {firstLabel,  firstUnits,  firstIcon,  firstSide,
                           secondLabel, secondUnits, secondIcon, secondSide};
  for (owl::TWindow *w : order)
    if (w->GetHandle()) w->EnableWindow(enable);
}

owl::TResult TimeAroundControl::EvNotify(uint id, owl::TNotify &info) {
  const UINT_PTR from = info.idFrom;
  if (from != 111 && from != 116) return ZEL::DialogBase::EvNotify(id, info);
  if (!ready) return 0;
  if (from == 111)
    CheckFirst();
  else
    CheckSecond();
  // The parent is told whatever the check returned, so it can't take this notice as a sign that
  // the span is valid.
  ZELTimeUnitCtrl::NotifyParent(*this, NotifyId, Changed, NotifyId);
  return 0;
}

void TimeAroundControl::FirstSideChanged() {
  if (ready) CheckFirst();
}

void TimeAroundControl::SecondSideChanged() {
  if (ready) CheckSecond();
}

// Leaves the first label's area out of the erase. The rectangle is taken once in SetupWindow, in
// client coordinates, and does not follow a label moved later.
bool TimeAroundControl::EvEraseBkgnd(HDC dc) {
  ::ExcludeClipRect(dc, firstLabelRect.left, firstLabelRect.top, firstLabelRect.right,
                    firstLabelRect.bottom);
  return ZEL::DialogBase::EvEraseBkgnd(dc);
}

// clang-format off
DEFINE_RESPONSE_TABLE1(TimeAroundControl, ZEL::DialogBase)
  EV_WM_ERASEBKGND,
  EV_CHILD_NOTIFY(114, CBN_SELCHANGE, FirstSideChanged),
  EV_CHILD_NOTIFY(119, CBN_SELCHANGE, SecondSideChanged),
END_RESPONSE_TABLE;
// clang-format on

}  // namespace ZELControls
