/*
 * Runs dialogs from resource templates, either modeless through Create or modal through Execute.
 * Both leave the object in a thread-local pointer before calling the system, and StdDlgProc takes
 * it from there at the first message to tie object and window together. Set-up runs once per
 * opening, guarded by wfSetupDone. OK passes through CanClose and the data transfer, while Cancel
 * goes straight to Destroy.
 */
#include "platform/owl/dialogs/dialog.h"

#include "platform/owl/app/applicat.h"

namespace owl {

HINSTANCE TemplateModule(TModule *module) {
  if (module) return module->GetHandle();
  if (TModule *m = GetGlobalModule()) return m->GetHandle();
  return nullptr;
}

namespace {

// The dialog being created on this thread; attached at its first message.
thread_local TDialog *t_creatingDialog = nullptr;

}  // namespace

INT_PTR StdDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto *d = dynamic_cast<TDialog *>(TWindow::GetWindowPtr(hwnd));
  if (!d && t_creatingDialog) {
    d = t_creatingDialog;
    // Cleared before attaching, so that a dialog opened during the attachment cannot claim this
    // object too.
    t_creatingDialog = nullptr;
    d->AttachToDialog(hwnd);
  }
  if (!d) return FALSE;
  try {
    return d->DialogFunction(msg, wParam, lParam);
  } catch (...) {
    // An exception must not unwind through the system's frames, so it is kept here and raised
    // again by ResumeThrow once the system call has returned.
    SuspendThrow(std::current_exception());
    return FALSE;
  }
}

TDialog::TDialog(TWindow *parent, TResId resId, TModule *module) {
  Init(parent, nullptr, module);
  DisableAutoCreate();
  // Qualified because TDialog has its own Attr, which hides the window's.
  TWindow::Attr.Style = WS_POPUP;
  Attr.Name = resId;
}

TDialog::~TDialog() = default;

void TDialog::AttachToDialog(HWND hwnd) {
  SetHandle(hwnd);
  SubclassWindowFunction();
}

bool TDialog::Create() {
  if (Handle) return true;
  Modal = false;
  ClearFlag(wfCleanedUp | wfSetupDone | wfFullyCreated);
  TDialog *previous = t_creatingDialog;
  t_creatingDialog = this;
  HWND h = ::CreateDialogParamW(TemplateModule(Module), Attr.Name,
                                Parent ? Parent->GetHandle() : nullptr, &StdDlgProc, Attr.Param);
  // Still this object only when no message claimed it, as when the template is not found. Left in
  // place, it would be attached to the next dialog's window.
  if (t_creatingDialog == this) t_creatingDialog = previous;
  // Comes before the handle test so that an exception from set-up is reported rather than the
  // general creation error.
  ResumeThrow();
  if (!h) throw TXWindow(this, u"The dialog could not be created");
  if (!IsFlagSet(wfSetupDone)) PerformSetupAndTransfer();
  SetFlag(wfFullyCreated);
  return true;
}

int TDialog::Execute() {
  if (Handle) throw TXWindow(this, u"The dialog is already open");
  Modal = true;
  Ending = false;
  ClearFlag(wfCleanedUp | wfSetupDone | wfFullyCreated);
  TDialog *previous = t_creatingDialog;
  t_creatingDialog = this;
  INT_PTR r = ::DialogBoxParamW(TemplateModule(Module), Attr.Name,
                                Parent ? Parent->GetHandle() : nullptr, &StdDlgProc, Attr.Param);
  if (t_creatingDialog == this) t_creatingDialog = previous;
  Modal = false;
  ResumeThrow();
  // The system answers -1 on failure, so -1 cannot serve as a closing value: Execute would throw
  // for it.
  if (r == -1) throw TXWindow(this, u"The dialog could not be created");
  return static_cast<int>(r);
}

INT_PTR TDialog::DialogFunction(TMsgId msg, TParam1 p1, TParam2) {
  // Set-up runs here only when the dialog was attached at WM_INITDIALOG itself.
  if (msg == WM_INITDIALOG && !IsFlagSet(wfSetupDone))
    return EvInitDialog(reinterpret_cast<HWND>(p1)) ? TRUE : FALSE;
  return FALSE;
}

bool TDialog::EvInitDialog(HWND) {
  if (!IsFlagSet(wfSetupDone)) PerformSetupAndTransfer();
  return true;
}

void TDialog::SetupWindow() {
  TWindow::SetupWindow();
  if (!Title.empty()) ::SetWindowTextW(Handle, Title.c_str());
}

void TDialog::CloseWindow(int retValue) {
  if (!CanClose()) return;
  // Must precede Destroy, while the controls still exist to be read.
  TransferData(tdGetData);
  Destroy(retValue);
}

void TDialog::Destroy(int retValue) {
  if (!Handle) return;
  if (Modal) {
    // EndDialog only asks the modal loop to stop, so the window lives on for a while. The first
    // value stands: after Destroy(1), a Destroy(2) changes nothing and Execute answers 1.
    if (!Ending) {
      Ending = true;
      ::EndDialog(Handle, retValue);
    }
    return;
  }
  TWindow::Destroy(retValue);
}

bool TDialog::PreProcessMsg(MSG &msg) {
  if (TWindow::PreProcessMsg(msg)) return true;
  // Only modeless dialogs need this for Tab, Enter and Escape; the system's modal loop does it
  // itself.
  return !Modal && Handle && ::IsDialogMessageW(Handle, &msg);
}

// The dialog manager's default turns WM_CLOSE into an IDCANCEL command, which arrives at CmCancel.
void TDialog::EvClose() { DefaultProcessing(); }

void TDialog::CmOk() { CloseWindow(IDOK); }

void TDialog::CmCancel() { Destroy(IDCANCEL); }

tstring TDialog::GetDlgItemText(int childId) const {
  HWND h = ::GetDlgItem(Handle, childId);
  if (!h) return tstring();
  int n = ::GetWindowTextLengthW(h);
  // One more character for the NUL; the resize below then cuts the string to what was really
  // copied.
  tstring s(static_cast<size_t>(n) + 1, u'\0');
  n = ::GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

uint TDialog::GetDlgItemInt(int childId, bool *translated, bool isSigned) const {
  BOOL ok = FALSE;
  UINT v = ::GetDlgItemInt(Handle, childId, &ok, isSigned);
  if (translated) *translated = ok != FALSE;
  return v;
}

int TDialog::GetDefaultId() const {
  TResult r = SendMessage(DM_GETDEFID);
  return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : 0;
}

// clang-format off
DEFINE_RESPONSE_TABLE1(TDialog, TWindow)
  EV_WM_INITDIALOG,
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(IDCANCEL, CmCancel),
END_RESPONSE_TABLE;
// clang-format on

}  // namespace owl
