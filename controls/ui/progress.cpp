/*
 * Measures a long operation's progress, decides when a dialog is worth showing and carries the
 * user's cancel back to the caller. Step, StepBy and SetPosition lead to Update, held back by
 * NextCheckTick; it calls ShowDialog once its time estimate is long enough, moves the gauge and
 * runs PumpMessages. A click on Cancel is dispatched inside that pump to CmCancel, which writes
 * the reporter's Cancelled through the pointer given to the dialog, so Update can return it at
 * once. MakeCOMShowProgress hands out the same reporter with a reference count.
 */
#include "controls/ui/progress.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/application.h"
#include "framework/uiservices/progressclass.h"
#include "platform/controls/commctrl.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/systime.h"

// ---- ProgressDlg ----

ProgressDlg::ProgressDlg(owl::TWindow *parent, bool *cancelled, owl::TResId templateName,
                         bool noCancel, const ZEL::String *confirmCaption,
                         const ZEL::String *confirmText, bool indeterminate, owl::TModule *module)
    : owl::TDialog(parent, templateName, module),
      Cancelled(cancelled),
      NoCancel(noCancel),
      Indeterminate(indeterminate),
      ConfirmCaption(confirmCaption),
      ConfirmText(confirmText) {
  // SetupWindow passes these four values to PositionWindow, so they must be set before the window
  // is created.
  WindowLocation::Window = this;
  WindowLocation::Mode = 0;
  WindowLocation::Point = owl::TPoint(0, 0);
  WindowLocation::Flags = 0;
}

ProgressDlg::~ProgressDlg() {
  // InModalState is true only after a successful SetModalState, so EndModalState runs only to
  // match one.
  if (InModalState)
    if (IVEKApplication *app = VEK::GetApplication()) app->EndModalState();
  if (Handle && ::IsWindow(Handle)) ::DestroyWindow(Handle);
}

void ProgressDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ::SetWindowLongW(Handle, GWL_EXSTYLE, ::GetWindowLongW(Handle, GWL_EXSTYLE) | WS_EX_TOPMOST);
  if (IVEKApplication *app = VEK::GetApplication())
    InModalState = SUCCEEDED(app->SetModalState(Handle));
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);

  // Windows restricts which thread may take the foreground. Sharing the input state of the
  // foreground window's thread lets the calls below succeed; with no foreground window, or one of
  // this thread, nothing is attached.
  HWND foreground = ::GetForegroundWindow();
  const DWORD self = ::GetCurrentThreadId();
  const DWORD other = foreground ? ::GetWindowThreadProcessId(foreground, nullptr) : self;
  const bool attach = other != self && ::AttachThreadInput(self, other, TRUE);
  ::SetForegroundWindow(Handle);
  ::BringWindowToTop(Handle);
  ::SetActiveWindow(Handle);
  if (attach) ::AttachThreadInput(self, other, FALSE);

  if (NoCancel) ::ShowWindow(GetItemHandle(IDCANCEL), SW_HIDE);
  if (Indeterminate) {
    // The style has to be in place before PBM_SETMARQUEE starts the animation, which moves every
    // 25 ms.
    HWND gauge = GetItemHandle(IDC_PROGRESS_GAUGE);
    ::SetWindowLongW(gauge, GWL_STYLE, ::GetWindowLongW(gauge, GWL_STYLE) | PBS_MARQUEE);
    ::SendMessageW(gauge, PBM_SETSTEP, 50, 0);
    ::SendMessageW(gauge, PBM_SETMARQUEE, TRUE, 25);
  }
}

void ProgressDlg::CmOk() { CmCancel(); }

void ProgressDlg::CmCancel() {
  // Both strings are read through pointers at the moment of the click, so a question set after the
  // dialog opened is used too. The operation stands still while the message box is open.
  if (ConfirmText && !ConfirmText->IsEmpty()) {
    const WCHAR *caption = ConfirmCaption ? ConfirmCaption->c_str() : u"";
    if (::MessageBoxW(Handle, ConfirmText->c_str(), caption, MB_YESNO) != IDYES) return;
  }
  if (!NoCancel && Cancelled) *Cancelled = true;
}

