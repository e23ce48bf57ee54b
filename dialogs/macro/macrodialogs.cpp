/*
 * Lets the user enter a macro's wait, repeat count or message, and runs the Repeat Select Every
 * dialog for its callers. The dialog classes create their control objects in the constructor, fill
 * them in SetupWindow once the windows exist, and copy them to the caller's record in CmOk before
 * the base class ends the dialog. Response tables route OK, combo changes and icon clicks to the
 * methods. In the wait dialog the selected mode decides which controls show, how far the hours may
 * go and how CmOk turns the fields into seconds.
 */
#include "dialogs/macro/macrodialogs.h"

#include <cmath>
#include <string>

#include "dialogs/datapad/multiadddialog.h"
#include "dialogs/macro/macrodialogs_res.h"
#include "utility/text/formatstream.h"
#include "utility/locale/localesetup.h"
#include "utility/text/resstring.h"
#include "utility/locale/zeltime.h"

namespace {

constexpr int kModeCombo = 101, kIntervalCombo = 102, kHours = 103, kMinutes = 104, kSeconds = 105,
              kAmPm = 106, kHoursLabel = 107, kSecondsLabel = 108, kMinutesLabel = 109,
              kExample = 110, kShowDialog = 111;

// The id must lie in the macro string block, 19401 to 19413, because its distance from the first
// id is the array index: 19409 uses slot 8. The slots are static, so a returned reference stays
// valid.
const ZEL::String &ResText(UINT id) {
  // One text per id for the life of the process.
  static ZEL::String texts[QV_MACRO_STRING_COUNT];
  static bool loaded[QV_MACRO_STRING_COUNT] = {};
  const UINT i = id - QV_MACRO_STRING_FIRST;
  // A separate flag, rather than a test for an empty text, means that an id whose text loads empty
  // is not looked up again.
  if (!loaded[i]) {
    ZEL::LoadResString(texts[i], nullptr, id, true);
    loaded[i] = true;
  }
  return texts[i];
}

void Show(owl::TWindow *w, bool show) { ::ShowWindow(w->GetHandle(), show ? SW_SHOW : SW_HIDE); }

// Drops the fraction toward zero, so 2.9 gives 2. NaN and the infinities give 0, since converting
// them to long is undefined.
long Truncated(double v) { return std::isfinite(v) ? long(std::trunc(v)) : 0; }

}  // namespace

// ---- MacroWaitDlg

const MacroWaitDlg::Interval *MacroWaitDlg::Intervals() {
  // Built on the first call, so the string resources are read then and not during static
  // initialisation. The string ids rise with the rows: a new row in the middle means renumbering
  // the texts after it.
  static const Interval table[kIntervalCount] = {
      {ResText(IDS_MACROWAIT_MINUTE), 60, Minute},
      {ResText(IDS_MACROWAIT_MINUTE + 1), 120, TwoMinutes},
      {ResText(IDS_MACROWAIT_MINUTE + 2), 300, FiveMinutes},
      {ResText(IDS_MACROWAIT_MINUTE + 3), 600, TenMinutes},
      {ResText(IDS_MACROWAIT_MINUTE + 4), 900, QuarterHour},
      {ResText(IDS_MACROWAIT_MINUTE + 5), 1200, TwentyMinutes},
      {ResText(IDS_MACROWAIT_MINUTE + 6), 1800, HalfHour},
      {ResText(IDS_MACROWAIT_MINUTE + 7), 3600, Hour},
  };
  return table;
}

MacroWaitDlg::MacroWaitDlg(owl::TWindow *parent, MacroWaitData *data)
    : owl::TDialog(parent, owl::TResId(u"MacroWaitDlg")), Data(data) {
  // OWL ties these objects to the template's controls by id when the window is set up, and the
  // dialog, as their parent, deletes them.
  ModeCombo = new TypedComboBox<MacroWaitData::WaitMode>(this, kModeCombo, 32);
  IntervalCombo = new TypedComboBox<IntervalEnum>(this, kIntervalCombo, 32);
  ShowDialogCheck = new TwoStateCheckBox(this, kShowDialog);
  ExampleText = new owl::TStatic(this, kExample);
  HoursEdit = new TRangeSpinEdit(this, kHours, 3);
  MinutesEdit = new TRangeSpinEdit(this, kMinutes, 3);
  SecondsEdit = new TRangeSpinEdit(this, kSeconds, 3);
  AmPmEdit = new TListSpinEdit(this, kAmPm, 3);
  AmPmEdit->ValueMenu = true;
  HoursLabel = new owl::TStatic(this, kHoursLabel);
  MinutesLabel = new owl::TStatic(this, kMinutesLabel);
  SecondsLabel = new owl::TStatic(this, kSecondsLabel);
}

