/*
 * Runs the dialog from stored options to sent message, with TimedAddOptionsLink at both ends: its
 * Read fills the controls in SetupWindow, and its Send takes the record that CmOk builds. In
 * between, box clicks go to UpdateControls, a new view to SelectDataInChanged and typed times to
 * EvNotify, and all three lead to Validate. Validate works through ReadIntervals, which also
 * refreshes selectTime and everyTime, so CmOk relies on CanClose having run first. The two views
 * share one record: Duration and Period hold the selection and repeat times in one, the from and
 * to times in the other.
 */
#include "dialogs/datapad/timedadddialog.h"

#include "controls/ui/helpbutton.h"
#include "controls/ui/settingswarning.h"
#include "data/pages/pageinterfaces.h"
#include "dialogs/datapad/datapadadd_res.h"
#include "framework/classobject.h"
#include "framework/messagerecord.h"
#include "framework/messaging/sender.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

// The build limits apply only while MakeTime constructs a control. The limits that then hold for
// the user are 0.01 to 10000.
constexpr double kBuildMinimum = 0;
constexpr double kBuildMaximum = 604800;
constexpr double kMinimum = 0.01;
constexpr double kMaximum = 10000.0;

ZEL::String Res(UINT id) { return ZEL::GetResString(nullptr, id, true); }

// Builds a chain in which the units control is given the edit and the edit is given its mark. The
// caller keeps the units control alone and must delete it, which takes the other two along.
ZELTimeUnitCtrl::TimeUnitsCtrl *MakeTime(owl::TWindow *parent, int editId, int listId, int markId,
                                         const ZELTimeUnitCtrl::TimeValue &time) {
  auto *mark = new ZELControls::ErrorProvider(parent, markId);
  auto *edit = new ZELTimeUnitCtrl::STimeEdit(parent, editId, mark);
  edit->minimum = kBuildMinimum;
  edit->maximum = kBuildMaximum;
  auto *units =
      new ZELTimeUnitCtrl::TimeUnitsCtrl(parent, listId, edit, time, kBuildMinimum, kBuildMaximum);
  // Edit and units control each hold their own limits, so both are changed together.
  units->minimum = edit->minimum = kMinimum;
  units->maximum = edit->maximum = kMaximum;
  return units;
}

}  // namespace

// The conditions run left to right and stop at the first failure, so no pointer is used before the
// step that fills it has succeeded. A call that succeeds without giving an object counts as a
// failure too.
int PagifyKind(IAutoTrevoDoc *document) {
  if (!document) return 0;
  const DataKindRecord pages{VEKIds::DataSpacePages, 0};
  CComPtr<IRecordData> data;
  CComPtr<IZELPageData> pageData;
  LONG kind = 0;
  if (FAILED(document->GetRecordDataOfKind(0, &pages, &data.p)) || !data ||
      FAILED(data->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&pageData.p))) ||
      !pageData || FAILED(pageData->GetPagifyKind(&kind)))
    return 0;
  return int(kind);
}

namespace {

// False for a box that has no window yet, and for any state other than fully checked.
bool Checked(owl::TCheckBox *box) {
  return box->GetHandle() && box->GetCheck() == owl::TCheckBox::BF_CHECKED;
}

}  // namespace

// ---- The options link

TimedAddOptionsLink::TimedAddOptionsLink(IAutoTrevoDoc *doc) : document(doc) {
  // Without a document both pointers stay null: Read then gives the defaults and Send returns
  // E_FAIL.
  if (!doc) return;
  CComPtr<IUnknown> sink;
  if (SUCCEEDED(doc->GetSettingsMessageSink(&sink.p)) && sink)
    sink->QueryInterface(IID_ISettingsRegistrar, reinterpret_cast<void **>(&registrar.p));
  // The result needs no check here, because Send tests target before using it.
  doc->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&target.p));
}