void ProgressDlg::SetGauge(int percent) {
  ::SendMessageW(GetItemHandle(IDC_PROGRESS_GAUGE), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void ProgressDlg::SetMessageText(LPCWSTR text) { SetDlgItemText(IDC_PROGRESS_MESSAGE, text); }

void ProgressDlg::SetButtonText(LPCWSTR text) { ::SetWindowTextW(GetItemHandle(IDCANCEL), text); }

// ---- ShowProgress ----

namespace {

// Truncates instead of rounding: 99.9 gives 99, so the bar is full only at 100.
int GaugePercent(double percent) {
  if (!(percent > 0)) return 0;  // NaN and negatives
  if (percent >= 100) return 100;
  return static_cast<int>(percent);
}

bool IsInput(UINT msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
         (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK);
}

}  // namespace

ShowProgress::ShowProgress(int count, const ZEL::String &caption, const ZEL::String &message,
                           bool noCancel)
    : Caption(caption), Message(message), NoCancel(noCancel) {
  Init(count);
}

ShowProgress::ShowProgress(const ZEL::String &buttonText, int count, const ZEL::String &caption,
                           const ZEL::String &message)
    : Caption(caption), Message(message), ButtonText(buttonText) {
  Init(count);
}

// Eight steps give a StepSize of 12.5. With a count of 0 the steps add nothing and Position stays
// at 100, where Update never opens the dialog.
void ShowProgress::Init(int count) {
  if (count > 0) {
    Position = 0;
    StepSize = 100.0 / count;
  } else {
    Position = 100;
    StepSize = 0;
    Indeterminate = count < 0;
  }
  StartTick = ::GetTickCount();
  NextCheckTick = StartTick + 250;
}

// Dialog is declared before ParentAlias, Cancelled and the confirmation strings, so by default it
// would be destroyed after them. It points to them, hence the explicit reset first.
ShowProgress::~ShowProgress() { Dialog.reset(); }

// Not a list: the dialog answers E_NOTIMPL to every question, IUnknown included.
STDMETHODIMP ShowProgress::QueryInterface(REFIID, void **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

bool ShowProgress::CheckDue() const {
  // The signed difference stays right when the tick count wraps to 0, as long as the two times are
  // less than about 24.8 days apart.
  return static_cast<int32_t>(::GetTickCount() - NextCheckTick) > 0;
}

// S_FALSE also passes SUCCEEDED, so a caller must compare with it to notice the cancel.
HRESULT ShowProgress::Checked(double percent) {
  if (!CheckDue()) return S_OK;
  return Update(percent) ? S_FALSE : S_OK;
}

STDMETHODIMP ShowProgress::Step() {
  if (Cancelled) return S_FALSE;
  // The position advances even when no check is due, so the next check sees all steps made since
  // the last one.
  Position += StepSize;
  // Between checks: one tick-count comparison, no further call.
  if (static_cast<int32_t>(::GetTickCount() - NextCheckTick) <= 0) return S_OK;
  return Update(Position) ? S_FALSE : S_OK;
}

STDMETHODIMP ShowProgress::SetPosition(LONG percent) {
  if (Cancelled) return S_FALSE;
  return Checked(percent);
}

STDMETHODIMP ShowProgress::StepBy(double steps) {
  if (Cancelled) return S_FALSE;
  if (steps == 0) return S_OK;
  Position += steps * StepSize;
  return Checked(Position);
}

STDMETHODIMP ShowProgress::SetMessage(IZELString *text) {
  Message = ZEL::String::FromInterface(text);
  if (Dialog && Dialog->IsWindow()) Dialog->SetMessageText(Message.c_str());
  return S_OK;
}

STDMETHODIMP ShowProgress::SetButtonText(IZELString *text) {
  ZEL::String t = ZEL::String::FromInterface(text);
  if (Dialog && Dialog->IsWindow())
    Dialog->SetButtonText(t.c_str());
  else
    ButtonText = t;
  return S_OK;
}

void ShowProgress::SetConfirmation(const ZEL::String &caption, const ZEL::String &text) {
  ConfirmCaption = caption;
  ConfirmText = text;
}

bool ShowProgress::Update(double percent) {
  if (!Dialog) {
    const int32_t elapsed = static_cast<int32_t>(::GetTickCount() - StartTick);
    if (Indeterminate) {
      if (elapsed > 600) ShowDialog();
    } else if (percent < 100) {
      // Assumes the rest runs at the average speed so far. At 20 % after 400 ms about 1600 ms
      // remain, over 1200, so the dialog opens; at 70 % after 900 ms about 386 remain, enough only
      // because 840 ms have passed. The small addend avoids a division by zero at 0 %.
      const double remaining = (100 - percent) * elapsed / (percent + 0.0001);
      if (remaining > 1200 || (elapsed > 840 && remaining > 360)) ShowDialog();
    }
  } else if (!Indeterminate) {
    Dialog->SetGauge(GaugePercent(percent));
  }
  if (Shown) PumpMessages();
  // Taken after the pump, so time spent handling messages does not shorten the next interval.
  NextCheckTick = ::GetTickCount() + 250;
  return Cancelled;
}

void ShowProgress::ShowDialog() {
  if (VEK::IsApplicationVisible()) {
    owl::TWindow *parent = nullptr;
    if (HWND main = ZELControls::ApplicationMainWindow()) {
      parent = owl::TWindow::GetWindowPtr(main);
      if (!parent) {
        ParentAlias = std::make_unique<owl::TWindow>(main);
        parent = ParentAlias.get();
      }
    }
    Dialog = std::make_unique<ProgressDlg>(parent, &Cancelled, owl::TResId(u"ProgressDialog"),
                                           NoCancel, &ConfirmCaption, &ConfirmText, Indeterminate);
    // Without a dialog the next Update estimates again and may retry.
    if (!Dialog->Create()) Dialog.reset();
  }
  if (Dialog) {
    if (!Indeterminate) Dialog->SetGauge(GaugePercent(Position));
    if (!Caption.IsEmpty()) Dialog->SetCaption(Caption.c_str());
    if (!Message.IsEmpty()) Dialog->SetMessageText(Message.c_str());
    if (!ButtonText.IsEmpty()) Dialog->SetButtonText(ButtonText.c_str());
  }
  // Set even when no dialog was made, so IsShown can be true while GetDialog is null; pumping
  // starts either way.
  Shown = true;
}

void ShowProgress::PumpMessages() {
  MSG msg;
  // Cancelled is tested before each message, so the pump stops right after the click that set it.
  while (!Cancelled && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      // Without leaving the loop, the WM_QUIT just posted would be fetched again endlessly.
      break;
    }
    // Looked up anew for each message, since a dispatched one may have destroyed the window.
    HWND dialog = Dialog && Dialog->IsWindow() ? Dialog->GetHandle() : nullptr;
    const bool forDialog =
        dialog && msg.hwnd && (msg.hwnd == dialog || ::IsChild(dialog, msg.hwnd));
    // Input elsewhere is dropped: no command of the application runs inside a progress call.
    if (IsInput(msg.message) && !forDialog) continue;
    // Handles Tab, Enter and Escape; a message it has processed must not be dispatched again.
    if (forDialog && ::IsDialogMessageW(dialog, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// ---- COMShowProgress ----

STDMETHODIMP COMShowProgress::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IProgress>(this, iid, out);
}

namespace ZELControls {

namespace {

ZEL::String FromText(const WCHAR *text) {
  return ZEL::String::FromStdWString(text ? std::u16string(text) : std::u16string());
}

}  // namespace

HRESULT MakeCOMShowProgress(long steps, const WCHAR *caption, const WCHAR *message,
                            bool cancellable, const WCHAR *cancelQuestion, IProgress **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Clamping keeps the sign, so a negative number of steps still gives the marquee.
  const int count = static_cast<int>(std::clamp<long>(steps, INT32_MIN, INT32_MAX));
  auto *p =
      new (std::nothrow) COMShowProgress(count, FromText(caption), FromText(message), !cancellable);
  if (!p) return E_OUTOFMEMORY;
  ZEL::String question = FromText(cancelQuestion);
  if (!question.IsEmpty()) p->SetConfirmation(FromText(caption), question);
  // This is the caller's reference; its last Release ends the object.
  p->AddRef();
  *out = p;
  return S_OK;
}

void InstallProgressMaker() { VEK::SetProgressMaker(&MakeCOMShowProgress); }

}  // namespace ZELControls
