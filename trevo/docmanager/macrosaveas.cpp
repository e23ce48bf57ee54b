/*
 * Extends the save-as dialog with a panel that chooses between overwriting a file and appending a
 * time, date or unique number, plus a box for saving the selection. The click handlers keep the
 * controls consistent: overwrite and append exclude each other, and the unique number excludes
 * time and date. The choices are copied to results_ when the file dialog confirms the name.
 */
#include "trevo/docmanager/macrosaveas.h"

#include "platform/win/window.h"

namespace {

constexpr int kFileOk = -606;  // CDN_FILEOK

void SetChecked(owl::TCheckBox *box, bool checked) {
  box->SetCheck(checked ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
}

// A control without a window is skipped.
void SetEnabled(owl::TCheckBox *box, bool enabled) {
  if (box->GetHandle()) box->EnableWindow(enabled);
}

}  // namespace

MacroSaveAsDialog::MacroSaveAsDialog(owl::TWindow *parent, LONG purposes, IEnumDocFileDescr *kinds,
                                     IDocFileDescr *defaultKind, const ZEL::String &path,
                                     bool hideSelection)
    : VEK::FileSaveAsDlg(parent, purposes, kinds, defaultKind, path, owl::TResId(u"MacroSaveAsDlg"),
                         nullptr),
      saveSelection_(new owl::TCheckBox(this, kSaveSelection)),
      uniqueNumber_(new owl::TCheckBox(this, kUniqueNumber)),
      time_(new owl::TCheckBox(this, kTime)),
      date_(new owl::TCheckBox(this, kDate)),
      overwrite_(new owl::TRadioButton(this, kOverwrite)),
      append_(new owl::TRadioButton(this, kAppend)),
      hideSelection_(hideSelection) {}

MacroSaveAsDialog::~MacroSaveAsDialog() {
  delete overwrite_;
  delete append_;
}

void MacroSaveAsDialog::SetupWindow() {
  // The base set-up comes first because the calls below need the controls' windows. The panel
  // starts with append and time chosen; a hidden selection box is left unchecked, so it reads as
  // false.
  VEK::FileSaveAsDlg::SetupWindow();
  if (hideSelection_) saveSelection_->ShowWindow(SW_HIDE);
  SetChecked(overwrite_, false);
  SetChecked(append_, true);
  SetChecked(time_, true);
  for (owl::TCheckBox *box : {uniqueNumber_, date_, saveSelection_}) SetChecked(box, false);
  for (owl::TCheckBox *box :
       {saveSelection_, uniqueNumber_, time_, date_, static_cast<owl::TCheckBox *>(overwrite_),
        static_cast<owl::TCheckBox *>(append_)})
    SetEnabled(box, true);
}

void MacroSaveAsDialog::SetBoxesEnabled(bool enabled) {
  // The selection box is left out because it applies to both ways of saving.
  for (owl::TCheckBox *box : {time_, date_, uniqueNumber_}) SetEnabled(box, enabled);
}

// Appending needs at least one part, so clearing the last box switches the choice to overwrite and
// disables the three boxes until append is clicked.
void MacroSaveAsDialog::NothingToAppend() {
  if (time_->IsChecked() || date_->IsChecked() || uniqueNumber_->IsChecked()) return;
  SetChecked(append_, false);
  SetChecked(overwrite_, true);
  SetBoxesEnabled(false);
}

void MacroSaveAsDialog::OnUniqueNumber() {
  if (uniqueNumber_->IsChecked()) {
    // Remembered so that unticking restores them: with time on and date off, ticking clears and
    // disables both, and unticking brings time back. If neither was on, the call at the end
    // switches to overwrite.
    rememberedTime_ = time_->IsChecked();
    rememberedDate_ = date_->IsChecked();
    for (owl::TCheckBox *box : {time_, date_}) {
      SetChecked(box, false);
      SetEnabled(box, false);
    }
  } else {
    SetChecked(time_, rememberedTime_);
    SetChecked(date_, rememberedDate_);
    for (owl::TCheckBox *box : {time_, date_}) SetEnabled(box, true);
  }
  NothingToAppend();
}

void MacroSaveAsDialog::OnTimeOrDate() { NothingToAppend(); }

// The boxes keep their marks while disabled; OnFileOk ignores them when overwrite is chosen.
void MacroSaveAsDialog::OnOverwrite() {
  SetChecked(append_, false);
  SetBoxesEnabled(false);
}

void MacroSaveAsDialog::OnAppend() {
  SetChecked(overwrite_, false);
  SetBoxesEnabled(true);
  // The line above enabled time and date as well, so they must be disabled again while the unique
  // number is ticked.
  if (uniqueNumber_->IsChecked()) OnUniqueNumber();
}

void MacroSaveAsDialog::OnFileOk() {
  results_.overwrite = overwrite_->IsChecked();
  results_.saveSelection = saveSelection_->IsChecked();
  results_.uniqueNumber = !results_.overwrite && uniqueNumber_->IsChecked();
  results_.time = !results_.overwrite && time_->IsChecked();
  results_.date = !results_.overwrite && date_->IsChecked();
  // Append can be clicked with no box ticked; that counts as appending the time, so the results
  // never ask for append with nothing to add.
  if (!results_.overwrite && !results_.uniqueNumber && !results_.time && !results_.date)
    results_.time = true;
}

INT_PTR MacroSaveAsDialog::DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_INITDIALOG) {
    // The hook's window is the child panel: set-up binds the controls to its buttons.
    owl::TDialog::DialogFunction(msg, p1, p2);
  } else if (msg == WM_NOTIFY && p2) {
    const auto *header = reinterpret_cast<const NMHDR *>(p2);
    // The code field is unsigned, so it is cast before the comparison with a negative number. The
    // results are taken before the base class handles the same message.
    if (int(header->code) == kFileOk) OnFileOk();
  } else if (msg == WM_COMMAND && HIWORD(p1) == BN_CLICKED) {
    switch (LOWORD(p1)) {
      case kUniqueNumber:
        OnUniqueNumber();
        break;
      case kTime:
      case kDate:
        OnTimeOrDate();
        break;
      case kOverwrite:
        OnOverwrite();
        break;
      case kAppend:
        OnAppend();
        break;
      default:
        break;
    }
  }
  // Every message goes on to the base class, including those handled above.
  return VEK::FileSaveAsDlg::DialogFunction(msg, p1, p2);
}