// Tries the current options message first, then the old options, and otherwise returns the
// defaults of TimedAddStartValues. Values are set only after a message has been read in full, so
// the result is never a mix of two sources.
TimedAddStartValues TimedAddOptionsLink::Read() const {
  TimedAddStartValues values;
  if (!registrar) return values;
  // Gives null both when no key can be made and when nothing is found. The smart pointer keeps the
  // stored object alive while the caller reads it.
  auto lookup = [&](DWORD id) {
    CComPtr<ISettingsRegistrarKey> key;
    CComPtr<IUnknown> stored;
    if (SUCCEEDED(VEK::CreateKey(&key.p, id)) && key) registrar->Lookup(key, &stored.p);
    return stored;
  };
  if (CComPtr<IUnknown> stored = lookup(VEKIds::SetTimedAddToDataPadOptions)) {
    CComPtr<IMessage> message;
    TimedAddOptionsRecord record;
    // A message that cannot be read does not end the search: control falls through to the old
    // options below.
    if (SUCCEEDED(stored->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) &&
        ReadTimedAddOptions(message, &record)) {
      values.enabled = record.Enabled != 0;
      values.vimbe = record.VimbeData != 0;
      // The flag decides what the two times mean. With it set, a Duration of 3.0 and a Period of
      // 0.5 become from 3.0 and to 0.5, and the Trevo times keep their 3.0 defaults.
      if (values.vimbe) {
        values.vimbeFrom = record.Duration;
        values.vimbeTo = record.Period;
      } else {
        values.selectTime = record.Duration;
        values.everyChecked = record.RepeatEveryChecked;
        values.everyTime = record.Period;
      }
      return values;
    }
  }
  const DWORD oldId = AutoAddDataPadOptions().ClassId();
  if (CComPtr<IUnknown> stored = lookup(oldId)) {
    CComPtr<IMessage> message;
    stored->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
    // Null when the query above failed or when the stored message is of another class. In both
    // cases the defaults stay.
    if (auto *old = dynamic_cast<AutoAddDataPadOptions *>(message.p)) {
      values.enabled = old->enabled;
      // The old options have a single interval, so it fills all four times. Selection and repeat
      // are then equal, which leaves the every box clear in SetupWindow.
      values.selectTime = values.everyTime = values.vimbeFrom = values.vimbeTo = old->interval;
    }
  }
  return values;
}

bool ReadTimedAddOptions(IMessage *message, TimedAddOptionsRecord *record) {
  // Reads into locals first, so a failed read leaves the caller's record as it was.
  bool enabled = false, vimbe = false, onePerPage = false;
  double duration = 0, period = 0;
  LONG repeat = 0;
  // The arguments must stand in the order of the record's fields after the tag, with period last.
  if (!ReadMessageRecord(message, enabled, duration, vimbe, repeat, onePerPage, period))
    return false;
  record->Enabled = enabled ? 1 : 0;
  record->Duration = duration;
  record->VimbeData = vimbe ? 1 : 0;
  record->RepeatEveryChecked = repeat;
  record->OneSelectPerVimbePage = onePerPage ? 1 : 0;
  record->Period = period;
  return true;
}

HRESULT TimedAddOptionsLink::Send(const TimedAddOptionsRecord &record) const {
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker || !target) return E_FAIL;
  CComPtr<IMessage> message;
  HRESULT hr = maker->MakeMessage(VEKIds::SetTimedAddToDataPadOptions, kTimedAddOptionsFlags, 0, nullptr, &record,
                                  &message.p);
  // Success without a message is turned into E_FAIL, so the caller never sees success when nothing
  // was sent.
  if (FAILED(hr) || !message) return FAILED(hr) ? hr : E_FAIL;
  VEKMessageSender sender;
  sender.SetTarget(target, false);
  return sender.Send(target, message);
}

// ---- The dialog

DEFINE_RESPONSE_TABLE1(AutoAddDataPadDialogImp, ZEL::DialogBase)
EV_CHILD_NOTIFY(IDOK, BN_CLICKED, CmOk),
    EV_CHILD_NOTIFY(IDC_TIMEDADD_ENABLED, BN_CLICKED, UpdateControls),
    EV_CHILD_NOTIFY(IDC_TIMEDADD_EVERY, BN_CLICKED, UpdateControls),
    EV_CHILD_NOTIFY(IDC_TIMEDADD_DATA_IN, CBN_SELCHANGE, SelectDataInChanged),
    EV_CHILD_NOTIFY(ZELControls::kHelpButtonId, BN_CLICKED, CmHelp), END_RESPONSE_TABLE;