void MacroWaitDlg::SetupWindow() {
  // The base class goes first: the calls below need the controls to have their window handles.
  owl::TDialog::SetupWindow();
  ModeCombo->AddItem(MacroWaitData::WaitFor, ResText(IDS_MACROWAIT_FOR));
  ModeCombo->AddItem(MacroWaitData::WaitUntil, ResText(IDS_MACROWAIT_UNTIL));
  ModeCombo->AddItem(MacroWaitData::WaitUntilNext, ResText(IDS_MACROWAIT_UNTILNEXT));
  ModeCombo->SetSelIndex(0);
  for (int i = 0; i < kIntervalCount; ++i)
    IntervalCombo->AddItem(Intervals()[i].value, Intervals()[i].text);
  IntervalCombo->SetSelIndex(0);
  HoursEdit->SetRange(0, 12);
  MinutesEdit->SetRange(0, 59);
  SecondsEdit->SetRange(0, 59);
  // With hours and minutes left alone, OK straight after opening stores a wait of 1 second.
  SecondsEdit->SetValue(1, true, true);

  const LocaleInfo *info = ZEL::GetLocaleInfo();
  // A locale can have empty designators, as 24-hour locales often do; plain "am" and "pm" then
  // keep the list at two items.
  const ZEL::String am = info && info->amDesignator[0] ? ZEL::String(info->amDesignator) : u"am";
  const ZEL::String pm = info && info->pmDesignator[0] ? ZEL::String(info->pmDesignator) : u"pm";
  // The order matters: CmOk takes item 1 as the afternoon and any other answer as the morning.
  AmPmEdit->AddItem(am);
  AmPmEdit->AddItem(pm);
  if (AmPmEdit->GetCount() > 0) {
    AmPmEdit->SetText(AmPmEdit->GetItem(0));
    // Gives the dialog the notification that an edit by the user would raise, since the text was
    // set from code.
    SendMessage(WM_COMMAND, MAKEWPARAM(kAmPm, EN_CHANGE),
                reinterpret_cast<LPARAM>(AmPmEdit->GetHandle()));
  }
  AmPmEdit->UpdateArrows();
  // The show-dialog check box stays hidden as the template has it: playback does not use
  // the flag, though OK still stores it.
  ModeChanged();
}

// A value inside the limits is not written back. The arrows are refreshed in either case, because
// the range may have changed although the value did not.
void MacroWaitDlg::ClampHours(double minimum, double maximum) {
  const double hours = HoursEdit->GetValue();
  if (hours < minimum)
    HoursEdit->SetValue(minimum, true, true);
  else if (hours > maximum)
    HoursEdit->SetValue(maximum, true, true);
  HoursEdit->UpdateArrows();
}

// Runs at set-up and on each change of the mode combo, so both paths leave the controls in the
// same state for a mode.
void MacroWaitDlg::ModeChanged() {
  const int index = ModeCombo->GetSelIndex();
  // With nothing selected the index is negative, and the controls stay as they are.
  if (index < 0 || index >= int(ModeCombo->GetValues().GetCount())) return;
  const MacroWaitData::WaitMode mode = ModeCombo->GetValue(ULONG(index));
  owl::TWindow *timeParts[] = {HoursEdit,  MinutesEdit,  SecondsEdit,
                               HoursLabel, MinutesLabel, SecondsLabel};
  switch (mode) {
    case MacroWaitData::WaitFor:
    case MacroWaitData::WaitUntil: {
      for (owl::TWindow *w : timeParts) Show(w, true);
      Show(IntervalCombo, false);
      Show(AmPmEdit, mode == MacroWaitData::WaitUntil);
      Show(ExampleText, false);
      // A duration goes up to 99 hours, a clock time to 12. Switching from 50 hours to the clock
      // mode gives 12, and switching back leaves 12, as the earlier value is not kept.
      const double maximum = mode == MacroWaitData::WaitFor ? 99 : 12;
      // The new range is set before the clamp, whose UpdateArrows call then works with the new
      // limits.
      HoursEdit->SetRange(0, maximum);
      ClampHours(0, maximum);
      break;
    }
    case MacroWaitData::WaitUntilNext:
      for (owl::TWindow *w : timeParts) Show(w, false);
      Show(IntervalCombo, true);
      Show(AmPmEdit, false);
      Show(ExampleText, true);
      // Needed here because the text is otherwise refreshed only when the interval changes.
      UpdateExample();
      break;
  }
}

void MacroWaitDlg::IntervalChanged() { UpdateExample(); }

