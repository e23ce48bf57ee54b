/*
 * Turns typing and date picks into edits of a time range and writes the result back into the
 * fields. A text change starts a timer; the timer or the loss of focus leads to ApplyGroup, which
 * reads the fields, lets the editor apply one group, rewrites the fields and then tells the site.
 * The m_busy flag is up while code writes the fields, so that these writes do not count as user
 * edits. Control numbers index the id table, the edits and the cached states, and are packed into
 * the timer ids.
 */
#include "analysis/selection/timeview.h"

#include "analysis/selection/selection_res.h"
#include "controls/edits/timecontrol.h"
#include "platform/controls/commctrl.h"
#include "platform/owl/controls/datetime.h"
#include "platform/resources/resources.h"
#include "platform/owl/windows/windowev.h"
#include "utility/locale/zeltime.h"

namespace ZELTimeGUI {

namespace {

// Control number -> window id; numbers 14 to 21 are the dialog's.
constexpr int kIds[kControlCount + 1] = {
    0,
    IDC_TV_START_BLOCK,
    IDC_TV_END_BLOCK,
    IDC_TV_START_DAYS,
    IDC_TV_END_DAYS,
    IDC_TV_DURATION_DAYS,
    IDC_TV_START_DATE,
    IDC_TV_END_DATE,
    IDC_TV_START_TIME,
    IDC_TV_END_TIME,
    IDC_TV_DURATION_TIME,
    IDC_TV_TIME_LABEL,
    IDC_TV_DURATION_DAYS_LABEL,
    IDC_TV_DISCDUR_LABEL,
    IDC_SETSEL_ACTIVE_POINT,
    IDC_SETSEL_LOCKED,
    IDC_SETSEL_CHANNELS,
    IDC_SETSEL_STATUS,
    IDC_SETSEL_END_LABEL,
    IDC_SETSEL_DURATION_LABEL,
    IDC_SETSEL_START_SPIN,
    IDC_SETSEL_END_SPIN,
};
constexpr int kFirstDialogControl = ActivePointBox;

// Zero means no match and reads as false in the callers. The scan ends before the dialog's own
// controls, so one of their ids also gives 0.
int NumberOfId(int id) {
  for (int n = 1; n < kFirstDialogControl; ++n)
    if (kIds[n] == id) return n;
  return 0;
}

Group GroupOf(int number) {
  switch (number) {
    case StartBlock:
    case StartDays:
    case StartDate:
    case StartTime:
      return StartGroup;
    case EndBlock:
    case EndDays:
    case EndDate:
    case EndTime:
      return EndGroup;
    default:
      return DurationGroup;
  }
}

// The time-entry fields of each layout: mode by format (0 HMS, 1 SECS).
struct Layout {
  bool blocks, days, durationDays, dates;
};
// HMS puts whole days in fields of their own; SECS has none. FromStartOfBlock in SECS gives blocks
// alone, while TimeOfDay in HMS gives the dates and the duration's days.
Layout LayoutOf(Mode mode, bool seconds) {
  const bool hms = !seconds;
  switch (mode) {
    case FromStartOfBlock:
      return {true, hms, hms, false};
    case TimeOfDay:
      return {false, false, hms, true};
    default:
      return {false, hms, hms, false};
  }
}

SYSTEMTIME SystemTimeOf(const CalendarDate &d) {
  SYSTEMTIME st{};
  st.wYear = WORD(d.year);
  st.wMonth = WORD(d.month);
  st.wDay = WORD(d.day);
  return st;
}

}  // namespace

TimeView::TimeView(owl::TWindow *parent, const char16_t *templateName, Mode mode, bool seconds,
                   bool clock, IRecordData *data, TimeViewSite *site)
    : owl::TDialog(parent, owl::TResId(templateName)),
      editor(data, mode, seconds, clock),
      m_site(site) {
  TimeDate now;
  ZEL::GetLocalTimeAndZone(&now);
  if (now.HasOffset()) editor.SetMachineUtcOffset(now.utcOffset);
  const Layout layout = LayoutOf(mode, seconds);
  // Slots of m_edits for fields the layout lacks stay null, and the rest of the class tests for
  // null instead of asking for the layout again. The view is the parent, and OWL parents delete
  // their children.
  auto make = [&](int number, int form, bool digits) {
    auto *edit = new TSSTimeControl(this, kIds[number], digits);
    edit->displayForm = form;
    m_edits[number] = edit;
  };
  const int timeForm = seconds ? TSSTimeControl::Decimal : TSSTimeControl::Clock;
  if (layout.blocks) {
    make(StartBlock, TSSTimeControl::Whole, true);
    make(EndBlock, TSSTimeControl::Whole, true);
  }
  if (layout.days) {
    make(StartDays, TSSTimeControl::Whole, false);
    make(EndDays, TSSTimeControl::Whole, false);
  }
  if (layout.durationDays) make(DurationDays, TSSTimeControl::Whole, false);
  if (layout.dates) {
    m_startDate = new owl::TDateTimePicker(this, IDC_TV_START_DATE);
    m_endDate = new owl::TDateTimePicker(this, IDC_TV_END_DATE);
  }
  make(StartTime, timeForm, false);
  make(EndTime, timeForm, false);
  make(DurationTime, timeForm, false);
}

TimeView::~TimeView() = default;

void TimeView::SetupWindow() {
  owl::TDialog::SetupWindow();
  for (TSSTimeControl *edit : m_edits)
    if (edit) edit->ready = true;
  // Any change notification raised by these starting values is ignored while the flag is up, so
  // opening the pane starts no apply timer.
  m_busy = true;
  if (m_edits[StartBlock]) m_edits[StartBlock]->SetValue(1, 1);
  if (m_edits[EndBlock]) m_edits[EndBlock]->SetValue(1, 1);
  for (int n : {StartDays, EndDays, DurationDays})
    if (m_edits[n]) m_edits[n]->SetValue(0, 1);
  m_busy = false;
  // The discontinuous label lies over the duration time, 2 pixels lower.
  HWND label = GetItemHandle(IDC_TV_DISCDUR_LABEL);
  HWND duration = GetItemHandle(IDC_TV_DURATION_TIME);
  if (label && duration) {
    RECT r{};
    ::GetWindowRect(duration, &r);
    // GetWindowRect answers in screen coordinates, but SetWindowPos places a child in its parent's
    // client area, hence the conversion.
    POINT at{r.left, r.top + 2};
    ::ScreenToClient(GetHandle(), &at);
    ::SetWindowPos(label, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    WCHAR text[128] = {};
    if (::LoadStringW(nullptr, IDS_SETSEL_DISCONTINUOUS, text, 128) > 0)
      ::SetWindowTextW(label, text);
  }
}

TSSTimeControl *TimeView::Edit(int number) const {
  // Number 0, a number past the array and a field the layout lacks all give null; so do the two
  // dates, which are pickers kept elsewhere.
  return number > 0 && number < int(m_edits.size()) ? m_edits[number] : nullptr;
}

HWND TimeView::ControlWindow(int number) const {
  if (number < 1 || number > kControlCount) return nullptr;
  if (number >= kFirstDialogControl) {
    HWND parent = ::GetParent(GetHandle());
    return parent ? ::GetDlgItem(parent, kIds[number]) : nullptr;
  }
  return GetHandle() ? ::GetDlgItem(GetHandle(), kIds[number]) : nullptr;
}

HWND TimeView::TimeField(Group group) const {
  const int number = group == StartGroup ? StartTime : group == EndGroup ? EndTime : DurationTime;
  TSSTimeControl *edit = Edit(number);
  return edit ? edit->GetHandle() : nullptr;
}

Fields TimeView::Typed() const {
  Fields f;
  auto read = [&](int number, double *out) {
    if (TSSTimeControl *edit = Edit(number)) {
      // The value is taken after a fresh parse, so text still waiting for its timer counts too. A
      // field the layout lacks keeps its default from Fields.
      edit->ParseText();
      *out = edit->value;
    }
  };
  read(StartBlock, &f.startBlock);
  read(EndBlock, &f.endBlock);
  read(StartDays, &f.startDays);
  read(EndDays, &f.endDays);
  read(DurationDays, &f.durationDays);
  read(StartTime, &f.startTime);
  read(EndTime, &f.endTime);
  read(DurationTime, &f.durationTime);
  auto date = [](owl::TDateTimePicker *picker) -> std::optional<CalendarDate> {
    SYSTEMTIME st{};
    if (!picker || picker->GetTime(st) != GDT_VALID) return std::nullopt;
    return CalendarDate{st.wYear, st.wMonth, st.wDay};
  };
  f.startDate = date(m_startDate);
  f.endDate = date(m_endDate);
  return f;
}

void TimeView::RefreshFields(int leave) {
  if (!GetHandle()) return;
  m_busy = true;
  const Fields f = editor.Shown();
  const double step = f.resolution;
  auto write = [&](int number, double value, double resolution) {
    // The field being typed in is left alone: rewriting it after a pause would replace the user's
    // half-finished text.
    if (number == leave) return;
    if (TSSTimeControl *edit = Edit(number)) edit->SetValue(value, resolution);
  };
  write(StartBlock, f.startBlock, 1);
  write(EndBlock, f.endBlock, 1);
  write(StartDays, f.startDays, 1);
  write(EndDays, f.endDays, 1);
  write(DurationDays, f.durationDays, 1);
  write(StartTime, f.startTime, step);
  write(EndTime, f.endTime, step);
  write(DurationTime, f.durationTime, step);
  auto date = [&](int number, owl::TDateTimePicker *picker, const std::optional<CalendarDate> &d) {
    if (!picker || number == leave) return;
    if (d)
      picker->SetTime(SystemTimeOf(*d));
    else
      picker->SetNoTime();
  };
  date(StartDate, m_startDate, f.startDate);
  date(EndDate, m_endDate, f.endDate);
  ApplyStates();
  if (HWND parent = ::GetParent(GetHandle())) {
    ::CheckDlgButton(parent, IDC_SETSEL_ACTIVE_POINT,
                     editor.range.IsPoint() ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(parent, IDC_SETSEL_LOCKED, editor.locked ? BST_CHECKED : BST_UNCHECKED);
  }
  m_busy = false;
}

void TimeView::ApplyStates() {
  const ControlStates states = editor.States();
  for (int n = 1; n <= kControlCount; ++n) {
    HWND control = ControlWindow(n);
    if (!control) continue;
    const ControlState &want = states[n];
    std::optional<ControlState> &last = m_last[n];
    // An empty m_last entry forces both calls the first time a control is found. After that the
    // cache decides, so a control shown or enabled directly by other code stays that way until the
    // wanted state changes.
    if (!last || last->shown != want.shown)
      ::ShowWindow(control, want.shown ? SW_SHOWNA : SW_HIDE);
    if (!last || last->enabled != want.enabled) ::EnableWindow(control, want.enabled);
    last = want;
  }
}

// Callers refresh the fields first, so the site finds them up to date if it reads them in its
// callback. A null site is allowed.
void TimeView::Report(const TimeRangeEditor::Applied &applied) {
  if (applied.startChanged || applied.endChanged)
    if (m_site) m_site->TimeViewChanged(applied.startChanged, applied.endChanged);
}

// Field 0 means a finished edit (focus left or a date picked): the fields are rewritten whatever
// the editor answers, so refused text gives way to the range's values. With a timer's field number
// a refusal leaves the screen as it is, and success refreshes all but that field.
void TimeView::ApplyGroup(Group group, int field) {
  const Fields typed = Typed();
  const TimeRangeEditor::Applied applied = editor.Apply(group, typed, nullptr, field);
  if (field != 0 && !applied.applied) return;  // left as typed
  RefreshFields(field);
  Report(applied);
}

void TimeView::SetActivePoint(bool on) {
  const TimeRangeEditor::Applied applied = editor.SetActivePoint(on);
  RefreshFields();
  Report(applied);
}

void TimeView::MoveStart(LONGLONG step) {
  const TimeRangeEditor::Applied applied = editor.MoveStart(step);
  RefreshFields();
  Report(applied);
}

void TimeView::MoveEnd(LONGLONG step) {
  const TimeRangeEditor::Applied applied = editor.MoveEnd(step);
  RefreshFields();
  Report(applied);
}

void TimeView::FieldChanged(int number) {
  if (m_busy) return;
  // The end time of a time-of-day layout waits for the focus to leave.
  if (number == EndTime && editor.mode == TimeOfDay) return;
  // Setting a timer whose id is already running restarts it, so the delay counts from the last
  // change. Group 3 with control 10 gives id 310, which EvTimer splits again; control numbers must
  // therefore stay below 100.
  SetTimer(GroupOf(number) * 100 + number, kFieldDelay);
}

void TimeView::FieldLeft(int number) {
  if (m_busy) return;
  // Stops a pending apply, which would otherwise run the group a second time after the focus has
  // gone.
  KillTimer(GroupOf(number) * 100 + number);
  ApplyGroup(GroupOf(number), 0);
}

void TimeView::EvTimer(owl::uint id) {
  if (id < 100 || id > 399) return owl::TDialog::EvTimer(id);
  // Windows timers repeat until killed, so without this the field would be applied again every
  // 1500 ms.
  KillTimer(id);
  ApplyGroup(Group(id / 100), int(id % 100));
}

owl::TResult TimeView::EvCommand(owl::uint id, HWND control, owl::uint code) {
  if (code == EN_KILLFOCUS)
    if (const int number = NumberOfId(int(id)); number && Edit(number)) {
      FieldLeft(number);
      return 0;
    }
  return owl::TDialog::EvCommand(id, control, code);
}

owl::TResult TimeView::EvNotify(owl::uint id, owl::TNotify &info) {
  const int number = NumberOfId(int(id));
  if (number && info.code == TSSTimeControl::TextChanged && Edit(number)) {
    FieldChanged(number);
    return 0;
  }
  if ((number == StartDate || number == EndDate) && info.code == DTN_DATETIMECHANGE) {
    // A picked date is complete, so it is applied without the delay. While m_busy is up the change
    // is the view's own writing and is swallowed.
    if (!m_busy) ApplyGroup(number == StartDate ? StartGroup : EndGroup, 0);
    return 0;
  }
  return owl::TDialog::EvNotify(id, info);
}

bool TimeView::PreProcessMsg(MSG &msg) {
  if ((msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR) && m_site &&
      m_site->TimeViewKey(msg))
    return true;
  // Inside a dialog the dialog does the keyboard navigation (Tab, Enter, Escape) for the
  // view's fields too: the view's own would take Escape as its own cancel.
  if (::GetParent(GetHandle())) return owl::TWindow::PreProcessMsg(msg);
  return owl::TDialog::PreProcessMsg(msg);
}

// clang-format off
DEFINE_RESPONSE_TABLE1(TimeView, owl::TDialog)
  EV_WM_TIMER,
END_RESPONSE_TABLE;
// clang-format on

}  // namespace ZELTimeGUI
