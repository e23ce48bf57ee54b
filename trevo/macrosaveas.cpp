/*
 * Holds the rules between the panel's boxes and radio buttons in controls_ and pushes each change
 * to the child windows through Show. A click comes in through Click, which changes the state
 * itself, or as a button notification in DialogFunction, which first reads the states back from
 * the windows; both then run the same handlers. The file-OK notification turns the state into
 * results_ before the base class handles the message.
 */
#include "trevo/macrosaveas.h"

#include "platform/win/window.h"

namespace {

constexpr int kFileOk = -606;  // CDN_FILEOK
constexpr int kControls[] = {MacroSaveAsDialog::kSaveSelection, MacroSaveAsDialog::kUniqueNumber,
                             MacroSaveAsDialog::kTime,          MacroSaveAsDialog::kDate,
                             MacroSaveAsDialog::kOverwrite,     MacroSaveAsDialog::kAppend};

}  // namespace

MacroSaveAsDialog::MacroSaveAsDialog(owl::TWindow *parent, LONG purposes, IEnumDocFileDescr *kinds,
                                     IDocFileDescr *defaultKind, const ZEL::String &path,
                                     bool hideSelection)
    : VEK::FileSaveAsDlg(parent, purposes, kinds, defaultKind, path, owl::TResId(u"MacroSaveAsDlg"),
                         nullptr),
      hideSelection_(hideSelection) {
  // Gives the state its first values before there is a window; without a dialog handle Show does
  // nothing. SetupWindow repeats the reset later, so choices made through Click before then are
  // lost.
  InitPanel();
}

void MacroSaveAsDialog::SetupWindow() {
  VEK::FileSaveAsDlg::SetupWindow();
  InitPanel();
}

void MacroSaveAsDialog::InitPanel() {
  // Slots count from id 101, so 107 uses index 6, the last of the seven. Index 4 would be id 105,
  // which is not in kControls.
  for (ControlState &c : controls_) c = ControlState{};
  At(kSaveSelection).visible = !hideSelection_;
  At(kOverwrite).checked = false;
  At(kAppend).checked = true;
  At(kTime).checked = true;
  for (int id : kControls) Show(id);
}

void MacroSaveAsDialog::Click(int id) {
  switch (id) {
    case kSaveSelection:
    case kUniqueNumber:
    case kTime:
    case kDate:
      if (!At(id).enabled) return;
      At(id).checked = !At(id).checked;
      Show(id);
      break;
    case kOverwrite:
    case kAppend:
      At(id).checked = true;
      Show(id);
      break;
    default:
      return;
  }
  // The handlers read the check states, so they run after the change above.
  if (id == kUniqueNumber) OnUniqueNumber();
  if (id == kTime || id == kDate) OnTimeOrDate();
  if (id == kOverwrite) OnOverwrite();
  if (id == kAppend) OnAppend();
}

void MacroSaveAsDialog::SetBoxesEnabled(bool enabled) {
  for (int id : {kTime, kDate, kUniqueNumber}) {
    At(id).enabled = enabled;
    Show(id);
  }
}

void MacroSaveAsDialog::NothingToAppend() {
  // One checked box is enough to keep Append. With Date and Unique number clear, clearing Time
  // switches the radio buttons to Overwrite and disables all three boxes.
  if (At(kTime).checked || At(kDate).checked || At(kUniqueNumber).checked) return;
  At(kAppend).checked = false;
  At(kOverwrite).checked = true;
  Show(kAppend);
  Show(kOverwrite);
  SetBoxesEnabled(false);
}

void MacroSaveAsDialog::OnUniqueNumber() {
  if (At(kUniqueNumber).checked) {
    // Both values are read before the loop clears them; the else branch writes them back.
    rememberedTime_ = At(kTime).checked;
    rememberedDate_ = At(kDate).checked;
    for (int id : {kTime, kDate}) {
      At(id).checked = false;
      At(id).enabled = false;
      Show(id);
    }
  } else {
    At(kTime).checked = rememberedTime_;
    At(kDate).checked = rememberedDate_;
    for (int id : {kTime, kDate}) {
      At(id).enabled = true;
      Show(id);
    }
  }
  NothingToAppend();
}

void MacroSaveAsDialog::OnTimeOrDate() { NothingToAppend(); }

void MacroSaveAsDialog::OnOverwrite() {
  At(kAppend).checked = false;
  Show(kAppend);
  // The boxes are disabled but keep their checks, so choosing Append again shows them as they
  // were. OnFileOk masks them out while Overwrite is checked.
  SetBoxesEnabled(false);
}

void MacroSaveAsDialog::OnAppend() {
  At(kOverwrite).checked = false;
  Show(kOverwrite);
  SetBoxesEnabled(true);
  // The call above enabled Time and Date too; a checked Unique number has to disable them again.
  if (At(kUniqueNumber).checked) OnUniqueNumber();
}

void MacroSaveAsDialog::OnFileOk() {
  results_.overwrite = At(kOverwrite).checked;
  results_.saveSelection = At(kSaveSelection).checked;
  results_.uniqueNumber = !results_.overwrite && At(kUniqueNumber).checked;
  results_.time = !results_.overwrite && At(kTime).checked;
  results_.date = !results_.overwrite && At(kDate).checked;
  // Append can be checked with all boxes empty: after the fall-back to Overwrite, clicking Append
  // enables the boxes without checking one. Time is used then.
  if (!results_.overwrite && !results_.uniqueNumber && !results_.time && !results_.date)
    results_.time = true;
}

HWND MacroSaveAsDialog::PanelItem(int id) const {
  const HWND dialog = GetHandle();
  if (!dialog) return nullptr;
  // GetDlgItem looks at direct children only, so if the dialog has no such control, each child
  // window is asked in turn. That reaches the controls inside the panel.
  HWND item = ::GetDlgItem(dialog, id);
  if (!item)
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child && !item;
         child = ::GetWindow(child, GW_HWNDNEXT))
      item = ::GetDlgItem(child, id);
  return item;
}

void MacroSaveAsDialog::Show(int id) {
  const HWND item = PanelItem(id);
  if (!item) return;
  const ControlState &c = State(id);
  ::SendMessageW(item, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  ::EnableWindow(item, c.enabled);
  ::ShowWindow(item, c.visible ? SW_SHOW : SW_HIDE);
}

void MacroSaveAsDialog::ReadCheck(int id) {
  if (const HWND item = PanelItem(id))
    At(id).checked = ::SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

INT_PTR MacroSaveAsDialog::DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_NOTIFY && p2) {
    const auto *header = reinterpret_cast<const NMHDR *>(p2);
    // The code field is unsigned, so -606 arrives as 4294966690; the cast makes the two
    // comparable.
    if (int(header->code) == kFileOk) OnFileOk();
  } else if (msg == WM_COMMAND && HIWORD(p1) == BN_CLICKED) {
    const int id = LOWORD(p1);
    for (int known : kControls)
      if (id == known) {
        // The panel's automatic controls have changed their own check already.
        for (int each : kControls) ReadCheck(each);
        if (id == kUniqueNumber) OnUniqueNumber();
        if (id == kTime || id == kDate) OnTimeOrDate();
        if (id == kOverwrite) OnOverwrite();
        if (id == kAppend) OnAppend();
      }
  }
  return VEK::FileSaveAsDlg::DialogFunction(msg, p1, p2);
}