void MacroWaitDlg::UpdateExample() {
  // Stays 0 when no interval is selected, and the example then shows the same time three times.
  ULONG step = 0;
  const int index = IntervalCombo->GetSelIndex();
  if (index >= 0 && index < int(IntervalCombo->GetValues().GetCount())) {
    // The interval is matched by its stored value and not by its position, so the combo's order
    // need not follow the table's.
    const IntervalEnum value = IntervalCombo->GetValue(ULONG(index));
    for (int i = 0; i < kIntervalCount; ++i)
      if (Intervals()[i].value == value) step = Intervals()[i].seconds;
  }
  // The text is a format string; each insertion below fills its next placeholder.
  ZEL::OFormatStringStream text(ResText(IDS_MACROWAIT_EXAMPLE));
  for (int k = 0; k < 3; ++k) {
    TimeDate t;
    // 39600 is 11 x 3600, or 11:00:00 counted from midnight. With a step of 900 the times are
    // 11:00, 11:15 and 11:30.
    t.seconds = 39600.0 + double(k) * double(step);
    t.utcOffset = TimeDate::NoOffset();
    ZEL::String clock;
    ZEL::FormatTimeOfDay(t, clock, 0, false, ZEL::kTimeOfDayUser);
    text << clock.c_str();
  }
  ExampleText->SetText(text.str());
}

void MacroWaitDlg::CmOk() {
  // The controls are read before the dialog ends.
  const int index = ModeCombo->GetSelIndex();
  // Without a record or a selected mode nothing is stored, but the dialog still closes.
  const bool hasMode = index >= 0 && index < int(ModeCombo->GetValues().GetCount());
  if (Data && hasMode) {
    const MacroWaitData::WaitMode mode = ModeCombo->GetValue(ULONG(index));
    Data->mode = mode;
    Data->showDialog = ShowDialogCheck->GetCheck() == BST_CHECKED;
    long h = Truncated(HoursEdit->GetValue());
    const long m = Truncated(MinutesEdit->GetValue());
    const long s = Truncated(SecondsEdit->GetValue());
    // Marks that no time was worked out. It stays so when no interval is selected, and the record
    // then keeps its time.
    double seconds = -1;
    if (mode == MacroWaitData::WaitFor) {
      // The largest duration, 99:59:59, gives 356400 + 3540 + 59 = 359999.
      seconds = double(h) * 3600 + double(m) * 60 + double(s);
    } else if (mode == MacroWaitData::WaitUntil) {
      bool found = false;
      const int p = AmPmEdit->FindCurrent(&found);
      // Turns the 12-hour clock into the 24-hour one. 12 AM becomes hour 0, 12 PM stays 12 and is
      // stored as 43200, and 11:30 PM becomes 23:30, stored as 84600. An hour of 0 with PM also
      // gives 12.
      if (p == 1 && h < 12)
        h += 12;
      else if (p != 1 && h >= 12)
        h -= 12;
      seconds = double(h) * 3600 + double(m) * 60 + double(s);
    } else if (mode == MacroWaitData::WaitUntilNext) {
      const int i = IntervalCombo->GetSelIndex();
      if (i >= 0 && i < int(IntervalCombo->GetValues().GetCount())) {
        const IntervalEnum value = IntervalCombo->GetValue(ULONG(i));
        for (int k = 0; k < kIntervalCount; ++k)
          if (Intervals()[k].value == value) seconds = Intervals()[k].seconds;
      }
    }
    if (seconds >= 0) {
      Data->time.seconds = seconds;
      // Replaces any zone the record held before, so the new seconds are not read against an old
      // offset.
      Data->time.utcOffset = TimeDate::NoOffset();
    }
  }
  owl::TDialog::CmOk();
}

// clang-format off
DEFINE_RESPONSE_TABLE1(MacroWaitDlg, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
  EV_CHILD_NOTIFY(101, CBN_SELCHANGE, ModeChanged),
  EV_CHILD_NOTIFY(102, CBN_SELCHANGE, IntervalChanged),
END_RESPONSE_TABLE;
// clang-format on

// ---- RepeatMacroDlg

RepeatMacroDlg::RepeatMacroDlg(owl::TWindow *parent, int *count)
    : owl::TDialog(parent, owl::TResId(u"MacroRepeatDlg")), Count(count) {
  // These inherited settings only describe the placement; SetupWindow hands them to PositionWindow
  // once the dialog has a window to move.
  WindowLocation::Window = this;
  WindowLocation::Mode = 0;
  WindowLocation::Point = owl::TPoint(0, 0);
  WindowLocation::Flags = 0;
  CountEdit = new owl::TEdit(this, 101, 10);
}

void RepeatMacroDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  // A null count shows as 0, and CmOk then has nowhere to store the answer.
  CountEdit->SetText(ZEL::String::FromUtf8(std::to_string(Count ? *Count : 0)));
}