AutoAddDataPadDialogImp::AutoAddDataPadDialogImp(owl::TWindow *parent, IAutoTrevoDoc *document)
    : ZEL::DialogBase(parent, owl::TResId(u"AUTOADDDATAPADDIALOG")), link(document) {
  Window = this;
  addBox = new owl::TCheckBox(this, IDC_TIMEDADD_ENABLED);
  everyBox = new owl::TCheckBox(this, IDC_TIMEDADD_EVERY);
  dataIn = new owl::TComboBox(this, IDC_TIMEDADD_DATA_IN);
  // The view is told by its index in the list, 1 being the Vimbe view. Sorting could change the
  // order in which the strings were added.
  dataIn->Attr.Style &= ~CBS_SORT;
  // These two marks belong to the rule between the times. Each edit has a further mark of its own,
  // made in MakeTime.
  selectMark = new ZELControls::ErrorProvider(this, IDC_TIMEDADD_SELECT_MARK);
  everyMark = new ZELControls::ErrorProvider(this, IDC_TIMEDADD_EVERY_MARK);
  selectLabel = new owl::TStatic(this, IDC_TIMEDADD_SELECT_LABEL);
  selectUnits = MakeTime(this, IDC_TIMEDADD_SELECT_TIME, IDC_TIMEDADD_SELECT_UNITS,
                         IDC_TIMEDADD_SELECT_TIME_MARK, selectTime);
  everyUnits = MakeTime(this, IDC_TIMEDADD_EVERY_TIME, IDC_TIMEDADD_EVERY_UNITS,
                        IDC_TIMEDADD_EVERY_TIME_MARK, everyTime);
  placeholder = new owl::TStatic(this, IDC_TIMEDADD_AROUND_PLACE);
  around = new ZELControls::TimeAroundControl(this, ZELControls::TimeAroundControl::SelectResource,
                                              PagifyKind(document), 1.0, 1.0);
  helpButton = ZELControls::MakeHelpButton(this);
}

AutoAddDataPadDialogImp::~AutoAddDataPadDialogImp() {
  // The units controls delete their edits, the edits their error marks.
  delete selectUnits;
  delete everyUnits;
}

// False while the list has no window, so the Trevo view is assumed until then.
bool AutoAddDataPadDialogImp::VimbeView() const {
  return dataIn->GetHandle() && dataIn->GetSelIndex() == 1;
}