void RepeatMacroDlg::CmOk() {
  // Nine digits are at most 999999999, which fits an int, so the conversion below cannot overflow.
  // The cut comes before the trim, so leading blanks use up some of the nine.
  std::u16string text = CountEdit->GetText().substr(0, 9);
  const ZEL::String trimmed = ZEL::String::FromStdWString(text).Trimmed();
  if (Count) {
    if (trimmed.IsEmpty()) {
      *Count = 1;
    } else {
      // The C run time's reading: a sign, then the leading digits; 0 when there are none.
      const std::u16string t = trimmed.ToStdWString();
      size_t i = 0;
      bool negative = false;
      // The increment reads the sign and steps past it in one go, leaving i at the first digit.
      if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
      long long v = 0;
      // Stops at the first character that is not a digit: "12x" gives 12, and "x" gives 0.
      for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) v = v * 10 + (t[i] - u'0');
      *Count = int(negative ? -v : v);
    }
  }
  owl::TDialog::CmOk();
}

// clang-format off
DEFINE_RESPONSE_TABLE1(RepeatMacroDlg, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;
// clang-format on

// ---- MacroMessageDlg

MacroMessageDlg::MacroMessageDlg(owl::TWindow *parent, MacroMessageData *data)
    : owl::TDialog(parent, owl::TResId(u"MacroMessageDlg")), Data(data) {
  TextEdit = new owl::TEdit(this, 101, 0);
  CancelCheck = new owl::TCheckBox(this, 104);
  WarningRadio = new owl::TRadioButton(this, 105);
  ErrorRadio = new owl::TRadioButton(this, 109);
  InformationRadio = new owl::TRadioButton(this, 110);
}

void MacroMessageDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  // The record is not read at set-up, so this choice does not depend on the icon it holds.
  WarningRadio->Check();
}

// This and the next two methods answer clicks on the icons, commands 103, 106 and 107. SetCheck
// changes just the button it is called on, unlike a user's click on a radio button, so each method
// clears the other two itself.
void MacroMessageDlg::SelectWarningIcon() {
  WarningRadio->SetCheck(1);
  InformationRadio->SetCheck(0);
  ErrorRadio->SetCheck(0);
}
void MacroMessageDlg::SelectInformationIcon() {
  InformationRadio->SetCheck(1);
  WarningRadio->SetCheck(0);
  ErrorRadio->SetCheck(0);
}
void MacroMessageDlg::SelectErrorIcon() {
  ErrorRadio->SetCheck(1);
  WarningRadio->SetCheck(0);
  InformationRadio->SetCheck(0);
}

void MacroMessageDlg::CmOk() {
  if (Data) {
    Data->text = ZEL::String::FromStdWString(TextEdit->GetText());
    Data->showCancel = CancelCheck->GetCheck() == BST_CHECKED;
    // The stored codes are 0 for warning, 1 for information and 2 for error. With no button
    // checked the record keeps its icon.
    if (WarningRadio->GetCheck() == BST_CHECKED) Data->icon = 0;
    if (ErrorRadio->GetCheck() == BST_CHECKED) Data->icon = 2;
    if (InformationRadio->GetCheck() == BST_CHECKED) Data->icon = 1;
  }
  owl::TDialog::CmOk();
}

// clang-format off
DEFINE_RESPONSE_TABLE1(MacroMessageDlg, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(103, SelectWarningIcon),
  EV_COMMAND(106, SelectInformationIcon),
  EV_COMMAND(107, SelectErrorIcon),
END_RESPONSE_TABLE;
// clang-format on

// ---- The multiple-add seam

  int RunMultipleAddDialog(owl::TWindow *parent, IUnknown *document, int mode,
                           RepeatSelectData *settings, bool recording, const ZEL::String *caption) {
    if (!settings) return IDCANCEL;
    CComPtr<IAutoTrevoDoc> face;
    // The query puts a counted reference straight into the smart pointer, which releases it on
    // return. Without a document, or when it lacks the interface, face stays null and the dialog
    // is built with that.
    if (document) document->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&face.p));
    Trevo::RepeatSelectEveryDlgImp dialog(parent, face, settings, mode, recording);
    // Set before Execute, so the dialog opens with it; with a null caption no title is set here.
    if (caption) dialog.SetCaption(caption->c_str());
    return dialog.Execute();
  }