// The order matters: the base call comes first because the steps after it need the controls'
// windows, then the list and the stored values go in, and only then is ready raised and the state
// of the controls worked out.
void AutoAddDataPadDialogImp::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  ZELControls::PositionWindow(*this, WindowLocation::Mode, &(WindowLocation::Point),
                              WindowLocation::Flags);

  if (!around->GetHandle()) around->Create();
  // The placeholder's rectangle comes in screen coordinates and is mapped to the dialog's client
  // area as two points, because SetWindowPos places a child relative to its parent.
  RECT place{};
  ::GetWindowRect(placeholder->GetHandle(), &place);
  ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT *>(&place), 2);
  ::SetWindowPos(around->GetHandle(), nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  placeholder->ShowWindow(SW_HIDE);

  ZELControls::SetupHelpButton(*helpButton, ZELControls::kHelpGlyph);

  // Static, so the strings are loaded once, at the first dialog, and shared by later ones.
  static const ZEL::String trevoView = Res(IDS_DATAPADADD_TREVO_VIEW);
  static const ZEL::String vimbeView = Res(IDS_DATAPADADD_VIMBE_VIEW);
  dataIn->AddString(trevoView.c_str());
  dataIn->AddString(vimbeView.c_str());
  dataIn->SetSelIndex(0);

  selectTime.unit = ZELTimeUnitCtrl::Seconds;
  everyTime.unit = ZELTimeUnitCtrl::Seconds;
  const TimedAddStartValues start = link.Read();
  selectTime.value = start.selectTime;
  everyTime.value = start.everyTime;

  addBox->SetCheck(start.enabled ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
  everyBox->SetCheck(start.everyChecked ? owl::TCheckBox::BF_CHECKED
                                        : owl::TCheckBox::BF_UNCHECKED);
  dataIn->SetSelIndex(start.vimbe ? 1 : 0);
  // A selection shorter than its repeat means repeating even when the flag is clear: 2.0 and 10.0
  // check the box, 3.0 and 3.0 do not. CmOk writes equal times when the box is clear, so its own
  // records do not set this off.
  if (start.selectTime < start.everyTime && start.everyChecked == 0) everyBox->Check();
  selectUnits->SetTimeValue(selectTime);
  everyUnits->SetTimeValue(everyTime);

  around->before = start.vimbeFrom;
  around->after = start.vimbeTo;
  // Quiet while it shows them: the first time's change notice would read the second time
  // back from its edit before that shows the new value.
  const USHORT aroundReady = around->ready;
  around->ready = 0;
  around->ShowValues();
  around->ready = aroundReady;
  static const ZEL::String selectFrom = Res(IDS_DATAPADADD_SELECT_FROM);
  around->firstLabel->SetText(selectFrom.c_str());

  // Until here EvNotify ignores the edits' change notices, so filling in the times above does not
  // validate a half-filled dialog.
  ready = 0xFFFF;
  UpdateControls();
  UpdateControls();
  // Called by hand, like UpdateControls above, because setting a check or a list selection from
  // code sends no click or selection notice.
  SelectDataInChanged();

  // The template gives the tab order; the time-around control goes in after the Every row.
  // Below the group box and the lists' drop-down areas, it must not clip itself by them.
  HWND aroundHandle = around->GetHandle();
  ::SetWindowLongW(aroundHandle, GWL_STYLE,
                   ::GetWindowLongW(aroundHandle, GWL_STYLE) & ~WS_CLIPSIBLINGS);
  ::SetWindowPos(aroundHandle, placeholder->GetHandle(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The add box governs all the other inputs, and the repeat time needs the every box as well.
// Validation comes last because the rule looks at which controls are enabled: clearing a box can
// lift an error.
void AutoAddDataPadDialogImp::UpdateControls() {
  const bool a = Checked(addBox);
  const bool b = Checked(everyBox);
  everyBox->EnableWindow(a);
  dataIn->EnableWindow(a);
  selectLabel->EnableWindow(a);
  selectUnits->EnableWindow(a);
  everyUnits->EnableWindow(a && b);
  around->EnableChildren(a);
  Validate();
}

// Changes only what is visible. Hidden controls keep their values and checks, so switching back
// shows them as they were. Validate must follow the switch, as hidden times are exempt from the
// rule.
void AutoAddDataPadDialogImp::SelectDataInChanged() {
  const bool v = VimbeView();
  const int trevo = v ? SW_HIDE : SW_SHOW;
  selectUnits->ShowWindow(trevo);
  everyUnits->ShowWindow(trevo);
  selectLabel->ShowWindow(trevo);
  everyBox->ShowWindow(trevo);
  around->ShowWindow(v ? SW_SHOW : SW_HIDE);
  Validate();
}

owl::TResult AutoAddDataPadDialogImp::EvNotify(uint id, owl::TNotify &info) {
  // Only change notices from the two Trevo edits are taken here; everything else goes on to the
  // base class.
  if ((info.idFrom == IDC_TIMEDADD_SELECT_TIME || info.idFrom == IDC_TIMEDADD_EVERY_TIME) &&
      info.code == ZELTimeUnitCtrl::STimeEdit::Changed) {
    if (ready) Validate();
    return 0;
  }
  return ZEL::DialogBase::EvNotify(id, info);
}

// Clears both rule marks, copies the times from the controls into selectTime and everyTime, and
// returns whether the rule between them holds. Setting a mark again is left to Validate.
bool AutoAddDataPadDialogImp::ReadIntervals() {
  selectMark->SetError(ZEL::String(), ZEL::String(), false);
  everyMark->SetError(ZEL::String(), ZEL::String(), false);
  // Repaints the dialog beneath each mark, with its background erased, so nothing of a cleared
  // mark stays behind. Marks without a window are skipped.
  for (ZELControls::ErrorProvider *mark : {selectMark, everyMark}) {
    if (!mark->GetHandle()) continue;
    RECT r{};
    ::GetWindowRect(mark->GetHandle(), &r);
    ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT *>(&r), 2);
    ::InvalidateRect(GetHandle(), &r, TRUE);
  }
  selectTime = selectUnits->GetTimeValue();
  everyTime = everyUnits->GetTimeValue();
  // A child counts as visible only if its parents are, so in a hidden dialog neither time is live
  // and the rule passes.
  auto live = [](owl::TWindow *w) {
    return w->GetHandle() && ::IsWindowEnabled(w->GetHandle()) && ::IsWindowVisible(w->GetHandle());
  };
  // Fails only when both times are live and the selection is the longer: 10 against 5 fails, 5
  // against 5 passes, and 10 against 5 with the repeat time disabled passes.
  return !(live(selectUnits) && live(everyUnits) && selectTime.value > everyTime.value);
}

bool AutoAddDataPadDialogImp::Validate() {
  static const ZEL::String title = Res(IDS_DATAPADADD_BAD_REPEAT_TITLE);
  static const ZEL::String text = Res(IDS_DATAPADADD_BAD_REPEAT_TEXT);
  const bool r = ReadIntervals();
  if (VimbeView()) {
    // The edits these marks belong to are hidden in this view, so their marks must not stay on
    // screen alone.
    for (int id : {IDC_TIMEDADD_SELECT_TIME_MARK, IDC_TIMEDADD_EVERY_TIME_MARK})
      if (HWND mark = GetItemHandle(id)) ::ShowWindow(mark, SW_HIDE);
    // Both sides are checked before the results are combined. Inside the && a bad first time would
    // keep the second from being checked.
    const bool from = around->CheckFirst();
    const bool to = around->CheckSecond();
    return ReadIntervals() && from && to;
  }
  if (r) return true;
  ZELControls::ErrorProvider *mark = Checked(everyBox) ? everyMark : selectMark;
  mark->SetError(title, text, true);
  return false;
}

// The warning comes up whether the base class or the repeat rule refuses. It is modal, so the
// caller gets its answer only after the user has closed it.
bool AutoAddDataPadDialogImp::CanClose() {
  const bool base = ZEL::DialogBase::CanClose();
  if (base && Validate()) return true;
  ZELControls::DialogSettingsWarningDlg(this).Execute();
  return false;
}

void AutoAddDataPadDialogImp::CmOk() {
  if (!CanClose()) return;
  // Read before closing: a modeless dialog's controls go with it.
  const bool v = VimbeView();
  // Brings the time-around control's before and after up to date from its edits. The Trevo times
  // were already refreshed by the validation in CanClose.
  around->ReadValues();
  TimedAddOptionsRecord record;
  record.Enabled = Checked(addBox) ? 1 : 0;
  record.Duration = v ? around->before : selectTime.value;
  // In the Trevo view a clear every box makes the period equal to the selection: 10 s with the box
  // clear gives 10, and with it checked and 5 s entered gives 5. In the Vimbe view the to time
  // goes here.
  record.Period = v ? around->after : Checked(everyBox) ? everyTime.value : selectTime.value;
  record.VimbeData = v ? 1 : 0;
  record.RepeatEveryChecked = Checked(everyBox) ? 1 : 0;
  record.OneSelectPerVimbePage = v ? 1 : 0;
  // The dialog closes before the message goes out. That works because the record is a local copy
  // and link holds its own references to the target.
  ZEL::DialogBase::CmOk();
  link.Send(record);
}

void AutoAddDataPadDialogImp::CmHelp() {
  ZELControls::ShowDialogHelp(ZEL::String(u"AddToDataPadSampling1"));
}

}  // namespace Trevo
